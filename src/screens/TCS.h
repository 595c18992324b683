#pragma once

#include "masterdata/ListFrame.h"
#include "platform/FileDialogs.h"

#include <QString>

#include <functional>

class QWidget;

// The screen properties dialog that New and Edit open on the list's query.
// None is installed until that dialog exists; without one New and Edit stay
// disabled.
using TCSPropertiesDialog = std::function<bool(dataset::Query &DataSet, dataset::State Mode)>;
void SetTCSPropertiesDialog(TCSPropertiesDialog dialog);

// The TCS tab: every screen, built-in ones (negative IDs) included, and the
// import of a screen from a file.
class TfrmTCS : public TkivListFrame
{
public:
    TfrmTCS(QWidget *owner, fb::Connection &connection);

    // Components, by their names.
    QWidget *Bevel1 = nullptr;
    QPushButton *btnImport = nullptr;
    QPushButton *btnExport = nullptr;
    platform::Action *ActionImport = nullptr;
    platform::Action *ActionExport = nullptr;
    TOpenDialog OpenDialog;
    TSaveDialog SaveDialog;

    void ActionImportExecute();
    void ActionExportExecute();
    // Writes the list's current screen to `fileName` in the import format.
    void ExportScreen(const QString &fileName);
    // Stores the file as a new screen and makes it the list's current row.
    // Nothing is written when the file is refused.
    void ImportScreen(const QString &fileName);

protected:
    void ActionEditUpdate() override;
    void ActionNewUpdate();

private:
    fb::Connection &m_connection;
};

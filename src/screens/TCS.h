#pragma once

#include "masterdata/ListFrame.h"

#include <QString>

#include <functional>

class QWidget;

// The file-open dialog of a window: a default extension and a filter in the
// "description|patterns" form. The dialog itself is asked for through a
// replaceable function, so tests choose a file without a window.
class TOpenDialog
{
public:
    QString DefaultExt;
    QString Filter;
    QString FileName; // the file chosen by the last Execute; for saving, also the one offered

    // Asks for a file; false when the user cancels.
    bool Execute(QWidget *parent);

    // Gets the file name the way Execute does; empty when cancelled.
    using Chooser = std::function<QString(QWidget *parent, const QString &filter, const QString &defaultExt)>;
    // Replaces the chooser (an empty one restores the real dialog); returns the previous one.
    static Chooser SetChooser(Chooser chooser);

protected:
    bool m_saving = false;
};

// The same, asking where to save a file (an existing one is replaced).
class TSaveDialog : public TOpenDialog
{
public:
    TSaveDialog() { m_saving = true; }
};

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

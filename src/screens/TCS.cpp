/*
 * A list of every screen in the TCS table, ordered by name, with New and Edit delegated to a
 * properties dialog installed at runtime, plus XML import and export of single screens. The dialog
 * is held in one function-local static that SetTCSPropertiesDialog replaces and every frame reads,
 * so New and Edit stay disabled until one is installed. Export writes the current row's screen to
 * a chosen file. Import first parses the file, then stores it through screens::importScreen, and
 * only then reloads the list and moves to the new row.
 */
#include "TCS.h"

#include "app/shell/MessageBoxes.h"
#include "components/ImageList.h"
#include "components/grid/DBGrid.h"
#include "platform/WaitCursor.h"
#include "platform/Action.h"
#include "platform/Messages.h"
#include "screens/ScreenImport.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>

namespace {

// Index passed to ImageList::shared().icon for the Import action's icon.
constexpr int ImportImage = 18;

// Function-local static, so the dialog exists from first use and is shared by every TfrmTCS. Until
// one is set it is an empty std::function, which tests false.
TCSPropertiesDialog &propertiesDialog()
{
    static TCSPropertiesDialog dialog;
    return dialog;
}

} // namespace

void SetTCSPropertiesDialog(TCSPropertiesDialog dialog)
{
    propertiesDialog() = std::move(dialog);
}

TfrmTCS::TfrmTCS(QWidget *owner, fb::Connection &connection)
    : TkivListFrame(
          owner, connection, QStringLiteral("SELECT * FROM TCS ORDER BY NAME"),
          [](dataset::Query &dataSet, dataset::State mode) {
              // With no dialog installed, New and Edit open nothing and report false to the list
              // frame.
              return propertiesDialog() ? propertiesDialog()(dataSet, mode) : false;
          },
          Reload::Always)
    , m_connection(connection)
{
    setObjectName(QStringLiteral("frmTCS"));
    OpenDialog.DefaultExt = QStringLiteral("xml");
    OpenDialog.Filter = QStringLiteral("xml|*.xml");

    // New's enabled state is recomputed on every action update, so a dialog installed after
    // construction still enables it.
    ActionNew->onUpdate = [this](platform::Action &) { ActionNewUpdate(); };
    ActionImport = ActionList->add(QStringLiteral("Import"), ImageList::shared().icon(ImportImage),
                                   [this] { ActionImportExecute(); });
    SaveDialog.DefaultExt = OpenDialog.DefaultExt;
    SaveDialog.Filter = OpenDialog.Filter;
    // Export is enabled only while the list has a current record, re-evaluated on each update.
    ActionExport = ActionList->add(
        QStringLiteral("Export"), style()->standardIcon(QStyle::SP_DialogSaveButton), [this] { ActionExportExecute(); },
        [this](platform::Action &a) { a.setEnabled(qr->hasCurrentRecord()); });

    Bevel1 = new QWidget(pnTop);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFixedWidth(8);
    btnImport = platform::createActionButton(ActionImport, pnTop, QStringLiteral("btnImport"));
    btnExport = platform::createActionButton(ActionExport, pnTop, QStringLiteral("btnExport"));
    // After Edit, before the stretch that ends the row.
    auto *buttons = static_cast<QHBoxLayout *>(pnTop->layout());
    buttons->insertWidget(2, Bevel1);
    buttons->insertWidget(3, btnImport);
    buttons->insertWidget(4, btnExport);
    // Tab order runs Edit, Import, Export, then the grid.
    setTabOrder(btnEdit, btnImport);
    setTabOrder(btnImport, btnExport);
    setTabOrder(btnExport, gr);

    addActiveColumn();
    addFieldColumn(QStringLiteral("NAME"), 423);
    gr->setDefaultRowHeight(22);
    // Column 1, the NAME column added second, takes the grid's spare width.
    gr->setStretchColumn(1);

    // Sets the initial enabled states before the first update cycle.
    ActionNewUpdate();
    ActionEditUpdate();
}

void TfrmTCS::ActionNewUpdate()
{
    ActionNew->setEnabled(bool(propertiesDialog()));
}

void TfrmTCS::ActionEditUpdate()
{
    // The built-in screens have negative IDs and are not edited here.
    ActionEdit->setEnabled(propertiesDialog() && qr->hasCurrentRecord()
                           && qr->field(QStringLiteral("ID")).value().toInt() > 0);
}

void TfrmTCS::ActionImportExecute()
{
    if (OpenDialog.Execute(this))
        ImportScreen(OpenDialog.FileName);
}

void TfrmTCS::ActionExportExecute()
{
    if (!qr->hasCurrentRecord())
        return;
    // The screen's name, without what a file name cannot hold.
    QString name = qr->field(QStringLiteral("NAME")).asString();
    name.replace(QRegularExpression(QStringLiteral("[/\\\\:*?\"<>|]")), QStringLiteral("_"));
    SaveDialog.FileName = name.trimmed() + QStringLiteral(".xml");
    if (SaveDialog.Execute(this))
        ExportScreen(SaveDialog.FileName);
}

void TfrmTCS::ExportScreen(const QString &fileName)
{
    // Checked again because ExportScreen is public and can be called without the Export action.
    if (!qr->hasCurrentRecord())
        return;
    platform::WaitCursor wait;
    try {
        // Any std::exception from the export is shown as an error message. The wait cursor lasts
        // until the function returns.
        screens::exportScreenToFile(m_connection, qr->field(QStringLiteral("ID")).asInteger(), fileName);
    } catch (const std::exception &e) {
        ShowMessageBox(QString::fromUtf8(e.what()), platform::mb::IconError);
    }
}

void TfrmTCS::ImportScreen(const QString &fileName)
{
    platform::WaitCursor wait;

    screens::ImportFile file;
    try {
        file = screens::readImportFile(fileName);
    } catch (const screens::ImportError &e) {
        const QString message = QString::fromUtf8(e.what());
        // A well-formed file of another kind is a warning; anything the
        // parser could not read is an error.
        if (message == QLatin1String("Invalid file."))
            WarnAndAbort(QStringLiteral("Invalid file"));
        ShowMessageBox(message, platform::mb::IconError);
        return;
    }
    // Only ImportError is caught here. On one, the list is neither reloaded nor moved.
    screens::ImportResult result;
    try {
        // One transaction of its own, committed only when all of it is stored.
        result = screens::importScreen(m_connection, file);
    } catch (const screens::ImportError &e) {
        ShowMessageBox(QString::fromUtf8(e.what()), platform::mb::IconError);
        return;
    }
    // Reload so the imported row exists in the query, then make it current by its new ID, then
    // refresh Edit for that row.
    Load();
    qr->locate(QStringLiteral("ID"), result.id);
    ActionEditUpdate();
}

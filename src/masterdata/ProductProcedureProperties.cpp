/*
 * Dialog that lists one product's procedure stages by VISIT and runs New, Edit, Delete and Move on
 * them. Execute must run before any action does: it binds ds to the product query and builds the
 * stage query qrProcedure and the item-delete statement qr in the product's update transaction,
 * then shows the window modally. New and Edit pass qrProcedure to the stage dialog. Delete removes
 * the stage's items, then the stage, then renumbers the rest, all under one savepoint. The moves
 * go through the procedure rules. A scope guard closes the stage query and, if Execute started the
 * transaction itself, ends it.
 */
#include "ProductProcedureProperties.h"

#include "ListFrame.h"
#include "ProductProcedureRules.h"
#include "ProductProcedureStageProperties.h"
#include "PropertiesDialog.h"

#include "app/shell/MessageBoxes.h"
#include "components/ImageList.h"
#include "components/grid/DBGrid.h"
#include "dataset/DataSource.h"
#include "dataset/Query.h"
#include "fbclient/Connection.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"
#include "platform/Action.h"
#include "platform/Messages.h"
#include "platform/ModalDialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>

namespace {
// Space in pixels between the window edge and its contents, on all four sides.
constexpr int Margin = 8;

const QString Id = QStringLiteral("ID");

// Savepoint names are unique in the process.
int deleteCounter = 0;
} // namespace

TfrmProductProcedureProperties::TfrmProductProcedureProperties()
    : QDialog(nullptr)
{
    setObjectName(QStringLiteral("frmProductProcedureProperties"));
    setWindowTitle(QStringLiteral("Procedure Properties"));
    applyDialogLook(*this);
    setFixedSize(320, 320);

    ds = new dataset::DataSource(this);
    dsProcedure = new dataset::DataSource(this);

    ActionList = new platform::ActionList(this);
    const ImageList &images = ImageList::shared();
    // New has no update handler, so it stays enabled even on an empty list.
    ActionNew = ActionList->add(QStringLiteral("New"), images.icon(4), [this] { ActionNewExecute(); });
    ActionEdit = ActionList->add(QStringLiteral("Edit"), images.icon(5), [this] { ActionEditExecute(); },
                                 [this](platform::Action &) { ActionEditUpdate(); });
    // Delete shares Edit's update handler, which enables both actions or neither.
    ActionDelete = ActionList->add(QStringLiteral("Delete"), images.icon(6), [this] { ActionDeleteExecute(); },
                                   [this](platform::Action &) { ActionEditUpdate(); });
    // Both move actions have the caption "Move" and differ only in their step: -1 for up, +1 for
    // down, passed to CanMoveStage.
    ActionMoveUp = ActionList->add(QStringLiteral("Move"), images.icon(15), [this] { ActionMoveUpExecute(); },
                                   [this](platform::Action &a) { ActionMoveUpdate(a, -1); });
    ActionMoveDown = ActionList->add(QStringLiteral("Move"), images.icon(16), [this] { ActionMoveDownExecute(); },
                                     [this](platform::Action &a) { ActionMoveUpdate(a, +1); });
    ActionClose = ActionList->add(QStringLiteral("Close"), images.icon(0), [this] { ActionCloseExecute(); });

    grProcedure = new TkivDBGrid(this);
    grProcedure->setObjectName(QStringLiteral("grProcedure"));
    setListGridLook(*grProcedure);
    TColumn &visit = grProcedure->Columns().Add(QStringLiteral("VISIT"), 216);
    visit.setAlignment(Qt::AlignLeft);
    // VISIT 3 is shown as "Stage 3", and a null as an empty cell.
    visit.OnGetText = [](const QVariant &value) { return procedure::StageText(value); };
    grProcedure->setStretchColumn(0);
    grProcedure->setDataSource(dsProcedure);
    // A double click goes through ActionEdit, so it obeys the same enabled state as the Edit
    // button.
    grProcedure->OnDblClick = [this](TkivDBGrid *) { grProcedureDblClick(); };

    // Enter on the list edits the stage, as a double click does; Esc closes.
    btnNew = platform::createActionButton(ActionNew, this, QStringLiteral("btnNew"));
    btnEdit = platform::createActionButton(ActionEdit, this, QStringLiteral("btnEdit"));
    btnEdit->setDefault(true);
    btnDelete = platform::createActionButton(ActionDelete, this, QStringLiteral("btnDelete"));
    btnMoveUp = platform::createActionButton(ActionMoveUp, this, QStringLiteral("btnMoveUp"));
    btnMoveDown = platform::createActionButton(ActionMoveDown, this, QStringLiteral("btnMoveDown"));
    btnClose = platform::createActionButton(ActionClose, this, QStringLiteral("btnClose"));
    pnRight = createRightPanel(this, {btnNew, btnEdit, btnDelete, nullptr, btnMoveUp, btnMoveDown});
    pnBottom = createBottomPanel(this, {btnClose});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Margin, Margin, Margin, Margin);
    layout->setSpacing(0);
    auto *middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(grProcedure, 1);
    middle->addWidget(pnRight);
    layout->addLayout(middle, 1);
    layout->addWidget(pnBottom);

    // Tab runs from the list down the right panel and ends on Close.
    setTabOrder(grProcedure, btnNew);
    setTabOrder(btnNew, btnEdit);
    setTabOrder(btnEdit, btnDelete);
    setTabOrder(btnDelete, btnMoveUp);
    setTabOrder(btnMoveUp, btnMoveDown);
    setTabOrder(btnMoveDown, btnClose);
    grProcedure->setFocus();
}

// Both sources are detached first, because qrProcedure is destroyed as a member before the base
// QDialog deletes its child data sources, and ds points at the caller's query.
TfrmProductProcedureProperties::~TfrmProductProcedureProperties()
{
    dsProcedure->setDataSet(nullptr);
    ds->setDataSet(nullptr);
}

bool TfrmProductProcedureProperties::Execute(dataset::Query &dataSet)
{
    // 1. The stages are read and written in the product's transaction.
    ds->setDataSet(&dataSet);
    fb::Connection &connection = dataSet.connection();
    fb::Transaction &tr = dataSet.updateTransaction();
    // A new stage query each time, reading and writing through the product's update transaction.
    qrProcedure = std::make_unique<dataset::Query>(connection);
    qrProcedure->setTransaction(&tr);
    qrProcedure->setUpdateTransaction(&tr);
    // Every stage added through this query gets the product's ID as its PRODUCT_ID.
    qrProcedure->onNewRecord = [this](dataset::Query &q) { qrProcedureNewRecord(q); };
    // qr removes every item of one stage, and runs before the stage row itself is deleted.
    qr = std::make_unique<fb::Statement>(connection, QStringList{
                                                         QStringLiteral("DELETE FROM PRODUCT_PROCEDURE_ITEM"),
                                                         QStringLiteral("WHERE"),
                                                         QStringLiteral("PRODUCT_PROCEDURE_ID = :PRODUCT_PROCEDURE_ID"),
                                                     }.join(QLatin1Char('\n')));
    // 2.
    qrProcedure->setSql(QStringList{
        QStringLiteral("SELECT * FROM PRODUCT_PROCEDURE"),
        QStringLiteral("WHERE"),
        QStringLiteral("PRODUCT_ID = :PRODUCT_ID"),
        QStringLiteral("ORDER BY VISIT"),
    });
    // The parameter is the product's ID, read from the caller's current record.
    qrProcedure->setParam(QStringLiteral("PRODUCT_ID"), dataSet.field(Id).value());
    dsProcedure->setDataSet(qrProcedure.get());
    // A caller without a running transaction (auto-commit) gets one for the
    // dialog's time, so that a delete or a move is one unit of work.
    const bool started = tr.beginImplicit();
    // Set only once execModal returns. If it throws, done stays false and the guard rolls back.
    bool done = false;
    const auto end = qScopeGuard([&] {
        // 3. A stage still pending when the dialog goes is dropped.
        qrProcedure->close();
        // Only a transaction this call started, that is still active and that has not become
        // explicit is ended here: committed when done, rolled back otherwise.
        if (started && tr.isActive() && !tr.isExplicit()) {
            if (done)
                tr.commit();
            else
                tr.rollback();
        }
    });
    // Opened after the guard exists, so the query is closed even if open throws.
    qrProcedure->open();
    // Run after open, so Edit, Delete and the moves reflect whether there are rows.
    ActionList->updateAll();
    // Centred on the window in front.
    if (QWidget *main = QApplication::activeWindow())
        move(main->geometry().center() - rect().center());
    platform::execModal(*this);
    done = true;
    // The result is always false, whatever happened in the dialog.
    return false;
}

void TfrmProductProcedureProperties::qrProcedureNewRecord(dataset::Query &dataSet)
{
    // Copies the product's ID from ds into the new stage's PRODUCT_ID.
    dataSet.field(QStringLiteral("PRODUCT_ID")).setValue(ds->dataSet()->field(Id).value());
}

void TfrmProductProcedureProperties::grProcedureDblClick()
{
    ActionEdit->execute(); // nothing on an empty list
}

void TfrmProductProcedureProperties::ActionNewExecute()
{
    ShowProductProcedureStageProperties(*qrProcedure, dataset::State::Insert);
}

void TfrmProductProcedureProperties::ActionEditExecute()
{
    ShowProductProcedureStageProperties(*qrProcedure, dataset::State::Edit);
}

void TfrmProductProcedureProperties::ActionEditUpdate()
{
    // qrProcedure is null until Execute has run, so this check keeps the update safe before then.
    const bool current = qrProcedure && qrProcedure->hasCurrentRecord();
    ActionEdit->setEnabled(current);
    ActionDelete->setEnabled(current);
}

void TfrmProductProcedureProperties::ActionDeleteExecute()
{
    // Only a Yes deletes: No or a closed box keeps the stage.
    if (ShowMessageBox(QStringLiteral("Remove procedure stage?"), platform::mb::YesNo | platform::mb::IconQuestion)
        != platform::mb::IdYes)
        return;
    dataset::Query &stages = *qrProcedure;
    // The same transaction qrProcedure writes through; the savepoint below is set on it.
    fb::Transaction &tr = stages.updateTransaction();
    // The items, the stage and the numbering of the others go together.
    fb::Savepoint unit(tr, QStringLiteral("STAGE_DELETE_%1").arg(++deleteCounter));
    // Painting stops while rows are deleted and renumbered, and the guard turns it back on however
    // the method ends.
    grProcedure->setUpdatesEnabled(false);
    const auto repaint = qScopeGuard([this] { grProcedure->setUpdatesEnabled(true); });
    try {
        // The stage ID is read while the doomed stage is still current, because deleteRecord moves
        // the cursor.
        qr->setParam(QStringLiteral("PRODUCT_PROCEDURE_ID"), stages.field(Id).value());
        qr->execute(tr);
        // The stage that followed the deleted one (else the new last one)
        // becomes current, and stays so while the others are renumbered.
        stages.deleteRecord();
        // For example, after deleting stage 2 of 1, 2, 3, the rows left read 1 and 3, and only the
        // last is rewritten as 2.
        procedure::RenumberStages(stages);
        // Success keeps the deletes and renumbering inside the caller's transaction; nothing is
        // committed here.
        unit.release();
    } catch (...) {
        // Undoes the item delete, the stage delete and any renumbering already written, then
        // rethrows to the caller.
        unit.rollback();
        stages.refresh(); // the list as the database has it again
        throw;
    }
}

void TfrmProductProcedureProperties::ActionMoveUpdate(platform::Action &action, int step)
{
    // Disabled before Execute, when qrProcedure is null, and wherever CanMoveStage refuses.
    action.setEnabled(qrProcedure && procedure::CanMoveStage(*qrProcedure, step));
}

void TfrmProductProcedureProperties::ActionMoveUpExecute()
{
    procedure::MoveStage(*qrProcedure, -1);
}

void TfrmProductProcedureProperties::ActionMoveDownExecute()
{
    procedure::MoveStage(*qrProcedure, +1);
}

void TfrmProductProcedureProperties::ActionCloseExecute()
{
    // Calls the base class directly, because the reject override below calls this action and would
    // recurse.
    QDialog::reject();
}

void TfrmProductProcedureProperties::reject()
{
    // Esc and the title bar's close run through ActionClose, just like the Close button.
    ActionClose->execute();
}

bool ShowProductProcedureProperties(dataset::Query &DataSet)
{
    // The dialog lives only for this call and is deleted when the function returns.
    auto dialog = std::make_unique<TfrmProductProcedureProperties>();
    return dialog->Execute(DataSet);
}

/*
 * Dialog for one procedure stage and its items. Execute puts the caller's stage query into insert
 * or edit, opens the item query for that stage in the same transaction and shows the window
 * modally. After it closes, the stage is posted when m_updated is set and cancelled otherwise.
 * Items come from the product picker or the NHS code dialog through addItem, which sets m_updated.
 * Delete removes the current item at once. The item columns get their text from the procedure
 * rules, set up each time the item query opens.
 */
#include "ProductProcedureStageProperties.h"

#include "ListFrame.h"
#include "ProductProcedureRules.h"
#include "ProductProcedureStageNHSProperties.h"
#include "ProductSelect.h"
#include "PropertiesDialog.h"

#include "app/shell/MessageBoxes.h"
#include "components/ImageList.h"
#include "components/grid/DBGrid.h"
#include "dataset/DataSource.h"
#include "db/Metadata.h"
#include "fbclient/Connection.h"
#include "fbclient/Transaction.h"
#include "platform/Action.h"
#include "platform/Messages.h"
#include "platform/ModalDialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {
constexpr int Margin = 8;
// The TYPE value that the Add picker leaves out.
constexpr int ProcedureType = 4;

const QString Id = QStringLiteral("ID");
const QString ProductId = QStringLiteral("PRODUCT_ID");

// Takes the value through the connection's default transaction, not the product's update
// transaction.
qint64 nextValue(fb::Connection &connection, const QString &generator)
{
    return DatabaseMetadata(connection, connection.defaultTransaction()).NextGeneratorValue(generator);
}
} // namespace

TfrmProductProcedureStageProperties::TfrmProductProcedureStageProperties()
    : QDialog(nullptr)
{
    setObjectName(QStringLiteral("frmProductProcedureStageProperties"));
    applyDialogLook(*this);
    setFixedSize(640, 320);

    ds = new dataset::DataSource(this);
    dsProcedure_Item = new dataset::DataSource(this);

    ActionList = new platform::ActionList(this);
    const ImageList &images = ImageList::shared();
    ActionAdd = ActionList->add(QStringLiteral("Add"), images.icon(4), [this] { ActionAddExecute(); });
    ActionDelete = ActionList->add(QStringLiteral("Delete"), images.icon(6), [this] { ActionDeleteExecute(); }, [this](platform::Action &) { ActionDeleteUpdate(); });
    ActionNHS = ActionList->add(QStringLiteral("NHS"), images.icon(140), [this] { ActionNHSExecute(); });
    ActionClose = ActionList->add(QStringLiteral("Close"), images.icon(0), [this] { ActionCloseExecute(); });

    grProcedure_Item = new TkivDBGrid(this);
    grProcedure_Item->setObjectName(QStringLiteral("grProcedure_Item"));
    setListGridLook(*grProcedure_Item);
    // The text of both columns is replaced per row once the query opens.
    grProcedure_Item->Columns().Add(QStringLiteral("ITEM"), 200);
    grProcedure_Item->Columns().Add(QStringLiteral("DESCRIPTION"), 335);
    grProcedure_Item->setStretchColumn(1);
    grProcedure_Item->setDataSource(dsProcedure_Item);

    // Enter adds another product; Esc closes.
    btnAdd = platform::createActionButton(ActionAdd, this, QStringLiteral("btnAdd"));
    btnAdd->setDefault(true);
    btnDelete = platform::createActionButton(ActionDelete, this, QStringLiteral("btnDelete"));
    btnNHS = platform::createActionButton(ActionNHS, this, QStringLiteral("btnNHS"));
    btnClose = platform::createActionButton(ActionClose, this, QStringLiteral("btnClose"));
    pnRight = createRightPanel(this, {btnAdd, btnDelete, nullptr, btnNHS});
    pnBottom = createBottomPanel(this, {btnClose});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Margin, Margin, Margin, Margin);
    layout->setSpacing(0);
    auto *middle = new QHBoxLayout;
    middle->setSpacing(0);
    middle->addWidget(grProcedure_Item, 1);
    middle->addWidget(pnRight);
    layout->addLayout(middle, 1);
    layout->addWidget(pnBottom);

    setTabOrder(grProcedure_Item, btnAdd);
    setTabOrder(btnAdd, btnDelete);
    setTabOrder(btnDelete, btnNHS);
    setTabOrder(btnNHS, btnClose);
    grProcedure_Item->setFocus();
}

// Both sources are detached first, because the item query, a member, is destroyed before the base
// QDialog deletes its child data sources.
TfrmProductProcedureStageProperties::~TfrmProductProcedureStageProperties()
{
    dsProcedure_Item->setDataSet(nullptr);
    ds->setDataSet(nullptr);
}

bool TfrmProductProcedureStageProperties::Execute(dataset::Query &dataSet, dataset::State mode)
{
    // 1.
    if (mode != dataset::State::Edit && mode != dataset::State::Insert)
        throw std::logic_error("Assertion failure (ProductProcedureStageProperties)");
    ds->setDataSet(&dataSet);
    // 2. A new stage after the last one, or the current one.
    if (mode == dataset::State::Insert) {
        // The new stage's ID comes from the generator before append, so the item query can filter
        // on it.
        m_stageId = nextValue(dataSet.connection(), QStringLiteral("PRODUCT_PROCEDURE"));
        // NextVisit moves to the last row, so it has to run before append.
        const int visit = procedure::NextVisit(dataSet);
        dataSet.append(); // PRODUCT_ID comes from the list's new-record handler
        m_dataSet = &dataSet;
        // A new stage starts out as not updated, and is dropped on close unless an item gets
        // added.
        m_updated = false;
        try {
            dataSet.field(Id).setValue(m_stageId);
            dataSet.field(QStringLiteral("VISIT")).setValue(visit);
        } catch (...) {
            // Drops the appended row, so the caller's query is not left in insert.
            dataSet.cancel();
            throw;
        }
    } else {
        m_stageId = dataSet.field(Id).value();
        try {
            // When the row cannot be edited, the user sees a message and the method returns false
            // without changing anything.
            dataSet.edit();
        } catch (const std::exception &) {
            ShowMessage(QStringLiteral("Unable to edit, record in use"));
            return false;
        }
        m_dataSet = &dataSet;
        // An existing stage is always posted when the dialog closes.
        m_updated = true;
    }
    try {
        // 3.
        m_productId = dataSet.field(ProductId).asInteger();
        // For example, VISIT 2 gives the title "Stage 2 Properties".
        setWindowTitle(procedure::StageCaption(dataSet.field(QStringLiteral("VISIT")).value()));
        // 4. The items, in the product's transaction like the stage itself.
        qrProcedure_Item = std::make_unique<dataset::Query>(dataSet.connection());
        fb::Transaction &tr = dataSet.updateTransaction();
        qrProcedure_Item->setTransaction(&tr);
        qrProcedure_Item->setUpdateTransaction(&tr);
        // Each open puts back the column text callbacks.
        qrProcedure_Item->afterOpen = [this](dataset::Query &) { qrProcedure_ItemAfterOpen(); };
        qrProcedure_Item->setSql(QStringList{
            QStringLiteral("SELECT"),
            QStringLiteral("PRODUCT_PROCEDURE_ITEM.*,"),
            QStringLiteral("PRODUCT.ITEM,"),
            QStringLiteral("PRODUCT.DESCRIPTION"),
            QStringLiteral("FROM PRODUCT_PROCEDURE_ITEM"),
            QStringLiteral("LEFT JOIN PRODUCT ON PRODUCT_PROCEDURE_ITEM.PRODUCT_ID = PRODUCT.ID"),
            QStringLiteral("WHERE"),
            QStringLiteral("PRODUCT_PROCEDURE_ID = :PRODUCT_PROCEDURE_ID;"),
        });
        // For a new stage this is the generated ID, which is not posted yet, so the list starts
        // empty.
        qrProcedure_Item->setParam(QStringLiteral("PRODUCT_PROCEDURE_ID"), m_stageId);
        dsProcedure_Item->setDataSet(qrProcedure_Item.get());
        qrProcedure_Item->open();
        ActionList->updateAll();
        // 5. Centred on the window in front.
        if (QWidget *main = QApplication::activeWindow())
            move(main->geometry().center() - rect().center());
        // The dialog's result is ignored; what happens to the stage depends only on m_updated.
        platform::execModal(*this);
        // A new stage to which nothing was added is not kept.
        if (m_updated)
            dataSet.post();
        else
            dataSet.cancel();
    } catch (...) {
        // Cancels a stage that is still in edit. Any error from that cancel is swallowed, so the
        // first exception is the one rethrown.
        if (dataSet.isEditing()) {
            try {
                dataSet.cancel();
            } catch (...) {
            }
        }
        throw;
    }
    // Always false, whether the stage was posted or dropped.
    return false;
}

void TfrmProductProcedureStageProperties::qrProcedure_ItemAfterOpen()
{
    // An NHS code shows as its code and caption, not as the product the
    // join may have found under that ID.
    TDBGridColumns &columns = grProcedure_Item->Columns();
    columns[0].OnGetRecordText = [](const dataset::Query &q, int recNo, const QVariant &item) {
        // Reads the PRODUCT_ID of the row being drawn (recNo), not of the current row.
        return procedure::ItemText(q.value(recNo, q.field(ProductId).index()), item);
    };
    columns[1].OnGetRecordText = [](const dataset::Query &q, int recNo, const QVariant &description) {
        return procedure::ItemDescription(q.value(recNo, q.field(ProductId).index()), description);
    };
}

void TfrmProductProcedureStageProperties::ActionAddExecute()
{
    // Treatments that can be part of a visit: not procedures, not this one.
    const ProductCondition where =
        ProductCondition().typeBelow(10).active().idNot(m_productId).typeNot(ProcedureType);
    const int chosen = SelectProduct(m_dataSet->connection(), where);
    // -1 means nothing was chosen, and nothing is added.
    if (chosen != -1)
        addItem(chosen);
}

void TfrmProductProcedureStageProperties::ActionNHSExecute()
{
    const int code = ShowProductProcedureStageNHSProperties();
    // -1 means the NHS dialog was cancelled.
    if (code != -1)
        addItem(code);
}

void TfrmProductProcedureStageProperties::addItem(int productId)
{
    // Set before the attempt, so even a failed add keeps a new stage.
    m_updated = true;
    dataset::Query &items = *qrProcedure_Item;
    try {
        items.append();
        // The item ID comes from the generator through the default transaction. The row itself
        // goes through the item query's update transaction.
        items.field(Id).setValue(nextValue(items.connection(), QStringLiteral("PRODUCT_PROCEDURE_ITEM")));
        items.field(QStringLiteral("PRODUCT_PROCEDURE_ID")).setValue(m_stageId);
        items.field(ProductId).setValue(productId);
        items.post();
        // Read again, so the new row gets its joined ITEM and DESCRIPTION.
        items.refresh();
    } catch (const std::exception &) {
        // Drops the half-made row, ignoring any error from that cancel, then reports the failure
        // instead of rethrowing.
        if (items.isEditing()) {
            try {
                items.cancel();
            } catch (...) {
            }
        }
        ShowMessageBox(QStringLiteral("Unable to add item"), platform::mb::IconError);
    }
}

void TfrmProductProcedureStageProperties::ActionDeleteUpdate()
{
    // Disabled before Execute has made the item query, and on an empty list.
    ActionDelete->setEnabled(qrProcedure_Item && qrProcedure_Item->hasCurrentRecord());
}

void TfrmProductProcedureStageProperties::ActionDeleteExecute()
{
    qrProcedure_Item->deleteRecord(); // at once, without a question
}

void TfrmProductProcedureStageProperties::ActionCloseExecute()
{
    // Calls the base class directly, because the reject override calls this action.
    QDialog::reject();
}

void TfrmProductProcedureStageProperties::reject()
{
    ActionClose->execute();
}

bool ShowProductProcedureStageProperties(dataset::Query &DataSet, dataset::State Mode)
{
    // The dialog exists only for this call and is deleted when the function returns.
    auto dialog = std::make_unique<TfrmProductProcedureStageProperties>();
    return dialog->Execute(DataSet, Mode);
}

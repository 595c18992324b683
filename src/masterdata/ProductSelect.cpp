/*
 * Builds the product picker: a search box over a read-only grid of ITEM and DESCRIPTION rows from
 * PRODUCT, with OK and Cancel. ProductCondition collects fixed column tests, which SelectProduct
 * joins into the statement's WHERE clause. The dialog's query uses a ProductSearch as its record
 * filter, prepared after each open, and each change of the search text applies it again.
 * SelectProduct opens the query, shows the dialog modally and returns the ID of the current row on
 * OK.
 */
#include "ProductSelect.h"

#include "ListFrame.h"
#include "ProductItem.h"
#include "PropertiesDialog.h"
#include "app/shell/ShellHelpers.h"
#include "components/ImageList.h"
#include "components/grid/DBGrid.h"
#include "dataset/DataSource.h"
#include "dataset/Query.h"
#include "platform/Action.h"
#include "platform/ModalDialogs.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int Margin = 8;
} // namespace

ProductCondition &ProductCondition::typeBelow(int type)
{
    // The value is an int formatted by arg, so the part holds only digits and a sign;
    // typeBelow(10) adds ("TYPE" < 10).
    m_parts.append(QStringLiteral("(\"TYPE\" < %1)").arg(type));
    return *this;
}

ProductCondition &ProductCondition::active()
{
    m_parts.append(QStringLiteral("(\"ACTIVE\" = 1)"));
    return *this;
}

ProductCondition &ProductCondition::idNot(int id)
{
    m_parts.append(QStringLiteral("(\"ID\" <> %1)").arg(id));
    return *this;
}

ProductCondition &ProductCondition::typeNot(int type)
{
    m_parts.append(QStringLiteral("(\"TYPE\" <> %1)").arg(type));
    return *this;
}

QString ProductCondition::text() const
{
    // With no parts, join returns an empty string, which SelectProduct treats as having no WHERE
    // clause.
    return m_parts.join(QStringLiteral(" AND "));
}

TfrmProductSelect::TfrmProductSelect(fb::Connection &connection)
    : QDialog(nullptr)
    , qr(std::make_unique<dataset::Query>(connection)) // the connection's own transaction
{
    setObjectName(QStringLiteral("frmProductSelect"));
    setWindowTitle(QStringLiteral("Select Product"));
    applyDialogLook(*this);
    setFixedSize(480, 320);

    // The search must exist before the filter and afterOpen callbacks are set, since both call
    // through m_search.
    m_search = std::make_unique<ProductSearch>(*qr);
    qr->onFilterRecord = [this](dataset::Query &query) { return qrFilterRecord(query); };
    // Each open is a new read of the list, so the upper-cased rows are prepared at once rather
    // than on the first keystroke.
    qr->afterOpen = [this](dataset::Query &) { m_search->prepare(); };
    ds = new dataset::DataSource(this);
    ds->setDataSet(qr.get());

    ActionList = new platform::ActionList(this);
    const ImageList &images = ImageList::shared();
    ActionOK = ActionList->add(QStringLiteral("OK"), images.icon(19), [this] { ActionOKExecute(); }, [this](platform::Action &) { ActionOKUpdate(); });
    ActionCancel = ActionList->add(QStringLiteral("Cancel"), images.icon(9), [this] { ActionCancelExecute(); });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(Margin, Margin, Margin, Margin);
    layout->setSpacing(0);

    dbSearch = new QLineEdit(this);
    dbSearch->setObjectName(QStringLiteral("dbSearch"));
    dbSearch->setPlaceholderText(QStringLiteral("Search"));
    // Every edit of the text runs the search again, then re-checks OK, because the filter may
    // leave no current row.
    connect(dbSearch, &QLineEdit::textChanged, this, [this] { dbSearchChange(); });
    layout->addWidget(dbSearch);

    grProcedure_Item = new TkivDBGrid(this);
    grProcedure_Item->setObjectName(QStringLiteral("grProcedure_Item"));
    // A list to choose from: whole rows, nothing edited or deleted here.
    setListGridLook(*grProcedure_Item);
    grProcedure_Item->Columns().Add(QStringLiteral("ITEM"));
    grProcedure_Item->Columns().Add(QStringLiteral("DESCRIPTION"), 394);
    // DESCRIPTION, column 1, takes whatever width ITEM leaves.
    grProcedure_Item->setStretchColumn(1);
    grProcedure_Item->setDataSource(ds);
    grProcedure_Item->OnDblClick = [this](TkivDBGrid *) { grProcedure_ItemDblClick(); };
    layout->addWidget(grProcedure_Item, 1);

    btnOK = platform::createActionButton(ActionOK, this, QStringLiteral("btnOK"));
    btnCancel = platform::createActionButton(ActionCancel, this, QStringLiteral("btnCancel"));
    // OK is the default button, so Enter in the search box chooses the current product; Cancel
    // does not become default when it has the focus.
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    btnCancel->setAutoDefault(false);
    pnBottom = createBottomPanel(this, {btnOK, btnCancel});
    layout->addWidget(pnBottom);

    setTabOrder(dbSearch, grProcedure_Item);
    setTabOrder(grProcedure_Item, btnOK);
    setTabOrder(btnOK, btnCancel);
    dbSearch->setFocus();
}

TfrmProductSelect::~TfrmProductSelect()
{
    // ds is a child of the dialog and outlives qr, since members are destroyed before the QDialog
    // base deletes its children, so it is detached while the query still exists.
    ds->setDataSet(nullptr);
}

void TfrmProductSelect::dbSearchChange()
{
    SearchProducts(*grProcedure_Item, *m_search, dbSearch->text());
    ActionOKUpdate();
}

bool TfrmProductSelect::qrFilterRecord(const dataset::Query &query)
{
    return m_search->accepts(query);
}

void TfrmProductSelect::grProcedure_ItemDblClick()
{
    ActionOK->execute(); // nothing while OK is disabled
}

void TfrmProductSelect::ActionOKUpdate()
{
    // OK needs a current record; an empty list, or a search that matches nothing, disables it.
    ActionOK->setEnabled(qr->hasCurrentRecord());
}

void TfrmProductSelect::ActionOKExecute()
{
    accept();
}

void TfrmProductSelect::ActionCancelExecute()
{
    reject();
}

int SelectProduct(fb::Connection &connection, const ProductCondition &Where)
{
    auto dialog = std::make_unique<TfrmProductSelect>(connection);
    dataset::Query &qr = *dialog->qr;
    // The statement is replaced on a closed query and opened again, which also runs the search's
    // afterOpen preparation.
    qr.close();
    QStringList lines{QStringLiteral("SELECT ID, ITEM, DESCRIPTION FROM PRODUCT")};
    const QString where = Where.text();
    if (IsNotBlank(where))
        lines << QStringLiteral("WHERE") << where;
    lines << QStringLiteral("ORDER BY ITEM");
    qr.setSql(lines);
    qr.open();
    // Sets OK's state once before the dialog shows, since no text change has run yet.
    dialog->ActionList->updateAll();
    // Centred on the main window.
    if (QWidget *main = QApplication::activeWindow())
        dialog->move(main->geometry().center() - dialog->rect().center());
    // Cancel, or OK with no current row, gives -1; the ID is read after the dialog closes, while
    // the dialog, and with it qr, still lives until the function returns.
    if (platform::execModal(*dialog) != QDialog::Accepted || !qr.hasCurrentRecord())
        return -1;
    return qr.field(QStringLiteral("ID")).asInteger();
}

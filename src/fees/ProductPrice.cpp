/*
 * The Prices tab, and the frame it builds on. TkivPriceFrame owns one read-committed transaction
 * shared by the product and fee queries; it commits after each post while keeping the transaction
 * open, and it filters the product list by the search text. TfrmProductPrice adds the scheme list
 * on the left and, on the right, the fee list with its price pages. Moving in the scheme or
 * product list rereads the fees and picks the page that fits the product, and the Loading flag
 * stops an open or a filter from causing repeated reads. Each action posts any typed amount first,
 * then calls a dialog through Dialogs and reloads when the dialog reports a change.
 */
#include "ProductPrice.h"

#include "fees/FeeCopies.h"
#include "fees/FeeFileDialogs.h"
#include "fees/FeeHistoryWindow.h"

#include "ProductPriceListCopy.h"
#include "ProductPriceProperties.h"
#include "app/shell/MessageBoxes.h"
#include "components/ImageList.h"
#include "components/dbcontrols/DBControls.h"
#include "components/grid/DBGrid.h"
#include "dataset/DataSource.h"
#include "fbclient/Connection.h"
#include "masterdata/ListFrame.h"
#include "masterdata/ProductItem.h"
#include "masterdata/ProductItemProperties.h"
#include "masterdata/SchemeProperties.h"
#include "platform/Action.h"
#include "platform/Application.h"

#include <QFrame>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Indices into the icons of ImageList::shared(), used by the copy, add and edit actions.
constexpr int CopyImage = 21;
constexpr int AddImage = 1;
constexpr int EditImage = 2;

// One scheme's fees for one product, newest start first. ReadPrices sets this text again and fills
// both parameters before every open.
const QStringList FeeStatement = {
    QStringLiteral("SELECT * FROM PRODUCT_PRICE"),
    QStringLiteral("WHERE (\"SCHEME_ID\" = :SCHEME_ID) AND (\"PRODUCT_ID\" = :PRODUCT_ID)"),
    QStringLiteral("ORDER BY DATESTART DESC"),
};

// The price pages: labels 100 px wide at the left, edits from x = 104,
// rows 24 px apart under a 20 px row of headings.
constexpr int EditLeft = 104;
constexpr int RowPitch = 24;
constexpr int HeadingHeight = 20;

QLabel *pageLabel(QWidget *page, const QString &text, int left, int top, int width,
                  Qt::Alignment alignment = Qt::AlignLeft)
{
    auto *label = new QLabel(text, page);
    // Every label is 21 px high, the height of the edits beside it, and is centred on them
    // vertically.
    label->setGeometry(left, top, width, 21);
    label->setAlignment(alignment | Qt::AlignVCenter);
    return label;
}

TkivDBEdit *amountEdit(QWidget *page, dataset::DataSource *source, const QString &field, int left, int top,
                       int width)
{
    auto *edit = new TkivDBEdit(page);
    // Named after its field, e.g. "dbPRICE_3"; the location page renames its edits because it
    // binds the same fields as the range page.
    edit->setObjectName(QStringLiteral("db") + field);
    edit->setGeometry(left, top, width, 21);
    edit->setDataSource(source);
    edit->setDataField(field);
    edit->setMoneyMode(true);
    return edit;
}

bool isOneOf(const QVariant &value, std::initializer_list<int> codes)
{
    // A null value, or one that is not a whole number, matches no code.
    if (value.isNull())
        return false;
    bool ok = false;
    const int code = value.toInt(&ok);
    return ok && std::find(codes.begin(), codes.end(), code) != codes.end();
}

} // namespace

TPriceFrameDialogs TPriceFrameDialogs::standard()
{
    return {ShowProductPriceProperties, ShowProductPriceListCopy, ShowSchemeProperties, ShowProductItemProperties,
            ShowFeeCopies, ShowFeeHistory, ShowFeeExport, ShowFeeImport};
}

TPricePage ChoosePricePage(bool hasFee, const QVariant &type, const QVariant &format, const QVariant &discretionary)
{
    // A discretionary product never shows a price page, whatever its fee.
    if (isOneOf(discretionary, {1}))
        return TPricePage::Blank;
    // No fee row, or a product type outside 1 to 4, gives a blank page.
    if (!hasFee || !isOneOf(type, {1, 2, 3, 4}))
        return TPricePage::Blank;
    // Type 2 with format 4 gives Each; format 2 gives Range and 3 gives Location; any other
    // format, null included, falls through to Blank.
    if (isOneOf(format, {1, 4}))
        return TPricePage::Each;
    if (isOneOf(format, {2}))
        return TPricePage::Range;
    if (isOneOf(format, {3}))
        return TPricePage::Location;
    return TPricePage::Blank;
}

// ------------------------------------------------------------ the shared part

TkivPriceFrame::TkivPriceFrame(QWidget *owner, fb::Connection &connection, int descriptionWidth)
    : TkivFrame(owner)
    , tr(std::make_unique<fb::Transaction>(connection, fb::TransactionOptions{fb::Isolation::ReadCommitted, false}))
    , qrProductItem(std::make_unique<dataset::Query>(connection))
    , qrProductPrice(std::make_unique<dataset::Query>(connection))
    , m_search(*qrProductItem)
{
    // Read committed, so each Load shows what other users committed; a row
    // lock held by another user fails at once.
    for (dataset::Query *q : {qrProductItem.get(), qrProductPrice.get()}) {
        // Reads and writes go through the same transaction, so qrAfterPost's commitRetaining
        // commits every post.
        q->setTransaction(tr.get());
        q->setUpdateTransaction(tr.get());
        q->afterPost = [this](dataset::Query &) { qrAfterPost(); };
    }
    // DETAIL can be long: the list keeps only its blob ID.
    qrProductItem->setDeferredFields({QStringLiteral("DETAIL")});
    // Rows that the search does not accept are filtered out of the product list.
    qrProductItem->onFilterRecord = [this](dataset::Query &query) { return qrProductItemFilterRecord(query); };
    qrProductPrice->setSql(FeeStatement);
    // When a fee row cannot be put into edit, the user is told and the edit is abandoned instead
    // of the error being passed on.
    qrProductPrice->onEditError = [this](dataset::Query &, const std::exception &) { return qrProductPriceEditError(); };
    dsProductItem = new dataset::DataSource(this);
    dsProductItem->setDataSet(qrProductItem.get());
    dsProductPrice = new dataset::DataSource(this);
    dsProductPrice->setDataSet(qrProductPrice.get());

    ActionList = new platform::ActionList(this);
    // Product is enabled only while a product row is current.
    ActionProduct = ActionList->add(QStringLiteral("Product"), QIcon(), [this] { ActionProductExecute(); },
                                    [this](platform::Action &) { ActionProductUpdate(); });

    // A width of -1 fixes no width, so this column can grow with the frame.
    pnProductItem = createColumn(this, QStringLiteral("pnProductItem"), -1, 8);
    laProductItem = addCaption(pnProductItem, QStringLiteral("laProductItem"), QStringLiteral("Item:"));
    grProductItem = new TkivDBGrid(pnProductItem);
    grProductItem->setObjectName(QStringLiteral("grProductItem"));
    grProductItem->Columns().Add(QStringLiteral("ITEM"), 120);
    grProductItem->Columns().Add(QStringLiteral("DESCRIPTION"), descriptionWidth);
    setListGridLook(*grProductItem);
    // The description column takes the width that is left over.
    grProductItem->setStretchColumn(1);
    grProductItem->setDataSource(dsProductItem);
    grProductItem->OnDblClick = [this](TkivDBGrid *) { grProductItemDblClick(); };
    columnLayout(pnProductItem)->addWidget(grProductItem, 1);
    pnProductItemBottom = addBottomPanel(pnProductItem, QStringLiteral("pnProductItemBottom"));
    dbSearch = new QLineEdit(pnProductItemBottom);
    dbSearch->setObjectName(QStringLiteral("dbSearch"));
    dbSearch->setPlaceholderText(QStringLiteral("Search"));
    dbSearch->setClearButtonEnabled(true);
    dbSearch->setFixedHeight(25); // level with the buttons of the other panels
    pnProductItemBottom->layout()->addWidget(dbSearch);
    // Every keystroke applies the filter again.
    connect(dbSearch, &QLineEdit::textChanged, this, [this] { dbSearchChange(); });
}

QFrame *TkivPriceFrame::createColumn(QWidget *parent, const QString &name, int width, int rightPadding)
{
    auto *column = new QFrame(parent);
    column->setObjectName(name);
    // A width of zero or less leaves the column free to size.
    if (width > 0)
        column->setFixedWidth(width);
    auto *layout = new QVBoxLayout(column);
    // rightPadding keeps a gap between this column and the next one.
    layout->setContentsMargins(0, 0, rightPadding, 0);
    layout->setSpacing(0);
    return column;
}

QVBoxLayout *TkivPriceFrame::columnLayout(QFrame *column)
{
    // Valid only for frames made by createColumn, whose layout is always a QVBoxLayout.
    return static_cast<QVBoxLayout *>(column->layout());
}

QLabel *TkivPriceFrame::addCaption(QFrame *column, const QString &name, const QString &text)
{
    auto *label = new QLabel(text, column);
    label->setObjectName(name);
    label->setFixedHeight(21);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columnLayout(column)->addWidget(label);
    return label;
}

QFrame *TkivPriceFrame::addBottomPanel(QFrame *column, const QString &name)
{
    auto *panel = new QFrame(column);
    panel->setObjectName(name);
    // 33 px with an 8 px top margin leaves 25 px for the row, the height given to dbSearch and
    // btnFeeFile.
    panel->setFixedHeight(33);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(6);
    columnLayout(column)->addWidget(panel);
    return panel;
}

int TkivPriceFrame::SelectedId(const dataset::Query &query)
{
    // 0 stands for "no row"; callers pass it on as an id, e.g. to ReadPrices.
    if (!query.hasCurrentRecord())
        return 0;
    return query.field(QStringLiteral("ID")).asInteger();
}

void TkivPriceFrame::LoadProducts()
{
    {
        // While the scope lasts, Loading makes LoadPrices and ApplySearch return at once, so
        // opening the list does not read fees on every scroll.
        LoadingScope loading(*this);
        // Refresh on later loads, open on the first.
        if (qrProductItem->isOpen())
            qrProductItem->refresh();
        else
            qrProductItem->open();
    }
    // Prepared after the scope closes, from the rows just loaded.
    m_search.prepare();
}

void TkivPriceFrame::ReadPrices(int schemeId, int productId)
{
    // A pending edit is posted, and so committed through afterPost, before the list is closed.
    if (qrProductPrice->isEditing())
        qrProductPrice->post();
    qrProductPrice->close();
    // The SQL text is set again before the parameters are filled.
    qrProductPrice->setSql(FeeStatement);
    qrProductPrice->setParam(QStringLiteral("SCHEME_ID"), schemeId);
    qrProductPrice->setParam(QStringLiteral("PRODUCT_ID"), productId);
    // Remembered so that ApplySearch can tell whether the fees shown belong to the product now
    // current.
    m_pricesProductId = productId;
    qrProductPrice->open();
}

void TkivPriceFrame::dbSearchChange()
{
    ApplySearch();
}

void TkivPriceFrame::ApplySearch()
{
    if (Loading)
        return;
    // The current product, so that it can be sought again after filtering.
    const int selected = SelectedId(*qrProductItem);
    {
        // The filter's own move to the first row is not a choice of product.
        LoadingScope loading(*this);
        SearchProducts(*grProductItem, m_search, dbSearch->text());
        // Filtering can move the current row; the product chosen before is sought again by its id.
        if (selected != 0 && SelectedId(*qrProductItem) != selected)
            qrProductItem->locate(QStringLiteral("ID"), selected);
    }
    // Example: fees were read for product 12, the search hides it and product 30 becomes current;
    // 30 differs from 12, so the fees are read again. They are also read when the fee list is not
    // yet open.
    if (SelectedId(*qrProductItem) != m_pricesProductId || !qrProductPrice->isOpen())
        LoadPrices();
}

bool TkivPriceFrame::qrProductItemFilterRecord(const dataset::Query &query)
{
    // m_search decides; the query filters with this result.
    return m_search.accepts(query);
}

dataset::EditErrorAction TkivPriceFrame::qrProductPriceEditError()
{
    ShowMessage(QStringLiteral("Unable to edit, record in use"));
    // The error is not passed on.
    return dataset::EditErrorAction::Abort;
}

void TkivPriceFrame::qrAfterPost()
{
    // Commits each post at once while the transaction stays active, so the open lists keep their
    // rows and the change is visible to others.
    tr->commitRetaining();
}

bool TkivPriceFrame::Leave()
{
    // Nothing is pending, so the frame may be left.
    if (!qrProductPrice->isEditing())
        return true;
    // A pending edit has to be ended first; the frame is left only if platform::guarded reports
    // success.
    return platform::guarded([this] { qrProductPrice->checkBrowseMode(); });
}

void TkivPriceFrame::grProductItemDblClick()
{
    ActionProduct->execute(); // does nothing while Product is disabled
}

void TkivPriceFrame::ActionProductUpdate()
{
    ActionProduct->setEnabled(qrProductItem->hasCurrentRecord());
}

void TkivPriceFrame::ActionProductExecute()
{
    // productChanged runs only when the dialog reports true.
    if (Dialogs.ProductItemProperties(*qrProductItem, dataset::State::Edit))
        productChanged();
}

// ------------------------------------------------------------ the Prices tab

TfrmProductPrice::TfrmProductPrice(QWidget *owner, fb::Connection &connection)
    : TkivPriceFrame(owner, connection, 197)
    , m_feeConnection(connection)
    , qrScheme(std::make_unique<dataset::Query>(connection))
{
    setObjectName(QStringLiteral("frmProductPrice"));
    // The scheme list shares the transaction and the commit after each post with the other two
    // queries.
    qrScheme->setTransaction(tr.get());
    qrScheme->setUpdateTransaction(tr.get());
    qrScheme->afterPost = [this](dataset::Query &) { qrAfterPost(); };
    // Moving in the scheme or the product list rereads the fees; a new fee row gets its scheme and
    // product filled in.
    qrScheme->afterScroll = [this](dataset::Query &) { qrSchemeAfterScroll(); };
    qrProductItem->afterScroll = [this](dataset::Query &) { qrProductItemAfterScroll(); };
    qrProductPrice->onNewRecord = [this](dataset::Query &) { qrProductPriceNewRecord(); };
    dsScheme = new dataset::DataSource(this);
    dsScheme->setDataSet(qrScheme.get());

    const ImageList &images = ImageList::shared();
    // Turns a boolean rule into an update handler that enables or disables the action.
    auto enabledWhen = [](std::function<bool()> rule) {
        return [rule](platform::Action &action) { action.setEnabled(rule()); };
    };
    // Copy List, Export, Import and Scheme need a scheme; Add and Copy Item need a scheme and a
    // product; Edit and History need a fee row.
    auto schemes = [this] { return qrScheme->hasCurrentRecord(); };
    auto products = [this] { return qrProductItem->hasCurrentRecord(); };
    ActionCopyList = ActionList->add(QStringLiteral("Copy List"), images.icon(CopyImage),
                                     [this] { ActionCopyListExecute(); }, enabledWhen(schemes));
    // One product's fees: there must be a product.
    ActionCopyItem = ActionList->add(QStringLiteral("Copy Item"), images.icon(CopyImage),
                                     [this] { ActionCopyItemExecute(); },
                                     enabledWhen([=] { return schemes() && products(); }));
    // Copies has no update handler, so nothing here ever disables it.
    ActionCopies = ActionList->add(QStringLiteral("Copies"), QIcon(), [this] { ActionCopiesExecute(); });
    ActionExportFees = ActionList->add(QStringLiteral("Export Fees..."), QIcon(), [this] { ActionExportFeesExecute(); },
                                       enabledWhen(schemes));
    ActionImportFees = ActionList->add(QStringLiteral("Import Fees..."), QIcon(), [this] { ActionImportFeesExecute(); },
                                       enabledWhen(schemes));
    ActionAdd = ActionList->add(QStringLiteral("Add"), images.icon(AddImage), [this] { ActionAddExecute(); },
                                enabledWhen([=] { return schemes() && products(); }));
    ActionEdit = ActionList->add(QStringLiteral("Edit"), images.icon(EditImage), [this] { ActionEditExecute(); },
                                 enabledWhen([this] { return qrProductPrice->hasCurrentRecord(); }));
    ActionHistory = ActionList->add(QStringLiteral("History"), QIcon(), [this] { ActionHistoryExecute(); },
                                    enabledWhen([this] { return qrProductPrice->hasCurrentRecord(); }));
    ActionScheme = ActionList->add(QStringLiteral("Scheme"), QIcon(), [this] { ActionSchemeExecute(); },
                                   enabledWhen(schemes));

    // The schemes on the left.
    pnScheme = createColumn(this, QStringLiteral("pnScheme"), 188, 8);
    laScheme = addCaption(pnScheme, QStringLiteral("laScheme"), QStringLiteral("Scheme:"));
    gr = new TkivDBGrid(pnScheme);
    gr->setObjectName(QStringLiteral("gr"));
    gr->Columns().Add(QStringLiteral("NAME"), 175);
    setListGridLook(*gr);
    gr->setStretchColumn(0);
    gr->setDataSource(dsScheme);
    gr->OnDblClick = [this](TkivDBGrid *) { grDblClick(); };
    columnLayout(pnScheme)->addWidget(gr, 1);
    pnSchemeBottom = addBottomPanel(pnScheme, QStringLiteral("pnSchemeBottom"));
    // Each button follows its action's enabled state and caption.
    btnCopyList = platform::createActionButton(ActionCopyList, pnSchemeBottom, QStringLiteral("btnCopyList"));
    btnCopyItem = platform::createActionButton(ActionCopyItem, pnSchemeBottom, QStringLiteral("btnCopyItem"));
    auto *schemeButtons = static_cast<QHBoxLayout *>(pnSchemeBottom->layout());
    schemeButtons->addWidget(btnCopyList);
    schemeButtons->addWidget(btnCopyItem);
    schemeButtons->addStretch();
    // The recorded copies, beside the item search: the scheme column has
    // room for its two buttons only.
    btnCopies = platform::createActionButton(ActionCopies, pnProductItemBottom, QStringLiteral("btnCopies"));
    static_cast<QBoxLayout *>(pnProductItemBottom->layout())->addWidget(btnCopies);
    // The CSV button runs nothing itself; its menu offers Export and Import, each with its own
    // enabled rule.
    btnFeeFile = new QPushButton(QStringLiteral("CSV"), pnProductItemBottom);
    btnFeeFile->setObjectName(QStringLiteral("btnFeeFile"));
    btnFeeFile->setFixedSize(60, 25);
    btnFeeFile->setToolTip(QStringLiteral("Export or import the selected scheme's fees as a CSV file"));
    auto *feeFileMenu = new QMenu(btnFeeFile);
    feeFileMenu->addAction(ActionExportFees);
    feeFileMenu->addAction(ActionImportFees);
    btnFeeFile->setMenu(feeFileMenu);
    static_cast<QBoxLayout *>(pnProductItemBottom->layout())->addWidget(btnFeeFile);

    // The fees on the right.
    pnProductPrice = createColumn(this, QStringLiteral("pnProductPrice"), 250, 0);
    laProductPrice = addCaption(pnProductPrice, QStringLiteral("laProductPrice"), QStringLiteral("Price:"));
    grProductPrice = new TkivDBGrid(pnProductPrice);
    grProductPrice->setObjectName(QStringLiteral("grProductPrice"));
    // Start and End, 80 px each, centred in title and cell.
    for (const auto &[field, title] : {std::pair(QStringLiteral("DATESTART"), QStringLiteral("Start")),
                                       std::pair(QStringLiteral("DATEEND"), QStringLiteral("End"))}) {
        TColumn &column = grProductPrice->Columns().Add(field, 80);
        column.Title().setCaption(title);
        column.Title().setAlignment(Qt::AlignHCenter);
        column.setAlignment(Qt::AlignHCenter);
    }
    // An empty third column stretches to fill the grid's remaining width.
    grProductPrice->Columns().Add(QString()); // fills the rest, shows nothing
    setListGridLook(*grProductPrice);
    grProductPrice->setStretchColumn(2);
    grProductPrice->setOptions(grProductPrice->Options() | TDBGridOption::dgTitles);
    // A fixed height, so the price pages below take the rest of the column.
    grProductPrice->setFixedHeight(120);
    grProductPrice->setDataSource(dsProductPrice);
    grProductPrice->OnDblClick = [this](TkivDBGrid *) { grProductPriceDblClick(); };
    columnLayout(pnProductPrice)->addWidget(grProductPrice);
    columnLayout(pnProductPrice)->addSpacing(8);
    nbProductPrice = new QStackedWidget(pnProductPrice);
    nbProductPrice->setObjectName(QStringLiteral("nbProductPrice"));
    columnLayout(pnProductPrice)->addWidget(nbProductPrice, 1);
    // Must run before the tab chain below, which uses the edits it creates.
    buildPricePages();
    pnProductPriceBottom = addBottomPanel(pnProductPrice, QStringLiteral("pnProductPriceBottom"));
    btnAdd = platform::createActionButton(ActionAdd, pnProductPriceBottom, QStringLiteral("btnAdd"));
    btnEdit = platform::createActionButton(ActionEdit, pnProductPriceBottom, QStringLiteral("btnEdit"));
    auto *feeButtons = static_cast<QHBoxLayout *>(pnProductPriceBottom->layout());
    btnHistory = platform::createActionButton(ActionHistory, pnProductPriceBottom, QStringLiteral("btnHistory"));
    feeButtons->addWidget(btnAdd);
    feeButtons->addWidget(btnEdit);
    feeButtons->addWidget(btnHistory);
    feeButtons->addStretch();

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only the product column stretches; the scheme and fee columns keep their fixed widths of 188
    // and 250 px.
    layout->addWidget(pnScheme);
    layout->addWidget(pnProductItem, 1);
    layout->addWidget(pnProductPrice);

    // Tab follows the eye: each column top to bottom, left to right.
    std::vector<QWidget *> chain = {gr,       btnCopyList, btnCopyItem, grProductItem, dbSearch, btnCopies,
                                    btnFeeFile, grProductPrice, dbPrice};
    // These counts match the rows built by buildPricePages: six range rows and three location
    // rows.
    for (int i = 0; i < 6; ++i) {
        chain.push_back(dbRange[static_cast<size_t>(i)]);
        chain.push_back(dbRangePrice[static_cast<size_t>(i)]);
    }
    for (size_t i = 0; i < 3; ++i) {
        chain.push_back(dbUpper[i]);
        chain.push_back(dbLower[i]);
    }
    chain.push_back(btnAdd);
    chain.push_back(btnEdit);
    chain.push_back(btnHistory);
    // Each widget's Tab leads to the next one in the chain.
    for (size_t i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    // The queries get their SQL when OnCreate runs, not in the constructor.
    OnCreate = [this](TkivFrame *) { kivFrameCreate(); };
    ActionList->updateAll(); // Copy List and Copy Item start disabled
}

void TfrmProductPrice::buildPricePages()
{
    // Pages are added in the order Blank, Each, Range, Location. ChoosePage and PricePage use
    // TPricePage values as indices into this stack, so this order must hold.
    auto *blank = new QWidget(nbProductPrice);
    blank->setObjectName(QStringLiteral("tsBlank"));
    nbProductPrice->addWidget(blank);

    auto *each = new QWidget(nbProductPrice);
    each->setObjectName(QStringLiteral("tsEach"));
    pageLabel(each, QStringLiteral("Each:"), 0, 0, 100);
    // A single amount for fees of format 1 or 4.
    dbPrice = amountEdit(each, dsProductPrice, QStringLiteral("PRICE"), EditLeft, 0, 80);
    nbProductPrice->addWidget(each);

    // Range: a band's label (a number of at most two characters) and its price.
    auto *range = new QWidget(nbProductPrice);
    range->setObjectName(QStringLiteral("tsRange"));
    pageLabel(range, QStringLiteral("Range"), EditLeft, 0, 40, Qt::AlignHCenter);
    pageLabel(range, QStringLiteral("Price"), EditLeft + 44, 0, 80, Qt::AlignHCenter);
    for (int i = 0; i < 6; ++i) {
        // Row i sits at 20 + 24·i: the first row at y = 20, the sixth at y = 140.
        const int top = HeadingHeight + i * RowPitch;
        const QString n = QString::number(i + 1);
        pageLabel(range, n + QLatin1Char(':'), 0, top, 100);
        auto *band = new TkivDBEdit(range);
        band->setObjectName(QStringLiteral("dbRANGE_") + n);
        band->setGeometry(EditLeft, top, 40, 21);
        // Together with the validator, a band holds at most two digits, e.g. "12".
        band->setMaxLength(2);
        // Only digits: a lone minus would be no number to store.
        band->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), band));
        band->setDataSource(dsProductPrice);
        // Row 3 binds RANGE_3 here and PRICE_3 in its price edit.
        band->setDataField(QStringLiteral("RANGE_") + n);
        dbRange[static_cast<size_t>(i)] = band;
        dbRangePrice[static_cast<size_t>(i)] =
            amountEdit(range, dsProductPrice, QStringLiteral("PRICE_") + n, EditLeft + 44, top, 80);
    }
    nbProductPrice->addWidget(range);

    // Location: upper and lower jaw, by group of teeth.
    auto *location = new QWidget(nbProductPrice);
    location->setObjectName(QStringLiteral("tsLocation"));
    pageLabel(location, QStringLiteral("Upper"), EditLeft, 0, 64, Qt::AlignHCenter);
    pageLabel(location, QStringLiteral("Lower"), EditLeft + 68, 0, 64, Qt::AlignHCenter);
    const QStringList groups = {QStringLiteral("Incisor / Canine:"), QStringLiteral("Pre-molar:"),
                                QStringLiteral("Molar:")};
    for (int i = 0; i < 3; ++i) {
        const int top = HeadingHeight + i * RowPitch;
        pageLabel(location, groups[i], 0, top, 100);
        // The upper rows bind PRICE_1 to PRICE_3 and the lower rows PRICE_4 to PRICE_6, so Molar
        // is PRICE_3 above and PRICE_6 below.
        dbUpper[static_cast<size_t>(i)] =
            amountEdit(location, dsProductPrice, QStringLiteral("PRICE_%1").arg(i + 1), EditLeft, top, 64);
        dbLower[static_cast<size_t>(i)] =
            amountEdit(location, dsProductPrice, QStringLiteral("PRICE_%1").arg(i + 4), EditLeft + 68, top, 64);
        // Two pages edit PRICE_1 to PRICE_6: the names tell them apart.
        dbUpper[static_cast<size_t>(i)]->setObjectName(QStringLiteral("dbUpper%1").arg(i + 1));
        dbLower[static_cast<size_t>(i)]->setObjectName(QStringLiteral("dbLower%1").arg(i + 1));
    }
    nbProductPrice->addWidget(location);
}

void TfrmProductPrice::kivFrameCreate()
{
    // Nothing is read here: the first Load opens the lists.
    qrScheme->setSql(QStringLiteral("SELECT * FROM SCHEME WHERE \"ACTIVE\" = 1 ORDER BY NAME"));
    // Only active products with TYPE below 50 are listed; ChoosePricePage shows a page only for
    // types 1 to 4.
    qrProductItem->setSql(QStringLiteral("SELECT * FROM PRODUCT WHERE \"ACTIVE\" = 1 AND \"TYPE\" < 50 ORDER BY ITEM"));
    // Until the first Load, no page shows any field.
    nbProductPrice->setCurrentIndex(static_cast<int>(TPricePage::Blank));
}

void TfrmProductPrice::Load()
{
    // Started by the first Load; later loads find it still active, because commitRetaining keeps
    // it open.
    if (!tr->isActive())
        tr->start();
    {
        // Schemes are opened first and quietly. LoadProducts and LoadPrices then each read once,
        // and LoadPrices uses the scheme and product ids now current.
        LoadingScope loading(*this);
        if (qrScheme->isOpen())
            qrScheme->refresh();
        else
            qrScheme->open();
    }
    LoadProducts();
    LoadPrices();
    // Enabled states follow the rows that are now current.
    ActionList->updateAll();
}

void TfrmProductPrice::LoadPrices()
{
    // Returns at once inside a Loading scope, so the scrolls caused by an open or a filter do not
    // each read fees; the code that opened the scope loads them once afterwards.
    if (Loading)
        return;
    LoadingScope loading(*this);
    ReadPrices(SelectedId(*qrScheme), SelectedId(*qrProductItem));
    // The page depends on the product's TYPE, FORMAT and DISCRETIONARY and on whether the scheme
    // has a fee for it.
    ChoosePage();
}

void TfrmProductPrice::ChoosePage()
{
    const bool hasProduct = qrProductItem->hasCurrentRecord();
    auto product = [&](const char *name) {
        // With no product, all three values are null and the page is Blank.
        return hasProduct ? qrProductItem->field(QString::fromLatin1(name)).value() : QVariant();
    };
    const TPricePage page = ChoosePricePage(qrProductPrice->hasCurrentRecord(), product("TYPE"), product("FORMAT"),
                                            product("DISCRETIONARY"));
    // The enum value is the stack index; see buildPricePages.
    nbProductPrice->setCurrentIndex(static_cast<int>(page));
}

TPricePage TfrmProductPrice::PricePage() const
{
    return static_cast<TPricePage>(nbProductPrice->currentIndex());
}

void TfrmProductPrice::qrSchemeAfterScroll()
{
    LoadPrices();
    // After the new scheme's fees are read, the search is applied again; it rereads the fees only
    // when the current product differs from the one just read.
    ApplySearch();
}

void TfrmProductPrice::qrProductItemAfterScroll()
{
    LoadPrices();
}

void TfrmProductPrice::qrProductPriceNewRecord()
{
    // A new fee belongs to the current scheme and product; Add is enabled only when both exist, so
    // neither id is 0 here.
    qrProductPrice->field(QStringLiteral("SCHEME_ID")).setValue(SelectedId(*qrScheme));
    qrProductPrice->field(QStringLiteral("PRODUCT_ID")).setValue(SelectedId(*qrProductItem));
}

void TfrmProductPrice::grDblClick()
{
    ActionScheme->execute();
}

void TfrmProductPrice::grProductPriceDblClick()
{
    ActionEdit->execute(); // an empty fee list: Edit is disabled, nothing happens
}

void TfrmProductPrice::CopyFees(int productId)
{
    // A typed amount is stored before the copy dialog reads the fees.
    if (qrProductPrice->isEditing())
        qrProductPrice->post();
    Dialogs.ProductPriceListCopy(SelectedId(*qrScheme), productId, *tr);
    // Everything is reloaded after the copy dialog, whatever it did.
    Load();
}

void TfrmProductPrice::ActionCopyListExecute()
{
    // Copy List passes -1 in place of a product id; Copy Item passes the current product's id.
    CopyFees(-1);
}

void TfrmProductPrice::ActionCopyItemExecute()
{
    CopyFees(SelectedId(*qrProductItem));
}

void TfrmProductPrice::ActionCopiesExecute()
{
    if (qrProductPrice->isEditing())
        qrProductPrice->post();
    // FeeCopies may be unset; the lists are reloaded only when it reports true.
    if (Dialogs.FeeCopies && Dialogs.FeeCopies(*tr))
        Load();
}

void TfrmProductPrice::ActionExportFeesExecute()
{
    // Does nothing when there is no scheme, even if called while the action would be disabled.
    if (!qrScheme->hasCurrentRecord() || !Dialogs.FeeExport)
        return;
    if (qrProductPrice->isEditing())
        qrProductPrice->post(); // a typed amount belongs in the file
    // The file is written through the tab's transaction, after the post.
    Dialogs.FeeExport(SelectedId(*qrScheme), qrScheme->field(QStringLiteral("NAME")).asString(), *tr);
}

void TfrmProductPrice::ActionImportFeesExecute()
{
    if (!qrScheme->hasCurrentRecord() || !Dialogs.FeeImport)
        return;
    if (qrProductPrice->isEditing())
        qrProductPrice->post();
    // The lists are reloaded only when the import reports that fees changed.
    if (Dialogs.FeeImport(SelectedId(*qrScheme), qrScheme->field(QStringLiteral("NAME")).asString(), *tr))
        Load();
}

void TfrmProductPrice::ActionAddExecute()
{
    // The dialog inserts into qrProductPrice itself. The fees are then reread and the page chosen
    // again, since a product's first fee can take the page from Blank to a price page.
    Dialogs.ProductPriceProperties(*qrProductPrice, dataset::State::Insert);
    LoadPrices();
}

void TfrmProductPrice::ActionEditExecute()
{
    // Edit changes the current row in place, so nothing is reloaded.
    Dialogs.ProductPriceProperties(*qrProductPrice, dataset::State::Edit);
}

void TfrmProductPrice::ActionHistoryExecute()
{
    if (!qrProductPrice->hasCurrentRecord())
        return;
    if (qrProductPrice->isEditing())
        qrProductPrice->post(); // a typed amount is part of the history shown
    // The post triggers afterPost, whose commitRetaining commits the change. The window reads
    // through m_feeConnection in a read-committed transaction of its own, so it sees only
    // committed changes.
    if (Dialogs.FeeHistory)
        Dialogs.FeeHistory(m_feeConnection, qrProductPrice->field(QStringLiteral("ID")).asInteger(), this);
}

void TfrmProductPrice::ActionSchemeExecute()
{
    // Edits the current scheme row, the same action as a double-click on the scheme list.
    Dialogs.SchemeProperties(*qrScheme, dataset::State::Edit);
}

/*
 * Tests two things: the conversion of amounts between text and stored values, and the Prices tab
 * frame `TfrmProductPrice`, run against a real database. The fixture clears and seeds schemes,
 * products and fees through its own `observer` attachment. It then creates the frame in a shown,
 * active window and swaps every dialog for a lambda that appends to `calls`. Each test drives the
 * frame through `Load`, record selection, keystrokes and mouse clicks. It then checks what the
 * frame shows and what `observer` reads as committed. Most tests call `Load` first, because the
 * copy actions are disabled until it runs.
 */
#include "../masterdata/MasterDataFixture.h"
#include "FocusWalk.h"

#include "components/dbcontrols/DBControls.h"
#include "components/grid/DBGrid.h"
#include "fees/ProductPrice.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>

#include <optional>

namespace {

// ------------------------------------------------------- amounts as text

struct AmountCase
{
    // The text as the user enters it, in UTF-8; spaces around it are part of what is tested.
    const char *typed;
    QLocale::Language language;
    std::optional<double> stored; // nullopt: refused; NaN: stored as null
    const char *shown;            // how the stored value shows again
};

// NaN marks the rows that expect a null; the loop tests it with `std::isnan` because NaN never
// compares equal, even to itself.
constexpr double Null = std::numeric_limits<double>::quiet_NaN();

// Each row is parsed by `AmountFromText` under its locale, then shown again by `AmountText`. The
// accepted rows allow at most four decimals and eleven whole digits: "99999999999.9999" passes,
// while "1.23456" and "100000000000" are refused. Signs, exponents, a lone point and a separator
// from another locale are refused too.
TEST(AmountText, TypedAmountsAreStoredAsTypedAndShownWithoutSuperfluousZeros)
{
    const std::vector<AmountCase> cases = {
        {"59.95", QLocale::English, 59.95, "59.95"},
        {"12", QLocale::English, 12.0, "12"},
        {"12.50", QLocale::English, 12.5, "12.5"},
        {"12.", QLocale::English, 12.0, "12"},
        {".5", QLocale::English, 0.5, "0.5"},
        {"0.0003", QLocale::English, 0.0003, "0.0003"},
        {"123456.7891", QLocale::English, 123456.7891, "123456.7891"},
        {"99999999999.9999", QLocale::English, 99999999999.9999, "99999999999.9999"},
        {" 7 ", QLocale::English, 7.0, "7"},
        {"", QLocale::English, Null, ""},
        {"   ", QLocale::English, Null, ""},
        {"59,95", QLocale::German, 59.95, "59,95"}, // the locale's separator
        {"59.95", QLocale::German, 59.95, "59,95"}, // and the point, whatever the locale
        {"1.23456", QLocale::English, std::nullopt, nullptr}, // five decimals
        {"100000000000", QLocale::English, std::nullopt, nullptr}, // twelve whole digits
        {"59,95", QLocale::English, std::nullopt, nullptr},
        {"1.2.3", QLocale::English, std::nullopt, nullptr},
        {"-5", QLocale::English, std::nullopt, nullptr},
        {"1e5", QLocale::English, std::nullopt, nullptr},
        {".", QLocale::English, std::nullopt, nullptr},
        {"abc", QLocale::English, std::nullopt, nullptr},
    };
    for (const AmountCase &c : cases) {
        // Puts the typed text into any failure message, so a failing row of the table can be
        // found.
        SCOPED_TRACE(std::string("typed \"") + c.typed + '"');
        const QLocale locale(c.language);
        const std::optional<QVariant> stored = AmountFromText(QString::fromUtf8(c.typed), locale);
        // ASSERT, not EXPECT: with a mismatch the loop would dereference an empty `c.stored`
        // below, so the test stops here instead.
        ASSERT_EQ(stored.has_value(), c.stored.has_value());
        // A refused row has a null `shown`, and comparing a std::string with a null pointer is
        // undefined, so the loop skips to the next row.
        if (!stored)
            continue;
        if (std::isnan(*c.stored)) {
            EXPECT_TRUE(stored->isNull());
        } else {
            // An accepted amount must be a double variant, not the typed string carried through.
            EXPECT_EQ(stored->typeId(), QMetaType::Double);
            EXPECT_EQ(stored->toDouble(), *c.stored); // the double nearest to what was typed
        }
        // Round trip: "12.50" is stored as 12.5 and shown as "12.5", and German "59.95" is stored
        // as 59.95 and shown with the locale's comma as "59,95".
        EXPECT_EQ(AmountText(*stored, locale).toStdString(), c.shown);
    }
    // Stored by other means: rounded to four decimals, never in exponent notation.
    EXPECT_EQ(AmountText(1e-5).toStdString(), "0");
    // 0.00016 rounds at the fourth decimal to 0.0002, while 1e-5 above rounds down to "0".
    EXPECT_EQ(AmountText(0.00016).toStdString(), "0.0002");
    // Sixteen whole digits, more than typing accepts, still show in full and without an exponent.
    EXPECT_EQ(AmountText(1e15).toStdString(), "1000000000000000");
    // A minus sign is refused when typed ("-5" above) but kept when the value is already stored.
    EXPECT_EQ(AmountText(-2.5).toStdString(), "-2.5");
}

// ------------------------------------------------------- the Prices tab

QDate day(const char *iso)
{
    // Turns "yyyy-mm-dd" text into the QDate bound to DATESTART and used in expected values.
    return QDate::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Fixture for the frame. `database()` comes from `MasterDataFixture`. The frame gets
// `database().connection()`, while reads and seeding go through the separate `observer`
// attachment, so `committed` sees only what the frame has stored.
class PricesTabTest : public ::testing::Test, public MasterDataFixture
{
protected:
    // Schemes 1 and 2 active, 3 not. Treatments 10 to 12 (Each, Range,
    // Location), 13 inactive, 14 a stock item. Fees of product 10 under
    // scheme 1 start in 2020 and 2023, under scheme 2 in 2019; product 11
    // has one fee under scheme 1.
    void SetUp() override
    {
        // Each test starts from the same rows whatever an earlier test left. Fees go first, ahead
        // of the schemes and products their SCHEME_ID and PRODUCT_ID name.
        for (const char *table : {"PRODUCT_PRICE", "PRODUCT", "SCHEME"})
            observer->execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        scheme(1, "Denplan", 1);
        scheme(2, "NHS", 1);
        scheme(3, "Private", 0);
        product(10, "Crown", "Porcelain bonded crown", 1, 1);
        product(11, "Denture", "Acrylic full denture", 2, 2);
        product(12, "Filling", "Composite filling", 3, 3);
        product(13, "Inlay", "Gold inlay", 1, 1, 0);
        product(14, "Toothbrush", "Soft toothbrush", 51, 1);
        // Two fees of product 10 under scheme 1 let the tests check newest-first order: 101 (2023)
        // is listed before 100 (2020).
        fee(100, 1, 10, "2020-01-01", 40.0);
        fee(101, 1, 10, "2023-01-01", 50.0);
        fee(102, 2, 10, "2019-04-01", 20.0);
        fee(103, 1, 11, "2021-01-01", 70.0);

        // Fixed sizes for the window and the frame give the layout test a known geometry.
        window.resize(900, 480);
        frame = TkivFrame::Create<TfrmProductPrice>(&window, database().connection());
        frame->resize(880, 460);
        // Set before any action can run, so no real modal dialog opens and blocks the test.
        frame->Dialogs = recordingDialogs();
        window.show();
        // Keystrokes and focus changes in the tests need an active window. The ASSERT ends the
        // test here if the window never becomes active.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void scheme(int id, const char *name, int active)
    {
        observer->execute(QStringLiteral("INSERT INTO SCHEME (ID, NAME, \"ACTIVE\") VALUES (:ID, :NAME, :ACTIVE)"),
                          {{QStringLiteral("ID"), id},
                           {QStringLiteral("NAME"), QString::fromUtf8(name)},
                           {QStringLiteral("ACTIVE"), active}});
    }

    // `active` defaults to 1; only product 13 is seeded inactive.
    void product(int id, const char *item, const char *description, int type, int format, int active = 1)
    {
        observer->execute(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, DESCRIPTION, TYPE, FORMAT, \"ACTIVE\") "
                                         "VALUES (:ID, :ITEM, :DESCRIPTION, :TYPE, :FORMAT, :ACTIVE)"),
                          {{QStringLiteral("ID"), id},
                           {QStringLiteral("ITEM"), QString::fromUtf8(item)},
                           {QStringLiteral("DESCRIPTION"), QString::fromUtf8(description)},
                           {QStringLiteral("TYPE"), type},
                           {QStringLiteral("FORMAT"), format},
                           {QStringLiteral("ACTIVE"), active}});
    }

    // Sets only scheme, product, start and PRICE; the other columns of the fee, such as DATEEND
    // and the RANGE_n and PRICE_n columns, are left to the table.
    void fee(int id, int schemeId, int productId, const char *start, double price)
    {
        observer->execute(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, SCHEME_ID, PRODUCT_ID, DATESTART, PRICE) "
                                         "VALUES (:ID, :SCHEME_ID, :PRODUCT_ID, :DATESTART, :PRICE)"),
                          {{QStringLiteral("ID"), id},
                           {QStringLiteral("SCHEME_ID"), schemeId},
                           {QStringLiteral("PRODUCT_ID"), productId},
                           {QStringLiteral("DATESTART"), day(start)},
                           {QStringLiteral("PRICE"), price}});
    }

    // What another user reads of a fee's column, committed.
    QVariant committed(int feeId, const char *column = "PRICE")
    {
        return observer->scalar(QStringLiteral("SELECT %1 FROM PRODUCT_PRICE WHERE ID = %2")
                                    .arg(QLatin1String(column))
                                    .arg(feeId));
    }

    // Every dialog stands in as a call noted in `calls`.
    TPriceFrameDialogs recordingDialogs()
    {
        TPriceFrameDialogs d;
        // Notes whether the frame opened the fee dialog to insert or to edit. It returns
        // `addFee`'s result, or false when a test set none.
        d.ProductPriceProperties = [this](dataset::Query &qr, dataset::State mode) {
            calls.append(mode == dataset::State::Insert ? QStringLiteral("fee insert") : QStringLiteral("fee edit"));
            return addFee ? addFee(qr) : false;
        };
        // Notes the scheme and product ids passed, and checks the frame hands over its own
        // transaction `tr`. `duringCopy` runs while the dialog would be open, so a test can read
        // the database at that moment.
        d.ProductPriceListCopy = [this](int schemeId, int productId, fb::Transaction &tr) {
            calls.append(QStringLiteral("copy %1 %2").arg(schemeId).arg(productId));
            EXPECT_EQ(&tr, frame->tr.get());
            if (duringCopy)
                duringCopy();
            return true;
        };
        // Notes the ID of the record current in the query the frame passes, which tells which row
        // was double-clicked.
        d.SchemeProperties = [this](dataset::Query &qr, dataset::State) {
            calls.append(QStringLiteral("scheme %1").arg(qr.field(QStringLiteral("ID")).asInteger()));
            return false;
        };
        d.ProductItemProperties = [this](dataset::Query &qr, dataset::State) {
            calls.append(QStringLiteral("product %1").arg(qr.field(QStringLiteral("ID")).asInteger()));
            return false;
        };
        // Notes which fee's history was asked for.
        d.FeeHistory = [this](fb::Connection &, int feeId, QWidget *) {
            calls.append(QStringLiteral("history %1").arg(feeId));
            return true;
        };
        return d;
    }

    // Collects the ID of every fetched record in list order. The tests call `selected` after it
    // and expect the current record unchanged.
    std::vector<int> ids(const dataset::Query &qr)
    {
        std::vector<int> result;
        const int id = qr.field(QStringLiteral("ID")).index();
        for (int i = 0; i < qr.recordCount(); ++i)
            result.push_back(qr.value(i, id).toInt());
        return result;
    }

    // Moves the current record by ID, and the frame's dependent lists follow. An ASSERT here only
    // returns from this helper, so the calling test goes on after a failed locate.
    void select(dataset::Query &qr, int id) { ASSERT_TRUE(qr.locate(QStringLiteral("ID"), id)); }
    static int selected(const dataset::Query &qr)
    {
        // 0 when the list has no current record, as after a search that matches nothing.
        return qr.hasCurrentRecord() ? qr.field(QStringLiteral("ID")).asInteger() : 0;
    }

    bool enabled(platform::Action *action)
    {
        // Refreshes every action's enabled state first, so the answer reflects the data now loaded
        // and not the last update.
        frame->ActionList->updateAll();
        return action->isEnabled();
    }

    // Replaces the text of `edit` the way a user types it.
    static void type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // A user's double click on the first row: a click, then the double click.
    static void doubleClick(TkivDBGrid *grid)
    {
        // Aims at row 0. A negative row position, as on a grid with no rows, is clamped, so the
        // click still lands inside the viewport at y 5.
        const QPoint at(20, std::max(grid->rowViewportPosition(0), 0) + 5);
        // The single click makes the row current before the double click, as a user's clicks
        // would.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
    }

    // Attached when the fixture is built, before `SetUp` seeds through it.
    std::unique_ptr<fb::Connection> observer = database().attach();
    RecordingMessages messages;
    QWidget window;
    TfrmProductPrice *frame = nullptr;
    // Dialog calls in the order the frame made them; tests compare them joined with '|'.
    QStringList calls;
    // Empty unless a test sets it, in which case the fee dialog reports cancel.
    std::function<bool(dataset::Query &)> addFee;
    std::function<void()> duringCopy;
};

// After `Load`, checks the sizes, captions and order of the panels, labels and buttons, and the
// column setup of each grid.
TEST_F(PricesTabTest, LayoutOfTheThreeLists)
{
    frame->Load();
    // Lets pending layout and resize events run before any geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(frame->pnScheme->width(), 188);
    EXPECT_EQ(frame->pnProductPrice->width(), 250);
    EXPECT_EQ(frame->laScheme->text(), QStringLiteral("Scheme:"));
    EXPECT_EQ(frame->laProductItem->text(), QStringLiteral("Item:"));
    EXPECT_EQ(frame->laProductPrice->text(), QStringLiteral("Price:"));
    EXPECT_EQ(frame->dbSearch->placeholderText(), QStringLiteral("Search"));
    EXPECT_EQ(frame->grProductPrice->height(), 120);
    for (QPushButton *button : {frame->btnCopyList, frame->btnCopyItem, frame->btnAdd, frame->btnEdit})
        EXPECT_EQ(button->size(), QSize(75, 25));
    EXPECT_EQ(frame->btnCopyList->text(), QStringLiteral("Copy List"));
    EXPECT_LT(frame->btnCopyList->x(), frame->btnCopyItem->x());
    EXPECT_LT(frame->btnAdd->x(), frame->btnEdit->x());

    struct GridCase
    {
        TkivDBGrid *grid;
        QStringList fields;
        int stretch;
        bool titles;
    };
    // The fee grid's third column has an empty field name, and only that grid shows titles.
    for (const GridCase &g : {GridCase{frame->gr, {QStringLiteral("NAME")}, 0, false},
                              GridCase{frame->grProductItem, {QStringLiteral("ITEM"), QStringLiteral("DESCRIPTION")}, 1, false},
                              GridCase{frame->grProductPrice, {QStringLiteral("DATESTART"), QStringLiteral("DATEEND"), QString()}, 2, true}}) {
        SCOPED_TRACE(g.grid->objectName().toStdString());
        ASSERT_EQ(g.grid->Columns().Count(), g.fields.size());
        for (int i = 0; i < g.fields.size(); ++i)
            EXPECT_EQ(g.grid->Columns()[i].FieldName(), g.fields[i]);
        EXPECT_EQ(g.grid->StretchColumn(), g.stretch);
        EXPECT_EQ(g.grid->Options().testFlag(TDBGridOption::dgTitles), g.titles);
        EXPECT_TRUE(g.grid->Options().testFlag(TDBGridOption::dgRowSelect));
        EXPECT_EQ(g.grid->DefaultRowHeight(), 22);
        EXPECT_EQ(g.grid->DrawingStyle(), TGridDrawingStyle::gdsGradient);
    }
    EXPECT_EQ(frame->grProductPrice->Columns()[0].Title().Caption(), QStringLiteral("Start"));
    EXPECT_EQ(frame->grProductPrice->Columns()[1].Title().Caption(), QStringLiteral("End"));
    EXPECT_TRUE(frame->grProductPrice->Columns()[0].Alignment() == Qt::AlignHCenter);
    EXPECT_TRUE(frame->grProductPrice->Columns()[1].Title().Alignment() == Qt::AlignHCenter);
    EXPECT_EQ(frame->grProductItem->Columns()[0].Width(), 120);
}

TEST_F(PricesTabTest, WithNoActiveSchemeNothingCanBeCopiedOrAddedAndNoPriceShows)
{
    EXPECT_FALSE(enabled(frame->ActionCopyList)) << "disabled before the first Load";
    EXPECT_FALSE(enabled(frame->ActionCopyItem));
    // Every scheme is made inactive before `Load`, so the frame reads no scheme at all.
    observer->execute(QStringLiteral("UPDATE SCHEME SET \"ACTIVE\" = 0"));
    frame->Load();
    EXPECT_TRUE(frame->qrScheme->isEmpty());
    // Products are listed with no scheme: only active ones, so 13 is left out, and the stock item
    // 14 is left out too.
    EXPECT_EQ(ids(*frame->qrProductItem), (std::vector<int>{10, 11, 12})) << "active treatments, by item";
    EXPECT_TRUE(frame->qrProductPrice->isEmpty());
    EXPECT_EQ(frame->PricePage(), TPricePage::Blank);
    // Without a scheme, Scheme and Edit are disabled as well as the copy and Add actions; Product
    // stays enabled on the next line.
    for (platform::Action *action :
         {frame->ActionCopyList, frame->ActionCopyItem, frame->ActionAdd, frame->ActionScheme, frame->ActionEdit})
        EXPECT_FALSE(enabled(action)) << action->text().toStdString();
    EXPECT_TRUE(enabled(frame->ActionProduct));
    // A double click on the empty fee grid must open no dialog.
    doubleClick(frame->grProductPrice);
    EXPECT_TRUE(calls.isEmpty());
}

// Each row checks the pure `ChoosePricePage` rule, then the frame on product 12 rewritten to that
// type, format and flag. Examples: type 2 with format 4 gives Each; format 5 or null gives Blank;
// DISCRETIONARY 1 gives Blank, while 2 with format 2 still gives Range; any case without a fee
// gives Blank.
TEST_F(PricesTabTest, ThePricePageFollowsTheProductsTypeFormatAndDiscretionaryFlag)
{
    struct Case
    {
        QVariant type;
        QVariant format;
        QVariant discretionary;
        bool hasFee;
        TPricePage page;
    };
    const QVariant null;
    const std::vector<Case> cases = {
        {1, 1, 0, true, TPricePage::Each},
        {2, 4, null, true, TPricePage::Each}, // Unit is priced as Each
        {3, 2, 0, true, TPricePage::Range},
        {4, 3, 0, true, TPricePage::Location},
        {1, 5, 0, true, TPricePage::Blank},
        {1, null, 0, true, TPricePage::Blank},
        {0, 1, 0, true, TPricePage::Blank},
        {5, 1, 0, true, TPricePage::Blank},
        {49, 2, 0, true, TPricePage::Blank},
        {null, 1, 0, true, TPricePage::Blank}, // not listed at all: the rule alone
        {1, 1, 1, true, TPricePage::Blank}, // discretionary: no price, fees still listed
        {1, 3, 1, true, TPricePage::Blank},
        {1, 2, 2, true, TPricePage::Range},
        {1, 1, 0, false, TPricePage::Blank},
        {4, 3, 0, false, TPricePage::Blank},
    };
    frame->Load();
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("TYPE %1 FORMAT %2 DISCRETIONARY %3 %4")
                         .arg(c.type.toString(), c.format.toString(), c.discretionary.toString(),
                              c.hasFee ? QStringLiteral("with a fee") : QStringLiteral("no fee"))
                         .toStdString());
        EXPECT_EQ(ChoosePricePage(c.hasFee, c.type, c.format, c.discretionary), c.page);
        // A null type can't be written to product 12 for this row, so only the rule is checked.
        if (c.type.isNull())
            continue;
        observer->execute(QStringLiteral("UPDATE PRODUCT SET TYPE = :T, FORMAT = :F, DISCRETIONARY = :D WHERE ID = 12"),
                          {{QStringLiteral("T"), c.type}, {QStringLiteral("F"), c.format}, {QStringLiteral("D"), c.discretionary}});
        // The fee is removed on every pass, so fee 200 can be inserted again without an ID clash.
        observer->execute(QStringLiteral("DELETE FROM PRODUCT_PRICE WHERE PRODUCT_ID = 12"));
        if (c.hasFee)
            fee(200, 1, 12, "2022-01-01", 10.0);
        // `Load` reads the changed product again before the page is judged.
        frame->Load();
        select(*frame->qrProductItem, 12);
        EXPECT_EQ(frame->qrProductPrice->recordCount(), c.hasFee ? 1 : 0);
        EXPECT_EQ(frame->PricePage(), c.page);
        // The stacked widget's page index must equal the enum value, so the page order and
        // `TPricePage` must stay in step.
        EXPECT_EQ(frame->nbProductPrice->currentIndex(), static_cast<int>(c.page));
    }
}

TEST_F(PricesTabTest, ThePagesShowTheirLabelsAndEditTheirColumns)
{
    frame->Load();
    EXPECT_EQ(frame->PricePage(), TPricePage::Each) << "Crown, the first product, is priced each";
    // Fee 101, the newest, is current, and its 50.0 shows without decimals.
    EXPECT_EQ(frame->dbPrice->text(), QStringLiteral("50"));
    EXPECT_EQ(frame->dbPrice->dataLink().dataField(), QStringLiteral("PRICE"));
    // The Range page uses RANGE_1 to RANGE_6 with PRICE_1 to PRICE_6. The Location page reuses the
    // same price columns: 1 to 3 for Upper and 4 to 6 for Lower.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(frame->dbRange[i]->dataLink().dataField(), QStringLiteral("RANGE_%1").arg(i + 1));
        EXPECT_EQ(frame->dbRange[i]->maxLength(), 2);
        EXPECT_EQ(frame->dbRangePrice[i]->dataLink().dataField(), QStringLiteral("PRICE_%1").arg(i + 1));
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(frame->dbUpper[i]->dataLink().dataField(), QStringLiteral("PRICE_%1").arg(i + 1));
        EXPECT_EQ(frame->dbLower[i]->dataLink().dataField(), QStringLiteral("PRICE_%1").arg(i + 4));
    }
    // Joins a page's label texts with '|' in the order `findChildren` returns them.
    auto labels = [&](TPricePage page) {
        QStringList texts;
        for (QLabel *label : frame->nbProductPrice->widget(static_cast<int>(page))->findChildren<QLabel *>())
            texts.append(label->text());
        return texts.join(QLatin1Char('|')).toStdString();
    };
    EXPECT_EQ(labels(TPricePage::Blank), "");
    EXPECT_EQ(labels(TPricePage::Each), "Each:");
    EXPECT_EQ(labels(TPricePage::Range), "Range|Price|1:|2:|3:|4:|5:|6:");
    EXPECT_EQ(labels(TPricePage::Location), "Upper|Lower|Incisor / Canine:|Pre-molar:|Molar:");
}

TEST_F(PricesTabTest, ChoosingASchemeOrAProductReadsItsFeesNewestFirst)
{
    frame->Load();
    EXPECT_EQ(ids(*frame->qrScheme), (std::vector<int>{1, 2})) << "active schemes, by name";
    EXPECT_EQ(selected(*frame->qrScheme), 1);
    EXPECT_EQ(ids(*frame->qrProductPrice), (std::vector<int>{101, 100}));
    EXPECT_EQ(frame->qrProductPrice->field(QStringLiteral("ID")).asInteger(), 101) << "the latest start is current";

    // Inserted after `Load`; it shows up below because choosing a scheme reads the fees again.
    fee(104, 2, 10, "2024-04-01", 25.0); // another user adds one meanwhile
    select(*frame->qrScheme, 2);
    EXPECT_EQ(ids(*frame->qrProductPrice), (std::vector<int>{104, 102}));
    // Fee 104 (2024) is now the newest under scheme 2, so its 25 shows.
    EXPECT_EQ(frame->dbPrice->text(), QStringLiteral("25"));

    select(*frame->qrProductItem, 11);
    EXPECT_TRUE(frame->qrProductPrice->isEmpty()) << "no fee of Denture under NHS";
    EXPECT_EQ(frame->PricePage(), TPricePage::Blank);

    // The way a user does it: a click on a row of each list.
    QTest::mouseClick(frame->gr->viewport(), Qt::LeftButton, {},
                      QPoint(20, frame->gr->rowViewportPosition(0) + 5));
    // The first scheme row is scheme 1. Product 11 stays selected, so its one fee, 103, is listed,
    // and its format 2 gives the Range page.
    EXPECT_EQ(selected(*frame->qrScheme), 1);
    EXPECT_EQ(ids(*frame->qrProductPrice), std::vector<int>{103});
    EXPECT_EQ(frame->PricePage(), TPricePage::Range);
    QTest::mouseClick(frame->grProductItem->viewport(), Qt::LeftButton, {},
                      QPoint(20, frame->grProductItem->rowViewportPosition(0) + 5));
    EXPECT_EQ(selected(*frame->qrProductItem), 10);
    EXPECT_EQ(ids(*frame->qrProductPrice), (std::vector<int>{101, 100}));
}

TEST_F(PricesTabTest, TheSearchNarrowsTheProductsAndTheFeesFollow)
{
    frame->Load();
    // Product 12 is selected first, so the next check shows that blanks keep the selection.
    select(*frame->qrProductItem, 12);
    type(frame->dbSearch, QStringLiteral("   "));
    EXPECT_EQ(ids(*frame->qrProductItem), (std::vector<int>{10, 11, 12})) << "blanks list every product";
    EXPECT_EQ(selected(*frame->qrProductItem), 12);

    type(frame->dbSearch, QStringLiteral("ACRYLIC FULL"));
    // The match is case-insensitive and on part of the description text.
    EXPECT_EQ(ids(*frame->qrProductItem), std::vector<int>{11}) << "part of a description, in other case";
    EXPECT_EQ(ids(*frame->qrProductPrice), std::vector<int>{103});

    type(frame->dbSearch, QStringLiteral("implant"));
    EXPECT_TRUE(frame->qrProductItem->isEmpty());
    EXPECT_TRUE(frame->qrProductPrice->isEmpty());
    EXPECT_EQ(frame->PricePage(), TPricePage::Blank);
    // Add and Copy Item need a current product; Copy List needs only a scheme.
    EXPECT_FALSE(enabled(frame->ActionAdd));
    EXPECT_FALSE(enabled(frame->ActionCopyItem));
    EXPECT_TRUE(enabled(frame->ActionCopyList));

    // Another scheme: the search stays and so does the product it lists.
    type(frame->dbSearch, QStringLiteral("r"));
    select(*frame->qrProductItem, 10);
    select(*frame->qrScheme, 2);
    EXPECT_EQ(ids(*frame->qrProductItem), (std::vector<int>{10, 11}));
    EXPECT_EQ(selected(*frame->qrProductItem), 10);
    // Fee 102 is product 10's only fee under scheme 2.
    EXPECT_EQ(ids(*frame->qrProductPrice), std::vector<int>{102});
}

// Each way of leaving a fee must post the typed amount. The same amount must then be read through
// `observer`, with the row out of Edit.
TEST_F(PricesTabTest, ATypedAmountIsStoredWhenTheFeeIsLeftAndOtherUsersSeeIt)
{
    struct Way
    {
        const char *what;
        std::function<void()> leave;
    };
    const std::vector<Way> ways = {
        {"the fee list moves", [&] { QTest::keyClick(frame->grProductPrice, Qt::Key_Down); }},
        {"another product", [&] { select(*frame->qrProductItem, 11); }},
        {"another scheme", [&] { select(*frame->qrScheme, 2); }},
        {"the tab is left", [&] { EXPECT_TRUE(frame->Leave()); }},
        {"a copy starts", [&] { frame->ActionCopyList->trigger(); }},
    };
    // Rises by 1.25 each pass (60.00, 61.25, 62.50, 63.75, 65.00), so each pass types a value
    // different from the last one stored.
    double amount = 60.0;
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        // An earlier pass may have moved the scheme or product, so every pass starts again from
        // fee 101.
        frame->Load();
        select(*frame->qrScheme, 1);
        select(*frame->qrProductItem, 10);
        const QString typed = QString::number(amount, 'f', 2);
        // Captures `amount` by reference; it runs only on the copy pass, and it checks that the
        // post happened before the copy dialog.
        duringCopy = [&] { EXPECT_EQ(committed(101).toDouble(), amount) << "stored before the dialog opens"; };
        type(frame->dbPrice, typed);
        EXPECT_EQ(frame->qrProductPrice->state(), dataset::State::Edit) << "the first keystroke locks the row";
        EXPECT_NE(committed(101).toDouble(), amount) << "nothing stored while typing";
        way.leave();
        EXPECT_EQ(committed(101).toDouble(), amount);
        // After leaving, the row must be out of Edit, or the next pass would start with the row
        // still being edited.
        EXPECT_NE(frame->qrProductPrice->state(), dataset::State::Edit);
        amount += 1.25;
    }
    // Covers all five passes at once; any message shown joins the failure text.
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(PricesTabTest, AmountsAreStoredExactlyAsTypedAndAnEmptyEditStoresNull)
{
    frame->Load();
    // Product 11's fee is 103.
    select(*frame->qrProductItem, 11); // priced by range
    ASSERT_EQ(frame->PricePage(), TPricePage::Range);
    struct Typed
    {
        TkivDBEdit *edit;
        const char *text;
        const char *column;
        QVariant stored;
    };
    // The expected values show that refused keystrokes are dropped, not corrected. "1.23456" keeps
    // "1.2345", truncated rather than rounded. "123" keeps "12", because a range takes two
    // characters. "-5" keeps "5".
    const std::vector<Typed> cases = {
        {frame->dbRangePrice[0], "59.95", "PRICE_1", 59.95},
        {frame->dbRangePrice[1], "123456.7891", "PRICE_2", 123456.7891},
        {frame->dbRangePrice[2], "0.0003", "PRICE_3", 0.0003},
        {frame->dbRangePrice[3], "12", "PRICE_4", 12.0},
        {frame->dbRangePrice[4], "1.23456", "PRICE_5", 1.2345}, // the fifth decimal is refused
        {frame->dbRange[0], "7", "RANGE_1", 7},
        {frame->dbRange[1], "123", "RANGE_2", 12}, // at most two characters
        {frame->dbRange[2], "-5", "RANGE_3", 5},   // digits only
    };
    // Every edit is typed into the same row before a single `Leave`, which must store all of them
    // together.
    for (const Typed &t : cases)
        type(t.edit, QString::fromLatin1(t.text));
    ASSERT_TRUE(frame->Leave());
    for (const Typed &t : cases) {
        SCOPED_TRACE(t.column);
        const QVariant stored = committed(103, t.column);
        // The expected value's type decides how stored and expected values are compared: as
        // doubles for prices, as integers for ranges.
        if (t.stored.typeId() == QMetaType::Double)
            EXPECT_EQ(stored.toDouble(), t.stored.toDouble());
        else
            EXPECT_EQ(stored.toInt(), t.stored.toInt());
    }
    // After the post, all four decimals show again.
    EXPECT_EQ(frame->dbRangePrice[1]->text(), QStringLiteral("123456.7891"));

    type(frame->dbRangePrice[0], QString());
    EXPECT_EQ(frame->qrProductPrice->state(), dataset::State::Edit);
    ASSERT_TRUE(frame->Leave());
    EXPECT_TRUE(committed(103, "PRICE_1").isNull());
    EXPECT_TRUE(frame->dbRangePrice[0]->text().isEmpty());

    // A half-typed amount stays as typed while the edit has the focus.
    type(frame->dbRangePrice[0], QStringLiteral("8."));
    EXPECT_EQ(frame->dbRangePrice[0]->text(), QStringLiteral("8."));
    type(frame->dbRangePrice[0], QStringLiteral("8.50"));
    EXPECT_EQ(frame->dbRangePrice[0]->text(), QStringLiteral("8.50"));
    frame->dbRangePrice[1]->setFocus();
    EXPECT_EQ(frame->dbRangePrice[0]->text(), QStringLiteral("8.5")) << "tidied when the focus leaves";
    ASSERT_TRUE(frame->Leave());
    EXPECT_EQ(committed(103, "PRICE_1").toDouble(), 8.5);
}

TEST_F(PricesTabTest, TypingIntoAFeeAnotherUserHoldsIsRefusedAndTheKeystrokeDropped)
{
    frame->Load();
    // A second query on the observer puts row 101 into Edit, holding its lock until `cancel`.
    FrameQuery other(*observer, QStringLiteral("SELECT * FROM PRODUCT_PRICE WHERE ID = 101"));
    other.qr.edit(); // holds the row lock
    frame->dbPrice->setFocus();
    // The cursor goes to the end without selecting, so the '7' is added to "50" rather than
    // replacing it.
    frame->dbPrice->end(false);
    QTest::keyClick(frame->dbPrice, '7');
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Unable to edit, record in use"));
    // -1 is the flags value of the plain message.
    EXPECT_EQ(messages.shown[0].flags, -1) << "the plain message";
    // The refused keystroke leaves neither a trace in the text nor an Edit state.
    EXPECT_EQ(frame->dbPrice->text(), QStringLiteral("50"));
    EXPECT_EQ(frame->qrProductPrice->state(), dataset::State::Browse);
    other.qr.cancel();

    // Once the lock is released, the same key is accepted and makes "507".
    QTest::keyClick(frame->dbPrice, '7');
    EXPECT_EQ(frame->qrProductPrice->state(), dataset::State::Edit) << "free again";
    EXPECT_EQ(frame->dbPrice->text(), QStringLiteral("507"));
    EXPECT_TRUE(frame->Leave());
    EXPECT_EQ(committed(101).toDouble(), 507.0);
}

TEST_F(PricesTabTest, AFailedPostKeepsTheTypedAmountAndRefusesToLeave)
{
    // A trigger on the observer refuses any update that sets PRICE to 666, so the frame's post
    // fails on the database side.
    observer->executeImmediate(QStringLiteral("CREATE EXCEPTION TEST_REFUSED 'Amount refused'"));
    observer->executeImmediate(QStringLiteral(
        "CREATE TRIGGER TEST_REFUSE_666 FOR PRODUCT_PRICE BEFORE UPDATE AS "
        "BEGIN IF (NEW.PRICE = 666) THEN EXCEPTION TEST_REFUSED; END"));
    // Drops the trigger and the exception when the test returns, even after a failed ASSERT. A
    // failure there is swallowed, because destructors must not throw.
    struct Drop
    {
        fb::Connection &c;
        ~Drop()
        {
            try {
                c.executeImmediate(QStringLiteral("DROP TRIGGER TEST_REFUSE_666"));
                c.executeImmediate(QStringLiteral("DROP EXCEPTION TEST_REFUSED"));
            } catch (...) {
                // Still in use by the frame's attachment: the database goes with the run.
            }
        }
    } drop{*observer};
    frame->Load();
    type(frame->dbPrice, QStringLiteral("666"));
    // `Leave` returns false on a failed post. The row stays in Edit and the typed text is kept, so
    // a corrected amount can still be posted, as the next steps show.
    EXPECT_FALSE(frame->Leave());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("Amount refused")));
    EXPECT_EQ(frame->qrProductPrice->state(), dataset::State::Edit);
    EXPECT_EQ(frame->dbPrice->text(), QStringLiteral("666"));
    type(frame->dbPrice, QStringLiteral("66"));
    EXPECT_TRUE(frame->Leave());
    EXPECT_EQ(committed(101).toDouble(), 66.0);
}

TEST_F(PricesTabTest, AddReadsTheFeesAgainAndTheLatestStartIsCurrent)
{
    frame->Load();
    // Plays the fee dialog. The new record already carries the selected scheme 1 and product 10;
    // the lambda gives it ID 105 and a 2021 start, then posts.
    addFee = [&](dataset::Query &qr) {
        qr.append(); // the frame fills in scheme and product
        EXPECT_EQ(qr.field(QStringLiteral("SCHEME_ID")).asInteger(), 1);
        EXPECT_EQ(qr.field(QStringLiteral("PRODUCT_ID")).asInteger(), 10);
        qr.field(QStringLiteral("ID")).setValue(105);
        qr.field(QStringLiteral("DATESTART")).setValue(day("2021-06-01"));
        qr.post();
        return true;
    };
    ASSERT_TRUE(enabled(frame->ActionAdd));
    QTest::mouseClick(frame->btnAdd, Qt::LeftButton);
    EXPECT_EQ(calls.join(QLatin1Char('|')).toStdString(), "fee insert");
    // Read again newest first: 101 (2023), 105 (2021), 100 (2020). The current record is the
    // latest start, not the row just added.
    EXPECT_EQ(ids(*frame->qrProductPrice), (std::vector<int>{101, 105, 100}));
    EXPECT_EQ(frame->qrProductPrice->field(QStringLiteral("ID")).asInteger(), 101);
    // Read through `observer`, so the new fee was committed.
    EXPECT_EQ(observer->scalar(QStringLiteral("SELECT SCHEME_ID FROM PRODUCT_PRICE WHERE ID = 105")).toInt(), 1)
        << "committed";
}

TEST_F(PricesTabTest, DoubleClicksOpenTheDialogsOfTheirListsThroughTheActions)
{
    frame->Load();
    // Scheme 2 is selected, but the double click on the scheme grid below hits its first row. So
    // "scheme 1" in the calls proves the dialog gets the clicked row.
    select(*frame->qrScheme, 2);
    doubleClick(frame->grProductPrice);
    doubleClick(frame->gr);
    doubleClick(frame->grProductItem);
    EXPECT_EQ(calls.join(QLatin1Char('|')).toStdString(), "fee edit|scheme 1|product 10")
        << "the row double-clicked";

    calls.clear();
    frame->ActionList->updateAll();
    ASSERT_TRUE(enabled(frame->ActionHistory));
    // Both double clicks picked first rows, so this is the current fee of scheme 1 and product 10.
    const int fee = frame->qrProductPrice->field(QStringLiteral("ID")).asInteger();
    QTest::mouseClick(frame->btnHistory, Qt::LeftButton);
    EXPECT_EQ(calls.join(QLatin1Char('|')).toStdString(), QStringLiteral("history %1").arg(fee).toStdString())
        << "History shows the selected fee's";

    calls.clear();
    // Product 12 has no fee under scheme 1, so the fee list is empty.
    select(*frame->qrProductItem, 12); // no fee under Denplan
    doubleClick(frame->grProductPrice);
    EXPECT_TRUE(calls.isEmpty()) << "an empty fee list: nothing";
    // An empty fee list disables Edit and History.
    EXPECT_FALSE(enabled(frame->ActionEdit));
    EXPECT_FALSE(enabled(frame->ActionHistory));
}

TEST_F(PricesTabTest, CopyListAndCopyItemCopyFromTheSelectedSchemeThenLoad)
{
    frame->Load();
    select(*frame->qrScheme, 2);
    select(*frame->qrProductItem, 11);
    // Counts the scheme list's reads before the copies, so the reloads can be counted.
    const quint64 reads = frame->qrScheme->readCount();
    QTest::mouseClick(frame->btnCopyList, Qt::LeftButton);
    QTest::mouseClick(frame->btnCopyItem, Qt::LeftButton);
    // Copy List passes -1 as the product; Copy Item passes the selected product, 11.
    EXPECT_EQ(calls.join(QLatin1Char('|')).toStdString(), "copy 2 -1|copy 2 11");
    // One `Load` per copy, each reading the scheme list again.
    EXPECT_EQ(frame->qrScheme->readCount(), reads + 2) << "Load after each";
    // The reload keeps scheme 2 selected.
    EXPECT_EQ(selected(*frame->qrScheme), 2);
}

TEST_F(PricesTabTest, TabFollowsTheColumnsLeftToRight)
{
    frame->Load();
    // Refreshes the enabled state of the buttons from the loaded data before the walk, since a
    // disabled widget takes no tab focus.
    frame->ActionList->updateAll();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The walk starts at the scheme grid, as if reached by Tab.
    frame->gr->setFocus(Qt::TabFocusReason);
    // Twelve stops: the scheme column, then products and search, then fees, the amount edit and
    // the fee buttons.
    EXPECT_EQ(tabWalk(12).toStdString(), "gr btnCopyList btnCopyItem grProductItem dbSearch btnCopies btnFeeFile "
                                         "grProductPrice dbPRICE btnAdd btnEdit btnHistory");
}

} // namespace

/*
 * Tests product searching, first as the pure ProductSearch::matches rule, then as a filter on a
 * live query, then through the TfrmProductItem frame. The fixtures empty PRODUCT and refill it
 * with seven rows through a separate observer connection before each test. That connection lets
 * tests check what the frame saved, and add rows behind the frame's back that it sees only after a
 * reload. The frame tests cover the layout, typing and clearing the search, an empty result, and
 * keeping the filter across reloads. They also cover the product dialog on New and Edit, the
 * deferred DETAIL field, recovery from a failed post, and the tab order.
 */
#include "FocusWalk.h"
#include "MasterDataFixture.h"

#include "components/grid/DBGrid.h"
#include "masterdata/ProductItem.h"
#include "masterdata/ProductItemProperties.h"
#include "masterdata/ProductSearch.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>

namespace {

// ---------------------------------------------------------------- the rule

struct RuleCase
{
    const char *text;
    // A null pointer becomes a null QString, which the rule must treat as text that matches
    // nothing.
    const char *item; // nullptr: null
    const char *description;
    QLocale::Language language;
    bool listed;
};

// Lets gtest print a failing parameter as its text and fields, instead of as raw bytes.
std::ostream &operator<<(std::ostream &out, const RuleCase &c)
{
    return out << '"' << c.text << "\" in " << (c.item ? c.item : "(null)") << " / "
               << (c.description ? c.description : "(null)");
}

// Keeps null and empty apart: nullptr gives a null QString, and "" gives an empty one.
QString text(const char *utf8)
{
    return utf8 ? QString::fromUtf8(utf8) : QString();
}

class ProductSearchRule : public ::testing::TestWithParam<RuleCase>
{
};

TEST_P(ProductSearchRule, TrimmedTextInItemOrDescriptionWhateverTheCase)
{
    const RuleCase &c = GetParam();
    // The locale decides the case mapping, so the same text and item can match in one language and
    // not in another.
    EXPECT_EQ(ProductSearch::matches(text(c.text), text(c.item), text(c.description), QLocale(c.language)), c.listed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProductSearchRule,
    ::testing::Values(RuleCase{"crown", "PFM Crown", "Bonded", QLocale::English, true},
                      RuleCase{"  cRoWn \t", "PFM Crown", "Bonded", QLocale::English, true},
                      RuleCase{"\r\ncrown\n", "PFM Crown", "Bonded", QLocale::English, true},
                      RuleCase{"pfm crown", "PFM  Crown", "Bonded", QLocale::English, false}, // inner blanks count
                      RuleCase{"bond", "PFM Crown", "Bonded", QLocale::English, true},        // description only
                      RuleCase{"bond", nullptr, "Bonded", QLocale::English, true},
                      RuleCase{"bond", "Bonded", nullptr, QLocale::English, true},
                      RuleCase{"bond", nullptr, nullptr, QLocale::English, false},
                      RuleCase{"inlay", "PFM Crown", "Bonded", QLocale::English, false},
                      RuleCase{"   ", nullptr, nullptr, QLocale::English, true}, // blank: the filter is off
                      RuleCase{"crème", "CRÈME WHITENING", "", QLocale::French, true},
                      RuleCase{"straße", "STRASSE", "", QLocale::German, true},
                      // The locale's own capitals: a Turkish i has a dot.
                      RuleCase{"istanbul", "Istanbul clinic", "", QLocale::English, true},
                      RuleCase{"istanbul", "Istanbul clinic", "", QLocale::Turkish, false},
                      RuleCase{"istanbul", "İstanbul clinic", "", QLocale::Turkish, true},
                      RuleCase{"ıstanbul", "Istanbul clinic", "", QLocale::Turkish, true}));

// ------------------------------------------------------- products in a database

struct Product
{
    // Used both as the primary key written to the table and as the value the list tests compare.
    int id;
    const char *item;
    const char *description;
};

// Listed by ITEM: the null item first.
const std::vector<Product> products = {
    {1, "Crown", "Porcelain bonded crown"},
    {2, "Bridge", "Three unit bridge"},
    {3, "Veneer", "Composite facing"},
    {4, "SCALE", "Scale and polish"},
    {5, nullptr, "Unnamed crown work"},
    {6, "Orphan", nullptr},
    {7, "Crème", "Whitening crème"},
};

// The database fixture combined with gtest; each test gets a freshly filled PRODUCT table.
class ProductListTest : public ::testing::Test, public MasterDataFixture
{
protected:
    void SetUp() override
    {
        // Clears rows left by any earlier test, so the list holds exactly the seven products
        // below.
        observer->execute(QStringLiteral("DELETE FROM PRODUCT"));
        for (const Product &p : products)
            insert(p.id, text(p.item), text(p.description));
    }

    void insert(int id, const QString &item, const QString &description)
    {
        // DETAIL gets the phrase repeated 50 times, giving each row a long text whose reads the
        // deferred-detail test counts.
        observer->execute(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, DESCRIPTION, DETAIL, \"ACTIVE\", TYPE) "
                                         "VALUES (:ID, :ITEM, :DESCRIPTION, :DETAIL, 1, 1)"),
                          {{QStringLiteral("ID"), id},
                           {QStringLiteral("ITEM"), item},
                           {QStringLiteral("DESCRIPTION"), description},
                           {QStringLiteral("DETAIL"), QStringLiteral("Detail of %1, ").arg(id).repeated(50)}});
    }

    // The IDs the list shows, in its order.
    static std::vector<int> listed(const dataset::Query &qr)
    {
        std::vector<int> ids;
        // Looks up the column index once and then reads each row by index; the result holds only
        // the rows the filter lets through.
        const int id = qr.field(QStringLiteral("ID")).index();
        for (int i = 0; i < qr.recordCount(); ++i)
            ids.push_back(qr.value(i, id).toInt());
        return ids;
    }

    // A second connection to the same database, so its writes reach the frame's query only when
    // that query reads again.
    std::unique_ptr<fb::Connection> observer = database().attach();
};

// The filter's prepared rows against the rule, through a whole word typed
// and deleted again, an edit and a read of the list.
TEST_F(ProductListTest, TheFilterAgreesWithTheRuleAsTheTextAndTheRowsChange)
{
    FrameQuery frame(database().connection(), QStringLiteral("SELECT * FROM PRODUCT ORDER BY ITEM"));
    dataset::Query &qr = frame.qr;
    ProductSearch search(qr);
    // The query asks this callback about each record, so the search's prepared state decides what
    // is listed.
    qr.onFilterRecord = [&](dataset::Query &q) { return search.accepts(q); };
    // Recomputes the expected IDs with the static rule, walking the products in the order ORDER BY
    // ITEM returns them (null item first, then Bridge, Crown, Crème, Orphan, SCALE, Veneer).
    auto expected = [&](const QString &typed) {
        std::vector<int> ids;
        for (const Product &p : {products[4], products[1], products[0], products[6], products[5], products[3], products[2]})
            if (ProductSearch::matches(typed, text(p.item), text(p.description)))
                ids.push_back(p.id);
        return ids;
    };
    const QString word = QStringLiteral("crown");
    // Builds the prefixes "c" up to "crown" and then back down to "", ten texts in all. The last,
    // empty one must switch filtering off.
    QStringList typed;
    for (int i = 1; i <= word.size(); ++i)
        typed.append(word.left(i));
    for (int i = word.size() - 1; i >= 0; --i)
        typed.append(word.left(i));
    for (const QString &t : typed) {
        search.setText(t);
        EXPECT_EQ(listed(qr), expected(t)) << "after typing \"" << t.toStdString() << '"';
        EXPECT_EQ(qr.isFiltered(), !t.isEmpty());
    }

    search.setText(QStringLiteral("bridge"));
    ASSERT_EQ(listed(qr), std::vector<int>{2});
    // Bridge's description now contains "crown", so the filter must judge the posted values rather
    // than those first read.
    qr.edit();
    qr.field(QStringLiteral("DESCRIPTION")).setValue(QStringLiteral("Three unit crown"));
    qr.post();
    search.setText(QStringLiteral("crown"));
    EXPECT_EQ(listed(qr), (std::vector<int>{5, 2, 1})) << "the posted row is compared as it is now";

    // Changed outside the frame's query; Veneer becomes "Crown onlay" and only the refresh can
    // bring it in, sorted after Crown.
    observer->execute(QStringLiteral("UPDATE PRODUCT SET ITEM = 'Crown onlay' WHERE ID = 3"));
    qr.refresh();
    EXPECT_EQ(listed(qr), (std::vector<int>{5, 2, 1, 3})) << "the rows read again are compared as they are now";
}

// Adds a frame whose constructor takes the dialog function, so a test can replace the product
// dialog with its own code.
class ProductItemFrameTest : public ProductListTest
{
protected:
    // The frame with a stand-in for the product dialog where a test needs
    // one; the real dialog otherwise.
    class Frame : public TfrmProductItem
    {
    public:
        Frame(QWidget *owner, fb::Connection &connection, ShowDialog dialog)
            : TfrmProductItem(owner, connection, std::move(dialog))
        {
        }
    };

    // The frame sits inside a 640 by 400 window, which gives the grid a fixed client width for the
    // layout checks.
    void SetUp() override
    {
        ProductListTest::SetUp();
        window.resize(640, 400);
        frame = TkivFrame::Create<TfrmProductItem>(&window, database().connection());
        frame->resize(620, 380);
        window.show();
    }

    // The returned frame is created on the window and shown at once, beside the default frame.
    Frame *standIn(std::function<bool(dataset::Query &, dataset::State)> dialog)
    {
        auto *f = TkivFrame::Create<Frame>(&window, database().connection(), std::move(dialog));
        f->resize(620, 380);
        f->show();
        return f;
    }

    // Clears the box first, then types key by key, so the search runs on every intermediate text
    // as it would for a user.
    void search(TfrmProductItem *f, const QString &typed)
    {
        f->dbSearch->clear();
        QTest::keyClicks(f->dbSearch, typed);
    }

    // Action states are refreshed on demand, so they are updated before Edit is read.
    bool editEnabled(TfrmProductItem *f)
    {
        f->ActionList->updateAll();
        return f->ActionEdit->isEnabled();
    }

    // Collects the message boxes shown, which the failed-search test counts and inspects.
    RecordingMessages messages;
    QWidget window;
    TfrmProductItem *frame = nullptr;
};

TEST_F(ProductItemFrameTest, LayoutOfTheListAndTheSearchBox)
{
    frame->Load();
    QApplication::processEvents();
    EXPECT_EQ(frame->qr->sql(), QStringLiteral("SELECT * FROM PRODUCT ORDER BY ITEM"));
    EXPECT_EQ(frame->dbSearch->placeholderText(), QStringLiteral("Search"));
    EXPECT_EQ(frame->pnSearch->width(), 200);
    EXPECT_EQ(frame->pnSearch->parentWidget(), frame->pnTop);
    EXPECT_EQ(frame->pnSearch->x(), frame->btnEdit->geometry().right() + 1) << "right of Edit";
    EXPECT_EQ(frame->dbSearch->x(), 8);
    // The search box sits 8 pixels in from its panel's left edge and 4 pixels above the panel's
    // bottom.
    EXPECT_EQ(frame->pnSearch->height() - frame->dbSearch->geometry().bottom() - 1, 4);

    TkivDBGrid &gr = *frame->gr;
    ASSERT_EQ(gr.Columns().Count(), 3);
    EXPECT_EQ(gr.Columns()[0].FieldName(), QString());
    EXPECT_EQ(gr.Columns()[0].Width(), 22);
    EXPECT_EQ(gr.Columns()[1].FieldName(), QStringLiteral("ITEM"));
    EXPECT_EQ(gr.Columns()[1].Width(), 180);
    EXPECT_EQ(gr.Columns()[2].FieldName(), QStringLiteral("DESCRIPTION"));
    EXPECT_EQ(gr.StretchColumn(), 2);
    // The description column takes the rest: the client width minus the two fixed columns and 3
    // pixels; a 600-pixel client width would leave 395.
    EXPECT_EQ(gr.Columns()[2].Width(), gr.ClientWidth() - 22 - 180 - 2 - 1);
    EXPECT_EQ(gr.DrawingStyle(), TGridDrawingStyle::gdsGradient);
    EXPECT_EQ(gr.DefaultRowHeight(), 22);
}

TEST_F(ProductItemFrameTest, TypingListsTheMatchingProductsAndClearingListsThemAll)
{
    frame->Load();
    const std::vector<int> all = listed(*frame->qr);
    ASSERT_EQ(all.size(), products.size());

    struct Typed
    {
        QString text;
        std::vector<int> ids;
    };
    // "e" leaves out only Orphan, whose item has no e and whose description is null.
    const std::vector<Typed> cases = {
        {QStringLiteral("  crown  "), {5, 1}}, // the null item matches by its description
        {QStringLiteral("BRID"), {2}},
        {QStringLiteral("facing"), {3}}, // description only
        {QStringLiteral("sCaLe"), {4}},
        {QStringLiteral("orphan"), {6}}, // null description
        {QStringLiteral("e"), {5, 2, 1, 7, 4, 3}},
    };
    for (const Typed &t : cases) {
        search(frame, t.text);
        EXPECT_EQ(listed(*frame->qr), t.ids) << "searching \"" << t.text.toStdString() << '"';
        // Edit stays enabled because every one of these searches lists at least one row.
        EXPECT_TRUE(editEnabled(frame));
    }
    // "CRÈME" finds row 7 only through the case-insensitive match of È against è.
    frame->dbSearch->setText(QStringLiteral("CRÈME")); // keyClicks types ASCII only
    EXPECT_EQ(listed(*frame->qr), std::vector<int>{7});

    frame->dbSearch->clear();
    EXPECT_EQ(listed(*frame->qr), all);
    EXPECT_FALSE(frame->qr->isFiltered());
}

TEST_F(ProductItemFrameTest, NoMatchLeavesTheListEmptyAndEditDisabled)
{
    frame->Load();
    // Any dialog that does open is cancelled; the count of dialogs shown proves that none opened.
    DialogDriver driver([](TkivPropertiesDialog &d) { pressCancel(d); });
    search(frame, QStringLiteral("implant"));
    EXPECT_TRUE(frame->qr->isEmpty());
    EXPECT_FALSE(editEnabled(frame));
    // Double-clicking an empty list must not open the product dialog, while New stays available.
    QTest::mouseDClick(frame->gr->viewport(), Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(driver.shown, 0);
    EXPECT_TRUE(frame->ActionNew->isEnabled());
}

TEST_F(ProductItemFrameTest, TheSearchStaysInForceWhenTheListIsLoadedAgain)
{
    frame->Load();
    search(frame, QStringLiteral("crown"));
    insert(8, QStringLiteral("Crown temporary"), QStringLiteral("Acrylic"));
    insert(9, QStringLiteral("Inlay"), QStringLiteral("Gold"));
    // Rows 8 and 9 were added by the observer, so only this reload reads them; the filter still
    // applies, keeping "Crown temporary" and dropping Inlay.
    frame->Load();
    EXPECT_EQ(listed(*frame->qr), (std::vector<int>{5, 1, 8}));
}

TEST_F(ProductItemFrameTest, ANewProductIsSavedButListedOnlyWhenItMatches)
{
    int nextId = 20;
    const char *newItem = nullptr;
    // The dialog function appends a row itself, with IDs 20 and then 21, and returns true as if OK
    // were pressed.
    Frame *f = standIn([&](dataset::Query &qr, dataset::State mode) {
        EXPECT_EQ(mode, dataset::State::Insert);
        qr.append();
        qr.field(QStringLiteral("ID")).setValue(nextId++);
        qr.field(QStringLiteral("ITEM")).setValue(QString::fromUtf8(newItem));
        qr.field(QStringLiteral("DESCRIPTION")).setValue(QStringLiteral("Added"));
        qr.post();
        return true;
    });
    f->Load();
    search(f, QStringLiteral("crown"));
    const quint64 reads = f->qr->readCount();

    newItem = "Inlay";
    f->ActionNew->trigger();
    // The list is read again after OK, yet the new Inlay stays hidden by the search; the observer
    // confirms it was saved.
    EXPECT_GT(f->qr->readCount(), reads) << "the list is read again after OK";
    EXPECT_EQ(listed(*f->qr), (std::vector<int>{5, 1}));
    EXPECT_EQ(observer->scalar(QStringLiteral("SELECT ITEM FROM PRODUCT WHERE ID = 20")).toString(), QStringLiteral("Inlay"));

    newItem = "Crown long span";
    f->ActionNew->trigger();
    // A new row that matches is listed, sorted after Crown.
    EXPECT_EQ(listed(*f->qr), (std::vector<int>{5, 1, 21}));
}

TEST_F(ProductItemFrameTest, AnEditedProductThatNoLongerMatchesLeavesTheList)
{
    Frame *f = standIn([&](dataset::Query &qr, dataset::State mode) {
        EXPECT_EQ(mode, dataset::State::Edit);
        qr.edit();
        qr.field(QStringLiteral("DESCRIPTION")).setValue(QStringLiteral("Bonded cap"));
        qr.post();
        return true;
    });
    f->Load();
    search(f, QStringLiteral("crown"));
    // Row 5 is the one with a null item; once its description loses "crown", nothing of it matches
    // any more.
    ASSERT_TRUE(f->qr->locate(QStringLiteral("ID"), 5));
    f->ActionEdit->trigger();
    EXPECT_EQ(listed(*f->qr), std::vector<int>{1});
}

TEST_F(ProductItemFrameTest, NewAndEditOpenTheProductDialogAndReloadOnlyAfterOK)
{
    frame->Load();
    const quint64 reads = frame->qr->readCount();
    std::vector<dataset::State> states;
    DialogDriver driver([&](TkivPropertiesDialog &d) {
        // The real dialog is shown here, and it must be the product properties dialog.
        EXPECT_NE(dynamic_cast<TfrmProductItemProperties *>(&d), nullptr);
        // Records whether the query was in insert or edit state while the dialog was open.
        states.push_back(frame->qr->state());
        pressCancel(d);
    });
    frame->ActionNew->trigger();
    frame->ActionEdit->trigger();
    EXPECT_EQ(driver.shown, 2);
    EXPECT_EQ(states, (std::vector<dataset::State>{dataset::State::Insert, dataset::State::Edit}));
    EXPECT_EQ(frame->qr->readCount(), reads) << "cancelled: the list is not read again";
    // The row appended for New is gone after Cancel, so all seven products remain.
    EXPECT_EQ(frame->qr->recordCount(), static_cast<int>(products.size()));
}

TEST_F(ProductItemFrameTest, NoDetailIsReadToOpenScrollSearchOrDrawTheList)
{
    frame->Load();
    // DETAIL is deferred, so neither moving, searching, painting nor reloading may read it; only
    // asString below reads it, once.
    EXPECT_TRUE(frame->qr->field(QStringLiteral("DETAIL")).isDeferred());
    frame->gr->setFocus();
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(frame->gr, Qt::Key_Down);
    QTest::keyClick(frame->gr, Qt::Key_End);
    search(frame, QStringLiteral("cr"));
    frame->grab();
    frame->dbSearch->clear();
    frame->Load();
    frame->grab();
    EXPECT_EQ(frame->qr->blobReads(), 0u);
    // The one that asks for it reads it.
    EXPECT_TRUE(frame->qr->field(QStringLiteral("DETAIL")).asString().startsWith(QStringLiteral("Detail of")));
    EXPECT_EQ(frame->qr->blobReads(), 1u);
}

TEST_F(ProductItemFrameTest, TheHourglassAndTheDrawingComeBackWhenTheSearchFails)
{
    frame->Load();
    // A pending edit that cannot be posted (a duplicate item) stops the filter.
    frame->qr->edit();
    frame->qr->field(QStringLiteral("ITEM")).setValue(QStringLiteral("crown"));
    QTest::keyClicks(frame->dbSearch, QStringLiteral("c"));
    // The failure is reported once as an error. Afterwards the override cursor is gone and the
    // grid draws again.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].flags, platform::mb::IconError);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(frame->gr->updatesEnabled());
    // Discards the pending edit so the query is not left in edit state.
    frame->qr->cancel();
}

TEST_F(ProductItemFrameTest, TabGoesFromEditToTheSearchBoxToTheList)
{
    frame->Load();
    frame->ActionList->updateAll();
    // Keyboard focus moves only inside the active window, so the test waits for activation before
    // walking.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    frame->btnNew->setFocus(Qt::TabFocusReason);
    // Five Tab presses starting on New visit Edit, the search box and the grid, then wrap back to
    // New.
    EXPECT_EQ(tabWalk(5).toStdString(), "btnNew btnEdit dbSearch gr btnNew");
}

} // namespace

/*
 * Drives the product item properties dialog through ShowProductItemProperties on a frame-like
 * query over PRODUCT. Each modal dialog is replaced by a DialogDriver script that clicks and types
 * as a user would. SetUp empties the product tables and seeds materials, categories and TCS rows,
 * some of them inactive. It also points productitem::Today() at the fixture's `today`, so a test
 * can move the date rules mid-dialog. TearDown restores the clock and clears the procedure-dialog
 * hook. Stored values are read back through a second connection, so they show only what the
 * dialog's transaction committed.
 */
#include "FocusWalk.h"
#include "MasterDataFixture.h"

#include "components/combobox/DBComboBox.h"
#include "fbclient/Error.h"
#include "components/dbcontrols/DBControls.h"
#include "masterdata/ProductItemProperties.h"
#include "masterdata/ProductItemRules.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <map>

using dataset::State;

namespace {

// The reference dynamic_cast throws std::bad_cast if the dialog shown is not the product dialog.
TfrmProductItemProperties &product(TkivPropertiesDialog &d)
{
    return dynamic_cast<TfrmProductItemProperties &>(d);
}

// Joins the item captions with commas, e.g. "Each,Range"; a combo with no items gives an empty
// string.
QString captions(const TkivCustomComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->ItemsEx().Count(); ++i)
        list.append(combo->ItemsEx()[i]->Caption());
    return list.join(QLatin1Char(','));
}

QString shown(const TkivCustomComboBox *combo)
{
    // Empty when nothing is selected (ItemIndex -1), otherwise the caption of the selected item.
    return combo->ItemIndex() < 0 ? QString() : combo->ItemsEx()[combo->ItemIndex()]->Caption();
}

// Opens the list with the mouse and clicks the entry, as a user chooses.
void choose(TkivDBComboBox *combo, const QString &caption)
{
    // The entry must exist and the combo must be enabled before the click; a failed assertion
    // names the combo and lists what it offers.
    const int index = combo->ItemsEx().IndexOf(caption);
    ASSERT_GE(index, 0) << caption.toStdString() << " not in " << captions(combo).toStdString();
    ASSERT_TRUE(combo->isEnabled()) << combo->objectName().toStdString();
    QTest::mouseClick(combo, Qt::LeftButton);
    ASSERT_TRUE(combo->DroppedDown());
    TListBoxX *list = combo->ListBox();
    // Scrolls the entry into view so the centre of its LineRect is on the visible list, then
    // checks that the pick closed the list as a mouse choice does.
    list->MakeVisible(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->LineRect(index).center());
    ASSERT_FALSE(combo->DroppedDown());
}

// Selects, deletes, then sends key clicks, so change handlers see typed input rather than a direct
// setText.
void typeInto(QLineEdit *edit, const QString &text)
{
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// E enabled, D disabled, H hidden, for the controls the type, chart and CDS
// rules switch.
const QStringList Switched = {"dbUpdate_Date", "dbTCS",   "dbChart", "dbMaterial", "dbFormat",    "dbAllow_Jaw",
                              "dbAllow_1",     "dbCDS",   "dbBand",  "dbGuaranteed", "btnProcedure"};

// Gives one letter per Switched control, in that order: H when the control would not be visible
// inside the dialog, otherwise E or D by its enabled state. A new product gives "D D D D D H H E D
// D H".
QString states(TfrmProductItemProperties &d)
{
    QStringList letters;
    for (const QString &name : Switched) {
        const QWidget *w = d.findChild<QWidget *>(name);
        letters.append(!w->isVisibleTo(&d) ? QStringLiteral("H") : w->isEnabled() ? QStringLiteral("E") : QStringLiteral("D"));
    }
    return letters.join(QLatin1Char(' '));
}

// Maps each direct child's object name to its geometry, so two snapshots compare equal only if no
// control moved or resized.
std::map<QString, QRect> geometries(TkivPropertiesDialog &d)
{
    std::map<QString, QRect> places;
    for (QWidget *w : d.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        places[w->objectName()] = w->geometry();
    return places;
}

class ProductDialogTest : public ::testing::Test, public MasterDataFixture
{
protected:
    void SetUp() override
    {
        fb::Connection &c = database().connection();
        // Clears the PRODUCT table and every table it refers to in the shared database, so each
        // test starts from the rows seeded here.
        for (const char *table : {"PRODUCT", "PRODUCT_MATERIAL", "PRODUCT_CATEGORY", "TCS", "PRODUCT_PROCEDURE"})
            c.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // Each string is the VALUES list of the INSERT below: the ID, the name, the active flag,
        // then the four TYPE flags in column order. Old gold is the one inactive material.
        const char *materials[] = {
            "1, 'Amalgam', 1, 1, 0, 0, 0",   "2, 'Porcelain', 1, 0, 1, 1, 0", "3, 'Composite', 1, 1, 0, 1, 0",
            "4, 'Old gold', 0, 1, 1, 1, 0", "5, 'Acrylic', 1, 0, 0, 0, 1",
        };
        for (const char *values : materials)
            c.execute(QStringLiteral("INSERT INTO PRODUCT_MATERIAL (ID, NAME, \"ACTIVE\", TYPE1001, TYPE1005, TYPE1013, "
                                     "TYPE1014) VALUES (%1)")
                          .arg(QLatin1String(values)));
        // One active and one retired row each in categories and TCS, so tests can check that
        // retired rows are not offered.
        c.execute(QStringLiteral("INSERT INTO PRODUCT_CATEGORY (ID, NAME, \"ACTIVE\") VALUES (1, 'Crowns', 1)"));
        c.execute(QStringLiteral("INSERT INTO PRODUCT_CATEGORY (ID, NAME, \"ACTIVE\") VALUES (2, 'Retired', 0)"));
        c.execute(QStringLiteral("INSERT INTO TCS (ID, \"VERSION\", NAME, \"ACTIVE\") VALUES (1, 1, 'Crown prep', 1)"));
        c.execute(QStringLiteral("INSERT INTO TCS (ID, \"VERSION\", NAME, \"ACTIVE\") VALUES (2, 1, 'Old screen', 0)"));
        frame = std::make_unique<FrameQuery>(c, QStringLiteral("SELECT * FROM PRODUCT ORDER BY ITEM"));
        // Saves the real clock and installs one that returns `today` on each call. Changing
        // `today` while a dialog is open therefore changes the next rule applied.
        previousClock = productitem::Today();
        productitem::Today() = [this] { return today; };
    }

    void TearDown() override
    {
        productitem::Today() = previousClock;
        // Clears any procedure hook a test installed, so it does not carry into the next test.
        SetProductProcedureDialog({});
    }

    // True on OK. False on Cancel, Escape, or when the row could not be opened for edit.
    bool show(State mode) { return ShowProductItemProperties(frame->qr, mode); }

    // A product as it is stored, made current in the list.
    void addProduct(const QString &item, const QString &columns, const QString &values)
    {
        // The ID comes from the PRODUCT generator and DESCRIPTION is always 'Stored'. `columns`
        // and `values` are spliced into the SQL exactly as given. The refresh and locate make the
        // new row current, because the dialog edits whichever row is current.
        database().connection().execute(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, DESCRIPTION, %1) "
                                                       "VALUES (GEN_ID(PRODUCT, 1), :ITEM, 'Stored', %2)")
                                             .arg(columns, values),
                                         {{QStringLiteral("ITEM"), item}});
        frame->qr.refresh();
        ASSERT_TRUE(frame->qr.locate(QStringLiteral("ITEM"), item));
    }

    QVariant stored(const QString &column, const QString &item)
    {
        // Reads through the observer, so only committed values are seen. `column` may be an
        // expression, such as "TYPE" || ':' || CHART.
        return observer->scalar(QStringLiteral("SELECT %1 FROM PRODUCT WHERE ITEM = :ITEM").arg(column),
                                {{QStringLiteral("ITEM"), item}});
    }

    qint64 count(const QString &table)
    {
        return observer->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
    }

    // The procedure dialog's part: a stage of the product, in its transaction.
    void procedureAddsAStage()
    {
        // Each press of btnProcedure inserts one PRODUCT_PROCEDURE row for the current product on
        // the query's update transaction, so the stage commits or rolls back with the product.
        SetProductProcedureDialog([](dataset::Query &q) {
            q.connection().execute(QStringLiteral("INSERT INTO PRODUCT_PROCEDURE (ID, PRODUCT_ID, VISIT) "
                                                  "VALUES (GEN_ID(PRODUCT_PROCEDURE, 1), :PRODUCT_ID, 1)"),
                                   {{QStringLiteral("PRODUCT_ID"), q.field(QStringLiteral("ID")).value()}},
                                   &q.updateTransaction());
            return false;
        });
    }

    // The default date lies after the April 2022 change-over that the band tests move across.
    QDate today{2024, 5, 1};
    std::function<QDate()> previousClock;
    RecordingMessages messages;
    std::unique_ptr<FrameQuery> frame;
    // A separate connection, so stored() and count() see the dialog's work only once it is
    // committed.
    std::unique_ptr<fb::Connection> observer = database().attach();
};

// --- Types and charts --------------------------------------------------------------

struct ProductCase
{
    const char *type;
    const char *chart;    // chosen, or nullptr
    const char *material; // chosen, or nullptr
    const char *format;   // chosen, or nullptr
    const char *teeth;    // the boxes left checked, or nullptr to leave all
    const char *states;   // of the Switched controls, once all is chosen
    const char *pricing;  // entries offered
    // The captions dbMaterial offers once the chart is chosen, comma-joined; empty when it offers
    // none.
    const char *materials;
    // Expected stored values, compared as QVariant, so a column that stays NULL must be expected
    // as Null.
    QVariant FORMAT, ALLOW_TEETH, CHART, MATERIAL, BAND;
};

std::ostream &operator<<(std::ostream &out, const ProductCase &c)
{
    return out << c.type << " / " << (c.chart ? c.chart : "-");
}

class ProductTypeTest : public ProductDialogTest, public ::testing::WithParamInterface<ProductCase>
{
};

TEST_P(ProductTypeTest, ControlsFollowTypeAndChartAndOkStoresTheCodes)
{
    const ProductCase &c = GetParam();
    const QVariant null;
    DialogDriver driver([&](TkivPropertiesDialog &dialog) {
        TfrmProductItemProperties &d = product(dialog);
        // Taken before any choice, so the final comparison proves that enabling, disabling and
        // hiding controls never moves a widget.
        const auto placesAtOpening = geometries(d);
        typeName(d, QStringLiteral("New item"));
        typeInto(d.dbDescription, QStringLiteral("A new item"));
        choose(d.dbType, QLatin1String(c.type));
        if (c.chart)
            choose(d.dbChart, QLatin1String(c.chart));
        EXPECT_EQ(captions(d.dbMaterial).toStdString(), c.materials);
        if (c.material)
            choose(d.dbMaterial, QLatin1String(c.material));
        EXPECT_EQ(captions(d.dbFormat).toStdString(), c.pricing);
        if (c.format)
            choose(d.dbFormat, QLatin1String(c.format));
        // Unticks every tooth box whose text is not in `teeth`. An empty string unticks them all,
        // as in the Extraction case.
        if (c.teeth) {
            for (QCheckBox *box : d.dbAllow)
                if (!QString::fromLatin1(c.teeth).contains(box->text()))
                    QTest::mouseClick(box, Qt::LeftButton);
        }
        EXPECT_EQ(states(d).toStdString(), c.states);
        EXPECT_EQ(geometries(d), placesAtOpening) << "nothing moves";
        pressOK(d);
        // Still visible after OK means a check refused the record; the recorded messages say
        // which.
        EXPECT_FALSE(d.isVisible()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    });
    ASSERT_TRUE(show(State::Insert));
    const QString item = QStringLiteral("New item");
    EXPECT_EQ(stored(QStringLiteral("FORMAT"), item), c.FORMAT);
    EXPECT_EQ(stored(QStringLiteral("ALLOW_TEETH"), item), c.ALLOW_TEETH);
    EXPECT_EQ(stored(QStringLiteral("CHART"), item), c.CHART);
    EXPECT_EQ(stored(QStringLiteral("MATERIAL"), item), c.MATERIAL);
    EXPECT_EQ(stored(QStringLiteral("BAND"), item), c.BAND);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
}

// Stands for a column that is expected to stay NULL after OK.
const QVariant Null;
// The thirteen tooth letters that ALLOW_TEETH holds when every box is left ticked.
const QVariant AllTeeth = QStringLiteral("12345678ABCDE");

//                   controls: UpdDate TCS Chart Material Format Jaw Teeth CDS Band Guaranteed Procedure
INSTANTIATE_TEST_SUITE_P(
    TypesAndCharts, ProductTypeTest,
    ::testing::Values(
        ProductCase{"Course", nullptr, nullptr, nullptr, nullptr, "E E D D E H H E E E H", "Each", "", 1, AllTeeth,
                    Null, Null, 1},
        ProductCase{"Quantity", nullptr, nullptr, "Range", nullptr, "E E D D E H H E E E H", "Each,Range", "", 2,
                    AllTeeth, Null, Null, 1},
        ProductCase{"Tooth", "Filling", "Amalgam", "Location", "1A", "D E E E E E E E E E H", "Each,Range,Location",
                    "Amalgam,Composite", 3, QStringLiteral("1A"), 1001, 1, 1},
        ProductCase{"Tooth", "Denture", "Acrylic", "Unit", nullptr, "D E E E E E E E E E H",
                    "Each,Range,Location,Unit", "Acrylic", 4, AllTeeth, 1014, 5, 1},
        // A lingual veneer is made of what a veneer is made of.
        ProductCase{"Tooth", "Lingual Veneer", "Porcelain", nullptr, nullptr, "D E E E E E E E E E H",
                    "Each,Range,Location", "Composite,Porcelain", 1, AllTeeth, 1300, 2, 1},
        ProductCase{"Tooth", "Extraction", nullptr, nullptr, "", "D E E D E E E E E E H", "Each,Range,Location", "", 1,
                    QString(), 1021, Null, 1},
        ProductCase{"Tooth", "Filling (menu)", nullptr, nullptr, nullptr, "D E E D E E E E E E H",
                    "Each,Range,Location", "", 1, AllTeeth, 4000, Null, 1},
        ProductCase{"Procedure", nullptr, nullptr, nullptr, nullptr, "D D D D D H H E D D E", "", "", Null, AllTeeth,
                    Null, Null, 1},
        ProductCase{"Stock", nullptr, nullptr, nullptr, nullptr, "H H H H H H H H H H H", "", "", Null, AllTeeth, Null,
                    Null, 1}),
    [](const ::testing::TestParamInfo<ProductCase> &info) { return std::to_string(info.index); });

TEST_F(ProductDialogTest, ANewProductOpensWithOtherTreatmentBandOneAndNothingToPrice)
{
    DialogDriver driver([&](TkivPropertiesDialog &dialog) {
        TfrmProductItemProperties &d = product(dialog);
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Product Item Properties"));
        EXPECT_EQ(d.dbActive->text(), QStringLiteral("Active:"));
        EXPECT_EQ(d.laItem->objectName(), QStringLiteral("laItem"));
        EXPECT_EQ(d.dbItem->objectName(), QStringLiteral("dbItem"));
        EXPECT_EQ(d.dbItem->geometry(), QRect(108, 32, 221, 21));
        // Width is the item field's right edge plus an 8 px margin, 108 + 221 + 8 = 337; height
        // works out to 502.
        EXPECT_EQ(d.size(), QSize(108 + 221 + 8, 440 + 21 + 33 + 8));
        EXPECT_EQ(shown(d.dbCDS), QStringLiteral("Other Treatment"));
        EXPECT_EQ(shown(d.dbBand), QStringLiteral("1"));
        EXPECT_EQ(shown(d.dbType), QString());
        EXPECT_EQ(shown(d.dbTCS), QStringLiteral("(none)"));
        EXPECT_EQ(shown(d.dbCategory), QStringLiteral("(none)"));
        // The retired category and the retired screen are left out of both lists; only "(none)"
        // and the active row remain.
        EXPECT_EQ(captions(d.dbCategory), QStringLiteral("(none),Crowns"));
        EXPECT_EQ(captions(d.dbTCS), QStringLiteral("(none),Crown prep"));
        EXPECT_EQ(shown(d.dbUpdate_Date), QStringLiteral("(none)"));
        EXPECT_EQ(states(d), QStringLiteral("D D D D D H H E D D H"));
        // With no type chosen, chart, material and format offer no entries yet.
        EXPECT_EQ(d.dbChart->ItemsEx().Count() + d.dbMaterial->ItemsEx().Count() + d.dbFormat->ItemsEx().Count(), 0);
        // Active disables nothing in this dialog.
        QTest::mouseClick(d.dbActive, Qt::LeftButton, {}, QPoint(d.dbActive->width() - 8, d.dbActive->height() / 2));
        EXPECT_FALSE(d.dbActive->isChecked());
        EXPECT_EQ(states(d), QStringLiteral("D D D D D H H E D D H"));
        EXPECT_TRUE(d.dbItem->isEnabled() && d.dbDescription->isEnabled() && d.dbType->isEnabled());
        pressCancel(d);
    });
    EXPECT_FALSE(show(State::Insert));
    EXPECT_EQ(driver.shown, 1);
}

TEST_F(ProductDialogTest, TheStockTypesShowOnlyWhatEveryProductHas)
{
    // A new driver per type means `shown` counts afresh, and each driver's destructor restores the
    // original runner before the next one is installed.
    for (const char *type : {"Non-Stock", "Stock", "Sundry", "Service"}) {
        DialogDriver driver([&](TkivPropertiesDialog &dialog) {
            TfrmProductItemProperties &d = product(dialog);
            choose(d.dbType, QLatin1String(type));
            QStringList visible;
            // Direct children only, with visibility taken relative to the shown dialog, so hidden
            // controls drop out of the list.
            for (QWidget *w : d.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                if (w->isVisibleTo(&d))
                    visible.append(w->objectName());
            visible.sort();
            EXPECT_EQ(visible.join(QLatin1Char(' ')).toStdString(),
                      "dbActive dbCategory dbDescription dbDetail dbItem dbType lCategory lType laDescription laDetail "
                      "laItem pnBottom")
                << type;
            pressCancel(d);
        });
        show(State::Insert);
    }
}

TEST_F(ProductDialogTest, ChangingADentureToACrownTakesUnitAway)
{
    DialogDriver driver([&](TkivPropertiesDialog &dialog) {
        TfrmProductItemProperties &d = product(dialog);
        choose(d.dbType, QStringLiteral("Tooth"));
        choose(d.dbChart, QStringLiteral("Denture"));
        choose(d.dbFormat, QStringLiteral("Unit"));
        // Choosing Unit writes FORMAT 4 into the query at once. A chart that does not offer Unit
        // then resets FORMAT to Each, which is 1.
        EXPECT_EQ(frame->qr.field(QStringLiteral("FORMAT")).asInteger(), 4);
        choose(d.dbChart, QStringLiteral("Crown"));
        EXPECT_EQ(captions(d.dbFormat), QStringLiteral("Each,Range,Location"));
        EXPECT_EQ(frame->qr.field(QStringLiteral("FORMAT")).asInteger(), 1);
        EXPECT_EQ(shown(d.dbFormat), QStringLiteral("Each"));
        // Old gold is inactive in SetUp, so it is not offered even though its flags match.
        EXPECT_EQ(captions(d.dbMaterial), QStringLiteral("Porcelain")) << "Old gold is retired";
        pressCancel(d);
    });
    show(State::Insert);
}

// --- The clinical dataset rule -------------------------------------------------------

TEST_F(ProductDialogTest, TheBandFollowsAClinicalDatasetChosenNotOneStored)
{
    // Stored bands that the rule would not give, one of them not in the list.
    addProduct(QStringLiteral("Exam"), QStringLiteral("\"TYPE\", FORMAT, CDS, BAND"), QStringLiteral("1, 1, 9317, 7"));
    // First pass: open and press OK without choosing anything. The stored BAND 7, which is not in
    // the band list (ItemIndex -1), and CDS 9317 must both survive.
    DialogDriver keep([&](TkivPropertiesDialog &dialog) {
        TfrmProductItemProperties &d = product(dialog);
        EXPECT_EQ(shown(d.dbCDS), QStringLiteral("Exam"));
        EXPECT_EQ(d.dbBand->ItemIndex(), -1);
        EXPECT_TRUE(d.dbBand->isEnabled()) << "a Course may be banded by hand";
        // A look at the lists is not a choice.
        for (TkivDBComboBox *list : {d.dbBand, d.dbCDS}) {
            QTest::mouseClick(list, Qt::LeftButton);
            ASSERT_TRUE(list->DroppedDown());
            QTest::keyClick(list->ListBox(), Qt::Key_Escape);
        }
        pressOK(d);
    });
    EXPECT_TRUE(show(State::Edit));
    EXPECT_EQ(stored(QStringLiteral("BAND"), QStringLiteral("Exam")).toInt(), 7);
    EXPECT_EQ(stored(QStringLiteral("CDS"), QStringLiteral("Exam")).toInt(), 9317);

    DialogDriver change([&](TkivPropertiesDialog &dialog) {
        TfrmProductItemProperties &d = product(dialog);
        // Choosing a dataset applies the rule at once: this entry sets BAND to 0 and disables the
        // band list.
        choose(d.dbCDS, QStringLiteral("*No NHS equivalent"));
        EXPECT_EQ(frame->qr.field(QStringLiteral("BAND")).asInteger(), 0);
        EXPECT_FALSE(d.dbBand->isEnabled());
        choose(d.dbCDS, QStringLiteral("Exam"));
        EXPECT_EQ(shown(d.dbBand), QStringLiteral("1"));
        EXPECT_FALSE(d.dbBand->isEnabled());

        // The clock hook reads `today` on each call, so moving it a day before the change-over
        // lets the next choice leave the band open for a hand-picked value.
        today = QDate(2022, 3, 31);
        choose(d.dbCDS, QStringLiteral("Other Treatment"));
        EXPECT_TRUE(d.dbBand->isEnabled()) << "banded by hand before April 2022";
        choose(d.dbBand, QStringLiteral("3"));
        // One day later the same choice disables the band and sets it to 1, overwriting the 3
        // picked by hand.
        today = QDate(2022, 4, 1);
        choose(d.dbCDS, QStringLiteral("Exam"));
        choose(d.dbCDS, QStringLiteral("Other Treatment"));
        EXPECT_FALSE(d.dbBand->isEnabled());
        EXPECT_EQ(frame->qr.field(QStringLiteral("BAND")).asInteger(), 1);
        pressOK(d);
    });
    EXPECT_TRUE(show(State::Edit));
    EXPECT_EQ(stored(QStringLiteral("BAND"), QStringLiteral("Exam")).toInt(), 1);
    // The last dataset chosen is what gets stored: Other Treatment gives 9399, the same code a new
    // product starts with.
    EXPECT_EQ(stored(QStringLiteral("CDS"), QStringLiteral("Exam")).toInt(), 9399);
}

TEST_F(ProductDialogTest, ANewProductBeforeApril2022HasNoBandYet)
{
    today = QDate(2022, 3, 31);
    DialogDriver driver([&](TkivPropertiesDialog &dialog) {
        // Before the change-over a new product starts with no band, but with the same default
        // dataset code.
        EXPECT_TRUE(frame->qr.field(QStringLiteral("BAND")).isNull());
        EXPECT_EQ(frame->qr.field(QStringLiteral("CDS")).asInteger(), 9399);
        pressCancel(dialog);
    });
    show(State::Insert);
}

// --- OK ----------------------------------------------------------------------------------

TEST_F(ProductDialogTest, OkChecksInOrderAndKeepsTheDialogOpen)
{
    // A type of long ago that has no pricing.
    addProduct(QStringLiteral("Legacy"), QStringLiteral("\"TYPE\""), QStringLiteral("5"));
    // Each OK below fixes one field and fails on the next, so the messages come out in the order
    // checked after the dialog closes.
    DialogDriver driver([&](TkivPropertiesDialog &dialog) {
        TfrmProductItemProperties &d = product(dialog);
        // Two spaces count as no name.
        typeName(d, QStringLiteral("  "));
        typeInto(d.dbDescription, QString());
        d.ActionList->updateAll();
        EXPECT_FALSE(d.ActionOK->isEnabled());
        // The check behind OK still refuses an empty name when called directly, and this gives the
        // first message.
        d.ActionOKExecute(); // the check stands behind the disabled button
        typeName(d, QStringLiteral("Legacy"));
        pressOK(d);
        typeInto(d.dbDescription, QStringLiteral("Old work"));
        // Clearing TYPE gives the type message. Setting TYPE 5 back and running dbTypeChange then
        // gives the format message, because that type has no pricing.
        frame->qr.field(QStringLiteral("TYPE")).clear();
        pressOK(d);
        frame->qr.field(QStringLiteral("TYPE")).setValue(5);
        d.dbTypeChange();
        pressOK(d);
        choose(d.dbType, QStringLiteral("Tooth"));
        pressOK(d);
        choose(d.dbChart, QStringLiteral("Crown"));
        pressOK(d);
        EXPECT_TRUE(d.isVisible());
        choose(d.dbMaterial, QStringLiteral("Porcelain"));
        pressOK(d);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_TRUE(show(State::Edit));
    EXPECT_EQ(messages.texts(), (QStringList{"Please enter a valid name", "Please enter a valid description",
                                             "Please enter a valid type", "Please enter a valid format",
                                             "Please enter a valid chart", "Please enter a valid material"}));
    for (const auto &m : messages.shown)
        EXPECT_EQ(m.flags, -1) << "the plain message dialog";
    // Tooth is stored as TYPE 3, and Porcelain is material 2 in SetUp.
    EXPECT_EQ(stored(QStringLiteral("\"TYPE\" || ':' || CHART || ':' || MATERIAL"), QStringLiteral("Legacy")).toString(),
              QStringLiteral("3:1005:2"));
}

TEST_F(ProductDialogTest, ARetiredTypeStaysSaveable)
{
    addProduct(QStringLiteral("Old course"), QStringLiteral("\"TYPE\", FORMAT"), QStringLiteral("7, 1"));
    DialogDriver driver([&](TkivPropertiesDialog &dialog) {
        TfrmProductItemProperties &d = product(dialog);
        // TYPE 7 is not offered in the type list, yet OK saves it unchanged with only the
        // description edited.
        EXPECT_EQ(d.dbType->ItemIndex(), -1) << "not offered";
        EXPECT_EQ(captions(d.dbFormat), QStringLiteral("Each"));
        typeInto(d.dbDescription, QStringLiteral("Still sold"));
        pressOK(d);
    });
    EXPECT_TRUE(show(State::Edit));
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(stored(QStringLiteral("\"TYPE\" || ':' || DESCRIPTION"), QStringLiteral("Old course")).toString(),
              QStringLiteral("7:Still sold"));
}

TEST_F(ProductDialogTest, AnItemUsedInOtherLetterCaseIsRefused)
{
    addProduct(QStringLiteral("CROWN"), QStringLiteral("\"TYPE\", FORMAT"), QStringLiteral("1, 1"));
    DialogDriver driver([&](TkivPropertiesDialog &dialog) {
        TfrmProductItemProperties &d = product(dialog);
        typeName(d, QStringLiteral("crown"));
        typeInto(d.dbDescription, QStringLiteral("Another crown"));
        choose(d.dbType, QStringLiteral("Course"));
        // CROWN already exists, so "crown" is refused despite the different letter case. The
        // dialog stays open and the query stays in Insert, so a new name can be tried without
        // reopening.
        pressOK(d);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(frame->qr.state(), State::Insert);
        typeName(d, QStringLiteral("crown 2"));
        pressOK(d);
    });
    EXPECT_TRUE(show(State::Insert));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("You already have a record named: crown"));
    EXPECT_EQ(messages.shown[0].flags, 16);
    EXPECT_EQ(stored(QStringLiteral("DESCRIPTION"), QStringLiteral("crown 2")).toString(), QStringLiteral("Another crown"));
}

TEST_F(ProductDialogTest, AProductInUseElsewhereIsNotOpened)
{
    addProduct(QStringLiteral("Shared"), QStringLiteral("\"TYPE\""), QStringLiteral("1"));
    // The other connection holds the row in edit. The dialog must not open, the in-use message
    // must be shown, and the query must be left in Browse.
    FrameQuery other(*observer, QStringLiteral("SELECT * FROM PRODUCT"));
    other.qr.edit();
    DialogDriver driver([&](TkivPropertiesDialog &d) { pressCancel(d); });
    EXPECT_FALSE(show(State::Edit));
    EXPECT_EQ(driver.shown, 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Unable to edit, record in use")});
    EXPECT_EQ(frame->qr.state(), State::Browse);
    other.qr.cancel();
}

TEST_F(ProductDialogTest, ALongDescriptionIsShownFromItsStart)
{
    addProduct(QStringLiteral("Long"), QStringLiteral("\"TYPE\""), QStringLiteral("1"));
    database().connection().execute(
        QStringLiteral("UPDATE PRODUCT SET DESCRIPTION = 'New patient examination, comprehensive, with charting' "
                       "WHERE ITEM = 'Long'"));
    frame->qr.refresh();
    ASSERT_TRUE(frame->qr.locate(QStringLiteral("ITEM"), QStringLiteral("Long")));
    DialogDriver driver([&](TkivPropertiesDialog &dialog) {
        TfrmProductItemProperties &d = product(dialog);
        // The cursor at 0 keeps the start of the text in view rather than its end.
        EXPECT_EQ(d.dbDescription->cursorPosition(), 0);
        pressCancel(d);
    });
    show(State::Edit);
    EXPECT_EQ(driver.shown, 1);
}

// --- Values the dialog settles when it opens -----------------------------------------

TEST_F(ProductDialogTest, RetiredScreenAndCategoryTeethJawAndGuaranteed)
{
    // TCS_ID 2 and CATEGORY_ID 2 point at the retired rows from SetUp.
    addProduct(QStringLiteral("Crown"),
               QStringLiteral("\"TYPE\", FORMAT, CHART, MATERIAL, TCS_ID, CATEGORY_ID, ALLOW_TEETH, UPDATE_DATE"),
               QStringLiteral("3, 3, 1005, 2, 2, 2, '1A', 1"));
    DialogDriver first([&](TkivPropertiesDialog &dialog) {
        TfrmProductItemProperties &d = product(dialog);
        EXPECT_EQ(shown(d.dbTCS), QStringLiteral("(none)"));
        // The retired screen is replaced by "(none)", which writes 0 into TCS_ID. The retired
        // category is not shown, yet its ID 2 is kept.
        EXPECT_EQ(frame->qr.field(QStringLiteral("TCS_ID")).asInteger(), 0);
        EXPECT_EQ(d.dbCategory->ItemIndex(), -1) << "a retired category is not offered";
        EXPECT_EQ(shown(d.dbAllow_Jaw), QStringLiteral("(either)"));
        EXPECT_EQ(shown(d.dbUpdate_Date), QStringLiteral("(none)")) << "not for a Tooth product";
        QString checked;
        for (QCheckBox *box : d.dbAllow)
            if (box->isChecked())
                checked += box->text();
        EXPECT_EQ(checked, QStringLiteral("1A"));
        EXPECT_EQ(frame->qr.field(QStringLiteral("GUARANTEED")).asInteger(), 0);
        // Every box unchecked stores an empty text.
        for (QCheckBox *box : d.dbAllow)
            if (box->isChecked())
                QTest::mouseClick(box, Qt::LeftButton);
        pressOK(d);
    });
    EXPECT_TRUE(show(State::Edit));
    // TCS cleared to 0, category kept at 2, GUARANTEED 0, and UPDATE_DATE kept at 1 although the
    // control shows "(none)".
    EXPECT_EQ(stored(QStringLiteral("TCS_ID || ':' || CATEGORY_ID || ':' || GUARANTEED || ':' || UPDATE_DATE"),
                     QStringLiteral("Crown"))
                  .toString(),
              QStringLiteral("0:2:0:1"));
    EXPECT_TRUE(stored(QStringLiteral("ALLOW_JAW"), QStringLiteral("Crown")).isNull()) << "(either) writes nothing";
    EXPECT_EQ(stored(QStringLiteral("ALLOW_TEETH"), QStringLiteral("Crown")).toString(), QString());

    // Reopening with an empty ALLOW_TEETH ticks every box.
    DialogDriver again([&](TkivPropertiesDialog &dialog) {
        TfrmProductItemProperties &d = product(dialog);
        for (QCheckBox *box : d.dbAllow)
            EXPECT_TRUE(box->isChecked()) << box->text().toStdString();
        pressCancel(d);
    });
    EXPECT_FALSE(show(State::Edit));
}

// --- One unit of work with the procedure's stages ----------------------------------------

TEST_F(ProductDialogTest, CancelUndoesTheStagesAndFreesTheRow)
{
    // TYPE 4 is the Procedure type, the one that shows btnProcedure.
    addProduct(QStringLiteral("Implant"), QStringLiteral("\"TYPE\""), QStringLiteral("4"));
    procedureAddsAStage();
    FrameQuery other(*observer, QStringLiteral("SELECT * FROM PRODUCT"));
    DialogDriver driver([&](TkivPropertiesDialog &dialog) {
        TfrmProductItemProperties &d = product(dialog);
        typeInto(d.dbDescription, QStringLiteral("Changed"));
        ASSERT_TRUE(d.btnProcedure->isVisibleTo(&d));
        // Two presses add two stage rows in the dialog's transaction.
        QTest::mouseClick(d.btnProcedure, Qt::LeftButton);
        QTest::mouseClick(d.btnProcedure, Qt::LeftButton);
        // The dialog's transaction holds the product row, so an edit from the other connection
        // raises fb::Error.
        EXPECT_THROW(other.qr.edit(), fb::Error) << "locked while the dialog is open";
        pressCancel(d);
    });
    EXPECT_FALSE(show(State::Edit));
    // Cancel rolls back both stages and the description change.
    EXPECT_EQ(count(QStringLiteral("PRODUCT_PROCEDURE")), 0);
    frame->qr.refresh();
    EXPECT_EQ(frame->qr.field(QStringLiteral("DESCRIPTION")).asString(), QStringLiteral("Stored"));
    frame->tr.commitRetaining(); // the frame's next commit has nothing left to keep
    EXPECT_EQ(count(QStringLiteral("PRODUCT_PROCEDURE")), 0);
    EXPECT_NO_THROW(other.qr.edit()) << "the lock went with the cancel";
    other.qr.cancel();

    // Insert path: a new Bridge gets a stage and is then cancelled. After the commit, PRODUCT
    // still holds only Implant and no stage remains.
    DialogDriver insert([&](TkivPropertiesDialog &dialog) {
        TfrmProductItemProperties &d = product(dialog);
        typeName(d, QStringLiteral("Bridge"));
        choose(d.dbType, QStringLiteral("Procedure"));
        QTest::mouseClick(d.btnProcedure, Qt::LeftButton);
        pressCancel(d);
    });
    EXPECT_FALSE(show(State::Insert));
    frame->tr.commitRetaining();
    EXPECT_EQ(count(QStringLiteral("PRODUCT")), 1);
    EXPECT_EQ(count(QStringLiteral("PRODUCT_PROCEDURE")), 0);
}

TEST_F(ProductDialogTest, OkCommitsTheProductWithItsStages)
{
    addProduct(QStringLiteral("Implant"), QStringLiteral("\"TYPE\""), QStringLiteral("4"));
    procedureAddsAStage();
    DialogDriver driver([&](TkivPropertiesDialog &dialog) {
        TfrmProductItemProperties &d = product(dialog);
        typeInto(d.dbDescription, QStringLiteral("Two visits"));
        QTest::mouseClick(d.btnProcedure, Qt::LeftButton);
        // The observer sees no stage yet; it waits in the dialog's uncommitted transaction until
        // OK.
        EXPECT_EQ(count(QStringLiteral("PRODUCT_PROCEDURE")), 0) << "not committed before OK";
        pressOK(d);
    });
    EXPECT_TRUE(show(State::Edit));
    EXPECT_EQ(count(QStringLiteral("PRODUCT_PROCEDURE")), 1);
    EXPECT_EQ(stored(QStringLiteral("DESCRIPTION"), QStringLiteral("Implant")).toString(), QStringLiteral("Two visits"));
}

// A caller whose query runs in auto-commit mode (no transaction started).
TEST_F(ProductDialogTest, WithoutARunningTransactionTheDialogKeepsOneUntilOkOrCancel)
{
    addProduct(QStringLiteral("Implant"), QStringLiteral("\"TYPE\""), QStringLiteral("4"));
    procedureAddsAStage();
    fb::Connection &c = database().connection();
    // The query uses the connection's default transaction, which nothing has started.
    dataset::Query query(c);
    query.setSql(QStringLiteral("SELECT * FROM PRODUCT"));
    query.open();
    DialogDriver cancel([&](TkivPropertiesDialog &d) {
        QTest::mouseClick(product(d).btnProcedure, Qt::LeftButton);
        pressCancel(d);
    });
    EXPECT_FALSE(ShowProductItemProperties(query, State::Edit));
    // After Cancel the transaction the dialog started is inactive again, and the stage is rolled
    // back.
    EXPECT_FALSE(c.defaultTransaction().isActive());
    EXPECT_EQ(count(QStringLiteral("PRODUCT_PROCEDURE")), 0);

    DialogDriver ok([&](TkivPropertiesDialog &d) {
        QTest::mouseClick(product(d).btnProcedure, Qt::LeftButton);
        pressOK(d);
    });
    EXPECT_TRUE(ShowProductItemProperties(query, State::Edit));
    // After OK the stage is committed, and the default transaction is left inactive, as it was
    // found.
    EXPECT_FALSE(c.defaultTransaction().isActive());
    EXPECT_EQ(count(QStringLiteral("PRODUCT_PROCEDURE")), 1);
}

// --- Keyboard ----------------------------------------------------------------------------

TEST_F(ProductDialogTest, TabFollowsTheLayoutAndPassesHiddenControls)
{
    QString focused;
    // Activates the dialog, starts at dbActive and returns the names of the `steps` widgets
    // focused in turn.
    const auto walk = [&](TkivPropertiesDialog &d, int steps) {
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        d.dbActive->setFocus(Qt::TabFocusReason);
        return tabWalk(steps).toStdString();
    };
    DialogDriver stock([&](TkivPropertiesDialog &dialog) {
        TfrmProductItemProperties &d = product(dialog);
        typeName(d, QStringLiteral("Floss"));
        d.dbType->setFocus();
        QTest::keyClick(d.dbType, Qt::Key_S); // the keyboard chooses: "Stock"
        EXPECT_EQ(shown(d.dbType), QStringLiteral("Stock"));
        d.ActionList->updateAll();
        // Stock hides every type-specific control, so Tab goes straight from dbType to the
        // buttons.
        EXPECT_EQ(walk(d, 9), "dbActive dbItem dbDescription dbDetail dbCategory dbType btnOK btnCancel dbActive");
        pressCancel(d);
    });
    show(State::Insert);

    // A Tooth product with the chart code the parameter table gives for Extraction. That chart
    // disables dbMaterial, so Tab passes it.
    addProduct(QStringLiteral("Implant"), QStringLiteral("\"TYPE\", CHART"), QStringLiteral("3, 1021"));
    DialogDriver tooth([&](TkivPropertiesDialog &dialog) {
        TfrmProductItemProperties &d = product(dialog);
        d.ActionList->updateAll();
        EXPECT_EQ(walk(d, 31), "dbActive dbItem dbDescription dbDetail dbCategory dbType dbChart dbFormat dbTCS "
                               "dbAllow_Jaw dbAllow_1 dbAllow_2 dbAllow_3 dbAllow_4 dbAllow_5 dbAllow_6 dbAllow_7 "
                               "dbAllow_8 dbAllow_A dbAllow_B dbAllow_C dbAllow_D dbAllow_E dbCDS dbBand "
                               "dbGuaranteed btnOK btnCancel dbActive dbItem dbDescription");
        // Escape closes the dialog like Cancel, and the query returns to Browse.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    EXPECT_FALSE(show(State::Edit));
    ASSERT_EQ(frame->qr.state(), State::Browse);

    addProduct(QStringLiteral("Bridge"), QStringLiteral("\"TYPE\""), QStringLiteral("4"));
    DialogDriver procedure([&](TkivPropertiesDialog &dialog) {
        dialog.ActionList->updateAll();
        // The Procedure type adds only dbCDS and btnProcedure to the common fields in the Tab
        // order.
        EXPECT_EQ(walk(dialog, 11),
                  "dbActive dbItem dbDescription dbDetail dbCategory dbType dbCDS btnProcedure btnOK btnCancel dbActive");
        pressCancel(dialog);
    });
    show(State::Edit);
}

} // namespace

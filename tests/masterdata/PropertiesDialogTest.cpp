/*
 * Parameterised tests run one set of checks against four master-table properties dialogs. Each
 * dialog is described by a DialogCase that gives its show function, generator floor, insert
 * defaults, control groups and tab order. Each test empties the table and opens a FrameQuery over
 * it ordered by NAME. A separate observer connection reads back what reached the database,
 * DialogDriver runs a script in place of each dialog's modal loop, and messages records the texts
 * and flags of shown messages. Standalone tests after the instantiation cover what only one dialog
 * adds: the scheme picture and colour, the material flag boxes, and the appointment duration.
 */
#include "FocusWalk.h"
#include "MasterDataFixture.h"

#include "components/dbcontrols/DBControls.h"
#include "fbclient/Error.h"
#include "components/combobox/ColorSelector.h"
#include "components/combobox/DBComboBox.h"
#include "masterdata/APP_RSNProperties.h"
#include "masterdata/ProductCategoryProperties.h"
#include "masterdata/ProductMaterialProperties.h"
#include "masterdata/SchemeProperties.h"

#include "platform/Action.h"

#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWindow>

using dataset::State;

namespace {

// What sets one master table's dialog apart.
struct DialogCase
{
    const char *table; // also its generator
    const char *unit;  // the source unit named by assertions
    // Called with the fixture's query and a mode; the tests expect true after OK and false after a
    // cancel, and a std::logic_error for modes other than Insert and Edit.
    std::function<bool(dataset::Query &, State)> show;
    // Every new ID the dialog takes must be above this value.
    qint64 generatorStart;
    QVariantMap insertDefaults;           // besides ID and ACTIVE = 1
    QStringList followActive;             // object names of controls enabled only while active
    QStringList alwaysEnabled;            // object names of controls that ignore Active
    QStringList tabOrder;                 // from dbActive round to btnCancel
};

// Lets gtest print a case by its table name in failure output.
std::ostream &operator<<(std::ostream &out, const DialogCase &c)
{
    return out << c.table;
}

// The named control of `d` that holds `focused` (a spin box's editor counts
// as the spin box).
QString controlOf(TkivPropertiesDialog &d, QWidget *focused)
{
    // Walks up from the focused widget to the ancestor whose parent is the dialog itself or its
    // bottom panel, so an inner editor is reported under its named control.
    for (QWidget *w = focused; w; w = w->parentWidget())
        if (w->parentWidget() == &d || w->parentWidget() == d.pnBottom)
            return w->objectName();
    // Reached when the focus lies outside the dialog's named controls.
    return QStringLiteral("(none)");
}

// Names the server refuses on insert and update of `table`: a trigger
// raises an exception, as a check or a business rule would.
void refuseName(fb::Connection &c, const QString &table, const QString &name)
{
    // CREATE OR ALTER lets the same exception and trigger be set up again by later runs and
    // parameters without failing on objects that already exist.
    c.executeImmediate(QStringLiteral("CREATE OR ALTER EXCEPTION TEST_REFUSED 'refused by the test trigger'"));
    // The trigger compares NAME exactly, so only that spelling is refused; %1 names both the
    // trigger and its table.
    c.executeImmediate(QStringLiteral("CREATE OR ALTER TRIGGER TEST_REFUSE_%1 FOR %1 BEFORE INSERT OR UPDATE AS "
                                      "BEGIN IF (NEW.NAME = '%2') THEN EXCEPTION TEST_REFUSED; END")
                           .arg(table, name));
}

class PropertiesDialogTest : public ::testing::TestWithParam<DialogCase>, public MasterDataFixture
{
protected:
    void SetUp() override
    {
        fb::Connection &c = database().connection();
        // Deletes before the frame is opened, so the frame's query starts empty.
        c.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(GetParam().table)));
        frame = std::make_unique<FrameQuery>(c, QStringLiteral("SELECT * FROM %1 ORDER BY NAME").arg(QLatin1String(GetParam().table)));
    }

    bool show(State mode) { return GetParam().show(frame->qr, mode); }
    QString table() const { return QLatin1String(GetParam().table); }
    qint64 rowCount() { return observer->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table())).toLongLong(); }
    qint64 generatorValue()
    {
        // GEN_ID with step 0 reads the generator's current value without advancing it; the
        // generator has the table's name.
        return observer->scalar(QStringLiteral("SELECT GEN_ID(\"%1\", 0) FROM RDB$DATABASE").arg(table())).toLongLong();
    }

    QVariant stored(const QString &column, const QString &name)
    {
        // Reads through the observer; when no row has that name the result is null, which the
        // tests use to prove a row is absent.
        return observer->scalar(QStringLiteral("SELECT %1 FROM %2 WHERE NAME = :N").arg(column, QLatin1String(GetParam().table)),
                                {{QStringLiteral("N"), name}});
    }

    // Adds a row through the dialog.
    void add(const QString &name)
    {
        // ASSERT_TRUE stops the test if the dialog did not accept; the refresh makes the frame
        // list the committed row.
        DialogDriver driver([&](TkivPropertiesDialog &d) {
            typeName(d, name);
            pressOK(d);
        });
        ASSERT_TRUE(show(State::Insert));
        frame->qr.refresh();
    }

    RecordingMessages messages;
    std::unique_ptr<FrameQuery> frame;
    std::unique_ptr<fb::Connection> observer = database().attach();
};

TEST_P(PropertiesDialogTest, NewRowGetsItsIdAndDefaults)
{
    DialogDriver driver([&](TkivPropertiesDialog &d) {
        EXPECT_TRUE(d.dbActive->isChecked());
        EXPECT_FALSE(d.ActionOK->isEnabled()) << "no name yet";
        typeName(d, QStringLiteral("  Crowns "));
        // The field takes the text as typed, with its spaces, on every keystroke.
        EXPECT_EQ(frame->qr.field(QStringLiteral("NAME")).asString(), QStringLiteral("  Crowns ")) << "written as typed";
        pressOK(d);
    });
    EXPECT_TRUE(show(State::Insert));
    EXPECT_EQ(driver.shown, 1);
    // Back in Browse means the insert was posted rather than left pending.
    EXPECT_EQ(frame->qr.state(), State::Browse);
    const QString name = QStringLiteral("  Crowns ");
    EXPECT_GT(stored(QStringLiteral("ID"), name).toLongLong(), GetParam().generatorStart);
    EXPECT_EQ(stored(QStringLiteral("\"ACTIVE\""), name).toInt(), 1);
    // Each default is compared under its quoted column name, in the same quoting the ACTIVE check
    // uses.
    for (auto it = GetParam().insertDefaults.cbegin(); it != GetParam().insertDefaults.cend(); ++it)
        EXPECT_EQ(stored(QLatin1Char('"') + it.key() + QLatin1Char('"'), name), it.value()) << it.key().toStdString();
    EXPECT_TRUE(messages.shown.empty());
}

TEST_P(PropertiesDialogTest, CancelledNewLeavesNoRowAndIdsGoOn)
{
    add(QStringLiteral("First"));
    const qint64 first = stored(QStringLiteral("ID"), QStringLiteral("First")).toLongLong();
    qint64 cancelledId = 0;
    DialogDriver driver([&](TkivPropertiesDialog &d) {
        // The ID is already taken when the insert begins, before any name is typed; cancelling
        // does not return it, so the next insert gets a higher one.
        cancelledId = frame->qr.field(QStringLiteral("ID")).asLargeInt();
        typeName(d, QStringLiteral("Never"));
        pressCancel(d);
    });
    EXPECT_FALSE(show(State::Insert));
    EXPECT_GT(cancelledId, first);
    // Only "First" is left; the cancelled row never reached the list.
    EXPECT_EQ(frame->qr.recordCount(), 1);
    EXPECT_TRUE(stored(QStringLiteral("ID"), QStringLiteral("Never")).isNull());
    add(QStringLiteral("Second"));
    EXPECT_GT(stored(QStringLiteral("ID"), QStringLiteral("Second")).toLongLong(), cancelledId);
}

TEST_P(PropertiesDialogTest, BlankNameKeepsOkDisabledAndTheTitleBarCloseCancels)
{
    DialogDriver driver([&](TkivPropertiesDialog &d) {
        typeName(d, QStringLiteral("   "));
        d.ActionList->updateAll();
        // A name of spaces alone counts as blank for enabling OK.
        EXPECT_FALSE(d.ActionOK->isEnabled());
        EXPECT_FALSE(d.btnOK->isEnabled());
        // Closing the window counts as a cancel, so show returns false below.
        d.close(); // the window's own close button
    });
    EXPECT_FALSE(show(State::Insert));
    EXPECT_EQ(frame->qr.state(), State::Browse);
    EXPECT_TRUE(frame->qr.isEmpty());
}

TEST_P(PropertiesDialogTest, DuplicateInOtherCaseIsRefusedAndTheDialogStaysOpen)
{
    add(QStringLiteral("Gold"));
    int attempts = 0;
    DialogDriver driver([&](TkivPropertiesDialog &d) {
        // "GOLD" clashes with the existing "Gold", so names are compared without letter case; the
        // message quotes the spelling just typed.
        typeName(d, QStringLiteral("GOLD"));
        pressOK(d);
        ++attempts;
        // After the refused OK the dialog and its text stay, so the second OK can post the
        // corrected name.
        EXPECT_TRUE(d.isVisible()) << "still open";
        EXPECT_EQ(d.dbName->text(), QStringLiteral("GOLD"));
        typeName(d, QStringLiteral("Gold 2"));
        pressOK(d);
    });
    EXPECT_TRUE(show(State::Insert));
    // Exactly one message, from the first attempt only.
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("You already have a record named: GOLD"));
    EXPECT_EQ(messages.shown[0].flags, 16);
    EXPECT_FALSE(stored(QStringLiteral("ID"), QStringLiteral("Gold 2")).isNull());
}

TEST_P(PropertiesDialogTest, ARowInUseElsewhereIsNotOpened)
{
    add(QStringLiteral("Shared"));
    // A query on the observer connection; editing its single row holds that row, so the dialog's
    // own edit is refused.
    FrameQuery other(*observer, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(GetParam().table)));
    other.qr.edit();
    DialogDriver driver([&](TkivPropertiesDialog &d) { pressCancel(d); });
    // Refused before the dialog opens, which is why driver.shown stays 0.
    EXPECT_FALSE(show(State::Edit));
    EXPECT_EQ(driver.shown, 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Unable to edit, record in use")});
    EXPECT_EQ(messages.shown[0].flags, -1) << "the plain message dialog";
    other.qr.cancel();

    // Once free, editing works, and both a post and a cancel release the lock.
    DialogDriver edit([&](TkivPropertiesDialog &d) {
        // While the dialog edits the row, the other connection cannot take it.
        EXPECT_THROW(other.qr.edit(), fb::Error) << "locked while the dialog is open";
        typeName(d, QStringLiteral("Shared 2"));
        pressOK(d);
    });
    EXPECT_TRUE(show(State::Edit));
    // After a post the row can be edited elsewhere again.
    EXPECT_NO_THROW(other.qr.edit());
    other.qr.cancel();
    DialogDriver cancel([&](TkivPropertiesDialog &d) { pressCancel(d); });
    EXPECT_FALSE(show(State::Edit));
    EXPECT_NO_THROW(other.qr.edit());
    other.qr.cancel();
}

TEST_P(PropertiesDialogTest, InactiveGreysTheFollowingControlsAndKeepsTheirValues)
{
    add(QStringLiteral("Retired"));
    DialogDriver driver([&](TkivPropertiesDialog &d) {
        // Clicks 8 pixels in from the control's right edge, at half its height.
        QTest::mouseClick(d.dbActive, Qt::LeftButton, {}, QPoint(d.dbActive->width() - 8, d.dbActive->height() / 2));
        EXPECT_FALSE(d.dbActive->isChecked());
        for (const QString &name : GetParam().followActive) {
            QWidget *control = d.findChild<QWidget *>(name);
            ASSERT_NE(control, nullptr) << name.toStdString();
            EXPECT_FALSE(control->isEnabled()) << name.toStdString();
        }
        // Controls listed as always enabled must stay usable while the row is inactive.
        for (const QString &name : GetParam().alwaysEnabled)
            EXPECT_TRUE(d.findChild<QWidget *>(name)->isEnabled()) << name.toStdString();
        EXPECT_EQ(d.dbName->text(), QStringLiteral("Retired"));
        pressOK(d);
    });
    EXPECT_TRUE(show(State::Edit));
    // Greying the controls does not stop the row from being saved as inactive.
    EXPECT_EQ(stored(QStringLiteral("\"ACTIVE\""), QStringLiteral("Retired")).toInt(), 0);
}

TEST_P(PropertiesDialogTest, OnlyEditOrInsertOpensAndAnyOtherModeLeavesTheListAlone)
{
    add(QStringLiteral("Alpha"));
    add(QStringLiteral("Bravo"));
    // Stands on Bravo so it can be checked that a refused mode leaves the current row where it
    // was.
    frame->qr.setRecNo(1);
    const qint64 generator = generatorValue();
    // The error text must name the dialog's unit in parentheses.
    const std::string expected = std::string("(") + GetParam().unit + ")";
    for (State mode : {State::Browse, State::Inactive}) {
        try {
            show(mode);
            // Reached only if show returned instead of throwing for this mode.
            FAIL() << "opened in mode " << int(mode);
        } catch (const std::logic_error &e) {
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
        }
        EXPECT_EQ(frame->qr.state(), State::Browse);
        EXPECT_EQ(frame->qr.recNo(), 1);
        EXPECT_EQ(frame->qr.recordCount(), 2);
        EXPECT_EQ(frame->qr.field(QStringLiteral("NAME")).asString(), QStringLiteral("Bravo"));
    }
    // An unchanged generator shows the mode was refused before any insert began.
    EXPECT_EQ(generatorValue(), generator) << "no ID taken";
    EXPECT_EQ(rowCount(), 2);
}

TEST_P(PropertiesDialogTest, EscCancelsANewRowAndAnEdit)
{
    add(QStringLiteral("Kept"));
    DialogDriver driver([&](TkivPropertiesDialog &d) {
        typeName(d, QStringLiteral("Changed"));
        EXPECT_EQ(frame->qr.field(QStringLiteral("NAME")).asString(), QStringLiteral("Changed"));
        // Where a user's key goes: the control with the focus, which passes
        // Esc on to the dialog.
        ASSERT_NE(d.focusWidget(), nullptr);
        QTest::keyClick(d.focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
    });
    // An edit cancelled by Esc puts the name back to "Kept".
    EXPECT_FALSE(show(State::Edit));
    EXPECT_EQ(frame->qr.state(), State::Browse);
    EXPECT_EQ(frame->qr.field(QStringLiteral("NAME")).asString(), QStringLiteral("Kept"));
    // The same driver runs again for the insert, hence shown == 2; Esc leaves no new row.
    EXPECT_FALSE(show(State::Insert));
    EXPECT_EQ(driver.shown, 2);
    EXPECT_EQ(frame->qr.state(), State::Browse);
    EXPECT_EQ(frame->qr.recordCount(), 1);
    EXPECT_EQ(rowCount(), 1);
    EXPECT_FALSE(stored(QStringLiteral("ID"), QStringLiteral("Kept")).isNull());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_P(PropertiesDialogTest, AnotherServerRefusalIsShownAndTheDialogKeepsTheInput)
{
    // Only the exact name "Refused" is refused by the trigger.
    refuseName(database().connection(), table(), QStringLiteral("Refused"));
    DialogDriver driver([&](TkivPropertiesDialog &d) {
        typeName(d, QStringLiteral("Refused"));
        pressOK(d);
        EXPECT_TRUE(d.isVisible()) << "still open";
        EXPECT_EQ(d.dbName->text(), QStringLiteral("Refused"));
        // The query stays in Insert after the failed post, so the retry posts the same new row.
        EXPECT_EQ(frame->qr.state(), State::Insert);
        typeName(d, QStringLiteral("Allowed"));
        pressOK(d);
    });
    EXPECT_TRUE(show(State::Insert));
    ASSERT_EQ(messages.shown.size(), 1u);
    const QString text = messages.shown[0].text;
    // The server's own text follows the fixed prefix.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Unable to update record: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("refused by the test trigger"))) << "the server's message";
    EXPECT_EQ(messages.shown[0].flags, 16);
    EXPECT_TRUE(stored(QStringLiteral("ID"), QStringLiteral("Refused")).isNull());
    EXPECT_FALSE(stored(QStringLiteral("ID"), QStringLiteral("Allowed")).isNull());
}

TEST_P(PropertiesDialogTest, TabFollowsTheLayoutWithOkAndCancelLast)
{
    QString visited;
    DialogDriver driver([&](TkivPropertiesDialog &d) {
        typeName(d, QStringLiteral("Tabbed")); // OK takes the focus only when enabled
        d.ActionList->updateAll();
        d.activateWindow();
        // Tab focus changes need the dialog to be the active window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        d.dbActive->setFocus(Qt::TabFocusReason);
        // N+1 names are collected for N controls, so the walk must come back round to dbActive.
        visited = tabWalk(int(GetParam().tabOrder.size()) + 1, [&](QWidget *w) { return controlOf(d, w); });
        pressCancel(d);
    });
    show(State::Insert);
    const QString expected = GetParam().tabOrder.join(QLatin1Char(' ')) + " dbActive"; // and round again
    EXPECT_EQ(visited.toStdString(), expected.toStdString());
}

TEST_P(PropertiesDialogTest, IsAFixedSizeDialogWithACloseButtonOnly)
{
    DialogDriver driver([&](TkivPropertiesDialog &d) {
        ASSERT_NE(d.windowHandle(), nullptr);
        const Qt::WindowFlags flags = d.windowHandle()->flags(); // what the window system is asked for
        // Asks for a plain dialog window, with minimise and maximise buttons left off.
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
        EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
        EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
        EXPECT_TRUE(flags & Qt::WindowTitleHint);
        // Equal minimum and maximum sizes make the dialog fixed in size.
        EXPECT_EQ(d.minimumSize(), d.maximumSize());
        EXPECT_EQ(d.size(), d.minimumSize());
        pressCancel(d);
    });
    show(State::Insert);
    EXPECT_EQ(driver.shown, 1);
}

// The fifteen material flag boxes dbTYPE1001 to dbTYPE1015, in numeric order.
QStringList materialBoxes()
{
    QStringList names;
    for (int i = 1001; i <= 1015; ++i)
        names.append(QStringLiteral("dbTYPE%1").arg(i));
    return names;
}

// Top to bottom: Core & Post stands before Veneer and Denture.
QStringList materialBoxesOnScreen()
{
    QStringList names;
    // 1015 comes after 1012, matching the on-screen order used for the tab walk.
    for (int i : {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1015, 1013, 1014})
        names.append(QStringLiteral("dbTYPE%1").arg(i));
    return names;
}

// Each instantiated test is named after its table.
INSTANTIATE_TEST_SUITE_P(
    Tables, PropertiesDialogTest,
    ::testing::Values(
        DialogCase{"SCHEME", "SchemeProperties", ShowSchemeProperties, 10000, {{"IMAGE", 0}, {"COLOR", 255}},
                   {"dbName", "dbImage", "dbColor"}, {},
                   {"dbActive", "dbName", "dbImage", "dbColor", "btnOK", "btnCancel"}},
        DialogCase{"PRODUCT_MATERIAL", "ProductMaterialProperties", ShowProductMaterialProperties, 10000,
                   {{"COLOR", 255}, {"TYPE1000", 0}, {"TYPE1013", 0}, {"TYPE1020", 0}}, {"dbName", "dbColor"},
                   materialBoxes(),
                   QStringList{"dbActive", "dbName", "dbColor"} + materialBoxesOnScreen()
                       + QStringList{"btnOK", "btnCancel"}},
        DialogCase{"PRODUCT_CATEGORY", "ProductCategoryProperties", ShowProductCategoryProperties, 10000, {},
                   {"dbName"}, {}, {"dbActive", "dbName", "btnOK", "btnCancel"}},
        DialogCase{"APP_RSN", "APP_RSNProperties", ShowAPP_RSNProperties, 100000,
                   {{"IMAGE", 0}, {"COLOR", 255}, {"URGENT", 0}, {"DURATION", 0}, {"VERSION", 1}},
                   {"dbName", "dbColor", "dbDuration", "dbUrgent"}, {},
                   {"dbActive", "dbName", "dbColor", "dbDuration", "dbUrgent", "btnOK", "btnCancel"}}),
    [](const ::testing::TestParamInfo<DialogCase> &info) { return std::string(info.param.table); });

// What each dialog adds to the pattern.
QColorDialog *acceptColor(QDialog &dialog, const QColor &color)
{
    auto *colors = qobject_cast<QColorDialog *>(&dialog);
    EXPECT_NE(colors, nullptr);
    if (colors) {
        colors->setCurrentColor(color);
        colors->accept();
    }
    return colors;
}

TEST(SchemeDialog, OffersEveryPictureAndCopiesTheColour)
{
    RecordingMessages messages;
    fb::Connection &c = MasterDataFixture::database().connection();
    c.execute(QStringLiteral("DELETE FROM SCHEME"));
    MasterDataFixture::FrameQuery frame(c, QStringLiteral("SELECT * FROM SCHEME ORDER BY NAME"));
    MasterDataFixture::DialogDriver driver(
        [&](TkivPropertiesDialog &d) {
            auto &scheme = dynamic_cast<TfrmSchemeProperties &>(d);
            // There are 493 pictures, so End selects index 492, the last one.
            EXPECT_EQ(scheme.dbImage->ItemsEx().Count(), 493);
            EXPECT_EQ(scheme.dbImage->ItemIndex(), 0) << "a new scheme shows picture 0";
            EXPECT_EQ(scheme.dbColor->Color(), 255);
            MasterDataFixture::typeName(d, QStringLiteral("Denplan"));
            scheme.dbImage->setFocus();
            QTest::keyClick(scheme.dbImage, Qt::Key_End);
            // The picture index reaches the field as soon as it changes, not only on OK.
            EXPECT_EQ(frame.qr.field(QStringLiteral("IMAGE")).asInteger(), 492) << "written at once";
            QTest::mouseClick(scheme.dbColor, Qt::LeftButton);
            EXPECT_EQ(scheme.dbColor->Color(), 0xFF0000) << "blue, as the database keeps it";
            EXPECT_EQ(frame.qr.field(QStringLiteral("COLOR")).asInteger(), 0xFF0000) << "written at once, for the list";
            MasterDataFixture::pressOK(d);
        },
        [](QDialog &dialog) {
            // The second lambda handles the colour dialog opened by clicking dbColor.
            acceptColor(dialog, QColor(0, 0, 255));
            return int(QDialog::Accepted);
        });
    EXPECT_TRUE(ShowSchemeProperties(frame.qr, State::Insert));
    // 16711680 is 0xFF0000 in decimal, joined to the picture index 492.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT IMAGE || ':' || COLOR FROM SCHEME")).toString(), QStringLiteral("492:16711680"));
}

TEST(MaterialDialog, NullFlagsBecomeZeroAndTheBoxesWriteTheirFlags)
{
    RecordingMessages messages;
    fb::Connection &c = MasterDataFixture::database().connection();
    c.execute(QStringLiteral("DELETE FROM PRODUCT_MATERIAL"));
    // Only TYPE1013 is set, and every other flag column is null.
    c.execute(QStringLiteral("INSERT INTO PRODUCT_MATERIAL (ID, NAME, \"ACTIVE\", TYPE1013) VALUES (1, 'Porcelain', 1, 1)"));
    MasterDataFixture::FrameQuery frame(c, QStringLiteral("SELECT * FROM PRODUCT_MATERIAL ORDER BY NAME"));
    MasterDataFixture::DialogDriver driver([&](TkivPropertiesDialog &d) {
        auto &material = dynamic_cast<TfrmProductMaterialProperties &>(d);
        // typeBoxes is in on-screen order, so index 12 is dbTYPE1015 and index 13 is Veneer.
        ASSERT_EQ(material.typeBoxes.size(), 15u);
        EXPECT_EQ(material.typeBoxes[13]->text(), QStringLiteral("Veneer"));
        EXPECT_TRUE(material.typeBoxes[13]->isChecked());
        EXPECT_EQ(material.typeBoxes[12]->objectName(), QStringLiteral("dbTYPE1015")) << "Core & Post before Veneer";
        EXPECT_EQ(material.typeBoxes[12]->text(), QStringLiteral("Core && Post")) << "shown with its ampersand";
        // typeBoxes[0] is dbTYPE1001; clicking it sets that flag.
        QTest::mouseClick(material.typeBoxes[0], Qt::LeftButton, {},
                          QPoint(material.typeBoxes[0]->width() - 8, material.typeBoxes[0]->height() / 2));
        EXPECT_TRUE(material.typeBoxes[0]->isChecked());
        MasterDataFixture::pressOK(d);
    });
    EXPECT_TRUE(ShowProductMaterialProperties(frame.qr, State::Edit));
    QStringList flags;
    for (int i = 1000; i <= 1020; ++i)
        flags.append(c.scalar(QStringLiteral("SELECT TYPE%1 FROM PRODUCT_MATERIAL WHERE ID = 1").arg(i)).toString());
    // Trace: only position 1 (TYPE1001, just clicked) and position 13 (TYPE1013, already set) read
    // 1; every null flag and every column without a box reads back 0.
    EXPECT_EQ(flags.join(QString()), QStringLiteral("010000000000010000000")) << "TYPE1000 ... TYPE1020";
}

TEST(AppointmentDialog, DurationIsCopiedAndANullOneShowsZero)
{
    RecordingMessages messages;
    fb::Connection &c = MasterDataFixture::database().connection();
    c.execute(QStringLiteral("DELETE FROM APP_RSN"));
    c.execute(QStringLiteral("INSERT INTO APP_RSN (ID, NAME, \"ACTIVE\") VALUES (1, 'Exam', 1)"));
    MasterDataFixture::FrameQuery frame(c, QStringLiteral("SELECT * FROM APP_RSN ORDER BY NAME"));
    MasterDataFixture::DialogDriver driver([&](TkivPropertiesDialog &d) {
        auto &reason = dynamic_cast<TfrmAPP_RSNProperties &>(d);
        // The null DURATION is shown as 0.
        EXPECT_EQ(reason.dbDuration->value(), 0);
        reason.dbDuration->setValue(45);
        EXPECT_TRUE(frame.qr.field(QStringLiteral("DURATION")).isNull()) << "copied only on OK";
        MasterDataFixture::pressOK(d);
    });
    EXPECT_TRUE(ShowAPP_RSNProperties(frame.qr, State::Edit));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT DURATION FROM APP_RSN WHERE ID = 1")).toInt(), 45);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT \"VERSION\" FROM APP_RSN WHERE ID = 1")).toInt(), 2) << "raised by the database";
}

TEST(AppointmentDialog, DurationTakesTheWholeSmallintRangeAndNoMore)
{
    RecordingMessages messages;
    fb::Connection &c = MasterDataFixture::database().connection();
    c.execute(QStringLiteral("DELETE FROM APP_RSN"));
    c.execute(QStringLiteral("INSERT INTO APP_RSN (ID, NAME, \"ACTIVE\", DURATION) VALUES (1, 'Long', 1, 10)"));
    MasterDataFixture::FrameQuery frame(c, QStringLiteral("SELECT * FROM APP_RSN ORDER BY NAME"));
    // Selects and deletes the current text, then types, so each call starts from an empty box.
    auto typeDuration = [](QSpinBox *spin, const QString &text) {
        spin->selectAll();
        QTest::keyClick(spin, Qt::Key_Delete);
        QTest::keyClicks(spin, text);
    };
    MasterDataFixture::DialogDriver driver([&](TkivPropertiesDialog &d) {
        QSpinBox *duration = dynamic_cast<TfrmAPP_RSNProperties &>(d).dbDuration;
        typeDuration(duration, QStringLiteral("32768"));
        EXPECT_EQ(duration->text().toStdString(), "3276") << "the last digit is refused";
        typeDuration(duration, QStringLiteral("-5"));
        EXPECT_EQ(duration->text().toStdString(), "5") << "no sign";
        typeDuration(duration, QStringLiteral("32767"));
        EXPECT_EQ(duration->value(), 32767);
        MasterDataFixture::pressOK(d);
    });
    EXPECT_TRUE(ShowAPP_RSNProperties(frame.qr, State::Edit));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT DURATION FROM APP_RSN WHERE ID = 1")).toInt(), 32767);
}

TEST(AppointmentDialog, AnInactiveReasonKeepsColourDurationAndUrgent)
{
    RecordingMessages messages;
    fb::Connection &c = MasterDataFixture::database().connection();
    c.execute(QStringLiteral("DELETE FROM APP_RSN"));
    c.execute(QStringLiteral("INSERT INTO APP_RSN (ID, NAME, \"ACTIVE\", DURATION, COLOR, URGENT) "
                             "VALUES (1, 'Pain', 1, 20, 255, 0)"));
    MasterDataFixture::FrameQuery frame(c, QStringLiteral("SELECT * FROM APP_RSN ORDER BY NAME"));
    MasterDataFixture::DialogDriver driver(
        [&](TkivPropertiesDialog &d) {
            auto &reason = dynamic_cast<TfrmAPP_RSNProperties &>(d);
            // Duration, urgent and colour are all changed before the reason is made inactive.
            reason.dbDuration->setValue(35);
            QTest::mouseClick(reason.dbUrgent, Qt::LeftButton, {},
                              QPoint(reason.dbUrgent->width() - 8, reason.dbUrgent->height() / 2));
            QTest::mouseClick(reason.dbColor, Qt::LeftButton);
            QTest::mouseClick(d.dbActive, Qt::LeftButton, {}, QPoint(d.dbActive->width() - 8, d.dbActive->height() / 2));
            // Inactive greys these controls, yet the values set above are still saved.
            EXPECT_FALSE(reason.dbDuration->isEnabled());
            EXPECT_FALSE(reason.dbUrgent->isEnabled());
            EXPECT_FALSE(reason.dbColor->isEnabled());
            MasterDataFixture::pressOK(d);
        },
        [](QDialog &dialog) {
            acceptColor(dialog, QColor(0, 128, 0));
            return int(QDialog::Accepted);
        });
    EXPECT_TRUE(ShowAPP_RSNProperties(frame.qr, State::Edit));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT \"ACTIVE\" || ':' || DURATION || ':' || COLOR || ':' || URGENT "
                                      "FROM APP_RSN WHERE ID = 1"))
                  .toString(),
              QStringLiteral("0:35:32768:1"));
}

} // namespace

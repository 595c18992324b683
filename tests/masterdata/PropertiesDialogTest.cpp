#include "MasterDataFixture.h"

#include "components/dbcontrols/DBControls.h"
#include "fbclient/Error.h"
#include "masterdata/ProductCategoryProperties.h"
#include "platform/Action.h"

#include <QPushButton>

using dataset::State;

namespace {

// What sets one master table's dialog apart.
struct DialogCase
{
    const char *table;
    std::function<bool(dataset::Query &, State)> show;
    qint64 generatorStart;
    QVariantMap insertDefaults;           // besides ID and ACTIVE = 1
    QStringList followActive;             // object names of controls enabled only while active
    QStringList alwaysEnabled;            // object names of controls that ignore Active
};

std::ostream &operator<<(std::ostream &out, const DialogCase &c)
{
    return out << c.table;
}

class PropertiesDialogTest : public ::testing::TestWithParam<DialogCase>, public MasterDataFixture
{
protected:
    void SetUp() override
    {
        fb::Connection &c = database().connection();
        c.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(GetParam().table)));
        frame = std::make_unique<FrameQuery>(c, QStringLiteral("SELECT * FROM %1 ORDER BY NAME").arg(QLatin1String(GetParam().table)));
    }

    bool show(State mode) { return GetParam().show(frame->qr, mode); }

    QVariant stored(const QString &column, const QString &name)
    {
        return observer->scalar(QStringLiteral("SELECT %1 FROM %2 WHERE NAME = :N").arg(column, QLatin1String(GetParam().table)),
                                {{QStringLiteral("N"), name}});
    }

    // Adds a row through the dialog.
    void add(const QString &name)
    {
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
        EXPECT_EQ(frame->qr.field(QStringLiteral("NAME")).asString(), QStringLiteral("  Crowns ")) << "written as typed";
        pressOK(d);
    });
    EXPECT_TRUE(show(State::Insert));
    EXPECT_EQ(driver.shown, 1);
    EXPECT_EQ(frame->qr.state(), State::Browse);
    const QString name = QStringLiteral("  Crowns ");
    EXPECT_GT(stored(QStringLiteral("ID"), name).toLongLong(), GetParam().generatorStart);
    EXPECT_EQ(stored(QStringLiteral("\"ACTIVE\""), name).toInt(), 1);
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
        cancelledId = frame->qr.field(QStringLiteral("ID")).asLargeInt();
        typeName(d, QStringLiteral("Never"));
        pressCancel(d);
    });
    EXPECT_FALSE(show(State::Insert));
    EXPECT_GT(cancelledId, first);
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
        EXPECT_FALSE(d.ActionOK->isEnabled());
        EXPECT_FALSE(d.btnOK->isEnabled());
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
        typeName(d, QStringLiteral("GOLD"));
        pressOK(d);
        ++attempts;
        EXPECT_TRUE(d.isVisible()) << "still open";
        EXPECT_EQ(d.dbName->text(), QStringLiteral("GOLD"));
        typeName(d, QStringLiteral("Gold 2"));
        pressOK(d);
    });
    EXPECT_TRUE(show(State::Insert));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("You already have a record named: GOLD"));
    EXPECT_EQ(messages.shown[0].flags, 16);
    EXPECT_FALSE(stored(QStringLiteral("ID"), QStringLiteral("Gold 2")).isNull());
}

TEST_P(PropertiesDialogTest, ARowInUseElsewhereIsNotOpened)
{
    add(QStringLiteral("Shared"));
    FrameQuery other(*observer, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(GetParam().table)));
    other.qr.edit();
    DialogDriver driver([&](TkivPropertiesDialog &d) { pressCancel(d); });
    EXPECT_FALSE(show(State::Edit));
    EXPECT_EQ(driver.shown, 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Unable to edit, record in use")});
    EXPECT_EQ(messages.shown[0].flags, -1) << "the plain message dialog";
    other.qr.cancel();

    // Once free, editing works, and both a post and a cancel release the lock.
    DialogDriver edit([&](TkivPropertiesDialog &d) {
        EXPECT_THROW(other.qr.edit(), fb::Error) << "locked while the dialog is open";
        typeName(d, QStringLiteral("Shared 2"));
        pressOK(d);
    });
    EXPECT_TRUE(show(State::Edit));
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
        QTest::mouseClick(d.dbActive, Qt::LeftButton, {}, QPoint(d.dbActive->width() - 8, d.dbActive->height() / 2));
        EXPECT_FALSE(d.dbActive->isChecked());
        for (const QString &name : GetParam().followActive) {
            QWidget *control = d.findChild<QWidget *>(name);
            ASSERT_NE(control, nullptr) << name.toStdString();
            EXPECT_FALSE(control->isEnabled()) << name.toStdString();
        }
        for (const QString &name : GetParam().alwaysEnabled)
            EXPECT_TRUE(d.findChild<QWidget *>(name)->isEnabled()) << name.toStdString();
        EXPECT_EQ(d.dbName->text(), QStringLiteral("Retired"));
        pressOK(d);
    });
    EXPECT_TRUE(show(State::Edit));
    EXPECT_EQ(stored(QStringLiteral("\"ACTIVE\""), QStringLiteral("Retired")).toInt(), 0);
}

TEST_P(PropertiesDialogTest, OnlyEditOrInsertOpens)
{
    try {
        show(State::Browse);
        FAIL() << "opened in browse mode";
    } catch (const std::logic_error &e) {
        EXPECT_NE(std::string(e.what()).find("Properties"), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tables, PropertiesDialogTest,
    ::testing::Values(DialogCase{"PRODUCT_CATEGORY", ShowProductCategoryProperties, 10000, {}, {"dbName"}, {}}));

} // namespace

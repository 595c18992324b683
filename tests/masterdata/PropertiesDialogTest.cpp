#include "MasterDataFixture.h"

#include "components/dbcontrols/DBControls.h"
#include "fbclient/Error.h"
#include "components/combobox/ColorSelector.h"
#include "components/combobox/DBComboBox.h"
#include "masterdata/APP_RSNProperties.h"
#include "masterdata/ProductCategoryProperties.h"
#include "masterdata/ProductMaterialProperties.h"
#include "masterdata/SchemeProperties.h"

#include <QColorDialog>
#include <QSpinBox>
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

QStringList materialBoxes()
{
    QStringList names;
    for (int i = 1001; i <= 1015; ++i)
        names.append(QStringLiteral("dbTYPE%1").arg(i));
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    Tables, PropertiesDialogTest,
    ::testing::Values(
        DialogCase{"SCHEME", ShowSchemeProperties, 10000, {{"IMAGE", 0}, {"COLOR", 255}}, {"dbName", "dbImage", "dbColor"}, {}},
        DialogCase{"PRODUCT_MATERIAL", ShowProductMaterialProperties, 10000,
                   {{"COLOR", 255}, {"TYPE1000", 0}, {"TYPE1013", 0}, {"TYPE1020", 0}}, {"dbName", "dbColor"},
                   materialBoxes()},
        DialogCase{"PRODUCT_CATEGORY", ShowProductCategoryProperties, 10000, {}, {"dbName"}, {}},
        DialogCase{"APP_RSN", ShowAPP_RSNProperties, 100000,
                   {{"IMAGE", 0}, {"COLOR", 255}, {"URGENT", 0}, {"DURATION", 0}, {"VERSION", 1}},
                   {"dbName", "dbColor", "dbDuration", "dbUrgent"}, {}}),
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
            EXPECT_EQ(scheme.dbImage->ItemsEx().Count(), 493);
            EXPECT_EQ(scheme.dbImage->ItemIndex(), 0) << "a new scheme shows picture 0";
            EXPECT_EQ(scheme.dbColor->Color(), 255);
            MasterDataFixture::typeName(d, QStringLiteral("Denplan"));
            scheme.dbImage->setFocus();
            QTest::keyClick(scheme.dbImage, Qt::Key_End);
            EXPECT_EQ(frame.qr.field(QStringLiteral("IMAGE")).asInteger(), 492) << "written at once";
            QTest::mouseClick(scheme.dbColor, Qt::LeftButton);
            EXPECT_EQ(scheme.dbColor->Color(), 0xFF0000) << "blue, as the database keeps it";
            EXPECT_EQ(frame.qr.field(QStringLiteral("COLOR")).asInteger(), 255) << "copied only on OK";
            MasterDataFixture::pressOK(d);
        },
        [](QDialog &dialog) {
            acceptColor(dialog, QColor(0, 0, 255));
            return int(QDialog::Accepted);
        });
    EXPECT_TRUE(ShowSchemeProperties(frame.qr, State::Insert));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT IMAGE || ':' || COLOR FROM SCHEME")).toString(), QStringLiteral("492:16711680"));
}

TEST(MaterialDialog, NullFlagsBecomeZeroAndTheBoxesWriteTheirFlags)
{
    RecordingMessages messages;
    fb::Connection &c = MasterDataFixture::database().connection();
    c.execute(QStringLiteral("DELETE FROM PRODUCT_MATERIAL"));
    c.execute(QStringLiteral("INSERT INTO PRODUCT_MATERIAL (ID, NAME, \"ACTIVE\", TYPE1013) VALUES (1, 'Porcelain', 1, 1)"));
    MasterDataFixture::FrameQuery frame(c, QStringLiteral("SELECT * FROM PRODUCT_MATERIAL ORDER BY NAME"));
    MasterDataFixture::DialogDriver driver([&](TkivPropertiesDialog &d) {
        auto &material = dynamic_cast<TfrmProductMaterialProperties &>(d);
        ASSERT_EQ(material.typeBoxes.size(), 15u);
        EXPECT_EQ(material.typeBoxes[13]->text(), QStringLiteral("Veneer"));
        EXPECT_TRUE(material.typeBoxes[13]->isChecked());
        EXPECT_EQ(material.typeBoxes[12]->objectName(), QStringLiteral("dbTYPE1015")) << "Core & Post before Veneer";
        EXPECT_EQ(material.typeBoxes[12]->text(), QStringLiteral("Core && Post")) << "shown with its ampersand";
        QTest::mouseClick(material.typeBoxes[0], Qt::LeftButton, {},
                          QPoint(material.typeBoxes[0]->width() - 8, material.typeBoxes[0]->height() / 2));
        EXPECT_TRUE(material.typeBoxes[0]->isChecked());
        MasterDataFixture::pressOK(d);
    });
    EXPECT_TRUE(ShowProductMaterialProperties(frame.qr, State::Edit));
    QStringList flags;
    for (int i = 1000; i <= 1020; ++i)
        flags.append(c.scalar(QStringLiteral("SELECT TYPE%1 FROM PRODUCT_MATERIAL WHERE ID = 1").arg(i)).toString());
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
        EXPECT_EQ(reason.dbDuration->value(), 0);
        reason.dbDuration->setValue(45);
        EXPECT_TRUE(frame.qr.field(QStringLiteral("DURATION")).isNull()) << "copied only on OK";
        MasterDataFixture::pressOK(d);
    });
    EXPECT_TRUE(ShowAPP_RSNProperties(frame.qr, State::Edit));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT DURATION FROM APP_RSN WHERE ID = 1")).toInt(), 45);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT \"VERSION\" FROM APP_RSN WHERE ID = 1")).toInt(), 2) << "raised by the database";
}

} // namespace

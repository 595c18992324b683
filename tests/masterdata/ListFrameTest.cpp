#include "MasterDataFixture.h"

#include "components/ImageList.h"
#include "components/grid/DBGrid.h"
#include "masterdata/APP_RSN.h"
#include "masterdata/ProductCategory.h"
#include "masterdata/ProductMaterial.h"
#include "masterdata/Scheme.h"

#include <QImage>
#include <QPainter>

namespace {

struct FrameCase
{
    const char *table;
    std::function<TkivListFrame *(QWidget *, fb::Connection &)> create;
    bool reloadsAfterDialog;
};

std::ostream &operator<<(std::ostream &out, const FrameCase &c)
{
    return out << c.table;
}

template<typename Frame>
std::function<TkivListFrame *(QWidget *, fb::Connection &)> factory()
{
    return [](QWidget *owner, fb::Connection &c) -> TkivListFrame * { return TkivFrame::Create<Frame>(owner, c); };
}

class ListFrameTest : public ::testing::TestWithParam<FrameCase>, public MasterDataFixture
{
protected:
    void SetUp() override
    {
        fb::Connection &c = database().connection();
        c.execute(QStringLiteral("DELETE FROM %1").arg(table()));
        window.resize(640, 400);
        frame = GetParam().create(&window, c);
        frame->resize(620, 380);
        window.show();
    }

    QString table() const { return QLatin1String(GetParam().table); }
    void insert(int id, const QString &name, const QVariant &active = 1)
    {
        observer->execute(QStringLiteral("INSERT INTO %1 (ID, NAME, \"ACTIVE\") VALUES (:ID, :N, :A)").arg(table()),
                          {{QStringLiteral("ID"), id}, {QStringLiteral("N"), name}, {QStringLiteral("A"), active}});
    }
    QStringList names()
    {
        QStringList result;
        for (int i = 0; i < frame->qr->recordCount(); ++i)
            result.append(frame->qr->value(i, frame->qr->field(QStringLiteral("NAME")).index()).toString());
        return result;
    }

    RecordingMessages messages;
    QWidget window;
    TkivListFrame *frame = nullptr;
    std::unique_ptr<fb::Connection> observer = database().attach();
};

TEST_P(ListFrameTest, NothingIsReadBeforeTheFirstLoad)
{
    EXPECT_FALSE(frame->qr->isOpen());
    EXPECT_FALSE(frame->tr->isActive());
    frame->Load();
    EXPECT_TRUE(frame->tr->isActive());
    EXPECT_TRUE(frame->qr->isOpen());
}

TEST_P(ListFrameTest, AnEmptyListOffersNewButNotEdit)
{
    frame->Load();
    EXPECT_TRUE(frame->qr->isEmpty());
    frame->ActionList->updateAll();
    EXPECT_FALSE(frame->ActionEdit->isEnabled());
    EXPECT_TRUE(frame->ActionNew->isEnabled());
    DialogDriver driver([](TkivPropertiesDialog &d) { pressCancel(d); });
    QTest::mouseDClick(frame->gr->viewport(), Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(driver.shown, 0) << "a double click on an empty list does nothing";
    frame->ActionNew->trigger();
    EXPECT_EQ(driver.shown, 1);
}

TEST_P(ListFrameTest, LoadShowsWhatOthersCommittedAndKeepsTheCurrentRow)
{
    insert(1, QStringLiteral("Bravo"));
    frame->Load();
    insert(2, QStringLiteral("Alpha"));
    frame->Load();
    EXPECT_EQ(names(), QStringList({QStringLiteral("Alpha"), QStringLiteral("Bravo")}));
    EXPECT_EQ(frame->qr->field(QStringLiteral("NAME")).asString(), QStringLiteral("Bravo"));
}

TEST_P(ListFrameTest, NewRowsAreListedInOrderOnlyWhereTheFrameReloads)
{
    insert(1, QStringLiteral("Middle"));
    frame->Load();
    DialogDriver driver([](TkivPropertiesDialog &d) {
        typeName(d, QStringLiteral("Aardvark"));
        pressOK(d);
    });
    frame->ActionNew->trigger();
    EXPECT_EQ(driver.shown, 1);
    if (GetParam().reloadsAfterDialog)
        EXPECT_EQ(names(), QStringList({QStringLiteral("Aardvark"), QStringLiteral("Middle")}));
    else
        EXPECT_EQ(names(), QStringList({QStringLiteral("Middle"), QStringLiteral("Aardvark")})) << "where it was inserted";
    frame->Load();
    EXPECT_EQ(names(), QStringList({QStringLiteral("Aardvark"), QStringLiteral("Middle")}));
}

TEST_P(ListFrameTest, DoubleClickEditsTheCurrentRowAndAPostCommits)
{
    insert(1, QStringLiteral("Old name"));
    frame->Load();
    DialogDriver driver([](TkivPropertiesDialog &d) {
        typeName(d, QStringLiteral("New name"));
        pressOK(d);
    });
    QTest::mouseDClick(frame->gr->viewport(), Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(driver.shown, 1);
    EXPECT_TRUE(frame->tr->isActive()) << "committed with commit-retaining";
    EXPECT_EQ(observer->scalar(QStringLiteral("SELECT NAME FROM %1 WHERE ID = 1").arg(table())).toString(),
              QStringLiteral("New name"));
}

TEST_P(ListFrameTest, ARowInUseElsewhereShowsTheMessageAndNoDialog)
{
    insert(1, QStringLiteral("Busy"));
    frame->Load();
    FrameQuery other(*observer, QStringLiteral("SELECT * FROM %1").arg(table()));
    other.qr.edit();
    insert(2, QStringLiteral("Arrived meanwhile"));
    DialogDriver driver([](TkivPropertiesDialog &d) { pressCancel(d); });
    frame->ActionEdit->trigger();
    EXPECT_EQ(driver.shown, 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Unable to edit, record in use")});
    EXPECT_EQ(frame->qr->recordCount(), GetParam().reloadsAfterDialog ? 2 : 1);
    other.qr.cancel();
}

TEST_P(ListFrameTest, CtrlDeleteRemovesNothing)
{
    insert(1, QStringLiteral("Kept"));
    frame->Load();
    frame->gr->setFocus();
    QTest::keyClick(frame->gr, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(frame->qr->recordCount(), 1);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_P(ListFrameTest, ANullActiveDrawsTheInactiveIcon)
{
    insert(1, QStringLiteral("Unknown"), QVariant());
    frame->Load();
    auto render = [&](auto draw) {
        QImage image(22, 22, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        draw(painter);
        return image;
    };
    const QImage drawn = render([&](QPainter &p) { frame->grDrawColumnCell(p, QRect(0, 0, 22, 22), 0); });
    const QImage inactive = render([](QPainter &p) { ImageList::shared().draw(p, 3, 3, 421); });
    const QImage active = render([](QPainter &p) { ImageList::shared().draw(p, 3, 3, 420); });
    EXPECT_EQ(drawn, inactive);
    EXPECT_NE(drawn, active);
}

INSTANTIATE_TEST_SUITE_P(Frames, ListFrameTest,
                         ::testing::Values(FrameCase{"SCHEME", factory<TfrmScheme>(), true},
                                           FrameCase{"PRODUCT_MATERIAL", factory<TfrmProductMaterial>(), true},
                                           FrameCase{"PRODUCT_CATEGORY", factory<TfrmProductCategory>(), false},
                                           FrameCase{"APP_RSN", factory<TfrmAPP_RSN>(), true}),
                         [](const ::testing::TestParamInfo<FrameCase> &info) { return std::string(info.param.table); });

TEST(SchemeFrame, GridColumnsAndTheStretchColumn)
{
    QWidget window;
    TfrmScheme *frame = TkivFrame::Create<TfrmScheme>(&window, MasterDataFixture::database().connection());
    frame->resize(600, 300);
    window.resize(600, 300);
    window.show();
    frame->Load();
    ASSERT_EQ(frame->gr->Columns().Count(), 4);
    EXPECT_EQ(frame->gr->StretchColumn(), 1);
    // Everything the other three columns and the lines leave.
    EXPECT_EQ(frame->gr->Columns()[1].Width(), frame->gr->ClientWidth() - 3 * 22 - 3 - 1);
}

} // namespace

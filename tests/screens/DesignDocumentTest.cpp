#include "screens/DesignDocument.h"
#include "screens/DesignProperties.h"

#include <gtest/gtest.h>

#include <functional>

using namespace screens;

namespace {

ScreenControl control(int type, int left, int top, int fieldId, const QString &caption = QString())
{
    ScreenControl c;
    c.type = type;
    c.left = left;
    c.top = top;
    c.fieldId = fieldId;
    c.caption = caption;
    return c;
}

// A saved two-page screen: three controls on page 0, one on page 1.
Screen twoPageScreen()
{
    Screen s;
    s.id = 7;
    s.version = 4;
    s.name = QStringLiteral("Perio");
    s.pages = {QStringLiteral("Chart"), QStringLiteral("Notes")};
    s.width = 500;
    s.height = 400;
    ScreenControl a = control(Edit, 144, 8, 1, QStringLiteral("Tooth"));
    a.id = 11;
    ScreenControl b = control(ComboBox, 144, 40, 2, QStringLiteral("Depth"));
    b.id = 12;
    b.items = {QStringLiteral("1 mm"), QStringLiteral("2 mm")};
    b.tabOrder = 1;
    ScreenControl c = control(Label, 8, 80, 0, QStringLiteral("Bleeding"));
    c.id = 13;
    c.tabOrder = 2;
    ScreenControl d = control(Memo, 144, 8, 3, QStringLiteral("Notes"));
    d.id = 14;
    d.page = 1;
    s.controls = {a, b, c, d};
    return s;
}

std::vector<QString> definitions(const DesignDocument &document)
{
    std::vector<QString> out;
    const Screen s = screenOf(document.design(), Screen());
    out.push_back(s.name);
    out.push_back(writeScreenDefinition(ScreenLayout{s.width, s.height, s.pages}));
    for (const ScreenControl &c : s.controls)
        out.push_back(writeControlDefinition(c));
    return out;
}

} // namespace

TEST(DesignDocumentTest, EveryChangeIsOneStepThatUndoAndRedoRestoreExactly)
{
    DesignProperties bold;
    const std::vector<std::pair<const char *, std::function<void(DesignDocument &)>>> changes = {
        {"add", [](DesignDocument &d) { d.addControl(control(CheckBox, 8, 8, 5, QStringLiteral("CheckBox"))); }},
        {"delete", [](DesignDocument &d) { d.removeControls({1}); }},
        {"move", [](DesignDocument &d) { d.setGeometries({{2, QRect(200, 48, 144, 21)}}, QStringLiteral("Move")); }},
        {"properties",
         [](DesignDocument &d) {
             DesignProperties p = propertiesOf(d.find(2)->control, d.controlCount(0));
             p.title = QStringLiteral("Pocket depth");
             p.bold = true;
             p.items << QStringLiteral("3 mm");
             p.tabOrder = 0;
             d.setControlProperties(2, p);
         }},
        {"title", [](DesignDocument &d) { d.setTitle(QStringLiteral("Perio 2")); }},
        {"page caption", [](DesignDocument &d) { d.setPageCaption(1, QStringLiteral("Remarks")); }},
        {"form size", [](DesignDocument &d) { d.setFormSize(560, 420); }},
        {"add page", [](DesignDocument &d) { d.addPage(); }},
        {"delete page", [](DesignDocument &d) { d.deletePage(); }},
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        DesignDocument document;
        document.load(designOf(twoPageScreen(), 33, 24));
        const Design before = document.design();
        const std::vector<QString> storedBefore = definitions(document);
        ASSERT_FALSE(document.dirty());

        change(document);
        ASSERT_EQ(document.undoStack().count(), 1);
        EXPECT_TRUE(document.dirty());
        const Design after = document.design();
        const std::vector<QString> storedAfter = definitions(document);
        EXPECT_NE(storedAfter, storedBefore);

        document.undoStack().undo();
        EXPECT_EQ(document.design(), before);
        EXPECT_EQ(definitions(document), storedBefore);
        EXPECT_FALSE(document.dirty()); // back at the saved state

        document.undoStack().redo();
        EXPECT_EQ(document.design(), after);
        EXPECT_EQ(definitions(document), storedAfter);
    }
}

TEST(DesignDocumentTest, ChangesThatChangeNothingAreNotRecorded)
{
    DesignDocument document;
    document.load(designOf(twoPageScreen(), 33, 24));
    document.setTitle(QStringLiteral("Perio"));
    document.setGeometries({{1, QRect(144, 8, 144, 21)}}, QStringLiteral("Move"));
    document.setCurrentPage(1); // looking at another page is not a change
    EXPECT_EQ(document.undoStack().count(), 0);
    EXPECT_FALSE(document.dirty());
}

TEST(DesignDocumentTest, SavingMakesTheCurrentStateClean)
{
    DesignDocument document;
    document.load(designOf(twoPageScreen(), 33, 24));
    document.setTitle(QStringLiteral("A"));
    document.markSaved();
    EXPECT_FALSE(document.dirty());
    document.undoStack().undo();
    EXPECT_TRUE(document.dirty());
}

TEST(DesignDocumentTest, TabOrdersStayZeroToCountPerSurface)
{
    DesignDocument document;
    document.load(designOf(twoPageScreen(), 33, 24));
    const int key = document.addControl(control(DateEdit, 8, 8, 9));
    EXPECT_EQ(document.find(key)->control.tabOrder, 3); // last on page 0
    EXPECT_EQ(document.find(key)->control.page, 0);

    DesignProperties p = propertiesOf(document.find(key)->control, document.controlCount(0));
    p.tabOrder = 1;
    document.setControlProperties(key, p);
    auto order = [&](int k) { return document.find(k)->control.tabOrder; };
    EXPECT_EQ((std::vector<int>{order(1), order(key), order(2), order(3)}), (std::vector<int>{0, 1, 2, 3}));

    document.removeControls({1});
    EXPECT_EQ((std::vector<int>{order(key), order(2), order(3)}), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(order(4), 0); // the other page is untouched
}

TEST(DesignDocumentTest, AddPageTakesTheSmallestFreeCaptionUpToTen)
{
    EXPECT_EQ(freePageCaption({QStringLiteral("Page 1"), QStringLiteral("page 3")}), QStringLiteral("Page 2"));
    EXPECT_EQ(freePageCaption({QStringLiteral("Page 1"), QStringLiteral("page 3"), QStringLiteral("Page 2")}),
              QStringLiteral("Page 4"));

    Screen single;
    single.name = QStringLiteral("Single");
    single.controls = {control(Edit, 72, 80, 1)};
    DesignDocument document;
    document.load(designOf(single, 33, 24));
    document.addPage();
    EXPECT_EQ(document.design().pages, (QStringList{QStringLiteral("Page 1"), QStringLiteral("Page 2")}));
    EXPECT_EQ(document.design().currentPage, 1);
    EXPECT_EQ(document.design().controls[0].control.page, 0); // the design became the first page
    while (document.canAddPage())
        document.addPage();
    EXPECT_EQ(document.design().pages.size(), MaxPages);
    EXPECT_EQ(document.design().pages.last(), QStringLiteral("Page 10"));
}

TEST(DesignDocumentTest, DeletePageActivatesThePreviousOneAndTheLastBecomesTheSurface)
{
    DesignDocument document;
    Screen three = twoPageScreen();
    three.pages.append(QStringLiteral("Extra"));
    document.load(designOf(three, 33, 24));

    document.setCurrentPage(0);
    document.deletePage(); // the first page: wraps round to the last
    EXPECT_EQ(document.design().pages, (QStringList{QStringLiteral("Notes"), QStringLiteral("Extra")}));
    EXPECT_EQ(document.design().currentPage, 1);
    ASSERT_EQ(document.design().controls.size(), 1u);
    EXPECT_EQ(document.design().controls[0].control.page, 0); // the memo moved down with its page

    document.deletePage(); // "Extra": one page is left and becomes the single surface
    EXPECT_TRUE(document.design().pages.isEmpty());
    ASSERT_EQ(document.design().controls.size(), 1u);
    EXPECT_EQ(document.design().controls[0].control.left, 144);
    EXPECT_FALSE(document.canDeletePage());
}

TEST(DesignDocumentTest, ASavedDesignKeepsIdsAndListsControlsPageByPage)
{
    DesignDocument document;
    Screen stored = twoPageScreen();
    document.load(designOf(stored, 33, 24));
    document.setCurrentPage(1);
    document.addControl(control(Edit, 8, 8, 6)); // lies after the memo
    document.setCurrentPage(0);
    document.addControl(control(Edit, 8, 8, 7));
    const Screen saved = screenOf(document.design(), stored);
    std::vector<std::pair<int, int>> idAndPage;
    for (const ScreenControl &c : saved.controls)
        idAndPage.push_back({c.id, c.page});
    EXPECT_EQ(idAndPage, (std::vector<std::pair<int, int>>{{11, 0}, {12, 0}, {13, 0}, {0, 0}, {14, 1}, {0, 1}}));
    EXPECT_EQ(saved.version, 4);
    EXPECT_EQ(saved.width, 500);
}

TEST(DesignDocumentTest, TheFormSizeComesFromTheControlsWhenNotStored)
{
    Screen s;
    s.controls = {control(Edit, 72, 80, 1)};
    s.controls[0].width = 208;
    s.controls[0].height = 144;
    const Design d = designOf(s, 33, 24);
    EXPECT_EQ(d.width, 296);
    EXPECT_EQ(d.height, 275);
}

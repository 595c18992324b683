/*
 * Tests the editable screen design: a Design built from a stored Screen is loaded into
 * DesignDocument, changed through its editing methods, and checked both as a Design and as the
 * definition text it would be stored as. Each edit must push exactly one undo entry, undo and redo
 * must restore both forms exactly, and dirty() must follow the point set by load or markSaved.
 * Other tests cover tab orders kept gap-free per page, page captions and page deletion, where
 * pasted controls land, duplication, and tab order set by clicks. Every test loads before editing,
 * since load sets the state that the undo stack and the clean point start from.
 */
#include "screens/DesignDocument.h"
#include "screens/DesignProperties.h"

#include <gtest/gtest.h>

#include <functional>

using namespace screens;

namespace {

// Sets only type, position, field and caption; every other member keeps its ScreenControl default,
// so the control has no stored id and lies on page 0 unless the caller changes that.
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
    // Once loaded, these four become keys 1 to 4 in this order, which every test below relies on:
    // key 2 is the combo box and key 4 is the memo on page 1. The memo shares the edit's 144,8 but
    // lies on the other page.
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

// Rebuilds a Screen from the current Design against an empty base and lists its name, its screen
// definition text and one definition per control. Comparing these lists checks what would be
// stored, not only the in-memory Design.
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
             // propertiesOf is given the number of controls on page 0. Setting tabOrder 0 here
             // moves the combo box (key 2) ahead of key 1 in the same step as the caption, bold
             // and item changes.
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
        {"delete several", [](DesignDocument &d) { d.removeControls({1, 3}); }},
        {"align", [](DesignDocument &d) { d.applyLayoutTool(LayoutTool::AlignLeft, {3, 1, 2}); }},
        {"nudge", [](DesignDocument &d) { d.moveControls({1, 2}, 0, 8); }},
        {"nudge size", [](DesignDocument &d) { d.resizeControls({1, 2}, -1, 0, QSize(20, 20)); }},
        {"paste", [](DesignDocument &d) { d.pasteControls({control(Edit, 8, 8, 1), control(Label, 8, 40, 0)}); }},
        {"duplicate", [](DesignDocument &d) { d.duplicateControls({2, 3}); }},
        {"tab order", [](DesignDocument &d) { d.setTabOrderSequence({3, 1}); }},
    };
    for (const auto &[name, change] : changes) {
        SCOPED_TRACE(name);
        DesignDocument document;
        // A fresh document for each case, so every change starts from the same clean state with an
        // empty undo stack.
        document.load(designOf(twoPageScreen(), 33, 24));
        const Design before = document.design();
        const std::vector<QString> storedBefore = definitions(document);
        ASSERT_FALSE(document.dirty());

        change(document);
        // Exactly one entry, so compound edits such as deleting several controls, aligning or
        // pasting must be grouped into a single step.
        ASSERT_EQ(document.undoStack().count(), 1);
        EXPECT_TRUE(document.dirty());
        const Design after = document.design();
        const std::vector<QString> storedAfter = definitions(document);
        // The stored text must differ as well: the title change shows only in the name, and the
        // form size shows only in the screen definition.
        EXPECT_NE(storedAfter, storedBefore);

        document.undoStack().undo();
        // Undo must give back a Design equal member for member, not just one that looks the same.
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
    // The name is already Perio, and the rect below is control 1's present place and default size,
    // so neither call alters the design.
    document.setTitle(QStringLiteral("Perio"));
    document.setGeometries({{1, QRect(144, 8, 144, 21)}}, QStringLiteral("Move"));
    document.setCurrentPage(1); // looking at another page is not a change
    EXPECT_EQ(document.undoStack().count(), 0);
    // Because nothing was recorded, the document also stays clean.
    EXPECT_FALSE(document.dirty());
}

TEST(DesignDocumentTest, SavingMakesTheCurrentStateClean)
{
    DesignDocument document;
    document.load(designOf(twoPageScreen(), 33, 24));
    document.setTitle(QStringLiteral("A"));
    document.markSaved();
    EXPECT_FALSE(document.dirty());
    // Undoing past the saved point leaves the state that markSaved recorded, so the document is
    // dirty again even though an edit was undone.
    document.undoStack().undo();
    EXPECT_TRUE(document.dirty());
}

TEST(DesignDocumentTest, TabOrdersStayZeroToCountPerSurface)
{
    DesignDocument document;
    document.load(designOf(twoPageScreen(), 33, 24));
    // A new control goes on the current page with the next free tab order: page 0 already holds
    // orders 0 to 2, so it gets 3.
    const int key = document.addControl(control(DateEdit, 8, 8, 9));
    EXPECT_EQ(document.find(key)->control.tabOrder, 3); // last on page 0
    EXPECT_EQ(document.find(key)->control.page, 0);

    DesignProperties p = propertiesOf(document.find(key)->control, document.controlCount(0));
    p.tabOrder = 1;
    // Moving it to 1 pushes keys 2 and 3 up by one, so orders 0 to 3 stay without gaps.
    document.setControlProperties(key, p);
    auto order = [&](int k) { return document.find(k)->control.tabOrder; };
    EXPECT_EQ((std::vector<int>{order(1), order(key), order(2), order(3)}), (std::vector<int>{0, 1, 2, 3}));

    // Removing key 1, which had order 0, pulls every later control on page 0 down by one.
    document.removeControls({1});
    EXPECT_EQ((std::vector<int>{order(key), order(2), order(3)}), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(order(4), 0); // the other page is untouched
}

TEST(DesignDocumentTest, AddPageTakesTheSmallestFreeCaptionUpToTen)
{
    // Captions are compared without regard to case: the lower-case page 3 still blocks Page 3, so
    // the second call skips on to Page 4.
    EXPECT_EQ(freePageCaption({QStringLiteral("Page 1"), QStringLiteral("page 3")}), QStringLiteral("Page 2"));
    EXPECT_EQ(freePageCaption({QStringLiteral("Page 1"), QStringLiteral("page 3"), QStringLiteral("Page 2")}),
              QStringLiteral("Page 4"));

    Screen single;
    single.name = QStringLiteral("Single");
    single.controls = {control(Edit, 72, 80, 1)};
    DesignDocument document;
    document.load(designOf(single, 33, 24));
    // A screen without pages is one surface. Adding a page turns it into two pages, and the new
    // one becomes current.
    document.addPage();
    EXPECT_EQ(document.design().pages, (QStringList{QStringLiteral("Page 1"), QStringLiteral("Page 2")}));
    EXPECT_EQ(document.design().currentPage, 1);
    EXPECT_EQ(document.design().controls[0].control.page, 0); // the design became the first page
    while (document.canAddPage())
        document.addPage();
    // Captions run Page 1, Page 2 and onward, so a last caption of Page 10 together with this size
    // means MaxPages is 10.
    EXPECT_EQ(document.design().pages.size(), MaxPages);
    EXPECT_EQ(document.design().pages.last(), QStringLiteral("Page 10"));
}

TEST(DesignDocumentTest, DeletePageActivatesThePreviousOneAndTheLastBecomesTheSurface)
{
    DesignDocument document;
    Screen three = twoPageScreen();
    three.pages.append(QStringLiteral("Extra"));
    // Three pages: Chart with controls 1 to 3, Notes with the memo, and Extra empty.
    document.load(designOf(three, 33, 24));

    document.setCurrentPage(0);
    document.deletePage(); // the first page: wraps round to the last
    // Deleting a page drops its controls with it, so only the memo is left.
    EXPECT_EQ(document.design().pages, (QStringList{QStringLiteral("Notes"), QStringLiteral("Extra")}));
    EXPECT_EQ(document.design().currentPage, 1);
    ASSERT_EQ(document.design().controls.size(), 1u);
    EXPECT_EQ(document.design().controls[0].control.page, 0); // the memo moved down with its page

    document.deletePage(); // "Extra": one page is left and becomes the single surface
    // When a single page is left, the page list is emptied rather than kept at one entry, and the
    // memo keeps its position.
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
    // Added on page 1 before the control on page 0 is added, yet saved after all of page 0.
    document.addControl(control(Edit, 8, 8, 6)); // lies after the memo
    document.setCurrentPage(0);
    document.addControl(control(Edit, 8, 8, 7));
    // screenOf takes the id, version and stored width from the stored screen, and new controls
    // carry id 0.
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
    // No size is stored, so the width is the edit's right edge plus 16 (72 + 208 + 16 = 296) and
    // the height is its bottom plus 8, 33 and 10 (224 + 51 = 275).
    EXPECT_EQ(d.width, 296);
    EXPECT_EQ(d.height, 275);
}

TEST(DesignDocumentTest, DeletingSeveralControlsIsOneStep)
{
    DesignDocument document;
    document.load(designOf(twoPageScreen(), 33, 24));
    // Key 99 matches no control and is ignored, so the step text counts only the two controls that
    // were removed.
    document.removeControls({1, 3, 99});
    ASSERT_EQ(document.undoStack().count(), 1);
    EXPECT_EQ(document.undoStack().text(0), QStringLiteral("Delete 2 controls"));
    // Key 2 had order 1; with key 1 gone, it becomes first.
    EXPECT_EQ(document.find(2)->control.tabOrder, 0);
}

TEST(DesignDocumentTest, PastedControlsAreNewLastInTabOrderAndStepAsideFromControlsTheyWouldCover)
{
    const struct
    {
        const char *name;
        std::vector<QPoint> at; // where the pasted controls were copied from
        int offset;             // how far they are put down and right
    } cases[] = {
        {"free place", {{300, 200}, {300, 240}}, 0},
        {"one on a control", {{300, 200}, {144, 40}}, 8},
        // 144,8 is taken, and so is 152,16 once stepped aside.
        {"twice", {{144, 8}, {144, 200}}, 16},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DesignDocument document;
        document.load(designOf(twoPageScreen(), 33, 24));
        // Keys 5 and 6 are one Edit at 152,16 on each page, one step each. markSaved keeps both
        // steps on the stack.
        document.addControl(control(Edit, 152, 16, 8));
        document.setCurrentPage(1);
        document.addControl(control(Edit, 152, 16, 8)); // another surface: not in the way
        document.setCurrentPage(0);
        document.markSaved();

        // The copied combo box still carries a stored id, another page and tab order 7; pasting
        // must reset all three.
        ScreenControl first = control(ComboBox, c.at[0].x(), c.at[0].y(), 2, QStringLiteral("Depth"));
        first.id = 12;
        first.page = 1;
        first.tabOrder = 7;
        ScreenControl label = control(Label, c.at[1].x(), c.at[1].y(), 5, QStringLiteral("Note"));
        label.tabOrder = 0;
        const QList<int> keys = document.pasteControls({first, label});

        // New keys continue after keys 1 to 6.
        ASSERT_EQ(keys, (QList<int>{7, 8}));
        ASSERT_EQ(document.undoStack().count(), 3); // the two adds, then the paste
        EXPECT_EQ(document.undoStack().text(2), QStringLiteral("Paste"));
        const ScreenControl &a = document.find(7)->control;
        const ScreenControl &b = document.find(8)->control;
        // Pasted controls land on the current page 0 after its four controls, so they get orders 4
        // and 5. The combo box keeps field 2, while the label's field 5 becomes 0. The whole group
        // shifts by one offset, in steps of 8, until no pasted control sits on a page-0 control's
        // position. In the twice case 144,8 is key 1 and 152,16 is key 5, while 160,24 is free.
        EXPECT_EQ((std::vector<int>{a.id, a.page, a.tabOrder, a.fieldId, a.left, a.top}),
                  (std::vector<int>{0, 0, 4, 2, c.at[0].x() + c.offset, c.at[0].y() + c.offset}));
        EXPECT_EQ((std::vector<int>{b.id, b.page, b.tabOrder, b.fieldId, b.left, b.top}),
                  (std::vector<int>{0, 0, 5, 0, c.at[1].x() + c.offset, c.at[1].y() + c.offset}));
        EXPECT_EQ(a.caption, QStringLiteral("Depth"));
    }
}

TEST(DesignDocumentTest, DuplicateCopiesInTabOrderKeepingFieldsAsOneStep)
{
    DesignDocument document;
    document.load(designOf(twoPageScreen(), 33, 24));
    EXPECT_EQ(document.tabOrderKeys(0), (QList<int>{1, 2, 3}));
    // Copies are made in tab order, not selection order: keys 2 and then 3 give keys 5 and then 6.
    const QList<int> copies = document.duplicateControls({3, 2});
    ASSERT_EQ(copies, (QList<int>{5, 6}));
    EXPECT_EQ(document.undoStack().count(), 1);
    EXPECT_EQ(document.undoStack().text(0), QStringLiteral("Duplicate"));
    const ScreenControl &depth = document.find(5)->control;
    EXPECT_EQ(depth.caption, QStringLiteral("Depth"));
    EXPECT_EQ(depth.fieldId, 2);
    // The copy sits 8 right and 8 down from key 2's 144,40 and keeps key 2's default 144 by 21
    // size.
    EXPECT_EQ(QRect(depth.left, depth.top, depth.width, depth.height), QRect(152, 48, 144, 21));
    // Both copies are appended to the end of page 0's tab order.
    EXPECT_EQ(document.tabOrderKeys(0), (QList<int>{1, 2, 3, 5, 6}));
    EXPECT_EQ(document.controlsOf({6, 4, 1}).size(), 3u); // page 0 first, then page 1
    EXPECT_EQ(document.controlsOf({6, 4, 1}).back().caption, QStringLiteral("Notes"));
}

TEST(DesignDocumentTest, TabOrderByClicksPutsTheClickedFirstAndASequenceIsOneStep)
{
    Screen s = twoPageScreen();
    // This becomes key 5 once loaded, fourth on page 0 with tab order 3.
    s.controls.push_back(control(Edit, 8, 120, 4, QStringLiteral("Extra")));
    s.controls.back().tabOrder = 3;
    DesignDocument document;
    document.load(designOf(s, 33, 24)); // page 0 in tab order: 1, 2, 3, 5

    const struct
    {
        // The keys in the order they were clicked; order is page 0's expected tab order, with the
        // clicked keys first and the rest keeping their previous relative order.
        QList<int> clicks;
        QList<int> order;
    } cases[] = {
        {{3}, {3, 1, 2, 5}},
        {{5, 3}, {5, 3, 1, 2}},
        {{2, 2, 1}, {2, 1, 3, 5}},       // a second click on the same control changes nothing
        {{5, 3, 2, 1}, {5, 3, 2, 1}},
        {{3, 4}, {3, 1, 2, 5}},          // the memo on page 1 is first there already
    };
    for (const auto &c : cases) {
        // Reloading starts each case with an empty undo stack, so a count of 1 means the whole
        // click sequence is one step.
        document.load(designOf(s, 33, 24));
        document.setTabOrderSequence(c.clicks);
        EXPECT_EQ(document.tabOrderKeys(0), c.order);
        EXPECT_EQ(document.undoStack().count(), 1);
    }

    // Clicks one by one: the growing sequence stays one step.
    document.load(designOf(s, 33, 24));
    const Design before = document.design();
    document.setTabOrderSequence({5});
    // The second argument continues the current sequence, so it replaces the last step instead of
    // pushing a new one.
    document.setTabOrderSequence({5, 3}, true);
    document.setTabOrderSequence({5, 3, 2}, true);
    ASSERT_EQ(document.undoStack().count(), 1);
    EXPECT_EQ(document.tabOrderKeys(0), (QList<int>{5, 3, 2, 1}));
    const Design after = document.design();
    document.undoStack().undo();
    EXPECT_EQ(document.design(), before);
    EXPECT_FALSE(document.dirty());
    document.undoStack().redo();
    EXPECT_EQ(document.design(), after);

    // A new sequence is a step of its own, and so is one after a save.
    document.setTabOrderSequence({1});
    EXPECT_EQ(document.undoStack().count(), 2);
    document.markSaved();
    document.setTabOrderSequence({1, 2}, true);
    EXPECT_EQ(document.undoStack().count(), 3);
    document.undoStack().undo();
    EXPECT_FALSE(document.dirty());
    // Undo returns to the saved order from the {1} sequence: key 1 first, then 5, 3 and 2 as they
    // stood before.
    EXPECT_EQ(document.tabOrderKeys(0), (QList<int>{1, 5, 3, 2}));
}

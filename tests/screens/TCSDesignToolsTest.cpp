// The design form's tools for several controls, on forms of their own (no
// database): selecting, the layout tools, keyboard nudges, the clipboard and
// the tab-order view. Each change is one undo step that gives back exactly
// the design before it, redo gives back the one after it, and a save's clean
// state survives the trip.

#include "RecordingMessages.h"

#include "components/resizer/SelectionTool.h"
#include "platform/Action.h"
#include "screens/DesignClipboard.h"
#include "screens/TCSDesign.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace screens;

namespace {

// Builds a control from a rectangle. A Label gets label position -1 and every other type gets 1.
// In the paste case, a fieldId of 0 goes with a control reported as not bound.
ScreenControl control(int type, QRect at, const QString &caption, int tabOrder, int fieldId = 0)
{
    ScreenControl c;
    c.type = type;
    c.caption = caption;
    c.left = at.left();
    c.top = at.top();
    c.width = at.width();
    c.height = at.height();
    c.tabOrder = tabOrder;
    c.labelPosition = type == Label ? -1 : 1;
    c.fieldId = fieldId;
    return c;
}

// Three check boxes keyed 1..3: A (the primary when selected first), B and C,
// with C before B in tab order.
Design threeControls()
{
    Design d;
    d.title = QStringLiteral("Tools");
    d.width = 400;
    d.height = 300;
    // Each control takes the key from nextKey++, so the keys follow the list order. Their tab
    // orders are 0, 2 and 1, so Tab visits A, then C, then B.
    for (ScreenControl c : {control(CheckBox, QRect(16, 16, 64, 40), QStringLiteral("A"), 0),
                            control(CheckBox, QRect(200, 72, 40, 24), QStringLiteral("B"), 2),
                            control(CheckBox, QRect(96, 136, 48, 56), QStringLiteral("C"), 1)})
        d.controls.push_back({d.nextKey++, c});
    return d;
}

// A design form shown on its own, with the fields of its screen.
struct Form
{
    // Fields and OnStatus are set before the design is loaded and activated, so both are in place
    // when the form first uses them. OnStatus captures this, so a Form must stay where it was
    // built and never be copied or moved.
    explicit Form(Design d, std::vector<ScreenField> fields = {})
    {
        design.Fields = [fields] { return fields; };
        design.OnStatus = [this](const QString &message) { status = message; };
        design.Document().load(std::move(d));
        design.show();
        design.FormActivate();
    }
    TSelectionTool *tool() const { return design.cyResizer; }
    // The centre of the control widget's geometry. Clicks are sent to the selection tool at that
    // point, so the tool and the control widgets must share one coordinate system.
    QPoint at(int key) const { return design.ControlWidget(key)->geometry().center(); }
    const Design &current() { return design.Document().design(); }
    // Reads the bounds from the document's model, not from the widget; expectWidgetsFollow
    // compares the two.
    QRect rect(int key)
    {
        const ScreenControl &c = design.Document().find(key)->control;
        return QRect(c.left, c.top, c.width, c.height);
    }
    void click(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseClick(tool(), Qt::LeftButton, modifiers, at(key));
    }
    // The point (300, 250) lies inside the 400 by 300 design but outside A (16..80, 16..56), B
    // (200..240, 72..96) and C (96..144, 136..192).
    void clickEmpty() { QTest::mouseClick(tool(), Qt::LeftButton, {}, QPoint(300, 250)); }
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(tool(), Qt::Key(key), modifiers); }

    TfrmTCSDesign design;
    QString status;
};

// Builds every event itself so that the moves report the left button as held, as in a real drag.
// The move to the midpoint gives the tool a motion before the end point.
void drag(QWidget *tool, QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The local point is also mapped to global coordinates, so the event carries both.
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), tool->mapToGlobal(QPointF(at)), button, buttons, modifiers);
        QCoreApplication::sendEvent(tool, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// `change` made one undo step from `before`; undo and redo give back both
// designs exactly, and a save in between stays the clean state.
void expectOneStep(Form &form, const Design &before, const std::function<void()> &change)
{
    // The step count is read before change runs; a change that pushes no command, or pushes two,
    // fails the assert.
    QUndoStack &undo = form.design.Document().undoStack();
    const int steps = undo.count();
    change();
    ASSERT_EQ(undo.count(), steps + 1);
    const Design after = form.current();
    EXPECT_NE(after, before);
    undo.undo();
    EXPECT_EQ(form.current(), before);
    undo.redo();
    EXPECT_EQ(form.current(), after);
    // After the redo, markSaved makes the after design the clean state. Undo must then report
    // dirty, and redo must report clean again.
    form.design.Document().markSaved();
    undo.undo();
    EXPECT_TRUE(form.design.Dirty());
    undo.redo();
    EXPECT_FALSE(form.design.Dirty());
}

// The widgets show the design's bounds.
void expectWidgetsFollow(Form &form)
{
    // The caption is streamed into the failure message so that a mismatch names its control.
    for (const DesignControl &c : form.current().controls)
        EXPECT_EQ(form.design.ControlWidget(c.key)->geometry(), form.rect(c.key)) << c.control.caption.toStdString();
}

} // namespace

TEST(TCSDesignTools, ClicksBandsCtrlAAndTabSelectAndDeleteTakesTheSelectionInOneStep)
{
    Form form(threeControls());
    // The cases run in order on one form, and each starts from the selection the previous one
    // left.
    struct Case
    {
        const char *what;
        std::function<void(Form &)> act;
        QList<int> selected; // the primary first
    };
    // The band runs from (300, 8) to (60, 80), so it spans x 60..300 and y 8..80. It meets A in x
    // 60..80 and B in y 72..80, but not C, which starts at y 136. Select All keeps the current
    // primary B first and then adds the others by key.
    const Case cases[] = {
        {"click", [](Form &f) { f.click(1); }, {1}},
        {"Shift+click adds", [](Form &f) { f.click(2, Qt::ShiftModifier); }, {1, 2}},
        {"Ctrl+click takes out", [](Form &f) { f.click(1, Qt::ControlModifier); }, {2}},
        {"Ctrl+click adds", [](Form &f) { f.click(3, Qt::ControlModifier); }, {2, 3}},
        {"a click on an empty place clears", [](Form &f) { f.clickEmpty(); }, {}},
        {"a band touching A and B", [](Form &f) { drag(f.tool(), QPoint(300, 8), QPoint(60, 80)); }, {1, 2}},
        {"Ctrl+A", [](Form &f) { f.key(Qt::Key_A, Qt::ControlModifier); }, {1, 2, 3}},
        {"Tab goes by tab order", [](Form &f) { f.key(Qt::Key_Tab); }, {3}},
        {"and on", [](Form &f) { f.key(Qt::Key_Tab); }, {2}},
        {"the Select All entry", [](Form &f) { f.design.EditSelectAll->execute(); }, {2, 1, 3}},
    };
    for (const Case &c : cases) {
        c.act(form);
        EXPECT_EQ(form.design.SelectedKeys(), c.selected) << c.what;
        // Changing the selection alone never makes the design dirty.
        EXPECT_EQ(form.design.Dirty(), false) << c.what;
    }
    const Design before = form.current();
    // The selection left by Select All is all three controls, so one Delete empties the design in
    // one step.
    expectOneStep(form, before, [&] { form.key(Qt::Key_Delete); });
    EXPECT_TRUE(form.current().controls.empty());
}

TEST(TCSDesignTools, EachLayoutToolFollowsThePrimaryAsOneStep)
{
    const Design start = threeControls();
    struct Case
    {
        LayoutTool tool;
        QRect a, b, c;
    };
    // A is the primary: right edge 80, bottom 56, centre (48, 36). For example, AlignRight puts B
    // at 80 - 40 = 40 and C at 80 - 48 = 32. AlignVerticalCentres puts B at 36 - 12 = 24 and C at
    // 36 - 28 = 8.
    const QRect a(16, 16, 64, 40), b(200, 72, 40, 24), c(96, 136, 48, 56);
    // Distributing horizontally keeps the outer A (16) and B (ends at 240). The gap is (224 - 152)
    // / 2 = 36, so C moves to 80 + 36 = 116. Vertically, A and C stay and the gap is (176 - 120) /
    // 2 = 28, so B moves to 56 + 28 = 84.
    const Case cases[] = {
        {LayoutTool::AlignLeft, a, {16, 72, 40, 24}, {16, 136, 48, 56}},
        {LayoutTool::AlignRight, a, {40, 72, 40, 24}, {32, 136, 48, 56}},
        {LayoutTool::AlignTop, a, {200, 16, 40, 24}, {96, 16, 48, 56}},
        {LayoutTool::AlignBottom, a, {200, 32, 40, 24}, {96, 0, 48, 56}},
        {LayoutTool::AlignHorizontalCentres, a, {28, 72, 40, 24}, {24, 136, 48, 56}},
        {LayoutTool::AlignVerticalCentres, a, {200, 24, 40, 24}, {96, 8, 48, 56}},
        {LayoutTool::SameWidth, a, {200, 72, 64, 24}, {96, 136, 64, 56}},
        {LayoutTool::SameHeight, a, {200, 72, 40, 40}, {96, 136, 48, 40}},
        {LayoutTool::SameSize, a, {200, 72, 64, 40}, {96, 136, 64, 40}},
        {LayoutTool::DistributeHorizontally, a, b, {116, 136, 48, 56}},
        {LayoutTool::DistributeVertically, a, {200, 84, 40, 24}, c},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(layoutToolText(k.tool).toStdString());
        Form form(start);
        // The action is taken from LayoutActions at the tool's position in layoutTools(), so both
        // lists must be in the same order. The text check below confirms the match.
        const auto index = std::find(layoutTools().begin(), layoutTools().end(), k.tool) - layoutTools().begin();
        platform::Action *action = form.design.LayoutActions[size_t(index)];
        EXPECT_EQ(action->text(), layoutToolText(k.tool));
        // One control too few: nothing to do.
        form.click(1);
        // One control is selected, or two for tools whose minimum is 3, so the selection is one
        // control short of the tool's minimum.
        if (layoutToolMinimum(k.tool) == 3)
            form.click(2, Qt::ShiftModifier);
        // update() recomputes whether the action is enabled before isEnabled is read.
        action->update();
        EXPECT_FALSE(action->isEnabled());
        form.clickEmpty();
        form.click(1);
        form.click(2, Qt::ShiftModifier);
        form.click(3, Qt::ShiftModifier);
        action->update();
        EXPECT_TRUE(action->isEnabled());
        // Selecting does not change the design, so start is still the design just before the tool
        // runs.
        expectOneStep(form, start, [&] { action->execute(); });
        EXPECT_EQ(form.rect(1), k.a);
        EXPECT_EQ(form.rect(2), k.b);
        EXPECT_EQ(form.rect(3), k.c);
        expectWidgetsFollow(form);
        EXPECT_EQ(form.design.SelectedKeys(), (QList<int>{1, 2, 3}));
    }
}

TEST(TCSDesignTools, ArrowsNudgeTheSelectionOneStepPerPress)
{
    const Design start = threeControls();
    struct Case
    {
        const char *what;
        int key;
        Qt::KeyboardModifiers modifiers;
        QRect a, b; // A (primary) and B after the press
    };
    // A and B both sit on multiples of 8, and both move 8 to the next grid line: 16 to 24 and 200
    // to 208. Alt moves them by one pixel. Shift resizes instead of moving, keeping the top-left
    // corner.
    const Case cases[] = {
        {"Right: the next grid line", Qt::Key_Right, Qt::NoModifier, {24, 16, 64, 40}, {208, 72, 40, 24}},
        {"Up", Qt::Key_Up, Qt::NoModifier, {16, 8, 64, 40}, {200, 64, 40, 24}},
        {"Alt+Left: one pixel", Qt::Key_Left, Qt::AltModifier, {15, 16, 64, 40}, {199, 72, 40, 24}},
        {"Shift+Right: wider to the grid", Qt::Key_Right, Qt::ShiftModifier, {16, 16, 72, 40}, {200, 72, 48, 24}},
        {"Shift+Alt+Down: one pixel taller", Qt::Key_Down, Qt::ShiftModifier | Qt::AltModifier, {16, 16, 64, 41},
         {200, 72, 40, 25}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Form form(start);
        form.click(1);
        form.click(2, Qt::ShiftModifier);
        expectOneStep(form, start, [&] { form.key(c.key, c.modifiers); });
        EXPECT_EQ(form.rect(1), c.a);
        EXPECT_EQ(form.rect(2), c.b);
        expectWidgetsFollow(form);
        // A second press is a step of its own.
        form.key(c.key, c.modifiers);
        // Each Form starts with an empty undo stack. The undo and redo inside expectOneStep leave
        // it at 1, so 2 here means a second press is never merged into the first.
        EXPECT_EQ(form.design.Document().undoStack().count(), 2);
        EXPECT_EQ(form.design.SelectedKeys(), (QList<int>{1, 2}));
    }
}

TEST(TCSDesignTools, CopiesPasteIntoAnotherScreenWithNewKeysNextTabOrdersAndItsFieldsByName)
{
    // Clearing the clipboard makes the disabled Paste below depend on nothing left behind by an
    // earlier run.
    QGuiApplication::clipboard()->clear();
    // The source screen's fields, and a target with only "Tooth" (another ID).
    Design source = threeControls();
    source.controls[0].control = control(Edit, QRect(144, 8, 121, 21), QStringLiteral("Tooth"), 0, 11);
    source.controls[1].control = control(ComboBox, QRect(144, 40, 145, 21), QStringLiteral("Depth"), 1, 12);
    source.controls[2].control = control(Label, QRect(8, 80, 60, 16), QStringLiteral("Bleeding"), 2);
    // Only the target's "TOOTH" field can bind a pasted control, so this case shows that matching
    // is by name without regard to case, and by kind.
    Form from(source, {{11, Edit, QStringLiteral("Tooth"), {}}, {12, ComboEdit, QStringLiteral("Depth"), {}}});
    Form to(threeControls(), {{21, Edit, QStringLiteral("TOOTH"), {}}});

    from.design.EditPaste->update();
    EXPECT_FALSE(from.design.EditPaste->isEnabled()); // nothing on the clipboard
    from.click(1);
    from.click(2, Qt::ShiftModifier);
    from.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(from.status, QStringLiteral("2 controls copied"));
    EXPECT_TRUE(hasControls(QGuiApplication::clipboard()->mimeData()));
    EXPECT_FALSE(from.design.Dirty());

    const Design before = to.current();
    to.design.EditPaste->update();
    ASSERT_TRUE(to.design.EditPaste->isEnabled());
    expectOneStep(to, before, [&] {
        to.key(Qt::Key_V, Qt::ControlModifier);
        // The pasted controls take the target's next keys, 4 and 5, after its own 1..3.
        EXPECT_EQ(to.design.SelectedKeys(), (QList<int>{4, 5}));
    });
    const Design &d = to.current();
    ASSERT_EQ(d.controls.size(), 5u);
    // Geometry and caption are kept as copied. Tooth binds to the target's field 21, and Depth
    // finds no field and is left with 0. Tab orders continue after the target's highest, 2, as 3
    // and 4.
    ScreenControl tooth = source.controls[0].control, depth = source.controls[1].control;
    tooth.fieldId = 21;
    tooth.tabOrder = 3;
    depth.fieldId = 0;
    depth.tabOrder = 4;
    EXPECT_EQ(d.controls[3].control, tooth);
    EXPECT_EQ(d.controls[4].control, depth);
    EXPECT_EQ(to.status, QStringLiteral("2 controls pasted; 1 is not bound: the screen has no ComboBox field \"Depth\""));

    // Pasted again where the copies lie, they step aside.
    to.key(Qt::Key_V, Qt::ControlModifier);
    // Key 6 is the copy of Tooth. It would land exactly on key 4, so it is shifted by PasteOffset
    // on both axes.
    EXPECT_EQ(to.rect(6).topLeft(), QPoint(144, 8) + QPoint(PasteOffset, PasteOffset));

    // Cut is a copy and a delete in one step; Ctrl+D duplicates in one step.
    const Design beforeCut = from.current();
    // Keys 1 and 2 are still selected from the copy, so the cut removes both and leaves only the
    // label.
    expectOneStep(from, beforeCut, [&] { from.key(Qt::Key_X, Qt::ControlModifier); });
    EXPECT_EQ(from.current().controls.size(), 1u);
    EXPECT_EQ(from.status, QStringLiteral("2 controls cut"));
    from.click(3);
    const Design beforeDuplicate = from.current();
    expectOneStep(from, beforeDuplicate, [&] {
        from.key(Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(from.design.SelectedKeys(), QList<int>{from.current().nextKey - 1});
    });
    ASSERT_EQ(from.current().controls.size(), 2u);
    // The duplicate is the second control, offset by PasteOffset from the label's corner (8, 80).
    EXPECT_EQ(from.rect(from.current().controls[1].key).topLeft(), QPoint(8 + PasteOffset, 80 + PasteOffset));
}

TEST(TCSDesignTools, ForeignClipboardDataIsNotPasted)
{
    Form form(threeControls());
    // The data has the right MIME type but content that is not controls. QClipboard takes
    // ownership of the QMimeData.
    auto *data = new QMimeData;
    data->setData(ControlsMimeType, "<not-controls/>");
    QGuiApplication::clipboard()->setMimeData(data);
    RecordingMessages messages;
    // The refusal is a message; the design stays as it was.
    form.design.EditPaste->update();
    // Paste is enabled by the MIME type alone; the content is judged only when pasting.
    ASSERT_TRUE(form.design.EditPaste->isEnabled());
    form.key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_FALSE(messages.texts().front().isEmpty());
    EXPECT_FALSE(form.design.Dirty());
}

TEST(TCSDesignTools, ClicksInTheTabOrderViewSetTheOrderAsOneStep)
{
    const Design start = threeControls();
    Form form(start);
    form.click(1);
    // TabOrderOf reports a widget's current tab order, so B, with tab order 2, gives 2.
    form.design.TabOrder->trigger();
    EXPECT_TRUE(form.design.TabOrderMode());
    EXPECT_TRUE(form.design.TabOrder->isChecked());
    EXPECT_TRUE(form.tool()->TabOrderMode());
    ASSERT_TRUE(form.tool()->TabOrderOf);
    EXPECT_EQ(form.tool()->TabOrderOf(form.design.ControlWidget(2)), 2);
    // Nothing else works on the controls meanwhile.
    form.key(Qt::Key_Delete);
    for (platform::Action *a : form.design.LayoutActions) {
        a->update();
        EXPECT_FALSE(a->isEnabled());
    }
    EXPECT_EQ(form.current(), start);

    // Clicks number the controls in click order: B gets 0, A gets 1 and C gets 2. All three clicks
    // together form a single undo step.
    expectOneStep(form, start, [&] {
        form.click(2);
        form.click(1);
        form.click(3);
        EXPECT_TRUE(form.tool()->TabOrderClicked(form.design.ControlWidget(3)));
    });
    auto order = [&] {
        QList<int> orders;
        for (const DesignControl &c : form.current().controls)
            orders << c.control.tabOrder;
        return orders;
    };
    EXPECT_EQ(order(), (QList<int>{1, 0, 2}));

    // Undo and redo ended that sequence: a click starts another one.
    form.click(3);
    form.click(2);
    form.click(1);
    EXPECT_EQ(order(), (QList<int>{2, 1, 0}));
    EXPECT_EQ(form.design.Document().undoStack().count(), 2);
    // Every control has its place: the next click starts over.
    form.click(1);
    EXPECT_EQ(order(), (QList<int>{0, 2, 1}));
    EXPECT_EQ(form.design.Document().undoStack().count(), 3);

    // Escape leaves tab-order mode, unchecks the action and leaves no status message behind.
    form.key(Qt::Key_Escape);
    EXPECT_FALSE(form.design.TabOrderMode());
    EXPECT_FALSE(form.design.TabOrder->isChecked());
    EXPECT_TRUE(form.status.isEmpty());
}

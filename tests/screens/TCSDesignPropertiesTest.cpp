/*
 * Tests the control-properties dialog and the rules behind it: the caption and visible rows for
 * each designed thing, the bounds on tab order, group and columns, and how bold and italic are
 * applied. Each dialog test creates an Answer, which replaces the modal loop with a function that
 * drives the shown dialog. ShowTCSDesignProperties therefore returns as soon as that function
 * clicks OK or Cancel or rejects the dialog. Most rules are checked first as plain functions and
 * then through the widgets. The tests then check the values the dialog wrote back, either into
 * DesignProperties or, through applyProperties, into a ScreenControl.
 */
#include "FocusWalk.h"

#include "platform/ModalDialogs.h"
#include "screens/ScreenDefinition.h"
#include "screens/TCSDesignProperties.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace screens;

namespace {

// Runs the dialog through `answer` (shown offscreen) instead of a modal loop.
class Answer
{
public:
    // The static_cast assumes that every dialog run while this object lives is the properties
    // dialog, so a test using Answer must open no other kind.
    explicit Answer(std::function<void(TfrmTCSDesignProperties &)> answer)
    {
        // The previous runner is kept so the destructor can put it back. When two Answers overlap,
        // the one created last is the one in force.
        m_previous = platform::setDialogRunner([answer](QDialog &dialog) {
            dialog.show();
            answer(static_cast<TfrmTCSDesignProperties &>(dialog));
            dialog.hide();
            return dialog.result();
        });
    }
    // In KeyboardReadsTopDownEnterOkEscCancel, `answer` and `esc` are alive together. `esc` is
    // installed on top of `answer` and serves the second call. Destruction then restores
    // `answer`'s runner, and after that the original one.
    ~Answer() { platform::setDialogRunner(m_previous); }

private:
    platform::DialogRunner m_previous;
};

// controlCount is the number of controls on the surface and fixes the tab-order range. For
// example, 3 gives 0 to 2, as BoundsOfTabOrderColumnsAndGroup checks. `thing` is left at its
// default, and callers set it when needed.
DesignProperties control(int type, int controlCount = 3)
{
    DesignProperties p;
    p.type = type;
    p.title = QStringLiteral("Shade");
    p.controlCount = controlCount;
    return p;
}

// A spin box's inner editor stands for the spin box.
QString namedParent(QWidget *w)
{
    // Climbs from the focused widget to the nearest ancestor that has an objectName, so the
    // unnamed editor inside a QSpinBox reports the spin box's name. A null widget, or a widget
    // with no named ancestor, gives an empty string.
    while (w && w->objectName().isEmpty())
        w = w->parentWidget();
    return w ? w->objectName() : QString();
}

} // namespace

// Each table row is checked twice: against propertiesCaption and propertyRows, and against which
// widgets the real dialog actually shows.
TEST(TCSDesignPropertiesRules, EachThingShowsItsRows)
{
    const struct {
        DesignThing thing;
        int type;
        const char *caption;
        PropertyRows rows; // label position, font style, items, columns, group, tab order
    } cases[] = {
        {DesignThing::Form, 0, "Form Properties", {}},
        {DesignThing::Page, 0, "Page Properties", {}},
        {DesignThing::Control, Edit, "Edit Properties", {true, true, false, false, false, true}},
        {DesignThing::Control, ComboEdit, "ComboBox Properties", {true, true, true, false, false, true}},
        {DesignThing::Control, CheckBox, "CheckBox Properties", {false, false, false, false, false, true}},
        {DesignThing::Control, RadioGroup, "RadioGroup Properties", {false, false, true, true, false, true}},
        {DesignThing::Control, ListBox, "ListBox Properties", {true, true, true, false, false, true}},
        {DesignThing::Control, Label, "Label Properties", {false, true, false, false, false, true}},
        {DesignThing::Control, RadioButton, "Radio Button Properties", {false, false, false, false, true, true}},
        {DesignThing::Control, Float, "Float Properties", {true, true, false, false, false, true}},
    };
    for (const auto &c : cases) {
        // Names the failing case in the output, since every case runs through the same
        // expectations.
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(propertiesCaption(c.thing, c.type), QString::fromUtf8(c.caption));
        EXPECT_EQ(propertyRows(c.thing, c.type), c.rows);

        // The dialog shows exactly these rows, each caption with its control.
        DesignProperties p = control(c.type);
        // Form and Page need `thing` set explicitly here, because control() only fills in the
        // type, the title and the count.
        p.thing = c.thing;
        Answer answer([&](TfrmTCSDesignProperties &d) {
            EXPECT_EQ(d.windowTitle(), QString::fromUtf8(c.caption));
            // The size stays fixed at 400 by 240 whichever rows are hidden.
            EXPECT_EQ(d.size(), QSize(400, 240));
            EXPECT_TRUE(d.dbTitle->isVisible());
            const std::pair<QWidget *, bool> shown[] = {
                {d.laLabel, c.rows.labelPosition}, {d.dbLabel, c.rows.labelPosition},
                {d.dbBold, c.rows.fontStyle},      {d.dbItalic, c.rows.fontStyle},
                {d.laItems, c.rows.items},         {d.dbItems, c.rows.items},
                {d.laColumns, c.rows.columns},     {d.dbColumns, c.rows.columns},
                {d.laGroup, c.rows.group},         {d.dbGroup, c.rows.group},
                {d.laOrder, c.rows.tabOrder},      {d.dbOrder, c.rows.tabOrder},
            };
            for (const auto &[widget, visible] : shown)
                EXPECT_EQ(widget->isVisible(), visible) << widget->objectName().toStdString();
            // Rejecting the dialog makes ShowTCSDesignProperties report no change, which the next
            // line expects for every case.
            d.reject();
        });
        EXPECT_FALSE(ShowTCSDesignProperties(p));
    }
}

TEST(TCSDesignPropertiesRules, BoundsOfTabOrderColumnsAndGroup)
{
    // highestTabOrder(n) is n minus one, floored at zero: 3 gives 2 and 0 gives 0, never -1.
    // boundedGroup clamps to 0..255, and boundedColumns clamps to 1..4.
    EXPECT_EQ(highestTabOrder(3), 2);
    EXPECT_EQ(highestTabOrder(1), 0);
    EXPECT_EQ(highestTabOrder(0), 0);
    EXPECT_EQ(boundedGroup(-1), 0);
    EXPECT_EQ(boundedGroup(255), 255);
    EXPECT_EQ(boundedGroup(256), 255);
    EXPECT_EQ(boundedColumns(0), 1);
    EXPECT_EQ(boundedColumns(5), 4);

    DesignProperties p = control(RadioButton, 3);
    p.groupIndex = 7;
    Answer answer([](TfrmTCSDesignProperties &d) {
        EXPECT_EQ(d.dbOrder->minimum(), 0);
        EXPECT_EQ(d.dbOrder->maximum(), 2); // three screen controls: 0 to 2
        EXPECT_EQ(d.dbGroup->minimum(), 0);
        EXPECT_EQ(d.dbGroup->maximum(), 255);
        EXPECT_EQ(d.dbGroup->value(), 7);
        d.dbOrder->setValue(2);
        d.dbOrder->selectAll();
        // With the minimum at 0, the spin box refuses the minus sign, so the typed value cannot go
        // below zero.
        QTest::keyClicks(d.dbOrder, QStringLiteral("-1")); // a negative order is not taken
        EXPECT_GE(d.dbOrder->value(), 0);
        // QSpinBox clamps values set outside its range: 9 becomes 2 and 300 becomes 255. OK writes
        // these clamped values back, as the checks after the dialog confirm.
        d.dbOrder->setValue(9);
        d.dbGroup->setValue(300);
        d.btnOK->click();
    });
    ASSERT_TRUE(ShowTCSDesignProperties(p));
    EXPECT_EQ(p.tabOrder, 2);
    EXPECT_EQ(p.groupIndex, 255);
}

TEST(TCSDesignPropertiesRules, FontStyleIsClearedBeforeBoldAndItalic)
{
    QFont font(QStringLiteral("Tahoma"), 8);
    font.setBold(true);
    font.setItalic(true);
    font.setUnderline(true);
    // Underline was set on the font and is not named by either argument, yet it is cleared.
    // applyFontStyle resets every style before applying bold and italic.
    applyFontStyle(font, false, true);
    EXPECT_FALSE(font.bold());
    EXPECT_TRUE(font.italic());
    EXPECT_FALSE(font.underline());

    // In the dialog: unchecking Bold of a bold, italic label leaves it italic.
    ScreenControl edit;
    edit.type = Edit;
    edit.bold = edit.italic = true;
    // The 1 is the number of controls on the surface.
    DesignProperties p = propertiesOf(edit, 1);
    Answer answer([](TfrmTCSDesignProperties &d) {
        EXPECT_TRUE(d.dbBold->isChecked());
        EXPECT_TRUE(d.dbItalic->isChecked());
        // Clicking toggles Bold off while Italic stays checked.
        d.dbBold->click();
        d.btnOK->click();
    });
    ASSERT_TRUE(ShowTCSDesignProperties(p));
    // The dialog only edits `p`. applyProperties is the step that copies the values onto the
    // control.
    applyProperties(edit, p);
    EXPECT_FALSE(edit.bold);
    EXPECT_TRUE(edit.italic);
}

TEST(TCSDesignPropertiesDialog, OkWritesTheEditedValuesAndCancelNone)
{
    ScreenControl combo;
    combo.type = ComboBox;
    combo.caption = QStringLiteral("Shade");
    combo.items = {QStringLiteral("A1"), QStringLiteral("A2")};
    combo.tabOrder = 1;
    const ScreenControl before = combo;

    // Cancel runs first, so the OK pass starts from the same untouched combo box.
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        DesignProperties p = propertiesOf(combo, 3);
        const DesignProperties opened = p;
        Answer answer([ok](TfrmTCSDesignProperties &d) {
            EXPECT_EQ(d.dbTitle->text(), QStringLiteral("Shade"));
            // The items appear one per line, joined by a newline, and are split back into a list
            // on apply.
            EXPECT_EQ(d.dbItems->toPlainText(), QStringLiteral("A1\nA2"));
            EXPECT_TRUE(d.rbLeft->isChecked());
            d.dbTitle->setText(QStringLiteral("Shade guide"));
            d.dbItems->setPlainText(QStringLiteral("B1\nB2\nB3"));
            // Choosing Top writes label position 0, which is checked after apply.
            d.rbTop->click();
            d.dbOrder->setValue(0);
            (ok ? d.btnOK : d.btnCancel)->click();
        });
        const bool changed = ShowTCSDesignProperties(p);
        EXPECT_EQ(changed, ok);
        if (!ok) {
            // Cancel leaves `p` equal to its opening snapshot, even though every field was edited.
            EXPECT_EQ(p, opened);
            continue;
        }
        applyProperties(combo, p);
        EXPECT_EQ(combo.caption, QStringLiteral("Shade guide"));
        EXPECT_EQ(combo.items, (QStringList{QStringLiteral("B1"), QStringLiteral("B2"), QStringLiteral("B3")}));
        EXPECT_EQ(combo.labelPosition, 0);
        EXPECT_EQ(combo.tabOrder, 0);
        EXPECT_EQ(combo.left, before.left); // the place is the designer's
    }
}

TEST(TCSDesignPropertiesDialog, KeyboardReadsTopDownEnterOkEscCancel)
{
    DesignProperties p = control(RadioGroup, 2);
    p.columns = 2;
    Answer answer([](TfrmTCSDesignProperties &d) {
        // A RadioGroup's columns run from 1 to 4, matching boundedColumns.
        EXPECT_EQ(d.dbColumns->minimum(), 1);
        EXPECT_EQ(d.dbColumns->maximum(), 4);
        d.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        d.dbTitle->setFocus();
        QTest::keyClicks(d.dbTitle, QString(70, QLatin1Char('x'))); // at most 64 characters
        EXPECT_EQ(d.dbTitle->text().size(), 64);
        // Top to bottom, then the buttons; hidden rows are passed over.
        EXPECT_EQ(tabWalk(6, namedParent), QStringLiteral("dbTitle dbOrder dbItems dbColumns btnOK btnCancel"));
        d.dbTitle->setFocus();
        // Return in the title acts as OK, so the call returns true and saves the title cut to 64
        // characters.
        QTest::keyClick(d.dbTitle, Qt::Key_Return);
    });
    EXPECT_TRUE(ShowTCSDesignProperties(p));
    EXPECT_EQ(p.title, QString(64, QLatin1Char('x')));

    DesignProperties untouched = control(Edit);
    Answer esc([](TfrmTCSDesignProperties &d) {
        d.dbTitle->setText(QStringLiteral("Changed"));
        // Escape rejects the dialog, so the edited title is not written back.
        QTest::keyClick(d.dbTitle, Qt::Key_Escape);
    });
    EXPECT_FALSE(ShowTCSDesignProperties(untouched));
    EXPECT_EQ(untouched.title, QStringLiteral("Shade"));
}

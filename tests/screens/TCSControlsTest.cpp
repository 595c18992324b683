/*
 * Tests the controls built by CreateTCSControl. It covers where a control's separate label goes,
 * which widget each type code makes, and how a label follows its control's bounds, visibility,
 * enabled state, direction and lifetime. It also checks details peculiar to some kinds. A labelled
 * kind puts its TControlLabel on the control's parent as a sibling, so moves, resizes and
 * deletions of the control must be passed on to the label; most tests check the label after such a
 * change. The last test renders a surface with every kind to an image file for viewing.
 */
#include "app/IcebergStyle.h"
#include "screens/TCSControls.h"

#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One call of LabelTopLeft: the control rectangle, label size, position, alignment and direction
// go in, and the label's expected top-left comes out; the spacing is 4 in every case.
struct PlacementCase {
    const char *name;
    QRect control;
    QSize label;
    TLabelPosition position;
    Qt::Alignment alignment;
    bool rightToLeft;
    QPoint expected;
};

// Worked numbers for a control at 72, 80 sized 121 by 21, with a 31 by 13 label. At the left, x is
// 72 − 31 − 4 = 37 and y is 80 + (21 − 13) / 2 = 84. Above, y is 80 − 13 − 4 = 63, and x is 72
// left-justified, 72 + 121 − 31 = 162 right-justified, and 72 + (121 − 31) / 2 = 117 centred.
// Right-to-left swaps the two justifications only above. Heights 20 and 10 show the halving
// truncates toward zero, giving 83 and 79.
TEST(LabelPlacementTest, LabelStandsWhereThePositionSays)
{
    const PlacementCase cases[] = {
        {"left, centred on the control", {72, 80, 121, 21}, {31, 13}, lpLeft, Qt::AlignLeft, false, {37, 84}},
        {"left, odd difference truncated", {72, 80, 121, 20}, {31, 13}, lpLeft, Qt::AlignLeft, false, {37, 83}},
        {"left, taller label rounds to zero", {72, 80, 121, 10}, {31, 13}, lpLeft, Qt::AlignLeft, false, {37, 79}},
        {"left, not held inside the parent", {8, 80, 121, 21}, {31, 13}, lpLeft, Qt::AlignLeft, false, {-27, 84}},
        {"left ignores alignment", {72, 80, 121, 21}, {31, 13}, lpLeft, Qt::AlignRight, true, {37, 84}},
        {"above, left-justified", {72, 80, 121, 21}, {31, 13}, lpAbove, Qt::AlignLeft, false, {72, 63}},
        {"above, right-justified", {72, 80, 121, 21}, {31, 13}, lpAbove, Qt::AlignRight, false, {162, 63}},
        {"above, centred", {72, 80, 121, 21}, {31, 13}, lpAbove, Qt::AlignHCenter, false, {117, 63}},
        {"above, right-to-left left-justified", {72, 80, 121, 21}, {31, 13}, lpAbove, Qt::AlignLeft, true,
            {162, 63}},
        {"above, right-to-left right-justified", {72, 80, 121, 21}, {31, 13}, lpAbove, Qt::AlignRight, true,
            {72, 63}},
        {"above, right-to-left centred", {72, 80, 121, 21}, {31, 13}, lpAbove, Qt::AlignHCenter, true, {117, 63}},
    };
    for (const PlacementCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tcscontrols::LabelTopLeft(c.control, c.label, 4, c.position, c.alignment, c.rightToLeft),
            c.expected);
    }
}

// The type code, the expected class name, and whether the kind has a separate label.
struct KindCase {
    int code;
    const char *className; // nullptr: no control
    bool labelled;
};

// Codes 1 to 14 except 9 make a control, and 0, 9 and 15 make none. Codes 2 and 3 both make a
// combo box that reports kind 3. Code 10 makes a plain QLabel that carries no field.
TEST(TCSControlsTest, EachTypeCodeMakesItsKindOfControl)
{
    const KindCase cases[] = {
        {1, "TTCSEdit", true},
        {2, "TTCSComboBox", true},
        {3, "TTCSComboBox", true},
        {4, "TTCSCheckBox", false},
        {5, "TTCSRadioGroup", false},
        {6, "TTCSListBox", true},
        {7, "TTCSMemo", true},
        {8, "TTCSDateEdit", true},
        {9, nullptr, false},
        {10, "QLabel", false},
        {11, "TTCSMoney", true},
        {12, "TTCSInteger", true},
        {13, "TTCSFloat", true},
        {14, "TTCSRadioButton", false},
        {0, nullptr, false},
        {15, nullptr, false},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.code);
        QWidget surface;
        QWidget *control = CreateTCSControl(c.code, &surface);
        EXPECT_EQ(IsLabelledKind(c.code), c.labelled);
        if (!c.className) {
            EXPECT_EQ(control, nullptr);
            continue;
        }
        ASSERT_NE(control, nullptr);
        EXPECT_STREQ(control->metaObject()->className(), c.className);
        EXPECT_EQ(control->parentWidget(), &surface);

        ITCSControl *field = AsTCSControl(control);
        // Every control made except the plain label carries a field id. It starts at 0 and is
        // stored in the FIELD_ID property.
        EXPECT_EQ(field != nullptr, c.code != 10);
        if (field) {
            EXPECT_EQ(field->FIELD_ID(), 0);
            field->setFIELD_ID(17);
            EXPECT_EQ(control->property("FIELD_ID").toInt(), 17);
            EXPECT_EQ(int(field->Kind()), c.code == 2 ? 3 : c.code);
        }

        // The caption setter and getter work for every kind, labelled or not.
        SetControlCaption(control, "Shade");
        EXPECT_EQ(ControlCaption(control), "Shade");

        ILabelledControl *labelled = AsLabelledControl(control);
        ASSERT_EQ(labelled != nullptr, c.labelled);
        if (!labelled)
            continue;
        TControlLabel *label = labelled->ControlLabel();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->parentWidget(), &surface); // a sibling, not a child
        // The label is named SubLabel and counts as a sub-component while its control does not;
        // its buddy is the control. The defaults are a label at the left with spacing 4.
        EXPECT_EQ(label->objectName(), "SubLabel");
        EXPECT_TRUE(tcscontrols::IsSubComponent(label));
        EXPECT_FALSE(tcscontrols::IsSubComponent(control));
        EXPECT_EQ(label->buddy(), control);
        EXPECT_EQ(label->Caption(), "Shade");
        EXPECT_EQ(labelled->LabelPosition(), lpLeft);
        EXPECT_EQ(labelled->LabelSpacing(), 4);
    }
}

// The designer's order: constructor, parent, bounds, caption.
std::unique_ptr<QWidget> surfaceWithEdit(TTCSEdit *&edit)
{
    // The surface owns the edit and its label, so the returned pointer frees all three; `edit` is
    // set to the new edit.
    auto surface = std::make_unique<QWidget>();
    surface->resize(400, 300);
    edit = new TTCSEdit;
    edit->setParent(surface.get());
    edit->SetBounds(72, 80, 121, 21);
    // The caption is set after the bounds, so the label must place itself again when its width
    // changes.
    edit->ControlLabel()->setCaption("Notes");
    return surface;
}

// With the label at the left, its right edge plus one plus the spacing meets the control's left
// edge. It is centred vertically with the same truncating halving as LabelTopLeft.
TEST(TCSControlsTest, LabelKeepsItsPlaceNextToTheControl)
{
    TTCSEdit *edit = nullptr;
    auto surface = surfaceWithEdit(edit);
    TControlLabel *label = edit->ControlLabel();
    ASSERT_EQ(label->parentWidget(), surface.get());
    ASSERT_GT(label->Width(), 0);
    const int lh = label->Height();
    // right() is the last pixel column, hence the + 1 before the spacing of 4.
    EXPECT_EQ(label->geometry().right() + 1 + 4, 72);
    EXPECT_EQ(label->y(), 80 + (21 - lh) / 2);

    edit->SetLabelPosition(lpAbove);
    // Above, the label's top sits its height plus the spacing over the control, at the control's
    // left edge.
    EXPECT_EQ(label->pos(), QPoint(72, 80 - lh - 4));

    edit->SetLabelPosition(lpLeft);
    const int shortWidth = label->Width();
    // A longer caption widens the label leftwards and keeps its right edge against the control.
    label->setCaption("Notes about the treatment");
    EXPECT_GT(label->Width(), shortWidth);
    EXPECT_EQ(label->geometry().right() + 1 + 4, 72);

    edit->SetBounds(150, 200, 100, 25);
    EXPECT_EQ(label->geometry().right() + 1 + 4, 150);
    EXPECT_EQ(label->y(), 200 + (25 - lh) / 2);

    // Moved as a drag moves it: a shown control tells its label at once.
    surface->show();
    edit->move(160, 210);
    EXPECT_EQ(label->geometry().right() + 1 + 4, 160);

    // A new spacing applies at once.
    edit->SetLabelSpacing(10);
    EXPECT_EQ(label->geometry().right() + 1 + 10, 160);
}

// Hiding, disabling and changing the layout direction of the edit each reach its label.
TEST(TCSControlsTest, LabelFollowsVisibilityEnabledStateAndDirection)
{
    TTCSEdit *edit = nullptr;
    auto surface = surfaceWithEdit(edit);
    surface->show();
    TControlLabel *label = edit->ControlLabel();
    EXPECT_TRUE(label->isVisible());
    edit->hide();
    EXPECT_FALSE(label->isVisible());
    edit->show();
    EXPECT_TRUE(label->isVisible());
    edit->setEnabled(false);
    EXPECT_FALSE(label->isEnabled());
    edit->setEnabled(true);
    EXPECT_TRUE(label->isEnabled());
    edit->setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(label->layoutDirection(), Qt::RightToLeft);
}

TEST(TCSControlsTest, LabelAboveFollowsTheEditsAlignment)
{
    TTCSEdit *edit = nullptr;
    auto surface = surfaceWithEdit(edit);
    TControlLabel *label = edit->ControlLabel();
    edit->SetLabelPosition(lpAbove);
    edit->setAlignment(Qt::AlignRight);
    // Called again after setAlignment, so the check does not depend on the alignment change itself
    // moving the label.
    edit->SetLabelPosition(lpAbove);
    EXPECT_EQ(label->geometry().right(), edit->geometry().right());

    edit->setAlignment(Qt::AlignLeft);
    // A direction change alone moves the label: left alignment in right-to-left puts it at the
    // right edge.
    edit->setLayoutDirection(Qt::RightToLeft);
    EXPECT_EQ(label->geometry().right(), edit->geometry().right());

    // Other kinds keep their label above at their left edge.
    auto *memo = new TTCSMemo(surface.get());
    memo->setLayoutDirection(Qt::RightToLeft);
    memo->SetBounds(72, 150, 121, 48);
    memo->SetLabelPosition(lpAbove);
    EXPECT_EQ(memo->ControlLabel()->x(), 72);
}

// Deleting the label leaves the edit working without one. Deleting the control, at once or through
// deleteLater, also deletes its label.
TEST(TCSControlsTest, LabelAndControlDieTogetherButNotTheOtherWayRound)
{
    TTCSEdit *edit = nullptr;
    auto surface = surfaceWithEdit(edit);
    delete edit->ControlLabel();
    EXPECT_EQ(edit->ControlLabel(), nullptr);
    edit->SetLabelPosition(lpAbove); // ignored without a label
    EXPECT_EQ(edit->LabelPosition(), lpLeft);
    edit->SetBounds(10, 10, 50, 21);
    // With the label gone, setting bounds and hiding still work on the edit, and the geometry
    // still applies.
    edit->hide();
    EXPECT_EQ(edit->geometry(), QRect(10, 10, 50, 21));

    auto *combo = new TTCSComboBox(surface.get());
    // A QPointer turns null when the label is destroyed.
    QPointer<TControlLabel> label = combo->ControlLabel();
    delete combo;
    EXPECT_TRUE(label.isNull());

    auto *later = new TTCSListBox(surface.get());
    label = later->ControlLabel();
    later->deleteLater();
    // Deferred deletions run only when posted DeferredDelete events are sent, which this forces
    // without an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(label.isNull());
}

// Memo text is cut to 2048 characters with the vertical scroll bar always shown. A drop-down
// combo's setText picks the item that matches ignoring case, and clears the selection for text
// that matches no item. A radio group takes -1 for no selection.
TEST(TCSControlsTest, KindsKeepTheirOwnDetails)
{
    QWidget surface;
    auto *memo = new TTCSMemo(&surface);
    EXPECT_EQ(memo->MaxLength(), 2048);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    memo->setPlainText(QString(3000, QLatin1Char('x')));
    EXPECT_EQ(memo->toPlainText().size(), 2048);

    auto *combo = new TTCSComboBox(&surface);
    combo->setStyle(csDropDownList);
    combo->setItems({"Upper", "Lower"});
    combo->setText("lower");
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(combo->Text(), "Lower");
    combo->setText("Neither");
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(combo->Items(), QStringList({"Upper", "Lower"}));

    auto *group = new TTCSRadioGroup(&surface);
    group->setItems({"A", "B", "C", "D", "E"});
    group->setColumns(2);
    group->setItemIndex(3);
    EXPECT_EQ(group->ItemIndex(), 3);
    group->setItemIndex(-1);
    EXPECT_EQ(group->ItemIndex(), -1);

    auto *first = new TTCSRadioButton(&surface);
    auto *second = new TTCSRadioButton(&surface);
    auto *elsewhere = new TTCSRadioButton(&surface);
    elsewhere->setGroupIndex(2);
    first->setChecked(true);
    elsewhere->setChecked(true);
    // Buttons with the same group index, here the default, exclude one another, while the one in
    // group 2 keeps its check.
    second->setChecked(true);
    EXPECT_FALSE(first->isChecked());
    EXPECT_TRUE(elsewhere->isChecked());

    auto *date = new TTCSDateEdit(&surface);
    // In design mode the date edit hides dbDay and disables its button.
    date->setDesignMode(true);
    EXPECT_TRUE(date->dbDay->isHidden());
    EXPECT_FALSE(date->Button->isEnabled());
}

// A surface with one control of every kind, for a look at it.
TEST(TCSControlsTest, SurfaceWithEveryKindLooksFinished)
{
    IcebergStyle style;
    QPalette palette;
    // The style polishes the palette, and both are set on the surface so the image shows the
    // styled look.
    style.polish(palette);
    QWidget surface;
    surface.setStyle(&style);
    surface.setPalette(palette);
    surface.resize(560, 330);

    struct Placed {
        int code;
        QRect bounds;
        const char *caption;
    };
    const Placed placed[] = {
        {1, {100, 12, 150, 21}, "Notes"},
        {3, {100, 42, 150, 21}, "Shade"},
        {8, {100, 72, 150, 21}, "Taken on"},
        {11, {100, 102, 100, 21}, "Charge"},
        {12, {100, 132, 80, 21}, "Films"},
        {13, {100, 162, 80, 21}, "Dose"},
        {6, {100, 192, 150, 60}, "Teeth"},
        {7, {300, 30, 240, 60}, "Findings"},
        {4, {300, 100, 150, 21}, "Consent given"},
        {5, {300, 130, 240, 70}, "Outcome"},
        {14, {300, 210, 120, 21}, "Upper jaw"},
        {14, {420, 210, 120, 21}, "Lower jaw"},
        {10, {20, 270, 300, 21}, "Check the films before the patient leaves."},
    };
    for (const Placed &p : placed) {
        QWidget *control = CreateTCSControl(p.code, &surface);
        control->setGeometry(p.bounds);
        SetControlCaption(control, p.caption);
        // Labelled kinds are placed again through SetBounds, so their labels stand beside the
        // control as in the tests above.
        if (auto *labelled = AsLabelledControl(control))
            labelled->SetBounds(p.bounds.x(), p.bounds.y(), p.bounds.width(), p.bounds.height());
        if (auto *group = qobject_cast<TTCSRadioGroup *>(control)) {
            group->setItems({"Complete", "Partial", "Failed", "Referred"});
            group->setColumns(2);
            group->setItemIndex(0);
        } else if (auto *label = qobject_cast<QLabel *>(control)) {
            QFont font = label->font();
            font.setBold(true);
            font.setItalic(true);
            label->setFont(font);
        }
        if (auto *combo = qobject_cast<TTCSComboBox *>(control)) {
            combo->setStyle(csDropDownList);
            combo->setItems({"A1", "A2", "B1"});
        }
        if (auto *list = qobject_cast<TTCSListBox *>(control))
            list->setItems({"UR1", "UR2", "UL1"});
    }
    // The memo's label above.
    for (QWidget *w : surface.findChildren<TTCSMemo *>())
        AsLabelledControl(w)->SetLabelPosition(lpAbove);

    surface.show();
    // The grab is taken only after the window is exposed, so it captures painted content.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&surface));
    // The image is for a person to look at; the test checks only that the file was written.
    EXPECT_TRUE(surface.grab().save("/tmp/tcs-controls-surface.png"));
}

} // namespace

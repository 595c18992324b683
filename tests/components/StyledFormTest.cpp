/*
 * Checks what a styled form does when shown, centred or updated: a widget tree is built under it,
 * and the tests assert what its first show() and its BeginUpdate/EndUpdate pairs change. The style
 * is applied once, on the first show, to controls at any nesting depth; a later show leaves them
 * alone. The form also centres itself on its owner unless its Tag says not to.
 */
#include "components/combobox/ComboBox.h"
#include "components/grid/DBGrid.h"
#include "components/pagearray/PageArray.h"
#include "components/styles/Styles.h"

#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

// The grid and the first combo box sit two levels below the form and the second combo box one
// level below, so the style has to walk the whole widget tree.
TEST(StyledForm, TheStyleReachesNestedControlsWhenFirstShown)
{
    TStyledForm form;
    auto *frame = new QWidget(&form);
    auto *inner = new QWidget(frame);
    auto *grid = new TkivDBGrid(inner);
    grid->setGradientStartColor(Qt::red);
    auto *few = new TkivComboBox(inner);
    // Against the checks after show: a count of 5 is raised to 20, while 30 is kept, so only
    // counts below 20 change.
    few->setDropDownCount(5);
    auto *many = new TkivComboBox(frame);
    many->setDropDownCount(30);
    auto *panel = new TKivPanel(&form);
    panel->SetComponentStyle(1);

    // Nothing is styled at construction; the styles container already exists at this point.
    EXPECT_FALSE(form.StylesApplied());
    EXPECT_TRUE(TfrmStyles::Exists()) << "the container comes with the first styled form";
    form.show();
    EXPECT_TRUE(form.StylesApplied());
    // The gradient colours set by the style replace the red set before the first show.
    EXPECT_EQ(grid->GradientStartColor(), QColor(203, 225, 252));
    EXPECT_EQ(grid->GradientEndColor(), QColor(125, 165, 224));
    EXPECT_EQ(few->DropDownCount(), 20);
    EXPECT_EQ(many->DropDownCount(), 30);
    EXPECT_EQ(panel->Colors()[0], QColor(218, 234, 253));
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(218, 234, 253));

    // Shown again: nothing is applied twice (a colour set since stays).
    grid->setGradientStartColor(Qt::blue);
    form.hide();
    form.show();
    EXPECT_EQ(grid->GradientStartColor(), QColor(Qt::blue));
}

TEST(StyledForm, CentredOnItsOwnerUnlessTagIsMinusOne)
{
    QWidget main;
    main.setGeometry(100, 100, 600, 400);
    main.show();
    // Tag 0 is the normal case and the form ends up centred; -1 keeps the geometry given below.
    for (int tag : {0, -1}) {
        TStyledForm form(&main);
        form.Tag = tag;
        form.setGeometry(5, 5, 200, 100);
        form.show();
        // Centring is judged by comparing the centre points of both geometries.
        const bool centred = form.geometry().center() == main.geometry().center();
        EXPECT_EQ(centred, tag == 0) << "Tag " << tag;
    }
}

TEST(StyledForm, UpdatesAreHeldUntilTheLastEndUpdate)
{
    TStyledForm form;
    form.show();
    form.EndUpdate(); // nothing to end: no effect
    EXPECT_EQ(form.UpdateCount(), 0);
    form.BeginUpdate();
    form.BeginUpdate();
    // Repaints stay off until the count of open BeginUpdate calls falls back to zero.
    EXPECT_FALSE(form.updatesEnabled());
    form.EndUpdate();
    EXPECT_FALSE(form.updatesEnabled());
    form.EndUpdate();
    EXPECT_TRUE(form.updatesEnabled());
    EXPECT_EQ(form.UpdateCount(), 0);
}

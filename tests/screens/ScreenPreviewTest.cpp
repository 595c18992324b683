/*
 * Tests the preview window that shows a screen design as a running form. It checks that each
 * control kind is placed where the design says and usable, that tab order comes from the design,
 * that the preview follows a DesignDocument, and that the OK, Cancel and Preview buttons work. The
 * helpers build ScreenControl values and a Design keyed 1..n, so each widget is reached through
 * ControlWidget with its position in the list plus one. Focus walks need the preview to be the
 * active window, which activate forces without a click. Document changes are checked after
 * processEvents, which is when the tests expect the preview to show them.
 */
#include "FocusWalk.h"
#include "ScreensDatabase.h"

#include "fbclient/Connection.h"
#include "platform/Action.h"
#include "platform/ModalDialogs.h"
#include "screens/DesignProperties.h"
#include "screens/ScreenPreview.h"
#include "screens/TCSControls.h"
#include "screens/TCSDesign.h"
#include "screens/TCSProperties.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace screens;

namespace {

// Builds a control from a rectangle. A label gets labelPosition -1 and field 0. Every other kind
// gets labelPosition 1 and field 100 plus its tab order, so controls with different tab orders
// also have different fields.
ScreenControl control(int type, QRect at, const QString &caption, int tabOrder = 0)
{
    ScreenControl c;
    c.type = type;
    c.caption = caption;
    c.left = at.left();
    c.top = at.top();
    c.width = at.width();
    c.height = at.height();
    c.tabOrder = tabOrder;
    // As the first test checks, 0 puts a field's label above the control and any other value puts
    // it at the left.
    c.labelPosition = type == Label ? -1 : 1;
    c.fieldId = type == Label ? 0 : 100 + tabOrder;
    return c;
}

// A design of `controls`, keyed 1..n in the order given.
Design designOf(std::vector<ScreenControl> controls, QStringList pages = {})
{
    Design d;
    d.title = QStringLiteral("Perio check");
    // The 520 by 400 form size is what the first test expects the preview window to measure.
    d.width = 520;
    d.height = 400;
    d.pages = std::move(pages);
    // Each control is moved into the design under the next key, in the vector's order.
    for (ScreenControl &c : controls)
        d.controls.push_back({d.nextKey++, std::move(c)});
    return d;
}

// Makes `window` the active one, as a click on it would.
void activate(QWidget *window)
{
    // setActiveWindow makes Qt treat the window as active even before the window system has done
    // so, which Tab focus moves in these tests depend on.
    window->activateWindow();
    QApplication::setActiveWindow(window);
}

// A focused widget named by the caption of the control it belongs to, or
// by its own name outside the controls (the buttons, the page tabs).
std::function<QString(QWidget *)> captionsIn(const TfrmScreenPreview &preview)
{
    // Captures the preview by reference, so the returned function must not outlive it. KeyOf gives
    // 0 for a widget that belongs to no control, which falls through to the object name, or to the
    // class name when the widget has none.
    return [&preview](QWidget *focused) {
        if (const int key = preview.KeyOf(focused))
            return ControlCaption(preview.ControlWidget(key));
        return focused->objectName().isEmpty() ? QString::fromLatin1(focused->metaObject()->className())
                                               : focused->objectName();
    };
}

} // namespace

// Twelve controls, one of each kind, go onto a design with no pages, so every widget is expected
// on the single surface apn.
TEST(ScreenPreview, ShowsEveryKindFinishedAndUsableWhereTheDesignPutsIt)
{
    struct Case
    {
        ScreenControl control;
        bool sizedByItself = false; // the date edit takes the size its font needs
    };
    ScreenControl combo = control(ComboBox, {144, 36, 145, 21}, QStringLiteral("Depth"));
    combo.items = {QStringLiteral("1 mm"), QStringLiteral("2 mm")};
    ScreenControl group = control(RadioGroup, {8, 88, 185, 105}, QStringLiteral("Mobility"));
    group.items = {QStringLiteral("None"), QStringLiteral("I"), QStringLiteral("II"), QStringLiteral("III")};
    group.columns = 2;
    ScreenControl list = control(ListBox, {320, 24, 121, 97}, QStringLiteral("Surfaces"));
    list.items = {QStringLiteral("M"), QStringLiteral("O"), QStringLiteral("D")};
    // 0 puts this control's label above it.
    list.labelPosition = 0;
    ScreenControl label = control(Label, {8, 340, 120, 16}, QStringLiteral("Bleeding on probing"));
    label.bold = label.italic = true;
    ScreenControl money = control(Money, {320, 150, 121, 21}, QStringLiteral("Fee"));
    money.bold = true;
    ScreenControl radio = control(RadioButton, {320, 240, 113, 17}, QStringLiteral("Upper"));
    // The last checks expect the preview's radio button to keep group index 1.
    radio.groupIndex = 1;
    const std::vector<Case> cases = {
        {control(Edit, {144, 8, 121, 21}, QStringLiteral("Tooth"))},
        {combo},
        {control(CheckBox, {8, 64, 97, 17}, QStringLiteral("Bleeding"))},
        {group},
        {list},
        {control(Memo, {144, 200, 185, 89}, QStringLiteral("Notes"))},
        {control(DateEdit, {144, 300, 121, 21}, QStringLiteral("Seen")), true},
        {label},
        {money},
        {control(Integer, {320, 180, 121, 21}, QStringLiteral("Count"))},
        {control(Float, {320, 210, 121, 21}, QStringLiteral("Depth mm"))},
        {radio},
    };
    std::vector<ScreenControl> controls;
    for (const Case &c : cases)
        controls.push_back(c.control);
    // Controls are keyed 1..12 in the order of cases, so ControlWidget(i + 1) below is the widget
    // of cases[i].
    TfrmScreenPreview preview(designOf(controls));
    preview.show();

    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Preview - Perio check"));
    EXPECT_EQ(preview.size(), QSize(520, 400));
    // With no pages, the current surface is the plain panel apn rather than a tab page.
    EXPECT_EQ(preview.CurrentSurface(), preview.apn);
    EXPECT_EQ(preview.btnOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(preview.btnCancel->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(preview.pnBottom->isEnabled());
    for (size_t i = 0; i < cases.size(); ++i) {
        const ScreenControl &c = cases[i].control;
        SCOPED_TRACE(c.caption.toStdString());
        QWidget *widget = preview.ControlWidget(int(i) + 1);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->parentWidget(), preview.apn);
        EXPECT_TRUE(widget->isVisible());
        EXPECT_TRUE(widget->isEnabled());
        // Only the position of the date edit is checked, because it sizes itself to its font.
        if (cases[i].sizedByItself)
            EXPECT_EQ(widget->pos(), QPoint(c.left, c.top));
        else
            EXPECT_EQ(widget->geometry(), QRect(c.left, c.top, c.width, c.height));
        EXPECT_EQ(ControlCaption(widget), c.caption);
        // A label takes no focus and carries no field, so the field checks below are skipped for
        // it.
        if (c.type == Label) {
            EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus);
            EXPECT_TRUE(widget->font().bold() && widget->font().italic());
            continue;
        }
        // Kind() reports the design's type code, and FIELD_ID the field the control was built
        // with.
        EXPECT_EQ(int(AsTCSControl(widget)->Kind()), c.type);
        EXPECT_EQ(AsTCSControl(widget)->FIELD_ID(), c.fieldId);
        // Only kinds with a separate label: its font follows the control's bold flag, and
        // labelPosition 0 places it above.
        if (ILabelledControl *labelled = AsLabelledControl(widget)) {
            EXPECT_TRUE(labelled->ControlLabel()->isVisible());
            EXPECT_EQ(labelled->ControlLabel()->font().bold(), c.bold);
            EXPECT_EQ(labelled->LabelPosition(), c.labelPosition == 0 ? lpAbove : lpLeft);
        }
    }
    // Keys 2, 4, 5, 7 and 12 are the combo, the radio group, the list, the date edit and the radio
    // button, in the cases' order.
    auto *comboBox = qobject_cast<TTCSComboBox *>(preview.ControlWidget(2));
    EXPECT_EQ(comboBox->Items(), combo.items);
    EXPECT_FALSE(comboBox->isEditable()); // a choice of the items only
    auto *radioGroup = qobject_cast<TTCSRadioGroup *>(preview.ControlWidget(4));
    EXPECT_EQ(radioGroup->Items(), group.items);
    EXPECT_EQ(radioGroup->Columns(), 2);
    // Clicking the third button selects index 2, so the group responds to input in the preview.
    radioGroup->Button(2)->click();
    EXPECT_EQ(radioGroup->ItemIndex(), 2);
    EXPECT_EQ(qobject_cast<TTCSListBox *>(preview.ControlWidget(5))->Items(), list.items);
    auto *date = qobject_cast<TTCSDateEdit *>(preview.ControlWidget(7));
    // Not in design mode, so the date edit takes input as it would at run time.
    EXPECT_FALSE(date->DesignMode());
    date->setDate(QDate(2024, 3, 5));
    EXPECT_EQ(date->Date(), QDate(2024, 3, 5));
    EXPECT_EQ(qobject_cast<TTCSRadioButton *>(preview.ControlWidget(12))->GroupIndex(), 1);
}

// The label has tab order 0 yet takes no focus, so Tab must start at Depth. It then visits the
// first page's controls by tabOrder, then the buttons and the tab bar, and wraps round to Depth.
TEST(ScreenPreview, TabFollowsTheDesignsTabOrderOnTheShownPagePassingOverLabels)
{
    // Listed out of their tab order; the label has a place in it but takes no focus.
    ScreenControl onNotes = control(Edit, {144, 8, 121, 21}, QStringLiteral("Remarks"));
    // Page 1 is the second page, Notes, so this control is not in the first walk.
    onNotes.page = 1;
    ScreenControl mobility = control(RadioGroup, {300, 200, 185, 80}, QStringLiteral("Mobility"), 7);
    mobility.items = {QStringLiteral("None"), QStringLiteral("Some")};
    Design d = designOf({control(Edit, {144, 40, 121, 21}, QStringLiteral("Tooth"), 2),
                         control(Label, {8, 8, 60, 16}, QStringLiteral("Chart"), 0),
                         control(ComboBox, {144, 8, 145, 21}, QStringLiteral("Depth"), 1),
                         control(CheckBox, {8, 200, 97, 17}, QStringLiteral("Bleeding"), 5),
                         control(Memo, {144, 72, 185, 89}, QStringLiteral("Notes"), 3),
                         control(Integer, {144, 170, 121, 21}, QStringLiteral("Count"), 4), onNotes,
                         control(DateEdit, {144, 230, 121, 21}, QStringLiteral("Seen"), 6), mobility},
                        {QStringLiteral("Chart"), QStringLiteral("Notes")});
    TfrmScreenPreview preview(d);
    preview.show();
    // Tab moves focus only within an active window.
    activate(&preview);
    // Eleven names: seven controls, two buttons, the tab bar, then Depth again, which shows the
    // order wraps.
    EXPECT_EQ(tabWalk(11, captionsIn(preview)).toStdString(),
              "Depth Tooth Notes Count Bleeding Seen Mobility btnOK btnCancel qt_tabwidget_tabbar Depth");

    // The other page: its first control has the focus once it is shown.
    preview.aop->setCurrentIndex(1);
    // Called before the walk so that it starts at Remarks, the only control on the Notes page.
    preview.FocusFirstControl();
    EXPECT_EQ(tabWalk(3, captionsIn(preview)).toStdString(), "Remarks btnOK btnCancel");
}

// The preview is built on a DesignDocument rather than on a Design. It follows the document's
// edits once events run and reuses the existing widgets, so typed text, the shown page and the
// window's place survive each update.
TEST(ScreenPreview, FollowsTheDocumentOnceEventsAreProcessedKeepingPageAndInput)
{
    ScreenControl combo = control(ComboBox, {144, 40, 145, 21}, QStringLiteral("Depth"), 1);
    ScreenControl notes = control(Memo, {144, 8, 185, 89}, QStringLiteral("Notes"));
    notes.page = 1;
    DesignDocument document;
    document.load(designOf({control(Edit, {144, 8, 121, 21}, QStringLiteral("Tooth")), combo, notes},
                           {QStringLiteral("Chart"), QStringLiteral("Notes")}));
    TfrmScreenPreview preview(document);
    preview.show();
    QWidget *edit = preview.ControlWidget(1);
    // Text is typed and the page is switched before the edits, so that keeping them can be checked
    // afterwards.
    qobject_cast<QLineEdit *>(edit)->setText(QStringLiteral("18"));
    preview.aop->setCurrentIndex(1);

    // Two steps, shown together when events are next processed.
    document.setGeometries({{1, QRect(200, 16, 121, 21)}}, QStringLiteral("Move"));
    // Takes the combo's current properties and changes only the title, which the preview shows as
    // the caption.
    DesignProperties p = propertiesOf(document.find(2)->control, 3);
    p.title = QStringLiteral("Pocket depth");
    document.setControlProperties(2, p);
    // Nothing has moved before events are processed.
    EXPECT_EQ(edit->pos(), QPoint(144, 8));
    QCoreApplication::processEvents();
    EXPECT_EQ(preview.ControlWidget(1), edit); // the same control, with what was typed
    EXPECT_EQ(edit->pos(), QPoint(200, 16));
    EXPECT_EQ(qobject_cast<QLineEdit *>(edit)->text(), QStringLiteral("18"));
    EXPECT_EQ(ControlCaption(preview.ControlWidget(2)), QStringLiteral("Pocket depth"));

    const QPoint place = preview.pos();
    // The document names the added third page "Page 1". The shown page stays the second and the
    // window keeps its place.
    document.addPage();
    QCoreApplication::processEvents();
    EXPECT_EQ(preview.PageCount(), 3);
    EXPECT_EQ(preview.aop->tabText(2), QStringLiteral("Page 1"));
    EXPECT_EQ(preview.aop->currentIndex(), 1);
    EXPECT_EQ(preview.pos(), place);

    // Back to a single surface: the remaining controls lie on it.
    document.undoStack().undo();
    document.setCurrentPage(1);
    document.deletePage();
    QCoreApplication::processEvents();
    EXPECT_EQ(preview.PageCount(), 0);
    EXPECT_EQ(preview.CurrentSurface(), preview.apn);
    EXPECT_EQ(preview.ControlWidget(1)->parentWidget(), preview.apn);
    EXPECT_EQ(preview.ControlWidget(3), nullptr);

    // Closed, it waits; shown again, it is up to date.
    preview.close();
    document.setTitle(QStringLiteral("Perio recall"));
    document.setFormSize(560, 420);
    QCoreApplication::processEvents();
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Preview - Perio check"));
    preview.show();
    EXPECT_EQ(preview.windowTitle(), QStringLiteral("Preview - Perio recall"));
    EXPECT_EQ(preview.size(), QSize(560, 420));
}

// Each pass builds a fresh preview, so the second button is not clicked on a window that is
// already hidden.
TEST(ScreenPreview, OKAndCancelEndThePreview)
{
    for (const char *button : {"btnOK", "btnCancel"}) {
        SCOPED_TRACE(button);
        TfrmScreenPreview preview(designOf({control(Edit, {144, 8, 121, 21}, QStringLiteral("Tooth"))}));
        preview.show();
        // Found by object name, the same names the tab walk reports.
        preview.findChild<QPushButton *>(QLatin1String(button))->click();
        EXPECT_FALSE(preview.isVisible());
    }
}

// The properties dialog is run through a replaced dialog runner, so Execute calls the lambda
// instead of waiting for a user. The lambda drives the dialog and returns its result. The runner
// it replaced is put back afterwards.
TEST(ScreenPreview, ThePreviewButtonOpensOnePreviewThatClosesWithTheDialog)
{
    TfrmTCSProperties dialog;
    // A QPointer turns null if the preview is destroyed, so the final check shows the preview
    // outlives the ended dialog.
    QPointer<TfrmScreenPreview> preview;
    const platform::DialogRunner previous = platform::setDialogRunner([&](QDialog &) {
        dialog.show();
        EXPECT_EQ(dialog.btnPreview->text(), QStringLiteral("Preview"));
        EXPECT_EQ(dialog.btnPreview->size(), dialog.btnUndo->size());
        dialog.btnPreview->click();
        preview = dialog.Preview();
        EXPECT_TRUE(preview && preview->isVisible());
        // Without a preview the steps below would dereference null, so the run ends as rejected.
        if (!preview)
            return int(QDialog::Rejected);
        EXPECT_EQ(preview->windowTitle(), QStringLiteral("Preview - %1").arg(dialog.frmTCSDesign->Title()));

        // What the designer adds is shown; F12 brings back a closed preview, the same one.
        dialog.ActionLabel->execute();
        QCoreApplication::processEvents();
        const int key = dialog.frmTCSDesign->Document().design().controls.back().key;
        auto *label = qobject_cast<QLabel *>(preview->ControlWidget(key));
        EXPECT_TRUE(label && label->text() == QStringLiteral("Label"));
        preview->close();
        activate(&dialog);
        // F12 must bring back the same preview object, not a new one.
        QTest::keyClick(&dialog, Qt::Key_F12);
        EXPECT_EQ(dialog.Preview(), preview.data());
        EXPECT_TRUE(preview->isVisible());

        // Cancelling the dialog hides the preview with it, and the dialog's result becomes
        // Execute's value.
        dialog.ActionCancel->execute();
        EXPECT_FALSE(preview->isVisible());
        return dialog.result();
    });
    // Execute is expected to return 0 once the lambda has cancelled the dialog.
    EXPECT_EQ(dialog.Execute(screens_test::database().connection(), 0), 0);
    platform::setDialogRunner(previous);
    EXPECT_TRUE(preview);
}

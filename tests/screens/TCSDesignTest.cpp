/*
 * Tests the screen designer end to end against a test database. The tests cover opening a stored
 * screen, moving, adding and deleting controls with undo and redo, pages, and properties reached
 * by double-click. They also cover saving a new version, name checks, cancelling, edit locks,
 * keyboard order, border resizing, and copy and paste between screens. Each test runs
 * TfrmTCSProperties::Execute under a Dialogs object whose first step receives the designer dialog
 * itself. That step drives the designer and ends with an action such as Save or Cancel, whose
 * result Execute returns. Dialogs opened from inside the designer take later steps, queued with
 * then() before the action that opens them. Each test then reads back the stored screen or counts
 * rows.
 */
#include "FocusWalk.h"
#include "RecordingMessages.h"
#include "ScreensDatabase.h"

#include "components/resizer/SelectionTool.h"
#include "fbclient/Connection.h"
#include "platform/Action.h"
#include "platform/ModalDialogs.h"
#include "screens/ScreenStore.h"
#include "screens/TCSControls.h"
#include "screens/TCSDesign.h"
#include "screens/TCSDesignProperties.h"
#include "screens/TCSProperties.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

using namespace screens;

namespace {

// Every test shares this one connection to the test database.
fb::Connection &db()
{
    return screens_test::database().connection();
}

// Replaces the modal loop while alive: each dialog opened is shown
// (offscreen) and handed to the next step, which returns its result.
class Dialogs
{
public:
    using Step = std::function<int(QDialog &)>;
    // Steps are consumed in the order the dialogs open, one step per dialog.
    explicit Dialogs(std::deque<Step> steps)
        : m_steps(std::move(steps))
    {
        // The runner captures `this`, so it reads this object's queue for as long as the object
        // lives.
        m_previous = platform::setDialogRunner([this](QDialog &dialog) {
            // Counted before the queue is checked, so an unexpected dialog also shows up in
            // `opened`.
            ++opened;
            // An unexpected dialog fails the test and is rejected at once instead of waiting on a
            // modal loop.
            if (m_steps.empty()) {
                ADD_FAILURE() << "unexpected dialog " << dialog.objectName().toStdString();
                return int(QDialog::Rejected);
            }
            // The step is taken off the queue before it runs. Steps it adds with then() for
            // dialogs it opens itself therefore come next.
            Step step = std::move(m_steps.front());
            m_steps.pop_front();
            dialog.show();
            const int result = step(dialog);
            dialog.hide();
            return result;
        });
    }
    ~Dialogs()
    {
        platform::setDialogRunner(m_previous);
        // Any step left over means a dialog the test expected never opened.
        EXPECT_TRUE(m_steps.empty()) << m_steps.size() << " dialogs did not open";
    }
    // Adds a step while another runs (dialogs opened from a dialog).
    void then(Step step) { m_steps.push_back(std::move(step)); }
    int opened = 0;

private:
    std::deque<Step> m_steps;
    platform::DialogRunner m_previous;
};

// Answers the control properties dialog: `edit` changes the fields, then OK.
Dialogs::Step confirmProperties(std::function<void(TfrmTCSDesignProperties &)> edit)
{
    return [edit](QDialog &dialog) {
        // A reference dynamic_cast throws std::bad_cast if some other dialog reaches this step.
        auto &properties = dynamic_cast<TfrmTCSDesignProperties &>(dialog);
        edit(properties);
        // The step reports Accepted itself, so the edits count as confirmed without clicking OK.
        return int(QDialog::Accepted);
    };
}

// A stored screen: an edit "Tooth" and a combo box "Depth" on the first
// surface, a label on the last; two pages when `paged`.
int storedScreen(const QString &name, bool paged)
{
    // The fields belong to the session and are saved with the design.
    auto session = ScreenSession::create(db());
    Screen design = session->screen();
    design.name = name;
    const int tooth = session->addField(Edit, QStringLiteral("Tooth"));
    const int depth = session->addField(ComboEdit, QStringLiteral("Depth"));
    if (paged)
        design.pages = {QStringLiteral("Chart"), QStringLiteral("Notes")};
    design.width = 480;
    design.height = 320;
    ScreenControl a;
    a.type = Edit;
    a.fieldId = tooth;
    a.caption = QStringLiteral("Tooth");
    a.left = 144;
    a.top = 8;
    a.width = 121;
    // `b` copies `a`, so both share left 144 and width 121 and differ only in top, type, field,
    // caption, items and tab order.
    ScreenControl b = a;
    b.type = ComboBox;
    b.fieldId = depth;
    b.caption = QStringLiteral("Depth");
    b.items = {QStringLiteral("1 mm"), QStringLiteral("2 mm")};
    b.top = 40;
    b.tabOrder = 1;
    ScreenControl c;
    c.type = Label;
    c.caption = QStringLiteral("Bleeding");
    c.left = 8;
    c.top = 80;
    c.width = 60;
    c.height = 16;
    c.labelPosition = -1;
    c.page = paged ? 1 : 0;
    // On a paged screen the label is alone on the second page and takes order 0. On a flat screen
    // it follows the edit and the combo box as order 2.
    c.tabOrder = paged ? 0 : 2;
    design.controls = {a, b, c};
    return session->save(design, true).id;
}

Screen stored(int id)
{
    // Reads through a fresh transaction, so the result reflects what was committed.
    fb::Transaction tr(db());
    return loadScreen(db(), tr, id);
}

qint64 count(const QString &sql, int id)
{
    // Binds :ID and reads the single value as an integer. It serves both for COUNT queries and for
    // reading VERSION.
    return db().scalar(sql, {{QStringLiteral("ID"), id}}).toLongLong();
}

// A drag on the selection tool, in surface coordinates.
void drag(QWidget *tool, QPoint from, QPoint to)
{
    // Sends a press, a move halfway, a move to the end and a release, all with the left button
    // held. The tool therefore sees a real drag rather than a click.
    auto send = [tool](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), tool->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(tool, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void click(QWidget *tool, QPoint at)
{
    QTest::mouseClick(tool, Qt::LeftButton, Qt::NoModifier, at);
}

QPoint centreOf(const QWidget *w)
{
    return w->geometry().center();
}

// Sends a shortcut to the dialog the way the keyboard does.
void shortcut(QWidget *dialog, QKeySequence keys)
{
    // Makes the dialog the active window as well as activating it, so the key sequence reaches
    // shortcuts that act only in the active window.
    dialog->activateWindow();
    QApplication::setActiveWindow(dialog);
    QTest::keySequence(dialog, keys);
}

} // namespace

TEST(TCSDesign, OpensAStoredScreenAsItWasSavedAndUnchanged)
{
    const int id = storedScreen(QStringLiteral("Open paged"), true);
    TfrmTCSProperties dialog;
    Dialogs dialogs({[&](QDialog &) {
        TfrmTCSDesign &design = *dialog.frmTCSDesign;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Treatment Completion Screen Properties"));
        EXPECT_EQ(design.Title(), QStringLiteral("Open paged"));
        EXPECT_EQ(design.ClientWidth(), 480);
        EXPECT_EQ(design.ClientHeight(), 320);
        EXPECT_EQ(design.PageCount(), 2);
        EXPECT_EQ(design.aop->tabText(1), QStringLiteral("Notes"));
        // Each control on its page, each label beside its control.
        const Design &d = design.Document().design();
        auto ofType = [&](int type) {
            // Returns the widget of the first control of the given type, or null when there is
            // none.
            for (const DesignControl &c : d.controls)
                if (c.control.type == type)
                    return design.ControlWidget(c.key);
            return static_cast<QWidget *>(nullptr);
        };
        QWidget *edit = ofType(Edit);
        QWidget *label = ofType(Label);
        EXPECT_EQ(edit->parentWidget(), design.PageSurface(0));
        EXPECT_EQ(AsLabelledControl(edit)->ControlLabel()->parentWidget(), design.PageSurface(0));
        EXPECT_EQ(AsLabelledControl(edit)->ControlLabel()->Caption(), QStringLiteral("Tooth"));
        EXPECT_EQ(label->parentWidget(), design.PageSurface(1));
        // The height 21 is not set by storedScreen.
        EXPECT_EQ(edit->geometry(), QRect(144, 8, 121, 21));
        // Showing the form is not a change.
        EXPECT_FALSE(design.Dirty());
        // The selection tool starts on the first page's surface.
        EXPECT_EQ(design.cyResizer->Surface(), design.PageSurface(0));
        dialog.ActionCancel->execute();
        return dialog.result();
    }});
    // Cancel makes Execute return 0.
    EXPECT_EQ(dialog.Execute(db(), id), 0);
}

TEST(TCSDesign, MovesAddsDeletesUndoRedoAndSavesOneNewVersion)
{
    const int id = storedScreen(QStringLiteral("Edit flat"), false);
    const Screen before = stored(id);
    ASSERT_EQ(before.controls.size(), 3u);
    TfrmTCSProperties dialog;
    Dialogs dialogs({[&](QDialog &) {
        TfrmTCSDesign &design = *dialog.frmTCSDesign;
        TSelectionTool *tool = design.cyResizer;
        const Design &d = design.Document().design();
        QWidget *edit = design.ControlWidget(d.controls[0].key);

        // A drag moves the control onto the grid: one undo step.
        drag(tool, centreOf(edit), centreOf(edit) + QPoint(37, 21));
        EXPECT_EQ(edit->pos(), QPoint(184, 32));
        EXPECT_EQ(d.controls[0].control.left, 184);
        EXPECT_TRUE(design.Dirty());
        shortcut(&dialog, QKeySequence(Qt::CTRL | Qt::Key_Z));
        EXPECT_EQ(edit->pos(), QPoint(144, 8));
        // Undoing back to the opened state clears Dirty, so Dirty follows the undo stack rather
        // than any edit made.
        EXPECT_FALSE(design.Dirty());
        shortcut(&dialog, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        EXPECT_EQ(edit->pos(), QPoint(184, 32));

        // Delete takes the selected control and its label.
        QWidget *combo = design.ControlWidget(d.controls[1].key);
        // QPointer turns null once the label is deleted, which is how the test sees that Delete
        // removed it.
        QPointer<QWidget> comboLabel = AsLabelledControl(combo)->ControlLabel();
        click(tool, centreOf(combo));
        EXPECT_EQ(tool->Selected(0), combo);
        QTest::keyClick(tool, Qt::Key_Delete);
        EXPECT_EQ(d.controls.size(), 2u);
        EXPECT_TRUE(comboLabel.isNull());
        // Undo brings it back with its definition, redo removes it again.
        design.Document().undoStack().undo();
        EXPECT_EQ(d.controls.size(), 3u);
        // The restored control equals the stored definition, row id included.
        EXPECT_EQ(d.controls.at(1).control, before.controls[1]);
        design.Document().undoStack().redo();

        // A label asks for no field and lands at 8, 8, selected.
        QWidget *added = nullptr;
        // No step is queued here, so a field picker opening for the label would fail the test.
        dialog.ActionLabel->execute();
        added = tool->Selected(0);
        EXPECT_TRUE(added && added->pos() == QPoint(8, 8));
        EXPECT_TRUE(qobject_cast<QLabel *>(added) && qobject_cast<QLabel *>(added)->text() == QStringLiteral("Label"));

        dialog.ActionSave->execute();
        return dialog.result();
    }});
    // Save makes Execute return the screen's id.
    EXPECT_EQ(dialog.Execute(db(), id), id);

    const Screen after = stored(id);
    EXPECT_EQ(after.version, before.version + 1);
    // Every TCS_ITEM row of the screen must carry the screen's new version.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TCS_ITEM WHERE TCS_ID = :ID AND \"VERSION\" <> "
                                   "(SELECT \"VERSION\" FROM TCS WHERE ID = :ID)"),
                    id),
              0);
    ASSERT_EQ(after.controls.size(), 3u);
    EXPECT_EQ(after.controls[0].id, before.controls[0].id); // kept its row
    EXPECT_EQ(after.controls[0].left, 184);
    // The edit keeps its row, the combo box's row is deleted, and the stored label moves up to the
    // second place. The new label comes last with order 2.
    EXPECT_EQ(after.controls[1].id, before.controls[2].id); // the combo box's row is gone
    EXPECT_EQ(after.controls[2].type, Label);
    EXPECT_EQ(after.controls[2].tabOrder, 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TCS_ITEM WHERE ID = :ID"), before.controls[1].id), 0);
}

TEST(TCSDesign, PagesComeAndGoAndDoubleClicksOpenProperties)
{
    const int id = storedScreen(QStringLiteral("Pages flat"), false);
    TfrmTCSProperties dialog;
    Dialogs dialogs({[&](QDialog &) {
        TfrmTCSDesign &design = *dialog.frmTCSDesign;
        TSelectionTool *tool = design.cyResizer;
        const Design &d = design.Document().design();
        QWidget *edit = design.ControlWidget(d.controls[0].key);

        // Adding a page to a flat design makes two pages. The existing controls go to the first
        // page, and the new second page becomes current.
        design.PageAdd->execute();
        EXPECT_EQ(design.PageCount(), 2);
        EXPECT_EQ(design.aop->tabText(0), QStringLiteral("Page 1"));
        EXPECT_EQ(design.aop->tabText(1), QStringLiteral("Page 2"));
        EXPECT_EQ(design.aop->currentIndex(), 1);
        EXPECT_EQ(edit->parentWidget(), design.PageSurface(0)); // the design became the first page
        EXPECT_EQ(tool->Surface(), design.PageSurface(1));

        // The second page's tab: a confirmed rename is a change.
        dialogs.then(confirmProperties([](TfrmTCSDesignProperties &p) { p.dbTitle->setText(QStringLiteral("Notes")); }));
        design.aopTabDblClick(1);
        EXPECT_EQ(design.aop->tabText(1), QStringLiteral("Notes"));

        design.PageDelete->execute(); // "Notes": one page is left, and it becomes the surface
        EXPECT_EQ(design.PageCount(), 0);
        // With one page left, the design goes back to a single surface. The controls keep their
        // positions.
        EXPECT_EQ(edit->parentWidget(), design.apn);
        EXPECT_EQ(edit->pos(), QPoint(144, 8));
        EXPECT_EQ(tool->Surface(), design.apn);

        // A label of a control: nothing; the control itself: its properties.
        QWidget *label = AsLabelledControl(edit)->ControlLabel();
        QTest::mouseDClick(tool, Qt::LeftButton, Qt::NoModifier, centreOf(label));
        // Still two dialogs, the designer and the rename, so the double-click on the label opened
        // nothing.
        EXPECT_EQ(dialogs.opened, 2);
        dialogs.then(confirmProperties([](TfrmTCSDesignProperties &p) {
            EXPECT_EQ(p.windowTitle(), QStringLiteral("Edit Properties"));
            EXPECT_EQ(p.dbOrder->maximum(), 2); // three controls on the surface
            p.dbTitle->setText(QStringLiteral("Tooth number"));
            p.dbOrder->setValue(2);
        }));
        QTest::mouseDClick(tool, Qt::LeftButton, Qt::NoModifier, centreOf(edit));
        EXPECT_EQ(AsLabelledControl(edit)->ControlLabel()->Caption(), QStringLiteral("Tooth number"));
        // Moving the edit to order 2 renumbers the others: the combo box goes from 1 to 0 and the
        // label from 2 to 1.
        EXPECT_EQ((std::vector<int>{d.controls[0].control.tabOrder, d.controls[1].control.tabOrder,
                                    d.controls[2].control.tabOrder}),
                  (std::vector<int>{2, 0, 1}));
        // Everything undone step by step gives back the screen as opened.
        while (design.Document().undoStack().canUndo())
            design.Document().undoStack().undo();
        // Undoing every step, the page changes included, returns to a clean, flat design with the
        // old caption.
        EXPECT_FALSE(design.Dirty());
        EXPECT_EQ(design.PageCount(), 0);
        EXPECT_EQ(AsLabelledControl(edit)->ControlLabel()->Caption(), QStringLiteral("Tooth"));
        dialog.ActionCancel->execute();
        return dialog.result();
    }});
    EXPECT_EQ(dialog.Execute(db(), id), 0);
}

TEST(TCSDesign, ANewScreenSavedUnchangedKeepsVersionZeroAndNoDefinition)
{
    TfrmTCSProperties dialog;
    Dialogs dialogs({[&](QDialog &) {
        dialog.ActionSave->execute();
        return dialog.result();
    }});
    // An id of 0 creates a new screen. Saving it unchanged still returns the new id.
    const int id = dialog.Execute(db(), 0);
    ASSERT_GT(id, 0);
    // The default name is built from the new id.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT NAME FROM TCS WHERE ID = :ID"), {{QStringLiteral("ID"), id}}),
              QStringLiteral("Screen: %1").arg(id));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TCS WHERE ID = :ID AND \"VERSION\" = 0 AND CONTROL IS NULL"),
                    id),
              1);
}

TEST(TCSDesign, RefusedNamesKeepTheDialogOpenUntilOneIsFree)
{
    storedScreen(QStringLiteral("Taken Name"), false);
    RecordingMessages messages;
    TfrmTCSProperties dialog;
    auto rename = [&](const char *name) {
        return confirmProperties([name](TfrmTCSDesignProperties &p) {
            EXPECT_EQ(p.windowTitle(), QStringLiteral("Form Properties"));
            p.dbTitle->setText(QString::fromUtf8(name));
        });
    };
    Dialogs dialogs({[&](QDialog &) {
        // Each rename step is queued before ActionForm opens the Form Properties dialog.
        dialogs.then(rename("   "));
        dialog.ActionForm->execute();
        dialog.ActionSave->execute();
        // A blank name is refused, a message is shown and the dialog stays open.
        EXPECT_TRUE(dialog.isVisible());
        // The name differs from "Taken Name" only in case, and it is still refused as a duplicate.
        dialogs.then(rename("TAKEN name"));
        dialog.ActionForm->execute();
        dialog.ActionSave->execute();
        EXPECT_TRUE(dialog.isVisible());
        dialogs.then(rename("Free Name"));
        dialog.ActionForm->execute();
        dialog.ActionSave->execute();
        return dialog.result();
    }});
    const int id = dialog.Execute(db(), 0);
    ASSERT_GT(id, 0);
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Please enter a valid name."),
                                             QStringLiteral("You already have a record named: TAKEN name")}));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT NAME FROM TCS WHERE ID = :ID"), {{QStringLiteral("ID"), id}}),
              QStringLiteral("Free Name"));
    // The first save of a changed new screen stores version 1.
    EXPECT_EQ(count(QStringLiteral("SELECT \"VERSION\" FROM TCS WHERE ID = :ID"), id), 1);
}

TEST(TCSDesign, CancelLeavesNoFieldNoRowAndNoLock)
{
    const int id = storedScreen(QStringLiteral("Cancelled"), false);
    {
        TfrmTCSProperties dialog;
        Dialogs dialogs({[&](QDialog &) {
            // The picker: a new field "Probing", then the cancelled picker adds nothing.
            dialogs.then([](QDialog &) { return int(QDialog::Rejected); });
            dialog.ActionEdit->execute();
            EXPECT_EQ(dialog.frmTCSDesign->Document().design().controls.size(), 3u);
            EXPECT_FALSE(dialog.frmTCSDesign->Dirty());

            dialogs.then([&](QDialog &picker) {
                // The prompt opens while btnAdd's click runs, so its step is queued before the
                // click.
                dialogs.then([](QDialog &prompt) {
                    prompt.findChild<QLineEdit *>()->setText(QStringLiteral("  Probing "));
                    return int(QDialog::Accepted);
                });
                picker.findChild<QPushButton *>(QStringLiteral("btnAdd"))->click();
                return picker.result();
            });
            dialog.ActionEdit->execute();
            const Design &d = dialog.frmTCSDesign->Document().design();
            EXPECT_EQ(d.controls.size(), 4u);
            // The entered name is trimmed of spaces before it becomes the new control's caption.
            EXPECT_EQ(d.controls.back().control.caption, QStringLiteral("Probing"));
            dialog.ActionCancel->execute();
            return dialog.result();
        }});
        EXPECT_EQ(dialog.Execute(db(), id), 0);
    }
    // After Cancel, the field created in the picker is not stored, the controls are unchanged and
    // the edit lock is released.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TCS_FIELD WHERE TCS_ID = :ID AND NAME = 'Probing'"), id), 0);
    EXPECT_EQ(stored(id).controls.size(), 3u);
    EXPECT_NO_THROW(ScreenSession::edit(db(), id)); // not left locked
}

TEST(TCSDesign, AScreenAnotherUserEditsIsRefused)
{
    const int id = storedScreen(QStringLiteral("Locked"), false);
    fb::Connection other;
    other.setParams(db().params());
    other.open();
    // The second connection holds the screen for editing until `held` goes away.
    auto held = ScreenSession::edit(other, id);
    RecordingMessages messages;
    TfrmTCSProperties dialog;
    // An empty queue makes any dialog a failure, since the refusal comes before the designer
    // opens.
    Dialogs dialogs({});
    EXPECT_EQ(dialog.Execute(db(), id), 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Unable to edit, record in use")});
    EXPECT_EQ(dialogs.opened, 0);
}

TEST(TCSDesign, TheKeyboardWalksTheToolColumnAndDraggingTheBorderIsOneChange)
{
    const int id = storedScreen(QStringLiteral("Keys"), false);
    TfrmTCSProperties dialog;
    Dialogs dialogs({[&](QDialog &) {
        dialog.activateWindow();
        QApplication::setActiveWindow(&dialog);
        dialog.btnForm->setFocus();
        EXPECT_EQ(tabWalk(4).toStdString(), "btnForm btnEdit btnComboBox btnCheckBox");
        // From here the walk skips Undo and Redo, because they are disabled while nothing has been
        // done.
        dialog.btnRadioButton->setFocus(); // Undo and Redo have nothing to do yet
        EXPECT_EQ(tabWalk(4).toStdString(), "btnRadioButton btnPreview dbActive btnSave");

        TfrmTCSDesign &design = *dialog.frmTCSDesign;
        const QSize client(design.ClientWidth(), design.ClientHeight());
        // The press lands 2 pixels inside the designer's bottom-right corner, where dragging
        // resizes the border.
        const QPoint corner(design.width() - 2, design.height() - 2);
        QTest::mousePress(&design, Qt::LeftButton, Qt::NoModifier, corner);
        QMouseEvent move(QEvent::MouseMove, QPointF(corner + QPoint(40, 24)),
                         design.mapToGlobal(QPointF(corner + QPoint(40, 24))), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&design, &move);
        QTest::mouseRelease(&design, Qt::LeftButton, Qt::NoModifier, corner + QPoint(40, 24));
        // The client area grows by exactly the distance dragged, and the whole drag is a single
        // undo entry.
        EXPECT_EQ(QSize(design.ClientWidth(), design.ClientHeight()), client + QSize(40, 24));
        EXPECT_EQ(design.Document().undoStack().count(), 1);
        design.Document().undoStack().undo();
        EXPECT_EQ(QSize(design.ClientWidth(), design.ClientHeight()), client);

        QTest::keyClick(&dialog, Qt::Key_Escape); // Esc is Cancel
        return dialog.result();
    }});
    EXPECT_EQ(dialog.Execute(db(), id), 0);
    EXPECT_NO_THROW(ScreenSession::edit(db(), id)); // nothing left locked
}

TEST(TCSDesign, ControlsCopiedFromOneScreenArePastedIntoAnotherBoundByFieldName)
{
    const int from = storedScreen(QStringLiteral("Copy from"), false);
    int to = 0;
    {
        auto session = ScreenSession::create(db());
        Screen design = session->screen();
        design.name = QStringLiteral("Paste into");
        session->addField(Edit, QStringLiteral("Tooth"));
        to = session->save(design, true).id;
    }
    const Screen source = stored(from);
    // The clipboard is cleared first, so the paste can only see this copy.
    QGuiApplication::clipboard()->clear();
    {
        TfrmTCSProperties dialog;
        Dialogs dialogs({[&](QDialog &) {
            TSelectionTool *tool = dialog.frmTCSDesign->cyResizer;
            QTest::keyClick(tool, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(tool, Qt::Key_C, Qt::ControlModifier);
            EXPECT_EQ(dialog.sbStatus->currentMessage(), QStringLiteral("3 controls copied"));
            dialog.ActionCancel->execute();
            return dialog.result();
        }});
        EXPECT_EQ(dialog.Execute(db(), from), 0);
    }
    TfrmTCSProperties dialog;
    Dialogs dialogs({[&](QDialog &) {
        TfrmTCSDesign &design = *dialog.frmTCSDesign;
        // The layout tools and the tab-order view stand above the design.
        EXPECT_TRUE(dialog.tbLayout->isVisible());
        EXPECT_LT(dialog.tbLayout->geometry().bottom(), dialog.sb->geometry().top());
        QTest::keyClick(design.cyResizer, Qt::Key_V, Qt::ControlModifier);
        // All three pasted controls end up selected.
        EXPECT_EQ(design.SelectedKeys().size(), 3);
        // Only the edit finds a field of the same type and name on this screen. The combo box
        // stays unbound, and the status line names the missing field.
        EXPECT_EQ(dialog.sbStatus->currentMessage(),
                  QStringLiteral("3 controls pasted; 1 is not bound: the screen has no ComboBox field \"Depth\""));
        // Aligned to the first selected (the edit), as one step.
        design.LayoutActions[0]->execute();
        // Two undo entries remain, the paste and the alignment.
        EXPECT_EQ(design.Document().undoStack().count(), 2);
        dialog.ActionSave->execute();
        return dialog.result();
    }});
    EXPECT_EQ(dialog.Execute(db(), to), to);

    const Screen after = stored(to);
    ASSERT_EQ(after.controls.size(), 3u);
    ASSERT_EQ(after.fields.size(), 1u);
    EXPECT_EQ(after.controls[0].fieldId, after.fields[0].id); // "Tooth" of this screen
    // The unbound combo box stores field 0 but keeps its items.
    EXPECT_EQ(after.controls[1].fieldId, 0);
    EXPECT_EQ(after.controls[1].items, source.controls[1].items);
    for (size_t i = 0; i < 3; ++i) {
        // Alignment gave every control the source edit's left edge. The controls keep their
        // captions and order 0 to 2, and are saved as new rows.
        EXPECT_EQ(after.controls[i].left, source.controls[0].left);
        EXPECT_EQ(after.controls[i].tabOrder, int(i));
        EXPECT_EQ(after.controls[i].caption, source.controls[i].caption);
        EXPECT_NE(after.controls[i].id, source.controls[i].id);
    }
}

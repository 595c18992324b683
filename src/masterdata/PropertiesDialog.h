#pragma once

#include "dataset/Query.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TkivColorSelector;
class TkivDBCheckBox;
class TkivDBEdit;

namespace dataset {
class DataSource;
}

namespace fb {
class Savepoint;
}

namespace platform {
class Action;
class ActionList;
}

// The name of the row and the Active check box, as a dialog shows them.
struct TkivNameControl
{
    QString field = QStringLiteral("NAME");
    QString caption = QStringLiteral("Name:");
    QString objectName = QStringLiteral("Name"); // la<objectName> and db<objectName>
    int maxLength = 0;                           // the column's size
    int width = 189;
    QString activeCaption = QStringLiteral("Active");
};

// For a dialog of a table without a name and an Active flag: the dialog
// builds neither, OK is always enabled, and new rows get no ACTIVE.
struct TkivNoNameControl
{
};

// The base of the modal dialogs that edit one row of a list in place: the
// Active check box, the name edit, the OK and Cancel buttons with their
// actions, the data source, and the steps every such dialog takes when it
// opens, confirms and cancels.
class TkivPropertiesDialog : public QDialog
{
    Q_OBJECT

public:
    ~TkivPropertiesDialog() override;

    // Opens the dialog on the current row of `dataSet` (edit) or on a new
    // row appended to it (insert). True when the user confirmed with OK.
    bool Execute(dataset::Query &dataSet, dataset::State mode);

    // Components, by their names. laName and dbName are the name's label and
    // edit whatever the dialog calls them (laItem and dbItem for products).
    TkivDBCheckBox *dbActive = nullptr;
    QLabel *laName = nullptr;
    TkivDBEdit *dbName = nullptr;
    QFrame *pnBottom = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    platform::ActionList *ActionList = nullptr;
    platform::Action *ActionOK = nullptr;
    platform::Action *ActionCancel = nullptr;
    dataset::DataSource *ds = nullptr;

    void ActionOKExecute();
    void ActionCancelExecute();

protected:
    // `sourceUnit` names the dialog in assertion messages; `generator`
    // hands out the IDs of new rows; `nameLength` is the name column's size.
    TkivPropertiesDialog(const QString &caption, const char *sourceUnit, const QString &generator, int nameLength);
    TkivPropertiesDialog(const QString &caption, const char *sourceUnit, const QString &generator,
                         const TkivNameControl &name);
    TkivPropertiesDialog(const QString &caption, const char *sourceUnit, const QString &generator, TkivNoNameControl);

    // A label at the left margin and a field control right of it, at `top`.
    QLabel *addLabel(const QString &caption, int top);
    void place(QWidget *control, int left, int top, int width, int height);
    // A field control that follows the Active state (UpdateControls).
    void addFieldControl(QWidget *control) { m_fieldControls.push_back(control); }
    // The colour selector of COLOR at `top`, following the Active state. Not
    // data-aware: COLOR is copied in when the dialog opens and back before
    // the post, and written at once when the user picks a colour, so that
    // the list behind the dialog shows it.
    TkivColorSelector *addColorSelector(int top);
    // A button at the left of the button panel, bound to `action`; OK and
    // Cancel stay on the right.
    QPushButton *addLeftButton(platform::Action *action, const QString &objectName);
    // Sizes the dialog to its controls: name edit's right edge (or
    // `rightControl`'s) + 8 wide, the lowest control's bottom edge + the
    // button panel + 8 high. Then Tab follows what the eye reads: the
    // controls top to bottom and left to right, then the buttons left to
    // right (a hidden or disabled control is passed over). The first control
    // in that order gets the focus when the dialog opens, the name edit
    // where there is one.
    void FormCreate(QWidget *lowestControl, QWidget *rightControl = nullptr);
    // Makes the row and whatever else is written in its update transaction
    // while the dialog is open (by dialogs it opens) one unit of work: a
    // savepoint is taken before the row is appended or locked; Cancel rolls
    // back to it, OK keeps it all for the caller's commit after the post.
    void setUnitOfWork(bool on) { m_unitOfWork = on; }

    // The table's defaults for a new row (ID and ACTIVE are set already).
    virtual void setInsertDefaults(dataset::Query &) {}
    // Right after the edit began (the row is locked).
    virtual void editStarted(dataset::Query &) {}
    // The row is in insert or edit mode: lists that depend on it are filled
    // and its values settled, before copyToControls and UpdateControls.
    virtual void recordOpened(dataset::Query &) {}
    // Values without a data-aware control: into their controls at opening,
    // back into their fields just before the post.
    virtual void copyToControls(dataset::Query &) {}
    virtual void copyFromControls(dataset::Query &) {}
    // The checks of OK, run after the focus has moved to the OK button (the
    // control being edited has stored its value): a text refuses the post,
    // shown as a plain message, and the dialog stays open.
    virtual QString refusalBeforePost() { return QString(); }
    // What the post's duplicate-value error tells the user; by default that
    // the name is taken.
    virtual QString duplicateMessage();
    // Sets the enabled state of the field controls; by default they follow
    // Active. A dialog with other rules replaces it.
    virtual void UpdateControls();
    virtual void dsDataChange(dataset::Field *) {}

    void reject() override; // Esc and the title bar's close act as Cancel
    void dbActiveClick();
    void ActionOKUpdate();

    dataset::Query *dataSet() const { return m_dataSet; }

private:
    void buildCommonParts(const QString &caption);
    void beginUnitOfWork(dataset::Query &dataSet);
    void endUnitOfWork(bool keep);

    QString m_sourceUnit;
    QString m_generator;
    dataset::Query *m_dataSet = nullptr;
    std::vector<QWidget *> m_fieldControls;
    std::vector<QPushButton *> m_leftButtons;
    QWidget *m_firstControl = nullptr;
    TkivColorSelector *m_colorSelector = nullptr;
    bool m_closing = false;
    bool m_unitOfWork = false;
    std::unique_ptr<fb::Savepoint> m_unit;
    bool m_unitTransactionStarted = false; // the dialog started the update transaction
};

// The window of every dialog: a title and a close button (which acts as
// Cancel), nothing to minimise, maximise or resize, Tahoma 8 pt.
void applyDialogLook(QDialog &dialog);

// The button panels of the program's dialogs, with the look they share.
// pnBottom: 33 px high, the buttons 8 px below its top edge and on its
// right, in the order given. pnRight: 83 px wide, the buttons 8 px right of
// its left edge and from its top down, in the order given, a nullptr
// standing for an 8 px gap. The buttons move into the panel.
QFrame *createBottomPanel(QWidget *parent, const std::vector<QPushButton *> &rightButtons);
QFrame *createRightPanel(QWidget *parent, const std::vector<QPushButton *> &buttons);

// Creates a dialog of type Dialog without an owner, runs Execute and frees
// the dialog again, also when Execute raises.
template<typename Dialog>
bool ShowPropertiesDialog(dataset::Query &dataSet, dataset::State mode)
{
    auto dialog = std::make_unique<Dialog>();
    return dialog->Execute(dataSet, mode);
}

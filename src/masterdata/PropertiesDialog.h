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

namespace platform {
class Action;
class ActionList;
}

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

    // Components, by their names.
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
    // Sizes the dialog to its controls: name edit's right edge + 8 wide, the
    // lowest control's bottom edge + the button panel + 8 high. Then Tab
    // follows what the eye reads: the controls top to bottom and left to
    // right, OK and Cancel last.
    void FormCreate(QWidget *lowestControl);

    // The table's defaults for a new row (ID and ACTIVE are set already).
    virtual void setInsertDefaults(dataset::Query &) {}
    // Right after the edit began (the row is locked).
    virtual void editStarted(dataset::Query &) {}
    // Values without a data-aware control: into their controls at opening,
    // back into their fields just before the post.
    virtual void copyToControls(dataset::Query &) {}
    virtual void copyFromControls(dataset::Query &) {}
    virtual void UpdateControls();
    virtual void dsDataChange(dataset::Field *) {}

    void reject() override; // Esc and the title bar's close act as Cancel
    void dbActiveClick();
    void ActionOKUpdate();

    dataset::Query *dataSet() const { return m_dataSet; }

private:
    QString m_sourceUnit;
    QString m_generator;
    dataset::Query *m_dataSet = nullptr;
    std::vector<QWidget *> m_fieldControls;
    TkivColorSelector *m_colorSelector = nullptr;
    bool m_closing = false;
};

// Creates a dialog of type Dialog without an owner, runs Execute and frees
// the dialog again, also when Execute raises.
template<typename Dialog>
bool ShowPropertiesDialog(dataset::Query &dataSet, dataset::State mode)
{
    auto dialog = std::make_unique<Dialog>();
    return dialog->Execute(dataSet, mode);
}

#pragma once

// The field picker: the fields of a screen that a new control of one kind
// can be bound to, and the way to make a new one.

#include "screens/ScreenDefinition.h"

#include <QDialog>
#include <QSet>
#include <QString>

#include <vector>

class QFrame;
class QPushButton;
class QTableWidget;

namespace platform {
class Action;
class ActionList;
}

namespace screens {

class ScreenSession;

// One row of the picker's list.
struct FieldChoice
{
    int id = 0;
    QString name;
    bool used = false; // bound to a control of the design: seen, not chosen

    bool operator==(const FieldChoice &) const = default;
};

// "TCS 'ComboEdit' field" and so on, from the control type code.
QString fieldPickerCaption(int controlType);

// The fields of `controlType`, in name order regardless of letter case (ties
// in ID order), marked used when their ID is in `usedFieldIds`.
std::vector<FieldChoice> offeredFields(const std::vector<ScreenField> &fields, int controlType,
                                       const QSet<int> &usedFieldIds);

// Why `name` (already trimmed) cannot name a new field of the screen, or an
// empty text when it can. Names are unique over the whole screen, whatever
// the kind, regardless of letter case.
QString newFieldNameRefusal(const std::vector<ScreenField> &fields, const QString &name);

} // namespace screens

// Asks for one line of text. True when confirmed, `text` then holding the
// typed text without surrounding spaces; false when cancelled, `text` as it was.
bool InputText(const QString &prompt, QString &text, int maxLength, bool password);

class TfrmTCSField : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmTCSField(QWidget *parent = nullptr);

    // Offers the fields of `controlType` of the session's screen; those in
    // `usedFieldIds` (bound to a control of the design) are shown but cannot
    // be chosen. Add writes a new field in the session. Returns the ID of the
    // chosen or added field, or -1 when cancelled.
    int Execute(screens::ScreenSession &session, int controlType, const QSet<int> &usedFieldIds);

    // The ID of the current row, or -1 when there is none.
    int currentFieldId() const;
    const std::vector<screens::FieldChoice> &choices() const { return m_choices; }

    QTableWidget *grTCS_FIELD = nullptr;
    QFrame *pnBottom = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    platform::ActionList *ActionList = nullptr;
    platform::Action *ActionAdd = nullptr;
    platform::Action *ActionOK = nullptr;
    platform::Action *ActionCancel = nullptr;

    void ActionAddExecute();
    void ActionOKUpdate();

private:
    void fillGrid(int currentId);

    screens::ScreenSession *m_session = nullptr;
    int m_fieldType = 0;
    std::vector<screens::FieldChoice> m_choices;
};

// Creates the picker, runs Execute and frees it again.
int SelectTCSField(screens::ScreenSession &session, int controlType, const QSet<int> &usedFieldIds,
                   QWidget *parent = nullptr);

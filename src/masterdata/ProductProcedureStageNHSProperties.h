#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace platform {
class Action;
class ActionList;
}

// Asks for one NHS code (1 to 9999) to add to a procedure stage.
class TfrmProductProcedureStageNHSProperties : public QDialog
{
    Q_OBJECT

public:
    TfrmProductProcedureStageNHSProperties();

    // Components, by their names.
    QLineEdit *dbCode = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    platform::ActionList *ActionList = nullptr;
    platform::Action *ActionOK = nullptr;
    platform::Action *ActionCancel = nullptr;

    // The code accepted by OK.
    int code() const { return m_code; }

    void ActionOKExecute();
    void ActionCancelExecute();

protected:
    void reject() override; // Esc and the title bar's close act as Cancel

private:
    int m_code = -1;
};

// The code typed, or -1 when the user cancelled.
int ShowProductProcedureStageNHSProperties();

#pragma once

// The screen properties dialog: one screen created or changed on its design
// form, with a tool column of one button per control kind, and saved as a
// new version of the screen in one commit.

#include "dataset/Query.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QCheckBox;
class QFrame;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QToolBar;
class TfrmScreenPreview;
class TfrmTCSDesign;

namespace fb {
class Connection;
}

namespace platform {
class Action;
class ActionList;
}

namespace screens {
class ScreenSession;
}

class TfrmTCSProperties : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmTCSProperties(QWidget *parent = nullptr);
    ~TfrmTCSProperties() override;

    // Opens the current screen of the list query `DataSet` (edit) or a new
    // one (insert). True when closed with Save; the list query then stands on
    // the saved screen.
    bool Execute(dataset::Query &DataSet, dataset::State Mode);
    // The same on a connection: the screen `id` (edit) or a new one (id 0).
    // Returns the saved screen's ID, or 0 when cancelled or refused.
    int Execute(fb::Connection &connection, int id);

    void AddScreenControl(int controlType);
    void ActionFormExecute();
    void ActionSaveExecute();
    void ActionCancelExecute();
    // Opens the live preview of the design, or brings it to the front.
    void ActionPreviewExecute();

    screens::ScreenSession *Session() const { return m_session.get(); }
    // The preview, once opened; it lives as long as the dialog.
    TfrmScreenPreview *Preview() const;

    int TCS_ID = 0;
    qint64 Version = 0; // the version computed by the last save

    // Components, by their names.
    QScrollArea *sb = nullptr;
    // Above the design: its layout tools and the tab-order view; below it,
    // what the last paste, copy or mode did.
    QToolBar *tbLayout = nullptr;
    QStatusBar *sbStatus = nullptr;
    QFrame *pnLeft = nullptr;
    TfrmTCSDesign *frmTCSDesign = nullptr;
    QPushButton *btnForm = nullptr, *btnEdit = nullptr, *btnComboBox = nullptr, *btnCheckBox = nullptr,
                *btnRadioGroup = nullptr, *btnListBox = nullptr, *btnmemo = nullptr, *btnDate = nullptr,
                *btnLabel = nullptr, *btnMoney = nullptr, *btnNumber = nullptr, *btnRadioButton = nullptr,
                *btnUndo = nullptr, *btnRedo = nullptr, *btnPreview = nullptr, *btnSave = nullptr, *btnCancel = nullptr;
    QCheckBox *dbActive = nullptr;
    platform::ActionList *ActionList = nullptr;
    platform::Action *ActionForm = nullptr, *ActionEdit = nullptr, *ActionComboBox = nullptr,
                     *ActionCheckBox = nullptr, *ActionRadioGroup = nullptr, *ActionListBox = nullptr,
                     *ActionMemo = nullptr, *ActionDate = nullptr, *ActionLabel = nullptr, *ActionMoney = nullptr,
                     *ActionInteger = nullptr, *ActionRadioButton = nullptr, *ActionUndo = nullptr,
                     *ActionRedo = nullptr, *ActionPreview = nullptr, *ActionSave = nullptr, *ActionCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool open(std::unique_ptr<screens::ScreenSession> session);
    void LoadDesign();

    std::unique_ptr<screens::ScreenSession> m_session;
    QPointer<TfrmScreenPreview> m_preview;
};

// Creates the dialog, runs Execute and frees it again.
bool ShowTCSProperties(dataset::Query &DataSet, dataset::State Mode);

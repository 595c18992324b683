/*
 * Modal dialog that asks for one NHS code in a four-digit, digits-only field. OK converts the text
 * with NhsCodeFromText and accepts only if that does not throw, so m_code then holds a code from 1
 * to 9999. Cancel, Esc and the title bar's close all set m_code to -1 and reject.
 * ShowProductProcedureStageNHSProperties centres the dialog, runs it and returns the code, or -1
 * when the dialog is not accepted.
 */
#include "ProductProcedureStageNHSProperties.h"

#include "ProductProcedureRules.h"
#include "PropertiesDialog.h"
#include "components/ImageList.h"
#include "platform/Action.h"
#include "platform/ModalDialogs.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <memory>

namespace {
constexpr int Margin = 8;
}

TfrmProductProcedureStageNHSProperties::TfrmProductProcedureStageNHSProperties()
    : QDialog(nullptr)
{
    setObjectName(QStringLiteral("frmProductProcedureStageNHSProperties"));
    setWindowTitle(QStringLiteral("NHS Code"));
    applyDialogLook(*this);

    ActionList = new platform::ActionList(this);
    const ImageList &images = ImageList::shared();
    ActionOK = ActionList->add(QStringLiteral("OK"), images.icon(19), [this] { ActionOKExecute(); });
    ActionCancel = ActionList->add(QStringLiteral("Cancel"), images.icon(9), [this] { ActionCancelExecute(); });

    dbCode = new QLineEdit(this);
    dbCode->setObjectName(QStringLiteral("dbCode"));
    // Four characters, matching the highest code, 9999.
    dbCode->setMaxLength(4);
    // Digits only: nothing else can be typed or pasted.
    dbCode->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), dbCode));
    dbCode->setGeometry(Margin, Margin, 150, 21);

    btnOK = platform::createActionButton(ActionOK, this, QStringLiteral("btnOK"));
    btnOK->move(8, 35);
    btnOK->setDefault(true);
    btnCancel = platform::createActionButton(ActionCancel, this, QStringLiteral("btnCancel"));
    btnCancel->move(83, 35);
    btnCancel->setAutoDefault(false);

    // The window is sized to end one margin beyond the Cancel button, right and below.
    setFixedSize(btnCancel->geometry().right() + 1 + Margin, btnCancel->geometry().bottom() + 1 + Margin);
    setTabOrder(dbCode, btnOK);
    setTabOrder(btnOK, btnCancel);
    dbCode->setFocus();
}

void TfrmProductProcedureStageNHSProperties::ActionOKExecute()
{
    // A refused code goes to the standard error box; the dialog stays open.
    m_code = procedure::NhsCodeFromText(dbCode->text());
    // Reached only after the conversion succeeded, so an accepted dialog always holds a valid
    // code.
    accept();
}

void TfrmProductProcedureStageNHSProperties::ActionCancelExecute()
{
    // Clears any earlier value, so a cancel always reports -1.
    m_code = -1;
    // Calls the base class directly, because the reject override calls this action.
    QDialog::reject();
}

void TfrmProductProcedureStageNHSProperties::reject()
{
    ActionCancel->execute();
}

int ShowProductProcedureStageNHSProperties()
{
    auto dialog = std::make_unique<TfrmProductProcedureStageNHSProperties>();
    // Centred on the window that opened it.
    if (QWidget *main = QApplication::activeWindow())
        dialog->move(main->geometry().center() - dialog->rect().center());
    // Any result other than Accepted counts as a cancel.
    if (platform::execModal(*dialog) != QDialog::Accepted)
        return -1;
    // Read here, because the dialog is deleted when the function returns.
    return dialog->code();
}

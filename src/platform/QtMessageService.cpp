/*
 * Shows message boxes with the window system. messageBox takes the icon from the high four bits of
 * flags and the buttons from the low four, shortens the text, and maps the pressed button back to
 * the mb answer codes. showMessage is a plain box with an OK button.
 */
#include "QtMessageService.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

int QtMessageService::messageBox(const QString &text, const QString &caption, int flags)
{
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(caption);
    // Texts come from servers and users: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(shortenedForDisplay(text, MaxMessageLength));
    // flags YesNo | IconQuestion = 36 gives 36 & 0xF0 = 32, the question icon, and 36 & 0x0F = 4,
    // the Yes and No buttons.
    switch (flags & 0xF0) {
    case mb::IconError:
        box.setIcon(QMessageBox::Critical);
        break;
    case mb::IconQuestion:
        box.setIcon(QMessageBox::Question);
        break;
    case mb::IconWarning:
        box.setIcon(QMessageBox::Warning);
        break;
    default:
        box.setIcon(QMessageBox::NoIcon);
    }
    if ((flags & 0x0F) == mb::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Any result other than Yes counts as No.
        return box.exec() == QMessageBox::Yes ? mb::IdYes : mb::IdNo;
    }
    if ((flags & 0x0F) == mb::OkCancel) {
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Ok);
        return box.exec() == QMessageBox::Ok ? mb::IdOk : mb::IdCancel;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return mb::IdOk;
}

void QtMessageService::showMessage(const QString &text, const QString &caption)
{
    messageBox(text, caption, mb::Ok);
}

} // namespace platform

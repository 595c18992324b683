/*
 * Shows texts through the platform message service in a real QMessageBox and checks what the box
 * held. show() queues a zero-delay timer before the blocking call, so it fires inside the box's
 * modal loop, copies the text format and text, and accepts the box so that the call returns.
 */
#include "platform/Messages.h"
#include "platform/QtMessageService.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Shows `text` in a real message box and returns what the box held.
struct ShownBox
{
    Qt::TextFormat format = Qt::AutoText;
    QString text;
};

ShownBox show(const QString &text)
{
    ShownBox seen;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen.format = box->textFormat();
        seen.text = box->text();
        box->accept();
    });
    platform::QtMessageService().messageBox(text, QStringLiteral("Title"), platform::mb::IconError);
    return seen;
}

TEST(MessageBoxes, ShowTextNeverMarkup)
{
    const ShownBox seen = show(QStringLiteral("You already have a record named: <b>Gold</b>"));
    EXPECT_EQ(seen.format, Qt::PlainText);
    EXPECT_EQ(seen.text, QStringLiteral("You already have a record named: <b>Gold</b>"));
}

TEST(MessageBoxes, LongTextsAreCut)
{
    const ShownBox seen = show(QString(10000, QLatin1Char('x')));
    EXPECT_EQ(seen.text.size(), platform::MaxMessageLength);
    EXPECT_TRUE(seen.text.endsWith(QChar(0x2026)));

    EXPECT_EQ(platform::shortenedForDisplay(QStringLiteral("abcdef"), 6), QStringLiteral("abcdef"));
    // With a limit of 6, seven characters keep the first five plus the ellipsis, six in all. In
    // the next check the cut would fall between the two UTF-16 units of one character, so both
    // units go and the result is five units long.
    EXPECT_EQ(platform::shortenedForDisplay(QStringLiteral("abcdefg"), 6), QStringLiteral("abcde\u2026"));
    // A character outside the basic plane is never split in two.
    EXPECT_EQ(platform::shortenedForDisplay(QStringLiteral("abcd\U0001F600xy"), 6), QStringLiteral("abcd\u2026"));
}

} // namespace

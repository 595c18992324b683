#include "platform/QuitOnSignal.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A window that would ask before closing.
class Reluctant : public QWidget
{
public:
    int asked = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        ++asked;
        event->ignore();
    }
};

TEST(QuitOnSignal, TerminationEndsTheLoopWithoutAskingTheWindows)
{
    Reluctant window;
    window.show();
    platform::QuitOnSignal quit;
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(7); }); // a guard against a loop that never ends
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_EQ(window.asked, 0);
}

} // namespace

#include "TestDatabase.h"

#include "platform/Application.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <unistd.h>

namespace {

void say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// A copy of the program that starts: runs the single-instance check and
// prints "free" (exit 0), or what the copy holding the program answered
// ("raised", "no window", "no answer"; exit 1), or "error" and the error
// (exit 2).
int startingCopy(const QString &programPath)
{
    try {
        if (!platform::SingleInstance::CheckPrevious(0, 1, programPath)) {
            platform::SingleInstance::release();
            say("free");
            return 0;
        }
    } catch (const std::exception &e) {
        say(QByteArray("error ") + e.what());
        return 2;
    }
    switch (platform::SingleInstance::lastAnswer()) {
    case platform::SingleInstance::Answer::Raised:
        say("raised");
        break;
    case platform::SingleInstance::Answer::NoWindow:
        say("no window");
        break;
    case platform::SingleInstance::Answer::None:
        say("no answer");
        break;
    }
    return 1;
}

// The first copy of the program: takes the program ("held") and then lives
// the program's life as told line by line on its standard input, answering
// each line: "window" (the main window with its raiser, shown), "minimise",
// "close" (hidden, as at the end of the message loop), "destroy", "state"
// (answers "none", "hidden", "minimised" or "shown") and "quit".
int firstCopy(const QString &programPath)
{
    if (platform::SingleInstance::CheckPrevious(0, 1, programPath)) {
        say("previous");
        return 1;
    }
    say("held");
    QGuiApplication::setQuitOnLastWindowClosed(false);
    std::unique_ptr<QWidget> window;
    QByteArray input;
    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            notifier.setEnabled(false);
            QCoreApplication::exit(3); // the test has gone
            return;
        }
        input.append(buffer, got);
        for (qsizetype end; (end = input.indexOf('\n')) >= 0;) {
            const QByteArray command = input.left(end);
            input.remove(0, end + 1);
            if (command == "window") {
                window = std::make_unique<QWidget>();
                auto *raiser = new platform::WindowRaiser(window.get());
                raiser->setWindow(window.get());
                window->show();
            } else if (command == "minimise") {
                window->showMinimized();
            } else if (command == "close") {
                window->close();
            } else if (command == "destroy") {
                window.reset();
            } else if (command == "state") {
                say(!window ? "none" : !window->isVisible() ? "hidden" : window->isMinimized() ? "minimised" : "shown");
                continue;
            } else if (command == "quit") {
                QCoreApplication::exit(0);
            }
            say("ok");
        }
    });
    const int code = QCoreApplication::exec();
    window.reset();
    platform::SingleInstance::release();
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    // Set here rather than by ctest: test discovery runs the binary without
    // the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    // Other copies of the program for the single-instance tests.
    if (!qEnvironmentVariableIsEmpty("PELLAVIN_PROBE_SINGLE_INSTANCE")) {
        platform::Application app(argc, argv);
        const QString programPath = qEnvironmentVariable("PELLAVIN_PROBE_SINGLE_INSTANCE");
        if (qEnvironmentVariable("PELLAVIN_PROBE_MODE") == QStringLiteral("first"))
            return firstCopy(programPath);
        return startingCopy(programPath);
    }
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QDir::tempPath().toUtf8() + "/pellavin-test-runtime");
    QDir().mkpath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    QFile::setPermissions(qEnvironmentVariable("XDG_RUNTIME_DIR"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    testing_support::initialiseTestEnvironment();
    // Desktop launchers, settings and the like go to a home of the run's own.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/.local/share")).toUtf8());
    platform::Application app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

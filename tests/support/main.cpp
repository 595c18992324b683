#include "TestDatabase.h"

#include "platform/Application.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A second process for the single-instance tests: runs the check for the
// program path given and exits 1 when another instance was found.
int singleInstanceProbe(const QString &programPath)
{
    const bool previous = platform::SingleInstance::CheckPrevious(getpid(), 1, programPath);
    if (qEnvironmentVariable("PELLAVIN_PROBE_MODE") == QStringLiteral("crash"))
        _exit(previous ? 1 : 0); // leaves the block behind, as a crash would
    platform::SingleInstance::release();
    return previous ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("PELLAVIN_PROBE_SINGLE_INSTANCE"))
        return singleInstanceProbe(qEnvironmentVariable("PELLAVIN_PROBE_SINGLE_INSTANCE"));

    // Set here rather than by ctest: test discovery runs the binary without
    // the test environment.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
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

#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Runs the single-instance check in a second process (this test binary in
// its probe mode) for the program path given; returns whether that process
// was told another instance runs.
bool otherProcessFindsPrevious(const QString &programPath, const char *mode = "check")
{
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLAVIN_PROBE_SINGLE_INSTANCE"), programPath);
    env.insert(QStringLiteral("PELLAVIN_PROBE_MODE"), QString::fromLatin1(mode));
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationFilePath(), {});
    EXPECT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    return probe.exitCode() == 1;
}

QString freshProgramPath()
{
    return QStringLiteral("/opt/pellavin-test/%1/pellavin").arg(QUuid::createUuid().toString(QUuid::Id128));
}

TEST(SingleInstance, BlockNameIsThePathWithoutSlashes)
{
    EXPECT_EQ(platform::SingleInstance::blockName(QStringLiteral("/opt/app/kiv_ryn")), QStringLiteral("/optappkiv_ryn"));
}

TEST(SingleInstance, ASecondCopyRaisesTheFirstAndStops)
{
    const QString program = freshProgramPath();
    platform::WindowRaiser raiser;
    int raised = 0;
    QObject::connect(&raiser, &platform::WindowRaiser::raiseRequested, [&] { ++raised; });

    ASSERT_FALSE(platform::SingleInstance::CheckPrevious(getpid(), 1, program));
    EXPECT_TRUE(otherProcessFindsPrevious(program));
    QElapsedTimer wait;
    wait.start();
    while (raised == 0 && wait.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(raised, 1) << "the first instance was asked to raise its window";

    // The same program in another folder is another program.
    EXPECT_FALSE(otherProcessFindsPrevious(freshProgramPath()));

    // Once the first has left, a new copy may start.
    platform::SingleInstance::release();
    EXPECT_FALSE(otherProcessFindsPrevious(program));
}

TEST(SingleInstance, ABlockLeftByACrashedCopyIsTakenOver)
{
    const QString program = freshProgramPath();
    EXPECT_FALSE(otherProcessFindsPrevious(program, "crash"));
    EXPECT_FALSE(otherProcessFindsPrevious(program));
}

} // namespace

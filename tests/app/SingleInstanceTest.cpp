/*
 * Tests single-instance handling by running this same test binary as child processes in a probe
 * mode chosen through environment variables. A "first" copy takes the program's lock and then
 * obeys commands, one line each on stdin, replying with one line. "Starting" copies print a single
 * word saying whether they may run or what the holder answered. Each test uses a fresh program
 * path so that locks never meet across tests, with one temporary runtime folder per user. A
 * FirstCopy must be fully constructed before any starting copy is launched, because construction
 * waits until the first copy reports that it holds the lock.
 */
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString freshProgramPath()
{
    // The path is never created. A random id in its folder part makes every call's program
    // distinct.
    return QStringLiteral("/opt/pellavin-test/%1/pellavin").arg(QUuid::createUuid().toString(QUuid::Id128));
}

QProcessEnvironment copyEnvironment(const QString &programPath, const QString &runtimeFolder, const char *mode)
{
    // The rest of this process's environment is inherited. Three variables select the probe, its
    // role and the user's runtime folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLAVIN_PROBE_SINGLE_INSTANCE"), programPath);
    env.insert(QStringLiteral("PELLAVIN_PROBE_MODE"), QString::fromLatin1(mode));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    return env;
}

// A copy that starts while others may run (this test binary in its probe
// mode): what it printed, "free" when it may run, otherwise what the copy
// holding the program answered ("raised", "no window", "no answer").
QString startingCopy(const QString &programPath, const QString &runtimeFolder)
{
    QProcess copy;
    copy.setProcessEnvironment(copyEnvironment(programPath, runtimeFolder, "starting"));
    // The child is this test executable, started without arguments, and only its environment puts
    // it into probe mode.
    copy.start(QCoreApplication::applicationFilePath(), {});
    EXPECT_TRUE(copy.waitForFinished(30000));
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    const QString said = QString::fromUtf8(copy.readAllStandardOutput()).trimmed();
    // The exit code must agree with the answer: 0 only for "free", and 1 for every refusal.
    EXPECT_EQ(copy.exitCode(), said == QStringLiteral("free") ? 0 : 1) << said.toStdString();
    return said;
}

// The copy that holds the program, living its life as it is told.
class FirstCopy
{
public:
    FirstCopy(const QString &programPath, const QString &runtimeFolder)
    {
        process.setProcessEnvironment(copyEnvironment(programPath, runtimeFolder, "first"));
        process.start(QCoreApplication::applicationFilePath(), {});
        // The constructor blocks until the child prints "held", so the lock is taken before the
        // test goes on.
        EXPECT_TRUE(process.waitForStarted(30000));
        EXPECT_EQ(nextLine(), QStringLiteral("held"));
    }

    ~FirstCopy()
    {
        // A copy still running when the scope ends, for instance after a failed expectation, is
        // killed so that no child outlives its test.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30000);
        }
    }

    // Sends one step and returns the copy's answer.
    QString tell(const char *command)
    {
        // Each command is one newline-ended line, and one reply line is read back for it.
        process.write(QByteArray(command) + '\n');
        return nextLine();
    }

    // Quits and returns the exit code of a normal exit (nothing when it was
    // ended otherwise).
    std::optional<int> quit()
    {
        EXPECT_EQ(tell("quit"), QStringLiteral("ok"));
        EXPECT_TRUE(process.waitForFinished(30000));
        // A crash or a kill leaves no exit code to compare, so nothing is returned and a
        // comparison with 0 fails.
        if (process.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        return process.exitCode();
    }

    // Public so that tests can kill the child or check whether it still runs.
    QProcess process;

private:
    QString nextLine()
    {
        // Waits in slices of up to 30 s until a whole line is buffered. If no data comes in time,
        // the loop ends and whatever is there, perhaps nothing, is returned.
        while (!process.canReadLine() && process.waitForReadyRead(30000)) {
        }
        return QString::fromUtf8(process.readLine()).trimmed();
    }
};

TEST(SingleInstance, TwoUsersRunAtOnceWithoutSeeingEachOther)
{
    const QString program = freshProgramPath();
    QTemporaryDir firstUser, secondUser;
    FirstCopy first(program, firstUser.path());

    // A second user with a runtime folder of its own starts freely, while the same user is
    // refused.
    EXPECT_EQ(startingCopy(program, secondUser.path()), QStringLiteral("free"));
    EXPECT_NE(startingCopy(program, firstUser.path()), QStringLiteral("free"));
    // The same program in another folder is another program.
    EXPECT_EQ(startingCopy(freshProgramPath(), firstUser.path()), QStringLiteral("free"));
    EXPECT_EQ(first.quit(), 0);
}

TEST(SingleInstance, ASecondCopyRestoresAndRaisesTheFirstAndStops)
{
    const QString program = freshProgramPath();
    QTemporaryDir user;
    FirstCopy first(program, user.path());
    first.tell("window");
    first.tell("minimise");
    ASSERT_EQ(first.tell("state"), QStringLiteral("minimised"));

    // The starting copy makes the first copy restore its minimised window and bring it forward,
    // then stops itself. A later start gets the same answer.
    EXPECT_EQ(startingCopy(program, user.path()), QStringLiteral("raised"));
    EXPECT_EQ(first.tell("state"), QStringLiteral("shown"));
    EXPECT_EQ(startingCopy(program, user.path()), QStringLiteral("raised"));
    EXPECT_EQ(first.quit(), 0);
    // Once the first has left, a new copy may start.
    EXPECT_EQ(startingCopy(program, user.path()), QStringLiteral("free"));
}

TEST(SingleInstance, ACopyThatIsStartingOrEndingIsAskedButNeverEnded)
{
    const QString program = freshProgramPath();
    QTemporaryDir user;
    FirstCopy first(program, user.path());

    // Checked, no window yet.
    EXPECT_EQ(startingCopy(program, user.path()), QStringLiteral("no window"));
    EXPECT_EQ(first.tell("state"), QStringLiteral("none"));
    first.tell("window");
    // The window has closed; the message loop has ended.
    first.tell("close");
    // After close the window still exists, but a starting copy gets "no window" and the window
    // stays hidden.
    EXPECT_EQ(startingCopy(program, user.path()), QStringLiteral("no window"));
    EXPECT_EQ(first.tell("state"), QStringLiteral("hidden")) << "a closed window is not shown again";
    first.tell("destroy");
    EXPECT_EQ(startingCopy(program, user.path()), QStringLiteral("no window"));

    // Being asked by three starting copies has not ended the first copy.
    EXPECT_EQ(first.process.state(), QProcess::Running);
    EXPECT_EQ(first.quit(), 0);
}

TEST(SingleInstance, ALockLeftByACrashedCopyIsTakenOver)
{
    const QString program = freshProgramPath();
    QTemporaryDir user;
    {
        FirstCopy crashed(program, user.path());
        crashed.process.kill(); // SIGKILL: nothing is cleaned up
        ASSERT_TRUE(crashed.process.waitForFinished(30000));
    }
    // Lock and socket files stay behind.
    EXPECT_EQ(QDir(user.path()).entryList(QDir::Files | QDir::System).size(), 2);

    // The new first copy must take the lock in spite of the files left behind, or its constructor
    // would not read "held".
    FirstCopy next(program, user.path());
    EXPECT_EQ(startingCopy(program, user.path()), QStringLiteral("no window")) << "the new holder answers";
    EXPECT_EQ(next.quit(), 0);
}

// Sets an environment variable (or removes it) for the scope.
class ScopedEnv
{
public:
    // Records whether the variable was set at all, so that an unset variable is unset again
    // afterwards instead of being restored as empty.
    ScopedEnv(const char *name, const std::optional<QString> &value)
        : m_name(name)
        , m_old(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt)
    {
        if (value)
            qputenv(name, value->toUtf8());
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    std::optional<QByteArray> m_old;
};

mode_t modeOf(const QString &path)
{
    struct stat info = {};
    stat(QFile::encodeName(path).constData(), &info);
    // The 07777 mask keeps the permission bits, including setuid, setgid and sticky, and drops the
    // file type.
    return info.st_mode & 07777;
}

TEST(SingleInstance, RuntimeFolderIsTheUsersOwnAndPrivate)
{
    QTemporaryDir temp;
    const QString file = temp.filePath(QStringLiteral("a-file"));
    QFile(file).open(QIODevice::WriteOnly);
    const QString loose = temp.filePath(QStringLiteral("loose"));
    QDir().mkpath(loose);
    // In Qt's permission flags 0x7755 gives the owner full access and group and others read and
    // execute, which is looser than the 0700 checked below.
    QFile::setPermissions(loose, QFileDevice::Permissions(0x7755));
    // When XDG_RUNTIME_DIR is unset or empty, the folder falls back to one named after the
    // effective user id under TMPDIR.
    const QString fallback = temp.path() + QStringLiteral("/pellavin-runtime-%1").arg(geteuid());

    const struct
    {
        std::optional<QString> xdgRuntimeDir;
        QString expected; // empty: the folder cannot be made
    } cases[] = {
        {temp.filePath(QStringLiteral("fresh")), temp.filePath(QStringLiteral("fresh"))},
        {loose, loose},
        {std::nullopt, fallback},
        {QString(), fallback},
        {file + QStringLiteral("/below"), QString()},
    };
    // TMPDIR is set once for all cases, so the fallback folder is made inside the temporary folder
    // and removed with it.
    ScopedEnv tmpdir("TMPDIR", temp.path());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.xdgRuntimeDir.value_or(QStringLiteral("(unset)")).toStdString());
        ScopedEnv runtime("XDG_RUNTIME_DIR", c.xdgRuntimeDir);
        // A path below a regular file cannot be made into a folder, so both runtimeFolder and
        // CheckPrevious must throw.
        if (c.expected.isEmpty()) {
            EXPECT_THROW(platform::SingleInstance::runtimeFolder(), std::exception);
            // The start ends with the error rather than running unchecked.
            EXPECT_THROW(platform::SingleInstance::CheckPrevious(0, 1, freshProgramPath()), std::exception);
            continue;
        }
        EXPECT_EQ(platform::SingleInstance::runtimeFolder(), c.expected);
        EXPECT_TRUE(QFileInfo(c.expected).isDir());
        // The existing loose folder must also end up with mode 0700.
        EXPECT_EQ(modeOf(c.expected), 0700u);
        // Lock files for any program lie directly inside the runtime folder.
        EXPECT_TRUE(platform::SingleInstance::lockFilePath(freshProgramPath()).startsWith(c.expected + QLatin1Char('/')));
    }
}

} // namespace

/*
 * Calls the shell's free helper functions directly, mostly from case tables, and compares the
 * results with literal expectations. The version tests cover the text round trip, signed
 * field-by-field comparison and the version record read from files, including this test binary and
 * a copy of it. Each case that expects a message box holds its own RecordingMessages, which
 * captures what WarnAndAbort shows. The developer-mode test forks a child, which the parent may
 * trace with ptrace, and the child's exit code carries its answer back.
 */
#include "RecordingMessages.h"

#include "app/shell/MessageBoxes.h"
#include "app/shell/ShellHelpers.h"
#include "app/shell/Version.h"
#include "platform/SilentAbort.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(Version, StringToVersionAndBack)
{
    const struct
    {
        const char *text;
        TFileVersion version;
        const char *back;
    } cases[] = {
        {"", {0, 0, 0, 0}, "0.0.0.0"},
        {"7", {7, 0, 0, 0}, "7.0.0.0"},
        {"6.1", {6, 1, 0, 0}, "6.1.0.0"},
        {"1.x.3", {1, 0, 3, 0}, "1.0.3.0"},
        {"6.22.10.2", {6, 22, 10, 2}, "6.22.10.2"},
        {"6.22.10.2.9", {6, 22, 10, 2}, "6.22.10.2"},
        {"-1.-1.-1.-1", {-1, -1, -1, -1}, "-1.-1.-1.-1"},
        {"abc", {0, 0, 0, 0}, "0.0.0.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const TFileVersion v = StringToVersion(QString::fromLatin1(c.text));
        EXPECT_EQ(v, c.version);
        EXPECT_EQ(VersionToString(v), QString::fromLatin1(c.back));
    }
}

TEST(Version, CompareFieldByFieldAsSignedNumbers)
{
    const struct
    {
        TFileVersion a, b;
        int expected;
    } cases[] = {
        {{6, 1, 0, 0}, {6, 1, 0, 0}, 0},
        {{6, 1, 0, 0}, {6, 2, 0, 0}, -1},
        {{7, 0, 0, 0}, {6, 99, 99, 99}, 1},
        {{6, 1, 0, 10}, {6, 1, 0, 9}, 1},
        {{-1, -1, -1, -1}, {0, 0, 0, 0}, -1},
        {{6, 1, 2, 0}, {6, 1, 10, 0}, -1}, // numbers, not text
    };
    for (const auto &c : cases)
        EXPECT_EQ(CompareVersion(c.a, c.b), c.expected) << VersionToString(c.a).toStdString() << " vs "
                                                        << VersionToString(c.b).toStdString();
}

TEST(Version, FileVersionRecord)
{
    QTemporaryDir dir;
    // A missing file gives -1 in every field, while a readable file with no version record gives 0
    // in every field, so the two cases stay apart.
    EXPECT_EQ(GetFileVersion(dir.filePath(QStringLiteral("missing"))), (TFileVersion{-1, -1, -1, -1}));
    QFile plain(dir.filePath(QStringLiteral("plain.bin")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("no version record in here");
    plain.close();
    EXPECT_EQ(GetFileVersion(plain.fileName()), (TFileVersion{0, 0, 0, 0}));
    // This binary carries the record of the build, and so does a copy of it.
    EXPECT_EQ(RunningVersion(), BuiltVersion());
    // A major field above zero shows that a real record was read, not the all-zero result of a
    // file without one.
    EXPECT_GT(BuiltVersion().Major, 0);
    const QString copy = dir.filePath(QStringLiteral("copy"));
    // Reading a copy of the running program at another path shows that GetFileVersion finds the
    // record in the file's bytes.
    ASSERT_TRUE(QFile::copy(ProgramPath(), copy));
    EXPECT_EQ(GetFileVersion(copy), BuiltVersion());
}

TEST(ShellHelpers, BlankTextAndFileNames)
{
    // Both a null string and a string made only of spaces, tabs and line breaks count as blank.
    EXPECT_TRUE(IsBlank(QString()));
    EXPECT_TRUE(IsBlank(QStringLiteral(" \t\r\n ")));
    EXPECT_FALSE(IsBlank(QStringLiteral("  a ")));
    EXPECT_TRUE(IsNotBlank(QStringLiteral("x")));
    EXPECT_EQ(FileNameWithoutExt(QStringLiteral("/opt/app/kiv_ryn.exe")), QStringLiteral("kiv_ryn"));
    // Only the last extension of the final path part is removed. The dot in the folder "a.b" is
    // ignored, and "c.tar.gz" keeps "c.tar".
    EXPECT_EQ(FileNameWithoutExt(QStringLiteral("/a.b/c.tar.gz")), QStringLiteral("c.tar"));
    EXPECT_EQ(FileNameWithoutExt(QStringLiteral("noext")), QStringLiteral("noext"));
    // The temporary folder ends with a slash, so a file name can be appended to it directly.
    EXPECT_TRUE(GetTempFolder().endsWith(QLatin1Char('/')));
}

TEST(ShellHelpers, RestartSwitch)
{
    const QString program = QStringLiteral("pellavin");
    // The switch is matched without regard to case, after a slash or a single dash, and only as
    // the whole argument. A missing prefix, an extra letter, a double dash or an inner space is
    // rejected.
    for (const char *s : {"/restart", "-RESTART", "/Restart", "-restart"})
        EXPECT_TRUE(HasRestartSwitch({program, QString::fromLatin1(s)})) << s;
    for (const char *s : {"restart", "/restarts", "--restart", "/re start"})
        EXPECT_FALSE(HasRestartSwitch({program, QString::fromLatin1(s)})) << s;
    EXPECT_FALSE(HasRestartSwitch({QStringLiteral("/restart")})) << "the program's own name is no switch";
}

TEST(ShellHelpers, DeleteFolderAndDesktopShortcut)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sub"));
    // DeleteFolder removes nested folders and files even when the path ends in a slash. It returns
    // false once there is nothing left to delete.
    QDir().mkpath(folder + QStringLiteral("/deeper"));
    QFile(folder + QStringLiteral("/deeper/f")).open(QIODevice::WriteOnly);
    EXPECT_TRUE(DeleteFolder(folder + QLatin1Char('/')));
    EXPECT_FALSE(QDir(folder).exists());
    EXPECT_FALSE(DeleteFolder(folder));

    const QString desktop = dir.filePath(QStringLiteral("Desktop"));
    // The Desktop folder does not exist yet. The launcher is written into it and its path is
    // returned, and its text must name the program and point at the running binary.
    const QString path = CreateDesktopShortcut(desktop);
    QFile launcher(path);
    ASSERT_TRUE(launcher.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(launcher.readAll());
    launcher.close();
    EXPECT_TRUE(entry.contains(QStringLiteral("Name=Pellavin")));
    EXPECT_TRUE(entry.contains(ProgramPath()));
    // An existing launcher is never overwritten.
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly | QIODevice::Truncate));
    launcher.write("mine");
    launcher.close();
    CreateDesktopShortcut(desktop);
    ASSERT_TRUE(launcher.open(QIODevice::ReadOnly));
    EXPECT_EQ(launcher.readAll(), QByteArray("mine"));
}

TEST(MessageBoxes, WarnAndAbortAddsAFullStopAndAbortsSilently)
{
    // A full stop is added only when the text does not already end in one. Empty text stays empty,
    // and "Really?" still gets one.
    const struct
    {
        const char *text;
        const char *shown;
    } cases[] = {{"Check the date", "Check the date."}, {"Done.", "Done."}, {"", ""}, {"Really?", "Really?."}};
    for (const auto &c : cases) {
        // Each case makes a fresh recorder, so exactly one box must be seen per call, shown before
        // SilentAbort is thrown.
        RecordingMessages messages;
        EXPECT_THROW(WarnAndAbort(QString::fromLatin1(c.text)), SilentAbort);
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].text, QString::fromLatin1(c.shown));
        EXPECT_EQ(messages.shown[0].flags, 48);
        EXPECT_EQ(messages.shown[0].caption, QStringLiteral("Quillmark - Personalization"));
    }
}

// Runs IsDeveloperMode() in a forked child, traced by this process as a
// debugger would or not; the child answers through its exit code (0 off,
// 1 on, 2 when the system refused the tracing).
int developerModeOfChild(bool traced)
{
    // The forked child runs IsDeveloperMode in a copy of this process and answers only through
    // _exit, which skips the exit handlers and the test framework's teardown.
    const pid_t child = fork();
    if (child == 0) {
        // Asking to be traced by the parent is allowed under Yama's
        // ptrace_scope 1 too, and as root.
        if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            _exit(2);
        if (traced)
            raise(SIGSTOP); // waits for the tracer, as a debugged program starts
        _exit(IsDeveloperMode() ? 1 : 0);
    }
    // A negative result marks a failed fork or waitpid, and it matches no answer the test accepts.
    if (child < 0)
        return -1;
    int status = 0;
    // A traced child stops on each signal it receives, so the parent resumes it after every stop
    // until it exits or is killed.
    for (;;) {
        if (waitpid(child, &status, 0) != child)
            return -1;
        if (!WIFSTOPPED(status))
            break;
        // The stop the child asked for is swallowed, any other signal passed on.
        const intptr_t signal = WSTOPSIG(status) == SIGSTOP ? 0 : WSTOPSIG(status);
        // PTRACE_CONT takes the signal to deliver in its data argument, and 0 resumes the child
        // without one.
        ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void *>(signal));
    }
    // A child ended by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ShellHelpers, DeveloperModeIsOnExactlyUnderADebugger)
{
    // This test process is not traced, so developer mode must be off in it.
    EXPECT_FALSE(IsDeveloperMode());
    EXPECT_EQ(developerModeOfChild(false), 0);
    const int traced = developerModeOfChild(true);
    if (traced == 2)
        GTEST_SKIP() << "the system refuses tracing (ptrace_scope 3 or a sandbox)";
    EXPECT_EQ(traced, 1);
}

} // namespace

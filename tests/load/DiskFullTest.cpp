// The self-update writes the downloaded program beside the running one; a
// disk that fills up (or a file size limit) half-way through leaves the old
// program whole and nothing of the new one behind, and the start goes on.

#include "LoadSupport.h"

#include "app/shell/Version.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace {

QByteArray programBytes(const TFileVersion &version, qsizetype size)
{
    QByteArray bytes = QByteArrayLiteral("#!/bin/sh\nexit 0\n") + VersionRecordBytes(version);
    for (int i = 0; bytes.size() < size; ++i)
        bytes += char('a' + i % 26);
    return bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Installs the download over a copy of the old program in $1 with the
// limit $5 in force; prints the driver's lines, its exit status and the
// folder's files afterwards, all from inside the limit (a folder mounted in
// a namespace of its own is gone once the script ends).
const char *const InstallUnderLimit = R"sh(
case $5 in
    full-folder) mount -t tmpfs -o size=256k pellavin-full "$1" || exit 77 ;;
    file-size) trap '' XFSZ; ulimit -f 200 ;;
esac
cp "$2" "$1/pellavin" || exit 78
"$3" - install-update "$1/pellavin" "$4"
echo "exit $?"
echo "files $(ls -A "$1" | tr '\n' ' ')"
cmp -s "$2" "$1/pellavin" && echo "program unchanged"
exit 0
)sh";

struct Limit
{
    const char *name;
    bool needsMountNamespace;

    friend void PrintTo(const Limit &limit, std::ostream *out) { *out << limit.name; }
};

class DiskFull : public ::testing::TestWithParam<Limit>
{
};

TEST_P(DiskFull, DuringASelfUpdateTheOldProgramStays)
{
    const Limit limit = GetParam();
    QStringList command{QStringLiteral("sh"), QStringLiteral("-c"), QString::fromLatin1(InstallUnderLimit),
                        QStringLiteral("install")};
    if (limit.needsMountNamespace) {
        if (QProcess::execute(QStringLiteral("unshare"),
                              {QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private"),
                               QStringLiteral("true")})
            != 0)
            GTEST_SKIP() << "this machine lets the test mount no folder of its own";
        command = QStringList{QStringLiteral("-m"), QStringLiteral("--propagation"), QStringLiteral("private")} + command;
        command.prepend(QStringLiteral("unshare"));
    }

    QTemporaryDir work;
    const QString folder = work.filePath(QStringLiteral("program"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString old = work.filePath(QStringLiteral("old"));
    const QString download = work.filePath(QStringLiteral("download"));
    ASSERT_TRUE(writeFile(old, programBytes({6, 1, 0, 1}, 64 * 1024)));
    ASSERT_TRUE(writeFile(download, programBytes({6, 1, 0, 2}, 320 * 1024)));

    const QString program = command.takeFirst();
    command += QStringList{folder, old, QStringLiteral(PELLAVIN_LOAD_EXE), download, QString::fromLatin1(limit.name)};
    QProcess process;
    process.start(program, command);
    ASSERT_TRUE(process.waitForFinished(60000));
    if (process.exitCode() == 77)
        GTEST_SKIP() << "this machine mounts no small folder: " << process.readAllStandardError().toStdString();
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

    EXPECT_EQ(lines, (QStringList{QStringLiteral("ok install-update SwapFailed"), QStringLiteral("exit 0"),
                                  QStringLiteral("files pellavin "), QStringLiteral("program unchanged")}));
}

INSTANTIATE_TEST_SUITE_P(Limits, DiskFull,
                         ::testing::Values(Limit{"full-folder", true}, Limit{"file-size", false}),
                         [](const ::testing::TestParamInfo<Limit> &info) {
                             return info.param.name == std::string("full-folder") ? "FullFolder" : "FileSizeLimit";
                         });

// The same install with room enough: the check above fails for want of room
// alone.
TEST(DiskFull, WithRoomTheUpdateIsInstalled)
{
    QTemporaryDir work;
    const QString program = work.filePath(QStringLiteral("pellavin"));
    const QString download = work.filePath(QStringLiteral("download"));
    ASSERT_TRUE(writeFile(program, programBytes({6, 1, 0, 1}, 64 * 1024)));
    ASSERT_TRUE(writeFile(download, programBytes({6, 1, 0, 2}, 320 * 1024)));
    const load_test::DriverRun run =
        load_test::Driver({QStringLiteral("-"), QStringLiteral("install-update"), program, download},
                          QProcessEnvironment::systemEnvironment())
            .finish();
    EXPECT_EQ(run.lines, QStringList{QStringLiteral("ok install-update Updated")});
    EXPECT_EQ(readFile(program), readFile(download));
}

} // namespace

/*
 * Tests the self-update. RunUpdate asks a GroupServer for its version, downloads the program file
 * and its signature, checks both, swaps the program in place and restarts it through a callback
 * that only records the start. The fixture builds a temporary tree with a fake program in bin and
 * a signed release, and starts the server lazily in source(). Each case checks the returned
 * Outcome, and checks that the old program, its mode and the side files ending in .sav, .tmp and
 * .lock are left as expected. Further tests cover CheckDownload, stamping a version record, and
 * the update window.
 */
#include "RawHttpPeer.h"

#include "app/shell/Version.h"
#include "groupserver/GroupServer.h"
#include "update/Signature.h"
#include "update/UpdateCheck.h"
#include "update/Updater.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProgressBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <mutex>
#include <vector>

using update::Outcome;

namespace {

// The two versions differ only in the last field, so the comparison must look at every field.
const TFileVersion Running{6, 22, 10, 2};
const TFileVersion Newer{6, 22, 10, 3};

// A program file as GetFileVersion reads it: some bytes around a version record.
QByteArray programBytes(const TFileVersion &version, const QByteArray &tag)
{
    // The tag lets two files with the same version differ. The version record lies inside the
    // file, with bytes before and after it.
    return "#!/bin/false " + tag + '\n' + VersionRecordBytes(version) + QByteArray(200, char(0x5A));
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // The ASSERT returns only from this helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(data);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString &path)
{
    struct stat st{};
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type. A failed stat gives 0, which fails any 0750 check.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

const update::KeyPair &keys()
{
    // One key pair is generated on first use and shared by every test in the process.
    static const update::KeyPair pair = update::GenerateKeyPair();
    return pair;
}

struct Start
{
    QString program;
    QStringList arguments;
    QByteArray bytes; // the program file as it was when started
};

// A temp folder with a fake program in bin/ and the group server serving
// release/kiv_ryn with its signature.
class UpdateTest : public ::testing::Test
{
public: // the cases of a table arrange through it
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QDir(m_dir.path()).mkpath(QStringLiteral("bin"));
        QDir(m_dir.path()).mkpath(QStringLiteral("release"));
        m_program = m_dir.filePath(QStringLiteral("bin/pellavin"));
        m_release = m_dir.filePath(QStringLiteral("release/kiv_ryn"));
        m_old = programBytes(Running, "old");
        writeFile(m_program, m_old);
        // The mode is set so the tests can check that an update keeps it.
        ASSERT_EQ(::chmod(QFile::encodeName(m_program).constData(), 0750), 0);
        publish(programBytes(Newer, "new"));
    }

    // The server's threads log into the fixture: they stop before it goes.
    void TearDown() override { m_server.reset(); }

    // The group server answers the version with the record of the file it serves.
    void startServer(const QString &version = {})
    {
        groupserver::Config config;
        config.version = version;
        config.programFile = m_release;
        // These log lines are what downloads() counts.
        m_server = std::make_unique<groupserver::GroupServer>(std::move(config), [this](const QString &line) {
            const std::lock_guard<std::mutex> lock(m_logMutex);
            m_log.push_back(line);
        });
        m_server->start(QStringLiteral("127.0.0.1"), 0);
    }

    // Writes the file and a .sig beside it. Signing with another private key gives a signature
    // that the shared public key does not verify.
    void publish(const QByteArray &bytes, const QByteArray &privateKey = keys().privateKeyPem)
    {
        m_new = bytes;
        writeFile(m_release, bytes);
        writeFile(m_release + QStringLiteral(".sig"), update::Sign(bytes, privateKey));
    }

    update::UpdateSource source()
    {
        // The default server starts here if no test has started one.
        if (!m_server)
            startServer();
        update::UpdateSource source;
        source.host = QStringLiteral("127.0.0.1");
        source.port = m_server->port();
        source.downloadUrl = QStringLiteral("http://127.0.0.1:%1%2")
                                 .arg(m_server->port())
                                 .arg(QLatin1String(groupserver::Config::DefaultDownloadPath));
        source.publicKey = keys().publicKey;
        return source;
    }

    update::RunningProgram running()
    {
        // The start callback records the file's bytes at the moment of the start, so the tests can
        // see which program was in place when it restarted. It then reports m_startSucceeds.
        return {m_program, Running, [this](const QString &program, const QStringList &arguments) {
                    m_starts.push_back({program, arguments, readFile(program)});
                    return m_startSucceeds;
                }};
    }

    int downloads()
    {
        const std::lock_guard<std::mutex> lock(m_logMutex);
        // Counts the logged GET requests; the tests use this count as the number of downloads.
        return int(std::count_if(m_log.begin(), m_log.end(),
                                 [](const QString &line) { return line.contains(QStringLiteral(" GET ")); }));
    }

    QString beside(const char *suffix) const { return m_dir.filePath(QStringLiteral("bin/pellavin") + QLatin1String(suffix)); }

    QTemporaryDir m_dir;
    QString m_program, m_release;
    QByteArray m_old, m_new;
    std::unique_ptr<groupserver::GroupServer> m_server;
    std::mutex m_logMutex;
    std::vector<QString> m_log;
    std::vector<Start> m_starts;
    bool m_startSucceeds = true;
    // Holding a lock on the .lock file makes RunUpdate see another copy at work.
    std::unique_ptr<QLockFile> m_otherCopy;
};

TEST_F(UpdateTest, NoHigherVersionDownloadsNothing)
{
    struct Case
    {
        const char *name;
        TFileVersion served;
        QString configured; // the server's configured version, else the served file's
    } cases[] = {
        {"equal", Running, {}},
        {"lower", {6, 22, 10, 1}, {}},
        {"lower in an earlier field, higher in the later ones", {6, 21, 99, 99}, {}},
        {"an error page reads as 0.0.0.0", Newer, QStringLiteral("<html>busy</html>")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The server is replaced each round, so it serves the version of the file published just
        // before.
        m_server.reset();
        publish(programBytes(c.served, "served"));
        startServer(c.configured);
        EXPECT_EQ(update::RunUpdate(source(), running()), Outcome::Current);
        EXPECT_EQ(downloads(), 0);
    }
    EXPECT_TRUE(m_starts.empty());
    EXPECT_EQ(readFile(m_program), m_old);
    EXPECT_FALSE(QFileInfo::exists(beside(".sav")));
}

TEST_F(UpdateTest, NothingIsAskedWithoutAKeyOrServer)
{
    update::UpdateSource noKey = source();
    noKey.publicKey.clear();
    // Without a key, RunUpdate returns before any request, so the server log stays empty.
    EXPECT_EQ(update::RunUpdate(noKey, running()), Outcome::NoKey);
    {
        const std::lock_guard<std::mutex> lock(m_logMutex);
        EXPECT_TRUE(m_log.empty());
    }
    update::UpdateSource gone = source();
    // Once the server is reset, the port in gone has no listener, and the result is NoAnswer.
    m_server.reset(); // nobody listens on that port now
    EXPECT_EQ(update::RunUpdate(gone, running()), Outcome::NoAnswer);
    EXPECT_EQ(readFile(m_program), m_old);
}

TEST_F(UpdateTest, NewerSignedProgramReplacesTheOldAndRestarts)
{
    // A stale .tmp is overwritten: after the update it holds the old program (checked below).
    writeFile(beside(".tmp"), "left by an update long ago");
    std::vector<std::pair<qint64, qint64>> progress;
    update::Progress watch;
    int shown = 0;
    watch.downloadStarts = [&] { ++shown; };
    watch.transfer = [&](qint64 received, qint64 total) { progress.emplace_back(received, total); };

    EXPECT_EQ(update::RunUpdate(source(), running(), watch), Outcome::Updated);

    EXPECT_EQ(shown, 1);
    ASSERT_FALSE(progress.empty());
    // The last progress report gives the full size as both received and total.
    EXPECT_EQ(progress.back(), std::make_pair(qint64(m_new.size()), qint64(m_new.size())));
    EXPECT_EQ(readFile(m_program), m_new);
    EXPECT_EQ(modeOf(m_program), mode_t(0750));
    EXPECT_EQ(readFile(beside(".tmp")), m_old);
    EXPECT_FALSE(QFileInfo::exists(beside(".sav")));
    EXPECT_FALSE(QFileInfo::exists(beside(".lock")));
    ASSERT_EQ(m_starts.size(), 1u);
    EXPECT_EQ(m_starts[0].program, m_program);
    // The program restarts with /restart, and the file in place at that moment is already the new
    // one.
    EXPECT_EQ(m_starts[0].arguments, QStringList{QStringLiteral("/restart")});
    EXPECT_EQ(m_starts[0].bytes, m_new);
}

TEST_F(UpdateTest, AnyFailedCheckLeavesTheProgramUntouched)
{
    struct Case
    {
        const char *name;
        std::function<void(UpdateTest &)> arrange;
        Outcome outcome;
        size_t starts = 0;
    } cases[] = {
        {"signed with another key",
         [](UpdateTest &t) {
             t.publish(programBytes(Newer, "new"), update::GenerateKeyPair().privateKeyPem);
         },
         Outcome::Rejected},
        {"signature of other bytes",
         [](UpdateTest &t) {
             writeFile(t.m_release + QStringLiteral(".sig"), update::Sign("other", keys().privateKeyPem));
         },
         Outcome::Rejected},
        {"no signature served",
         [](UpdateTest &t) { QFile::remove(t.m_release + QStringLiteral(".sig")); },
         Outcome::DownloadFailed},
        {"server offers a newer version but the file's record is older",
         [](UpdateTest &t) {
             t.m_server.reset();
             t.publish(programBytes({6, 0, 0, 0}, "old release"));
             // The server announces a higher version, but the record inside the downloaded bytes
             // is older. RunUpdate checks that record too and rejects the file.
             t.startServer(QStringLiteral("7"));
         },
         Outcome::Rejected},
        {"a stale .tmp that cannot be removed",
         [](UpdateTest &t) {
             // A non-empty directory at the .tmp path is something the update cannot remove.
             QDir(t.m_dir.path()).mkpath(QStringLiteral("bin/pellavin.tmp/inside"));
         },
         Outcome::SwapFailed},
        {"the new program does not start",
         [](UpdateTest &t) { t.m_startSucceeds = false; },
         Outcome::StartFailed, 1},
        {"another copy is updating",
         [](UpdateTest &t) {
             t.m_otherCopy = std::make_unique<QLockFile>(t.beside(".lock"));
             ASSERT_TRUE(t.m_otherCopy->tryLock(0));
         },
         Outcome::Busy},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same state: a fresh server and release, no .tmp, no lock, and
        // starts that succeed.
        m_server.reset();
        m_starts.clear();
        m_startSucceeds = true;
        publish(programBytes(Newer, "new"));
        QDir(m_dir.filePath(QStringLiteral("bin/pellavin.tmp"))).removeRecursively();
        QFile::remove(beside(".tmp"));
        m_otherCopy.reset();
        // Starts the default server so that a case may use or replace m_server before RunUpdate.
        source(); // the default server, which a case may replace
        c.arrange(*this);

        EXPECT_EQ(update::RunUpdate(source(), running()), c.outcome);
        // Whatever the outcome, the program keeps its old bytes and its 0750 mode, and no .sav
        // remains.
        EXPECT_EQ(readFile(m_program), m_old);
        EXPECT_EQ(modeOf(m_program), mode_t(0750));
        EXPECT_FALSE(QFileInfo::exists(beside(".sav")));
        EXPECT_EQ(m_starts.size(), c.starts);
    }
}

TEST_F(UpdateTest, ShortDownloadIsNotInstalled)
{
    // The real server announces a newer version, while the download URL below points to the peer
    // that sends only half the file.
    startServer(VersionToString(Newer));
    // Announces the whole file, sends half of it and closes.
    RawHttpPeer peer("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(m_new.size()) + "\r\n\r\n"
                     + m_new.left(m_new.size() / 2));
    update::UpdateSource src = source();
    src.downloadUrl = QStringLiteral("http://127.0.0.1:%1/kiv_ryn").arg(peer.port());
    EXPECT_EQ(update::RunUpdate(src, running()), Outcome::DownloadFailed);
    EXPECT_EQ(readFile(m_program), m_old);
    EXPECT_TRUE(m_starts.empty());
}

TEST(UpdateChecks, DownloadMustHaveItsLengthAndSignature)
{
    const QByteArray file = programBytes(Newer, "new");
    const QByteArray signature = update::Sign(file, keys().privateKeyPem);
    const QByteArray rawKey = QByteArray::fromBase64(keys().publicKey.toLatin1());
    struct Case
    {
        const char *name;
        QByteArray file;
        qint64 length;
        QByteArray signature;
        QString key;
        bool passes;
    } cases[] = {
        {"as signed", file, file.size(), signature, keys().publicKey, true},
        {"key with blanks around it", file, file.size(), signature, QLatin1Char(' ') + keys().publicKey + QLatin1Char('\n'), true},
        {"no length announced", file, -1, signature, keys().publicKey, false},
        {"longer than announced", file, file.size() - 1, signature, keys().publicKey, false},
        {"one byte changed", QByteArray(file).replace(0, 1, "X"), file.size(), signature, keys().publicKey, false},
        {"signature cut", file, file.size(), signature.left(63), keys().publicKey, false},
        {"another key", file, file.size(), signature, update::GenerateKeyPair().publicKey, false},
        {"key too short", file, file.size(), signature, QString::fromLatin1(rawKey.left(31).toBase64()), false},
        {"key not base64", file, file.size(), signature, QStringLiteral("not a key!"), false},
        {"no key", file, file.size(), signature, QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty result means the download passes. Blanks around the key are tolerated, but a
        // missing or wrong length, a changed byte, or a cut signature or key all fail.
        EXPECT_EQ(update::CheckDownload(c.file, c.length, c.signature, c.key).isEmpty(), c.passes);
    }
    // PublicKeyOf derives the same public key string that GenerateKeyPair returned.
    EXPECT_EQ(update::PublicKeyOf(keys().privateKeyPem), keys().publicKey);
    EXPECT_THROW(update::Sign(file, "not a key"), std::runtime_error);
}

TEST(UpdateChecks, StampedRecordIsWhatGetFileVersionReads)
{
    QTemporaryDir dir;
    QByteArray bytes = programBytes(Running, "p");
    // The stamped record replaces the one in the bytes, and GetFileVersion reads the new value
    // back. Stamping bytes that hold no record fails.
    ASSERT_TRUE(StampVersionRecord(bytes, {7, 0, 1, 12}));
    const QString path = dir.filePath(QStringLiteral("p"));
    writeFile(path, bytes);
    EXPECT_EQ(GetFileVersion(path), (TFileVersion{7, 0, 1, 12}));
    QByteArray none("no record here");
    EXPECT_FALSE(StampVersionRecord(none, Newer));
}

TEST(UpdateWindow, ToolWindowOnTopFollowingTheDownload)
{
    TfrmUpdate frmUpdate;
    EXPECT_EQ(frmUpdate.windowTitle(), "Updating...");
    EXPECT_TRUE(frmUpdate.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(frmUpdate.windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(frmUpdate.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(frmUpdate.windowFlags().testFlag(Qt::WindowMinMaxButtonsHint));
    frmUpdate.ShowCentred();
    EXPECT_EQ(frmUpdate.size(), QSize(320, 32));
    // The 320 x 32 window keeps an 8 px margin around the bar: 320 - 2*8 = 304 wide and 32 - 2*8 =
    // 16 high.
    EXPECT_EQ(frmUpdate.pb()->geometry(), QRect(8, 8, 304, 16));
    frmUpdate.IdHTTPWorkBegin(5000);
    frmUpdate.IdHTTPWork(1250);
    // IdHTTPWorkBegin sets the bar's maximum and IdHTTPWork its value.
    EXPECT_EQ(frmUpdate.pb()->maximum(), 5000);
    EXPECT_EQ(frmUpdate.pb()->value(), 1250);
}

} // namespace

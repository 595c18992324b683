/*
 * Runs the group server in-process on loopback and checks what it answers over HTTP: logons
 * matched against hashed passwords, malformed form bodies, the version request, the program
 * download, the log lines and the slowdown after failed logons. Each fixture test starts a
 * GroupServer on port 0 and talks to it through the libcurl helpers of Http.h. A test that needs
 * another Config stops the running server and calls start again, which replaces m_server. Log
 * lines are collected under a mutex and read only after stop, once every worker has written its
 * line. The last two tests run the server executable as a separate process.
 */
#include "Http.h"

#include "groupserver/GroupServer.h"
#include "groupserver/GroupServerConfig.h"
#include "groupserver/PasswordHash.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using groupserver::Config;
using groupserver::GroupServer;
using tools_test::formBody;
using tools_test::formEncode;
using tools_test::logonDocument;
using tools_test::post;

namespace {

// Both database strings start with "{", so the failure tests can check that a body holds no
// database by looking for "{".
const QString DemoDatabase = QStringLiteral("{6F1C2B7A-0D3E-4C55-9A61-2B8E7D0F4A13}");
const QString TrickyDatabase = QStringLiteral("{0B9E44A1-7C2D-4E8F-A5B6-C7D8E9F00112}");
// The user name holds a quote and an ampersand, and the password holds "=", "&", a space,
// non-ASCII characters and < ' >. Both therefore pass through XML attribute escaping and form
// encoding before the server sees them.
const QString TrickyUser = QStringLiteral("Dr \"Ryn\" & Co");
const QString TrickyPassword = QStringLiteral("a=b&c=d \u00FC\u20AC <'>");
const QString Version = QStringLiteral("6.0.0.2");

// Few iterations: the tests check what is matched, not the work factor.
Config testConfig()
{
    Config config;
    config.version = Version;
    // The tricky password is hashed from its UTF-8 bytes, so it only matches if the server decodes
    // the form and the XML back to exactly those bytes.
    config.users = {
        {QStringLiteral("demo"), groupserver::hashPassword("s3cret", 1000), DemoDatabase},
        {TrickyUser, groupserver::hashPassword(TrickyPassword.toUtf8(), 1000), TrickyDatabase},
    };
    return config;
}

// The closure from function() captures this, so a Log must outlive any server that calls it. In
// the fixture m_log is declared before m_server, so it is destroyed after the server.
class Log
{
public:
    GroupServer::LogFunction function()
    {
        return [this](const QString &line) {
            // The lock is there because the server may call the log function from several threads
            // at once.
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_lines.push_back(line);
        };
    }
    std::vector<QString> lines()
    {
        // Returns a copy taken under the lock, so a caller can read it while the server still
        // appends.
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }

private:
    std::mutex m_mutex;
    std::vector<QString> m_lines;
};

class GroupServerTest : public ::testing::Test
{
protected:
    // Port 0 lets the system choose a free port, which is then read back through port().
    void SetUp() override { start(testConfig()); }

    void start(Config config)
    {
        // A copy is kept before the move, so tests can later read the stored password hashes.
        m_config = config;
        m_server = std::make_unique<GroupServer>(std::move(config), m_log.function());
        m_server->start(QStringLiteral("127.0.0.1"), 0);
        // An ASSERT inside a void helper returns only from start. The test records the failure and
        // goes on.
        ASSERT_GT(m_server->port(), 0);
    }
    int port() const { return m_server->port(); }

    Config m_config;
    Log m_log;
    std::unique_ptr<GroupServer> m_server;
};

struct LogonCase
{
    const char *what;
    QString user;
    QString password;
    long status;
    QString body; // checked for 200 only
};

TEST_F(GroupServerTest, LogonAnswersTheGroupDatabaseOfAKnownUserWithTheRightPassword)
{
    // Every near miss must get 403: a case change in the name, a trailing space, an empty
    // password, or the password cut at its "&". Matching is therefore exact over whole strings,
    // and the form is not split at the password's own "&".
    const LogonCase cases[] = {
        {"known user", QStringLiteral("demo"), QStringLiteral("s3cret"), 200, DemoDatabase},
        {"quote, ampersand, =, non-ASCII", TrickyUser, TrickyPassword, 200, TrickyDatabase},
        {"wrong password", QStringLiteral("demo"), QStringLiteral("S3cret"), 403, {}},
        {"password prefix", TrickyUser, QStringLiteral("a=b&c=d"), 403, {}},
        {"password with a trailing space", QStringLiteral("demo"), QStringLiteral("s3cret "), 403, {}},
        {"empty password", QStringLiteral("demo"), QString(), 403, {}},
        {"names are matched exactly", QStringLiteral("Demo"), QStringLiteral("s3cret"), 403, {}},
        {"unknown user", QStringLiteral("nobody"), QStringLiteral("s3cret"), 403, {}},
        {"empty user", QString(), QString(), 403, {}},
    };
    for (const LogonCase &c : cases) {
        SCOPED_TRACE(c.what);
        const auto response = post(port(), formBody(logonDocument(c.user, c.password)));
        ASSERT_EQ(response.error, "");
        EXPECT_EQ(response.status, c.status);
        // Failures also carry a non-empty body.
        EXPECT_FALSE(response.body.empty());
        if (c.status == 200) {
            EXPECT_EQ(QString::fromStdString(response.body), c.body); // no line end
            // rfind at position 0 is a starts-with test, so a charset parameter after "text/plain"
            // is accepted.
            EXPECT_EQ(response.contentType.rfind("text/plain", 0), 0u) << response.contentType;
        } else {
            // No "{" means no database string leaks into a refusal.
            EXPECT_EQ(response.body.find("{"), std::string::npos) << response.body;
        }
    }
}

TEST_F(GroupServerTest, LogonBodyAsTheProgramWritesIt)
{
    // User Dr "Ryn" & Co: the quote as &quot;, "=" of the password as %3D.
    const QByteArray body = "%3Cryn%3E%3Clogin+username=%22Dr+%26quot%3BRyn%26quot%3B+%26amp%3B+Co%22"
                            "+password%3D%22a%3Db%26amp%3Bc%3Dd+%C3%BC%E2%82%AC+%26lt%3B%26apos%3B%26gt%3B%22"
                            "%3E%3C%2Flogin%3E%3C%2Fryn%3E";
    // Checks that the helpers build exactly this fixed body. formBody splits at the first "=", the
    // one after "username", so that "=" stays literal. The "=" after "password" becomes %3D. The
    // post below then tests the server against these fixed bytes.
    EXPECT_EQ(formBody(logonDocument(TrickyUser, TrickyPassword)), body);
    const auto response = post(port(), body);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(QString::fromStdString(response.body), TrickyDatabase);
}

TEST_F(GroupServerTest, MalformedRequestsAreAnsweredBadRequest)
{
    // Used for the cases where the document itself is malformed but its form encoding is correct.
    const auto encoded = [](const char *document) { return formBody(QString::fromUtf8(document)); };
    // The first cases break the form layer: an extra field, broken % escapes, or bytes that are
    // not UTF-8. The rest break the XML or the request inside it. Every one must be answered 400,
    // including a DTD whose entity would spell a valid user name.
    const std::pair<const char *, QByteArray> cases[] = {
        {"empty body", QByteArray()},
        {"two form fields", formBody(QStringLiteral("<ryn><version /></ryn>")) + "&x=y"},
        {"% at the end", formBody(logonDocument(QStringLiteral("demo"), QStringLiteral("s3cret"))) + '%'},
        {"% with one hex digit", "%3Cryn%3E%3Cversion+%2F%3E%3C%2Fryn%3"},
        {"% without hex digits", "%ZZryn%3E%3Cversion+%2F%3E%3C%2Fryn%3E="},
        {"not UTF-8", "%3Cryn%3E%3Clogin+username=%22%FF%FE%22+password%3D%22x%22%3E%3C%2Flogin%3E%3C%2Fryn%3E"},
        {"not XML", "hello+world"},
        {"truncated document", encoded("<ryn><login username=\"demo\" password=\"s3cret\">")},
        {"tags do not match", encoded("<ryn><login username=\"demo\" password=\"s3cret\"></ryn>")},
        {"unescaped ampersand", encoded("<ryn><login username=\"demo\" password=\"s3&cret\"></login></ryn>")},
        {"login without password", encoded("<ryn><login username=\"demo\"></login></ryn>")},
        {"login without username", encoded("<ryn><login password=\"s3cret\"></login></ryn>")},
        {"other root element", encoded("<kiv><version /></kiv>")},
        {"unknown request", encoded("<ryn><shutdown /></ryn>")},
        {"no request", encoded("<ryn></ryn>")},
        {"two requests", encoded("<ryn><version /><version /></ryn>")},
        {"text in the document", encoded("<ryn>demo<version /></ryn>")},
        {"DTD with an entity",
         encoded("<!DOCTYPE ryn [<!ENTITY u \"demo\">]><ryn><login username=\"&u;\" password=\"s3cret\"></login></ryn>")},
    };
    for (const auto &[what, body] : cases) {
        SCOPED_TRACE(what);
        const auto response = post(port(), body);
        ASSERT_EQ(response.error, "");
        EXPECT_EQ(response.status, 400);
        EXPECT_FALSE(response.body.empty());
        // The bad-request body must be non-empty and hold no database string.
        EXPECT_EQ(response.body.find("{"), std::string::npos) << response.body;
    }

    // A correct form body sent as text/xml is refused, so the server checks the content type and
    // not only the body.
    const auto notAForm = post(port(), formBody(logonDocument(QStringLiteral("demo"), QStringLiteral("s3cret"))),
                               "text/xml");
    EXPECT_EQ(notAForm.status, 400);
    // And the server still answers properly.
    EXPECT_EQ(post(port(), formBody(logonDocument(QStringLiteral("demo"), QStringLiteral("s3cret")))).status, 200);
}

TEST_F(GroupServerTest, VersionRequest)
{
    const QString document = QStringLiteral("<ryn><version /></ryn>");
    // The document has no "=". So formBody encodes all of it and appends "=", while formEncode
    // gives the same bytes without the trailing "=". The server must accept the field both with
    // and without "=".
    for (const QByteArray &body : {formBody(document), formEncode(document)}) {
        SCOPED_TRACE(body.toStdString());
        const auto response = post(port(), body);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(QString::fromStdString(response.body), Version);
    }

    Config unversioned = testConfig();
    // With no configured version, the version request gets 404.
    unversioned.version.clear();
    m_server->stop();
    start(unversioned);
    EXPECT_EQ(post(port(), formBody(document)).status, 404);
}

TEST_F(GroupServerTest, DownloadServesTheProgramFileAtItsPath)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray program;
    // The pattern repeats every 256 bytes. Because 7 is odd, each cycle holds every byte value.
    for (int i = 0; i < 300000; ++i)
        program += static_cast<char>(i * 7 % 256); // NULs and high bytes included
    QFile file(dir.filePath(QStringLiteral("kiv_ryn.exe")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(program);
    file.close();

    Config config = testConfig();
    config.programFile = file.fileName();
    m_server->stop();
    start(config);

    const auto download = tools_test::http(port(), Config::DefaultDownloadPath);
    EXPECT_EQ(download.status, 200);
    EXPECT_EQ(download.contentType, "application/octet-stream");
    // EXPECT_TRUE is used instead of EXPECT_EQ so that a mismatch prints only the size, not 300000
    // bytes.
    EXPECT_TRUE(download.body == program.toStdString()) << "body of " << download.body.size() << " bytes differs";

    // Only the configured path is served; other paths, including the root, get 404.
    EXPECT_EQ(tools_test::http(port(), "/downloads/v6/other.exe").status, 404);
    EXPECT_EQ(tools_test::http(port(), "/").status, 404);

    // A path with a space must be requested percent-encoded. Once it is configured, the default
    // path no longer answers.
    config.downloadPath = QStringLiteral("/files/new version.exe");
    m_server->stop();
    start(config);
    EXPECT_EQ(tools_test::http(port(), "/files/new%20version.exe").status, 200);
    EXPECT_EQ(tools_test::http(port(), Config::DefaultDownloadPath).status, 404);

    // Removing the file while the server runs turns the answer into 404, so the server does not
    // serve a copy kept from start.
    ASSERT_TRUE(file.remove());
    EXPECT_EQ(tools_test::http(port(), "/files/new%20version.exe").status, 404);

    // With no program file configured, the download path answers 404.
    config.programFile.clear();
    m_server->stop();
    start(config);
    EXPECT_EQ(tools_test::http(port(), "/files/new%20version.exe").status, 404);
}

TEST_F(GroupServerTest, LogHasALinePerRequestAndNoSecrets)
{
    // These five requests should give one 200, two 403 (wrong password, unknown user), one 400
    // (the closing tags do not match) and one 404.
    post(port(), formBody(logonDocument(TrickyUser, TrickyPassword)));
    post(port(), formBody(logonDocument(QStringLiteral("demo"), QStringLiteral("wrong-Pa55word"))));
    post(port(), formBody(logonDocument(QStringLiteral("nobody"), QStringLiteral("other-Pa55word"))));
    post(port(), formEncode(QStringLiteral("<ryn><login username=\"demo\" password=\"broken-Pa55word\"></ryn>")));
    tools_test::http(port(), "/nothing-here");
    m_server->stop(); // every line is written once the workers are done

    const std::vector<QString> lines = m_log.lines();
    // Exactly one log line per request.
    ASSERT_EQ(lines.size(), 5u);
    const QString all = QStringList(lines.begin(), lines.end()).join(QLatin1Char('\n'));
    // No password may appear, neither as sent nor in its escaped XML form "a=b&amp;c". No
    // '$'-separated section taken from either stored hash may appear either.
    for (const QString &secret : {TrickyPassword, QStringLiteral("a=b&amp;c"), QStringLiteral("wrong-Pa55word"),
                                  QStringLiteral("other-Pa55word"), QStringLiteral("broken-Pa55word"),
                                  m_config.users[0].passwordHash.section(QLatin1Char('$'), 2, 2),
                                  m_config.users[1].passwordHash.section(QLatin1Char('$'), 3, 3)})
        EXPECT_FALSE(all.contains(secret)) << all.toStdString();
    // A line is written once its response has gone, so lines of requests in
    // quick succession may come in either order.
    auto linesWith = [&](const QString &text) {
        return std::count_if(lines.begin(), lines.end(), [&](const QString &line) { return line.contains(text); });
    };
    EXPECT_EQ(linesWith(QStringLiteral("accepted")), 1) << all.toStdString();
    EXPECT_EQ(linesWith(TrickyDatabase), 1) << all.toStdString();
    // The spaces around the code match the status as a separate word, not digits inside other
    // text.
    EXPECT_EQ(linesWith(QStringLiteral(" 403 ")), 2) << all.toStdString();
    EXPECT_EQ(linesWith(QStringLiteral(" 400 ")), 1) << all.toStdString();
    EXPECT_EQ(linesWith(QStringLiteral(" 404")), 1) << all.toStdString();
}

TEST_F(GroupServerTest, RepeatedFailuresOfOneNameAreSlowedDown)
{
    Config config = testConfig();
    // The delay is per name and doubles with each further failure (see the steps below).
    config.failureDelayMs = 300;
    m_server->stop();
    start(config);
    const QByteArray wrong = formBody(logonDocument(QStringLiteral("demo"), QStringLiteral("guess")));
    const QByteArray right = formBody(logonDocument(QStringLiteral("demo"), QStringLiteral("s3cret")));

    // FailuresBeforeDelay wrong attempts are each answered 403. The lock starts after the last
    // one.
    for (int attempt = 1; attempt <= Config::FailuresBeforeDelay; ++attempt)
        EXPECT_EQ(post(port(), wrong).status, 403) << attempt;
    // Now even the right password is refused for a while, unchecked.
    const auto refused = post(port(), right);
    EXPECT_EQ(refused.status, 429);
    // A 300 ms lock is reported to the client as 1 s.
    EXPECT_EQ(refused.body, "Too many failed logons; try again in 1 s");
    // Other names are not affected.
    EXPECT_EQ(post(port(), formBody(logonDocument(TrickyUser, TrickyPassword))).status, 200);

    // 350 ms outlasts the 300 ms lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    // One more failure locks for twice as long; a success ends the count.
    EXPECT_EQ(post(port(), wrong).status, 403);
    EXPECT_EQ(post(port(), right).status, 429);
    // 650 ms outlasts the 600 ms lock that followed the extra failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(650));
    EXPECT_EQ(post(port(), right).status, 200);
    EXPECT_EQ(post(port(), wrong).status, 403);
    EXPECT_EQ(post(port(), right).status, 200) << "one failure after a success is not slowed";

    m_server->stop();
    const std::vector<QString> lines = m_log.lines();
    const QString all = QStringList(lines.begin(), lines.end()).join(QLatin1Char('\n'));
    // The log states the lock in milliseconds: 300 after the first series, 600 after the extra
    // failure.
    EXPECT_TRUE(all.contains(QStringLiteral("further logons refused for 300 ms"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("further logons refused for 600 ms"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral(" 429 logon \"demo\" refused: too many failed logons"))) << all.toStdString();
    // Neither password reaches the log.
    EXPECT_FALSE(all.contains(QStringLiteral("guess")));
    EXPECT_FALSE(all.contains(QStringLiteral("s3cret")));
}

TEST_F(GroupServerTest, APortAlreadyServedIsRefused)
{
    // A second server with a no-op log function; binding to the port the first one holds must
    // throw.
    GroupServer second(testConfig(), [](const QString &) {});
    EXPECT_THROW(second.start(QStringLiteral("127.0.0.1"), port()), std::runtime_error);
    // The first server still has the port to itself.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(post(port(), formBody(logonDocument(QStringLiteral("demo"), QStringLiteral("s3cret")))).status, 200);
}

TEST(GroupServerProgram, ServesItsConfigUntilTerminated)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString configFile = dir.filePath(QStringLiteral("groupserver.ini"));
    // The config goes to an ini file that the executable reads through --config.
    testConfig().save(configFile);

    QProcess server;
    server.start(QStringLiteral(PELLAVIN_GROUPSERVER_EXE),
                 {QStringLiteral("--config"), configFile, QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray out;
    // Reads stdout until a newline arrives, or until 30 s pass with no data.
    while (!out.contains('\n') && server.waitForReadyRead(30000))
        out += server.readAllStandardOutput();
    // All of stdout so far must be exactly one line naming the loopback address. The port is taken
    // from that line because --port 0 lets the system choose.
    const auto match = QRegularExpression(QStringLiteral("^listening on 127\\.0\\.0\\.1:(\\d+)\n$"))
                           .match(QString::fromUtf8(out));
    ASSERT_TRUE(match.hasMatch()) << out.toStdString() << server.readAllStandardError().toStdString();
    const int port = match.captured(1).toInt();

    const auto response = post(port, formBody(logonDocument(TrickyUser, TrickyPassword)));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(QString::fromStdString(response.body), TrickyDatabase);

    // On Unix, terminate sends SIGTERM. The expectations below require a normal exit with code 0,
    // and the log arrives on stderr.
    server.terminate();
    ASSERT_TRUE(server.waitForFinished(30000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
    const QString log = QString::fromUtf8(server.readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("accepted"))) << log.toStdString();
    EXPECT_FALSE(log.contains(TrickyPassword)) << log.toStdString();
}

TEST(GroupServerProgram, RefusesABadStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::pair<const char *, QStringList> cases[] = {
        {"no config", {QStringLiteral("--port"), QStringLiteral("0")}},
        {"missing config file", {QStringLiteral("--config"), dir.filePath(QStringLiteral("none.ini"))}},
        {"bad port", {QStringLiteral("--config"), dir.filePath(QStringLiteral("none.ini")), QStringLiteral("--port"),
                      QStringLiteral("http")}},
    };
    // Each bad start must exit nonzero, print nothing on stdout and explain itself on stderr.
    for (const auto &[what, arguments] : cases) {
        SCOPED_TRACE(what);
        QProcess server;
        server.start(QStringLiteral(PELLAVIN_GROUPSERVER_EXE), arguments);
        ASSERT_TRUE(server.waitForFinished(30000));
        EXPECT_NE(server.exitCode(), 0);
        EXPECT_TRUE(server.readAllStandardOutput().isEmpty());
        EXPECT_FALSE(server.readAllStandardError().isEmpty());
    }
}

} // namespace

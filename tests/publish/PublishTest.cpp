#include "RecordingMessages.h"
#include "TestDatabase.h"

#include "app/Main.h"
#include "app/shell/ShellHelpers.h"
#include "dataset/Query.h"
#include "db/Cypher.h"
#include "db/DataModules.h"
#include "db/Settings.h"
#include "fbclient/Connection.h"
#include "fbclient/Transaction.h"
#include "groupserver/GroupServer.h"
#include "groupserver/PasswordHash.h"
#include "platform/Action.h"
#include "publish/PublishPanel.h"
#include "publish/Publishing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <mutex>
#include <unistd.h>

using testing_support::TestDatabase;
using testing_support::TestServer;

namespace {

TEST(FormatDuration, HoursAndMinutesOnlyWhenThereAreAny)
{
    const struct
    {
        qint64 seconds;
        const char *text;
    } cases[] = {
        {3725, " 1 hour 2 mins 5 secs"}, {60, " 1 min 0 sec"},           {1, " 1 sec"},
        {0, " 0 sec"},                   {7322, " 2 hours 2 mins 2 secs"}, {3600, " 1 hour 0 sec"},
        {125, " 2 mins 5 secs"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(publish::FormatDuration(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(ProgressLine, KilobytesWithSeparatorsAndTwoDecimalsAndWholeSecondsHalvesToEven)
{
    publish::UploadProgress progress;
    progress.sentBytes = 1536000;
    progress.totalBytes = 3072000 + 512;
    progress.bytesPerSecond = 512000;
    progress.elapsedSeconds = 2.5;
    progress.remainingSeconds = 3.5;
    EXPECT_EQ(publish::ProgressLine(progress, QLocale(QLocale::English, QLocale::UnitedKingdom)),
              "1,500.00 of 3,000.50 Kb processed, speed 500.00 Kb/sec, elapsed  2 secs, remaining  4 secs");
}

TEST(DestinationForLog, NoUserOrPasswordIsLogged)
{
    EXPECT_EQ(publish::DestinationForLog("http://dev:pa55@groups.example:98/downloads/v6/kiv_ryn.exe?token=x"),
              "http://groups.example:98/downloads/v6/kiv_ryn.exe");
    EXPECT_EQ(publish::DestinationForLog("ftp://dev@files.example/ryn/kiv_ryn.exe"), "ftp://files.example/ryn/kiv_ryn.exe");
}

constexpr uint16_t Key = 4711;
const QByteArray UploadUser = "publisher";
const QByteArray UploadPassword = "up-Secret9";
const QString DownloadPath = QStringLiteral("/downloads/v6/kiv_ryn.exe");
const TFileVersion Running{6, 22, 10, 3};

// A group server taking uploads, a release database of the test's own read
// and written by a group database user, settings that name them, and the
// program file to publish with its signature.
class PublishTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetDeveloperModeForTests(true);
        const TestServer &fb = TestServer::get();
        groupUser = QStringLiteral("PUBTEST%1").arg(getpid());
        release.connection().executeImmediate(
            QStringLiteral("CREATE OR ALTER USER %1 PASSWORD 'grp-Secret1' ACTIVE USING PLUGIN Srp").arg(groupUser));
        publish::CreateReleaseTable(release.connection(), groupUser);

        served = dir.filePath(QStringLiteral("served/kiv_ryn.exe"));
        QDir(dir.path()).mkpath(QStringLiteral("served"));
        writeFile(served, "the release before");
        groupserver::Config config;
        config.programFile = served;
        config.uploadUser = QString::fromLatin1(UploadUser);
        config.uploadPasswordHash = groupserver::hashPassword(UploadPassword, 1000);
        server = std::make_unique<groupserver::GroupServer>(config, [this](const QString &line) {
            const std::lock_guard<std::mutex> lock(logMutex);
            serverLog.append(line);
        });
        server->start(QStringLiteral("127.0.0.1"), 0);

        settingsFile = dir.filePath(QStringLiteral("pellavin.ini"));
        QSettings ini(settingsFile, QSettings::IniFormat);
        ini.setValue(QLatin1String(AppSettings::CipherKey), Key);
        ini.setValue(QLatin1String(AppSettings::GroupServerHost), fb.host);
        ini.setValue(QLatin1String(AppSettings::DatabasePort), fb.port);
        ini.setValue(QLatin1String(AppSettings::DatabaseUserName), cypher::CypherEncode(groupUser.toUtf8(), Key));
        ini.setValue(QLatin1String(AppSettings::DatabasePassword), cypher::CypherEncode("grp-Secret1", Key));
        ini.setValue(QLatin1String(AppSettings::PublishDestination),
                     cypher::CypherEncode(QStringLiteral("http://127.0.0.1:%1%2").arg(server->port()).arg(DownloadPath).toUtf8(), Key));
        ini.setValue(QLatin1String(AppSettings::PublishUserName), cypher::CypherEncode(UploadUser, Key));
        ini.setValue(QLatin1String(AppSettings::PublishPassword), cypher::CypherEncode(UploadPassword, Key));
        ini.sync();
        settings = std::make_unique<AppSettings>(settingsFile);

        program = dir.filePath(QStringLiteral("pellavin"));
        programBytes.resize(300 * 1024);
        for (qsizetype i = 0; i < programBytes.size(); ++i)
            programBytes[i] = static_cast<char>((i * 7919) >> 3);
        writeFile(program, programBytes);
        writeFile(program + QStringLiteral(".sig"), "a detached signature");

        dataModules = std::make_unique<TfrmDataModules>();
        action = std::make_unique<platform::Action>(QStringLiteral("Publish"));
        panel = std::make_unique<PublishPanel>(action.get(), *settings, *dataModules);
        panel->programPath = program;
        panel->runningVersion = Running;
        panel->releaseDatabase = release.path();
        panel->show();
    }

    void TearDown() override
    {
        panel.reset();
        dataModules.reset();
        server.reset();
        SetDeveloperModeForTests(std::nullopt);
    }

    static void writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray readFile(const QString &name)
    {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void publishedAs(const TFileVersion &v)
    {
        release.connection().executeImmediate(
            QStringLiteral("UPDATE OR INSERT INTO \"FILE\" (APPLICATION, NAME, MAJOR, MINOR, \"RELEASE\", BUILD) "
                           "VALUES ('ryn', 'kiv_ryn.exe', %1, %2, %3, %4)")
                .arg(v.Major)
                .arg(v.Minor)
                .arg(v.Release)
                .arg(v.Build));
    }
    int releaseRows() { return release.connection().scalar(QStringLiteral("SELECT COUNT(*) FROM \"FILE\"")).toInt(); }
    void setSetting(const char *key, const QByteArray &plain)
    {
        QSettings(settingsFile, QSettings::IniFormat).setValue(QLatin1String(key), cypher::CypherEncode(plain, Key));
    }
    QString log() const { return panel->mePublish->toPlainText(); }
    QString joinedServerLog()
    {
        const std::lock_guard<std::mutex> lock(logMutex);
        return serverLog.join(QLatin1Char('\n'));
    }

    TestDatabase release{QStringLiteral("release")};
    QString groupUser;
    QTemporaryDir dir;
    QString served;
    std::mutex logMutex;
    QStringList serverLog;
    std::unique_ptr<groupserver::GroupServer> server;
    QString settingsFile;
    std::unique_ptr<AppSettings> settings;
    QString program;
    QByteArray programBytes;
    std::unique_ptr<TfrmDataModules> dataModules;
    std::unique_ptr<platform::Action> action;
    std::unique_ptr<PublishPanel> panel;
};

TEST_F(PublishTest, PublishIsOfferedOnlyWhenTheRunningFileIsNewerThanThePublishedOne)
{
    const struct
    {
        const char *what;
        std::optional<TFileVersion> published;
        bool enabled;
    } cases[] = {
        {"no row: 0.0.0.0", std::nullopt, true},
        {"equal", Running, false},
        {"lower in the last number", TFileVersion{6, 22, 10, 2}, true},
        {"higher", TFileVersion{6, 23, 0, 0}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        release.connection().executeImmediate(QStringLiteral("DELETE FROM \"FILE\""));
        if (c.published)
            publishedAs(*c.published);
        action->setEnabled(!c.enabled);
        panel->CheckPublishedVersion();
        EXPECT_EQ(action->isEnabled(), c.enabled);
        EXPECT_FALSE(dataModules->FDConnection().isOpen());
        EXPECT_TRUE(dataModules->FDConnection().params().password.isEmpty());
    }
}

TEST_F(PublishTest, APublishedReleaseIsOnTheServerByteForByteAndRecorded)
{
    publishedAs({6, 22, 10, 2});
    panel->CheckPublishedVersion();
    ASSERT_TRUE(action->isEnabled());
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

    action->execute();

    EXPECT_EQ(readFile(served), programBytes);
    EXPECT_EQ(readFile(served + QStringLiteral(".sig")), "a detached signature");
    // Nothing left beside them from writing.
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("served"))).entryList(QDir::Files),
              (QStringList{QStringLiteral("kiv_ryn.exe"), QStringLiteral("kiv_ryn.exe.sig")}));
    auto &c = release.connection();
    EXPECT_EQ(releaseRows(), 1);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT NAME FROM \"FILE\" WHERE APPLICATION = 'ryn'")).toString(), "pellavin");
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT MAJOR || '.' || MINOR || '.' || \"RELEASE\" || '.' || BUILD "
                                      "FROM \"FILE\" WHERE APPLICATION = 'ryn'"))
                  .toString(),
              "6.22.10.3");
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT ID || '|' || BETA FROM \"FILE\"")).toString(), "|0");
    EXPECT_GE(c.scalar(QStringLiteral("SELECT \"DATETIME\" FROM \"FILE\"")).toDateTime(), before);

    const QString text = log();
    EXPECT_TRUE(text.startsWith(QStringLiteral("http://127.0.0.1:%1%2\nFTP...\n").arg(server->port()).arg(DownloadPath)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(u"Process completed successfully")) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Saving: ") + program)) << text.toStdString();
    EXPECT_TRUE(panel->laPublish->text().contains(u"Kb processed")) << panel->laPublish->text().toStdString();
    EXPECT_FALSE(action->isVisible());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(dataModules->FDConnection().isOpen());
    EXPECT_FALSE(joinedServerLog().contains(QString::fromLatin1(UploadPassword)));

    // The next start finds this version published.
    panel->CheckPublishedVersion();
    EXPECT_FALSE(action->isEnabled());
}

TEST_F(PublishTest, ARefusedUploadRecordsNoRelease)
{
    setSetting(AppSettings::PublishPassword, "not-the-password");
    RecordingMessages messages;

    panel->ActionPublishExecute();

    EXPECT_EQ(readFile(served), "the release before");
    EXPECT_FALSE(QFile::exists(served + QStringLiteral(".sig")));
    EXPECT_EQ(releaseRows(), 0);
    const QString text = log();
    EXPECT_TRUE(text.contains(u"401")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(u"Release not recorded")) << text.toStdString();
    EXPECT_FALSE(text.contains(u"Saving:")) << text.toStdString();
    EXPECT_FALSE(text.contains(u"not-the-password"));
    EXPECT_TRUE(panel->isVisible()); // the log stays readable
    EXPECT_FALSE(action->isVisible());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_FALSE(joinedServerLog().contains(u"not-the-password"));
    // No signature is sent for a program file that did not arrive.
    EXPECT_EQ(joinedServerLog().count(u" PUT "), 1) << joinedServerLog().toStdString();
}

size_t ignoreBody(char *, size_t size, size_t count, void *) { return size * count; }

size_t keepHeader(char *data, size_t size, size_t count, void *target)
{
    static_cast<std::string *>(target)->append(data, size * count);
    return size * count;
}

// The group server's side of an upload, as any HTTP client sees it.
TEST_F(PublishTest, TheGroupServerTakesReleasesOnlyFromItsUploadUser)
{
    const struct
    {
        const char *what;
        QString path;
        const char *credentials; // nullptr: none
        long status;
    } cases[] = {
        {"no credentials", DownloadPath, nullptr, 401},
        {"wrong password", DownloadPath, "publisher:Guess-42", 401},
        {"unknown user", DownloadPath, "someone:up-Secret9", 401},
        {"another path", QStringLiteral("/elsewhere.exe"), "publisher:up-Secret9", 404},
        {"the signature", DownloadPath + QStringLiteral(".sig"), "publisher:up-Secret9", 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        CURL *curl = curl_easy_init();
        const QByteArray url = QStringLiteral("http://127.0.0.1:%1%2").arg(server->port()).arg(c.path).toUtf8();
        std::string body = "new bytes";
        std::string headers;
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ignoreBody);
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, keepHeader);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &headers);
        if (c.credentials) {
            curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
            curl_easy_setopt(curl, CURLOPT_USERPWD, c.credentials);
        }
        EXPECT_EQ(curl_easy_perform(curl), CURLE_OK);
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(curl);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(QByteArray::fromStdString(headers).toLower().contains("www-authenticate: basic"), c.status == 401);
    }
    EXPECT_EQ(readFile(served), "the release before");
    EXPECT_EQ(readFile(served + QStringLiteral(".sig")), "new bytes");
    EXPECT_FALSE(joinedServerLog().contains(u"up-Secret9"));
    EXPECT_FALSE(joinedServerLog().contains(u"Guess-42"));
}

// At the main window's creation in developer mode: a release database that
// cannot be opened is reported, Publish stays disabled, and the window is
// built all the same.
TEST_F(PublishTest, AReleaseDatabaseThatCannotBeOpenedLeavesPublishDisabled)
{
    QSettings(settingsFile, QSettings::IniFormat).setValue(QLatin1String(AppSettings::DatabasePort), 1);
    AppSettings unreachable(settingsFile);
    RecordingMessages messages;

    TfrmMain window(unreachable);

    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].flags, platform::mb::IconError);
    EXPECT_FALSE(window.ActionPublish->isEnabled());
    EXPECT_FALSE(window.pnPublish->isHidden());
    EXPECT_NE(window.frame(window.tsTCS), nullptr);
    EXPECT_TRUE(window.btnImport->isVisibleTo(window.tsHome));
    window.AutoClose = true;
}

// create-release-db's work, on the alias the test server carries.
TEST(ReleaseDatabase, TheAliasHoldsOneRowPerApplicationThatTheGroupUserReplaces)
{
    const TestServer &fb = TestServer::get();
    fb::Connection admin;
    admin.setParams(fb.params(QLatin1String(publish::ReleaseDatabaseAlias)));
    try {
        admin.open();
        admin.dropDatabase(); // left by an earlier run
    } catch (const std::exception &) {
    }
    publish::ReleaseDatabaseOptions options;
    options.host = fb.host;
    options.port = fb.port;
    options.sysdbaUser = fb.user;
    options.sysdbaPassword = fb.password;
    options.groupUser = QStringLiteral("RELTEST%1").arg(getpid());
    options.groupPassword = QStringLiteral("rel-Secret1");
    publish::CreateReleaseDatabase(options);
    EXPECT_THROW(publish::CreateReleaseDatabase(options), std::exception); // an existing one is not touched

    fb::Connection connection;
    fb::Transaction tr(connection);
    dataset::Query qr(connection);
    fb::ConnectionParams &params = connection.params();
    params.server = fb.host;
    params.port = fb.port;
    params.database = QLatin1String(publish::ReleaseDatabaseAlias);
    params.userName = options.groupUser;
    params.password = options.groupPassword;
    const QDateTime now = QDateTime::currentDateTime();
    publish::RecordRelease(connection, tr, QStringLiteral("/opt/pellavin/pellavin"), {6, 1, 0, 0}, now);
    params.password = options.groupPassword;
    publish::RecordRelease(connection, tr, QStringLiteral("/opt/pellavin/pellavin"), {6, 2, 0, 7}, now);
    params.password = options.groupPassword;
    EXPECT_EQ(publish::ReadPublishedVersion(connection, tr, qr), (TFileVersion{6, 2, 0, 7}));
    EXPECT_FALSE(connection.isOpen());

    admin.open();
    EXPECT_EQ(admin.scalar(QStringLiteral("SELECT COUNT(*) FROM \"FILE\"")).toInt(), 1);
    admin.dropDatabase();
}

} // namespace

/*
 * Drives the logon on the main window against a real group. A suite-wide Group creates a group
 * database on the test Firebird server, writes a settings file pointing at it and runs a group
 * server on a free port. Each test builds fresh settings, data modules and a main window over that
 * shared group, and RecordingMessages records boxes and supplies scripted answers. Tests that need
 * another peer point the settings' port at it and put the old value back.
 */
#include "RawHttpPeer.h"
#include "FocusWalk.h"
#include "RecordingMessages.h"
#include "TestDatabase.h"

#include "admin/Admin.h"
#include "app/Main.h"
#include "db/Cypher.h"
#include "db/DataModules.h"
#include "db/Provisioning.h"
#include "db/Settings.h"
#include "components/dbcontrols/DBControls.h"
#include "fees/ProductPrice.h"
#include "masterdata/ListFrame.h"
#include "groupserver/GroupServer.h"
#include "groupserver/GroupServerConfig.h"
#include "platform/Action.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <httplib.h>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

using testing_support::TestServer;

namespace {

// Written as the cipher key and also used to encode the stored database credentials, so both sides
// of the settings agree.
constexpr uint16_t Key = 31337;
// Holds a space, '=', '&' and a non-ASCII letter, all of which must survive the form-encoded logon
// request.
const QByteArray LogonPassword = "Pa55 w=rd&é";

// One group on the test Firebird server, its stand-in group server, and the
// program's settings pointing at both.
class LogonTest : public ::testing::Test
{
protected:
    // One Group serves every test in the suite, so tests share its database and server.
    static void SetUpTestSuite()
    {
        group = new Group;
    }
    static void TearDownTestSuite()
    {
        delete group;
        group = nullptr;
    }

    struct Group
    {
        // The group is created through admin::createGroup, the way a real group is, not by writing
        // the database directly.
        Group()
        {
            const TestServer &fb = TestServer::get();
            settingsFile = dir.filePath(QStringLiteral("pellavin.ini"));
            const QString configFile = dir.filePath(QStringLiteral("groupserver.ini"));
            {
                // Scoped so this QSettings is destroyed, and its values written to the file,
                // before createGroup reads it.
                QSettings ini(settingsFile, QSettings::IniFormat);
                ini.setValue(QLatin1String(AppSettings::CipherKey), Key);
                ini.setValue(QLatin1String(AppSettings::DatabaseUserName),
                             cypher::CypherEncode(QByteArray("GRPTEST") + QByteArray::number(getpid()), Key));
                ini.setValue(QLatin1String(AppSettings::DatabasePassword), cypher::CypherEncode("grp-Secret1", Key));
                ini.setValue(QLatin1String(AppSettings::GroupServerHost), QStringLiteral("127.0.0.1"));
                ini.setValue(QLatin1String(AppSettings::DatabasePort), fb.port);
            }
            admin::CreateGroupOptions options;
            options.settingsFile = settingsFile;
            options.groupServerConfig = configFile;
            options.logonUser = QStringLiteral("jane doe");
            options.logonPassword = LogonPassword;
            options.server = {fb.host, fb.port, fb.user, fb.password};
            databaseName = admin::createGroup(options);
            // Tests in one process share this server: the failed logons of
            // one must not slow down the next (the slowing is the server's own test).
            groupserver::Config config = groupserver::Config::load(configFile);
            config.failureDelayMs = 0;
            server = std::make_unique<groupserver::GroupServer>(std::move(config), [](const QString &) {});
            // Port 0 lets the system pick a free port, which is known only after start and is then
            // written to the settings.
            server->start(QStringLiteral("127.0.0.1"), 0);
            QSettings(settingsFile, QSettings::IniFormat)
                .setValue(QLatin1String(AppSettings::GroupServerPort), server->port());
        }
        ~Group()
        {
            // The group server is stopped before its database is dropped.
            server.reset();
            fb::Connection c;
            c.setParams(TestServer::get().params(databaseName));
            try {
                c.open();
                c.dropDatabase();
            } catch (const std::exception &e) {
                ADD_FAILURE() << e.what();
            }
        }
        // Declared first, so the folder is destroyed last, after the server and the file names
        // that point into it.
        QTemporaryDir dir;
        QString settingsFile;
        QString databaseName;
        std::unique_ptr<groupserver::GroupServer> server;
    };
    static Group *group;

    void SetUp() override
    {
        settings = std::make_unique<AppSettings>(group->settingsFile);
        dataModules = std::make_unique<TfrmDataModules>();
        // Data modules are created before the window and, in TearDown, destroyed after it.
        window = std::make_unique<TfrmMain>(*settings);
        // Counts provisioning runs while still running the real provisioner on the shared
        // connection.
        window->ProvisionSchema = [this] {
            ++provisioned;
            SchemaProvisioner(dataModules->FDConnection(), dataModules->tr()).ProvisionSchema();
        };
        window->show();
    }

    void TearDown() override
    {
        // Set before the window is destroyed; a logged-on window asks before closing, as the first
        // test shows.
        window->AutoClose = true;
        window.reset();
        dataModules.reset();
    }

    void logOn(const QString &user, const QString &password)
    {
        window->dbUsername->clear();
        // The name is typed as keystrokes; the password is set directly because keyClicks cannot
        // type its non-ASCII letter.
        QTest::keyClicks(window->dbUsername, user);
        window->dbPassword->setText(password); // typed text with non-ASCII letters
        // Refreshes the actions' enabled state as idle processing would; without it OK could stay
        // disabled and the click do nothing.
        window->ActionList->updateAll();
        QTest::mouseClick(window->btnLogonOK, Qt::LeftButton);
    }

    RecordingMessages messages;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<TfrmDataModules> dataModules;
    std::unique_ptr<TfrmMain> window;
    int provisioned = 0;
};

LogonTest::Group *LogonTest::group = nullptr;

TEST_F(LogonTest, ALogonOpensTheGroupDatabaseAndShowsTheMainPage)
{
    EXPECT_FALSE(window->ActionOK->isEnabled());
    // Spaces around the user name must not stop the logon.
    logOn(QStringLiteral("  jane doe "), QString::fromUtf8(LogonPassword));
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // Page 1 of nb is the main page; page 0 is the logon page.
    EXPECT_EQ(window->nb->currentIndex(), 1);
    // The provisioning hook ran exactly once during the logon.
    EXPECT_EQ(provisioned, 1);
    EXPECT_TRUE(window->dbPassword->text().isEmpty());
    EXPECT_FALSE(window->Busy);
    fb::Connection &c = dataModules->FDConnection();
    ASSERT_TRUE(c.isOpen());
    EXPECT_EQ(c.params().database, group->databaseName);
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE")).toString(),
              QStringLiteral("GRPTEST%1").arg(getpid()));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Pellavin (6.0.0.1)"));
    // The group database was brought to the schema on the way.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM TCS")).toInt(), 2);
    // Provisioning leaves no transaction open.
    EXPECT_FALSE(dataModules->tr().isActive());

    // Each tab's frame reads its list when the tab becomes active.
    auto *schemes = static_cast<TkivListFrame *>(window->frame(window->tsScheme));
    auto *materials = static_cast<TkivListFrame *>(window->frame(window->tsProductMaterial));
    ASSERT_NE(schemes, nullptr);
    // No tab's list is read at logon; the Schemes list opens only when its tab becomes current.
    EXPECT_FALSE(schemes->qr->isOpen());
    window->pc->setCurrentWidget(window->tsScheme);
    EXPECT_TRUE(schemes->qr->isOpen());
    window->pc->setCurrentWidget(window->tsProduct);
    EXPECT_TRUE(materials->qr->isOpen()) << "the Products tab loads the frame of its active sub-tab";

    // Closing now asks first.
    messages.answers = {platform::mb::IdNo};
    // The scripted No keeps the window open; the following Yes lets it close.
    EXPECT_FALSE(window->close());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Close application?"));
    EXPECT_EQ(messages.shown[0].flags, 36);
    messages.answers = {platform::mb::IdYes};
    EXPECT_TRUE(window->close());
}

// An amount typed on the Prices tab is stored when the user goes to another
// tab, and one still pending when the window closes is stored then.
TEST_F(LogonTest, TypedAmountsAreStoredWhenTheTabIsLeftAndWhenTheWindowCloses)
{
    logOn(QStringLiteral("jane doe"), QString::fromUtf8(LogonPassword));
    ASSERT_EQ(window->nb->currentIndex(), 1);
    fb::Connection &c = dataModules->FDConnection();
    // One scheme, one product and one price row give the Prices frame a single record with no
    // price.
    c.executeImmediate(QStringLiteral("INSERT INTO SCHEME (ID, NAME, \"ACTIVE\") VALUES (1, 'Private', 1)"));
    c.executeImmediate(
        QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, TYPE, FORMAT, \"ACTIVE\") VALUES (1, 'EXAM', 1, 1, 1)"));
    c.executeImmediate(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART) "
                                      "VALUES (1, 1, 1, DATE '2026-04-01')"));
    const auto stored = [&] {
        return c.scalar(QStringLiteral("SELECT PRICE FROM PRODUCT_PRICE WHERE ID = 1"));
    };

    window->pc->setCurrentWidget(window->tsProduct);
    window->pcProduct->setCurrentWidget(window->tsProductPrice);
    auto *prices = dynamic_cast<TfrmProductPrice *>(window->frame(window->tsProductPrice));
    ASSERT_NE(prices, nullptr);
    ASSERT_EQ(prices->qrProductPrice->recordCount(), 1);
    prices->dbPrice->setFocus();
    QTest::keyClicks(prices->dbPrice, QStringLiteral("59.95"));
    // Typing alone stores nothing; leaving the sub-tab posts the edit.
    EXPECT_TRUE(stored().isNull());
    window->pcProduct->setCurrentWidget(window->tsProductStock);
    EXPECT_EQ(stored().toDouble(), 59.95);

    window->pcProduct->setCurrentWidget(window->tsProductPrice);
    prices->dbPrice->setFocus();
    // Selecting all makes "65" replace "59.95" rather than append to it.
    prices->dbPrice->selectAll();
    QTest::keyClicks(prices->dbPrice, QStringLiteral("65"));
    // Yes answers the close question, after which the pending 65 must be in the table.
    messages.answers = {platform::mb::IdYes};
    EXPECT_TRUE(window->close());
    EXPECT_EQ(stored().toDouble(), 65.0);
}

TEST_F(LogonTest, AWrongPasswordShowsTheServersAnswerAndKeepsTheUserName)
{
    logOn(QStringLiteral("jane doe"), QStringLiteral("wrong"));
    ASSERT_EQ(messages.shown.size(), 1u);
    // The server's status line appears in the message as the server sent it.
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Failed to contact online group server: HTTP/1.1 403 Forbidden."));
    EXPECT_EQ(messages.shown[0].flags, 48);
    EXPECT_EQ(window->nb->currentIndex(), 0);
    EXPECT_EQ(window->dbUsername->text(), QStringLiteral("jane doe"));
    EXPECT_TRUE(window->dbPassword->text().isEmpty());
    // The action's tag counts refused logons.
    EXPECT_EQ(window->ActionOK->tag, 1) << "a refused logon counts";
    EXPECT_FALSE(dataModules->FDConnection().isOpen());
    EXPECT_EQ(provisioned, 0);
}

TEST_F(LogonTest, FiveRefusedLogonsCloseTheProgram)
{
    // Each refusal raises the tag by one; on the fifth the window is hidden and AutoClose set.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        logOn(QStringLiteral("jane doe"), QStringLiteral("guess %1").arg(attempt));
        EXPECT_EQ(window->ActionOK->tag, attempt);
        EXPECT_EQ(window->isVisible(), attempt < 5) << attempt;
    }
    EXPECT_TRUE(window->AutoClose);
}

TEST_F(LogonTest, FiveRejectedAttemptsCloseTheProgram)
{
    for (int attempt = 1; attempt <= 5; ++attempt) {
        window->dbUsername->setText(QStringLiteral("   "));
        // A blank user name is sent with "p", and on attempt 3 with a 17-character password; every
        // attempt gets the same message and counts.
        window->dbPassword->setText(attempt == 3 ? QString(17, QLatin1Char('x')) : QStringLiteral("p"));
        window->ActionOKExecute(); // the button is disabled; the action still refuses
        EXPECT_EQ(window->ActionOK->tag, attempt);
        EXPECT_EQ(window->isVisible(), attempt < 5) << attempt;
    }
    EXPECT_EQ(messages.texts(), QStringList(5, QStringLiteral("Username or password not found")));
    EXPECT_TRUE(window->AutoClose);
}

// Changes one key of the group's settings file for the life of the object.
class SettingChange
{
public:
    // The old value is kept; an invalid QVariant means the key was absent, and the destructor then
    // removes the key.
    SettingChange(const QString &file, const char *key, const QVariant &value)
        : m_file(file)
        , m_key(QLatin1String(key))
    {
        // Each change is written when this QSettings goes out of scope, so the file is current
        // before the next logon.
        QSettings ini(m_file, QSettings::IniFormat);
        m_old = ini.value(m_key);
        ini.setValue(m_key, value);
    }
    ~SettingChange()
    {
        QSettings ini(m_file, QSettings::IniFormat);
        if (m_old.isValid())
            ini.setValue(m_key, m_old);
        else
            ini.remove(m_key);
    }

private:
    QString m_file;
    QString m_key;
    QVariant m_old;
};

TEST_F(LogonTest, AServerThatNeverAnswersEndsTheAttemptWithTheReason)
{
    // The peer is given an empty reply, so the logon waits until the time-out.
    RawHttpPeer silent{QByteArray()};
    SettingChange port(group->settingsFile, AppSettings::GroupServerPort, silent.port());
    // A short time-out keeps this test quick.
    SettingChange limit(group->settingsFile, AppSettings::Timeout, 300);
    logOn(QStringLiteral("jane doe"), QString::fromUtf8(LogonPassword));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Failed to contact online group server: Operation timed out")))
        << messages.shown[0].text.toStdString();
    EXPECT_EQ(window->nb->currentIndex(), 0);
    // A time-out leaves the refusal count at 0.
    EXPECT_EQ(window->ActionOK->tag, 0) << "an unreachable server is no refusal";
    EXPECT_FALSE(window->Busy);
}

TEST_F(LogonTest, AFailedStepLeavesNoConnectionAndNoPasswordAndARetryReadsTheSettingsAgain)
{
    fb::Connection &connection = dataModules->FDConnection();
    {
        // The server names a database the Firebird server does not have.
        RawHttpPeer peer("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\n{NOWHERE}");
        SettingChange port(group->settingsFile, AppSettings::GroupServerPort, peer.port());
        logOn(QStringLiteral("jane doe"), QString::fromUtf8(LogonPassword));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_EQ(messages.shown[0].flags, 16) << "the server's error in the standard error box";
        EXPECT_FALSE(connection.isOpen());
        // The password is cleared from the connection's parameters even when the logon fails.
        EXPECT_TRUE(connection.params().password.isEmpty());
    }
    // Provisioning fails: the connection is closed again.
    messages.shown.clear();
    // The exception's own text becomes the message.
    window->ProvisionSchema = [] { throw std::runtime_error("provisioning failed"); };
    logOn(QStringLiteral("jane doe"), QString::fromUtf8(LogonPassword));
    EXPECT_EQ(messages.texts().join(QLatin1Char('|')), QStringLiteral("provisioning failed"));
    EXPECT_FALSE(connection.isOpen());
    EXPECT_TRUE(connection.params().password.isEmpty());
    EXPECT_EQ(window->nb->currentIndex(), 0);

    // The next attempt works with what the file says now, without a restart.
    window->ProvisionSchema = [this] {
        SchemaProvisioner(dataModules->FDConnection(), dataModules->tr()).ProvisionSchema();
    };
    messages.shown.clear();
    {
        // Port 1, where the test expects the connection to fail; the next logon runs after the old
        // port is back.
        SettingChange port(group->settingsFile, AppSettings::GroupServerPort, 1);
        logOn(QStringLiteral("jane doe"), QString::fromUtf8(LogonPassword));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Failed to contact online group server: ")));
    }
    messages.shown.clear();
    // The same window logs on once the file is restored, so each attempt reads the settings anew.
    logOn(QStringLiteral("jane doe"), QString::fromUtf8(LogonPassword));
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->nb->currentIndex(), 1);
    EXPECT_TRUE(connection.isOpen());
    // After a successful logon the password is not kept in the parameters either.
    EXPECT_TRUE(connection.params().password.isEmpty());
}

TEST_F(LogonTest, SettingsWithoutAGroupServerSayWhereTheyWereLookedFor)
{
    QTemporaryDir empty;
    const QString missing = empty.filePath(QStringLiteral("pellavin.ini"));
    // The file does not exist, so the settings have no group server.
    AppSettings none(missing);
    TfrmMain other(none);
    other.dbUsername->setText(QStringLiteral("jane doe"));
    other.dbPassword->setText(QStringLiteral("x"));
    other.ActionOK->execute();
    ASSERT_EQ(messages.shown.size(), 1u);
    const QString text = messages.shown[0].text;
    EXPECT_TRUE(text.contains(missing + QStringLiteral(" (not found)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"Settings\" in the README"))) << text.toStdString();
    // A missing setting is not counted as a refusal.
    EXPECT_EQ(other.ActionOK->tag, 0);
    other.AutoClose = true;
}

TEST_F(LogonTest, TabGoesThroughTheLogonPageAsItReadsAndEnterLogsOn)
{
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Focus starts on the user name, as a tab into the page would leave it.
    window->dbUsername->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(window->dbUsername, QStringLiteral("jane doe"));
    window->dbPassword->setText(QString::fromUtf8(LogonPassword)); // keyClicks cannot type "é"
    window->ActionList->updateAll(); // what going idle does: OK takes the focus only when enabled
    // Five steps starting from the user name wrap from Cancel back to the user name.
    EXPECT_EQ(tabWalk(5), QStringLiteral("dbUsername dbPassword btnLogonOK btnLogonCancel dbUsername"));

    // Return on the focused user name field logs on.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(window->nb->currentIndex(), 1);
}

TEST_F(LogonTest, ClosingOnTheLogonPageNeverAsks)
{
    // Before a logon, closing needs no answer.
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(LogonTest, AnAnswerNotInBracesIsShownInTheMessage)
{
    httplib::Server odd;
    // Every POST gets plain text without braces.
    odd.Post("/", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("Service down\n", "text/plain");
    });
    // Bound to a free port before listening, so the port can be written to the settings first.
    const int port = odd.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { odd.listen_after_bind(); });
    // Waits until the server runs, so the logon does not reach a port nobody serves yet.
    while (!odd.is_running())
        std::this_thread::yield();
    QSettings(group->settingsFile, QSettings::IniFormat).setValue(QLatin1String(AppSettings::GroupServerPort), port);
    // Settings are read after the new port is written, so this window uses the odd server.
    AppSettings oddSettings(group->settingsFile);
    TfrmMain other(oddSettings);
    other.dbUsername->setText(QStringLiteral("jane doe"));
    other.dbPassword->setText(QStringLiteral("x"));
    EXPECT_TRUE(other.ActionOK->execute());
    // Stopping makes listen_after_bind return, without which the join would never end.
    odd.stop();
    thread.join();
    // Restores the group server's port, which this test wrote directly.
    QSettings(group->settingsFile, QSettings::IniFormat)
        .setValue(QLatin1String(AppSettings::GroupServerPort), group->server->port());
    ASSERT_EQ(messages.shown.size(), 1u);
    // The whole body, newline included, is placed before the closing full stop.
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Failed to contact online group server: Service down\n."));
    other.AutoClose = true;
}

} // namespace

// The group server stops in the middle of a logon: it has taken the
// connection and the request (the system did, for the stopped process) and
// dies before it answers. The user is told why, and the logon ends.

#include "LoadSupport.h"

#include "GroupServerConfig.h"
#include "PasswordHash.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

const QString Database = QStringLiteral("{5A1C0D2E-3B4F-4A6B-8C7D-9E0F1A2B3C4D}");

class GroupServerStop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        groupserver::Config config;
        config.version = QStringLiteral("6.0.0.1");
        config.users = {{QStringLiteral("demo"), groupserver::hashPassword("s3cret", 1000), Database}};
        const QString file = dir.filePath(QStringLiteral("groupserver.ini"));
        config.save(file);
        server.start(QStringLiteral(PELLAVIN_GROUPSERVER_EXE),
                     {QStringLiteral("--config"), file, QStringLiteral("--port"), QStringLiteral("0")});
        ASSERT_TRUE(server.waitForStarted());
        QByteArray out;
        while (!out.contains('\n') && server.waitForReadyRead(30000))
            out += server.readAllStandardOutput();
        const auto match = QRegularExpression(QStringLiteral(R"(listening on 127\.0\.0\.1:(\d+))")).match(QString::fromUtf8(out));
        ASSERT_TRUE(match.hasMatch()) << out.toStdString();
        port = match.captured(1);
    }

    void TearDown() override
    {
        if (server.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(server.processId()), SIGCONT);
            server.kill();
            server.waitForFinished();
        }
    }

    load_test::Driver logon()
    {
        return load_test::Driver({QStringLiteral("-"), QStringLiteral("logon"), QStringLiteral("127.0.0.1"), port,
                                  QStringLiteral("demo"), QStringLiteral("s3cret")},
                                 QProcessEnvironment::systemEnvironment());
    }

    QTemporaryDir dir;
    QProcess server;
    QString port;
};

TEST_F(GroupServerStop, ALogonOfAServerThatDiesBeforeAnsweringEndsWithTheReason)
{
    EXPECT_EQ(logon().finish().lines, QStringList{QStringLiteral("ok logon ") + Database});

    // Stopped, the server answers nothing; the system still takes the
    // connection and the request. Then it dies with them.
    ::kill(static_cast<pid_t>(server.processId()), SIGSTOP);
    load_test::Driver driver = logon();
    QThread::msleep(300);
    server.kill();
    ASSERT_TRUE(server.waitForFinished(10000));
    const load_test::DriverRun run = driver.finish();

    EXPECT_FALSE(run.crashed);
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 1);
    EXPECT_TRUE(run.lines[0].startsWith(QStringLiteral("refused: Failed to contact online group server: ")))
        << run.lines[0].toStdString();
    EXPECT_GT(run.lines[0].size(), int(qstrlen("refused: Failed to contact online group server: ")) + 5);

    // With the server gone for good, a logon is refused at once, for the same reason.
    const load_test::DriverRun again = logon().finish();
    ASSERT_EQ(again.lines.size(), 1);
    EXPECT_TRUE(again.lines[0].startsWith(QStringLiteral("refused: Failed to contact online group server: ")));
}

} // namespace

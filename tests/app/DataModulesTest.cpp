#include "RecordingMessages.h"
#include "TestDatabase.h"

#include "db/DataModules.h"
#include "fbclient/ClientLibrary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(DataModules, WritesTheClientLibraryToAFolderOfItsOwnAndRemovesItAtTheEnd)
{
    QString folder;
    testing_support::TestDatabase db;
    {
        TfrmDataModules dataModules;
        EXPECT_EQ(frmDataModules, &dataModules);
        folder = dataModules.ClientLibraryFolder();
        EXPECT_TRUE(folder.startsWith(QDir::tempPath()));
        EXPECT_TRUE(QFileInfo(dataModules.ClientLibraryPath()).isFile());
        EXPECT_EQ(QString::fromStdString(dataModules.clientLibrary().path()), dataModules.ClientLibraryPath());
        // Named after a fresh GUID, upper case, without braces.
        EXPECT_TRUE(QDir(folder).dirName().contains(QRegularExpression(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))))
            << folder.toStdString();

        // The shared connection works through the copy.
        fb::Connection &c = dataModules.FDConnection();
        EXPECT_EQ(c.params().roleName, QStringLiteral("RDB$CONNECTION"));
        EXPECT_EQ(c.params().characterSet, QStringLiteral("UNICODE_FSS"));
        fb::ConnectionParams params = db.params();
        params.roleName = c.params().roleName;
        params.characterSet = c.params().characterSet;
        c.setParams(params);
        c.open();
        EXPECT_EQ(c.scalar(QStringLiteral("SELECT 1 FROM RDB$DATABASE")).toInt(), 1);
        // Statements outside a started transaction are committed one by one.
        c.executeImmediate(QStringLiteral("CREATE TABLE T (X INTEGER)"));
        dataModules.qr().setSql(QStringLiteral("SELECT * FROM T"));
        dataModules.qr().open();
        EXPECT_TRUE(dataModules.qr().isEmpty());
        EXPECT_FALSE(dataModules.tr().isActive());
    }
    EXPECT_EQ(frmDataModules, nullptr);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// No client library can be loaded: the copy cannot be written (the
// temporary folder is a file) and the system's library is not one (the
// library path finds a broken file first). The library path counts only
// from a process's start, so the module is made in a child process: this
// test again, told so by the environment.
TEST(DataModules, NoClientLibraryThatLoadsIsAnOrdinaryError)
{
    if (qEnvironmentVariableIsSet("PELLAVIN_NO_CLIENT_LIBRARY")) {
        RecordingMessages messages;
        try {
            TfrmDataModules dataModules;
            ADD_FAILURE() << "created with " << dataModules.clientLibrary().path();
        } catch (const std::runtime_error &e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(
                QStringLiteral("Unable to load the Firebird client library")))
                << e.what();
        }
        EXPECT_EQ(frmDataModules, nullptr);
        // The copy's own failure is shown once, as before.
        EXPECT_EQ(messages.shown.size(), 1u);
        return;
    }
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(QStringLiteral("temp"));
    QFile(notAFolder).open(QIODevice::WriteOnly);
    QDir(dir.path()).mkdir(QStringLiteral("lib"));
    QFile broken(dir.filePath(QStringLiteral("lib/libfbclient.so.2")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'x'));
    broken.close();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELLAVIN_NO_CLIENT_LIBRARY"), QStringLiteral("1"));
    env.insert(QStringLiteral("TMPDIR"), notAFolder);
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), dir.filePath(QStringLiteral("lib")));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=DataModules.NoClientLibraryThatLoadsIsAnOrdinaryError")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.constData();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
}

} // namespace

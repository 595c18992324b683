#include "TestDatabase.h"

#include "db/DataModules.h"
#include "fbclient/ClientLibrary.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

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

} // namespace

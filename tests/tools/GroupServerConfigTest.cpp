/*
 * Tests the group server's password records and its INI configuration. A record has the form
 * pbkdf2-sha256$iterations$salt-hex$key-hex: hashPassword makes one, and isPasswordRecord and
 * verifyPassword check one. Config::load, Config::save and saveUser read and write the file of
 * server keys and logon users. load rejects bad values by throwing std::runtime_error whose
 * message names the offending key. Each ConfigFile test works in its own temporary directory.
 */
#include "groupserver/GroupServerConfig.h"
#include "groupserver/PasswordHash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using groupserver::Config;
using groupserver::LogonUser;

namespace {

// Returns the low twelve permission bits, masking off the file type, or 0 when stat fails, so a
// missing file never equals an expected mode such as 0600.
unsigned mode(const QString &file)
{
    struct stat info {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Known-answer checks. The verifier must accept a 64-byte key as well as a record holding only its
// first 32 bytes. Changing the iteration count from 1 to 2 with the same key must fail.
TEST(PasswordHash, RecordsAreStandardPbkdf2HmacSha256)
{
    // RFC 7914, section 11.
    EXPECT_TRUE(groupserver::verifyPassword(
        "passwd", QStringLiteral("pbkdf2-sha256$1$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20d"
                                 "acbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783")));
    EXPECT_TRUE(groupserver::verifyPassword(
        "Password", QStringLiteral("pbkdf2-sha256$80000$4e61436c$4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff"
                                   "08876b34ab56a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d")));
    // The first 32 bytes of the same key, as hashPassword() stores it.
    EXPECT_TRUE(groupserver::verifyPassword(
        "passwd",
        QStringLiteral("pbkdf2-sha256$1$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc")));
    EXPECT_FALSE(groupserver::verifyPassword(
        "passwd",
        QStringLiteral("pbkdf2-sha256$2$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc")));
}

// The password mixes non-ASCII bytes with characters that matter to INI and URL syntax. A default
// record has 100000 iterations, a 16-byte salt (32 hex digits) and a 32-byte key (64 hex digits).
TEST(PasswordHash, AHashVerifiesItsPasswordOnly)
{
    const QByteArray password = QStringLiteral("p\u00E4ss w=rd&\u20AC").toUtf8();
    const QString record = groupserver::hashPassword(password);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^pbkdf2-sha256\$100000\$[0-9a-f]{32}\$[0-9a-f]{64}$)"))
                    .match(record)
                    .hasMatch())
        << record.toStdString();
    EXPECT_TRUE(groupserver::verifyPassword(password, record));
    // Empty, last byte dropped, trailing space and uppercased must all fail. So must the Latin-1
    // form of the same text, whose bytes differ from its UTF-8.
    for (const QByteArray &wrong : {QByteArray(), password.chopped(1), password + ' ', password.toUpper(),
                                    QStringLiteral("p\u00E4ss w=rd&\u20AC").toLatin1()}) {
        SCOPED_TRACE(wrong.toStdString());
        EXPECT_FALSE(groupserver::verifyPassword(wrong, record));
    }
    // Salted: the same password never gives the same record.
    EXPECT_NE(groupserver::hashPassword(password, 1000), groupserver::hashPassword(password, 1000));
}

TEST(PasswordHash, MalformedRecordsVerifyNothing)
{
    const QString key = QStringLiteral("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
    // Each entry breaks the format one way: an unknown algorithm, a zero or huge iteration count,
    // an odd-length or non-hex salt, an empty salt, a short key, an extra field, or a leading
    // space. Both the format check and verification must reject each.
    const QString malformed[] = {
        QString(),
        QStringLiteral("passwd"),
        QStringLiteral("pbkdf2-sha1$1$73616c74$") + key,
        QStringLiteral("pbkdf2-sha256$0$73616c74$") + key,
        QStringLiteral("pbkdf2-sha256$99999999$73616c74$") + key,
        QStringLiteral("pbkdf2-sha256$1$7361c74$") + key,
        QStringLiteral("pbkdf2-sha256$1$73616c7g$") + key,
        QStringLiteral("pbkdf2-sha256$1$$") + key,
        QStringLiteral("pbkdf2-sha256$1$73616c74$") + key.left(30),
        QStringLiteral("pbkdf2-sha256$1$73616c74$") + key + QStringLiteral("$"),
        QStringLiteral(" pbkdf2-sha256$1$73616c74$") + key,
    };
    for (const QString &record : malformed) {
        SCOPED_TRACE(record.toStdString());
        EXPECT_FALSE(groupserver::isPasswordRecord(record));
        EXPECT_FALSE(groupserver::verifyPassword("passwd", record));
    }
}

class ConfigFile : public ::testing::Test
{
protected:
    // An invalid temporary directory stops the test before any file is written.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString path(const char *name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    // An ASSERT inside this void helper returns only from the helper; the calling test continues.
    void write(const QString &fileName, const QByteArray &text)
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir m_dir;
};

TEST_F(ConfigFile, SavedUsersLoadBackUnchanged)
{
    Config config;
    config.port = 9898;
    config.version = QStringLiteral("6.0.0.2");
    config.downloadPath = QStringLiteral("/downloads/v6/kiv_ryn.exe");
    config.programFile = path("kiv_ryn.exe");
    config.failureDelayMs = 250;
    config.maxFailureDelayMs = 4000;
    // The names carry quotes, commas, INI separators, backslashes, surrounding spaces, non-ASCII
    // letters and a section header, all of which must survive a save and load.
    const QString names[] = {
        QStringLiteral("demo"),
        QStringLiteral("Dr \"Ryn\", Smith & Co"),
        QStringLiteral("a=b;c#d"),
        QStringLiteral("back\\slash/and/slash"),
        QStringLiteral("  spaced  "),
        QStringLiteral("\u00C6r\u00F8 \u20AC @first"),
        QStringLiteral("[Users]"),
    };
    int n = 0;
    // Each user's password is its own name, hashed with 1000 iterations. Its database is a GUID
    // ending in the user's index 1..7.
    for (const QString &name : names)
        config.users.push_back({name, groupserver::hashPassword(name.toUtf8(), 1000),
                                QStringLiteral("{00000000-0000-0000-0000-00000000000%1}").arg(++n)});
    const QString file = path("groupserver.ini");
    config.save(file);
    // The saved file must be readable and writable by its owner only.
    EXPECT_EQ(mode(file), 0600);

    const Config loaded = Config::load(file);
    EXPECT_EQ(loaded.port, 9898);
    EXPECT_EQ(loaded.version, config.version);
    EXPECT_EQ(loaded.downloadPath, config.downloadPath);
    EXPECT_EQ(loaded.programFile, config.programFile);
    EXPECT_EQ(loaded.failureDelayMs, 250);
    EXPECT_EQ(loaded.maxFailureDelayMs, 4000);
    ASSERT_EQ(loaded.users.size(), config.users.size());
    for (size_t i = 0; i < config.users.size(); ++i) {
        SCOPED_TRACE(config.users[i].name.toStdString());
        EXPECT_EQ(loaded.users[i].name, config.users[i].name);
        EXPECT_EQ(loaded.users[i].passwordHash, config.users[i].passwordHash);
        EXPECT_EQ(loaded.users[i].database, config.users[i].database);
        ASSERT_NE(loaded.findUser(config.users[i].name), nullptr);
        // The reloaded hash must still verify the user's name as its password, not just compare
        // equal.
        EXPECT_TRUE(groupserver::verifyPassword(config.users[i].name.toUtf8(), loaded.findUser(config.users[i].name)->passwordHash));
    }
}

// Keys left out take defaults: port 98 and failure delays of 1000 and 60000 ms. The absent
// DownloadPath comes out as shown.
TEST_F(ConfigFile, HandWrittenFileWithDefaults)
{
    const QString file = path("groupserver.ini");
    write(file, "[Server]\nVersion=6.0.0.2\nProgramFile=bin/kiv_ryn.exe\n\n[Users]\nsize=1\n1\\Name=demo\n"
                "1\\PasswordHash=pbkdf2-sha256$1$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc\n"
                "1\\Database={6F1C2B7A-0D3E-4C55-9A61-2B8E7D0F4A13}\n");
    const Config config = Config::load(file);
    EXPECT_EQ(config.port, 98);
    EXPECT_EQ(config.failureDelayMs, 1000);
    EXPECT_EQ(config.maxFailureDelayMs, 60000);
    EXPECT_EQ(config.downloadPath, QStringLiteral("/downloads/v6/kiv_ryn.exe"));
    // A relative ProgramFile is resolved against the directory holding the INI file.
    EXPECT_EQ(config.programFile, QDir(m_dir.path()).absoluteFilePath(QStringLiteral("bin/kiv_ryn.exe")));
    ASSERT_NE(config.findUser(QStringLiteral("demo")), nullptr);
    EXPECT_EQ(config.findUser(QStringLiteral("demo"))->database, QStringLiteral("{6F1C2B7A-0D3E-4C55-9A61-2B8E7D0F4A13}"));
    // findUser matches names case-sensitively.
    EXPECT_EQ(config.findUser(QStringLiteral("DEMO")), nullptr);
}

TEST_F(ConfigFile, BrokenFilesAreRefusedWithTheReason)
{
    const QByteArray hash = "pbkdf2-sha256$1$73616c74$55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc";
    const QByteArray user = "1\\Name=demo\n1\\PasswordHash=" + hash + "\n1\\Database={A}\n";
    // Each case gives a label, the file text, and a substring the error message must contain.
    // "user twice" repeats the same user under index 2.
    const std::tuple<const char *, QByteArray, const char *> cases[] = {
        {"port not a number", "[Server]\nPort=http\n", "Port"},
        {"port too large", "[Server]\nPort=65536\n", "Port"},
        {"relative download path", "[Server]\nDownloadPath=kiv_ryn.exe\n", "DownloadPath"},
        {"negative failure delay", "[Server]\nFailureDelay=-1\n", "FailureDelay"},
        {"failure delay not a number", "[Server]\nMaxFailureDelay=1 min\n", "MaxFailureDelay"},
        {"user without name", "[Users]\nsize=1\n1\\PasswordHash=" + hash + "\n1\\Database={A}\n", "Name"},
        {"user without hash", "[Users]\nsize=1\n1\\Name=demo\n1\\Database={A}\n", "PasswordHash"},
        {"plain password instead of a hash", "[Users]\nsize=1\n1\\Name=demo\n1\\PasswordHash=s3cret\n1\\Database={A}\n",
         "PasswordHash"},
        {"user without database", "[Users]\nsize=1\n1\\Name=demo\n1\\PasswordHash=" + hash + "\n", "Database"},
        {"user twice", "[Users]\nsize=2\n" + user + QByteArray(user).replace("1\\", "2\\"), "repeats"},
        {"unquoted comma", "[Users]\nsize=1\n1\\Name=Smith, John\n1\\PasswordHash=" + hash + "\n1\\Database={A}\n",
         "comma"},
    };
    for (const auto &[what, text, reason] : cases) {
        SCOPED_TRACE(what);
        const QString file = path("broken.ini");
        write(file, text);
        try {
            Config::load(file);
            ADD_FAILURE() << "loaded";
        } catch (const std::runtime_error &e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
    // A missing file is refused too, not treated as empty.
    EXPECT_THROW(Config::load(path("missing.ini")), std::runtime_error);
}

// saveUser creates the file with mode 0600, replaces a user of the same name and adds new ones.
// Server keys written between calls survive.
TEST_F(ConfigFile, SaveUserAddsOrReplacesAndKeepsTheServerKeys)
{
    const QString file = path("groupserver.ini");
    const LogonUser first{QStringLiteral("demo"), groupserver::hashPassword("one", 1000), QStringLiteral("{A}")};
    groupserver::saveUser(file, first);
    EXPECT_EQ(mode(file), 0600);
    ASSERT_EQ(Config::load(file).users.size(), 1u);

    {
        Config config = Config::load(file);
        config.port = 4242;
        config.version = QStringLiteral("6.1");
        config.save(file);
    }
    const LogonUser second{QStringLiteral("second"), groupserver::hashPassword("two", 1000), QStringLiteral("{B}")};
    const LogonUser replaced{QStringLiteral("demo"), groupserver::hashPassword("three", 1000), QStringLiteral("{C}")};
    groupserver::saveUser(file, second);
    // Replacing demo leaves two users, with the new database and password. The old password must
    // no longer verify.
    groupserver::saveUser(file, replaced);

    const Config config = Config::load(file);
    EXPECT_EQ(config.port, 4242);
    EXPECT_EQ(config.version, QStringLiteral("6.1"));
    ASSERT_EQ(config.users.size(), 2u);
    EXPECT_EQ(config.findUser(QStringLiteral("demo"))->database, QStringLiteral("{C}"));
    EXPECT_TRUE(groupserver::verifyPassword("three", config.findUser(QStringLiteral("demo"))->passwordHash));
    EXPECT_FALSE(groupserver::verifyPassword("one", config.findUser(QStringLiteral("demo"))->passwordHash));
    EXPECT_EQ(config.findUser(QStringLiteral("second"))->database, QStringLiteral("{B}"));

    // A broken file is not rewritten.
    const QByteArray broken = "[Server]\nPort=http\n";
    // Once the file no longer loads, saveUser must throw and leave its bytes exactly as they were.
    write(file, broken);
    EXPECT_THROW(groupserver::saveUser(file, second), std::runtime_error);
    QFile check(file);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), broken);
}

} // namespace

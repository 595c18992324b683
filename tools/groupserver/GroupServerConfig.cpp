/*
 * Loads, checks and writes the group server's INI configuration through QSettings. load() reads
 * each key through text(), which refuses values that QSettings split at a comma. It keeps the
 * defaults for keys left empty, resolves ProgramFile against the config file's folder, and throws
 * std::runtime_error through fail() at the first bad value. save() first makes sure the file
 * exists owner-only, then clears it, writes every key and checks the write in sync(). saveUser()
 * instead reloads an existing file through load() and rewrites only its Users array.
 */
#include "GroupServerConfig.h"

#include "PasswordHash.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>

namespace groupserver {

namespace {

[[noreturn]] void fail(const QString &fileName, const QString &what)
{
    throw std::runtime_error(QStringLiteral("%1: %2").arg(fileName, what).toStdString());
}

void writeUsers(QSettings &settings, const std::vector<LogonUser> &users)
{
    // Removing the whole Users group first drops entries left over from a longer array, since
    // beginWriteArray only writes the indexes it is given.
    settings.remove(QStringLiteral("Users"));
    settings.beginWriteArray(QStringLiteral("Users"), static_cast<int>(users.size()));
    for (int i = 0; i < static_cast<int>(users.size()); ++i) {
        // Index i counts from 0 here, while the keys in the file count from 1, so users[0] is
        // stored as 1\Name.
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("Name"), users[i].name);
        settings.setValue(QStringLiteral("PasswordHash"), users[i].passwordHash);
        settings.setValue(QStringLiteral("Database"), users[i].database);
    }
    settings.endArray();
}

void writeServer(QSettings &settings, const Config &config)
{
    settings.setValue(QStringLiteral("Server/Port"), config.port);
    settings.setValue(QStringLiteral("Server/Version"), config.version);
    settings.setValue(QStringLiteral("Server/DownloadPath"), config.downloadPath);
    settings.setValue(QStringLiteral("Server/ProgramFile"), config.programFile);
    settings.setValue(QStringLiteral("Server/FailureDelay"), config.failureDelayMs);
    settings.setValue(QStringLiteral("Server/MaxFailureDelay"), config.maxFailureDelayMs);
    settings.setValue(QStringLiteral("Upload/UserName"), config.uploadUser);
    settings.setValue(QStringLiteral("Upload/PasswordHash"), config.uploadPasswordHash);
    settings.setValue(QStringLiteral("Upload/MaxBytes"), config.maxUploadBytes);
}

void sync(QSettings &settings)
{
    settings.sync();
    // A failed write shows only in status() after sync(), so it is checked there and turned into
    // an exception.
    if (settings.status() != QSettings::NoError)
        fail(settings.fileName(), QStringLiteral("could not be written"));
}

// QSettings keeps the mode of a file it rewrites, so a file made here
// first stays owner-only: it holds password hashes.
void createPrivateFile(const QString &fileName)
{
    // With O_EXCL the open fails with EEXIST for an existing file, which is left with its mode
    // unchanged. The descriptor is closed at once, because QSettings writes the content later.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST)
        fail(fileName, QStringLiteral("cannot be created: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (fd >= 0)
        ::close(fd);
}

QString text(const QSettings &settings, const QString &key)
{
    // QSettings reads an unquoted value with a comma as a list, and the
    // spaces around the comma are lost by then.
    const QVariant value = settings.value(key);
    // An unquoted value such as Version=1, 2 arrives as a list and is refused. Returning
    // toString() on it would lose part of the value.
    if (value.typeId() == QMetaType::QStringList)
        fail(settings.fileName(), QStringLiteral("%1%2 holds a comma: write the value in double quotes")
                                      .arg(settings.group().isEmpty() ? QString() : settings.group() + QLatin1Char('/'), key));
    return value.toString();
}

} // namespace

Config Config::load(const QString &fileName)
{
    const QFileInfo info(fileName);
    if (!info.isFile() || !info.isReadable())
        fail(fileName, QStringLiteral("no such readable file"));
    QSettings settings(fileName, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError)
        fail(fileName, QStringLiteral("not a valid INI file"));

    Config config;
    // An empty or missing Port keeps 98. "abc" or 70000 fails.
    const QString port = text(settings, QStringLiteral("Server/Port")).trimmed();
    if (!port.isEmpty()) {
        bool ok = false;
        config.port = port.toInt(&ok);
        if (!ok || config.port < 0 || config.port > 65535)
            fail(fileName, QStringLiteral("[Server] Port is not a port number: %1").arg(port));
    }
    config.version = text(settings, QStringLiteral("Server/Version")).trimmed();
    const QString downloadPath = text(settings, QStringLiteral("Server/DownloadPath")).trimmed();
    if (!downloadPath.isEmpty())
        config.downloadPath = downloadPath;
    // The check also covers the default path, which already starts with "/".
    if (!config.downloadPath.startsWith(QLatin1Char('/')))
        fail(fileName, QStringLiteral("[Server] DownloadPath must start with /"));
    const QString programFile = text(settings, QStringLiteral("Server/ProgramFile")).trimmed();
    if (!programFile.isEmpty())
        config.programFile = QDir::cleanPath(info.absoluteDir().absoluteFilePath(programFile));

    const auto milliseconds = [&](const char *key, int &value) {
        const QString given = text(settings, QString::fromLatin1(key)).trimmed();
        if (given.isEmpty())
            return;
        bool ok = false;
        value = given.toInt(&ok);
        if (!ok || value < 0)
            fail(fileName, QStringLiteral("[Server] %1 is not a number of milliseconds: %2")
                               .arg(QString::fromLatin1(key + 7), given));
    };
    milliseconds("Server/FailureDelay", config.failureDelayMs);
    milliseconds("Server/MaxFailureDelay", config.maxFailureDelayMs);

    // The name is not trimmed, unlike the hash, so it is compared exactly as read.
    config.uploadUser = text(settings, QStringLiteral("Upload/UserName"));
    config.uploadPasswordHash = text(settings, QStringLiteral("Upload/PasswordHash")).trimmed();
    // A user needs a valid record, and a record needs a user. Leaving both empty turns uploads
    // off.
    if (!config.uploadUser.isEmpty() && !isPasswordRecord(config.uploadPasswordHash))
        fail(fileName, QStringLiteral("[Upload] has no valid PasswordHash"));
    if (config.uploadUser.isEmpty() && !config.uploadPasswordHash.isEmpty())
        fail(fileName, QStringLiteral("[Upload] has a PasswordHash but no UserName"));
    const QString maxBytes = text(settings, QStringLiteral("Upload/MaxBytes")).trimmed();
    if (!maxBytes.isEmpty()) {
        bool ok = false;
        config.maxUploadBytes = maxBytes.toLongLong(&ok);
        // Zero is refused here, whereas the delays accept 0.
        if (!ok || config.maxUploadBytes <= 0)
            fail(fileName, QStringLiteral("[Upload] MaxBytes is not a number of bytes: %1").arg(maxBytes));
    }

    std::set<QString> names;
    // count comes from the array's size key. Entries are checked in order, and the message numbers
    // them from 1 as the file does.
    const int count = settings.beginReadArray(QStringLiteral("Users"));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        LogonUser user{text(settings, QStringLiteral("Name")), text(settings, QStringLiteral("PasswordHash")).trimmed(),
                       text(settings, QStringLiteral("Database")).trimmed()};
        const QString entry = QStringLiteral("[Users] entry %1").arg(i + 1);
        if (user.name.isEmpty())
            fail(fileName, entry + QStringLiteral(" has no Name"));
        if (!isPasswordRecord(user.passwordHash))
            fail(fileName, entry + QStringLiteral(" has no valid PasswordHash"));
        if (user.database.isEmpty())
            fail(fileName, entry + QStringLiteral(" has no Database"));
        // insert() reports false for a name already seen. The comparison is exact, so "Demo" and
        // "demo" are two users.
        if (!names.insert(user.name).second)
            fail(fileName, entry + QStringLiteral(" repeats a user name"));
        config.users.push_back(std::move(user));
    }
    settings.endArray();
    return config;
}

void Config::save(const QString &fileName) const
{
    createPrivateFile(fileName);
    QSettings settings(fileName, QSettings::IniFormat);
    // clear() drops any key this code does not write, so the saved file holds only known keys.
    settings.clear();
    writeServer(settings, *this);
    writeUsers(settings, users);
    sync(settings);
}

const LogonUser *Config::findUser(const QString &name) const
{
    const auto found = std::find_if(users.begin(), users.end(), [&](const LogonUser &u) { return u.name == name; });
    // The pointer points into users and stays valid only until users changes, for example through
    // setUser.
    return found == users.end() ? nullptr : &*found;
}

void Config::setUser(const LogonUser &user)
{
    auto found = std::find_if(users.begin(), users.end(), [&](const LogonUser &u) { return u.name == user.name; });
    // Replacing in place keeps each name in users only once.
    if (found == users.end())
        users.push_back(user);
    else
        *found = user;
}

void saveUser(const QString &fileName, const LogonUser &user)
{
    // A new file goes through save(), which creates it owner-only and writes the default [Server]
    // keys too.
    if (!QFileInfo::exists(fileName)) {
        Config config;
        config.setUser(user);
        config.save(fileName);
        return;
    }
    // Read through load() so that a broken file is refused, not rewritten.
    Config config = Config::load(fileName);
    config.setUser(user);
    // Only the Users array is rewritten here. The [Server] and [Upload] keys keep their file
    // values, and the file keeps its existing mode.
    QSettings settings(fileName, QSettings::IniFormat);
    writeUsers(settings, config.users);
    sync(settings);
}

} // namespace groupserver

/*
 * Reads the program's settings from one INI file through a QSettings the object owns. The file is
 * either one given to the constructor, the one named by the environment variable, or the per-user
 * file backed by QSettings' own system-wide fallback. Each accessor reads its key afresh as a
 * string, then trims or parses it and substitutes a default when the value is absent or invalid.
 * The secret accessors go through decoded(), which requires both the key and the cipher key and
 * deciphers at every call.
 */
#include "Settings.h"

#include "Cypher.h"

#include <QFile>
#include <QSettings>

#include <stdexcept>

AppSettings::AppSettings()
{
    // A non-empty variable selects that single file; there is then no per-user or system-wide
    // fallback.
    const QString file = qEnvironmentVariable("PELLAVIN_SETTINGS");
    if (!file.isEmpty())
        m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    else
        m_settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                 QStringLiteral("Pellavin"), QStringLiteral("pellavin"));
}

// m_explicitFile makes searchedFiles() report this file alone, as with the environment variable.
AppSettings::AppSettings(const QString &fileName)
    : m_settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
    , m_explicitFile(true)
{
}

AppSettings::~AppSettings() = default;

QString AppSettings::fileName() const
{
    return m_settings->fileName();
}

QStringList AppSettings::searchedFiles() const
{
    // A single named file has no fallback, so it is the only place searched.
    if (!qEnvironmentVariableIsEmpty("PELLAVIN_SETTINGS") || m_explicitFile)
        return {fileName()};
    // The user's file, then one per folder of XDG_CONFIG_DIRS (QSettings'
    // own search on this system).
    QStringList files{fileName()};
    // An unset or empty XDG_CONFIG_DIRS means /etc/xdg. For example, "/opt/a::/etc/b" yields two
    // extra files under /opt/a and /etc/b, with the empty entry skipped.
    QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    if (dirs.isEmpty())
        dirs = QStringLiteral("/etc/xdg");
    for (const QString &dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        files.append(dir + QStringLiteral("/Pellavin/pellavin.ini"));
    return files;
}

void AppSettings::reload()
{
    // sync() writes any pending changes and rereads the files, so later value() calls see edits
    // made outside the program.
    m_settings->sync();
}

QString AppSettings::requireGroupServerHost() const
{
    const QString host = groupServerHost();
    if (!host.isEmpty())
        return host;
    // Each searched file is listed with why it gave no host: it exists without the key, or it is
    // absent.
    QStringList places;
    for (const QString &file : searchedFiles())
        places.append(QStringLiteral("%1 (%2)").arg(file, QFile::exists(file) ? QStringLiteral("no %1 in it").arg(QLatin1String(GroupServerHost))
                                                                             : QStringLiteral("not found")));
    throw std::runtime_error(QStringLiteral("The program's settings name no group server. Looked in:\n%1\n\n"
                                            "See \"Settings\" in the README for the keys to set.")
                                 .arg(places.join(QLatin1Char('\n')))
                                 .toStdString());
}

long AppSettings::connectTimeoutMs() const
{
    bool ok = false;
    const long ms = value(ConnectTimeout).toLong(&ok);
    // A non-numeric, zero or negative value falls back to 5000; "abc", "0" and "-1" all give 5000.
    return ok && ms > 0 ? ms : 5000;
}

long AppSettings::timeoutMs() const
{
    bool ok = false;
    const long ms = value(Timeout).toLong(&ok);
    // The same rule as connectTimeoutMs(), with 20000 as the fallback.
    return ok && ms > 0 ? ms : 20000;
}

QString AppSettings::value(const char *key) const
{
    // A missing key yields an empty string, which each caller treats as unset.
    return m_settings->value(QLatin1String(key)).toString();
}

QString AppSettings::groupServerHost() const
{
    return value(GroupServerHost).trimmed();
}

int AppSettings::groupServerPort() const
{
    bool ok = false;
    const int port = value(GroupServerPort).toInt(&ok);
    // A port that does not parse, or is 0 or negative, gives 98.
    return ok && port > 0 ? port : 98;
}

QString AppSettings::downloadPath() const
{
    const QString path = value(DownloadPath);
    return path.isEmpty() ? QStringLiteral("/downloads/v6/kiv_ryn.exe") : path;
}

int AppSettings::databasePort() const
{
    // An unset or non-numeric value parses as 0, which the header treats as the default port.
    return value(DatabasePort).toInt();
}

uint16_t AppSettings::cipherKey() const
{
    bool ok = false;
    // Accepts 0 through 65535. 65536, a negative number or text all throw, naming the file.
    const uint key = value(CipherKey).toUInt(&ok);
    if (!ok || key > 0xFFFF)
        throw std::runtime_error("The settings (" + fileName().toStdString() + ") have no valid " + CipherKey + ".");
    return static_cast<uint16_t>(key);
}

QByteArray AppSettings::decoded(const char *key) const
{
    const QString text = value(key);
    // A missing secret throws before the cipher key is read, so the error names the secret. A
    // missing or bad cipher key then throws its own error.
    if (text.isEmpty())
        throw std::runtime_error("The settings (" + fileName().toStdString() + ") have no " + key + ".");
    return cypher::CypherDecode(text, cipherKey());
}

QByteArray AppSettings::groupDatabaseUserName() const
{
    return decoded(DatabaseUserName);
}

QByteArray AppSettings::groupDatabasePassword() const
{
    return decoded(DatabasePassword);
}

QByteArray AppSettings::developerUserName() const
{
    return decoded(DeveloperUserName);
}

QByteArray AppSettings::developerPassword() const
{
    return decoded(DeveloperPassword);
}

QByteArray AppSettings::publishDestination() const
{
    return decoded(PublishDestination);
}

QByteArray AppSettings::publishUserName() const
{
    return decoded(PublishUserName);
}

QByteArray AppSettings::publishPassword() const
{
    return decoded(PublishPassword);
}

QString AppSettings::updatePublicKey() const
{
    return value(UpdatePublicKey).trimmed();
}

QString AppSettings::practiceHost() const
{
    const QString host = value(PracticeHost).trimmed();
    return host.isEmpty() ? QStringLiteral("localhost") : host;
}

int AppSettings::practicePort() const
{
    return value(PracticePort).toInt();
}

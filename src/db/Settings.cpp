#include "Settings.h"

#include "Cypher.h"

#include <QSettings>

#include <stdexcept>

AppSettings::AppSettings()
{
    const QString file = qEnvironmentVariable("PELLAVIN_SETTINGS");
    if (!file.isEmpty())
        m_settings = std::make_unique<QSettings>(file, QSettings::IniFormat);
    else
        m_settings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                 QStringLiteral("Pellavin"), QStringLiteral("pellavin"));
}

AppSettings::AppSettings(const QString &fileName)
    : m_settings(std::make_unique<QSettings>(fileName, QSettings::IniFormat))
{
}

AppSettings::~AppSettings() = default;

QString AppSettings::fileName() const
{
    return m_settings->fileName();
}

QString AppSettings::value(const char *key) const
{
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
    return ok && port > 0 ? port : 98;
}

QString AppSettings::downloadPath() const
{
    const QString path = value(DownloadPath);
    return path.isEmpty() ? QStringLiteral("/downloads/v6/kiv_ryn.exe") : path;
}

int AppSettings::databasePort() const
{
    return value(DatabasePort).toInt();
}

uint16_t AppSettings::cipherKey() const
{
    bool ok = false;
    const uint key = value(CipherKey).toUInt(&ok);
    if (!ok || key > 0xFFFF)
        throw std::runtime_error("The settings (" + fileName().toStdString() + ") have no valid " + CipherKey + ".");
    return static_cast<uint16_t>(key);
}

QByteArray AppSettings::decoded(const char *key) const
{
    const QString text = value(key);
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

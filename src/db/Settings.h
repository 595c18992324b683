#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

class QSettings;

// The program's settings: where the group server is, and the fixed secrets
// the program needs, each kept enciphered (see Cypher.h) and decoded only
// when it is used.
//
// Read from the INI file named by PELLAVIN_SETTINGS when that is set;
// otherwise from $XDG_CONFIG_HOME/Pellavin/pellavin.ini, with
// /etc/xdg/Pellavin/pellavin.ini (or $XDG_CONFIG_DIRS) for keys it lacks.
class AppSettings
{
public:
    // Keys, as written in the file.
    static constexpr const char *GroupServerHost = "GroupServer/Host";
    static constexpr const char *GroupServerPort = "GroupServer/Port";
    static constexpr const char *DownloadPath = "GroupServer/DownloadPath";
    static constexpr const char *ConnectTimeout = "GroupServer/ConnectTimeout";
    static constexpr const char *Timeout = "GroupServer/Timeout";
    static constexpr const char *DatabasePort = "GroupDatabase/Port";
    static constexpr const char *DatabaseUserName = "GroupDatabase/UserName";
    static constexpr const char *DatabasePassword = "GroupDatabase/Password";
    static constexpr const char *CipherKey = "Cipher/Key";
    static constexpr const char *DeveloperUserName = "Developer/UserName";
    static constexpr const char *DeveloperPassword = "Developer/Password";
    // The key the program's updates must be signed with (base64 of the raw
    // Ed25519 public key); meant for the system-wide file. None: no update.
    static constexpr const char *UpdatePublicKey = "Update/PublicKey";
    // Where Publish uploads the program (http(s):// is PUT, ftp:// passive
    // FTP), with its user and password; all three enciphered.
    static constexpr const char *PublishDestination = "Publish/Destination";
    static constexpr const char *PublishUserName = "Publish/UserName";
    static constexpr const char *PublishPassword = "Publish/Password";
    // The Firebird server holding practice databases for the import.
    static constexpr const char *PracticeHost = "Practice/Host";
    static constexpr const char *PracticePort = "Practice/Port";

    AppSettings();
    explicit AppSettings(const QString &fileName);
    ~AppSettings();

    QString fileName() const;
    // The files read, in the order their keys count.
    QStringList searchedFiles() const;
    // Picks up what was changed in the files since they were read.
    void reload();

    // The group server's host; throws std::runtime_error naming the files
    // searched when no file sets it.
    QString requireGroupServerHost() const;

    QString groupServerHost() const;
    int groupServerPort() const;    // 98 unless set
    QString downloadPath() const;   // "/downloads/v6/kiv_ryn.exe" unless set
    int databasePort() const;       // the Firebird port on the group server host; 0: the default
    long connectTimeoutMs() const;  // 5000 unless set
    long timeoutMs() const;         // 20000 unless set: the whole logon exchange
    QString updatePublicKey() const; // empty: none configured
    QString practiceHost() const;    // "localhost" unless set
    int practicePort() const;        // 0 (the default port) unless set

    // Decoded at each call; throw std::runtime_error naming the missing key.
    QByteArray groupDatabaseUserName() const;
    QByteArray groupDatabasePassword() const;
    QByteArray developerUserName() const;
    QByteArray developerPassword() const;
    QByteArray publishDestination() const;
    QByteArray publishUserName() const;
    QByteArray publishPassword() const;
    uint16_t cipherKey() const;

    QString value(const char *key) const;

private:
    QByteArray decoded(const char *key) const;

    std::unique_ptr<QSettings> m_settings;
    bool m_explicitFile = false;
};

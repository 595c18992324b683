#pragma once

// The group server's configuration: an INI file (QSettings' IniFormat).
//
//   [Server]
//   Port=98                                  ; used unless --port is given
//   Version=6.0.0.2                          ; answer to a version request
//   DownloadPath=/downloads/v6/kiv_ryn.exe   ; URL path of the program download
//   ProgramFile=kiv_ryn.exe                  ; the file served there; relative
//                                            ; to the config file's folder
//   FailureDelay=1000                        ; ms a user name is refused after
//                                            ; its fifth failed logon in a row;
//                                            ; doubles with each further one
//   MaxFailureDelay=60000                    ; the longest such delay, ms
//
//   [Upload]                                 ; who may PUT a new release at
//   UserName=publisher                       ; DownloadPath (and its .sig)
//   PasswordHash=pbkdf2-sha256$100000$<salt hex>$<key hex>
//   MaxBytes=268435456                       ; the largest file accepted
//
//   [Users]
//   size=1
//   1\Name=demo
//   1\PasswordHash=pbkdf2-sha256$100000$<salt hex>$<key hex>
//   1\Database={6F1C2B7A-0D3E-4C55-9A61-2B8E7D0F4A13}
//
// Users form a QSettings array: entries 1..size, where `size` must match.
// Names are matched exactly (case and all). Passwords are never stored, only
// their records (see PasswordHash.h; `pellavin-admin hash-password` makes one).
// A hand-written value holding a comma must be in double quotes.

#include <QString>

#include <vector>

namespace groupserver {

struct LogonUser
{
    QString name;
    QString passwordHash; // a PasswordHash.h record
    QString database;     // the group database's name on the Firebird server
};

struct Config
{
    static constexpr int DefaultPort = 98;
    static constexpr const char *DefaultDownloadPath = "/downloads/v6/kiv_ryn.exe";
    // Failed logons of one user name in a row before logons are slowed.
    static constexpr int FailuresBeforeDelay = 5;

    int port = DefaultPort;
    QString version;     // empty: version requests are answered 404
    QString downloadPath = QLatin1String(DefaultDownloadPath);
    QString programFile; // absolute once loaded; empty: downloads are answered 404
    int failureDelayMs = 1000;     // 0: failed logons are never slowed
    int maxFailureDelayMs = 60000;
    static constexpr qint64 DefaultMaxUploadBytes = 256ll * 1024 * 1024;
    QString uploadUser;         // empty: releases are not accepted
    QString uploadPasswordHash; // a PasswordHash.h record
    qint64 maxUploadBytes = DefaultMaxUploadBytes;
    std::vector<LogonUser> users;

    // Reads and checks a file; throws std::runtime_error saying what is wrong
    // (a missing file, a bad port, a user without a valid hash, a duplicate).
    static Config load(const QString &fileName);

    // Writes every key; a new file is created readable by its owner only.
    void save(const QString &fileName) const;

    const LogonUser *findUser(const QString &name) const;
    // Adds `user`, or replaces the user of the same name.
    void setUser(const LogonUser &user);
};

// Adds or replaces one user in a config file, leaving the [Server] keys as
// they are; creates the file (owner-only) with default [Server] keys if it
// does not exist. Comments in the file are not kept (QSettings drops them).
void saveUser(const QString &fileName, const LogonUser &user);

} // namespace groupserver

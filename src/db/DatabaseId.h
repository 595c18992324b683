#pragma once

#include <QString>

class AppSettings;

// Reading a practice database's identifier (its table DATABASE, column ID)
// on a connection of its own.
namespace databaseid {

// Joins Server + ":" + Database and calls ConnectDatabase.
bool GetDatabaseID(const QString &server, const QString &database, QString &id, const AppSettings &settings);

// Opens the database `name` ("server:database") with the group credentials,
// reads its identifier, closes it. Shows an error box and fails when it
// cannot; fails silently when the identifier is blank.
bool ConnectDatabase(const QString &name, QString &id, const AppSettings &settings);

} // namespace databaseid

#pragma once

#include "fbclient/Connection.h"

#include <QString>

#include <memory>

namespace testing_support {

// Where the private test server listens, from the PELLAVIN_FB_* variables
// that scripts/firebird writes (read from its env file when they are unset).
struct TestServer
{
    QString host;
    int port = 0;
    QString user;
    QString password;
    QString dataFolder;

    static const TestServer &get(); // fails the test run when no server is known
    fb::ConnectionParams params(const QString &database) const;
};

// A new, empty database on the test server, dropped again when the object
// goes. `connection()` is attached to it as SYSDBA.
class TestDatabase
{
public:
    explicit TestDatabase(const QString &prefix = QStringLiteral("test"),
                          const QString &defaultCharacterSet = QStringLiteral("UTF8"));
    ~TestDatabase();

    fb::Connection &connection() { return *m_connection; }
    const QString &path() const { return m_path; }
    fb::ConnectionParams params() const;
    // A second attachment to the same database, as another user would have.
    std::unique_ptr<fb::Connection> attach() const;

private:
    QString m_path;
    std::unique_ptr<fb::Connection> m_connection;
};

// Prepares the process for tests: environment, Qt application object.
void initialiseTestEnvironment();

} // namespace testing_support

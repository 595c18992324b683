/*
 * Reads a practice database's identifier on a connection made just for that call, never the shared
 * one. GetDatabaseID only joins server and database into one name, and ConnectDatabase splits that
 * name again at its first colon before opening it with the group credentials. Any failure shows
 * one error box and returns false with id empty. Every path frees the statement, then the
 * transaction, then the connection.
 */
#include "DatabaseId.h"

#include "Settings.h"
#include "app/shell/MessageBoxes.h"
#include "fbclient/Connection.h"
#include "fbclient/Error.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"
#include "platform/Messages.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace databaseid {

namespace {
// Gives a readable type name for the generic error box, for example "St13runtime_error" becomes
// "std::runtime_error". When demangling fails (status not 0) the raw name is used, and the
// returned buffer is freed either way.
QString className(const std::exception &e)
{
    int status = 0;
    char *name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString result = QString::fromLatin1(status == 0 && name ? name : typeid(e).name());
    std::free(name);
    return result;
}
} // namespace

bool GetDatabaseID(const QString &server, const QString &database, QString &id, const AppSettings &settings)
{
    return ConnectDatabase(server + QLatin1Char(':') + database, id, settings);
}

bool ConnectDatabase(const QString &name, QString &id, const AppSettings &settings)
{
    id.clear();
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    // Objects of its own, never the shared connection.
    auto connection = std::make_unique<fb::Connection>();
    auto transaction = std::make_unique<fb::Transaction>(*connection);
    std::unique_ptr<fb::Statement> query;
    bool ok = false;
    try {
        fb::ConnectionParams params;
        // The name is split at its first colon: "srv:/data/group.fdb" gives server "srv" and
        // database "/data/group.fdb". A name without a colon keeps an empty server and uses the
        // whole name as the database.
        params.server = colon < 0 ? QString() : name.left(colon);
        params.database = colon < 0 ? name : name.mid(colon + 1);
        params.userName = QString::fromUtf8(settings.groupDatabaseUserName());
        params.password = QString::fromUtf8(settings.groupDatabasePassword());
        params.roleName = QStringLiteral("RDB$USER");
        params.characterSet = QStringLiteral("UTF8");
        connection->setParams(params);
        connection->open();
        transaction->start();
        query = std::make_unique<fb::Statement>(*connection, QStringLiteral("SELECT \"ID\" FROM \"DATABASE\""));
        try {
            query->open(*transaction);
            if (query->fetch())
                id = QString::fromLatin1(query->value(0).toString().toLatin1());
            // Only the first row counts, and an identifier made only of spaces is a failure that
            // shows no message box.
            ok = !id.trimmed().isEmpty();
        } catch (...) {
            // On a read error the statement is closed and the transaction committed before the
            // error goes on to the handlers below.
            query->close();
            if (transaction->isActive())
                transaction->commit();
            throw;
        }
        query->close();
        if (transaction->isActive())
            transaction->commit();
    } catch (const fb::Error &e) {
        const QString message = QString::fromUtf8(e.what());
        const QString twoReturns = QStringLiteral("\r\r");
        QString text;
        // Network and I/O codes share the connect text, a rejected login has its own text, and any
        // other code is shown by its number. The parts are separated by two carriage returns.
        if (e.errorCode() == fb::codes::NetworkError || e.errorCode() == fb::codes::IoError)
            text = QStringLiteral("Unable to connect to server/database: ") + twoReturns + name + twoReturns + message;
        else if (e.errorCode() == fb::codes::LoginRejected)
            text = QStringLiteral("Unable to login to server/database: ") + twoReturns + name + twoReturns + message;
        else
            text = QStringLiteral("IBCode: ") + QString::number(e.errorCode()) + twoReturns + message;
        ShowMessageBox(text, platform::mb::IconError);
        ok = false;
    } catch (const std::exception &e) {
        ShowMessageBox(QStringLiteral("Unable to connect to database.") + QStringLiteral("\r\r")
                           + QString::fromUtf8(e.what()) + QStringLiteral("\r\r")
                           + className(e),
                       platform::mb::IconError);
        ok = false;
    }
    // Whatever happened: close and free, ignoring errors on the way.
    try {
        query.reset();
        transaction.reset();
        connection->close();
    } catch (...) {
    }
    connection.reset();
    if (!ok)
        id.clear();
    return ok;
}

} // namespace databaseid

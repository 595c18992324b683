/*
 * Two commands that work with a practice database. import-practice reads the practice database's
 * identifier the way the program does and derives that database's login from the identifier. It
 * then opens the practice database alongside the group database and hands both connections to the
 * import, which reports per-table counts. create-practice-db creates a new database as the
 * Firebird administrator, provisions the schema and loads a data file. It then grants access keyed
 * to a fresh identifier and drops the database again if any of those steps throws. KeptMessages
 * redirects the platform message service while the identifier is read, so whatever it would
 * display becomes part of the error text.
 */
#include "Admin.h"
#include "Commands.h"
#include "CommandLine.h"

#include "db/Credentials.h"
#include "db/DataLoader.h"
#include "db/DatabaseId.h"
#include "db/Provisioning.h"
#include "db/Settings.h"
#include "fbclient/Connection.h"
#include "fbclient/Transaction.h"
#include "import/PracticeImport.h"
#include "platform/Messages.h"

#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <stdexcept>

using namespace cli;

namespace {

// Keeps what GetDatabaseID would show in a box, for a one-line reason.
class KeptMessages : public platform::MessageService
{
public:
    // Installs this object as the message service and remembers the service it replaced. The
    // destructor restores that one, so the redirection lasts exactly as long as the object's
    // scope.
    KeptMessages() { m_previous = platform::setMessageService(this); }
    ~KeptMessages() override { platform::setMessageService(m_previous); }
    // Each box is recorded and answered as OK instead of being shown. The caption and the button
    // argument are ignored.
    int messageBox(const QString &text, const QString &, int) override
    {
        kept << text;
        return platform::mb::IdOk;
    }
    void showMessage(const QString &text, const QString &) override { kept << text; }

    // Joins the kept messages with spaces, turns carriage returns and line feeds into spaces, and
    // collapses runs of whitespace. For example, "Cannot connect.\r\nTimeout" followed by "Retry"
    // becomes "Cannot connect. Timeout Retry".
    QString oneLine() const
    {
        QString text = kept.join(QLatin1Char(' '));
        text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text.simplified();
    }

    QStringList kept;

private:
    platform::MessageService *m_previous;
};

// Turns a message into a std::runtime_error, so both commands report their own failures the same
// way as other errors.
[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

} // namespace

int importPracticeCommand(int argc, char **argv)
{
    const Arguments args = parse(argc, argv, 2, {"--settings", "--database", "--fb-host", "--fb-port",
                                                 "--practice-database"},
                                 {"--dry-run"}, 0);
    const QString database = QString::fromStdString(args.required("--database"));
    const QString practiceDatabase = QString::fromStdString(args.required("--practice-database"));
    const QString settingsFile = settingsFileOption(args);
    const AppSettings settings(settingsFile);
    QString host;
    int port = 0;
    groupDatabaseServer(args, settings, host, port);

    // The practice database is opened as the program opens it: its
    // identifier read as the group database user, then its own credentials.
    QString id;
    {
        // The scope of `messages` ends right after the check, which restores the previous message
        // service before any connection is opened. When nothing was kept, the text after the
        // database name is left out and the error ends at the name.
        KeptMessages messages;
        if (!databaseid::GetDatabaseID(practiceimport::practiceServerName(host, port), practiceDatabase, id, settings))
            fail(QStringLiteral("cannot read the identifier of %1%2")
                     .arg(practiceDatabase,
                          messages.kept.isEmpty() ? QString() : QStringLiteral(": ") + messages.oneLine()));
    }
    QByteArray user, password;
    // The practice login comes only from the identifier just read. An identifier that yields no
    // credentials stops the command before any connection is attempted.
    if (!credentials::DeriveDatabaseCredentials(id, user, password))
        fail(QStringLiteral("the identifier of %1 gives no credentials").arg(practiceDatabase));
    fb::Connection practice;
    practice.setParams(practiceimport::practiceConnectionParams(host, port, practiceDatabase, user, password));
    practice.open();

    fb::Connection group;
    admin::openGroupDatabase(group, settingsFile, host, port, database);

    practiceimport::ImportOptions options;
    options.dryRun = args.flag("--dry-run");
    // With --dry-run the import runs in full and is rolled back at the end. The same printed
    // counts therefore show what a real run would copy.
    const practiceimport::ImportResult result = practiceimport::importPractice(practice, group, options);
    // rowsBefore is printed as "replaced": it is the count of rows the group table held before the
    // import.
    for (const practiceimport::TableResult &t : result.tables)
        std::printf("%s: %lld rows (%lld renumbered), %lld replaced\n", t.table.toUtf8().constData(),
                    static_cast<long long>(t.rows), static_cast<long long>(t.renumbered),
                    static_cast<long long>(t.rowsBefore));
    // Any result that was not committed is reported as a dry run.
    if (result.committed)
        std::printf("imported %lld rows from %s\n", static_cast<long long>(result.rowsCopied()),
                    practiceDatabase.toUtf8().constData());
    else
        std::printf("dry run: %lld rows copied and rolled back, nothing written\n",
                    static_cast<long long>(result.rowsCopied()));
    return 0;
}

int createPracticeDbCommand(int argc, char **argv)
{
    const Arguments args = parse(argc, argv, 2, {"--settings", "--name", "--data", "--fb-host", "--fb-port",
                                                 "--sysdba-user", "--sysdba-password-env"},
                                 {}, 0);
    const QString name = QString::fromStdString(args.required("--name"));
    const QString settingsFile = settingsFileOption(args);
    const AppSettings settings(settingsFile);
    // Refuse a broken file before the database is made.
    const dataload::DataFile data = dataload::readDataFile(QString::fromStdString(args.required("--data")));
    QString host;
    int port = 0;
    groupDatabaseServer(args, settings, host, port);
    // Administrator name: --sysdba-user, else PELLAVIN_FB_USER, else SYSDBA. An empty option value
    // falls through as if it were absent.
    QString sysdbaUser = QString::fromStdString(args.value("--sysdba-user").value_or(""));
    if (sysdbaUser.isEmpty())
        sysdbaUser = env("PELLAVIN_FB_USER");
    if (sysdbaUser.isEmpty())
        sysdbaUser = QStringLiteral("SYSDBA");
    // The password is read only from an environment variable, PELLAVIN_FB_PASSWORD unless
    // --sysdba-password-env names another. An empty or unset variable stops the command before
    // anything is created.
    const std::string passwordVariable = args.value("--sysdba-password-env").value_or("PELLAVIN_FB_PASSWORD");
    const QString sysdbaPassword = env(passwordVariable.c_str());
    if (sysdbaPassword.isEmpty())
        fail(QStringLiteral("no password for the Firebird administrator in %1")
                 .arg(QString::fromStdString(passwordVariable)));

    fb::Connection practice;
    fb::ConnectionParams &params = practice.params();
    params.server = host;
    params.port = port;
    params.database = name;
    params.userName = sysdbaUser;
    params.password = sysdbaPassword;
    practice.createDatabase(8192, QStringLiteral("UTF8"));
    // The identifier is a fresh UUID, braced and upper case. It is made before the database is
    // filled, used for the access grant, and printed only after the whole run succeeds.
    const QString id = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    try {
        {
            // The provisioning transaction lives in its own scope and ends before loadData, which
            // is given only the connection.
            fb::Transaction transaction(practice);
            SchemaProvisioner(practice, transaction).ProvisionSchema();
        }
        // Added rows per table, in the order the tables first come in the file.
        std::vector<std::pair<QString, int>> added;
        // A table that appears in several sections of the file is summed into one entry at its
        // first position. For example, sections A:5, B:2, A:3 print "A: added 8 rows" and then "B:
        // added 2 rows".
        for (const dataload::SectionResult &section : dataload::loadData(practice, data, true)) {
            auto found = std::find_if(added.begin(), added.end(), [&](const auto &a) { return a.first == section.table; });
            if (found == added.end())
                added.emplace_back(section.table, section.added);
            else
                found->second += section.added;
        }
        for (const auto &[table, rows] : added)
            std::printf("%s: added %d rows\n", table.toUtf8().constData(), rows);
        practiceimport::grantPracticeAccess(practice, id, QString::fromUtf8(settings.groupDatabaseUserName()));
    } catch (...) {
        // On any failure after creation, the half-made database is dropped. An error from the drop
        // itself is swallowed, so the original exception is the one rethrown.
        try {
            practice.dropDatabase();
        } catch (...) {
        }
        throw;
    }
    // The printed path is the file name the server reports for the attached database, which can
    // differ from the NAME given.
    const QString path = practice.scalar(QStringLiteral("SELECT MON$DATABASE_NAME FROM MON$DATABASE")).toString();
    practice.close();
    std::printf("practice database %s with identifier %s\n", path.toUtf8().constData(), id.toUtf8().constData());
    return 0;
}

// pellavin-load: one user of a group database, without windows. It does
// what the program does for one scripted operation (or the same one several
// times), through the same engine functions, and prints one line per
// operation:
//
//   ok <operation> <what it did>
//   refused: <the message the user would get, on one line>
//   failed: <the error>            (then it stops, exit status 1)
//
// A driver whose connection no longer works at the end fails too.
//
// Usage: pellavin-load DATABASE [--repeat N] [--hold MS] OPERATION ARGS...
//
//   edit TABLE ID COLUMN          lock row ID as a property dialog does, add 1
//                                 to the integer COLUMN, post and commit
//   add TABLE NAME...             a new row with the table's next ID and NAME,
//                                 for each NAME in turn
//   copy-fees FROM TO START PCT   copy scheme FROM's fee scale onto TO from
//                                 START (YYYY-MM-DD) at PCT hundredths of a %
//   save-screen ID CAPTION        lock screen ID, add a label CAPTION/round
//                                 (the round of --repeat, from 1), save
//   import-screen FILE            import a screen file under a free name
//   practice-import PRACTICE      replace the master data with PRACTICE's
//   provision                     bring the database to the program's schema
//   logon HOST PORT USER PASSWORD ask the group server for the user's group
//                                 database, as the logon page does (DATABASE
//                                 may be "-")
//   install-update PROGRAM FILE   install FILE (a downloaded program) over
//                                 PROGRAM as the self-update does; prints
//                                 the outcome (DATABASE may be "-": none)
//
// --hold keeps a lock (edit, save-screen) that long before the change is
// written, so that other users meet it. The server and its administrator
// come from PELLAVIN_FB_HOST, _PORT, _USER and _PASSWORD; a DATABASE without
// a folder lives in PELLAVIN_FB_DATA.

#include "dataset/Query.h"
#include "db/GroupLogon.h"
#include "db/Metadata.h"
#include "db/Provisioning.h"
#include "fbclient/Connection.h"
#include "fbclient/Error.h"
#include "fbclient/Transaction.h"
#include "fees/FeeCopy.h"
#include "import/PracticeImport.h"
#include "screens/ScreenImport.h"
#include "screens/ScreenStore.h"
#include "update/UpdateCheck.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A refusal the user would be shown; the operation changed nothing.
struct Refusal
{
    QString message;
};

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

[[noreturn]] void usage(const char *why)
{
    std::fprintf(stderr, "pellavin-load: %s\n", why);
    std::exit(2);
}

QString databasePath(const QString &name)
{
    if (name.contains(QLatin1Char('/')))
        return name;
    return qEnvironmentVariable("PELLAVIN_FB_DATA") + QLatin1Char('/') + name;
}

fb::ConnectionParams serverParams(const QString &database)
{
    fb::ConnectionParams p;
    p.server = qEnvironmentVariable("PELLAVIN_FB_HOST", QStringLiteral("127.0.0.1"));
    p.port = qEnvironmentVariableIntValue("PELLAVIN_FB_PORT");
    p.userName = qEnvironmentVariable("PELLAVIN_FB_USER", QStringLiteral("SYSDBA"));
    p.password = qEnvironmentVariable("PELLAVIN_FB_PASSWORD");
    p.database = databasePath(database);
    return p;
}

QString nameColumn(const QString &table)
{
    return table == QStringLiteral("PRODUCT") ? QStringLiteral("ITEM") : QStringLiteral("NAME");
}

// A post's failure in the words of the property dialogs.
[[noreturn]] void refusePost(const fb::Error &e, const QString &name)
{
    if (e.errorCode() == fb::codes::NoDuplicate)
        throw Refusal{QStringLiteral("You already have a record named: ") + name};
    throw Refusal{QStringLiteral("Unable to update record: ") + QString::fromUtf8(e.what())};
}

// The list frame's way: its own read-committed, no-wait transaction, a live
// query on the table, the row locked when editing starts, a commit
// retaining after the post.
QString editRow(fb::Connection &connection, const QString &table, int id, const QString &column, int holdMs)
{
    fb::Transaction tr(connection, fb::TransactionOptions{fb::Isolation::ReadCommitted, false});
    tr.start();
    dataset::Query qr(connection);
    qr.setTransaction(&tr);
    qr.setUpdateTransaction(&tr);
    qr.setSql(QStringLiteral("SELECT ID, %1, %2 FROM %3 WHERE ID = :ID").arg(nameColumn(table), column, table));
    qr.setParam(QStringLiteral("ID"), id);
    qr.open();
    if (qr.isEmpty())
        throw Refusal{QStringLiteral("There is no row %1 in %2").arg(id).arg(table)};
    try {
        qr.edit();
    } catch (const fb::Error &e) {
        if (!e.isLockConflict())
            throw;
        tr.rollback();
        throw Refusal{QStringLiteral("Unable to edit, record in use")};
    }
    if (holdMs > 0)
        QThread::msleep(static_cast<unsigned long>(holdMs));
    const qint64 value = qr.field(column).asLargeInt() + 1;
    qr.field(column).setValue(value);
    try {
        qr.post();
    } catch (const fb::Error &e) {
        qr.cancel();
        tr.rollback();
        refusePost(e, qr.field(nameColumn(table)).asString());
    }
    tr.commitRetaining();
    tr.commit();
    return QStringLiteral("%1 %2 %3=%4").arg(table).arg(id).arg(column).arg(value);
}

// The New action of a list frame: the next ID of the table's generator, the
// name, active, posted and committed.
QString addRow(fb::Connection &connection, const QString &table, const QString &name)
{
    fb::Transaction tr(connection, fb::TransactionOptions{fb::Isolation::ReadCommitted, false});
    tr.start();
    dataset::Query qr(connection);
    qr.setTransaction(&tr);
    qr.setUpdateTransaction(&tr);
    qr.setSql(QStringLiteral("SELECT ID, %1, ACTIVE FROM %2 WHERE ID IS NULL").arg(nameColumn(table), table));
    qr.open();
    qr.append();
    DatabaseMetadata metadata(connection, connection.defaultTransaction());
    const qint64 id = metadata.NextGeneratorValue(table);
    qr.field(QStringLiteral("ID")).setValue(id);
    qr.field(nameColumn(table)).setValue(name);
    qr.field(QStringLiteral("ACTIVE")).setValue(1);
    try {
        qr.post();
    } catch (const fb::Error &e) {
        qr.cancel();
        tr.rollback();
        refusePost(e, name);
    }
    tr.commit();
    return QStringLiteral("%1 %2 %3").arg(table).arg(id).arg(name);
}

// As the Prices tab's Copy List: planned and applied in one no-wait
// transaction, committed.
QString copyFees(fb::Connection &connection, int from, int to, const QDate &start, qint64 percentHundredths)
{
    fees::FeeCopyRequest request;
    request.sourceSchemeId = from;
    request.targetSchemeId = to;
    request.start = start;
    request.percentHundredths = percentHundredths;
    request.userName = QStringLiteral("load");
    fb::Transaction tr(connection, fb::TransactionOptions{fb::Isolation::ReadCommitted, false});
    fb::TransactionGuard guard(tr);
    try {
        fees::FeeCopyPlan plan = fees::planFeeCopy(tr, request, QDate::currentDate());
        fees::applyFeeCopy(tr, plan);
        guard.commit();
        return QStringLiteral("batch=%1 ended=%2 updated=%3 created=%4 removed=%5")
            .arg(plan.batchId)
            .arg(plan.ended.size())
            .arg(plan.updated.size())
            .arg(plan.created.size())
            .arg(plan.removed.size());
    } catch (const fees::FeeCopyError &e) {
        throw Refusal{QString::fromUtf8(e.what())};
    }
}

// The screen properties dialog: the screen locked on opening, a label
// added in the designer, the versioned save.
QString saveScreen(fb::Connection &connection, int id, const QString &caption, int holdMs)
{
    try {
        auto session = screens::ScreenSession::edit(connection, id);
        screens::Screen design = session->screen();
        screens::ScreenControl label;
        label.type = screens::Label;
        label.caption = caption;
        label.top = 8 + 24 * static_cast<int>(design.controls.size());
        label.tabOrder = static_cast<int>(design.controls.size());
        design.controls.push_back(label);
        if (holdMs > 0)
            QThread::msleep(static_cast<unsigned long>(holdMs));
        const screens::Screen &saved = session->save(design, true);
        return QStringLiteral("%1 %2 %3").arg(saved.id).arg(saved.version).arg(caption);
    } catch (const screens::ScreenStoreError &e) {
        throw Refusal{QString::fromUtf8(e.what())};
    }
}

QString importScreenFile(fb::Connection &connection, const QString &file)
{
    try {
        const screens::ImportResult result = screens::importScreen(connection, screens::readImportFile(file));
        return QStringLiteral("%1 %2").arg(result.id).arg(result.name);
    } catch (const screens::ImportError &e) {
        throw Refusal{QString::fromUtf8(e.what())};
    }
}

QString practiceImport(fb::Connection &group, const QString &practiceDatabase)
{
    fb::Connection practice;
    practice.setParams(serverParams(practiceDatabase));
    practice.open();
    try {
        const practiceimport::ImportResult result = practiceimport::importPractice(practice, group);
        return QStringLiteral("rows=%1").arg(result.rowsCopied());
    } catch (const practiceimport::ImportError &e) {
        throw Refusal{QString::fromUtf8(e.what())};
    }
}

QString provision(fb::Connection &connection)
{
    fb::Transaction tr(connection);
    SchemaProvisioner provisioner(connection, tr);
    provisioner.ProvisionSchema();
    return QStringLiteral("changes=%1").arg(provisioner.changes().size());
}

// The logon page's exchange, with its message when it fails.
QString logon(const QString &host, int port, const QString &user, const QString &password)
{
    grouplogon::Limits limits;
    limits.connectTimeoutMs = 2000;
    limits.timeoutMs = 10000;
    try {
        return grouplogon::RequestDatabaseName(host, port, user, password, limits);
    } catch (const std::exception &e) {
        throw Refusal{QStringLiteral("Failed to contact online group server: ") + QString::fromUtf8(e.what())};
    }
}

// The swap of the self-update once the download is in memory; the new
// program counts as started.
QString installUpdate(const QString &program, const QString &download)
{
    QFile file(download);
    if (!file.open(QIODevice::ReadOnly))
        throw Refusal{QStringLiteral("Cannot read ") + download};
    update::RunningProgram running;
    running.path = QFileInfo(program).absoluteFilePath();
    running.version = GetFileVersion(program);
    running.start = [](const QString &, const QStringList &) { return true; };
    switch (update::InstallProgram(running, file.readAll())) {
    case update::Outcome::Updated:
        return QStringLiteral("Updated");
    case update::Outcome::Rejected:
        return QStringLiteral("Rejected");
    case update::Outcome::SwapFailed:
        return QStringLiteral("SwapFailed");
    case update::Outcome::StartFailed:
        return QStringLiteral("StartFailed");
    default:
        return QStringLiteral("other");
    }
}

int intArgument(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        usage("a number was expected");
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The client library would take these over what the connection says.
    unsetenv("ISC_USER");
    unsetenv("ISC_PASSWORD");

    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        usage("usage: pellavin-load DATABASE [--repeat N] [--hold MS] OPERATION ARGS...");
    const QString database = args.takeFirst();
    int repeat = 1;
    int holdMs = 0;
    while (!args.isEmpty() && args.first().startsWith(QStringLiteral("--"))) {
        const QString option = args.takeFirst();
        if (args.isEmpty())
            usage("an option needs a value");
        if (option == QStringLiteral("--repeat"))
            repeat = intArgument(args.takeFirst());
        else if (option == QStringLiteral("--hold"))
            holdMs = intArgument(args.takeFirst());
        else
            usage("unknown option");
    }
    if (args.isEmpty())
        usage("no operation");
    const QString operation = args.takeFirst();
    auto need = [&](qsizetype count) {
        if (args.size() != count)
            usage("wrong number of arguments for the operation");
    };

    // The steps of one round; --repeat runs the round again. `round` counts
    // from 1.
    using Step = std::function<QString(fb::Connection &, int round)>;
    std::vector<Step> steps;
    if (operation == QStringLiteral("edit")) {
        need(3);
        const int id = intArgument(args[1]);
        steps.push_back(
            [=](fb::Connection &c, int) { return editRow(c, args[0].toUpper(), id, args[2].toUpper(), holdMs); });
    } else if (operation == QStringLiteral("add")) {
        if (args.size() < 2)
            usage("add needs a table and at least one name");
        for (qsizetype i = 1; i < args.size(); ++i)
            steps.push_back([table = args[0].toUpper(), name = args[i]](fb::Connection &c, int) {
                return addRow(c, table, name);
            });
    } else if (operation == QStringLiteral("copy-fees")) {
        need(4);
        const int from = intArgument(args[0]);
        const int to = intArgument(args[1]);
        const QDate start = QDate::fromString(args[2], Qt::ISODate);
        const int percent = intArgument(args[3]);
        if (!start.isValid())
            usage("the start is not a date");
        steps.push_back([=](fb::Connection &c, int) { return copyFees(c, from, to, start, percent); });
    } else if (operation == QStringLiteral("save-screen")) {
        need(2);
        const int id = intArgument(args[0]);
        // Each round's label is told apart by the round.
        steps.push_back([=](fb::Connection &c, int round) {
            return saveScreen(c, id, QStringLiteral("%1/%2").arg(args[1]).arg(round), holdMs);
        });
    } else if (operation == QStringLiteral("import-screen")) {
        need(1);
        steps.push_back([=](fb::Connection &c, int) { return importScreenFile(c, args[0]); });
    } else if (operation == QStringLiteral("practice-import")) {
        need(1);
        steps.push_back([=](fb::Connection &c, int) { return practiceImport(c, args[0]); });
    } else if (operation == QStringLiteral("provision")) {
        need(0);
        steps.push_back([](fb::Connection &c, int) { return provision(c); });
    } else if (operation == QStringLiteral("logon")) {
        need(4);
        const int port = intArgument(args[1]);
        steps.push_back([=](fb::Connection &, int) { return logon(args[0], port, args[2], args[3]); });
    } else if (operation == QStringLiteral("install-update")) {
        need(2);
        steps.push_back([=](fb::Connection &, int) { return installUpdate(args[0], args[1]); });
    } else {
        usage("unknown operation");
    }

    try {
        fb::Connection connection;
        const bool attached = database != QStringLiteral("-");
        if (attached) {
            connection.setParams(serverParams(database));
            connection.open();
        }
        for (int round = 1; round <= repeat; ++round) {
            for (const Step &step : steps) {
                try {
                    say(QStringLiteral("ok %1 %2").arg(operation, step(connection, round)));
                } catch (const Refusal &refusal) {
                    say(QStringLiteral("refused: ") + refusal.message.simplified());
                }
            }
        }
        // An operation may have been refused because the server went away:
        // a driver ends well only with its connection still working.
        if (attached)
            connection.scalar(QStringLiteral("SELECT 1 FROM RDB$DATABASE"));
    } catch (const std::exception &e) {
        say(QStringLiteral("failed: ") + QString::fromUtf8(e.what()).simplified());
        return 1;
    }
    return 0;
}

/*
 * Exports one scheme's fee scale from the group database to a file named on the command line.
 * Every option is checked before any connection is made. The group database is then opened on the
 * resolved server, the CSV bytes are built inside one snapshot transaction, and the file is
 * written in a single step before the fee count is printed.
 */
#include "Admin.h"
#include "CommandLine.h"
#include "Commands.h"

#include "db/Settings.h"
#include "fbclient/Connection.h"
#include "fbclient/Transaction.h"
#include "fees/FeeCsv.h"

#include <QDate>
#include <QSaveFile>

#include <cstdio>
#include <stdexcept>

using namespace cli;

int exportFeesCommand(int argc, char **argv)
{
    const Arguments args =
        parse(argc, argv, 2, {"--settings", "--database", "--fb-host", "--fb-port", "--scheme", "--on"}, {}, 1);
    const QString settingsFile = settingsFileOption(args);
    const QString database = QString::fromStdString(args.required("--database"));
    // The scheme ID must fit a 16-bit signed integer, -32768 to 32767. Anything else is refused by
    // number() as a bad --scheme.
    const int scheme = number(args.required("--scheme"), -32768, 32767, "--scheme");
    std::optional<QDate> on;
    // --on is optional. When it is given it must parse as an ISO date, so for example "2024-13-01"
    // gives an invalid QDate and a usage error. When it is absent, `on` stays empty and
    // exportFeeScale receives no date.
    if (const auto text = args.value("--on")) {
        on = QDate::fromString(QString::fromStdString(*text), Qt::ISODate);
        if (!on->isValid())
            throw UsageError("--on must be a date YYYY-MM-DD");
    }
    if (args.positional.empty())
        throw UsageError("the output file is required");
    QString host;
    int port = 0;
    groupDatabaseServer(args, AppSettings(settingsFile), host, port);
    fb::Connection connection;
    admin::openGroupDatabase(connection, settingsFile, host, port, database);
    QByteArray bytes;
    {
        fb::Transaction transaction(connection, {fb::Isolation::Snapshot, true, true});
        transaction.start();
        bytes = fees::exportFeeScale(connection, transaction, scheme, on);
        transaction.commit();
    }
    const QString file = QString::fromLocal8Bit(args.positional.front());
    // QSaveFile writes to a temporary file and replaces the target only on commit. A failed open,
    // short write or commit therefore leaves any earlier file at that path as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw std::runtime_error(QStringLiteral("Cannot write %1: %2").arg(file, out.errorString()).toStdString());
    // One newline is subtracted for the header line. For example, a header plus three fee lines,
    // each ending in '\n', holds four newlines and is reported as 3 fees.
    const qsizetype lines = bytes.count('\n') - 1;
    std::printf("exported %lld fees of scheme %d to %s\n", static_cast<long long>(lines), scheme,
                file.toUtf8().constData());
    return 0;
}

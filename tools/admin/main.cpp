// pellavin-admin: sets up what the program needs on the group server host.
// Secrets never come from the command line (other users can read it): they
// are read from stdin, from the terminal, or from a named environment variable.

#include "Admin.h"
#include "CommandLine.h"
#include "Commands.h"

#include "db/Cypher.h"
#include "db/Settings.h"
#include "groupserver/PasswordHash.h"

#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace cli;

namespace {

// The usage text goes to stdout for --help, -h and help, and to stderr after a usage error.
const char *const Usage =
    "usage: pellavin-admin COMMAND [OPTIONS]\n"
    "\n"
    "  encipher [--settings FILE | --key N] [VALUE]\n"
    "      Prints VALUE enciphered for the program's settings file. The key is\n"
    "      N (0-65535), or Cipher/Key of FILE, or of the settings the program\n"
    "      would read (PELLAVIN_SETTINGS). Without VALUE, or with -, the value\n"
    "      is the first line of stdin: use that for passwords.\n"
    "\n"
    "  hash-password\n"
    "      Reads a password (first line of stdin, or asked for on the terminal)\n"
    "      and prints its salted hash record for the group server config.\n"
    "\n"
    "  create-group --settings FILE --groupserver-config FILE --logon-user NAME\n"
    "               [--logon-password-stdin] [--fb-host H] [--fb-port P]\n"
    "               [--sysdba-user U] [--sysdba-password-env VAR]\n"
    "      Creates a group database {GUID} owned by the group database user of\n"
    "      the settings (creating or updating that user), adds the logon user\n"
    "      to the group server config, and prints the database name.\n"
    "      The logon password is the first line of stdin with\n"
    "      --logon-password-stdin, otherwise it is asked for on the terminal.\n"
    "      Defaults: H from PELLAVIN_FB_HOST, else GroupServer/Host of the\n"
    "      settings; P from PELLAVIN_FB_PORT, else GroupDatabase/Port; U from\n"
    "      PELLAVIN_FB_USER, else SYSDBA; VAR is PELLAVIN_FB_PASSWORD.\n"
    "\n"
    "  provision --settings FILE --database NAME [--fb-host H] [--fb-port P]\n"
    "      Brings the group database NAME to the program's schema, attached as\n"
    "      the group database user of the settings, as every logon does, and\n"
    "      prints what it created or changed. H and P default as above.\n"
    "\n"
    "  load-data --settings FILE --database NAME --file DATA [--force]\n"
    "            [--fb-host H] [--fb-port P]\n"
    "      Provisions the group database NAME and loads the master data of the\n"
    "      file DATA into it (tables that have rows are skipped unless --force).\n"
    "\n"
    "  copy-fees --settings FILE --database NAME [--fb-host H] [--fb-port P]\n"
    "            --from SCHEME --to SCHEME [--product PRODUCT_ID]\n"
    "            --start YYYY-MM-DD --percent P [--yes]\n"
    "      Copies the fee scale of scheme --from (or the fees of one product)\n"
    "      onto scheme --to (each an ID, or an active scheme's name) from the\n"
    "      start date, the amounts scaled by P per\n"
    "      cent (\".\" as the decimal separator, 0 to 1000), as the Prices tab\n"
    "      does: running fees of the target end the day before, the new fees\n"
    "      start on that day. Prints what the copy would change; writes it, as\n"
    "      one unit, only with --yes. Exits 1 with a message on any refusal.\n"
    "      Every copy written is recorded with its ID.\n"
    "  copy-fees --settings FILE --database NAME [--fb-host H] [--fb-port P]\n"
    "            --list-batches\n"
    "      Lists the recorded copies, newest first: ID, when, who, what.\n"
    "  copy-fees --settings FILE --database NAME [--fb-host H] [--fb-port P]\n"
    "            --undo BATCH_ID [--yes]\n"
    "      Puts every fee the copy BATCH_ID touched back as it was before and\n"
    "      removes the fees it created, as one unit, only with --yes; without\n"
    "      it, checks that this can be done. Refused (exit 1, with the reason)\n"
    "      when a fee the copy wrote has been changed since.\n"
    "\n"
    "  import-screen --settings FILE --database NAME [--fb-host H] [--fb-port P]\n"
    "                IMPORT_FILE\n"
    "      Imports a screen import file (root tcs) as a new treatment completion\n"
    "      screen with its fields and controls, named as in the file or, when\n"
    "      that name is taken, NAME_1, NAME_2, ... Prints \"imported ID NAME\".\n"
    "      The whole file is checked first; on any fault nothing is written and\n"
    "      the command exits 1 with the reason.\n"
    "\n"
    "  export-screen --settings FILE --database NAME [--fb-host H] [--fb-port P]\n"
    "                --id N OUTPUT_FILE\n"
    "      Writes screen N with its fields and controls in the import format.\n"
    "\n"
    "  keygen --private-key FILE\n"
    "      Makes a new signing key pair: the private key goes to FILE (mode\n"
    "      0600), the public key is printed for Update/PublicKey of the settings.\n"
    "\n"
    "  sign --private-key FILE PROGRAM_FILE\n"
    "      Writes PROGRAM_FILE.sig, the detached signature the update checks.\n"
    "\n"
    "  stamp-version PROGRAM_FILE A.B.C.D\n"
    "      Sets the version record of PROGRAM_FILE (a copy of the program) to\n"
    "      A.B.C.D.\n"
    "\n"
    "  create-release-db --settings FILE [--fb-host H] [--fb-port P]\n"
    "                    [--sysdba-user U] [--sysdba-password-env VAR]\n"
    "      Creates the release database (table FILE) that the alias \"http\"\n"
    "      names on the group server host, read and written by the group\n"
    "      database user.\n"
    "\n"
    "  export-fees --settings FILE --database NAME [--fb-host H] [--fb-port P]\n"
    "              --scheme ID [--on YYYY-MM-DD] OUTPUT_FILE\n"
    "      Writes the fees of scheme ID (all, or those in force on the date) as\n"
    "      a CSV file: Item, Description, Start, End and every amount column,\n"
    "      amounts exact with \".\" and at most four decimals.\n"
    "\n"
    "  import-fees --settings FILE --database NAME [--fb-host H] [--fb-port P]\n"
    "              --scheme SCHEME --start YYYY-MM-DD [--yes] INPUT_FILE\n"
    "      Lays the fee scale of a CSV file (as export-fees writes it) onto\n"
    "      SCHEME (an ID or an active scheme's name) from the start date, as\n"
    "      a copy at 100 % would: running fees end the day before, each\n"
    "      item's fee in force on that day (or its next one) starts on it,\n"
    "      fees of items the file lacks stop. Every fault of the file is\n"
    "      listed with its line and nothing is written. Prints what the\n"
    "      import would change; writes it, as one unit recorded like a copy\n"
    "      (undo with copy-fees --undo), only with --yes.\n"
    "\n"
    "  import-practice --settings FILE --database NAME [--fb-host H]\n"
    "                  [--fb-port P] --practice-database NAME [--dry-run]\n"
    "      Replaces the group database's master data (appointment reasons,\n"
    "      schemes, materials, categories, products, procedures and fees) with\n"
    "      the practice database's, renumbered, in one transaction; prints the\n"
    "      rows copied per table. --dry-run rolls everything back at the end.\n"
    "\n"
    "  create-practice-db --settings FILE --name NAME --data DATA [--fb-host H]\n"
    "                     [--fb-port P] [--sysdba-user U] [--sysdba-password-env VAR]\n"
    "      Creates a practice database NAME with the master data of the file DATA\n"
    "      and a new identifier, readable with the credentials derived from it\n"
    "      (and its identifier by the group database user of the settings), for\n"
    "      import-practice and the Import button. Prints its path.\n";

int encipher(int argc, char **argv)
{
    // At most one positional argument is accepted: the value to encipher.
    const Arguments args = parse(argc, argv, 2, {"--settings", "--key"}, {}, 1);
    if (args.value("--settings") && args.value("--key"))
        throw UsageError("give --settings or --key, not both");
    // The key comes from --key, else from Cipher/Key of the --settings file, else from the
    // settings the program would read. Giving both options is a usage error.
    uint16_t key = 0;
    if (const auto k = args.value("--key")) {
        // number() limits the key to 0 to 65535, so the cast to uint16_t cannot truncate it.
        key = static_cast<uint16_t>(number(*k, 0, 65535, "--key"));
    } else if (const auto file = args.value("--settings")) {
        // A missing path, or one that is not a regular file, is refused before AppSettings reads
        // it.
        if (!QFileInfo(QString::fromStdString(*file)).isFile())
            throw std::runtime_error("no settings file " + *file);
        key = AppSettings(QString::fromStdString(*file)).cipherKey();
    } else {
        key = AppSettings().cipherKey();
    }
    // With no value, or with "-", the first line of stdin is enciphered, which keeps passwords off
    // the command line. A literal "-" can therefore be enciphered only by piping it in.
    const QByteArray value = args.positional.empty() || args.positional[0] == "-"
        ? readLine()
        : QByteArray::fromStdString(args.positional[0]);
    std::printf("%s\n", cypher::CypherEncode(value, key).toUtf8().constData());
    return 0;
}

int hashPassword(int argc, char **argv)
{
    parse(argc, argv, 2, {}, {}, 0);
    // On a terminal, askPassword prompts for the password. Otherwise the first line of stdin is
    // used, so a password can be piped in. In either case an empty password is refused before
    // hashing.
    const QByteArray password = isatty(STDIN_FILENO) ? askPassword("Password: ") : readLine();
    if (password.isEmpty())
        throw std::runtime_error("the password is empty");
    std::printf("%s\n", groupserver::hashPassword(password).toUtf8().constData());
    return 0;
}

int createGroup(int argc, char **argv)
{
    const Arguments args = parse(argc, argv, 2,
                                 {"--settings", "--groupserver-config", "--logon-user", "--fb-host", "--fb-port",
                                  "--sysdba-user", "--sysdba-password-env"},
                                 {"--logon-password-stdin"}, 0);
    admin::CreateGroupOptions options;
    // The settings file, the group server config and the logon user are all required. The settings
    // file must exist as a regular file before it is read.
    options.settingsFile = QString::fromStdString(args.required("--settings"));
    options.groupServerConfig = QString::fromStdString(args.required("--groupserver-config"));
    options.logonUser = QString::fromStdString(args.required("--logon-user"));
    if (!QFileInfo(options.settingsFile).isFile())
        throw std::runtime_error("no settings file " + options.settingsFile.toStdString());
    const AppSettings settings(options.settingsFile);

    admin::FirebirdServer &server = options.server;
    // Host: --fb-host, else PELLAVIN_FB_HOST, else GroupServer/Host of the settings. An empty
    // value at any step falls through to the next.
    server.host = QString::fromStdString(args.value("--fb-host").value_or(""));
    if (server.host.isEmpty())
        server.host = env("PELLAVIN_FB_HOST");
    if (server.host.isEmpty())
        server.host = settings.groupServerHost();
    // Port: --fb-port, else PELLAVIN_FB_PORT when it is non-empty, else the settings' database
    // port. Both explicit sources are checked against 0 to 65535, and each error names the source
    // it came from.
    if (const auto p = args.value("--fb-port"))
        server.port = number(*p, 0, 65535, "--fb-port");
    else if (!env("PELLAVIN_FB_PORT").isEmpty())
        server.port = number(env("PELLAVIN_FB_PORT").toStdString(), 0, 65535, "PELLAVIN_FB_PORT");
    else
        server.port = settings.databasePort();
    server.sysdbaUser = QString::fromStdString(args.value("--sysdba-user").value_or(""));
    if (server.sysdbaUser.isEmpty())
        server.sysdbaUser = env("PELLAVIN_FB_USER");
    if (server.sysdbaUser.isEmpty())
        server.sysdbaUser = QStringLiteral("SYSDBA");
    // The administrator password is read only from the environment variable PELLAVIN_FB_PASSWORD,
    // or the one --sysdba-password-env names. An empty value stops the command before any prompt
    // or connection.
    const std::string passwordVariable = args.value("--sysdba-password-env").value_or("PELLAVIN_FB_PASSWORD");
    server.sysdbaPassword = env(passwordVariable.c_str());
    if (server.sysdbaPassword.isEmpty())
        throw std::runtime_error("the environment variable " + passwordVariable
                                 + " holds no password for the Firebird administrator");

    // The logon password is read last, after every other option has been checked, so a bad option
    // fails before the user is asked to type anything. With --logon-password-stdin it is the first
    // line of stdin; otherwise it is asked for on the terminal.
    options.logonPassword = args.flag("--logon-password-stdin") ? readLine() : askPassword("Logon password: ");
    // createGroup returns the new group database name, which is the only line printed on success.
    std::printf("%s\n", admin::createGroup(options).toUtf8().constData());
    return 0;
}

// Prints one line per schema change. An empty list gets the single "up to date" line instead.
void printSchemaChanges(const QStringList &changes)
{
    if (changes.isEmpty())
        std::printf("up to date: nothing to create or change\n");
    for (const QString &change : changes)
        std::printf("%s\n", change.toUtf8().constData());
}

int provision(int argc, char **argv)
{
    const Arguments args = parse(argc, argv, 2, {"--settings", "--database", "--fb-host", "--fb-port"}, {}, 0);
    const QString settingsFile = settingsFileOption(args);
    QString host;
    int port = 0;
    // The settings are read only to resolve host and port. admin::provision receives the file path
    // and attaches as the group database user itself.
    groupDatabaseServer(args, AppSettings(settingsFile), host, port);
    printSchemaChanges(admin::provision(settingsFile, host, port, QString::fromStdString(args.required("--database"))));
    return 0;
}

int loadData(int argc, char **argv)
{
    const Arguments args =
        parse(argc, argv, 2, {"--settings", "--database", "--file", "--fb-host", "--fb-port"}, {"--force"}, 0);
    const QString database = QString::fromStdString(args.required("--database"));
    const QString dataFile = QString::fromStdString(args.required("--file"));
    const QString settingsFile = settingsFileOption(args);
    QString host;
    int port = 0;
    groupDatabaseServer(args, AppSettings(settingsFile), host, port);
    // --force passes through, so tables that already have rows are loaded anyway instead of being
    // skipped.
    const admin::LoadDataResult result =
        admin::loadData(settingsFile, host, port, database, dataFile, args.flag("--force"));
    printSchemaChanges(result.schemaChanges);
    int added = 0;
    int skipped = 0;
    // Skipped sections report the rows their table already held. Loaded sections report their
    // added count and add it to the total.
    for (const dataload::SectionResult &section : result.sections) {
        const QByteArray table = section.table.toUtf8();
        if (section.skipped) {
            ++skipped;
            std::printf("%s: skipped, the table already has %lld rows\n", table.constData(),
                        static_cast<long long>(section.rowsBefore));
        } else {
            added += section.added;
            std::printf("%s: added %d rows\n", table.constData(), section.added);
        }
    }
    // "nothing added" is printed only when no rows went in and at least one table was skipped. A
    // file whose sections all add zero without any skip still prints "added 0 rows".
    if (added == 0 && skipped > 0)
        std::printf("nothing added: every table of the file already had rows (--force adds them anyway)\n");
    else
        std::printf("added %d rows from %s\n", added, dataFile.toUtf8().constData());
    return 0;
}

void printPlan(const admin::CopyFeesResult &result)
{
    const fees::FeeCopyPlan &plan = result.plan;
    // A copy of every product names no product. A single product shows its ID together with the
    // item found for it, for example "product 42 (A1)".
    const QString scope = plan.request.productId == fees::FeeCopyRequest::AllProducts
                              ? QStringLiteral("every product")
                              : QStringLiteral("product %1 (%2)").arg(plan.request.productId).arg(result.productItem);
    // The percentage is held in hundredths and printed with two decimals, so 12550 prints as
    // "125.50". The %% in the format prints a literal percent sign.
    std::printf("copy of scheme %d (%s) onto scheme %d (%s), %s, from %s at %s %%\n", plan.request.sourceSchemeId,
                result.fromName.toUtf8().constData(), plan.request.targetSchemeId, result.toName.toUtf8().constData(),
                scope.toUtf8().constData(), plan.request.start.toString(Qt::ISODate).toUtf8().constData(),
                QString::number(plan.request.percentHundredths / 100.0, 'f', 2).toUtf8().constData());
    // A zero percentage is allowed but warned about, because it turns every copied amount into 0.
    if (plan.request.percentHundredths == 0)
        std::printf("warning: the percentage is 0: every copied amount will be 0\n");
    // The four counts follow the plan's lists: fees ended the day before the start, fees starting
    // that day that are overwritten, new fees, and later fees deleted.
    std::printf("fees ended the day before: %zu\n", plan.ended.size());
    std::printf("fees starting that day, updated in place: %zu\n", plan.updated.size());
    std::printf("fees created: %zu\n", plan.created.size());
    std::printf("later fees removed: %zu\n", plan.removed.size());
}

QString batchLine(const fees::FeeBatch &b)
{
    const fees::FeeCopyRequest &r = b.request;
    // An import batch names its source file. A copy batch names the source scheme, the product
    // scope and the percentage in the same form printPlan uses.
    const QString what =
        r.isImport() ? QStringLiteral("file %1 onto %2 from %3").arg(r.sourceFile).arg(r.targetSchemeId).arg(r.start.toString(Qt::ISODate))
                     : QStringLiteral("scheme %1 onto %2, %3, from %4 at %5 %")
                           .arg(r.sourceSchemeId)
                           .arg(r.targetSchemeId)
                           .arg(r.productId == fees::FeeCopyRequest::AllProducts
                                    ? QStringLiteral("every product")
                                    : QStringLiteral("product %1").arg(r.productId),
                                r.start.toString(Qt::ISODate), QString::number(r.percentHundredths / 100.0, 'f', 2));
    // Each single-argument arg() call replaces the lowest remaining %N marker. The three-argument
    // call fills the next three markers in order. So id, when/user/what, and then the four counts
    // land on %1 to %8 in turn. A missing user name is shown as "-".
    QString line = QStringLiteral("%1  %2  %3  %4: %5 ended, %6 updated, %7 created, %8 removed")
                       .arg(b.id)
                       .arg(b.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                            r.userName.isEmpty() ? QStringLiteral("-") : r.userName, what)
                       .arg(b.ended)
                       .arg(b.updated)
                       .arg(b.created)
                       .arg(b.removed);
    // An undone batch gets a suffix naming who undid it and when, using the same timestamp format.
    if (b.isUndone())
        line += QStringLiteral("; undone by %1 at %2")
                    .arg(b.undoneBy, b.undone.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return line;
}

// A scheme option: an ID, or else an active scheme's name.
void schemeOption(const Arguments &args, const char *option, int &id, QString &name)
{
    // A value made only of digits and minus signs is treated as an ID and must lie in -32768 to
    // 32767. For example "12" and "-3" are IDs, while "Private" is a name, decoded from the local
    // 8-bit encoding. An empty value is never a number, so it is passed on as an empty name.
    const std::string value = args.required(option);
    if (!value.empty() && value.find_first_not_of("-0123456789") == std::string::npos)
        id = number(value, -32768, 32767, option);
    else
        name = QString::fromLocal8Bit(value.c_str());
}

int importFees(int argc, char **argv)
{
    const Arguments args = parse(argc, argv, 2, {"--settings", "--database", "--fb-host", "--fb-port", "--scheme", "--start"},
                                 {"--yes"}, 1);
    admin::CopyFeesOptions options;
    options.settingsFile = settingsFileOption(args);
    options.database = QString::fromStdString(args.required("--database"));
    groupDatabaseServer(args, AppSettings(options.settingsFile), options.host, options.port);
    options.apply = args.flag("--yes");
    schemeOption(args, "--scheme", options.toScheme, options.toSchemeName);
    options.start = QString::fromStdString(args.required("--start"));
    if (args.positional.empty())
        throw UsageError("the input file is required");
    const QString file = QString::fromLocal8Bit(args.positional.front());

    const admin::ImportFeesResult result = admin::importFees(options, file);
    // File faults go to stderr, each with its line number, followed by a total. The command exits
    // 1, and nothing is written whatever --yes says.
    if (!result.import.errors.empty()) {
        for (const fees::FeeFileError &e : result.import.errors)
            std::fprintf(stderr, "%s: line %d: %s\n", file.toUtf8().constData(), e.line, e.message.toUtf8().constData());
        std::fprintf(stderr, "pellavin-admin: %zu faults in %s; nothing written\n", result.import.errors.size(),
                     file.toUtf8().constData());
        return 1;
    }
    const fees::FeeCopyPlan &plan = result.import.plan;
    std::printf("import of %s onto scheme %d (%s) from %s\n", file.toUtf8().constData(), plan.request.targetSchemeId,
                result.toName.toUtf8().constData(), plan.request.start.toString(Qt::ISODate).toUtf8().constData());
    std::printf("fees ended the day before: %zu\n", plan.ended.size());
    std::printf("fees starting that day, updated in place: %zu\n", plan.updated.size());
    std::printf("fees created: %zu\n", plan.created.size());
    std::printf("later fees removed: %zu\n", plan.removed.size());
    // Without --yes the plan is only printed. With it, the batch ID printed is the one copy-fees
    // --undo takes.
    if (!result.applied) {
        std::printf("nothing written: run again with --yes to import\n");
        return 0;
    }
    std::printf("written as one unit, recorded as fee copy %d (undo: copy-fees --undo %d --yes)\n", plan.batchId,
                plan.batchId);
    return 0;
}

int copyFees(int argc, char **argv)
{
    // copy-fees has three modes: list the recorded copies, undo one copy, or plan and optionally
    // write a new copy. The option checks below keep the modes apart.
    const Arguments args = parse(argc, argv, 2,
                                 {"--settings", "--database", "--fb-host", "--fb-port", "--from", "--to", "--product",
                                  "--start", "--percent", "--undo"},
                                 {"--yes", "--list-batches"}, 0);
    admin::CopyFeesOptions options;
    options.settingsFile = settingsFileOption(args);
    options.database = QString::fromStdString(args.required("--database"));
    groupDatabaseServer(args, AppSettings(options.settingsFile), options.host, options.port);
    options.apply = args.flag("--yes");
    const auto undo = args.value("--undo");
    if (args.flag("--list-batches") || undo) {
        // Copy options are refused alongside --undo or --list-batches rather than ignored, so a
        // mistyped mix never runs the wrong mode silently.
        for (const char *copyOption : {"--from", "--to", "--product", "--start", "--percent"})
            if (args.value(copyOption))
                throw UsageError(std::string(copyOption) + " does not go with --undo or --list-batches");
        if (args.flag("--list-batches") && undo)
            throw UsageError("--undo and --list-batches go one at a time");
    }
    if (args.flag("--list-batches")) {
        const std::vector<fees::FeeBatch> batches = admin::listFeeCopies(options);
        if (batches.empty())
            std::printf("no fee copies recorded\n");
        for (const fees::FeeBatch &b : batches)
            std::printf("%s\n", batchLine(b).toUtf8().constData());
        return 0;
    }
    if (undo) {
        // Batch IDs start at 1 and must fit a signed 32-bit integer.
        const int batchId = number(*undo, 1, 2147483647, "--undo");
        const fees::FeeBatch batch = admin::undoFeeCopy(options, batchId);
        std::printf("%s\n", batchLine(batch).toUtf8().constData());
        // Without --yes, undoFeeCopy only checks that the undo can be done. The batch line is
        // printed in both cases.
        if (!options.apply) {
            std::printf("can be undone; nothing written: run again with --yes to undo\n");
            return 0;
        }
        std::printf("undone: the fees are as they were before copy %d\n", batchId);
        return 0;
    }
    // In copy mode, --from, --to, --start and --percent are required and --product is optional.
    // Each scheme is parsed by schemeOption into either an ID or a name.
    schemeOption(args, "--from", options.fromScheme, options.fromSchemeName);
    schemeOption(args, "--to", options.toScheme, options.toSchemeName);
    if (const auto product = args.value("--product"))
        options.product = number(*product, 1, 2147483647, "--product");
    options.start = QString::fromStdString(args.required("--start"));
    options.percent = QString::fromStdString(args.required("--percent"));

    const admin::CopyFeesResult result = admin::copyFees(options);
    printPlan(result);
    if (!result.applied) {
        std::printf("nothing written: run again with --yes to copy\n");
        return 0;
    }
    const fees::FeeCopyPlan &plan = result.plan;
    std::printf("written: %zu fees ended, %zu updated, %zu created", plan.ended.size(), plan.updated.size(),
                plan.created.size());
    // When fees were created, the IDs of the first and last entries of the created list are
    // printed.
    if (!plan.created.empty())
        std::printf(" (IDs %d to %d)", plan.created.front().id, plan.created.back().id);
    std::printf(", %zu removed; recorded as copy %d (--undo %d takes it back)\n", plan.removed.size(), plan.batchId,
                plan.batchId);
    return 0;
}

int importScreen(int argc, char **argv)
{
    const Arguments args = parse(argc, argv, 2, {"--settings", "--database", "--fb-host", "--fb-port"}, {}, 1);
    const QString settingsFile = settingsFileOption(args);
    const QString database = QString::fromStdString(args.required("--database"));
    if (args.positional.empty())
        throw UsageError("the import file is required");
    QString host;
    int port = 0;
    groupDatabaseServer(args, AppSettings(settingsFile), host, port);
    // A successful import prints the new screen's ID and the name it was given, which can be a
    // suffixed form such as NAME_1 when the file's name is taken.
    const screens::ImportResult result = admin::importScreen(settingsFile, host, port, database,
                                                             QString::fromLocal8Bit(args.positional.front()));
    std::printf("imported %d %s\n", result.id, result.name.toUtf8().constData());
    return 0;
}

int exportScreen(int argc, char **argv)
{
    const Arguments args =
        parse(argc, argv, 2, {"--settings", "--database", "--fb-host", "--fb-port", "--id"}, {}, 1);
    const QString settingsFile = settingsFileOption(args);
    const QString database = QString::fromStdString(args.required("--database"));
    // The screen ID may be any signed 32-bit value. The lower bound is written as -2147483647 - 1
    // because the literal 2147483648 does not fit in an int.
    const int id = number(args.required("--id"), -2147483647 - 1, 2147483647, "--id");
    if (args.positional.empty())
        throw UsageError("the output file is required");
    QString host;
    int port = 0;
    groupDatabaseServer(args, AppSettings(settingsFile), host, port);
    const QString file = QString::fromLocal8Bit(args.positional.front());
    admin::exportScreen(settingsFile, host, port, database, id, file);
    std::printf("exported %d to %s\n", id, file.toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // An absent command becomes the empty string, which the dispatch reports as "no command
    // given".
    const std::string command = argc > 1 ? argv[1] : "";
    // --help or -h anywhere on the line prints the usage and exits 0 before any command runs. For
    // example, "pellavin-admin sign --help" signs nothing, and an option value spelled "-h" also
    // triggers the help.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::fputs(Usage, stdout);
            return 0;
        }
    }
    // Exit codes: each command's own return value on success, 2 with the usage text for a usage
    // error, and 1 with "error:" for any other exception.
    try {
        if (command == "encipher")
            return encipher(argc, argv);
        if (command == "hash-password")
            return hashPassword(argc, argv);
        if (command == "create-group")
            return createGroup(argc, argv);
        if (command == "provision")
            return provision(argc, argv);
        if (command == "load-data")
            return loadData(argc, argv);
        if (command == "copy-fees") {
            // Every refusal of a copy, the command line's included, is one line and exit code 1.
            try {
                return copyFees(argc, argv);
            } catch (const std::exception &e) {
                // simplified() folds any line breaks or runs of whitespace in the message into
                // single spaces, so the reason stays on one stderr line.
                const QString message = QString::fromUtf8(e.what()).simplified();
                std::fprintf(stderr, "pellavin-admin: %s\n", message.toUtf8().constData());
                return 1;
            }
        }
        if (command == "import-screen")
            return oneLineErrors(importScreen, argc, argv);
        if (command == "export-screen")
            return oneLineErrors(exportScreen, argc, argv);
        if (command == "keygen")
            return oneLineErrors(keygenCommand, argc, argv);
        if (command == "sign")
            return oneLineErrors(signCommand, argc, argv);
        if (command == "stamp-version")
            return oneLineErrors(stampVersionCommand, argc, argv);
        if (command == "create-release-db")
            return oneLineErrors(createReleaseDbCommand, argc, argv);
        if (command == "export-fees")
            return oneLineErrors(exportFeesCommand, argc, argv);
        if (command == "import-fees")
            return oneLineErrors(importFees, argc, argv);
        if (command == "import-practice")
            return oneLineErrors(importPracticeCommand, argc, argv);
        if (command == "create-practice-db")
            return oneLineErrors(createPracticeDbCommand, argc, argv);
        if (command == "help") {
            std::fputs(Usage, stdout);
            return 0;
        }
        // Reaching this point means no branch matched. An empty command and an unknown one get
        // different messages and both exit 2 with the usage text.
        throw UsageError(command.empty() ? "no command given" : "unknown command " + command);
    } catch (const UsageError &e) {
        // A usage error prints its message, a blank line and the full usage text to stderr.
        std::fprintf(stderr, "pellavin-admin: %s\n\n%s", e.what(), Usage);
        return 2;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pellavin-admin: error: %s\n", e.what());
        return 1;
    }
}

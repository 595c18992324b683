#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// The group database's schema, as the statements that create it.
namespace schema {

// The change generators' tables stamp rows from triggers; everything else
// takes its ID from the generator of its own name.
struct GeneratorStart
{
    const char *name;
    qint64 start;
};

// Start values, in the order provisioning ensures them.
const std::vector<GeneratorStart> &generatorStarts();
qint64 startValue(const QString &generator);

// CREATE TABLE (columns and primary key) of each of the twelve tables.
QString createTable(const QString &table);
// The statements creating a table's indexes, in order.
QStringList createIndexes(const QString &table);
// CREATE OR ALTER TRIGGER of a trigger, by its name.
QString createTrigger(const QString &trigger);

QStringList tableNames();
QStringList triggerNames();

// The seed rows, as UPDATE OR INSERT statements in order.
QStringList tcsSeeds();
QStringList tcsFieldSeeds();
QStringList tcsItemSeeds();

// The fee history: PRODUCT_PRICE_HISTORY (its generator has the same name)
// and the trigger PRODUCT_PRICE_AUDIT that fills it. The trigger takes the
// user from this USER_SESSION context variable, which the program sets after
// its logon; other programs leave it unset and are recorded as CURRENT_USER.
inline constexpr const char *LogonUserVariable = "LOGON_USER";
// A writer that replaces fees wholesale (the practice import) sets this
// USER_TRANSACTION variable to FeeHistorySummary: the trigger records nothing
// for its fees, and the writer records one summary row instead.
inline constexpr const char *FeeHistoryModeVariable = "FEE_HISTORY";
inline constexpr const char *FeeHistorySummary = "SUMMARY";
// The source of the trigger as the server keeps it (from "AS" on), to tell
// an older trigger from the current one.
QString feeHistoryTriggerSource();
// CREATE TABLE and its indexes.
QStringList createFeeHistory();
// The fee's own columns an added or removed fee is kept in (all but its ID,
// product and scheme, which the history has already), in table order.
QStringList feeImageColumns();
// The ALTER TABLE that gives a history table made before it had them those
// columns.
QString addFeeImageColumns();
// CREATE OR ALTER TRIGGER, then the trigger's own rights on the table and
// the generator, so that a writer of fees without rights on the history
// (another program's database user) can still write fees.
QStringList createFeeHistoryTrigger();

} // namespace schema

#pragma once

// A scheme's fee scale as a CSV file that spreadsheets open: UTF-8, a
// header line, one fee a line (product item, description, start, end and
// every amount column), amounts exact to four decimals with "." and dates
// as YYYY-MM-DD. Fields follow RFC 4180: a field holding a comma, a quote
// or a line break is quoted, its quotes doubled.

#include "fees/FeeCopy.h"
#include "fees/Money.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace fb {
class Connection;
class Transaction;
}

namespace csv {

// One record and the line it starts on (1-based).
struct Record
{
    int line = 0;
    QStringList fields;
};

// The records of a CSV text (CR LF or LF between records; a last record
// without a line break is read too). A quote left open is an error that
// names the line it opened on.
struct Parsed
{
    std::vector<Record> records;
    QString error; // empty when the text could be read
};
Parsed parse(const QString &text);

// One record, fields quoted where they need it, ended by CR LF.
QString formatRecord(const QStringList &fields);

} // namespace csv

namespace fees {

// The amount columns of a fee, in the file's order.
constexpr std::array<const char *, 11> FeeAmountColumns = {
    "PRICE",   "PRICE_1",       "PRICE_2",   "PRICE_3",     "PRICE_4",         "PRICE_5",
    "PRICE_6", "PRICE_MAXIMUM", "PRICE_JAW", "PRICE_SEXTANT", "PRICE_SUPPLEMENT"};

// The file's header line: Item, Description, Start, End, then the amounts.
QStringList feeCsvHeader();

// An amount as written in the file: digits, an optional "-" and at most
// four decimals after ".". Empty when the text is not one.
std::optional<Money> parseAmount(const QString &text);

struct FeeLine
{
    int line = 0; // in the file
    QString item;
    QString description;
    QDate start, end; // end null: open
    std::array<std::optional<Money>, FeeAmountColumns.size()> amounts; // empty cell: none
};

struct FeeFileError
{
    int line = 0;
    QString message;
    bool operator==(const FeeFileError &) const = default;
};

struct FeeFile
{
    std::vector<FeeLine> lines;
    std::vector<FeeFileError> errors; // every fault, with its line; empty when clean
};

// Reads a fee file: the header must be feeCsvHeader(); every line needs an
// item, a start date, dates that are dates, amounts that are amounts.
FeeFile readFeeCsv(const QByteArray &bytes);

// A fee file laid onto a scheme: the plan, or the faults that stop it.
struct FeeImport
{
    FeeCopyPlan plan;
    std::vector<FeeFileError> errors; // every fault, with its line; the plan is empty unless this is
};

// Reads the fee file `bytes` and works out the plan of laying its scale onto
// request.targetSchemeId from request.start, as planFeeScale does (the
// request names the file in sourceFile). Besides readFeeCsv's faults, every
// line's item must name a product (in any letter case) charged by scheme (TYPE below 50) and a
// product may have one fee per start date; every fault is listed and
// nothing is planned until there are none. Throws FeeCopyError for a
// request that cannot be imported at all.
FeeImport planFeeImport(fb::Transaction &transaction, const QByteArray &bytes, const FeeCopyRequest &request,
                        const QDate &today);

// The fees of scheme `schemeId` (all, or those in force on `inForceOn`), by
// product item and start date, as a fee file.
QByteArray exportFeeScale(fb::Connection &connection, fb::Transaction &transaction, int schemeId,
                          std::optional<QDate> inForceOn = {});

} // namespace fees

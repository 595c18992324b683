#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <stdexcept>
#include <vector>

namespace fb {
class Connection;
}

// Master data kept in a file and loaded into a group database: the demo
// group, and rows an administrator prepares once for many groups.
//
// The file is JSON (see data/README.md):
//
//   { "sections": [
//       { "table": "SCHEME", "defaults": { "ACTIVE": 1 },
//         "rows": [ { "NAME": "NHS", "IMAGE": 140, "COLOR": "#005EB8" } ] },
//       { "table": "PRODUCT", "rows": [ { "ITEM": "F1", "MATERIAL": { "PRODUCT_MATERIAL": "Amalgam" } } ] } ] }
//
// Sections load in the order they are written. A row names columns and their
// values; "defaults" gives values for columns a row leaves out. IDs are never
// written: each row gets the next value of its table's generator. A value that
// is an object is the ID of one row of another table, found by its name (NAME,
// or ITEM for PRODUCT) or by an object of column values; rows loaded earlier
// in the same file are found too. A text "#RRGGBB" given for COLOR is stored
// as the database's 0x00BBGGRR. A section that gives "columns" (a list of
// column names) may write a row as a list of values in that order, which
// keeps long tables such as fee scales to one short line a row:
//
//   { "table": "PRODUCT_PRICE", "defaults": { "SCHEME_ID": { "SCHEME": "Private" }, "DATESTART": "2026-04-01" },
//     "columns": ["PRODUCT_ID", "PRICE"],
//     "rows": [ [{ "PRODUCT": "EXAM-ROUTINE" }, 55], { "PRODUCT_ID": { "PRODUCT": "XRAY-OPG" }, "PRICE": 65 } ] }
namespace dataload {

// A file that is not such a document, or rows that do not fit the database.
class DataFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct Section
{
    QString table;
    QJsonObject defaults;
    QJsonArray rows; // of objects; rows written as lists are turned into objects when the file is read
};

struct DataFile
{
    QString origin; // the file's name, for messages
    std::vector<Section> sections;
};

// Throws DataFileError naming what is wrong and where.
DataFile parseDataFile(const QByteArray &json, const QString &origin = QStringLiteral("data"));
DataFile readDataFile(const QString &path);

struct SectionResult
{
    QString table;
    int added = 0;
    qint64 rowsBefore = 0; // rows the table had when the load began
    bool skipped = false;  // it had rows, and the load was not forced
};

// Checks every section against the database's tables and columns first and
// reports every unknown name at once (DataFileError). Then inserts all rows
// in one transaction: any failure rolls back everything and is reported as
// DataFileError naming the section and row, with the server's message.
// A section whose table had rows before the load is skipped unless `force`,
// so loading the same file twice adds nothing. `connection` must be open
// and its schema provisioned.
std::vector<SectionResult> loadData(fb::Connection &connection, const DataFile &file, bool force = false);

} // namespace dataload

/*
 * Reads and writes a scheme's fee scale as CSV text. csv::parse splits the text into records, each
 * tagged with the line it starts on. readFeeCsv checks the header and every line's item, dates and
 * amounts, and collects every fault with its line. planFeeImport then maps items to products read
 * once from PRODUCT, refuses unknown, non-scheme and duplicate-start lines, and hands the fees to
 * planFeeScale only when no fault is left. exportFeeScale goes the other way: it reads
 * PRODUCT_PRICE joined with PRODUCT and writes each row through formatRecord under the same header
 * that readFeeCsv requires.
 */
#include "fees/FeeCsv.h"

#include "fbclient/Connection.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"

#include <QRegularExpression>

#include <map>
#include <unordered_map>

namespace csv {

// Walks the text one character at a time. Inside a quoted field everything is kept, line breaks
// included, until a lone quote closes it; a doubled quote adds one quote. Outside quotes, a quote
// opens a field only when nothing has been collected for that field yet. So `a"b` keeps its quote
// as text, and `"a""b",c` followed by LF gives the fields `a"b` and `c`.
Parsed parse(const QString &text)
{
    Parsed out;
    Record record;
    QString field;
    bool quoted = false;     // inside a quoted field
    bool wasQuoted = false;  // the field began with a quote
    // Every LF is counted, including those inside quoted fields, so each record's line is the line
    // it really starts on.
    int line = 1;
    int quoteLine = 0;
    record.line = 1;
    // Set by any character read outside quotes. It keeps a text that ends with LF from getting an
    // empty last record.
    bool recordStarted = false;
    auto endField = [&] {
        record.fields << field;
        field.clear();
        wasQuoted = false;
    };
    auto endRecord = [&] {
        endField();
        out.records.push_back(record);
        // `line` has already been advanced past the LF, so the next record starts on the following
        // line.
        record = Record{line, {}};
        recordStarted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        // Set before the quote test, so a record made only of a quoted field still counts as
        // started.
        recordStarted = true;
        if (c == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = wasQuoted = true;
            quoteLine = line;
        } else if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            continue; // the LF ends the record
        } else if (c == QLatin1Char('\n')) {
            ++line;
            endRecord();
        } else {
            field += c;
        }
    }
    // The records read so far come back with the error set. readFeeCsv drops them all when the
    // error is present.
    if (quoted) {
        out.error = QStringLiteral("Line %1: a quoted field is not closed.").arg(quoteLine);
        return out;
    }
    // Ends a last record that has no line break, such as "a,b". Empty text gives no records.
    if (recordStarted || !field.isEmpty())
        endRecord();
    return out;
}

// Quotes any field holding a comma, a quote, a CR or an LF, and doubles its quotes: `say "hi"`
// becomes `"say ""hi"""`. Leading and trailing spaces are written unquoted. Each record ends with
// CR LF, which parse accepts.
QString formatRecord(const QStringList &fields)
{
    QStringList out;
    for (const QString &f : fields) {
        if (f.contains(QLatin1Char(',')) || f.contains(QLatin1Char('"')) || f.contains(QLatin1Char('\n'))
            || f.contains(QLatin1Char('\r')))
            out << QLatin1Char('"') + QString(f).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        else
            out << f;
    }
    return out.join(QLatin1Char(',')) + QStringLiteral("\r\n");
}

} // namespace csv

namespace fees {

// readFeeCsv compares its first record against this list exactly, in case, spacing and count: four
// columns, then the eleven amount columns.
QStringList feeCsvHeader()
{
    QStringList header{QStringLiteral("Item"), QStringLiteral("Description"), QStringLiteral("Start"),
                       QStringLiteral("End")};
    for (const char *column : FeeAmountColumns)
        header << QString::fromLatin1(column);
    return header;
}

// Accepts up to fifteen whole digits, an optional leading "-" and up to four decimals. There is no
// "+", no thousands separator and no decimal comma. The decimals are padded on the right to four
// digits, so "1.5" adds 5000 units to the whole part and "1.05" adds 500.
std::optional<Money> parseAmount(const QString &text)
{
    static const QRegularExpression amount(QStringLiteral("^(-?)(\\d{1,15})(?:\\.(\\d{1,4}))?$"));
    const QRegularExpressionMatch m = amount.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 whole = m.captured(2).toLongLong();
    // Fifteen digits times the units of one could pass qint64's range.
    if (whole > Money::MaxUnits / Money::UnitsPerWhole)
        return std::nullopt;
    const QString decimals = m.captured(3).leftJustified(4, QLatin1Char('0'));
    const qint64 units = whole * Money::UnitsPerWhole + decimals.toLongLong();
    // Checked again after adding the decimals, because the whole part alone may sit just under the
    // limit.
    if (units > Money::MaxUnits)
        return std::nullopt;
    return Money{m.captured(1).isEmpty() ? units : -units};
}

namespace {

// The pattern requires exactly four, two and two digits, so single-digit months or days and
// trailing times are refused before Qt parses the text. A day that does not exist still gives a
// null QDate from fromString.
QDate isoDate(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (!pattern.match(text.trimmed()).hasMatch())
        return QDate();
    return QDate::fromString(text.trimmed(), Qt::ISODate);
}

} // namespace

FeeFile readFeeCsv(const QByteArray &bytes)
{
    FeeFile file;
    QByteArray content = bytes;
    if (content.startsWith("\xEF\xBB\xBF")) // a spreadsheet's byte order mark
        content.remove(0, 3);
    const QString text = QString::fromUtf8(content);
    // fromUtf8 replaces bytes it cannot decode, so the text no longer encodes back to the same
    // bytes.
    if (text.toUtf8() != content) {
        file.errors.push_back({0, QStringLiteral("The file is not UTF-8 text.")});
        return file;
    }
    const csv::Parsed parsed = csv::parse(text);
    if (!parsed.error.isEmpty()) {
        file.errors.push_back({0, parsed.error});
        return file;
    }
    if (parsed.records.empty() || parsed.records.front().fields != feeCsvHeader()) {
        file.errors.push_back({1, QStringLiteral("The first line is not the fee file's header: %1.")
                                      .arg(feeCsvHeader().join(QLatin1Char(',')))});
        return file;
    }
    // Four fixed columns plus the eleven amounts: fifteen fields.
    const int columns = int(feeCsvHeader().size());
    for (size_t r = 1; r < parsed.records.size(); ++r) {
        const csv::Record &record = parsed.records[r];
        // A blank or whitespace-only line parses as one field, so it is skipped rather than
        // counted as fifteen fields missing.
        if (record.fields.size() == 1 && record.fields[0].trimmed().isEmpty())
            continue; // a blank line
        auto fault = [&](const QString &message) { file.errors.push_back({record.line, message}); };
        if (record.fields.size() != columns) {
            fault(QStringLiteral("%1 fields where %2 are expected.").arg(record.fields.size()).arg(columns));
            continue;
        }
        FeeLine fee;
        fee.line = record.line;
        // The item is trimmed for matching. The description is kept exactly as written.
        fee.item = record.fields[0].trimmed();
        fee.description = record.fields[1];
        if (fee.item.isEmpty())
            fault(QStringLiteral("No product item."));
        fee.start = isoDate(record.fields[2]);
        if (!fee.start.isValid())
            fault(QStringLiteral("The start \"%1\" is not a date (YYYY-MM-DD).").arg(record.fields[2]));
        // An empty end cell leaves `end` null, meaning the fee is open.
        if (!record.fields[3].trimmed().isEmpty()) {
            fee.end = isoDate(record.fields[3]);
            if (!fee.end.isValid())
                fault(QStringLiteral("The end \"%1\" is not a date (YYYY-MM-DD).").arg(record.fields[3]));
            else if (fee.start.isValid() && fee.end < fee.start)
                fault(QStringLiteral("The end is before the start."));
        }
        for (size_t a = 0; a < FeeAmountColumns.size(); ++a) {
            // The amount cells follow the four fixed columns in FeeAmountColumns order.
            const QString cell = record.fields[int(4 + a)].trimmed();
            if (cell.isEmpty())
                continue;
            fee.amounts[a] = parseAmount(cell);
            if (!fee.amounts[a])
                fault(QStringLiteral("%1 \"%2\" is not an amount (digits, \".\" and at most four decimals).")
                          .arg(QString::fromLatin1(FeeAmountColumns[a]), cell));
        }
        // Lines with faults are kept too. planFeeImport skips those lacking an item or a valid
        // start, and it plans nothing while any fault is listed.
        file.lines.push_back(fee);
    }
    return file;
}

FeeImport planFeeImport(fb::Transaction &transaction, const QByteArray &bytes, const FeeCopyRequest &request,
                        const QDate &today)
{
    // The request is checked before the file is read, so a refused request throws without any file
    // faults.
    if (const QString refusal = importRefusalOf(request, today); !refusal.isEmpty())
        throw FeeCopyError(refusal.toStdString());
    FeeImport import;
    const FeeFile file = readFeeCsv(bytes);
    import.errors = file.errors;

    // Items -> products, read once; items are unique regardless of case.
    struct Product
    {
        int id = 0;
        int type = 0;
    };
    // Keyed by trimmed, upper-cased ITEM, so matching ignores case and surrounding spaces.
    std::unordered_map<QString, Product> products;
    {
        fb::Statement statement(transaction.connection(), QStringLiteral("SELECT ID, ITEM, \"TYPE\" FROM PRODUCT"));
        statement.open(transaction);
        while (statement.fetch())
            products[statement.value(1).toString().trimmed().toUpper()] = {statement.value(0).toInt(),
                                                                           statement.value(2).toInt()};
        statement.close();
    }

    std::vector<Fee> scale;
    scale.reserve(file.lines.size());
    std::map<std::pair<int, QDate>, int> starts; // (product, start) -> line
    for (const FeeLine &line : file.lines) {
        auto fault = [&](const QString &message) { import.errors.push_back({line.line, message}); };
        // A line whose only faults are its end or its amounts still goes through the product
        // checks, so those faults are listed as well.
        if (line.item.isEmpty() || !line.start.isValid())
            continue; // already listed
        const auto found = products.find(line.item.toUpper());
        if (found == products.end()) {
            fault(QStringLiteral("No product has the item \"%1\".").arg(line.item));
            continue;
        }
        const Product &product = found->second;
        if (product.type >= 50) {
            fault(QStringLiteral("The product \"%1\" is not charged by scheme.").arg(line.item));
            continue;
        }
        // Keyed by product ID, so two spellings of one item that differ only in case collide. The
        // message names the first line that used that start.
        const auto [at, added] = starts.emplace(std::make_pair(product.id, line.start), line.line);
        if (!added) {
            fault(QStringLiteral("\"%1\" has a fee starting on %2 on line %3 already.")
                      .arg(line.item, line.start.toString(Qt::ISODate))
                      .arg(at->second));
            continue;
        }
        Fee fee;
        fee.productId = product.id;
        fee.start = line.start;
        fee.end = line.end;
        const auto amount = [&](size_t i) -> std::optional<double> {
            return line.amounts[i] ? std::optional<double>(line.amounts[i]->toDouble()) : std::nullopt;
        };
        // Index 0 is PRICE, 1 to 6 are PRICE_1 to PRICE_6, then 7 maximum, 8 jaw, 9 sextant and 10
        // supplement, as in FeeAmountColumns.
        fee.values.price = amount(0);
        for (size_t i = 0; i < 6; ++i)
            fee.values.prices[i] = amount(1 + i);
        fee.values.priceMaximum = amount(7);
        fee.values.priceJaw = amount(8);
        fee.values.priceSextant = amount(9);
        fee.values.priceSupplement = amount(10);
        scale.push_back(fee);
    }
    // Sorted by line so file and product faults read in file order. The sort is stable, so a line
    // keeps readFeeCsv's faults ahead of its own.
    std::stable_sort(import.errors.begin(), import.errors.end(),
                     [](const FeeFileError &a, const FeeFileError &b) { return a.line < b.line; });
    if (!import.errors.empty())
        return import;
    import.plan = planFeeScale(transaction, request, scale, today);
    return import;
}

// The SELECT lists the amounts in FeeAmountColumns order, so result column 4 + a lines up with
// header column 4 + a.
QByteArray exportFeeScale(fb::Connection &connection, fb::Transaction &transaction, int schemeId,
                          std::optional<QDate> inForceOn)
{
    QStringList amounts;
    for (const char *column : FeeAmountColumns)
        amounts << QStringLiteral("F.\"%1\"").arg(QString::fromLatin1(column));
    QString sql = QStringLiteral("SELECT P.ITEM, P.DESCRIPTION, F.DATESTART, F.DATEEND, %1\n"
                                 "FROM PRODUCT_PRICE F JOIN PRODUCT P ON P.ID = F.PRODUCT_ID\n"
                                 "WHERE F.SCHEME_ID = :SCHEME")
                      .arg(amounts.join(QStringLiteral(", ")));
    // In force means a start on or before the day and an end that is either null or on or after
    // the day.
    if (inForceOn)
        sql += QStringLiteral(" AND F.DATESTART <= :ON AND (F.DATEEND IS NULL OR F.DATEEND >= :ON)");
    sql += QStringLiteral("\nORDER BY P.ITEM, F.DATESTART");
    fb::Statement statement(connection, sql);
    statement.setParam(QStringLiteral("SCHEME"), schemeId);
    if (inForceOn)
        statement.setParam(QStringLiteral("ON"), *inForceOn);
    statement.open(transaction);
    QString out = csv::formatRecord(feeCsvHeader());
    while (statement.fetch()) {
        QStringList fields{statement.value(0).toString(), statement.value(1).toString(),
                           statement.value(2).toDate().toString(Qt::ISODate),
                           statement.value(3).isNull() ? QString() : statement.value(3).toDate().toString(Qt::ISODate)};
        for (int a = 0; a < int(FeeAmountColumns.size()); ++a) {
            const QVariant v = statement.value(4 + a);
            // A null cell, or an amount that fromDouble gives none for, is written as an empty
            // cell, which readFeeCsv reads as no amount.
            const std::optional<Money> m = v.isNull() ? std::nullopt : Money::fromDouble(v.toDouble());
            fields << (m ? m->toString() : QString());
        }
        out += csv::formatRecord(fields);
    }
    statement.close();
    // Written without a byte order mark. readFeeCsv accepts files with or without one.
    return out.toUtf8();
}

} // namespace fees

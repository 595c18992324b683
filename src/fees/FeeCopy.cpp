/*
 * Plans, applies, records and undoes copies of fee scales (PRODUCT_PRICE rows) onto a target
 * scheme from a start date D; the source is another scheme or a file's fees. planFeeCopy and
 * planFeeScale read the fees that matter on D, choose one source per product, and sort the
 * target's fees into ended (the day before D), updated in place, created and removed. applyFeeCopy
 * writes a plan inside a savepoint: it records the governed fees as they were (FEE_BATCH_ROW state
 * 0), writes, removes and ends fees, then records the result (state 1) and the FEE_BATCH row,
 * checking row counts against the plan at each step. undoFeeCopy uses those records to restore the
 * fees once undoRefusal finds nothing changed.
 */
#include "FeeCopy.h"

#include "fbclient/Connection.h"
#include "fbclient/Error.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"

#include <QStringList>

#include <algorithm>
#include <functional>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_set>

namespace fees {

namespace {

// The columns of a fee as the copy reads them, in this order.
const char *const FeeColumns = "ID, PRODUCT_ID, SCHEME_ID, DATESTART, DATEEND, PRICE, "
                               "PRICE_1, PRICE_2, PRICE_3, PRICE_4, PRICE_5, PRICE_6, "
                               "ALLOW_1, ALLOW_2, ALLOW_3, ALLOW_4, ALLOW_5, ALLOW_6, "
                               "RANGE_1, RANGE_2, RANGE_3, RANGE_4, RANGE_5, RANGE_6, "
                               "PRICE_MAXIMUM, PRICE_JAW, PRICE_SEXTANT, PRICE_SUPPLEMENT, URGENT, SDR";

// A NULL column becomes an empty optional, so a missing amount stays distinct from zero.
std::optional<double> optionalDouble(const QVariant &v)
{
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

std::optional<int> optionalInt(const QVariant &v)
{
    return v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
}

// The indexes follow FeeColumns: 5 is PRICE, 6–11 are PRICE_1..6, 12–17 are ALLOW, 18–23 are
// RANGE, 24–27 are the four extra prices, 28 is URGENT and 29 is SDR.
Fee readFee(fb::Statement &s)
{
    Fee fee;
    fee.id = s.value(0).toInt();
    fee.productId = s.value(1).toInt();
    fee.schemeId = s.value(2).toInt();
    fee.start = s.value(3).toDate();
    fee.end = s.value(4).toDate();
    fee.values.price = optionalDouble(s.value(5));
    for (int i = 0; i < 6; ++i) {
        fee.values.prices[i] = optionalDouble(s.value(6 + i));
        fee.values.allow[i] = optionalInt(s.value(12 + i));
        fee.values.range[i] = optionalInt(s.value(18 + i));
    }
    fee.values.priceMaximum = optionalDouble(s.value(24));
    fee.values.priceJaw = optionalDouble(s.value(25));
    fee.values.priceSextant = optionalDouble(s.value(26));
    fee.values.priceSupplement = optionalDouble(s.value(27));
    fee.urgent = optionalInt(s.value(28));
    fee.sdr = optionalInt(s.value(29));
    return fee;
}

// The SQL must select FeeColumns in that order, because readFee reads the columns by position.
std::vector<Fee> readFees(fb::Transaction &transaction, const QString &sql, const fb::ParamList &params)
{
    fb::Statement statement(transaction.connection(), sql);
    statement.setParams(params);
    statement.open(transaction);
    std::vector<Fee> fees;
    while (statement.fetch())
        fees.push_back(readFee(statement));
    statement.close();
    return fees;
}

// A scaled amount, refused when it cannot be written exactly.
double scaledAmount(const std::optional<double> &source, const FeeCopyRequest &request, int productId)
{
    // A missing source amount is written as 0.
    if (!source)
        return 0;
    // An empty result from either the conversion or the scaling refuses the whole copy, since the
    // amount could not be written exactly.
    const auto amount = Money::fromDouble(*source);
    const auto result = amount ? scaled(*amount, static_cast<int>(request.percentHundredths)) : std::nullopt;
    if (!result)
        throw FeeCopyError(QStringLiteral("The amount %1 of product %2 is too large to copy.")
                               .arg(QString::number(*source, 'g', 17))
                               .arg(productId)
                               .toStdString());
    return result->toDouble();
}

// Only PRICE and PRICE_1..6 are scaled by the percentage; allowances, ranges and the four extra
// prices are copied unchanged, with NULL becoming 0. URGENT and SDR are not carried into the
// written values.
FeeValues copiedValues(const Fee &source, const FeeCopyRequest &request)
{
    FeeValues v;
    v.price = scaledAmount(source.values.price, request, source.productId);
    for (size_t i = 0; i < 6; ++i) {
        v.prices[i] = scaledAmount(source.values.prices[i], request, source.productId);
        v.allow[i] = source.values.allow[i].value_or(0);
        v.range[i] = source.values.range[i].value_or(0);
    }
    v.priceMaximum = source.values.priceMaximum.value_or(0);
    v.priceJaw = source.values.priceJaw.value_or(0);
    v.priceSextant = source.values.priceSextant.value_or(0);
    v.priceSupplement = source.values.priceSupplement.value_or(0);
    return v;
}

// A null end means the fee is open-ended; a fee that ends on the day itself still counts as
// running.
bool runningOn(const Fee &fee, const QDate &day)
{
    return fee.end.isNull() || fee.end >= day;
}

// With the alias "S." this gives " AND S.PRODUCT_ID = :PRODUCT_ID"; for all products it gives an
// empty condition.
QString productCondition(const FeeCopyRequest &request, const QString &alias)
{
    return request.productId == FeeCopyRequest::AllProducts
               ? QString()
               : QStringLiteral(" AND %1PRODUCT_ID = :PRODUCT_ID").arg(alias);
}

const char *const ChangedMeanwhile = "The fees of the target scheme were changed by another user while the copy "
                                     "was prepared. Nothing was copied; please try again.";

// The statements that apply a plan. Each runs a fixed number of steps per
// execution, so that it is prepared once and run with new values until the
// plan is done: one round trip per batch rather than per fee, and no SQL
// text built from values. Each returns how many rows its steps changed;
// a step whose row is no longer as the plan read it changes none.
//
// Remove steps: ID and the fee's start and end as read (an unused step
// has no ID).
constexpr int RemoveBatch = 200;
// Write steps: OP (1 create, 2 update in place), ID, PRODUCT_ID and the
// written values.
constexpr int WriteBatch = 60;

// This order must match the order runWriteSteps binds the values in: price, six prices, six
// allowances, six ranges, then the four extra prices.
const char *const WriteColumns[] = {"PRICE",   "PRICE_1", "PRICE_2", "PRICE_3", "PRICE_4", "PRICE_5", "PRICE_6",
                                    "ALLOW_1", "ALLOW_2", "ALLOW_3", "ALLOW_4", "ALLOW_5", "ALLOW_6", "RANGE_1",
                                    "RANGE_2", "RANGE_3", "RANGE_4", "RANGE_5", "RANGE_6", "PRICE_MAXIMUM",
                                    "PRICE_JAW", "PRICE_SEXTANT", "PRICE_SUPPLEMENT"};
// 1 + 6 + 6 + 6 + 4 = 23, the length of WriteColumns.
constexpr int WriteValueCount = 23;

// Indexes 7 to 18 of WriteColumns are ALLOW_1..RANGE_6, declared SMALLINT; every other value is
// DOUBLE PRECISION.
bool isSmallintColumn(int i)
{
    return i >= 7 && i < 19;
}

// Each of the RemoveBatch steps takes three inputs (I, S, E). A delete matches the start and end
// as read, using IS NOT DISTINCT FROM so that a NULL end matches only NULL, and DONE adds up
// ROW_COUNT.
QString removeStatement()
{
    QStringList params;
    QStringList steps;
    for (int i = 0; i < RemoveBatch; ++i) {
        params << QStringLiteral("I%1 INTEGER = ?, S%1 DATE = ?, E%1 DATE = ?").arg(i);
        steps << QStringLiteral("  IF (I%1 IS NOT NULL) THEN BEGIN\n"
                                "    DELETE FROM PRODUCT_PRICE WHERE ID = :I%1 AND DATESTART = :S%1\n"
                                "      AND DATEEND IS NOT DISTINCT FROM :E%1;\n"
                                "    DONE = DONE + ROW_COUNT;\n"
                                "  END")
                     .arg(i);
    }
    // SUSPEND returns the single DONE row that runInBatches fetches.
    return QStringLiteral("EXECUTE BLOCK (%1)\nRETURNS (DONE INTEGER)\nAS\nBEGIN\n  DONE = 0;\n%2\n  SUSPEND;\nEND")
        .arg(params.join(QStringLiteral(",\n")), steps.join(QLatin1Char('\n')));
}

// The inputs are T (target scheme) and D (start), then O, I, P and 23 values for each step: 2 + 60
// × 26 = 1562 inputs in all.
QString writeStatement()
{
    QStringList params{QStringLiteral("T SMALLINT = ?"), QStringLiteral("D DATE = ?")};
    QStringList steps;
    for (int i = 0; i < WriteBatch; ++i) {
        QStringList slot{QStringLiteral("O%1 SMALLINT = ?").arg(i), QStringLiteral("I%1 INTEGER = ?").arg(i),
                         QStringLiteral("P%1 INTEGER = ?").arg(i)};
        QStringList columns, values, assignments;
        for (int v = 0; v < WriteValueCount; ++v) {
            slot << QStringLiteral("V%1_%2 %3 = ?")
                        .arg(i)
                        .arg(v)
                        .arg(isSmallintColumn(v) ? QStringLiteral("SMALLINT") : QStringLiteral("DOUBLE PRECISION"));
            columns << QLatin1String(WriteColumns[v]);
            values << QStringLiteral(":V%1_%2").arg(i).arg(v);
            assignments << QStringLiteral("%1 = :V%2_%3").arg(QLatin1String(WriteColumns[v])).arg(i).arg(v);
        }
        params << slot.join(QStringLiteral(", "));
        // A create inserts an open-ended fee starting on D. An update touches only a target fee of
        // the same product that starts on D, reopening its end to NULL and overwriting the values.
        steps << QStringLiteral("  IF (O%1 = 1) THEN BEGIN\n"
                                "    INSERT INTO PRODUCT_PRICE (ID, DATESTART, DATEEND, PRODUCT_ID, SCHEME_ID, %2)\n"
                                "      VALUES (:I%1, :D, NULL, :P%1, :T, %3);\n"
                                "    DONE = DONE + ROW_COUNT;\n"
                                "  END ELSE IF (O%1 = 2) THEN BEGIN\n"
                                "    UPDATE PRODUCT_PRICE SET DATEEND = NULL, %4\n"
                                "      WHERE ID = :I%1 AND SCHEME_ID = :T AND PRODUCT_ID = :P%1 AND DATESTART = :D;\n"
                                "    DONE = DONE + ROW_COUNT;\n"
                                "  END")
                     .arg(i)
                     .arg(columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
                          assignments.join(QStringLiteral(", ")));
    }
    return QStringLiteral("EXECUTE BLOCK (%1)\nRETURNS (DONE INTEGER)\nAS\nBEGIN\n  DONE = 0;\n%2\n  SUSPEND;\nEND")
        .arg(params.join(QStringLiteral(",\n")), steps.join(QLatin1Char('\n')));
}

// Runs the statement `sql` over `count` steps, `batchSize` at a time: each
// execution takes `fixed` (the values every batch starts with), then the
// `stepParams` values of each step, bound by `bindStep`; the steps of the
// last batch that are not used are all NULL, which the statements pass
// over. Every step must change one row: fewer means the rows are no longer
// as the plan read them.
void runInBatches(fb::Transaction &transaction, const QString &sql, const QVariantList &fixed, size_t count,
                  int batchSize, int stepParams, const std::function<void(QVariantList &, size_t)> &bindStep)
{
    if (count == 0)
        return;
    fb::Statement statement(transaction.connection(), sql);
    QVariantList values;
    // For example, 250 steps in batches of 200 take two executions: steps 0–199, then steps
    // 200–249 padded with 150 NULL steps, which must report 50.
    for (size_t first = 0; first < count; first += static_cast<size_t>(batchSize)) {
        // Each batch starts again from fixed, so the positions always line up: fixed values first,
        // then the inputs of each step.
        values = fixed;
        const size_t end = std::min(count, first + static_cast<size_t>(batchSize));
        for (size_t i = first; i < end; ++i)
            bindStep(values, i);
        for (size_t i = end; i < first + static_cast<size_t>(batchSize); ++i)
            for (int k = 0; k < stepParams; ++k)
                values.append(QVariant());
        // Positions follow the "?" marks; the same Statement is reused, so it stays prepared
        // across batches.
        for (int position = 0; position < values.size(); ++position)
            statement.setParam(position, values[position]);
        statement.open(transaction);
        // With no row the count is 0; every batch holds at least one real step, so a missing row
        // always fails the check below.
        const int done = statement.fetch() ? statement.value(0).toInt() : 0;
        statement.close();
        // The error leaves the caller's savepoint pending, and its destructor takes back the
        // earlier batches as well.
        if (done != static_cast<int>(end - first))
            throw FeeCopyError(ChangedMeanwhile);
    }
}

void runRemoveSteps(fb::Transaction &transaction, const std::vector<Fee> &removed)
{
    runInBatches(transaction, removeStatement(), {}, removed.size(), RemoveBatch, 3,
                 [&](QVariantList &values, size_t i) {
                     const Fee &fee = removed[i];
                     // A null end is sent as NULL so that IS NOT DISTINCT FROM matches an
                     // open-ended fee.
                     values << fee.id << fee.start << (fee.end.isNull() ? QVariant() : QVariant(fee.end));
                 });
}

struct WriteStep
{
    int op; // 1 create, 2 update in place
    const WrittenFee *fee;
};

void runWriteSteps(fb::Transaction &transaction, const FeeCopyPlan &plan, const std::vector<WriteStep> &steps)
{
    // The fixed T and D fill the block's first two inputs; each step takes 3 + 23 = 26 inputs.
    runInBatches(transaction, writeStatement(), {plan.request.targetSchemeId, plan.request.start}, steps.size(),
                 WriteBatch, 3 + WriteValueCount, [&](QVariantList &values, size_t i) {
                     const WrittenFee &w = *steps[i].fee;
                     const FeeValues &v = w.after;
                     // The value order is O, I, P, then the 23 values in WriteColumns order.
                     values << steps[i].op << w.id << w.productId << v.price.value_or(0);
                     for (const auto &price : v.prices)
                         values << price.value_or(0);
                     for (const auto &allow : v.allow)
                         values << allow.value_or(0);
                     for (const auto &range : v.range)
                         values << range.value_or(0);
                     values << v.priceMaximum.value_or(0) << v.priceJaw.value_or(0) << v.priceSextant.value_or(0)
                            << v.priceSupplement.value_or(0);
                 });
}

// Writing many new fees one by one costs the server about twice what one
// INSERT ... SELECT costs, so the created fees are written by a statement
// that picks the sources and scales the amounts itself: each amount times
// 10,000 as a double, made a whole number as the server converts a double
// (adding a half and cutting off), then scaled in integers and rounded half
// to even. That only gives the planned amounts when reading the amount as
// typed gives the same whole number, which this checks for every amount
// first (it differs only near a half below the fourth decimal); what was
// written is then read back and compared with the plan. Otherwise, and for
// negative or very large amounts, the fees are written one by one.
constexpr qint64 BulkUnitsLimit = qint64(1) << 40;

// Mirrors the server's double-to-integer conversion described above: 1.5 gives 15000 + 0.5, which
// truncates to 15000 units of 1/10000.
qint64 serverUnits(double amount)
{
    return static_cast<qint64>(amount * 10000.0 + 0.5);
}

std::array<std::optional<double>, 7> amountsOf(const FeeValues &v)
{
    return {v.price, v.prices[0], v.prices[1], v.prices[2], v.prices[3], v.prices[4], v.prices[5]};
}

// Every amount of every created fee, a missing one counting as 0, must be non-negative, below
// BulkUnitsLimit units, and give the same units through Money::fromDouble as through serverUnits.
// A single failing amount sends every created fee to the one-by-one path.
bool bulkCreatable(const FeeCopyPlan &plan)
{
    for (const WrittenFee &w : plan.created) {
        for (const std::optional<double> &source : amountsOf(w.source)) {
            const double amount = source.value_or(0);
            // The test is negated so that a NaN also fails it.
            if (!(amount >= 0 && amount * 10000.0 < double(BulkUnitsLimit)))
                return false;
            const auto exact = Money::fromDouble(amount);
            if (!exact || exact->units != serverUnits(amount))
                return false;
        }
    }
    return true;
}

const char *const AmountColumns[] = {"PRICE", "PRICE_1", "PRICE_2", "PRICE_3", "PRICE_4", "PRICE_5", "PRICE_6"};

QString bulkCreateStatement(const FeeCopyRequest &request)
{
    QStringList values;
    for (const char *column : AmountColumns) {
        // The amount in units times N, the percentage in hundredths, is 10000 times the scaled
        // units.
        const QString scaled = QStringLiteral("CAST(COALESCE(S.%1, 0) * 10000e0 AS BIGINT) * CAST(:N AS BIGINT)")
                                   .arg(QLatin1String(column));
        // Integer division of x + 5000 by 10000 rounds halves up; subtracting 1 when MOD(x, 20000)
        // is 5000 moves a half with an odd result down to the even one. So x = 25000 gives 3 − 1 =
        // 2, and x = 15000 gives 2.
        values << QStringLiteral("CAST((%1 + 5000) / 10000 - IIF(MOD(%1, 20000) = 5000, 1, 0) AS DOUBLE PRECISION) "
                                 "/ 10000e0")
                      .arg(scaled);
    }
    // ALLOW_k and RANGE_k alternate to match the INSERT column list below.
    for (int k = 1; k <= 6; ++k)
        values << QStringLiteral("COALESCE(S.ALLOW_%1, 0)").arg(k) << QStringLiteral("COALESCE(S.RANGE_%1, 0)").arg(k);
    for (const char *column : {"PRICE_MAXIMUM", "PRICE_JAW", "PRICE_SEXTANT", "PRICE_SUPPLEMENT"})
        values << QStringLiteral("COALESCE(S.%1, 0)").arg(QLatin1String(column));

    // The source of a product: no other fee of it under the scheme is
    // running on D and is a better choice (in force on D and starting
    // later, or, when none is in force, starting after D but earlier).
    const QString d = QStringLiteral("CAST(:D AS DATE)");
    // Rows are picked from the source scheme, running on D, of products with TYPE < 50 (the same
    // rule as productsChargedByScheme), with no better source by the chooseSource rule, and only
    // where the target has no fee starting on D yet (those are updated in place instead).
    return QStringLiteral(
               "INSERT INTO PRODUCT_PRICE (ID, DATESTART, DATEEND, PRODUCT_ID, SCHEME_ID, PRICE, PRICE_1, PRICE_2, "
               "PRICE_3, PRICE_4, PRICE_5, PRICE_6, ALLOW_1, RANGE_1, ALLOW_2, RANGE_2, ALLOW_3, RANGE_3, ALLOW_4, "
               "RANGE_4, ALLOW_5, RANGE_5, ALLOW_6, RANGE_6, PRICE_MAXIMUM, PRICE_JAW, PRICE_SEXTANT, PRICE_SUPPLEMENT)\n"
               "SELECT GEN_ID(PRODUCT_PRICE, 1), %1, NULL, S.PRODUCT_ID, CAST(:T AS SMALLINT), %2\n"
               "FROM PRODUCT_PRICE S\n"
               "WHERE S.SCHEME_ID = CAST(:S AS SMALLINT) AND (S.DATEEND IS NULL OR S.DATEEND >= %1)%3\n"
               "AND EXISTS (SELECT 1 FROM PRODUCT P WHERE P.ID = S.PRODUCT_ID AND P.\"TYPE\" < 50)\n"
               "AND NOT EXISTS (SELECT 1 FROM PRODUCT_PRICE B WHERE B.PRODUCT_ID = S.PRODUCT_ID\n"
               "  AND B.SCHEME_ID = S.SCHEME_ID AND (B.DATEEND IS NULL OR B.DATEEND >= %1)\n"
               "  AND ((B.DATESTART <= %1 AND (S.DATESTART > %1 OR B.DATESTART > S.DATESTART))\n"
               "    OR (S.DATESTART > %1 AND B.DATESTART > %1 AND B.DATESTART < S.DATESTART)))\n"
               "AND NOT EXISTS (SELECT 1 FROM PRODUCT_PRICE Y WHERE Y.PRODUCT_ID = S.PRODUCT_ID\n"
               "  AND Y.SCHEME_ID = CAST(:T AS SMALLINT) AND Y.DATESTART = %1)")
        .arg(d, values.join(QStringLiteral(", ")), productCondition(request, QStringLiteral("S.")));
}

// Writes the created fees in one statement and gives them their IDs. False
// when that could not be done exactly as planned (nothing of it is left
// then).
bool createInBulk(fb::Transaction &transaction, FeeCopyPlan &plan)
{
    // An import has no source scheme in the database, so its fees are always written one by one.
    if (plan.created.empty() || plan.request.isImport() || !bulkCreatable(plan))
        return false;
    // Returning false below leaves this savepoint pending, so its destructor takes the insert
    // back.
    fb::Savepoint bulk(transaction, QStringLiteral("FEE_COPY_BULK"));
    // The generator value before the insert: every ID it hands out is greater, and the read-back
    // selects on that.
    const qint64 before =
        transaction.connection()
            .scalar(QStringLiteral("SELECT GEN_ID(PRODUCT_PRICE, 0) FROM RDB$DATABASE"), {}, &transaction)
            .toLongLong();
    fb::Statement insert(transaction.connection(), bulkCreateStatement(plan.request));
    fb::ParamList params{{QStringLiteral("D"), plan.request.start},
                         {QStringLiteral("T"), plan.request.targetSchemeId},
                         {QStringLiteral("S"), plan.request.sourceSchemeId},
                         {QStringLiteral("N"), plan.request.percentHundredths}};
    if (plan.request.productId != FeeCopyRequest::AllProducts)
        params.emplace_back(QStringLiteral("PRODUCT_ID"), plan.request.productId);
    insert.setParams(params);
    insert.execute(transaction);

    // Read back: one fee per planned product, with the planned amounts.
    std::map<int, WrittenFee *> planned;
    for (WrittenFee &w : plan.created)
        planned[w.productId] = &w;
    fb::Statement written(transaction.connection(),
                          QStringLiteral("SELECT ID, PRODUCT_ID, PRICE, PRICE_1, PRICE_2, PRICE_3, PRICE_4, PRICE_5, "
                                         "PRICE_6 FROM PRODUCT_PRICE WHERE ID > :BEFORE AND SCHEME_ID = :T AND "
                                         "DATESTART = :D"));
    written.setParams({{QStringLiteral("BEFORE"), before},
                       {QStringLiteral("T"), plan.request.targetSchemeId},
                       {QStringLiteral("D"), plan.request.start}});
    written.open(transaction);
    size_t matched = 0;
    bool exact = true;
    // Each row read back must belong to a planned product not met before and carry all seven
    // planned amounts.
    while (exact && written.fetch()) {
        const auto found = planned.find(written.value(1).toInt());
        // An ID already set means the product came back twice; a product not in the plan also ends
        // the match.
        if (found == planned.end() || found->second->id != 0) {
            exact = false;
            break;
        }
        const auto amounts = amountsOf(found->second->after);
        for (int i = 0; i < 7; ++i)
            exact = exact && written.value(2 + i).toDouble() == amounts[static_cast<size_t>(i)].value_or(0);
        found->second->id = written.value(0).toInt();
        ++matched;
    }
    written.close();
    // The count must match as well, so a planned product that was not written is caught.
    if (!exact || matched != plan.created.size()) {
        for (WrittenFee &w : plan.created)
            w.id = 0;
        return false; // the savepoint takes it back
    }
    // Releasing keeps the inserted rows as part of the enclosing FEE_COPY savepoint.
    bulk.release();
    return true;
}

// Ending the running fees one by one costs the server twice what one pass
// over them does, so they are ended in one pass that picks them by the same
// rule the plan used and adds up what it changed: how many, their IDs and
// their former ends. When that differs from the plan, someone changed the
// target's fees in between.
void endInOnePass(fb::Transaction &transaction, const FeeCopyPlan &plan)
{
    // The block picks fees by the plan's rule for ended ones (start before D, running on D) and
    // sets each end to D − 1. IDS sums the IDs, and ENDS sums ID × (days since the base + 1, or 0
    // for an open end) modulo 2147483647. A fee with ID 10 whose end is two days after the base
    // adds 30.
    if (plan.ended.empty())
        return;
    const QString product = plan.request.productId == FeeCopyRequest::AllProducts
                                ? QString()
                                : QStringLiteral(" AND PRODUCT_ID = :P");
    fb::Statement statement(
        transaction.connection(),
        QStringLiteral("EXECUTE BLOCK (T SMALLINT = ?, D DATE = ?, P INTEGER = ?)\n"
                       "RETURNS (N INTEGER, IDS BIGINT, ENDS BIGINT)\n"
                       "AS\nDECLARE FEE_ID INTEGER;\nDECLARE OLD_END DATE;\nBEGIN\n"
                       "  N = 0; IDS = 0; ENDS = 0;\n"
                       "  FOR SELECT ID, DATEEND FROM PRODUCT_PRICE\n"
                       "    WHERE SCHEME_ID = :T AND DATESTART < :D AND (DATEEND IS NULL OR DATEEND >= :D)%1\n"
                       "    INTO :FEE_ID, :OLD_END AS CURSOR RUNNING DO BEGIN\n"
                       "    UPDATE PRODUCT_PRICE SET DATEEND = :D - 1 WHERE CURRENT OF RUNNING;\n"
                       "    N = N + 1;\n"
                       "    IDS = IDS + FEE_ID;\n"
                       "    ENDS = ENDS + MOD(CAST(FEE_ID AS BIGINT) * COALESCE(OLD_END - DATE '1900-01-01' + 1, 0), "
                       "2147483647);\n"
                       "  END\n"
                       "  SUSPEND;\nEND")
            .arg(product));
    statement.setParam(0, plan.request.targetSchemeId);
    statement.setParam(1, plan.request.start);
    // P is always bound; it goes unused when the product filter is left out of the SQL.
    statement.setParam(2, plan.request.productId);
    statement.open(transaction);
    // n starts at -1, so a missing row can never match the plan's count.
    qint64 n = -1, ids = 0, ends = 0;
    if (statement.fetch()) {
        n = statement.value(0).toLongLong();
        ids = statement.value(1).toLongLong();
        ends = statement.value(2).toLongLong();
    }
    statement.close();

    const QDate base(1900, 1, 1);
    qint64 plannedIds = 0, plannedEnds = 0;
    for (const EndedFee &e : plan.ended) {
        plannedIds += e.before.id;
        // daysTo + 1 matches OLD_END − DATE '1900-01-01' + 1 on the server, and both sides apply
        // the modulo fee by fee, so equal data gives equal sums.
        const qint64 endCode = e.before.end.isNull() ? 0 : base.daysTo(e.before.end) + 1;
        plannedEnds += (qint64(e.before.id) * endCode) % 2147483647;
    }
    if (n != static_cast<qint64>(plan.ended.size()) || ids != plannedIds || ends != plannedEnds)
        throw FeeCopyError(ChangedMeanwhile);
}

// Every column of a fee but its ID, as PRODUCT_PRICE and FEE_BATCH_ROW
// both name them: a recorded fee goes back exactly as it was.
QStringList storedColumns()
{
    // Every recording, restoring and comparing statement uses this one order through prefixed, so
    // columns line up between PRODUCT_PRICE and FEE_BATCH_ROW.
    QStringList columns{QStringLiteral("DATESTART"), QStringLiteral("DATEEND"), QStringLiteral("PRODUCT_ID"),
                        QStringLiteral("SCHEME_ID"), QStringLiteral("PRICE")};
    for (int i = 1; i <= 6; ++i)
        columns << QStringLiteral("ALLOW_%1").arg(i) << QStringLiteral("RANGE_%1").arg(i)
                << QStringLiteral("PRICE_%1").arg(i);
    columns << QStringLiteral("BAND") << QStringLiteral("URGENT") << QStringLiteral("PRICE_MAXIMUM")
            << QStringLiteral("PRICE_JAW") << QStringLiteral("PRICE_SEXTANT") << QStringLiteral("PRICE_SUPPLEMENT")
            << QStringLiteral("SDR");
    return columns;
}

QString prefixed(const QString &alias)
{
    QStringList columns = storedColumns();
    for (QString &column : columns)
        column = alias + column;
    return columns.join(QStringLiteral(", "));
}

// A fee of `P` that differs in any column from its record `R`.
QString differsFromRecord()
{
    QStringList tests;
    for (const QString &column : storedColumns())
        tests << QStringLiteral("P.%1 IS DISTINCT FROM R.%1").arg(column);
    return tests.join(QStringLiteral(" OR "));
}

// The target fees a copy governs: those starting on D, and those running on
// D. Recorded before the copy and checked again before its undo.
QString governedFees(const QString &alias, bool oneProduct)
{
    // For example, ("P.", true) gives "P.SCHEME_ID = :T AND (P.DATESTART = :D OR P.DATEEND IS NULL
    // OR P.DATEEND >= :D) AND P.PRODUCT_ID = :P".
    return QStringLiteral("%1SCHEME_ID = :T AND (%1DATESTART = :D OR %1DATEEND IS NULL OR %1DATEEND >= :D)%2")
        .arg(alias, oneProduct ? QStringLiteral(" AND %1PRODUCT_ID = :P").arg(alias) : QString());
}

fb::ParamList governedParams(const FeeCopyRequest &request)
{
    fb::ParamList params{{QStringLiteral("T"), request.targetSchemeId}, {QStringLiteral("D"), request.start}};
    if (request.productId != FeeCopyRequest::AllProducts)
        params.emplace_back(QStringLiteral("P"), request.productId);
    return params;
}

qint64 countOf(fb::Transaction &transaction, const QString &sql, const fb::ParamList &params)
{
    return transaction.connection().scalar(sql, params, &transaction).toLongLong();
}

// The fees of the target as they are before the copy writes (STATE 0).
void recordBefore(fb::Transaction &transaction, const FeeCopyPlan &plan)
{
    const bool oneProduct = plan.request.productId != FeeCopyRequest::AllProducts;
    // Runs before any write, so state 0 holds every fee the copy may touch: those it ends, updates
    // and removes.
    fb::Statement statement(transaction.connection(),
                            QStringLiteral("INSERT INTO FEE_BATCH_ROW (BATCH_ID, STATE, FEE_ID, %1)\n"
                                           "SELECT :B, 0, ID, %1 FROM PRODUCT_PRICE WHERE %2")
                                .arg(prefixed(QString()), governedFees(QString(), oneProduct)));
    fb::ParamList params = governedParams(plan.request);
    params.emplace_back(QStringLiteral("B"), plan.batchId);
    statement.setParams(params);
    statement.execute(transaction);
}

// The same fees and the new ones as the copy left them (STATE 1); the
// removed ones are gone.
void recordAfter(fb::Transaction &transaction, const FeeCopyPlan &plan)
{
    const QString columns = prefixed(QString());
    const QString fromP = prefixed(QStringLiteral("P."));
    // Joined on the fee ID, so removed fees (already deleted) give no state 1 row, while ended and
    // updated fees are recorded with their new values.
    fb::Statement kept(transaction.connection(),
                       QStringLiteral("INSERT INTO FEE_BATCH_ROW (BATCH_ID, STATE, FEE_ID, %1)\n"
                                      "SELECT R.BATCH_ID, 1, P.ID, %2 FROM FEE_BATCH_ROW R\n"
                                      "JOIN PRODUCT_PRICE P ON P.ID = R.FEE_ID\n"
                                      "WHERE R.BATCH_ID = :B AND R.STATE = 0")
                           .arg(columns, fromP));
    kept.setParams({{QStringLiteral("B"), plan.batchId}});
    kept.execute(transaction);

    if (plan.created.empty())
        return;
    // The created fees, in one pass over the range of their IDs (a range
    // the generator handed out to this copy; the count check of the record
    // catches anything else found in it).
    int lowest = plan.created.front().id, highest = lowest;
    for (const WrittenFee &w : plan.created) {
        lowest = std::min(lowest, w.id);
        highest = std::max(highest, w.id);
    }
    fb::Statement added(transaction.connection(),
                        QStringLiteral("INSERT INTO FEE_BATCH_ROW (BATCH_ID, STATE, FEE_ID, %1)\n"
                                       "SELECT :B, 1, P.ID, %2 FROM PRODUCT_PRICE P\n"
                                       "WHERE P.ID BETWEEN :LOWEST AND :HIGHEST AND P.SCHEME_ID = :T AND P.DATESTART = :D")
                            .arg(columns, fromP));
    added.setParams({{QStringLiteral("B"), plan.batchId},
                     {QStringLiteral("LOWEST"), lowest},
                     {QStringLiteral("HIGHEST"), highest},
                     {QStringLiteral("T"), plan.request.targetSchemeId},
                     {QStringLiteral("D"), plan.request.start}});
    added.execute(transaction);
}

// Who a record names: the name given, else the user the program logged on
// as (kept in the session by the logon), else the database user.
const QString WhoParam = QStringLiteral("COALESCE(NULLIF(CAST(:U AS VARCHAR(64) CHARACTER SET UTF8), ''), "
                                        "RDB$GET_CONTEXT('USER_SESSION', 'LOGON_USER'), CURRENT_USER)");

// Writes the FEE_BATCH row with the plan's counts, then checks the records: state 0 must hold
// ended + updated + removed rows, and state 1 must hold ended + updated + created. For instance, 3
// ended, 2 updated, 1 removed and 4 created need 6 and 9 rows.
void recordBatch(fb::Transaction &transaction, FeeCopyPlan &plan)
{
    const FeeCopyRequest &r = plan.request;
    fb::Statement statement(
        transaction.connection(),
        QStringLiteral("INSERT INTO FEE_BATCH (ID, CREATED, USER_NAME, SOURCE_SCHEME_ID, TARGET_SCHEME_ID, PRODUCT_ID, "
                       "DATESTART, PERCENTAGE, ENDED, UPDATED, ADDED, REMOVED, SOURCE_FILE)\n"
                       "VALUES (:ID, LOCALTIMESTAMP, %1, :S, :T, :P, :D, :N, :ENDED, :UPDATED, :ADDED, :REMOVED, :F)").arg(WhoParam));
    statement.setParams({{QStringLiteral("ID"), plan.batchId},
                         {QStringLiteral("U"), r.userName},
                         {QStringLiteral("S"), r.isImport() ? QVariant(QMetaType(QMetaType::Int)) : QVariant(r.sourceSchemeId)},
                         {QStringLiteral("F"), r.isImport() ? QVariant(r.sourceFile.left(255)) : QVariant(QMetaType(QMetaType::QString))},
                         {QStringLiteral("T"), r.targetSchemeId},
                         {QStringLiteral("P"), r.productId == FeeCopyRequest::AllProducts ? QVariant(QMetaType(QMetaType::Int))
                                                                                         : QVariant(r.productId)},
                         {QStringLiteral("D"), r.start},
                         {QStringLiteral("N"), r.percentHundredths},
                         {QStringLiteral("ENDED"), static_cast<int>(plan.ended.size())},
                         {QStringLiteral("UPDATED"), static_cast<int>(plan.updated.size())},
                         {QStringLiteral("ADDED"), static_cast<int>(plan.created.size())},
                         {QStringLiteral("REMOVED"), static_cast<int>(plan.removed.size())}});
    statement.execute(transaction);

    const fb::ParamList b{{QStringLiteral("B"), plan.batchId}};
    const qint64 before =
        countOf(transaction, QStringLiteral("SELECT COUNT(*) FROM FEE_BATCH_ROW WHERE BATCH_ID = :B AND STATE = 0"), b);
    const qint64 after =
        countOf(transaction, QStringLiteral("SELECT COUNT(*) FROM FEE_BATCH_ROW WHERE BATCH_ID = :B AND STATE = 1"), b);
    if (before != static_cast<qint64>(plan.ended.size() + plan.updated.size() + plan.removed.size())
        || after != static_cast<qint64>(plan.ended.size() + plan.updated.size() + plan.created.size()))
        throw FeeCopyError(ChangedMeanwhile);
}

std::vector<FeeBatch> readBatches(fb::Transaction &transaction, int limit, int onlyId)
{
    // A positive limit adds FIRST n, and a nonzero onlyId selects that batch alone; rows come
    // newest ID first.
    fb::Statement statement(
        transaction.connection(),
        QStringLiteral("SELECT %1ID, CREATED, USER_NAME, SOURCE_SCHEME_ID, TARGET_SCHEME_ID, PRODUCT_ID, DATESTART, "
                       "PERCENTAGE, ENDED, UPDATED, ADDED, REMOVED, UNDONE, UNDONE_BY, SOURCE_FILE FROM FEE_BATCH%2 ORDER BY ID DESC")
            .arg(limit > 0 ? QStringLiteral("FIRST %1 ").arg(limit) : QString(),
                 onlyId ? QStringLiteral(" WHERE ID = :ID") : QString()));
    if (onlyId)
        statement.setParams({{QStringLiteral("ID"), onlyId}});
    statement.open(transaction);
    std::vector<FeeBatch> batches;
    while (statement.fetch()) {
        FeeBatch b;
        b.id = statement.value(0).toInt();
        b.when = statement.value(1).toDateTime();
        b.request.userName = statement.value(2).toString();
        b.request.sourceSchemeId = statement.value(3).toInt();
        b.request.targetSchemeId = statement.value(4).toInt();
        b.request.productId =
            statement.value(5).isNull() ? FeeCopyRequest::AllProducts : statement.value(5).toInt();
        b.request.start = statement.value(6).toDate();
        b.request.percentHundredths = statement.value(7).toLongLong();
        b.ended = statement.value(8).toInt();
        b.updated = statement.value(9).toInt();
        b.created = statement.value(10).toInt();
        b.removed = statement.value(11).toInt();
        b.undone = statement.value(12).toDateTime();
        b.undoneBy = statement.value(13).toString();
        b.request.sourceFile = statement.value(14).toString();
        batches.push_back(b);
    }
    statement.close();
    return batches;
}

std::optional<FeeBatch> readBatch(fb::Transaction &transaction, int batchId)
{
    std::vector<FeeBatch> found = readBatches(transaction, 0, batchId);
    if (found.empty())
        return std::nullopt;
    return found.front();
}

QString lockedMessage()
{
    return QStringLiteral("A fee of the target scheme is being edited by another user. Nothing was copied; "
                          "please try again when they have finished.");
}

} // namespace

QString refusalOf(const FeeCopyRequest &request, const QDate &today)
{
    // The checks run in order and the first failure's message is returned; an empty string means
    // the request may go ahead.
    if (request.sourceSchemeId == 0 || request.targetSchemeId == 0)
        return QStringLiteral("Choose the schemes to copy from and to.");
    if (!request.start.isValid())
        return QStringLiteral("Date start is required");
    if (request.start < today)
        return QStringLiteral("The new fees can not start before today.");
    if (request.percentHundredths < 0 || request.percentHundredths > MaxPercentHundredths)
        return QStringLiteral("Invalid percentage.");
    return QString();
}

namespace {

// The products charged by scheme (a list of IDs read once costs less than a
// look-up per fee).
std::unordered_set<int> productsChargedByScheme(fb::Transaction &transaction)
{
    std::unordered_set<int> charged;
    fb::Statement products(transaction.connection(), QStringLiteral("SELECT ID FROM PRODUCT WHERE \"TYPE\" < 50"));
    products.open(transaction);
    while (products.fetch())
        charged.insert(products.value(0).toInt());
    products.close();
    return charged;
}

// The fees of the source (sourceSchemeId, or none) and the target that
// matter on D, in one pass over the table. Fees of the target that are
// only ended need their keys and dates alone: their amounts come as NULLs,
// which cost nothing to send.
std::vector<Fee> readPlanFees(fb::Transaction &transaction, const FeeCopyRequest &request, int sourceSchemeId)
{
    // With a target fee that starts before D (one that will only be ended), the IIF sends NULL for
    // every amount column; source fees and target fees starting on or after D carry their amounts.
    fb::ParamList params{{QStringLiteral("SOURCE"), sourceSchemeId},
                         {QStringLiteral("TARGET"), request.targetSchemeId},
                         {QStringLiteral("DATE"), request.start}};
    if (request.productId != FeeCopyRequest::AllProducts)
        params.emplace_back(QStringLiteral("PRODUCT_ID"), request.productId);
    QStringList columns = QString::fromLatin1(FeeColumns).split(QStringLiteral(", "));
    for (QString &column : columns)
        if (!QStringList{QStringLiteral("ID"), QStringLiteral("PRODUCT_ID"), QStringLiteral("SCHEME_ID"),
                         QStringLiteral("DATESTART"), QStringLiteral("DATEEND")}
                 .contains(column))
            column = QStringLiteral("IIF(SCHEME_ID <> :SOURCE AND DATESTART < :DATE, NULL, %1)").arg(column);
    return readFees(transaction,
                    QStringLiteral("SELECT %1 FROM PRODUCT_PRICE\n"
                                   "WHERE SCHEME_ID IN (:SOURCE, :TARGET)\n"
                                   "AND (DATESTART = :DATE OR DATEEND IS NULL OR DATEEND >= :DATE)%2")
                        .arg(columns.join(QStringLiteral(", ")), productCondition(request, QString())),
                    params);
}

// Per product, of the fees not ended before D: the one in force on D,
// failing that the earliest later one.
void chooseSource(std::map<int, const Fee *> &sources, const Fee &fee, const QDate &d)
{
    // The reference points into the map, so a product seen for the first time gets a null entry
    // that takes this fee.
    const Fee *&chosen = sources[fee.productId];
    if (!chosen) {
        chosen = &fee;
        return;
    }
    const bool feeInForce = fee.start <= d;
    const bool chosenInForce = chosen->start <= d;
    // A fee in force on D beats one that is not. Between two in force, the later start wins;
    // between two not yet in force, the earlier start wins. With D on day 10, starts on days 5 and
    // 8 give day 8; starts on days 15 and 12 give day 12.
    if (feeInForce != chosenInForce) {
        if (feeInForce)
            chosen = &fee;
    } else if (feeInForce ? fee.start > chosen->start : fee.start < chosen->start) {
        chosen = &fee;
    }
}

// The plan from the chosen sources and the target's fees that matter on D.
FeeCopyPlan planFrom(const FeeCopyRequest &request, const QDate &today, const std::map<int, const Fee *> &sources,
                     const std::vector<const Fee *> &targets)
{
    FeeCopyPlan plan;
    plan.request = request;
    plan.today = today;
    const QDate d = request.start;
    plan.ended.reserve(targets.size());
    plan.created.reserve(sources.size());
    std::map<int, const Fee *> startingOnD;
    for (const Fee *target : targets) {
        const Fee &fee = *target;
        // Every target fee read either starts on D or runs on D, so a fee starting before D is
        // running and is ended the day before D.
        if (fee.start < d) {
            plan.ended.push_back({fee, d.addDays(-1)});
        } else if (fee.start == d) {
            startingOnD[fee.productId] = &fee;
            // A fee starting on D with no source for its product is removed; with a source it is
            // updated below.
            if (!sources.count(fee.productId))
                plan.removed.push_back(fee);
        } else if (runningOn(fee, d)) {
            plan.removed.push_back(fee);
        }
    }
    for (const auto &[productId, source] : sources) {
        WrittenFee written;
        written.productId = productId;
        written.sourceFeeId = source->id;
        written.source = source->values;
        written.after = copiedValues(*source, request);
        if (const auto found = startingOnD.find(productId); found != startingOnD.end()) {
            written.before = *found->second;
            written.id = found->second->id;
            plan.updated.push_back(written);
        } else {
            plan.created.push_back(written);
        }
    }
    const auto byProductThenStart = [](const Fee &a, const Fee &b) {
        return std::tie(a.productId, a.start) < std::tie(b.productId, b.start);
    };
    // Sorting by product and then start gives the end and remove steps a set order whatever order
    // the rows were read in.
    std::sort(plan.ended.begin(), plan.ended.end(),
              [&](const EndedFee &a, const EndedFee &b) { return byProductThenStart(a.before, b.before); });
    std::sort(plan.removed.begin(), plan.removed.end(), byProductThenStart);
    return plan;
}

} // namespace

FeeCopyPlan planFeeCopy(fb::Transaction &transaction, const FeeCopyRequest &request, const QDate &today)
{
    if (const QString refusal = refusalOf(request, today); !refusal.isEmpty())
        throw FeeCopyError(refusal.toStdString());

    // The same TYPE < 50 rule the bulk insert uses, so both paths choose from the same products.
    const std::unordered_set<int> chargedByScheme = productsChargedByScheme(transaction);
    const std::vector<Fee> fees = readPlanFees(transaction, request, request.sourceSchemeId);
    std::map<int, const Fee *> sources;
    std::vector<const Fee *> targets;
    targets.reserve(fees.size());
    for (const Fee &fee : fees) {
        if (fee.schemeId == request.targetSchemeId)
            targets.push_back(&fee);
        // When source and target are the same scheme, a fee can be both a target and a source.
        if (fee.schemeId == request.sourceSchemeId && runningOn(fee, request.start) && chargedByScheme.count(fee.productId))
            chooseSource(sources, fee, request.start);
    }
    return planFrom(request, today, sources, targets);
}

QString importRefusalOf(const FeeCopyRequest &request, const QDate &today)
{
    if (request.targetSchemeId == 0)
        return QStringLiteral("Choose the scheme to import the fees onto.");
    // Reuses refusalOf with the source set to the target and 100 percent, so only the target, date
    // and schemes checks can refuse.
    FeeCopyRequest asCopy = request;
    asCopy.sourceSchemeId = request.targetSchemeId;
    asCopy.percentHundredths = 10000;
    return refusalOf(asCopy, today);
}

FeeCopyPlan planFeeScale(fb::Transaction &transaction, const FeeCopyRequest &given, const std::vector<Fee> &scale,
                         const QDate &today)
{
    if (const QString refusal = importRefusalOf(given, today); !refusal.isEmpty())
        throw FeeCopyError(refusal.toStdString());
    // The request is normalised: no source scheme, all products, 100 percent, and "?" for an empty
    // file name.
    FeeCopyRequest request = given;
    request.sourceSchemeId = 0;
    request.productId = FeeCopyRequest::AllProducts;
    request.percentHundredths = 10000;
    if (request.sourceFile.isEmpty())
        request.sourceFile = QStringLiteral("?");

    const std::unordered_set<int> chargedByScheme = productsChargedByScheme(transaction);
    // No scheme has a negative ID: the target's fees alone.
    const std::vector<Fee> fees = readPlanFees(transaction, request, -1);
    std::vector<const Fee *> targets;
    targets.reserve(fees.size());
    for (const Fee &fee : fees)
        targets.push_back(&fee);
    std::map<int, const Fee *> sources;
    for (const Fee &fee : scale)
        if (runningOn(fee, request.start) && chargedByScheme.count(fee.productId))
            chooseSource(sources, fee, request.start);
    FeeCopyPlan plan = planFrom(request, today, sources, targets);
    // A file's fee has no ID to name.
    for (WrittenFee &w : plan.created)
        w.sourceFeeId = 0;
    for (WrittenFee &w : plan.updated)
        w.sourceFeeId = 0;
    return plan;
}

void applyFeeCopy(fb::Transaction &transaction, FeeCopyPlan &plan)
{
    // A transaction is started here only when none runs, and then rolled back on failure; on
    // success it is left running for the caller to commit.
    const bool startedHere = !transaction.isActive();
    if (startedHere)
        transaction.start();
    // After a failure the plan's IDs name rows that were taken back, so they are cleared.
    const auto forgetIds = [&plan] {
        plan.createdInBulk = false;
        plan.batchId = 0;
        for (WrittenFee &w : plan.created)
            w.id = 0;
    };
    try {
        // When an exception leaves the try block, this savepoint's destructor takes back
        // everything the copy wrote and keeps earlier work of a running transaction.
        fb::Savepoint unit(transaction, QStringLiteral("FEE_COPY"));
        plan.batchId = transaction.connection()
                           .scalar(QStringLiteral("SELECT GEN_ID(FEE_BATCH, 1) FROM RDB$DATABASE"), {}, &transaction)
                           .toInt();
        recordBefore(transaction, plan);
        // The new fees first, while the sources (which a copy onto the same
        // scheme changes) are still as the plan read them.
        plan.createdInBulk = createInBulk(transaction, plan);
        std::vector<WriteStep> writes;
        if (!plan.createdInBulk && !plan.created.empty()) {
            // IDs in one step: a generator hands out a range as readily as one value.
            const qint64 last = transaction.connection()
                                    .scalar(QStringLiteral("SELECT GEN_ID(PRODUCT_PRICE, %1) FROM RDB$DATABASE")
                                                .arg(plan.created.size()),
                                            {}, &transaction)
                                    .toLongLong();
            // For example, 5 created fees with the generator returning 105 get the IDs 101 to 105.
            qint64 id = last - static_cast<qint64>(plan.created.size()) + 1;
            for (WrittenFee &w : plan.created) {
                w.id = static_cast<int>(id++);
                writes.push_back({1, &w});
            }
        }
        for (const WrittenFee &w : plan.updated)
            writes.push_back({2, &w});
        runWriteSteps(transaction, plan, writes);

        runRemoveSteps(transaction, plan.removed);
        // The ending pass touches only fees starting before D, so the creates and updates of fees
        // starting on D do not disturb its checksums.
        endInOnePass(transaction, plan);
        recordAfter(transaction, plan);
        recordBatch(transaction, plan);
        unit.release();
    } catch (const fb::Error &e) {
        forgetIds();
        if (startedHere && transaction.isActive())
            transaction.rollback();
        // A lock conflict gets its own message; every other database error is reported with the
        // server's text.
        if (e.isLockConflict())
            throw FeeCopyError(lockedMessage().toStdString());
        throw FeeCopyError(
            QStringLiteral("Unable to copy the fees: %1").arg(QString::fromStdString(e.what())).toStdString());
    } catch (...) {
        forgetIds();
        if (startedHere && transaction.isActive())
            transaction.rollback();
        throw;
    }
}

std::vector<FeeBatch> listFeeBatches(fb::Transaction &transaction, int limit)
{
    return readBatches(transaction, limit, 0);
}

QString undoRefusal(fb::Transaction &transaction, int batchId)
{
    const std::optional<FeeBatch> batch = readBatch(transaction, batchId);
    if (!batch)
        return QStringLiteral("There is no fee copy %1.").arg(batchId);
    if (batch->isUndone())
        return QStringLiteral("The fee copy %1 was already undone by %2 on %3.")
            .arg(batchId)
            .arg(batch->undoneBy, batch->undone.toString(QStringLiteral("dd/MM/yyyy HH:mm")));

    const fb::ParamList b{{QStringLiteral("B"), batchId}};
    // Runs a query and gives the first row's two integer columns, or nothing when it returns no
    // row.
    const auto first = [&](const QString &sql, const fb::ParamList &params) -> std::optional<std::pair<int, int>> {
        fb::Statement statement(transaction.connection(), sql);
        statement.setParams(params);
        statement.open(transaction);
        std::optional<std::pair<int, int>> found;
        if (statement.fetch())
            found = std::make_pair(statement.value(0).toInt(), statement.value(1).toInt());
        statement.close();
        return found;
    };
    const QString since = QStringLiteral(" since the copy. Nothing was undone.");

    // Every fee as the copy left it must still be so.
    if (const auto changed = first(QStringLiteral("SELECT FIRST 1 R.FEE_ID, R.PRODUCT_ID FROM FEE_BATCH_ROW R\n"
                                                  "LEFT JOIN PRODUCT_PRICE P ON P.ID = R.FEE_ID\n"
                                                  "WHERE R.BATCH_ID = :B AND R.STATE = 1 AND (P.ID IS NULL OR %1)\n"
                                                  "ORDER BY R.PRODUCT_ID, R.FEE_ID")
                                       .arg(differsFromRecord()),
                                   b))
        return QStringLiteral("The fee %1 of product %2 has been changed or deleted").arg(changed->first).arg(changed->second)
               + since;

    // No fee may have come in where the copy worked: in the place of a fee
    // it removed, or among the fees it governs.
    if (const auto taken = first(QStringLiteral("SELECT FIRST 1 P.ID, P.PRODUCT_ID FROM FEE_BATCH_ROW R\n"
                                                "JOIN PRODUCT_PRICE P ON P.ID = R.FEE_ID OR (P.PRODUCT_ID = R.PRODUCT_ID\n"
                                                "  AND P.SCHEME_ID = R.SCHEME_ID AND P.DATESTART = R.DATESTART)\n"
                                                "WHERE R.BATCH_ID = :B AND R.STATE = 0 AND NOT EXISTS (SELECT 1 FROM "
                                                "FEE_BATCH_ROW A\n"
                                                "  WHERE A.BATCH_ID = R.BATCH_ID AND A.STATE = 1 AND A.FEE_ID = P.ID)"),
                                 b))
        return QStringLiteral("The fee %1 of product %2 has been added").arg(taken->first).arg(taken->second) + since;
    fb::ParamList governed = governedParams(batch->request);
    governed.emplace_back(QStringLiteral("B"), batchId);
    // Any fee now governed by the copy's scheme, date and product that is not a state 1 record was
    // added since the copy.
    if (const auto added = first(QStringLiteral("SELECT FIRST 1 P.ID, P.PRODUCT_ID FROM PRODUCT_PRICE P WHERE %1\n"
                                                "AND NOT EXISTS (SELECT 1 FROM FEE_BATCH_ROW A WHERE A.BATCH_ID = :B "
                                                "AND A.STATE = 1 AND A.FEE_ID = P.ID)")
                                     .arg(governedFees(QStringLiteral("P."),
                                                       batch->request.productId != FeeCopyRequest::AllProducts)),
                                 governed))
        return QStringLiteral("The fee %1 of product %2 has been added").arg(added->first).arg(added->second) + since;
    return QString();
}

void undoFeeCopy(fb::Transaction &transaction, int batchId, const QString &userName)
{
    const bool startedHere = !transaction.isActive();
    if (startedHere)
        transaction.start();
    try {
        fb::Savepoint unit(transaction, QStringLiteral("FEE_COPY_UNDO"));
        // Claim the record first: two users undoing the same copy meet here.
        fb::Statement claim(transaction.connection(),
                            QStringLiteral("UPDATE FEE_BATCH SET UNDONE = LOCALTIMESTAMP, UNDONE_BY = %1 "
                                           "WHERE ID = :B AND UNDONE IS NULL").arg(WhoParam));
        claim.setParams({{QStringLiteral("U"), userName}, {QStringLiteral("B"), batchId}});
        const QString refusal = undoRefusal(transaction, batchId);
        if (!refusal.isEmpty())
            throw FeeCopyError(refusal.toStdString());
        claim.execute(transaction);

        // The fees as the copy left them go, each only when still exactly so
        // (a change committed since the check counts short), then the fees
        // as they were come back with their IDs.
        QStringList same;
        for (const QString &column : storedColumns())
            same << QStringLiteral("%1 IS NOT DISTINCT FROM :C_%1").arg(column);
        QStringList into;
        for (const QString &column : storedColumns())
            into << QStringLiteral(":C_") + column;
        // For each state 1 record, the block deletes the fee only when every column still equals
        // the record. EXPECTED counts the records and DONE the deletions, so any difference means
        // a fee changed in between.
        fb::Statement remove(
            transaction.connection(),
            QStringLiteral("EXECUTE BLOCK (B INTEGER = ?)\nRETURNS (EXPECTED INTEGER, DONE INTEGER)\nAS\n"
                           "DECLARE FEE_ID INTEGER;\n%1\nBEGIN\n  EXPECTED = 0; DONE = 0;\n"
                           "  FOR SELECT FEE_ID, %2 FROM FEE_BATCH_ROW WHERE BATCH_ID = :B AND STATE = 1\n"
                           "    INTO :FEE_ID, %3 DO BEGIN\n"
                           "    EXPECTED = EXPECTED + 1;\n"
                           "    DELETE FROM PRODUCT_PRICE WHERE ID = :FEE_ID AND %4;\n"
                           "    DONE = DONE + ROW_COUNT;\n"
                           "  END\n  SUSPEND;\nEND")
                .arg([] {
                    QStringList declarations;
                    for (const QString &column : storedColumns()) {
                        // DATE columns are DATE, PRICE columns DOUBLE PRECISION, PRODUCT_ID
                        // INTEGER, and every other stored column SMALLINT.
                        const QString type = column.startsWith(QLatin1String("DATE")) ? QStringLiteral("DATE")
                                             : column.startsWith(QLatin1String("PRICE"))
                                                 ? QStringLiteral("DOUBLE PRECISION")
                                             : column == QLatin1String("PRODUCT_ID") ? QStringLiteral("INTEGER")
                                                                                     : QStringLiteral("SMALLINT");
                        declarations << QStringLiteral("DECLARE C_%1 %2;").arg(column, type);
                    }
                    return declarations.join(QLatin1Char('\n'));
                }(),
                     prefixed(QString()), into.join(QStringLiteral(", ")), same.join(QStringLiteral(" AND "))));
        remove.setParam(0, batchId);
        remove.open(transaction);
        const bool fetched = remove.fetch();
        const int expected = fetched ? remove.value(0).toInt() : -1;
        const int done = fetched ? remove.value(1).toInt() : 0;
        remove.close();
        // The error leaves the savepoint pending, so its destructor takes back the claim and the
        // deletions.
        if (expected != done)
            throw FeeCopyError("A fee of the copy was changed by another user just now. Nothing was undone.");

        // The state 0 rows come back with their own IDs: ended, updated and removed fees return as
        // they were, while created fees stay deleted.
        fb::Statement restore(transaction.connection(),
                              QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, %1)\n"
                                             "SELECT FEE_ID, %1 FROM FEE_BATCH_ROW WHERE BATCH_ID = :B AND STATE = 0")
                                  .arg(prefixed(QString())));
        restore.setParams({{QStringLiteral("B"), batchId}});
        restore.execute(transaction);
        unit.release();
    } catch (const fb::Error &e) {
        // A transaction started by undoFeeCopy is rolled back here; one begun by the caller keeps
        // its earlier work, the savepoint having undone this one.
        if (startedHere && transaction.isActive())
            transaction.rollback();
        if (e.isLockConflict())
            throw FeeCopyError("A fee of the copy is being edited by another user. Nothing was undone; please try "
                               "again when they have finished.");
        throw FeeCopyError(
            QStringLiteral("Unable to undo the copy: %1").arg(QString::fromStdString(e.what())).toStdString());
    } catch (...) {
        if (startedHere && transaction.isActive())
            transaction.rollback();
        throw;
    }
}

} // namespace fees

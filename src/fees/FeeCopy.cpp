#include "FeeCopy.h"

#include "fbclient/Connection.h"
#include "fbclient/Error.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <tuple>

namespace fees {

namespace {

// The columns of a fee as the copy reads them, in this order.
const char *const FeeColumns = "ID, PRODUCT_ID, SCHEME_ID, DATESTART, DATEEND, PRICE, "
                               "PRICE_1, PRICE_2, PRICE_3, PRICE_4, PRICE_5, PRICE_6, "
                               "ALLOW_1, ALLOW_2, ALLOW_3, ALLOW_4, ALLOW_5, ALLOW_6, "
                               "RANGE_1, RANGE_2, RANGE_3, RANGE_4, RANGE_5, RANGE_6, "
                               "PRICE_MAXIMUM, PRICE_JAW, PRICE_SEXTANT, PRICE_SUPPLEMENT, URGENT, SDR";

std::optional<double> optionalDouble(const QVariant &v)
{
    return v.isNull() ? std::nullopt : std::optional<double>(v.toDouble());
}

std::optional<int> optionalInt(const QVariant &v)
{
    return v.isNull() ? std::nullopt : std::optional<int>(v.toInt());
}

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
    if (!source)
        return 0;
    const auto amount = Money::fromDouble(*source);
    const auto result = amount ? scaled(*amount, static_cast<int>(request.percentHundredths)) : std::nullopt;
    if (!result)
        throw FeeCopyError(QStringLiteral("The amount %1 of product %2 is too large to copy.")
                               .arg(QString::number(*source, 'g', 17))
                               .arg(productId)
                               .toStdString());
    return result->toDouble();
}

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

bool runningOn(const Fee &fee, const QDate &day)
{
    return fee.end.isNull() || fee.end >= day;
}

QString productCondition(const FeeCopyRequest &request, const QString &alias)
{
    return request.productId == FeeCopyRequest::AllProducts
               ? QString()
               : QStringLiteral(" AND %1PRODUCT_ID = :PRODUCT_ID").arg(alias);
}

// The statements that apply a plan. Each runs a fixed number of steps per
// execution, so that it is prepared once and run with new values until the
// plan is done: one round trip per batch rather than per fee, and no SQL
// text built from values. Each returns how many rows its steps changed;
// a step whose row is no longer as the plan read it changes none.
//
// End and remove steps: OP (1 end, 2 remove), ID, the fee's start and end
// as read, and the new end.
constexpr int EndBatch = 200;
// Write steps: OP (1 create, 2 update in place), ID, PRODUCT_ID and the
// written values.
constexpr int WriteBatch = 48;

const char *const WriteColumns[] = {"PRICE",   "PRICE_1", "PRICE_2", "PRICE_3", "PRICE_4", "PRICE_5", "PRICE_6",
                                    "ALLOW_1", "ALLOW_2", "ALLOW_3", "ALLOW_4", "ALLOW_5", "ALLOW_6", "RANGE_1",
                                    "RANGE_2", "RANGE_3", "RANGE_4", "RANGE_5", "RANGE_6", "PRICE_MAXIMUM",
                                    "PRICE_JAW", "PRICE_SEXTANT", "PRICE_SUPPLEMENT"};
constexpr int WriteValueCount = 23;

bool isSmallintColumn(int i)
{
    return i >= 7 && i < 19;
}

QString endStatement()
{
    QStringList params;
    QStringList calls;
    for (int i = 0; i < EndBatch; ++i) {
        params << QStringLiteral("O%1 SMALLINT = ?, I%1 INTEGER = ?, S%1 DATE = ?, E%1 DATE = ?, N%1 DATE = ?").arg(i);
        calls << QStringLiteral("  EXECUTE PROCEDURE STEP(:O%1, :I%1, :S%1, :E%1, :N%1) RETURNING_VALUES :C; DONE = DONE + C;")
                     .arg(i);
    }
    return QStringLiteral("EXECUTE BLOCK (%1)\nRETURNS (DONE INTEGER)\nAS\nDECLARE C INTEGER;\n"
                          "DECLARE PROCEDURE STEP (OP SMALLINT, FEE_ID INTEGER, OLD_START DATE, OLD_END DATE, NEW_END DATE)\n"
                          "RETURNS (CHANGED INTEGER)\nAS\nBEGIN\n"
                          "  CHANGED = 0;\n"
                          "  IF (OP = 1) THEN\n"
                          "    UPDATE PRODUCT_PRICE SET DATEEND = :NEW_END WHERE ID = :FEE_ID AND DATESTART = :OLD_START\n"
                          "      AND DATEEND IS NOT DISTINCT FROM :OLD_END;\n"
                          "  ELSE IF (OP = 2) THEN\n"
                          "    DELETE FROM PRODUCT_PRICE WHERE ID = :FEE_ID AND DATESTART = :OLD_START\n"
                          "      AND DATEEND IS NOT DISTINCT FROM :OLD_END;\n"
                          "  IF (OP > 0) THEN CHANGED = ROW_COUNT;\n"
                          "END\n"
                          "BEGIN\n  DONE = 0;\n%2\n  SUSPEND;\nEND")
        .arg(params.join(QStringLiteral(",\n")), calls.join(QLatin1Char('\n')));
}

QString writeStatement()
{
    QStringList params{QStringLiteral("T SMALLINT = ?"), QStringLiteral("D DATE = ?")};
    QStringList calls;
    QStringList stepParams{QStringLiteral("OP SMALLINT"), QStringLiteral("FEE_ID INTEGER"),
                           QStringLiteral("PID INTEGER")};
    QStringList columns, values, assignments;
    for (int v = 0; v < WriteValueCount; ++v) {
        const QString type = isSmallintColumn(v) ? QStringLiteral("SMALLINT") : QStringLiteral("DOUBLE PRECISION");
        stepParams << QStringLiteral("V%1 %2").arg(v).arg(type);
        columns << QLatin1String(WriteColumns[v]);
        values << QStringLiteral(":V%1").arg(v);
        assignments << QStringLiteral("%1 = :V%2").arg(QLatin1String(WriteColumns[v])).arg(v);
    }
    for (int i = 0; i < WriteBatch; ++i) {
        QStringList slot{QStringLiteral("O%1 SMALLINT = ?").arg(i), QStringLiteral("I%1 INTEGER = ?").arg(i),
                         QStringLiteral("P%1 INTEGER = ?").arg(i)};
        QStringList args{QStringLiteral(":O%1").arg(i), QStringLiteral(":I%1").arg(i), QStringLiteral(":P%1").arg(i)};
        for (int v = 0; v < WriteValueCount; ++v) {
            slot << QStringLiteral("V%1_%2 %3 = ?")
                        .arg(i)
                        .arg(v)
                        .arg(isSmallintColumn(v) ? QStringLiteral("SMALLINT") : QStringLiteral("DOUBLE PRECISION"));
            args << QStringLiteral(":V%1_%2").arg(i).arg(v);
        }
        params << slot.join(QStringLiteral(", "));
        calls << QStringLiteral("  EXECUTE PROCEDURE STEP(:T, :D, %1) RETURNING_VALUES :C; DONE = DONE + C;")
                     .arg(args.join(QStringLiteral(", ")));
    }
    return QStringLiteral("EXECUTE BLOCK (%1)\nRETURNS (DONE INTEGER)\nAS\nDECLARE C INTEGER;\n"
                          "DECLARE PROCEDURE STEP (T SMALLINT, D DATE, %2)\n"
                          "RETURNS (CHANGED INTEGER)\nAS\nBEGIN\n"
                          "  CHANGED = 0;\n"
                          "  IF (OP = 1) THEN\n"
                          "    INSERT INTO PRODUCT_PRICE (ID, DATESTART, DATEEND, PRODUCT_ID, SCHEME_ID, %3)\n"
                          "      VALUES (:FEE_ID, :D, NULL, :PID, :T, %4);\n"
                          "  ELSE IF (OP = 2) THEN\n"
                          "    UPDATE PRODUCT_PRICE SET DATEEND = NULL, %5\n"
                          "      WHERE ID = :FEE_ID AND SCHEME_ID = :T AND PRODUCT_ID = :PID AND DATESTART = :D;\n"
                          "  IF (OP > 0) THEN CHANGED = ROW_COUNT;\n"
                          "END\n"
                          "BEGIN\n  DONE = 0;\n%6\n  SUSPEND;\nEND")
        .arg(params.join(QStringLiteral(",\n")), stepParams.join(QStringLiteral(", ")),
             columns.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")),
             assignments.join(QStringLiteral(", ")), calls.join(QLatin1Char('\n')));
}

int runBatch(fb::Statement &statement, fb::Transaction &transaction)
{
    statement.open(transaction);
    const int done = statement.fetch() ? statement.value(0).toInt() : 0;
    statement.close();
    return done;
}

struct EndStep
{
    int op;
    const Fee *fee;
    QDate newEnd;
};

void runEndSteps(fb::Transaction &transaction, const std::vector<EndStep> &steps)
{
    if (steps.empty())
        return;
    fb::Statement statement(transaction.connection(), endStatement());
    for (size_t first = 0; first < steps.size(); first += EndBatch) {
        statement.clearParams();
        int position = 0;
        int expected = 0;
        for (size_t i = first; i < first + EndBatch; ++i) {
            if (i < steps.size()) {
                const EndStep &step = steps[i];
                statement.setParam(position++, step.op);
                statement.setParam(position++, step.fee->id);
                statement.setParam(position++, step.fee->start);
                statement.setParam(position++, step.fee->end.isNull() ? QVariant() : QVariant(step.fee->end));
                statement.setParam(position++, step.newEnd.isNull() ? QVariant() : QVariant(step.newEnd));
                ++expected;
            } else {
                statement.setParam(position++, 0);
                for (int k = 0; k < 4; ++k)
                    statement.setParam(position++, QVariant());
            }
        }
        if (runBatch(statement, transaction) != expected)
            throw FeeCopyError("The fees of the target scheme were changed by another user while the copy was "
                               "prepared. Nothing was copied; please try again.");
    }
}

void runWriteSteps(fb::Transaction &transaction, const FeeCopyPlan &plan, const std::vector<const WrittenFee *> &steps,
                   const std::vector<int> &ops)
{
    if (steps.empty())
        return;
    fb::Statement statement(transaction.connection(), writeStatement());
    for (size_t first = 0; first < steps.size(); first += WriteBatch) {
        statement.clearParams();
        int position = 0;
        statement.setParam(position++, plan.request.targetSchemeId);
        statement.setParam(position++, plan.request.start);
        int expected = 0;
        for (size_t i = first; i < first + WriteBatch; ++i) {
            if (i >= steps.size()) {
                statement.setParam(position++, 0);
                for (int k = 0; k < 2 + WriteValueCount; ++k)
                    statement.setParam(position++, QVariant());
                continue;
            }
            const WrittenFee &w = *steps[i];
            const FeeValues &v = w.after;
            statement.setParam(position++, ops[i]);
            statement.setParam(position++, w.id);
            statement.setParam(position++, w.productId);
            statement.setParam(position++, v.price.value_or(0));
            for (int k = 0; k < 6; ++k)
                statement.setParam(position++, v.prices[k].value_or(0));
            for (int k = 0; k < 6; ++k)
                statement.setParam(position++, v.allow[k].value_or(0));
            for (int k = 0; k < 6; ++k)
                statement.setParam(position++, v.range[k].value_or(0));
            statement.setParam(position++, v.priceMaximum.value_or(0));
            statement.setParam(position++, v.priceJaw.value_or(0));
            statement.setParam(position++, v.priceSextant.value_or(0));
            statement.setParam(position++, v.priceSupplement.value_or(0));
            ++expected;
        }
        if (runBatch(statement, transaction) != expected)
            throw FeeCopyError("The fees of the target scheme were changed by another user while the copy was "
                               "prepared. Nothing was copied; please try again.");
    }
}

QString lockedMessage()
{
    return QStringLiteral("A fee of the target scheme is being edited by another user. Nothing was copied; "
                          "please try again when they have finished.");
}

} // namespace

QString refusalOf(const FeeCopyRequest &request, const QDate &today)
{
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

FeeCopyPlan planFeeCopy(fb::Transaction &transaction, const FeeCopyRequest &request, const QDate &today)
{
    if (const QString refusal = refusalOf(request, today); !refusal.isEmpty())
        throw FeeCopyError(refusal.toStdString());

    FeeCopyPlan plan;
    plan.request = request;
    plan.today = today;
    const QDate d = request.start;

    fb::ParamList params{{QStringLiteral("SCHEME_ID"), request.sourceSchemeId}, {QStringLiteral("DATE"), d}};
    if (request.productId != FeeCopyRequest::AllProducts)
        params.emplace_back(QStringLiteral("PRODUCT_ID"), request.productId);

    // Sources: fees not ended before D, of products charged by scheme.
    QString columns = QString::fromLatin1(FeeColumns);
    columns.replace(QStringLiteral(", "), QStringLiteral(", PP."));
    const std::vector<Fee> candidates = readFees(
        transaction,
        QStringLiteral("SELECT PP.%1 FROM PRODUCT_PRICE PP JOIN PRODUCT P ON P.ID = PP.PRODUCT_ID\n"
                       "WHERE PP.SCHEME_ID = :SCHEME_ID AND P.\"TYPE\" < 50\n"
                       "AND (PP.DATEEND IS NULL OR PP.DATEEND >= :DATE)%2")
            .arg(columns, productCondition(request, QStringLiteral("PP."))),
        params);
    // Per product: the one in force on D, failing that the earliest later.
    std::map<int, const Fee *> sources;
    for (const Fee &fee : candidates) {
        const Fee *&chosen = sources[fee.productId];
        if (!chosen) {
            chosen = &fee;
            continue;
        }
        const bool feeInForce = fee.start <= d;
        const bool chosenInForce = chosen->start <= d;
        if (feeInForce != chosenInForce) {
            if (feeInForce)
                chosen = &fee;
        } else if (feeInForce ? fee.start > chosen->start : fee.start < chosen->start) {
            chosen = &fee;
        }
    }

    params[0].second = request.targetSchemeId;
    const std::vector<Fee> targets = readFees(
        transaction,
        QStringLiteral("SELECT %1 FROM PRODUCT_PRICE\n"
                       "WHERE SCHEME_ID = :SCHEME_ID AND (DATESTART = :DATE OR DATEEND IS NULL OR DATEEND >= :DATE)%2")
            .arg(QString::fromLatin1(FeeColumns), productCondition(request, QString())),
        params);

    std::map<int, const Fee *> startingOnD;
    for (const Fee &fee : targets) {
        if (fee.start < d) {
            plan.ended.push_back({fee, d.addDays(-1)});
        } else if (fee.start == d) {
            startingOnD[fee.productId] = &fee;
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
    std::sort(plan.ended.begin(), plan.ended.end(),
              [&](const EndedFee &a, const EndedFee &b) { return byProductThenStart(a.before, b.before); });
    std::sort(plan.removed.begin(), plan.removed.end(), byProductThenStart);
    return plan;
}

void applyFeeCopy(fb::Transaction &transaction, FeeCopyPlan &plan)
{
    const bool startedHere = !transaction.isActive();
    if (startedHere)
        transaction.start();
    try {
        fb::Savepoint unit(transaction, QStringLiteral("FEE_COPY"));
        // Removed fees first: a removed fee may start on D.
        std::vector<EndStep> endSteps;
        endSteps.reserve(plan.removed.size() + plan.ended.size());
        for (const Fee &fee : plan.removed)
            endSteps.push_back({2, &fee, QDate()});
        for (const EndedFee &e : plan.ended)
            endSteps.push_back({1, &e.before, e.newEnd});
        runEndSteps(transaction, endSteps);

        // New IDs for the created fees in one step: a generator hands out a
        // range as readily as one value.
        if (!plan.created.empty()) {
            fb::Statement generator(transaction.connection(),
                                    QStringLiteral("SELECT GEN_ID(PRODUCT_PRICE, %1) FROM RDB$DATABASE")
                                        .arg(plan.created.size()));
            generator.open(transaction);
            generator.fetch();
            const qint64 last = generator.value(0).toLongLong();
            generator.close();
            qint64 id = last - static_cast<qint64>(plan.created.size()) + 1;
            for (WrittenFee &w : plan.created)
                w.id = static_cast<int>(id++);
        }
        std::vector<const WrittenFee *> writes;
        std::vector<int> ops;
        for (const WrittenFee &w : plan.updated) {
            writes.push_back(&w);
            ops.push_back(2);
        }
        for (const WrittenFee &w : plan.created) {
            writes.push_back(&w);
            ops.push_back(1);
        }
        runWriteSteps(transaction, plan, writes, ops);
        unit.release();
    } catch (const fb::Error &e) {
        for (WrittenFee &w : plan.created)
            w.id = 0;
        if (startedHere && transaction.isActive())
            transaction.rollback();
        if (e.isLockConflict())
            throw FeeCopyError(lockedMessage().toStdString());
        throw FeeCopyError(QStringLiteral("Unable to copy the fees: %1").arg(QString::fromStdString(e.what())).toStdString());
    } catch (...) {
        for (WrittenFee &w : plan.created)
            w.id = 0;
        if (startedHere && transaction.isActive())
            transaction.rollback();
        throw;
    }
}

QString summaryOf(const FeeCopyPlan &plan)
{
    return QStringLiteral("Fees ended: %1, updated: %2, created: %3, removed: %4.")
        .arg(plan.ended.size())
        .arg(plan.updated.size())
        .arg(plan.created.size())
        .arg(plan.removed.size());
}

} // namespace fees

/*
 * Rules for procedure stages and their items that need no window: how stages and items are shown,
 * checking a typed NHS code, and numbering stages. Stages are reached by record number on the
 * stage query. numberInOrder walks a list of record numbers and writes VISIT 1, 2, 3 …, posting
 * only the rows whose VISIT differs. RenumberStages and MoveStage build that list, and MoveStage
 * wraps its writes in a savepoint. Both leave the cursor back on the stage that was current.
 */
#include "ProductProcedureRules.h"

#include "codes/NhsCodes.h"
#include "dataset/Field.h"
#include "dataset/Query.h"
#include "fbclient/Transaction.h"

#include <numeric>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace procedure {

namespace {

const QString Visit = QStringLiteral("VISIT");
const QString Id = QStringLiteral("ID");

// Savepoint names are unique in the process.
int moveCounter = 0;

// Gives the ID as a code only when it is non-null, converts to an integer and passes IsNhsCode.
// For example, 12 gives 12, while 10050 gives nothing.
std::optional<qint64> nhsCode(const QVariant &productId)
{
    bool ok = false;
    const qint64 id = productId.toLongLong(&ok);
    if (productId.isNull() || !ok || !IsNhsCode(id))
        return std::nullopt;
    return id;
}

QString text(const QVariant &value)
{
    // A null becomes an empty string rather than whatever QVariant's conversion gives.
    return value.isNull() ? QString() : value.toString();
}

// Gives the stages, in the order `order` lists their record numbers, the
// VISIT of their place (1 for the first); writes only those that differ.
void numberInOrder(dataset::Query &stages, const std::vector<int> &order)
{
    // For example, order {0, 2, 1} gives record 0 VISIT 1, record 2 VISIT 2 and record 1 VISIT 3.
    for (size_t place = 0; place < order.size(); ++place) {
        stages.setRecNo(order[place]);
        const int visit = static_cast<int>(place) + 1;
        dataset::Field &field = stages.field(Visit);
        // A row that already has the right number is not put into edit, so no write happens for
        // it.
        if (!field.isNull() && field.asInteger() == visit)
            continue;
        stages.edit();
        try {
            field.setValue(visit);
            stages.post();
        } catch (...) {
            // Returns the query to browse mode before the exception leaves, so the caller sees no
            // pending edit.
            stages.cancel();
            throw;
        }
    }
}

} // namespace

bool IsNhsCode(qint64 productId)
{
    return productId <= LastNhsCode;
}

QString StageText(const QVariant &visit)
{
    return visit.isNull() ? QString() : QStringLiteral("Stage ") + visit.toString();
}

QString StageCaption(const QVariant &visit)
{
    return QStringLiteral("Stage ") + text(visit) + QStringLiteral(" Properties");
}

QString ItemText(const QVariant &productId, const QVariant &item)
{
    if (const auto code = nhsCode(productId))
        return QString::asprintf("%04lld", *code);
    return text(item);
}

QString ItemDescription(const QVariant &productId, const QVariant &description)
{
    if (const auto code = nhsCode(productId))
        return codes::NhsCaption(static_cast<int>(*code));
    return text(description);
}

int NhsCodeFromText(const QString &text)
{
    bool ok = false;
    int code = text.toInt(&ok);
    // Text that is not a number becomes -1, so it fails the range check below. "12a" and "0" both
    // throw.
    if (!ok)
        code = -1;
    if (code < 1 || code > LastNhsCode)
        throw std::runtime_error("Invalid code");
    return code;
}

int NextVisit(dataset::Query &stages)
{
    stages.last();
    // For example, with the last VISIT at 3 this returns 4, and an empty list gives 1.
    return stages.hasCurrentRecord() ? stages.field(Visit).asInteger() + 1 : 1;
}

void RenumberStages(dataset::Query &stages)
{
    // The ID is saved first, because numberInOrder moves the cursor over every row.
    const QVariant current = stages.hasCurrentRecord() ? stages.field(Id).value() : QVariant();
    std::vector<int> order(static_cast<size_t>(stages.recordCount()));
    // Record numbers 0 to n-1 in order, so the list's present order becomes 1 to n.
    std::iota(order.begin(), order.end(), 0);
    numberInOrder(stages, order);
    if (!current.isNull())
        stages.locate(Id, current);
}

bool CanMoveStage(const dataset::Query &stages, int step)
{
    // No move while there is no row or while a row is being edited.
    if (!stages.hasCurrentRecord() || stages.isEditing())
        return false;
    const int to = stages.recNo() + step;
    // For example, recNo 0 with step -1 gives -1, so this returns false.
    return to >= 0 && to < stages.recordCount();
}

void MoveStage(dataset::Query &stages, int step)
{
    if (!CanMoveStage(stages, step))
        return;
    const QVariant moved = stages.field(Id).value();
    std::vector<int> order(static_cast<size_t>(stages.recordCount()));
    std::iota(order.begin(), order.end(), 0);
    // For example, with the current row at 1 and step +1, order becomes {0, 2, 1}, so the two rows
    // exchange VISIT 2 and 3.
    std::swap(order[static_cast<size_t>(stages.recNo())], order[static_cast<size_t>(stages.recNo() + step)]);
    // Both stages or neither.
    fb::Savepoint unit(stages.updateTransaction(), QStringLiteral("STAGE_MOVE_%1").arg(++moveCounter));
    try {
        numberInOrder(stages, order);
        unit.release();
    } catch (...) {
        // Undoes a half-done swap, reads the list back and puts the cursor on the moved stage
        // again before rethrowing.
        unit.rollback();
        stages.refresh();
        stages.locate(Id, moved);
        throw;
    }
    stages.refresh(); // in VISIT order again
    stages.locate(Id, moved);
}

} // namespace procedure

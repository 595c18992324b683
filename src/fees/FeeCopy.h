#pragma once

#include "Money.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <stdexcept>
#include <vector>

namespace fb {
class Transaction;
}

// Copying a scheme's fee scale (or one product's fees) onto a scheme from a
// start date D with the amounts scaled by a percentage.
//
// The copy is worked out first, as a plan of exactly what it will change,
// and then applied as one unit. The plan is a plain value: it can be shown,
// counted and kept.
//
// The rules, per product of the copy's scope:
//  - the source fee is the source scheme's fee in force on D (the latest one
//    starting on or before D that has not ended before D), failing that the
//    earliest one starting after D; products of TYPE 50 and above (and fees
//    whose product is missing) are never copied;
//  - a target fee that starts before D and is still running on D ends on
//    D - 1 (end dates only ever shorten);
//  - a target fee starting on D is updated in place (keeping its ID, URGENT
//    and SDR) when the product has a source fee, and removed otherwise; a
//    target fee starting after D is removed: either would apply on no day;
//  - a product with a source fee and no target fee starting on D gets a new
//    fee from D with no end;
//  - the new amounts (PRICE, PRICE_1..6) are the source amounts read to four
//    decimals and scaled in fixed point, ties to even; ALLOW_n, RANGE_n and
//    PRICE_MAXIMUM, PRICE_JAW, PRICE_SEXTANT, PRICE_SUPPLEMENT are carried
//    over unchanged; a NULL in any copied column is written as 0.
namespace fees {

// A refusal or failure of the copy, with the text for the user.
class FeeCopyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct FeeCopyRequest
{
    int sourceSchemeId = 0;
    int targetSchemeId = 0;
    int productId = AllProducts;
    QDate start;                  // D
    qint64 percentHundredths = 10000; // 10000 = 100 %
    QString userName;             // who copies, for its record; empty: the logon user
    // A scale laid onto the target from a fee file rather than copied from
    // a scheme: the file's name, for the record (sourceSchemeId is 0 then).
    QString sourceFile;

    bool isImport() const { return !sourceFile.isEmpty(); }

    static constexpr int AllProducts = -1;
};

// Percentages the copy accepts, in hundredths of a percent.
inline constexpr qint64 MaxPercentHundredths = 100000;

// What the copy writes of a fee, and what it keeps of the fees it changes.
struct FeeValues
{
    std::optional<double> price;
    std::array<std::optional<double>, 6> prices; // PRICE_1..6
    std::array<std::optional<int>, 6> allow;     // ALLOW_1..6
    std::array<std::optional<int>, 6> range;     // RANGE_1..6
    std::optional<double> priceMaximum, priceJaw, priceSextant, priceSupplement;

    friend bool operator==(const FeeValues &, const FeeValues &) = default;
};

// One PRODUCT_PRICE row as it is stored.
struct Fee
{
    int id = 0;
    int productId = 0;
    int schemeId = 0;
    QDate start;
    QDate end; // null: no end
    FeeValues values;
    std::optional<int> urgent, sdr;

    friend bool operator==(const Fee &, const Fee &) = default;
};

struct EndedFee
{
    Fee before; // its keys and dates; an ended fee keeps its amounts
    QDate newEnd;
};

// A fee written from a source fee: created anew or updated in place.
struct WrittenFee
{
    int productId = 0;
    int sourceFeeId = 0;
    FeeValues source;          // the source fee's values
    std::optional<Fee> before; // the target fee updated in place
    FeeValues after;
    int id = 0; // the ID written: the updated fee's, or the new one's once applied
};

struct FeeCopyPlan
{
    FeeCopyRequest request;
    QDate today;
    std::vector<EndedFee> ended;
    std::vector<WrittenFee> updated;
    std::vector<WrittenFee> created;
    std::vector<Fee> removed;
    // How the created fees were written: in one statement, or fee by fee
    // (when the server's arithmetic could not be shown to give exactly the
    // planned amounts).
    bool createdInBulk = false;
    // The record of the copy once applied (FEE_BATCH.ID), for its undo.
    int batchId = 0;

    bool isEmpty() const { return ended.empty() && updated.empty() && created.empty() && removed.empty(); }
};

// Why a request cannot be copied at all (empty when it can): schemes, the
// start date (a real date, today or later) and the percentage (0 to 1000 %).
QString refusalOf(const FeeCopyRequest &request, const QDate &today);

// Reads the fees in `transaction` and works out the plan. Throws
// FeeCopyError for a request refusalOf refuses or an amount that cannot be
// scaled exactly, fb::Error when the server fails.
FeeCopyPlan planFeeCopy(fb::Transaction &transaction, const FeeCopyRequest &request, const QDate &today);

// Why a scale from a file cannot be laid onto the target at all (empty when
// it can): the target scheme and the start date, as for a copy.
QString importRefusalOf(const FeeCopyRequest &request, const QDate &today);

// Works out the plan of laying `scale` (a scale read from a file: product
// IDs, dates and values; its fees' IDs are not used) onto the target scheme
// from request.start, by the rules of a copy of every product at 100 %: the
// source of each product is its fee of `scale` in force on D, failing that
// its earliest later one. The plan applies, records and undoes as a copy.
FeeCopyPlan planFeeScale(fb::Transaction &transaction, const FeeCopyRequest &request, const std::vector<Fee> &scale,
                         const QDate &today);

// Applies the plan in `transaction` as one unit: every change or none.
// What it writes is checked against the plan: fees that another user
// changed since the plan was made, a fee another user holds, or any error
// of the server leave the transaction as it was, and FeeCopyError says why.
// Fills in the IDs of the created fees. The caller commits.
//
// The copy is recorded in the same unit (FEE_BATCH, FEE_BATCH_ROW): who made
// it, when, its request and counts, and every fee it touched as it was
// before and as the copy left it. plan.batchId names the record.
void applyFeeCopy(fb::Transaction &transaction, FeeCopyPlan &plan);

// One applied copy, as recorded.
struct FeeBatch
{
    int id = 0;
    QDateTime when;
    FeeCopyRequest request; // its userName is who copied
    int ended = 0, updated = 0, created = 0, removed = 0; // fees, as planned
    QDateTime undone; // null while the copy stands
    QString undoneBy;

    bool isUndone() const { return undone.isValid(); }
};

// The recorded copies, newest first; at most `limit` of them (0: all).
std::vector<FeeBatch> listFeeBatches(fb::Transaction &transaction, int limit = 0);

// Why the copy `batchId` cannot be undone now (empty when it can): no such
// copy, already undone, or a fee it touched (or the ground it covered) was
// changed since. Reads only.
QString undoRefusal(fb::Transaction &transaction, int batchId);

// Puts every fee the copy `batchId` touched back exactly as it was before
// (same IDs, every column), removes the fees it created and marks the copy
// undone by `userName` (empty: the logon user), as one unit. Refused with FeeCopyError (saying why,
// nothing changed) as undoRefusal says, or when a fee is held by another
// user. The caller commits.
void undoFeeCopy(fb::Transaction &transaction, int batchId, const QString &userName);

} // namespace fees

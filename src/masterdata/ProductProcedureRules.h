#pragma once

#include <QString>
#include <QVariant>

namespace dataset {
class Query;
}

// What the procedure and stage dialogs decide without a window: how stages
// and their items are shown, the NHS code typed for a stage, and the
// numbering of a procedure's stages.
namespace procedure {

// A stage item's PRODUCT_ID up to this is an NHS code, not a product (the
// program's products have larger IDs).
constexpr int LastNhsCode = 9999;
bool IsNhsCode(qint64 productId);

// The stage list shows VISIT 3 as "Stage 3", a null as nothing.
QString StageText(const QVariant &visit);
// The caption of the stage dialog: "Stage 3 Properties".
QString StageCaption(const QVariant &visit);

// The item list's columns for an item: an NHS code as its four digits
// (leading zeros) and its caption from the NHS code table, whatever product
// the join found; a product as its ITEM and DESCRIPTION.
QString ItemText(const QVariant &productId, const QVariant &item);
QString ItemDescription(const QVariant &productId, const QVariant &description);

// The code typed into the NHS code dialog. Throws "Invalid code" when the
// text is not a whole number from 1 to 9999.
int NhsCodeFromText(const QString &text);

// The stage list query of one procedure (ordered by VISIT), written in its
// update transaction. The functions leave it in browse mode.
//
// The VISIT the next new stage gets: one more than the last stage's, 1
// when there is none. Moves to the last stage.
int NextVisit(dataset::Query &stages);
// Numbers the stages 1, 2, 3, … in list order (only those that differ are
// written); the current stage stays current.
void RenumberStages(dataset::Query &stages);
// Whether the current stage has a neighbour `step` (-1 above, +1 below).
bool CanMoveStage(const dataset::Query &stages, int step);
// Swaps the current stage's VISIT with its neighbour's, reads the list
// again in order and keeps the moved stage current.
void MoveStage(dataset::Query &stages, int step);

} // namespace procedure

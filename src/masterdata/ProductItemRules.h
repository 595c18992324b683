#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <functional>
#include <optional>
#include <vector>

// What the product item dialog decides without a window: which controls a
// type offers, the chart codes and the statement of the materials for a
// chart, the pricing formats, the NHS band of a clinical dataset code, the
// tooth positions and the checks of OK. A null TYPE (a new product) is an
// empty optional throughout.
namespace productitem {

namespace type {
constexpr int Course = 1;
constexpr int Quantity = 2;
constexpr int Tooth = 3;
constexpr int Procedure = 4;
constexpr int NonStock = 50;
constexpr int Stock = 51;
constexpr int Sundry = 52;
constexpr int Service = 53;
} // namespace type

namespace format {
constexpr int Each = 1;
constexpr int Range = 2;
constexpr int Location = 3;
constexpr int Unit = 4;
} // namespace format

constexpr int ChartDenture = 1014;
constexpr int CdsOtherTreatment = 9399;

// One entry of a drop-down list: its value and its caption.
struct Entry
{
    QVariant value;
    QString caption;
};

// The constant lists, built once per process.
const std::vector<Entry> &TypeEntries();        // 1 Course .. 53 Service, in the order offered
const std::vector<Entry> &BandEntries();        // 0 "(none)" .. 9156 "Removal of Sutures"
const std::vector<Entry> &UpdateDateEntries();  // 0 "(none)", 1 "Examination", 2 "X-ray", 3 "Hygiene"
const std::vector<Entry> &JawEntries();         // "" "(either)", "U" "Upper only", "L" "Lower only"
const std::vector<Entry> &ChartEntries();       // the chart codes a Tooth product offers, with their names
const std::vector<Entry> &ClinicalDatasetEntries(); // sorted by caption, then 9399 and 0

// What the type rule shows and enables.
struct TypeControls
{
    bool updateDateEnabled = false; // Course, Quantity
    bool screenEnabled = false;     // Course, Quantity, Tooth
    bool toothControls = false;     // Tooth: chart list filled and enabled, jaw and teeth shown
    bool treatmentShown = true;     // chart .. band and Guaranteed; not for the stock types 50 .. 53
};
TypeControls ControlsForType(std::optional<int> type);

// UpdateControls: the Procedure button for procedures, the charge band and
// Guaranteed for the treatments charged under the NHS.
bool ProcedureOffered(std::optional<int> type);
bool BandEnabled(std::optional<int> type);

// The chart code whose materials are offered: the stored chart of a Tooth
// product (a lingual veneer counting as a veneer) when it lies in 1001 ..
// 1020; none otherwise.
std::optional<int> MaterialChart(std::optional<int> type, std::optional<int> chart);
// The active materials flagged for `chart`, by name.
QStringList MaterialStatement(int chart);

// The pricing formats offered for a type; Unit only for a Tooth product
// whose chart shown is a denture.
std::vector<Entry> PricingEntries(std::optional<int> type, std::optional<int> chartShown);
// The format to store when the current one is not offered: Each. None when
// the current one is offered or nothing is.
std::optional<int> FormatToStore(const std::vector<Entry> &offered, std::optional<int> current);

// The clinical dataset rule, for a code just chosen: whether the band may
// be chosen by hand, and otherwise the band the code implies.
struct BandRule
{
    bool bandEnabled = false;
    std::optional<int> band; // the value BAND must hold; none: BAND is left alone
};
BandRule BandForClinicalDataset(std::optional<int> cds, const QDate &today);
// Today's date as the dialog sees it; tests replace it.
std::function<QDate()> &Today();

// ALLOW_TEETH: one character per allowed position, 1 .. 8 and A .. E.
constexpr int ToothCount = 13;
using Teeth = std::array<bool, ToothCount>;
QChar ToothCharacter(int position); // 0 .. 12
// Each position whose character occurs anywhere; a blank text allows all.
Teeth DecodeTeeth(const QString &allowTeeth);
// The allowed positions' characters in the order 1 .. 8, A .. E.
QString EncodeTeeth(const Teeth &teeth);

// What OK looks at, in the order it checks.
struct OkState
{
    QString item;
    QString description;
    std::optional<int> type;
    bool formatShown = false;
    bool formatChosen = false;
    bool chartEnabled = false;
    bool chartChosen = false;
    bool materialEnabled = false;
    bool materialChosen = false;
};
// The first refusal, or an empty text when the product may be posted.
QString OkRefusal(const OkState &state);

} // namespace productitem

/*
 * Holds the product item dialog's decisions as plain functions over optional codes, so they run
 * without any window. The constant lists are function-local statics built on first call;
 * ChartEntries and ClinicalDatasetEntries take their captions from the codes module.
 * ControlsForType, PricingEntries, MaterialChart and the band functions turn a type, chart or
 * clinical dataset code into what the dialog shows or stores. DecodeTeeth and EncodeTeeth convert
 * ALLOW_TEETH to and from thirteen flags, and OkRefusal runs OK's checks in order. An empty
 * optional matches no type, so a product with no type gets the defaults of every rule.
 */
#include "ProductItemRules.h"

#include "app/shell/ShellHelpers.h"
#include "codes/ChartCodes.h"
#include "codes/NhsCodes.h"

#include <algorithm>

namespace productitem {

namespace {

bool isOneOf(std::optional<int> value, std::initializer_list<int> codes)
{
    // For example, isOneOf(3, {1, 2, 3}) is true, while isOneOf(nullopt, {3}) is false whatever
    // the list holds.
    return value && std::find(codes.begin(), codes.end(), *value) != codes.end();
}

Entry entry(int value, const char *caption)
{
    return {value, QString::fromUtf8(caption)};
}

// Index i is the character of tooth position i: 0 .. 7 give '1' .. '8', and 8 .. 12 give 'A' ..
// 'E'.
const QString ToothCharacters = QStringLiteral("12345678ABCDE");

} // namespace

const std::vector<Entry> &TypeEntries()
{
    static const std::vector<Entry> entries = {
        entry(type::Course, "Course"),      entry(type::Quantity, "Quantity"), entry(type::Tooth, "Tooth"),
        entry(type::Procedure, "Procedure"), entry(type::NonStock, "Non-Stock"), entry(type::Stock, "Stock"),
        entry(type::Sundry, "Sundry"),      entry(type::Service, "Service"),
    };
    return entries;
}

const std::vector<Entry> &BandEntries()
{
    static const std::vector<Entry> entries = {
        entry(0, "(none)"),
        entry(1, "1"),
        entry(2, "2"),
        entry(3, "3"),
        entry(5, "Regulation 11 replacement"),
        entry(9158, "Prescription issued"),
        entry(9154, "Denture Repair"),
        entry(9157, "Bridge Repair"),
        entry(9155, "Arrest of Bleeding"),
        entry(9156, "Removal of Sutures"),
    };
    return entries;
}

const std::vector<Entry> &UpdateDateEntries()
{
    static const std::vector<Entry> entries = {
        entry(0, "(none)"), entry(1, "Examination"), entry(2, "X-ray"), entry(3, "Hygiene")};
    return entries;
}

const std::vector<Entry> &JawEntries()
{
    static const std::vector<Entry> entries = {
        {QString(QLatin1String("")), QStringLiteral("(either)")},
        {QStringLiteral("U"), QStringLiteral("Upper only")},
        {QStringLiteral("L"), QStringLiteral("Lower only")},
    };
    return entries;
}

const std::vector<Entry> &ChartEntries()
{
    static const std::vector<Entry> entries = [] {
        // Kept in display order, not code order: 1015 comes before 1013, and 1300 before 1014.
        static constexpr int charts[] = {1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010,
                                        1011, 1012, 1015, 1013, 1300, 1014, 1021, 1024, 1033, 1034,
                                        4000, 4001, 4002, 4003, 4004, 4005, 4006, 4007};
        std::vector<Entry> list;
        for (int code : charts)
            list.push_back({code, codes::ChartName(code)});
        return list;
    }();
    return entries;
}

const std::vector<Entry> &ClinicalDatasetEntries()
{
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> list;
        for (const codes::CodeEntry &e : codes::ClinicalDatasetList())
            list.push_back({e.value, e.caption});
        return list;
    }();
    return entries;
}

TypeControls ControlsForType(std::optional<int> t)
{
    TypeControls c;
    // For example, Tooth (3) gets the screen and tooth controls but no update date. Stock (51)
    // gets none of them and hides the treatment controls. A null type shows the treatment controls
    // with everything else off.
    c.updateDateEnabled = isOneOf(t, {type::Course, type::Quantity});
    c.screenEnabled = isOneOf(t, {type::Course, type::Quantity, type::Tooth});
    c.toothControls = isOneOf(t, {type::Tooth});
    c.treatmentShown = !isOneOf(t, {type::NonStock, type::Stock, type::Sundry, type::Service});
    return c;
}

bool ProcedureOffered(std::optional<int> t)
{
    return isOneOf(t, {type::Procedure});
}

bool BandEnabled(std::optional<int> t)
{
    return isOneOf(t, {type::Course, type::Quantity, type::Tooth});
}

std::optional<int> MaterialChart(std::optional<int> t, std::optional<int> chart)
{
    if (!isOneOf(t, {type::Tooth}) || !chart)
        return std::nullopt;
    // For example, 1300 is read as 1013 and kept, while 1021 or 4000 lie outside 1001 .. 1020 and
    // give none.
    const int code = *chart == 1300 ? 1013 : *chart; // a lingual veneer is made of what a veneer is
    if (code < 1001 || code > 1020)
        return std::nullopt;
    return code;
}

QStringList MaterialStatement(int chart)
{
    // The chart becomes a column name padded with zeros to four digits; for example, 1013 gives
    // TYPE1013.
    return {QStringLiteral("SELECT * FROM PRODUCT_MATERIAL"), QStringLiteral("WHERE"), QStringLiteral("\"ACTIVE\" <> 0"),
            QStringLiteral("AND"), QStringLiteral("TYPE%1 <> 0").arg(chart, 4, 10, QLatin1Char('0')),
            QStringLiteral("ORDER BY \"NAME\"")};
}

std::vector<Entry> PricingEntries(std::optional<int> t, std::optional<int> chartShown)
{
    const Entry each = entry(format::Each, "Each");
    const Entry range = entry(format::Range, "Range");
    const Entry location = entry(format::Location, "Location");
    const Entry unit = entry(format::Unit, "Unit");
    // 7 and 8 are retired treatment types, still priced as a course.
    if (isOneOf(t, {type::Course, 7, 8}))
        return {each};
    if (isOneOf(t, {type::Quantity}))
        return {each, range};
    if (isOneOf(t, {type::Tooth})) {
        // An empty chartShown never equals the denture code, so no chart shown means no Unit.
        if (chartShown == ChartDenture)
            return {each, range, location, unit};
        return {each, range, location};
    }
    return {};
}

std::optional<int> FormatToStore(const std::vector<Entry> &offered, std::optional<int> current)
{
    if (offered.empty())
        return std::nullopt;
    // Each entry's value is compared after conversion to int. For example, with Each and Range
    // offered, a current 2 is kept (none is returned), while a null or 3 gives Each.
    const bool listed = current && std::any_of(offered.begin(), offered.end(), [&](const Entry &e) {
        return e.value.toInt() == *current;
    });
    if (listed)
        return std::nullopt;
    return format::Each;
}

BandRule BandForClinicalDataset(std::optional<int> cds, const QDate &today)
{
    // Before April 2022 "Other Treatment" could be charged in any band.
    if (cds == CdsOtherTreatment && today < QDate(2022, 4, 1))
        return {true, std::nullopt};
    // A null code is looked up as 0. The band is never picked by hand here, and BAND is written
    // only when NhsBand gives a value.
    return {false, codes::NhsBand(cds.value_or(0))};
}

std::function<QDate()> &Today()
{
    // Replaceable through the returned reference; by default it reads the system date.
    static std::function<QDate()> clock = [] { return QDate::currentDate(); };
    return clock;
}

QChar ToothCharacter(int position)
{
    // position must lie in 0 .. 12.
    return ToothCharacters.at(position);
}

Teeth DecodeTeeth(const QString &allowTeeth)
{
    Teeth teeth{};
    // Outside the blank case, the characters may come in any order and may repeat; for example,
    // "A21" allows 1, 2 and A.
    const bool all = IsBlank(allowTeeth);
    for (int i = 0; i < ToothCount; ++i)
        teeth[static_cast<size_t>(i)] = all || allowTeeth.contains(ToothCharacter(i));
    return teeth;
}

QString EncodeTeeth(const Teeth &teeth)
{
    QString text = QLatin1String(""); // none allowed: an empty text, not a null

    for (int i = 0; i < ToothCount; ++i)
        if (teeth[static_cast<size_t>(i)])
            text.append(ToothCharacter(i));
    return text;
}

QString OkRefusal(const OkState &s)
{
    // The first failing check is returned, so a blank name hides every later problem.
    if (IsBlank(s.item))
        return QStringLiteral("Please enter a valid name");
    if (IsBlank(s.description))
        return QStringLiteral("Please enter a valid description");
    // Decided on the field: a retired type that the list does not offer is
    // still a type.
    if (!s.type)
        return QStringLiteral("Please enter a valid type");
    // A Procedure product may leave its format unchosen even while the list is shown.
    if (s.formatShown && !s.formatChosen && *s.type != type::Procedure)
        return QStringLiteral("Please enter a valid format");
    // Chart and material are demanded only for Tooth, and each only while its list is enabled, so
    // a chart with no materials lets OK through.
    if (*s.type == type::Tooth) {
        if (s.chartEnabled && !s.chartChosen)
            return QStringLiteral("Please enter a valid chart");
        if (s.materialEnabled && !s.materialChosen)
            return QStringLiteral("Please enter a valid material");
    }
    return QString();
}

} // namespace productitem

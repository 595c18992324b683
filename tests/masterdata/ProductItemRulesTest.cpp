/*
 * Tests the product-item rules directly, with no database or widgets. The rules cover which
 * controls and pricing formats each product type offers, which material list fits a chart, and
 * which charge band a clinical dataset code forces on a given day. They also cover how tooth
 * selections round-trip through text and which message refuses OK first. Most tests walk a table
 * of cases. Pricing entries are flattened to a space-joined string of values, so a failure prints
 * both lists readably.
 */
#include "masterdata/ProductItemRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>

using namespace productitem;

namespace {

// Keeps only each entry's value as an int; a value QVariant cannot convert becomes 0.
QList<int> values(const std::vector<Entry> &entries)
{
    QList<int> list;
    for (const Entry &e : entries)
        list.append(e.value.toInt());
    return list;
}

// Produces e.g. "1 2 3" for {1, 2, 3} and "" for an empty list, so two lists compare as one
// readable string.
std::string text(const QList<int> &list)
{
    QStringList parts;
    for (int v : list)
        parts.append(QString::number(v));
    return parts.join(QLatin1Char(' ')).toStdString();
}

// One row of the type table: the expected flags from ControlsForType, ProcedureOffered and
// BandEnabled, and the pricing values without a chart and with ChartDenture.
struct TypeCase
{
    std::optional<int> type;
    bool updateDate, screen, tooth, treatment, procedure, band;
    QList<int> pricing;       // with no chart shown
    QList<int> pricingDenture; // with the denture chart shown
};

} // namespace

TEST(ProductItemRules, WhatEachTypeOffers)
{
    const QList<int> none;
    // Only type 3 gains a value from the denture chart ({1, 2, 3} becomes {1, 2, 3, 4}); types 50
    // to 53 hide treatment while 54 shows it, and a null type shows treatment only.
    const TypeCase cases[] = {
        // type          upd    screen tooth  treat  proc   band   pricing      pricing with denture
        {std::nullopt,   false, false, false, true,  false, false, none,        none},
        {1,              true,  true,  false, true,  false, true,  {1},         {1}},
        {2,              true,  true,  false, true,  false, true,  {1, 2},      {1, 2}},
        {3,              false, true,  true,  true,  false, true,  {1, 2, 3},   {1, 2, 3, 4}},
        {4,              false, false, false, true,  true,  false, none,        none},
        {7,              false, false, false, true,  false, false, {1},         {1}},
        {8,              false, false, false, true,  false, false, {1},         {1}},
        {9,              false, false, false, true,  false, false, none,        none},
        {50,             false, false, false, false, false, false, none,        none},
        {51,             false, false, false, false, false, false, none,        none},
        {52,             false, false, false, false, false, false, none,        none},
        {53,             false, false, false, false, false, false, none,        none},
        {54,             false, false, false, true,  false, false, none,        none},
    };
    for (const TypeCase &c : cases) {
        // Tags every failure in this iteration with the type, or "null", since the table rows are
        // otherwise indistinguishable in the output.
        SCOPED_TRACE(c.type ? std::to_string(*c.type) : std::string("null"));
        const TypeControls controls = ControlsForType(c.type);
        EXPECT_EQ(controls.updateDateEnabled, c.updateDate);
        EXPECT_EQ(controls.screenEnabled, c.screen);
        EXPECT_EQ(controls.toothControls, c.tooth);
        EXPECT_EQ(controls.treatmentShown, c.treatment);
        EXPECT_EQ(ProcedureOffered(c.type), c.procedure);
        EXPECT_EQ(BandEnabled(c.type), c.band);
        EXPECT_EQ(text(values(PricingEntries(c.type, std::nullopt))), text(c.pricing));
        EXPECT_EQ(text(values(PricingEntries(c.type, ChartDenture))), text(c.pricingDenture));
    }
}

// A nullopt from FormatToStore means the stored format is kept; a value means it is replaced.
TEST(ProductItemRules, PricingCaptionsAndTheFormatKeptOrReset)
{
    // The four captions follow the order of the values 1 to 4 seen for the denture chart in the
    // table test.
    const std::vector<Entry> tooth = PricingEntries(type::Tooth, ChartDenture);
    QStringList captions;
    for (const Entry &e : tooth)
        captions.append(e.caption);
    EXPECT_EQ(captions.join(QLatin1Char(',')), QStringLiteral("Each,Range,Location,Unit"));

    // Chart 1005 offers no Unit entry, so a stored Unit or a missing format falls back to Each.
    const std::vector<Entry> crown = PricingEntries(type::Tooth, 1005);
    EXPECT_EQ(FormatToStore(crown, format::Unit), format::Each) << "Unit only for a denture";
    EXPECT_EQ(FormatToStore(crown, std::nullopt), format::Each);
    EXPECT_EQ(FormatToStore(crown, format::Location), std::nullopt);
    // Unit is offered for the denture chart, so it is kept there.
    EXPECT_EQ(FormatToStore(tooth, format::Unit), std::nullopt);
    // With an empty pricing list there is nothing to fall back to, so even an unoffered format is
    // left as stored.
    EXPECT_EQ(FormatToStore(PricingEntries(type::Procedure, std::nullopt), format::Range), std::nullopt)
        << "nothing offered: left alone";
}

// MaterialChart returns the chart itself for 1001 to 1020 on a type 3 product, maps 1300 to 1013,
// and returns nullopt for anything else. The cases 1000 and 1021 pin both bounds, and types 1 and
// null show the product type is checked too.
TEST(ProductItemRules, MaterialsAreOfferedForChartsOf1001To1020OnToothProductsOnly)
{
    struct Case
    {
        std::optional<int> type, chart, expected;
    };
    const Case cases[] = {
        {3, 1001, 1001},          {3, 1020, 1020},         {3, 1013, 1013},
        {3, 1300, 1013}, // a lingual veneer is made of veneer materials
        {3, 1021, std::nullopt},  {3, 1000, std::nullopt}, {3, 4000, std::nullopt},
        {3, std::nullopt, std::nullopt}, {1, 1005, std::nullopt}, {std::nullopt, 1005, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MaterialChart(c.type, c.chart), c.expected)
            << c.type.value_or(-1) << " / " << c.chart.value_or(-1);

    // The material query keeps active rows whose column named after the chart is set, e.g. chart
    // 1013 selects on TYPE1013.
    EXPECT_EQ(MaterialStatement(1013).join(QLatin1Char('\n')).toStdString(),
              "SELECT * FROM PRODUCT_MATERIAL\nWHERE\n\"ACTIVE\" <> 0\nAND\nTYPE1013 <> 0\nORDER BY \"NAME\"");
}

// Only code 9399 depends on the date in these cases: before 1 April 2022 the band is left to the
// user (enabled, none forced), and from then on band 1 is forced. The other known codes force
// their band on either date. Codes 0, 9004 and a missing code force band 0.
TEST(ProductItemRules, TheChargeBandOfAClinicalDatasetCode)
{
    // The two dates are one day apart, straddling the cutover.
    const QDate before(2022, 3, 31);
    const QDate from(2022, 4, 1);
    struct Case
    {
        std::optional<int> cds;
        QDate today;
        bool enabled;
        std::optional<int> band;
    };
    const Case cases[] = {
        {9399, before, true, std::nullopt}, // chosen by hand until April 2022
        {9399, from, false, 1},
        {9317, before, false, 1},
        {9305, from, false, 2},
        {9308, from, false, 3},
        {0, from, false, 0},
        {9004, from, false, 0}, // not in the NHS table
        {std::nullopt, from, false, 0},
    };
    for (const Case &c : cases) {
        const BandRule rule = BandForClinicalDataset(c.cds, c.today);
        EXPECT_EQ(rule.bandEnabled, c.enabled) << c.cds.value_or(-1) << " " << c.today.toString().toStdString();
        EXPECT_EQ(rule.band, c.band) << c.cds.value_or(-1) << " " << c.today.toString().toStdString();
    }
}

// DecodeTeeth picks the characters 1 to 8 and A to E out of any text and ignores the rest, and
// EncodeTeeth writes them back in the fixed order 12345678ABCDE. For example, "E8x1" reopens as
// "18E".
TEST(ProductItemRules, TeethAreReadAnywhereInTheTextAndWrittenInTheirOrder)
{
    struct Case
    {
        const char *stored;
        const char *reopened; // what the boxes write back
    };
    // An empty or blank stored text decodes as every tooth, so it reopens as the full sequence.
    const Case cases[] = {
        {"", "12345678ABCDE"},   {"   ", "12345678ABCDE"}, {"1A", "1A"},
        {"A1", "1A"},            {"E8x1", "18E"},          {"12345678ABCDE", "12345678ABCDE"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EncodeTeeth(DecodeTeeth(QString::fromLatin1(c.stored))).toStdString(), c.reopened) << c.stored;
    // Teeth{} has every position false, and it encodes to a null QString rather than to the full
    // sequence.
    Teeth none{};
    EXPECT_EQ(EncodeTeeth(none), QString()) << "no box checked: an empty text";
    const Teeth oneAndA = DecodeTeeth(QStringLiteral("1A"));
    // Position 0 is tooth 1 and position 8 is A, the first letter after the eight digits.
    EXPECT_TRUE(oneAndA[0]);
    EXPECT_TRUE(oneAndA[8]);
    EXPECT_EQ(std::count(oneAndA.begin(), oneAndA.end(), true), 2);
}

// OkRefusal reports only the first failing check, in the order name, description, type, format,
// chart, material.
TEST(ProductItemRules, OkChecksInTheirOrder)
{
    // Every check fails at first; fixing them one by one shows each message in turn.
    OkState s;
    // Whitespace alone does not count as a name.
    s.item = QStringLiteral(" \t");
    // Turning these on makes the format, chart and material checks apply, so all six fail at the
    // start.
    s.formatShown = s.chartEnabled = s.materialEnabled = true;
    const std::pair<const char *, std::function<void(OkState &)>> steps[] = {
        {"Please enter a valid name", [](OkState &s) { s.item = QStringLiteral("Crown"); }},
        {"Please enter a valid description", [](OkState &s) { s.description = QStringLiteral("Porcelain crown"); }},
        {"Please enter a valid type", [](OkState &s) { s.type = type::Tooth; }},
        {"Please enter a valid format", [](OkState &s) { s.formatChosen = true; }},
        {"Please enter a valid chart", [](OkState &s) { s.chartChosen = true; }},
        {"Please enter a valid material", [](OkState &s) { s.materialChosen = true; }},
    };
    // Each message must appear before its own fix is applied, which proves the order of the
    // checks.
    for (const auto &[expected, fix] : steps) {
        EXPECT_EQ(OkRefusal(s).toStdString(), expected);
        fix(s);
    }
    EXPECT_EQ(OkRefusal(s), QString());
    // Each case below copies the valid state and changes only the fields that should no longer be
    // asked for.
    const OkState valid = s;

    // What does not need an answer.
    OkState procedure = valid;
    procedure.type = type::Procedure;
    procedure.formatChosen = false; // an empty pricing list
    EXPECT_EQ(OkRefusal(procedure), QString());
    OkState course = valid;
    course.type = type::Course;
    course.chartChosen = course.materialChosen = false; // chart and material matter only for Tooth
    EXPECT_EQ(OkRefusal(course), QString());
    OkState legacy = valid;
    // Type 7 is absent from TypeEntries yet is accepted, so the type check asks only that some
    // type is set.
    legacy.type = 7; // not in the type list, still a type
    EXPECT_EQ(OkRefusal(legacy), QString());
    OkState stock = valid;
    stock.type = type::Stock;
    stock.formatShown = stock.formatChosen = false; // hidden
    EXPECT_EQ(OkRefusal(stock), QString());
    OkState extraction = valid;
    extraction.materialEnabled = extraction.materialChosen = false; // no materials for the chart
    EXPECT_EQ(OkRefusal(extraction), QString());
}

// TypeEntries leaves out 7, 8, 9 and 54, which ControlsForType still handles; index 4 is value 50.
TEST(ProductItemRules, TheConstantLists)
{
    EXPECT_EQ(text(values(TypeEntries())), "1 2 3 4 50 51 52 53");
    EXPECT_EQ(TypeEntries()[4].caption, QStringLiteral("Non-Stock"));
    // Index 4 of the band list is value 5; the four-digit values follow the small bands.
    EXPECT_EQ(text(values(BandEntries())), "0 1 2 3 5 9158 9154 9157 9155 9156");
    EXPECT_EQ(BandEntries()[4].caption, QStringLiteral("Regulation 11 replacement"));
    EXPECT_EQ(text(values(UpdateDateEntries())), "0 1 2 3");
    // The first jaw entry carries an empty string as its value, meaning either jaw.
    EXPECT_EQ(JawEntries()[0].value, QVariant(QString()));
    EXPECT_EQ(JawEntries()[0].caption, QStringLiteral("(either)"));

    const std::vector<Entry> &charts = ChartEntries();
    // The list is not in numeric order: 1015 comes before 1013, and 1300 follows it. That makes
    // index 12 the value 1015, index 14 the value 1300 and index 20 the value 4000.
    EXPECT_EQ(text(values(charts)), "1001 1002 1003 1004 1005 1006 1007 1008 1009 1010 1011 1012 1015 1013 1300 "
                                    "1014 1021 1024 1033 1034 4000 4001 4002 4003 4004 4005 4006 4007");
    EXPECT_EQ(charts[14].caption, QStringLiteral("Lingual Veneer"));
    EXPECT_EQ(charts[12].caption, QStringLiteral("Core & Post"));
    EXPECT_EQ(charts[20].caption, QStringLiteral("Filling (menu)"));

    const std::vector<Entry> &cds = ClinicalDatasetEntries();
    // Stops the test before the indexes below can run past a short list.
    ASSERT_GE(cds.size(), 3u);
    EXPECT_EQ(cds[cds.size() - 2].value.toInt(), 9399);
    EXPECT_EQ(cds[cds.size() - 2].caption, QStringLiteral("Other Treatment"));
    EXPECT_EQ(cds.back().value.toInt(), 0);
    EXPECT_EQ(cds.back().caption, QStringLiteral("*No NHS equivalent"));
}

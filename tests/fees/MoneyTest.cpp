/*
 * Tests the fixed-point money helpers: reading a stored double into integer units of one
 * ten-thousandth, scaling units by a percentage given in hundredths of a percent, formatting units
 * as text, and parsing percentage text in a given locale. Each test walks a table of inputs and
 * expected results, so a new case is one more row.
 */
#include "fees/Money.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using fees::Money;

TEST(Money, StoredAmountsReadAsTypedToFourDecimalsTiesToEven)
{
    const struct
    {
        double stored;
        qint64 units;
    } cases[] = {
        {59.95, 599500},   {0.1, 1000},        {12, 120000},   {0.0003, 3},       {-0.5, -5000},
        {0.00005, 0},      {0.00015, 2},       {0.00025, 2},   {0.000250001, 3},  {123456.7891, 1234567891},
        {1e-20, 0},        {-0.00015, -2},     {0, 0},
    };
    for (const auto &c : cases) {
        const auto money = Money::fromDouble(c.stored);
        ASSERT_TRUE(money.has_value()) << c.stored;
        EXPECT_EQ(money->units, c.units) << c.stored;
    }
    for (double unreadable : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300,
                              -1e300})
        EXPECT_FALSE(Money::fromDouble(unreadable).has_value()) << unreadable;
}

// percentHundredths counts hundredths of a percent, so 10750 is 107.5 %. Worked case: 599500 ×
// 10750 / 10000 = 644462.5 units, a tie, which goes to the even 644462 and prints as "64.4462".
TEST(Money, ScalingRoundsInFixedPointTiesToEven)
{
    const struct
    {
        qint64 units;
        int percentHundredths;
        qint64 expected;
        const char *text;
    } cases[] = {
        {599500, 10750, 644462, "64.4462"}, // 64.44625: the tie goes to the even 2
        {3, 5000, 2, "0.0002"},             // 0.00015
        {1, 5000, 0, "0"},                  // 0.00005
        {5, 5000, 2, "0.0002"},             // 0.00025
        {7, 5000, 4, "0.0004"},             // 0.00035
        {-3, 5000, -2, "-0.0002"},
        {1000000, 11000, 1100000, "110"},
        {1000000, 0, 0, "0"},
        {1000000, 100000, 10000000, "1000"},
        {123457, 10000, 123457, "12.3457"},
    };
    for (const auto &c : cases) {
        const auto result = fees::scaled(Money{c.units}, c.percentHundredths);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->units, c.expected) << c.units << " at " << c.percentHundredths;
        EXPECT_EQ(result->toString().toStdString(), c.text);
    }
    // Scaling the largest amount by 1000 % cannot fit, so the result must be empty.
    EXPECT_FALSE(fees::scaled(Money{Money::MaxUnits}, 100000).has_value());
    // What is stored is the double nearest to the decimal amount.
    EXPECT_EQ(Money{644462}.toDouble(), 64.4462);
    EXPECT_EQ(Money{3}.toDouble(), 0.0003);
}

// Text reads with the locale's separator or a dot and is trimmed. Beyond two decimals it rounds
// ties to even: "107.505" is 10750.5 and gives 10750, "107.515" is 10751.5 and gives 10752, and
// "0.005" gives 0. Negatives, exponents, group separators, a second separator, empty text and a
// lone dot are refused.
TEST(Money, PercentagesReadExactlyToTwoDecimals)
{
    const QLocale comma(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedKingdom);
    const struct
    {
        const char *text;
        const QLocale &locale;
        qint64 hundredths; // -1: unreadable
    } cases[] = {
        {"100.00", english, 10000}, {"107.5", english, 10750}, {" 110 ", english, 11000}, {"107,5", comma, 10750},
        {"107.5", comma, 10750},    {"107.505", english, 10750}, {"107.515", english, 10752}, {"0.004", english, 0},
        {"0.005", english, 0},      {"0.015", english, 2},      {".5", english, 50},        {"1000", english, 100000},
        {"", english, -1},          {"abc", english, -1},       {"-5", english, -1},        {"1e3", english, -1},
        {"1,000", english, -1},     {"1.2.3", english, -1},     {".", english, -1},
    };
    for (const auto &c : cases) {
        const auto parsed = fees::parsePercentHundredths(QString::fromUtf8(c.text), c.locale);
        // value_or(-1) maps an unreadable text onto the table's -1 marker, which never clashes
        // because negatives are refused.
        EXPECT_EQ(parsed.value_or(-1), c.hundredths) << c.text;
    }
}

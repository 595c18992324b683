#pragma once

#include <QLocale>
#include <QString>

#include <optional>

namespace fees {

// A money amount as a whole number of 1/10,000 of the currency unit: the
// fee amounts are stored as doubles, and what the program computes on them
// is done in this fixed point so that no binary fraction rounds a result.
struct Money
{
    qint64 units = 0;

    static constexpr qint64 UnitsPerWhole = 10000;
    // The largest amount of units whose double holds it exactly (2^53).
    static constexpr qint64 MaxUnits = qint64(1) << 53;

    friend bool operator==(Money, Money) = default;

    // The amount a stored double stands for: its shortest decimal form (the
    // one it was typed as) rounded to four decimals, ties to even. Empty for
    // NaN, infinities and amounts beyond MaxUnits.
    static std::optional<Money> fromDouble(double value);
    // The double nearest to the amount: what is stored.
    double toDouble() const;
    // "64.4462", "12", "-0.5": at most four decimals, no trailing zeros,
    // "." as the decimal separator.
    QString toString() const;
};

// Rounds numerator / denominator to the nearest whole number, ties to even.
// denominator > 0.
qint64 divideRoundHalfEven(__int128 numerator, qint64 denominator);

// The amount scaled by a percentage given in hundredths of a percent
// (10750 = 107.5 %), rounded to 1/10,000 ties to even. Empty when the result
// passes Money::MaxUnits.
std::optional<Money> scaled(Money amount, int percentHundredths);

// A percentage as the user types it: digits with "." or the locale's
// decimal separator, blanks around it allowed; read exactly and taken to two
// decimals, ties to even ("107.505" -> 10750, "0.125" -> 12). Empty when the
// text is not such a number (a sign, exponent or group separator included).
std::optional<qint64> parsePercentHundredths(const QString &text, const QLocale &locale = QLocale::system());

} // namespace fees

#include "Money.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace fees {

namespace {

// A decimal number as digits and the position of its decimal point:
// value = digits * 10^exponent.
struct Decimal
{
    bool negative = false;
    std::string digits; // no sign, no point
    int exponent = 0;
};

// Rounds a decimal to `decimals` places, ties to even, as a whole number of
// 10^-decimals. Empty when it does not fit.
std::optional<__int128> roundToPlaces(const Decimal &d, int decimals)
{
    // Shift so that the kept digits are those up to 10^-decimals.
    const int shift = d.exponent + decimals; // digits * 10^shift
    __int128 kept = 0;
    const __int128 limit = __int128(1) << 100;
    std::string digits = d.digits;
    std::string dropped;
    if (shift >= 0) {
        digits.append(static_cast<size_t>(shift), '0');
    } else {
        const size_t drop = static_cast<size_t>(-shift);
        if (drop >= digits.size()) {
            dropped = std::string(drop - digits.size(), '0') + digits;
            digits.clear();
        } else {
            dropped = digits.substr(digits.size() - drop);
            digits.resize(digits.size() - drop);
        }
    }
    for (char c : digits) {
        kept = kept * 10 + (c - '0');
        if (kept > limit)
            return std::nullopt;
    }
    if (!dropped.empty()) {
        const bool aboveHalf = dropped[0] > '5'
                               || (dropped[0] == '5' && dropped.find_first_not_of('0', 1) != std::string::npos);
        const bool half = dropped[0] == '5' && dropped.find_first_not_of('0', 1) == std::string::npos;
        if (aboveHalf || (half && (kept % 2) != 0))
            ++kept;
    }
    return d.negative ? -kept : kept;
}

} // namespace

std::optional<Money> Money::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    if (std::fabs(value) >= double(MaxUnits) / UnitsPerWhole * 2)
        return std::nullopt;
    // The shortest text that reads back as the same double: the amount as
    // it was typed.
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    const std::string s(text, written.ptr);
    Decimal d;
    size_t i = 0;
    if (s[i] == '-') {
        d.negative = true;
        ++i;
    }
    const size_t e = s.find('e');
    int fractionDigits = 0;
    for (; i < e; ++i) {
        if (s[i] == '.') {
            fractionDigits = static_cast<int>(e - i - 1);
            continue;
        }
        d.digits += s[i];
    }
    d.exponent = std::atoi(s.c_str() + e + 1) - fractionDigits;
    const auto units = roundToPlaces(d, 4);
    if (!units || *units > MaxUnits || *units < -MaxUnits)
        return std::nullopt;
    return Money{static_cast<qint64>(*units)};
}

double Money::toDouble() const
{
    // Both are exact doubles (|units| <= 2^53), and a division rounds
    // correctly: the nearest double to the decimal amount.
    return double(units) / double(UnitsPerWhole);
}

QString Money::toString() const
{
    const bool negative = units < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(units) : quint64(units);
    QString text = QString::number(magnitude / UnitsPerWhole);
    quint64 fraction = magnitude % UnitsPerWhole;
    if (fraction != 0) {
        QString digits = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return negative ? QLatin1Char('-') + text : text;
}

qint64 divideRoundHalfEven(__int128 numerator, qint64 denominator)
{
    __int128 quotient = numerator / denominator;
    __int128 remainder = numerator % denominator; // same sign as the numerator
    const __int128 twice = remainder < 0 ? -2 * remainder : 2 * remainder;
    if (twice > denominator || (twice == denominator && quotient % 2 != 0))
        quotient += numerator < 0 ? -1 : 1;
    return static_cast<qint64>(quotient);
}

std::optional<Money> scaled(Money amount, int percentHundredths)
{
    // units * (n / 100) / 100 = units * n / 10,000
    const qint64 units = divideRoundHalfEven(__int128(amount.units) * percentHundredths, 10000);
    if (units > Money::MaxUnits || units < -Money::MaxUnits)
        return std::nullopt;
    return Money{units};
}

std::optional<qint64> parsePercentHundredths(const QString &text, const QLocale &locale)
{
    const QString trimmed = text.trimmed();
    const QString separator = locale.decimalPoint();
    Decimal d;
    bool seenPoint = false;
    int fractionDigits = 0;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            d.digits += static_cast<char>(c.unicode());
            if (seenPoint)
                ++fractionDigits;
        } else if (!seenPoint && (c == QLatin1Char('.') || trimmed.mid(i, separator.size()) == separator)) {
            seenPoint = true;
            if (c != QLatin1Char('.'))
                i += separator.size() - 1;
        } else {
            return std::nullopt;
        }
    }
    if (d.digits.empty() || d.digits.size() > 30)
        return std::nullopt;
    d.exponent = -fractionDigits;
    const auto hundredths = roundToPlaces(d, 2);
    if (!hundredths || *hundredths > (__int128(1) << 62))
        return std::nullopt;
    return static_cast<qint64>(*hundredths);
}

} // namespace fees

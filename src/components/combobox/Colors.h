#pragma once

#include <QColor>
#include <QtGlobal>

// Colours as the database and the colour properties hold them: a 32-bit
// number 0x00BBGGRR, red in the low byte (255 is red, 0xFF0000 blue).
using TColor = qint32;

// No colour at all.
inline constexpr TColor clNone = 0x1FFFFFFF;
// The button face of the current palette; a system colour, not an RGB value.
inline constexpr TColor clBtnFace = static_cast<TColor>(0xFF00000F);

// 0 .. 0xFFFFFF gives that colour; anything else (clNone among them) an
// invalid QColor.
inline QColor colorFromDatabase(qint64 value)
{
    if (value < 0 || value > 0xFFFFFF)
        return QColor();
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

// An invalid QColor gives clNone; alpha is dropped.
inline qint64 colorToDatabase(const QColor &color)
{
    if (!color.isValid())
        return clNone;
    const QRgb rgb = color.rgb();
    return qint64(qRed(rgb)) | (qint64(qGreen(rgb)) << 8) | (qint64(qBlue(rgb)) << 16);
}

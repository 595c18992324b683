#pragma once

#include <QProxyStyle>

// The program's visual style: a cool, light look on Qt's Fusion style. Tab
// bars that carry a "tabHeight" property get tabs of exactly that height.
// The control with the focus always shows a solid frame (Fusion shows only
// a faint one, and only once the keyboard was used), so that a user who
// works with the keyboard sees where the keys go. Check boxes with a true
// "compact" property keep their label close to the box (rows of one-letter
// boxes in a narrow grid).
class IcebergStyle : public QProxyStyle
{
    Q_OBJECT

public:
    IcebergStyle();
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void polish(QPalette &palette) override;
    using QProxyStyle::polish;
};

// Applies the style to the whole application; returns false (and leaves the
// default look) when it cannot.
bool ApplyVisualStyle();

/*
 * Gives the program its look as a proxy over Qt's Fusion style, changing only a few answers and
 * forwarding everything else to Fusion. Widgets steer two of the overrides through dynamic
 * properties: a tab bar's "tabHeight" fixes its tab height, and a true "compact" tightens a check
 * box's label spacing. The focus frame is drawn by one helper, used both for Fusion's own
 * focus-rectangle requests and for focused push buttons. ApplyVisualStyle installs the style and
 * builds the application palette with polish; it must run before widgets are shown for them to
 * pick up both.
 */
#include "IcebergStyle.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTabBar>

// Fusion is created by name through the style factory; ApplyVisualStyle checks baseStyle() before
// installing, so the style is refused rather than installed without a base.
IcebergStyle::IcebergStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
}

QSize IcebergStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                     const QWidget *widget) const
{
    // Fusion's size is taken first so that every dimension except a tab's height stays as Fusion
    // computed it.
    QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
    // Only tabs whose bar carries the property are changed; TfrmMain sets 32 on both of its tab
    // bars, so their tabs are 32 px high whatever the font.
    if (type == CT_TabBarTab && widget) {
        const QVariant height = widget->property("tabHeight");
        if (height.isValid())
            result.setHeight(height.toInt());
    }
    return result;
}

namespace {

void drawFocusFrame(QPainter *painter, const QRect &rect, const QPalette &palette)
{
    // Saving and restoring keeps the pen, brush and hints of the caller's painter unchanged after
    // the frame is drawn.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(palette.color(QPalette::Highlight), 1));
    painter->setBrush(Qt::NoBrush);
    // With antialiasing off, a 1-px outline of a w-wide rectangle covers w+1 pixels, so the
    // rectangle is shrunk by one on the right and bottom to stay inside the given area.
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

} // namespace

void IcebergStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                 const QWidget *widget) const
{
    // Styles ask for the frame only for the control with the focus.
    if (element == PE_FrameFocusRect)
        drawFocusFrame(painter, option->rect, option->palette);
    else
        QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void IcebergStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    // The cast gives null for any option that is not a button option, and those fall through to
    // Fusion unchanged.
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    if (element != CE_PushButton || !button || !(button->state & State_HasFocus)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // Fusion marks a focused button only by its outline, which the default
    // button has anyway: the frame inside tells them apart.
    QStyleOptionButton unfocused = *button;
    // Clearing the focus bit on a copy stops Fusion from drawing its own focus outline while the
    // caller's option is left untouched.
    unfocused.state &= ~State_HasFocus;
    QProxyStyle::drawControl(element, &unfocused, painter, widget);
    // The frame is inset 3 px on each side: a 75x23 button gets a 69x17 frame starting at (3,3).
    drawFocusFrame(painter, button->rect.adjusted(3, 3, -3, -3), button->palette);
}

int IcebergStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_CheckBoxLabelSpacing && widget && widget->property("compact").toBool())
        return 2;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void IcebergStyle::polish(QPalette &palette)
{
    const QColor window(0xE8, 0xEE, 0xF4);
    const QColor base(0xFF, 0xFF, 0xFF);
    const QColor text(0x1E, 0x2A, 0x38);
    const QColor highlight(0x3A, 0x78, 0xB8);
    // Starting from QPalette(window) derives every role from the window colour, so roles not set
    // below still get matching shades.
    palette = QPalette(window);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, QColor(0xF2, 0xF6, 0xFA));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0xDD, 0xE6, 0xEF));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE8));
    palette.setColor(QPalette::ToolTipText, text);
    // The three disabled roles share one grey, so disabled labels, entries and buttons look alike.
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x8A, 0x96, 0xA3));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x8A, 0x96, 0xA3));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x8A, 0x96, 0xA3));
}

bool ApplyVisualStyle()
{
    auto *style = new IcebergStyle;
    if (!style->baseStyle()) {
        delete style;
        return false;
    }
    // The application takes over the style object, so it is not deleted here.
    QApplication::setStyle(style);
    QPalette palette;
    // The palette comes from polish on a fresh QPalette and is set application-wide, so every
    // widget uses these colours.
    style->polish(palette);
    QApplication::setPalette(palette);
    return true;
}

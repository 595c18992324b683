/*
 * A small button that shows a colour next to a drop-down mark and, when clicked, opens the colour
 * dialog and stores the colour chosen there. A left-button release inside the control, a Space
 * release, F4, Alt+Up/Down, Enter or the caption's mnemonic all end in Click, which calls OnClick,
 * runs the dialog and then calls OnColorChange. FState drives the painted look, while FDragging,
 * FDown and FSpaceDown track a press in progress. A plain TkivColorSelector paints a flat colour
 * patch, and a derived type paints a glyph over a colour bar instead.
 */
#include "components/combobox/ColorSelector.h"

#include "platform/ModalDialogs.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOption>

#include <typeinfo>

namespace {

// Right-hand strip kept for the drop-down mark.
constexpr int MarkStrip = 14;
constexpr int GlyphWidth = 16;
constexpr int GlyphHeight = 18;

// A disabled control shows its colour washed out: grey of the same
// brightness, half way to the disabled button face.
QColor disabledLook(const QColor &color, const QColor &face)
{
    // Example: colour (200, 100, 0) gives grey 100, and against a face of (240, 240, 240) the
    // result is (170, 170, 170).
    const int grey = (color.red() + color.green() + color.blue()) / 3;
    return QColor((grey + face.red()) / 2, (grey + face.green()) / 2, (grey + face.blue()) / 2);
}

// In the colour dialog the arrows move round the wells of colours and Space
// takes the colour of the well, while Enter presses OK. Enter on a well
// takes its colour first, so that arrows and Enter choose a colour.
class EnterTakesTheWell : public QObject
{
public:
    using QObject::QObject;

protected:
    // Never consumes the key, so the dialog still handles Enter as OK after the well has taken its
    // colour.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        auto *dialog = qobject_cast<QDialog *>(watched);
        QWidget *focus = dialog ? dialog->focusWidget() : nullptr;
        // QWellArray is matched by class name because it is internal to QColorDialog and has no
        // public type to cast to.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && focus && focus->inherits("QWellArray")) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(focus, &press);
        }
        return false;
    }
};

} // namespace

TkivColorSelector::TkivColorSelector(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    resize(22, 23);
}

TkivColorSelector::~TkivColorSelector() = default;

void TkivColorSelector::setColor(TColor color)
{
    if (color == FColor)
        return;
    FColor = color;
    update();
}

QColor TkivColorSelector::DisplayColor() const
{
    if (FColor == clBtnFace)
        return palette().color(QPalette::Button);
    return colorFromDatabase(FColor);
}

void TkivColorSelector::setFlat(bool flat)
{
    if (flat == FFlat)
        return;
    FFlat = flat;
    update();
}

void TkivColorSelector::setTransparent(bool transparent)
{
    if (transparent == FTransparent)
        return;
    FTransparent = transparent;
    update();
}

void TkivColorSelector::setLayout(TButtonLayout layout)
{
    if (layout == FLayout)
        return;
    FLayout = layout;
    update();
}

void TkivColorSelector::setMargin(int margin)
{
    // Values below -1 are ignored.
    if (margin < -1 || margin == FMargin)
        return;
    FMargin = margin;
    update();
}

void TkivColorSelector::setSpacing(int spacing)
{
    if (spacing == FSpacing)
        return;
    FSpacing = spacing;
    update();
}

void TkivColorSelector::setCaption(const QString &caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    // Drops the previous caption's shortcut first, so that only the current mnemonic stays
    // grabbed.
    if (FShortcutId != 0)
        releaseShortcut(FShortcutId);
    FShortcutId = 0;
    // The mnemonic is the letter after '&', so a caption without '&' gives an empty sequence and
    // no shortcut.
    const QKeySequence accelerator = QKeySequence::mnemonic(caption);
    if (!accelerator.isEmpty())
        FShortcutId = grabShortcut(accelerator);
}

bool TkivColorSelector::event(QEvent *event)
{
    // The FShortcutId check keeps an unset id of 0 from matching some other shortcut's event.
    if (event->type() == QEvent::Shortcut && static_cast<QShortcutEvent *>(event)->shortcutId() == FShortcutId
        && FShortcutId != 0) {
        const QWidget *parent = parentWidget();
        if (isEnabled() && isVisible() && parent && parent->isVisible())
            Click();
        // The shortcut event is consumed even when the control is hidden or disabled and nothing
        // happens.
        return true;
    }
    return QWidget::event(event);
}

void TkivColorSelector::setState(TButtonState state)
{
    if (state == FState)
        return;
    FState = state;
    update();
}

void TkivColorSelector::Click()
{
    // OnClick runs before the dialog opens, and it also runs when the dialog is then cancelled.
    if (OnClick)
        OnClick(this);
    const QColor shown = DisplayColor();
    // The dialog opens on the colour now shown, or on white when that colour is invalid.
    QColorDialog dialog(shown.isValid() ? shown : QColor(Qt::white), this);
    EnterTakesTheWell enter;
    dialog.installEventFilter(&enter);
    if (platform::execModal(dialog) != QDialog::Accepted)
        return;
    // selectedColor() is set by the dialog's own OK; currentColor() covers a
    // runner that returns Accepted without pressing it.
    const QColor chosen = dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor();
    const TColor color = static_cast<TColor>(colorToDatabase(chosen));
    // setColor repaints only when the value changed, so the explicit update below forces a repaint
    // in every case.
    setColor(color);
    update();
    if (OnColorChange)
        OnColorChange(this, color);
}

QImage TkivColorSelector::GlyphImage() const
{
    const QImage glyph = Glyph();
    if (glyph.isNull())
        return QImage();
    // The image is two rows taller than the 16 × 16 glyph, which is drawn over a bar at x 0–14 and
    // rows 12–16.
    QImage image(GlyphWidth, GlyphHeight, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QColor bar = DisplayColor();
    if (FColor != clNone && bar.isValid())
        painter.fillRect(QRect(0, 12, 15, 5), bar);
    painter.drawImage(0, 0, glyph);
    painter.end();
    // A disabled control greys each pixel to the mean of its channels and keeps its alpha, so
    // transparent parts stay transparent.
    if (!isEnabled()) {
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int grey = (qRed(line[x]) + qGreen(line[x]) + qBlue(line[x])) / 3;
                line[x] = qRgba(grey, grey, grey, qAlpha(line[x]));
            }
        }
    }
    return image;
}

void TkivColorSelector::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool enabled = isEnabled();
    // A disabled control never looks pressed or hot, whatever FState holds.
    const bool down = enabled && (FState == TButtonState::bsDown || FState == TButtonState::bsExclusive);
    const bool hot = enabled && FMouseInControl;

    if (!FTransparent)
        painter.fillRect(rect(), palette().color(QPalette::Window));

    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = rect();
    // The style's own hover and focus flags are cleared so that FMouseInControl and the focus
    // rectangle below alone decide these looks.
    button.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    button.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
    if (hot)
        button.state |= QStyle::State_MouseOver;
    // A flat button draws a panel only while it is pressed or hovered.
    if (FFlat) {
        if (down || hot) {
            button.state |= QStyle::State_AutoRaise;
            style()->drawPrimitive(QStyle::PE_PanelButtonTool, &button, &painter, this);
        }
    } else {
        style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &button, &painter, this);
    }
    if (FState == TButtonState::bsExclusive)
        painter.fillRect(rect().adjusted(2, 2, -2, -2),
                         QBrush(palette().color(QPalette::Highlight), Qt::Dense4Pattern));

    // For a 22 × 23 control this leaves content 8 pixels wide, so the patch below covers x 4–7 and
    // y 4–18.
    const QRect content = rect().adjusted(0, 0, -MarkStrip, 0);
    const QImage glyph = GlyphImage();
    if (!glyph.isNull()) {
        painter.drawImage(content.left() + (content.width() - glyph.width()) / 2,
                          content.top() + (content.height() - glyph.height()) / 2, glyph);
    } else if (FColor != clNone) {
        const QRect patch = content.adjusted(4, 4, 0, -4);
        QColor color = DisplayColor();
        if (!enabled && color.isValid())
            color = disabledLook(color, palette().color(QPalette::Disabled, QPalette::Button));
        painter.fillRect(patch, color);
        // A hairline edge keeps light colours apart from the button face.
        QColor edge = color.darker(160);
        edge.setAlpha(110);
        painter.setPen(edge);
        painter.drawRect(patch.adjusted(0, 0, -1, -1));
    }

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect().adjusted(2, 2, -2, -2);
        focus.backgroundColor = palette().color(QPalette::Button);
        focus.state |= QStyle::State_KeyboardFocusChange; // only Tab brings the focus here
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }

    // The drop-down mark: rows of 7, 5, 3 and 1 pixels, black also on a
    // disabled control.
    const QColor mark(Qt::black);
    // For a height of 23, top is 10, and for a width of 22 the rows begin at x 10, 11, 12 and 13,
    // each centred under the one above.
    const int top = height() / 2 - 1;
    for (int row = 0; row < 4; ++row)
        painter.fillRect(width() - 12 + row, top + row, 7 - 2 * row, 1, mark);
}

void TkivColorSelector::keyPressEvent(QKeyEvent *event)
{
    // Keypad modifiers are masked out so that keypad Enter counts like Return.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    // The keys that open a drop-down list, and those that press a button.
    const bool opens = (key == Qt::Key_F4 && modifiers == Qt::NoModifier)
        || ((key == Qt::Key_Down || key == Qt::Key_Up) && modifiers == Qt::AltModifier)
        || ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier);
    if (opens) {
        event->accept();
        Click();
        return;
    }
    if (key == Qt::Key_Space && modifiers == Qt::NoModifier) {
        event->accept();
        // Opened on the release, as a push button is.
        if (!event->isAutoRepeat()) {
            // An auto-repeated press neither sets FSpaceDown nor changes the state, so holding
            // Space leads to one click only.
            FSpaceDown = true;
            setState(TButtonState::bsDown);
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void TkivColorSelector::keyReleaseEvent(QKeyEvent *event)
{
    // A release without a matching press in this control, such as one whose press landed
    // elsewhere, is passed on and does not click.
    if (event->key() != Qt::Key_Space || event->isAutoRepeat() || !FSpaceDown) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    FSpaceDown = false;
    setState(TButtonState::bsUp);
    Click();
}

void TkivColorSelector::focusOutEvent(QFocusEvent *event)
{
    // Losing focus while Space is held cancels that press without a click.
    if (FSpaceDown) {
        FSpaceDown = false;
        setState(isEnabled() ? TButtonState::bsUp : TButtonState::bsDisabled);
    }
    update();
    QWidget::focusOutEvent(event);
}

void TkivColorSelector::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    FDown = true;
    FDragging = true;
    setState(TButtonState::bsDown);
}

void TkivColorSelector::mouseMoveEvent(QMouseEvent *event)
{
    if (!FDragging) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    // Dragging out of the control shows it raised, and dragging back shows it pressed again.
    const bool inside = rect().contains(event->position().toPoint());
    FDown = inside;
    setState(inside ? TButtonState::bsDown : TButtonState::bsUp);
}

void TkivColorSelector::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !FDragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    FDragging = false;
    FDown = false;
    setState(isEnabled() ? TButtonState::bsUp : TButtonState::bsDisabled);
    // The click happens on a release inside the control, so a press that is dragged out and
    // released there does nothing.
    if (rect().contains(event->position().toPoint()))
        Click();
}

void TkivColorSelector::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends press, release, double click, release: the second press of a
    // quick double click counts as a press, so it can still be a click.
    mousePressEvent(event);
}

void TkivColorSelector::enterEvent(QEnterEvent *event)
{
    FMouseInControl = true;
    update();
    QWidget::enterEvent(event);
}

void TkivColorSelector::leaveEvent(QEvent *event)
{
    FMouseInControl = false;
    update();
    QWidget::leaveEvent(event);
}

void TkivColorSelector::changeEvent(QEvent *event)
{
    // Enabling or disabling drops any press in progress, so a later release does not click.
    if (event->type() == QEvent::EnabledChange) {
        FDragging = false;
        FDown = false;
        FSpaceDown = false;
        setState(isEnabled() ? TButtonState::bsUp : TButtonState::bsDisabled);
    }
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        update();
    QWidget::changeEvent(event);
}

QImage TkivColorSelector::Glyph() const
{
    // The check uses the dynamic type, so only an object that is exactly TkivColorSelector gets no
    // glyph and paints the plain patch; other derived types get the paint pot unless they supply
    // their own Glyph.
    if (typeid(*this) == typeid(TkivColorSelector))
        return QImage();
    return BackColorGlyph();
}

const QImage &TkivColorSelector::TextColorGlyph()
{
    // Drawn once on the first call and then shared by every control.
    static const QImage image = [] {
        // The letter A, standing on the colour bar (rows 12 to 16).
        QImage glyph(GlyphWidth, GlyphWidth, QImage::Format_ARGB32);
        glyph.fill(Qt::transparent);
        QPainter painter(&glyph);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(0x22, 0x22, 0x22), 2.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter.setPen(pen);
        QPainterPath letter;
        letter.moveTo(2.5, 11.0);
        letter.lineTo(7.5, 0.8);
        letter.lineTo(12.5, 11.0);
        painter.drawPath(letter);
        pen.setWidthF(1.6);
        painter.setPen(pen);
        painter.drawLine(QPointF(4.6, 7.4), QPointF(10.4, 7.4));
        return glyph;
    }();
    return image;
}

const QImage &TkivColorSelector::BackColorGlyph()
{
    // Drawn once on the first call and then shared by every control that shows the paint pot.
    static const QImage image = [] {
        // A tipped paint pot pouring onto the colour bar.
        QImage glyph(GlyphWidth, GlyphWidth, QImage::Format_ARGB32);
        glyph.fill(Qt::transparent);
        QPainter painter(&glyph);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink(0x22, 0x22, 0x22);
        // The pot is drawn about its own centre and tilted 30 degrees; the drop after
        // resetTransform is placed in unrotated glyph coordinates.
        painter.translate(6.0, 6.5);
        painter.rotate(-30);
        QPainterPath pot;
        pot.addRoundedRect(QRectF(-3.5, -3.0, 7.0, 6.5), 1.0, 1.0);
        painter.fillPath(pot, Qt::white);
        painter.setPen(QPen(ink, 1.2));
        painter.drawPath(pot);
        painter.drawArc(QRectF(-2.5, -5.5, 5.0, 5.0), 0, 180 * 16); // the handle
        painter.resetTransform();
        QPainterPath drop;
        drop.moveTo(13.0, 5.5);
        drop.cubicTo(15.2, 8.2, 15.2, 10.8, 13.0, 10.8);
        drop.cubicTo(10.8, 10.8, 10.8, 8.2, 13.0, 5.5);
        painter.fillPath(drop, ink);
        return glyph;
    }();
    return image;
}

QImage TkivTextColorSelector::Glyph() const
{
    // Gives the letter A in place of the paint pot that the base Glyph returns for derived types.
    return TextColorGlyph();
}

#pragma once

#include "components/combobox/Colors.h"

#include <QImage>
#include <QWidget>

#include <functional>

// A small button that shows a colour and lets the user pick another with
// the standard colour dialog (run through platform::execModal). Tab gives
// it the focus (a click does not, so the mouse works as on a tool button);
// Alt+Down, F4, Space and Enter then open the dialog. The dialogs use it at
// 60 × 22 for a record's colour; it is not data-aware: the dialog copies
// the colour in and out.
//
// Events are std::function members: OnColorChange after the user confirmed
// a colour in the dialog (also when it is the colour already shown), OnClick
// before the dialog opens.
class TkivColorSelector : public QWidget
{
    Q_OBJECT

public:
    enum class TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };
    enum class TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
    using ColorNotify = std::function<void(TkivColorSelector *sender, TColor color)>;
    using Notify = std::function<void(TkivColorSelector *sender)>;

    explicit TkivColorSelector(QWidget *parent = nullptr);
    ~TkivColorSelector() override;

    // 0x00BBGGRR, clNone or clBtnFace (the default).
    TColor Color() const { return FColor; }
    void setColor(TColor color);
    // Color as Qt draws it: clBtnFace resolved from the palette, clNone invalid.
    QColor DisplayColor() const;

    bool Flat() const { return FFlat; }
    void setFlat(bool flat);
    // The parent's background shows round the button (true at creation).
    bool Transparent() const { return FTransparent; }
    void setTransparent(bool transparent);
    // Kept and repainted on change; the drawing does not use them.
    TButtonLayout Layout() const { return FLayout; }
    void setLayout(TButtonLayout layout);
    int Margin() const { return FMargin; }
    void setMargin(int margin); // below -1 is refused
    int Spacing() const { return FSpacing; }
    void setSpacing(int spacing);

    TButtonState State() const { return FState; }

    // Not drawn; its accelerator ("&Colour": Alt+C) clicks the control while
    // it is enabled, visible and on a showing parent.
    QString Caption() const { return FCaption; }
    void setCaption(const QString &caption);

    // Opens the colour dialog with the current colour; on OK stores the
    // chosen colour, repaints and raises OnColorChange. Cancel changes nothing.
    virtual void Click();

    QSize sizeHint() const override { return QSize(22, 23); }

    ColorNotify OnColorChange;
    Notify OnClick;

protected:
    // The 16 × 16 picture drawn over the colour bar: none for the plain
    // selector (which shows a colour patch instead), the background-colour
    // picture (BackColorGlyph) for a descendant that names no other.
    virtual QImage Glyph() const;

public:
    // The two pictures, drawn once: a letter A for a text colour, a paint
    // pot for a background colour; transparent round the drawing.
    static const QImage &TextColorGlyph();
    static const QImage &BackColorGlyph();

protected:
    // The picture as painted: glyph over a colour bar, greyed when disabled.
    QImage GlyphImage() const;

    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void setState(TButtonState state);

    TColor FColor = clBtnFace;
    bool FDown = false;
    bool FDragging = false;
    bool FMouseInControl = false;
    bool FSpaceDown = false;
    TButtonState FState = TButtonState::bsUp;
    bool FFlat = false;
    bool FTransparent = true;
    TButtonLayout FLayout = TButtonLayout::blGlyphLeft;
    int FMargin = -1;
    int FSpacing = 4;
    QString FCaption;
    int FShortcutId = 0;
};

// The colour selector for a text colour: a letter A over a bar of the colour.
class TkivTextColorSelector : public TkivColorSelector
{
    Q_OBJECT

public:
    using TkivColorSelector::TkivColorSelector;

protected:
    QImage Glyph() const override;
};

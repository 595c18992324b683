/*
 * Tests the colour selector button and its text-colour variant by sending real mouse and key
 * events through QTest and checking the grabbed pixels. No colour dialog waits for a user: for its
 * lifetime, DialogAnswer installs a dialog runner that answers each QColorDialog at once, and it
 * puts the previous runner back when destroyed, so instances must nest as scopes. ColorEvents
 * counts the OnColorChange calls and keeps the last colour. Stored colours keep red in the low
 * byte, so 255 is red and 0xFF0000 is blue throughout. Other tests check the focus frame drawn by
 * IcebergStyle, and screenshots are written only when an environment variable names a folder.
 */
#include "app/IcebergStyle.h"
#include "components/combobox/ColorSelector.h"
#include "components/combobox/Colors.h"
#include "components/combobox/DBComboBox.h"
#include "components/ImageList.h"

#include "platform/ModalDialogs.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Answers every colour dialog: OK with `answer`, or Cancel when it has none.
// Keeps the colour each dialog opened with.
class DialogAnswer
{
public:
    explicit DialogAnswer(std::optional<QColor> answer)
    {
        // setDialogRunner returns the runner it replaced, which is kept so that the destructor can
        // put it back.
        m_previous = platform::setDialogRunner([this, answer](QDialog &dialog) {
            auto *colors = qobject_cast<QColorDialog *>(&dialog);
            // Dialogs other than colour dialogs are rejected and not counted.
            if (!colors)
                return int(QDialog::Rejected);
            ++opened;
            // The colour the dialog opened with is kept before any change, so tests can check what
            // the selector passed in.
            initial = colors->currentColor();
            if (!answer) {
                // Another colour is set before the reject, so a cancel that read the dialog's
                // current colour would show up.
                colors->setCurrentColor(Qt::magenta);
                colors->reject();
                return int(QDialog::Rejected);
            }
            colors->setCurrentColor(*answer);
            colors->accept();
            return int(QDialog::Accepted);
        });
    }
    ~DialogAnswer() { platform::setDialogRunner(m_previous); }

    int opened = 0;
    QColor initial;

private:
    platform::DialogRunner m_previous;
};

struct ColorEvents
{
    int count = 0;
    // clNone means that no event has come yet.
    TColor last = clNone;
};

void watch(TkivColorSelector &selector, ColorEvents &events)
{
    selector.OnColorChange = [&events](TkivColorSelector *, TColor color) {
        ++events.count;
        events.last = color;
    };
}

QImage shot(QWidget &widget)
{
    // RGB32 drops alpha and fixes the pixel format, so pixelColor results compare with opaque
    // QColors.
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(Colors, DatabaseColoursKeepRedInTheLowByte)
{
    struct Case
    {
        qint64 stored;
        QColor color;
    };
    // The stored integer holds red in the low byte, green in the middle and blue in the high byte:
    // 0x123456 is red 0x56, green 0x34 and blue 0x12.
    const Case cases[] = {
        {255, QColor(255, 0, 0)},
        {0xFF0000, QColor(0, 0, 255)},
        {0x00FF00, QColor(0, 255, 0)},
        {0x123456, QColor(0x56, 0x34, 0x12)},
        {0, QColor(0, 0, 0)},
        {0xFFFFFF, QColor(255, 255, 255)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(colorFromDatabase(c.stored), c.color) << std::hex << c.stored;
        EXPECT_EQ(colorToDatabase(c.color), c.stored) << std::hex << c.stored;
    }
    // Both clNone and -1 read back as an invalid QColor, and an invalid QColor is stored as
    // clNone.
    EXPECT_FALSE(colorFromDatabase(clNone).isValid());
    EXPECT_FALSE(colorFromDatabase(-1).isValid());
    EXPECT_EQ(colorToDatabase(QColor()), clNone);
}

TEST(ColorSelector, IsASmallButtonThatTabReaches)
{
    TkivColorSelector selector;
    EXPECT_EQ(selector.size(), QSize(22, 23));
    EXPECT_EQ(selector.focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(selector.Color(), clBtnFace);
    EXPECT_TRUE(selector.Transparent());
    // A margin below -1 is raised to -1.
    selector.setMargin(-2);
    EXPECT_EQ(selector.Margin(), -1);
}

TEST(ColorSelector, ConfirmingStoresTheColourAndRaisesTheEvent)
{
    TkivColorSelector selector;
    selector.resize(60, 22);
    selector.setColor(255);
    ColorEvents events;
    watch(selector, events);
    DialogAnswer dialog(QColor(0, 0, 255));
    // The runner confirms blue, so the selector must store 0xFF0000, fire one event and repaint.
    QTest::mouseClick(&selector, Qt::LeftButton);
    EXPECT_EQ(dialog.opened, 1);
    EXPECT_EQ(dialog.initial, QColor(255, 0, 0)) << "the dialog starts from the colour shown";
    EXPECT_EQ(selector.Color(), 0xFF0000);
    EXPECT_EQ(events.count, 1);
    EXPECT_EQ(events.last, 0xFF0000);
    // Pixel (20, 11) lies inside the patch of a 60 × 22 selector.
    EXPECT_EQ(shot(selector).pixelColor(20, 11), QColor(0, 0, 255)) << "repainted";
}

TEST(ColorSelector, ChoosingTheColourAlreadyShownStillRaisesTheEvent)
{
    TkivColorSelector selector;
    selector.setColor(0x00FF00);
    ColorEvents events;
    watch(selector, events);
    DialogAnswer dialog(QColor(0, 255, 0));
    QTest::mouseClick(&selector, Qt::LeftButton);
    // Confirming the colour already shown still counts as a choice and fires the event once.
    EXPECT_EQ(events.count, 1);
    EXPECT_EQ(events.last, 0x00FF00);
}

TEST(ColorSelector, CancelChangesNothingAndRaisesNoEvent)
{
    TkivColorSelector selector;
    selector.setColor(255);
    ColorEvents events;
    watch(selector, events);
    DialogAnswer dialog(std::nullopt);
    QTest::mouseClick(&selector, Qt::LeftButton);
    EXPECT_EQ(dialog.opened, 1);
    EXPECT_EQ(selector.Color(), 255);
    EXPECT_EQ(events.count, 0);
}

TEST(ColorSelector, TheDropDownKeysSpaceAndEnterOpenTheDialog)
{
    struct Key
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *name;
    };
    const Key keys[] = {
        {Qt::Key_Down, Qt::AltModifier, "Alt+Down"}, {Qt::Key_Up, Qt::AltModifier, "Alt+Up"},
        {Qt::Key_F4, Qt::NoModifier, "F4"},          {Qt::Key_Space, Qt::NoModifier, "Space"},
        {Qt::Key_Return, Qt::NoModifier, "Return"},  {Qt::Key_Enter, Qt::KeypadModifier, "Enter"},
    };
    // Each key gets a fresh selector and meets a cancel first, then a confirm, so both paths are
    // checked for every key.
    for (const Key &k : keys) {
        TkivColorSelector selector;
        selector.resize(60, 22);
        selector.setColor(255);
        ColorEvents events;
        watch(selector, events);
        {
            // The cancelling runner is destroyed before the confirming one is installed, so the
            // two never overlap.
            DialogAnswer cancel(std::nullopt);
            QTest::keyClick(&selector, k.key, k.modifiers);
            EXPECT_EQ(cancel.opened, 1) << k.name;
            EXPECT_EQ(selector.Color(), 255) << k.name << ": a cancel changes nothing";
            EXPECT_EQ(events.count, 0) << k.name;
            // After a cancel the button must be back in its up state, not left pressed.
            EXPECT_EQ(selector.State(), TkivColorSelector::TButtonState::bsUp) << k.name;
        }
        DialogAnswer confirm(QColor(0, 0, 255));
        QTest::keyClick(&selector, k.key, k.modifiers);
        EXPECT_EQ(confirm.opened, 1) << k.name;
        EXPECT_EQ(selector.Color(), 0xFF0000) << k.name;
        EXPECT_EQ(events.count, 1) << k.name;
    }
}

// In the colour dialog itself: arrows move to another colour, Enter takes
// it, Esc cancels.
TEST(ColorSelector, ArrowsAndEnterChooseInTheColourDialogAndEscCancels)
{
    for (Qt::Key last : {Qt::Key_Return, Qt::Key_Escape}) {
        TkivColorSelector selector;
        selector.resize(60, 22);
        selector.setColor(255);
        ColorEvents events;
        watch(selector, events);
        // This runner shows the real dialog and types into its focused widget, so the dialog's own
        // key handling decides the result, which is returned as exec would return it.
        const platform::DialogRunner previous = platform::setDialogRunner([&](QDialog &dialog) {
            dialog.show();
            dialog.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
            QWidget *focus = dialog.focusWidget();
            EXPECT_NE(focus, nullptr);
            if (focus) {
                QTest::keyClick(focus, Qt::Key_Right);
                QTest::keyClick(focus, Qt::Key_Down);
                // Right, then Down, moves to another basic colour before Return accepts or Escape
                // rejects.
                QTest::keyClick(focus, last);
            }
            EXPECT_FALSE(dialog.isVisible());
            return dialog.result();
        });
        QTest::keyClick(&selector, Qt::Key_F4);
        // The previous runner is put back only after F4 returns, because the dialog ran inside
        // that call.
        platform::setDialogRunner(previous);
        if (last == Qt::Key_Escape) {
            EXPECT_EQ(selector.Color(), 255);
            EXPECT_EQ(events.count, 0);
            continue;
        }
        EXPECT_EQ(events.count, 1);
        EXPECT_NE(selector.Color(), 255);
        bool standard = false;
        // QColorDialog has 48 standard colours, and the chosen colour must match one of them after
        // conversion to the stored form.
        for (int i = 0; i < 48; ++i)
            standard = standard || colorToDatabase(QColorDialog::standardColor(i)) == selector.Color();
        EXPECT_TRUE(standard) << "one of the dialog's basic colours: " << std::hex << selector.Color();
    }
}

TEST(ColorSelector, OtherKeysPassOnSoThatEscStillCancelsTheDialog)
{
    QDialog dialog;
    // The dialog owns the selector and deletes it with itself.
    auto *selector = new TkivColorSelector(&dialog);
    selector->resize(60, 22);
    DialogAnswer answer(QColor(Qt::yellow));
    dialog.show();
    // Plain Down and Up, without Alt, and a letter open nothing. Esc is not consumed by the
    // selector, so the parent dialog receives it and rejects.
    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_A})
        QTest::keyClick(selector, key);
    EXPECT_EQ(answer.opened, 0);
    EXPECT_TRUE(dialog.isVisible());
    QTest::keyClick(selector, Qt::Key_Escape);
    EXPECT_EQ(answer.opened, 0);
    EXPECT_FALSE(dialog.isVisible()) << "Esc reached the dialog";
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST(ColorSelector, ADisabledSelectorShowsNoSaturatedColour)
{
    TkivColorSelector selector;
    selector.resize(60, 22);
    selector.setColor(255);
    auto saturated = [&] {
        const QImage image = shot(selector);
        int count = 0;
        // A pixel with an HSV saturation above 60 counts as coloured, while greys have a
        // saturation of 0.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y).hsvSaturation() > 60;
        return count;
    };
    // More than 200 such pixels come from the red patch while enabled, and none may remain when
    // disabled.
    EXPECT_GT(saturated(), 200) << "the red patch";
    selector.setEnabled(false);
    EXPECT_EQ(saturated(), 0);
}

TEST(ColorSelector, OnlyAReleaseInsideTheControlOpensTheDialog)
{
    TkivColorSelector selector;
    selector.resize(60, 22);
    DialogAnswer dialog(QColor(Qt::yellow));
    // (90, 11) lies right of the 60 px wide control.
    const QPoint inside(30, 11);
    const QPoint outside(90, 11);

    QTest::mousePress(&selector, Qt::LeftButton, {}, inside);
    // A press puts the button down and dragging out lifts it, so a release outside is no click.
    EXPECT_EQ(selector.State(), TkivColorSelector::TButtonState::bsDown);
    QTest::mouseMove(&selector, outside);
    EXPECT_EQ(selector.State(), TkivColorSelector::TButtonState::bsUp);
    QTest::mouseRelease(&selector, Qt::LeftButton, {}, outside);
    EXPECT_EQ(dialog.opened, 0);

    // Out and back in again before the release: a click after all.
    QTest::mousePress(&selector, Qt::LeftButton, {}, inside);
    QTest::mouseMove(&selector, outside);
    QTest::mouseMove(&selector, inside);
    EXPECT_EQ(selector.State(), TkivColorSelector::TButtonState::bsDown);
    QTest::mouseRelease(&selector, Qt::LeftButton, {}, inside);
    EXPECT_EQ(dialog.opened, 1);

    // A disabled selector ignores clicks and reports the disabled state.
    selector.setEnabled(false);
    QTest::mouseClick(&selector, Qt::LeftButton, {}, inside);
    EXPECT_EQ(dialog.opened, 1);
    EXPECT_EQ(selector.State(), TkivColorSelector::TButtonState::bsDisabled);
}

TEST(ColorSelector, PaintsThePatchAndTheDropDownMark)
{
    TkivColorSelector selector;
    selector.resize(60, 22);
    selector.setColor(0x00A5FF); // orange
    const QImage image = shot(selector);
    // 0x00A5FF holds 0xFF in the low byte, so the patch is red 255, green 165, blue 0.
    const QColor orange(0xFF, 0xA5, 0x00);
    // The patch: 4 px in at the left, top and bottom, up to 14 px from the right.
    for (const QPoint p : {QPoint(5, 5), QPoint(44, 16), QPoint(25, 11)})
        EXPECT_EQ(image.pixelColor(p), orange) << p.x() << "," << p.y();
    // These points lie in the 4 px margins (x 2, y 2, y 19) and in the 14 px strip on the right (x
    // 47), where the patch must not reach.
    for (const QPoint p : {QPoint(2, 11), QPoint(25, 2), QPoint(25, 19), QPoint(47, 11)})
        EXPECT_NE(image.pixelColor(p), orange) << p.x() << "," << p.y();
    // The mark: rows of 7, 5, 3, 1 black pixels from (48, 10).
    const int widths[] = {7, 5, 3, 1};
    for (int row = 0; row < 4; ++row) {
        for (int x = 46; x < 56; ++x) {
            // Row r starts at x = 48 + r, so row 0 covers 48 to 54 and row 3 only 51. Pixels from
            // 46 to 55 are checked, so a mark that is too wide or shifted also fails.
            const bool inMark = x >= 48 + row && x < 48 + row + widths[row];
            EXPECT_EQ(image.pixelColor(x, 10 + row) == QColor(Qt::black), inMark) << x << "," << 10 + row;
        }
    }
    // With clNone, the patch is no longer painted in the old colour.
    selector.setColor(clNone);
    EXPECT_NE(shot(selector).pixelColor(25, 11), orange);
}

TEST(ColorSelector, ADisabledSelectorKeepsItsBlackDropDownMark)
{
    TkivColorSelector selector;
    selector.resize(60, 22);
    // Disabled, the mark stays black at the same pixels and is not greyed.
    selector.setEnabled(false);
    const QImage image = shot(selector);
    const int widths[] = {7, 5, 3, 1};
    for (int row = 0; row < 4; ++row)
        for (int x = 48 + row; x < 48 + row + widths[row]; ++x)
            EXPECT_EQ(image.pixelColor(x, 10 + row), QColor(Qt::black)) << x << "," << 10 + row;
}

// The caption's accelerator clicks the selector, only while it can be used.
TEST(ColorSelector, TheCaptionsAcceleratorActsAsAClick)
{
    QWidget window;
    auto *selector = new TkivColorSelector(&window);
    auto *edit = new QLineEdit(&window);
    edit->move(0, 30);
    // The ampersand makes C the accelerator, so Alt+C pressed in another control of the window
    // acts as a click.
    selector->setCaption(QStringLiteral("Row &colour"));
    ColorEvents events;
    watch(*selector, events);
    DialogAnswer dialog(QColor(0, 0, 255));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    edit->setFocus();

    QTest::keyClick(edit, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(dialog.opened, 1);
    EXPECT_EQ(events.count, 1);
    QTest::keyClick(edit, Qt::Key_X, Qt::AltModifier); // not its accelerator
    EXPECT_EQ(dialog.opened, 1);

    // Disabled, then hidden, then captioned without an ampersand, the selector ignores Alt+C each
    // time, so the count stays at 1.
    selector->setEnabled(false);
    QTest::keyClick(edit, Qt::Key_C, Qt::AltModifier);
    selector->setEnabled(true);
    selector->hide();
    QTest::keyClick(edit, Qt::Key_C, Qt::AltModifier);
    selector->show();
    selector->setCaption(QStringLiteral("Colour")); // no accelerator any more
    QTest::keyClick(edit, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(dialog.opened, 1);
    // Moving the ampersand moves the accelerator to O.
    selector->setCaption(QStringLiteral("C&olour"));
    QTest::keyClick(edit, Qt::Key_O, Qt::AltModifier);
    EXPECT_EQ(dialog.opened, 2);
}

namespace {
// These subclasses only make the protected GlyphImage callable from the tests.
struct TextSelector : TkivTextColorSelector
{
    using TkivTextColorSelector::GlyphImage;
};
// A selector of the program's own that names no picture.
struct OtherSelector : TkivColorSelector
{
    using TkivColorSelector::GlyphImage;
};
} // namespace

TEST(ColorSelector, ADescendantWithoutAPictureOfItsOwnShowsTheBackgroundColourPicture)
{
    OtherSelector other;
    other.setColor(0x0000FF);
    const QImage image = other.GlyphImage();
    // The glyph is a 16 × 12 picture above a colour bar. Stored 0x0000FF shows as red at (1, 15).
    ASSERT_EQ(image.size(), QSize(16, 18));
    EXPECT_EQ(image.pixelColor(1, 15), QColor(255, 0, 0)) << "the colour bar";
    // A subclass without a picture of its own gets the background-colour picture, while the text
    // selector's picture differs.
    EXPECT_EQ(image.copy(0, 0, 16, 12), TkivColorSelector::BackColorGlyph().copy(0, 0, 16, 12));
    TextSelector text;
    EXPECT_EQ(text.GlyphImage().copy(0, 0, 16, 12), TkivColorSelector::TextColorGlyph().copy(0, 0, 16, 12));
    EXPECT_NE(TkivColorSelector::TextColorGlyph(), TkivColorSelector::BackColorGlyph());
}

TEST(TextColorSelector, ADisabledSelectorShowsAGreyIconAndBar)
{
    TextSelector selector;
    selector.resize(60, 22);
    selector.setColor(255);
    // The 16 × 18 picture is centred in the 46 px content area; its bar
    // takes rows 12 to 16.
    const QPoint bar(15 + 7, 2 + 14);
    EXPECT_EQ(shot(selector).pixelColor(bar), QColor(255, 0, 0));
    int coloured = 0;
    const QImage enabled = selector.GlyphImage();
    // Counts opaque, strongly saturated pixels, and at least 75, the size of a 15 × 5 bar, must be
    // coloured while the selector is enabled.
    for (int y = 0; y < enabled.height(); ++y)
        for (int x = 0; x < enabled.width(); ++x)
            coloured += qAlpha(enabled.pixel(x, y)) == 255 && enabled.pixelColor(x, y).hsvSaturation() > 200;
    EXPECT_GE(coloured, 15 * 5);

    selector.setEnabled(false);
    // Disabled, the bar is drawn in a grey of one third of full intensity, 85 in each channel.
    EXPECT_EQ(shot(selector).pixelColor(bar), QColor(255 / 3, 255 / 3, 255 / 3));
    const QImage disabled = selector.GlyphImage();
    int drawn = 0;
    for (int y = 0; y < disabled.height(); ++y)
        for (int x = 0; x < disabled.width(); ++x) {
            const QColor c = disabled.pixelColor(x, y);
            if (c.alpha() == 0)
                continue;
            ++drawn;
            // Every drawn pixel of the disabled glyph must be grey, with equal red, green and
            // blue.
            EXPECT_TRUE(c.red() == c.green() && c.green() == c.blue()) << x << "," << y;
        }
    EXPECT_GT(drawn, 15 * 5) << "letter and bar";
}

namespace {

// Pixels of exactly the palette's highlight colour.
int highlightPixels(QWidget &widget)
{
    const QImage image = widget.grab().toImage();
    // Only exact RGB matches count, so pixels blended from the highlight colour are left out.
    const QRgb highlight = widget.palette().color(QPalette::Highlight).rgb();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == highlight;
    return count;
}

struct Control
{
    const char *name;
    std::function<QWidget *(QWidget *parent)> create;
};

// The control with the focus shows a frame, also when the focus came by a
// click or from the program, and also on the default button (which is
// outlined whether it has the focus or not).
TEST(FocusFrame, TheFocusedControlIsFramed)
{
    // Each entry is a factory, so a fresh control is built inside each window.
    const Control controls[] = {
        {"default button", [](QWidget *p) {
             auto *b = new QPushButton(QStringLiteral("OK"), p);
             b->setDefault(true);
             return b;
         }},
        {"button", [](QWidget *p) { return new QPushButton(QStringLiteral("Cancel"), p); }},
        {"check box", [](QWidget *p) {
             auto *c = new QCheckBox(QStringLiteral("Active"), p);
             c->setLayoutDirection(Qt::RightToLeft);
             return c;
         }},
        {"colour selector", [](QWidget *p) {
             auto *s = new TkivColorSelector(p);
             s->setColor(255);
             return s;
         }},
    };
    IcebergStyle style;
    QPalette palette;
    // polish fills the palette, so the highlight colour counted later is the one this style draws
    // with.
    style.polish(palette);
    for (const Control &c : controls) {
        QWidget window;
        window.setStyle(&style);
        window.setPalette(palette);
        auto *other = new QLineEdit(&window);
        other->setGeometry(8, 8, 100, 22);
        QWidget *control = c.create(&window);
        // setStyle on a widget does not reach its children, so the control is given the style
        // directly.
        control->setStyle(&style);
        control->setGeometry(8, 40, 90, 25);
        window.resize(120, 80);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << c.name;
        other->setFocus(Qt::OtherFocusReason);
        // The highlight count while another control holds the focus is the baseline, and focusing
        // the control must add more than 40 such pixels.
        const int without = highlightPixels(*control);
        control->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(control->hasFocus()) << c.name;
        EXPECT_GT(highlightPixels(*control), without + 40) << c.name;
    }
}

} // namespace

TEST(ColorSelectorScreenshots, SavedWhenAskedFor)
{
    const QString folder = qEnvironmentVariable("PELLAVIN_SCREENSHOTS");
    // Without the variable the test is skipped, so ordinary runs write no files.
    if (folder.isEmpty())
        GTEST_SKIP() << "PELLAVIN_SCREENSHOTS not set";
    QDir().mkpath(folder);
    // The visual style must apply, or the screenshots would show the platform's default look.
    ASSERT_TRUE(ApplyVisualStyle());

    QWidget panel;
    panel.setAutoFillBackground(true);
    panel.resize(180, 64);
    (new QLabel(QStringLiteral("Color:"), &panel))->move(8, 8);
    auto *red = new TkivColorSelector(&panel);
    red->setGeometry(60, 4, 60, 22);
    red->setColor(255);
    auto *text = new TkivTextColorSelector(&panel);
    text->setGeometry(60, 32, 60, 22);
    text->setColor(0xC07020);
    auto *off = new TkivTextColorSelector(&panel);
    off->setGeometry(124, 32, 44, 22);
    off->setColor(0x2020C0);
    // A disabled text selector in the same panel puts the greyed picture into the shot.
    off->setEnabled(false);
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_TRUE(red->grab().save(folder + QStringLiteral("/color-selector.png")));
    EXPECT_TRUE(panel.grab().save(folder + QStringLiteral("/color-selectors-on-panel.png")));

    // Image and colour as the scheme dialog places them.
    QWidget dialog;
    dialog.setAutoFillBackground(true);
    dialog.resize(305, 110);
    (new QLabel(QStringLiteral("Image:"), &dialog))->move(8, 59);
    (new QLabel(QStringLiteral("Color:"), &dialog))->move(8, 83);
    auto *image = new TkivDBComboBox(&dialog);
    // The chooser is filled from the shared image list before item 180 is selected.
    FillImageChooser(*image, ImageList::shared());
    image->setGeometry(108, 56, 60, 22);
    image->setItemIndex(180);
    auto *color = new TkivColorSelector(&dialog);
    color->setGeometry(108, 80, 60, 22);
    color->setColor(0x2F8F3F);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Only the image and colour rows are saved: 62 px from y 48, 200 px wide.
    EXPECT_TRUE(dialog.grab(QRect(0, 48, 200, 62)).save(folder + QStringLiteral("/scheme-image-and-color.png")));
}

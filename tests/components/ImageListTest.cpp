/*
 * Checks the shared image list: its size, the format and uniqueness of each image, what
 * out-of-range indices give, where draw places an image, the greyed disabled form, the icon's two
 * modes and the colours of a few images. The helpers in the anonymous namespace turn pixmaps into
 * 32-bit ARGB images and count pixels, so each test compares raw pixels rather than pixmap
 * objects. ContactSheet runs only when an environment variable names a file, and then writes every
 * image onto one picture.
 */
#include "components/ImageList.h"

#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Converting to ARGB32 fixes the layout at 4 bytes per pixel, which pixelsOf and the pixel tests
// below rely on, whatever format the pixmap held.
QImage imageOf(const QPixmap &pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Expects a 32-bit image from imageOf. It copies width * 4 bytes from each row, so two images with
// the same pixels give equal arrays and can serve as hash keys.
QByteArray pixelsOf(const QImage &image)
{
    QByteArray bytes;
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(image.constScanLine(y)), image.width() * 4);
    return bytes;
}

// Opaque-enough, clearly coloured pixels whose hue lies in [from, to).
int pixelsOfHue(const QImage &image, int from, int to)
{
    // The hue range is half open, so red, which wraps at 360, is counted with two calls. hsvHue
    // gives -1 for a grey pixel, which fails the lower bound whenever from is 0 or more.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int hue = c.hsvHue();
            if (c.alpha() > 160 && c.hsvSaturation() > 100 && c.value() > 80 && hue >= from && hue < to)
                ++n;
        }
    return n;
}

int opaquePixels(const QImage &image)
{
    // Each comparison adds 0 or 1, so the result counts the pixels with alpha above 160, the same
    // cut-off used for colour.
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 160;
    return n;
}

// A 24 by 24 white canvas with the default corner at (3, 5) holds a 16-pixel image with room on
// every side (3 + 16 = 19, 5 + 16 = 21), so any stray painting outside the image shows too.
QImage drawnOnCanvas(int index, bool enabled, int x = 3, int y = 5)
{
    QImage canvas(24, 24, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    ImageList::shared().draw(p, x, y, index, enabled);
    return canvas;
}

} // namespace

TEST(ImageList, HoldsTheListsFourHundredNinetyThreeImages)
{
    // The constant and the runtime count are checked separately, so the static size and the loaded
    // list have to agree.
    EXPECT_EQ(ImageList::Count, 493);
    EXPECT_EQ(ImageList::shared().count(), 493);
}

TEST(ImageList, EveryImageIsSixteenPixelsSquareOnATransparentBackground)
{
    const ImageList &list = ImageList::shared();
    for (int i = 0; i < list.count(); ++i) {
        const QPixmap pixmap = list.pixmap(i);
        ASSERT_FALSE(pixmap.isNull()) << "image " << i;
        EXPECT_EQ(pixmap.size(), QSize(16, 16)) << "image " << i;
        // A device pixel ratio of 1.0 means the 16 by 16 size is in real pixels, not scaled
        // logical ones.
        EXPECT_EQ(pixmap.devicePixelRatio(), 1.0) << "image " << i;
        const QImage image = imageOf(pixmap);
        int transparent = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                transparent += qAlpha(image.pixel(x, y)) == 0;
        // Something to see, and background left around it.
        EXPECT_GE(opaquePixels(image), 20) << "image " << i;
        // At least 20 pixels above alpha 160 and at least one pixel with alpha exactly 0.
        EXPECT_GT(transparent, 0) << "image " << i;
    }
}

TEST(ImageList, NoTwoImagesAreTheSame)
{
    const ImageList &list = ImageList::shared();
    // Maps each image's pixel bytes to an index that already has them.
    QHash<QByteArray, int> seen;
    for (int i = 0; i < list.count(); ++i) {
        const QByteArray pixels = pixelsOf(imageOf(list.pixmap(i)));
        const auto earlier = seen.constFind(pixels);
        if (earlier != seen.constEnd())
            ADD_FAILURE() << "images " << *earlier << " and " << i << " are identical";
        // insert overwrites the stored index, so a third copy is reported against the second, not
        // the first.
        seen.insert(pixels, i);
    }
}

TEST(ImageList, AnIndexOutOfRangeGivesNothing)
{
    const ImageList &list = ImageList::shared();
    // -1 is below the range, 493 is one past the last index, and 10000 is far beyond; each must
    // give a null pixmap and a null icon, and draw must leave the white canvas untouched.
    for (int index : {-1, 493, 10000}) {
        EXPECT_TRUE(list.pixmap(index).isNull()) << index;
        EXPECT_TRUE(list.icon(index).isNull()) << index;
        const QImage canvas = drawnOnCanvas(index, true);
        QImage blank(canvas.size(), canvas.format());
        blank.fill(Qt::white);
        EXPECT_EQ(canvas, blank) << index;
    }
}

TEST(ImageList, DrawPutsTheImageWithItsTopLeftCornerAtThePoint)
{
    const ImageList &list = ImageList::shared();
    const int index = 19;
    QImage expected(24, 24, QImage::Format_ARGB32);
    expected.fill(Qt::white);
    {
        QPainter p(&expected);
        p.drawImage(6, 2, imageOf(list.pixmap(index)));
    }
    EXPECT_EQ(drawnOnCanvas(index, true, 6, 2), expected);
}

TEST(ImageList, ADisabledImageIsAGreyVersionOfTheEnabledOne)
{
    const ImageList &list = ImageList::shared();
    for (int i = 0; i < list.count(); ++i) {
        const QImage enabled = drawnOnCanvas(i, true);
        const QImage disabled = drawnOnCanvas(i, false);
        // Each disabled image must differ from its enabled one, and every pixel of the disabled
        // canvas, the white background included, must have equal red, green and blue.
        EXPECT_NE(enabled, disabled) << "image " << i;
        int coloured = 0;
        for (int y = 0; y < disabled.height(); ++y)
            for (int x = 0; x < disabled.width(); ++x) {
                const QRgb c = disabled.pixel(x, y);
                coloured += qRed(c) != qGreen(c) || qGreen(c) != qBlue(c);
            }
        EXPECT_EQ(coloured, 0) << "image " << i;
    }
}

TEST(ImageList, TheIconCarriesTheNormalAndTheGreyedImage)
{
    const ImageList &list = ImageList::shared();
    const QIcon icon = list.icon(4);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(pixelsOf(imageOf(icon.pixmap(QSize(16, 16), 1.0, QIcon::Normal))), pixelsOf(imageOf(list.pixmap(4))));
    EXPECT_EQ(pixelsOf(imageOf(icon.pixmap(QSize(16, 16), 1.0, QIcon::Disabled))),
              pixelsOf(imageOf(list.disabledPixmap(4))));
    // Asking for 16 by 16 at ratio 2.0 must give a 32 by 32 pixmap, so the icon serves
    // high-density screens as well.
    EXPECT_EQ(icon.pixmap(QSize(16, 16), 2.0).size(), QSize(32, 32));
}

TEST(ImageList, TheYesAndNoImagesHaveTheirColours)
{
    const ImageList &list = ImageList::shared();
    const QImage ok = imageOf(list.pixmap(19));
    const QImage add = imageOf(list.pixmap(1));
    const QImage cancel = imageOf(list.pixmap(9));
    const QImage active = imageOf(list.pixmap(420));
    const QImage inactive = imageOf(list.pixmap(421));
    // Green counts hues 80 to 159 and red counts 0 to 19 plus 340 to 359, both through the
    // saturation, value and alpha cut-offs in pixelsOfHue.
    auto green = [](const QImage &image) { return pixelsOfHue(image, 80, 160); };
    auto red = [](const QImage &image) { return pixelsOfHue(image, 0, 20) + pixelsOfHue(image, 340, 360); };

    // More than a third of the opaque pixels have to be green, not just a few accents.
    EXPECT_GT(green(ok), opaquePixels(ok) / 3);
    EXPECT_EQ(red(ok), 0);
    EXPECT_GT(green(add), opaquePixels(add) / 3);
    EXPECT_GT(red(cancel), opaquePixels(cancel) / 3);
    EXPECT_EQ(green(cancel), 0);
    EXPECT_GT(green(active), 10);
    // The inactive box is the active one with its colour taken out.
    EXPECT_EQ(pixelsOfHue(inactive, 0, 360), 0);
    // The inactive image must not simply be the active one unchanged.
    EXPECT_NE(pixelsOf(active), pixelsOf(inactive));
}

TEST(ImageList, ContactSheet)
{
    // With the variable unset the test is skipped, not failed, so normal runs write no file.
    const QString path = qEnvironmentVariable("PELLAVIN_ICON_SHEET");
    if (path.isEmpty())
        GTEST_SKIP() << "PELLAVIN_ICON_SHEET not set";
    const ImageList &list = ImageList::shared();
    constexpr int PerRow = 25, CellWidth = 44, CellHeight = 50, Scale = 2;
    // Rounds up: 493 images at 25 per row give (493 + 24) / 25 = 20 rows, so the sheet is 1100 by
    // 1000 pixels.
    const int rows = (list.count() + PerRow - 1) / PerRow;
    QImage sheet(PerRow * CellWidth, rows * CellHeight, QImage::Format_ARGB32);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    QFont font = p.font();
    font.setPixelSize(10);
    p.setFont(font);
    for (int i = 0; i < list.count(); ++i) {
        const int x = (i % PerRow) * CellWidth, y = (i / PerRow) * CellHeight;
        // Each image is drawn at 32 by 32, centred in its 44-pixel cell ((44 - 32) / 2 = 6), 4
        // pixels below the cell top, with its index in a 12-pixel band below.
        p.drawPixmap(QRect(x + (CellWidth - 16 * Scale) / 2, y + 4, 16 * Scale, 16 * Scale), list.pixmap(i));
        p.setPen(Qt::darkGray);
        p.drawText(QRect(x, y + 36, CellWidth, 12), Qt::AlignCenter, QString::number(i));
    }
    // Ends the painting before the save so that all drawing is in the file.
    p.end();
    ASSERT_TRUE(sheet.save(path)) << path.toStdString();
}

// The shared image list. Indexes the windows refer to by number, and what
// each picture shows:
//
//     0  Close           an open door with a green arrow leaving it
//     1  Add             green plus
//     2  Edit (fees)     pencil
//     4  New             blank page with a folded corner
//     5  Edit            yellow folder with a green arrow coming out
//     6  Delete          waste bin
//     7  Save            floppy disk
//     9  Cancel          red cross
//    15  Move up         blue arrow up
//    16  Move down       blue arrow down
//    18  Import (TCS)    green arrow going into a page
//    19  OK              green tick
//    21  Copy            two pages, one over the other
//    61  Procedure       clipboard with a list of stages
//   110  Home            house
//   111  Appointment     calendar with a clock
//   116  Products        cardboard box (also the TCS "Integer" control)
//   130  Money           banknote and a pound coin
//   140  NHS             the blue NHS lozenge
//   180  Schemes         three coloured cards, fanned
//   181  Import          tray with a green arrow dropping into it
//   260  Edit control    text box with a caret
//   261  Combo box       text box with a drop-down button
//   262  Check box       small ticked box with a caption line
//   263  Radio group     framed group of two radio buttons
//   264  List box        list with a selected line and a scroll bar
//   265  Memo            box of ragged text lines
//   266  Date            calendar page with one day marked
//   268  Label           the letter A
//   269  Form            window with a title bar and two fields
//   298  Radio button    chosen radio button with a caption line
//   351  Publish         cloud with a green arrow going up
//   420  Active          ticked check box
//   421  Inactive        the same check box, greyed
//   471  TCS             designed screen: window, a selected control, pencil
//
// Every other index is a general-purpose picture a scheme can be given: one
// of 40 glyphs (tooth, implant, toothbrush, clock, coin, ...) in one of 12
// colours, each pair used once, so all 493 pictures differ.

#include "components/ImageList.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace {

// Drawing coordinates below are in units of one pixel of a Size-pixel image; render scales them to
// whatever size is asked for.
constexpr int Size = ImageList::Size;
constexpr qreal Pi = std::numbers::pi;

// Sorted; the pictures drawn for these are the ones listed above.
constexpr std::array<int, 35> NamedIndexes = {
    0, 1, 2, 4, 5, 6, 7, 9, 15, 16, 18, 19, 21, 61, 110, 111, 116, 130,
    140, 180, 181, 260, 261, 262, 263, 264, 265, 266, 268, 269, 298, 351,
    420, 421, 471};

// lower_bound in genericSlot counts the named indexes below a given one, which only works on a
// sorted array, so the build fails if the list falls out of order.
static_assert(std::is_sorted(NamedIndexes.begin(), NamedIndexes.end()));

// Position of an unnamed index among the unnamed ones.
int genericSlot(int index)
{
    // lower_bound finds the first named index not below `index`, and subtracting its position
    // removes the named indexes before it. Example: 8 has seven named indexes below it (0, 1, 2,
    // 4, 5, 6, 7), so its slot is 1; 3 has three and gets slot 0.
    return index - int(std::lower_bound(NamedIndexes.begin(), NamedIndexes.end(), index) - NamedIndexes.begin());
}

// --- Look -------------------------------------------------------------------

// A colour as the set draws it: a top-lit gradient from `light` to `fill`,
// outlined in `line`.
struct Tone
{
    // Colour at the top edge of a shape's gradient.
    QColor light;
    // Colour at the bottom edge of the gradient, and the base colour a glyph is given.
    QColor fill;
    // Outline colour of shapes and strokes.
    QColor line;
};

// Linear blend channel by channel, alpha included: t = 0 gives a, t = 1 gives b, and 0.38 moves
// 38% of the way from a to b.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

const QColor White = QColor::fromRgb(0xffffff);

// One colour makes a full tone: the light end is that colour moved 38% towards white, and the
// outline is QColor::darker(170), its brightness divided by 1.7.
Tone tone(QRgb rgb)
{
    const QColor c = QColor::fromRgb(rgb);
    return {mix(c, White, 0.38), c, c.darker(170)};
}

// Three explicit colours, for tones whose light, fill and outline are picked by hand rather than
// derived.
Tone tone(QRgb light, QRgb fill, QRgb line)
{
    return {QColor::fromRgb(light), QColor::fromRgb(fill), QColor::fromRgb(line)};
}

// The same hue washed out, for things that are white by nature (teeth).
Tone pastel(const Tone &t)
{
    // The outline keeps the full hue so the washed-out shape still reads in its colour, while the
    // fill moves 62% of the way to white.
    return {White, mix(t.fill, White, 0.62), t.line};
}

// Fixed tones shared by many pictures; Paper, Metal and Folder set each colour by hand, and the
// others derive light and outline from one colour.
const Tone Paper = tone(0xffffff, 0xe8edf2, 0x6f7d8c);
const Tone Metal = tone(0xeef1f4, 0xaab5c0, 0x56626e);
const Tone Green = tone(0x3fae49);
const Tone Red = tone(0xe53935);
const Tone Blue = tone(0x2f80d1);
const Tone Folder = tone(0xfde38c, 0xf2bd3a, 0xa87a14);
const Tone Wood = tone(0xc98b4e);
const Tone Gold = tone(0xf7c843);
const QColor Ink = QColor::fromRgb(0x37414b);
const QColor TextGrey = QColor::fromRgb(0x9aa6b2);
const QColor Caption = QColor::fromRgb(0x7d8a97);
const QColor Select = QColor::fromRgb(0x3d8ee0);

// The colours of the general-purpose pictures.
const std::array<QRgb, 12> Colours = {
    0xe0483e, // red
    0xf0862e, // orange
    0xf2c12e, // amber
    0x9bc53d, // lime
    0x3aa655, // green
    0x1fa39a, // teal
    0x3ba0e6, // sky
    0x3a6fd8, // blue
    0x7a55c9, // violet
    0xc94fa8, // magenta
    0xf06f8f, // rose
    0x7d8b99, // slate
};

// Round caps and joins give short strokes and polygon corners rounded ends rather than square or
// mitred ones.
QPen pen(const QColor &c, qreal w = 1)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The gradient runs straight down from the rectangle's top to its bottom in drawing coordinates,
// so each shape is lit from above whatever its width.
QLinearGradient topLight(const QRectF &r, const Tone &t)
{
    QLinearGradient g(0, r.top(), 0, r.bottom());
    g.setColorAt(0, t.light);
    g.setColorAt(1, t.fill);
    return g;
}

// Every shaded shape goes through here: a one-unit outline in the tone's line colour, and a fill
// lit across the path's own bounding box, so small and large shapes each get the full
// light-to-fill range.
void shape(QPainter &p, const QPainterPath &path, const Tone &t)
{
    p.setPen(pen(t.line));
    p.setBrush(topLight(path.boundingRect(), t));
    p.drawPath(path);
}

// A radius of 0 or less gives square corners; rounded corners use the same radius on both axes.
void rect(QPainter &p, const QRectF &r, const Tone &t, qreal radius = 0)
{
    QPainterPath path;
    if (radius > 0)
        path.addRoundedRect(r, radius, radius);
    else
        path.addRect(r);
    shape(p, path, t);
}

void ellipse(QPainter &p, const QPointF &c, qreal rx, qreal ry, const Tone &t)
{
    QPainterPath path;
    path.addEllipse(c, rx, ry);
    shape(p, path, t);
}

QPainterPath polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    // closeSubpath joins the last point back to the first so the outline is drawn on every side.
    path.closeSubpath();
    return path;
}

// Flat unshaded area, for small details.
void flat(QPainter &p, const QPainterPath &path, const QColor &c)
{
    // Drops the pen so the area has no outline and paints nothing beyond its edges.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
}

void flatRect(QPainter &p, const QRectF &r, const QColor &c)
{
    // fillRect ignores the current pen and brush, so callers need not reset them first.
    p.fillRect(r, c);
}

void line(QPainter &p, QPointF a, QPointF b, const QColor &c, qreal w = 1)
{
    p.setPen(pen(c, w));
    p.drawLine(a, b);
}

// A thick stroke with the set's outline around it.
void stroke(QPainter &p, const QPainterPath &path, const Tone &t, qreal width)
{
    // No brush, so a closed path is not filled between its strokes.
    p.setBrush(Qt::NoBrush);
    // Outline pass, two units wider than the body, so one unit of line colour shows on each side
    // once the body is drawn over it.
    p.setPen(pen(t.line, width + 2));
    p.drawPath(path);
    // A horizontal stroke's path has a zero-height bounding box; widening it by half the stroke on
    // each side gives the gradient the stroke's real height, for example 3 units for width 3.
    const QRectF r = path.boundingRect().adjusted(0, -width / 2, 0, width / 2);
    p.setPen(QPen(QBrush(topLight(r, t)), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Body pass over the outline. Because the whole outline pass comes first, crossing or touching
    // parts of one path show no outline where they overlap.
    p.drawPath(path);
}

// Block arrow from `from` to `to`: shaft of width `shaft`, head `head` wide
// and `headLength` long.
QPainterPath arrow(QPointF from, QPointF to, qreal shaft, qreal head, qreal headLength)
{
    const QLineF l(from, to);
    const qreal len = l.length();
    // The arrow is first built lying along the x axis from the origin: the shaft runs to b, where
    // the head starts, and the tip sits at len. Example from drawClose: (7, 8.5) to (15.5, 8.5)
    // gives len 8.5, b 4.5, shaft half-width 1.5 and head half-width 3.5.
    const qreal s = shaft / 2, h = head / 2, b = len - headLength;
    QPainterPath path = polygon({{0, -s}, {b, -s}, {b, -h}, {len, 0}, {b, h}, {b, s}, {0, s}});
    QTransform m;
    m.translate(from.x(), from.y());
    // QLineF::angle counts counter-clockwise, while rotate turns clockwise on a y-down screen, so
    // rotating by its negative lays the x axis along from→to; an upward line has angle 90, and
    // rotate(-90) sends the tip to (0, -len).
    m.rotate(-l.angle());
    // With translate before rotate on a QTransform, a point is rotated first and then moved, so
    // the arrow turns about its tail and then lands at `from`.
    return m.map(path);
}

void tick(QPainter &p, const Tone &t, QPointF a, QPointF b, QPointF c, qreal width)
{
    // Both strokes are one path, so the corner at b is a round join rather than two overlapping
    // caps.
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    stroke(p, path, t, width);
}

void page(QPainter &p, const QRectF &r, qreal fold = 3)
{
    // The body cuts `fold` units off the top-right corner, and the ear drawn after it fills that
    // cut. Example: fold 4 on (2.5, 1.5, 11, 13) cuts from (9.5, 1.5) to (13.5, 5.5).
    const QPainterPath body = polygon({r.topLeft(), {r.right() - fold, r.top()}, {r.right(), r.top() + fold}, r.bottomRight(), r.bottomLeft()});
    shape(p, body, Paper);
    const QPainterPath ear = polygon({{r.right() - fold, r.top()}, {r.right() - fold, r.top() + fold}, {r.right(), r.top() + fold}});
    p.setPen(pen(Paper.line));
    // The ear gets a plain darker fill with no gradient, and its outline is drawn over the body's
    // diagonal edge.
    p.setBrush(QColor::fromRgb(0xd3dae1));
    p.drawPath(ear);
}

void textLines(QPainter &p, qreal x, qreal y, std::initializer_list<qreal> lengths, const QColor &c, qreal step = 2)
{
    // Each line is one unit tall and `len` long, placed `step` units below the one before; with
    // step 2 they leave one-unit gaps.
    for (qreal len : lengths) {
        flatRect(p, QRectF(x, y, len, 1), c);
        y += step;
    }
}

void folder(QPainter &p, const Tone &t, qreal top, bool open)
{
    // `top` is the tab's y; the tab spans x 1.5 to 5.5, then the edge steps down 1.5 units to the
    // rest of the top.
    const QPainterPath back = polygon({{1.5, 14.5}, {1.5, top}, {5.5, top}, {7, top + 1.5}, {14.5, top + 1.5}, {14.5, 14.5}});
    // The back panel runs from the fill down to a darker fill, so it reads as lying behind the
    // front.
    shape(p, back, {t.fill, t.fill.darker(112), t.line});
    if (open) {
        // Open: the front is a trapezoid starting 4 units below the tab and leaning to the right,
        // leaving the back visible above it.
        shape(p, polygon({{1.5, 14.5}, {3.5, top + 4}, {15.5, top + 4}, {14.5, 14.5}}), t);
    } else {
        // Closed: a straight front from 3 units below the tab down to y 14.5.
        rect(p, QRectF(1.5, top + 3, 13, 14.5 - top - 3), t, 0.5);
    }
}

void calendar(QPainter &p, const QRectF &r, const Tone &header)
{
    // Paper body first, then a header band 4 units tall in the header tone over its top.
    rect(p, r, Paper, 1);
    QPainterPath band;
    band.addRoundedRect(QRectF(r.left(), r.top(), r.width(), 4), 1, 1);
    shape(p, band, header);
    // int() truncates to whole units so the two 1×3 binding rings sit on the unit grid, starting
    // one unit above the truncated top.
    const int top = int(r.top()) - 1;
    flatRect(p, QRectF(int(r.left()) + 3, top, 1, 3), Ink);
    flatRect(p, QRectF(int(r.right()) - 3, top, 1, 3), Ink);
}

// Days as 2 × 2 dots, three pixels apart, under the header of `r`.
QPoint calendarDay(const QRectF &r, int row, int column)
{
    // Example from drawDate: r at (1.5, 2.5) truncates to (1, 2), so row 1, column 2 lands at (9,
    // 11).
    return QPoint(int(r.left()) + 2 + column * 3, int(r.top()) + 6 + row * 3);
}

void calendarGrid(QPainter &p, const QRectF &r, int rows, int columns)
{
    const QColor dot = QColor::fromRgb(0xa8b3be);
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < columns; ++col)
            flatRect(p, QRectF(calendarDay(r, row, col), QSize(2, 2)), dot);
}

void clockFace(QPainter &p, QPointF c, qreal r, const Tone &rim)
{
    // The rim is the full circle in the rim tone, and the white face inset by 1.6 leaves a ring of
    // it.
    ellipse(p, c, r, r, rim);
    QPainterPath face;
    face.addEllipse(c, r - 1.6, r - 1.6);
    flat(p, face, White);
    // The minute hand points straight up and the hour hand to the right, both from the centre; the
    // hour hand is 0.4 units shorter.
    line(p, c, c + QPointF(0, -(r - 2.4)), Ink, 1);
    line(p, c, c + QPointF(r - 2.8, 0), Ink, 1);
}

// A window: white client area under a coloured title bar.
void window(QPainter &p, const QRectF &r, const Tone &title)
{
    // Like calendar but without binding rings.
    rect(p, r, Paper, 1);
    QPainterPath bar;
    bar.addRoundedRect(QRectF(r.left(), r.top(), r.width(), 4), 1, 1);
    shape(p, bar, title);
}

// A text field of a designed screen.
void field(QPainter &p, const QRectF &r)
{
    // Square corners and no gradient: a flat white box with a one-unit grey-blue border.
    p.setPen(pen(QColor::fromRgb(0x5f6f80)));
    p.setBrush(White);
    p.drawRect(r);
}

void drawPencil(QPainter &p, QPointF centre, qreal angle, qreal length, const Tone &body)
{
    // The pencil is laid out along the x axis, centred on the origin, and then turned by `angle`
    // about `centre`; save and restore keep this transform from reaching later drawing.
    p.save();
    p.translate(centre);
    p.rotate(angle);
    // The parts add up to the length exactly: tip 3.2, body length − 6.4, ferrule 1.4, eraser 1.8.
    // With angle −45 the tip ends at the bottom-left.
    const qreal h = length / 2;
    // Tip, wood, body, ferrule, eraser from left to right.
    shape(p, polygon({{-h, 0}, {-h + 3.2, -1.9}, {-h + 3.2, 1.9}}), tone(0xfbe3b8, 0xe9c48a, 0x8a6a3a));
    // The lead is a flat dark triangle over the wooden tip, reaching 0.2 past it.
    flat(p, polygon({{-h - 0.2, 0}, {-h + 1.2, -0.85}, {-h + 1.2, 0.85}}), Ink);
    rect(p, QRectF(-h + 3.2, -1.9, length - 6.4, 3.8), body);
    rect(p, QRectF(h - 3.2, -1.9, 1.4, 3.8), Metal);
    rect(p, QRectF(h - 1.8, -1.9, 1.8, 3.8), tone(0xf08ca0), 0.6);
    p.restore();
}

// --- The named pictures ---------------------------------------------------

void drawClose(QPainter &p)
{
    // Doorway, its door swung open, and the way out.
    rect(p, QRectF(2.5, 1.5, 8, 13), tone(0x6b5a4c, 0x4a3b30, 0x2e241c));
    // The door panel shares the doorway's left edge and widens out to x 6.5, drawn over the dark
    // opening.
    shape(p, polygon({{2.5, 1.5}, {6.5, 3}, {6.5, 15.5}, {2.5, 14.5}}), Wood);
    flatRect(p, QRectF(5, 8.5, 1, 1.2), QColor::fromRgb(0xf5d36b));
    // The arrow starts inside the doorway and passes beyond its right edge.
    shape(p, arrow({7, 8.5}, {15.5, 8.5}, 3, 7, 4), Green);
}

void drawAdd(QPainter &p)
{
    // The plus is a single 12-point outline rather than two crossed bars, so no outline runs
    // through the crossing.
    QPainterPath plus = polygon({{5.5, 1.5}, {10.5, 1.5}, {10.5, 5.5}, {14.5, 5.5}, {14.5, 10.5}, {10.5, 10.5},
                                 {10.5, 14.5}, {5.5, 14.5}, {5.5, 10.5}, {1.5, 10.5}, {1.5, 5.5}, {5.5, 5.5}});
    shape(p, plus, Green);
}

void drawEditFees(QPainter &p)
{
    // A lone pencil, with its tip at the bottom-left.
    drawPencil(p, {8.2, 7.8}, -45, 17, Gold);
}

void drawNew(QPainter &p)
{
    page(p, QRectF(2.5, 1.5, 11, 13), 4);
}

void drawEdit(QPainter &p)
{
    // Open folder with the tab at y 5.5; the arrow is a curved stroke, because arrow() only makes
    // straight ones.
    folder(p, Folder, 5.5, true);
    QPainterPath bend(QPointF(5, 9.5));
    bend.cubicTo(5, 5, 8, 3, 11, 3);
    stroke(p, bend, Green, 1.8);
    // The head triangle sits at the curve's end at (11, 3).
    shape(p, polygon({{10.5, 0}, {15, 3}, {10.5, 6}}), Green);
}

void drawDelete(QPainter &p)
{
    const Tone bin = tone(0xe4eaf0, 0x9fb0c0, 0x4d5b69);
    // The bin body narrows towards the bottom, and the two ribs converge with it.
    shape(p, polygon({{3.5, 4.5}, {12.5, 4.5}, {11.5, 14.5}, {4.5, 14.5}}), bin);
    line(p, {6.5, 6.5}, {6.8, 12.5}, bin.line);
    line(p, {9.5, 6.5}, {9.2, 12.5}, bin.line);
    // Handle, then lid: the lid comes last so it covers the handle's foot and the body's top.
    rect(p, QRectF(6.5, 0.5, 3, 2), Metal, 0.5);
    rect(p, QRectF(1.5, 2.5, 13, 2), bin, 0.5);
}

void drawSave(QPainter &p)
{
    // Disk body with its top-right corner cut, then shutter, shutter slot and label drawn over it
    // in that order.
    shape(p, polygon({{1.5, 1.5}, {12.5, 1.5}, {14.5, 3.5}, {14.5, 14.5}, {1.5, 14.5}}), Blue);
    rect(p, QRectF(4.5, 1.5, 7, 5), Metal);
    flatRect(p, QRectF(8, 2, 2, 4), QColor::fromRgb(0x4d5b69));
    rect(p, QRectF(3.5, 8.5, 9, 6), Paper);
    flatRect(p, QRectF(5, 10, 6, 1), TextGrey);
    flatRect(p, QRectF(5, 12, 6, 1), TextGrey);
}

void drawCancel(QPainter &p)
{
    QPainterPath cross(QPointF(3.5, 3.5));
    cross.lineTo(12.5, 12.5);
    cross.moveTo(12.5, 3.5);
    cross.lineTo(3.5, 12.5);
    // Two bars in one path through moveTo, so stroke's outline pass covers both before their
    // bodies, and no outline shows where they cross.
    stroke(p, cross, Red, 3);
}

void drawMove(QPainter &p, bool up)
{
    // Both arrows are 13.5 units long with a 6.5-unit head; only the direction differs.
    if (up)
        shape(p, arrow({8, 14.5}, {8, 1}, 5, 13, 6.5), Blue);
    else
        shape(p, arrow({8, 1.5}, {8, 15}, 5, 13, 6.5), Blue);
}

void drawImportPage(QPainter &p)
{
    page(p, QRectF(5.5, 1.5, 9, 13), 3);
    textLines(p, 9, 5, {3.5, 3.5, 3.5, 3.5}, TextGrey);
    // The page sits to the right with its lines on its right half, and the arrow drawn last
    // crosses its left edge.
    shape(p, arrow({0.5, 8.5}, {10.5, 8.5}, 3, 7.5, 4.5), Green);
}

void drawOk(QPainter &p)
{
    tick(p, Green, {2.6, 8.6}, {6.2, 12.2}, {13.4, 3.6}, 3);
}

void drawCopy(QPainter &p)
{
    // The back page goes first so the front page, 5 units right and down, covers its lower-right
    // corner; the back page's lines are a lighter blue.
    page(p, QRectF(1.5, 0.5, 8, 10), 2.5);
    textLines(p, 3, 4, {4, 4}, QColor::fromRgb(0x86b6e6));
    page(p, QRectF(6.5, 5.5, 8, 10), 2.5);
    textLines(p, 8, 9, {5, 5, 5}, QColor::fromRgb(0x3d8ee0));
}

void drawProcedure(QPainter &p)
{
    // Board, white sheet, then the metal clip over the board's top edge.
    rect(p, QRectF(2.5, 2.5, 11, 13), Wood, 1);
    flatRect(p, QRectF(4, 4, 8, 10), White);
    rect(p, QRectF(5.5, 1.5, 5, 3), Metal, 0.8);
    const std::array<QRgb, 3> bullets = {0x3fae49, 0x2f80d1, 0xf0862e};
    // Three rows three units apart, each a coloured bullet with a text line beside it.
    for (int i = 0; i < 3; ++i) {
        flatRect(p, QRectF(5, 6 + i * 3, 2, 2), QColor::fromRgb(bullets[size_t(i)]));
        flatRect(p, QRectF(8, 6.5 + i * 3, 3, 1), TextGrey);
    }
}

void drawHome(QPainter &p)
{
    // Wall, door and chimney come before the roof, which covers the chimney's base and the wall's
    // top.
    rect(p, QRectF(3.5, 7.5, 9, 7), tone(0xfff6e0, 0xf1dcae, 0x8c7044));
    rect(p, QRectF(6.5, 10.5, 3, 4), Wood);
    rect(p, QRectF(10.5, 1.5, 2, 4), tone(0xb0483a), 0);
    // The roof is a chevron band: its outer edge runs from (0.5, 8.5) to the ridge at (8, 1.2),
    // and its inner edge is 2.4 units lower at the ridge.
    shape(p, polygon({{0.5, 8.5}, {8, 1.2}, {15.5, 8.5}, {13.2, 8.5}, {8, 3.6}, {2.8, 8.5}}), tone(0xe0483e));
}

void drawAppointment(QPainter &p)
{
    const QRectF r(0.5, 2.5, 12, 12);
    calendar(p, r, Red);
    // A 3×3 grid of days, then the clock over the calendar's bottom-right corner.
    calendarGrid(p, r, 3, 3);
    clockFace(p, {11.5, 11.5}, 4, Blue);
}

void drawProducts(QPainter &p)
{
    const Tone front = tone(0xe2b47c, 0xcf9554, 0x7e5429);
    // The box has three faces, lid, right side and front, with the front drawn after the other two
    // so its edges cover theirs.
    shape(p, polygon({{1.5, 5.5}, {5.5, 1.5}, {14.5, 1.5}, {10.5, 5.5}}), tone(0xf6dcb4, 0xe8bf86, 0x7e5429));
    shape(p, polygon({{10.5, 5.5}, {14.5, 1.5}, {14.5, 10.5}, {10.5, 14.5}}), tone(0xc08a50, 0xa8743d, 0x7e5429));
    rect(p, QRectF(1.5, 5.5, 9, 9), front);
    // The tape is a flat strip across the lid and down the front.
    flat(p, polygon({{5, 5.5}, {9, 1.5}, {11, 1.5}, {7, 5.5}}), QColor::fromRgb(0xfff1d8));
    flatRect(p, QRectF(5, 6, 2, 3), QColor::fromRgb(0xfff1d8));
}

void drawMoney(QPainter &p)
{
    const Tone note = tone(0x58b368);
    rect(p, QRectF(0.5, 2.5, 13, 8), note, 1);
    // Note, medallion and two edge bars, then the coin over the note's bottom-right and the pound
    // sign on the coin.
    ellipse(p, {7, 6.5}, 2, 2, tone(0xd6f0da, 0xa6d8ae, note.line.rgb()));
    flatRect(p, QRectF(2, 4, 1, 5), note.line);
    flatRect(p, QRectF(11, 4, 1, 5), note.line);
    ellipse(p, {11, 11.5}, 4, 4, Gold);
    // The pound sign is one open path: a curve into the stem, then moveTo starts the crossbar and
    // the base line without joining them.
    QPainterPath pound(QPointF(12.4, 9.6));
    pound.cubicTo(11.6, 8.6, 9.9, 9.0, 10.1, 10.6);
    pound.lineTo(10.1, 13.4);
    pound.moveTo(9.0, 11.5);
    pound.lineTo(11.6, 11.5);
    pound.moveTo(8.9, 13.4);
    pound.lineTo(12.8, 13.4);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(Gold.line, 1));
    p.drawPath(pound);
}

void drawNhs(QPainter &p)
{
    const Tone nhs = tone(0x2a86d8, 0x005eb8, 0x003d7a);
    // NHS lozenge, then white letters stroked 1.25 wide; moveTo begins each letter and each
    // separate stroke as its own subpath.
    rect(p, QRectF(0.5, 3.5, 15, 9), nhs, 1);
    QPainterPath letters;
    // N
    letters.moveTo(2.3, 10.3);
    letters.lineTo(3.0, 5.7);
    letters.lineTo(4.9, 10.3);
    letters.lineTo(5.6, 5.7);
    // H
    letters.moveTo(6.8, 10.3);
    letters.lineTo(7.5, 5.7);
    letters.moveTo(9.6, 10.3);
    letters.lineTo(10.3, 5.7);
    letters.moveTo(7.1, 8.0);
    letters.lineTo(10.0, 8.0);
    // S
    letters.moveTo(14.2, 6.2);
    letters.cubicTo(13.4, 5.3, 11.4, 5.6, 11.6, 6.9);
    letters.cubicTo(11.8, 8.1, 14.0, 7.8, 13.9, 9.2);
    letters.cubicTo(13.8, 10.6, 11.6, 10.6, 10.9, 9.8);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(White, 1.25));
    p.drawPath(letters);
}

void drawSchemes(QPainter &p)
{
    const std::array<QRgb, 3> colours = {0xe0483e, 0xf2c12e, 0x3a6fd8};
    const std::array<qreal, 3> angles = {-28, 0, 28};
    // Cards are rotated about (8, 14), their shared bottom point; the 28° card is drawn last and
    // lies on top.
    for (size_t i = 0; i < 3; ++i) {
        p.save();
        p.translate(8, 14);
        p.rotate(angles[i]);
        const Tone t = tone(colours[i]);
        // Each card runs from 13 units above the pivot to 1.5 above it, with a translucent white
        // patch near its top.
        rect(p, QRectF(-3, -13, 6, 11.5), t, 1);
        flatRect(p, QRectF(-1.5, -11.5, 3, 2), QColor(255, 255, 255, 200));
        p.restore();
    }
}

void drawImportTray(QPainter &p)
{
    shape(p, polygon({{0.5, 9.5}, {4.5, 9.5}, {5.5, 11.5}, {10.5, 11.5}, {11.5, 9.5}, {15.5, 9.5}, {15.5, 14.5}, {0.5, 14.5}}), Metal);
    // The arrow, drawn after the tray, ends on the floor of the tray's notch at y 11.5.
    shape(p, arrow({8, 0.5}, {8, 11.5}, 3.5, 9, 5), Green);
}

void drawEditControl(QPainter &p)
{
    field(p, QRectF(0.5, 3.5, 15, 9));
    // A dark block for the typed text, and an I-beam caret in the selection blue.
    flatRect(p, QRectF(2, 6, 7, 4), QColor::fromRgb(0x5f6f80));
    flatRect(p, QRectF(11, 5, 1, 6), Select);
    flatRect(p, QRectF(10, 5, 3, 1), Select);
    flatRect(p, QRectF(10, 10, 3, 1), Select);
}

void drawComboBox(QPainter &p)
{
    field(p, QRectF(0.5, 3.5, 15, 9));
    flatRect(p, QRectF(2, 7, 5, 2), QColor::fromRgb(0x5f6f80));
    // The drop-down button sits inside the field's right end, and its arrow is a flat dark
    // triangle.
    rect(p, QRectF(9.5, 4.5, 5, 7), tone(0xf4f7fa, 0xd2dbe4, 0x7e8d9c));
    flat(p, polygon({{10.3, 7}, {13.7, 7}, {12, 9.3}}), Ink);
}

void drawCheckBoxControl(QPainter &p)
{
    rect(p, QRectF(0.5, 4.5, 8, 8), tone(0xffffff, 0xe3eaf1, 0x4f6275), 1);
    // The tick is drawn with a plain pen, with no outlined stroke, and the caption line sits to
    // its right.
    QPainterPath t(QPointF(2.4, 8.4));
    t.lineTo(4.1, 10.2);
    t.lineTo(7.0, 6.4);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(QColor::fromRgb(0x2e8b38), 1.6));
    p.drawPath(t);
    flatRect(p, QRectF(10, 8, 6, 1), Caption);
}

void radio(QPainter &p, QPointF c, qreal r, bool chosen)
{
    ellipse(p, c, r, r, tone(0xffffff, 0xe3eaf1, 0x4f6275));
    // A chosen button gets a flat dot half its radius.
    if (chosen) {
        QPainterPath dot;
        dot.addEllipse(c, r / 2, r / 2);
        flat(p, dot, Select);
    }
}

void drawRadioGroup(QPainter &p)
{
    // The frame starts at (2.5, 1.5) and goes round to end at (9.5, 1.5), leaving the top edge
    // open between them where the caption bar from x 4 to 8 sits.
    QPainterPath frame(QPointF(2.5, 1.5));
    frame.lineTo(0.5, 1.5);
    frame.lineTo(0.5, 14.5);
    frame.lineTo(14.5, 14.5);
    frame.lineTo(14.5, 1.5);
    frame.lineTo(9.5, 1.5);
    p.setPen(pen(QColor::fromRgb(0x9aa6b2)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
    flatRect(p, QRectF(4, 1, 4, 1), Ink);
    radio(p, {4, 5}, 2.5, true);
    radio(p, {4, 11}, 2.5, false);
    flatRect(p, QRectF(8, 4, 5, 2), TextGrey);
    flatRect(p, QRectF(8, 10, 5, 2), TextGrey);
}

void drawListBox(QPainter &p)
{
    field(p, QRectF(0.5, 1.5, 15, 13));
    // Lines three units apart; the selection band covers the second one, which is then redrawn in
    // white, and the scroll track and thumb sit at the right.
    textLines(p, 2, 3, {7, 6, 7, 5}, TextGrey, 3);
    flatRect(p, QRectF(1, 5, 10, 3), Select);
    flatRect(p, QRectF(2, 6, 6, 1), White);
    flatRect(p, QRectF(11, 2, 4, 12), QColor::fromRgb(0xdfe5eb));
    rect(p, QRectF(11.5, 2.5, 3, 5), tone(0xcbd4dd, 0xa9b5c1, 0x6f7d8c));
}

void drawMemo(QPainter &p)
{
    field(p, QRectF(0.5, 1.5, 15, 13));
    // Five lines of uneven length, two units apart.
    textLines(p, 2, 3, {11, 9, 12, 6, 10}, Caption);
}

void drawDate(QPainter &p)
{
    const QRectF r(1.5, 2.5, 13, 12);
    calendar(p, r, Blue);
    calendarGrid(p, r, 2, 4);
    // The grid comes first, then the marked day is redrawn in red in the same place.
    flatRect(p, QRectF(calendarDay(r, 1, 2), QSize(2, 2)), QColor::fromRgb(0xe53935));
}

void drawLabel(QPainter &p)
{
    QPainterPath a = polygon({{1.5, 14.5}, {6.3, 1.5}, {9.7, 1.5}, {14.5, 14.5}, {11.4, 14.5}, {10.3, 11.2}, {5.7, 11.2}, {4.6, 14.5}});
    // The counter triangle is added as a second subpath; under QPainterPath's default odd-even
    // fill it becomes a hole in the A.
    a.addPolygon(QPolygonF(QList<QPointF>{{6.6, 8.6}, {9.4, 8.6}, {8, 4.6}}));
    a.closeSubpath();
    shape(p, a, tone(0x3a6fd8));
}

void drawForm(QPainter &p)
{
    // Window, then a close mark in the title bar and two caption and field rows.
    window(p, QRectF(0.5, 1.5, 15, 13), Blue);
    flatRect(p, QRectF(12, 3, 2, 1), White);
    flatRect(p, QRectF(2, 8, 3, 1), Caption);
    field(p, QRectF(6.5, 7.5, 7, 2));
    flatRect(p, QRectF(2, 11, 3, 1), Caption);
    field(p, QRectF(6.5, 10.5, 7, 2));
}

void drawRadioButton(QPainter &p)
{
    // A large chosen radio button with a caption line to its right.
    radio(p, {5.5, 8.5}, 4, true);
    flatRect(p, QRectF(11, 8, 5, 1), Caption);
}

void drawPublish(QPainter &p)
{
    QPainterPath cloud;
    cloud.addEllipse(QPointF(4.5, 9.5), 3.5, 3.5);
    cloud.addEllipse(QPointF(8.8, 6.8), 4.8, 4.8);
    cloud.addEllipse(QPointF(12.3, 10), 3.2, 3.2);
    cloud.addRect(QRectF(4.5, 9, 7.8, 4.5));
    // Three circles and a rectangle overlap; simplified() merges them into one outline so only the
    // cloud's outer edge is stroked.
    shape(p, cloud.simplified(), tone(0xffffff, 0xb9d8f4, 0x3c78b5));
    // The arrow is drawn after the cloud and rises from below it.
    shape(p, arrow({8.5, 15.5}, {8.5, 4.5}, 2.6, 7, 4), Green);
}

void drawCheckBox(QPainter &p, bool active)
{
    if (active) {
        // Active: a white box with the outlined green tick.
        rect(p, QRectF(1.5, 1.5, 13, 13), tone(0xffffff, 0xe3eaf1, 0x4f6275), 2);
        tick(p, Green, {4.2, 8.2}, {6.8, 10.8}, {11.8, 4.8}, 2.2);
    } else {
        // Inactive: the same shape in greys, with the tick as a plain grey line and no outline.
        rect(p, QRectF(1.5, 1.5, 13, 13), tone(0xf7f7f7, 0xeaeaea, 0xb2b2b2), 2);
        QPainterPath t(QPointF(4.2, 8.2));
        t.lineTo(6.8, 10.8);
        t.lineTo(11.8, 4.8);
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(QColor::fromRgb(0xb8b8b8), 2.4));
        p.drawPath(t);
    }
}

void drawTcs(QPainter &p)
{
    // A screen being designed: a window, one control with its grab handles,
    // and the designer's pencil.
    window(p, QRectF(0.5, 0.5, 14, 12), tone(0x7a55c9));
    // The selected control is a field, with four 2×2 handles around its corners.
    field(p, QRectF(3.5, 6.5, 8, 3));
    for (QPoint c : {QPoint(2, 5), QPoint(11, 5), QPoint(2, 9), QPoint(11, 9)})
        flatRect(p, QRectF(c, QSize(2, 2)), QColor::fromRgb(0x1d4f86));
    // A short pencil over the window's bottom-right.
    drawPencil(p, {11.6, 11.4}, -45, 9.5, Gold);
}

bool drawNamed(QPainter &p, int index)
{
    // Returns false for an index with no named picture, which sends render on to the generic
    // glyphs. These cases must match NamedIndexes: an index drawn here but not listed there leaves
    // a generic slot unused, and one listed there but not drawn here gets the same glyph and
    // colour as the next unnamed index.
    switch (index) {
    case 0: drawClose(p); return true;
    case 1: drawAdd(p); return true;
    case 2: drawEditFees(p); return true;
    case 4: drawNew(p); return true;
    case 5: drawEdit(p); return true;
    case 6: drawDelete(p); return true;
    case 7: drawSave(p); return true;
    case 9: drawCancel(p); return true;
    case 15: drawMove(p, true); return true;
    case 16: drawMove(p, false); return true;
    case 18: drawImportPage(p); return true;
    case 19: drawOk(p); return true;
    case 21: drawCopy(p); return true;
    case 61: drawProcedure(p); return true;
    case 110: drawHome(p); return true;
    case 111: drawAppointment(p); return true;
    case 116: drawProducts(p); return true;
    case 130: drawMoney(p); return true;
    case 140: drawNhs(p); return true;
    case 180: drawSchemes(p); return true;
    case 181: drawImportTray(p); return true;
    case 260: drawEditControl(p); return true;
    case 261: drawComboBox(p); return true;
    case 262: drawCheckBoxControl(p); return true;
    case 263: drawRadioGroup(p); return true;
    case 264: drawListBox(p); return true;
    case 265: drawMemo(p); return true;
    case 266: drawDate(p); return true;
    case 268: drawLabel(p); return true;
    case 269: drawForm(p); return true;
    case 298: drawRadioButton(p); return true;
    case 351: drawPublish(p); return true;
    case 420: drawCheckBox(p, true); return true;
    case 421: drawCheckBox(p, false); return true;
    case 471: drawTcs(p); return true;
    default: return false;
    }
}

// --- The general-purpose glyphs -------------------------------------------

QPainterPath toothPath()
{
    // The outline is mirror-symmetric about x = 8: from the dip in the top edge it goes round the
    // left cusp, down the left root, across the gap between the roots, up the right root and back.
    QPainterPath path(QPointF(8, 3.4));
    path.cubicTo(6.2, 1.6, 2.2, 1.2, 2.0, 5.0);
    path.cubicTo(1.9, 7.6, 3.6, 8.6, 4.0, 11.0);
    path.cubicTo(4.4, 14.9, 6.4, 15.0, 6.7, 12.2);
    path.cubicTo(6.9, 10.2, 9.1, 10.2, 9.3, 12.2);
    path.cubicTo(9.6, 15.0, 11.6, 14.9, 12.0, 11.0);
    path.cubicTo(12.4, 8.6, 14.1, 7.6, 14.0, 5.0);
    path.cubicTo(13.8, 1.2, 9.8, 1.6, 8, 3.4);
    return path;
}

void glyphTooth(QPainter &p, const Tone &t)
{
    // Pastel body, with a small shine stroke in the full hue.
    shape(p, toothPath(), pastel(t));
    QPainterPath shine(QPointF(4, 5.6));
    shine.cubicTo(4, 4.4, 5, 3.8, 6, 4.1);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(t.fill, 1.1));
    p.drawPath(shine);
}

void glyphImplant(QPainter &p, const Tone &t)
{
    // Metal post with slanting thread lines first, then the crown and a coloured collar over the
    // post's top.
    rect(p, QRectF(5.5, 7.5, 5, 7), Metal, 1.5);
    for (qreal y : {9.0, 11.0, 13.0})
        line(p, {5.6, y}, {10.4, y - 0.8}, Metal.line);
    QPainterPath crown(QPointF(3, 6.5));
    crown.cubicTo(2.2, 2.2, 4.8, 0.8, 8, 1.8);
    crown.cubicTo(11.2, 0.8, 13.8, 2.2, 13, 6.5);
    crown.closeSubpath();
    shape(p, crown, pastel(t));
    rect(p, QRectF(4.5, 6.5, 7, 2), t, 0.5);
}

void glyphCrown(QPainter &p, const Tone &t)
{
    // Five-point crown band with a base below it, and white balls on its three high points.
    shape(p, polygon({{1.5, 4.5}, {4.8, 8}, {8, 2.5}, {11.2, 8}, {14.5, 4.5}, {12.5, 12.5}, {3.5, 12.5}}), t);
    rect(p, QRectF(2.5, 12.5, 11, 2), t, 0.5);
    for (QPointF c : {QPointF(1.5, 4.5), QPointF(8, 2.5), QPointF(14.5, 4.5)})
        ellipse(p, c, 1.2, 1.2, tone(0xffffff));
}

void glyphToothbrush(QPainter &p, const Tone &t)
{
    // Handle and head are laid along the x axis and turned −45° about the centre, with the bristle
    // block above the head.
    p.save();
    p.translate(8, 8);
    p.rotate(-45);
    rect(p, QRectF(-8.5, -1.2, 13, 2.4), t, 1.2);
    rect(p, QRectF(3.5, -1.3, 5, 2.6), t, 1);
    p.setPen(pen(QColor::fromRgb(0x9cc9ec)));
    p.setBrush(White);
    p.drawRect(QRectF(4, -4.8, 4, 3.4));
    line(p, {5.3, -4.6}, {5.3, -1.6}, QColor::fromRgb(0x9cc9ec));
    line(p, {6.7, -4.6}, {6.7, -1.6}, QColor::fromRgb(0x9cc9ec));
    p.restore();
}

void glyphTube(QPainter &p, const Tone &t)
{
    // Metal strip on top, a body narrowing downwards with a translucent white band, and a pale
    // piece at the narrow end.
    rect(p, QRectF(3.5, 0.5, 9, 2), Metal, 0.5);
    shape(p, polygon({{3.5, 2.5}, {12.5, 2.5}, {10.5, 11.5}, {5.5, 11.5}}), t);
    flat(p, polygon({{4.3, 6}, {11.7, 6}, {11.3, 8}, {4.7, 8}}), QColor(255, 255, 255, 210));
    rect(p, QRectF(5.5, 11.5, 5, 4), tone(0xffffff, 0xdde3e9, 0x6f7d8c), 0.5);
}

void glyphMirror(QPainter &p, const Tone &t)
{
    p.save();
    p.translate(8, 8);
    // The handle is drawn first in a frame turned 45°, so it runs towards the bottom-left; the
    // head and its glass then cover the handle's top end.
    p.rotate(45);
    rect(p, QRectF(-1.1, 0.5, 2.2, 8.5), t, 1.1);
    rect(p, QRectF(-0.6, -2.5, 1.2, 3.5), Metal);
    p.restore();
    ellipse(p, {10, 6}, 4.6, 4.6, t);
    // The radial gradient is centred up and to the left of the glass centre, which places the
    // highlight there.
    QRadialGradient glass(QPointF(9, 5), 4);
    glass.setColorAt(0, White);
    glass.setColorAt(1, QColor::fromRgb(0xb6cde0));
    QPainterPath face;
    face.addEllipse(QPointF(10, 6), 3.2, 3.2);
    p.setPen(Qt::NoPen);
    p.setBrush(glass);
    p.drawPath(face);
}

void glyphClock(QPainter &p, const Tone &t)
{
    clockFace(p, {7.5, 8.5}, 7, t);
    // Quarter marks, one unit square, go on after the face so they sit on the white.
    for (QPoint mark : {QPoint(7, 4), QPoint(11, 8), QPoint(7, 12), QPoint(3, 8)})
        flatRect(p, QRectF(mark, QSize(1, 1)), TextGrey);
    // The hub dot comes last so it covers the point where the two hands meet.
    QPainterPath hub;
    hub.addEllipse(QPointF(7.5, 8.5), 0.9, 0.9);
    flat(p, hub, t.line);
}

void glyphFolder(QPainter &p, const Tone &t)
{
    // A closed folder in the glyph's tone, with its tab at y 2.5.
    folder(p, t, 2.5, false);
}

void glyphDocument(QPainter &p, const Tone &t)
{
    // A page with a title block and text lines in the glyph's colour.
    page(p, QRectF(2.5, 1.5, 11, 13), 3);
    flatRect(p, QRectF(4, 3, 4, 2), t.fill);
    textLines(p, 4, 6, {7, 6, 7, 4}, t.fill);
}

void glyphStar(QPainter &p, const Tone &t)
{
    QPolygonF star;
    // Ten points alternate between outer radius 7.4 (even i) and inner radius 3.2, 36° apart; i =
    // 0 sits at −90°, straight up on a y-down screen, so with the centre at y 8.6 the top point is
    // (8, 1.2).
    for (int i = 0; i < 10; ++i) {
        const qreal r = i % 2 ? 3.2 : 7.4;
        const qreal a = -Pi / 2 + i * Pi / 5;
        star << QPointF(8 + r * std::cos(a), 8.6 + r * std::sin(a));
    }
    QPainterPath path;
    path.addPolygon(star);
    path.closeSubpath();
    shape(p, path, t);
}

void glyphHeart(QPainter &p, const Tone &t)
{
    // The outline runs from the bottom point round both lobes and meets at (8, 4.2) between them;
    // a translucent white highlight sits on the left lobe.
    QPainterPath path(QPointF(8, 14.5));
    path.cubicTo(4, 11, 0.8, 8.4, 1.2, 5.0);
    path.cubicTo(1.6, 1.6, 6.4, 0.8, 8, 4.2);
    path.cubicTo(9.6, 0.8, 14.4, 1.6, 14.8, 5.0);
    path.cubicTo(15.2, 8.4, 12, 11, 8, 14.5);
    shape(p, path, t);
    flat(p, polygon({{3.4, 4.6}, {4.6, 3.4}, {5, 4.2}, {3.9, 5.4}}), QColor(255, 255, 255, 190));
}

void glyphShield(QPainter &p, const Tone &t)
{
    QPainterPath path(QPointF(8, 0.8));
    path.cubicTo(10, 2.2, 12.2, 2.6, 14, 2.6);
    path.cubicTo(14, 9.4, 12, 12.6, 8, 15.2);
    path.cubicTo(4, 12.6, 2, 9.4, 2, 2.6);
    path.cubicTo(3.8, 2.6, 6, 2.2, 8, 0.8);
    shape(p, path, t);
    // The right half is overlaid with translucent white.
    QPainterPath half(QPointF(8, 2.6));
    half.cubicTo(9.5, 3.6, 11, 4, 12.2, 4.1);
    half.cubicTo(12, 9, 10.6, 11.3, 8, 13.2);
    half.closeSubpath();
    flat(p, half, QColor(255, 255, 255, 90));
}

void glyphCoin(QPainter &p, const Tone &t)
{
    // A disc, an inner ring in the outline colour, and a white four-point sparkle.
    ellipse(p, {8, 8}, 6.5, 6.5, t);
    p.setPen(pen(t.line));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8, 8), 4.5, 4.5);
    flat(p, polygon({{8, 4.5}, {9, 7}, {11.5, 8}, {9, 9}, {8, 11.5}, {7, 9}, {4.5, 8}, {7, 7}}), White);
}

void glyphPound(QPainter &p, const Tone &t)
{
    // The pound sign is one open path; stroke gives it the outlined look of the set.
    QPainterPath path(QPointF(12.2, 4.2));
    path.cubicTo(11.4, 1.4, 5.6, 1.2, 6.2, 5.6);
    path.lineTo(6.2, 13.4);
    path.moveTo(3.4, 8.6);
    path.lineTo(10, 8.6);
    path.moveTo(3, 13.6);
    path.lineTo(13, 13.6);
    stroke(p, path, t, 2);
}

void glyphCard(QPainter &p, const Tone &t)
{
    // Card with a stripe in its outline colour, a gold chip and a white line.
    rect(p, QRectF(0.5, 2.5, 15, 11), t, 1.5);
    flatRect(p, QRectF(1, 5, 14, 2), t.line);
    rect(p, QRectF(2.5, 8.5, 3, 2.5), Gold, 0.5);
    flatRect(p, QRectF(8, 10, 5, 1), QColor(255, 255, 255, 200));
}

void glyphPhone(QPainter &p, const Tone &t)
{
    // Body, a light blue screen outlined like the body, and a white button.
    rect(p, QRectF(3.5, 0.5, 9, 15), t, 1.5);
    rect(p, QRectF(4.5, 2.5, 7, 9), tone(0xeaf4fc, 0xbcd6ea, t.line.rgb()));
    QPainterPath button;
    button.addEllipse(QPointF(8, 13.5), 0.9, 0.9);
    flat(p, button, White);
}

void glyphEnvelope(QPainter &p, const Tone &t)
{
    // Pastel envelope with its flap as a V line; the flap's inside is then filled in the glyph's
    // fill, set just inside the line so the line still shows along its outer side.
    rect(p, QRectF(0.5, 3.5, 15, 10), pastel(t), 0.8);
    QPainterPath flap(QPointF(1, 4));
    flap.lineTo(8, 9.5);
    flap.lineTo(15, 4);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(t.line));
    p.drawPath(flap);
    flat(p, polygon({{1.2, 4}, {14.8, 4}, {8, 9.2}}), t.fill);
}

void person(QPainter &p, QPointF head, qreal scale, const Tone &t)
{
    // The body is a closed dome from head.y + 10.5·scale up to head.y + 4·scale and back down,
    // 5.2·scale either side of the head; at scale 1 with the head at (8, 4) it spans x 2.8 to 13.2
    // and ends at y 14.5.
    QPainterPath body(QPointF(head.x() - 5.2 * scale, head.y() + 10.5 * scale));
    body.cubicTo(head.x() - 5.2 * scale, head.y() + 4 * scale, head.x() + 5.2 * scale, head.y() + 4 * scale,
                 head.x() + 5.2 * scale, head.y() + 10.5 * scale);
    body.closeSubpath();
    shape(p, body, t);
    // The head is drawn after the body so it overlaps the shoulders; skin tone, outlined in the
    // glyph's line colour.
    ellipse(p, head, 2.5 * scale, 2.5 * scale, tone(0xffe3c8, 0xf5c9a0, t.line.rgb()));
}

void glyphPerson(QPainter &p, const Tone &t)
{
    person(p, {8, 4}, 1, t);
}

void glyphPeople(QPainter &p, const Tone &t)
{
    // The back figure comes first in a lightened tone, then the front figure in the glyph's tone
    // overlaps it.
    person(p, {10.8, 4.2}, 0.85, {t.light.lighter(108), t.fill.lighter(120), t.line});
    person(p, {5.6, 6.2}, 0.85, t);
}

void glyphFlag(QPainter &p, const Tone &t)
{
    // Wavy cloth first, then the pole over its left edge.
    QPainterPath cloth(QPointF(3.5, 1.5));
    cloth.cubicTo(7, 0, 9, 3.5, 14.5, 2);
    cloth.lineTo(14.5, 9);
    cloth.cubicTo(9, 10.5, 7, 7, 3.5, 8.5);
    cloth.closeSubpath();
    shape(p, cloth, t);
    rect(p, QRectF(1.5, 0.5, 2, 15), Metal, 0.5);
}

void glyphBell(QPainter &p, const Tone &t)
{
    QPainterPath path(QPointF(1.5, 12.5));
    path.cubicTo(3.5, 10.5, 3.5, 8.5, 3.5, 6.5);
    path.cubicTo(3.5, 0.5, 12.5, 0.5, 12.5, 6.5);
    path.cubicTo(12.5, 8.5, 12.5, 10.5, 14.5, 12.5);
    path.closeSubpath();
    // The clapper is drawn before the bell, so the bell covers its top.
    ellipse(p, {8, 13.4}, 1.8, 1.8, t);
    shape(p, path, t);
}

void glyphPin(QPainter &p, const Tone &t)
{
    QPainterPath path(QPointF(8, 15.5));
    path.cubicTo(6.5, 11.5, 2.5, 9.5, 2.5, 6.2);
    path.cubicTo(2.5, 2.8, 5.2, 0.5, 8, 0.5);
    path.cubicTo(10.8, 0.5, 13.5, 2.8, 13.5, 6.2);
    path.cubicTo(13.5, 9.5, 9.5, 11.5, 8, 15.5);
    shape(p, path, t);
    // White centre hole with the pin's outline colour.
    ellipse(p, {8, 6}, 2.5, 2.5, tone(0xffffff, 0xffffff, t.line.rgb()));
}

void glyphKey(QPainter &p, const Tone &t)
{
    p.save();
    p.translate(8, 8);
    p.rotate(-45);
    // Blade with two teeth along the x axis, turned −45°.
    shape(p, polygon({{-2, -1.2}, {8, -1.2}, {8, 3}, {6.4, 3}, {6.4, 1.2}, {4.8, 1.2}, {4.8, 2.6}, {3.2, 2.6}, {3.2, 1.2}, {-2, 1.2}}), t);
    QPainterPath bow;
    bow.addEllipse(QPointF(-4.5, 0), 4, 4);
    // The smaller circle is a second subpath and cuts a hole in the bow under the default odd-even
    // fill.
    bow.addEllipse(QPointF(-5.5, 0), 1.3, 1.3);
    shape(p, bow, t);
    p.restore();
}

void glyphLock(QPainter &p, const Tone &t)
{
    QPainterPath shackle(QPointF(4.8, 8));
    shackle.lineTo(4.8, 5);
    shackle.cubicTo(4.8, 0.6, 11.2, 0.6, 11.2, 5);
    shackle.lineTo(11.2, 8);
    // The shackle is stroked in metal first, and the body drawn over its two ends hides them.
    stroke(p, shackle, Metal, 1.6);
    rect(p, QRectF(2.5, 7.5, 11, 8), t, 1.5);
    QPainterPath hole;
    hole.addEllipse(QPointF(8, 10.5), 1.3, 1.3);
    hole.addRect(QRectF(7.4, 10.5, 1.2, 3));
    // simplified() joins the keyhole's circle and slot into one area.
    flat(p, hole.simplified(), t.line);
}

void glyphSyringe(QPainter &p, const Tone &t)
{
    p.save();
    p.translate(8, 8);
    // Laid along the x axis and turned −45°: needle, barrel with liquid in the glyph's fill,
    // plunger rod, thumb plate and finger flange, in that order.
    p.rotate(-45);
    line(p, {-9.5, 0}, {-6.5, 0}, Metal.line, 1);
    rect(p, QRectF(-6.5, -2.4, 10, 4.8), tone(0xffffff, 0xeaf0f5, 0x6f7d8c), 0.8);
    flatRect(p, QRectF(-6, -1.9, 5.5, 3.8), t.fill);
    rect(p, QRectF(3.5, -0.8, 3.5, 1.6), Metal);
    rect(p, QRectF(7, -2.6, 1.5, 5.2), Metal, 0.5);
    rect(p, QRectF(3.5, -3.6, 1, 7.2), Metal, 0.4);
    p.restore();
}

void glyphPill(QPainter &p, const Tone &t)
{
    p.save();
    p.translate(8, 8);
    p.rotate(-45);
    QPainterPath left;
    left.moveTo(0, -3.2);
    left.lineTo(-4, -3.2);
    // arcTo(rect, 90, 180) runs counter-clockwise from the top of the circle to its bottom, giving
    // the left semicircle; it starts at (−4, −3.2), where the line ends, so no extra segment joins
    // them.
    left.arcTo(QRectF(-7.2, -3.2, 6.4, 6.4), 90, 180);
    left.lineTo(0, 3.2);
    left.closeSubpath();
    shape(p, left, t);
    QPainterPath right;
    right.moveTo(0, -3.2);
    right.lineTo(4, -3.2);
    // A sweep of −180 runs clockwise and gives the right semicircle; this half is drawn in Paper.
    right.arcTo(QRectF(0.8, -3.2, 6.4, 6.4), 90, -180);
    right.lineTo(0, 3.2);
    right.closeSubpath();
    shape(p, right, Paper);
    // The highlight goes on the coloured half.
    flatRect(p, QRectF(-5.2, -2, 3.5, 1), QColor(255, 255, 255, 170));
    p.restore();
}

void glyphMedical(QPainter &p, const Tone &t)
{
    ellipse(p, {8, 8}, 6.5, 6.5, t);
    // A white cross drawn as one 12-point outline on a disc.
    flat(p, polygon({{6, 4}, {10, 4}, {10, 6}, {12, 6}, {12, 10}, {10, 10}, {10, 12}, {6, 12}, {6, 10}, {4, 10}, {4, 6}, {6, 6}}),
         White);
}

void glyphChart(QPainter &p, const Tone &t)
{
    // Three bars rising from left to right, each darker than the last, above an ink baseline the
    // full width of the picture.
    rect(p, QRectF(1.5, 9.5, 3, 5), {t.light.lighter(110), t.fill.lighter(125), t.line});
    rect(p, QRectF(6.5, 5.5, 3, 9), t);
    rect(p, QRectF(11.5, 1.5, 3, 13), {t.fill, t.fill.darker(115), t.line});
    flatRect(p, QRectF(0, 15, 16, 1), Ink);
}

void glyphGear(QPainter &p, const Tone &t)
{
    QPolygonF outline;
    const int teeth = 8;
    // 32 points 11.25° apart: i mod 4 of 0 or 1 lies on the tip radius 7.3, and 2 or 3 on the root
    // radius 5.4, which gives eight teeth. The −0.5 shift centres the first tooth on 0°, with its
    // points at −5.625° and 5.625°.
    for (int i = 0; i < teeth * 4; ++i) {
        const qreal a = (i - 0.5) * 2 * Pi / (teeth * 4);
        const qreal r = (i % 4 < 2) ? 7.3 : 5.4;
        outline << QPointF(8 + r * std::cos(a), 8 + r * std::sin(a));
    }
    QPainterPath path;
    path.addPolygon(outline);
    path.closeSubpath();
    // The hub circle is a second subpath and becomes a hole under the odd-even fill.
    path.addEllipse(QPointF(8, 8), 2.2, 2.2);
    shape(p, path, t);
}

void glyphBook(QPainter &p, const Tone &t)
{
    // Pages offset behind, then the cover, a spine line and a white title label.
    rect(p, QRectF(3.5, 2.5, 11, 13), Paper, 0.5);
    rect(p, QRectF(1.5, 0.5, 11, 13), t, 1);
    flatRect(p, QRectF(4, 1, 1, 12), t.line);
    flatRect(p, QRectF(6, 3, 5, 2), QColor(255, 255, 255, 210));
}

void glyphCamera(QPainter &p, const Tone &t)
{
    // The top bump comes first so the body covers its base, then the lens, glint and flash.
    rect(p, QRectF(5.5, 2.5, 5, 3), t, 0.8);
    rect(p, QRectF(0.5, 4.5, 15, 10), t, 1.5);
    ellipse(p, {8, 9}, 3.5, 3.5, tone(0x7a8794, 0x37414b, 0x1e252c));
    QPainterPath glint;
    glint.addEllipse(QPointF(7, 8), 1, 1);
    flat(p, glint, QColor(255, 255, 255, 200));
    flatRect(p, QRectF(12, 6, 2, 1.5), QColor::fromRgb(0xfff3b0));
}

void glyphCup(QPainter &p, const Tone &t)
{
    QPainterPath handle;
    // The handle is a ring whose inner circle becomes a hole under the odd-even fill; it is drawn
    // first so the cup covers its left half.
    handle.addEllipse(QPointF(12, 9.5), 2.8, 2.8);
    handle.addEllipse(QPointF(12, 9.5), 1.3, 1.3);
    shape(p, handle, t);
    shape(p, polygon({{1.5, 5.5}, {12.5, 5.5}, {11.5, 14.5}, {2.5, 14.5}}), t);
    flatRect(p, QRectF(2, 6, 10, 1), t.line.lighter(150));
    // Three wisps of steam above the rim, drawn with a plain pen.
    for (qreal x : {4.5, 7.5, 10.0}) {
        QPainterPath steam(QPointF(x, 4));
        steam.cubicTo(x - 1, 3, x + 1, 2, x, 0.5);
        p.setBrush(Qt::NoBrush);
        p.setPen(pen(TextGrey, 0.9));
        p.drawPath(steam);
    }
}

void glyphLeaf(QPainter &p, const Tone &t)
{
    // Two curves run from the stem corner at (1.5, 14.5) to the tip and back to form the leaf, and
    // the vein starts from the same corner.
    QPainterPath leaf(QPointF(1.5, 14.5));
    leaf.cubicTo(0.5, 5, 6, 1, 14.8, 1.2);
    leaf.cubicTo(15, 10, 11, 15.5, 1.5, 14.5);
    shape(p, leaf, t);
    QPainterPath vein(QPointF(1.5, 14.5));
    vein.cubicTo(5, 10, 8, 7, 12.5, 3.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(t.line, 0.9));
    p.drawPath(vein);
}

void glyphDrop(QPainter &p, const Tone &t)
{
    // Drop outline from its point at the top, with a shine stroke inside its lower left.
    QPainterPath path(QPointF(8, 0.8));
    path.cubicTo(10, 4.5, 13.2, 7, 13.2, 10);
    path.cubicTo(13.2, 13, 10.8, 15.2, 8, 15.2);
    path.cubicTo(5.2, 15.2, 2.8, 13, 2.8, 10);
    path.cubicTo(2.8, 7, 6, 4.5, 8, 0.8);
    shape(p, path, t);
    QPainterPath shine(QPointF(5.2, 10));
    shine.cubicTo(5.2, 11.8, 6.2, 12.8, 7.4, 13);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(QColor(255, 255, 255, 220), 1.2));
    p.drawPath(shine);
}

void glyphLightning(QPainter &p, const Tone &t)
{
    shape(p, polygon({{9.5, 0.5}, {2.5, 9}, {7.2, 9}, {5.5, 15.5}, {13.5, 6.2}, {8.6, 6.2}, {11.2, 0.5}}), t);
}

void glyphGem(QPainter &p, const Tone &t)
{
    // Outline, then a girdle line across it, facet lines and a highlight.
    shape(p, polygon({{4, 2.5}, {12, 2.5}, {15.2, 6.2}, {8, 14.8}, {0.8, 6.2}}), t);
    p.setPen(pen(t.line, 0.8));
    p.drawLine(QPointF(1, 6.2), QPointF(15, 6.2));
    p.drawPolyline(QPolygonF({QPointF(4, 2.5), QPointF(5.5, 6.2), QPointF(8, 14.5), QPointF(10.5, 6.2), QPointF(12, 2.5)}));
    flat(p, polygon({{4.6, 3.2}, {7.6, 3.2}, {5.8, 5.6}}), QColor(255, 255, 255, 200));
}

void glyphSun(QPainter &p, const Tone &t)
{
    // Eight rays 45° apart run from radius 5.3 to 7.2; the disc drawn after them covers their
    // inner round caps.
    for (int i = 0; i < 8; ++i) {
        const qreal a = i * Pi / 4;
        line(p, {8 + 5.3 * std::cos(a), 8 + 5.3 * std::sin(a)}, {8 + 7.2 * std::cos(a), 8 + 7.2 * std::sin(a)}, t.line, 1.6);
    }
    ellipse(p, {8, 8}, 4.5, 4.5, t);
}

void glyphMoon(QPainter &p, const Tone &t)
{
    QPainterPath full;
    full.addEllipse(QPointF(7.5, 8), 6.8, 6.8);
    QPainterPath bite;
    bite.addEllipse(QPointF(11.5, 5.5), 5.6, 5.6);
    // The crescent is the full disc minus a second disc offset up and to the right, which leaves
    // it on the lower-left side; a small star in the line colour sits beside it.
    shape(p, full.subtracted(bite), t);
    flat(p, polygon({{13, 9.6}, {13.6, 11}, {15, 11.6}, {13.6, 12.2}, {13, 13.6}, {12.4, 12.2}, {11, 11.6}, {12.4, 11}}), t.line);
}

void glyphTag(QPainter &p, const Tone &t)
{
    // A tag pointing to the lower left, with a hole and two white lines.
    shape(p, polygon({{1.5, 8.5}, {8.5, 1.5}, {14.5, 1.5}, {14.5, 7.5}, {7.5, 14.5}}), t);
    ellipse(p, {11.5, 4.5}, 1.3, 1.3, tone(0xffffff, 0xffffff, t.line.rgb()));
    line(p, {5.5, 8.5}, {8.5, 5.5}, QColor(255, 255, 255, 200), 1);
    line(p, {7, 10}, {10, 7}, QColor(255, 255, 255, 200), 1);
}

void glyphBulb(QPainter &p, const Tone &t)
{
    // Bulb glass, a metal base with a thread line, a contact below it, and a shine on the glass.
    QPainterPath glass(QPointF(5.5, 11));
    glass.cubicTo(5.5, 8.5, 2.5, 7.5, 2.5, 5.5);
    glass.cubicTo(2.5, 2.5, 5, 0.5, 8, 0.5);
    glass.cubicTo(11, 0.5, 13.5, 2.5, 13.5, 5.5);
    glass.cubicTo(13.5, 7.5, 10.5, 8.5, 10.5, 11);
    glass.closeSubpath();
    shape(p, glass, t);
    rect(p, QRectF(5.5, 11, 5, 3.5), Metal, 0.5);
    line(p, {5.8, 12.7}, {10.2, 12.7}, Metal.line, 0.8);
    flatRect(p, QRectF(7, 14.5, 2, 1), Metal.line);
    QPainterPath shine(QPointF(4.8, 5.5));
    shine.cubicTo(4.8, 4, 5.8, 3, 7, 2.8);
    p.setBrush(Qt::NoBrush);
    p.setPen(pen(QColor(255, 255, 255, 220), 1.1));
    p.drawPath(shine);
}

using Glyph = void (*)(QPainter &, const Tone &);

struct GlyphEntry
{
    // Draws one glyph in the tone it is given.
    Glyph draw;
    int colour;   // index in Colours of the glyph's first, most natural colour
};

// A glyph's position in this array is the number that slot % 40 picks in drawGeneric.
const std::array<GlyphEntry, 40> Glyphs = {{
    {glyphTooth, 6},      {glyphImplant, 5},   {glyphCrown, 2},     {glyphToothbrush, 6}, {glyphTube, 0},
    {glyphMirror, 11},    {glyphClock, 7},     {glyphFolder, 2},    {glyphDocument, 7},   {glyphStar, 2},
    {glyphHeart, 0},      {glyphShield, 7},    {glyphCoin, 2},      {glyphPound, 4},      {glyphCard, 7},
    {glyphPhone, 11},     {glyphEnvelope, 2},  {glyphPerson, 6},    {glyphPeople, 4},     {glyphFlag, 0},
    {glyphBell, 2},       {glyphPin, 0},       {glyphKey, 2},       {glyphLock, 1},       {glyphSyringe, 6},
    {glyphPill, 0},       {glyphMedical, 0},   {glyphChart, 4},     {glyphGear, 11},      {glyphBook, 7},
    {glyphCamera, 11},    {glyphCup, 1},       {glyphLeaf, 4},      {glyphDrop, 6},       {glyphLightning, 2},
    {glyphGem, 5},        {glyphSun, 2},       {glyphMoon, 8},      {glyphTag, 1},        {glyphBulb, 2},
}};

// Glyph g takes colour (natural + row) in its row-th use, so no glyph meets
// the same colour twice while rows stay below the number of colours.
static_assert(Glyphs.size() * Colours.size() >= ImageList::Count - NamedIndexes.size());

void drawGeneric(QPainter &p, int index)
{
    // Example: slot 0 is glyph 0 (the tooth) in colour 6; slot 1 is glyph 1 in colour 5; slot 40
    // is glyph 0 again, row 1, colour 7. Each row goes through every glyph once before the colours
    // move on.
    const int slot = genericSlot(index);
    const int glyph = slot % int(Glyphs.size());
    const int row = slot / int(Glyphs.size());
    const GlyphEntry &entry = Glyphs[size_t(glyph)];
    // The modulo wraps past the last colour back to the first, for example natural colour 11 in
    // row 1 becomes colour 0.
    entry.draw(p, tone(Colours[size_t((entry.colour + row) % int(Colours.size()))]));
}

QImage render(int index, int size)
{
    // Premultiplied ARGB cleared to transparent, so nothing outside the drawing covers whatever
    // the pixmap is drawn on.
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling by size / Size lets one set of drawing coordinates serve both the Size images here
    // and the double-size images icon() asks for.
    p.scale(qreal(size) / Size, qreal(size) / Size);
    if (!drawNamed(p, index))
        drawGeneric(p, index);
    return image;
}

// Grey, lighter and fainter: how the list shows a disabled action.
QImage greyed(const QImage &source)
{
    // Converts to non-premultiplied ARGB32, so each pixel's colour can be read and rewritten with
    // a new alpha without rescaling its channels.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *px = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(px[x]);
            // Fully transparent pixels are left untouched, so the background stays clear.
            if (alpha == 0)
                continue;
            // Maps lightness 0..255 onto 110..230 and keeps 60% of the alpha. Example: qGray 128
            // gives 110 + 15360 / 255 = 170, and alpha 255 becomes 153.
            const int grey = 110 + qGray(px[x]) * 120 / 255;
            px[x] = qRgba(grey, grey, grey, alpha * 3 / 5);
        }
    }
    return image;
}

} // namespace

ImageList::ImageList()
{
    // Both vectors are filled in index order, so index i finds its picture directly.
    m_normal.reserve(Count);
    m_disabled.reserve(Count);
    for (int i = 0; i < Count; ++i) {
        // Each picture is rendered once, and its disabled version comes from the same image rather
        // than a second drawing.
        const QImage image = render(i, Size);
        m_normal.push_back(QPixmap::fromImage(image));
        m_disabled.push_back(QPixmap::fromImage(greyed(image)));
    }
    // One empty QIcon per index; icon() builds each one the first time it is asked for.
    m_icons.resize(Count);
}

const ImageList &ImageList::shared()
{
    // Built on the first call to shared(), with every picture rendered at that point, and kept for
    // the rest of the program.
    static const ImageList list;
    return list;
}

QPixmap ImageList::pixmap(int index) const
{
    // An out-of-range index, negative ones included, gives a null pixmap.
    return index >= 0 && index < Count ? m_normal[size_t(index)] : QPixmap();
}

QPixmap ImageList::disabledPixmap(int index) const
{
    return index >= 0 && index < Count ? m_disabled[size_t(index)] : QPixmap();
}

QIcon ImageList::icon(int index) const
{
    if (index < 0 || index >= Count)
        return QIcon();
    // m_icons is written here inside a const method and works as a cache; an icon stays null until
    // it is built here.
    QIcon &icon = m_icons[size_t(index)];
    if (icon.isNull()) {
        icon.addPixmap(m_normal[size_t(index)], QIcon::Normal);
        icon.addPixmap(m_disabled[size_t(index)], QIcon::Disabled);
        // The double-size pixmaps are rendered afresh at 2 × Size rather than scaled up, and QIcon
        // picks among the sizes it holds for each request.
        const QImage large = render(index, 2 * Size);
        icon.addPixmap(QPixmap::fromImage(large), QIcon::Normal);
        icon.addPixmap(QPixmap::fromImage(greyed(large)), QIcon::Disabled);
    }
    return icon;
}

void ImageList::draw(QPainter &painter, int x, int y, int index, bool enabled) const
{
    // An out-of-range index draws nothing.
    if (index < 0 || index >= Count)
        return;
    // The pixmap is drawn at its own size, with its top-left corner at (x, y).
    painter.drawPixmap(x, y, enabled ? m_normal[size_t(index)] : m_disabled[size_t(index)]);
}

#pragma once

#include <QIcon>
#include <QPixmap>

#include <vector>

class QPainter;

// The one image list every window and frame takes its icons from, by index:
// 493 pictures of 16 × 16 pixels on a transparent background. The pictures
// are drawn in code (see ImageList.cpp for which index shows what), so the
// list carries no image files and no licence of its own.
//
// Not in a namespace, like the other classes of the program's own layers.
// Use it from the GUI thread only: it holds pixmaps and caches icons.
class ImageList
{
public:
    static constexpr int Count = 493;
    static constexpr int Size = 16;

    // Draws all pictures at once, which takes a few milliseconds.
    ImageList();

    // The program's instance, drawn the first time it is asked for.
    static const ImageList &shared();

    int count() const { return Count; }

    // 16 × 16, device pixel ratio 1; a null pixmap for an index out of range.
    QPixmap pixmap(int index) const;
    // The greyed picture drawn for a disabled control; null when out of range.
    QPixmap disabledPixmap(int index) const;
    // Normal and disabled pictures at 16 and 32 pixels (the latter drawn anew
    // for high-density screens); a null icon for an index out of range.
    QIcon icon(int index) const;

    // Draws picture `index` with its top-left corner at x, y; greyed when
    // `enabled` is false. An index out of range draws nothing.
    void draw(QPainter &painter, int x, int y, int index, bool enabled = true) const;

private:
    std::vector<QPixmap> m_normal;
    std::vector<QPixmap> m_disabled;
    mutable std::vector<QIcon> m_icons;
};

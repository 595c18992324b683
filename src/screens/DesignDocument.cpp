/*
 * Converts between a stored screen and the editable design value, and records every change to that
 * design as one undo step. Each edit copies the current design, changes the copy, and hands it to
 * push, which drops edits that change nothing and pushes a DesignStep holding the whole design
 * before and after. The undo stack runs that step's redo at once and its undo/redo later, and each
 * call goes through apply, which replaces the design and emits the signals. Helpers keep each
 * surface's tab orders numbered 0..n-1 after removals, reorders and loading. Only setCurrentPage
 * changes the design outside the undo stack.
 */
#include "screens/DesignDocument.h"

#include "screens/DesignProperties.h"

#include <QHash>
#include <QSet>
#include <QUndoCommand>

#include <algorithm>
#include <map>
#include <set>

namespace screens {

namespace {

// With no pages there is one surface, 0, whatever page number a control carries.
int surfaceOf(const Design &design, const ScreenControl &control)
{
    return design.pages.isEmpty() ? 0 : control.page;
}

// The design's controls on `page`, in their tab order (ties in lying order).
// `D` is Design or const Design.
template <typename D>
auto tabList(D &design, int page)
{
    // The element type follows D's constness, so the pointers are DesignControl* or const
    // DesignControl*.
    std::vector<decltype(&design.controls.front())> list;
    for (auto &c : design.controls)
        if (surfaceOf(design, c.control) == page)
            list.push_back(&c);
    // A stable sort keeps controls with equal tab orders in the order they lie in design.controls.
    std::stable_sort(list.begin(), list.end(), [](const DesignControl *a, const DesignControl *b) {
        return a->control.tabOrder < b->control.tabOrder;
    });
    return list;
}

// Writes each control's position in `list` as its tab order, so gaps and ties disappear; tab
// orders {0, 3, 3} become {0, 1, 2}.
void renumber(const std::vector<DesignControl *> &list)
{
    for (size_t i = 0; i < list.size(); ++i)
        list[i]->control.tabOrder = int(i);
}

} // namespace

// One step of the design: the whole design before and after it. A design is
// a few hundred small values sharing their texts, so a copy is cheap and undo
// gives back exactly what was there.
//
// Steps of one click sequence of the tab order (the same `sequence`) join
// into one: the earlier step takes the later one's design after it.
class DesignStep : public QUndoCommand
{
public:
    DesignStep(DesignDocument &document, const QString &text, Design before, Design after, int sequence)
        : QUndoCommand(text)
        , m_document(document)
        , m_before(std::move(before))
        , m_after(std::move(after))
        , m_sequence(sequence)
    {
    }
    // Both directions go through apply, so the views get changed() and, where needed,
    // currentPageChanged().
    void undo() override { m_document.apply(m_before); }
    void redo() override { m_document.apply(m_after); }
    // All tab-order click steps share one id so QUndoStack offers them to mergeWith; every other
    // step returns -1 and is never merged.
    int id() const override { return m_sequence != 0 ? SequenceId : -1; }
    bool mergeWith(const QUndoCommand *other) override
    {
        // QUndoStack calls mergeWith only with a command of the same id, and only a DesignStep
        // with a sequence returns that id here.
        const auto *later = static_cast<const DesignStep *>(other);
        // A new click sequence has a new number, so it starts its own step even right after
        // another sequence's step.
        if (later->m_sequence != m_sequence)
            return false;
        m_after = later->m_after;
        // An obsolete step is removed from the stack by QUndoStack, leaving no step that changes
        // nothing.
        setObsolete(m_after == m_before); // clicked back to where it started
        return true;
    }

private:
    static constexpr int SequenceId = 1;
    DesignDocument &m_document;
    Design m_before, m_after;
    // 0 for an ordinary step; otherwise the document's click sequence number.
    int m_sequence = 0;
};

QString freePageCaption(const QStringList &pages)
{
    // Tries "Page 1", "Page 2", ... in turn; with pages {"page 1", "Page 3"} the case-insensitive
    // check skips 1 and returns "Page 2".
    for (int i = 1; i <= 32767; ++i) {
        const QString caption = QStringLiteral("Page %1").arg(i);
        if (!pages.contains(caption, Qt::CaseInsensitive))
            return caption;
    }
    // Reached only when all 32767 captions are taken.
    return QStringLiteral("Page %1").arg(pages.size() + 1);
}

void normalizeTabOrders(Design &design)
{
    // A design without pages still has the single surface 0 to renumber.
    const int surfaces = std::max<int>(1, int(design.pages.size()));
    for (int page = 0; page < surfaces; ++page)
        renumber(tabList(design, page));
}

Design designOf(const Screen &screen, int bottomBarHeight, int pageTabHeight)
{
    Design design;
    design.title = screen.name;
    const DesignSize size = designSize(screen, bottomBarHeight, pageTabHeight);
    design.width = size.width;
    design.height = size.height;
    design.pages = screen.pages;
    for (const ScreenControl &c : screen.controls) {
        // Keys come from nextKey, so a loaded design numbers its controls 1..n and nextKey ends at
        // n+1.
        DesignControl d{design.nextKey++, c};
        // A page number outside the pages, or any page on a single surface, becomes 0 so every
        // control lies on an existing surface.
        if (design.pages.isEmpty() || d.control.page < 0 || d.control.page >= design.pages.size())
            d.control.page = 0;
        design.controls.push_back(std::move(d));
    }
    // Stored tab orders may have gaps or ties; this makes each surface 0..n-1 in their stored
    // order.
    normalizeTabOrders(design);
    return design;
}

Screen screenOf(const Design &design, const Screen &stored)
{
    // Starting from `stored` keeps everything the design does not hold (ID, version, fields and
    // the rest).
    Screen screen = stored;
    screen.name = design.title;
    screen.width = design.width;
    screen.height = design.height;
    screen.pages = design.pages;
    screen.hasDefinition = true;
    screen.controls.clear();
    const int surfaces = std::max<int>(1, int(design.pages.size()));
    // Controls are written grouped by surface, and within a surface in the order they lie in the
    // design.
    for (int page = 0; page < surfaces; ++page)
        for (const DesignControl &d : design.controls)
            if (surfaceOf(design, d.control) == page) {
                screen.controls.push_back(d.control);
                // Writes the surface number, so on a single surface every saved control has page
                // 0.
                screen.controls.back().page = page;
            }
    return screen;
}

DesignDocument::DesignDocument(QObject *parent)
    : QObject(parent)
{
}

void DesignDocument::load(Design design)
{
    // Dropping the history first means no undo can lead back into the design held before the load.
    m_undo.clear();
    m_design = std::move(design);
    m_undo.setClean();
    Q_EMIT changed();
}

const DesignControl *DesignDocument::find(int key) const
{
    // Linear search by key; the pointer points into the current design, which every change
    // replaces.
    for (const DesignControl &c : m_design.controls)
        if (c.key == key)
            return &c;
    return nullptr;
}

int DesignDocument::currentSurface() const
{
    return m_design.pages.isEmpty() ? 0 : m_design.currentPage;
}

int DesignDocument::controlCount(int page) const
{
    // Counts by surface, so on a single surface every control counts for page 0.
    return int(std::count_if(m_design.controls.begin(), m_design.controls.end(),
                             [&](const DesignControl &c) { return surfaceOf(m_design, c.control) == page; }));
}

QList<int> DesignDocument::tabOrderKeys(int page) const
{
    QList<int> keys;
    for (const DesignControl *c : tabList(m_design, page))
        keys << c->key;
    return keys;
}

std::vector<ScreenControl> DesignDocument::controlsOf(const QList<int> &keys) const
{
    // A set, so a key listed twice still yields its control once, and unknown keys match nothing.
    const QSet<int> wanted(keys.begin(), keys.end());
    std::vector<const DesignControl *> chosen;
    for (const DesignControl &c : m_design.controls)
        if (wanted.contains(c.key))
            chosen.push_back(&c);
    // Sorted by surface first, then tab order; the stable sort keeps ties in the order they lie.
    std::stable_sort(chosen.begin(), chosen.end(), [this](const DesignControl *a, const DesignControl *b) {
        const int sa = surfaceOf(m_design, a->control), sb = surfaceOf(m_design, b->control);
        return sa != sb ? sa < sb : a->control.tabOrder < b->control.tabOrder;
    });
    std::vector<ScreenControl> controls;
    controls.reserve(chosen.size());
    for (const DesignControl *c : chosen)
        controls.push_back(c->control);
    return controls;
}

void DesignDocument::push(const QString &text, Design after, int sequence)
{
    // An edit that leaves the design equal leaves the undo stack and dirty state untouched.
    if (after == m_design)
        return;
    // QUndoStack::push calls redo at once, which applies `after`; the current design is copied in
    // as the step's before.
    m_undo.push(new DesignStep(*this, text, m_design, std::move(after), sequence));
}

void DesignDocument::apply(const Design &design)
{
    // Read before the design is replaced so a page switch made by undo or redo is signalled too.
    const int oldPage = m_design.currentPage;
    m_design = design;
    Q_EMIT changed();
    if (m_design.currentPage != oldPage)
        Q_EMIT currentPageChanged(m_design.currentPage);
}

int DesignDocument::addControl(ScreenControl control)
{
    Design after = m_design;
    // A new control is a new row, on the surface being worked on, with the tab order after all of
    // that surface's controls.
    control.id = 0;
    control.page = currentSurface();
    control.tabOrder = controlCount(control.page);
    const int key = after.nextKey++;
    const QString kind = control.type == Label ? QStringLiteral("Label") : typeName(control.type);
    after.controls.push_back({key, std::move(control)});
    push(QStringLiteral("Add %1").arg(kind), std::move(after));
    return key;
}

void DesignDocument::removeControls(const QList<int> &keys)
{
    Design after = m_design;
    // Keys not in the design match nothing; renumbering then closes the gaps left in each
    // surface's tab order.
    std::erase_if(after.controls, [&](const DesignControl &c) { return keys.contains(c.key); });
    normalizeTabOrders(after);
    // Counted from the sizes, so unknown keys do not count; removing nothing gives an unchanged
    // design, which push drops.
    const qsizetype removed = qsizetype(m_design.controls.size() - after.controls.size());
    push(removed == 1 ? QStringLiteral("Delete control") : QStringLiteral("Delete %1 controls").arg(removed),
         std::move(after));
}

void DesignDocument::setGeometries(const std::vector<std::pair<int, QRect>> &geometries, const QString &text)
{
    Design after = m_design;
    // Later entries for the same key replace earlier ones, so the last geometry given for a key
    // wins.
    QHash<int, QRect> wanted;
    wanted.reserve(qsizetype(geometries.size()));
    for (const auto &[key, rect] : geometries)
        wanted.insert(key, rect);
    for (DesignControl &c : after.controls) {
        const auto it = wanted.constFind(c.key);
        if (it == wanted.cend())
            continue;
        c.control.left = it->x();
        c.control.top = it->y();
        c.control.width = it->width();
        c.control.height = it->height();
    }
    push(text, std::move(after));
}

std::vector<KeyedRect> DesignDocument::rectsOf(const QList<int> &keys) const
{
    QHash<int, const DesignControl *> byKey;
    byKey.reserve(qsizetype(m_design.controls.size()));
    for (const DesignControl &c : m_design.controls)
        byKey.insert(c.key, &c);
    std::vector<KeyedRect> rects;
    rects.reserve(size_t(keys.size()));
    QSet<int> seen;
    for (int key : keys)
        if (const DesignControl *c = byKey.value(key); c && !seen.contains(key)) {
            seen.insert(key);
            rects.push_back({key, QRect(c->control.left, c->control.top, c->control.width, c->control.height)});
        }
    return rects;
}

void DesignDocument::applyLayoutTool(LayoutTool tool, const QList<int> &keys)
{
    setGeometries(screens::applyLayoutTool(tool, rectsOf(keys)), layoutToolText(tool));
}

void DesignDocument::moveControls(const QList<int> &keys, int dx, int dy)
{
    setGeometries(movedBy(rectsOf(keys), dx, dy), QStringLiteral("Move"));
}

void DesignDocument::resizeControls(const QList<int> &keys, int dw, int dh, const QSize &minimum)
{
    setGeometries(resizedBy(rectsOf(keys), dw, dh, minimum), QStringLiteral("Resize"));
}

QList<int> DesignDocument::pasteControls(std::vector<ScreenControl> controls, const QString &text)
{
    QList<int> keys;
    if (controls.empty())
        return keys;
    Design after = m_design;
    const int page = currentSurface();
    // The top-left corners already used on the target surface.
    std::set<std::pair<int, int>> taken;
    for (const DesignControl &c : m_design.controls)
        if (surfaceOf(m_design, c.control) == page)
            taken.insert({c.control.left, c.control.top});
    // Every step aside leaves one more place behind, so this ends.
    int offset = 0;
    // True while any pasted control would land on a taken corner at the current offset.
    auto covers = [&] {
        return std::any_of(controls.begin(), controls.end(), [&](const ScreenControl &c) {
            return taken.count({c.left + offset, c.top + offset}) > 0;
        });
    };
    // Pasting a copy of a control at (10, 10) over the original moves all copies to (18, 18), or
    // further if that corner is taken too.
    while (covers())
        offset += PasteOffset;
    // Pasted controls follow the surface's existing controls in tab order, in the order given.
    int order = controlCount(page);
    for (ScreenControl &c : controls) {
        c.id = 0;
        c.page = page;
        c.tabOrder = order++;
        c.left += offset;
        c.top += offset;
        // Labels are not bound to a field.
        if (c.type == Label)
            c.fieldId = 0;
        // The key is read before nextKey is advanced, so the returned keys match the pushed
        // controls.
        keys << after.nextKey;
        after.controls.push_back({after.nextKey++, std::move(c)});
    }
    push(text, std::move(after));
    return keys;
}

QList<int> DesignDocument::duplicateControls(const QList<int> &keys)
{
    return pasteControls(controlsOf(keys), QStringLiteral("Duplicate"));
}

void DesignDocument::setTabOrderSequence(const QList<int> &keys, bool continued)
{
    // A fresh sequence number unless this continues one already started; the number decides
    // whether mergeWith joins the steps.
    if (!continued || m_tabSequence == 0)
        ++m_tabSequence;
    Design after = m_design;
    // Only the surfaces of the clicked controls are reordered; clicks of unknown keys change
    // nothing.
    std::set<int> surfaces;
    for (const DesignControl &c : after.controls)
        if (keys.contains(c.key))
            surfaces.insert(surfaceOf(after, c.control));
    for (int page : surfaces) {
        const std::vector<DesignControl *> list = tabList(after, page);
        std::vector<DesignControl *> ordered;
        // Each surface takes its own clicked controls in click order, skipping repeats and
        // controls of other surfaces.
        for (int key : keys) {
            auto it = std::find_if(list.begin(), list.end(), [key](const DesignControl *c) { return c->key == key; });
            if (it != list.end() && std::find(ordered.begin(), ordered.end(), *it) == ordered.end())
                ordered.push_back(*it);
        }
        // The rest follow in their old order: clicking C then A on a surface ordered A, B, C, D
        // gives C, A, B, D.
        for (DesignControl *c : list)
            if (std::find(ordered.begin(), ordered.end(), c) == ordered.end())
                ordered.push_back(c);
        renumber(ordered);
    }
    // Pushed with the sequence number so continued clicks merge into the step that began the
    // sequence.
    push(QStringLiteral("Change Tab Order"), std::move(after), m_tabSequence);
}

void DesignDocument::setControlProperties(int key, const DesignProperties &properties, std::optional<QSize> size)
{
    Design after = m_design;
    auto it = std::find_if(after.controls.begin(), after.controls.end(),
                           [&](const DesignControl &c) { return c.key == key; });
    if (it == after.controls.end())
        return;
    // applyProperties clamps the dialog's tab order; the old one is kept to detect a move and to
    // sort the control into its old place.
    const int oldOrder = it->control.tabOrder;
    applyProperties(it->control, properties);
    if (size) {
        it->control.width = size->width();
        it->control.height = size->height();
    }
    const int wanted = it->control.tabOrder;
    if (wanted != oldOrder) {
        // Like a widget's tab order: taken out of the list and put back at
        // the new place, the others closing up behind it.
        it->control.tabOrder = oldOrder;
        // Example: orders A0 B1 C2 D3 with D set to 1: removing D leaves A, B, C; inserting at 1
        // gives A, D, B, C, renumbered 0..3.
        std::vector<DesignControl *> list = tabList(after, surfaceOf(after, it->control));
        DesignControl *moved = &*it;
        std::erase(list, moved);
        // A wanted order past the end puts the control last.
        const auto at = std::clamp<qsizetype>(wanted, 0, qsizetype(list.size()));
        list.insert(list.begin() + at, moved);
        renumber(list);
    }
    push(QStringLiteral("Change properties"), std::move(after));
}

void DesignDocument::setTitle(const QString &title)
{
    Design after = m_design;
    after.title = title;
    push(QStringLiteral("Change form title"), std::move(after));
}

void DesignDocument::setPageCaption(int page, const QString &caption)
{
    // A page number outside the pages, including any on a single surface, is ignored.
    if (page < 0 || page >= m_design.pages.size())
        return;
    Design after = m_design;
    after.pages[page] = caption;
    push(QStringLiteral("Change page caption"), std::move(after));
}

void DesignDocument::setFormSize(int width, int height)
{
    Design after = m_design;
    after.width = width;
    after.height = height;
    push(QStringLiteral("Resize form"), std::move(after));
}

void DesignDocument::addPage()
{
    if (!canAddPage())
        return;
    Design after = m_design;
    // Leaving a single surface needs two pages at once: "Page 1" takes every existing control,
    // then the new page is added after it.
    if (after.pages.isEmpty()) {
        after.pages.append(QStringLiteral("Page 1"));
        for (DesignControl &c : after.controls)
            c.control.page = 0;
    }
    after.pages.append(freePageCaption(after.pages));
    // The added page becomes current, which apply signals through currentPageChanged.
    after.currentPage = int(after.pages.size()) - 1;
    push(QStringLiteral("Add page"), std::move(after));
}

void DesignDocument::deletePage()
{
    if (!canDeletePage())
        return;
    Design after = m_design;
    // Clamped in case currentPage lies outside the pages.
    const int removed = std::clamp<int>(after.currentPage, 0, int(after.pages.size()) - 1);
    // The removed page's controls go with it, and controls of later pages shift down one page to
    // follow the removed caption.
    std::erase_if(after.controls, [&](const DesignControl &c) { return c.control.page == removed; });
    for (DesignControl &c : after.controls)
        if (c.control.page > removed)
            --c.control.page;
    after.pages.removeAt(removed);
    // The page before the removed one, wrapping round to the last.
    after.currentPage = removed > 0 ? removed - 1 : std::max<int>(0, int(after.pages.size()) - 1);
    // One page cannot stand alone: its caption is dropped and its controls become the single
    // surface's.
    if (after.pages.size() <= 1) {
        // The last page left becomes the single surface, its controls where they were.
        after.pages.clear();
        after.currentPage = 0;
        for (DesignControl &c : after.controls)
            c.control.page = 0;
    }
    push(QStringLiteral("Delete page"), std::move(after));
}

void DesignDocument::setCurrentPage(int page)
{
    // Changes the design in place with no undo step and no changed() signal, so it neither marks
    // the design dirty nor joins undo history.
    if (m_design.pages.isEmpty() || page < 0 || page >= m_design.pages.size() || page == m_design.currentPage)
        return;
    m_design.currentPage = page;
    Q_EMIT currentPageChanged(page);
}

} // namespace screens

#pragma once

// The designed screens as values, and their XML texts: the screen definition
// kept in TCS.CONTROL and the control definition kept in TCS_ITEM.CONTROL.
// Nothing here needs a window or a database.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace screens {

// Control type codes (TCS_ITEM.TYPE, the Type attribute).
enum ControlType : int {
    Edit = 1,
    ComboEdit = 2, // read, never written: combo boxes are stored as ComboBox
    ComboBox = 3,
    CheckBox = 4,
    RadioGroup = 5,
    ListBox = 6,
    Memo = 7,
    DateEdit = 8,
    NoControl = 9,
    Label = 10,
    Money = 11,
    Integer = 12,
    Float = 13,
    RadioButton = 14,
};

// A definition that cannot be read (not XML, a number that is not one, a
// DOCTYPE, too large); what() is the reason.
class DefinitionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Codes 1 to 14 except 9: the types for which a control is shown.
bool hasControl(int type);
// Shows its caption in a separate label (1, 2, 3, 6, 7, 8, 11, 12, 13).
bool isLabelled(int type);
// Carries a list of items (2, 3, 5, 6).
bool hasItems(int type);
// The name the field picker shows ("Edit", "ComboBox", ...); empty for 9, 10.
QString typeName(int type);

struct ScreenControl
{
    int id = 0;        // TCS_ITEM.ID; 0 for a control not stored yet
    int type = Edit;
    int page = 0;
    QString caption;
    int fieldId = 0;   // 0: no field (labels)
    QStringList items;
    int left = 144, top = 8, width = 144, height = 21;
    int labelPosition = 1; // 0 above, 1 left, -1 for a label (10)
    bool bold = false, italic = false;
    int tabOrder = 0;
    std::optional<int> columns;    // radio groups
    std::optional<int> groupIndex; // radio buttons

    bool operator==(const ScreenControl &) const = default;
};

struct ScreenField
{
    int id = 0;
    int type = 0;
    QString name;
    QStringList items;

    bool operator==(const ScreenField &) const = default;
};

struct Screen
{
    int id = 0;
    qint64 version = 0;
    QString name;
    bool active = true;
    std::optional<int> width, height; // absent: computed from the controls
    bool hasDefinition = false;       // TCS.CONTROL not NULL
    QStringList pages;                // empty: a single surface
    std::vector<ScreenControl> controls;
    std::vector<ScreenField> fields;
};

// The client size of the designed form when a screen is opened: from the
// controls (right edge + 16, + 2 more with pages; the bottom rule of the
// designer, the page tabs + 4, the bottom bar + 10), each replaced by the
// stored Width and Height when present.
struct DesignSize
{
    int width = 0, height = 0;
};
DesignSize designSize(const Screen &screen, int bottomBarHeight, int pageTabHeight);

// The layout part of TCS.CONTROL.
struct ScreenLayout
{
    std::optional<int> width, height;
    QStringList pages;
};

// Largest text accepted as a definition or an import file.
constexpr qsizetype MaxDefinitionBytes = 4 * 1024 * 1024;

ScreenLayout readScreenDefinition(const QString &xml);
QString writeScreenDefinition(int width, int height, const QStringList &pages);
// As above; a size that is absent is not written (readers then compute it).
QString writeScreenDefinition(const ScreenLayout &layout);

// One TCS_ITEM row as stored.
struct ControlRow
{
    int id = 0;
    int type = 0;
    QString caption;
    int fieldId = 0;
    QString items;
    std::optional<QString> control; // NULL: read with defaults
};

// Reads the active rows of a screen, given in ascending ORDER: applies the
// defaults, the running count (TabOrder resets it) and the definitions.
// Rows of types without a control are skipped but counted.
std::vector<ScreenControl> readControlRows(const std::vector<ControlRow> &rows);
// Reads one row as the k-th (0-based); `k` is advanced past it.
ScreenControl readControlRow(const ControlRow &row, int &k);

QString writeControlDefinition(const ScreenControl &control);

// Item lists: one item a line. CR LF, CR and LF all end a line; a missing
// final break is accepted. Written with CR LF after every item.
QStringList parseItemList(const QString &text);
QString formatItemList(const QStringList &items);

// Adds the items not yet present (compared regardless of letter case) and
// sorts the whole list regardless of letter case. Nothing is removed.
QStringList mergeItems(const QStringList &fieldItems, const QStringList &controlItems);

// HTML form decoding: "+" a space, "%HH" one byte, "%%" one "%", the bytes
// read as UTF-8. Throws DefinitionError on a bad or short code and on bytes
// that are not valid UTF-8.
QString urlDecode(const QString &text);
// The inverse, for the export: letters, digits and "-_.~" stay, a space
// becomes "+", all else "%HH".
QString urlEncode(const QString &text);

// The next version of a changed design: max(highest item version, screen
// version) + 1. Empty when that would not fit the 32-bit VERSION columns.
std::optional<qint64> nextVersion(qint64 highestItemVersion, qint64 screenVersion);

} // namespace screens

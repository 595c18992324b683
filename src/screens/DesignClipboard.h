#pragma once

// Screen controls on the clipboard, so that they can be copied within a
// screen and between screens. The data holds each control's definition in
// the stored form (the text kept for a control row) with the NAME of its
// field, since field IDs belong to one screen; pasting binds the controls to
// the target screen's fields of the same name and kind. A plain text form
// (one line a control) goes along for other programs.
//
// Typical use: copy with `controlsMimeData(document.controlsOf(keys),
// fieldNameOf(fields))` onto QClipboard; paste with
// `bindControls(readControls(*mime), fieldIdOf(fields))`, then
// `document.pasteControls(bound.controls)` and `pasteMessage(bound)` for the
// status bar.

#include "screens/ScreenDefinition.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

class QMimeData;

namespace screens {

// The private type of the data.
inline const QString ControlsMimeType = QStringLiteral("application/x-pellavin-screen-controls");

// Bounds on what is read back: the data is foreign input like any file.
constexpr int MaxClipboardControls = 1000;
constexpr int MaxClipboardCoordinate = 10000; // Left and Top within ±, Width and Height up to
constexpr int MaxClipboardItems = 10000;      // items of one control
constexpr int MaxClipboardColumns = 100;      // of a radio group

// Data that cannot be pasted; what() says why, for the user.
class ClipboardError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One control read back: field IDs are not carried, only the field's name
// (empty for none).
struct ClipboardControl
{
    ScreenControl control;
    QString fieldName;

    bool operator==(const ClipboardControl &) const = default;
};

// The field name of a field ID of the source screen (empty: none).
using FieldNameOf = std::function<QString(int fieldId)>;
// The target screen's field ID for a field name and a control type (0: none).
using FieldIdOf = std::function<int(const QString &name, int controlType)>;

// Over a screen's fields: the name of an ID; the ID of the field with the
// name (regardless of letter case) that serves the control's kind (a combo
// box, stored as 3, uses fields of type 2).
FieldNameOf fieldNameOf(const std::vector<ScreenField> &fields);
FieldIdOf fieldIdOf(const std::vector<ScreenField> &fields);

// The data of `controls` (in the order given) in the private type, and the
// plain text: one line a control of type name, caption, field name, left,
// top, width and height, separated by tabs.
QByteArray writeControls(const std::vector<ScreenControl> &controls, const FieldNameOf &fieldName);
QString controlsText(const std::vector<ScreenControl> &controls, const FieldNameOf &fieldName);
// Both in one QMimeData, ready for QClipboard::setMimeData.
std::unique_ptr<QMimeData> controlsMimeData(const std::vector<ScreenControl> &controls, const FieldNameOf &fieldName);

// Whether the data holds controls (Paste then is offered).
bool hasControls(const QMimeData *data);

// Reads the private type. Throws ClipboardError for data too large, not
// well-formed, with a DOCTYPE, of another root, with too many controls, or
// with a control that cannot be read, of a type without a control, beyond
// the bounds above or with a caption longer than a stored one.
std::vector<ClipboardControl> readControls(const QByteArray &data);
std::vector<ClipboardControl> readControls(const QMimeData &data);

// The controls bound to the target screen's fields. A control whose field
// the screen lacks (same name, same kind) is unbound (field 0) and counted;
// labels never have a field.
struct BoundControls
{
    std::vector<ScreenControl> controls;
    int unbound = 0;
    std::vector<std::pair<int, QString>> missingFields; // (control type, field name), each once
};
BoundControls bindControls(const std::vector<ClipboardControl> &controls, const FieldIdOf &fieldId);

// For the status bar: "2 controls pasted", or with what could not be bound:
// "2 controls pasted; 1 is not bound: the screen has no Edit field "Allergies"".
QString pasteMessage(const BoundControls &bound);

} // namespace screens

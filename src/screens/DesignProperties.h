#pragma once

// The properties of one thing on a screen design (a control, a page or the
// designed form) as a value the properties dialog edits; the designer turns
// the edited value into its own change of the design.

#include <QFont>
#include <QString>
#include <QStringList>

namespace screens {

struct ScreenControl;

enum class DesignThing { Form, Page, Control };

struct DesignProperties
{
    DesignThing thing = DesignThing::Control;
    int type = 1;           // the control type code, for a control
    QString title;          // form or page caption, label text or caption
    int labelPosition = 1;  // 0 above, 1 left (labelled controls)
    bool bold = false, italic = false;
    QStringList items;
    int columns = 1;        // radio groups, 1 to 4
    int groupIndex = 0;     // radio buttons, 0 to 255
    int tabOrder = 0;
    int controlCount = 1;   // screen controls on the control's surface, itself included

    bool operator==(const DesignProperties &) const = default;
};

// Which optional rows the dialog shows for a thing.
struct PropertyRows
{
    bool labelPosition = false, fontStyle = false, items = false, columns = false, group = false,
         tabOrder = false;
    bool operator==(const PropertyRows &) const = default;
};

constexpr int MaxTitleLength = 64; // NAME and CAPTION
constexpr int MinColumns = 1, MaxColumns = 4;
constexpr int MinGroup = 0, MaxGroup = 255; // kept in 8 bits

// "Edit Properties", "Page Properties", ...; "Properties" for an unknown type.
QString propertiesCaption(DesignThing thing, int type);
PropertyRows propertyRows(DesignThing thing, int type);
// The highest tab order offered: one less than the screen controls on the surface.
int highestTabOrder(int controlCount);
int boundedGroup(int value);
int boundedColumns(int value);

// A font's style set to exactly bold and italic as given: what it had before
// (underline and strike-out included) is cleared first.
void applyFontStyle(QFont &font, bool bold, bool italic);

// The properties of a stored control, and the control with edited properties
// written back (only what the thing's rows cover; position and size stay).
DesignProperties propertiesOf(const ScreenControl &control, int controlCount);
void applyProperties(ScreenControl &control, const DesignProperties &properties);

} // namespace screens

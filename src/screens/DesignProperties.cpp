/*
 * Describes how the properties dialog presents a thing of a screen design and moves values between
 * a stored control and the dialog's value. propertyRows decides from the control type which
 * optional rows apply. propertiesOf reads a control into a DesignProperties with columns and group
 * brought into range. applyProperties writes back only the fields whose rows apply to the
 * control's own type, each kept within its bounds.
 */
#include "screens/DesignProperties.h"

#include "screens/ScreenDefinition.h"

#include <algorithm>

namespace screens {

QString propertiesCaption(DesignThing thing, int type)
{
    if (thing == DesignThing::Form)
        return QStringLiteral("Form Properties");
    if (thing == DesignThing::Page)
        return QStringLiteral("Page Properties");
    switch (type) {
    case Edit: return QStringLiteral("Edit Properties");
    // Both combo types share one caption.
    case ComboEdit:
    case ComboBox: return QStringLiteral("ComboBox Properties");
    case CheckBox: return QStringLiteral("CheckBox Properties");
    case RadioGroup: return QStringLiteral("RadioGroup Properties");
    case ListBox: return QStringLiteral("ListBox Properties");
    case Memo: return QStringLiteral("Memo Properties");
    case DateEdit: return QStringLiteral("DateEdit Properties");
    case Label: return QStringLiteral("Label Properties");
    case RadioButton: return QStringLiteral("Radio Button Properties");
    case Money: return QStringLiteral("Money Properties");
    case Integer: return QStringLiteral("Integer Properties");
    case Float: return QStringLiteral("Float Properties");
    default: return QStringLiteral("Properties");
    }
}

PropertyRows propertyRows(DesignThing thing, int type)
{
    PropertyRows rows;
    // Form and page get no optional rows; only a control whose type passes hasControl does.
    if (thing != DesignThing::Control || !hasControl(type))
        return rows;
    rows.tabOrder = true;
    rows.labelPosition = isLabelled(type);
    // Labels take a font style as well as every labelled control.
    rows.fontStyle = isLabelled(type) || type == Label;
    rows.items = type == ComboEdit || type == ComboBox || type == ListBox || type == RadioGroup;
    rows.columns = type == RadioGroup;
    rows.group = type == RadioButton;
    return rows;
}

int highestTabOrder(int controlCount)
{
    // One control gives 0; an empty surface gives 0 rather than -1.
    return std::max(0, controlCount - 1);
}

int boundedGroup(int value)
{
    return std::clamp(value, MinGroup, MaxGroup);
}

int boundedColumns(int value)
{
    return std::clamp(value, MinColumns, MaxColumns);
}

void applyFontStyle(QFont &font, bool bold, bool italic)
{
    // Every style is reset first so the font ends up exactly bold and italic as given.
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    if (bold)
        font.setWeight(QFont::Bold);
    font.setItalic(italic);
}

DesignProperties propertiesOf(const ScreenControl &control, int controlCount)
{
    DesignProperties p;
    p.thing = DesignThing::Control;
    p.type = control.type;
    p.title = control.caption;
    // Any stored value other than 0 reads as 1.
    p.labelPosition = control.labelPosition == 0 ? 0 : 1;
    p.bold = control.bold;
    p.italic = control.italic;
    p.items = control.items;
    // A control with no columns or group stored shows 1 column or group 0.
    p.columns = boundedColumns(control.columns.value_or(1));
    p.groupIndex = boundedGroup(control.groupIndex.value_or(0));
    p.tabOrder = control.tabOrder;
    p.controlCount = controlCount;
    return p;
}

void applyProperties(ScreenControl &control, const DesignProperties &p)
{
    // Rows come from the control's own type, not p.type, so fields the control does not show are
    // left as stored.
    const PropertyRows rows = propertyRows(DesignThing::Control, control.type);
    // The caption is written for every type, cut to MaxTitleLength characters.
    control.caption = p.title.left(MaxTitleLength);
    if (rows.labelPosition)
        control.labelPosition = p.labelPosition == 0 ? 0 : 1;
    if (rows.fontStyle) {
        control.bold = p.bold;
        control.italic = p.italic;
    }
    if (rows.items)
        control.items = p.items;
    if (rows.columns)
        control.columns = boundedColumns(p.columns);
    if (rows.group)
        control.groupIndex = boundedGroup(p.groupIndex);
    if (rows.tabOrder)
        control.tabOrder = std::clamp(p.tabOrder, 0, highestTabOrder(p.controlCount));
}

} // namespace screens

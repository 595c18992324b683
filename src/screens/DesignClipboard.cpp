/*
 * Puts screen controls on the clipboard and reads them back. Copying wraps each control's stored
 * definition in an XML Item element, with its field's name as an attribute, and adds a
 * tab-separated text form. Pasting reads that XML within fixed limits, parses and checks each
 * definition, then bindControls turns field names into the target screen's IDs. pasteMessage sums
 * up what could not be bound. The two field lookups are closures over their own copy of a screen's
 * field list, so IDs from one screen are never used on another.
 */
#include "screens/DesignClipboard.h"

#include "screens/DesignProperties.h"

#include <QMimeData>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace screens {

namespace {

const QString RootElement = QStringLiteral("ScreenControls");
const QString ItemElement = QStringLiteral("Item");
const QString FieldAttribute = QStringLiteral("Field");

// The field type that serves a control type: combo boxes are stored as 3 but
// bound to fields of type 2.
int fieldTypeOf(int controlType)
{
    // Both the lookup of a field ID and the record of a missing field go through this, so a
    // ComboBox control and a ComboEdit one look for the same field type.
    return controlType == ComboBox ? ComboEdit : controlType;
}

[[noreturn]] void refuse(const QString &message)
{
    // The text becomes a UTF-8 std::string; what() is what the user is shown.
    throw ClipboardError(message.toStdString());
}

[[noreturn]] void refuseXml(const QXmlStreamReader &xml)
{
    // Line and column let the user find the fault in the pasted data.
    refuse(QStringLiteral("The screen controls on the clipboard cannot be read (line %1, column %2): %3")
               .arg(xml.lineNumber())
               .arg(xml.columnNumber())
               .arg(xml.errorString()));
}

// Why a control read back cannot be pasted, or an empty text.
QString controlRefusal(const ScreenControl &c)
{
    // The checks run in order and the first one that fails is reported. For example, a left of
    // -10000 passes but -10001 is refused, and a width of 0 fails the size check because sizes
    // start at 1.
    if (!hasControl(c.type))
        return QStringLiteral("type %1 is not a screen control.").arg(c.type);
    auto outside = [](int v, int low, int high) { return v < low || v > high; };
    if (outside(c.left, -MaxClipboardCoordinate, MaxClipboardCoordinate)
        || outside(c.top, -MaxClipboardCoordinate, MaxClipboardCoordinate))
        return QStringLiteral("its position %1, %2 is off any screen.").arg(c.left).arg(c.top);
    if (outside(c.width, 1, MaxClipboardCoordinate) || outside(c.height, 1, MaxClipboardCoordinate))
        return QStringLiteral("its size %1 x %2 is not possible.").arg(c.width).arg(c.height);
    // The length is counted in QString units (UTF-16), like the stored caption limit it mirrors.
    if (c.caption.size() > MaxTitleLength)
        return QStringLiteral("its caption is longer than %1 characters.").arg(MaxTitleLength);
    if (c.items.size() > MaxClipboardItems)
        return QStringLiteral("it has more than %1 items.").arg(MaxClipboardItems);
    // Columns are checked only when the definition gives them; 0 is allowed.
    if (c.columns && outside(*c.columns, 0, MaxClipboardColumns))
        return QStringLiteral("%1 columns are not possible.").arg(*c.columns);
    return {};
}

QString plainField(QString text)
{
    // One line a control, one column a value.
    text.replace(u'\t', u' ');
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text;
}

} // namespace

FieldNameOf fieldNameOf(const std::vector<ScreenField> &fields)
{
    // Field ID 0 never matches, so it always yields an empty name, which means no field. When
    // several fields share an ID, the first one wins.
    return [fields](int fieldId) {
        for (const ScreenField &f : fields)
            if (f.id == fieldId && fieldId != 0)
                return f.name;
        return QString();
    };
}

FieldIdOf fieldIdOf(const std::vector<ScreenField> &fields)
{
    // Names match regardless of letter case, and the field type must match too. For example, a
    // ComboBox control named "allergies" finds a ComboEdit field "Allergies". The first match is
    // returned, or 0 when there is none.
    return [fields](const QString &name, int controlType) {
        for (const ScreenField &f : fields)
            if (f.type == fieldTypeOf(controlType) && QString::compare(f.name, name, Qt::CaseInsensitive) == 0)
                return f.id;
        return 0;
    };
}

QByteArray writeControls(const std::vector<ScreenControl> &controls, const FieldNameOf &fieldName)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(false);
    writer.writeStartElement(RootElement);
    writer.writeAttribute(QStringLiteral("Version"), QStringLiteral("1"));
    for (const ScreenControl &c : controls) {
        writer.writeStartElement(ItemElement);
        // Labels, a missing lookup and an empty name all leave out the Field attribute;
        // readControls then gives an empty field name.
        const QString field = c.type == Label || !fieldName ? QString() : fieldName(c.fieldId);
        if (!field.isEmpty())
            writer.writeAttribute(FieldAttribute, field);
        // The reader of stored rows drops these two characters; as character
        // references they come back, so a caption survives the copy whole.
        QString definition = writeControlDefinition(c);
        definition.replace(QChar(0x2013), QStringLiteral("&#x2013;"));
        definition.replace(QChar(0x2019), QStringLiteral("&#x2019;"));
        writer.writeCharacters(definition);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    return out;
}

QString controlsText(const std::vector<ScreenControl> &controls, const FieldNameOf &fieldName)
{
    QString text;
    for (const ScreenControl &c : controls) {
        // A ComboEdit control is shown under the ComboBox type name, so both kinds read alike.
        const QString type = c.type == Label ? QStringLiteral("Label") : typeName(c.type == ComboEdit ? ComboBox : c.type);
        const QString field = c.type == Label || !fieldName ? QString() : fieldName(c.fieldId);
        // The line always has seven columns. Tabs and line breaks inside the caption or field name
        // become blanks, so each control stays on one line.
        text += QStringList{type, plainField(c.caption), plainField(field), QString::number(c.left),
                            QString::number(c.top), QString::number(c.width), QString::number(c.height)}
                    .join(u'\t');
        text += u'\n';
    }
    return text;
}

std::unique_ptr<QMimeData> controlsMimeData(const std::vector<ScreenControl> &controls, const FieldNameOf &fieldName)
{
    // The caller owns the result until it is handed to QClipboard::setMimeData, which takes
    // ownership.
    auto data = std::make_unique<QMimeData>();
    data->setData(ControlsMimeType, writeControls(controls, fieldName));
    data->setText(controlsText(controls, fieldName));
    return data;
}

bool hasControls(const QMimeData *data)
{
    // Only the format is checked, not the content, so Paste can be offered for data that
    // readControls later refuses.
    return data && data->hasFormat(ControlsMimeType);
}

std::vector<ClipboardControl> readControls(const QByteArray &data)
{
    // The size is checked before any parsing, so oversized data costs nothing to refuse.
    if (data.size() > MaxDefinitionBytes)
        refuse(QStringLiteral("The screen controls on the clipboard are too large to paste."));
    if (data.trimmed().isEmpty())
        refuse(QStringLiteral("The clipboard holds no screen controls."));
    QXmlStreamReader xml(data);
    // To the root; a DOCTYPE is refused before anything it declares is used.
    while (!xml.atEnd() && !xml.isStartElement()) {
        if (xml.readNext() == QXmlStreamReader::DTD)
            refuse(QStringLiteral("The clipboard data has a document type declaration, which is not allowed."));
    }
    if (xml.hasError())
        refuseXml(xml);
    // Only the root's name is checked; its attributes, including Version, are not read.
    if (!xml.isStartElement() || xml.name() != RootElement)
        refuse(QStringLiteral("The clipboard holds no screen controls."));

    std::vector<ClipboardControl> controls;
    // This walks the root's children and stops at the root's end tag. Elements other than Item are
    // skipped along with their content.
    while (xml.readNextStartElement()) {
        if (xml.name() != ItemElement) {
            xml.skipCurrentElement();
            continue;
        }
        // The limit is checked before the next Item is read, so exactly 1000 controls are accepted
        // and the 1001st is refused.
        if (int(controls.size()) >= MaxClipboardControls)
            refuse(QStringLiteral("The clipboard holds more than %1 screen controls.").arg(MaxClipboardControls));
        const QString field = xml.attributes().value(FieldAttribute).toString();
        // An Item that holds child elements makes readElementText fail, and that failure is caught
        // just below.
        const QString definition = xml.readElementText();
        if (xml.hasError())
            refuseXml(xml);
        // The number starts at 1 and counts only Item elements, matching what the user copied.
        const int number = int(controls.size()) + 1;
        ControlRow row;
        row.type = 0; // the definition must say which type
        row.control = definition;
        int k = 0;
        ScreenControl control;
        try {
            control = readControlRow(row, k);
        } catch (const DefinitionError &e) {
            refuse(QStringLiteral("Control %1 on the clipboard cannot be read: %2").arg(number).arg(QString::fromUtf8(e.what())));
        }
        // A definition that parses can still be refused here for its type, position, size,
        // caption, items or columns.
        if (const QString why = controlRefusal(control); !why.isEmpty())
            refuse(QStringLiteral("Control %1 on the clipboard cannot be pasted: %2").arg(number).arg(why));
        controls.push_back({std::move(control), field});
    }
    if (xml.hasError())
        refuseXml(xml);
    // Whatever follows the root is read to the end, so trailing malformed data or a late DOCTYPE
    // is refused instead of ignored.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::DTD)
            refuse(QStringLiteral("The clipboard data has a document type declaration, which is not allowed."));
    if (xml.hasError())
        refuseXml(xml);
    // A well-formed root that has no Item elements is refused too.
    if (controls.empty())
        refuse(QStringLiteral("The clipboard holds no screen controls."));
    return controls;
}

std::vector<ClipboardControl> readControls(const QMimeData &data)
{
    if (!hasControls(&data))
        refuse(QStringLiteral("The clipboard holds no screen controls."));
    return readControls(data.data(ControlsMimeType));
}

BoundControls bindControls(const std::vector<ClipboardControl> &controls, const FieldIdOf &fieldId)
{
    BoundControls bound;
    bound.controls.reserve(controls.size());
    for (const ClipboardControl &cc : controls) {
        ScreenControl c = cc.control;
        // IDs from the source screen are never kept; 0 means unbound until a name lookup succeeds.
        c.fieldId = 0;
        if (c.type != Label && !cc.fieldName.isEmpty()) {
            // Without a lookup, every control that names a field ends up unbound.
            c.fieldId = fieldId ? fieldId(cc.fieldName, c.type) : 0;
            if (c.fieldId == 0) {
                ++bound.unbound;
                // The pair is keyed by field type, not control type, so ComboBox and ComboEdit
                // controls that lack the same field are listed once.
                const std::pair<int, QString> missing{fieldTypeOf(c.type), cc.fieldName};
                if (std::find(bound.missingFields.begin(), bound.missingFields.end(), missing)
                    == bound.missingFields.end())
                    bound.missingFields.push_back(missing);
            }
        }
        bound.controls.push_back(std::move(c));
    }
    return bound;
}

QString pasteMessage(const BoundControls &bound)
{
    const qsizetype pasted = qsizetype(bound.controls.size());
    QString text = pasted == 1 ? QStringLiteral("1 control pasted") : QStringLiteral("%1 controls pasted").arg(pasted);
    if (bound.unbound == 0)
        return text;
    // unbound counts controls, while the list below counts distinct fields. For example, three
    // controls missing one field give "3 are not bound" followed by a single field.
    text += bound.unbound == 1 ? QStringLiteral("; 1 is not bound: the screen has ")
                               : QStringLiteral("; %1 are not bound: the screen has ").arg(bound.unbound);
    // A status bar line: the first few are enough.
    constexpr size_t Shown = 3;
    QStringList missing;
    // At most three fields are listed. With five missing fields, three are named and " and 2 more"
    // follows.
    for (size_t i = 0; i < std::min(Shown, bound.missingFields.size()); ++i) {
        const auto &[type, name] = bound.missingFields[i];
        // The stored type is a field type, so ComboEdit is named as ComboBox, as in the plain
        // text.
        missing << QStringLiteral("no %1 field \"%2\"").arg(typeName(type == ComboEdit ? ComboBox : type), name);
    }
    text += missing.join(QStringLiteral(", "));
    if (bound.missingFields.size() > Shown)
        text += QStringLiteral(" and %1 more").arg(bound.missingFields.size() - Shown);
    return text;
}

} // namespace screens

/*
 * Converts designed screens between their stored XML texts and values, and holds the small rules
 * around them: which type codes show a control, item lists, form-style URL coding, the opened
 * form's size and the next version number. Every reader follows the same path: the text is
 * size-checked, readToRoot puts a QXmlStreamReader on the root element while refusing any DOCTYPE,
 * only the wanted attributes and child elements are taken, and readToEnd consumes the rest so that
 * a fault anywhere still throws DefinitionError. Writers build the matching element with
 * QXmlStreamWriter into a QString, unindented and without an XML declaration.
 */
#include "screens/ScreenDefinition.h"

#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <limits>

namespace screens {

// Label (10) falls inside the range and so gets a control; readControlRows uses this test to drop
// the rows that get none.
bool hasControl(int type)
{
    return type >= Edit && type <= RadioButton && type != NoControl;
}

bool isLabelled(int type)
{
    switch (type) {
    case Edit: case ComboEdit: case ComboBox: case ListBox: case Memo:
    case DateEdit: case Money: case Integer: case Float:
        return true;
    default:
        return false;
    }
}

bool hasItems(int type)
{
    return type == ComboEdit || type == ComboBox || type == RadioGroup || type == ListBox;
}

// Only DateEdit's name differs from its enumerator ("Date"); any code not listed, unknown ones
// included, gives an empty string.
QString typeName(int type)
{
    switch (type) {
    case Edit: return QStringLiteral("Edit");
    case ComboEdit: return QStringLiteral("ComboEdit");
    case ComboBox: return QStringLiteral("ComboBox");
    case CheckBox: return QStringLiteral("CheckBox");
    case RadioGroup: return QStringLiteral("RadioGroup");
    case ListBox: return QStringLiteral("ListBox");
    case Memo: return QStringLiteral("Memo");
    case DateEdit: return QStringLiteral("Date");
    case Money: return QStringLiteral("Money");
    case Integer: return QStringLiteral("Integer");
    case Float: return QStringLiteral("Float");
    case RadioButton: return QStringLiteral("RadioButton");
    default: return {};
    }
}

namespace {

// Compares the length in UTF-16 code units with the limit, and runs before any parsing so an
// oversized definition is refused without being read.
void checkSize(qsizetype size)
{
    if (size > MaxDefinitionBytes)
        throw DefinitionError("The definition is too large.");
}

// The message takes the reader's current line, column and error text, so the position is that of
// the first fault the reader met.
[[noreturn]] void fail(const QXmlStreamReader &xml)
{
    throw DefinitionError(QStringLiteral("Invalid definition (line %1, column %2): %3")
                              .arg(xml.lineNumber())
                              .arg(xml.columnNumber())
                              .arg(xml.errorString())
                              .toStdString());
}

// Moves to the root element. A DOCTYPE is refused before anything it
// declares could be used, so no entity is ever expanded.
void readToRoot(QXmlStreamReader &xml)
{
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            throw DefinitionError("A document type declaration (DOCTYPE) is not allowed.");
        case QXmlStreamReader::StartElement:
            return;
        default:
            break;
        }
    }
    // atEnd() also turns true on a parse error, so a malformed prolog is reported through fail()
    // rather than as a missing root.
    if (xml.hasError())
        fail(xml);
    throw DefinitionError("The definition has no root element.");
}

// Reads the remaining document so that a fault after the part we use is
// still reported, as a whole-document parser would.
void readToEnd(QXmlStreamReader &xml)
{
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::DTD)
            throw DefinitionError("A document type declaration (DOCTYPE) is not allowed.");
    // The loop only stops at the end; a fault after the part that was used shows up here as the
    // reader's error.
    if (xml.hasError())
        fail(xml);
}

// An absent attribute also throws, since its empty value does not parse; callers test hasAttribute
// first when the attribute is optional. Surrounding spaces are accepted: " 12 " reads as 12.
int intAttribute(const QXmlStreamAttributes &attributes, const QString &name)
{
    const QStringView text = attributes.value(name);
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw DefinitionError(
            QStringLiteral("'%1' is not a valid integer value (%2).").arg(text.toString(), name).toStdString());
    return value;
}

// Only "true" (in any case) switches a style on; anything else leaves it off.
bool boolAttribute(const QXmlStreamAttributes &attributes, const QString &name)
{
    return attributes.value(name).trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// The texts of the child elements of the current element, which it leaves.
QStringList childTexts(QXmlStreamReader &xml)
{
    QStringList texts;
    // readNextStartElement returns false at the current element's end tag, so every child is taken
    // whatever its name; IncludeChildElements joins the text of nested elements into the child's
    // text instead of failing on them.
    while (xml.readNextStartElement())
        texts << xml.readElementText(QXmlStreamReader::IncludeChildElements);
    if (xml.hasError())
        fail(xml);
    return texts;
}

} // namespace

// The root element's name is not checked. Width and Height stay absent unless the root carries
// them, and only the root's Pages children are read; every other element is skipped whole.
ScreenLayout readScreenDefinition(const QString &text)
{
    checkSize(text.size());
    QXmlStreamReader xml(text);
    readToRoot(xml);
    ScreenLayout layout;
    const QXmlStreamAttributes attributes = xml.attributes();
    if (attributes.hasAttribute(QLatin1String("Width")))
        layout.width = intAttribute(attributes, QStringLiteral("Width"));
    if (attributes.hasAttribute(QLatin1String("Height")))
        layout.height = intAttribute(attributes, QStringLiteral("Height"));
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Pages"))
            layout.pages = childTexts(xml);
        else
            xml.skipCurrentElement();
    }
    // readNextStartElement stops both at the root's end tag and on an error, so the two are told
    // apart here.
    if (xml.hasError())
        fail(xml);
    readToEnd(xml);
    return layout;
}

namespace {

QXmlStreamWriter &startWriter(QXmlStreamWriter &writer)
{
    writer.setAutoFormatting(false); // stored without indentation, no declaration
    return writer;
}

} // namespace

QString writeScreenDefinition(int width, int height, const QStringList &pages)
{
    // Both sizes are wrapped as present, so this form always writes them, 0 included.
    return writeScreenDefinition(ScreenLayout{width, height, pages});
}

QString writeScreenDefinition(const ScreenLayout &layout)
{
    QString out;
    QXmlStreamWriter writer(&out);
    startWriter(writer);
    writer.writeStartElement(QStringLiteral("Control"));
    // Tests presence, not value: a stored width of 0 is still written.
    if (layout.width)
        writer.writeAttribute(QStringLiteral("Width"), QString::number(*layout.width));
    if (layout.height)
        writer.writeAttribute(QStringLiteral("Height"), QString::number(*layout.height));
    if (!layout.pages.isEmpty()) {
        writer.writeStartElement(QStringLiteral("Pages"));
        for (const QString &page : layout.pages)
            writer.writeTextElement(QStringLiteral("Page"), page);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    return out;
}

// The row's own columns come first, then the defaults from the running count k, then whatever the
// row's definition overrides. Each call places the row at top 8 + 24·k with tab order k + 1 and
// advances k: the third row (k = 2) gets top 56 and tab order 3.
ScreenControl readControlRow(const ControlRow &row, int &k)
{
    ScreenControl c;
    c.id = row.id;
    c.type = row.type;
    c.caption = row.caption;
    c.fieldId = row.fieldId;
    c.items = parseItemList(row.items);
    c.top = 8 + 24 * k;
    ++k;
    c.tabOrder = k;

    // Without a definition a row gets only a height, 48 for the taller types and 21 for the rest;
    // left, width and the other fields keep the ScreenControl defaults.
    if (!row.control) {
        const int t = row.type;
        c.height = (t == RadioGroup || t == ListBox || t == Memo || t == NoControl) ? 48 : 21;
        return c;
    }

    // These two characters broke the reader of older definitions; they are
    // dropped wherever they appear, captions included.
    QString text = *row.control;
    text.remove(QChar(0x2019));
    text.remove(QChar(0x2013));
    checkSize(text.size());

    QXmlStreamReader xml(text);
    readToRoot(xml);
    const QXmlStreamAttributes a = xml.attributes();
    auto has = [&a](const char *name) { return a.hasAttribute(QLatin1String(name)); };
    if (has("Page"))
        c.page = intAttribute(a, QStringLiteral("Page"));
    if (has("Caption"))
        c.caption = a.value(QLatin1String("Caption")).toString();
    if (has("Type"))
        c.type = intAttribute(a, QStringLiteral("Type"));
    if (has("Left"))
        c.left = intAttribute(a, QStringLiteral("Left"));
    if (has("Top"))
        c.top = intAttribute(a, QStringLiteral("Top"));
    if (has("Width"))
        c.width = intAttribute(a, QStringLiteral("Width"));
    if (has("Height"))
        c.height = intAttribute(a, QStringLiteral("Height"));
    // TabOrder also sets the count, so later rows continue from it: TabOrder 5 puts the next row
    // without one at k = 5, top 128, tab order 6.
    if (has("TabOrder")) {
        k = intAttribute(a, QStringLiteral("TabOrder"));
        c.tabOrder = k;
    }
    // Any nonzero value reads as 1 (left), -1 included; only 0 means above.
    if (has("Label"))
        c.labelPosition = intAttribute(a, QStringLiteral("Label")) != 0 ? 1 : 0;
    if (has("Bold"))
        c.bold = boolAttribute(a, QStringLiteral("Bold"));
    if (has("Italic"))
        c.italic = boolAttribute(a, QStringLiteral("Italic"));
    // Only an explicit 0 reaches these defaults, since the struct's own width and height are
    // nonzero; a missing Height keeps 21.
    if (c.height == 0)
        c.height = 22;
    if (c.width == 0)
        c.width = 100;
    // Tested against the type after the Type attribute, so Columns and GroupIndex are read only
    // for the type the definition itself gives.
    if (c.type == RadioGroup && has("Columns"))
        c.columns = intAttribute(a, QStringLiteral("Columns"));
    if (c.type == RadioButton && has("GroupIndex"))
        c.groupIndex = intAttribute(a, QStringLiteral("GroupIndex"));

    // An Items element replaces the list already parsed from the row's items column; other child
    // elements are skipped.
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("Items"))
            c.items = childTexts(xml);
        else
            xml.skipCurrentElement();
    }
    if (xml.hasError())
        fail(xml);
    readToEnd(xml);
    return c;
}

// k is shared across all rows, so a skipped row still advances the count and moves the later rows
// down.
std::vector<ScreenControl> readControlRows(const std::vector<ControlRow> &rows)
{
    std::vector<ScreenControl> controls;
    int k = 0;
    for (const ControlRow &row : rows) {
        ScreenControl c = readControlRow(row, k);
        if (hasControl(c.type))
            controls.push_back(std::move(c));
    }
    return controls;
}

// ComboEdit is written as ComboBox, and every check below uses that code.
QString writeControlDefinition(const ScreenControl &c)
{
    const int type = c.type == ComboEdit ? ComboBox : c.type;
    QString out;
    QXmlStreamWriter writer(&out);
    startWriter(writer);
    auto attr = [&writer](const char *name, const QString &value) {
        writer.writeAttribute(QLatin1String(name), value);
    };
    auto number = [&attr](const char *name, qint64 value) { attr(name, QString::number(value)); };
    writer.writeStartElement(QStringLiteral("Control"));
    number("ID", c.id);
    number("Type", type);
    number("Page", c.page);
    attr("Caption", c.caption);
    // Label position and font styles are written only for labelled types and labels; a label
    // always gets Label -1 whatever its labelPosition holds.
    if (isLabelled(type) || type == Label) {
        number("Label", type == Label ? -1 : c.labelPosition);
        attr("Bold", c.bold ? QStringLiteral("true") : QStringLiteral("false"));
        attr("Italic", c.italic ? QStringLiteral("true") : QStringLiteral("false"));
    }
    number("Left", c.left);
    number("Top", c.top);
    number("Width", c.width);
    number("Height", c.height);
    number("TabOrder", c.tabOrder);
    // Absent columns or group index are written as 1 and 0, so a written definition always carries
    // them for these types.
    if (type == RadioGroup)
        number("Columns", c.columns.value_or(1));
    if (type == RadioButton)
        number("GroupIndex", c.groupIndex.value_or(0));
    // The Items element is written for every type with items, even with an empty list, and never
    // for the others, whatever c.items holds.
    if (hasItems(type)) {
        writer.writeStartElement(QStringLiteral("Items"));
        for (const QString &item : c.items)
            writer.writeTextElement(QStringLiteral("Item"), item);
        writer.writeEndElement();
    }
    writer.writeEndElement();
    return out;
}

// A break ends the item before it, and CR LF counts as one break. "a\r\nb\n" gives a and b;
// "a\n\nb" gives a, an empty item and b; a final break adds no empty item, while an unbroken tail
// becomes the last item.
QStringList parseItemList(const QString &text)
{
    QStringList items;
    if (text.isEmpty())
        return items;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        if (ch == u'\r' || ch == u'\n') {
            items << text.mid(start, i - start);
            if (ch == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        items << text.mid(start);
    return items;
}

// Every item, the last included, is followed by CR LF, so an empty list gives an empty string and
// parseItemList reads the text back as the same list when no item holds a line break.
QString formatItemList(const QStringList &items)
{
    QString text;
    for (const QString &item : items)
        text += item + QStringLiteral("\r\n");
    return text;
}

// The field's items are kept as given, duplicates among them included; a control item is added
// only if no entry matches it ignoring case. stable_sort keeps items differing only in case in
// their existing order: fields [b, A] and control [a, c] give [A, b, c].
QStringList mergeItems(const QStringList &fieldItems, const QStringList &controlItems)
{
    QStringList merged = fieldItems;
    for (const QString &item : controlItems)
        if (!merged.contains(item, Qt::CaseInsensitive))
            merged << item;
    std::stable_sort(merged.begin(), merged.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return merged;
}

namespace {

int hexValue(QChar ch)
{
    const char16_t c = ch.unicode();
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Collects the UTF-8 bytes first and decodes them once at the end, so a multi-byte character
// spread over several %HH codes comes out whole.
QString urlDecode(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        if (ch == u'+') {
            bytes += ' ';
        } else if (ch == u'%') {
            // A doubled percent is taken before any hex test, so "%%41" gives the literal text
            // "%41".
            if (i + 1 < n && text.at(i + 1) == u'%') {
                bytes += '%';
                ++i;
                continue;
            }
            // A code cut short by the end of the text gets -1 and throws like a non-hex digit; the
            // position in the message is 1-based.
            const int high = i + 1 < n ? hexValue(text.at(i + 1)) : -1;
            const int low = i + 2 < n ? hexValue(text.at(i + 2)) : -1;
            if (high < 0 || low < 0)
                throw DefinitionError(QStringLiteral("Invalid URL encoding at position %1: \"%2\".")
                                          .arg(i + 1)
                                          .arg(text.mid(i, 3))
                                          .toStdString());
            // High digit times 16 plus low: "%3A" gives 3 × 16 + 10 = 58.
            bytes += char(high * 16 + low);
            i += 2;
        } else {
            // A character standing for itself: its UTF-8 bytes (a surrogate
            // pair is taken whole).
            qsizetype len = 1;
            if (ch.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate())
                len = 2;
            bytes += QStringView(text).mid(i, len).toUtf8();
            i += len - 1;
        }
    }
    // With no state kept between calls, bytes that end in an unfinished sequence also set the
    // error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        throw DefinitionError("The URL-encoded text is not valid UTF-8.");
    return decoded;
}

// Works on the UTF-8 bytes, so a non-ASCII character becomes several codes, in upper-case hex:
// byte 0x2F gives "%2F". The output holds only letters, digits, "-_.~", "+" and "%", so it needs
// no escaping inside XML text.
QString urlEncode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString out;
    for (const char byte : text.toUtf8()) {
        const auto b = static_cast<unsigned char>(byte);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' || b == '_'
            || b == '.' || b == '~') {
            out += QLatin1Char(char(b));
        } else if (b == ' ') {
            out += u'+';
        } else {
            out += u'%';
            out += QLatin1Char(hex[b >> 4]);
            out += QLatin1Char(hex[b & 15]);
        }
    }
    return out;
}

// The right edge is the furthest over all controls; without pages, a control at left 144 with
// width 144 gives a width of 304 (288 + 16).
DesignSize designSize(const Screen &screen, int bottomBarHeight, int pageTabHeight)
{
    int right = 0, bottom = 0;
    for (const ScreenControl &c : screen.controls) {
        right = std::max(right, c.left + c.width);
        // bottom already includes the 8 added below the lowest control, so a later control raises
        // it only if it ends lower than that: controls ending at 29 and 35 give 37, while ones
        // ending at 29 and 40 give 48.
        if (c.top + c.height > bottom)
            bottom = c.top + c.height + 8;
    }
    const bool paged = !screen.pages.isEmpty();
    if (paged)
        bottom += pageTabHeight + 4;
    right += paged ? 18 : 16;
    bottom += bottomBarHeight + 10;
    // Each stored size replaces its computed value on its own, so a screen can store a width and
    // still compute its height.
    return {screen.width.value_or(right), screen.height.value_or(bottom)};
}

// qint32's maximum is 2147483647: highest versions 7 and 9 give 10, while a highest of 2147483647
// gives no version.
std::optional<qint64> nextVersion(qint64 highestItemVersion, qint64 screenVersion)
{
    const qint64 highest = std::max(highestItemVersion, screenVersion);
    if (highest >= std::numeric_limits<qint32>::max())
        return std::nullopt;
    return highest + 1;
}

} // namespace screens

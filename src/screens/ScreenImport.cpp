/*
 * Moves whole screens between the database and an XML exchange file. parseImportFile reads the
 * file into a small Node tree, takes the screen, its fields and its controls from it, and runs
 * each nested definition through the ScreenDefinition readers so that a bad file is refused before
 * any row is written. importScreen then inserts the screen, field and item rows in one
 * transaction, with new generator IDs, a free name and item field references remapped to the new
 * fields. exportScreen and exportScreenToFile write a loaded Screen back in the same shape, with
 * definitions and item lists URL-encoded.
 */
#include "screens/ScreenImport.h"

#include "fbclient/Connection.h"
#include "fbclient/Error.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"
#include "screens/ScreenStore.h"

#include <QFile>
#include <QSaveFile>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace screens {

namespace {

// A small element tree: the import file is read whole before any check.
struct Node
{
    QString name;
    QString text; // all text inside, as a DOM's text content
    std::vector<Node> children;

    // Returns the first child with exactly this name; the match is case-sensitive, unlike the
    // element-name tests in parseImportFile, so "Name" is not found as "name".
    const Node *child(QLatin1String exactName) const
    {
        for (const Node &c : children)
            if (c.name == exactName)
                return &c;
        return nullptr;
    }
};

// The root is depth 0, so elements up to 16 levels below it are accepted and one more level
// throws.
constexpr int MaxDepth = 16;

[[noreturn]] void failXml(const QXmlStreamReader &xml)
{
    throw ImportError(QStringLiteral("Invalid file (line %1, column %2): %3")
                          .arg(xml.lineNumber())
                          .arg(xml.columnNumber())
                          .arg(xml.errorString())
                          .toStdString());
}

// Called with the reader on the node's start tag and returns at its matching end tag, so each call
// consumes exactly one element. Child text joins the parent's text in document order:
// <a>x<b>y</b>z</a> gives a the text xyz.
void readNode(QXmlStreamReader &xml, Node &node, int depth)
{
    if (depth > MaxDepth)
        throw ImportError("Invalid file: elements are nested too deeply.");
    node.name = xml.name().toString();
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            Node child;
            readNode(xml, child, depth + 1);
            node.text += child.text;
            node.children.push_back(std::move(child));
            break;
        }
        case QXmlStreamReader::Characters:
            node.text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            return;
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::DTD:
            throw ImportError("Invalid file: entities and document type declarations are not allowed.");
        default:
            break;
        }
    }
    // The loop also leaves on a parse error, which is reported here with its position.
    if (xml.hasError())
        failXml(xml);
}

// The loop runs on after the root so that what follows it is still parsed and its faults reported;
// the tree returned is the root element.
Node parseTree(const QByteArray &bytes)
{
    // Checked before parsing; readImportFile reads at most one byte past the limit, so a larger
    // file still fails here.
    if (bytes.size() > MaxDefinitionBytes)
        throw ImportError("Invalid file: it is larger than 4 MB.");
    // Raw bytes, so that the declared encoding is the one used.
    QXmlStreamReader xml(bytes);
    Node root;
    bool haveRoot = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::DTD:
            throw ImportError("Invalid file: a document type declaration (DOCTYPE) is not allowed.");
        case QXmlStreamReader::StartElement:
            readNode(xml, root, 0);
            haveRoot = true;
            break;
        default:
            break;
        }
    }
    if (xml.hasError())
        failXml(xml);
    if (!haveRoot)
        throw ImportError("Invalid file: it has no root element.");
    return root;
}

// Never throws: text that is not an integer, empty text included, gives 0, while " 7 " gives 7.
int toIntOrZero(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

// Tells an absent element (empty) from one that is present but not a number (0).
std::optional<int> optionalInt(const Node &parent, const char *name)
{
    if (const Node *n = parent.child(QLatin1String(name)))
        return toIntOrZero(n->text);
    return std::nullopt;
}

std::optional<QString> optionalText(const Node &parent, const char *name)
{
    if (const Node *n = parent.child(QLatin1String(name)))
        return n->text;
    return std::nullopt;
}

// A decoding fault is rethrown with its place, such as "Field 3, items: " followed by the
// decoder's reason.
std::optional<QString> optionalDecoded(const Node &parent, const char *name, const QString &where)
{
    const std::optional<QString> text = optionalText(parent, name);
    if (!text)
        return std::nullopt;
    try {
        return urlDecode(*text);
    } catch (const DefinitionError &e) {
        throw ImportError(QStringLiteral("%1, %2: %3").arg(where, QLatin1String(name), QString::fromUtf8(e.what()))
                              .toStdString());
    }
}

// Counts code points, so a character made of two UTF-16 units counts once toward MaxNameLength.
int characters(const QString &text)
{
    return int(text.toUcs4().size());
}

// An absent text passes; only a present one is measured.
void checkLength(const std::optional<QString> &text, const QString &what)
{
    if (text && characters(*text) > MaxNameLength)
        throw ImportError(
            QStringLiteral("%1 is longer than %2 characters.").arg(what).arg(MaxNameLength).toStdString());
}

} // namespace

// Every check runs before the caller writes anything; the readers' results are thrown away, as
// they are called only to prove the definitions can be read.
ImportFile parseImportFile(const QByteArray &bytes)
{
    const Node root = parseTree(bytes);
    // Only element names are compared ignoring case; children are still looked up by exact name.
    if (root.name.compare(QLatin1String("tcs"), Qt::CaseInsensitive) != 0)
        throw ImportError("Invalid file.");

    ImportFile file;
    // A missing name becomes empty, and a missing or unreadable version becomes 0.
    file.name = optionalText(root, "name").value_or(QString());
    checkLength(file.name, QStringLiteral("The screen name"));
    file.version = optionalInt(root, "version").value_or(0);
    file.control = optionalDecoded(root, "control", QStringLiteral("Screen"));
    if (file.control) {
        try {
            readScreenDefinition(*file.control);
        } catch (const DefinitionError &e) {
            throw ImportError(QStringLiteral("Screen definition: %1").arg(QString::fromUtf8(e.what())).toStdString());
        }
    }

    if (const Node *fields = root.child(QLatin1String("fields"))) {
        // Children that are not field elements, or that have no id, are skipped without an error.
        for (const Node &n : fields->children) {
            if (n.name.compare(QLatin1String("field"), Qt::CaseInsensitive) != 0)
                continue;
            const Node *id = n.child(QLatin1String("id"));
            if (!id)
                continue;
            ImportFile::Field f;
            f.id = id->text;
            // Messages show the trimmed ID as written, so field " 05 " is reported as Field 05.
            const QString where = QStringLiteral("Field %1").arg(f.id.trimmed());
            f.type = optionalInt(n, "type");
            f.name = optionalText(n, "name");
            checkLength(f.name, where + QStringLiteral(": the name"));
            f.items = optionalDecoded(n, "items", where);
            file.fields.push_back(std::move(f));
        }
    }

    if (const Node *items = root.child(QLatin1String("items"))) {
        // index counts only the items kept, so "Control 2" is the second item element that has a
        // field child.
        int index = 0;
        for (const Node &n : items->children) {
            if (n.name.compare(QLatin1String("item"), Qt::CaseInsensitive) != 0)
                continue;
            const Node *field = n.child(QLatin1String("field"));
            if (!field)
                continue;
            ++index;
            const QString where = QStringLiteral("Control %1").arg(index);
            ImportFile::Item item;
            // A field reference that is not a number becomes field 0.
            item.field = toIntOrZero(field->text);
            item.type = optionalInt(n, "type");
            item.order = optionalInt(n, "order");
            item.caption = optionalText(n, "caption");
            checkLength(item.caption, where + QStringLiteral(": the caption"));
            item.items = optionalDecoded(n, "items", where);
            item.control = optionalDecoded(n, "control", where);
            if (item.control) {
                try {
                    // A row with only the type and the definition is enough for the definition
                    // reader; k starts at 0 only to satisfy the call.
                    ControlRow row;
                    row.type = item.type.value_or(0);
                    row.control = item.control;
                    int k = 0;
                    readControlRow(row, k);
                } catch (const DefinitionError &e) {
                    throw ImportError(
                        QStringLiteral("%1: %2").arg(where, QString::fromUtf8(e.what())).toStdString());
                }
            }
            file.items.push_back(std::move(item));
        }
    }
    return file;
}

ImportFile readImportFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ImportError(QStringLiteral("Cannot open %1: %2").arg(path, f.errorString()).toStdString());
    if (f.size() > MaxDefinitionBytes)
        throw ImportError("Invalid file: it is larger than 4 MB.");
    // Besides the size check, reading is capped at limit + 1 bytes, so a file that grew after the
    // check is refused by parseTree rather than read whole.
    return parseImportFile(f.read(MaxDefinitionBytes + 1));
}

// Returns the name as given when no screen has it; otherwise the name with "_" and the smallest
// positive number not in use. With ORDERS, Orders_1 and orders_3 stored, "Orders" becomes
// "Orders_2".
QString freeScreenName(fb::Connection &connection, const QString &name, fb::Transaction *transaction)
{
    // One query for the name and all its numbered forms; the server's UPPER
    // decides what counts as the same name, as the unique index does.
    fb::Statement &st = connection.cachedStatement(QStringLiteral(
        "SELECT UPPER(NAME), UPPER(CAST(:NAME AS VARCHAR(64) CHARACTER SET UTF8)) FROM TCS\n"
        "WHERE UPPER(NAME) = UPPER(CAST(:NAME AS VARCHAR(64) CHARACTER SET UTF8))\n"
        "OR UPPER(NAME) STARTING WITH UPPER(CAST(:PREFIX AS VARCHAR(65) CHARACTER SET UTF8))"));
    // The second column gives the base as the server upper-cases it, so both sides of the
    // comparison below come from the same function.
    st.setParam(QStringLiteral("NAME"), name);
    st.setParam(QStringLiteral("PREFIX"), name + u'_');
    fb::Transaction &tr = transaction ? *transaction : connection.defaultTransaction();
    fb::Transaction::Use use(tr);
    st.open(tr);
    bool baseTaken = false;
    QSet<qint64> taken;
    while (st.fetch()) {
        const QString upper = st.value(0).toString();
        const QString base = st.value(1).toString();
        if (upper == base) {
            baseTaken = true;
            continue;
        }
        // Rows found through the prefix start with the base and "_", so the suffix is whatever
        // follows them.
        const QString suffix = upper.mid(base.size() + 1);
        bool ok = false;
        const qint64 i = suffix.toLongLong(&ok);
        // Only a suffix in its own canonical form counts: "_2" counts, while "_02", "_+2", "_0"
        // and "_x" are ignored and so never block a number.
        if (ok && i > 0 && QString::number(i) == suffix)
            taken.insert(i);
    }
    st.close();
    use.finish();
    // If only numbered forms exist, the plain name is free and is returned unchanged.
    if (!baseTaken)
        return name;
    qint64 i = 1;
    while (taken.contains(i))
        ++i;
    return name + u'_' + QString::number(i);
}

namespace {

// Reserves `count` IDs of a generator in one call; returns the first.
qint64 reserveIds(fb::Connection &connection, fb::Transaction &tr, const char *generator, int count)
{
    // GEN_ID advances the generator by count and returns its new value, so the reserved IDs end
    // there: a generator at 10 asked for 3 returns 13, and the first ID is 11.
    const qint64 last = connection
                            .scalar(QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE")
                                        .arg(QLatin1String(generator))
                                        .arg(count),
                                    {}, &tr)
                            .toLongLong();
    return last - count + 1;
}

// An absent value becomes a default-constructed QVariant rather than an empty string or 0.
QVariant orNull(const std::optional<QString> &text)
{
    return text ? QVariant(*text) : QVariant();
}

QVariant orNull(const std::optional<int> &value)
{
    return value ? QVariant(*value) : QVariant();
}

} // namespace

// All writes go through tr and are committed only at the end, after the screen, all fields and all
// items are inserted; an exception before that leaves guard without a commit.
ImportResult importScreen(fb::Connection &connection, const ImportFile &file)
{
    fb::Transaction tr(connection, {fb::Isolation::ReadCommitted, false});
    fb::TransactionGuard guard(tr);

    ImportResult result;
    // Looked up inside the same transaction that then inserts the screen.
    result.name = freeScreenName(connection, file.name, &tr);
    // Checked again after the suffix, which can push a name that fitted in the file over the
    // limit.
    if (characters(result.name) > MaxNameLength)
        throw ImportError(QStringLiteral("The screen name \"%1\" is longer than %2 characters.")
                              .arg(result.name)
                              .arg(MaxNameLength)
                              .toStdString());
    result.id = int(reserveIds(connection, tr, "TCS", 1));
    try {
        // The screen takes the file's version and is inserted as active.
        connection.execute(QStringLiteral("INSERT INTO TCS (ID, \"VERSION\", NAME, \"ACTIVE\", CONTROL)\n"
                                          "VALUES (:ID, :VERSION, :NAME, 1, :CONTROL)"),
                           {{QStringLiteral("ID"), result.id},
                            {QStringLiteral("VERSION"), file.version},
                            {QStringLiteral("NAME"), result.name},
                            {QStringLiteral("CONTROL"), orNull(file.control)}},
                           &tr);
    } catch (const fb::Error &e) {
        // A unique-index clash at insert, which the name lookup did not foresee, is reported as
        // the name being taken; any other database error passes on unchanged.
        if (e.hasCode(fb::codes::NoDuplicate))
            throw ImportError((QStringLiteral("You already have a record named: ") + result.name).toStdString());
        throw;
    }

    // Field IDs of the file compare as numbers: "05" is field 5.
    QHash<qint64, int> fieldMap;
    // Every field gets a new ID from one reservation, in file order. The map keeps the first field
    // for each old ID, and a non-numeric ID maps nothing, though both kinds of field are still
    // inserted.
    if (!file.fields.empty()) {
        qint64 next = reserveIds(connection, tr, "TCS_FIELD", int(file.fields.size()));
        for (const ImportFile::Field &f : file.fields) {
            const int id = int(next++);
            bool ok = false;
            const qint64 oldId = f.id.trimmed().toLongLong(&ok);
            if (ok && !fieldMap.contains(oldId))
                fieldMap.insert(oldId, id);
            connection.execute(QStringLiteral("INSERT INTO TCS_FIELD (ID, TCS_ID, \"TYPE\", NAME, ITEMS)\n"
                                              "VALUES (:ID, :TCS_ID, :TYPE, :NAME, :ITEMS)"),
                               {{QStringLiteral("ID"), id},
                                {QStringLiteral("TCS_ID"), result.id},
                                {QStringLiteral("TYPE"), orNull(f.type)},
                                {QStringLiteral("NAME"), orNull(f.name)},
                                {QStringLiteral("ITEMS"), orNull(f.items)}},
                               &tr);
        }
    }

    if (!file.items.empty()) {
        qint64 next = reserveIds(connection, tr, "TCS_ITEM", int(file.items.size()));
        // Items take the file's version too. Their field reference goes through the map, and one
        // not found there, 0 included, is stored as written: with field "05" given new ID 120, an
        // item naming field 5 is stored with 120.
        for (const ImportFile::Item &item : file.items) {
            connection.execute(
                QStringLiteral("INSERT INTO TCS_ITEM (ID, \"VERSION\", TCS_ID, \"TYPE\", \"ORDER\", \"ACTIVE\",\n"
                               "TCS_FIELD_ID, CONTROL, CAPTION, ITEMS)\n"
                               "VALUES (:ID, :VERSION, :TCS_ID, :TYPE, :ORDER, 1, :TCS_FIELD_ID, :CONTROL, :CAPTION, "
                               ":ITEMS)"),
                {{QStringLiteral("ID"), int(next++)},
                 {QStringLiteral("VERSION"), file.version},
                 {QStringLiteral("TCS_ID"), result.id},
                 {QStringLiteral("TYPE"), orNull(item.type)},
                 {QStringLiteral("ORDER"), item.order.value_or(0)}, // NOT NULL: first when absent
                 {QStringLiteral("TCS_FIELD_ID"), fieldMap.value(item.field, item.field)},
                 {QStringLiteral("CONTROL"), orNull(item.control)},
                 {QStringLiteral("CAPTION"), orNull(item.caption)},
                 {QStringLiteral("ITEMS"), orNull(item.items)}},
                &tr);
        }
    }
    guard.commit();
    return result;
}

// The output has the shape parseImportFile reads: lower-case element names, decimal numbers,
// URL-encoded definitions and item lists. Unlike the stored definitions, the file is indented and
// begins with an XML declaration.
QByteArray exportScreen(const Screen &screen)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("tcs"));
    xml.writeTextElement(QStringLiteral("name"), screen.name);
    xml.writeTextElement(QStringLiteral("version"), QString::number(screen.version));
    // The screen definition is written only when the screen has one, so importing the file leaves
    // it absent again; the fields and items elements are always written, even when empty.
    if (screen.hasDefinition)
        xml.writeTextElement(QStringLiteral("control"),
                             urlEncode(writeScreenDefinition(ScreenLayout{screen.width, screen.height, screen.pages})));
    xml.writeStartElement(QStringLiteral("fields"));
    for (const ScreenField &f : screen.fields) {
        xml.writeStartElement(QStringLiteral("field"));
        xml.writeTextElement(QStringLiteral("id"), QString::number(f.id));
        xml.writeTextElement(QStringLiteral("type"), QString::number(f.type));
        xml.writeTextElement(QStringLiteral("name"), f.name);
        xml.writeTextElement(QStringLiteral("items"), urlEncode(formatItemList(f.items)));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("items"));
    for (const ScreenControl &c : screen.controls) {
        xml.writeStartElement(QStringLiteral("item"));
        xml.writeTextElement(QStringLiteral("field"), QString::number(c.fieldId));
        // ComboEdit is written as ComboBox, as writeControlDefinition also does.
        xml.writeTextElement(QStringLiteral("type"), QString::number(c.type == ComboEdit ? ComboBox : c.type));
        xml.writeTextElement(QStringLiteral("order"), QString::number(c.tabOrder));
        xml.writeTextElement(QStringLiteral("caption"), c.caption);
        // Item lists are written only for types that carry them; other controls get an empty items
        // element.
        xml.writeTextElement(QStringLiteral("items"),
                             urlEncode(hasItems(c.type) ? formatItemList(c.items) : QString()));
        xml.writeTextElement(QStringLiteral("control"), urlEncode(writeControlDefinition(c)));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

void exportScreenToFile(fb::Connection &connection, int id, const QString &file)
{
    Screen screen;
    {
        // The screen is loaded in its own transaction, whose scope ends with this block, before
        // the file is written.
        fb::Transaction transaction(connection, {fb::Isolation::Snapshot, true, true});
        screen = loadScreen(connection, transaction, id);
    }
    const QByteArray bytes = exportScreen(screen);
    // QSaveFile writes to a temporary file and replaces the target only on commit(), so a failed
    // write leaves any existing file as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw ImportError(QStringLiteral("Cannot write %1: %2").arg(file, out.errorString()).toStdString());
}

} // namespace screens

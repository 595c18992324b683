/*
 * Tests that importing a screen file writes a screen, its fields and its controls to the shared
 * test database, and that a refused file leaves the tables as they were. The helpers wrap a body
 * in an XML document with a tcs root, a name and version 2. They pass its bytes through
 * parseImportFile and then importScreen on the one connection, and loadScreen reads the result
 * back inside a transaction. All tests share one database, so refusals are judged by comparing row
 * counts before and after each case rather than against fixed totals.
 */
#include "ScreensDatabase.h"

#include "fbclient/Connection.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"
#include "screens/ScreenImport.h"
#include "screens/ScreenStore.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace screens;

namespace {

// The counts of rows in the three screen tables: a refused import changes none.
struct Counts
{
    // One total per table, filled by counts in the order TCS, TCS_FIELD, TCS_ITEM.
    qint64 screens, fields, items;
    // Defaulted member-wise equality lets EXPECT_EQ compare a before and an after snapshot in one
    // check.
    bool operator==(const Counts &) const = default;
};

// Runs one COUNT(*) per table on the connection; the table names are fixed literals spliced into
// the SQL text, not bound parameters.
Counts counts(fb::Connection &c)
{
    auto n = [&c](const char *table) {
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toLongLong();
    };
    return {n("TCS"), n("TCS_FIELD"), n("TCS_ITEM")};
}

// Both `name` and `body` are inserted as written, with no escaping, so their markup and percent
// codes reach the parser unchanged.
QByteArray file(const QString &name, const QString &body)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><tcs><name>%1</name><version>2</version>%2</tcs>")
                .arg(name, body))
        .toUtf8();
}

// One field whose id is written "05", a stray Other element, and a field with no id; then three
// items: one bound to field 5, one naming field 77 that the file does not define, and one with no
// field. The first test expects the id-less field and the field-less item to be skipped, which
// leaves one field and two controls.
const QString SmallBody = QStringLiteral(
    "<control>%3CControl+Width%3D%22300%22+Height%3D%22200%22%2F%3E</control>"
    "<fields><field><id>05</id><type>2</type><name>Shade</name><items>A1%0D%0AA2%0D%0A</items></field>"
    "<Other/><field><type>1</type><name>no id: skipped</name></field></fields>"
    "<items><item><field>5</field><type>3</type><order>0</order><caption>Shade</caption>"
    "<items>A1%0D%0AA2%0D%0A</items>"
    "<control>%3CControl+Type%3D%223%22+Caption%3D%22Shade+taken%22+Left%3D%2272%22%2F%3E</control></item>"
    "<item><field>77</field><type>1</type><caption>Unknown field</caption></item>"
    "<item><type>10</type><caption>no field: skipped</caption></item></items>");

// A refusal from either parsing or importing reaches the caller as an exception; the refused-files
// test expects each one to be an ImportError.
ImportResult importBytes(const QByteArray &bytes)
{
    return importScreen(screens_test::database().connection(), parseImportFile(bytes));
}

} // namespace

// The file's field ids only link its items to its fields: the item that named the skipped-over
// entries is dropped, while an item naming an id the file lacks is stored with that id unchanged.
TEST(ScreenImport, SmallFileRenumbersFieldsAndBindsItems)
{
    fb::Connection &c = screens_test::database().connection();
    const ImportResult r = importBytes(file(QStringLiteral("Crown Shade"), SmallBody));
    EXPECT_GT(r.id, 0);
    EXPECT_EQ(r.name, QStringLiteral("Crown Shade"));

    // loadScreen reads through a transaction opened on the same connection.
    fb::Transaction tr(c);
    const Screen s = loadScreen(c, tr, r.id);
    EXPECT_EQ(s.version, 2);
    EXPECT_EQ(s.width, 300);
    ASSERT_EQ(s.fields.size(), 1u);
    EXPECT_EQ(s.fields[0].name, QStringLiteral("Shade"));
    EXPECT_EQ(s.fields[0].items, (QStringList{"A1", "A2"}));
    // Two controls remain because the item with no field was dropped.
    ASSERT_EQ(s.controls.size(), 2u);
    EXPECT_EQ(s.controls[0].fieldId, s.fields[0].id); // "05" in the file is field 5
    EXPECT_EQ(s.controls[0].caption, QStringLiteral("Shade taken")); // "+" decoded to spaces
    EXPECT_EQ(s.controls[0].left, 72);
    EXPECT_EQ(s.controls[1].fieldId, 77); // names no field of the file: kept
    // Item rows carry the screen's version too: the first TCS_ITEM row of the new screen holds the
    // file's version 2.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT \"VERSION\" FROM TCS_ITEM WHERE TCS_ID = :ID ROWS 1"),
                       {{QStringLiteral("ID"), r.id}})
                  .toInt(),
              2);
}

// A name that is already taken gets the next free numeric suffix, and the comparison ignores case.
// "Bridge Prep" is stored, then "Bridge Prep_1", and "BRIDGE prep" becomes "BRIDGE prep_2" because
// both earlier names count as clashes.
TEST(ScreenImport, NameClashesGiveNumberedNames)
{
    // An empty body gives a screen with no fields and no controls.
    const QByteArray bytes = file(QStringLiteral("Bridge Prep"), QString());
    EXPECT_EQ(importBytes(bytes).name, QStringLiteral("Bridge Prep"));
    EXPECT_EQ(importBytes(bytes).name, QStringLiteral("Bridge Prep_1"));
    // Another case is the same name; the root's case does not matter.
    EXPECT_EQ(importBytes(QStringLiteral("<TCS><name>BRIDGE prep</name></TCS>").toUtf8()).name,
              QStringLiteral("BRIDGE prep_2"));
}

TEST(ScreenImport, RefusedFilesWriteNothing)
{
    fb::Connection &c = screens_test::database().connection();
    // Stores a 63-character name first, so the last case's import of the same name needs a suffix.
    // The test expects that suffixed name to be refused as too long.
    importBytes(file(QStringLiteral("Taken Name 1234567890 1234567890 1234567890 1234567890 12345678"), QString()));
    // The refusals cover: a wrong root, an unclosed root, a DOCTYPE that declares entities, a bad
    // or truncated percent code, bytes that are not UTF-8 once decoded, a non-integer value in a
    // control definition, a 65-character caption, and a name that is too long with its suffix.
    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *message; // part of the message
    } cases[] = {
        {"root not tcs", "<screen><name>x</name></screen>", "Invalid file."},
        {"malformed", "<tcs><name>x</name>", "Invalid file"},
        {"doctype with entities",
         "<!DOCTYPE tcs [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><tcs><name>&b;</name></tcs>",
         "DOCTYPE"},
        {"bad code in a field", file(QStringLiteral("Bad Code"), SmallBody).replace("A1%0D", "A1%0G"), "URL"},
        {"short code in the screen", file(QStringLiteral("Short"), QStringLiteral("<control>abc%4</control>")).data(),
         "URL"},
        {"not UTF-8 after decoding", file(QStringLiteral("Latin"), QStringLiteral("<control>%E9</control>")).data(),
         "UTF-8"},
        {"unreadable control definition",
         file(QStringLiteral("Unreadable"),
              QStringLiteral("<items><item><field>0</field><control>%3CControl+Left%3D%22x%22%2F%3E</control></item>"
                             "</items>"))
             .data(),
         "integer"},
        {"caption too long",
         file(QStringLiteral("Long Caption"),
              QStringLiteral("<items><item><field>0</field><caption>%1</caption></item></items>")
                  .arg(QString(65, u'c')))
             .data(),
         "caption"},
        {"name too long with its suffix",
         file(QStringLiteral("Taken Name 1234567890 1234567890 1234567890 1234567890 12345678"), SmallBody), "longer"},
    };
    for (const Case &t : cases) {
        SCOPED_TRACE(t.name);
        // Counts are taken per case, so rows left by other tests and earlier cases do not matter.
        const Counts before = counts(c);
        try {
            importBytes(t.bytes);
            // Reached only when the import returned instead of throwing.
            ADD_FAILURE() << "imported";
        } catch (const ImportError &e) {
            // A substring match, so the message may say more than the listed fragment.
            EXPECT_NE(std::string(e.what()).find(t.message), std::string::npos) << e.what();
        }
        // Checked whether or not the import threw, so a write made before the error also fails the
        // case.
        EXPECT_EQ(counts(c), before);
    }
}

// Imports the demo file, exports the loaded screen, and imports that export again. It expects the
// copy to match the original except for ids and the suffixed name; field ids are compared by the
// names of the fields they point to.
TEST(ScreenImport, DemoScreenImportsAndExportsToTheSameScreen)
{
    fb::Connection &c = screens_test::database().connection();
    // __FILE__ is this source's path at compile time, so the demo data must still sit beside the
    // source tree when the test runs.
    const QString path =
        QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("../../data/demo/screens/periodontal-treatment.xml"));
    const ImportResult r = importScreen(c, readImportFile(path));
    fb::Transaction tr(c);
    const Screen s = loadScreen(c, tr, r.id);
    EXPECT_EQ(s.pages, (QStringList{"Assessment", "Treatment", "Review"}));
    EXPECT_EQ(s.fields.size(), 10u);
    EXPECT_EQ(s.controls.size(), 11u);

    // The export goes back through the parser; the original's name now exists, hence the _1
    // suffix.
    const ImportResult again = importScreen(c, parseImportFile(exportScreen(s)));
    EXPECT_EQ(again.name, s.name + QStringLiteral("_1"));
    Screen copy = loadScreen(c, tr, again.id);
    EXPECT_EQ(copy.version, s.version);
    EXPECT_EQ(copy.pages, s.pages);
    EXPECT_EQ(copy.width, s.width);
    ASSERT_EQ(copy.fields.size(), s.fields.size());
    ASSERT_EQ(copy.controls.size(), s.controls.size());
    for (size_t i = 0; i < s.fields.size(); ++i) {
        EXPECT_EQ(copy.fields[i].name, s.fields[i].name);
        EXPECT_EQ(copy.fields[i].items, s.fields[i].items);
    }
    for (size_t i = 0; i < s.controls.size(); ++i) {
        // Copies, so that their ids can be cleared without touching the loaded screens.
        ScreenControl a = s.controls[i], b = copy.controls[i];
        // IDs are new; fields map to the copies'.
        auto fieldName = [](const Screen &sc, int id) {
            // Returns an empty string when no field has the id, so two unbound controls compare
            // equal.
            for (const ScreenField &f : sc.fields)
                if (f.id == id)
                    return f.name;
            return QString();
        };
        EXPECT_EQ(fieldName(copy, b.fieldId), fieldName(s, a.fieldId));
        // Ids and field ids are cleared only after the field names were compared, so the
        // member-wise equality that follows checks every other property.
        a.id = b.id = 0;
        a.fieldId = b.fieldId = 0;
        EXPECT_EQ(a, b) << a.caption.toStdString();
    }
}

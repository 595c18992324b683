/*
 * Tests loading and saving screens through the store: seeded screens, versioned saves by an edit
 * session, refused saves, cancellation, new screens, and long texts. Screens are set up through
 * the importer on the shared test database and read back with load. ScreenSession::edit takes a
 * lock on the screen. A second connection from attach cannot take that lock while the session
 * holds it, and cancel releases it.
 */
#include "ScreensDatabase.h"

#include "fbclient/Connection.h"
#include "fbclient/Transaction.h"
#include "screens/ScreenImport.h"
#include "screens/ScreenStore.h"

#include <gtest/gtest.h>

using namespace screens;

namespace {

fb::Connection &db()
{
    return screens_test::database().connection();
}

// The transaction is opened for this one read.
Screen load(int id)
{
    fb::Transaction tr(db());
    return loadScreen(db(), tr, id);
}

// A stored screen with a field and three controls, all at version 4.
int storedScreen(const QString &name)
{
    // Type codes 3, 10 and 7 are a combo, a label and a memo at orders 0, 1 and 2; the label and
    // the memo have field 0. The field's items are A and c, while the combo's own definition lists
    // B.
    const QString body = QStringLiteral(
        "<fields><field><id>1</id><type>2</type><name>Shade</name><items>A%0D%0Ac%0D%0A</items></field></fields>"
        "<items>"
        "<item><field>1</field><type>3</type><order>0</order><caption>Shade</caption>"
        "<control>%3CControl+TabOrder%3D%220%22%3E%3CItems%3E%3CItem%3EB%3C%2FItem%3E%3C%2FItems%3E%3C%2FControl%3E"
        "</control></item>"
        "<item><field>0</field><type>10</type><order>1</order><caption>Note</caption></item>"
        "<item><field>0</field><type>7</type><order>2</order><caption>Notes</caption></item>"
        "</items>");
    const QByteArray bytes =
        QStringLiteral("<tcs><name>%1</name><version>4</version>%2</tcs>").arg(name, body).toUtf8();
    return importScreen(db(), parseImportFile(bytes)).id;
}

// `where` is spliced into the SQL as text, so callers pass a whole condition; "1 = 1" counts every
// item row of the screen.
qint64 rowCount(const char *where, int id)
{
    return db().scalar(QStringLiteral("SELECT COUNT(*) FROM TCS_ITEM WHERE TCS_ID = :ID AND %1").arg(QLatin1String(where)),
                       {{QStringLiteral("ID"), id}})
        .toLongLong();
}

} // namespace

// Ids -1 and -2 are screens already present after the schema is provisioned; no test here stores
// them.
TEST(ScreenStore, SeededScreensLoad)
{
    const Screen xrays = load(-1);
    EXPECT_EQ(xrays.name, QStringLiteral("Xrays"));
    EXPECT_EQ(xrays.width, 310);
    EXPECT_EQ(xrays.height, 275);
    EXPECT_TRUE(xrays.pages.isEmpty());
    ASSERT_EQ(xrays.controls.size(), 4u);
    // Item 3 contains an ampersand, which must be read back as written.
    EXPECT_EQ(xrays.controls[1].items.size(), 11);
    EXPECT_EQ(xrays.controls[1].items[3], QStringLiteral("Caries & Bone Levels"));
    EXPECT_EQ(xrays.controls[3].type, Memo);
    EXPECT_EQ(xrays.controls[3].height, 144);
    ASSERT_EQ(xrays.fields.size(), 4u);
    EXPECT_EQ(load(-2).name, QStringLiteral("RCT"));
    EXPECT_TRUE(load(-2).controls.empty());
}

// Adds two item rows the design never shows, one inactive and one of unknown type 99 at version 6.
// The save must then number its version above every row's version.
TEST(ScreenStore, SaveOfAChangedDesignWritesOneVersion)
{
    const int id = storedScreen(QStringLiteral("Versioned"));
    // Rows the design never shows: an inactive one and one of an unknown type.
    db().execute(QStringLiteral("INSERT INTO TCS_ITEM (ID, \"VERSION\", TCS_ID, \"ORDER\", \"ACTIVE\", \"TYPE\")\n"
                                "VALUES (GEN_ID(TCS_ITEM, 1), 4, :ID, 9, 0, 1)"),
                 {{QStringLiteral("ID"), id}});
    db().execute(QStringLiteral("INSERT INTO TCS_ITEM (ID, \"VERSION\", TCS_ID, \"ORDER\", \"ACTIVE\", \"TYPE\")\n"
                                "VALUES (GEN_ID(TCS_ITEM, 1), 6, :ID, 9, 1, 99)"),
                 {{QStringLiteral("ID"), id}});

    auto session = ScreenSession::edit(db(), id);
    Screen design = session->screen();
    ASSERT_EQ(design.controls.size(), 3u);
    const int comboId = design.controls[0].id;
    const int memoId = design.controls[2].id;
    // Removes the label from the design.
    design.controls.erase(design.controls.begin() + 1); // the label goes
    // The combo's items B and a join the field's A and c. The test expects the field to end as A,
    // B, c, so "a" adds nothing beside "A".
    design.controls[0].items = {QStringLiteral("B"), QStringLiteral("a")};
    ScreenControl added;
    added.type = Edit;
    added.caption = QStringLiteral("Added");
    added.tabOrder = 3;
    // addField returns the new field's id for the added control to bind to.
    added.fieldId = session->addField(Edit, QStringLiteral("Added field"));
    design.controls.push_back(added);
    design.width = 320;
    design.height = 240;
    design.pages = {QStringLiteral("One")};
    const Screen saved = session->save(design, true);

    EXPECT_EQ(saved.version, 7); // above the highest row version, 6
    const Screen back = load(id);
    EXPECT_EQ(back.version, 7);
    EXPECT_EQ(back.pages, QStringList{QStringLiteral("One")});
    ASSERT_EQ(back.controls.size(), 3u);
    EXPECT_EQ(back.controls[0].id, comboId);
    EXPECT_EQ(back.controls[1].id, memoId);
    EXPECT_EQ(back.controls[2].caption, QStringLiteral("Added"));
    // Three rows in all: the label's row and both hidden rows are gone, and each remaining row is
    // at version 7.
    EXPECT_EQ(rowCount("1 = 1", id), 3);
    EXPECT_EQ(rowCount("\"VERSION\" = 7", id), 3);
    ASSERT_EQ(back.fields.size(), 2u);
    EXPECT_EQ(back.fields[0].items, (QStringList{"A", "B", "c"}));

    // A save of an unchanged design changes no version and no row.
    auto again = ScreenSession::edit(db(), id);
    Screen same = again->screen();
    // Only the active flag changes; it is stored without a new version.
    same.active = false;
    EXPECT_EQ(again->save(same, false).version, 7);
    EXPECT_FALSE(load(id).active);
    EXPECT_EQ(rowCount("\"VERSION\" = 7", id), 3);
}

// A blank name and a case-insensitive clash must each throw with the shown message and leave the
// session open, locked and still able to save.
TEST(ScreenStore, RefusedSavesKeepTheSessionAndWriteNothing)
{
    storedScreen(QStringLiteral("Existing Name"));
    const int id = storedScreen(QStringLiteral("Renamed"));
    auto session = ScreenSession::edit(db(), id);
    Screen design = session->screen();

    design.name = QStringLiteral("   ");
    try {
        session->save(design, true);
        ADD_FAILURE();
    } catch (const ScreenStoreError &e) {
        EXPECT_STREQ(e.what(), "Please enter a valid name");
    }
    design.name = QStringLiteral("EXISTING name");
    try {
        session->save(design, true);
        ADD_FAILURE();
    } catch (const ScreenStoreError &e) {
        EXPECT_STREQ(e.what(), "You already have a record named: EXISTING name");
    }
    // Still locked, still at version 4, until a second rename succeeds.
    auto other = screens_test::database().attach();
    EXPECT_THROW(ScreenSession::edit(*other, id), ScreenStoreError);
    EXPECT_EQ(rowCount("\"VERSION\" = 4", id), 3);
    design.name = QStringLiteral("Renamed Again");
    // A successful save moves the screen from version 4 to 5.
    EXPECT_EQ(session->save(design, true).version, 5);
    EXPECT_EQ(load(id).name, QStringLiteral("Renamed Again"));
    EXPECT_EQ(rowCount("\"VERSION\" = 5", id), 3);
}

// The session in the inner scope holds the lock, so the other connection is refused. The field
// added in the session is gone after cancel.
TEST(ScreenStore, CancelLeavesNoTraceAndNoLock)
{
    const int id = storedScreen(QStringLiteral("Cancelled"));
    auto other = screens_test::database().attach();
    {
        auto session = ScreenSession::edit(db(), id);
        try {
            ScreenSession::edit(*other, id);
            ADD_FAILURE();
        } catch (const ScreenStoreError &e) {
            EXPECT_STREQ(e.what(), "Unable to edit, record in use");
        }
        session->addField(Edit, QStringLiteral("Never kept"));
        session->cancel();
    }
    // Only the imported field remains.
    EXPECT_EQ(load(id).fields.size(), 1u);
    // The lock is released, so the other connection can open its own session and cancel it.
    EXPECT_NO_THROW(ScreenSession::edit(*other, id)->cancel());
}

// A created screen is named after its new id. Saved unchanged, it stores version 0, no definition,
// and a null CONTROL column.
TEST(ScreenStore, NewScreen)
{
    auto session = ScreenSession::create(db());
    const int id = session->screen().id;
    EXPECT_EQ(session->screen().name, QStringLiteral("Screen: %1").arg(id));
    Screen design = session->screen();
    session->save(design, false);
    const Screen stored = load(id);
    EXPECT_EQ(stored.version, 0);
    EXPECT_FALSE(stored.hasDefinition);
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT CONTROL FROM TCS WHERE ID = :ID"), {{QStringLiteral("ID"), id}})
                    .isNull());
}

TEST(ScreenStore, LongTextsAndUnknownPagesLoad)
{
    // Over 8000 bytes: read as blobs rather than inline.
    QStringList many;
    for (int i = 0; i < 1200; ++i)
        many << QStringLiteral("Item number %1").arg(i);
    ScreenControl combo;
    combo.type = ComboBox;
    combo.items = many;
    combo.page = 5; // names no page of the screen
    // The import file is built in memory rather than from XML, with 1200 items in both the field
    // and the combo.
    ImportFile file;
    file.name = QStringLiteral("Long Texts");
    // Leaves the first two layout values unset, and the test expects the loaded width to be empty;
    // the one page is named Only.
    file.control = writeScreenDefinition(ScreenLayout{std::nullopt, std::nullopt, {QStringLiteral("Only")}});
    // The field's key in the file is "1", which the item below names as field 1.
    file.fields.push_back({QStringLiteral("1"), ComboEdit, QStringLiteral("Many"), formatItemList(many)});
    ImportFile::Item item;
    item.field = 1;
    item.type = ComboBox;
    item.control = writeControlDefinition(combo);
    file.items.push_back(item);
    const int id = importScreen(db(), file).id;

    const Screen s = load(id);
    EXPECT_FALSE(s.width.has_value());
    ASSERT_EQ(s.fields.size(), 1u);
    EXPECT_EQ(s.fields[0].items, many);
    ASSERT_EQ(s.controls.size(), 1u);
    EXPECT_EQ(s.controls[0].items, many);
    // A page the screen lacks is read back as page 0.
    EXPECT_EQ(s.controls[0].page, 0);
}

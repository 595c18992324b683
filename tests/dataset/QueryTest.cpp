/*
 * Exercises the dataset query over one table: opening and field metadata, navigation, named
 * parameters, refresh, filtering, conversions, deferred blobs, insert, append, delete, and moving
 * away from an edit. Each test opens a query through the fixture's frame query and checks the
 * result both in the list and, through the observer connection or nameInDatabase, in the database.
 * A data source and a master/detail link are also driven from the query. A last test fills a query
 * with rows from the program and uses no server.
 */
#include "SchemeFixture.h"

#include "dataset/DataSource.h"
#include "fbclient/Error.h"

using dataset::State;

namespace {

class QueryTest : public SchemeFixture
{
};

// Collects every name in the list's current order and moves back to the row that was current
// before.
QStringList namesOf(dataset::Query &qr)
{
    QStringList result;
    const int saved = qr.recNo();
    // isEof turns true only after next() is tried on the last row, so the last row's name is still
    // collected.
    for (qr.first(); !qr.isEof(); qr.next())
        result.append(qr.field(QStringLiteral("NAME")).asString());
    // A negative record number means there was no current row, so there is nothing to go back to.
    if (saved >= 0)
        qr.setRecNo(saved);
    return result;
}

TEST_F(QueryTest, OpensWithFieldsAndNavigates)
{
    FrameQuery frame(db.connection());
    dataset::Query &qr = frame.qr;
    EXPECT_EQ(qr.recordCount(), 3);
    EXPECT_EQ(qr.recNo(), 0);
    EXPECT_EQ(namesOf(qr), names);
    // Field names are found regardless of case, unlike locate, which matches values only exactly.
    const dataset::Field &name = qr.field(QStringLiteral("name"));
    EXPECT_EQ(name.type(), dataset::FieldType::Text);
    EXPECT_EQ(name.size(), 64);
    EXPECT_TRUE(name.isUpdatable());
    EXPECT_TRUE(qr.field(QStringLiteral("ID")).isRequired());
    EXPECT_EQ(qr.field(QStringLiteral("ACTIVE")).type(), dataset::FieldType::Integer);
    // findField returns null for an unknown name, while field throws.
    EXPECT_EQ(qr.findField(QStringLiteral("MISSING")), nullptr);
    EXPECT_THROW(qr.field(QStringLiteral("MISSING")), dataset::Error);

    qr.last();
    EXPECT_TRUE(qr.isEof());
    EXPECT_EQ(qr.field(QStringLiteral("ID")).asInteger(), 3);
    qr.prior();
    EXPECT_EQ(qr.field(QStringLiteral("ID")).asInteger(), 2);
    EXPECT_TRUE(qr.locate(QStringLiteral("NAME"), QStringLiteral("Denplan")));
    EXPECT_EQ(qr.recNo(), 0);
    EXPECT_FALSE(qr.locate(QStringLiteral("NAME"), QStringLiteral("denplan"))); // exact match only
    // value reads a cell of any row by row and column index without moving the current row; row 2
    // is the third row.
    EXPECT_EQ(qr.value(2, qr.field(QStringLiteral("NAME")).index()).toString(), QStringLiteral("Private"));
}

TEST_F(QueryTest, EmptyResultHasNoCurrentRecord)
{
    FrameQuery frame(db.connection(), QStringLiteral("SELECT * FROM SCHEME WHERE ID < 0"));
    EXPECT_TRUE(frame.qr.isEmpty());
    EXPECT_FALSE(frame.qr.hasCurrentRecord());
    // The fields exist even with no rows, and each reads as NULL.
    EXPECT_TRUE(frame.qr.field(QStringLiteral("NAME")).isNull());
    EXPECT_THROW(frame.qr.edit(), dataset::Error);
}

TEST_F(QueryTest, NamedParametersSelectRows)
{
    // The quoted ':LOW' is text and not a parameter, so paramNames lists LOW only once.
    FrameQuery frame(db.connection(), QStringLiteral("SELECT * FROM SCHEME WHERE ID >= :LOW AND NAME <> ':LOW' ORDER BY ID"));
    EXPECT_TRUE(frame.qr.isEmpty()); // a parameter never set is NULL
    frame.qr.close();
    // Parameter names are matched regardless of case; the parameter is set while the query is
    // closed and takes effect on the next open.
    frame.qr.setParam(QStringLiteral("low"), 2);
    frame.qr.open();
    // IDs 2 and 3 pass the condition.
    EXPECT_EQ(frame.qr.recordCount(), 2);
    EXPECT_EQ(frame.qr.paramNames(), QStringList{QStringLiteral("LOW")});
}

TEST_F(QueryTest, RefreshShowsOtherUsersRowsAndKeepsTheCurrentRow)
{
    FrameQuery frame(db.connection());
    ASSERT_TRUE(frame.qr.locate(QStringLiteral("NAME"), QStringLiteral("NHS")));
    observer->execute(QStringLiteral("INSERT INTO SCHEME (ID, NAME) VALUES (4, 'Aardvark plan')"));
    // The new name sorts first, so after the refresh the current row is still the same one but
    // sits at position 2 and not 1.
    frame.qr.refresh();
    EXPECT_EQ(frame.qr.recordCount(), 4);
    EXPECT_EQ(frame.qr.field(QStringLiteral("NAME")).asString(), QStringLiteral("NHS"));
    EXPECT_EQ(frame.qr.recNo(), 2);

    // The current row gone: the position stays where it was.
    observer->execute(QStringLiteral("DELETE FROM SCHEME WHERE NAME = 'NHS'"));
    // The list drops to three rows and the position stays 2, which now falls on the next name.
    frame.qr.refresh();
    EXPECT_EQ(frame.qr.recordCount(), 3);
    EXPECT_EQ(frame.qr.recNo(), 2);
    EXPECT_EQ(frame.qr.field(QStringLiteral("NAME")).asString(), QStringLiteral("Private"));
}

TEST_F(QueryTest, FilterNarrowsAndWidens)
{
    FrameQuery frame(db.connection());
    dataset::Query &qr = frame.qr;
    QString search = QStringLiteral("N");
    // The lambda captures search by reference, so each refilter checks the current search text.
    qr.onFilterRecord = [&](dataset::Query &q) {
        return q.field(QStringLiteral("NAME")).asString().contains(search, Qt::CaseInsensitive);
    };
    qr.setFiltered(true);
    // The last name contains no N, so it is filtered out.
    EXPECT_EQ(namesOf(qr), QStringList({QStringLiteral("Denplan"), QStringLiteral("NHS")}));
    search = QStringLiteral("nhs");
    qr.refilter();
    EXPECT_EQ(namesOf(qr), QStringList{QStringLiteral("NHS")});
    search = QStringLiteral("zzz");
    qr.refilter();
    EXPECT_TRUE(qr.isEmpty());
    // Turning the filter off shows every row again.
    qr.setFiltered(false);
    EXPECT_EQ(namesOf(qr), names);

    // Filtered views still edit the right row.
    search = QStringLiteral("Private");
    qr.setFiltered(true);
    // Only the row with ID 3 passes the filter, so the edit and post reach that row.
    qr.edit();
    qr.field(QStringLiteral("COLOR")).setValue(0xFF0000);
    qr.post();
    EXPECT_EQ(observer->scalar(QStringLiteral("SELECT COLOR FROM SCHEME WHERE ID = 3")).toInt(), 0xFF0000);
}

TEST_F(QueryTest, ValuesOfEveryKindRoundTripThroughARecord)
{
    FrameQuery frame(db.connection(), QStringLiteral("SELECT * FROM SCHEME ORDER BY ID"));
    dataset::Query &qr = frame.qr;
    // CRLF line ends and a non-ASCII character check that the text comes back unchanged.
    const QString notes = QStringLiteral("Line one\r\nLine two é");
    qr.edit();
    qr.field(QStringLiteral("STARTED")).setValue(QDate(2025, 2, 28));
    qr.field(QStringLiteral("RATE")).setValue(17.25);
    qr.field(QStringLiteral("NOTES")).setValue(notes);
    // An empty QVariant stores NULL.
    qr.field(QStringLiteral("ACTIVE")).setValue(QVariant());
    qr.post();

    // The values are read back on the observer connection, so they are what the post committed.
    FrameQuery reread(*observer, QStringLiteral("SELECT * FROM SCHEME ORDER BY ID"));
    EXPECT_EQ(reread.qr.field(QStringLiteral("STARTED")).asDate(), QDate(2025, 2, 28));
    EXPECT_DOUBLE_EQ(reread.qr.field(QStringLiteral("RATE")).asFloat(), 17.25);
    EXPECT_EQ(reread.qr.field(QStringLiteral("NOTES")).asString(), notes);
    EXPECT_TRUE(reread.qr.field(QStringLiteral("ACTIVE")).isNull());
    // A date reads as day/month/year text with two-digit day and month.
    EXPECT_EQ(reread.qr.field(QStringLiteral("STARTED")).asString(), QStringLiteral("28/02/2025"));

    // Text typed into numeric and date fields converts, or is refused.
    qr.edit();
    qr.field(QStringLiteral("RATE")).setAsString(QStringLiteral("2.5"));
    EXPECT_DOUBLE_EQ(qr.field(QStringLiteral("RATE")).asFloat(), 2.5);
    qr.field(QStringLiteral("STARTED")).setAsString(QStringLiteral("01/03/2025"));
    EXPECT_EQ(qr.field(QStringLiteral("STARTED")).asDate(), QDate(2025, 3, 1));
    // Text that is no number is refused for an integer field, while blank text sets it to NULL.
    EXPECT_THROW(qr.field(QStringLiteral("ACTIVE")).setAsString(QStringLiteral("yes")), dataset::Error);
    qr.field(QStringLiteral("ACTIVE")).setAsString(QStringLiteral(" "));
    EXPECT_TRUE(qr.field(QStringLiteral("ACTIVE")).isNull());
    qr.cancel();
}

TEST_F(QueryTest, DeferredBlobIsReadOnlyWhenTheRecordNeedsIt)
{
    observer->execute(QStringLiteral("UPDATE SCHEME SET NOTES = 'note ' || ID"));
    FrameQuery frame(db.connection(), QStringLiteral("SELECT * FROM SCHEME ORDER BY ID"));
    // The deferred list is set between close and open.
    frame.qr.close();
    frame.qr.setDeferredFields({QStringLiteral("NOTES")});
    frame.qr.open();
    const dataset::Field &notes = frame.qr.field(QStringLiteral("NOTES"));
    EXPECT_TRUE(notes.isDeferred());
    // Record 1 is the row with ID 2, whose note the update above made "note 2".
    frame.qr.setRecNo(1);
    EXPECT_EQ(notes.asString(), QStringLiteral("note 2"));
    // Edited and posted, the new text is kept with the record.
    frame.qr.edit();
    frame.qr.field(QStringLiteral("NOTES")).setValue(QStringLiteral("changed"));
    frame.qr.post();
    // The reference taken before the edit still reads the field's current value, now the posted
    // text.
    EXPECT_EQ(notes.asString(), QStringLiteral("changed"));
    EXPECT_EQ(observer->scalar(QStringLiteral("SELECT NOTES FROM SCHEME WHERE ID = 2")).toString(), QStringLiteral("changed"));
}

TEST_F(QueryTest, AppendInsertAndCancel)
{
    FrameQuery frame(db.connection());
    dataset::Query &qr = frame.qr;
    int newRecords = 0;
    // onNewRecord fires once for each new row, so defaults set here are already in place when
    // insert returns.
    qr.onNewRecord = [&](dataset::Query &q) {
        ++newRecords;
        q.field(QStringLiteral("ACTIVE")).setValue(1);
    };
    qr.setRecNo(1);
    // The row is inserted at the current position and counts in recordCount while pending; cancel
    // removes it again.
    qr.insert();
    EXPECT_EQ(qr.state(), State::Insert);
    EXPECT_EQ(newRecords, 1);
    EXPECT_EQ(qr.recNo(), 1);
    EXPECT_EQ(qr.recordCount(), 4);
    EXPECT_EQ(qr.field(QStringLiteral("ACTIVE")).asInteger(), 1);
    qr.cancel();
    EXPECT_EQ(qr.recordCount(), 3);
    EXPECT_EQ(namesOf(qr), names);

    qr.append();
    // append puts the new row after the last one, at position 3 of four.
    EXPECT_EQ(qr.recNo(), 3);
    qr.field(QStringLiteral("ID")).setValue(20);
    qr.field(QStringLiteral("NAME")).setValue(QStringLiteral("Added"));
    qr.post();
    // Posted rows stay where they were inserted until the list is read again.
    EXPECT_EQ(qr.recNo(), 3);
    EXPECT_EQ(qr.field(QStringLiteral("NAME")).asString(), QStringLiteral("Added"));
    EXPECT_GT(qr.field(QStringLiteral("UPDATE")).asInteger(), 0); // set by the trigger
    EXPECT_EQ(nameInDatabase(20), QStringLiteral("Added"));
}

TEST_F(QueryTest, MovingAwayPostsAChangedEditAndDropsAnUnchangedOne)
{
    FrameQuery frame(db.connection(), QStringLiteral("SELECT * FROM SCHEME ORDER BY ID"));
    dataset::Query &qr = frame.qr;
    // Moving on from an edit with no change ends it without posting; once a field has changed,
    // moving posts it.
    qr.edit();
    qr.next();
    EXPECT_EQ(qr.state(), State::Browse);
    qr.edit();
    qr.field(QStringLiteral("NAME")).setValue(QStringLiteral("NHS (England)"));
    qr.next();
    EXPECT_EQ(qr.state(), State::Browse);
    EXPECT_EQ(nameInDatabase(2), QStringLiteral("NHS (England)"));
}

TEST_F(QueryTest, JoinedColumnsAreNeverWritten)
{
    db.connection().executeImmediate(QStringLiteral("CREATE TABLE PRICE (ID INTEGER NOT NULL PRIMARY KEY, SCHEME_ID INTEGER, PRICE DOUBLE PRECISION)"));
    db.connection().execute(QStringLiteral("INSERT INTO PRICE VALUES (1, 2, 10.5)"));
    FrameQuery frame(db.connection(), QStringLiteral("SELECT P.*, S.NAME AS SCHEME_NAME, P.PRICE * 2 AS DOUBLED FROM PRICE P "
                                                     "JOIN SCHEME S ON S.ID = P.SCHEME_ID"));
    dataset::Query &qr = frame.qr;
    // The update table comes from the P.* columns; the joined name and the computed column cannot
    // be written.
    EXPECT_EQ(qr.updateTable(), QStringLiteral("PRICE"));
    EXPECT_FALSE(qr.field(QStringLiteral("SCHEME_NAME")).isUpdatable());
    EXPECT_FALSE(qr.field(QStringLiteral("DOUBLED")).isUpdatable());
    qr.edit();
    // Setting a field that cannot be written is accepted in the record but not written on post.
    qr.field(QStringLiteral("SCHEME_NAME")).setValue(QStringLiteral("Not written"));
    qr.field(QStringLiteral("PRICE")).setValue(12.0);
    qr.post();
    EXPECT_DOUBLE_EQ(observer->scalar(QStringLiteral("SELECT PRICE FROM PRICE")).toDouble(), 12.0);
    EXPECT_EQ(nameInDatabase(2), QStringLiteral("NHS"));
}

TEST_F(QueryTest, DeleteRemovesTheCurrentRow)
{
    FrameQuery frame(db.connection(), QStringLiteral("SELECT * FROM SCHEME ORDER BY ID"));
    // Deleting record 1 removes ID 2, and the current row becomes the one after it, ID 3.
    frame.qr.setRecNo(1);
    frame.qr.deleteRecord();
    EXPECT_EQ(frame.qr.recordCount(), 2);
    EXPECT_EQ(frame.qr.field(QStringLiteral("ID")).asInteger(), 3);
    // The deletion is committed here before it is checked from outside the frame transaction.
    frame.tr.commitRetaining();
    EXPECT_TRUE(nameInDatabase(2).isEmpty());
}

TEST_F(QueryTest, DataSourcePassesChangesOn)
{
    FrameQuery frame(db.connection(), QStringLiteral("SELECT * FROM SCHEME ORDER BY ID"));
    dataset::DataSource ds;
    std::vector<QString> events;
    // A null field in dataChange means the whole record changed.
    QObject::connect(&ds, &dataset::DataSource::dataChange, [&](dataset::Field *f) {
        events.push_back(f ? f->name() : QStringLiteral("record"));
    });
    QObject::connect(&ds, &dataset::DataSource::stateChange, [&] { events.push_back(QStringLiteral("state")); });
    ds.setDataSet(&frame.qr);
    // Events raised while the data source is attached are dropped, so only those of the steps
    // below are counted.
    events.clear();
    frame.qr.next();
    frame.qr.edit();
    frame.qr.field(QStringLiteral("NAME")).setValue(QStringLiteral("x"));
    frame.qr.cancel();
    // next gives a record event, edit a state event, setValue one for NAME, and cancel a record
    // event followed by a state event.
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("record"), QStringLiteral("state"), QStringLiteral("NAME"),
                                            QStringLiteral("record"), QStringLiteral("state")}));
}

TEST_F(QueryTest, DetailFollowsItsMaster)
{
    db.connection().executeImmediate(QStringLiteral("CREATE TABLE PRICE (ID INTEGER NOT NULL PRIMARY KEY, SCHEME_ID INTEGER)"));
    // Prices 1 and 2 belong to scheme 1 and price 3 to scheme 2, so the detail holds two rows,
    // then one, then none as the master moves.
    for (int id = 1; id <= 3; ++id)
        db.connection().execute(QStringLiteral("INSERT INTO PRICE VALUES (:ID, :S)"),
                                {{QStringLiteral("ID"), id}, {QStringLiteral("S"), id == 3 ? 2 : 1}});
    FrameQuery master(db.connection(), QStringLiteral("SELECT * FROM SCHEME ORDER BY ID"));
    dataset::Query detail(db.connection());
    detail.setTransaction(&master.tr);
    detail.setSql(QStringLiteral("SELECT * FROM PRICE WHERE SCHEME_ID = :SCHEME_ID"));
    // The detail parameter SCHEME_ID takes the master's ID field; refreshDetail loads the first
    // set, and later master moves refresh the detail without another call.
    dataset::MasterDetailLink link(master.qr, detail, {{QStringLiteral("SCHEME_ID"), QStringLiteral("ID")}});
    link.refreshDetail();
    EXPECT_EQ(detail.recordCount(), 2);
    master.qr.next();
    EXPECT_EQ(detail.recordCount(), 1);
    master.qr.next();
    EXPECT_EQ(detail.recordCount(), 0);
}

} // namespace

TEST(LocalQuery, RowsHeldByTheProgramAreBrowsedEditedAndDeletedWithoutAServer)
{
    fb::Connection unused; // never opened
    // Only openLocal is used, so the connection that was never opened is not needed.
    dataset::Query q(unused);
    // Each field has a name, a type and, for text, an optional size; each row gives its values in
    // field order, with an empty QVariant for NULL.
    q.openLocal({{QStringLiteral("ID"), dataset::FieldType::Integer},
                 {QStringLiteral("NAME"), dataset::FieldType::Text, 20},
                 {QStringLiteral("FROM_DATE"), dataset::FieldType::Date}},
                {{1, QStringLiteral("Crown"), QDate(2026, 4, 1)}, {2, QStringLiteral("Bridge"), QVariant()}});
    ASSERT_TRUE(q.isOpen());
    EXPECT_TRUE(q.isLocal());
    EXPECT_EQ(q.recordCount(), 2);
    EXPECT_EQ(q.field(QStringLiteral("FROM_DATE")).asDate(), QDate(2026, 4, 1));

    q.next();
    q.edit();
    q.field(QStringLiteral("NAME")).setValue(QStringLiteral("Bridge, three units"));
    q.post();
    EXPECT_EQ(q.field(QStringLiteral("NAME")).asString(), QStringLiteral("Bridge, three units"));

    q.append();
    q.field(QStringLiteral("ID")).setValue(3);
    q.post();
    EXPECT_EQ(q.recordCount(), 3);
    q.first();
    // After the first row (ID 1) is deleted, the current row is the row with ID 2.
    q.deleteRecord();
    EXPECT_EQ(q.recordCount(), 2);
    // A local query has nothing to read again, so refresh keeps the rows and the current position
    // as they were.
    q.refresh();
    EXPECT_EQ(q.recordCount(), 2) << "nothing to read again";
    EXPECT_EQ(q.field(QStringLiteral("ID")).asInteger(), 2);
}

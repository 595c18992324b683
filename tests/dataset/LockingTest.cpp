/*
 * Runs two connections to one database and checks row locking by the dataset query: edit takes a
 * row lock that holds until post or cancel, and a second user's edit fails at once with a lock
 * conflict. Post writes through commit-retaining and leaves the list open. Without a transaction
 * of its own, a query uses the connection's default transaction, and it is active only from edit
 * to post. Queries that share one transaction each hold their own lock, and a commit by one of
 * them ends the other's lock but not its edit.
 */
#include "SchemeFixture.h"

#include "fbclient/Error.h"
#include "platform/SilentAbort.h"

using dataset::State;

namespace {

// Adds a second attachment so that lock conflicts between two users can be set up.
class Locking : public SchemeFixture
{
protected:
    // A separate connection to the same database that plays the other user.
    std::unique_ptr<fb::Connection> secondUser = db.attach();
};

TEST_F(Locking, ASecondEditOfALockedRowFailsAtOnceUntilPostOrCancel)
{
    FrameQuery first(db.connection());
    FrameQuery second(*secondUser);
    ASSERT_TRUE(first.qr.locate(QStringLiteral("ID"), 2));
    ASSERT_TRUE(second.qr.locate(QStringLiteral("ID"), 2));

    first.qr.edit();
    EXPECT_EQ(first.qr.state(), State::Edit);
    // The second edit must fail at once and not wait for the lock; the error reports a lock
    // conflict.
    try {
        second.qr.edit();
        FAIL() << "second edit took the lock";
    } catch (const fb::Error &e) {
        EXPECT_TRUE(e.isLockConflict()) << e.what();
    }
    // A failed edit leaves the query in browse state.
    EXPECT_EQ(second.qr.state(), State::Browse);

    first.qr.cancel();
    second.qr.edit(); // the cancel released the lock
    EXPECT_EQ(second.qr.state(), State::Edit);
    // The second user now holds the lock, so the first user's edit fails in turn.
    EXPECT_THROW(first.qr.edit(), fb::Error);
    second.qr.field(QStringLiteral("NAME")).setValue(QStringLiteral("NHS 2"));
    second.qr.post();
    // The edit reads the row again, so it shows the value the second user committed.
    first.qr.edit(); // the post (and its commit) released it
    EXPECT_EQ(first.qr.field(QStringLiteral("NAME")).asString(), QStringLiteral("NHS 2"))
        << "taking the lock reads what the other user committed";
    first.qr.cancel();
}

TEST_F(Locking, CancelRestoresValuesAndKeepsOtherWorkUncommitted)
{
    FrameQuery frame(db.connection());
    // Work of the same transaction that is not committed yet.
    db.connection().execute(QStringLiteral("INSERT INTO SCHEME (ID, NAME) VALUES (9, 'Pending')"), {}, &frame.tr);

    // The edit below locks the row with ID 1, which the other user then selects with a lock.
    ASSERT_TRUE(frame.qr.locate(QStringLiteral("NAME"), QStringLiteral("Denplan")));
    frame.qr.edit();
    frame.qr.field(QStringLiteral("NAME")).setValue(QStringLiteral("Changed"));
    EXPECT_EQ(frame.qr.field(QStringLiteral("NAME")).asString(), QStringLiteral("Changed"));
    frame.qr.cancel();
    EXPECT_EQ(frame.qr.state(), State::Browse);
    EXPECT_EQ(frame.qr.field(QStringLiteral("NAME")).asString(), QStringLiteral("Denplan"));

    // The lock is gone, the pending insert is still pending (not committed,
    // not rolled back).
    fb::Transaction other(*secondUser, {fb::Isolation::ReadCommitted, false});
    other.start();
    // Locking the row from the second connection succeeds only because cancel released it.
    EXPECT_NO_THROW(secondUser->scalar(QStringLiteral("SELECT ID FROM SCHEME WHERE ID = 1 WITH LOCK"), {}, &other));
    // A NULL result means the other user cannot see row 9, so the pending insert was never
    // committed.
    EXPECT_TRUE(secondUser->scalar(QStringLiteral("SELECT NAME FROM SCHEME WHERE ID = 9"), {}, &other).isNull());
    other.rollback();
    // Its own transaction still sees row 9, so cancel did not roll it back either.
    EXPECT_EQ(db.connection().scalar(QStringLiteral("SELECT NAME FROM SCHEME WHERE ID = 9"), {}, &frame.tr).toString(),
              QStringLiteral("Pending"));
}

TEST_F(Locking, PostWithCommitRetainingIsVisibleAndTheListStaysOpen)
{
    FrameQuery frame(db.connection());
    ASSERT_TRUE(frame.qr.locate(QStringLiteral("ID"), 3));
    const int updateBefore = frame.qr.field(QStringLiteral("UPDATE")).asInteger();
    frame.qr.edit();
    frame.qr.field(QStringLiteral("NAME")).setValue(QStringLiteral("Private care"));
    frame.qr.post();

    EXPECT_EQ(frame.qr.state(), State::Browse);
    // The frame transaction stays active after the post, and the record count shows the list was
    // not closed.
    EXPECT_TRUE(frame.tr.isActive());
    EXPECT_EQ(frame.qr.recordCount(), 3);
    EXPECT_EQ(nameInDatabase(3), QStringLiteral("Private care"));
    // The record shows what the server stored, trigger included.
    EXPECT_GT(frame.qr.field(QStringLiteral("UPDATE")).asInteger(), updateBefore);
    EXPECT_EQ(frame.qr.field(QStringLiteral("NAME")).asString(), QStringLiteral("Private care"));
}

TEST_F(Locking, DuplicateNameOnPostKeepsTheEditAndItsInput)
{
    FrameQuery frame(db.connection());
    frame.qr.append();
    frame.qr.field(QStringLiteral("ID")).setValue(10);
    // This differs from an existing name only in case, yet the server still rejects it as a
    // duplicate.
    frame.qr.field(QStringLiteral("NAME")).setValue(QStringLiteral("DENPLAN"));
    try {
        frame.qr.post();
        FAIL() << "duplicate accepted";
    } catch (const fb::Error &e) {
        EXPECT_EQ(e.errorCode(), fb::codes::NoDuplicate);
    }
    // After the rejected post the row is still being inserted and keeps what was typed, so it can
    // be corrected and posted again.
    EXPECT_EQ(frame.qr.state(), State::Insert);
    EXPECT_EQ(frame.qr.field(QStringLiteral("NAME")).asString(), QStringLiteral("DENPLAN"));
    frame.qr.field(QStringLiteral("NAME")).setValue(QStringLiteral("Denplan Plus"));
    frame.qr.post();
    EXPECT_EQ(nameInDatabase(10), QStringLiteral("Denplan Plus"));
    // Three rows at the start plus the one appended with ID 10.
    EXPECT_EQ(frame.qr.recordCount(), 4);
}

TEST_F(Locking, TheConnectionsDefaultModeLocksForTheEditAndCommitsThePost)
{
    // No transaction of its own: the edit holds an implicit one.
    dataset::Query qr(db.connection());
    qr.setSql(QStringLiteral("SELECT * FROM SCHEME ORDER BY ID"));
    qr.open();
    // Opening alone does not start the default transaction; edit starts it and post commits and
    // ends it.
    EXPECT_FALSE(db.connection().defaultTransaction().isActive());
    qr.edit();
    EXPECT_TRUE(db.connection().defaultTransaction().isActive());
    FrameQuery second(*secondUser);
    EXPECT_THROW(second.qr.edit(), fb::Error);
    qr.field(QStringLiteral("NAME")).setValue(QStringLiteral("Denplan 2"));
    qr.post();
    EXPECT_FALSE(db.connection().defaultTransaction().isActive());
    EXPECT_EQ(nameInDatabase(1), QStringLiteral("Denplan 2"));
    EXPECT_NO_THROW(second.qr.edit());
}

TEST_F(Locking, EditErrorHandlerCanAbandonTheEditQuietly)
{
    FrameQuery first(db.connection());
    FrameQuery second(*secondUser);
    first.qr.edit();
    int calls = 0;
    // The handler runs once for the failed edit; returning Abort makes edit throw SilentAbort
    // instead of the server error.
    second.qr.onEditError = [&](dataset::Query &, const std::exception &) {
        ++calls;
        return dataset::EditErrorAction::Abort;
    };
    EXPECT_THROW(second.qr.edit(), SilentAbort);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(second.qr.state(), State::Browse);
}

TEST_F(Locking, AnEditOfARowDeletedMeanwhileFails)
{
    FrameQuery frame(db.connection());
    ASSERT_TRUE(frame.qr.locate(QStringLiteral("ID"), 2));
    observer->execute(QStringLiteral("DELETE FROM SCHEME WHERE ID = 2"));
    // The row is gone from the database, so edit fails with a dataset error and not a lock
    // conflict.
    EXPECT_THROW(frame.qr.edit(), dataset::Error);
    EXPECT_EQ(frame.qr.state(), State::Browse);
}

} // namespace

namespace {

TEST_F(Locking, QueriesSharingATransactionKeepTheirOwnLocks)
{
    FrameQuery frame(db.connection(), QStringLiteral("SELECT * FROM SCHEME ORDER BY ID"));
    dataset::Query second(db.connection());
    second.setTransaction(&frame.tr);
    second.setUpdateTransaction(&frame.tr);
    second.setSql(QStringLiteral("SELECT * FROM SCHEME ORDER BY ID"));
    second.open();
    // This query moves to row 3 while the frame query stays on row 1, so each edit below locks a
    // different row.
    second.last();
    frame.qr.edit(); // row 1
    second.edit();   // row 3
    frame.qr.cancel();
    // Row 3 is still locked by the second query; row 1 is free.
    FrameQuery other(*secondUser, QStringLiteral("SELECT * FROM SCHEME ORDER BY ID"));
    EXPECT_NO_THROW(other.qr.edit());
    other.qr.cancel();
    other.qr.last();
    // Row 3 is still locked by the second query, since cancelling the frame query freed only row
    // 1.
    EXPECT_THROW(other.qr.edit(), fb::Error);
    second.cancel();
    EXPECT_NO_THROW(other.qr.edit());
    other.qr.cancel();
}

} // namespace

namespace {

TEST_F(Locking, ACommitBySharingQueryEndsTheOtherLockButNotItsEdit)
{
    // Two lists on one frame transaction: one commits with commit-retaining
    // while the other is editing.
    FrameQuery frame(db.connection(), QStringLiteral("SELECT * FROM SCHEME ORDER BY ID"));
    dataset::Query second(db.connection());
    second.setTransaction(&frame.tr);
    second.setUpdateTransaction(&frame.tr);
    // After each post by this query the shared frame transaction is committed with
    // commit-retaining, which also ends the frame query's lock.
    second.afterPost = [&](dataset::Query &) { frame.tr.commitRetaining(); };
    second.setSql(QStringLiteral("SELECT * FROM SCHEME ORDER BY ID"));
    second.open();
    second.last();
    frame.qr.edit();
    frame.qr.field(QStringLiteral("NAME")).setValue(QStringLiteral("Pending"));
    second.edit();
    second.field(QStringLiteral("NAME")).setValue(QStringLiteral("Posted"));
    second.post();
    EXPECT_EQ(nameInDatabase(3), QStringLiteral("Posted"));
    // The first edit goes on and can be cancelled or posted without error.
    EXPECT_NO_THROW(frame.qr.cancel());
    EXPECT_EQ(frame.qr.field(QStringLiteral("NAME")).asString(), QStringLiteral("Denplan"));
    frame.qr.edit();
    frame.qr.field(QStringLiteral("NAME")).setValue(QStringLiteral("Denplan 2"));
    // Posting the first edit after the other query's commit still succeeds and reaches the
    // database.
    EXPECT_NO_THROW(frame.qr.post());
    EXPECT_EQ(nameInDatabase(1), QStringLiteral("Denplan 2"));
}

} // namespace


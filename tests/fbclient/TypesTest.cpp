/*
 * Round-trips values of many column types through fb::Connection's named-parameter execute and
 * scalar helpers, NULL included, and checks that values too large or of the wrong kind raise
 * fb::Error. A last test opens a second connection with the UNICODE_FSS character set and checks
 * that it decodes text stored in several character sets. Each test builds its own TestDatabase, so
 * no rows are shared between tests.
 */
#include "TestDatabase.h"

#include "fbclient/Connection.h"
#include "fbclient/Error.h"
#include "fbclient/Statement.h"

#include <gtest/gtest.h>

using testing_support::TestDatabase;

namespace {

struct TypeCase
{
    // SQL type text pasted as is into the CREATE TABLE for this case.
    const char *columnType;
    // Bound as parameter V and expected back equal, both in QVariant type and in value.
    QVariant value;
};

// Every column type of the group schema, written through a parameter and read
// back, NULL included.
TEST(Types, EveryColumnTypeRoundTrips)
{
    TestDatabase db;
    fb::Connection &c = db.connection();
    // 5003 characters, far more than one segment of the SEGMENT SIZE 1 blob below, so reading it
    // back must join many segments.
    const QString longText = QString(5000, QChar(u'é')) + QStringLiteral("end");
    // The BIGINT value 9007199254740993 is 2^53+1, which a double cannot hold exactly, so it only
    // survives if it never passes through a double. CHAR(5) holding "ab" must come back as "ab",
    // so the pad to five characters must not reach the caller. VARCHAR(1) with € holds one
    // character that takes three bytes in UTF-8.
    const std::vector<TypeCase> cases = {
        {"SMALLINT", -32768},
        {"INTEGER", 2147483647},
        {"BIGINT", qint64(9007199254740993LL)},
        {"DOUBLE PRECISION", 1234.5678},
        {"DOUBLE PRECISION", -0.1},
        {"VARCHAR(64) CHARACTER SET UTF8", QStringLiteral("Zoë's “smile” €")},
        {"VARCHAR(64) CHARACTER SET WIN1252", QStringLiteral("Zoë €uro")},
        {"VARCHAR(1) CHARACTER SET UTF8", QStringLiteral("€")},
        {"CHAR(5) CHARACTER SET UTF8", QStringLiteral("ab")},
        {"DATE", QDate(2026, 12, 31)},
        {"DATE", QDate(1858, 11, 17)},
        {"TIMESTAMP", QDateTime(QDate(2024, 3, 31), QTime(1, 30, 15, 250), Qt::UTC)},
        {"BLOB SUB_TYPE TEXT SEGMENT SIZE 1", longText},
        {"BLOB SUB_TYPE TEXT CHARACTER SET WIN1252", QStringLiteral("café crème")},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const TypeCase &t = cases[i];
        SCOPED_TRACE(t.columnType);
        // Each case gets its own table, T0, T1 and so on, so every column type is created fresh in
        // the same database.
        const QString table = QStringLiteral("T%1").arg(i);
        c.executeImmediate(QStringLiteral("CREATE TABLE %1 (K INTEGER, V %2)").arg(table, QLatin1String(t.columnType)));
        const QString insert = QStringLiteral("INSERT INTO %1 VALUES (:K, :V)").arg(table);
        c.execute(insert, {{QStringLiteral("K"), 1}, {QStringLiteral("V"), t.value}});
        // The second row binds an invalid QVariant, which must be stored as NULL and read back as
        // null.
        c.execute(insert, {{QStringLiteral("K"), 2}, {QStringLiteral("V"), QVariant()}});

        const QString select = QStringLiteral("SELECT V FROM %1 WHERE K = :K").arg(table);
        const QVariant back = c.scalar(select, {{QStringLiteral("K"), 1}});
        // On failure only the first 40 characters are printed, which keeps the 5000-character blob
        // out of the log.
        EXPECT_EQ(back, t.value) << back.toString().left(40).toStdString();
        EXPECT_TRUE(c.scalar(select, {{QStringLiteral("K"), 2}}).isNull());
    }
}

TEST(Types, ValuesThatDoNotFitAreRefused)
{
    TestDatabase db;
    fb::Connection &c = db.connection();
    c.executeImmediate(QStringLiteral("CREATE TABLE T (S SMALLINT, V VARCHAR(3) CHARACTER SET UTF8)"));
    const QString insert = QStringLiteral("INSERT INTO T VALUES (:S, :V)");
    // 40000 is above SMALLINT's upper bound of 32767.
    EXPECT_THROW(c.execute(insert, {{QStringLiteral("S"), 40000}, {QStringLiteral("V"), QStringLiteral("a")}}), fb::Error);
    // Four characters do not fit into VARCHAR(3).
    EXPECT_THROW(c.execute(insert, {{QStringLiteral("S"), 1}, {QStringLiteral("V"), QStringLiteral("abcd")}}), fb::Error);
    // A string that is not a number, bound to the SMALLINT parameter.
    EXPECT_THROW(c.execute(insert, {{QStringLiteral("S"), QStringLiteral("x")}, {QStringLiteral("V"), QStringLiteral("a")}}),
                 fb::Error);
    // Three characters of three bytes each still fit.
    c.execute(insert, {{QStringLiteral("S"), 1}, {QStringLiteral("V"), QStringLiteral("€€€")}});
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT V FROM T")).toString(), QStringLiteral("€€€"));
}

TEST(Types, UnicodeFssConnectionReadsEveryCharacterSet)
{
    TestDatabase db;
    db.connection().executeImmediate(QStringLiteral(
        "CREATE TABLE T (A VARCHAR(20) CHARACTER SET WIN1252, B VARCHAR(20) CHARACTER SET UTF8, C BLOB SUB_TYPE TEXT)"));
    db.connection().execute(QStringLiteral("INSERT INTO T VALUES ('Zoë', 'Zoë', 'Zoë')"));
    // A second connection to the same database that uses a different character set. It reads the
    // row written through db.connection().
    fb::Connection fss;
    fb::ConnectionParams params = db.params();
    params.characterSet = QStringLiteral("UNICODE_FSS");
    params.roleName = QStringLiteral("RDB$CONNECTION");
    fss.setParams(params);
    fss.open();
    fb::Statement select(fss, QStringLiteral("SELECT A, B, C FROM T"));
    fb::Transaction tr(fss);
    tr.start();
    select.open(tr);
    ASSERT_TRUE(select.fetch());
    // The WIN1252 column, the UTF8 column and the text blob must all decode to the same string.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(select.value(i).toString(), QStringLiteral("Zoë"));
    select.close();
    tr.commit();
}

} // namespace

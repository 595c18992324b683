/*
 * Checks that parseNamedParameters turns each real :NAME parameter into a positional ? and returns
 * the names in the order they appear. Colons inside string literals, quoted identifiers, line and
 * block comments, and trigger or procedure bodies are left untouched. Each Case holds an input
 * statement, the text expected back and the expected name list. One parameterised test runs over
 * every case.
 */
#include "fbclient/NamedParameters.h"

#include <gtest/gtest.h>

namespace {

// One statement to parse, with the exact rewritten text and parameter names it must yield.
struct Case
{
    const char *sql;
    const char *expected;
    // Holds one entry per ? in the expected text, in order. A ? already in the input shows up as
    // an empty QString, and a name used twice shows up twice.
    QStringList names;
};

class NamedParametersTest : public ::testing::TestWithParam<Case>
{
};

TEST_P(NamedParametersTest, ReplacesOnlyRealParameters)
{
    const Case &c = GetParam();
    const fb::ParsedStatement parsed = fb::parseNamedParameters(QString::fromUtf8(c.sql));
    // Compared as std::string so that a failure prints the whole statement.
    EXPECT_EQ(parsed.sql.toStdString(), c.expected);
    EXPECT_EQ(parsed.parameters, c.names);
}

// The cases show that names come back upper-cased (:product_id gives PRODUCT_ID), that $ and
// digits belong to a name, and that a doubled quote inside a literal does not end it. In EXECUTE
// BLOCK, a colon inside a literal in the header is also left alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, NamedParametersTest,
    ::testing::Values(
        Case{"SELECT * FROM PRODUCT_PRICE WHERE (\"SCHEME_ID\" = :SCHEME_ID) AND (\"PRODUCT_ID\" = :product_id)",
             "SELECT * FROM PRODUCT_PRICE WHERE (\"SCHEME_ID\" = ?) AND (\"PRODUCT_ID\" = ?)",
             {QStringLiteral("SCHEME_ID"), QStringLiteral("PRODUCT_ID")}},
        // The same name twice binds the same value twice.
        Case{"SELECT 1 FROM T WHERE A = :X OR B = :X", "SELECT 1 FROM T WHERE A = ? OR B = ?",
             {QStringLiteral("X"), QStringLiteral("X")}},
        Case{"SELECT ':NOT_A_PARAM', 'it''s :NOR_THIS' FROM RDB$DATABASE WHERE 1 = :REAL",
             "SELECT ':NOT_A_PARAM', 'it''s :NOR_THIS' FROM RDB$DATABASE WHERE 1 = ?", {QStringLiteral("REAL")}},
        Case{"SELECT \"odd:name\" FROM T WHERE ID = :ID", "SELECT \"odd:name\" FROM T WHERE ID = ?",
             {QStringLiteral("ID")}},
        Case{"SELECT 1 -- :IN_LINE_COMMENT\nFROM T /* :IN_BLOCK\n :COMMENT */ WHERE A = :A",
             "SELECT 1 -- :IN_LINE_COMMENT\nFROM T /* :IN_BLOCK\n :COMMENT */ WHERE A = ?", {QStringLiteral("A")}},
        Case{"INSERT INTO T (A, B) VALUES (?, :B)", "INSERT INTO T (A, B) VALUES (?, ?)",
             {QString(), QStringLiteral("B")}},
        Case{"SELECT X FROM T WHERE A = :GEN$NAME_1", "SELECT X FROM T WHERE A = ?", {QStringLiteral("GEN$NAME_1")}},
        // Times and the like inside literals, and a lone colon, stay as they are.
        Case{"SELECT CAST('10:30' AS TIME) FROM RDB$DATABASE", "SELECT CAST('10:30' AS TIME) FROM RDB$DATABASE", {}},
        // Trigger and procedure bodies use :VARIABLE for their own variables.
        Case{"CREATE TRIGGER X FOR T BEFORE INSERT AS BEGIN NEW.ID = :NEW_ID; END",
             "CREATE TRIGGER X FOR T BEFORE INSERT AS BEGIN NEW.ID = :NEW_ID; END", {}},
        Case{"create or alter procedure P returns (R int) as begin select 1 from t into :R; end",
             "create or alter procedure P returns (R int) as begin select 1 from t into :R; end", {}},
        // An EXECUTE BLOCK takes parameters in its header only.
        Case{"EXECUTE BLOCK (A INTEGER = :A, B VARCHAR(10) = :B) AS DECLARE X INTEGER; BEGIN X = :A; END",
             "EXECUTE BLOCK (A INTEGER = ?, B VARCHAR(10) = ?) AS DECLARE X INTEGER; BEGIN X = :A; END",
             {QStringLiteral("A"), QStringLiteral("B")}},
        Case{"EXECUTE BLOCK (S VARCHAR(10) = ':AS') AS BEGIN END", "EXECUTE BLOCK (S VARCHAR(10) = ':AS') AS BEGIN END",
             {}}));

} // namespace

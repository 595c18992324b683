/*
 * Gives each test a fresh database holding a SCHEME table. The table has a primary key on ID, a
 * unique index on UPPER(NAME), and a BEFORE INSERT OR UPDATE trigger that writes the next
 * SCHEME$UPDATE value into the quoted UPDATE column. SetUp fills it with three rows whose IDs are
 * 1 to 3 and whose names come from names. Tests open a FrameQuery on db's connection and check
 * results through observer, a second attachment, using nameInDatabase.
 */
#pragma once

#include "FrameQuery.h"
#include "TestDatabase.h"

#include "dataset/Query.h"
#include "fbclient/Connection.h"
#include "fbclient/Transaction.h"

#include <gtest/gtest.h>

// A master table shaped like the program's own: key, case-insensitively
// unique name, a trigger that stamps a change number, and a text blob.
class SchemeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fb::Connection &c = db.connection();
        c.executeImmediate(QStringLiteral(
            "CREATE TABLE SCHEME (ID INTEGER NOT NULL, NAME VARCHAR(64) CHARACTER SET UTF8, \"UPDATE\" INTEGER, "
            "ACTIVE SMALLINT, COLOR INTEGER, STARTED DATE, RATE DOUBLE PRECISION, NOTES BLOB SUB_TYPE TEXT, "
            "CONSTRAINT SCHEME_PK PRIMARY KEY (ID))"));
        // Because the index is computed on UPPER(NAME), two names that differ only in letter case
        // collide, so a test can provoke a duplicate-key error.
        c.executeImmediate(QStringLiteral("CREATE UNIQUE INDEX SCHEME_NAME ON SCHEME COMPUTED BY (UPPER(NAME))"));
        c.executeImmediate(QStringLiteral("CREATE GENERATOR SCHEME$UPDATE"));
        // The trigger overwrites any UPDATE value the statement supplies, so on a fresh generator
        // the three seed inserts get change numbers 1, 2 and 3 in ID order.
        c.executeImmediate(QStringLiteral(
            "CREATE TRIGGER SCHEME_UPDATE FOR SCHEME BEFORE INSERT OR UPDATE AS BEGIN "
            "NEW.\"UPDATE\" = GEN_ID(SCHEME$UPDATE, 1); END"));
        // names is indexed from zero, so ID 1 takes names[0]; every seed row has ACTIVE 1 and
        // COLOR 255.
        for (int id = 1; id <= 3; ++id)
            c.execute(QStringLiteral("INSERT INTO SCHEME (ID, NAME, ACTIVE, COLOR) VALUES (:ID, :NAME, 1, 255)"),
                      {{QStringLiteral("ID"), id}, {QStringLiteral("NAME"), names[id - 1]}});
    }

    // A frame's query on the schemes, ordered by name unless told otherwise.
    struct FrameQuery : testing_support::FrameQuery
    {
        explicit FrameQuery(fb::Connection &connection, const QString &sql = QStringLiteral("SELECT * FROM SCHEME ORDER BY NAME"))
            : testing_support::FrameQuery(connection, sql)
        {
        }
    };

    // Runs on observer, not on db's connection, so the answer is what a separate attachment reads
    // rather than the state of a transaction open on the frame's connection.
    QString nameInDatabase(int id)
    {
        return observer->scalar(QStringLiteral("SELECT NAME FROM SCHEME WHERE ID = :ID"), {{QStringLiteral("ID"), id}})
            .toString();
    }

    // Declared before observer because members initialize in declaration order, and observer
    // attaches to the database this creates.
    testing_support::TestDatabase db{QStringLiteral("dataset")};
    const QStringList names{QStringLiteral("Denplan"), QStringLiteral("NHS"), QStringLiteral("Private")};
    std::unique_ptr<fb::Connection> observer = db.attach();
};

#include "db/Credentials.h"
#include "db/Cypher.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace {

TEST(Cypher, DecodesAKnownText)
{
    // Worked out by hand. "m7xK" are the values 1 2 3 4, so 0x103081, bytes
    // 81 30 10; "2pV" are 5 6 7, so 0x7185, bytes 85 71. With key 0x1234:
    //   81 ^ 12 = 93, key = ((1234 + 81) * 6F35 + 3C8B) mod 2^16 = 9704
    //   30 ^ 97 = A7, key = 164F
    //   10 ^ 16 = 06, key = 0F36
    //   85 ^ 0F = 8A, key = 9342
    //   71 ^ 93 = E2
    EXPECT_EQ(cypher::CypherDecode(QStringLiteral("m7xK2pV"), 0x1234).toHex(), QByteArray("93a7068ae2"));
    // A lone last character yields nothing.
    EXPECT_EQ(cypher::CypherDecode(QStringLiteral("m7xKZ"), 0x1234).toHex(), QByteArray("93a706"));
    EXPECT_EQ(cypher::CypherEncode(QByteArray::fromHex("93a7068ae2"), 0x1234), QStringLiteral("m7xK2pV"));
}

TEST(Cypher, EncodeAndDecodeAreInverse)
{
    const QByteArray values[] = {"", "a", "ab", "abc", "GRPDB", "s3cr3t-Pa55w", QByteArray("\x00\xff\x7f", 3)};
    for (uint16_t key : {uint16_t(0), uint16_t(1), uint16_t(0xBEEF), uint16_t(0xFFFF)}) {
        for (const QByteArray &plain : values) {
            const QString text = cypher::CypherEncode(plain, key);
            EXPECT_EQ(cypher::CypherDecode(text, key), plain) << text.toStdString() << " key " << key;
        }
    }
    // A 5-byte value takes 7 characters, a 9-byte value 12.
    EXPECT_EQ(cypher::CypherEncode("GRPDB", 77).size(), 7);
    EXPECT_EQ(cypher::CypherEncode("123456789", 77).size(), 12);
}

TEST(Cypher, GroupSizesFollowTheSixBitRule)
{
    // 4 characters give 3 bytes, 3 give 2, 2 give 1, a lone last one none.
    const struct
    {
        int characters;
        int bytes;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {7, 5}, {12, 9}};
    for (const auto &c : cases)
        EXPECT_EQ(cypher::CypherDecode(QString(c.characters, QLatin1Char('Q')), 1234).size(), c.bytes) << c.characters;
}

TEST(Cypher, TheKeyMatters)
{
    const QString text = cypher::CypherEncode("password", 100);
    EXPECT_NE(cypher::CypherDecode(text, 101), QByteArray("password"));
}

TEST(Credentials, DerivationAndItsRules)
{
    QByteArray user, password;
    ASSERT_TRUE(credentials::DeriveDatabaseCredentials(QStringLiteral("{8F3A2C1D-0B4E-4F6A-9C7D-1E2F3A4B5C6D}"), user,
                                                       password));
    EXPECT_EQ(user.size(), 8);
    EXPECT_EQ(password.size(), 8);
    for (const QByteArray &text : {user, password}) {
        for (char c : text) {
            EXPECT_FALSE(c >= 58 && c <= 64) << text.toStdString();
            EXPECT_LE(text.count(c), 3) << text.toStdString();
        }
    }
    EXPECT_NE(user, password);

    // Braces and hyphens make no difference; letter case does.
    QByteArray user2, password2;
    ASSERT_TRUE(credentials::DeriveDatabaseCredentials(QStringLiteral("8F3A2C1D0B4E4F6A9C7D1E2F3A4B5C6D"), user2, password2));
    EXPECT_EQ(user2, user);
    EXPECT_EQ(password2, password);
    QByteArray user3, password3;
    if (credentials::DeriveDatabaseCredentials(QStringLiteral("8f3a2c1d0b4e4f6a9c7d1e2f3a4b5c6d"), user3, password3)) {
        EXPECT_NE(user3 + password3, user + password);
    }

    for (const char *bad : {"", "{8F3A2C1D-0B4E-4F6A-9C7D-1E2F3A4B5C6}", "8F3A2C1D0B4E4F6A9C7D1E2F3A4B5C6D0"}) {
        user = password = "x";
        EXPECT_FALSE(credentials::DeriveDatabaseCredentials(QString::fromLatin1(bad), user, password)) << bad;
        EXPECT_TRUE(user.isEmpty());
        EXPECT_TRUE(password.isEmpty());
    }
}

TEST(Credentials, AlmostEveryGuidDerives)
{
    int derived = 0;
    for (int i = 0; i < 1000; ++i) {
        QByteArray user, password;
        derived += credentials::DeriveDatabaseCredentials(QUuid::createUuid().toString().toUpper(), user, password);
    }
    EXPECT_GE(derived, 990);
}

TEST(Credentials, IdentifiersWhoseTextsBreakTheRulesFail)
{
    // All zeros: every step lands on '0', so a text of eight equal characters.
    QByteArray user = "x", password = "x";
    EXPECT_FALSE(credentials::DeriveDatabaseCredentials(QString(32, QLatin1Char('0')), user, password));
    EXPECT_TRUE(user.isEmpty());
    EXPECT_TRUE(password.isEmpty());
}

} // namespace

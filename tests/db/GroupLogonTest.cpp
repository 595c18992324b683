#include "db/GroupLogon.h"

#include <gtest/gtest.h>

namespace {

TEST(GroupLogon, FormEncoding)
{
    const struct
    {
        QString text;
        const char *encoded;
    } cases[] = {
        {QStringLiteral("abcXYZ019*-._"), "abcXYZ019*-._"},
        {QStringLiteral("a b"), "a+b"},
        {QStringLiteral("<ryn>"), "%3Cryn%3E"},
        {QStringLiteral("p=q&r"), "p%3Dq%26r"},
        {QStringLiteral("é€"), "%C3%A9%E2%82%AC"},
        {QStringLiteral("~/:"), "%7E%2F%3A"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(grouplogon::FormEncode(c.text), QByteArray(c.encoded)) << c.text.toStdString();
}

TEST(GroupLogon, DocumentIsOneFieldSplitAtItsFirstEquals)
{
    const QString document = grouplogon::LogonDocument(QStringLiteral("Jane Doe"), QStringLiteral("a=b"));
    EXPECT_EQ(document, QStringLiteral("<ryn><login username=\"Jane Doe\" password=\"a=b\"></login></ryn>"));
    EXPECT_EQ(grouplogon::FormBody(document),
              QByteArray("%3Cryn%3E%3Clogin+username=%22Jane+Doe%22+password%3D%22a%3Db%22%3E%3C%2Flogin%3E%3C%2Fryn%3E"));
}

TEST(GroupLogon, UserInputCannotChangeTheDocument)
{
    EXPECT_EQ(grouplogon::LogonDocument(QStringLiteral("a\"b"), QStringLiteral("<&'>")),
              QStringLiteral("<ryn><login username=\"a&quot;b\" password=\"&lt;&amp;&apos;&gt;\"></login></ryn>"));
}

TEST(GroupLogon, OnlyANameInBracesIsAccepted)
{
    EXPECT_TRUE(grouplogon::IsDatabaseName(QStringLiteral("{8F3A-BB}")));
    EXPECT_TRUE(grouplogon::IsDatabaseName(QStringLiteral("{}")));
    EXPECT_FALSE(grouplogon::IsDatabaseName(QStringLiteral(" {8F3A-BB}")));
    EXPECT_FALSE(grouplogon::IsDatabaseName(QStringLiteral("{8F3A-BB}\n")));
    EXPECT_FALSE(grouplogon::IsDatabaseName(QStringLiteral("{")));
    EXPECT_FALSE(grouplogon::IsDatabaseName(QString()));
}

} // namespace

/*
 * Tests the group logon exchange: form-encoding text, building the XML logon document, recognising
 * a database name in braces, and the HTTP request that ties them together. RequestDatabaseName
 * posts FormBody of LogonDocument to a host and port, then returns the answer only when it is a
 * database name. RawHttpPeer is a local listener that replies with the bytes it was built with and
 * keeps the request it received. Tests use it to check both what went on the wire and how each
 * kind of answer becomes a result or an exception.
 */
#include "RawHttpPeer.h"

#include "db/GroupLogon.h"
#include "platform/HttpClient.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

TEST(GroupLogon, FormEncoding)
{
    // Letters, digits and * - . _ pass unchanged, a space becomes +, and every other byte of the
    // UTF-8 form becomes %XX in upper-case hex; é is two bytes and € is three, which gives two and
    // three escapes.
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
    // The body is one name=value pair: the first = (inside username=) stays as the separator, and
    // every later = is escaped as %3D, with quotes as %22.
    EXPECT_EQ(grouplogon::FormBody(document),
              QByteArray("%3Cryn%3E%3Clogin+username=%22Jane+Doe%22+password%3D%22a%3Db%22%3E%3C%2Flogin%3E%3C%2Fryn%3E"));
}

TEST(GroupLogon, UserInputCannotChangeTheDocument)
{
    // Quote, less-than, ampersand, apostrophe and greater-than become entities, so a value cannot
    // close its attribute or add elements to the document.
    EXPECT_EQ(grouplogon::LogonDocument(QStringLiteral("a\"b"), QStringLiteral("<&'>")),
              QStringLiteral("<ryn><login username=\"a&quot;b\" password=\"&lt;&amp;&apos;&gt;\"></login></ryn>"));
}

// Only an exact shape counts: a brace first, a brace last, and nothing around them, not even
// whitespace or a newline; empty braces pass.
TEST(GroupLogon, OnlyANameInBracesIsAccepted)
{
    EXPECT_TRUE(grouplogon::IsDatabaseName(QStringLiteral("{8F3A-BB}")));
    EXPECT_TRUE(grouplogon::IsDatabaseName(QStringLiteral("{}")));
    EXPECT_FALSE(grouplogon::IsDatabaseName(QStringLiteral(" {8F3A-BB}")));
    EXPECT_FALSE(grouplogon::IsDatabaseName(QStringLiteral("{8F3A-BB}\n")));
    EXPECT_FALSE(grouplogon::IsDatabaseName(QStringLiteral("{")));
    EXPECT_FALSE(grouplogon::IsDatabaseName(QString()));
}

TEST(GroupLogon, TheRequestAsItGoesOnTheWire)
{
    // Content-Length 9 matches the nine characters of the body, which is itself a valid database
    // name.
    RawHttpPeer peer("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 9\r\n\r\n{8F3A-BB}");
    EXPECT_EQ(grouplogon::RequestDatabaseName(QStringLiteral("127.0.0.1"), peer.port(), QStringLiteral("jane"),
                                              QStringLiteral("p w")),
              QStringLiteral("{8F3A-BB}"));
    const QByteArray request = peer.request();
    // The headers end at the first blank line, and everything after it is the form body.
    const qsizetype headersEnd = request.indexOf("\r\n\r\n");
    ASSERT_GT(headersEnd, 0) << request.toStdString();
    // Splitting on \n alone leaves each header line with its trailing \r, which is why the
    // Content-Type check includes it.
    const QList<QByteArray> lines = request.left(headersEnd).split('\n');
    EXPECT_EQ(lines.first().trimmed(), QByteArray("POST / HTTP/1.0"));
    EXPECT_TRUE(lines.contains("Content-Type: application/x-www-form-urlencoded\r")) << request.toStdString();
    // The password's space is sent as +, the same form-encoding that the name gets.
    EXPECT_EQ(request.mid(headersEnd + 4),
              QByteArray("%3Cryn%3E%3Clogin+username=%22jane%22+password%3D%22p+w%22%3E%3C%2Flogin%3E%3C%2Fryn%3E"));
}

TEST(GroupLogon, AnswersThatAreNotADatabaseName)
{
    // A status other than success is the failure, with the server's status line.
    {
        // A 403 raises HttpError carrying the status, with the status line, without its CRLF, as
        // what(); IsRefusal accepts this status.
        RawHttpPeer peer("HTTP/1.0 403 Forbidden\r\nContent-Length: 12\r\n\r\nLogon failed");
        try {
            grouplogon::RequestDatabaseName(QStringLiteral("127.0.0.1"), peer.port(), QStringLiteral("a"), QStringLiteral("b"));
            ADD_FAILURE() << "accepted";
        } catch (const platform::HttpError &e) {
            EXPECT_EQ(e.status(), 403);
            EXPECT_STREQ(e.what(), "HTTP/1.0 403 Forbidden");
            EXPECT_TRUE(grouplogon::IsRefusal(e.status()));
        }
    }
    // A long answer goes into the message cut short.
    {
        // A 200 whose body is not a database name raises a plain runtime_error; HttpError is
        // caught first, so an HttpError counts as a failure here even if it derives from
        // runtime_error.
        const QByteArray body(5000, 'x');
        RawHttpPeer peer("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n" + body);
        try {
            grouplogon::RequestDatabaseName(QStringLiteral("127.0.0.1"), peer.port(), QStringLiteral("a"), QStringLiteral("b"));
            ADD_FAILURE() << "accepted";
        } catch (const platform::HttpError &) {
            ADD_FAILURE() << "not an HTTP failure";
        } catch (const std::runtime_error &e) {
            const QString message = QString::fromUtf8(e.what());
            // The message is cut to MaxAnswerInMessage characters, counting the final ellipsis
            // character U+2026.
            EXPECT_EQ(message.size(), grouplogon::MaxAnswerInMessage);
            EXPECT_TRUE(message.endsWith(QChar(0x2026)));
        }
    }
    // Success, not found, server error and 0, the status a timeout carries, are not refusals;
    // among the statuses shown here only 403 is one.
    for (const int status : {200, 404, 500, 0})
        EXPECT_FALSE(grouplogon::IsRefusal(status)) << status;
}

TEST(GroupLogon, AServerThatNeverAnswersTimesOut)
{
    // An empty reply makes the peer send nothing, so only the timeout can end the wait.
    RawHttpPeer silent{QByteArray()};
    grouplogon::Limits limits;
    // A 300 ms limit keeps the test short.
    limits.timeoutMs = 300;
    try {
        grouplogon::RequestDatabaseName(QStringLiteral("127.0.0.1"), silent.port(), QStringLiteral("a"), QStringLiteral("b"),
                                        limits);
        ADD_FAILURE() << "an answer came";
    } catch (const platform::HttpError &e) {
        // A timeout is reported as HttpError with status 0 and a message that says it timed out.
        EXPECT_EQ(e.status(), 0);
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("timed out"))) << e.what();
    }
}

} // namespace

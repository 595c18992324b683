/*
 * Rewrites statement text so that named parameters such as :SCHEME_ID become positional "?"
 * markers, recording each name in order. parameterArea first decides how far into the text markers
 * may be replaced. For a procedure, trigger, function or package definition that is nowhere, for
 * an EXECUTE BLOCK it is up to the first real AS, and otherwise it is the whole text.
 * parseNamedParameters then walks the text, copying literals, quoted identifiers and comments
 * through untouched.
 */
#include "NamedParameters.h"

#include <QRegularExpression>

namespace fb {

namespace {

// A name must start with a letter or underscore, so ":1" or "::" stay as written; the later
// characters may also be digits or $.
bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Where parameter parsing has to stop, as an index into `sql`.
qsizetype parameterArea(const QString &sql)
{
    static const QRegularExpression psqlDefinition(
        QStringLiteral(R"(^\s*(CREATE\s+OR\s+ALTER|CREATE|ALTER|RECREATE)\s+(TRIGGER|PROCEDURE|FUNCTION|PACKAGE)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    if (psqlDefinition.match(sql).hasMatch())
        return 0;

    static const QRegularExpression executeBlock(QStringLiteral(R"(^\s*EXECUTE\s+BLOCK\b)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    if (!executeBlock.match(sql).hasMatch())
        return sql.size();

    // The header ends at the first AS that stands outside literals and comments.
    static const QRegularExpression asWord(QStringLiteral(R"(\bAS\b)"), QRegularExpression::CaseInsensitiveOption);
    // Literals and comments are overwritten with blanks of the same length, so an AS inside them
    // is not found and match positions still index the original text.
    QString masked = sql;
    for (qsizetype i = 0; i < masked.size();) {
        const QChar c = masked[i];
        qsizetype end = i + 1;
        if (c == u'\'' || c == u'"') {
            end = masked.indexOf(c, i + 1);
            // Doubled quotes are skipped as escapes, and an unterminated quote masks everything to
            // the end.
            while (end >= 0 && end + 1 < masked.size() && masked[end + 1] == c)
                end = masked.indexOf(c, end + 2);
            end = end < 0 ? masked.size() : end + 1;
        } else if (c == u'-' && i + 1 < masked.size() && masked[i + 1] == u'-') {
            end = masked.indexOf(u'\n', i);
            end = end < 0 ? masked.size() : end;
        } else if (c == u'/' && i + 1 < masked.size() && masked[i + 1] == u'*') {
            end = masked.indexOf(QStringLiteral("*/"), i + 2);
            end = end < 0 ? masked.size() : end + 2;
        } else {
            i = end;
            continue;
        }
        for (qsizetype k = i; k < end; ++k)
            masked[k] = u' ';
        i = end;
    }
    const auto match = asWord.match(masked);
    // For "EXECUTE BLOCK (X INT = :X) AS BEGIN ... :X ... END" this returns the position of AS, so
    // only the header's :X becomes a marker. Without an AS the whole text is parsed.
    return match.hasMatch() ? match.capturedStart() : sql.size();
}

} // namespace

ParsedStatement parseNamedParameters(const QString &sql)
{
    ParsedStatement result;
    result.sql.reserve(sql.size());
    const qsizetype limit = parameterArea(sql);
    const qsizetype n = sql.size();

    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        // Past the limit the rest is copied verbatim, so variables such as :X in a body stay as
        // they are.
        if (i >= limit) {
            result.sql.append(QStringView(sql).mid(i));
            break;
        }
        if (c == u'\'' || c == u'"') {
            // A doubled quote inside stays part of the literal or identifier.
            qsizetype j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            result.sql.append(QStringView(sql).mid(i, j - i));
            i = j;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            qsizetype j = sql.indexOf(u'\n', i);
            j = j < 0 ? n : j;
            result.sql.append(QStringView(sql).mid(i, j - i));
            i = j;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            qsizetype j = sql.indexOf(QStringLiteral("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            result.sql.append(QStringView(sql).mid(i, j - i));
            i = j;
        } else if (c == u':' && i + 1 < n && isNameStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            // Names are upper-cased, so :scheme_id and :SCHEME_ID are the same parameter.
            result.parameters.append(sql.mid(i + 1, j - i - 1).toUpper());
            result.sql.append(u'?');
            i = j;
        } else if (c == u'?') {
            // A plain ? gets an empty name and can only be bound by position.
            result.parameters.append(QString());
            result.sql.append(c);
            ++i;
        } else {
            result.sql.append(c);
            ++i;
        }
    }
    return result;
}

} // namespace fb

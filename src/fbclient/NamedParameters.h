#pragma once

#include <QString>
#include <QStringList>

namespace fb {

// A statement text with its named parameters (":SCHEME_ID") replaced by the
// positional markers the server understands.
struct ParsedStatement
{
    QString sql;            // the text with every parameter written as "?"
    QStringList parameters; // one entry per "?", in order; empty for a plain "?"
};

// Finds the parameters outside string literals, quoted identifiers and
// comments. The bodies of stored procedures and triggers (and the body of an
// EXECUTE BLOCK) refer to their own variables with the same colon syntax, so
// they are left alone; only the header of an EXECUTE BLOCK takes parameters.
ParsedStatement parseNamedParameters(const QString &sql);

} // namespace fb

/*
 * Writes fuzz inputs to temporary files with names unique to the process and the call, and removes
 * them again.
 */
#include "FuzzSupport.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace fuzz {

QString scratchFile(const QByteArray &content)
{
    static quint64 counter = 0;
    // The process ID keeps concurrent processes apart and the counter keeps calls apart within one
    // process.
    const QString path = QDir::tempPath()
        + QStringLiteral("/pellavin-fuzz-%1-%2").arg(::getpid()).arg(++counter);
    QFile file(path);
    expect(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the scratch file can be written");
    expect(file.write(content) == content.size(), "the scratch file takes the whole input");
    return path;
}

void removeScratchFile(const QString &path)
{
    QFile::remove(path);
}

} // namespace fuzz

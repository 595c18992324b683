/*
 * Small string, file and process helpers built on Qt and the Linux /proc files. The only shared
 * state is the test override of developer mode, which IsDeveloperMode reads before it looks at
 * /proc/self/status.
 */
#include "ShellHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

namespace {

bool isBlankChar(QChar c)
{
    // Only code units 0 to 32 count as blank, so a no-break space (U+00A0) is not blank.
    return c.unicode() <= 32;
}

} // namespace

bool IsBlank(const QString &text)
{
    // An empty text is blank, since all_of holds over no characters.
    return std::all_of(text.begin(), text.end(), isBlankChar);
}

bool IsNotBlank(const QString &text)
{
    return !IsBlank(text);
}

QString FileNameWithoutExt(const QString &path)
{
    // Only "/" separates folders; with none, lastIndexOf gives -1 and the whole path is kept.
    // "/a/b.tar.gz" gives "b.tar", and ".profile" gives an empty name.
    QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

bool DeleteFolder(const QString &path)
{
    QString folder = path;
    // Trailing separators are dropped but a lone "/" is kept; an empty path or a missing folder
    // returns false with nothing removed.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return false;
    return dir.removeRecursively();
}

QString GetTempFolder()
{
    // canonicalFilePath resolves links and is empty when the folder does not exist.
    const QString temp = QFileInfo(QDir::tempPath()).canonicalFilePath();
    if (temp.isEmpty())
        return QStringLiteral("/");
    return temp.endsWith(QLatin1Char('/')) ? temp : temp + QLatin1Char('/');
}

void RunProgram(const QString &fileName, const QString &parameters, const QString &directory)
{
    const QFileInfo info(fileName);
    // Only an executable regular file is started directly, with `parameters` split shell-style;
    // anything else goes to xdg-open with the file name alone.
    if (info.isFile() && info.isExecutable())
        QProcess::startDetached(fileName, QProcess::splitCommand(parameters), directory);
    else
        QProcess::startDetached(QStringLiteral("xdg-open"), {fileName}, directory);
}

QString ProgramPath()
{
    return QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
}

namespace {
std::optional<bool> &developerModeForTests()
{
    static std::optional<bool> mode;
    return mode;
}
} // namespace

void SetDeveloperModeForTests(std::optional<bool> mode)
{
    developerModeForTests() = mode;
}

bool IsDeveloperMode()
{
    if (developerModeForTests())
        return *developerModeForTests();
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Skips the ten characters of "TracerPid:"; "TracerPid:\t812" gives 812 and so true, while
        // a missing line or an unreadable file gives false.
        if (line.startsWith("TracerPid:"))
            return line.mid(10).trimmed().toInt() != 0;
    }
    return false;
}

bool HasRestartSwitch(const QStringList &arguments)
{
    // Index 0, the program name, is skipped; "-RESTART" matches, "--restart" does not.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if ((a.startsWith(QLatin1Char('/')) || a.startsWith(QLatin1Char('-')))
            && a.mid(1).compare(QStringLiteral("restart"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString CreateDesktopShortcut(const QString &desktopFolder)
{
    const QString folder =
        desktopFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DesktopLocation) : desktopFolder;
    const QString path = folder + QStringLiteral("/Pellavin.desktop");
    // A dangling link also counts as present, so nothing is written through it; a file created in
    // between makes NewOnly fail, and the path is returned unwritten.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        return path;
    QDir().mkpath(folder);
    const QString program = ProgramPath();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return path;
    auto quoted = [](QString s) {
        s.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return QLatin1Char('"') + s + QLatin1Char('"');
    };
    const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Pellavin\nComment=Pellavin\n"
                                         "Exec=%1\nPath=%2\nTerminal=false\n")
                              .arg(quoted(program), QFileInfo(program).absolutePath());
    file.write(entry.toUtf8());
    file.close();
    // Desktops run only launchers that are marked executable.
    file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
    return path;
}

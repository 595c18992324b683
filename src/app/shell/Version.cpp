/*
 * Embeds a 40-byte version record, the marker plus four 32-bit numbers, in the binary and reads,
 * compares, formats, parses and stamps such records. GetFileVersion and StampVersionRecord locate
 * a record by the first match of the marker in a file's bytes. BuiltVersion reads this binary's
 * own record through volatile, so the compiler cannot substitute the build-time numbers.
 * RunningVersion caches the running file's version.
 */
#include "Version.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

#ifndef PELLAVIN_VERSION_MAJOR
#error "PELLAVIN_VERSION_* must be defined by the build"
#endif

namespace {

// Linux executables carry no version resource, so the program carries a
// tagged record of its own: the marker followed by the four numbers
// (little-endian 32-bit). GetFileVersion finds it by the marker.
constexpr size_t MarkerSize = 24;

struct VersionRecord
{
    char marker[MarkerSize];
    int32_t numbers[4];
};

[[gnu::used]] const volatile VersionRecord record = {
    {'P', 'E', 'L', 'L', 'A', 'V', 'I', 'N', '-', 'V', 'E', 'R', 'S', 'I', 'O', 'N', '-', 'R', 'E', 'C', 'O', 'R', 'D', '1'},
    {PELLAVIN_VERSION_MAJOR, PELLAVIN_VERSION_MINOR, PELLAVIN_VERSION_RELEASE, PELLAVIN_VERSION_BUILD}};

// The marker is searched for in its reversed form so that the search code
// does not put a second copy of it into the binary.
QByteArray marker()
{
    QByteArray reversed("1DROCER-NOISREV-NIVALLEP");
    // Reversing the literal yields the 24 marker bytes of `record`; the literal's terminator is
    // not part of the array.
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

} // namespace

TFileVersion GetFileVersion(const QString &fileName)
{
    if (!QFileInfo(fileName).isFile())
        return {-1, -1, -1, -1};
    TFileVersion version;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return version;
    const QByteArray data = file.readAll();
    const qsizetype at = data.indexOf(marker());
    if (at < 0 || at + qsizetype(sizeof(VersionRecord)) > data.size())
        return version;
    int32_t numbers[4];
    std::memcpy(numbers, data.constData() + at + MarkerSize, sizeof numbers);
    return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

int CompareVersion(const TFileVersion &a, const TFileVersion &b)
{
    const int32_t left[] = {a.Major, a.Minor, a.Release, a.Build};
    const int32_t right[] = {b.Major, b.Minor, b.Release, b.Build};
    for (int i = 0; i < 4; ++i) {
        if (left[i] < right[i])
            return -1;
        if (left[i] > right[i])
            return 1;
    }
    return 0;
}

QString VersionToString(const TFileVersion &v)
{
    return QStringLiteral("%1.%2.%3.%4").arg(v.Major).arg(v.Minor).arg(v.Release).arg(v.Build);
}

TFileVersion StringToVersion(const QString &text)
{
    // The appended dots let each of the four passes find a dot: "6.1" becomes "6.1....", giving 6,
    // 1, then empty parts that fail toInt and give 0; a fifth part onward is ignored.
    QString rest = text + QStringLiteral("....");
    int32_t numbers[4];
    for (int32_t &number : numbers) {
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        bool ok = false;
        const int value = rest.left(dot).toInt(&ok);
        number = ok ? value : 0;
        rest.remove(0, dot + 1);
    }
    return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

QByteArray VersionRecordBytes(const TFileVersion &version)
{
    const int32_t numbers[4] = {version.Major, version.Minor, version.Release, version.Build};
    return marker() + QByteArray(reinterpret_cast<const char *>(numbers), sizeof numbers);
}

bool StampVersionRecord(QByteArray &data, const TFileVersion &version)
{
    const qsizetype at = data.indexOf(marker());
    if (at < 0 || at + qsizetype(sizeof(VersionRecord)) > data.size())
        return false;
    const QByteArray record = VersionRecordBytes(version);
    // The replacement is the same 40 bytes long as the record, so the data's size and every other
    // byte stay as they were.
    data.replace(at, record.size(), record);
    return true;
}

TFileVersion BuiltVersion()
{
    return {record.numbers[0], record.numbers[1], record.numbers[2], record.numbers[3]};
}

const TFileVersion &RunningVersion()
{
    // Read once, on the first call; a later change to the file on disk is not seen.
    static const TFileVersion version = GetFileVersion(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")));
    return version;
}

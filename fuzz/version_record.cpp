// Versions from outside: the group server's version answer, and the version
// record of a downloaded program file (which decides whether it may replace
// the running one).

#include "FuzzSupport.h"

#include "app/shell/Version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray input = fuzz::bytes(data, size);

    const TFileVersion answer = StringToVersion(QString::fromUtf8(input));
    fuzz::expect(StringToVersion(VersionToString(answer)) == answer, "a version round-trips through its text");
    fuzz::expect(CompareVersion(answer, answer) == 0, "a version equals itself");

    const QString path = fuzz::scratchFile(input);
    const TFileVersion read = GetFileVersion(path);
    fuzz::removeScratchFile(path);
    const QByteArray recordOnly = VersionRecordBytes(read);
    fuzz::expect(input.contains(recordOnly) || read == TFileVersion{}, "a version read is a record of the file");

    // Stamping a version is what the release tool does; the file must then
    // read as that version.
    const TFileVersion stamp{answer.Major, answer.Minor, answer.Release, answer.Build ^ 1};
    if (StampVersionRecord(input, stamp)) {
        fuzz::expect(input.size() == qsizetype(size), "stamping keeps the file's length");
        const QString stamped = fuzz::scratchFile(input);
        const TFileVersion again = GetFileVersion(stamped);
        fuzz::removeScratchFile(stamped);
        fuzz::expect(again == stamp, "a stamped file reads as its stamp");
    }
    return 0;
}

#pragma once

#include <QString>

#include <cstdint>

// A program file's version: four signed numbers, most significant first.
struct TFileVersion
{
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Release = 0;
    int32_t Build = 0;

    bool operator==(const TFileVersion &) const = default;
};

// The version record of a program file: −1.−1.−1.−1 when the file does not
// exist, 0.0.0.0 when it has no record.
TFileVersion GetFileVersion(const QString &fileName);
// −1 when a is lower, 1 when it is higher, 0 when equal; field by field.
int CompareVersion(const TFileVersion &a, const TFileVersion &b);
QString VersionToString(const TFileVersion &version);
// "6.1" gives 6.1.0.0; a part that is not a number gives 0.
TFileVersion StringToVersion(const QString &text);

// The version of the running program file.
const TFileVersion &RunningVersion();
// The version this binary was built with (the content of its record).
TFileVersion BuiltVersion();

// A version record as a program file carries it; a file holding these bytes
// has that version for GetFileVersion.
QByteArray VersionRecordBytes(const TFileVersion &version);
// Rewrites the first version record in `data` (a program file's bytes) to
// `version`; false when `data` holds none.
bool StampVersionRecord(QByteArray &data, const TFileVersion &version);

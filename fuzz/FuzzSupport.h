#pragma once

// What every harness shares: the libFuzzer entry point's signature, the
// input as Qt types, and a check that stops the run on a broken promise.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fuzz {

inline QByteArray bytes(const uint8_t *data, size_t size)
{
    // A deep copy: the decoders may keep what they are given.
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

// A decoder that returns something it promised never to return is as much a
// finding as a crash, so it ends the run the same way.
[[noreturn]] inline void broken(const char *what)
{
    std::fprintf(stderr, "fuzz: broken promise: %s\n", what);
    std::abort();
}

inline void expect(bool holds, const char *what)
{
    if (!holds)
        broken(what);
}

// A file of its own for a decoder that reads from disk: a fresh name each
// time, so that no cache of an earlier input's file can answer.
QString scratchFile(const QByteArray &content);
void removeScratchFile(const QString &path);

} // namespace fuzz

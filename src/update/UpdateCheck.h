#pragma once

#include "app/shell/Version.h"
#include "platform/HttpClient.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class AppSettings;

// The self-update without a window: ask the group server for its version,
// download a newer program with its signature, check both, and swap the
// program file so that a failure at any point leaves the old one working.
namespace update {

// Where updates come from and what they must be signed with.
struct UpdateSource
{
    QString host; // the group server, asked for the version
    int port = 98;
    QString downloadUrl; // the program file; its signature is at this URL + ".sig"
    QString publicKey; // base64 Ed25519; empty: updates are never installed
    long connectTimeoutMs = 1000;
    long versionTimeoutMs = 5000;  // the whole version exchange
    long stallTimeoutMs = 15000;   // a download that brings nothing for this long is given up
    long downloadTimeoutMs = 600000;
};

// The group server, its download path and the key of the settings; connect
// time-out 1000 ms.
UpdateSource SourceFromSettings(const AppSettings &settings);

// Starts a program detached; false when it could not be started.
using StartProgram = std::function<bool(const QString &program, const QStringList &arguments)>;

// The running program. `path` must be read before anything is renamed: once
// the file is moved aside, the process's own link points at the new name.
struct RunningProgram
{
    QString path;
    TFileVersion version;
    StartProgram start;
};

// What the download looks like while it runs.
struct Progress
{
    std::function<void()> downloadStarts; // the update window appears
    platform::HttpClient::Progress transfer;
};

enum class Outcome {
    NoKey,         // no public key configured: nothing is asked
    NoAnswer,      // the version request failed
    Current,       // the server's version is not higher
    Busy,          // another copy is updating this program
    DownloadFailed,
    Rejected,      // length, signature or the file's own version did not pass
    SwapFailed,    // the files could not be put in place; the old program stays
    StartFailed,   // the new program did not start; the old one is back in place
    Updated,       // the new program runs; this one must end
};

// The version request, sent like the logon (HTTP/1.0, form-encoded); throws
// platform::HttpError when no answer came.
TFileVersion RequestVersion(const UpdateSource &source);

// Why a downloaded program may not be installed, empty when it may: its
// length must be the one the server announced (-1: none announced, which
// does not pass) and its signature must verify.
QString CheckDownload(const QByteArray &file, qint64 expectedLength, const QByteArray &signature,
                      const QString &publicKey);

// The files beside the program: N.sav (the download), N.tmp (the old file),
// N.lock (one updater at a time).
struct SwapFiles
{
    explicit SwapFiles(const QString &programPath);
    QString program, sav, tmp, lock;
};

// Writes the download to .sav (synced, with the program's mode), links the
// old program to .tmp, renames .sav over the program and starts it with
// "/restart"; puts .tmp back when it does not start. The version record of
// the .sav file must be higher than `running.version` (Rejected otherwise):
// no downgrade, and no update loop.
Outcome InstallProgram(const RunningProgram &running, const QByteArray &file);

// The whole check. Never throws: every failure is an outcome and the start
// goes on.
Outcome RunUpdate(const UpdateSource &source, const RunningProgram &running, const Progress &progress = {});

} // namespace update

/*
 * Checks the group server for a newer program and swaps it in. RunUpdate asks for the offered
 * version, takes a lock file beside the program, downloads the file and its .sig, and has
 * CheckDownload compare the length and verify the signature before handing the bytes to
 * InstallProgram. InstallProgram writes the new file as .sav, checks its version, hard-links the
 * old program as .tmp, renames .sav over the program and starts it, renaming .tmp back if the
 * start fails. SwapFiles derives the .sav, .tmp and .lock names from the program path, so every
 * step works on the same set of files.
 */
#include "update/UpdateCheck.h"

#include "app/shell/ShellHelpers.h"
#include "db/GroupLogon.h"
#include "db/Settings.h"
#include "update/Signature.h"

#include <QFileInfo>
#include <QLockFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace update {

namespace {

bool writeAll(int fd, const QByteArray &data)
{
    const char *at = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        // write may store fewer bytes than asked, so the loop carries on from where it stopped. An
        // interrupted call is retried; 0 or any other error fails.
        const ssize_t n = ::write(fd, at, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        left -= n;
    }
    return true;
}

// The whole file on disk, with `mode`, before anything is renamed onto it.
bool writeSynced(const QString &path, const QByteArray &data, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes the create fail if the name already exists, so leftovers must be removed first.
    // 0600 applies until fchmod sets the final mode.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool ok = writeAll(fd, data) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // close runs even after a failed write, and a failed close also counts as failure.
    return ::close(fd) == 0 && ok;
}

// The renames are durable only once the folder itself is synced.
void syncFolder(const QString &folder)
{
    // A failure to open or sync the folder is ignored; the renames have already been made.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool removeIfPresent(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // A file that is already missing counts as removed.
    return ::unlink(name.constData()) == 0 || errno == ENOENT;
}

} // namespace

UpdateSource SourceFromSettings(const AppSettings &settings)
{
    UpdateSource source;
    source.host = settings.groupServerHost();
    source.port = settings.groupServerPort();
    // The stand-in group server serves the download on its own port.
    source.downloadUrl = QStringLiteral("http://%1:%2%3").arg(source.host).arg(source.port).arg(settings.downloadPath());
    source.publicKey = settings.updatePublicKey();
    return source;
}

TFileVersion RequestVersion(const UpdateSource &source)
{
    grouplogon::Limits limits;
    limits.connectTimeoutMs = source.connectTimeoutMs;
    limits.timeoutMs = source.versionTimeoutMs;
    // The request is a fixed XML body. Exceptions from PostDocument or StringToVersion reach the
    // caller.
    return StringToVersion(
        grouplogon::PostDocument(source.host, source.port, QStringLiteral("<ryn><version /></ryn>"), limits));
}

QString CheckDownload(const QByteArray &file, qint64 expectedLength, const QByteArray &signature,
                      const QString &publicKey)
{
    // -1 means that no total was reported while downloading.
    if (expectedLength < 0)
        return QStringLiteral("the server did not say how long the file is");
    // For example, "1000 of 2048 bytes arrived".
    if (file.size() != expectedLength)
        return QStringLiteral("%1 of %2 bytes arrived").arg(file.size()).arg(expectedLength);
    if (!Verify(file, signature, publicKey))
        return QStringLiteral("the signature does not verify");
    return {};
}

SwapFiles::SwapFiles(const QString &programPath)
    : program(programPath)
{
    // The three names sit in the program's folder and share its stem.
    const QString stem = QFileInfo(programPath).absolutePath() + QLatin1Char('/') + FileNameWithoutExt(programPath);
    sav = stem + QStringLiteral(".sav");
    tmp = stem + QStringLiteral(".tmp");
    lock = stem + QStringLiteral(".lock");
}

Outcome InstallProgram(const RunningProgram &running, const QByteArray &file)
{
    const SwapFiles files(running.path);
    const QByteArray program = QFile::encodeName(files.program);
    const QByteArray sav = QFile::encodeName(files.sav);
    const QByteArray tmp = QFile::encodeName(files.tmp);
    struct stat old{};
    // Only a regular file can be swapped.
    if (::stat(program.constData(), &old) != 0 || !S_ISREG(old.st_mode))
        return Outcome::SwapFailed;
    // Leftovers of an earlier update that stopped half-way.
    if (!removeIfPresent(files.tmp) || !removeIfPresent(files.sav))
        return Outcome::SwapFailed;
    // The new file takes the old file's permission bits, for example 0755.
    if (!writeSynced(files.sav, file, old.st_mode & 07777)) {
        removeIfPresent(files.sav);
        return Outcome::SwapFailed;
    }
    // The written file's own version must be strictly newer than the running one; otherwise it is
    // removed and the update is rejected.
    if (CompareVersion(GetFileVersion(files.sav), running.version) != 1) {
        removeIfPresent(files.sav);
        return Outcome::Rejected;
    }
    // The old file keeps its name until the new one replaces it in one
    // rename: at no moment is there no program.
    if (::link(program.constData(), tmp.constData()) != 0) {
        removeIfPresent(files.sav);
        return Outcome::SwapFailed;
    }
    // rename replaces the program name in one step, while the old contents stay reachable through
    // the .tmp link.
    if (::rename(sav.constData(), program.constData()) != 0) {
        removeIfPresent(files.sav);
        removeIfPresent(files.tmp);
        return Outcome::SwapFailed;
    }
    const QString folder = QFileInfo(files.program).absolutePath();
    syncFolder(folder);
    // The result is Updated only when a start function exists and reports success; the new program
    // gets /restart.
    if (running.start && running.start(files.program, {QStringLiteral("/restart")}))
        return Outcome::Updated;
    ::rename(tmp.constData(), program.constData());
    syncFolder(folder);
    return Outcome::StartFailed;
}

Outcome RunUpdate(const UpdateSource &source, const RunningProgram &running, const Progress &progress)
{
    try {
        // Without a key no download could be verified, so the server is not asked.
        if (source.publicKey.trimmed().isEmpty())
            return Outcome::NoKey;
        if (source.host.isEmpty())
            return Outcome::NoAnswer;
        TFileVersion offered;
        try {
            // Any failure of the version request counts as no answer.
            offered = RequestVersion(source);
        } catch (const std::exception &) {
            return Outcome::NoAnswer;
        }
        if (CompareVersion(offered, running.version) != 1)
            return Outcome::Current;

        const SwapFiles files(running.path);
        QLockFile lock(files.lock);
        lock.setStaleLockTime(0); // stale only when its process is gone, however long an update takes
        // tryLock(0) does not wait, so a lock held by another process gives Busy at once.
        if (!lock.tryLock(0))
            return Outcome::Busy;
        // A copy started together with this one may have updated already.
        if (CompareVersion(GetFileVersion(files.program), running.version) == 1)
            return Outcome::Current;

        if (progress.downloadStarts)
            progress.downloadStarts();
        QByteArray file;
        QByteArray signature;
        qint64 expected = -1;
        try {
            platform::HttpClient client;
            client.setConnectTimeoutMs(source.connectTimeoutMs);
            client.setStallTimeoutMs(source.stallTimeoutMs);
            client.setTimeoutMs(source.downloadTimeoutMs);
            // total is above 0 only when the server sends a length. Otherwise expected stays -1,
            // and CheckDownload refuses the file.
            client.setProgress([&](qint64 received, qint64 total) {
                if (total > 0)
                    expected = total;
                if (progress.transfer)
                    progress.transfer(received, total);
            });
            file = client.get(source.downloadUrl);
            platform::HttpClient signatureClient;
            signatureClient.setConnectTimeoutMs(source.connectTimeoutMs);
            signatureClient.setStallTimeoutMs(source.stallTimeoutMs);
            signatureClient.setTimeoutMs(source.downloadTimeoutMs);
            // The signature sits at the download URL plus .sig and is fetched by a separate client
            // with the same limits.
            signature = signatureClient.get(source.downloadUrl + QStringLiteral(".sig"));
        } catch (const std::exception &) {
            return Outcome::DownloadFailed;
        }
        // Any reason text from CheckDownload means Rejected; the text itself is not kept.
        if (!CheckDownload(file, expected, signature, source.publicKey).isEmpty())
            return Outcome::Rejected;
        return InstallProgram(running, file);
    } catch (...) {
        return Outcome::SwapFailed;
    }
}

} // namespace update

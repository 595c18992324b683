#pragma once

// A stand-in for the group server the program logs on to. Over HTTP:
//
//   POST /   Content-Type: application/x-www-form-urlencoded
//            One form field: the XML document
//              <ryn><login username="U" password="P"></login></ryn>
//            split at its first "=" into name and value, each form-encoded.
//            200 and the group database name (text/plain) for a known user
//            with the right password; 403 for a failed logon; 400 for a body
//            that is not such a document. After five failed logons of one
//            user name in a row, its logons are refused (429, Retry-After)
//            for a while that doubles with each further failure.
//            <ryn><version /></ryn> (sent with or without a trailing "=")
//            gets 200 and the configured version text; without one, the
//            version record of ProgramFile (404 when there is neither).
//   GET  <DownloadPath>   200 and the bytes of ProgramFile; 404 without one.
//   GET  <DownloadPath>.sig   200 and ProgramFile.sig, its detached
//            signature; 404 without one.
//   PUT  <DownloadPath>, <DownloadPath>.sig   with Basic credentials of the
//            [Upload] user: the body is written to a temporary file and
//            renamed into place as ProgramFile (or ProgramFile.sig); 200 when
//            stored, 401 with WWW-Authenticate for missing or wrong
//            credentials, 403 when no upload user is configured, 413 over
//            [Upload] MaxBytes. Other requests with a body over 64 KiB, or of
//            no stated length, get 413 before it is read.
//
// The configuration is taken once, at construction (GroupServerConfig.h).

#include "GroupServerConfig.h"

#include <QString>

#include <functional>
#include <memory>

namespace groupserver {

class GroupServer
{
public:
    // Receives one line per request: client, method, path, status and what
    // was asked (never a password or hash). Called from worker threads.
    using LogFunction = std::function<void(const QString &line)>;

    // `log` defaults to writing to stderr.
    explicit GroupServer(Config config, LogFunction log = {});
    ~GroupServer(); // stops the server
    GroupServer(const GroupServer &) = delete;
    GroupServer &operator=(const GroupServer &) = delete;

    // Listens on host:port (port 0: a free port) and serves on a background
    // thread; returns once connections are accepted. Throws
    // std::runtime_error when the address cannot be bound, which includes a
    // port another server already listens on.
    void start(const QString &host, int port);
    // The port listened on; 0 when not started.
    int port() const;
    // Stops accepting, finishes the requests in progress, and returns.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace groupserver

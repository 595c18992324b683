/*
 * Turns errors reported by Firebird OO API calls into fb::Error exceptions.
 * ThrowingStatus::checkException throws as soon as a call leaves an error in the status, and
 * makeError builds the exception from the status vector: its gds codes, the SQL code and state,
 * and the formatted message text. Status owns one library IStatus together with its throwing
 * wrapper, and disposes of the IStatus when it goes out of scope.
 */
#include "Status.h"

#include "ClientLibrary.h"
#include "Error.h"

#include <ibase.h>

namespace fb {

void ThrowingStatus::checkException(ThrowingStatus *status)
{
    if (status->dirty && (status->getState() & Firebird::IStatus::STATE_ERRORS)) {
        Error error = makeError(*status->m_library, status->status);
        // The error is cleared before the throw, so the same wrapper can serve the next call
        // without raising the old error again.
        status->clearException();
        throw error;
    }
}

Status::Status(const ClientLibrary &library)
    : m_status(library.master()->getStatus())
    , m_wrapper(m_status, library)
{
}

Status::~Status()
{
    m_status->dispose();
}

Error makeError(const ClientLibrary &library, const Firebird::IStatus *status)
{
    const intptr_t *vector = status->getErrors();
    std::vector<intptr_t> gds;
    // The vector is a sequence of (argument kind, value) pairs; strings of the
    // cstring kind take an extra slot for their length.
    for (const intptr_t *p = vector; *p != isc_arg_end;) {
        const intptr_t kind = *p++;
        if (kind == isc_arg_gds)
            gds.push_back(*p);
        if (kind == isc_arg_cstring)
            ++p;
        ++p;
    }

    // Trailing newlines, carriage returns and spaces are trimmed from the formatted text, so the
    // message ends on its last word.
    char buffer[4096];
    library.util()->formatStatus(buffer, sizeof buffer, const_cast<Firebird::IStatus *>(status));
    std::string message(buffer);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    return Error(std::move(gds), library.sqlCode(vector), library.sqlState(vector), message);
}

} // namespace fb

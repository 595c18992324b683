#pragma once

#include <firebird/Interface.h>

namespace fb {

class ClientLibrary;
class Error;

// Status wrapper for the OO API that throws fb::Error as soon as a call
// reports an error, carrying the whole status vector.
class ThrowingStatus : public Firebird::BaseStatusWrapper<ThrowingStatus>
{
public:
    ThrowingStatus(Firebird::IStatus *status, const ClientLibrary &library)
        : BaseStatusWrapper(status)
        , m_library(&library)
    {
    }

    static void checkException(ThrowingStatus *status);

private:
    const ClientLibrary *m_library;
};

// Owns an IStatus of the library and the throwing wrapper around it.
class Status
{
public:
    explicit Status(const ClientLibrary &library);
    ~Status();
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;

    ThrowingStatus &wrapper() { return m_wrapper; }
    ThrowingStatus *operator&() { return &m_wrapper; }

private:
    Firebird::IStatus *m_status;
    ThrowingStatus m_wrapper;
};

// Builds an fb::Error from an error status vector.
Error makeError(const ClientLibrary &library, const Firebird::IStatus *status);

} // namespace fb

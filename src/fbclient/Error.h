#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace fb {

// Native Firebird error codes the program reacts to.
namespace codes {
constexpr intptr_t Deadlock = 335544336;           // isc_deadlock
constexpr intptr_t LockConflict = 335544345;       // isc_lock_conflict
constexpr intptr_t NoDuplicate = 335544349;        // isc_no_dup: duplicate in a unique index
constexpr intptr_t IoError = 335544344;            // isc_io_error: unknown database, unreadable file
constexpr intptr_t UpdateConflict = 335544451;     // isc_update_conflict
constexpr intptr_t LoginRejected = 335544472;      // isc_login
constexpr intptr_t UniqueKeyViolation = 335544665; // isc_unique_key_violation: duplicate primary key
constexpr intptr_t NetworkError = 335544721;       // isc_network_error: nothing listening
constexpr intptr_t ConcurrentTransaction = 335544878; // isc_concurrent_transaction
constexpr intptr_t ReadConflict = 335545096;       // isc_read_conflict
} // namespace codes

// A failure reported by the server or the client library, with the whole
// status vector kept: every GDS code in it, its SQLCODE and the formatted text.
class Error : public std::runtime_error
{
public:
    Error(std::vector<intptr_t> gdsCodes, int sqlCode, std::string sqlState, const std::string &message);

    // The first GDS code of the status vector: what the server calls the error.
    intptr_t errorCode() const { return m_gdsCodes.empty() ? 0 : m_gdsCodes.front(); }
    const std::vector<intptr_t> &gdsCodes() const { return m_gdsCodes; }
    bool hasCode(intptr_t code) const;
    int sqlCode() const { return m_sqlCode; }
    const std::string &sqlState() const { return m_sqlState; }

    // A row lock that could not be taken without waiting, or a row changed by
    // a concurrent transaction.
    bool isLockConflict() const;

private:
    std::vector<intptr_t> m_gdsCodes;
    int m_sqlCode;
    std::string m_sqlState;
};

} // namespace fb

/*
 * Holds a Firebird status vector as an exception. hasCode searches every GDS code, not just the
 * first, and isLockConflict is true when any code is one of the five lock-related codes.
 */
#include "Error.h"

#include <algorithm>

namespace fb {

Error::Error(std::vector<intptr_t> gdsCodes, int sqlCode, std::string sqlState, const std::string &message)
    : std::runtime_error(message)
    , m_gdsCodes(std::move(gdsCodes))
    , m_sqlCode(sqlCode)
    , m_sqlState(std::move(sqlState))
{
}

bool Error::hasCode(intptr_t code) const
{
    return std::find(m_gdsCodes.begin(), m_gdsCodes.end(), code) != m_gdsCodes.end();
}

bool Error::isLockConflict() const
{
    using namespace codes;
    return std::any_of(m_gdsCodes.begin(), m_gdsCodes.end(), [](intptr_t c) {
        return c == Deadlock || c == LockConflict || c == UpdateConflict || c == ConcurrentTransaction
            || c == ReadConflict;
    });
}

} // namespace fb

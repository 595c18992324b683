#pragma once

#include <memory>
#include <string>

namespace Firebird {
class IMaster;
class IUtil;
class IProvider;
}

namespace fb {

// The Firebird client library, loaded at run time so that the program can
// point it at a copy of its own (the data module writes one to a temporary
// folder) and fall back to the system's library otherwise.
class ClientLibrary
{
public:
    static constexpr const char *SystemLibraryName = "libfbclient.so.2";

    // Loads the library from `path`, or the system's library when `path` is
    // empty. Throws std::runtime_error when neither can be loaded.
    static std::shared_ptr<ClientLibrary> load(const std::string &path = {});

    // The library every connection uses unless it is given another one.
    // Loaded from the system on first use unless setDefault() chose one.
    static std::shared_ptr<ClientLibrary> defaultLibrary();
    static void setDefault(std::shared_ptr<ClientLibrary> library);

    ~ClientLibrary();
    ClientLibrary(const ClientLibrary &) = delete;
    ClientLibrary &operator=(const ClientLibrary &) = delete;

    Firebird::IMaster *master() const { return m_master; }
    Firebird::IUtil *util() const { return m_util; }
    Firebird::IProvider *provider() const { return m_provider; }
    const std::string &path() const { return m_path; }

    // SQLCODE of a status vector (the legacy isc_sqlcode of the library).
    int sqlCode(const intptr_t *statusVector) const;
    // SQLSTATE of a status vector, or an empty string.
    std::string sqlState(const intptr_t *statusVector) const;

private:
    ClientLibrary() = default;

    void *m_handle = nullptr;
    std::string m_path;
    Firebird::IMaster *m_master = nullptr;
    Firebird::IUtil *m_util = nullptr;
    Firebird::IProvider *m_provider = nullptr;
    using SqlCodeFn = long (*)(const intptr_t *);
    using SqlStateFn = void (*)(char *, const intptr_t *);
    SqlCodeFn m_sqlCode = nullptr;
    SqlStateFn m_sqlState = nullptr;
};

} // namespace fb

#include "ClientLibrary.h"

#include "Status.h"

#include <firebird/Interface.h>

#include <dlfcn.h>
#include <map>
#include <mutex>
#include <stdexcept>

namespace fb {

namespace {
std::mutex defaultMutex;
// Deliberately never destroyed: the library must not be shut down and
// unloaded while static objects of the process may still use it.
std::shared_ptr<ClientLibrary> &defaultInstance = *new std::shared_ptr<ClientLibrary>;
// One object per loaded library: loading the same file twice gives the same
// handle, and shutting the library down for one owner would end the
// connections of the other.
std::mutex loadedMutex;
std::map<void *, std::weak_ptr<ClientLibrary>> &loaded = *new std::map<void *, std::weak_ptr<ClientLibrary>>;
}

std::shared_ptr<ClientLibrary> ClientLibrary::load(const std::string &path)
{
    std::string errors;
    void *handle = nullptr;
    std::string loadedPath;
    for (const std::string &candidate : {path, std::string(SystemLibraryName)}) {
        if (candidate.empty())
            continue;
        handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            loadedPath = candidate;
            break;
        }
        if (const char *e = dlerror())
            errors += std::string(errors.empty() ? "" : "; ") + e;
    }
    if (!handle)
        throw std::runtime_error("Unable to load the Firebird client library: " + errors);

    std::lock_guard lock(loadedMutex);
    if (auto existing = loaded[handle].lock()) {
        dlclose(handle); // drop the reference this dlopen added
        return existing;
    }

    using MasterFn = Firebird::IMaster *(*)();
    auto getMaster = reinterpret_cast<MasterFn>(dlsym(handle, "fb_get_master_interface"));
    if (!getMaster) {
        dlclose(handle);
        throw std::runtime_error("Not a Firebird client library: " + loadedPath);
    }

    std::shared_ptr<ClientLibrary> library(new ClientLibrary);
    library->m_handle = handle;
    library->m_path = loadedPath;
    library->m_master = getMaster();
    library->m_util = library->m_master->getUtilInterface();
    library->m_provider = library->m_master->getDispatcher();
    library->m_sqlCode = reinterpret_cast<SqlCodeFn>(dlsym(handle, "isc_sqlcode"));
    library->m_sqlState = reinterpret_cast<SqlStateFn>(dlsym(handle, "fb_sqlstate"));
    loaded[handle] = library;
    return library;
}

std::shared_ptr<ClientLibrary> ClientLibrary::defaultLibrary()
{
    std::lock_guard lock(defaultMutex);
    if (!defaultInstance)
        defaultInstance = load();
    return defaultInstance;
}

void ClientLibrary::setDefault(std::shared_ptr<ClientLibrary> library)
{
    std::lock_guard lock(defaultMutex);
    defaultInstance = std::move(library);
}

ClientLibrary::~ClientLibrary()
{
    {
        std::lock_guard lock(loadedMutex);
        loaded.erase(m_handle);
    }
    if (m_provider) {
        // Closes whatever attachments are left and stops the client's own
        // threads, so that the library can be unloaded safely.
        Status status(*this);
        m_provider->shutdown(&status.wrapper(), 0, 0);
        m_provider->release();
    }
    if (m_handle)
        dlclose(m_handle);
}

int ClientLibrary::sqlCode(const intptr_t *statusVector) const
{
    return m_sqlCode ? static_cast<int>(m_sqlCode(statusVector)) : 0;
}

std::string ClientLibrary::sqlState(const intptr_t *statusVector) const
{
    if (!m_sqlState)
        return {};
    char state[6] = {};
    m_sqlState(state, statusVector);
    return std::string(state);
}

} // namespace fb

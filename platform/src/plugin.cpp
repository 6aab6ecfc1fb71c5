/*
 * Holds one dynamically loaded library at a time, from the given folder or else the program's own.
 * A failed open leaves no handle and puts the reason in m_problem.
 */
#include "platform/plugin.h"

#include "platform/paths.h"

#include <dlfcn.h>

namespace platform {

PluginLibrary::~PluginLibrary() { close(); }

bool PluginLibrary::open(const std::string& file_name, const std::string& folder, Unload unload) {
    // The previous library is let go even when the new name is then refused.
    close();
    m_problem.clear();
    if (file_name.empty() || file_name.find('/') != std::string::npos || file_name.find('\\') != std::string::npos ||
        file_name == "." || file_name == "..") {
        m_problem = "not a plug-in file name: \"" + file_name + "\"";
        return false;
    }
    const std::string path = (folder.empty() ? program_folder() : folder) + "/" + file_name;
    // RTLD_NODELETE keeps the code mapped after dlclose, so its addresses stay valid.
    m_handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (unload == Unload::AtExit ? RTLD_NODELETE : 0));
    if (!m_handle) {
        // dlerror clears the message it returns, so it is called once and kept.
        const char* why = ::dlerror();
        m_problem = why ? why : ("cannot load " + path);
        return false;
    }
    return true;
}

void PluginLibrary::close() {
    if (m_handle) ::dlclose(m_handle);
    m_handle = nullptr;
}

void* PluginLibrary::symbol(const char* name) const { return m_handle ? ::dlsym(m_handle, name) : nullptr; }

std::string library_path_of(const void* address) {
    Dl_info info{};
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname) return std::string();
    return info.dli_fname;
}

}  // namespace platform

// Plug-in libraries. Only a library in the program folder is ever loaded, so
// that a file planted elsewhere (the current folder, a library path of the
// environment) cannot stand in for one of ours.
#pragma once

#include <string>

namespace platform {

class PluginLibrary {
public:
    // Whether close() and the destructor unload the library, or it stays
    // until the process ends: a library whose own threads and exit handlers
    // outlive the call into it (a window toolkit) must stay.
    enum class Unload { OnClose, AtExit };

    PluginLibrary() = default;
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;
    ~PluginLibrary();

    // Loads the library file_name (a bare name such as "libzekquillet.so")
    // from folder, by default the program folder. A name with a folder in it
    // is refused. False with problem() set when it cannot be loaded.
    bool open(const std::string& file_name, const std::string& folder = std::string(), Unload unload = Unload::OnClose);
    bool is_open() const { return m_handle != nullptr; }
    void close();
    // The address of an export, or null.
    void* symbol(const char* name) const;
    const std::string& problem() const { return m_problem; }

private:
    void* m_handle = nullptr;
    std::string m_problem;
};

// The full path of the loaded library (or program) whose code or data holds
// address; empty when none does. A plug-in names its own file with it.
std::string library_path_of(const void* address);

}  // namespace platform

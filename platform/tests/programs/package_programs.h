// The programs of the package, as the tests over all of them find them.
#pragma once

#include <sys/stat.h>

#include <dirent.h>

#include <cstdlib>
#include <set>
#include <string>

namespace zek_test {

// The program folder: the build's, or the one the environment names (an
// installation, another build).
inline std::string program_folder() {
    const char* named = std::getenv("ZEK_BIN_DIR");
    return named && *named ? named : ZEK_BIN_DIR;
}

// Every program in the program folder: the executable files whose names have
// no extension (the libraries and data files beside them have one).
inline std::set<std::string> package_programs() {
    std::set<std::string> programs;
    DIR* dir = ::opendir(program_folder().c_str());
    if (!dir) return programs;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string path = program_folder() + "/" + name;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0) continue;
        if (name.find('.') != std::string::npos) continue;
        programs.insert(name);
    }
    ::closedir(dir);
    return programs;
}

}  // namespace zek_test

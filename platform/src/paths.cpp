/*
 * Works out folders from /proc/self/exe and the environment, without creating them or checking
 * that they exist.
 */
#include "platform/paths.h"

#include <cstdlib>
#include <limits.h>
#include <unistd.h>

namespace platform {

std::string program_folder() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the length n.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string exe(buf, static_cast<std::size_t>(n));
    auto slash = exe.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return exe.substr(0, slash);
}

std::string config_folder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (xdg && *xdg) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/Halvorco";
}

std::string config_file_path(const std::string& name) {
    // A name with either kind of slash counts as a path already and is returned unchanged.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) return name;
    return config_folder() + "/" + name;
}

}  // namespace platform

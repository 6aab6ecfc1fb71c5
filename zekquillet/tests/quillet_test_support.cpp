/*
 * Prepares what a plug-in test needs from the process: environment variables, profile files and
 * one Qt application. Both functions change state of the whole process, so a later use_settings
 * call replaces the folder of an earlier one.
 */
#include "zekquillet/tests/quillet_test_support.h"

#include "platform/profile.h"

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace quillet_test {

void use_settings(const std::string& device, int erase_time, int programming_time) {
    namespace fs = std::filesystem;
    static int serial = 0;
    const fs::path folder =
        fs::temp_directory_path() / ("quillet_test_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    // A folder left by an earlier process with the same id would bring old settings along.
    fs::remove_all(folder);
    fs::create_directories(folder);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    platform::write_profile_string("Ports", "COM1", device, "serial.ini");
    if (erase_time >= 0)
        platform::write_profile_string("SX-Quillet", "EraseTime", std::to_string(erase_time), "zekw.ini");
    if (programming_time >= 0)
        platform::write_profile_string("SX-Quillet", "ProgrammingTime", std::to_string(programming_time), "zekw.ini");
}

void ensure_application() {
    if (QCoreApplication::instance()) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to argc and argv, so they must outlive this call.
    static int argc = 1;
    static char name[] = "zekquillet_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

}  // namespace quillet_test

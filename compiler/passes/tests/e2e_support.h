// Shared by the end-to-end tests: C programs that zekw compiles, gpasm
// assembles and gpsim runs, with every expected value computed here on the
// host.
//
// Every program ends in an endless loop at the label kStop; a run stops there
// and reads RAM.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/ide/tests/pic_harness.h"

extern char** environ;

namespace e2e {

// The label of the endless loop that ends every test program.
inline constexpr const char* kStop = "e2e_done";

// The end of a main function: the endless loop at kStop.
inline std::string stop_loop() {
    return std::string(" asm: ") + kStop + "\n asm goto " + kStop + "\n";
}

// "0x%02x" of the low byte: gpasm reads bare numbers as hexadecimal, so every
// number in the test programs carries its radix.
inline std::string hex8(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02x", value & 0xFFu);
    return text;
}

// The messages of a failed compile_and_run, for a failure report.
inline std::string why(const zek_test::RunResult& r) {
    return r.error + (r.compiler_messages.empty() ? "" : "\nzekw:\n" + r.compiler_messages);
}

// A chip of the catalogue with the 14-bit PIC core.
inline bool is_fourteen_bit(const CDeviceInfo& device) {
    return device.family == FAMILY_PIC && !is_pic16c5x_device(&device) && !is_pic12c5xx_device(&device);
}

// The chips gpasm knows, as its -p names ("16f84").
inline std::set<std::string> gpasm_processors() {
    std::set<std::string> out;
    FILE* pipe = ::popen("gpasm -l 2>/dev/null", "r");
    if (!pipe) return out;
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    ::pclose(pipe);
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        if (word.size() > 1 && word[0] == 'p') out.insert(word.substr(1));
    return out;
}

// A compile by zekw alone, in a folder of its own.
struct Compile {
    int exit_code = -1;
    std::string err;       // the error file, "\r" removed
    std::string asm_path;  // the output, when written
    // The output assembled, when zekw ended with exit code 0 and gpasm is
    // installed (a refused output has failed the test already).
    zek_test::Assembly assembly;
    std::shared_ptr<zek_test::RunFolder> folder;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes the source to test.c in a new folder and runs
//   zekw -P<chip> <switches...> -otest.asm test.c
// there (settings kept in the folder), at most 60 seconds. An output of a
// compile that ends with exit code 0 is assembled once, and gpasm must take it.
inline Compile compile_only(const std::string& chip, const std::string& source,
                            const std::vector<std::string>& switches = {}) {
    Compile c;
    c.folder = std::make_shared<zek_test::RunFolder>();
    const std::string dir = c.folder->path();
    {
        std::ofstream out(dir + "/test.c", std::ios::binary);
        out << source;
    }
    const std::string zekw = std::string(ZEK_BIN_DIR) + "/zekw";
    std::vector<std::string> args = {"timeout", "-s", "KILL", "60", zekw, "-P" + chip};
    args.insert(args.end(), switches.begin(), switches.end());
    args.insert(args.end(), {"-otest.asm", "test.c"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings = {"XDG_CONFIG_HOME=" + dir};
    for (char** e = environ; e && *e; ++e)
        if (std::string_view(*e).substr(0, 16) != "XDG_CONFIG_HOME=") env_strings.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "timeout", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return c;
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) c.exit_code = WEXITSTATUS(status);
    c.err = slurp(dir + "/test.err");
    std::erase(c.err, '\r');
    std::ifstream probe(dir + "/test.asm");
    if (probe) c.asm_path = dir + "/test.asm";
    if (c.exit_code == 0 && !c.asm_path.empty() && zek_test::tool_available("gpasm"))
        c.assembly = zek_test::assemble_zekw_output(chip, c.asm_path);
    return c;
}

}  // namespace e2e

// Shared by the end-to-end tests: C programs that zekw compiles, gpasm
// assembles and gpsim runs, with every expected value computed here on the
// host.
//
// Every program ends in an endless loop at the label kStop; a run stops there
// and reads RAM.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "testsupport/pic_harness.h"
#include "platform/process.h"

namespace e2e {

// The label of the endless loop that ends every test program.
inline constexpr const char* kStop = "e2e_done";

// The end of a main function: the endless loop at kStop.
inline std::string stop_loop() { return std::string(" asm: ") + kStop + "\n asm goto " + kStop + "\n"; }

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

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The chips gpasm knows, as its -p names ("16f84").
inline std::set<std::string> gpasm_processors() {
    std::set<std::string> out;
    zek_test::RunFolder folder;
    platform::ProcessOptions options;
    options.output_file = folder.path() + "/processors.txt";
    platform::run_process({"gpasm", "-l"}, options, std::string());
    std::string text = slurp(options.output_file);
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        if (word.size() > 1 && word[0] == 'p') out.insert(word.substr(1));
    return out;
}

// The chips gpsim simulates, as its processor types without the "pic"
// ("16f84", as gpasm names them).
inline std::set<std::string> gpsim_processors() {
    std::set<std::string> out;
    zek_test::RunFolder folder;
    platform::ProcessOptions options;
    options.output_file = folder.path() + "/processors.txt";
    options.timeout_ms = 20000;
    const std::string commands = folder.path() + "/list.stc";
    std::ofstream(commands, std::ios::binary) << "processor list\nquit\n";
    platform::run_process({"gpsim", "-i", "-c", commands}, options, std::string());
    std::istringstream in(slurp(options.output_file));
    std::string word;
    while (in >> word)
        if (word.size() > 3 && word.compare(0, 3, "pic") == 0) out.insert(word.substr(3));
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

// Writes the source to test.c in a new folder and runs
//   zekw -P<chip> <switches...> -otest.asm test.c
// there (settings kept in the folder: XDG_CONFIG_HOME is the folder, so
// zekw.ini is <folder>/Halvorco/zekw.ini), at most 60 seconds; prepare, when
// given, is called with the folder before zekw runs. An output of a compile
// that ends with exit code 0 is assembled once, and gpasm must take it; not
// with assemble false (an SX chip's output, which gpasm takes only in its
// own spelling).
inline Compile compile_only(const std::string& chip, const std::string& source,
                            const std::vector<std::string>& switches = {},
                            const std::function<void(const std::string& folder)>& prepare = {}, bool assemble = true) {
    Compile c;
    c.folder = std::make_shared<zek_test::RunFolder>();
    const std::string dir = c.folder->path();
    {
        std::ofstream out(dir + "/test.c", std::ios::binary);
        out << source;
    }
    if (prepare) prepare(dir);
    std::vector<std::string> argv = {std::string(ZEK_BIN_DIR) + "/zekw", "-P" + chip};
    argv.insert(argv.end(), switches.begin(), switches.end());
    argv.insert(argv.end(), {"-otest.asm", "test.c"});
    platform::ProcessOptions options;
    options.folder = dir;
    options.output_file = "/dev/null";
    options.timeout_ms = 60000;
    options.environment = {{"XDG_CONFIG_HOME", dir}};
    const platform::ProcessResult run = platform::run_process(argv, options, std::string());
    if (run.outcome == platform::ProcessResult::Outcome::NotStarted) return c;
    if (run.outcome == platform::ProcessResult::Outcome::Exited) c.exit_code = run.exit_code;
    c.err = slurp(dir + "/test.err");
    std::erase(c.err, '\r');
    std::ifstream probe(dir + "/test.asm");
    if (probe) c.asm_path = dir + "/test.asm";
    if (assemble && c.exit_code == 0 && !c.asm_path.empty() && zek_test::tool_available("gpasm"))
        c.assembly = zek_test::assemble_zekw_output(chip, c.asm_path);
    return c;
}

}  // namespace e2e

// The velmo program as Tessarin starts it: `velmo prog.hex` against the
// simulated chip, judged by its exit code and by what the chip was left with.
#include "velmo/engine/config_word.h"
#include "velmo/engine/settings.h"
#include "velmo/engine/startup.h"

#include "platform/file.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/simulated_pic.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct ProcessRun {
    int exit_code = -1;
    std::string output;
};

class VelmoProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = platform::make_temporary_folder("velmo_program");
        ASSERT_FALSE(dir.empty());
        chip_file = dir + "/chip.txt";
        setenv("ZEK_REGISTRY_USER", (dir + "/user.txt").c_str(), 1);
        setenv("ZEK_REGISTRY_MACHINE", (dir + "/machine.txt").c_str(), 1);
        setenv("VELMO_SIMULATED_CHIP", chip_file.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ZEK_REGISTRY_USER");
        unsetenv("ZEK_REGISTRY_MACHINE");
        unsetenv("VELMO_SIMULATED_CHIP");
        platform::remove_folder_tree(dir);
    }
    // Runs a command line (split as a shell would, never handed to one) in
    // the folder, standard output and error together, ended after a minute.
    ProcessRun run(const std::string& command, bool toolkit_platform = true) {
        ProcessRun r;
        const std::optional<std::vector<std::string>> words = platform::split_command_line(command);
        if (!words) return r;
        platform::ProcessOptions options;
        options.folder = dir;
        options.output_file = dir + "/run-output.txt";
        options.timeout_ms = 60000;
        // No display (an empty variable names none): the run must answer for itself.
        options.environment = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
        // Nor a toolkit platform of its own: no window can be opened at all.
        if (!toolkit_platform) options.environment.push_back({"QT_QPA_PLATFORM", ""});
        const platform::ProcessResult result = platform::run_process(*words, options, std::string());
        platform::read_whole_file(options.output_file, r.output);
        if (result.outcome == platform::ProcessResult::Outcome::Exited) r.exit_code = result.exit_code;
        return r;
    }
    ProcessRun velmo(const std::string& args, bool toolkit_platform = true) {
        return run("'" ZEK_BIN_DIR "/velmo' " + args, toolkit_platform);
    }
    void write_chip(const platform::SimulatedPic& pic) {
        ASSERT_TRUE(platform::write_whole_file(chip_file, pic.save()));
    }
    platform::SimulatedPic read_chip() {
        platform::SimulatedPic pic;
        std::string text;
        EXPECT_TRUE(platform::read_whole_file(chip_file, text));
        EXPECT_TRUE(pic.load(text));
        return pic;
    }
    // Puts a text of one's own after "dword:" of a value in the settings file,
    // as a hand or another program may have written it.
    void set_raw_setting(const std::string& name, const std::string& text) {
        std::string whole;
        ASSERT_TRUE(platform::read_whole_file(dir + "/user.txt", whole));
        const std::string line = "\"" + name + "\"=dword:";
        const std::size_t at = whole.find(line);
        ASSERT_NE(at, std::string::npos) << name;
        const std::size_t end = whole.find('\n', at);
        whole.replace(at, end - at, line + text);
        ASSERT_TRUE(platform::write_whole_file(dir + "/user.txt", whole));
    }
    void write_settings(void (*change)(velmo::Settings&)) {
        velmo::Settings s;
        s.Verify = true;
        change(s);
        ASSERT_TRUE(velmo::write_ini_values(s));
    }
    std::string dir, chip_file;
};

bool tools_present() {
    return !platform::find_program("gpasm", {}).empty() && !platform::find_program("srec_cat", {}).empty();
}

TEST_F(VelmoProgramTest, BundledExampleIsProgrammedAndVerified) {
    if (!tools_present()) GTEST_SKIP() << "gpasm or srec_cat missing";
    std::string source;
    ASSERT_TRUE(platform::read_whole_file(ZEK_SOURCE_DIR "/examples/buttons.c", source));
    ASSERT_TRUE(platform::write_whole_file(dir + "/buttons.c", source));
    ASSERT_EQ(run("'" ZEK_BIN_DIR "/zekw' -PPIC16F84 -obuttons.asm buttons.c").exit_code, 0);
    // The configuration word comes with the assembly: the compiler writes the
    // one the program needs (XT for its 4 MHz, no watchdog: 0x3FF1).
    std::string assembly;
    ASSERT_TRUE(platform::read_whole_file(dir + "/buttons.asm", assembly));
    ASSERT_NE(assembly.find("\t__CONFIG _XT_OSC & _WDT_OFF & _PWRTE_ON & _CP_OFF\r\n"), std::string::npos);
    const ProcessRun assembled = run("gpasm -a inhx8m -p p16f84 buttons.asm");
    ASSERT_EQ(assembled.exit_code, 0) << assembled.output;
    std::string hex;
    ASSERT_TRUE(platform::read_whole_file(dir + "/buttons.hex", hex));
    ASSERT_EQ(hex.find('\r'), std::string::npos) << "gpasm ends its lines with LF";
    ASSERT_NE(hex.find(":02400E00"), std::string::npos) << "the example carries a configuration word";
    ASSERT_EQ(run("srec_cat buttons.hex -intel -fill 0xFF 0 0x4010 -byte-swap 2 -o image.bin -binary").exit_code, 0);
    std::string image;
    ASSERT_TRUE(platform::read_whole_file(dir + "/image.bin", image));
    ASSERT_EQ(image.size(), 0x4010u);
    auto word_at = [&](std::size_t byte) {
        return static_cast<std::uint16_t>(
            ((static_cast<unsigned char>(image[byte]) << 8) | static_cast<unsigned char>(image[byte + 1])) & 0x3FFF);
    };

    std::string crlf, lower;
    for (char c : hex) {
        if (c == '\n') crlf += '\r';
        crlf += c;
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    struct Case {
        const char* name;
        std::string text;
        bool ignore_fuse;
    };
    const Case cases[] = {
        {"lf", hex, false}, {"crlf", crlf, false}, {"lower", lower, false}, {"ignore fuse", hex, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::remove_file(chip_file);
        if (c.ignore_fuse) {
            write_settings([](velmo::Settings& s) {
                s.IgnoreHEXFuse = true;
                s.configWord = 0x3FF9;
            });
        } else {
            write_settings([](velmo::Settings&) {});
        }
        ASSERT_TRUE(platform::write_whole_file(dir + "/prog.hex", c.text));
        const ProcessRun r = velmo("prog.hex");
        EXPECT_EQ(r.exit_code, 0) << r.output;
        auto pic = read_chip();
        EXPECT_EQ(pic.record().erases, 1);
        for (std::size_t k = 0; k < 0x2000; ++k) ASSERT_EQ(pic.program()[k], word_at(2 * k)) << "word " << k;
        EXPECT_EQ(pic.config_word(), c.ignore_fuse ? 0x3FF9 : word_at(0x400E));
    }
}

TEST_F(VelmoProgramTest, ExitCodes) {
    const std::string good = ":06000000052883018A308F\n:02400E00F13F80\n:00000001FF\n";
    struct Case {
        const char* name;
        std::string args;
        void (*chip)(platform::SimulatedPic&);
        void (*settings)(velmo::Settings&);
        int exit_code;
        const char* message;
    };
    auto none = [](platform::SimulatedPic&) {};
    auto plain = [](velmo::Settings&) {};
    const Case cases[] = {
        {"verified run", "prog.hex", none, plain, 0, "Program has been sent correctly."},
        // Nobody can pick another file: the run ends at once, never waiting on a dialog.
        {"missing file", "other.hex", none, plain, 255, "ERROR: cannot open file. \"other.hex\" does not exist."},
        {"bad HEX", "bad.hex", none, plain, 255, "checksum"},
        {"no cable", "prog.hex", [](platform::SimulatedPic& p) { p.faults.no_power = true; }, plain, 255,
         "Cable is not connected or the board has no power."},
        {"logger", "prog.hex", [](platform::SimulatedPic& p) { p.faults.data_logger = true; }, plain, 255,
         "Failed - Brasket is connected!"},
        {"logger in debug mode", "-d prog.hex", [](platform::SimulatedPic& p) { p.faults.data_logger = true; }, plain,
         255, "Brasket is connected. Send anyway?"},
        {"failed word", "prog.hex", [](platform::SimulatedPic& p) { p.faults.stuck_address = 1; }, plain, 255,
         "Programming failed"},
        {"verify mismatch", "prog.hex", [](platform::SimulatedPic& p) { p.faults.fading_address = 0; }, plain, 255,
         "The program has NOT been sent correctly."},
        // A command line velmo cannot read starts nothing: exit code 1.
        {"lpt abc", "-lpt abc prog.hex", none, plain, 1, "hexadecimal: 'abc' is not a number"},
        {"unknown option", "-bogus prog.hex", none, plain, 1, "velmo: unknown switch \"-bogus\"\nusage: velmo"},
        // -lpt names a port: 0 (no port) is none, and a run without one never starts.
        {"no port", "-lpt 0 prog.hex", none, plain, 1, "-lpt takes the port address, a number from 1 to 65534"},
        {"no port as -0", "-lpt -0 prog.hex", none, plain, 1, "'-0' is out of range"},
        // An option with a value is not turned off: -!cfg 1 would program 1 (code protection on).
        {"-!cfg", "-!cfg 1 prog.hex", none, plain, 1, "-!cfg: -cfg cannot be turned off"},
        // A -cfg word wider than the chip's (12 bits on a 12-bit chip) is refused, naming it.
        {"-cfg of 14 bits for a 12-bit chip", "-cfg 0x3FFF -dev 12C509 prog.hex", none, plain, 1,
         "velmo: -cfg 0x3FFF: the configuration word of the [12C509] has 12 bits, a number from 0 to 4095 (0xFFF)"},
        {"-!lpt", "-!lpt 888 prog.hex", none, plain, 1, "-!lpt: -lpt cannot be turned off"},
        {"-!dev", "-!dev 16F84 prog.hex", none, plain, 1, "-!dev: -dev cannot be turned off"},
        // -dev takes a device's name, never the file's.
        {"-dev without its device", "-dev prog.hex", none, plain, 1,
         "the option -dev needs the name of a device (-dev 16F877), and 'prog.hex' is none"},
        {"-dev before an option", "-dev -d prog.hex", none, plain, 1,
         "the option -dev needs the name of a device (-dev 16F877), and '-d' is none"},
        // A -cfg word that the HEX file's own replaces is told.
        {"-cfg and the HEX file's word", "-cfg 0x3FFF prog.hex", none, plain, 0,
         "The HEX file's configuration word 0x3FF1 (line 2) was programmed, not the 0x3FFF of -cfg"},
        // The program's chip: taken while none is chosen, with its memory size.
        {"the program's chip", "-dev 16F877 prog.hex", none, plain, 0, "3 out of 8192 words used"},
        {"another chip chosen", "-dev PIC16F877 prog.hex", none, [](velmo::Settings& s) { s.PICtype = "[16F84]"; }, 255,
         "The program is for the [16F877], but velmo is set to the [16F84]: nothing has been sent."},
    };
    ASSERT_TRUE(platform::write_whole_file(dir + "/prog.hex", good));
    ASSERT_TRUE(platform::write_whole_file(dir + "/bad.hex", ":06000000052883018A3080\n:00000001FF\n"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SimulatedPic pic;
        c.chip(pic);
        write_chip(pic);
        write_settings(c.settings);
        const ProcessRun r = velmo(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        if (c.exit_code != 0 && std::string(c.name) != "failed word" && std::string(c.name) != "verify mismatch") {
            EXPECT_EQ(read_chip().record().erases, 0);
        }
    }
}

// Every number velmo takes, on its command line and in its settings file, in
// one table: at the limits of its field it is taken; one past, huge,
// negative, a value that would wrap into the field, or no number at all is
// refused with exit code 1 before the chip is touched, and the message names
// the option or the setting and its range.
TEST_F(VelmoProgramTest, EveryNumberIsTakenWithinItsFieldOnlyAndRefusedWholeOtherwise) {
    // A program without a configuration word: the run writes the setting's.
    ASSERT_TRUE(platform::write_whole_file(dir + "/prog.hex", ":06000000052883018A308F\n:00000001FF\n"));
    struct Case {
        const char* args;
        const char* setting;  // a value of the settings file, as its text stands there
        const char* text;
        int exit_code;
        const char* message;
        int config_word;  // the chip's after a verified run; -1: not looked at
        bool no_power;    // a dead board: a number taken ends the run at the cable test
    };
    const char* const cfg_range = "takes the configuration word, a number from 0 to 16383 (0x3FFF), decimal or 0x";
    const char* const lpt_range = "takes the port address, a number from 1 to 65534 (0xFFFE), decimal or 0x";
    const char* const spin_range = "takes the delay value, a number from 0 to 1000000 (0xF4240), decimal or 0x";
    const char* const cs_range = "takes the configuration set, a number from 0 to 2147483647 (0x7FFFFFFF)";
    const char* const sent = "Program has been sent correctly.";
    const char* const no_cable = "Cable is not connected or the board has no power.";
    const std::string hundred_digits = std::string(96, '0') + "3ff1";
    const Case cases[] = {
        // -cfg: the configuration word.
        {"-cfg 0x3FFF prog.hex", nullptr, nullptr, 0, sent, 0x3FFF, false},
        {"-cfg 16383 prog.hex", nullptr, nullptr, 0, sent, 0x3FFF, false},
        {"-cfg 0X3ff1 prog.hex", nullptr, nullptr, 0, sent, 0x3FF1, false},
        {"-cfg 0 prog.hex", nullptr, nullptr, 0, sent, 0, false},
        {"-cfg 16384 prog.hex", nullptr, nullptr, 1, cfg_range, -1, false},
        {"-cfg 0x4000 prog.hex", nullptr, nullptr, 1, "'0x4000' is out of range", -1, false},
        {"-cfg 0x12345 prog.hex", nullptr, nullptr, 1, cfg_range, -1, false},
        {"-cfg 99999 prog.hex", nullptr, nullptr, 1, "-cfg takes the configuration word", -1, false},
        {"-cfg -1 prog.hex", nullptr, nullptr, 1, cfg_range, -1, false},
        {"-cfg 18446744073709551617 prog.hex", nullptr, nullptr, 1, cfg_range, -1, false},
        {"-cfg zz prog.hex", nullptr, nullptr, 1, "hexadecimal: 'zz' is not a number", -1, false},
        {"-cfg 1e3 prog.hex", nullptr, nullptr, 1, "'1e3' is not a number", -1, false},
        {"prog.hex -cfg", nullptr, nullptr, 1, "hexadecimal: the number is missing", -1, false},
        // Odd forms: a number is the whole next word, in one of its two forms.
        {"-cfg=0x10 prog.hex", nullptr, nullptr, 1, "unknown switch \"-cfg=0x10\"", -1, false},
        {"-cfg 0x prog.hex", nullptr, nullptr, 1, "hexadecimal: '0x' is not a number", -1, false},
        {"-cfg 0X3FF1 prog.hex", nullptr, nullptr, 0, sent, 0x3FF1, false},
        {"-cfg ' 12' prog.hex", nullptr, nullptr, 1, "hexadecimal: ' 12' is not a number", -1, false},
        {"-cfg '12 ' prog.hex", nullptr, nullptr, 1, "hexadecimal: '12 ' is not a number", -1, false},
        {"-cfg +12 prog.hex", nullptr, nullptr, 1, "hexadecimal: '+12' is not a number", -1, false},
        {"-cfg 1.9 prog.hex", nullptr, nullptr, 0, sent, 1, false},
        {"-cfg 16383.99 prog.hex", nullptr, nullptr, 0, sent, 0x3FFF, false},
        {"-cfg 16384.0 prog.hex", nullptr, nullptr, 1, "'16384.0' is out of range", -1, false},
        {"-cfg .5 prog.hex", nullptr, nullptr, 1, "'.5' is not a number", -1, false},
        {"-cfg 1.2.3 prog.hex", nullptr, nullptr, 1, "'1.2.3' is not a number", -1, false},
        {"-cfg 0x1.8 prog.hex", nullptr, nullptr, 1, "'0x1.8' is not a number", -1, false},
        {"-cfg 0x-1 prog.hex", nullptr, nullptr, 1, "'0x-1' is not a number", -1, false},
        {"-cfg - prog.hex", nullptr, nullptr, 1, "'-' is not a number", -1, false},
        {"-cfg '' prog.hex", nullptr, nullptr, 1, "'' is not a number", -1, false},
        {"-cfg 0x0000000000000000000000000003FF1 prog.hex", nullptr, nullptr, 0, sent, 0x3FF1, false},
        {"-cfg 0x10000000000003FF1 prog.hex", nullptr, nullptr, 1, cfg_range, -1, false},
        {"-cfg -lpt 888 prog.hex", nullptr, nullptr, 1, "-cfg takes the configuration word", -1, false},
        // The last of an option given twice holds; a refused one refuses the whole line.
        {"-cfg 0x3FF1 -cfg 0x3FF2 prog.hex", nullptr, nullptr, 0, sent, 0x3FF2, false},
        {"-cfg 0x3FF1 -cfg 0x12345 prog.hex", nullptr, nullptr, 1, "'0x12345' is out of range", -1, false},
        {"-cfg 0x12345 -cfg 0x3FF1 prog.hex", nullptr, nullptr, 1, "'0x12345' is out of range", -1, false},
        {"prog.hex -lpt", nullptr, nullptr, 1, "-lpt takes the port address", -1, false},
        {"prog.hex -spin", nullptr, nullptr, 1, "-spin takes the delay value", -1, false},
        {"prog.hex -cs", nullptr, nullptr, 1, "-cs takes the configuration set", -1, false},
        {"prog.hex -dev", nullptr, nullptr, 1, "the option -dev needs the name of a device", -1, false},
        // -lpt: the port address (0 is no port: the run refuses it).
        {"-lpt 0x378 prog.hex", nullptr, nullptr, 0, sent, -1, false},
        {"-lpt 1 prog.hex", nullptr, nullptr, 255, no_cable, -1, true},
        {"-lpt 888 prog.hex", nullptr, nullptr, 0, sent, -1, false},
        {"-lpt 0 prog.hex", nullptr, nullptr, 1, lpt_range, -1, false},
        {"-lpt -0 prog.hex", nullptr, nullptr, 1, lpt_range, -1, false},
        {"-lpt 65534 prog.hex", nullptr, nullptr, 255, no_cable, -1, true},
        {"-lpt 0xFFFF prog.hex", nullptr, nullptr, 1, lpt_range, -1, false},
        {"-lpt 65536 prog.hex", nullptr, nullptr, 1, lpt_range, -1, false},
        {"-lpt 0x10378 prog.hex", nullptr, nullptr, 1, lpt_range, -1, false},
        {"-lpt 4294968184 prog.hex", nullptr, nullptr, 1, lpt_range, -1, false},
        {"-lpt -888 prog.hex", nullptr, nullptr, 1, lpt_range, -1, false},
        {"-lpt -1 prog.hex", nullptr, nullptr, 1, lpt_range, -1, false},
        {"-lpt 0xfffe0 prog.hex", nullptr, nullptr, 1, lpt_range, -1, false},
        // -spin: the delay value.
        {"-spin 0 prog.hex", nullptr, nullptr, 0, sent, -1, false},
        {"-spin 1000000 prog.hex", nullptr, nullptr, 255, no_cable, -1, true},
        {"-spin 1000001 prog.hex", nullptr, nullptr, 1, spin_range, -1, false},
        {"-spin 0x7fffffff prog.hex", nullptr, nullptr, 1, spin_range, -1, false},
        {"-spin -3 prog.hex", nullptr, nullptr, 1, spin_range, -1, false},
        {"-spin 4294967297 prog.hex", nullptr, nullptr, 1, spin_range, -1, false},
        // -cs: the configuration set (one that is not there is all defaults).
        {"-cs 0 prog.hex", nullptr, nullptr, 0, sent, -1, false},
        {"-cs 2147483647 prog.hex", nullptr, nullptr, 0, sent, -1, false},
        {"-cs 2147483648 prog.hex", nullptr, nullptr, 1, cs_range, -1, false},
        {"-cs 4294967296 prog.hex", nullptr, nullptr, 1, cs_range, -1, false},
        {"-cs -1 prog.hex", nullptr, nullptr, 1, cs_range, -1, false},
        {"-cs x prog.hex", nullptr, nullptr, 1, "'x' is not a number", -1, false},
        // The settings file (its numbers are hexadecimal, "dword:").
        {"prog.hex", "maxPICmemory", "00002000", 0, "3 out of 8192 words used", -1, false},
        {"prog.hex", "maxPICmemory", "00000001", 255, "ERROR: Program is larger than [default] program memory space",
         -1, false},
        {"prog.hex", "maxPICmemory", "00000000", 1, "Value out of range for 'maxPICmemory' (0; 1 to 8192 (0x2000))", -1,
         false},
        {"prog.hex", "maxPICmemory", "00002001", 1, "Value out of range for 'maxPICmemory' (8193;", -1, false},
        {"prog.hex", "maxPICmemory", "ffffffff", 1, "Value out of range for 'maxPICmemory' (4294967295;", -1, false},
        {"prog.hex", "maxPICmemory", "100000400", 1,
         "Invalid number for 'maxPICmemory' (dword:100000400; a number is 1 to 8 hexadecimal digits)", -1, false},
        {"prog.hex", "maxPICmemory", "-1", 1, "Invalid number for 'maxPICmemory' (dword:-1;", -1, false},
        {"prog.hex", "spinVal", "00000000", 0, sent, -1, false},
        {"prog.hex", "spinVal", "000f4240", 255, no_cable, -1, true},
        {"prog.hex", "spinVal", "000f4241", 1, "Value out of range for 'spinVal' (1000001; 0 to 1000000 (0xF4240))", -1,
         false},
        {"prog.hex", "spinVal", "7fffffff", 1, "Value out of range for 'spinVal' (2147483647;", -1, false},
        {"prog.hex", "spinVal", "ffffffff", 1, "Value out of range for 'spinVal' (4294967295;", -1, false},
        {"prog.hex", "configWord", "00003fff", 0, sent, 0x3FFF, false},
        {"prog.hex", "configWord", "00004000", 1, "Value out of range for 'configWord' (16384; 0 to 16383 (0x3FFF))",
         -1, false},
        {"prog.hex", "configWord", "00012345", 1, "Value out of range for 'configWord' (74565;", -1, false},
        {"prog.hex", "portVal", "0000fffe", 255, no_cable, -1, true},
        {"prog.hex", "portVal", "0000ffff", 1, "Value out of range for 'portVal' (65535; 0 to 65534 (0xFFFE))", -1,
         false},
        {"prog.hex", "portVal", "00010378", 1, "Value out of range for 'portVal' (66424;", -1, false},
        {"prog.hex", "cfg", "00000003", 0, sent, -1, false},
        {"prog.hex", "cfg", "00000004", 1, "Value out of range for 'cfg' (4; 0 to 3 (0x3))", -1, false},
        {"prog.hex", "Verify", "ffffffff", 0, sent, -1, false},
        {"prog.hex", "Verify", "1ffffffff", 1, "Invalid number for 'Verify' (dword:1ffffffff;", -1, false},
        {"prog.hex", "Verify", "", 1, "Invalid number for 'Verify' (dword:;", -1, false},
        {"prog.hex", "configWord", hundred_digits.c_str(), 1, "Invalid number for 'configWord' (dword:0000", -1, false},
        {"prog.hex", "configWord", "3ff1x", 1, "Invalid number for 'configWord' (dword:3ff1x;", -1, false},
        {"prog.hex", "configWord", "0x3ff1", 1, "Invalid number for 'configWord' (dword:0x3ff1;", -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.args) + (c.setting ? std::string(" ") + c.setting + "=" + c.text : ""));
        platform::SimulatedPic pic;
        pic.faults.no_power = c.no_power;
        pic.program()[0] = 0x0123;
        write_chip(pic);
        std::string before;
        ASSERT_TRUE(platform::read_whole_file(chip_file, before));
        write_settings([](velmo::Settings&) {});
        if (c.setting) set_raw_setting(c.setting, c.text);
        const ProcessRun r = velmo(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        if (c.exit_code == 1 && c.setting) {
            // Where a setting is refused, the message says where it stands.
            EXPECT_NE(r.output.find("in the settings file " + dir +
                                    "/user.txt, key "
                                    "[Software\\Halvorco\\VELMO\\Configuration]: nothing has been sent"),
                      std::string::npos)
                << r.output;
        }
        if (c.exit_code != 0) {
            std::string after;
            ASSERT_TRUE(platform::read_whole_file(chip_file, after));
            EXPECT_EQ(after, before) << "the chip is untouched";
        } else if (c.config_word >= 0) {
            EXPECT_EQ(read_chip().config_word(), c.config_word);
        }
    }
    // The set that -cs names is checked as the first one is: its refusal
    // names its key and is told as a fault of the settings, not of the
    // command line's form.
    write_chip(platform::SimulatedPic());
    std::string before;
    ASSERT_TRUE(platform::read_whole_file(chip_file, before));
    write_settings([](velmo::Settings&) {});
    write_settings([](velmo::Settings& s) { s.configSet = 3; });
    std::string whole;
    ASSERT_TRUE(platform::read_whole_file(dir + "/user.txt", whole));
    const std::size_t memory = whole.find("\"maxPICmemory\"=dword:00000400", whole.find("\\Configuration3]"));
    ASSERT_NE(memory, std::string::npos) << whole;
    whole.replace(memory + 21, 8, "00000000");
    ASSERT_TRUE(platform::write_whole_file(dir + "/user.txt", whole));
    const ProcessRun r = velmo("-cs 3 prog.hex");
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("Value out of range for 'maxPICmemory' (0; 1 to 8192 (0x2000)) in the settings file " +
                            dir + "/user.txt, key [Software\\Halvorco\\VELMO\\Configuration3]: nothing has been sent"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("usage:"), std::string::npos) << r.output;
    std::string after;
    ASSERT_TRUE(platform::read_whole_file(chip_file, after));
    EXPECT_EQ(after, before) << "the chip is untouched";

    // The settings file as an editor of another system leaves it: its
    // values are read as written, never passed over for the defaults.
    struct Form {
        const char* name;
        std::string (*change)(std::string);
    };
    const Form forms[] = {
        {"CR LF line ends",
         [](std::string t) {
             std::string out;
             for (char c : t) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return out;
         }},
        {"a UTF-8 byte order mark", [](std::string t) { return "\xEF\xBB\xBF" + t; }},
        {"blanks around the lines and the equals sign",
         [](std::string t) {
             std::string out, line;
             std::istringstream in(t);
             while (std::getline(in, line)) {
                 const std::size_t eq = line.find("\"=");
                 if (eq != std::string::npos) line.replace(eq, 2, "\" = ");
                 out += line.empty() ? "\n" : "  " + line + " \t\n";
             }
             return out;
         }},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        write_chip(platform::SimulatedPic());
        ::unlink((dir + "/user.txt").c_str());
        write_settings([](velmo::Settings& s) { s.configWord = 0x3FF1; });
        ASSERT_TRUE(platform::read_whole_file(dir + "/user.txt", whole));
        ASSERT_TRUE(platform::write_whole_file(dir + "/user.txt", form.change(whole)));
        const ProcessRun run = velmo("prog.hex");
        EXPECT_EQ(run.exit_code, 0) << run.output;
        EXPECT_EQ(read_chip().config_word(), 0x3FF1) << run.output;
    }
}

// An INHX8M data record (type 00) with its checksum.
std::string hex_record(unsigned address, const std::vector<unsigned>& bytes) {
    char text[16];
    std::snprintf(text, sizeof text, ":%02X%04X00", static_cast<unsigned>(bytes.size()), address);
    std::string line = text;
    unsigned sum = static_cast<unsigned>(bytes.size()) + (address >> 8) + (address & 0xFF);
    for (unsigned b : bytes) {
        std::snprintf(text, sizeof text, "%02X", b);
        line += text;
        sum += b;
    }
    std::snprintf(text, sizeof text, "%02X\n", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + text;
}

// A HEX file's records of every kind against chips that have the memory and
// chips that lack it: program memory is written where the chip has it and
// refused beyond; the configuration word is written; what the programming
// sequence has no step for (the ID locations, the rest of the configuration
// area, the data EEPROM, an address no chip has) is passed over and named in
// the report with where it lies; half a word is refused before the chip is
// touched. Nothing passed over is reported as sent without being named.
TEST_F(VelmoProgramTest, HexRecordsOfEveryKindAreWrittenOrNamedOrRefused) {
    const std::string program = hex_record(0x0000, {0x83, 0x01, 0x8A, 0x30});  // 0x0183, 0x308A
    const std::string end = ":00000001FF\n";
    const char* const only = "; velmo programs program memory and the configuration word only.";
    struct Case {
        const char* name;
        std::string records;
        const char* device;
        int exit_code;
        std::string message;  // "" : the report names nothing as not programmed
        int config_word;      // -1: the setting's
    };
    const std::string eeprom = hex_record(0x4200, {0x12, 0x00});
    const Case cases[] = {
        {"program memory", program, "16F84", 0, "", -1},
        {"the last word of 1K", program + hex_record(0x07FE, {0x55, 0x00}), "16F84", 0, "", -1},
        {"beyond 1K", program + hex_record(0x0800, {0x55, 0x00}), "16F84", 255,
         "ERROR: Program is larger than [16F84] program memory space. It needs 1025 words; the [16F84] has 1024.", -1},
        {"beyond 1K on an 8K chip", program + hex_record(0x0800, {0x55, 0x00}), "16F877", 0, "", -1},
        {"configuration word", program + hex_record(0x400E, {0xF1, 0x3F}), "16F84", 0, "", 0x3FF1},
        {"ID locations", program + hex_record(0x4000, {1, 0, 2, 0, 3, 0, 4, 0}), "16F84", 0,
         std::string("Not programmed: the HEX holds ID location bytes at 0x4000-0x4007") + only, -1},
        {"ID locations with the configuration word",
         program + hex_record(0x4000, {1, 0, 2, 0, 3, 0, 4, 0, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F, 0xF2, 0x3F}),
         "16F877", 0,
         std::string("Not programmed: the HEX holds ID location bytes at 0x4000-0x4007 and configuration-area bytes "
                     "beside the configuration word at 0x4008-0x400D") +
             only,
         0x3FF2},
        {"data EEPROM", program + eeprom, "16F84", 0,
         std::string("Not programmed: the HEX holds data EEPROM bytes at 0x4200-0x4201") + only, -1},
        {"data EEPROM of a chip without", program + eeprom, "16C71", 0,
         std::string("Not programmed: the HEX holds data EEPROM bytes at 0x4200-0x4201 (the PIC16C71 has no data "
                     "EEPROM)") +
             only,
         -1},
        {"an address no chip has", program + hex_record(0xFFFE, {0x34, 0x12}), "16F877", 0,
         std::string("Not programmed: the HEX holds bytes at 0xFFFE-0xFFFF, an address no chip has") + only, -1},
        {"every kind",
         hex_record(0x4000, {1, 0}) + program + eeprom + hex_record(0x4202, {7, 0}) + hex_record(0x4300, {8, 0}) +
             hex_record(0x5000, {9, 0}),
         "16F84", 0,
         std::string("Not programmed: the HEX holds ID location bytes at 0x4000-0x4001, data EEPROM bytes at "
                     "0x4200-0x4203, 0x4300-0x4301 and bytes at 0x5000-0x5001, an address no chip has") +
             only,
         -1},
        {"across the end of program memory", hex_record(0x3FFE, {0x55, 0x00, 1, 0}) + program, "16F877", 0,
         std::string("Not programmed: the HEX holds ID location bytes at 0x4000-0x4001") + only, -1},
        {"across the start of data EEPROM", program + hex_record(0x41FE, {1, 0, 2, 0}), "16F877", 0,
         std::string("Not programmed: the HEX holds configuration-area bytes beside the configuration word at "
                     "0x41FE-0x41FF and data EEPROM bytes at 0x4200-0x4201") +
             only,
         -1},
        {"a configuration record of 2 words", program + hex_record(0x400E, {0xF1, 0x3F, 0xFF, 0x3F}), "16F84", 0,
         std::string("Not programmed: the HEX holds configuration-area bytes beside the configuration word at "
                     "0x4010-0x4011") +
             only,
         0x3FF1},
        {"a word given twice alike", program + hex_record(0x0000, {0x83, 0x01}), "16F84", 0, "2 out of 1024 words used",
         -1},
        {"lowercase digits", ":0400000083018a30be\n", "16F84", 0, "", -1},
        {"half a word", program + hex_record(0x0010, {0x01, 0x02, 0x03}), "16F84", 255,
         "HEX file line 2: a record of 3 data bytes ends in half a word", -1},
        {"half a word of data EEPROM", program + hex_record(0x4200, {0x12}), "16C71", 255,
         "HEX file line 2: a record of 1 data bytes ends in half a word", -1},
        // The chip's own words: 12 bits on a 12-bit chip, whose configuration
        // word is at word 0xFFF; there a 14-bit chip has a program word.
        {"a word of 13 bits on a 12-bit chip", hex_record(0, {0x05, 0x10}), "12C509", 255,
         "HEX file line 1: the word at 0x0000-0x0001 is 0x1005, more bits than the 12 of a [12C509] word (0x0FFF at "
         "most): nothing has been sent",
         -1},
        {"a configuration word of 14 bits on a 12-bit chip",
         hex_record(0, {0x05, 0x0A}) + hex_record(0x1FFE, {0xFF, 0x3F}), "12C508", 255,
         "HEX file line 2: the configuration word is 0x3FFF, more bits than the 12 of a [12C508] configuration word",
         -1},
        {"word 0xFFF on a 14-bit chip", program + hex_record(0x1FFE, {0xFF, 0x3F}), "16F84", 255,
         "ERROR: Program is larger than [16F84] program memory space. It needs 4096 words", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SimulatedPic pic;
        pic.program()[0] = 0x0123;
        write_chip(pic);
        std::string before;
        ASSERT_TRUE(platform::read_whole_file(chip_file, before));
        write_settings([](velmo::Settings& s) { s.configWord = 0x3FF5; });
        ASSERT_TRUE(platform::write_whole_file(dir + "/prog.hex", c.records + end));
        const ProcessRun r = velmo(std::string("-dev ") + c.device + " prog.hex");
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        if (c.exit_code != 0) {
            EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
            EXPECT_EQ(r.output.find("sent correctly"), std::string::npos) << r.output;
            std::string after;
            ASSERT_TRUE(platform::read_whole_file(chip_file, after));
            EXPECT_EQ(after, before) << "the chip is untouched";
            continue;
        }
        EXPECT_NE(r.output.find("Program has been sent correctly."), std::string::npos) << r.output;
        if (c.message.empty()) {
            EXPECT_EQ(r.output.find("Not programmed"), std::string::npos) << r.output;
        } else {
            EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        }
        auto chip = read_chip();
        EXPECT_EQ(chip.program()[0], 0x0183);
        EXPECT_EQ(chip.program()[1], 0x308A);
        EXPECT_EQ(chip.config_word(), c.config_word < 0 ? 0x3FF5 : c.config_word);
        EXPECT_EQ(chip.config()[0], platform::SimulatedPic::ERASED) << "no ID location is written";
    }
}

// The configuration dialog's OK is one save now; a settings file left by a
// save of one value at a time that was killed midway (the first n values of
// the group) still runs velmo: a missing value is its default.
TEST_F(VelmoProgramTest, SettingsCutAfterAnyOfTheirValuesStillRun) {
    const std::string good = ":06000000052883018A308F\r\n:02400E00F13F80\r\n:00000001FF\r\n";
    ASSERT_TRUE(platform::write_whole_file(dir + "/prog.hex", good));
    write_settings([](velmo::Settings&) {});
    std::string whole;
    ASSERT_TRUE(platform::read_whole_file(dir + "/user.txt", whole));
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < whole.size();) {
        const std::size_t end = whole.find('\n', at);
        lines.push_back(whole.substr(at, end - at));
        at = end == std::string::npos ? whole.size() : end + 1;
    }
    const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("\\Configuration]") != std::string::npos;
    });
    ASSERT_NE(header, lines.end());
    const std::size_t first = static_cast<std::size_t>(header - lines.begin()) + 1;
    for (std::size_t kept = 0; kept < 18; ++kept) {
        SCOPED_TRACE(kept);
        std::string cut;
        for (std::size_t i = 0; i < first + kept && i < lines.size(); ++i) cut += lines[i] + "\n";
        ASSERT_TRUE(platform::write_whole_file(dir + "/user.txt", cut));
        write_chip(platform::SimulatedPic());
        const ProcessRun r = velmo("prog.hex");
        EXPECT_EQ(r.output.find("Failed to get data"), std::string::npos) << r.output;
        EXPECT_EQ(r.exit_code, 0) << r.output;
    }
}

// A file that cannot be programmed as it is must leave the chip exactly as it
// was: not erased, not written, its configuration word untouched.
TEST_F(VelmoProgramTest, RefusedFileLeavesTheChipUnchanged) {
    const std::string good = ":06000000052883018A308F\r\n:02400E00F13F80\r\n:00000001FF\r\n";
    std::string damaged = good;
    damaged[12] = '\x01';
    struct Case {
        const char* name;
        std::string text;
        void (*settings)(velmo::Settings&);
        const char* reason;
    };
    auto plain = [](velmo::Settings&) {};
    const Case cases[] = {
        {"damaged", damaged, plain, "HEX file line 1: the byte 0x01 is not a hexadecimal digit"},
        {"empty", "", plain, "ERROR: the file is empty"},
        {"truncated", good.substr(0, 34), plain, "HEX file line 2: the record is truncated"},
        {"bad checksum", ":06000000052883018A3080\r\n:00000001FF\r\n", plain, "HEX file line 1: bad checksum 80"},
        // A file named as a HEX file is read as one only, never sent as raw bytes.
        {"three blank lines", "\r\n\r\n\r\n", plain, "HEX file has no end record"},
        {"first line without a colon", "06000000052883018A308F\r\n:00000001FF\r\n", plain,
         "HEX file line 1: Record does not begin with ':'"},
        {"a text", "This is not a program.\n", plain, "HEX file line 1: Record does not begin with ':'"},
        // Data that would be dropped, or mixed into the wrong word, with the run reported done.
        {"no end record after data", ":06000000052883018A308F\r\n", plain, "HEX file has no end record"},
        {"a record after the end record", ":00000001FF\r\n:06000000052883018A308F\r\n", plain,
         "HEX file line 2: there is more after the end record, which would not be programmed"},
        {"a record at an odd address", ":020001003412B7\r\n:00000001FF\r\n", plain,
         "HEX file line 1: a record at the odd byte address 0x0001 starts in the middle of a word"},
        {"a word given twice unalike", ":06000000052883018A308F\r\n:020002000000FC\r\n:00000001FF\r\n", plain,
         "HEX file line 2: the bytes at 0x0002-0x0003 were given other values on line 1"},
        {"the configuration word given twice unalike", ":02400E00F13F80\r\n:02400E00F23F7F\r\n:00000001FF\r\n", plain,
         "HEX file line 2: the bytes at 0x400E-0x400F were given other values on line 1"},
        {"an extended address record", ":020000040000FA\r\n:06000000052883018A308F\r\n:00000001FF\r\n", plain,
         "HEX file line 1: Record type is not '00' or '01' - make sure INHX8M format is selected"},
        // Words and names that do not fit the chip: cut or guessed, they would
        // be another program passed off as sent.
        {"a word of 15 bits", hex_record(0x0000, {0x05, 0x70}) + ":00000001FF\n", plain,
         "HEX file line 1: the word at 0x0000-0x0001 is 0x7005, more bits than the 14 of a [default] word (0x3FFF at "
         "most): nothing has been sent"},
        {"a word of bit 14 alone", hex_record(0x0002, {0x00, 0x40}) + ":00000001FF\n", plain,
         "HEX file line 1: the word at 0x0002-0x0003 is 0x4000, more bits than the 14"},
        {"a configuration word of 15 bits", good.substr(0, 25) + hex_record(0x400E, {0xF1, 0x7F}) + ":00000001FF\n",
         plain,
         "HEX file line 2: the configuration word is 0x7FF1, more bits than the 14 of a [default] configuration "
         "word (0x3FFF at most): nothing has been sent"},
        {"a configuration word of 15 bits, ignored", hex_record(0x400E, {0xF1, 0x7F}) + ":00000001FF\n",
         [](velmo::Settings& s) { s.IgnoreHEXFuse = true; }, "HEX file line 1: the configuration word is 0x7FF1"},
        {"an end record with data", good.substr(0, 25) + ":02001001AA3B08\r\n", plain,
         "HEX file line 2: the end record holds 2 data bytes, which an end record never holds"},
        {"a device of no chip", good, [](velmo::Settings& s) { s.PICtype = "XYZ"; },
         "velmo is set to the device 'XYZ', which is not in velmo's device list (velmo_pic_config.ini): nothing has "
         "been sent"},
        {"the list's information section as the device", good, [](velmo::Settings& s) { s.PICtype = "info"; },
         "velmo is set to the device 'info', which is not in velmo's device list"},
        {"the list's information header as the device", good, [](velmo::Settings& s) { s.PICtype = "[info]"; },
         "velmo is set to the device '[info]', which is not in velmo's device list"},
        {"the default section's name as the device", good, [](velmo::Settings& s) { s.PICtype = "default"; },
         "velmo is set to the device 'default', which is not in velmo's device list"},
        {"a configuration word of the settings wider than the chip's", hex_record(0, {0x05, 0x0A}) + ":00000001FF\n",
         [](velmo::Settings& s) {
             s.PICtype = "[12C509]";
             s.configWord = 0x3FF3;
         },
         "ERROR: the configuration word is 0x3FF3, more bits than the 12 of a [12C509] configuration word (0x0FFF at "
         "most): nothing has been sent"},
        {"a megabyte of records",
         [] {
             std::string big;
             while (big.size() < 1000000) big += ":06000000052883018A308F\r\n";
             return big + ":00000001FF\r\n";
         }(),
         plain, "ERROR: File is bigger than MAX_DATA (99999 bytes)"},
    };
    platform::SimulatedPic pic;
    pic.program()[0] = 0x0123;
    pic.program()[5] = 0x2ABC;
    write_chip(pic);
    std::string before;
    ASSERT_TRUE(platform::read_whole_file(chip_file, before));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_settings(c.settings);
        for (const char* name : {"prog.hex", "PROG.Hex"}) {
            ASSERT_TRUE(platform::write_whole_file(dir + "/" + name, c.text));
            const ProcessRun r = velmo(name);
            EXPECT_EQ(r.exit_code, 255) << name << ": " << r.output;
            EXPECT_NE(r.output.find(c.reason), std::string::npos) << name << ": " << r.output;
            std::string after;
            ASSERT_TRUE(platform::read_whole_file(chip_file, after));
            EXPECT_EQ(after, before) << name;
        }
    }
}

// What a file of another name or a HEX file of an end record alone still does.
TEST_F(VelmoProgramTest, RawFilesAndAnEmptyHexFileKeepWorking) {
    write_settings([](velmo::Settings&) {});
    ASSERT_TRUE(platform::write_whole_file(dir + "/prog.obj", std::string("\x01\x83\x30\x00", 4)));
    const ProcessRun raw = velmo("prog.obj");
    EXPECT_EQ(raw.exit_code, 0) << raw.output;
    auto pic = read_chip();
    EXPECT_EQ(pic.program()[0], 0x2805) << "a raw file's jump over the gap";
    EXPECT_EQ(pic.program()[4], 0x0183);
    EXPECT_EQ(pic.program()[5], 0x3000);

    // A raw word wider than the chip's is refused with the chip untouched;
    // on a 12-bit chip the prefix is its own core's jump and blank words.
    const std::pair<const char*, const char*> wide_words[] = {
        {"wide.obj",
         "ERROR: the raw file's word at byte 0x0002 is 0x7005, more bits than the 14 of a [default] word (0x3FFF at "
         "most): nothing has been sent"},
        {"-dev 12C509 wide.obj",
         "the raw file's word at byte 0x0002 is 0x7005, more bits than the 12 of a [12C509] word (0x0FFF at most)"},
        {"-dev 12C509 wide_for_twelve.obj",
         "the raw file's word at byte 0x0002 is 0x1005, more bits than the 12 of a [12C509] word (0x0FFF at most)"},
    };
    ASSERT_TRUE(platform::write_whole_file(dir + "/wide.obj", std::string("\x01\x83\x70\x05", 4)));
    ASSERT_TRUE(platform::write_whole_file(dir + "/wide_for_twelve.obj", std::string("\x0C\x55\x10\x05", 4)));
    std::string before;
    ASSERT_TRUE(platform::read_whole_file(chip_file, before));
    for (const auto& [args, message] : wide_words) {
        SCOPED_TRACE(args);
        const ProcessRun wide = velmo(args);
        EXPECT_EQ(wide.exit_code, 255) << wide.output;
        EXPECT_NE(wide.output.find(message), std::string::npos) << wide.output;
        std::string after;
        ASSERT_TRUE(platform::read_whole_file(chip_file, after));
        EXPECT_EQ(after, before) << "the chip is untouched";
    }
    ASSERT_TRUE(platform::write_whole_file(dir + "/twelve.obj", std::string("\x0C\x55\x00\x05", 4)));
    write_settings([](velmo::Settings& s) { s.configWord = 0x0FEA; });
    const ProcessRun twelve = velmo("-dev 12C509 twelve.obj");
    EXPECT_EQ(twelve.exit_code, 0) << twelve.output;
    pic = read_chip();
    EXPECT_EQ(pic.program()[0], 0x0A05) << "the 12-bit core's goto 5";
    EXPECT_EQ(pic.program()[1], 0x0FFF);
    EXPECT_EQ(pic.program()[4], 0x0C55);
    EXPECT_EQ(pic.program()[5], 0x0005);
    EXPECT_EQ(pic.config_word(), 0x0FEA);
    write_settings([](velmo::Settings&) {});

    platform::SimulatedPic programmed;
    programmed.program()[0] = 0x0123;
    write_chip(programmed);
    ASSERT_TRUE(platform::write_whole_file(dir + "/end.hex", ":00000001FF\r\n"));
    const ProcessRun end_only = velmo("end.hex");
    EXPECT_EQ(end_only.exit_code, 0) << end_only.output;
    pic = read_chip();
    EXPECT_EQ(pic.record().erases, 1) << "the chip is erased and holds no program";
    EXPECT_EQ(pic.program()[0], platform::SimulatedPic::ERASED);
}

// A run that a program starts reads the chip back whatever the Verify
// setting says, and fails with the reason when the chip did not take the
// program.
TEST_F(VelmoProgramTest, UnattendedRunsAlwaysVerify) {
    const std::string good = ":06000000052883018A308F\n:02400E00F13F80\n:00000001FF\n";
    ASSERT_TRUE(platform::write_whole_file(dir + "/prog.hex", good));
    struct Case {
        const char* name;
        void (*chip)(platform::SimulatedPic&);
        int exit_code;
        const char* message;
    };
    const Case cases[] = {
        {"good chip", [](platform::SimulatedPic&) {}, 0, "Program has been sent correctly."},
        {"stuck word", [](platform::SimulatedPic& p) { p.faults.stuck_address = 1; }, 255, "Programming failed"},
        {"word lost afterwards", [](platform::SimulatedPic& p) { p.faults.fading_address = 0; }, 255,
         "The program has NOT been sent correctly."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::SimulatedPic pic;
        c.chip(pic);
        write_chip(pic);
        write_settings([](velmo::Settings& s) { s.Verify = false; });
        const ProcessRun r = velmo("prog.hex");
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    }
}

// Whatever needs a window says that it needs a display, and ends with 1.
TEST_F(VelmoProgramTest, WithoutADisplayWindowsAreRefused) {
    const std::string good = ":06000000052883018A308F\n:00000001FF\n";
    ASSERT_TRUE(platform::write_whole_file(dir + "/prog.hex", good));
    platform::SimulatedPic untouched;
    write_chip(untouched);
    std::string before;
    ASSERT_TRUE(platform::read_whole_file(chip_file, before));
    struct Case {
        const char* args;
        bool version1;
        const char* message;
    };
    const Case cases[] = {
        {"", false, "velmo: the main window needs a display"},
        // An option velmo does not know starts nothing, and is told with the command line's form.
        {"-bogus", false, "velmo: unknown switch \"-bogus\"\nusage: velmo [-lpt address]"},
        {"-config", false, "velmo: the configuration dialog needs a display"},
        {"prog.hex -config", false, "velmo: the configuration dialog needs a display"},
        {"prog.hex", true, "needs a display (DISPLAY and WAYLAND_DISPLAY are not set): nothing has been sent."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        if (c.version1) {
            write_settings([](velmo::Settings& s) { s.Version1 = true; });
        } else {
            write_settings([](velmo::Settings&) {});
        }
        const ProcessRun r = velmo(c.args, false);
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        std::string after;
        ASSERT_TRUE(platform::read_whole_file(chip_file, after));
        EXPECT_EQ(after, before);
    }
}

TEST_F(VelmoProgramTest, StartFailuresOfThePortAndTheRegistry) {
    ASSERT_TRUE(platform::write_whole_file(dir + "/prog.hex", ":00000001FF\n"));
    // Without the simulated chip the port layer looks for a real port.
    unsetenv("VELMO_SIMULATED_CHIP");
    ProcessRun no_port = velmo("-lpt 4660 prog.hex");
    EXPECT_EQ(no_port.exit_code, 255);
    EXPECT_NE(no_port.output.find("port 0x1234"), std::string::npos) << no_port.output;
    setenv("VELMO_SIMULATED_CHIP", chip_file.c_str(), 1);

    write_settings([](velmo::Settings&) {});
    platform::RegistryKey key;
    ASSERT_TRUE(key.open(platform::RegistryRoot::CurrentUser, "Software\\Halvorco\\VELMO\\Configuration"));
    ASSERT_TRUE(key.set_string("portVal", "888"));
    const ProcessRun wrong_type = velmo("prog.hex");
    EXPECT_EQ(wrong_type.exit_code, 1);
    EXPECT_NE(wrong_type.output.find("Invalid data type for 'portVal'"), std::string::npos) << wrong_type.output;
    EXPECT_FALSE(platform::file_exists(chip_file)) << "no programming after a failed start";
}

// A simulated chip whose file cannot be written (its folder does not exist)
// is refused as the port: nothing is reported as sent.
TEST_F(VelmoProgramTest, SimulatedChipInAMissingFolderIsRefused) {
    ASSERT_TRUE(platform::write_whole_file(dir + "/prog.hex", ":00000001FF\n"));
    write_settings([](velmo::Settings&) {});
    const std::string missing = dir + "/no such folder/chip.txt";
    setenv("VELMO_SIMULATED_CHIP", missing.c_str(), 1);
    const ProcessRun r = velmo("prog.hex");
    EXPECT_EQ(r.exit_code, 255) << r.output;
    EXPECT_NE(r.output.find("unwritable chip file"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("sent correctly"), std::string::npos) << r.output;
    EXPECT_FALSE(platform::folder_exists(dir + "/no such folder"));
}

// The words of an INHX8M file's data records, by word address.
std::map<unsigned, unsigned> hex_words(const std::string& text) {
    std::map<unsigned, unsigned> words;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.size() < 11 || line[0] != ':' || line.compare(7, 2, "00") != 0) continue;
        const unsigned count = static_cast<unsigned>(std::stoul(line.substr(1, 2), nullptr, 16));
        const unsigned address = static_cast<unsigned>(std::stoul(line.substr(3, 4), nullptr, 16));
        for (unsigned j = 0; j + 1 < count; j += 2) {
            const auto byte = [&](unsigned k) {
                return static_cast<unsigned>(std::stoul(line.substr(9 + 2 * k, 2), nullptr, 16));
            };
            words[(address + j) / 2] = byte(j + 1) << 8 | byte(j);
        }
    }
    return words;
}

// The 12-bit road from the command line: zekw, the assembler adapter and
// velmo with the chip the program was compiled for. The PIC12C509's HEX
// file holds its configuration word at word 0xFFF, where the chip has it:
// velmo programs the program's words and that configuration word, and the
// program fits the chip's 1024 words. The PIC16C57 takes a parallel
// programming sequence and is not in velmo's device list: its program is
// refused by name with the chip untouched.
TEST_F(VelmoProgramTest, TheTwelveBitRoadFromTheCompilerReachesTheChip) {
    if (!tools_present()) GTEST_SKIP() << "gpasm or srec_cat missing";
    ASSERT_TRUE(platform::write_whole_file(dir + "/count.c",
                                           "char count;\nvoid main(void)\n{\n    for (count = 0; count < 10; "
                                           "count++)\n        ;\n    while (1)\n        ;\n}\n"));
    for (const std::string chip : {"12C509", "16C57"}) {
        SCOPED_TRACE(chip);
        const ProcessRun compiled = run("'" ZEK_BIN_DIR "/zekw' -PPIC" + chip + " -ocount.asm count.c");
        ASSERT_EQ(compiled.exit_code, 0) << compiled.output;
        const ProcessRun assembled = run("'" ZEK_BIN_DIR "/mpasmwin' /p" + chip + " /q count.asm");
        ASSERT_EQ(assembled.exit_code, 0) << assembled.output;
        std::string hex;
        ASSERT_TRUE(platform::read_whole_file(dir + "/count.HEX", hex));
        const std::map<unsigned, unsigned> words = hex_words(hex);
        ASSERT_EQ(words.count(0xFFF), 1u) << "the configuration word at the chip's own address\n" << hex;
        platform::SimulatedPic pic;
        pic.program()[0] = 0x0123;
        write_chip(pic);
        std::string before;
        ASSERT_TRUE(platform::read_whole_file(chip_file, before));
        write_settings([](velmo::Settings&) {});
        const ProcessRun r = velmo("-dev " + chip + " count.HEX");
        if (chip == "16C57") {
            EXPECT_EQ(r.exit_code, 255) << r.output;
            EXPECT_NE(r.output.find("The program is for the [16C57], which is not in velmo's device list"),
                      std::string::npos)
                << r.output;
            std::string after;
            ASSERT_TRUE(platform::read_whole_file(chip_file, after));
            EXPECT_EQ(after, before) << "the chip is untouched";
            continue;
        }
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_NE(r.output.find("Program has been sent correctly."), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(std::to_string(words.size() - 1) + " out of 1024 words used"), std::string::npos)
            << r.output;
        platform::SimulatedPic programmed = read_chip();
        for (const auto& [address, word] : words) {
            if (address == 0xFFF) continue;
            EXPECT_EQ(programmed.program()[address], word) << "word " << address;
        }
        EXPECT_EQ(programmed.config_word(), words.at(0xFFF));
        EXPECT_EQ(programmed.program()[0xFFF], platform::SimulatedPic::ERASED) << "no program word at 0xFFF";
    }
}

// Every chip velmo lists takes its configuration word from where its HEX
// file holds it: gpasm puts the word of __CONFIG at the chip's own address
// (word 0x2007 on the 14-bit chips, 0xFFF on the 12-bit ones), and velmo
// programs that word and the program's word into the chip.
TEST_F(VelmoProgramTest, EveryListedChipTakesItsConfigurationWordFromItsOwnAddress) {
    if (!tools_present()) GTEST_SKIP() << "gpasm or srec_cat missing";
    ASSERT_TRUE(platform::write_whole_file(dir + "/conf.asm", "\t__CONFIG 0x0FEA\n\tmovlw 0x55\n\tend\n"));
    // The listed chips gpasm does not know, by a variant it knows with the
    // same core and configuration word (the data EEPROM variants; the
    // PIC16C556 between the PIC16C554 and PIC16C558).
    const std::map<std::string, std::string> stand_ins = {{"12C518", "p12ce518"},
                                                          {"12C519", "p12ce519"},
                                                          {"12C673", "p12ce673"},
                                                          {"12C674", "p12ce674"},
                                                          {"16C556", "p16c558"}};
    std::vector<std::string> twelve_bit, unknown_to_gpasm;
    for (const std::string& device : velmo::device_names(velmo::builtin_device_list())) {
        if (device == "[default]") continue;
        SCOPED_TRACE(device);
        const std::string name = device.substr(1, device.size() - 2);
        std::string processor = "p" + name;
        for (char& c : processor) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (stand_ins.count(name)) processor = stand_ins.at(name);
        ::unlink((dir + "/conf.hex").c_str());
        if (run("gpasm -a inhx8m -p " + processor + " conf.asm").exit_code != 0) {
            unknown_to_gpasm.push_back(name);
            continue;
        }
        std::string hex;
        ASSERT_TRUE(platform::read_whole_file(dir + "/conf.hex", hex));
        const std::map<unsigned, unsigned> words = hex_words(hex);
        ASSERT_EQ(words.size(), 2u) << hex;
        const unsigned config_address = std::prev(words.end())->first;
        if (config_address == 0xFFF) twelve_bit.push_back(name);
        platform::SimulatedPic pic;
        pic.program()[0] = 0x0123;
        write_chip(pic);
        write_settings([](velmo::Settings&) {});
        const ProcessRun r = velmo("-dev " + name + " conf.hex");
        EXPECT_EQ(r.exit_code, 0) << r.output;
        EXPECT_NE(r.output.find("1 out of"), std::string::npos) << r.output;
        platform::SimulatedPic programmed = read_chip();
        EXPECT_EQ(programmed.program()[0], words.at(0));
        EXPECT_EQ(programmed.config_word(), 0x0FEA);
    }
    EXPECT_EQ(twelve_bit, (std::vector<std::string>{"12C508", "12C509", "12C518", "12C519"}))
        << "gpasm's 12-bit chips of the list";
    std::string unknown;
    for (const std::string& name : unknown_to_gpasm) unknown += " " + name;
    EXPECT_TRUE(unknown_to_gpasm.empty()) << "chips gpasm does not know:" << unknown;
}

}  // namespace

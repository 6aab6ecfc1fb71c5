// The velmo program as Tessarin starts it: `velmo prog.hex` against the
// simulated chip, judged by its exit code and by what the chip was left with.
#include "velmo/engine/settings.h"
#include "velmo/engine/startup.h"

#include "platform/file.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/simulated_pic.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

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
        {"lpt abc", "-lpt abc prog.hex", none, plain, 1, "-lpt needs a decimal number, not 'abc'"},
        {"unknown option", "-bogus prog.hex", none, plain, 1, "velmo: unknown switch \"-bogus\"\nusage: velmo"},
        {"no port", "-lpt 0 prog.hex", none, plain, 255, "Port address is in the wrong format"},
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
    EXPECT_EQ(wrong_type.exit_code, 255);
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

}  // namespace

// Assembling and programming with fake tools and fake plug-ins in a program
// folder of the test's own: the command lines the tools get, a hanging
// assembler stopped at its time limit, and an SX chip assembled inside and
// handed to a plug-in.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/ide/assemble/assemble.h"
#include "compiler/support/diagnostics.h"
#include "platform/file.h"
#include "platform/plugin.h"
#include "platform/profile.h"
#include "platform/ui.h"
#include "test_support.h"

namespace {

// One message box the commands raised, kept by the handler that SetUp installs so that a test can
// compare its words and caption.
struct Box {
    std::string text, caption;
};

// Stands in for both places where text ends up: the reporter that CAsmCommands is given and the
// output window that the reporting writes to. Both append to one list, so a test can check the
// order of events across the two, and the word in front of an event tells which call made it.
class Recorder : public CAssembleReporter, public COutputSink {
public:
    std::vector<std::string> events;
    std::optional<SXprgImage> image;

    void show_listing(const std::string& path) override { events.push_back("listing " + path); }
    void show_error_file(const std::string& path) override { events.push_back("errors " + path); }
    void report_line(const std::string& text) override { events.push_back("line " + text); }
    void request_program() override { events.push_back("program"); }
    void image_ready(const SXprgImage& i) override { image = i; }
    // The prefix "report " keeps a line that came through the output sink apart from a "line "
    // that came through report_line; the test of a faulty SX program relies on that.
    void append_report_line(const std::string& line) override { events.push_back("report " + line); }
};

// An SX program as the code generator writes it.
const char* const SCN =
    "\tdevice TURBO\r\n"
    "\tid 'ZEK'\r\n"
    "_x equ 8\r\n"
    "\treset start\r\n"
    "start\r\n"
    "\tmov w,#5\r\n"
    "\tmov _x,w\r\n"
    "loop\r\n"
    "\tdecsz _x\r\n"
    "\tjmp loop\r\n"
    "\tsleep\r\n";

// Gives each test a program folder for tools and plug-ins (bin), a folder for sources (work), and
// recorders in place of the Output window and the message boxes. The fakes leave traces in files:
// the arguments in asm.args or prog.args beside the scripts, the plug-in's image in image.bin.
class AssembleTest : public zek_test::ReporterFixture {
protected:
    void SetUp() override {
        zek_test::ReporterFixture::SetUp();
        // No box opens during a test: the handler stores it and answers OK at once, so a command
        // that asks something goes on as if the user had pressed OK.
        platform::set_message_box_handler([this](const std::string& text, const std::string& caption,
                                                 platform::MessageIcon, platform::MessageButtons) {
            boxes.push_back({text, caption});
            return platform::ANSWER_OK;
        });
        // The development environment's reporting: reports go to the Output window.
        report_state().command_line_mode = 0;
        // The global reporting state now points into this fixture object, so TearDown has to clear
        // the pointer before the object goes.
        report_state().output_window = &recorder;
        // The current device is global and the SX tests change it; the old one is kept here for
        // TearDown to put back.
        old_device = device_state().current_device;
        bin = dir() + "/bin";
        // The folder name holds a blank, a semicolon, both kinds of quotes and a dollar sign. A
        // path that went through a shell or was split at blanks would reach the tool in pieces or
        // changed, and the comparisons of the recorded arguments would fail.
        work = dir() + "/a b;c'd\"e $HOME";
        ASSERT_TRUE(platform::make_folders(bin));
        ASSERT_TRUE(platform::make_folders(work));
        options.program_folder = bin;
    }
    void TearDown() override {
        report_state().output_window = nullptr;
        device_state().current_device = old_device;
        // Environment variables belong to the whole process, so a result or an Init answer left
        // set would steer the fake plug-in in the next test. The exit codes of the fake scripts
        // are not listed because the tests that set them also unset them.
        for (const char* v : {"FAKE_SXPRG_DUMP", "FAKE_SXPRG_RESULT", "FAKE_SXPRG_INIT", "FAKE_SXPRG_PORT_ERROR"})
            ::unsetenv(v);
        zek_test::ReporterFixture::TearDown();
    }

    // Writes a shell script into the program folder and marks it executable, so that it can be
    // started by its bare name. A failed ASSERT in a helper like this one returns from the helper
    // and not from the test that called it.
    void script(const std::string& name, const std::string& body) {
        const std::string path = bin + "/" + name;
        ASSERT_TRUE(platform::write_whole_file(path, "#!/bin/sh\n" + body));
        ::chmod(path.c_str(), 0755);
    }
    // An assembler that records its arguments and writes a listing, and an
    // error file unless told not to.
    void fake_assembler(bool error_file = true) {
        // The script writes its arguments one per line, which makes word boundaries visible, then
        // takes the last argument as the source and swaps its extension: "-q" and "prog.asm" give
        // prog.LST, prog.HEX and perhaps an empty prog.ERR. It ends with the code in FAKEASM_EXIT,
        // or 0 when that is unset.
        script("fakeasm",
               "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/asm.args\"\n"
               "last=\"\"; for a in \"$@\"; do last=\"$a\"; done\n"
               "base=\"${last%.*}\"\n"
               "printf 'a listing' > \"$base.LST\"\n"
               "printf ':00000001FF\\n' > \"$base.HEX\"\n" +
                   std::string(error_file ? "printf '' > \"$base.ERR\"\n" : "") + "exit \"${FAKEASM_EXIT:-0}\"\n");
    }
    // Copies the built fakes into the program folder under the names the settings use. The
    // complete one gets "lib" in front, so the setting "fakeprg.dll" is found only if both the
    // ending and the prefix are translated; each of the others lacks the export its name tells.
    void fake_plugins() {
        const std::string from = FAKE_SXPRG_DIR;
        const std::pair<const char*, const char*> copies[] = {{"libfake_sxprg_full.so", "libfakeprg.so"},
                                                              {"libfake_sxprg_no_init.so", "noinit.so"},
                                                              {"libfake_sxprg_no_program.so", "noprogram.so"},
                                                              {"libfake_sxprg_no_erase.so", "noerase.so"}};
        for (const auto& [source, target] : copies) {
            std::string bytes;
            ASSERT_TRUE(platform::read_whole_file(from + "/" + source, bytes)) << source;
            ASSERT_TRUE(platform::write_whole_file(bin + "/" + target, bytes));
        }
        ::setenv("FAKE_SXPRG_DUMP", (dir() + "/image.bin").c_str(), 1);
    }
    // Makes the SX28AC the current device and writes the program. The setup from sx_setup has no
    // chip and the program text names none, so a test that skips this must set the device itself.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    std::string sx_source() {
        device_state().current_device = find_device(4);  // SX28AC
        const std::string path = work + "/x.scn";
        EXPECT_TRUE(platform::write_whole_file(path, SCN));
        return path;
    }
    // For internal assembling the assembler field holds the plug-in and not a command line.
    // Programming after Build is on, so assemble(true) goes on to the plug-in unless a test
    // switches it off.
    CAssembleSetup sx_setup(const std::string& plugin) {
        CAssembleSetup s;
        s.sx_family = true;
        s.internal = true;
        s.assembler = plugin;
        s.program_after_build = true;
        return s;
    }
    // The image the fake plug-in was handed, if it was called.
    std::optional<std::vector<std::uint16_t>> dumped_image() {
        // A missing dump file is the sign that the plug-in was not handed an image. A test that
        // runs several cases must therefore delete image.bin before each one, or an earlier case's
        // dump would count.
        std::string bytes;
        if (!platform::read_whole_file(dir() + "/image.bin", bytes)) return std::nullopt;
        std::vector<std::uint16_t> words;
        // The dump holds each word with its low byte first: the bytes 05 0C give 0x0C05. The casts
        // matter where char is signed, since a low byte of 0xF5 would otherwise widen to a
        // negative number and fill the high byte with ones. The bound i + 1 < size also holds for
        // an empty file, where size - 1 would wrap.
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            words.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                                       static_cast<unsigned char>(bytes[i + 1]) << 8));
        return words;
    }

    Recorder recorder;
    std::vector<Box> boxes;
    std::string bin, work;
    // SetUp fills in the program folder; a test may change the time limit freely, since every test
    // gets a fixture object of its own.
    CAssembleOptions options;
    const CDeviceInfo* old_device = nullptr;
};

TEST_F(AssembleTest, SettingsForTheChip) {
    const CDeviceInfo& pic = *find_device_by_name("PIC16F84");
    const CDeviceInfo& sx = *find_device_by_name("SX28AC");
    // Nothing has been written to the settings file by this test yet, so these are the defaults:
    // the chip's own assembler command and no programming after Build.
    CAssembleSetup s = read_assemble_setup(pic);
    EXPECT_FALSE(s.sx_family);
    EXPECT_EQ(s.assembler, default_assembler_command(pic.id));
    EXPECT_FALSE(s.program_after_build);

    ASSERT_TRUE(platform::write_profile_string("PIC16F84", "Assembler", "myasm -x", "zekw.ini"));
    ASSERT_TRUE(platform::write_profile_string("Tools", "Programmer", "velmo", "zekw.ini"));
    // Both families' programmers are set to different names, so that the checks below show that
    // the chip's family picks the section: velmo for the PIC, sxprog for the SX.
    ASSERT_TRUE(platform::write_profile_string("SXTools", "Programmer", "sxprog", "zekw.ini"));
    ASSERT_TRUE(platform::write_profile_string("Build options", "Program", "1", "zekw.ini"));
    s = read_assemble_setup(pic);
    EXPECT_EQ(s.assembler, "myasm -x");
    EXPECT_EQ(s.programmer, "velmo");
    EXPECT_TRUE(s.program_after_build);

    s = read_assemble_setup(sx);  // Internal 0: the chip section, empty by default
    EXPECT_TRUE(s.sx_family);
    EXPECT_FALSE(s.internal);
    EXPECT_EQ(s.assembler, "");
    EXPECT_EQ(s.programmer, "sxprog");
    ASSERT_TRUE(platform::write_profile_string("SXTools", "Internal", "1", "zekw.ini"));
    // With Internal on, the field is read as the plug-in setting instead of the chip's command
    // line, and without an InternalDLL key it is "_", which stands for no plug-in.
    EXPECT_EQ(read_assemble_setup(sx).assembler, "_");
    ASSERT_TRUE(platform::write_profile_string("SXTools", "InternalDLL", "zekquillet.dll", "zekw.ini"));
    EXPECT_EQ(read_assemble_setup(sx).assembler, "zekquillet.dll");
}

// Build and Assemble with an assembler that writes a listing and, or not,
// an error file, with [Build options] Program on or off.
TEST_F(AssembleTest, AfterAssemblingTheListingAndErrorsAreShownAndBuildMayProgram) {
    struct Case {
        const char* what;
        bool build, program_setting, error_file;
        // The first says whether request_program is called, the second what program_after()
        // returns once assemble is over. They differ in the case without an error file: no request
        // is made and the flag stays set.
        bool programs, program_after_left;
        int exit_code = 0;
    };
    const Case cases[] = {
        {"Build, Program 1", true, true, true, true, false},
        {"Assemble, Program 1", false, true, true, false, false},
        {"Build, Program 0", true, false, true, false, false},
        {"Build, no error file", true, true, false, false, true},
        // An assembler that failed leaves its HEX file (or an older one):
        // nothing is programmed, and the Output window says why.
        {"Build, Program 1, the assembler failed", true, true, true, false, false, 1},
    };
    const std::string source = work + "/prog.asm";
    ASSERT_TRUE(platform::write_whole_file(source, "\tnop\r\n"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_assembler(c.error_file);
        // An error file left by the case before would turn the case without one into a case with
        // one.
        platform::remove_file(work + "/prog.ERR");
        CAssembleSetup setup;
        // The blank at the end must not become an empty argument: the recorded arguments are
        // compared in full, as "-q" and the source path.
        setup.assembler = "fakeasm -q ";
        setup.program_after_build = c.program_setting;
        setup.programmer = "fakeprog";
        recorder.events.clear();
        // The commands object keeps state from one assembling to the next, so every case starts
        // with a new one.
        CAsmCommands commands(source, setup, recorder, options);
        ::setenv("FAKEASM_EXIT", std::to_string(c.exit_code).c_str(), 1);
        commands.assemble(c.build);
        ::unsetenv("FAKEASM_EXIT");
        // The expected events in their order: the listing, the error file, then the request to
        // program. After a failed assembling the listing and the errors are still shown, and a
        // line that says why takes the place of the request.
        std::vector<std::string> expected{"listing " + work + "/prog.LST"};
        if (c.error_file) expected.push_back("errors " + work + "/prog.ERR");
        if (c.programs) expected.push_back("program");
        if (c.exit_code != 0) expected.push_back("line The assembling failed: nothing has been programmed");
        EXPECT_EQ(recorder.events, expected);
        EXPECT_EQ(commands.program_after(), c.program_after_left);
        // The path arrives as one line, so the blank and the quotes in the folder's name neither
        // split it nor were lost.
        EXPECT_EQ(zek_test::read_file(bin + "/asm.args"), "-q\n" + source + "\n");
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AssembleTest, AHangingAssemblerIsStoppedAndItsOutputsDeleted) {
    // Half-written files of all three kinds are there before the script hangs, so their absence
    // afterwards proves a deletion. With exec the sleep takes over the shell's process, so
    // stopping that process stops the sleep and leaves no child running on.
    script("hangasm",
           "base=\"${1%.*}\"\nprintf 'half' > \"$base.LST\"\nprintf 'half' > \"$base.ERR\"\n"
           "printf 'half' > \"$base.HEX\"\nexec sleep 30\n");
    const std::string source = work + "/slow.asm";
    ASSERT_TRUE(platform::write_whole_file(source, "\tnop\r\n"));
    CAssembleSetup setup;
    setup.assembler = "hangasm";
    // Long enough for the script to write its three small files and far below its sleep of 30
    // seconds, so the limit is what ends the run.
    options.timeout_ms = 300;
    CAsmCommands commands(source, setup, recorder, options);
    commands.assemble(true);
    // The line about the stop is the one event: the half-written listing is not shown and no
    // programming is asked for, although this was a Build.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"line The assembler 'hangasm' did not end within 300 ms and "
                                                         "was stopped; its output files were deleted"}));
    for (const char* ext : {".LST", ".ERR", ".HEX"}) EXPECT_FALSE(platform::file_exists(work + "/slow" + ext)) << ext;
}

TEST_F(AssembleTest, MissingToolsAreNamedAndAnEmptySettingDoesNothing) {
    const std::string source = work + "/p.asm";
    ASSERT_TRUE(platform::write_whole_file(source, "\tnop\r\n"));
    ASSERT_TRUE(platform::write_whole_file(work + "/p.HEX", ":00000001FF\r\n"));  // assembled earlier
    CAssembleSetup setup;
    // The blanks at the end are missing in the expected message, while the option stays in it:
    // what is named is the trimmed setting, not the program's name alone.
    setup.assembler = "no-such-assembler /q  ";
    setup.programmer = "no-such-programmer";
    CAsmCommands commands(source, setup, recorder, options);
    // The environment's own messages need no compile: they are made as well
    // on a thread that has neither a compile's nor a session's state.
    std::thread([&] {
        commands.assemble(true);
        EXPECT_EQ(commands.start_program(dir() + "/report.txt", {}), nullptr);
    }).join();
    // The thread has been joined, so the boxes and events it added can be read here without a
    // lock.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "The assembler file 'no-such-assembler /q' is not found");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[1].text, "The programmer file 'no-such-programmer' is not found");
    EXPECT_FALSE(commands.program_after());
    // The Output window says it too, where the road ends.
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"line The assembler file 'no-such-assembler /q' is not found",
                                        "line The programmer file 'no-such-programmer' is not found"}));
    recorder.events.clear();

    // A setup with no assembler and no programmer is a silent no-op: the count of boxes stays at
    // the two from above and no event is added.
    CAsmCommands nothing(source, CAssembleSetup(), recorder, options);
    nothing.assemble(true);
    EXPECT_EQ(nothing.start_program(dir() + "/report.txt", {}), nullptr);
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(AssembleTest, TheProgrammerGetsTheHexPathAsOneWordAndItsReportIsShown) {
    // One line goes to standard error, then an empty line and another line to standard output.
    // Both streams must end up in the one report file, and the empty line must be missing from
    // what is shown.
    script("fakeprog",
           "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/prog.args\"\n"
           "echo 'Program has been sent correctly.' >&2\necho\necho '6 out of 1024 words used'\n"
           "exit \"${FAKEPROG_EXIT:-0}\"\n");
    CAssembleSetup setup;
    // The quotes in the setting group its words, so "two words" must reach the tool as a single
    // argument without the quotes.
    setup.programmer = "fakeprog -p 'two words'";
    const std::string report = dir() + "/report.txt";
    ASSERT_TRUE(platform::write_whole_file(work + "/chip.HEX", ":00000001FF\r\n"));  // assembled earlier
    for (const int exit_code : {0, 1}) {
        SCOPED_TRACE(exit_code);
        ::setenv("FAKEPROG_EXIT", std::to_string(exit_code).c_str(), 1);
        recorder.events.clear();
        CAsmCommands commands(work + "/chip.asm", setup, recorder, options);
        // start_program returns while the programmer may still be running. The process got its
        // environment when it was started, so the exit code variable can be unset before the wait.
        std::unique_ptr<platform::ProcessRun> run = commands.start_program(report, {});
        ::unsetenv("FAKEPROG_EXIT");
        ASSERT_NE(run, nullptr);
        // The wait has to come first: the report is complete, and the exit code known, only when
        // the programmer has ended.
        commands.program_ended(run->wait(), report);
        // The HEX path is added after the setting's own words. No "-dev" appears, since this
        // programmer is not the package's own and the setup names no chip.
        EXPECT_EQ(zek_test::read_file(bin + "/prog.args"), "-p\ntwo words\n" + work + "/chip.HEX\n");
        const std::vector<std::string> expected = {
            "line Programming " + work + "/chip.HEX",
            "line Program has been sent correctly.",
            "line 6 out of 1024 words used",
            exit_code == 0 ? "line The programmer 'fakeprog -p 'two words'' has ended without error"
                           : "line Programming failed: the programmer 'fakeprog -p 'two words'' ended with exit code 1",
        };
        EXPECT_EQ(recorder.events, expected);
    }
    EXPECT_TRUE(boxes.empty());
}

// ---------------------------------------------------------------------------
// SX chips, assembled inside

// The HEX file read back: program words by address, the ID words, FUSE and FUSEX.
struct HexImage {
    // Keyed by word address, not by the byte address that the HEX records carry.
    std::map<unsigned, std::uint16_t> words;
    std::vector<std::uint16_t> ids;
    std::uint16_t fuse = 0, fusex = 0;
};

// A small reader of Intel HEX text, enough for files the assembler under test wrote. It does not
// check the record sums, and a line too short or with other characters than hex digits makes
// substr or stoul throw, which ends the test as failed.
HexImage read_hex(const std::string& text) {
    HexImage h;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        // Without a last line end, end is npos and the length comes out huge; substr cuts it to
        // what is left of the text.
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 2;
        // Byte i of a record, counted after the colon: byte 0 is the two digits at position 1,
        // byte 3 those at position 7, and the data starts at byte 4.
        auto byte = [&](std::size_t i) {
            return static_cast<unsigned>(std::stoul(line.substr(1 + 2 * i, 2), nullptr, 16));
        };
        const unsigned count = byte(0), address = byte(1) << 8 | byte(2), type = byte(3);
        // Records other than data, such as the end record, are skipped. Sixteen address bits are
        // enough here, as the highest word read, 0x1011, lies at byte 0x2022.
        if (type != 0) continue;
        for (unsigned i = 0; i < count; i += 2) {
            // Two bytes make a word, low byte first. Byte address 0x2020 is therefore word 0x1010,
            // the FUSE word, and 0x2022 is word 0x1011, FUSEX.
            const unsigned word_address = (address + i) / 2;
            const auto word = static_cast<std::uint16_t>(byte(4 + i) | byte(5 + i) << 8);
            // The sixteen ID words are appended as they come, so their index is right as long as
            // the file lists them in rising order.
            if (word_address >= 0x1000 && word_address < 0x1010)
                h.ids.push_back(word);
            else if (word_address == 0x1010)
                h.fuse = word;
            else if (word_address == 0x1011)
                h.fusex = word;
            else
                h.words[word_address] = word;
        }
    }
    return h;
}

TEST_F(AssembleTest, SxChipGetsListingHexAndTheImageInItsLayout) {
    fake_plugins();
    const std::string source = sx_source();
    CAsmCommands commands(source, sx_setup("fakeprg.dll"), recorder, options);
    commands.assemble(true);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(platform::file_exists(work + "/x.LST"));
    // There is no "program" event: for a chip assembled inside, the plug-in is called within
    // assemble itself, and the line names it as the setting does, not by the file that was loaded.
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"listing " + work + "/x.LST",
                                                         "line The plug-in fakeprg.dll has programmed the chip"}));
    EXPECT_EQ(zek_test::read_file(dir() + "/image.bin.init"), "zekw.ini");

    const HexImage hex = read_hex(zek_test::read_file(work + "/x.HEX"));
    ASSERT_EQ(hex.words.size(), 512u);  // the whole program memory for the default FUSEX
    ASSERT_EQ(hex.ids.size(), 16u);
    const std::optional<std::vector<std::uint16_t>> image = dumped_image();
    ASSERT_TRUE(image.has_value());
    // One leading word, FUSEX, FUSE, 16 ID words and 4096 program words: 3 + 16 + 4096 = 4115,
    // which puts program address 0 at index 19.
    ASSERT_EQ(image->size(), 4115u);
    EXPECT_EQ((*image)[0], 0xFFFF);
    // The image has FUSEX before FUSE, the reverse of their order in the HEX file.
    EXPECT_EQ((*image)[1], hex.fusex);
    EXPECT_EQ((*image)[2], hex.fuse);
    for (int i = 0; i < 16; ++i) EXPECT_EQ((*image)[3 + i], hex.ids[i]) << "ID " << i;
    EXPECT_EQ(hex.ids[0], 0x0FF5);  // 'Z' is 0x5A: two words, 0x0FF0 plus a nibble each
    EXPECT_EQ(hex.ids[1], 0x0FFA);
    for (const auto& [address, word] : hex.words) ASSERT_EQ((*image)[19 + address], word) << "word " << address;
    EXPECT_EQ((*image)[19], 0x0C05);  // mov w,#5
    // The program words end at index 19 + 512 = 531; from there to the end the image must be
    // filled with 0xFFFF, so that the plug-in gets a defined value for addresses the program
    // memory does not have.
    for (std::size_t i = 19 + hex.words.size(); i < 4115; ++i) ASSERT_EQ((*image)[i], 0xFFFF) << "word " << i;
}

TEST_F(AssembleTest, ProgrammingResults) {
    fake_plugins();
    const std::string source = sx_source();
    struct Case {
        // What the fake plug-in's programming returns: 0 is success, 1 a cancel in the plug-in,
        // and the other values here are failures, including ones with no text of their own.
        int code;
        const char* text;        // null: no box and no error file
        const char* port_error;  // what the plug-in says of its port
    };
    const Case cases[] = {
        {0, nullptr, ""},
        {1, nullptr, ""},
        {2, "Vpp generation failed", ""},
        {3, "Chip connection failed", ""},
        {4, "Programming failed", ""},
        {5, "Programmer is busy", ""},
        {6, "Can't open or init port", ""},
        // The device the plug-in could not open follows the text on its line.
        {6, "Can't open or init port COM1 (/dev/ttyS0): No such file or directory",
         "COM1 (/dev/ttyS0): No such file or directory"},
        // Only a port failure is explained by it.
        {7, "Can't initialize SX-Quillet hardware", "COM1 (/dev/ttyS0): an earlier failure"},
        {8, "General programming error", ""},
        {9, "Unknown programming result 9", ""},
        {-1, "Unknown programming result -1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ::setenv("FAKE_SXPRG_RESULT", std::to_string(c.code).c_str(), 1);
        ::setenv("FAKE_SXPRG_PORT_ERROR", c.port_error, 1);
        // An old error file is planted to show both outcomes: a success or a cancel must leave
        // none behind, and a failure must replace its whole text.
        ASSERT_TRUE(platform::write_whole_file(work + "/x.ERR", "an earlier run's errors"));
        boxes.clear();
        recorder.events.clear();
        CAsmCommands commands(source, sx_setup("fakeprg.dll"), recorder, options);
        commands.assemble(true);
        std::vector<std::string> events{"listing " + work + "/x.LST"};
        if (!c.text) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_FALSE(platform::file_exists(work + "/x.ERR"));
            // Without an error file the ending is told by a line of its own; in the failing cases
            // the error file is shown in its place, so the user does not read the same thing
            // twice.
            events.push_back(c.code == 0 ? "line The plug-in fakeprg.dll has programmed the chip"
                                         : "line Programming was cancelled in the plug-in");
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.text);
            EXPECT_EQ(boxes[0].caption, "Programming error");
            EXPECT_EQ(zek_test::read_file(work + "/x.ERR"), c.text);
            // The plug-in was this Build's programming: it is not asked for again.
            events.push_back("errors " + work + "/x.ERR");
        }
        EXPECT_EQ(recorder.events, events);
        // The HEX file comes from the assembling, so it stays whatever the programming returned.
        EXPECT_TRUE(platform::file_exists(work + "/x.HEX"));
    }
}

// Plug-ins that are not called: none wanted, one outside the program
// folder, one without a needed export, one whose Init fails.
TEST_F(AssembleTest, PluginsThatCannotProgram) {
    fake_plugins();
    const std::string source = sx_source();
    ASSERT_TRUE(platform::make_folders(dir() + "/elsewhere"));
    std::string bytes;
    ASSERT_TRUE(platform::read_whole_file(bin + "/libfakeprg.so", bytes));
    ASSERT_TRUE(platform::write_whole_file(dir() + "/elsewhere/libfakeprg.so", bytes));
    // A complete, loadable library, so that its place is the one thing that can make it refused.
    const std::string outside = dir() + "/elsewhere/libfakeprg.so";
    struct Case {
        const char* what;
        std::string setting;
        // The answer the fake's Init gives: "1" lets the programming go on, "0" makes it fail.
        const char* init;
        std::string box;  // "" for none
        const char* caption;
    };
    const Case cases[] = {
        {"no plug-in", "_", "1", "", ""},
        {"outside the program folder", outside, "1",
         // Named whole, however long.
         std::string("Can't load library '") + outside + "'", "Programmer error"},
        {"no such library", "nothing.dll", "1", "Can't load library 'nothing.dll'", "Programmer error"},
        {"no Init", "noinit.so", "1", "Can't find the 'Init' procedure\rin the library 'noinit.so'",
         "Programmer error"},
        {"no Program", "noprogram.so", "1", "Can't find the 'Program' procedure\rin the library 'noprogram.so'",
         "Programmer error"},
        {"Init fails", "fakeprg.dll", "0", "Can't initialize the library 'fakeprg.dll'", "Programmer error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::setenv("FAKE_SXPRG_INIT", c.init, 1);
        // The dump and the HEX file of the case before must go, or the two file checks below would
        // be answered by old files.
        platform::remove_file(dir() + "/image.bin");
        platform::remove_file(work + "/x.HEX");
        boxes.clear();
        CAsmCommands commands(source, sx_setup(c.setting), recorder, options);
        commands.assemble(true);
        // The assembling has succeeded on its own account, so the HEX file is there even when the
        // plug-in cannot be used.
        EXPECT_TRUE(platform::file_exists(work + "/x.HEX"));
        EXPECT_FALSE(dumped_image().has_value());
        if (c.box.empty()) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, c.box);
            EXPECT_EQ(boxes[0].caption, c.caption);
        }
    }
    // The program folder named in full is the program folder.
    ::setenv("FAKE_SXPRG_INIT", "1", 1);
    CAsmCommands named(source, sx_setup(bin + "/libfakeprg.so"), recorder, options);
    named.assemble(true);
    // The last case in the loop deleted the dump and its Init failed, so an image found here can
    // only come from this run.
    EXPECT_TRUE(dumped_image().has_value());
}

// The plug-in programs the chip only for a Build with Program ticked:
// Assemble, and Build without Program, write the listing and the HEX file alone.
TEST_F(AssembleTest, TheSxPluginProgramsOnlyForABuildWithProgramTicked) {
    fake_plugins();
    const std::string source = sx_source();
    struct Case {
        bool build, program, plugin_called;
    };
    // All four combinations of command and setting; the plug-in is expected where both are on.
    const Case cases[] = {{false, true, false}, {true, false, false}, {false, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.build) + " " + std::to_string(c.program));
        platform::remove_file(dir() + "/image.bin");
        platform::remove_file(work + "/x.HEX");
        CAssembleSetup setup = sx_setup("fakeprg.dll");
        setup.program_after_build = c.program;
        CAsmCommands commands(source, setup, recorder, options);
        commands.assemble(c.build);
        EXPECT_TRUE(platform::file_exists(work + "/x.HEX"));
        EXPECT_EQ(dumped_image().has_value(), c.plugin_called);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(AssembleTest, AnSxProgramWithErrorsGetsNoHexAndNoPlugin) {
    fake_plugins();
    device_state().current_device = find_device(4);
    const std::string source = work + "/bad.scn";
    // The instruction movlw belongs to PIC assembly, and the internal SX assembler must report it
    // as an error.
    ASSERT_TRUE(platform::write_whole_file(source, "\treset start\r\nstart\r\n\tmovlw 5\r\n"));
    CAsmCommands commands(source, sx_setup("fakeprg.dll"), recorder, options);
    commands.assemble(true);
    EXPECT_FALSE(platform::file_exists(work + "/bad.HEX"));
    EXPECT_FALSE(dumped_image().has_value());
    // Stops the test here when there is no event at all, since the next line reads the first one.
    ASSERT_FALSE(recorder.events.empty());
    // Searching backwards from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(recorder.events[0].rfind("report assembler error: ", 0), 0u) << recorder.events[0];
}

TEST_F(AssembleTest, TheOptionsDialogsLibraryCheck) {
    fake_plugins();
    // The name in the settings' old form and the real file name lead to the same library.
    EXPECT_EQ(plugin_library_problem("fakeprg.dll", bin), "");
    EXPECT_EQ(plugin_library_problem("libfakeprg.so", bin), "");
    // The check gives one answer for unlike causes: a library that lacks an export, a file that
    // does not exist, a path outside the program folder, and a name that is a folder.
    for (const std::string& bad : {std::string("noerase.so"), std::string("noinit.so"), std::string("missing.dll"),
                                   dir() + "/libfakeprg.so", std::string("..")})
        EXPECT_EQ(plugin_library_problem(bad, bin), "Wrong library") << bad;
    // The default setting names the programmer plug-in built beside zekw. In
    // the environment the window toolkit it links stays loaded for the whole
    // run; here the plug-in alone brings it in, so it is held open to the end,
    // as there, and the check's own close unloads only the plug-in.
    static platform::PluginLibrary toolkit_holder;
    // The holder is static, so it outlives this test, and the is_open check keeps a repeated run
    // in the same process from opening it a second time.
    ASSERT_TRUE(toolkit_holder.is_open() ||
                toolkit_holder.open("libzekquillet.so", ZEK_BIN_DIR, platform::PluginLibrary::Unload::AtExit))
        << toolkit_holder.problem();
    EXPECT_EQ(plugin_file_name("zekquillet.dll", ZEK_BIN_DIR), "libzekquillet.so");
    EXPECT_EQ(plugin_library_problem("zekquillet.dll", ZEK_BIN_DIR), "");
}

}  // namespace

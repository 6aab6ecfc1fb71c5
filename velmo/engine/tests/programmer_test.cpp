// The programming engine against the simulated chip: what the chip is left
// with, what the run reports, and the driver's own outputs.
#include "velmo/engine/programmer.h"

#include "platform/file.h"
#include "platform/process.h"
#include "platform/simulated_pic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::SimulatedPic;

// Three words at 0, one word at 0x10 and the configuration word 0x3FF1.
const char* const SMALL_HEX =
    ":06000000052883018A308F\r\n"
    ":020020000800D6\r\n"
    ":02400E00F13F80\r\n"
    ":00000001FF\r\n";

// Plays the window's part without a screen: it keeps what it is told in order and gives prepared
// answers. The settings pointer must be set before a test uses cancel_after_pumps, because pump()
// writes the cancel request through it.
struct RecordingView : velmo::ProgrammerView {
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool answer = false;
    int cancel_after_pumps = -1;  // sets cancelRequested at this pump
    int pumps = 0;
    velmo::Settings* settings = nullptr;
    std::vector<std::string> echo;

    void show_message(const std::string& text) override { messages.push_back(text); }
    bool ask_yes_no(const std::string& text) override {
        questions.push_back(text);
        return answer;
    }
    // The empty name stands for a file dialog closed without a choice, so Send cannot go on with
    // another file. The counter tells whether the question was put at all.
    std::string select_file(const std::string&) override {
        ++files_asked;
        return {};
    }
    int files_asked = 0;
    void progress_show(const std::string&, int) override {}
    void progress_position(int) override {}
    void progress_hide() override {}
    void pump() override {
        // The count is raised before the comparison, so the first pump is number 1 and the initial
        // -1 cancels nothing.
        if (++pumps == cancel_after_pumps) settings->cancelRequested = true;
    }
    void port_echo(const std::string& hex) override { echo.push_back(hex); }
    std::string all_messages() const {
        // The bar closes each message, so comparing the whole string with one text and one bar
        // also proves that nothing else was shown.
        std::string all;
        for (const auto& m : messages) all += m + "|";
        return all;
    }
};

class ProgrammerTest : public ::testing::Test {
protected:
    // A failed assertion here keeps the test's body from running, so no test writes into a folder
    // that was not made. The calibration fills the delay counts in the settings that the
    // programmer's waits depend on.
    void SetUp() override {
        folder = platform::make_temporary_folder("velmo_engine");
        ASSERT_FALSE(folder.empty());
        view.settings = &settings;
        programmer.calibrateDelay();
    }
    void TearDown() override { platform::remove_folder_tree(folder); }

    std::string file(const std::string& name, const std::string& contents) {
        const std::string path = folder + "/" + name;
        // This is EXPECT and not ASSERT because googletest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(platform::write_whole_file(path, contents));
        return path;
    }
    std::vector<std::uint16_t> chip_words(int count) {
        return std::vector<std::uint16_t>(chip.program().begin(), chip.program().begin() + count);
    }

    std::string folder;
    velmo::Settings settings;
    SimulatedPic chip{0x378};
    RecordingView view;
    // Declared last because it is built from the settings, the chip and the view: members are
    // constructed in the order of declaration and destroyed in reverse, so those three outlive it.
    velmo::Programmer programmer{settings, chip, view};
};

TEST_F(ProgrammerTest, CalibrationCountsVirtualClockReads) {
    // The chip's clock advances 1 us a read: a second is a million reads.
    EXPECT_EQ(settings.callsPerMs, 1000);
    EXPECT_EQ(settings.callsPerUs, 1);
}

TEST_F(ProgrammerTest, AStaleCalibrationNeverCutsAWriteCycleShort) {
    // Calibrated while the machine was four times slower than it is now: the
    // counted reads alone would last a quarter of each write cycle.
    settings.callsPerMs /= 4;
    // The count has just gone from 1000 to 250 reads per millisecond. Reading back shows that the
    // words arrived, while short_cycles shows whether any write was given too little time.
    settings.Verify = true;
    programmer.Send(file("p.hex", SMALL_HEX));
    EXPECT_EQ(settings.runResult, 0) << view.all_messages();
    EXPECT_EQ(chip.record().short_cycles, 0);
}

TEST_F(ProgrammerTest, HexFileIsProgrammedVerifiedAndItsConfigurationWordWritten) {
    struct Case {
        const char* name;
        std::string text;
    };
    std::string lf = SMALL_HEX, lower = SMALL_HEX;
    // Only the carriage return of each pair is erased, so the line feed stays and the pair is not
    // found again; the search can start from the beginning each time until none is left.
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
    // The cast to unsigned char keeps the argument in the range that tolower accepts. Digits,
    // colons and line ends come back unchanged.
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const Case cases[] = {{"crlf", SMALL_HEX}, {"lf", lf}, {"lower", lower}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new chip for each text keeps its record separate, so exactly one erase can be expected
        // every time.
        SimulatedPic pic{0x378};
        pic.program()[1] = 0x1234;  // something the erase must clear
        programmer.set_port(pic);
        settings.Verify = true;
        // Any value but 0 would do: the 0 checked below must then have been stored by Send.
        settings.runResult = 7;
        view.messages.clear();
        programmer.Send(file(std::string(c.name) + ".hex", c.text));
        EXPECT_EQ(settings.runResult, 0) << view.all_messages();
        // The 0x12 words reach one past the last programmed address, so the gap from 3 to 0xF and
        // the word at 0x11 are checked to be blank, 0x3FFF.
        std::vector<std::uint16_t> expected(0x12, 0x3FFF);
        // HEX data holds the low byte first and counts addresses in bytes: 05 28 is 0x2805, and
        // byte address 0x0020 is word 0x10. In the same way 0x400E is word 0x2007, where the
        // configuration word lies.
        expected[0] = 0x2805;
        expected[1] = 0x0183;
        expected[2] = 0x308A;
        expected[0x10] = 0x0008;
        EXPECT_EQ(std::vector<std::uint16_t>(pic.program().begin(), pic.program().begin() + 0x12), expected);
        EXPECT_EQ(pic.config_word(), 0x3FF1);
        EXPECT_EQ(pic.record().erases, 1);
        EXPECT_EQ(pic.record().short_cycles, 0);
        EXPECT_FALSE(pic.in_program_mode());
        // Only words that the file holds are counted, three and one; the gap between them and the
        // configuration word are not.
        EXPECT_EQ(view.messages.back(), "Program has been sent correctly.\n\n4 out of 1024 words used");
        // The HEX file's word serves one run only.
        EXPECT_EQ(settings.configWord, 16371);
    }
}

TEST_F(ProgrammerTest, AFullPic16f877FromTheAssemblersHexIsProgrammedAndVerified) {
    // Every one of the chip's 8,192 words, each a different value, as the
    // assembler writes them: 1,024 records of eight words and the
    // configuration word.
    ASSERT_FALSE(platform::find_program("gpasm", "").empty())
        << "gpasm is not on PATH: tools/install-deps installs gputils";
    // Masked to 14 bits; word(1) is 45 and word(128) is 5760 + 1 = 5761. As the values differ from
    // one another, a word that lands at a wrong address is found by the comparison.
    auto word = [](int i) { return static_cast<std::uint16_t>((i * 0x2D + (i >> 7)) & 0x3FFF); };
    std::string source = "    __config 0x3F71\n";
    for (int i = 0; i < 8192; ++i) source += "    dw D'" + std::to_string(word(i)) + "'\n";
    source += "    end\n";
    ASSERT_TRUE(platform::write_whole_file(folder + "/full.asm", source));
    // The assembler's output goes to a file, so that its messages can be shown when the exit code
    // is not 0.
    platform::ProcessOptions options;
    options.folder = folder;
    options.output_file = folder + "/gpasm.txt";
    // The format has to be INHX8M, since Send refuses record types other than 00 and 01.
    const auto assembled =
        platform::run_process({"gpasm", "-p", "16f877", "-a", "inhx8m", "-o", "full.hex", "full.asm"}, options, "");
    std::string messages;
    platform::read_whole_file(options.output_file, messages);
    // The exit code has a meaning only if the process ran to its end, so the outcome is tested
    // first.
    ASSERT_EQ(assembled.outcome, platform::ProcessResult::Outcome::Exited);
    ASSERT_EQ(assembled.exit_code, 0) << messages;
    std::string hex;
    ASSERT_TRUE(platform::read_whole_file(folder + "/full.hex", hex));

    settings.PICtype = "16F877";
    // Without this the program would be measured against the default device's 1024 words and
    // refused as too large.
    settings.maxPICmemory = 8192;
    settings.Verify = true;
    programmer.Send(folder + "/full.hex");
    EXPECT_EQ(settings.runResult, 0) << view.all_messages();
    EXPECT_EQ(view.messages.back(), "Program has been sent correctly.\n\n8192 out of 8192 words used");
    std::vector<std::uint16_t> expected(8192);
    for (int i = 0; i < 8192; ++i) expected[static_cast<std::size_t>(i)] = word(i);
    EXPECT_EQ(chip_words(8192), expected);
    EXPECT_EQ(chip.config_word(), 0x3F71);
    // The verification read back every word and found none different.
    EXPECT_EQ(programmer.listing().find('<'), std::string::npos);
}

// A Send from the window without "Verify PIC contents" says that the
// program was sent and that it was not read back; nothing is passed off as
// checked.
TEST_F(ProgrammerTest, ASendThatReadsNothingBackSaysSo) {
    settings.Verify = false;
    programmer.Send(file("p.hex", SMALL_HEX));
    EXPECT_EQ(view.messages.back(),
              "Program has been sent; it was not read back (\"Verify PIC contents\" is off in File > "
              "Configuration).\n\n4 out of 1024 words used");
    EXPECT_EQ(view.all_messages().find("sent correctly"), std::string::npos);
}

TEST_F(ProgrammerTest, IgnoreHexFuseWritesTheSettingsWord) {
    settings.IgnoreHEXFuse = true;
    // The file carries 0x3FF1, so finding 0x3FF9 in the chip shows that the setting won over the
    // file.
    settings.configWord = 0x3FF9;
    programmer.Send(file("p.hex", SMALL_HEX));
    EXPECT_EQ(chip.config_word(), 0x3FF9);
}

TEST_F(ProgrammerTest, RawFileGetsAJumpPrefixAndCountsItsWords) {
    settings.Verify = true;
    // A file that does not begin with a colon is sent as raw bytes, high byte first, unlike HEX
    // data: 01 83 becomes 0x0183, and the lone 30 is filled up to 0x3000. The file's words start
    // at address 4, behind 0x2805 (GOTO 5 in 14-bit PIC code) and three blank words.
    programmer.Send(file("p.obj", std::string("\x01\x83\x30", 3)));
    EXPECT_EQ(settings.runResult, 0) << view.all_messages();
    // The odd last byte becomes a word whose low byte is 0.
    EXPECT_EQ(chip_words(7), (std::vector<std::uint16_t>{0x2805, 0x3FFF, 0x3FFF, 0x3FFF, 0x0183, 0x3000, 0x3FFF}));
    EXPECT_EQ(programmer.listing().substr(0, 6), "2805  ");
    // The four words of the prefix and the file's two.
    EXPECT_NE(view.all_messages().find("6 out of 1024 words used"), std::string::npos) << view.all_messages();
    EXPECT_EQ(view.all_messages().find("-1 out of"), std::string::npos);
}

TEST_F(ProgrammerTest, RawFileWordCountAndSizeIncludeThePrefix) {
    struct Case {
        int bytes;
        bool sent;
        const char* words;
    };
    // The prefix takes 4 of the 1024 words, which leaves 1020 for the file. 2040 bytes fill the
    // memory exactly; one byte more starts word 1021, and 1021 + 4 = 1025 is refused.
    const Case cases[] = {
        {8, true, "8 out of 1024 words used"},
        {2 * 1020, true, "1024 out of 1024 words used"},
        {2 * 1020 + 1, false, "ERROR: Program is larger than [default] program memory space."},
        {2 * 1021, false, "ERROR: Program is larger than [default] program memory space."},
    };
    for (const Case& c : cases) {
        view.messages.clear();
        settings.Verify = true;
        settings.runResult = 7;
        programmer.Send(file("p.obj", std::string(static_cast<std::size_t>(c.bytes), '\x01')));
        EXPECT_NE(view.all_messages().find(c.words), std::string::npos) << c.bytes << ": " << view.all_messages();
        EXPECT_EQ(settings.runResult == 0, c.sent) << c.bytes;
    }
    // The last two files were refused, yet the chip still holds the program of the 2040-byte file.
    // An erase before the size check would have left 0x3FFF here.
    EXPECT_EQ(chip_words(5), (std::vector<std::uint16_t>{0x2805, 0x3FFF, 0x3FFF, 0x3FFF, 0x0101}));
}

TEST_F(ProgrammerTest, BadHexEndsTheRunBeforeAnyErase) {
    // Beginning with a colon, the text would be taken for a HEX file with a broken record. The
    // message expected is the one about size, so the length must be judged before the records are.
    std::string big(velmo::MAX_DATA, 'A');
    big[0] = ':';
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // Each text has its one fault at a known place. The byte address 0x0800 is word 1024, the
    // first beyond the default memory. The control-byte literal is split so that the digits after
    // \x01 are not read as part of the escape, and its length is 14. The cut at 36 characters
    // leaves 25 for the first line and 11 of the second.
    const Case cases[] = {
        {"bad checksum", ":020020000800D7\r\n:00000001FF\r\n", "checksum"},
        {"truncated record", ":0600000005288301\r\n:00000001FF\r\n", "truncated"},
        {"no end record", ":020020000800D6\r\n", "no end record"},
        {"non-hex character", ":02002000080GD6\r\n:00000001FF\r\n", "'G' is not a hexadecimal digit"},
        {"32 data bytes",
         ":200000000000000000000000000000000000000000000000000000000000000000000000E0\r\n:00000001FF\r\n",
         "32 data bytes"},
        {"type 04", ":020000040000FA\r\n:00000001FF\r\n",
         "Record type is not '00' or '01' - make sure INHX8M format is selected"},
        {"more words than the chip", ":02080000FF3FB8\r\n:00000001FF\r\n",
         "ERROR: Program is larger than [default] program memory space."},
        {"100000 bytes", big,
         "ERROR: File is bigger than MAX_DATA (99999 bytes): it is no program file that velmo can send."},
        // A file that begins as a HEX file is never sent as a raw file of its text.
        {"control byte in a record",
         std::string(":0000\x01"
                     "0001FF\r\n",
                     14),
         "line 1: the byte 0x01"},
        {"line without a colon", ":020020000800D6\r\n020020000800D6\r\n:00000001FF\r\n",
         "line 2: Record does not begin with ':'"},
        {"file cut in a record", std::string(SMALL_HEX).substr(0, 36), "line 2: the record is truncated"},
        {"empty file", "", "ERROR: the file is empty - there is nothing to send."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedPic pic{0x378};
        programmer.set_port(pic);
        view.messages.clear();
        // Starting from 0, the value of success, shows that a refused file stores -1 by itself and
        // does not rely on an earlier failure.
        settings.runResult = 0;
        programmer.Send(file("bad.hex", c.text));
        EXPECT_EQ(settings.runResult, -1);
        EXPECT_NE(view.all_messages().find(c.message), std::string::npos) << view.all_messages();
        EXPECT_EQ(pic.record().erases, 0);
        EXPECT_FALSE(pic.record().any_event && pic.record().config_writes > 0);
    }
}

TEST_F(ProgrammerTest, VersionOneHardwareIsRefusedWhenNoOneCanSetItsSwitches) {
    // A view that cannot put a question to anyone. Send has to find this out before it touches the
    // port, so the word placed at address 0 must still be there afterwards.
    struct Console : RecordingView {
        bool can_ask_operator() const override { return false; }
    } console;
    settings.Version1 = true;
    chip.program()[0] = 0x1234;
    programmer.set_view(console);
    settings.runResult = 0;
    programmer.Send(file("p.hex", SMALL_HEX));
    EXPECT_EQ(settings.runResult, -1);
    EXPECT_NE(console.all_messages().find("needs the operator"), std::string::npos) << console.all_messages();
    EXPECT_FALSE(chip.record().any_event) << "the port is not touched";
    EXPECT_EQ(chip.program()[0], 0x1234);

    // With a window the prompts come in order, the erase after the first one.
    struct Operator : RecordingView {
        SimulatedPic* pic = nullptr;
        // Holds the chip's erase count at the moment of each prompt. The expected 0, 1, 1 places
        // the only erase between the first and the second prompt.
        std::vector<int> erases_seen;
        void operator_prompt(const std::string& text) override {
            erases_seen.push_back(pic->record().erases);
            messages.push_back(text);
        }
    } operator_view;
    // Must be set before Send, because operator_prompt reads the chip's record through this
    // pointer.
    operator_view.pic = &chip;
    operator_view.settings = &settings;
    programmer.set_view(operator_view);
    programmer.Send(file("p.hex", SMALL_HEX));
    ASSERT_EQ(operator_view.erases_seen.size(), 3u) << operator_view.all_messages();
    EXPECT_EQ(operator_view.erases_seen, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(chip.program()[0], 0x2805);
}

TEST_F(ProgrammerTest, RunFailuresEndWithMinusOne) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table can capture nothing and change
        // only the chip and the settings handed to them.
        void (*arrange)(SimulatedPic&, velmo::Settings&);
        const char* message;
        // Tells how far the run got: faults that the tests of port, cable and logger find must
        // leave the chip unerased, whereas a stuck word shows only after the erase.
        int erases;
    };
    const Case cases[] = {
        {"no power", [](SimulatedPic& p, velmo::Settings&) { p.faults.no_power = true; },
         "Cable is not connected or the board has no power.", 0},
        {"data logger", [](SimulatedPic& p, velmo::Settings&) { p.faults.data_logger = true; },
         "Failed - Brasket is connected!", 0},
        {"no port", [](SimulatedPic&, velmo::Settings& s) { s.portVal = 0; }, "Port address is in the wrong format", 0},
        {"failed word",
         [](SimulatedPic& p, velmo::Settings& s) {
             p.faults.stuck_address = 1;
             s.Verify = true;
         },
         "Programming failed", 1},
        {"contention", [](SimulatedPic& p, velmo::Settings&) { p.faults.contention = true; }, "RB7 contention", 1},
        {"write cycle too short",
         [](SimulatedPic& p, velmo::Settings& s) {
             p.min_write_ns = 50'000'000;  // longer than the third, slowest attempt
             s.Verify = true;
         },
         "Programming failed", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedPic pic{0x378};
        velmo::Settings fresh;
        // The defaults are assigned into the fixture's object and the object itself stays, because
        // the programmer was built on it and goes on using it.
        settings = fresh;
        programmer.calibrateDelay();
        c.arrange(pic, settings);
        programmer.set_port(pic);
        view.messages.clear();
        programmer.Send(file("p.hex", SMALL_HEX));
        EXPECT_EQ(settings.runResult, -1);
        EXPECT_NE(view.all_messages().find(c.message), std::string::npos) << view.all_messages();
        EXPECT_EQ(pic.record().erases, c.erases);
    }
}

TEST_F(ProgrammerTest, MissingFileIsAnErrorWithoutAChoice) {
    // The view offers no other file, so the run ends here with the plain error, before the erase.
    programmer.Send(folder + "/none.hex");
    EXPECT_EQ(settings.runResult, -1);
    EXPECT_EQ(view.messages.back(), "ERROR: cannot open file.");
    EXPECT_EQ(chip.record().erases, 0);
}

TEST_F(ProgrammerTest, AFolderIsRefusedAsAFolder) {
    // A folder is no missing file: even with someone at the window no other file is asked for, and
    // both kinds of run give the same single message.
    for (bool unattended : {true, false}) {
        settings.unattended = unattended;
        view.messages.clear();
        programmer.Send(folder);
        EXPECT_EQ(settings.runResult, -1);
        EXPECT_EQ(view.files_asked, 0);
        EXPECT_EQ(view.all_messages(), "ERROR: cannot open file. \"" + folder + "\" is a folder, not a file.|");
    }
}

TEST_F(ProgrammerTest, MissingFileOfAnUnattendedRunAsksForNoOtherFile) {
    settings.unattended = true;
    programmer.Send(folder + "/none.hex");
    EXPECT_EQ(settings.runResult, -1);
    EXPECT_EQ(view.files_asked, 0);
    EXPECT_EQ(view.all_messages(), "ERROR: cannot open file. \"" + folder + "/none.hex\" does not exist.|");
    EXPECT_FALSE(chip.record().any_event && chip.record().erases > 0);

    // The same missing file is sent again with only the unattended flag changed, so the one
    // question counted comes from this second run.
    settings.unattended = false;
    programmer.Send(folder + "/none.hex");
    EXPECT_EQ(view.files_asked, 1) << "someone at the window may pick the file";
}

// An interactive run reads back only when Verify is ticked; one that a
// program started always does, and a word the chip did not take fails it.
TEST_F(ProgrammerTest, UnattendedRunsVerifyWhateverTheSetting) {
    struct Case {
        bool unattended, verify;
        int result;
        const char* message;
    };
    const Case cases[] = {
        {false, false, 0, "-"},  // nothing read back: the result of before stays
        {false, true, -1, "Programming failed"},
        {true, false, -1, "Programming failed"},
        {true, true, -1, "Programming failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unattended ? "unattended" : "interactive") + (c.verify ? ", Verify" : ""));
        SimulatedPic pic{0x378};
        // Word 1 will not take its value, and only reading back can reveal that. The table's first
        // case therefore ends without a failure.
        pic.faults.stuck_address = 1;
        programmer.set_port(pic);
        view.messages.clear();
        // Set before each run because the case that reads nothing back leaves the value alone; a
        // -1 from the case before would otherwise remain.
        settings.runResult = 0;
        settings.unattended = c.unattended;
        settings.Verify = c.verify;
        programmer.Send(file("p.hex", SMALL_HEX));
        EXPECT_EQ(settings.runResult, c.result) << view.all_messages();
        if (c.result != 0) {
            EXPECT_NE(view.all_messages().find(c.message), std::string::npos) << view.all_messages();
        }
        // The forced read-back of an unattended run must not be stored in Verify, or later
        // interactive runs would change their behaviour.
        EXPECT_EQ(settings.Verify, c.verify) << "the setting itself is left as it was";
    }
}

TEST_F(ProgrammerTest, FailedWordIsRetriedWithSlowerTimingAndMarked) {
    settings.Verify = true;
    chip.faults.wrong_address = 2;
    programmer.Send(file("p.hex", SMALL_HEX));
    EXPECT_TRUE(settings.wordFailed);
    // Words 0 and 1 passed; word 2 took three attempts.
    EXPECT_EQ(programmer.listing(), "2805  0183  308A. ");
    // The retries stretch the delays for the failing word only; afterwards the calibrated counts
    // must be back, or later writes would run at the slow timing.
    EXPECT_EQ(settings.callsPerMs, 1000);
    EXPECT_EQ(settings.callsPerUs, 1);
    // The configuration word is still written after the failure.
    EXPECT_EQ(chip.config_word(), 0x3FF1);
}

TEST_F(ProgrammerTest, VerifyListsWordsAndMarksDifferences) {
    programmer.Send(file("p.hex", SMALL_HEX));
    // Filled with 0xFF, then four bytes with the high one first: 28 05 and 01 84. The 4 passed to
    // VerifyProgram is a count of bytes, so two words are compared.
    std::vector<std::uint8_t> image(velmo::MAX_DATA, 0xFF);
    const std::uint8_t words[] = {0x28, 0x05, 0x01, 0x84};  // second word differs from the chip's 0x0183
    std::copy(std::begin(words), std::end(words), image.begin());
    // Send has already put its own words into the listing, and the exact comparison below needs it
    // empty.
    programmer.clear_listing();
    EXPECT_FALSE(programmer.VerifyProgram(4, image, true));
    // The word read from the chip comes first and, where the two differ, the image's word follows
    // in angle brackets: 0183 was read and 0184 wanted.
    EXPECT_EQ(programmer.listing(), "\r\n       -----------------------------------       2805  0183  <0184>  ");
}

TEST_F(ProgrammerTest, CancelDuringProgrammingStillWritesTheConfigurationWord) {
    view.cancel_after_pumps = 2;  // the pump after the cable test, then the one after word 0
    settings.Verify = true;
    programmer.Send(file("p.hex", SMALL_HEX));
    EXPECT_EQ(settings.runResult, -1);
    EXPECT_NE(view.all_messages().find("Programming cancelled"), std::string::npos);
    // Word 0 was written before the cancel was noticed. Word 1 is blank, not 0x0183, because the
    // erase had already been done.
    EXPECT_EQ(chip_words(2), (std::vector<std::uint16_t>{0x2805, 0x3FFF}));
    EXPECT_EQ(chip.config_word(), 0x3FF1);
    EXPECT_FALSE(chip.in_program_mode());
}

TEST_F(ProgrammerTest, CancelDuringVerificationEndsWithMinusOne) {
    // Pumps: one after the cable test, one after each of the 17 words, one as
    // the verification starts, then one after each word read.
    view.cancel_after_pumps = 21;
    settings.Verify = true;
    settings.runResult = 0;
    programmer.Send(file("p.hex", SMALL_HEX));
    EXPECT_NE(view.all_messages().find("Verifying cancelled"), std::string::npos) << view.all_messages();
    EXPECT_EQ(view.all_messages().find("sent correctly"), std::string::npos);
    EXPECT_EQ(settings.runResult, -1);
    // Each listed word takes six characters, four digits and two spaces, so the last twelve are
    // the two words read before the cancel.
    EXPECT_EQ(programmer.listing().substr(programmer.listing().size() - 12), "2805  0183  ");
}

TEST_F(ProgrammerTest, CableReportInDebugMode) {
    settings.debugMode = true;
    chip.faults.contention = true;
    // The answer is true although the chip has a fault, and runError is set along with it: true
    // must not be read as a good cable.
    EXPECT_TRUE(programmer.checkCable());
    ASSERT_EQ(view.messages.size(), 2u);
    EXPECT_EQ(view.messages[0], "out(0x00) = 87\nout(0x08) = 87\nout(0x10) = 47\n*\nout(0x18) = 47\n*\n");
    EXPECT_EQ(view.messages[1], "RB7 contention");
    EXPECT_TRUE(settings.runError);
    // Every byte written is echoed in debug mode.
    EXPECT_EQ(view.echo, (std::vector<std::string>{"00", "08", "10", "18", "00"}));
}

TEST_F(ProgrammerTest, LoggerAnswersAreRecognised) {
    EXPECT_FALSE(programmer.isLoggerConnected());
    chip.faults.data_logger = true;
    EXPECT_TRUE(programmer.isLoggerConnected());
    // In debug mode the logger is a question; No ends the run before the port is touched further.
    settings.debugMode = true;
    programmer.Send(file("p.hex", SMALL_HEX));
    EXPECT_EQ(view.questions, (std::vector<std::string>{"Brasket is connected. Send anyway?"}));
    EXPECT_EQ(settings.runResult, -1);
}

TEST_F(ProgrammerTest, SendFuseWritesOnlyTheConfigurationWord) {
    chip.program()[0] = 0x0123;
    settings.configWord = 0x3FF5;
    // An arbitrary mark: send_fuse does not report through runResult, so the 9 has to survive. The
    // word 0x0123 surviving likewise shows that no erase took place.
    settings.runResult = 9;
    programmer.send_fuse();
    EXPECT_EQ(chip.config_word(), 0x3FF5);
    EXPECT_EQ(chip.program()[0], 0x0123);
    EXPECT_EQ(settings.runResult, 9);
}

TEST(HexToVal, OnlyUpperCaseDigits) {
    // The text must be exactly one character; an empty or longer one gives -1, as does a
    // lower-case letter. A caller that wants to accept lower case has to convert it first.
    const std::pair<const char*, int> cases[] = {{"0", 0},  {"9", 9},  {"A", 10}, {"F", 15},
                                                 {"a", -1}, {"G", -1}, {"", -1},  {"10", -1}};
    for (const auto& [text, value] : cases) EXPECT_EQ(velmo::hexToVal(text), value) << text;
}

}  // namespace

// Builds in the frame: Build and Compile of a C window run the compiler on a
// worker thread while the frame goes on; the busy state ends on every path;
// closes of the windows the build uses wait for its end; the assembler runs
// without blocking the frame and is stopped at its time limit.
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QMenuBar>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <signal.h>
#include <sys/stat.h>
#include <thread>

#include "compiler/devices/catalogue.h"
#include "compiler/ide/editor/text_encoding.h"
#include "compiler/ide/project/project.h"
#include "pic_harness.h"
#include "compiler/ide/settings/settings_file.h"
#include "compiler/ide/windows/build_controller.h"
#include "compiler/ide/windows/ide_application.h"
#include "compiler/ide/windows/ui_call_queue.h"
#include "compiler/ide/windows/options_dialogs.h"
#include "compiler/ide/windows/project_dialog.h"
#include "compiler/passes/tests/refused_programs.h"
#include "frame_fixture.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/simulated_pic.h"
#include "sx_model.h"

namespace {

// The end of a main function that gpsim runs: a loop it stays in.
std::string e2e_stop() { return " asm: e2e_done\n asm goto e2e_done\n"; }

const char* const GOOD_C = "char result;\nvoid main(void) { result = 7; }\n";
// An SX assembly file that the internal assembler takes, and one it refuses.
const char* const GOOD_SX = "\tDEVICE SX28L, TURBO\r\n\treset\tstart\r\n\torg 0\r\nstart\r\n\tjmp start\r\n";
const char* const BAD_SX = "\tDEVICE SX28L, TURBO\r\n\treset\tstart\r\n\torg 0\r\nstart\r\n\tjmp nowhere\r\n";

class Build : public zek_test::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        state.current_chip = find_device_by_name("PIC16F84");
        // No assembler unless a test names one.
        write_setting("PIC16F84", "Assembler", "");
        frame->builds().program_folder = ZEK_BIN_DIR;
    }
    void TearDown() override {
        release();
        FrameFixture::TearDown();
    }

    // A fresh frame and folder for the next case of a table.
    void restart() {
        TearDown();
        // Nothing of the last case (files, settings) reaches the next.
        for (const auto& entry : std::filesystem::directory_iterator(dir())) std::filesystem::remove_all(entry.path());
        asked.clear();
        replies.clear();
        chosen.clear();
        SetUp();
    }
    // Runs the frame's events until the build and its assembler ended (60 s at most).
    bool wait_for_end() {
        if (!zek_test::turn_events_until([&] { return !frame->busy() && !frame->builds().running(); },
                                         std::chrono::seconds(60)))
            return false;
        settle();
        return true;
    }
    // Compile > Program on the active window, as the menu gives it, and the
    // frame's events until the programmer ended (60 s at most).
    void program_active() {
        frame->update_command_states();
        ASSERT_TRUE(frame->action(CMD_PROGRAM)->isEnabled());
        frame->action(CMD_PROGRAM)->trigger();
        ASSERT_TRUE(
            zek_test::turn_events_until([&] { return !frame->builds().programming(); }, std::chrono::seconds(60)));
        settle();
    }
    std::vector<std::string> output_lines() const {
        std::vector<std::string> out;
        for (CChildWindow* child : frame->children())
            if (auto* output = dynamic_cast<COutputWindow*>(child))
                for (int i = 0; i < output->edit().line_count(); ++i)
                    if (!output->edit().line(i).empty()) out.push_back(output->edit().line(i));
        return out;
    }
    // The Output window's last n lines (all of them when it has fewer).
    std::vector<std::string> last_lines(std::size_t n) const {
        const std::vector<std::string> lines = output_lines();
        return {lines.end() - static_cast<long>(std::min(lines.size(), n)), lines.end()};
    }
    bool output_has(const std::string& text) const {
        for (const std::string& line : output_lines())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    std::string output_text() const {
        std::string all;
        for (const std::string& line : output_lines()) all += line + "\n";
        return all;
    }
    COutputWindow* output_window() const {
        for (CChildWindow* child : frame->children())
            if (auto* output = dynamic_cast<COutputWindow*>(child)) return output;
        ADD_FAILURE() << "no Output window";
        return nullptr;
    }
    std::vector<CChildWindow*> windows_of_kind(int kind) const {
        std::vector<CChildWindow*> out;
        for (CChildWindow* child : frame->children())
            if (child->kind() == kind) out.push_back(child);
        return out;
    }
    CChildWindow* open_c(const std::string& name, const std::string& text) {
        return frame->open_file(make_file(name, text));
    }
    // Holds every build after its first source was preprocessed until release().
    void hold_builds() {
        m_gate = false;
        frame->builds().after_preprocess = [this](const std::string&) {
            m_held = true;
            while (!m_gate) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
    }
    void wait_until_held() {
        zek_test::turn_events_until([&] { return m_held.load(); });
        ASSERT_TRUE(m_held.load());
    }
    void release() { m_gate = true; }
    // A script that stands for the assembler.
    std::string make_script(const std::string& name, const std::string& body) {
        const std::string path = make_file(name, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
        return path;
    }

    std::atomic<bool> m_gate{true};
    std::atomic<bool> m_held{false};
};

// The programs zekw refuses are refused by the environment's Build with the
// same reports, and leave no assembly file; the good program around them is
// built. The command line runs as its own process, as tools start it.
TEST_F(Build, RefusesWhatTheCommandLineRefusesWithTheSameReports) {
    // The error file's entries (its line ends are "\n" here).
    const auto entries_of = [](const std::string& err) {
        std::vector<std::string> entries;
        std::size_t from = 0;
        while (from < err.size()) {
            std::size_t end = err.find('\n', from);
            if (end == std::string::npos) end = err.size();
            if (end > from) entries.push_back(err.substr(from, end - from));
            from = end + 1;
        }
        return entries;
    };
    int n = 0;
    for (const e2e::Refused& c : e2e::refused_programs()) {
        SCOPED_TRACE(c.what);
        const e2e::Compile command_line = e2e::compile_only(c.chip, c.program);
        EXPECT_EQ(command_line.exit_code, 1);
        std::vector<std::string> expected = entries_of(command_line.err);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(expected.front(), "test.c");

        state.current_chip = find_device_by_name(c.chip);
        const std::string folder = "case" + std::to_string(++n);
        CChildWindow* window = open_c(folder + "/test.c", c.program);
        ASSERT_NE(window, nullptr);
        frame->activate(window);
        frame->command(CMD_BUILD);
        ASSERT_TRUE(wait_for_end());
        // The file's line, the command line's reports, and the end of the build.
        expected.front() = dir() + "/" + folder + "/test.c";
        expected.push_back("Build failed");
        EXPECT_EQ(output_lines(), expected);
        EXPECT_NE(output_text().find(c.report.substr(1)), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir() + "/" + folder + "/test.ASM"));
        EXPECT_TRUE(windows_of_kind(KIND_ASM).empty());
        // Nothing but the source is left in its folder: no assembly, no error file.
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir() + "/" + folder))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"test.c"});
        window->parentWidget()->close();
        settle();
    }
}

// A build of a file whose name has accents: the reports the compile's thread
// sends in batches show the name as its text, and a double click on a report
// still shows its line.
TEST_F(Build, ReportsOfAFileWithAccentsShowItsName) {
    const std::string path =
        make_file("h\xC3\xA9llo_\xC3\xBC\xC3\xB1\xC3\xAE.c", "void main(void)\n{\n    x = 1;\n}\n");
    CChildWindow* window = frame->open_file(path);
    ASSERT_NE(window, nullptr);
    frame->activate(window);
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    COutputWindow* out = output_window();
    ASSERT_NE(out, nullptr);
    ASSERT_GE(out->edit().line_count(), 3) << output_text();
    EXPECT_EQ(out->edit().line(0), dir() + "/h\xE9llo_\xFC\xF1\xEE.c");
    EXPECT_EQ(single_bytes_to_utf8(out->edit().line(0)), path);
    EXPECT_EQ(output_lines().back(), "Build failed");
    int report = -1;
    for (int i = 0; i < out->edit().line_count(); ++i)
        if (report_line_number(out->edit().line(i)) == 3) report = i;
    ASSERT_GE(report, 0) << output_text();
    EXPECT_TRUE(out->goto_error_line(report));
    EXPECT_EQ(frame->active_child(), window);
    EXPECT_EQ(window->edit().caret_line(), 2);
}

// What the Build command does with the windows open, the settings and the chip.
TEST_F(Build, SingleFileEdgeCases) {
    struct Case {
        const char* name;
        int c_windows;     // C windows open (the first is built)
        bool from_output;  // Build is given on the Output window
        const char* chip;
        const char* settings;   // "section/key=value;..." written before
        const char* edited;     // the first window's text is changed to this (unsaved)
        const char* output;     // the file the build must write (relative to dir), or null for none
        const char* last_line;  // the Output window's last line, or null for no Output window lines
    };
    const Case cases[] = {
        {"one C window", 1, false, "PIC16F84", "", nullptr, "a.ASM", "No errors"},
        {"only C window through Output", 1, true, "PIC16F84", "", nullptr, "a.ASM", "No errors"},
        {"two C windows through Output", 2, true, "PIC16F84", "", nullptr, nullptr, nullptr},
        {"SX chip", 1, false, "SX28AC", "SX28AC/Include=", nullptr, "a.SCN", "No errors"},
        // No include file of the installation: none, as on the command line.
        {"SX chip, Include unset", 1, false, "SX28AC", "", nullptr, "a.SCN", "No errors"},
        {"unsaved edits", 1, false, "PIC16F84", "", "char edited_only;\nvoid main(void) { edited_only = 1; }\n",
         "a.ASM", "No errors"},
        {"Compile off", 1, false, "PIC16F84", "Build options/Compile=0", nullptr, nullptr, nullptr},
        {"missing default library", 1, false, "PIC16F84", "DefLibs/Library2=/nowhere/gone.lib", nullptr, nullptr,
         "Build failed"},
        {"preprocessing fails", 1, false, "PIC16F84", "", "#include \"missing.h\"\nvoid main(void) {}\n", nullptr,
         "Build failed"},
        {"compile errors", 1, false, "PIC16F84", "", "void main(void) { undeclared = 1; }\n", nullptr, "Build failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        state.current_chip = find_device_by_name(c.chip);
        std::string settings = c.settings;
        while (!settings.empty()) {
            const std::size_t end = std::min(settings.find(';'), settings.size());
            const std::string item = settings.substr(0, end);
            const std::size_t slash = item.find('/'), eq = item.find('=');
            write_setting(item.substr(0, slash), item.substr(slash + 1, eq - slash - 1), item.substr(eq + 1));
            settings.erase(0, end + 1);
        }
        CChildWindow* first = open_c("a.c", GOOD_C);
        for (int i = 1; i < c.c_windows; ++i) open_c("b" + std::to_string(i) + ".c", GOOD_C);
        if (c.edited) first->edit().set_text(c.edited);
        if (c.from_output)
            frame->activate(frame->show_output_window(nullptr));
        else
            frame->activate(first);
        frame->command(CMD_BUILD);
        ASSERT_TRUE(wait_for_end());
        EXPECT_FALSE(frame->busy());
        for (const char* name : {"a.ASM", "a.SCN", "b1.ASM"}) {
            const bool expected = c.output && std::string(c.output) == name;
            EXPECT_EQ(platform::file_exists(dir() + "/" + name), expected) << name;
        }
        if (c.output && c.edited) {
            EXPECT_NE(zek_test::read_file(dir() + "/" + c.output).find("edited_only"), std::string::npos);
        }
        const std::vector<std::string> lines = output_lines();
        if (!c.last_line) {
            EXPECT_TRUE(lines.empty()) << output_text();
        } else {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), c.last_line) << output_text();
            EXPECT_EQ(lines.front(), dir() + "/a.c");  // names the file for the jumps to its lines
        }
        if (c.output) {
            // The output is shown in an assembly window titled with its path.
            ASSERT_EQ(windows_of_kind(KIND_ASM).size(), 1u);
            EXPECT_EQ(windows_of_kind(KIND_ASM)[0]->title(), dir() + "/" + c.output);
        }
    }
}

// "Native look-up code" in the compile options: Build of an SX program that
// reads a constant array writes the table's data lines, the internal
// assembler puts them into the HEX file, and the HEX runs to the sum of the
// array. The image is the chip's own program memory, its reset jump in the
// last word, whichever chip the session's state last held. A table of a
// hundred three-digit values, longer than one data line, is read whole too.
TEST_F(Build, NativeLookUpCodeBuildsAnSxProgramWhoseHexReadsItsTable) {
    std::string hundred = "const char big[100] = {";
    unsigned big_sum = 0;
    for (unsigned i = 0; i < 100; ++i) {
        hundred += (i ? ", " : "") + std::to_string(100 + i * 7 % 156);
        big_sum += 100 + i * 7 % 156;
    }
    hundred += "};\nchar s;\n";
    for (const auto& [chip, memory_words] : {std::pair{"SX28AC", 2048u}, std::pair{"SX52BD", 4096u}}) {
        SCOPED_TRACE(chip);
        device_state().current_device = find_device_by_name(chip == std::string("SX28AC") ? "SX52BD" : "SX28AC");
        state.current_chip = find_device_by_name(chip);
        write_setting(chip, "Include", "");
        write_setting("Compile options", "NativeConstSX", "1");
        write_setting("SXTools", "Internal", "1");  // the internal assembler
        CChildWindow* c_window = open_c(
            std::string(chip) + ".c",
            "const char table[4] = {1, 2, 4, 8};\nchar r;\n" + hundred +
                "void main(void)\n{\n char i;\n r = 0;\n"
                " for (i = 0; i < 4; i++) r = r + table[i];\n s = 0;\n for (i = 0; i < 100; i++) s = s + big[i];\n"
                " asm: end_of_test\n while (1) ;\n}\n");
        frame->activate(c_window);
        frame->command(CMD_BUILD);
        ASSERT_TRUE(wait_for_end());
        ASSERT_FALSE(output_lines().empty());
        EXPECT_EQ(output_lines().back(), "No errors") << output_text();
        const std::string scn = zek_test::read_file(dir() + "/" + chip + ".SCN");
        EXPECT_NE(scn.find("\tiread\r\n"), std::string::npos) << scn;
        EXPECT_NE(scn.find("\r\narr000_         dw 1,2,4,8\r\n"), std::string::npos) << scn;
        ASSERT_TRUE(platform::file_exists(dir() + "/" + chip + ".HEX")) << output_text();

        // Where the program stops and where r lives: the listing's label list and
        // the assembly's equ line.
        const std::string listing = zek_test::read_file(dir() + "/" + chip + ".LST");
        const std::size_t stop_line = listing.rfind("      end_of_test\r\n");  // the label list at the end
        ASSERT_NE(stop_line, std::string::npos) << listing;
        const long stop = std::stol(listing.substr(listing.rfind('\n', stop_line) + 1, 4), nullptr, 16);
        const auto address_of = [&scn](const char* name) {
            const std::size_t equ = scn.find(std::string("\r\n") + name + " ");
            EXPECT_NE(equ, std::string::npos) << name;
            if (equ == std::string::npos) return 0u;
            unsigned address = static_cast<unsigned>(std::stoul(scn.substr(scn.find(" equ ", equ) + 5, 2)));
            if (const std::size_t bank = scn.find(";bank ", equ); bank < scn.find("\r\n", equ + 2))
                address += 32 * static_cast<unsigned>(std::stoul(scn.substr(bank + 6)));
            return address;
        };
        // The reset jump is the last word of the memory the assembler laid out.
        const std::size_t reset = listing.find("\treset");
        ASSERT_NE(reset, std::string::npos);
        const std::size_t reset_line = listing.rfind('\n', reset) + 1;
        const unsigned words = static_cast<unsigned>(std::stoul(listing.substr(reset_line, 4), nullptr, 16)) + 1;
        EXPECT_EQ(words, memory_words);
        zek_test::SxModel model(chip, words);
        std::string error;
        ASSERT_TRUE(model.load_program_words_of_hex(zek_test::read_file(dir() + "/" + chip + ".HEX"), &error)) << error;
        model.poison_ram(0xA5);
        const zek_test::SxModel::RunResult run = model.run(100000, stop);
        ASSERT_TRUE(run.reached) << run.error;
        EXPECT_EQ(model.variable(address_of("_r")), 15);
        EXPECT_EQ(model.variable(address_of("_s")), big_sum & 0xFF);
        // The big table's data on two lines.
        EXPECT_NE(scn.find("\r\narr001_1        dw "), std::string::npos) << scn;
    }
}

// A new window is built only once it has a name: its outputs go beside the
// saved source, never into the folder the program happened to start in.
TEST_F(Build, BuildingANewWindowAsksForItsNameFirst) {
    struct Case {
        const char* name;
        const char* chosen;  // the Save As answer, empty: cancelled
        const char* output;  // the file the build writes (relative to dir), or null
    };
    const Case cases[] = {
        {"named", "src/prog.c", "src/prog.ASM"},
        {"cancelled", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        std::filesystem::create_directories(dir() + "/src");
        frame->command(CMD_NEW);
        CChildWindow* window = frame->active_child();
        ASSERT_NE(window, nullptr);
        window->edit().set_text(GOOD_C);
        choose(*c.chosen ? dir() + "/" + c.chosen : std::string());
        frame->command(CMD_BUILD);
        ASSERT_TRUE(wait_for_end());
        EXPECT_FALSE(platform::file_exists(dir() + "/untitled.ASM"));
        if (c.output) {
            EXPECT_EQ(zek_test::read_file(dir() + "/" + c.chosen), GOOD_C);
            EXPECT_EQ(window->title(), dir() + "/" + c.chosen);
            EXPECT_TRUE(platform::file_exists(dir() + "/" + c.output));
        } else {
            EXPECT_EQ(window->title(), dir() + "/untitled.c");
            EXPECT_TRUE(output_lines().empty()) << output_text();
        }
    }
}

TEST_F(Build, MissingDefaultLibraryNamesItsPathAndFails) {
    write_setting("DefLibs", "Library1", dir() + "/gone.lib");
    frame->activate(open_c("a.c", GOOD_C));
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    const std::vector<std::string> lines = output_lines();
    ASSERT_GE(lines.size(), 3u) << output_text();
    EXPECT_EQ(lines.front(), dir() + "/a.c");
    EXPECT_EQ(lines[lines.size() - 2], "Can not open input file '" + dir() + "/gone.lib'");
    EXPECT_EQ(lines.back(), "Build failed");
    EXPECT_TRUE(frame->menuBar()->actions().front()->isVisible());  // the main menu is back
}

TEST_F(Build, ASecondBuildReloadsItsAssemblyWindowAndANewNameOpensAnother) {
    CChildWindow* c_window = open_c("a.c", GOOD_C);
    frame->activate(c_window);
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    c_window->edit().set_text("char second;\nvoid main(void) { second = 2; }\n");
    frame->activate(c_window);
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    ASSERT_EQ(windows_of_kind(KIND_ASM).size(), 1u);
    EXPECT_NE(windows_of_kind(KIND_ASM)[0]->edit().text().find("second"), std::string::npos);

    c_window->set_title(dir() + "/renamed.c");
    frame->activate(c_window);
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(windows_of_kind(KIND_ASM).size(), 2u);
    EXPECT_TRUE(platform::file_exists(dir() + "/renamed.ASM"));
}

// Whatever ends the build, the busy state ends with it, and the main menu is back.
TEST_F(Build, BusyStateEndsOnEveryPath) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> hook;
        const char* text;
        const char* last_line;
    };
    const Case cases[] = {
        {"hook throws an exception", [](const std::string&) { throw std::runtime_error("test fault"); }, GOOD_C,
         "assembler error: Internal compiler error"},
        {"hook throws something else", [](const std::string&) { throw 42; }, GOOD_C,
         "assembler error: Internal compiler error"},
        {"success", nullptr, GOOD_C, "No errors"},
        {"errors", nullptr, "void main(void) { x = 1; }\n", "Build failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame->builds().after_preprocess = c.hook;
        CChildWindow* window = open_c(std::string("busy.c"), c.text);
        window->edit().set_text(c.text);
        frame->activate(window);
        frame->command(CMD_BUILD);
        EXPECT_TRUE(frame->busy());
        ASSERT_TRUE(wait_for_end());
        EXPECT_FALSE(frame->busy());
        EXPECT_TRUE(frame->menuBar()->actions().front()->isVisible());
        ASSERT_FALSE(output_lines().empty());
        EXPECT_EQ(output_lines().back(), c.last_line) << output_text();
    }
}

// A compile held half way until a timer of the frame's own thread lets it go:
// the build ends only because the frame's event loop kept turning, and the
// build's report lines are in the Output window when the busy state ends.
TEST_F(Build, NeverFreezesTheFrameAndReportsBeforeTheEnd) {
    std::atomic<bool> latch{false};
    std::atomic<bool> waited{false};
    frame->builds().after_preprocess = [&](const std::string&) {
        waited = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!latch && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!latch) throw std::runtime_error("the frame's timer never ran");
    };
    QTimer opener;
    opener.setSingleShot(true);
    QObject::connect(&opener, &QTimer::timeout, [&] { latch = true; });
    opener.start(200);

    // The lines at the moment the busy menu goes away.
    QAction* busy_item = nullptr;
    for (QAction* a : frame->menuBar()->actions())
        if (a->data().toInt() == CMD_BUSY_ITEM) busy_item = a;
    ASSERT_NE(busy_item, nullptr);
    std::vector<std::string> lines_at_end;
    QObject::connect(busy_item, &QAction::visibleChanged, [&] {
        if (!busy_item->isVisible()) lines_at_end = output_lines();
    });

    frame->activate(open_c("held.c", GOOD_C));
    frame->command(CMD_BUILD);
    // The command returned while the compile is under way: the compile is
    // held until the frame's own timer has run, which no command that waited
    // for the compile could let happen.
    EXPECT_FALSE(latch.load());
    EXPECT_TRUE(frame->busy());
    ASSERT_TRUE(wait_for_end());
    EXPECT_TRUE(waited.load());
    ASSERT_FALSE(lines_at_end.empty());
    EXPECT_EQ(lines_at_end.front(), dir() + "/held.c");
    EXPECT_EQ(lines_at_end.back(), "No errors");
}

// A question asked on the worker thread while the compile runs is shown by
// the environment's handler on the windows' thread, and the worker waits for
// the answer. An assembly file that would replace a folder is refused as the
// command line refuses it: no question, the reason in the Output window.
TEST_F(Build, AQuestionOfTheWorkerIsShownOnTheWindowsThread) {
    CUiCallQueue questions;
    std::vector<std::string> shown;
    bool elsewhere = false;
    platform::set_message_box_handler(ask_on_windows_thread(
        questions, [&](const std::string& text, const std::string&, platform::MessageIcon, platform::MessageButtons) {
            if (QThread::currentThread() != qApp->thread()) elsewhere = true;
            shown.push_back(text);
            return platform::ANSWER_OK;
        }));
    // The handler goes with the queue it uses.
    struct CHandlerReset {
        ~CHandlerReset() { platform::set_message_box_handler({}); }
    } handler_reset;
    frame->builds().after_preprocess = [](const std::string& path) {
        platform::message_box("Asked while compiling " + path, {}, platform::MessageIcon::Question);
    };
    frame->activate(open_c("a.c", GOOD_C));
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(shown, std::vector<std::string>{"Asked while compiling " + dir() + "/a.c"});
    frame->builds().after_preprocess = nullptr;

    std::filesystem::create_directory(dir() + "/b.ASM");
    frame->activate(open_c("b.c", GOOD_C));
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(shown.size(), 1u);
    // The path is cut as every message cuts a long one.
    ASSERT_EQ(output_lines().size(), 2u) << output_text();
    EXPECT_EQ(output_lines()[0].rfind("The output file '", 0), 0u);
    EXPECT_NE(output_lines()[0].find("' is a folder"), std::string::npos);
    EXPECT_EQ(output_lines()[1], "Build failed");
    EXPECT_TRUE(std::filesystem::is_directory(dir() + "/b.ASM"));
}

// A close of the frame or of a window the build uses, asked while the build
// runs, happens when it has ended, with its question then.
TEST_F(Build, ClosesDuringABuildWaitForItsEnd) {
    enum class Target { Frame, CWindow, OutputWindow };
    struct Case {
        const char* name;
        Target target;
        bool modified;  // the C window has unsaved changes (the close asks)
        int reply;      // the answer to the question
        bool closed;    // the target is closed in the end
    };
    const Case cases[] = {
        {"frame", Target::Frame, false, 0, true},
        {"frame, changes saved", Target::Frame, true, platform::ANSWER_YES, true},
        {"frame, Cancel", Target::Frame, true, platform::ANSWER_CANCEL, false},
        {"C window", Target::CWindow, false, 0, true},
        {"C window, Cancel", Target::CWindow, true, platform::ANSWER_CANCEL, false},
        {"C window, changes dropped", Target::CWindow, true, platform::ANSWER_NO, true},
        {"Output window", Target::OutputWindow, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        hold_builds();
        CChildWindow* window = open_c("c.c", GOOD_C);
        if (c.modified) {
            window->edit().set_text(GOOD_C + std::string("/* changed */\n"));
            window->set_modified(true);
        }
        frame->activate(window);
        frame->command(CMD_BUILD);
        wait_until_held();
        QPointer<QWidget> target;
        switch (c.target) {
        case Target::Frame: target = frame.get(); break;
        case Target::CWindow: target = window->parentWidget(); break;
        case Target::OutputWindow: target = output_window()->parentWidget(); break;
        }
        if (c.modified) answer(c.reply);
        target->close();
        settle();
        // Nothing closed and nothing asked while the build runs.
        EXPECT_TRUE(target && target->isVisible());
        EXPECT_TRUE(asked.empty());
        release();
        ASSERT_TRUE(wait_for_end());
        const bool gone = !target || !target->isVisible();
        EXPECT_EQ(gone, c.closed);
        EXPECT_EQ(asked.size(), c.modified ? 1u : 0u);
        EXPECT_TRUE(platform::file_exists(dir() + "/c.ASM"));
    }
}

// An assembler that does not end is stopped at the time limit; its outputs
// are deleted and the Output window says so. (Had the limit not stopped it,
// it would have ended by itself with its outputs kept and no such report.)
TEST_F(Build, AHangingAssemblerIsStoppedAtItsTimeLimit) {
    const std::string script = make_script("hang.sh",
                                           "base=\"${1%.*}\"\necho half > \"$base.HEX\"\n"
                                           "echo half > \"$base.LST\"\nexec sleep 30\n");
    write_setting("PIC16F84", "Assembler", script);
    frame->builds().assembler_timeout_ms = 400;
    frame->activate(open_c("h.c", GOOD_C));
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    EXPECT_TRUE(output_has("did not end within 400 ms and was stopped; its output files were deleted"))
        << output_text();
    EXPECT_FALSE(platform::file_exists(dir() + "/h.HEX"));
    EXPECT_FALSE(platform::file_exists(dir() + "/h.LST"));
    EXPECT_TRUE(platform::file_exists(dir() + "/h.ASM"));
}

// The frame goes on while the assembler runs: the assembler waits for a word
// that only the frame's own timer gives, and gives up after ten seconds
// without its outputs. A frame that waited on the assembler never gives it.
TEST_F(Build, TheFrameGoesOnWhileTheAssemblerRuns) {
    const std::string go = dir() + "/go";
    const std::string wait_for_go = "n=0\nwhile [ ! -e '" + go +
                                    "' ] && [ $n -lt 500 ]; do sleep 0.02; n=$((n+1)); done\n[ -e '" + go +
                                    "' ] || exit 1\n";
    const std::string script =
        make_script("held.sh", "base=\"${1%.*}\"\n: > \"$base.started\"\n" + wait_for_go +
                                   "echo listing > \"$base.LST\"\necho ':00000001FF' > \"$base.HEX\"\n");
    write_setting("PIC16F84", "Assembler", script);
    bool given_while_running = false;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (!given_while_running && frame->builds().running() && platform::file_exists(dir() + "/g.started")) {
            zek_test::write_file(go, "");
            given_while_running = true;
        }
    });
    ticker.start(10);
    frame->activate(open_c("g.c", GOOD_C));
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    EXPECT_TRUE(given_while_running);
    EXPECT_TRUE(platform::file_exists(dir() + "/g.HEX")) << output_text();
}

// Closing the Output window during an assembler run stops the assembler; the
// close follows.
TEST_F(Build, ClosingDuringAnAssemblerRunStopsIt) {
    const std::string script = make_script("slow.sh", "sleep 20\necho done > \"${1%.*}.HEX\"\n");
    write_setting("PIC16F84", "Assembler", script);
    frame->activate(open_c("s.c", GOOD_C));
    frame->command(CMD_BUILD);
    ASSERT_TRUE(zek_test::turn_events_until(
        [this] { return platform::file_exists(dir() + "/s.ASM") && frame->builds().running(); },
        std::chrono::seconds(30)));
    QPointer<QWidget> output = output_window()->parentWidget();
    output->close();
    // Left running, the assembler would end by itself and write its HEX.
    ASSERT_TRUE(wait_for_end());
    EXPECT_TRUE(!output || !output->isVisible());
    EXPECT_FALSE(platform::file_exists(dir() + "/s.HEX"));
}

// The assembler gets the file's path as one argument, whatever it holds.
TEST_F(Build, TheAssemblerGetsThePathAsOneArgument) {
    const std::string script = make_script("args.sh", "printf '%s\\n' \"$#\" \"$1\" > \"" + dir() + "/args.txt\"\n");
    write_setting("PIC16F84", "Assembler", script);
    const std::string name = "odd name 'q' \"dq\" ;semi/a b;c.c";
    frame->activate(open_c(name, GOOD_C));
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(zek_test::read_file(dir() + "/args.txt"), "1\n" + dir() + "/odd name 'q' \"dq\" ;semi/a b;c.ASM\n");
}

// A project of the files (paths below dir()) into output, opened in the frame.
void open_project(CFrameWindow& frame, const std::string& path, std::uint32_t type, const std::string& output,
                  const std::vector<std::string>& sources) {
    auto project = std::make_unique<CProject>(path, false);
    project->set_project_type(type);
    project->set_output_name(output);
    for (const std::string& source : sources) project->add_project_file(source);
    frame.builds().set_project(std::move(project));
}

class ProjectBuild : public Build {
protected:
    void build_project() {
        frame->command(CMD_BUILD);
        ASSERT_TRUE(wait_for_end());
    }
};

// A library project of two C files gives a library; a program project of
// three C files, that library and a default library, built by Build, goes
// through the compiler and the assembler adapter to a HEX file that runs.
TEST_F(ProjectBuild, LibraryAndProgramProjectsGiveAHexThatRuns) {
    ZEK_REQUIRE_GPUTILS();
    ZEK_REQUIRE_TOOL("srec_info");
    write_setting("PIC16F84", "Assembler", default_assembler_command(state.current_chip->id));
    const std::string lib_a = make_file("lib/a1.c", "char lib_one(void) { return 31; }\n");
    const std::string lib_b = make_file("lib/a2.c", "char lib_two(void) { return 32; }\n");
    open_project(*frame, dir() + "/lib/parts.zek", PROJECT_LIBRARY, dir() + "/lib/parts.lib", {lib_a, lib_b});
    build_project();
    EXPECT_EQ(output_lines().back(), "No errors") << output_text();
    ASSERT_TRUE(platform::file_exists(dir() + "/lib/parts.lib"));

    // The default library, made the same way.
    const std::string def = make_file("def/d.c", "char from_default(void) { return 33; }\n");
    open_project(*frame, dir() + "/def/def.zek", PROJECT_LIBRARY, dir() + "/def/def.lib", {def});
    build_project();
    ASSERT_TRUE(platform::file_exists(dir() + "/def/def.lib")) << output_text();
    write_setting("DefLibs", "Library1", dir() + "/def/def.lib");

    const std::string f2 = make_file("prog/two.c", "char from_two(void) { return 21; }\n");
    const std::string f3 = make_file("prog/three.c", "char from_three(void) { return 22; }\n");
    const std::string main_c =
        make_file("prog/main.c",
                  "char r_two;\nchar r_three;\nchar r_lib1;\nchar r_lib2;\nchar r_def;\nchar r_main;\n"
                  "char from_default(void);\n"
                  "void main(void)\n{\n r_two = from_two();\n r_three = from_three();\n"
                  " r_lib1 = lib_one();\n r_lib2 = lib_two();\n r_def = from_default();\n r_main = 23;\n" +
                      e2e_stop() + "}\n");
    open_project(*frame, dir() + "/prog/prog.zek", PROJECT_PROGRAM, dir() + "/prog/prog.ASM",
                 {dir() + "/lib/parts.lib", f2, f3, main_c});
    build_project();
    ASSERT_TRUE(platform::file_exists(dir() + "/prog/prog.HEX")) << output_text();
    const platform::ProcessResult check =
        platform::run_process({"srec_info", dir() + "/prog/prog.HEX", "-Intel"}, {}, {});
    EXPECT_EQ(check.outcome, platform::ProcessResult::Outcome::Exited);
    EXPECT_EQ(check.exit_code, 0);
    // The listing is shown in a window titled by its path.
    const std::string listing = dir() + "/prog/prog.LST";
    ASSERT_NE(child_titled(listing), nullptr);
    EXPECT_EQ(child_titled(listing)->kind(), KIND_TEXT);
    EXPECT_EQ(child_titled(listing)->edit().text(), zek_test::read_file(listing));

    zek_test::SimOptions options;
    options.symbols = zek_test::read_equ_symbols(zek_test::read_file(dir() + "/prog/prog.ASM"));
    const zek_test::SimResult run =
        zek_test::simulate("PIC16F84", dir() + "/prog/prog.HEX", zek_test::Stop(0x3FF), 3000,
                           {"_r_two", "_r_three", "_r_lib1", "_r_lib2", "_r_def", "_r_main"}, options);
    ASSERT_TRUE(run.ok) << run.error;
    const std::pair<const char*, unsigned> expected[] = {{"_r_two", 21},  {"_r_three", 22}, {"_r_lib1", 31},
                                                         {"_r_lib2", 32}, {"_r_def", 33},   {"_r_main", 23}};
    for (const auto& [name, value] : expected) EXPECT_EQ(run[name], value) << name;
}

// Faults in two files are all reported, the build fails and leaves no
// assembly file; a double click on a report of the second file shows it.
TEST_F(ProjectBuild, ErrorsInTwoFilesAreAllReported) {
    const std::string one = make_file("one.c", "void one(void)\n{\n bad_one = 1;\n}\n");
    const std::string two = make_file("two.c", "void main(void)\n{\n\n\n bad_two = 2;\n}\n");
    open_project(*frame, dir() + "/p.zek", PROJECT_PROGRAM, dir() + "/p.ASM", {one, two});
    build_project();
    const std::vector<std::string> lines = output_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Build failed");
    EXPECT_FALSE(platform::file_exists(dir() + "/p.ASM"));
    int first_report = -1, second_report = -1;
    for (int i = 0; i < static_cast<int>(lines.size()); ++i)
        if (is_line_report(lines[i])) (first_report < 0 ? first_report : second_report) = i;
    ASSERT_GE(first_report, 0) << output_text();
    ASSERT_GT(second_report, first_report) << output_text();
    EXPECT_EQ(report_line_number(lines[first_report]), 3) << lines[first_report];
    EXPECT_EQ(report_line_number(lines[second_report]), 5) << lines[second_report];

    ASSERT_TRUE(output_window()->goto_error_line(second_report));
    CChildWindow* shown = frame->active_child();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title(), two);
    EXPECT_EQ(shown->edit().caret_line(), 4);
}

// Build of a project from a window that is not one of its files (the Output
// window) runs the assembler after the compile only when the Build options
// say so.
TEST_F(ProjectBuild, BuildFromTheOutputWindowFollowsTheAssembleOption) {
    for (const bool assemble : {false, true}) {
        SCOPED_TRACE(assemble ? "Assemble on" : "Assemble off");
        restart();
        const std::string ran = dir() + "/assembler-ran";
        write_setting("PIC16F84", "Assembler", make_script("asm.sh", "touch \"" + ran + "\"\n"));
        write_setting("Build options", "Assemble", assemble ? "1" : "0");
        const std::string main_c = make_file("p/m.c", GOOD_C);
        open_project(*frame, dir() + "/p/p.zek", PROJECT_PROGRAM, dir() + "/p/x.ASM", {main_c});
        frame->activate(frame->show_output_window(nullptr));
        build_project();
        EXPECT_TRUE(platform::file_exists(dir() + "/p/x.ASM")) << output_text();
        EXPECT_EQ(platform::file_exists(ran), assemble);
    }
}

// Build from the Output window builds the open project, as the help page
// says; a build leaves the Output window in front, so a second Build right
// after the build of a C file that is not in the project builds the project.
TEST_F(ProjectBuild, BuildFromTheOutputWindowBuildsTheOpenProject) {
    write_setting("PIC16F84", "Assembler",
                  make_script("asm.sh",
                              "b=\"${1%.*}\"\necho listing > \"$b.LST\"\n: > \"$b.ERR\"\n"
                              "echo ':00000001FF' > \"$b.HEX\"\n"));
    const std::string main_c = make_file("p/m.c", GOOD_C);
    open_project(*frame, dir() + "/p/p.zek", PROJECT_PROGRAM, dir() + "/p/x.ASM", {main_c});
    CChildWindow* other = open_c("other.c", GOOD_C);
    ASSERT_NE(other, nullptr);
    frame->activate(other);
    frame->update_command_states();
    frame->action(CMD_BUILD)->trigger();
    ASSERT_TRUE(wait_for_end());
    EXPECT_TRUE(platform::file_exists(dir() + "/other.ASM")) << output_text();
    EXPECT_FALSE(platform::file_exists(dir() + "/p/x.ASM")) << output_text();
    EXPECT_EQ(frame->active_child(), output_window());
    frame->update_command_states();
    frame->action(CMD_BUILD)->trigger();
    ASSERT_TRUE(wait_for_end());
    EXPECT_TRUE(platform::file_exists(dir() + "/p/x.ASM")) << output_text();
    EXPECT_EQ(output_lines().front(), main_c) << output_text();
}

// What a project build does before it starts.
TEST_F(ProjectBuild, RefusalsAndQuestionsBeforeTheStart) {
    struct Case {
        const char* name;
        std::uint32_t type;
        const char* output;  // below dir(); "../" leaves the project's folder
        bool output_exists;
        int reply;              // to the question about an outside output
        const char* last_line;  // null: no build, no Output line
        bool asked;
    };
    const Case cases[] = {
        {"library named .asm", PROJECT_LIBRARY, "p/x.asm", false, 0,
         "The output file extension must be 'lib' for a library.", false},
        {"outside output kept", PROJECT_PROGRAM, "out/x.ASM", true, platform::ANSWER_NO, nullptr, true},
        {"outside output replaced", PROJECT_PROGRAM, "out/x.ASM", true, platform::ANSWER_YES, "No errors", true},
        {"outside output that is not there", PROJECT_PROGRAM, "out/x.ASM", false, 0, "No errors", false},
        {"output in the project's folder", PROJECT_PROGRAM, "p/x.ASM", true, 0, "No errors", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        const std::string main_c = make_file("p/m.c", GOOD_C);
        const std::string output = dir() + "/" + c.output;
        std::filesystem::create_directories(std::filesystem::path(output).parent_path());
        if (c.output_exists) make_file(c.output, "someone's file\n");
        open_project(*frame, dir() + "/p/p.zek", c.type, output, {main_c});
        if (c.asked) answer(c.reply);
        build_project();
        EXPECT_EQ(asked.size(), c.asked ? 1u : 0u) << (asked.empty() ? "" : asked.back().text);
        const std::vector<std::string> lines = output_lines();
        if (!c.last_line) {
            EXPECT_TRUE(lines.empty()) << output_text();
            EXPECT_EQ(zek_test::read_file(output), "someone's file\n");
        } else {
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), c.last_line) << output_text();
        }
        EXPECT_FALSE(frame->busy());
    }
}

// The Project dialog, driven as a user would: Add, Remove, the output and the
// kind change the project on OK only.
TEST_F(ProjectBuild, TheProjectDialogChangesTheProjectOnlyOnOk) {
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        restart();
        const std::string a = make_file("a.c", GOOD_C), b = make_file("b.c", GOOD_C), c = make_file("c.c", GOOD_C);
        open_project(*frame, dir() + "/p.zek", PROJECT_PROGRAM, dir() + "/p.ASM", {a, b});
        choose(c);
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<CProjectDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QTest::mouseClick(dialog->findChild<QPushButton*>("add"), Qt::LeftButton);
            auto* files = dialog->findChild<QListWidget*>("files");
            files->setCurrentRow(0);
            QTest::mouseClick(dialog->findChild<QPushButton*>("remove"), Qt::LeftButton);
            auto* output = dialog->findChild<QLineEdit*>("output");
            output->clear();
            QTest::keyClicks(output, QString::fromStdString(dir() + "/p.lib"));
            dialog->findChild<QRadioButton*>("library")->setChecked(true);
            save_screenshot(*dialog, "project_dialog");
            if (ok)
                dialog->accept();
            else
                dialog->reject();
        });
        frame->command(CMD_EDIT_PROJECT);
        const CProject& project = *frame->builds().project();
        if (ok) {
            EXPECT_EQ(project.sources(), (std::vector<std::string>{b, c}));
            EXPECT_EQ(project.output_name(), dir() + "/p.lib");
            EXPECT_EQ(project.type_code(), PROJECT_LIBRARY);
        } else {
            EXPECT_EQ(project.sources(), (std::vector<std::string>{a, b}));
            EXPECT_EQ(project.output_name(), dir() + "/p.ASM");
            EXPECT_EQ(project.type_code(), PROJECT_PROGRAM);
        }
    }
}

// New and Open Project: their questions, and the project that is open after
// OK or Cancel in the Project dialog.
TEST_F(ProjectBuild, NewAndOpenProject) {
    struct Case {
        const char* name;
        int command;
        bool file_exists;
        bool already_open;  // the chosen file is the open project's
        int reply;          // to the question (none when the case asks none)
        bool dialog_ok;
        const char* question;    // the start of the question or message, or null
        const char* open_after;  // the open project's file name in the end, or null
    };
    const Case cases[] = {
        {"new", CMD_NEW_PROJECT, false, false, 0, true, nullptr, "new.Zek"},
        {"new, dialog cancelled", CMD_NEW_PROJECT, false, false, 0, false, nullptr, "old.Zek"},
        {"new over a file, OK", CMD_NEW_PROJECT, true, false, platform::ANSWER_OK, true, "The project '", "new.Zek"},
        {"new over a file, Cancel", CMD_NEW_PROJECT, true, false, platform::ANSWER_CANCEL, true, "The project '",
         "old.Zek"},
        {"new, already open", CMD_NEW_PROJECT, true, true, 0, true, "The project '", "old.Zek"},
        {"open", CMD_OPEN_PROJECT, true, false, 0, true, nullptr, "new.Zek"},
        {"open a missing file, Create", CMD_OPEN_PROJECT, false, false, platform::ANSWER_OK, true, "The project '",
         "new.Zek"},
        {"open a missing file, Cancel", CMD_OPEN_PROJECT, false, false, platform::ANSWER_CANCEL, true, "The project '",
         "old.Zek"},
        {"open, dialog cancelled", CMD_OPEN_PROJECT, true, false, 0, false, nullptr, "old.Zek"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        auto old_project = std::make_unique<CProject>(dir() + "/old.Zek", false);
        old_project->add_project_file(dir() + "/kept.c");
        old_project->confirm();
        old_project->save_project();
        frame->builds().set_project(std::move(old_project));
        const std::string chosen_path = dir() + (c.already_open ? "/old.Zek" : "/new.Zek");
        if (c.file_exists && !c.already_open) {
            CProject existing(chosen_path, false);
            existing.add_project_file(dir() + "/other.c");
            existing.confirm();
        }
        choose(chosen_path);
        if (c.question) answer(c.reply);
        frame->builds().project_dialog = [&](CProject&) { return c.dialog_ok; };
        frame->command(c.command);
        if (c.question) {
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].text.rfind(c.question, 0), 0u) << asked[0].text;
            EXPECT_EQ(asked[0].caption, "ZEKW Message");
        } else {
            EXPECT_TRUE(asked.empty());
        }
        ASSERT_NE(frame->builds().project(), nullptr);
        EXPECT_EQ(frame->builds().project()->project_path(), dir() + "/" + c.open_after);
        EXPECT_TRUE(frame->windowTitle().endsWith(c.open_after));
        if (std::string(c.open_after) == "old.Zek") {
            EXPECT_EQ(frame->builds().project()->sources(), std::vector<std::string>{dir() + "/kept.c"});
        }
    }
}

// A new project's output is named for the environment's chip, whatever chip
// the compiler last compiled for (a fresh process starts on an SX).
TEST_F(ProjectBuild, ANewProjectsOutputFollowsTheEnvironmentsChip) {
    struct Case {
        const char* chip;
        int command;
        const char* output;
    };
    const Case cases[] = {
        {"PIC16F84", CMD_NEW_PROJECT, "p.ASM"},
        {"PIC16F84", CMD_OPEN_PROJECT, "p.ASM"},
        {"SX28AC", CMD_NEW_PROJECT, "p.SCN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + std::to_string(c.command));
        restart();
        state.current_chip = find_device_by_name(c.chip);
        device_state().current_device = find_device_by_name(c.chip == std::string("SX28AC") ? "PIC16F84" : "SX52BD");
        choose(dir() + "/p.Zek");
        answer(platform::ANSWER_OK);  // Open Project: create the missing file
        frame->builds().project_dialog = [](CProject&) { return true; };
        frame->command(c.command);
        ASSERT_NE(frame->builds().project(), nullptr);
        EXPECT_EQ(frame->builds().project()->output_name(), dir() + "/" + c.output);
    }
}

// A failed build as the user sees it, for people to look at.
TEST_F(Build, AFailedBuildOnScreen) {
    CChildWindow* window = open_c("broken.c", "void main(void)\n{\n missing = 1;\n}\n");
    frame->activate(window);
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    ASSERT_EQ(output_lines().back(), "Build failed");
    frame->mdi_area()->tileSubWindows();
    settle();
    save_screenshot(*frame, "failed_build");
}

}  // namespace

namespace {

// Build of a C window with [Build options] Program ticked, while another
// assembly window is open and has been in front: the assembly window just
// built is programmed, and the Output window keeps the compile's warning
// above the assembler's report.
TEST_F(Build, BuildProgramsTheWindowJustAssembledAndKeepsTheCompileReport) {
    const std::string record = dir() + "/programmed.txt";
    write_setting("PIC16F84", "Assembler",
                  make_script("asm.sh",
                              "b=\"${1%.*}\"\necho listing > \"$b.LST\"\necho 'assembler report' > \"$b.ERR\"\n"
                              "echo ':00000001FF' > \"$b.HEX\"\n"));
    write_setting("Tools", "Programmer",
                  make_script("prog.sh", "printf '%s\\n' \"$@\" > '" + record + ".part'; mv '" + record + ".part' '" +
                                             record + "'\n"));
    write_setting("Build options", "Program", "1");
    CChildWindow* hand = frame->open_file(make_file("hand.asm", "\tnop\n\tend\n"));
    ASSERT_NE(hand, nullptr);
    CChildWindow* c_window = open_c("blink.c", "#pragma nothing_known\n" + std::string(GOOD_C));
    frame->activate(hand);
    frame->activate(c_window);
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    EXPECT_TRUE(zek_test::turn_events_until([&] { return std::filesystem::exists(record); }, std::chrono::seconds(20)))
        << "the programmer was not started; Output:\n"
        << output_text();
    EXPECT_EQ(zek_test::read_file(record), dir() + "/blink.HEX\n");
    const std::vector<std::string> lines = output_lines();
    const auto warning = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Unknown #pragma nothing_known ignored") != std::string::npos;
    });
    const auto report = std::find(lines.begin(), lines.end(), "assembler report");
    ASSERT_NE(warning, lines.end()) << output_text();
    ASSERT_NE(report, lines.end()) << output_text();
    EXPECT_LT(warning, report) << output_text();
    // The assembler's report begins with the file it assembled.
    EXPECT_EQ(*(report - 1), dir() + "/blink.ASM") << output_text();
    // The Listing window has no context menu.
    CChildWindow* listing = child_titled(dir() + "/blink.LST");
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(right_click(*listing), nullptr);
}

}  // namespace

namespace {

// A command of a window's context menu goes to that window, whichever
// window has the focus when it is chosen.
TEST_F(Build, AContextMenuCommandGoesToItsOwnWindow) {
    CChildWindow* a = open_c("a.c", GOOD_C);
    CChildWindow* b = open_c("b.c", GOOD_C);
    QPointer<QMenu> menu = right_click(*a);
    ASSERT_NE(menu, nullptr);
    frame->activate(b);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(context_items(menu), (std::vector<std::string>{"Build", "Compile"}));
    menu->actions().at(1)->trigger();
    settle();
    ASSERT_TRUE(wait_for_end());
    EXPECT_TRUE(std::filesystem::exists(dir() + "/a.ASM")) << output_text();
    EXPECT_FALSE(std::filesystem::exists(dir() + "/b.ASM"));
    EXPECT_EQ(output_window()->owner(), a);
}

}  // namespace

namespace {

// A report past line 9999 carries a number wider than its four places: the
// double click goes to the whole number's line.
TEST_F(Build, DoubleClickingAnErrorPastLine9999GoesToItsLine) {
    std::string text = "void main(void)\n{\n";
    for (int line = 3; line < 19000; ++line) text += "\n";
    text += " missing = 1;\n}\n";
    CChildWindow* window = open_c("long.c", text);
    frame->activate(window);
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    COutputWindow* out = output_window();
    ASSERT_NE(out, nullptr);
    int clicked = -1;
    for (int i = 0; i < out->edit().line_count(); ++i)
        if (out->edit().line(i).rfind("line 19000: ", 0) == 0) clicked = i;
    ASSERT_GE(clicked, 0) << output_text();
    ASSERT_TRUE(out->goto_error_line(clicked));
    EXPECT_EQ(frame->active_child(), window);
    EXPECT_EQ(window->edit().caret_line(), 18999);
}

}  // namespace

namespace {

// Build with [Build options] Program ticked programs only after an assembly
// that succeeded in this build; the programmer's report, success or
// failure, is shown in the Output window below the assembler's.
TEST_F(Build, ProgramsOnlyAfterASuccessfulAssemblyAndShowsTheProgrammersReport) {
    const std::string record = dir() + "/programmed.txt";
    // The assembler fails when the source says so, and leaves an older HEX file as it is.
    write_setting("PIC16F84", "Assembler",
                  make_script("asm.sh",
                              "b=\"${1%.*}\"\necho listing > \"$b.LST\"\n"
                              "if grep -q missing \"$1\"; then\n"
                              "  echo 'Error[113] Symbol not previously defined (missing)' > \"$b.ERR\"; exit 1\n"
                              "fi\necho ':00000001FF' > \"$b.HEX\"\n: > \"$b.ERR\"\n"));
    write_setting("Tools", "Programmer",
                  make_script("prog.sh", "echo \"$1\" >> '" + record +
                                             "'\ncase \"$1\" in *good*) echo 'Program has been sent correctly.' >&2; "
                                             "echo '6 out of 1024 words used'; exit 0;; esac\n"
                                             "echo 'Cable is not connected or the board has no power.' >&2; exit 1\n"));
    write_setting("Build options", "Program", "1");
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> tail;  // the Output window's last lines
    };
    const Case cases[] = {
        {"failed",
         "void main(void) { asm: call missing\n }\n",
         {"Error[113] Symbol not previously defined (missing)", "The assembling failed: nothing has been programmed",
          "Build failed"}},
        {"good",
         GOOD_C,
         {"Programming " + dir() + "/good.HEX", "Program has been sent correctly.", "6 out of 1024 words used",
          "The programmer '" + dir() + "/prog.sh' has ended without error", "No errors"}},
        {"bad",
         GOOD_C,
         {"Programming " + dir() + "/bad.HEX", "Cable is not connected or the board has no power.",
          "Programming failed: the programmer '" + dir() + "/prog.sh' ended with exit code 1", "Build failed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An older HEX file beside the source is never sent for a failed assembly.
        make_file(std::string(c.name) + ".HEX", ":00000001FF\n");
        CChildWindow* window = open_c(std::string(c.name) + ".c", c.text);
        frame->activate(window);
        frame->command(CMD_BUILD);
        ASSERT_TRUE(wait_for_end());
        ASSERT_TRUE(zek_test::turn_events_until([&] { return !frame->builds().programming(); }));
        settle();
        const std::vector<std::string> lines = output_lines();
        ASSERT_GE(lines.size(), c.tail.size()) << output_text();
        EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<long>(c.tail.size()), lines.end()), c.tail)
            << output_text();
    }
    EXPECT_EQ(zek_test::read_file(record), dir() + "/good.HEX\n" + dir() + "/bad.HEX\n");
    save_screenshot(*frame, "program_report_in_output");
}

// A programmer still running when the environment closes ends with it.
TEST_F(Build, AProgrammerStillRunningEndsWithTheEnvironment) {
    const std::string pid_file = dir() + "/prog.pid";
    write_setting("Tools", "Programmer",
                  make_script("prog.sh", "echo $$ > '" + pid_file + ".part'; mv '" + pid_file + ".part' '" + pid_file +
                                             "'\nexec sleep 60\n"));
    CChildWindow* hand = frame->open_file(make_file("hand.asm", "\tnop\n\tend\n"));
    make_file("hand.HEX", ":00000001FF\n");  // assembled earlier
    frame->activate(hand);
    frame->command(CMD_PROGRAM);
    settle();
    ASSERT_TRUE(frame->builds().programming());
    ASSERT_TRUE(zek_test::turn_events_until([&] { return std::filesystem::exists(pid_file); }));
    const int pid = std::stoi(zek_test::read_file(pid_file));
    frame.reset();
    // Ended and waited for: no such process any more.
    EXPECT_NE(::kill(pid, 0), 0);
}

}  // namespace

namespace {

// A project made for a chip, closed with the environment and reopened as
// `zekw counter.zek` does, builds for that chip again; the status bar names
// the chip from the start.
TEST_F(ProjectBuild, AReopenedProjectBuildsForTheChipOfTheLastRun) {
    state.current_chip = find_device_by_name("PIC16F877");
    write_setting("PIC16F877", "Assembler", "");
    frame->set_status_text(1, "PIC16F877");
    const std::string main_c = make_file("counter/main.c", GOOD_C);
    auto project = std::make_unique<CProject>(dir() + "/counter/counter.zek", false);
    project->set_project_type(PROJECT_PROGRAM);
    project->set_output_name(dir() + "/counter/counter.ASM");
    project->add_project_file(main_c);
    project->confirm();
    frame->builds().set_project(std::move(project));
    ASSERT_TRUE(frame->close());
    frame.reset();
    state.save_to_settings();

    // The next run of the environment.
    state.current_chip = find_device_by_name("PIC16F84");
    state.load_from_settings();
    ASSERT_NE(state.current_chip, nullptr);
    EXPECT_STREQ(state.current_chip->name, "PIC16F877");
    frame = std::make_unique<CFrameWindow>(state);
    frame->builds().program_folder = ZEK_BIN_DIR;
    EXPECT_EQ(frame->status_text(1).toStdString(), "PIC16F877");
    frame->builds().open_project_at(dir() + "/counter/counter.zek");
    ASSERT_NE(frame->builds().project(), nullptr);
    build_project();
    const std::string assembly = zek_test::read_file(dir() + "/counter/counter.ASM");
    EXPECT_NE(assembly.find("p16F877.inc"), std::string::npos) << output_text();

    // A row the catalogue does not have leaves the default chip.
    write_setting("Target", "CurTargetType", "999");
    state.load_from_settings();
    EXPECT_STREQ(state.current_chip->name, "PIC16F84");
}

}  // namespace

namespace {

// The state letter of a process from /proc ('R' running, 'S' waiting, ...),
// or 0 when there is no such process.
char process_state(int pid) {
    const std::string stat = zek_test::read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// The processes whose command line holds the text.
std::vector<int> processes_with(const std::string& text) {
    std::vector<int> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::string cmdline = zek_test::read_file(entry.path().string() + "/cmdline");
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(text) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

// Compile > Simulate with the default settings on a program just built:
// gpsim is started on the program's symbol file, waits for commands
// instead of spinning, and ends when the environment closes.
TEST_F(Build, SimulateWithTheDefaultsStartsAWaitingSimulatorThatEndsWithTheEnvironment) {
    ZEK_REQUIRE_GPUTILS();
    write_setting("PIC16F84", "Assembler", default_assembler_command(state.current_chip->id));
    write_setting("Tools", "Simulator", DEFAULT_SIMULATOR);
    CChildWindow* window = open_c("sim.c", GOOD_C);
    frame->activate(window);
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    ASSERT_TRUE(std::filesystem::exists(dir() + "/sim.COD")) << output_text();
    frame->activate(window);
    frame->command(CMD_SIMULATE);
    settle();
    EXPECT_TRUE(asked.empty()) << asked.front().text;
    const std::string symbol_file = dir() + "/sim.COD";
    std::vector<int> simulators;
    ASSERT_TRUE(zek_test::turn_events_until([&] {
        simulators = processes_with(symbol_file);
        return simulators.size() == 1 && process_state(simulators[0]) == 'S';
    })) << "gpsim did not come to wait for its commands";
    frame.reset();
    EXPECT_EQ(process_state(simulators[0]), 0) << "gpsim outlived the environment";
}

}  // namespace

namespace {

// The toolbar's Assemble with the Output window in front (after an
// assembling) goes to the assembly window that was active last, also when
// more than one is open.
TEST_F(Build, AssembleFromTheOutputWindowTakesTheLastActiveAssemblyWindow) {
    const std::string record = dir() + "/assembled.txt";
    write_setting("PIC16F84", "Assembler",
                  make_script("asm.sh", "echo \"$1\" >> '" + record +
                                            "'\nb=\"${1%.*}\"\necho listing > \"$b.LST\"\n"
                                            ": > \"$b.ERR\"\n"));
    CChildWindow* first = frame->open_file(make_file("first.asm", "\tnop\n\tend\n"));
    CChildWindow* second = frame->open_file(make_file("second.asm", "\tnop\n\tend\n"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    frame->activate(first);
    frame->activate(second);
    COutputWindow* out = frame->show_output_window(nullptr);
    frame->activate(out);
    ASSERT_EQ(frame->active_child(), out);
    frame->update_command_states();
    ASSERT_TRUE(frame->action(CMD_ASSEMBLE)->isEnabled());
    frame->action(CMD_ASSEMBLE)->trigger();
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(zek_test::read_file(record), dir() + "/second.asm\n");
}

}  // namespace

namespace {

// A project made with New Project, and a change of its files in the Project
// dialog, are written at once, not only when the environment closes.
TEST_F(ProjectBuild, ANewProjectAndItsChangesAreWrittenAtOnce) {
    const std::string path = dir() + "/made.Zek";
    const std::string first = make_file("first.c", GOOD_C);
    const std::string second = make_file("second.c", GOOD_C);
    choose(path);
    frame->builds().project_dialog = [&](CProject& project) {
        project.add_project_file(first);
        project.confirm();  // as the dialog's OK does
        return true;
    };
    frame->command(CMD_NEW_PROJECT);
    ASSERT_NE(frame->builds().project(), nullptr);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(zek_test::read_file(path), frame->builds().project()->project_file_bytes());

    frame->builds().project_dialog = [&](CProject& project) {
        project.add_project_file(second);
        project.confirm();
        return true;
    };
    frame->command(CMD_EDIT_PROJECT);
    CProject reread(path, false);
    ASSERT_TRUE(reread.load_project());
    EXPECT_EQ(reread.sources(), (std::vector<std::string>{first, second}));
}

}  // namespace

namespace {

// Open Project on a name with no project file, Create, then Cancel in the
// Project dialog: the file made for it does not stay behind, and the C file
// of that name is left as it was.
TEST_F(ProjectBuild, ACancelledNewProjectFromOpenLeavesNoFileBehind) {
    const std::string victim = make_file("victim.c", GOOD_C);
    choose(victim);
    answer(platform::ANSWER_OK);  // create it
    frame->builds().project_dialog = [](CProject&) { return false; };
    frame->command(CMD_OPEN_PROJECT);
    ASSERT_EQ(asked.size(), 1u);
    // The question names the project file, not the C file that exists.
    EXPECT_EQ(asked[0].text, "The project '" + dir() + "/victim.Zek' does not exist. Create it?");
    for (const auto& entry : std::filesystem::directory_iterator(dir()))
        EXPECT_EQ(entry.path().extension().string().find(".Zek"), std::string::npos) << entry.path();
    EXPECT_EQ(zek_test::read_file(victim), GOOD_C);
    EXPECT_EQ(frame->builds().project(), nullptr);
}

}  // namespace

namespace {

// The first data record of an Intel HEX text as its data bytes.
std::string first_record_bytes(const std::string& hex) {
    const std::size_t start = hex.find(':');
    if (start == std::string::npos || start + 9 > hex.size()) return {};
    const unsigned count = static_cast<unsigned>(std::stoul(hex.substr(start + 1, 2), nullptr, 16));
    std::string bytes;
    for (unsigned i = 0; i < count; ++i)
        bytes += static_cast<char>(std::stoul(hex.substr(start + 9 + 2 * i, 2), nullptr, 16));
    return bytes;
}

// The assembly window of a build, made in front.
CChildWindow* front_assembly_window(CFrameWindow& frame) {
    for (CChildWindow* child : frame.children())
        if (child->kind() == KIND_ASM) {
            frame.activate(child);
            return child;
        }
    ADD_FAILURE() << "no assembly window";
    return nullptr;
}

// A project made for the PIC16F877 and built for it keeps that chip: the
// target changed (through the Target dialog) for other work and the
// environment closed, `zekw counter.zek` reopens it on the PIC16F877, says
// that the target changed, shows the chip in the status bar, and builds for
// it. A target changed while the project is open is asked about at the next
// build: the project's chip (No) or the new one, which the project then keeps.
TEST_F(ProjectBuild, AProjectBuildsForTheChipItWasMadeAndLastBuiltFor) {
    for (const char* chip : {"PIC16F877", "PIC16F84"}) write_setting(chip, "Assembler", "");
    const std::string main_c = make_file("counter/main.c", GOOD_C);
    const std::string project_path = dir() + "/counter/counter.zek";
    const std::string assembly = dir() + "/counter/counter.ASM";
    auto built_for = [&](const char* include) {
        return zek_test::read_file(assembly).find(std::string("\tinclude \"") + include + "\"") != std::string::npos;
    };
    frame->set_target(find_device_by_name("PIC16F877"));
    choose(project_path);
    frame->builds().project_dialog = [&](CProject& project) {
        project.add_project_file(main_c);
        project.confirm();
        return true;
    };
    frame->command(CMD_NEW_PROJECT);
    ASSERT_NE(frame->builds().project(), nullptr);
    build_project();
    EXPECT_TRUE(built_for("p16F877.inc")) << output_text();

    when_modal([](QDialog& d) {
        auto* chips = d.findChild<QComboBox*>("target");
        chips->setCurrentIndex(chips->findText("PIC16F84"));
        d.accept();
    });
    frame->command(CMD_TARGET);
    ASSERT_STREQ(state.current_chip->name, "PIC16F84");
    ASSERT_TRUE(frame->close());
    frame.reset();
    state.save_to_settings();

    // The next run of the environment, on its last chip, with the project named.
    state.load_from_settings();
    ASSERT_STREQ(state.current_chip->name, "PIC16F84");
    state.start_file = project_path;
    asked.clear();
    frame = std::make_unique<CFrameWindow>(state);
    frame->builds().program_folder = ZEK_BIN_DIR;
    frame->start(dir() + "/bin");
    settle();
    ASSERT_NE(frame->builds().project(), nullptr);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text,
              "The project 'counter.zek' is built for the PIC16F877: the target is now the PIC16F877 (it was the "
              "PIC16F84).");
    EXPECT_EQ(frame->status_text(1).toStdString(), "PIC16F877");
    platform::remove_file(assembly);
    build_project();
    EXPECT_TRUE(built_for("p16F877.inc")) << output_text();
    EXPECT_EQ(asked.size(), 1u) << "a build for the project's own chip asks nothing";

    struct Case {
        int answer;
        const char* include;
        const char* target_after;
    };
    for (const Case& c : {Case{platform::ANSWER_NO, "p16F877.inc", "PIC16F877"},
                          Case{platform::ANSWER_YES, "p16F84.inc", "PIC16F84"}}) {
        SCOPED_TRACE(c.include);
        frame->set_target(find_device_by_name("PIC16F84"));
        asked.clear();
        answer(c.answer);
        platform::remove_file(assembly);
        // From the Output window: Build goes to the project (the assembly window would assemble).
        frame->activate(output_window());
        build_project();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].text.find("is built for the PIC16F877, and the target is now the PIC16F84. Build it for "
                                     "the PIC16F84?"),
                  std::string::npos)
            << asked[0].text;
        EXPECT_TRUE(built_for(c.include)) << output_text();
        EXPECT_STREQ(state.current_chip->name, c.target_after);
        EXPECT_EQ(frame->status_text(1).toStdString(), c.target_after);
    }
    CProject reread(project_path, false);
    ASSERT_TRUE(reread.load_project());
    EXPECT_EQ(reread.chip_name(), "PIC16F84");
}

// Compile > Program of an SX program goes to the programmer plug-in, as
// Build with Program does, and never to the programmer of the PICs: the
// plug-in gets the file's image; a failure of the plug-in, a missing plug-in
// and velmo named as the SX programmer are told in the Output window or a box,
// and nothing else is started.
TEST_F(Build, ProgramOnAnSxChipGoesToThePlugInNeverToThePicProgrammer) {
    frame->set_target(find_device_by_name("SX28AC"));
    write_setting("SX28AC", "Include", "");
    write_setting("SXTools", "Internal", "1");
    write_setting("SXTools", "InternalDLL", "libfake_sxprg_full.so");
    const std::string record = dir() + "/programmer_ran.txt";
    write_setting("SXTools", "Programmer", make_script("pic_programmer.sh", "echo \"$@\" >> '" + record + "'\n"));
    frame->builds().program_folder = FAKE_SXPRG_DIR;
    const std::string dump = dir() + "/image.bin";
    ::setenv("FAKE_SXPRG_DUMP", dump.c_str(), 1);
    CChildWindow* c_window = open_c("sx28.c", GOOD_C);
    frame->activate(c_window);
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    ASSERT_TRUE(platform::file_exists(dir() + "/sx28.HEX")) << output_text();
    ASSERT_NE(front_assembly_window(*frame), nullptr);
    frame->update_command_states();
    EXPECT_TRUE(frame->action(CMD_PROGRAM)->isEnabled());
    frame->action(CMD_PROGRAM)->trigger();
    settle();
    EXPECT_TRUE(asked.empty()) << asked.front().text;
    EXPECT_EQ(last_lines(3),
              (std::vector<std::string>{"Programming " + dir() + "/sx28.HEX through the plug-in libfake_sxprg_full.so",
                                        "The plug-in libfake_sxprg_full.so has programmed the chip", "No errors"}))
        << output_text();
    // The image the plug-in got: its program words are the HEX file's (word
    // 19 on, low byte first).
    const std::string image = zek_test::read_file(dump);
    ASSERT_EQ(image.size(), 4115u * 2);
    const std::string words = first_record_bytes(zek_test::read_file(dir() + "/sx28.HEX"));
    ASSERT_EQ(words.size(), 32u);
    EXPECT_EQ(image.substr(19 * 2, 32), words);

    ::setenv("FAKE_SXPRG_RESULT", "6", 1);
    front_assembly_window(*frame);
    frame->command(CMD_PROGRAM);
    settle();
    ::unsetenv("FAKE_SXPRG_RESULT");
    EXPECT_EQ(last_lines(2), (std::vector<std::string>{"Programming failed: Can't open or init port", "Build failed"}))
        << output_text();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].caption, "Programming error");
    asked.clear();

    write_setting("SXTools", "InternalDLL", "_");
    front_assembly_window(*frame);
    frame->command(CMD_PROGRAM);
    settle();
    EXPECT_EQ(
        last_lines(2).front().rfind("No programmer plug-in is set for the SX chips: nothing has been programmed", 0),
        0u)
        << output_text();
    EXPECT_EQ(output_lines().back(), "Build failed") << output_text();

    // Assembled outside, with the PIC programmer named for the SX chips: refused.
    write_setting("SXTools", "Internal", "0");
    write_setting("SXTools", "Programmer", "velmo");
    front_assembly_window(*frame);
    frame->command(CMD_PROGRAM);
    settle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text.rfind("The programmer 'velmo' programs PIC chips, not the SX28AC: nothing has been "
                                  "programmed.",
                                  0),
              0u)
        << asked[0].text;
    EXPECT_FALSE(frame->builds().programming());
    EXPECT_FALSE(platform::file_exists(record)) << "the PIC programmer was started";
    ::unsetenv("FAKE_SXPRG_DUMP");
}

// An assembly file is assembled and programmed by the tools of the family it
// is written for, whatever the target: an SX file (its DEVICE line) under a
// PIC target goes to the plug-in and never to the PIC programmer; a PIC file
// (the include of its register file) under an SX target goes to the PIC
// programmer, told its chip, and not to the SX assembler. A file of the other
// family that names no chip of it is refused, naming its family and the
// target.
TEST_F(Build, AnAssemblyFileGoesToTheToolsOfItsOwnFamily) {
    const char* const SX_FILE =
        "\tDEVICE SX28L, STACKX_OPTIONX, TURBO\r\n\tID 'ZEK'\r\n\treset\tstart\r\n\torg 0\r\n"
        "start\r\n\tmov w, #7\r\n\tjmp start\r\n";
    struct Case {
        const char* target;
        const char* file;
        std::string text;
        std::vector<std::string> said;  // the Output window's lines, from the first
        const char* programmer_got;     // the PIC programmer's words; null: not started
    };
    const std::vector<Case> cases = {
        {"PIC16F877",
         "sx28.SCN",
         SX_FILE,
         {"The file 'sx28.SCN' is for the SX28AC: the SX28AC's tools take it, not those of the target PIC16F877",
          "Programming @/sx28.HEX through the plug-in libfake_sxprg_full.so",
          "The plug-in libfake_sxprg_full.so has programmed the chip"},
         nullptr},
        // The same file under another name: its DEVICE line decides.
        {"PIC16F84",
         "sx28.asm",
         SX_FILE,
         {"The file 'sx28.asm' is for the SX28AC: the SX28AC's tools take it, not those of the target PIC16F84",
          "Programming @/sx28.HEX through the plug-in libfake_sxprg_full.so",
          "The plug-in libfake_sxprg_full.so has programmed the chip"},
         nullptr},
        {"SX28AC",
         "pic.ASM",
         "\tinclude \"p16f877.inc\"\r\n\tORG 0\r\n\tgoto $\r\n\tEND\r\n",
         {"The file 'pic.ASM' is for the PIC16F877: the PIC16F877's tools take it, not those of the target SX28AC",
          "Programming @/pic.HEX"},
         "-dev PIC16F877 @/pic.HEX"},
        {"SX28AC",
         "list.asm",
         "\tlist p=16f84, r=dec\r\n\tORG 0\r\n\tgoto $\r\n\tEND\r\n",
         {"The file 'list.asm' is for the PIC16F84: the PIC16F84's tools take it, not those of the target SX28AC",
          "Programming @/list.HEX"},
         "-dev PIC16F84 @/list.HEX"},
        // The SX48BD and SX52BD share their DEVICE line: no chip is named.
        {"PIC16F877",
         "bd.SCN",
         "\tDEVICE PAGES8\r\n\treset start\r\n",
         {"The file 'bd.SCN' is for an SX chip and the target is the PIC16F877: nothing has been assembled or "
          "programmed. Name the chip in the file, or choose an SX chip as the target (Project > Target...)"},
         nullptr},
    };
    auto with_dir = [&](std::string text) {
        for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir().size()))
            text.replace(at, 1, dir());
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        restart();
        frame->set_target(find_device_by_name(c.target));
        write_setting("SXTools", "Internal", "1");
        write_setting("SXTools", "InternalDLL", "libfake_sxprg_full.so");
        frame->builds().program_folder = FAKE_SXPRG_DIR;
        // A program that stands for velmo: it writes down the words it got.
        const std::string record = dir() + "/programmer_ran.txt";
        const std::string velmo = make_file("velmo", "#!/bin/sh\necho \"$@\" >> '" + record + "'\n");
        ::chmod(velmo.c_str(), 0755);
        write_setting("Tools", "Programmer", velmo);
        CChildWindow* window = frame->open_file(make_file(c.file, c.text));
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(window->kind(), KIND_ASM);
        // The image of an earlier assembly, which the PIC programmer is sent.
        const std::string file = c.file;
        make_file(file.substr(0, file.rfind('.')) + ".HEX", ":00000001FF\r\n");
        frame->activate(window);
        ASSERT_NO_FATAL_FAILURE(program_active());
        EXPECT_TRUE(asked.empty()) << asked.front().text;
        std::vector<std::string> said;
        for (const std::string& line : c.said) said.push_back(with_dir(line));
        const std::vector<std::string> lines = output_lines();
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::min(lines.size(), said.size())), said)
            << output_text();
        if (c.programmer_got)
            EXPECT_EQ(zek_test::read_file(record), with_dir(c.programmer_got) + "\n");
        else
            EXPECT_FALSE(platform::file_exists(record)) << "the PIC programmer was started";
        EXPECT_EQ(state.current_chip, find_device_by_name(c.target)) << "the target changed";
    }
}

// Program of an assembly file that was never assembled starts no
// programmer: there is no image to send, and the stop box says so.
TEST_F(Build, ProgramOfAFileNeverAssembledStartsNoProgrammer) {
    frame->set_target(find_device_by_name("PIC16F877"));
    const std::string record = dir() + "/programmer_ran.txt";
    write_setting("Tools", "Programmer", make_script("velmo", "echo \"$@\" >> '" + record + "'\n"));
    CChildWindow* window =
        frame->open_file(make_file("never.ASM", "\tinclude \"p16f877.inc\"\r\n\tgoto $\r\n\tEND\r\n"));
    ASSERT_NE(window, nullptr);
    frame->activate(window);
    frame->update_command_states();
    ASSERT_TRUE(frame->action(CMD_PROGRAM)->isEnabled());
    frame->action(CMD_PROGRAM)->trigger();
    ASSERT_TRUE(zek_test::turn_events_until([&] { return !frame->builds().programming(); }));
    settle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "The programmer can not open '" + dir() +
                                 "/never.HEX': the file does not exist. Assemble the program first.");
    EXPECT_EQ(asked[0].caption, "Error");
    EXPECT_FALSE(platform::file_exists(record)) << "the programmer was started";
}

// The whole road from the environment to the chip with velmo: a fresh
// settings folder (the Programmer setting never written), a PIC16F877
// program at 20 MHz built and programmed into the simulated chip, which is
// left with the program's words and the configuration word for its crystal
// (HS, watchdog off: 0x3F32); velmo works with the PIC16F877's memory. With
// another device chosen in velmo on purpose, the run is refused before the
// chip is touched, and the refusal names both devices and where to change
// the device.
TEST_F(Build, ProgramTellsVelmoTheChipAndTheHexCarriesItsConfiguration) {
    ZEK_REQUIRE_GPUTILS();
    frame->set_target(find_device_by_name("PIC16F877"));
    write_setting("PIC16F877", "Assembler", default_assembler_command(state.current_chip->id));
    const std::string chip_file = dir() + "/chip.txt";
    ::setenv("VELMO_SIMULATED_CHIP", chip_file.c_str(), 1);
    CChildWindow* c_window = open_c("counter.c", std::string("#pragma CLOCK_FREQ 20000000\n") + GOOD_C);
    frame->activate(c_window);
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    ASSERT_NE(front_assembly_window(*frame), nullptr);
    auto program = [&] {
        front_assembly_window(*frame);
        ASSERT_NO_FATAL_FAILURE(program_active());
    };
    program();
    EXPECT_TRUE(output_has("Program has been sent correctly.")) << output_text();
    EXPECT_TRUE(output_has("out of 8192 words used")) << output_text();
    EXPECT_EQ(last_lines(2), (std::vector<std::string>{"The programmer 'velmo' has ended without error", "No errors"}))
        << output_text();
    platform::SimulatedPic pic;
    const std::string programmed = zek_test::read_file(chip_file);
    ASSERT_TRUE(pic.load(programmed));
    EXPECT_EQ(pic.config_word(), 0x3F32) << std::hex << pic.config_word();
    const std::string first = first_record_bytes(zek_test::read_file(dir() + "/counter.HEX"));
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(pic.program()[0], static_cast<unsigned char>(first[0]) | static_cast<unsigned char>(first[1]) << 8);

    // The PIC16F84 chosen in velmo's own configuration.
    ASSERT_TRUE(platform::registry_set_string(platform::RegistryRoot::CurrentUser,
                                              "Software\\Halvorco\\VELMO\\Configuration", "PICtype", "[16F84]"));
    program();
    EXPECT_TRUE(
        output_has("VELMO: The program is for the [16F877], but velmo is set to the [16F84]: nothing has "
                   "been sent. Choose the device in velmo's File > Configuration"))
        << output_text();
    EXPECT_EQ(last_lines(2),
              (std::vector<std::string>{"Programming failed: the programmer 'velmo' ended with exit code 255",
                                        "Build failed"}))
        << output_text();
    EXPECT_EQ(zek_test::read_file(chip_file), programmed) << "the chip was touched";
    ::unsetenv("VELMO_SIMULATED_CHIP");
}

// The 12-bit road from the environment: a PIC12C509 program built with the
// assembler adapter holds its configuration word at word 0xFFF, where the
// chip has it, and velmo programs it and the program into the simulated
// chip within its 1024 words. A PIC16C57 program is refused by name (velmo
// does not program the PIC16C5X chips), the chip untouched.
TEST_F(Build, ProgramTakesATwelveBitChipsConfigurationWordFromItsOwnAddress) {
    ZEK_REQUIRE_GPUTILS();
    const std::string chip_file = dir() + "/chip.txt";
    ::setenv("VELMO_SIMULATED_CHIP", chip_file.c_str(), 1);
    for (const char* chip : {"PIC12C509", "PIC16C57"}) {
        SCOPED_TRACE(chip);
        restart();
        frame->set_target(find_device_by_name(chip));
        write_setting(chip, "Assembler", default_assembler_command(state.current_chip->id));
        const std::string name = std::string("count") + (chip + 3);
        CChildWindow* c_window = open_c(name + ".c", GOOD_C);
        frame->activate(c_window);
        frame->command(CMD_BUILD);
        ASSERT_TRUE(wait_for_end());
        ASSERT_NE(front_assembly_window(*frame), nullptr);
        const std::string hex = zek_test::read_file(dir() + "/" + name + ".HEX");
        const std::size_t config = hex.find(":021FFE00");
        ASSERT_NE(config, std::string::npos) << "the configuration word at word 0xFFF\n" << hex;
        const unsigned word = static_cast<unsigned>(std::stoul(hex.substr(config + 9, 2), nullptr, 16) |
                                                    std::stoul(hex.substr(config + 11, 2), nullptr, 16) << 8);
        const std::string before = platform::file_exists(chip_file) ? zek_test::read_file(chip_file) : "";
        front_assembly_window(*frame);
        ASSERT_NO_FATAL_FAILURE(program_active());
        if (std::string(chip) == "PIC16C57") {
            EXPECT_TRUE(
                output_has("VELMO: The program is for the [16C57], which is not in velmo's device list "
                           "(velmo_pic_config.ini): nothing has been sent."))
                << output_text();
            EXPECT_EQ(last_lines(2),
                      (std::vector<std::string>{"Programming failed: the programmer 'velmo' ended with exit code 255",
                                                "Build failed"}))
                << output_text();
            EXPECT_EQ(platform::file_exists(chip_file) ? zek_test::read_file(chip_file) : "", before)
                << "the chip was touched";
            continue;
        }
        EXPECT_TRUE(output_has("Program has been sent correctly.")) << output_text();
        EXPECT_TRUE(output_has("out of 1024 words used")) << output_text();
        EXPECT_EQ(last_lines(2),
                  (std::vector<std::string>{"The programmer 'velmo' has ended without error", "No errors"}))
            << output_text();
        platform::SimulatedPic pic;
        ASSERT_TRUE(pic.load(zek_test::read_file(chip_file)));
        EXPECT_EQ(pic.config_word(), word) << std::hex << pic.config_word();
        const std::string first = first_record_bytes(hex);
        ASSERT_GE(first.size(), 2u);
        EXPECT_EQ(pic.program()[0], static_cast<unsigned char>(first[0]) | static_cast<unsigned char>(first[1]) << 8);
    }
    ::unsetenv("VELMO_SIMULATED_CHIP");
}

// A header beside the source is found from wherever the environment was
// started: a source opened from another folder than the current one builds,
// and its header's own quoted include is looked for beside the header.
TEST_F(Build, AHeaderBesideTheSourceIsFoundFromAnyFolder) {
    std::filesystem::create_directories(dir() + "/src/lib");
    make_file("src/defs.h", "#include \"lib/ports.h\"\nchar result;\n");
    make_file("src/lib/ports.h", "#define SEVEN 7\n");
    CChildWindow* window = open_c("src/main.c", "#include \"defs.h\"\nvoid main(void) { result = SEVEN; }\n");
    ASSERT_FALSE(platform::file_exists("defs.h"));
    frame->activate(window);
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    EXPECT_EQ(output_lines().back(), "No errors") << output_text();
    EXPECT_TRUE(platform::file_exists(dir() + "/src/main.ASM"));
}

// An error in an included file is reported under that file's name, in the
// Output window and in the command line's error file; the next error of the
// source names the source again; a double click opens the included file at
// the error's line.
TEST_F(Build, AnErrorInAnIncludedFileIsReportedAndOpenedInThatFile) {
    const std::string header = make_file("hdr.h", "char a;\nchar b;\nvoid f(void) { y = 1; }\n");
    const std::string source = make_file("inc.c", "#include \"hdr.h\"\nvoid main(void) { x = 1; f(); }\n");
    CChildWindow* window = frame->open_file(source);
    frame->activate(window);
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    const std::vector<std::string> lines = output_lines();
    const auto named = std::find(lines.begin(), lines.end(), header);
    ASSERT_NE(named, lines.end()) << output_text();
    ASSERT_NE(named + 1, lines.end());
    EXPECT_EQ(*(named + 1), "line    3: Undefined identifier 'y'") << output_text();
    const auto source_again = std::find(named, lines.end(), source);
    ASSERT_NE(source_again, lines.end()) << output_text();
    EXPECT_EQ(*(source_again + 1), "line    2: Undefined identifier 'x'") << output_text();

    COutputWindow* out = output_window();
    int report = -1;
    for (int i = 0; i < out->edit().line_count(); ++i)
        if (out->edit().line(i) == *(named + 1)) report = i;
    ASSERT_GE(report, 0);
    ASSERT_TRUE(out->goto_error_line(report));
    CChildWindow* shown = frame->active_child();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title(), header);
    EXPECT_EQ(shown->edit().caret_line(), 2);

    // The command line's error file, as Tessarin and other callers read it.
    platform::ProcessOptions options;
    options.folder = dir();
    options.output_file = dir() + "/cli.txt";
    options.environment = {{"XDG_CONFIG_HOME", dir()}};
    const platform::ProcessResult cli =
        platform::run_process({ZEK_BIN_DIR "/zekw", "-PPIC16F84", "-oinc.asm", "inc.c"}, options, std::string());
    ASSERT_EQ(cli.outcome, platform::ProcessResult::Outcome::Exited) << cli.problem;
    EXPECT_EQ(cli.exit_code, 1);
    const std::string err = zek_test::read_file(dir() + "/inc.err");
    const std::size_t at = err.find("\r\n" + header + "\r\nline    3: Undefined identifier 'y'");
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_NE(err.find("\r\ninc.c\r\nline    2: Undefined identifier 'x'", at), std::string::npos) << err;
}

// A file name that is not ASCII is shown as its text in the Output window
// whether its report line comes alone or in a batch with others (reports of
// another thread that arrive together).
TEST_F(Build, ANonAsciiNameIsShownAsItsTextAloneAndInABatch) {
    const std::string path = make_file("h\xC3\xA9llo_\xC3\xBC\xC3\xB1\xC3\xAE.c", GOOD_C);
    CChildWindow* window = frame->open_file(path);
    frame->activate(window);
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    ASSERT_FALSE(output_lines().empty());
    EXPECT_EQ(output_lines().front(), utf8_to_single_bytes(path));

    COutputWindow* out = frame->show_output_window(nullptr);
    // Two reports of another thread before this one runs its events: one batch.
    std::thread reporter([&] {
        frame->output_sink()->append_report_line(path);
        frame->output_sink()->append_report_line("line    1: caf\xC3\xA9");
    });
    reporter.join();
    settle();
    // A batch that comes within a frame of the last one waits for the next frame.
    frame->flush_reports();
    ASSERT_EQ(out->edit().line_count(), 2);
    EXPECT_EQ(out->edit().line(0), utf8_to_single_bytes(path));
    EXPECT_EQ(out->edit().line(1), "line    1: caf\xE9");
}

// A fresh settings folder: Program and Simulate work at once, with the tools
// that the Options dialog's Default gives (velmo and gpsim for the PICs, the
// plug-in for the SX chips, which have no simulator), and the dialog shows them.
TEST_F(Build, AFreshStartCanProgramAndSimulateWithTheDefaults) {
    CChildWindow* window = frame->open_file(make_file("p.asm", "\tnop\n\tend\n"));
    frame->activate(window);
    frame->update_command_states();
    EXPECT_TRUE(frame->action(CMD_PROGRAM)->isEnabled());
    EXPECT_TRUE(frame->action(CMD_SIMULATE)->isEnabled());
    when_modal([](QDialog& d) {
        EXPECT_EQ(d.findChild<QLineEdit*>("programmer")->text().toStdString(), DEFAULT_PROGRAMMER);
        EXPECT_EQ(d.findChild<QLineEdit*>("simulator")->text().toStdString(), DEFAULT_SIMULATOR);
        d.reject();
    });
    frame->command(CMD_OPTIONS);
    EXPECT_EQ(read_setting("Tools", "Programmer", "unset"), "unset") << "nothing is written for it";

    // An SX chip with the plug-in that discovery found.
    frame->set_target(find_device_by_name("SX28AC"));
    write_setting("SXTools", "Internal", "1");
    write_setting("SXTools", "InternalDLL", DEFAULT_PLUGIN);
    frame->activate(window);
    frame->update_command_states();
    EXPECT_TRUE(frame->action(CMD_PROGRAM)->isEnabled());
    EXPECT_FALSE(frame->action(CMD_SIMULATE)->isEnabled());
    // A tool the user emptied stays empty.
    frame->set_target(find_device_by_name("PIC16F84"));
    write_setting("Tools", "Programmer", "");
    frame->update_command_states();
    EXPECT_FALSE(frame->action(CMD_PROGRAM)->isEnabled());
}

// Simulate with the Output window in front takes the source window that was
// in front last, as Assemble and Program do.
TEST_F(Build, SimulateFromTheOutputWindowTakesTheLastSourceWindow) {
    const std::string record = dir() + "/simulated.txt";
    write_setting(
        "Tools", "Simulator",
        make_script("sim.sh", "echo \"$@\" > '" + record + ".part'; mv '" + record + ".part' '" + record + "'\n") +
            " %name%.COD");
    CChildWindow* window = open_c("blink.c", GOOD_C);
    make_file("blink.COD", "");  // as the assembler leaves it
    frame->activate(window);
    COutputWindow* out = frame->show_output_window(nullptr);
    frame->activate(out);
    ASSERT_EQ(frame->active_child(), out);
    frame->command(CMD_SIMULATE);
    settle();
    EXPECT_TRUE(asked.empty()) << asked.front().text;
    ASSERT_TRUE(zek_test::turn_events_until([&] { return std::filesystem::exists(record); }));
    EXPECT_EQ(zek_test::read_file(record), dir() + "/blink.COD\n");
}

}  // namespace

namespace {

// A build puts the windows it makes beside the source, not over it: the
// assembly and listing windows to its right, the Output window below; the
// source keeps its text in view.
TEST_F(Build, ABuildPlacesItsWindowsSoTheSourceStaysInView) {
    write_setting("PIC16F84", "Assembler",
                  make_script("asm.sh", "b=\"${1%.*}\"\necho listing > \"$b.LST\"\n: > \"$b.ERR\"\n"));
    CChildWindow* source = open_c("placed.c", GOOD_C);
    frame->activate(source);
    frame->command(CMD_BUILD);
    ASSERT_TRUE(wait_for_end());
    ASSERT_EQ(frame->children().size(), 4u) << "source, assembly, listing and Output";
    const QRect source_place = source->parentWidget()->geometry();
    const QRect area(QPoint(0, 0), frame->mdi_area()->viewport()->size());
    for (CChildWindow* child : frame->children()) {
        const QRect place = child->parentWidget()->geometry();
        EXPECT_TRUE(area.contains(place)) << child->title();
        if (child == source) continue;
        EXPECT_FALSE(place.intersects(source_place)) << child->title() << " covers the source";
    }
    EXPECT_GE(source_place.width(), area.width() / 2);
    save_screenshot(*frame, "build_windows_beside_the_source");
}

}  // namespace

namespace {

// Every assembling ends in the Output window as a build does: the assembly
// file it assembled, the assembler's reports, then "No errors" or "Build
// failed"; a build's assembling goes below the compile's reports. The PIC
// files go through the assembler adapter, the SX files through the
// internal assembler.
TEST_F(Build, EveryAssemblingEndsWithNoErrorsOrBuildFailed) {
    ZEK_REQUIRE_GPUTILS();
    const char* const GOOD_PIC = "\tlist p=16f84\r\n\tORG 0\r\n\tgoto $\r\n\tEND\r\n";
    const char* const BAD_PIC = "\tlist p=16f84\r\n\tORG 0\r\n\tnonsense 5\r\n\tEND\r\n";
    struct Case {
        const char* name;
        const char* chip;
        const char* file;  // an assembly file assembled by Assemble; null: GOOD_C built by Build
        const char* text;
        bool assembled;
    };
    const Case cases[] = {
        {"PIC, good", "PIC16F84", "good.asm", GOOD_PIC, true},
        {"PIC, failing", "PIC16F84", "bad.asm", BAD_PIC, false},
        {"PIC, built from C", "PIC16F84", nullptr, nullptr, true},
        {"SX, good", "SX28AC", "good.scn", GOOD_SX, true},
        {"SX, failing", "SX28AC", "bad.scn", BAD_SX, false},
        {"SX, built from C", "SX28AC", nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        // As the environment sets it up: reports made on the windows' thread go to the Output window.
        report_state().output_window = frame->output_sink();
        frame->set_target(find_device_by_name(c.chip));
        write_setting("PIC16F84", "Assembler", default_assembler_command(state.current_chip->id));
        write_setting("SXTools", "Internal", "1");
        write_setting("SXTools", "InternalDLL", "_");
        std::string asm_path;
        if (c.file) {
            CChildWindow* window = frame->open_file(make_file(c.file, c.text));
            ASSERT_NE(window, nullptr);
            asm_path = window->title();
            frame->activate(window);
            frame->command(CMD_ASSEMBLE);
        } else {
            CChildWindow* window = open_c("built.c", GOOD_C);
            frame->activate(window);
            frame->command(CMD_BUILD);
            asm_path = dir() + (c.chip[0] == 'S' ? "/built.SCN" : "/built.ASM");
        }
        ASSERT_TRUE(wait_for_end());
        const std::vector<std::string> lines = output_lines();
        ASSERT_GE(lines.size(), 2u) << output_text();
        EXPECT_EQ(lines.back(), c.assembled ? "No errors" : "Build failed") << output_text();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), asm_path), 1) << output_text();
        const auto named = std::find(lines.begin(), lines.end(), asm_path);
        // A file assembled alone is named first; a built one below the C file's reports.
        EXPECT_EQ(c.file ? *named : lines.front(), c.file ? lines.front() : dir() + "/built.c") << output_text();
        // Between the name and the end line: the assembler's reports, none after a good run.
        EXPECT_EQ(lines.end() - named > 2, !c.assembled) << output_text();
    }
}

}  // namespace

namespace {

// Every road of Assemble, Build and Program ends the Output window with the
// line that tells how it went: "No errors" only when every step it took
// succeeded (with Program ticked, the chip programmed), else "Build failed"
// below the reports of the step that failed. A PIC file goes through its
// assembler and the programmer program (scripts that stand for them, and
// velmo with its simulated chip), an SX file through the internal assembler
// and the programmer plug-in.
TEST_F(Build, EveryRoadEndsWithTheLineThatTellsHowItWent) {
    const char* const PIC_GOOD = "\tnop\r\n\tend\r\n";
    const char* const PIC_BAD = "\tcall missing\r\n\tend\r\n";
    const char* const PORT = "Can't open or init port";
    struct Case {
        const char* name;
        const char* chip;
        int command;  // Compile > Assemble, Build or Program
        const char* file;
        const char* text;
        // PIC: the assembler and the programmer by their script's name in the
        // folder ("gone": not there); SX: the plug-in and what it answers.
        const char* tool;
        const char* plugin_result;      // FAKE_SXPRG_RESULT; null: programmed
        bool hex_before;                // a HEX file of an earlier assembly beside the file
        std::vector<std::string> tail;  // the Output window's last lines; "@" is the folder
    };
    const std::vector<Case> cases = {
        {"PIC assemble, assembler fails",
         "PIC16F84",
         CMD_ASSEMBLE,
         "t.asm",
         PIC_BAD,
         "good_prog.sh",
         nullptr,
         false,
         {"Error[113] Symbol not previously defined (missing)", "Build failed"}},
        {"PIC assemble, assembler missing",
         "PIC16F84",
         CMD_ASSEMBLE,
         "t.asm",
         PIC_GOOD,
         "good_prog.sh",
         nullptr,
         false,
         {"The assembler file '@/gone_asm.sh' is not found", "Build failed"}},
        {"PIC build, assembly fails",
         "PIC16F84",
         CMD_BUILD,
         "t.asm",
         PIC_BAD,
         "good_prog.sh",
         nullptr,
         true,
         {"Error[113] Symbol not previously defined (missing)", "The assembling failed: nothing has been programmed",
          "Build failed"}},
        {"PIC build, programmed",
         "PIC16F84",
         CMD_BUILD,
         "t.asm",
         PIC_GOOD,
         "good_prog.sh",
         nullptr,
         false,
         {"Programming @/t.HEX", "Program has been sent correctly.",
          "The programmer '@/good_prog.sh' has ended without error", "No errors"}},
        {"PIC build, programming fails",
         "PIC16F84",
         CMD_BUILD,
         "t.asm",
         PIC_GOOD,
         "bad_prog.sh",
         nullptr,
         false,
         {"Programming @/t.HEX", "Cable is not connected or the board has no power.",
          "Programming failed: the programmer '@/bad_prog.sh' ended with exit code 1", "Build failed"}},
        {"PIC build, programmer missing",
         "PIC16F84",
         CMD_BUILD,
         "t.asm",
         PIC_GOOD,
         "gone",
         nullptr,
         false,
         {"The programmer file '@/gone' is not found", "Build failed"}},
        {"PIC program, programmed",
         "PIC16F84",
         CMD_PROGRAM,
         "t.asm",
         PIC_GOOD,
         "good_prog.sh",
         nullptr,
         true,
         {"The programmer '@/good_prog.sh' has ended without error", "No errors"}},
        {"PIC program, programming fails",
         "PIC16F84",
         CMD_PROGRAM,
         "t.asm",
         PIC_GOOD,
         "bad_prog.sh",
         nullptr,
         true,
         {"Programming failed: the programmer '@/bad_prog.sh' ended with exit code 1", "Build failed"}},
        {"PIC program, never assembled",
         "PIC16F84",
         CMD_PROGRAM,
         "t.asm",
         PIC_GOOD,
         "good_prog.sh",
         nullptr,
         false,
         {"The programmer can not open '@/t.HEX': the file does not exist. Assemble the program first.",
          "Build failed"}},
        {"PIC program, velmo programs",
         "PIC16F84",
         CMD_PROGRAM,
         "t.asm",
         PIC_GOOD,
         "velmo",
         nullptr,
         true,
         {"The programmer 'velmo' has ended without error", "No errors"}},
        {"PIC program, velmo refuses the chip",
         "PIC16C57",
         CMD_PROGRAM,
         "t.asm",
         PIC_GOOD,
         "velmo",
         nullptr,
         true,
         {"Programming failed: the programmer 'velmo' ended with exit code 255", "Build failed"}},
        {"SX file under a PIC target, no chip named",
         "PIC16F84",
         CMD_ASSEMBLE,
         "bd.scn",
         "\tDEVICE PAGES8\r\n\treset start\r\n",
         "good_prog.sh",
         nullptr,
         false,
         {"The file 'bd.scn' is for an SX chip and the target is the PIC16F84: nothing has been assembled or "
          "programmed. Name the chip in the file, or choose an SX chip as the target (Project > Target...)",
          "Build failed"}},
        {"SX assemble",
         "SX28AC",
         CMD_ASSEMBLE,
         "t.scn",
         GOOD_SX,
         "libfake_sxprg_full.so",
         "6",
         false,
         {"@/t.scn", "No errors"}},
        {"SX build, programmed",
         "SX28AC",
         CMD_BUILD,
         "t.scn",
         GOOD_SX,
         "libfake_sxprg_full.so",
         nullptr,
         false,
         {"The plug-in libfake_sxprg_full.so has programmed the chip", "No errors"}},
        {"SX build, assembly fails",
         "SX28AC",
         CMD_BUILD,
         "t.scn",
         BAD_SX,
         "libfake_sxprg_full.so",
         nullptr,
         true,
         {"The assembling failed: nothing has been programmed", "Build failed"}},
        {"SX build, programming fails",
         "SX28AC",
         CMD_BUILD,
         "t.scn",
         GOOD_SX,
         "libfake_sxprg_full.so",
         "6",
         false,
         {"@/t.scn", PORT, "Build failed"}},
        {"SX build, programming cancelled",
         "SX28AC",
         CMD_BUILD,
         "t.scn",
         GOOD_SX,
         "libfake_sxprg_full.so",
         "1",
         false,
         {"Programming was cancelled in the plug-in", "Build failed"}},
        {"SX build, plug-in missing",
         "SX28AC",
         CMD_BUILD,
         "t.scn",
         GOOD_SX,
         "libgone.so",
         nullptr,
         false,
         {"Programming failed: Can't load library 'libgone.so'", "Build failed"}},
        {"SX build, plug-in refuses to start",
         "SX28AC",
         CMD_BUILD,
         "t.scn",
         GOOD_SX,
         "libfake_sxprg_full.so",
         "init",
         false,
         {"Programming failed: Can't initialize the library 'libfake_sxprg_full.so'", "Build failed"}},
        {"SX program, programmed",
         "SX28AC",
         CMD_PROGRAM,
         "t.scn",
         GOOD_SX,
         "libfake_sxprg_full.so",
         nullptr,
         false,
         {"Programming @/t.HEX through the plug-in libfake_sxprg_full.so",
          "The plug-in libfake_sxprg_full.so has programmed the chip", "No errors"}},
        {"SX program, programming fails",
         "SX28AC",
         CMD_PROGRAM,
         "t.scn",
         GOOD_SX,
         "libfake_sxprg_full.so",
         "6",
         false,
         {"Programming failed: Can't open or init port", "Build failed"}},
        {"SX program, assembly fails",
         "SX28AC",
         CMD_PROGRAM,
         "t.scn",
         BAD_SX,
         "libfake_sxprg_full.so",
         nullptr,
         true,
         {"The assembling failed: nothing has been programmed", "Build failed"}},
        {"SX program, no plug-in set",
         "SX28AC",
         CMD_PROGRAM,
         "t.scn",
         GOOD_SX,
         "_",
         nullptr,
         false,
         {"No programmer plug-in is set for the SX chips: nothing has been programmed. Name one in Options > "
          "Options... (Alternative, Plug-in library)",
          "Build failed"}},
    };
    auto with_dir = [&](std::string text) {
        for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + dir().size()))
            text.replace(at, 1, dir());
        return text;
    };
    const std::string chip_file = dir() + "/chip.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        report_state().output_window = frame->output_sink();
        frame->set_target(find_device_by_name(c.chip));
        write_setting("Build options", "Program", "1");
        const bool sx = std::string(c.file).find(".scn") != std::string::npos && std::string(c.chip)[0] == 'S';
        const std::string tool = c.tool;
        if (sx) {
            write_setting("SXTools", "Internal", "1");
            write_setting("SXTools", "InternalDLL", tool);
            frame->builds().program_folder = FAKE_SXPRG_DIR;
        } else {
            const bool assembler_gone = std::string(c.name).find("assembler missing") != std::string::npos;
            write_setting(c.chip, "Assembler",
                          assembler_gone ? dir() + "/gone_asm.sh"
                                         : make_script("asm.sh",
                                                       "b=\"${1%.*}\"\necho listing > \"$b.LST\"\n"
                                                       "if grep -q missing \"$1\"; then\n"
                                                       "  echo 'Error[113] Symbol not previously defined "
                                                       "(missing)' > \"$b.ERR\"; exit 1\nfi\n"
                                                       "echo ':00000001FF' > \"$b.HEX\"\n: > \"$b.ERR\"\n"));
            make_script("good_prog.sh", "echo 'Program has been sent correctly.' >&2; exit 0\n");
            make_script("bad_prog.sh", "echo 'Cable is not connected or the board has no power.' >&2; exit 1\n");
            write_setting("Tools", "Programmer", tool == "velmo" ? tool : dir() + "/" + tool);
        }
        if (c.plugin_result && std::string(c.plugin_result) == "init")
            ::setenv("FAKE_SXPRG_INIT", "0", 1);
        else if (c.plugin_result)
            ::setenv("FAKE_SXPRG_RESULT", c.plugin_result, 1);
        ::setenv("VELMO_SIMULATED_CHIP", chip_file.c_str(), 1);
        // A word for the simulated chip to take (0x3FFF at word 0).
        if (c.hex_before) make_file("t.HEX", ":02000000FF3FC0\r\n:00000001FF\r\n");
        CChildWindow* window = frame->open_file(make_file(c.file, c.text));
        ASSERT_NE(window, nullptr);
        frame->activate(window);
        frame->update_command_states();
        ASSERT_TRUE(frame->action(c.command)->isEnabled());
        frame->action(c.command)->trigger();
        const bool ended = wait_for_end() && zek_test::turn_events_until([&] { return !frame->builds().programming(); },
                                                                         std::chrono::seconds(60));
        settle();
        ::unsetenv("FAKE_SXPRG_INIT");
        ::unsetenv("FAKE_SXPRG_RESULT");
        ::unsetenv("VELMO_SIMULATED_CHIP");
        ASSERT_TRUE(ended);
        std::vector<std::string> tail;
        for (const std::string& line : c.tail) tail.push_back(with_dir(line));
        EXPECT_EQ(last_lines(tail.size()), tail) << output_text();
        const std::vector<std::string> lines = output_lines();
        // The end line is the road's only one.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "No errors") +
                      std::count(lines.begin(), lines.end(), "Build failed"),
                  1)
            << output_text();
        if (std::string(c.name) == "SX build, programming fails") save_screenshot(*frame, "sx_build_programming_fails");
    }
}

}  // namespace

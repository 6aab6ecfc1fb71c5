// "Compile to ASM" and "Compile to PIC" from the Run menu: the tools named by
// the compiler settings run while the frame goes on painting, their failures
// reach message boxes, the commands of an idle document wait, and closing the
// frame or the document during a run happens when the run has ended.
#include "app_test_support.h"

#include "tessarin/app/child_frame.h"
#include "tessarin/app/command_ids.h"
#include "tessarin/dialogs/settings_dialogs.h"
#include "tessarin/document/calculation_cmd.h"
#include "tessarin/document/document.h"
#include "tessarin/document/expr_parser.h"
#include "tessarin/document/tool_settings.h"
#include "tessarin/document/tests/icon_fixture.h"

#include "platform/file.h"
#include "platform/process.h"
#include "platform/registry.h"

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace {

using tessarin::ToolRun;
using zek_test::read_file;
using zek_test::write_file;

using app_test::RunUntil;
// Long enough for the compiler and the assembler on a busy machine.
constexpr int RUN_LIMIT_MS = 60000;

// Counts the paints of a window.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

class ToolRunFrameTest : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        ASSERT_TRUE(platform::make_folders(tools()));
    }

    std::string tools() const { return dir() + "/tool folder"; }
    // The flowchart's files go beside its copy, by default in a folder with a
    // blank in its name.
    std::string charts() const { return dir() + "/" + charts_folder; }
    std::string chart() const { return charts() + "/flash.tsf"; }
    std::string charts_folder = "my charts";
    std::string log_path() const { return dir() + "/log"; }
    std::string release_path() const { return dir() + "/release"; }

    // A tool's setting: the fake of that name in the tools' folder, quoted.
    std::string tool(const std::string& name) const { return "'" + tools() + "/" + name + "'"; }
    // A fake tool: it logs its name and its arguments (one per line, in
    // brackets), then runs the body with the arguments as $@.
    void Fake(const std::string& name, const std::string& body) {
        const std::string path = tools() + "/" + name;
        write_file(path, "#!/bin/sh\n{ echo '" + name + "'; for a in \"$@\"; do echo \"[$a]\"; done; } >> '" +
                             log_path() + "'\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
    }
    std::string Log() const { return platform::file_exists(log_path()) ? read_file(log_path()) : ""; }
    // The names of the tools that ran, in order.
    std::string ran() const {
        std::istringstream lines(Log());
        std::string names;
        for (std::string line; std::getline(lines, line);)
            if (line.rfind('[', 0) != 0) names += (names.empty() ? "" : " ") + line;
        return names;
    }
    // The last argument the named tool got.
    std::string last_argument(const std::string& name) const {
        const std::string text = Log();
        std::size_t at = text.find(name + "\n");
        if (at == std::string::npos) return "(did not run)";
        at += name.size() + 1;
        std::string last;
        while (at < text.size() && text[at] == '[') {
            const std::size_t end = text.find("]\n", at);
            last = text.substr(at + 1, end - at - 1);
            at = end + 2;
        }
        return last;
    }

    void Open() {
        ASSERT_TRUE(platform::make_folders(charts()));
        std::filesystem::copy_file(std::string(ZEK_SOURCE_DIR) + "/examples/flash.tsf", chart());
        app = make_app();
        if (!program_folder.empty()) app->set_program_folder(program_folder);
        ASSERT_TRUE(app->init_instance({chart()}));
        settle();
        ASSERT_NE(app->GetDocument(), nullptr);
        frame().resize(900, 640);
        frame().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
    }
    // Handles events until the tools named have started (the last of them
    // still running); false when the run ended before.
    bool run_until_ran(const std::string& tools_started) {
        return RunUntil([&] { return ran() == tools_started || !run().is_running(); }, RUN_LIMIT_MS) &&
               ran() == tools_started;
    }
    tessarin::CMainFrame& frame() { return *app->get_main_frame(); }
    tessarin::FrameToolRun& run() { return app->get_tool_run(); }
    bool Enabled(int id) { return frame().query_command(id).enabled; }

    std::unique_ptr<tessarin::CKelvarApp> app;
    std::string program_folder;  // empty: the build's
};

// The fakes' bodies.
const char COMPILES[] =
    "for a; do case \"$a\" in -o*) out=\"${a#-o}\";; esac; done\n"
    "printf 'CLRF PORTB\\n' > \"$out\"; : > \"${out%.asm}.err\"";
const char COMPILER_REPORTS[] =
    "for a; do case \"$a\" in -o*) out=\"${a#-o}\";; esac; done\n"
    "for n in 1 2 3 4 5 6 7 8 9 10 11 12; do echo \"chart.c($n): error $n\"; done "
    "> \"${out%.asm}.err\"";
const char WRITES_NOTHING[] = "exit 0";
const std::string PROGRAMMED =
    "The flowchart has been compiled, and the programmer has programmed and verified the chip.";
const char ASSEMBLES[] = "for a; do last=\"$a\"; done; printf ':00000001FF\\r\\n' > \"${last%.asm}.HEX\"";
const char ASSEMBLER_REPORTS[] =
    "for a; do last=\"$a\"; done; echo 'Error[113] flash.asm 4 : Symbol not previously "
    "defined (PORTX)' > \"${last%.asm}.err\"; exit 1";
const char PROGRAMS[] = "exit 0";
const char CANNOT_PROGRAM[] = "exit 1";
const char MISSING[] = "";  // no such program

const std::string MISSING_NAME = "absent tool";

TEST_F(ToolRunFrameTest, EachFailingStepReachesAMessageBoxAndEndsTheRun) {
    const std::string compile_failed =
        "Tessarin was unable to compile the flowchart's C code due to the following errors:\n";
    const std::string compile_advice =
        "\n\nIf your flowchart contains C code, please review this carefully; otherwise the errors above say what "
        "to change in the flowchart.";
    std::string ten_lines;
    for (int n = 1; n <= 10; ++n) ten_lines += "chart.c(" + std::to_string(n) + "): error " + std::to_string(n) + "\n";
    // The command lines as the messages show them: each word quoted as a
    // command line needs it.
    const auto quoted = [](const std::string& word) { return platform::quote_for_command_line(word); };
    const std::string missing = quoted(tools() + "/" + MISSING_NAME);
    const std::string files = charts() + "/flash";
    struct Case {
        const char* what;
        int command;
        const char* compiler;
        const char* assembler;
        const char* programmer;
        std::string message;  // empty: none
        std::string ran;
    };
    const Case cases[] = {
        {"no compiler (254)", tessarin::ID_COMPILE_TO_PIC, MISSING, ASSEMBLES, PROGRAMS,
         "Unable to compile C file using " + missing + " -vs12 -PPIC16F84 " + quoted("-o" + files + ".asm") + " " +
             quoted(files + ".c") + ". Check that the compiler location and options are correct.",
         ""},
        {"compiler errors, first ten lines (255)", tessarin::ID_COMPILE_TO_PIC, COMPILER_REPORTS, ASSEMBLES, PROGRAMS,
         compile_failed + ten_lines + "... 2 more lines not shown.\n" + compile_advice, "zek"},
        {"no error file (255 with 256)", tessarin::ID_COMPILE_TO_ASM, WRITES_NOTHING, ASSEMBLES, PROGRAMS,
         compile_failed + "No compilation error information is available." + compile_advice, "zek"},
        {"no assembler (257)", tessarin::ID_COMPILE_TO_PIC, COMPILES, MISSING, PROGRAMS,
         "Unable to assemble ASM file using " + missing + " /p16F84 " + quoted(files + ".asm") +
             ". Check that the assembler location and options are correct.",
         "zek"},
        {"assembler errors (258)", tessarin::ID_COMPILE_TO_PIC, COMPILES, ASSEMBLER_REPORTS, PROGRAMS,
         "Tessarin was unable to assemble the ASM file due to the following errors:\nError[113] flash.asm 4 : Symbol "
         "not previously defined (PORTX)\n",
         "zek asm"},
        {"no programmer (259)", tessarin::ID_COMPILE_TO_PIC, COMPILES, ASSEMBLES, MISSING,
         "Unable to transfer the HEX file using " + missing + " -p16F84 " + quoted(files + ".HEX") +
             ". Check that the programmer location and options are correct.",
         "zek asm"},
        {"programmer fails (261)", tessarin::ID_COMPILE_TO_PIC, COMPILES, ASSEMBLES, CANNOT_PROGRAM,
         "Tessarin was unable to transfer the flowchart to the microcontroller. Check the programmer options and "
         "physical connections.",
         "zek asm prog"},
        {"programmed", tessarin::ID_COMPILE_TO_PIC, COMPILES, ASSEMBLES, PROGRAMS, PROGRAMMED, "zek asm prog"},
        {"to ASM stops before the programmer", tessarin::ID_COMPILE_TO_ASM, COMPILES, ASSEMBLES, CANNOT_PROGRAM, "",
         "zek asm"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(log_path().c_str());
        const auto setting = [&](const std::string& name, const char* body) {
            if (body == MISSING) return "'" + tools() + "/" + MISSING_NAME + "'";
            Fake(name, body);
            return tool(name);
        };
        // The settings are read afresh by every run.
        tessarin::CompilerSettings settings;
        settings.compiler = setting("zek", c.compiler) + " -vs12 -PPIC%p";
        settings.assembler = setting("asm", c.assembler) + " /p%p";
        settings.programmer = setting("prog", c.programmer) + " -p%p";
        ASSERT_TRUE(tessarin::write_compiler_settings(settings));
        shown.clear();

        ASSERT_TRUE(frame().Execute(c.command));
        ASSERT_TRUE(RunUntil([&] { return !run().is_running(); }, RUN_LIMIT_MS));
        EXPECT_EQ(ran(), c.ran);
        if (c.message.empty()) {
            EXPECT_TRUE(shown.empty()) << shown.front().text;
            EXPECT_EQ(run().last_end(), ToolRun::End::Done);
        } else if (c.message == PROGRAMMED) {
            // A programmed chip is told, as news rather than a failure.
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, c.message);
            EXPECT_EQ(shown[0].icon, platform::MessageIcon::Information);
            EXPECT_EQ(run().last_end(), ToolRun::End::Done);
        } else {
            ASSERT_EQ(shown.size(), 1u) << (shown.empty() ? "" : shown.back().text);
            EXPECT_EQ(shown[0].text, c.message);
            EXPECT_EQ(shown[0].icon, platform::MessageIcon::Stop);
            EXPECT_EQ(run().last_end(), ToolRun::End::Failed);
        }
        // The C file was written beside the flowchart before the compiler ran.
        EXPECT_TRUE(platform::file_exists(files + ".c"));
        // The programmer got the HEX file the assembler wrote, under its own name.
        if (c.ran == "zek asm prog") {
            EXPECT_EQ(last_argument("prog"), files + ".HEX");
        }
        EXPECT_TRUE(Enabled(tessarin::ID_COMPILE_TO_PIC));
        EXPECT_TRUE(Enabled(tessarin::ID_SIM_RUN));
    }
}

// A fresh start (no setup run, no settings of the user): Compile to PIC runs
// the tools beside the program, here the build's zekw and assembler adapter
// and a fake programmer in a folder with a blank in its name. Without the
// programmer the message names its path as written on this system. A tool
// the user names is the one that runs.
TEST_F(ToolRunFrameTest, AFreshStartCompilesWithTheToolsBesideTheProgram) {
    for (const auto& entry : std::filesystem::directory_iterator(ZEK_BIN_DIR))
        if (entry.path().filename() != "velmo")
            std::filesystem::create_symlink(entry.path(), tools() + "/" + entry.path().filename().string());
    Fake("velmo", PROGRAMS);
    program_folder = tools() + "/";
    const std::string files = charts() + "/flash";
    Open();
    ASSERT_FALSE(platform::file_exists(dir() + "/machine.reg"));
    platform::RegistryKey compiler_settings;
    ASSERT_FALSE(compiler_settings.open(platform::RegistryRoot::CurrentUser, tessarin::COMPILER_SETTINGS_KEY));

    ASSERT_TRUE(frame().Execute(tessarin::ID_COMPILE_TO_PIC));
    ASSERT_TRUE(RunUntil([&] { return !run().is_running(); }, RUN_LIMIT_MS));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, PROGRAMMED);
    EXPECT_EQ(ran(), "velmo");
    EXPECT_EQ(last_argument("velmo"), files + ".HEX");
    EXPECT_EQ(read_file(files + ".HEX").rfind(':', 0), 0u) << "the build's assembler wrote the HEX file";

    ASSERT_TRUE(platform::remove_file(tools() + "/velmo"));
    shown.clear();
    ASSERT_TRUE(frame().Execute(tessarin::ID_COMPILE_TO_PIC));
    ASSERT_TRUE(RunUntil([&] { return !run().is_running(); }, RUN_LIMIT_MS));
    ASSERT_EQ(shown.size(), 1u);
    const auto quoted = [](const std::string& word) { return platform::quote_for_command_line(word); };
    EXPECT_EQ(shown[0].text, "Unable to transfer the HEX file using " + quoted(tools() + "/velmo") + " -dev 16F84 " +
                                 quoted(files + ".HEX") +
                                 ". Check that the programmer location and options are correct.");

    // The Compiler Options dialog shows the same tools; a programmer the user
    // names there is the one the next run starts.
    Fake("prog", PROGRAMS);
    dialog_answers.push_back([&](QDialog& dialog) {
        auto& location = dynamic_cast<CToolLocationDialog&>(dialog);
        EXPECT_EQ(location.compiler_edit->text().toStdString(), quoted(tools() + "/zekw") + " -vs12 -PPIC%p");
        EXPECT_EQ(location.programmer_edit->text().toStdString(), quoted(tools() + "/velmo"));
        location.programmer_edit->setText(QString::fromStdString(tool("prog")));
        location.accept();
    });
    ASSERT_TRUE(frame().Execute(tessarin::ID_COMPILER_OPTIONS));
    ASSERT_TRUE(dialog_answers.empty());
    std::remove(log_path().c_str());
    shown.clear();
    ASSERT_TRUE(frame().Execute(tessarin::ID_COMPILE_TO_PIC));
    ASSERT_TRUE(RunUntil([&] { return !run().is_running(); }, RUN_LIMIT_MS));
    EXPECT_EQ(ran(), "prog");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, PROGRAMMED);
}

// The program's own tools: zekw and the assembler adapter from the build,
// the programmer a fake that records the HEX file it is given and holds the
// run until the test lets it end.
TEST_F(ToolRunFrameTest, CompileToPicWithTheInstalledToolsKeepsTheFramePaintingAndPutsOffItsClose) {
    std::string problem;
    ASSERT_TRUE(tessarin::write_tool_defaults(tessarin::installed_tool_defaults(ZEK_BIN_DIR), problem)) << problem;
    Fake("prog", "while [ ! -e '" + release_path() + "' ]; do sleep 0.02; done");
    const tessarin::ToolDefaults defaults = tessarin::installed_tool_defaults(ZEK_BIN_DIR);
    ASSERT_TRUE(
        tessarin::write_compiler_settings({defaults.compiler, defaults.include, defaults.assembler, tool("prog")}));
    Open();
    PaintCounter painted;
    frame().installEventFilter(&painted);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        ++ticks;
        frame().update();
    });
    ticker.start(10);

    ASSERT_TRUE(frame().Execute(tessarin::ID_COMPILE_TO_PIC));
    ASSERT_TRUE(run_until_ran("prog")) << "the programmer was not started; messages: "
                                       << (shown.empty() ? "" : shown.front().text);
    // The programmer waits for the test to let it end: a loop that waited on
    // it would tick once at most and never paint, however long it is given.
    const int ticks_before = ticks;
    const int paints_before = painted.paints;
    EXPECT_TRUE(RunUntil([&] { return ticks - ticks_before >= 5 && painted.paints > paints_before; }, RUN_LIMIT_MS))
        << "the frame stopped ticking or painting while the programmer ran";
    EXPECT_TRUE(run().is_running());

    // The idle-only and Run commands are disabled, in the menu and on the
    // toolbar too; the others stay as they were.
    frame().update_command_ui();
    for (int id : std::initializer_list<int>{tessarin::ID_COMPILE_TO_PIC, tessarin::ID_COMPILE_TO_ASM,
                                             tessarin::ID_COMPILER_OPTIONS, tessarin::ID_SIM_RUN,
                                             tessarin::ID_SIM_STEP_INTO, tessarin::ID_SIM_STEP_OVER,
                                             tessarin::ID_CLOCK_SPEED, tessarin::ID_FILE_SAVE, tessarin::ID_FILE_CLOSE,
                                             tessarin::ID_FILE_OPEN, tessarin::ID_TARGET_PIC, tessarin::ID_APP_ABOUT}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(Enabled(id));
        for (QAction* entry : {frame().menu_action(id), frame().toolbar_action(id)}) {
            if (entry != nullptr) {
                EXPECT_FALSE(entry->isEnabled()) << entry->text().toStdString();
            }
        }
    }
    EXPECT_TRUE(Enabled(tessarin::ID_VIEW_TOOLBAR));
    EXPECT_TRUE(Enabled(tessarin::ID_APP_EXIT));
    EXPECT_FALSE(frame().Execute(tessarin::ID_COMPILE_TO_ASM));
    // Nor does the key of Go start a simulation.
    QTest::keyClick(&frame(), Qt::Key_F5);
    settle();
    EXPECT_FALSE(app->IsSimulating());
    save_picture(frame(), "tool_run_frame");

    // Closing the frame waits for the run.
    EXPECT_FALSE(frame().close());
    settle();
    EXPECT_TRUE(frame().isVisible());
    ASSERT_NE(app->GetDocument(), nullptr);
    EXPECT_TRUE(run().is_running());

    write_file(release_path(), "");
    ASSERT_TRUE(RunUntil([&] { return !frame().isVisible(); })) << "the frame did not close after the run";
    EXPECT_EQ(app->GetDocument(), nullptr);
    EXPECT_EQ(run().last_end(), ToolRun::End::Done);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, PROGRAMMED);

    // The programmer was given the HEX file the assembler wrote from zekw's
    // output, and it is a HEX file with program words in it.
    const std::string hex = last_argument("prog");
    EXPECT_EQ(std::filesystem::path(hex).parent_path(), std::filesystem::path(charts()));
    ASSERT_TRUE(platform::file_exists(hex)) << hex;
    platform::ProcessOptions options;
    options.output_file = hex + ".info";
    options.timeout_ms = 60000;
    const platform::ProcessResult read = platform::run_process({"srec_info", hex, "-intel"}, options, std::string());
    std::string info;
    platform::read_whole_file(options.output_file, info);
    EXPECT_EQ(read.outcome, platform::ProcessResult::Outcome::Exited) << info;
    EXPECT_EQ(read.exit_code, 0) << info;
    EXPECT_NE(info.find("Data:"), std::string::npos) << info;
}

// The clock the flowchart is compiled for decides its configuration word:
// on each chip the simulator offers, Run > Clock Speed takes clocks up to the
// chip's own maximum, and compiling at it writes the word into the assembly;
// a clock past the chip's data sheet (as a flowchart file made elsewhere can
// hold, the dialog refusing it) gets none, so the programmer's own is used.
TEST_F(ToolRunFrameTest, CompileToAsmWritesAConfigurationWordOnlyForAClockTheChipTakes) {
    std::string problem;
    ASSERT_TRUE(tessarin::write_tool_defaults(tessarin::installed_tool_defaults(ZEK_BIN_DIR), problem)) << problem;
    const tessarin::ToolDefaults defaults = tessarin::installed_tool_defaults(ZEK_BIN_DIR);
    ASSERT_TRUE(
        tessarin::write_compiler_settings({defaults.compiler, defaults.include, defaults.assembler, tool("prog")}));
    Open();
    const std::string assembly = charts() + "/flash.asm";
    const auto compiled = [&] {
        platform::remove_file(assembly);
        shown.clear();
        EXPECT_TRUE(frame().Execute(tessarin::ID_COMPILE_TO_ASM));
        EXPECT_TRUE(RunUntil([&] { return !run().is_running(); }, RUN_LIMIT_MS));
        EXPECT_EQ(run().last_end(), ToolRun::End::Done) << (shown.empty() ? "" : shown.front().text);
        return platform::file_exists(assembly) ? read_file(assembly) : std::string("(no assembly)");
    };
    // Whether the C file the flowchart was written as names the clock.
    const auto compiled_for = [&](long long clock) {
        const std::string c_file = read_file(charts() + "/flash.c");
        const std::string pragma = "#pragma CLOCK_FREQ " + std::to_string(clock);
        const std::size_t at = c_file.find(pragma);
        return at != std::string::npos && at + pragma.size() < c_file.size() &&
               (c_file[at + pragma.size()] == '\r' || c_file[at + pragma.size()] == '\n');
    };
    const auto clock_speed = [&](long long clock) {
        dialog_answers.push_back([clock](QDialog& dialog) {
            auto& speed = dynamic_cast<CClockSpeedDialog&>(dialog);
            speed.clock_box->setEditText(QString::number(clock));
            speed.accept();
            if (speed.result() != QDialog::Accepted) speed.reject();
        });
        shown.clear();
        EXPECT_TRUE(frame().Execute(tessarin::ID_CLOCK_SPEED));
        EXPECT_TRUE(dialog_answers.empty());
    };
    // The fastest clocks of the chips' data sheets.
    const std::map<std::string, long long> data_sheet = {
        {"16F84", 10000000}, {"16F628", 20000000}, {"16F877", 20000000}};
    std::vector<std::string> chips = app->get_device_list();
    ASSERT_GE(chips.size(), 3u);
    for (const std::string& chip : chips) {
        SCOPED_TRACE(chip);
        dialog_answers = {app_test::ChooseListText(1057, chip)};
        ASSERT_TRUE(frame().Execute(tessarin::ID_TARGET_PIC));
        ASSERT_EQ(app->GetDocument()->GetDevice()->GetName(), chip);
        ASSERT_EQ(data_sheet.count(chip), 1u) << "a chip whose data sheet's fastest clock the test does not know";
        const long long fastest = data_sheet.at(chip);
        const long long offered = app->GetDocument()->GetDevice()->GetMaxClock();
        EXPECT_LE(offered, fastest) << "the dialog offers a clock the chip's data sheet does not allow";

        clock_speed(offered);
        EXPECT_EQ(app->GetDocument()->get_clock(), offered);
        std::string text = compiled();
        EXPECT_TRUE(compiled_for(offered));
        EXPECT_NE(text.find("\t__CONFIG "), std::string::npos) << text;

        clock_speed(offered + 1);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text,
                  "The clock speed you have entered is invalid or greater than the maximum clock speed "
                  "of this device which is " +
                      std::to_string(offered) + " Hz");
        EXPECT_EQ(app->GetDocument()->get_clock(), offered);

        app->GetDocument()->change_clock_settings(static_cast<std::int32_t>(fastest + 1), 0, "");
        text = compiled();
        EXPECT_TRUE(compiled_for(fastest + 1));
        EXPECT_EQ(text.find("__CONFIG"), std::string::npos) << text;
    }
}

// Run > Clock Speed's Configure opens the programmer's configuration at the
// configuration word the flowchart's last compile wrote: a 32768 Hz
// flowchart on the 16F84, compiled for the LP oscillator, has it open at
// 0x3FF0 (gpasm's _LP_OSC & _WDT_OFF & _PWRTE_ON & _CP_OFF: oscillator bits
// 00, LP), not at the programmer's own word; before any compile the
// programmer's own stands.
TEST_F(ToolRunFrameTest, ConfigureOpensTheProgrammerAtTheWordTheLastCompileWrote) {
    std::string problem;
    ASSERT_TRUE(tessarin::write_tool_defaults(tessarin::installed_tool_defaults(ZEK_BIN_DIR), problem)) << problem;
    const tessarin::ToolDefaults defaults = tessarin::installed_tool_defaults(ZEK_BIN_DIR);
    Fake("velmo", "");
    ASSERT_TRUE(
        tessarin::write_compiler_settings({defaults.compiler, defaults.include, defaults.assembler, tool("velmo")}));
    Open();
    ASSERT_EQ(app->GetDocument()->GetDevice()->GetName(), "16F84");
    dialog_answers.push_back([](QDialog& dialog) {
        auto& speed = dynamic_cast<CClockSpeedDialog&>(dialog);
        speed.clock_box->setEditText(QStringLiteral("32768"));
        speed.accept();
    });
    ASSERT_TRUE(frame().Execute(tessarin::ID_CLOCK_SPEED));
    ASSERT_EQ(app->GetDocument()->get_clock(), 32768);
    const auto configure = [&] {
        platform::remove_file(log_path());
        dialog_answers.push_back([](QDialog& dialog) {
            auto& speed = dynamic_cast<CClockSpeedDialog&>(dialog);
            EXPECT_FALSE(speed.configure_button->isHidden());
            QTest::mouseClick(speed.configure_button, Qt::LeftButton);
            speed.reject();
        });
        EXPECT_TRUE(frame().Execute(tessarin::ID_CLOCK_SPEED));
        EXPECT_TRUE(RunUntil([&] { return Log().find("[-config]") != std::string::npos; }, RUN_LIMIT_MS));
        return Log();
    };
    EXPECT_EQ(configure(), "velmo\n[-config]\n") << "no compile yet";

    shown.clear();
    ASSERT_TRUE(frame().Execute(tessarin::ID_COMPILE_TO_ASM));
    ASSERT_TRUE(RunUntil([&] { return !run().is_running(); }, RUN_LIMIT_MS));
    ASSERT_EQ(run().last_end(), ToolRun::End::Done) << (shown.empty() ? "" : shown.front().text);
    EXPECT_NE(read_file(charts() + "/flash.asm").find("_LP_OSC"), std::string::npos);
    EXPECT_EQ(configure(), "velmo\n[-cfg]\n[0x3FF0]\n[-config]\n");
}

// The main macro's window closed during a run closes the document once the
// run has ended, and File Close waits as a disabled command.
// A line the compiler would refuse stops both commands before the compiler:
// the message names it, no tool runs and no C file is written.
TEST_F(ToolRunFrameTest, ALineTheCompilerWouldRefuseStopsTheRunBeforeTheCompiler) {
    Fake("zek", COMPILES);
    Fake("asm", ASSEMBLES);
    Fake("prog", PROGRAMS);
    ASSERT_TRUE(tessarin::write_compiler_settings({tool("zek"), "", tool("asm"), tool("prog")}));
    Open();
    CKelvarDoc& document = *app->GetDocument();
    document.get_variables().AddVariable("y");
    auto line = std::make_unique<Calculation>();
    ASSERT_EQ(line->Parse("y = 1 << y", document.get_variables()), EXPR_OK);
    auto icon = std::make_unique<KVCalculationCmd>();
    icon->SetLabel("Shift");
    icon->get_lines().push_back(std::move(line));
    document.GetMainMacro()->InsertAtEnd(std::move(icon));
    for (int command : {tessarin::ID_COMPILE_TO_ASM, tessarin::ID_COMPILE_TO_PIC}) {
        shown.clear();
        frame().Execute(command);
        ASSERT_TRUE(RunUntil([&] { return !run().is_running(); }, RUN_LIMIT_MS));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text,
                  "Unable to compile the flowchart: in macro Main, icon Shift holds the line\n\ny = 1 << y\n\n"
                  "which the C compiler cannot take: the number of places to shift must be a number, not a variable "
                  "or a calculation.");
        EXPECT_EQ(shown[0].icon, platform::MessageIcon::Stop);
        EXPECT_EQ(ran(), "");
        EXPECT_FALSE(platform::file_exists(charts() + "/flash.c"));
    }
}

// A macro imported from another flowchart may use variables this one lacks:
// the run stops before the compiler with the icon and the variables named,
// the icon's own ones first, then those of its branches' icons.
TEST_F(ToolRunFrameTest, AnImportedMacroUsingVariablesTheFlowchartLacksIsNamedBeforeTheCompiler) {
    Fake("zek", COMPILES);
    Fake("asm", ASSEMBLES);
    Fake("prog", PROGRAMS);
    ASSERT_TRUE(tessarin::write_compiler_settings({tool("zek"), "", tool("asm"), tool("prog")}));
    struct Case {
        const char* what;
        std::function<void(KVFlowline&)> build;
        std::string message;  // empty: the compiler runs
    };
    const auto named = [](std::unique_ptr<KVCommand> icon, const char* label) {
        icon->SetLabel(label);
        return icon;
    };
    const std::string head = "Unable to compile the flowchart: in macro SUM, icon ";
    const std::string tail =
        ", which the flowchart does not have. Add them with Edit > Variables... or change the icon.";
    const Case cases[] = {
        {"a calculation",
         [&](KVFlowline& m) {
             m.InsertAtEnd(named(icon_fixture::calculation({"x = y + z", "y = x"}), "Add"));
         },
         head + "Add uses the variable(s) x, y, z" + tail},
        {"a loop's condition, then its body",
         [&](KVFlowline& m) {
             auto loop = icon_fixture::loop("z < 3");
             loop->Body().InsertAtEnd(named(icon_fixture::delay("d"), "Wait"));
             m.InsertAtEnd(named(std::move(loop), "Repeat"));
         },
         head + "Repeat uses the variable(s) z" + tail},
        {"an output in a decision's branch",
         [&](KVFlowline& m) {
             auto decision = icon_fixture::decision("1");
             decision->lower_branch().InsertAtEnd(
                 named(icon_fixture::port_icon<KVOutputCmd>(1, icon_fixture::WHOLE, "level"), "Show"));
             m.InsertAtEnd(std::move(decision));
         },
         head + "Show uses the variable(s) level" + tail},
        {"only constants", [&](KVFlowline& m) { m.InsertAtEnd(named(icon_fixture::calculation({"x = 1"}), "Set")); },
         ""},
    };
    const std::string file = dir() + "/sum.tsm";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The macro as another flowchart, which has the variables, exports it.
        {
            CKelvarDoc other(ZEK_BIN_DIR);
            KVFlowline macro;
            macro.InitMacro("SUM");
            c.build(macro);
            const std::vector<std::uint8_t> bytes = other.export_macro_bytes(macro);
            write_file(file, std::string(bytes.begin(), bytes.end()));
        }
        app.reset();
        std::filesystem::remove_all(charts());
        Open();
        CKelvarDoc& document = *app->GetDocument();
        if (c.message.empty()) document.get_variables().AddVariable("x");
        chosen_files = {file};
        ASSERT_TRUE(frame().Execute(tessarin::ID_MACRO_IMPORT));
        ASSERT_NE(document.FindMacro("SUM"), nullptr);
        ::unlink(log_path().c_str());
        shown.clear();
        frame().Execute(tessarin::ID_COMPILE_TO_ASM);
        ASSERT_TRUE(RunUntil([&] { return !run().is_running(); }, RUN_LIMIT_MS));
        if (c.message.empty()) {
            EXPECT_EQ(ran(), "zek asm");
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.message);
        EXPECT_EQ(shown[0].icon, platform::MessageIcon::Stop);
        EXPECT_EQ(ran(), "") << "the compiler did not run";
    }
}

TEST_F(ToolRunFrameTest, ADocumentCloseDuringARunHappensWhenTheRunEnds) {
    Fake("zek", COMPILES);
    Fake("asm", ASSEMBLES);
    Fake("prog", "while [ ! -e '" + release_path() + "' ]; do sleep 0.02; done; exit 1");
    ASSERT_TRUE(tessarin::write_compiler_settings({tool("zek"), "", tool("asm"), tool("prog")}));
    Open();
    ASSERT_TRUE(frame().Execute(tessarin::ID_COMPILE_TO_PIC));
    ASSERT_TRUE(run_until_ran("zek asm prog"));

    EXPECT_FALSE(frame().Execute(tessarin::ID_FILE_CLOSE));
    tessarin::CChildFrame* main_window = frame().active_child();
    ASSERT_NE(main_window, nullptr);
    main_window->close();
    settle();
    ASSERT_NE(app->GetDocument(), nullptr);
    EXPECT_TRUE(shown.empty());

    write_file(release_path(), "");
    ASSERT_TRUE(RunUntil([&] { return app->GetDocument() == nullptr; })) << "the document stayed open";
    // The run's own message came before the close.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text.rfind("Tessarin was unable to transfer the flowchart", 0), 0u) << shown[0].text;
    EXPECT_TRUE(frame().isVisible());
    EXPECT_EQ(frame().shown_menu(), tessarin::IDR_MAINFRAME);
}

// The program ended during a run ends the running tool and gives no message.
TEST_F(ToolRunFrameTest, TheProgramEndedDuringARunEndsTheTool) {
    Fake("zek", COMPILES);
    Fake("asm", ASSEMBLES);
    Fake("prog",
         "while [ ! -e '" + release_path() + "' ]; do sleep 0.02; done; echo 'not ended' >> '" + log_path() + "'");
    ASSERT_TRUE(tessarin::write_compiler_settings({tool("zek"), "", tool("asm"), tool("prog")}));
    Open();
    ASSERT_TRUE(frame().Execute(tessarin::ID_COMPILE_TO_PIC));
    ASSERT_TRUE(run_until_ran("zek asm prog"));
    app.reset();
    settle();
    EXPECT_TRUE(shown.empty()) << shown.front().text;
    // Had the programmer been left running, it would note its end now.
    write_file(release_path(), "");
    QTest::qWait(200);
    EXPECT_EQ(ran(), "zek asm prog");
}

// The tools' files are named after the flowchart's file: an untitled
// flowchart is named first, and without a name nothing is written or run.
TEST_F(ToolRunFrameTest, AnUntitledFlowchartIsSavedBeforeItIsCompiled) {
    Fake("zek", COMPILES);
    Fake("asm", ASSEMBLES);
    Fake("prog", PROGRAMS);
    ASSERT_TRUE(tessarin::write_compiler_settings({tool("zek"), "", tool("asm"), tool("prog")}));
    app = make_app();
    start_new_flowchart(*app, "16F84");
    const std::string nameless = std::filesystem::current_path() / ".c";
    std::filesystem::remove(nameless);

    chosen_files = {std::nullopt};
    frame().Execute(tessarin::ID_COMPILE_TO_ASM);
    EXPECT_EQ(files_asked, 1);
    EXPECT_FALSE(run().is_running());
    EXPECT_EQ(ran(), "") << "no name, no run";
    EXPECT_FALSE(std::filesystem::exists(nameless));

    const std::string named = dir() + "/named.tsf";
    chosen_files = {named};
    frame().Execute(tessarin::ID_COMPILE_TO_PIC);
    ASSERT_TRUE(RunUntil([&] { return !run().is_running(); }, RUN_LIMIT_MS));
    EXPECT_EQ(files_asked, 2);
    EXPECT_EQ(ran(), "zek asm prog");
    EXPECT_TRUE(platform::file_exists(named));
    EXPECT_EQ(app->GetDocument()->get_path_name(), named);
    EXPECT_TRUE(platform::file_exists(dir() + "/named.c"));
    EXPECT_FALSE(std::filesystem::exists(nameless));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, PROGRAMMED);
}

}  // namespace

namespace {

// A flowchart far too large for its chip, compiled with the program's own
// compiler: the reason comes first in the message, before the warnings about
// the lines Tessarin writes, and the message says how many were left out.
TEST_F(ToolRunFrameTest, AFlowchartTooLargeForItsChipSaysWhyFirst) {
    std::string problem;
    ASSERT_TRUE(tessarin::write_tool_defaults(tessarin::installed_tool_defaults(ZEK_BIN_DIR), problem)) << problem;
    Open();
    ASSERT_EQ(app->GetDocument()->GetDevice()->GetName(), "16F84");
    app->GetDocument()->get_variables().AddVariable("x");
    for (int i = 0; i < 3000; ++i)
        app->GetDocument()->GetMainMacro()->InsertAtEnd(icon_fixture::calculation({"x = x + 1"}));
    shown.clear();
    ASSERT_TRUE(frame().Execute(tessarin::ID_COMPILE_TO_ASM));
    ASSERT_TRUE(RunUntil([&] { return !run().is_running(); }, RUN_LIMIT_MS));
    EXPECT_EQ(run().last_end(), ToolRun::End::Failed);
    ASSERT_EQ(shown.size(), 1u);
    const std::string& text = shown[0].text;
    const std::string head = "Tessarin was unable to compile the flowchart's C code due to the following errors:\n";
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    // The compiler's own lines: the C file's name, the reason, then warnings.
    const std::size_t reason = text.find("The program needs");
    ASSERT_NE(reason, std::string::npos) << text;
    EXPECT_EQ(text.find('\n', head.size()) + 1, reason) << "the reason comes first: " << text;
    EXPECT_NE(text.find("the PIC16F84 has 1024", reason), std::string::npos) << text;
    EXPECT_GT(text.find("Warning in line"), reason) << text;
    EXPECT_NE(text.find("more warnings not shown."), std::string::npos) << text;
}

}  // namespace

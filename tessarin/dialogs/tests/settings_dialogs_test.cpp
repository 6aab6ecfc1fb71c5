// The tool location and clock dialogs, and the tool runs over the settings the
// tool location dialog wrote, with fake tools.
#include "dialog_fixture.h"

#include "testsupport/test_support.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tessarin/dialogs/settings_dialogs.h"
#include "tessarin/document/tests/queued_tool_run_host.h"
#include "tessarin/document/tool_runs.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <deque>
#include <sys/stat.h>
#include <thread>

namespace {

using dialog_test::DialogTest;
using dialog_test::save_picture;
using Messages = std::vector<std::string>;

// The settings live in registry files of the test's own.
class SettingsDialogTest : public DialogTest {
protected:
    // The base set-up runs first, then both registry variables are pointed at files under m_root.
    // This has to happen before a dialog or a tool run touches the settings, because that is how
    // the tests write and read settings without reaching the user's own.
    void SetUp() override {
        DialogTest::SetUp();
        ::setenv("ZEK_REGISTRY_MACHINE", (m_root.path() + "/hklm.txt").c_str(), 1);
        ::setenv("ZEK_REGISTRY_USER", (m_root.path() + "/hkcu.txt").c_str(), 1);
    }
    // Environment variables belong to the whole process, so left in place they would go on naming
    // files in this test's folder for whatever runs next. The steps undo SetUp in reverse order.
    void TearDown() override {
        ::unsetenv("ZEK_REGISTRY_MACHINE");
        ::unsetenv("ZEK_REGISTRY_USER");
        DialogTest::TearDown();
    }
    // GoogleTest makes a new fixture object for each test and destroys it after TearDown, so the
    // folder outlasts each use of the registry variables. The fake tools and work files of the
    // tests below also go here.
    zek_test::TempFolder m_root;
};

// Calls accept() on one dialog with different texts. The checks run compiler, assembler,
// programmer and stop at the first empty one, so three empty fields give one message and not
// three.
TEST_F(SettingsDialogTest, ToolLocationRefusesEmptyProgramsInOrderAndKeepsBlanks) {
    tessarin::CompilerSettings settings;
    settings.compiler = "zekw -vs12 -PPIC%p";
    CToolLocationDialog dialog(settings, tessarin::builtin_tool_defaults(platform::program_folder()));
    save_picture(dialog, "tool_location");
    struct Step {
        const char* compiler;
        const char* assembler;
        const char* programmer;
        std::string message;  // empty: accepted
    };
    // The first three rows fill one more field each time, which walks the message down the order.
    // The fourth empties only the compiler again, and the last shows that three blanks count as a
    // program.
    const Step steps[] = {
        {"", "", "", "You must specify a compiler program."},
        {"cc", "", "", "You must specify an assembler program."},
        {"cc", "as", "", "You must specify a programmer program."},
        {"", "as", "prog", "You must specify a compiler program."},
        {"   ", "as", "prog", ""},  // no trimming
    };
    for (const Step& s : steps) {
        dialog.compiler_edit->setText(s.compiler);
        dialog.assembler_edit->setText(s.assembler);
        dialog.programmer_edit->setText(s.programmer);
        // The include file stays empty in each step, so the accepted last row also shows that it
        // is optional.
        dialog.include_edit->clear();
        // QDialog keeps its last result. Without this reset, a refused row placed after an
        // accepted one would still read as accepted.
        dialog.setResult(QDialog::Rejected);
        dialog.accept();
        EXPECT_EQ(take_messages(), s.message.empty() ? Messages{} : Messages{s.message}) << s.compiler;
        EXPECT_EQ(dialog.result() == QDialog::Accepted, s.message.empty()) << s.compiler;
    }
    // These read what the last step, the accepted one, left behind: the blanks come back exactly
    // as typed.
    EXPECT_EQ(dialog.Settings().compiler, "   ");
    EXPECT_EQ(dialog.Settings().include, "");
}

// Browse(0) fills the compiler edit and Browse(1) the include edit. The chosen path is written as
// a quoted command line word that replaces the whole text, old switches included.
TEST_F(SettingsDialogTest, BrowseQuotesThePathSoThatTheSettingSplitsBackWholeAndDefaultsComeBack) {
    tessarin::CompilerSettings settings;
    settings.compiler = "zekw -vs12 -PPIC%p";
    settings.include = "x.inc";
    settings.assembler = "as";
    settings.programmer = "prog";
    CToolLocationDialog dialog(settings, tessarin::builtin_tool_defaults(platform::program_folder()));
    // The first path has a space, the second adds characters a shell would treat specially as well
    // as both kinds of quotes, and the third needs no quoting at all.
    const std::string paths[] = {"/opt/my tools/zekw", "/opt/a$b;c/it's \"here\"", "/opt/plain/zekw"};
    for (const std::string& path : paths) {
        // The hook stands in for the file chooser. It holds the loop's path by reference, so it is
        // good only within this pass and is replaced in the next one and again after the loop.
        dialog_hooks().choose_file = [&](QWidget*, bool executables) -> std::optional<std::string> {
            EXPECT_TRUE(executables);
            return path;
        };
        dialog.Browse(0);
        // Splitting the text again, instead of comparing it with a quoted string, leaves the
        // quoting style open. Exactly one word equal to the path proves both that the path
        // survived and that "-vs12 -PPIC%p" is gone.
        const auto words = platform::split_command_line(dialog.compiler_edit->text().toStdString());
        ASSERT_TRUE(words.has_value()) << path;
        EXPECT_EQ(*words, std::vector<std::string>{path}) << "the switches go with the old text";
    }
    // An empty optional is how the chooser reports a cancel.
    dialog_hooks().choose_file = [](QWidget*, bool executables) -> std::optional<std::string> {
        EXPECT_FALSE(executables) << "the include file may be any file";
        return std::nullopt;
    };
    dialog.Browse(1);
    EXPECT_EQ(dialog.include_edit->text(), "x.inc") << "a cancelled choice changes nothing";

    // By now the edits hold the last browsed path, "x.inc", "as" and "prog", so each comparison
    // below checks that its own field was reset and not merely left alone.
    dialog.restore_defaults();
    const tessarin::ToolDefaults defaults = tessarin::builtin_tool_defaults(platform::program_folder());
    EXPECT_EQ(dialog.compiler_edit->text().toStdString(), defaults.compiler);
    EXPECT_EQ(dialog.include_edit->text().toStdString(), defaults.include);
    EXPECT_EQ(dialog.assembler_edit->text().toStdString(), defaults.assembler);
    EXPECT_EQ(dialog.programmer_edit->text().toStdString(), defaults.programmer);
}

// The clock is free text in an editable combo box, so accept() has to check it as digits and as a
// number. The 16F84 used here has a limit of 4000000 Hz.
TEST_F(SettingsDialogTest, ClockDigitsAreCheckedAgainstTheChipsMaximumWithoutOverflow) {
    auto document = new_document("16F84");
    document->set_clock(4000000);
    CClockSpeedDialog dialog(*document, "prog", tessarin::builtin_tool_defaults(platform::program_folder()));
    save_picture(dialog, "clock_speed");
    QStringList presets;
    for (int i = 0; i < dialog.clock_box->count(); ++i) presets << dialog.clock_box->itemText(i);
    EXPECT_EQ(presets, (QStringList{"4000000", "3276800", "2000000", "1000000"}));
    EXPECT_EQ(dialog.speed_box->itemText(0), "As fast as possible");
    EXPECT_EQ(dialog.speed_box->count(), 7);

    // One message serves both kinds of refusal, text that is not a plain number and a number above
    // the limit.
    const std::string refused =
        "The clock speed you have entered is invalid or greater than the maximum clock speed of this device which is "
        "4000000 Hz";
    struct Case {
        const char* typed;
        bool accepted;
        // Compared only for accepted rows; the 0 in refused rows is a filler.
        std::int32_t clock;
    };
    // 4000001 is one above the limit and 4000000 is the limit itself. Cut to 32 bits, 4294967296
    // would become 0, 4294967297 would become 1 and 8589934592000 would become 0, all of which
    // would pass; the 23-digit number does not fit 64 bits either. Spaces, exponents and signs are
    // refused, though many number parsers take them. Zero is allowed, and "0004000000" shows that
    // the value counts and not the length.
    const Case cases[] = {
        {"5000000", false, 0},
        {"4000001", false, 0},
        {"4294967296", false, 0},
        {"4294967297", false, 0},
        {"8589934592000", false, 0},
        {"99999999999999999999999", false, 0},
        {"", false, 0},
        {"1 000", false, 0},
        {"1e6", false, 0},
        {"+100", false, 0},
        {"-1", false, 0},
        {"0", true, 0},
        {"1234567", true, 1234567},
        {"4000000", true, 4000000},
        {"0004000000", true, 4000000},
    };
    for (const Case& c : cases) {
        dialog.clock_box->setEditText(c.typed);
        dialog.setResult(QDialog::Rejected);
        dialog.accept();
        EXPECT_EQ(take_messages(), c.accepted ? Messages{} : Messages{refused}) << c.typed;
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.typed;
        if (c.accepted) {
            EXPECT_EQ(dialog.Clock(), c.clock) << c.typed;
        }
    }
}

// Runs the same dialog twice over one document, first cancelled and then accepted. Each handler
// pushed to nested plays the user in one modal dialog and returns its result, so it must be queued
// before run_clock_speed is called.
TEST_F(SettingsDialogTest, TheClockDialogStoresClockSpeedAndConfigurationOnOkOnly) {
    auto document = new_document("16F877");
    document->change_clock_settings(3276800, 2, "_XT_OSC");
    // Starts from a clear flag, so that IsModified() after the cancelled run speaks only of that
    // run.
    document->SetModifiedFlag(false);
    // A programmer without a configuration window of its own.
    tessarin::CompilerSettings settings =
        tessarin::read_compiler_settings(tessarin::read_tool_defaults(platform::program_folder()));
    // run_clock_speed has no parameter for the programmer, so the choice has to reach it through
    // the stored settings, which the next line writes to the test's registry files.
    settings.programmer = "prog -p%p";
    ASSERT_TRUE(tessarin::write_compiler_settings(settings));
    // Changes all three values away from the stored ones before rejecting, so a value that leaked
    // into the document would show in the checks after the run.
    nested.push_back([](QDialog& dialog) {
        auto& clock = static_cast<CClockSpeedDialog&>(dialog);
        EXPECT_EQ(clock.clock_box->currentText(), "3276800");
        EXPECT_EQ(clock.speed_box->currentIndex(), 2);
        clock.clock_box->setEditText("20000000");
        clock.speed_box->setCurrentIndex(6);
        clock.configuration_edit->setText("_HS_OSC");
        clock.reject();
        return clock.result();
    });
    EXPECT_FALSE(run_clock_speed(*document, tessarin::builtin_tool_defaults(platform::program_folder()), nullptr));
    EXPECT_EQ(document->get_clock(), 3276800);
    EXPECT_EQ(document->get_speed_index(), 2);
    EXPECT_EQ(document->get_configuration(), "_XT_OSC");
    EXPECT_FALSE(document->IsModified());

    // With this programmer the configuration is typed as text, so the edit is shown and the button
    // hidden. isHidden() is asked because it tells whether a widget was hidden explicitly,
    // whatever the state of its window.
    nested.push_back([](QDialog& dialog) {
        auto& clock = static_cast<CClockSpeedDialog&>(dialog);
        EXPECT_FALSE(clock.configuration_edit->isHidden());
        EXPECT_TRUE(clock.configure_button->isHidden());
        EXPECT_EQ(clock.configure_label->text(), "Enter any required __CONFIG data");
        clock.clock_box->setEditText("1234");
        clock.speed_box->setCurrentIndex(0);
        clock.configuration_edit->setText("_HS_OSC");
        clock.accept();
        return clock.result();
    });
    EXPECT_TRUE(run_clock_speed(*document, tessarin::builtin_tool_defaults(platform::program_folder()), nullptr));
    EXPECT_EQ(document->get_clock(), 1234);
    EXPECT_EQ(document->get_speed_index(), 0);
    EXPECT_EQ(document->get_configuration(), "_HS_OSC");
    // The flag was still clear after the cancelled run, so it was this OK that set it.
    EXPECT_TRUE(document->IsModified());
}

// The programmer's file is "VelMo" while the defaults name "velmo", so the match must ignore case.
// Its folder has a space, so the setting must also be split as a command line before the program
// name is looked at.
TEST_F(SettingsDialogTest, ConfigureStartsTheConfigurableProgrammerInAnyCaseWithoutWaiting) {
    auto document = new_document("16F84");
    document->set_configuration("kept");
    tessarin::ToolDefaults defaults = tessarin::builtin_tool_defaults(platform::program_folder());
    defaults.config_programmer = "velmo";
    defaults.config_command = "-config";

    // A fake programmer that records its arguments and stays running a while.
    const std::string program = m_root.path() + "/my tools/VelMo";
    const std::string record = m_root.path() + "/arguments";
    ASSERT_TRUE(platform::make_folders(m_root.path() + "/my tools"));
    // The programmer records its arguments only once the test, after the
    // click, says go; it gives up after some ten seconds without a record. A
    // click that waited for the programmer's end would never see its record.
    const std::string go = m_root.path() + "/go";
    // The script writes to a .part file and renames it at the end, because the wait below only
    // looks for the record's existence and could otherwise read half of it. Each argument gets its
    // own line in brackets, which shows exactly where the command line was split.
    zek_test::write_file(program, "#!/bin/sh\nn=0\nwhile [ ! -e '" + go +
                                      "' ] && [ $n -lt 500 ]; do sleep 0.02; n=$((n+1)); done\n"
                                      "[ -e '" +
                                      go + "' ] || exit 1\nfor a; do echo \"[$a]\"; done > '" + record +
                                      ".part'\nmv '" + record + ".part' '" + record + "'\n");
    ::chmod(program.c_str(), 0755);
    // The quoted 'COM 1' must arrive as one argument, with the configuration command added after
    // the user's own options; the record expected below is therefore [-port], [COM 1], [-config].
    const std::string setting = platform::quote_for_command_line(program) + " -port 'COM 1'";

    CClockSpeedDialog dialog(*document, setting, defaults);
    save_picture(dialog, "clock_speed_configure");
    EXPECT_TRUE(dialog.configurable());
    EXPECT_TRUE(dialog.configuration_edit->isHidden());
    EXPECT_FALSE(dialog.configure_button->isHidden());
    EXPECT_EQ(dialog.configure_label->text(), "Select Configure button for programming options.");
    QTest::mouseClick(dialog.configure_button, Qt::LeftButton);
    // Written only after mouseClick has returned, which is what lets the fake tell a click that
    // waits from one that does not.
    zek_test::write_file(go, "");
    EXPECT_EQ(take_messages(), Messages{});
    // Waits up to 1500 times 20 ms, about 30 seconds, which is longer than the script's own limit.
    // If no record turns up, the comparison after the loop fails.
    for (int i = 0; i < 1500 && !platform::file_exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(zek_test::read_file(record), "[-port]\n[COM 1]\n[-config]\n");
    dialog.accept();
    EXPECT_EQ(dialog.configuration(), "kept") << "the configuration text is kept while the edit is hidden";

    // A program that cannot be started gives one message with the full command line, the added
    // -config included, so the user sees what was tried.
    CClockSpeedDialog missing(*document, "/no/such/VELMO.exe -x", defaults);
    missing.configure();
    const Messages messages = take_messages();
    // An assertion and not an expectation, since the next line indexes the first message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("/no/such/VELMO.exe -x -config"), std::string::npos) << messages[0];
}

using QueueHost = tool_run_test::QueuedToolRunHost;

// Each row makes a set of fake tools, picks them through the tool location dialog, which stores
// them, and then runs the compile over the stored settings. The outcome is judged by the message
// shown.
TEST_F(SettingsDialogTest, ToolRunsOverTheChosenToolsGiveTheirMessages) {
    const std::string tools = m_root.path() + "/fake tools";
    const std::string work = m_root.path() + "/work";
    ASSERT_TRUE(platform::make_folders(tools));
    ASSERT_TRUE(platform::make_folders(work));
    const std::string c_file = work + "/chart.c";
    zek_test::write_file(c_file, "void main() {}\n");
    // Wraps the body in a shell script and marks it executable, since the tools are started as
    // real programs.
    auto fake = [&](const std::string& name, const std::string& body) {
        const std::string path = tools + "/" + name;
        zek_test::write_file(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path;
    };
    // Looks for the argument that starts with -o, strips those two letters and writes a line to
    // the rest, so "-o/x/chart.asm" creates /x/chart.asm for the assembler step.
    const char good_compiler[] = "for a; do case \"$a\" in -o*) out=\"${a#-o}\";; esac; done; echo '; code' > \"$out\"";
    // Takes the last argument as the source and swaps its ending, so chart.asm gives chart.HEX.
    // The capitals matter on a file system that tells case apart, as hex_file is spelled the same
    // way.
    const char good_assembler[] = "for a; do last=\"$a\"; done; echo ':00000001FF' > \"${last%.asm}.HEX\"";
    // Leaves its text in chart.err beside the requested output and fails; the assembler's
    // counterpart uses chart.ERR in capitals.
    const char compiler_errors[] =
        "for a; do case \"$a\" in -o*) out=\"${a#-o}\";; esac; done; printf 'bad line\\n' > \"${out%.asm}.err\"; exit 1";
    const char assembler_errors[] = "for a; do last=\"$a\"; done; printf 'Error 3\\n' > \"${last%.asm}.ERR\"; exit 1";
    const std::string asm_file = work + "/chart.asm";
    const std::string hex_file = work + "/chart.HEX";
    struct Case {
        const char* what;
        // True runs CompileToPic, which goes on through the assembler to the programmer; false
        // runs CompileToAsm.
        bool to_chip;
        const char* compiler;  // nullptr: the chosen program is gone
        const char* assembler;
        const char* programmer;
        std::string message;
    };
    const std::string compiler_path = tools + "/cc";
    const std::string assembler_path = tools + "/as";
    const std::string programmer_path = tools + "/prog";
    // Each failing row breaks one tool and leaves the earlier ones working, so the message must
    // come from that step. The error text is followed by two line ends: "bad line\n" from the file
    // gives three in a row, the fixed sentence only two. The loop does not clear the work folder,
    // so the "compiler says nothing" row also requires that the chart.err of the row before is not
    // shown again.
    const Case cases[] = {
        {"compiler gone", true, nullptr, good_assembler, "exit 0",
         "Unable to compile C file using " + platform::join_command_line({compiler_path, "-o" + asm_file, c_file}) +
             ". Check that the compiler location and options are correct."},
        {"compiler errors", true, compiler_errors, good_assembler, "exit 0",
         "Tessarin was unable to compile the flowchart's C code due to the following errors:\nbad line\n\n\nIf your "
         "flowchart contains C code, please review this carefully; otherwise the errors above say what to change "
         "in the flowchart."},
        {"compiler says nothing", false, "exit 1", good_assembler, "exit 0",
         "Tessarin was unable to compile the flowchart's C code due to the following errors:\nNo compilation error "
         "information is available.\n\nIf your flowchart contains C code, please review this carefully; otherwise "
         "the errors above say what to change in the flowchart."},
        {"assembler gone", true, good_compiler, nullptr, "exit 0",
         "Unable to assemble ASM file using " + platform::join_command_line({assembler_path, asm_file}) +
             ". Check that the assembler location and options are correct."},
        {"assembler errors", true, good_compiler, assembler_errors, "exit 0",
         "Tessarin was unable to assemble the ASM file due to the following errors:\nError 3\n"},
        {"programmer gone", true, good_compiler, good_assembler, nullptr,
         "Unable to transfer the HEX file using " + platform::join_command_line({programmer_path, hex_file}) +
             ". Check that the programmer location and options are correct."},
        {"programmer fails", true, good_compiler, good_assembler, "exit 3",
         "Tessarin was unable to transfer the flowchart to the microcontroller. Check the programmer options and "
         "physical connections."},
        {"all good", true, good_compiler, good_assembler, "exit 0", ""},
    };
    for (const Case& c : cases) {
        // Tools of the row before must go first, or a row with a null tool would find the old one
        // and never fail.
        for (const std::string& path : {compiler_path, assembler_path, programmer_path}) platform::remove_file(path);
        if (c.compiler) fake("cc", c.compiler);
        if (c.assembler) fake("as", c.assembler);
        if (c.programmer) fake("prog", c.programmer);
        // The user browses to each tool; the switches are not needed by the fakes.
        nested.push_back([&](QDialog& dialog) {
            auto& location = static_cast<CToolLocationDialog&>(dialog);
            // The three Browse calls take the paths in this order; index 1, the include file, is
            // skipped. The hook refers to this local queue, so it may be used only until the
            // handler returns. In the "gone" rows the path is chosen though no file is there, and
            // the failure is left to the run.
            std::deque<std::string> chosen{compiler_path, assembler_path, programmer_path};
            dialog_hooks().choose_file = [&chosen](QWidget*, bool) -> std::optional<std::string> {
                std::string path = chosen.front();
                chosen.pop_front();
                return path;
            };
            location.Browse(0);
            location.Browse(2);
            location.Browse(3);
            location.include_edit->clear();
            location.accept();
            return location.result();
        });
        // Stops here on failure, since the run would otherwise work with the settings of the row
        // before.
        ASSERT_TRUE(run_tool_location(tessarin::builtin_tool_defaults(platform::program_folder()), nullptr)) << c.what;
        QueueHost host;
        // Stays empty until the run calls finished. It and the host are declared before the run,
        // so they are destroyed after it and the callback's reference stays good.
        std::optional<tessarin::ToolRun::End> end;
        tessarin::ToolDefaults defaults = tessarin::builtin_tool_defaults(platform::program_folder());
        auto finished = [&](tessarin::ToolRun::End how) { end = how; };
        auto run = c.to_chip ? tessarin::CompileToPic(c_file, "16F84", "", defaults, host, finished)
                             : tessarin::CompileToAsm(c_file, "16F84", "", defaults, host, finished);
        // Delivers the host's queued work until the run has reported its end; only then is the
        // list of messages complete.
        ASSERT_TRUE(host.deliver_until([&] { return end.has_value(); })) << c.what;
        EXPECT_EQ(take_messages(), c.message.empty() ? Messages{} : Messages{c.message}) << c.what;
    }
}

}  // namespace

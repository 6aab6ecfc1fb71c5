// The option dialogs: their values written when closed with OK and not at
// all after Cancel, how the Compile options dialog reads its variable table
// start and its defines, the optimisation level's radio buttons, the default
// libraries, the target chip and the About box's links.
#include <QAbstractButton>
#include <QCheckBox>
#include <algorithm>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimerEvent>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <QTest>
#include <QTimer>
#include <sys/inotify.h>
#include <unistd.h>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/rammap.h"
#include "compiler/ide/settings/settings_file.h"
#include "compiler/ide/windows/about_dialog.h"
#include "compiler/ide/windows/options_dialogs.h"
#include "frame_fixture.h"
#include "platform/file.h"
#include "platform/tests/output_walk.h"
#include "widgets/page_opening.h"
#include "widgets/tests/fake_opener.h"
#include "widgets/window_checks.h"

namespace {

// The value is a 16-bit signed number, so the upper half wraps: 0xFFFF is 65535 - 65536 = -1 and
// 40000 is 40000 - 65536 = -25536. Reading stops at the first character that is no digit of the
// base, so "0x1G" gives 1. A leading blank is such a character too, so " 5" gives 0.
TEST(CompileOptionsFields, VarStartIsHexadecimalAfterEitherPrefixElseDecimal) {
    const std::pair<const char*, int> cases[] = {
        {"0x20", 32},
        {"0X20", 32},
        {"32", 32},
        {"0x1G", 1},
        {"12ab", 12},
        {"", 0},
        {"x20", 0},
        {"0xFFFF", -1},
        {"40000", -25536},
        {"0x", 0},
        {"0x7fff", 32767},
        {" 5", 0},
        {"000000000000000000017", 0},  // only the field's first 14 characters are read
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parse_var_start(text), value) << text;
}

// A run of separators counts as one, and separators at either end add nothing: "A, B C" has a
// comma and a blank between A and B and still gives three words, and "  ,, " gives none. An equals
// sign does not split, so "DEBUG=1" stays one define.
TEST(CompileOptionsFields, DefinesAreSplitAtBlanksAndCommas) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"A, B C", {"A", "B", "C"}},
        {"  ,, ", {}},
        {"DEBUG=1,LEVEL=2", {"DEBUG=1", "LEVEL=2"}},
        {"", {}},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(split_defines(text), words) << text;
}

// Counts the saves of one file: each is a new file renamed over it (or,
// for a file written in place, a write closed).
class SaveCounter {
public:
    // The watch is on the folder, because a rename over the file replaces it and a watch on the
    // old file would not see its successor. Saves are counted from here on, so construct the
    // counter after the writes that prepare the file.
    explicit SaveCounter(const std::string& path)
        : m_name(std::filesystem::path(path).filename().string()), m_fd(::inotify_init1(IN_NONBLOCK)) {
        ::inotify_add_watch(m_fd, std::filesystem::path(path).parent_path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    // Closing the descriptor also drops its watch.
    ~SaveCounter() { ::close(m_fd); }
    // The object owns its descriptor; a copy would close it a second time.
    SaveCounter(const SaveCounter&) = delete;
    SaveCounter& operator=(const SaveCounter&) = delete;
    // Drains the events queued since the last call and adds those that name our file. The total
    // runs from construction and is not reset, so a second call without a new save returns the
    // same number.
    int count() {
        // The events are read in place through a cast, so the buffer needs their alignment.
        alignas(inotify_event) char buffer[16384];
        // The descriptor is non-blocking: once the queue is empty, read returns -1 and the loop
        // ends instead of hanging the test.
        for (ssize_t got; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Other files in the folder raise events as well, so the name has to match. An
                // event without a name has len 0, and its name must not be read.
                if (event->len > 0 && m_name == event->name) ++m_count;
                // Events vary in length: a fixed header of 16 bytes, then len bytes of name with
                // its padding. With a len of 16 the next event starts 32 bytes further on.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return m_count;
    }

private:
    std::string m_name;
    int m_fd;
    int m_count = 0;
};

// The fixture the option dialog tests share. run_dialog drives a modal dialog from inside its own
// event loop; fake_desktop_opener and opened go together for tests that expect a page or link to
// be opened, the first once per test and the second after each opening.
class OptionsDialogs : public zek_test::FrameFixture {
protected:
    std::string settings_bytes() const { return zek_test::read_file(settings_file_path()); }

    // Runs the command; its modal dialog is handed to act, which closes it.
    void run_dialog(int command, const std::function<void(QDialog&)>& act) {
        // The timer must be set before the command, since command() blocks in the dialog's event
        // loop and that loop is what fires it. For the same reason the captured references still
        // hold when it runs, and act has to close the dialog or command() does not return.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // A failed ASSERT leaves only this lambda, not the test that called run_dialog.
            ASSERT_NE(dialog, nullptr);
            act(*dialog);
        });
        frame->command(command);
    }

    // Puts a desktop opener on PATH that writes the address it gets into a
    // file; the opener runs detached, so opened() waits for that file.
    void fake_desktop_opener() {
        // A record name that is not empty also tells TearDown that PATH was changed.
        m_opened_record = dir() + "/opened.txt";
        // The script writes to a ".part" file and renames it when done, so opened(), which polls
        // for the final name, cannot read a half-written address.
        const std::string opener =
            make_file("path/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + m_opened_record + ".part'; mv '" +
                                           m_opened_record + ".part' '" + m_opened_record + "'\n");
        // The script needs its execute bit, or the search along PATH would pass it over.
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
        // The old PATH is kept for TearDown and stays behind our folder in the new one, so our
        // xdg-open is found first while the script's own mv is still found.
        m_old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (dir() + "/path:" + m_old_path).c_str(), 1);
    }
    // What the opener was last given (one line), and forgets it.
    std::string opened() {
        // Polls up to 1500 times with pauses of 20 ms, which is at least 30 seconds before it
        // gives up. settle() is called in each round because the test runs in the thread of the
        // user interface.
        for (int i = 0; i < 1500 && !std::filesystem::exists(m_opened_record); ++i) {
            settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const std::string line = zek_test::read_file(m_opened_record);
        // Without the removal the next call would find this record at once and return the old
        // address.
        std::filesystem::remove(m_opened_record);
        return line;
    }
    // The environment belongs to the whole process, so PATH is put back for the tests that follow.
    // A test that did not call fake_desktop_opener leaves it untouched.
    void TearDown() override {
        if (!m_opened_record.empty()) ::setenv("PATH", m_old_path.c_str(), 1);
        zek_test::FrameFixture::TearDown();
    }

private:
    std::string m_opened_record;
    std::string m_old_path;
};

// Each dialog goes through the same edit three times: cancelled, accepted, and accepted while the
// file cannot take all the values. The first and the last must leave the file byte for byte as it
// was.
TEST_F(OptionsDialogs, KeysAreWrittenAfterOkAndNoneAfterCancel) {
    state.current_chip = find_device_by_name("PIC16F84");
    // The table below keeps browsed.c_str(), so this string has to outlive it and must not change.
    const std::string browsed = dir() + "/libs/third one.lib";
    struct Case {
        const char* name;
        int command;
        // Changes the open dialog but does not close it; the loop below decides how it closes.
        std::function<void(QDialog&)> edit;
        // Section, key and expected value. Keys of controls that edit leaves alone are listed too,
        // since OK writes the whole dialog and not just what changed.
        std::vector<std::tuple<const char*, const char*, const char*>> keys;  // written on OK
    };
    const Case cases[] = {
        {"build options",
         CMD_BUILD_OPTIONS,
         [](QDialog& d) {
             // A click toggles the box, so the expected values follow from the defaults: Assemble
             // starts on and becomes 0, Program starts off and becomes 1, and Compile is not
             // touched and is written as 1.
             d.findChild<QCheckBox*>("assemble")->click();
             d.findChild<QCheckBox*>("program")->click();
         },
         {{"Build options", "Compile", "1"}, {"Build options", "Assemble", "0"}, {"Build options", "Program", "1"}}},
        {"options",
         CMD_OPTIONS,
         [](QDialog& d) { d.findChild<QPushButton*>("default")->click(); },
         {{"PIC16F84", "Assembler", "mpasmwin.exe /aINHX8M /p16F84 /rHEX /w2 /q"},
          {"Tools", "Programmer", DEFAULT_PROGRAMMER},
          {"Tools", "Simulator", DEFAULT_SIMULATOR},
          {"SXTools", "Internal", "0"},
          {"SXTools", "InternalDLL", DEFAULT_PLUGIN}}},
        {"compile options",
         CMD_COMPILE_OPTIONS,
         [](QDialog& d) {
             auto* var_start = d.findChild<QLineEdit*>("var_start");
             // keyClicks types into the text that is already there, so the shown start address has
             // to go first. The typed 0X20 is then stored in decimal, as 32.
             var_start->clear();
             QTest::keyClicks(var_start, "0X20");
             QTest::keyClicks(d.findChild<QLineEdit*>("defines"), "A, B C");
             d.findChild<QCheckBox*>("one_local_space")->click();
         },
         {{"PIC16F84", "VarStart", "32"},
          {"Compile options", "OneLocalSpace", "1"},
          {"Defines", "Number", "3"},
          {"Defines", "DEF_0", "A"},
          {"Defines", "DEF_1", "B"},
          {"Defines", "DEF_2", "C"},
          {"PIC16F84", "Include", "p16F84.inc"}}},
        {"optimizations",
         CMD_OPTIMIZATIONS,
         [](QDialog& d) {
             // Smart calls start on, so the click turns them off. InlineMulDiv is left alone and
             // is still expected in the file with its default of 1.
             d.findChild<QCheckBox*>("smart_calls")->click();
             d.findChild<QRadioButton*>("extended_2")->click();
         },
         {{"Optimization", "InlineMulDiv", "1"},
          {"Compile options", "SmartCalls", "0"},
          {"Compile options", "Extended", "2"}}},
        {"default libraries",
         CMD_DEFAULT_LIBRARIES,
         [&](QDialog& d) {
             // No clearing is needed here: the settings file is reset before each round, so the
             // library fields start empty.
             QTest::keyClicks(d.findChild<QLineEdit*>("library1"), "first.lib");
             // The answer for the file chooser must be queued before the click that asks for it.
             choose(browsed);
             d.findChild<QPushButton*>("library3_browse")->click();
         },
         {{"DefLibs", "Library1", "first.lib"},
          {"DefLibs", "Library2", ""},
          {"DefLibs", "Library3", browsed.c_str()},
          {"DefLibs", "Library5", ""}}},
    };
    enum class Close { Cancel, Ok, OkUnwritable };
    for (const Case& c : cases)
        for (const Close close : {Close::Cancel, Close::Ok, Close::OkUnwritable}) {
            // An unwritable file is still closed with OK: the dialog is accepted, and it is the
            // save that fails.
            const bool ok = close != Close::Cancel;
            SCOPED_TRACE(std::string(c.name) + (close == Close::Cancel ? " Cancel"
                                                : close == Close::Ok   ? " OK"
                                                                       : " OK, file full"));
            // The file exists before, without the dialog's values.
            write_setting("Zek", "Marker", "1");
            // The file goes back to two known lines, so values saved in an earlier round cannot
            // pass for values of this one.
            zek_test::write_file(settings_file_path(), "[Zek]\nMarker=1\n");
            const std::string before = settings_bytes();
            // Each unwritable round expects a message box of its own, so the notice is reset
            // before every round.
            reset_settings_write_notice();
            asked.clear();
            // The file may grow by a few bytes only: enough for any one of
            // the dialog's values, too little for all of them.
            std::optional<zek_test::output_walk::FileSizeLimit> limit;
            // The two lines above take 6 + 9 = 15 bytes, so the limit is 39. The optional ends
            // with the round, so the rounds after it write without this limit.
            if (close == Close::OkUnwritable) limit.emplace(before.size() + 24);
            // Created after the file was prepared, so that those writes are not counted as the
            // dialog's save.
            SaveCounter saves(settings_file_path());
            // Queued before the command for the same reason as in run_dialog: the dialog's own
            // event loop runs it.
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                c.edit(*dialog);
                std::string shot = std::string(c.name) + "_dialog";
                std::replace(shot.begin(), shot.end(), ' ', '_');
                if (close == Close::Ok) save_screenshot(*dialog, shot);
                if (ok)
                    dialog->accept();
                else
                    dialog->reject();
            });
            frame->command(c.command);
            // Cancel and a failed save share the check that nothing changed; the failed save must
            // also have told the user.
            if (close != Close::Ok) {
                EXPECT_EQ(settings_bytes(), before) << "part of the dialog's values was saved";
                if (close == Close::OkUnwritable) {
                    // One box for the whole group, however many values it holds. The ASSERT also
                    // guards asked[0] below.
                    ASSERT_EQ(asked.size(), 1u);
                    EXPECT_NE(asked[0].text.find("Can not write the settings file '" + settings_file_path() + "'"),
                              std::string::npos)
                        << asked[0].text;
                }
                continue;
            }
            // A save per key would give a higher count, and a failure between two of them would
            // leave the file with half of the dialog.
            EXPECT_EQ(saves.count(), 1) << "the dialog's values are one group, saved once";
            // The fallback "?" sets a missing key apart from one stored empty: Library2 must be
            // present with an empty value, not absent.
            for (const auto& [section, key, value] : c.keys)
                EXPECT_EQ(read_setting(section, key, "?"), value) << section << " " << key;
        }
}

// The plug-in library of the Options dialog: one from elsewhere than the
// program folder is refused as "Wrong library", the program folder's is
// taken, and Setup starts it and reaches its own settings dialog.
TEST_F(OptionsDialogs, ThePlugInLibraryIsCheckedAndItsSetupReached) {
    // The plug-in field belongs to the SX tools, so the test needs an SX chip.
    state.current_chip = find_device_by_name("SX28AC");
    const std::string program_folder = dir() + "/bin";
    const std::string fake = std::string(FAKE_SXPRG_DIR) + "/libfake_sxprg_full.so";
    // The same library is put in both places, so the folder is the one difference between the
    // refused choice and the accepted one.
    std::filesystem::copy_file(fake, program_folder + "/fake.so");
    std::filesystem::create_directories(dir() + "/elsewhere");
    std::filesystem::copy_file(fake, dir() + "/elsewhere/fake.so");
    // The fake plug-in finds this prefix in its environment, so it must be set before Setup loads
    // it. It leaves its traces in files that start with it.
    const std::string dump = dir() + "/dump";
    ::setenv("FAKE_SXPRG_DUMP", dump.c_str(), 1);
    // With the internal programmer on, the plug-in field is enabled and the assembler field is
    // not, as checked below.
    write_setting("SXTools", "Internal", "1");
    // The answers are used in order: the first click on browse gets the library from elsewhere,
    // the second the one in the program folder.
    choose(dir() + "/elsewhere/fake.so");
    choose(program_folder + "/fake.so");
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* plugin = dialog->findChild<QLineEdit*>("plugin");
        EXPECT_TRUE(plugin->isEnabled());
        EXPECT_FALSE(dialog->findChild<QLineEdit*>("assembler")->isEnabled());
        dialog->findChild<QPushButton*>("plugin_browse")->click();
        // The refused library must not stay in the field.
        EXPECT_TRUE(plugin->text().isEmpty());
        dialog->findChild<QPushButton*>("plugin_browse")->click();
        EXPECT_EQ(plugin->text().toStdString(), program_folder + "/fake.so");
        dialog->findChild<QPushButton*>("setup")->click();
        save_screenshot(*dialog, "options_dialog_sx");
        // The dialog is cancelled, so the traces checked below come from the Setup button and not
        // from an OK.
        dialog->reject();
    });
    frame->command(CMD_OPTIONS);
    ::unsetenv("FAKE_SXPRG_DUMP");
    // One box in all, from the first browse: neither the accepted library nor Setup may add
    // another.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Wrong library");
    EXPECT_EQ(asked[0].caption, "Error");
    EXPECT_EQ(zek_test::read_file(dump + ".init"), "zekw.ini");
    EXPECT_TRUE(platform::file_exists(dump + ".setup"));
}

// The fields that hold a path or a command line show a usual one whole, not
// only its last characters.
TEST_F(OptionsDialogs, PathAndCommandFieldsShowTheirTextWhole) {
    state.current_chip = find_device_by_name("PIC16F84");
    // An example of ordinary length; the test just measures its text, so no such file has to
    // exist.
    const std::string path = "/home/somebody/projects/zek/bin/libzekquillet.so";
    write_setting("Tools", "Programmer", path);
    write_setting("Tools", "Simulator", path);
    write_setting("DefLibs", "Library1", path);
    write_setting("PIC16F84", "Include", path);
    // Returns nothing because ASSERT needs a void function. A failed ASSERT ends the check of that
    // field, and the caller goes on with the next.
    const auto shown_whole = [](QDialog& dialog, const char* name) {
        // The layout has to settle before the widths mean anything.
        dialog.adjustSize();
        auto* edit = dialog.findChild<QLineEdit*>(name);
        ASSERT_NE(edit, nullptr) << name;
        // An empty field would pass the width check without proving anything.
        ASSERT_FALSE(edit->text().isEmpty()) << name;
        // The text must fit in what remains: a text 300 pixels wide needs a contents rectangle of
        // at least 308.
        const int room = edit->contentsRect().width() - 8;  // the frame's and the cursor's margins
        EXPECT_GE(room, edit->fontMetrics().horizontalAdvance(edit->text()))
            << name << ": " << edit->text().toStdString();
    };
    run_dialog(CMD_OPTIONS, [&](QDialog& d) {
        // No assembler setting was written above, so that field is measured with the command line
        // the dialog puts there itself.
        for (const char* name : {"assembler", "programmer", "simulator"}) shown_whole(d, name);
        d.reject();
    });
    run_dialog(CMD_COMPILE_OPTIONS, [&](QDialog& d) {
        shown_whole(d, "include");
        d.reject();
    });
    run_dialog(CMD_DEFAULT_LIBRARIES, [&](QDialog& d) {
        shown_whole(d, "library1");
        d.reject();
    });
}

// Setup's failures, each in its box.
TEST_F(OptionsDialogs, SetupSaysWhyItCannotStartThePlugIn) {
    const std::string program_folder = dir() + "/bin";
    // "full" has all the procedures that Setup needs, "no_init" lacks Init.
    for (const char* variant : {"full", "no_init"})
        std::filesystem::copy_file(std::string(FAKE_SXPRG_DIR) + "/libfake_sxprg_" + variant + ".so",
                                   program_folder + "/" + variant + ".so");
    const std::pair<std::string, std::string> cases[] = {
        {"missing.so", "Can't load library 'missing.so'"},
        {dir() + "/full.so", "Can't load library '" + dir() + "/full.so'"},  // not the program folder
        {"no_init.so", "Can't find the 'Init' procedure\rin the library 'no_init.so'"},
    };
    for (const auto& [setting, message] : cases) {
        // The boxes of the previous case must go, or the count of one below would fail.
        asked.clear();
        EXPECT_FALSE(run_plugin_setup(setting, program_folder));
        ASSERT_EQ(asked.size(), 1u) << setting;
        EXPECT_EQ(asked[0].text, message);
        EXPECT_EQ(asked[0].caption, "Programmer error");
    }
    ::setenv("FAKE_SXPRG_INIT", "0", 1);
    // The same full.so loads and has its Init, but the variable set above makes that call report
    // failure.
    asked.clear();
    EXPECT_FALSE(run_plugin_setup("full.so", program_folder));
    ::unsetenv("FAKE_SXPRG_INIT");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Can't initialize the library 'full.so'");
}

// F1 in an option dialog opens our help page at the focused control's topic.
TEST_F(OptionsDialogs, F1OpensTheHelpPageAtTheControlsTopic) {
    state.current_chip = find_device_by_name("PIC16F84");
    fake_desktop_opener();
    // The blank in the folder's name checks the escaping: it must reach the opener as %20, or the
    // address would break there.
    make_file("help dir/zek.htm", "<html></html>");
    write_setting("Zek", "Directory", dir() + "/help dir");
    const std::tuple<int, const char*, int> cases[] = {
        {CMD_COMPILE_OPTIONS, "include", 103},   {CMD_COMPILE_OPTIONS, "var_start", 105},
        {CMD_OPTIONS, "simulator", 117},         {CMD_OPTIMIZATIONS, "inline_mul_div", 112},
        {CMD_OPTIMIZATIONS, "smart_calls", 113}, {CMD_OPTIMIZATIONS, "no_extended", 114},
    };
    for (const auto& [command, control, topic] : cases) {
        SCOPED_TRACE(control);
        // A structured binding cannot be captured by a lambda before C++20, so the name is copied
        // to a plain variable.
        const char* const name = control;
        run_dialog(command, [&](QDialog& dialog) {
            QWidget* target = dialog.findChild<QWidget*>(name);
            // The topic follows the focused control, so the focus must be set before the key is
            // pressed.
            target->setFocus();
            QTest::keyClick(target, Qt::Key_F1);
            dialog.reject();
        });
        // Waits for the detached opener, which may finish after the dialog is closed. It also
        // clears the record, so each case sees its own address.
        EXPECT_EQ(opened(), "file://" + dir() + "/help%20dir/zek.htm#topic" + std::to_string(topic) + "\n");
    }
    // F1 reports nothing when the page was opened.
    EXPECT_TRUE(asked.empty());
}

// The Advanced options come from the Compile options of an SX chip: its
// look-up switch is written on its own OK (whatever the Compile options
// dialog does then), its F1 help works, and a PIC chip has no Advanced.
TEST_F(OptionsDialogs, AdvancedOptionsAreReachedFromTheCompileOptionsOfAnSxChip) {
    fake_desktop_opener();
    // No help directory is set in this test, so the page is taken from the program folder, bin.
    make_file("bin/zek.htm", "<html></html>");
    state.current_chip = find_device_by_name("PIC16F84");
    run_dialog(CMD_COMPILE_OPTIONS, [](QDialog& d) {
        EXPECT_FALSE(d.findChild<QPushButton*>("advanced")->isEnabled());
        d.reject();
    });
    state.current_chip = find_device_by_name("SX28AC");
    // Cancel comes first on purpose: it stores nothing, so the box is still unchecked when the OK
    // round opens the dialog.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        write_setting("Zek", "Marker", "1");
        const std::string before = settings_bytes();
        run_dialog(CMD_COMPILE_OPTIONS, [&](QDialog& compile) {
            // The inner dialog needs a timer of its own, set before the click, because the click
            // blocks until Advanced is closed.
            QTimer::singleShot(0, [&] {
                auto* advanced = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(advanced, nullptr);
                // If Advanced had not opened, the active dialog would be the Compile options
                // themselves.
                ASSERT_NE(advanced, &compile);
                EXPECT_EQ(advanced->windowTitle(), "Advanced options");
                auto* native = advanced->findChild<QCheckBox*>("native_lookup");
                EXPECT_FALSE(native->isChecked());
                native->click();
                native->setFocus();
                QTest::keyClick(native, Qt::Key_F1);
                if (ok) save_screenshot(*advanced, "advanced_options_dialog");
                if (ok)
                    advanced->accept();
                else
                    advanced->reject();
            });
            compile.findChild<QPushButton*>("advanced")->click();
            // Cancelled in both rounds, so a stored switch can only come from the OK of Advanced.
            compile.reject();
        });
        EXPECT_EQ(opened(), "file://" + dir() + "/bin/zek.htm#topic102\n");
        if (ok)
            EXPECT_EQ(read_setting("Compile options", "NativeConstSX", "?"), "1");
        else
            EXPECT_EQ(settings_bytes(), before);
    }
    // Shown again as written.
    run_dialog(CMD_COMPILE_OPTIONS, [](QDialog& compile) {
        QTimer::singleShot(0, [] {
            auto* advanced = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(advanced, nullptr);
            // Shows that the value is read back into the box as well as written.
            EXPECT_TRUE(advanced->findChild<QCheckBox*>("native_lookup")->isChecked());
            advanced->reject();
        });
        compile.findChild<QPushButton*>("advanced")->click();
        compile.reject();
    });
}

// The extended optimisation level: 0 and 1 select their buttons, anything
// else (an absent key reads as 1) the highest; OK writes the level back.
TEST_F(OptionsDialogs, ExtendedOptimizationLevelSelectsItsButtonAndIsWrittenBack) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {nullptr, "extended_1", "1"}, {"0", "no_extended", "0"}, {"1", "extended_1", "1"},    {"2", "extended_2", "2"},
        {"7", "extended_2", "2"},     {"-1", "extended_2", "2"}, {"abc", "no_extended", "0"},
    };
    for (const auto& [stored, button, written] : cases) {
        SCOPED_TRACE(stored ? stored : "absent");
        // Each case starts without a file, so the null entry really tests an absent key and no
        // level is left from the case before.
        std::filesystem::remove(settings_file_path());
        if (stored) write_setting("Compile options", "Extended", stored);
        // A std::string makes the comparison in the lambda one of text; two const char pointers
        // would be compared by address.
        const std::string checked = button;
        run_dialog(CMD_OPTIMIZATIONS, [&](QDialog& d) {
            for (const char* name : {"no_extended", "extended_1", "extended_2"})
                EXPECT_EQ(d.findChild<QRadioButton*>(name)->isChecked(), name == checked) << name;
            d.accept();
        });
        EXPECT_EQ(read_setting("Compile options", "Extended", "?"), written);
    }
    // The second part starts again without a file, to see the defaults of the other two switches.
    std::filesystem::remove(settings_file_path());
    run_dialog(CMD_OPTIMIZATIONS, [&](QDialog& d) {
        EXPECT_TRUE(d.findChild<QCheckBox*>("inline_mul_div")->isChecked());
        EXPECT_TRUE(d.findChild<QCheckBox*>("smart_calls")->isChecked());
        save_screenshot(d, "optimizations_dialog");
        // One switch is turned off and smart_calls is left alone, so the file must get a 0 for the
        // first and a 1 for the second.
        d.findChild<QCheckBox*>("inline_mul_div")->click();
        d.findChild<QRadioButton*>("no_extended")->click();
        d.accept();
    });
    EXPECT_EQ(read_setting("Optimization", "InlineMulDiv", "?"), "0");
    EXPECT_EQ(read_setting("Compile options", "SmartCalls", "?"), "1");
    EXPECT_EQ(read_setting("Compile options", "Extended", "?"), "0");
}

// The five default libraries are shown as stored and written back field by
// field; a cancelled browse leaves its field alone.
TEST_F(OptionsDialogs, DefaultLibrariesAreReadAndWrittenFieldByField) {
    // The values include an empty field, a path with a blank and a name with a semicolon, which
    // must come back unchanged and not be split.
    const std::string stored[DEFAULT_LIBRARY_COUNT] = {"a.lib", "", dir() + "/with blank/c.lib", "d;e.lib", "last.lib"};
    // Keys and field names count from 1, the arrays from 0: Library3 is stored[2].
    for (int n = 1; n <= DEFAULT_LIBRARY_COUNT; ++n)
        write_setting("DefLibs", "Library" + std::to_string(n), stored[n - 1]);
    choose("");                     // the first browse is cancelled
    choose(dir() + "/chosen.lib");  // the second chooses
    run_dialog(CMD_DEFAULT_LIBRARIES, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Default libraries");
        for (int n = 1; n <= DEFAULT_LIBRARY_COUNT; ++n)
            EXPECT_EQ(d.findChild<QLineEdit*>(QString("library%1").arg(n))->text().toStdString(), stored[n - 1]) << n;
        d.findChild<QPushButton*>("library1_browse")->click();
        d.findChild<QPushButton*>("library2_browse")->click();
        // Emptying a field must write an empty value, not leave the old library in the file.
        d.findChild<QLineEdit*>("library4")->clear();
        save_screenshot(d, "default_libraries_dialog");
        d.accept();
    });
    // Field 1 keeps its value after the cancelled browse, field 2 takes the chosen file, field 4
    // was emptied, and 3 and 5 were not touched.
    const std::string written[DEFAULT_LIBRARY_COUNT] = {"a.lib", dir() + "/chosen.lib", stored[2], "", "last.lib"};
    for (int n = 1; n <= DEFAULT_LIBRARY_COUNT; ++n)
        EXPECT_EQ(read_setting("DefLibs", "Library" + std::to_string(n), "?"), written[n - 1]) << n;
    // Both answers were used, so each browse button did ask for a file.
    EXPECT_TRUE(chosen.empty());
}

// A browse starts from its field's library, or from the program folder when
// the field is empty.
TEST_F(OptionsDialogs, DefaultLibraryBrowseStartsFromTheFieldElseTheProgramFolder) {
    write_setting("DefLibs", "Library2", dir() + "/libs/two.lib");
    std::vector<std::string> starts;
    // The dialog is built directly with a chooser that records where it would start. It returns an
    // empty string, as a cancelled browse does, so the fields keep their text.
    CDefaultLibrariesDialog dialog(dir() + "/bin", [&](const QStringList& filters, const std::string& start) {
        EXPECT_EQ(filters.front(), "Lib Files(*.lib)");
        starts.push_back(start);
        return std::string();
    });
    dialog.findChild<QPushButton*>("library1_browse")->click();
    dialog.findChild<QPushButton*>("library2_browse")->click();
    // Library1 is empty and starts from the program folder; Library2 passes on its whole path,
    // file name included.
    EXPECT_EQ(starts, (std::vector<std::string>{dir() + "/bin", dir() + "/libs/two.lib"}));
}

// Target: the catalogue with the current chip selected; OK switches the chip
// (and the status bar), Cancel keeps it; neither writes a setting.
TEST_F(OptionsDialogs, TargetSwitchesTheChipOnlyOnOk) {
    state.current_chip = find_device_by_name("PIC16F84");
    write_setting("Zek", "Marker", "1");
    const std::string before = settings_bytes();
    // Cancel first: both rounds expect PIC16F84 as the selected chip, which holds only while
    // nothing has switched it.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        run_dialog(CMD_TARGET, [&](QDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Target");
            auto* chips = d.findChild<QComboBox*>("target");
            EXPECT_EQ(chips->count(), DEVICE_COUNT);
            EXPECT_EQ(chips->itemText(0).toStdString(), g_device_table[0].name);
            EXPECT_EQ(chips->currentText(), "PIC16F84");
            // The selection changes in both rounds; whether it takes effect depends on how the
            // dialog is closed.
            chips->setCurrentIndex(chips->findText("SX28AC"));
            if (ok) save_screenshot(d, "target_dialog");
            if (ok)
                d.accept();
            else
                d.reject();
        });
        EXPECT_STREQ(state.current_chip->name, ok ? "SX28AC" : "PIC16F84");
        EXPECT_EQ(frame->status_text(1), ok ? "SX28AC" : "PIC16F84");
    }
    // Compared after both rounds, so it covers OK as well as Cancel.
    EXPECT_EQ(settings_bytes(), before);
    EXPECT_TRUE(asked.empty());
    // The new chip's options are the ones shown next.
    run_dialog(CMD_COMPILE_OPTIONS, [](QDialog& d) {
        // Advanced is enabled for SX chips, so this shows that the dialog works with the chip just
        // chosen.
        EXPECT_TRUE(d.findChild<QPushButton*>("advanced")->isEnabled());
        d.reject();
    });
}

// A chip the catalogue does not hold, or no selection, is a "Wrong target";
// OK then keeps the dialog open.
TEST_F(OptionsDialogs, TargetWithoutASelectedChipSaysWrongTarget) {
    // A complete entry that is not in the table, so the dialog finds nothing to select for it.
    const CDeviceInfo unknown{FAMILY_PIC, 999, "PIC99X99", 0,       1, CChipCore::PIC14, &ram_layout::PIC16C84, 0x400,
                              "AB",       2,   nullptr,    nullptr, 0, 20000000};
    CTargetDialog dialog(&unknown);
    // The box appears during construction, before anything is shown.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Wrong target");
    EXPECT_EQ(asked[0].caption, "Error");
    EXPECT_EQ(dialog.chosen(), nullptr);
    // Accepting checks the selection again: a second box, and the result stays at Rejected, the
    // value a dialog starts with.
    dialog.accept();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    asked.clear();
    CTargetDialog known(find_device_by_name("SX52BD"));
    EXPECT_TRUE(asked.empty());
    EXPECT_STREQ(known.chosen()->name, "SX52BD");
    // Index -1 takes the selection away, and the complaint comes from that change itself, without
    // OK.
    known.findChild<QComboBox*>("target")->setCurrentIndex(-1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Wrong target");
}

// About: caption and version line, and its links: a click opens the address
// with the desktop and turns the link purple until its timer turns it blue.
TEST_F(OptionsDialogs, AboutShowsTheVersionAndItsLinksOpenAndTurnPurpleThenBlue) {
    fake_desktop_opener();
    // Draws the widget into an image and looks for at least one pixel of exactly this colour. The
    // top byte is masked off because it is alpha and not part of the colour.
    auto has_colour = [](QWidget& w, QRgb colour) {
        const QImage image = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
        return false;
    };
    run_dialog(CMD_ABOUT, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "About Zek C-compiler");
        EXPECT_EQ(d.findChild<QLabel*>("version")->text(), "Zek C-compiler version 3.28.11m");
        save_screenshot(d, "about_dialog");
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            // The widgets are called link1 and link2, while the table of addresses counts from 0.
            auto* link = dynamic_cast<CLinkLabel*>(d.findChild<QWidget*>(QString("link%1").arg(i + 1)));
            ASSERT_NE(link, nullptr);
            EXPECT_EQ(link->address().toStdString(), ABOUT_LINKS[i]);
            EXPECT_TRUE(has_colour(*link, CLinkLabel::LINK_COLOUR));
            // An id of 0 means that no timer is running.
            EXPECT_EQ(link->timer_id(), 0);
            QTest::mouseClick(link, Qt::LeftButton);
            // This waits for the opener, so the colours are checked after the address has been
            // handed over.
            EXPECT_EQ(opened(), std::string(ABOUT_LINKS[i]) + "\n");
            EXPECT_TRUE(has_colour(*link, CLinkLabel::VISITED_COLOUR));
            EXPECT_FALSE(has_colour(*link, CLinkLabel::LINK_COLOUR));
            if (i == 0) save_screenshot(d, "about_dialog_link_clicked");
            const int timer = link->timer_id();
            ASSERT_NE(timer, 0);
            // The label must compare the id of the event with its own; reacting to any timer would
            // turn it blue too early.
            QTimerEvent other(timer + 1);  // not its timer: stays purple
            QCoreApplication::sendEvent(link, &other);
            EXPECT_TRUE(has_colour(*link, CLinkLabel::VISITED_COLOUR));
            // The event is sent by hand, so the test need not wait for the real interval.
            QTimerEvent elapsed(timer);
            QCoreApplication::sendEvent(link, &elapsed);
            // The timer is given up along with the colour, so the link is back in its first state
            // and can be clicked again.
            EXPECT_EQ(link->timer_id(), 0);
            EXPECT_TRUE(has_colour(*link, CLinkLabel::LINK_COLOUR));
            EXPECT_FALSE(has_colour(*link, CLinkLabel::VISITED_COLOUR));
        }
        d.accept();
    });
    EXPECT_TRUE(asked.empty());
}


// A link that nothing could show says so, with its cause, as Help does: no
// opener, an opener with no program for web pages, a viewer that failed. A
// page that opened says nothing.
TEST_F(OptionsDialogs, AboutLinkThatCannotBeOpenedSaysWhy) {
    // The start that the failure messages share; each case adds its own cause.
    const std::string failed = std::string("Can't open the web page \"") + ABOUT_LINKS[0] + "\": ";
    struct Case {
        const char* name;
        int opener_exit;      // -1: no opener installed
        std::string message;  // empty: the page is opened
    };
    const Case cases[] = {
        {"opened", 0, ""},
        {"no viewer", 3, failed + widgets_test::NO_VIEWER_CAUSE},
        {"viewer failed", 4, failed + "the program that the desktop opener (xdg-open) chose for it failed to open it"},
        {"no opener", -1, failed + widgets_test::NO_OPENER_CAUSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        // Each case gets a folder of its own, so an opener from the case before cannot be found.
        const std::string folder = dir() + "/opener-" + c.name;
        std::filesystem::create_directories(folder);
        // The last argument is true for the exit code -1, the case where no opener is to be
        // installed. The object lives until the end of the round, past the closing of the dialog.
        widgets_test::FakeOpener opener(folder, c.opener_exit, c.opener_exit < 0);
        run_dialog(CMD_ABOUT, [&](QDialog& d) {
            QTest::mouseClick(d.findChild<QWidget*>("link1"), Qt::LeftButton);
            if (c.message.empty()) {
                // The opener runs on its own, so its record appears some time after the click.
                EXPECT_TRUE(widgets_test::wait_for([&] { return !opener.given().empty(); }));
                EXPECT_EQ(opener.given(), std::string(ABOUT_LINKS[0]) + "\n");
                // An opening in progress is an object under the frame. Waiting until it is gone
                // gives a late failure the time to show its box, or the check for no box would
                // pass too early.
                EXPECT_TRUE(widgets_test::wait_for(
                    [&] { return frame->findChild<QObject*>(widgets::PAGE_OPENING) == nullptr; }));
            } else {
                // The failure is known only after the opener has ended, so the dialog stays open
                // until the box has come.
                EXPECT_TRUE(widgets_test::wait_for([&] { return !asked.empty(); }));
            }
            d.accept();
        });
        if (c.message.empty()) {
            EXPECT_TRUE(asked.empty());
            continue;
        }
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].caption, "About Zek C-compiler");
        EXPECT_EQ(asked[0].text, c.message);
    }
}
}  // namespace

namespace {

// Every dialog of the frame's commands appears in the middle of the screen,
// unless [Appearance] CenterDlg is 0 (then the toolkit places it over the frame).
TEST_F(OptionsDialogs, DialogsAreCentredOnTheScreenUnlessTheSettingsSayNo) {
    state.current_chip = find_device_by_name("PIC16F84");
    frame->open_file(make_file("a.c", "int a;\n"));
    // The frame is moved out of the middle, so a dialog placed over the frame does not also land
    // in the middle of the screen.
    frame->move(300, 200);
    settle();
    const int commands[] = {CMD_ABOUT,           CMD_OPTIONS,       CMD_BUILD_OPTIONS,
                            CMD_COMPILE_OPTIONS, CMD_OPTIMIZATIONS, CMD_DEFAULT_LIBRARIES,
                            CMD_TARGET,          CMD_FIND,          CMD_REPLACE};
    // The cast gives the three entries one common type; a bare nullptr next to the strings would
    // not compile.
    for (const char* setting : {static_cast<const char*>(nullptr), "1", "0"}) {
        std::filesystem::remove(settings_file_path());
        if (setting) write_setting("Appearance", "CenterDlg", setting);
        // An absent setting means centred, the same as 1.
        const bool centred = !setting || std::string(setting) != "0";
        for (int command : commands) {
            SCOPED_TRACE(std::to_string(command) + " CenterDlg " + (setting ? setting : "absent"));
            run_dialog(command, [&](QDialog& d) {
                const QRect screen = d.screen()->geometry();
                // The frame's geometry counts, title bar and borders included, since the window as
                // a whole is what gets centred.
                const QRect placed = d.frameGeometry();
                // On a screen of 1280 by 1024 a window of 400 by 300 belongs at (440, 362).
                const QPoint middle(screen.x() + (screen.width() - placed.width()) / 2,
                                    screen.y() + (screen.height() - placed.height()) / 2);
                // Checked in both directions: with the setting at 0 a dialog in the exact middle
                // is a failure.
                EXPECT_EQ(placed.topLeft() == middle, centred)
                    << placed.x() << "," << placed.y() << " screen " << screen.width() << "x" << screen.height();
                d.reject();
            });
        }
    }
}

}  // namespace

namespace {

// The Compile options' "..." chooses the include file; the variable table
// start comes back in hexadecimal as it was typed ("%#02lx": 0 is "00").
TEST_F(OptionsDialogs, CompileOptionsBrowseForTheIncludeAndShowTheStartInHex) {
    state.current_chip = find_device_by_name("PIC16F84");
    const std::string include = dir() + "/inc/my chip.inc";
    // Queued before the dialog opens, as the answer to its browse button.
    choose(include);
    run_dialog(CMD_COMPILE_OPTIONS, [&](QDialog& d) {
        auto* browse = d.findChild<QPushButton*>("include_browse");
        ASSERT_NE(browse, nullptr);
        EXPECT_EQ(browse->text(), "...");
        QTest::mouseClick(browse, Qt::LeftButton);
        EXPECT_EQ(d.findChild<QLineEdit*>("include")->text().toStdString(), include);
        auto* var_start = d.findChild<QLineEdit*>("var_start");
        var_start->clear();
        QTest::keyClicks(var_start, "0x20");
        d.accept();
    });
    EXPECT_EQ(read_setting("PIC16F84", "Include", "?"), include);
    EXPECT_EQ(read_setting("PIC16F84", "VarStart", "?"), "32");
    // The file holds decimal and the field shows hexadecimal: 255 appears as 0xff. Zero gets no
    // 0x, since the # flag adds none to it, and is then filled up to two digits, giving 00.
    for (const auto& setting : {std::pair<const char*, const char*>{"32", "0x20"}, {"0", "00"}, {"255", "0xff"}}) {
        write_setting("PIC16F84", "VarStart", setting.first);
        run_dialog(CMD_COMPILE_OPTIONS, [&](QDialog& d) {
            EXPECT_EQ(d.findChild<QLineEdit*>("var_start")->text().toStdString(), setting.second) << setting.first;
            d.reject();
        });
    }
    EXPECT_EQ(format_var_start(0x20), "0x20");
}

// Every dialog of the environment at the default font: its title fits the
// title bar as the style draws it, its size is fixed, and no label, button
// or field is cut. Each is saved for people to look at.
TEST_F(OptionsDialogs, EveryDialogIsWideEnoughForItsTitleAndNothingInItIsCut) {
    // An SX chip, because the Advanced options are reached below through a button that a PIC chip
    // leaves disabled.
    state.current_chip = find_device_by_name("SX28AC");
    frame->open_file(make_file("a.c", "int a;\n"));
    settle();
    // Takes an open dialog, checks its title, its fixed size and each label, button and field in
    // it, then saves a picture. It does not close the dialog; the caller does.
    auto check = [](QDialog& d, const std::string& shot) {
        SCOPED_TRACE(d.windowTitle().toStdString());
        EXPECT_TRUE(widgets::title_fits_frame(d)) << d.width();
        // Not resizable, as a dialog from resources: no window manager draws a
        // resize handle (an empty band) under it.
        EXPECT_EQ(d.minimumSize(), d.maximumSize());
        for (QWidget* child : d.findChildren<QWidget*>()) {
            // Asks whether the child would be visible with the dialog shown, so controls the
            // dialog hides on purpose are passed over.
            if (!child->isVisibleTo(&d)) continue;
            if (!qobject_cast<QLabel*>(child) && !qobject_cast<QAbstractButton*>(child) &&
                !qobject_cast<QLineEdit*>(child))
                continue;
            // A child may sit in a nested widget, so its corner is converted to the dialog's
            // coordinates before the comparison.
            const QRect inside(child->mapTo(&d, QPoint(0, 0)), child->size());
            EXPECT_TRUE(d.rect().contains(inside)) << child->objectName().toStdString();
            // A label or a check box shows its whole text; a push button at least its text.
            int needed = 0;
            // Wrapped labels, pictures and edit fields keep a need of 0 and are only checked for
            // lying inside the dialog. Push buttons come before the general button case, which
            // would match them too. Their '&' marks the shortcut key and is not drawn, so it is
            // left out of the measured text.
            if (auto* label = qobject_cast<QLabel*>(child); label && !label->wordWrap() && label->pixmap().isNull())
                needed = label->sizeHint().width();
            else if (auto* button = qobject_cast<QPushButton*>(child))
                needed = button->fontMetrics().horizontalAdvance(button->text().remove('&')) + 4;
            else if (qobject_cast<QAbstractButton*>(child))
                needed = child->sizeHint().width();
            EXPECT_GE(child->width(), needed)
                << child->metaObject()->className() << " " << child->objectName().toStdString() << " "
                << child->property("text").toString().toStdString();
        }
        save_screenshot(d, shot);
    };
    run_dialog(CMD_ABOUT, [&](QDialog& d) {
        check(d, "about_dialog");
        d.reject();
    });
    run_dialog(CMD_COMPILE_OPTIONS, [&](QDialog& compile) {
        check(compile, "compile_options_dialog");
        // Set before the click, as the click returns only when Advanced has been closed.
        QTimer::singleShot(0, [&] {
            auto* advanced = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(advanced, nullptr);
            check(*advanced, "advanced_options_dialog_title");
            advanced->reject();
        });
        compile.findChild<QPushButton*>("advanced")->click();
        compile.reject();
    });
    const std::pair<int, const char*> others[] = {
        {CMD_OPTIONS, "options_dialog"},       {CMD_BUILD_OPTIONS, "build_options_dialog"},
        {CMD_OPTIMIZATIONS, "optimizations"},  {CMD_DEFAULT_LIBRARIES, "default_libraries_dialog"},
        {CMD_TARGET, "target_dialog"},         {CMD_FIND, "find_dialog_title"},
        {CMD_REPLACE, "replace_dialog_title"}, {CMD_COLORS, "colors_dialog_title"},
    };
    for (const auto& [command, shot] : others) {
        // Copied because the lambda cannot capture the structured binding before C++20; check also
        // wants a std::string.
        const std::string name = shot;
        run_dialog(command, [&](QDialog& d) {
            check(d, name);
            d.reject();
        });
    }
}

}  // namespace

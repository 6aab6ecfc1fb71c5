// The Build options and Compile options dialogs: their values written when
// closed with OK and not at all after Cancel, and how the Compile options
// dialog reads its variable table start and its defines.
#include <QCheckBox>
#include <algorithm>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <thread>
#include <QTest>
#include <QTimer>

#include "compiler/devices/catalogue.h"
#include "compiler/ide/settings/settings_file.h"
#include "compiler/ide/windows/options_dialogs.h"
#include "frame_fixture.h"
#include "platform/file.h"

namespace {

TEST(CompileOptionsFields, VarStartIsHexadecimalAfterEitherPrefixElseDecimal) {
    const std::pair<const char*, int> cases[] = {
        {"0x20", 32},  {"0X20", 32},       {"32", 32},     {"0x1G", 1},    {"12ab", 12},        {"", 0},
        {"x20", 0},    {"0xFFFF", -1},     {"40000", -25536}, {"0x", 0}, {"0x7fff", 32767}, {" 5", 0},
        {"000000000000000000017", 0},  // only the field's first 14 characters are read
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parse_var_start(text), value) << text;
}

TEST(CompileOptionsFields, DefinesAreSplitAtBlanksAndCommas) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"A, B C", {"A", "B", "C"}},
        {"  ,, ", {}},
        {"DEBUG=1,LEVEL=2", {"DEBUG=1", "LEVEL=2"}},
        {"", {}},
    };
    for (const auto& [text, words] : cases) EXPECT_EQ(split_defines(text), words) << text;
}

class OptionsDialogs : public zek_test::FrameFixture {
protected:
    std::string settings_bytes() const { return zek_test::read_file(settings_file_path()); }
};

TEST_F(OptionsDialogs, KeysAreWrittenAfterOkAndNoneAfterCancel) {
    state.current_chip = find_device_by_name("PIC16F84");
    struct Case {
        const char* name;
        int command;
        std::function<void(QDialog&)> edit;
        std::vector<std::tuple<const char*, const char*, const char*>> keys;  // written on OK
    };
    const Case cases[] = {
        {"build options", CMD_BUILD_OPTIONS,
         [](QDialog& d) {
             d.findChild<QCheckBox*>("assemble")->click();
             d.findChild<QCheckBox*>("program")->click();
         },
         {{"Build options", "Compile", "1"}, {"Build options", "Assemble", "0"}, {"Build options", "Program", "1"}}},
        {"options", CMD_OPTIONS,
         [](QDialog& d) { d.findChild<QPushButton*>("default")->click(); },
         {{"PIC16F84", "Assembler", "mpasmwin.exe /aINHX8M /p16F84 /rHEX /w2 /q"},
          {"Tools", "Programmer", DEFAULT_PROGRAMMER},
          {"Tools", "Simulator", DEFAULT_SIMULATOR},
          {"SXTools", "Internal", "0"},
          {"SXTools", "InternalDLL", DEFAULT_PLUGIN}}},
        {"compile options", CMD_COMPILE_OPTIONS,
         [](QDialog& d) {
             auto* var_start = d.findChild<QLineEdit*>("var_start");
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
    };
    for (const Case& c : cases)
        for (const bool ok : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (ok ? " OK" : " Cancel"));
            write_setting("Zek", "Marker", "1");  // the file exists before
            const std::string before = settings_bytes();
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                ASSERT_NE(dialog, nullptr);
                c.edit(*dialog);
                std::string shot = std::string(c.name) + "_dialog";
                std::replace(shot.begin(), shot.end(), ' ', '_');
                if (ok) save_screenshot(*dialog, shot);
                if (ok) dialog->accept();
                else dialog->reject();
            });
            frame->command(c.command);
            if (!ok) {
                EXPECT_EQ(settings_bytes(), before);
                continue;
            }
            for (const auto& [section, key, value] : c.keys)
                EXPECT_EQ(read_setting(section, key, "?"), value) << section << " " << key;
        }
}

// The plug-in library of the Options dialog: one from elsewhere than the
// program folder is refused as "Wrong library", the program folder's is
// taken, and Setup starts it and reaches its own settings dialog.
TEST_F(OptionsDialogs, ThePlugInLibraryIsCheckedAndItsSetupReached) {
    state.current_chip = find_device_by_name("SX28AC");
    const std::string program_folder = dir() + "/bin";
    const std::string fake = std::string(FAKE_SXPRG_DIR) + "/libfake_sxprg_full.so";
    std::filesystem::copy_file(fake, program_folder + "/fake.so");
    std::filesystem::create_directories(dir() + "/elsewhere");
    std::filesystem::copy_file(fake, dir() + "/elsewhere/fake.so");
    const std::string dump = dir() + "/dump";
    ::setenv("FAKE_SXPRG_DUMP", dump.c_str(), 1);
    write_setting("SXTools", "Internal", "1");
    choose(dir() + "/elsewhere/fake.so");
    choose(program_folder + "/fake.so");
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* plugin = dialog->findChild<QLineEdit*>("plugin");
        EXPECT_TRUE(plugin->isEnabled());
        EXPECT_FALSE(dialog->findChild<QLineEdit*>("assembler")->isEnabled());
        dialog->findChild<QPushButton*>("plugin_browse")->click();
        EXPECT_TRUE(plugin->text().isEmpty());
        dialog->findChild<QPushButton*>("plugin_browse")->click();
        EXPECT_EQ(plugin->text().toStdString(), program_folder + "/fake.so");
        dialog->findChild<QPushButton*>("setup")->click();
        save_screenshot(*dialog, "options_dialog_sx");
        dialog->reject();
    });
    frame->command(CMD_OPTIONS);
    ::unsetenv("FAKE_SXPRG_DUMP");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Wrong library");
    EXPECT_EQ(asked[0].caption, "Error");
    EXPECT_EQ(zek_test::read_file(dump + ".init"), "zekw.ini");
    EXPECT_TRUE(platform::file_exists(dump + ".setup"));
}

// Setup's failures, each in its box.
TEST_F(OptionsDialogs, SetupSaysWhyItCannotStartThePlugIn) {
    const std::string program_folder = dir() + "/bin";
    for (const char* variant : {"full", "no_init"})
        std::filesystem::copy_file(std::string(FAKE_SXPRG_DIR) + "/libfake_sxprg_" + variant + ".so",
                                   program_folder + "/" + variant + ".so");
    const std::pair<std::string, std::string> cases[] = {
        {"missing.so", "Can't load library 'missing.so'"},
        {dir() + "/full.so", "Can't load library '" + dir() + "/full.so'"},  // not the program folder
        {"no_init.so", "Can't find the 'Init' procedure\rin the library 'no_init.so'"},
    };
    for (const auto& [setting, message] : cases) {
        asked.clear();
        EXPECT_FALSE(run_plugin_setup(setting, program_folder));
        ASSERT_EQ(asked.size(), 1u) << setting;
        EXPECT_EQ(asked[0].text, message);
        EXPECT_EQ(asked[0].caption, "Programmer error");
    }
    ::setenv("FAKE_SXPRG_INIT", "0", 1);
    asked.clear();
    EXPECT_FALSE(run_plugin_setup("full.so", program_folder));
    ::unsetenv("FAKE_SXPRG_INIT");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "Can't initialize the library 'full.so'");
}

// F1 in an option dialog opens our help page at the focused control's topic.
TEST_F(OptionsDialogs, F1OpensTheHelpPageAtTheControlsTopic) {
    state.current_chip = find_device_by_name("PIC16F84");
    const std::string record = dir() + "/opened.txt";
    const std::string opener = make_file("path/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir() + "/path:" + old_path).c_str(), 1);
    write_setting("Zek", "Directory", dir() + "/help dir");
    const std::tuple<int, const char*, int> cases[] = {
        {CMD_COMPILE_OPTIONS, "include", 103},
        {CMD_COMPILE_OPTIONS, "var_start", 105},
        {CMD_OPTIONS, "simulator", 117},
    };
    for (const auto& [command, control, topic] : cases) {
        SCOPED_TRACE(control);
        std::filesystem::remove(record);
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            QWidget* target = dialog->findChild<QWidget*>(control);
            target->setFocus();
            QTest::keyClick(target, Qt::Key_F1);
            dialog->reject();
        });
        frame->command(command);
        for (int i = 0; i < 100 && !std::filesystem::exists(record); ++i) {
            settle();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(zek_test::read_file(record),
                  "file://" + dir() + "/help%20dir/zek.htm#topic" + std::to_string(topic) + "\n");
    }
    ::setenv("PATH", old_path.c_str(), 1);
    EXPECT_TRUE(asked.empty());
}

}  // namespace

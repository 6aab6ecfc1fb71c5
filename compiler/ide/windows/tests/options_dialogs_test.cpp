// The Build options and Compile options dialogs: their values written when
// closed with OK and not at all after Cancel, and how the Compile options
// dialog reads its variable table start and its defines.
#include <QCheckBox>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "compiler/devices/catalogue.h"
#include "compiler/ide/settings/settings_file.h"
#include "compiler/ide/windows/options_dialogs.h"
#include "frame_fixture.h"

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
                if (ok) save_screenshot(*dialog, std::string(c.name) == "build options" ? "build_options_dialog"
                                                                                          : "compile_options_dialog");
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

}  // namespace

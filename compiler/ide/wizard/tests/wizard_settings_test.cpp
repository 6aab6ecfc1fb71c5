// The wizard's settings in zekw.ini: defaults, the values brought into
// range, and what a save leaves in the section.
#include <gtest/gtest.h>

#include <string>

#include "compiler/ide/wizard/wizard_settings.h"
#include "platform/profile.h"
#include "test_support.h"

namespace {

class WizardSettingsTest : public zek_test::ReporterFixture {
protected:
    // A file inside the fixture's folder, so the tests leave the user's own settings alone.
    std::string ini() const { return dir() + "/zekw.ini"; }
    // The assertion leaves only this helper, not the test that calls it; a failed write is
    // reported, but the test runs on.
    void put(const std::string& key, const std::string& value) {
        ASSERT_TRUE(platform::write_profile_string("Zokra", key, value, ini()));
    }
    // The default text tells a key that is missing from one that is present but empty; several
    // tests below depend on that difference.
    std::string get(const std::string& key) const {
        return platform::get_profile_string("Zokra", key, "<absent>", ini());
    }
};

TEST_F(WizardSettingsTest, NoSectionGivesThePagesDefaults) {
    const CWizardSettings s = load_wizard_settings(ini());
    EXPECT_TRUE(s.choices.use_interrupt);
    EXPECT_FALSE(s.choices.use_task);
    EXPECT_FALSE(s.choices.pull_up);
    // 199 is 11000111 and 160 is 10100000, the same bits as in the default summary.
    EXPECT_EQ(wizard_option_image(s), 199);
    EXPECT_EQ(wizard_intcon_image(s), 160);
    EXPECT_EQ(s.handlers.eeie, "eeieHandler");
    EXPECT_EQ(s.handlers.t0ie, "tmrHandler");
    EXPECT_EQ(s.handlers.inte, "inteHandler");
    EXPECT_EQ(s.handlers.rbie, "rbieHandler");
    EXPECT_EQ(s.timers.clock, 4000u);
    // 10000 tenths of a millisecond, which is 1 second.
    for (std::uint32_t period : s.timers.periods) EXPECT_EQ(period, 10000u);
    EXPECT_TRUE(s.tasks.task_list().empty());
}

// Values the pages could never store, as a hand-edited file may hold them.
TEST_F(WizardSettingsTest, OutOfRangeValuesAreBroughtIntoRange) {
    struct Case {
        const char* key;
        const char* value;
        // A plain function pointer is enough, as the readers below capture nothing.
        std::uint32_t (*read)(const CWizardSettings&);
        std::uint32_t expected;
    };
    auto ps = [](const CWizardSettings& s) -> std::uint32_t { return s.prescaler.ps; };
    auto port_a = [](const CWizardSettings& s) -> std::uint32_t { return s.ports.port_a; };
    auto port_b = [](const CWizardSettings& s) -> std::uint32_t { return s.ports.port_b; };
    auto clock = [](const CWizardSettings& s) -> std::uint32_t { return s.timers.clock; };
    auto period = [](const CWizardSettings& s) -> std::uint32_t { return s.timers.periods[1]; };
    // Each key has its own rule. PS is limited to 0..7, so 9 gives 7 and -3 gives 0. The ports
    // keep only their low bits, so -1 gives 31 for port A. A clock that is 0, negative or beyond
    // 32 bits falls back to 4000. A period beyond 32 bits falls back to 10000, but a period of 0
    // is kept.
    const Case cases[] = {
        {"PS", "9", ps, 7},
        {"PS", "-3", ps, 0},
        {"PS", "5", ps, 5},
        {"PortA", "255", port_a, 31},
        {"PortA", "-1", port_a, 31},
        {"PortB", "511", port_b, 255},
        {"PortB", "129", port_b, 129},
        {"Clock", "0", clock, 4000},
        {"Clock", "4294967296", clock, 4000},
        {"Clock", "-20", clock, 4000},
        {"Clock", "4294967295", clock, 4294967295u},
        {"Clock", "20000", clock, 20000},
        {"TMR01p", "99999999999", period, 10000},
        {"TMR01p", "0", period, 0},
        {"TMR01p", "1500", period, 1500},
    };
    for (const Case& c : cases) {
        // Empties the section first, so that only this row's key is present and the values of
        // earlier rows cannot interfere.
        ASSERT_TRUE(platform::delete_profile_section("Zokra", ini()));
        put(c.key, c.value);
        EXPECT_EQ(c.read(load_wizard_settings(ini())), c.expected) << c.key << "=" << c.value;
    }
}

TEST_F(WizardSettingsTest, NamesAreCutToTheirField) {
    put("TMR00", std::string(100, 'n'));
    // One character over the limit, the smallest length that has to be cut.
    put("T0IE_Handler", std::string(64, 'h'));
    put("TSK03", std::string(70, 't'));
    const CWizardSettings s = load_wizard_settings(ini());
    EXPECT_EQ(s.timers.names[0], std::string(63, 'n'));
    EXPECT_EQ(s.handlers.t0ie, std::string(63, 'h'));
    // The number in the key is the index, so TSK03 lands in names[3] even though the keys before
    // it are missing.
    EXPECT_EQ(s.tasks.names[3], std::string(63, 't'));
}

TEST_F(WizardSettingsTest, SaveWritesTheWholeSectionAndLoadsBack) {
    CWizardSettings s;
    s.choices.use_task = true;
    s.interrupts.gie = false;
    s.interrupts.save_context = true;
    s.handlers.inte = "edge";
    s.prescaler = {true, 3};
    s.timers.names = {"a", "", "c"};
    // In tenths of a millisecond: 1.5 seconds, 2 milliseconds and 60 seconds. They are saved as
    // these plain numbers, so unlike on the Timers page nothing is rounded.
    s.timers.periods = {15000, 20, 600000};
    s.timers.clock = 20000;
    s.ports = {0x15, 0xA5};
    s.tasks.set_task_list({"t0", "t1"});
    ASSERT_TRUE(save_wizard_settings(s, ini()));

    EXPECT_EQ(get("UseInterrupt"), "1");
    EXPECT_EQ(get("UseTask"), "1");
    EXPECT_EQ(get("GIE"), "0");
    EXPECT_EQ(get("SaveContext"), "1");
    EXPECT_EQ(get("PS"), "3");
    // Ports are written in decimal: 0xA5 is 165.
    EXPECT_EQ(get("PortB"), "165");
    // An empty name is still written, as a key with no text; the helper would return <absent> if
    // the key were missing.
    EXPECT_EQ(get("TMR01"), "");
    EXPECT_EQ(get("TMR02p"), "600000");
    EXPECT_EQ(get("Clock"), "20000");
    EXPECT_EQ(get("TSK01"), "t1");
    // The slots after the last task are written too, all the way to TSK07.
    EXPECT_EQ(get("TSK07"), "");

    const CWizardSettings back = load_wizard_settings(ini());
    EXPECT_TRUE(back.choices.use_task);
    EXPECT_FALSE(back.interrupts.gie);
    EXPECT_EQ(back.handlers.inte, "edge");
    EXPECT_TRUE(back.prescaler.psa);
    EXPECT_EQ(back.prescaler.ps, 3);
    EXPECT_EQ(back.timers.names, s.timers.names);
    EXPECT_EQ(back.timers.periods, s.timers.periods);
    EXPECT_EQ(back.timers.clock, 20000u);
    EXPECT_EQ(back.ports.port_a, 0x15);
    EXPECT_EQ(back.ports.port_b, 0xA5);
    EXPECT_EQ(back.tasks.task_list(), (std::vector<std::string>{"t0", "t1"}));
}

TEST_F(WizardSettingsTest, OnlyEightTasksAreSavedAndRemovedOnesStayAway) {
    CWizardSettings s;
    std::vector<std::string> ten;
    // Two more than the section has room for: in memory all ten are kept, but only TSK00 to TSK07
    // are written, so eight come back.
    for (int i = 0; i < 10; ++i) ten.push_back("task" + std::to_string(i));
    s.tasks.set_task_list(ten);
    EXPECT_EQ(s.tasks.task_list().size(), 10u);
    ASSERT_TRUE(save_wizard_settings(s, ini()));
    EXPECT_EQ(get("TSK07"), "task7");
    EXPECT_EQ(get("TSK08"), "<absent>");
    EXPECT_EQ(load_wizard_settings(ini()).tasks.task_list().size(), 8u);

    // Three tasks, the first removed: TSK00 and TSK01 hold the rest, the
    // others are empty so that nothing comes back at the next start.
    s.tasks.set_task_list({"b", "c"});
    ASSERT_TRUE(save_wizard_settings(s, ini()));
    EXPECT_EQ(get("TSK00"), "b");
    EXPECT_EQ(get("TSK01"), "c");
    // These keys still held task2, task5 and task7 from the first save; writing only the two new
    // names would bring the old ones back at the next load.
    for (const char* key : {"TSK02", "TSK05", "TSK07"}) EXPECT_EQ(get(key), "") << key;
    EXPECT_EQ(load_wizard_settings(ini()).tasks.task_list(), (std::vector<std::string>{"b", "c"}));
}

TEST_F(WizardSettingsTest, AFileThatCannotBeWrittenIsReported) {
    CWizardSettings s;
    // A plain file stands where the path needs a folder, so the ini file cannot be created there.
    zek_test::write_file(dir() + "/plain", "a file, not a folder");
    EXPECT_FALSE(save_wizard_settings(s, dir() + "/plain/zekw.ini"));
}

TEST_F(WizardSettingsTest, TheProgramsSettingsAreReadAtStartAndWrittenAtTheEnd) {
    put("UseTask", "1");
    put("TSK00", "blink");
    {
        // Creating the scope loads the file into the shared settings and leaving the block saves
        // them, so the changes made inside reach the file only at the closing brace.
        CWizardSettingsScope scope(ini());
        EXPECT_TRUE(wizard_settings().choices.use_task);
        EXPECT_EQ(wizard_settings().tasks.task_list(), std::vector<std::string>{"blink"});
        wizard_settings().choices.pull_up = true;
        wizard_settings().choices.output_file = dir() + "/kept.c";
    }
    EXPECT_EQ(get("PullUp"), "1");
    EXPECT_EQ(get("Clock"), "4000");  // the whole section after the first run
    // The shared settings outlive the scope, and the output file name is still there after the
    // save.
    EXPECT_EQ(wizard_settings().choices.output_file, dir() + "/kept.c");
    EXPECT_TRUE(messages().empty());

    zek_test::write_file(dir() + "/plain", "a file, not a folder");
    { CWizardSettingsScope unwritable(dir() + "/plain/zekw.ini"); }
    // The save runs as the scope ends, where no result can be returned, so the failure comes as a
    // message. There is exactly one, so loading from the same bad path reports nothing.
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0], "Can not save the code wizard's settings into '" + dir() + "/plain/zekw.ini'");
}

}  // namespace

// The wizard's pages as a model: their order, the Timers page's checks, the
// task list, the prescaler radios and the summary.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "compiler/ide/wizard/timer_math.h"
#include "compiler/ide/wizard/wizard_pages.h"
#include "platform/file.h"
#include "test_support.h"

namespace {

using Page = WizardPage;

// Presses the scripted buttons in turn (Next once the script is used up) and
// records the pages shown; a page's action may change the settings first,
// as the page's controls would.
class ScriptedPages : public CWizardPageRunner {
public:
    // One button is used up per page shown, whichever page that is, so a script has to follow the
    // expected path page by page.
    std::vector<int> buttons;
    // An action runs on every visit to its page, not just the first; a test that wants a change on
    // one visit has to count visits itself.
    std::map<Page, std::function<void(CWizardSettings&)>> on_page;
    std::vector<Page> shown;

    // The action runs before the button is returned, so the model picks the following page from
    // the settings the action has already changed.
    int show_page(Page page, CWizardSettings& settings) override {
        shown.push_back(page);
        if (auto it = on_page.find(page); it != on_page.end()) it->second(settings);
        // The page is recorded before this check, so the 41st page is the one answered with
        // Cancel, whatever the script still holds.
        if (shown.size() > 40) return WIZARD_CANCEL;  // a loop would never end otherwise
        // Finish is pressed only once the script is used up; a button left over is pressed on the
        // Finish page like on any other.
        if (page == Page::Finish && next >= buttons.size()) return WIZARD_FINISH;
        return next < buttons.size() ? buttons[next++] : WIZARD_NEXT;
    }

private:
    // Index of the first unused button. It runs on over the whole life of the object, so each run
    // needs its own ScriptedPages.
    std::size_t next = 0;
};

class WizardPagesTest : public zek_test::ReporterFixture {};

// The script is empty, so each page gets Next until Finish. Tasks is missing from the list because
// use_task is off by default.
TEST_F(WizardPagesTest, DefaultsLeadThroughEveryInterruptPage) {
    CWizardSettings s;
    ScriptedPages pages;
    EXPECT_EQ(run_code_wizard(s, pages), WIZARD_FINISH);
    EXPECT_EQ(pages.shown, (std::vector<Page>{Page::Start, Page::Interrupts, Page::Handlers, Page::Prescaler,
                                              Page::Timers, Page::Ports, Page::Finish}));
    EXPECT_STREQ(wizard_page_info(Page::Start).title, "Start Code Generator");
    EXPECT_EQ(wizard_page_info(Page::Timers).dialog, 4867);
}

// Back from Port configuration, by the settings that decide the pages.
TEST_F(WizardPagesTest, BackFromPortsGoesToTheNearestShownPage) {
    // The set function turns default settings into the row's case, and the expected page is where
    // Back from Ports has to land.
    struct Case {
        const char* what;
        std::function<void(CWizardSettings&)> set;
        Page expected;
    };
    // Each row removes more of the pages before Ports: psa drops Timers, t0ie off drops Prescaler
    // as well, no source at all drops Handlers, and use_interrupt off drops Interrupts too. What
    // is left nearest to Ports is Tasks if it is switched on, otherwise Start.
    const Case cases[] = {
        {"defaults", [](CWizardSettings&) {}, Page::Timers},
        {"watchdog prescaler", [](CWizardSettings& s) { s.prescaler.psa = true; }, Page::Prescaler},
        {"only other sources",
         [](CWizardSettings& s) {
             // Without t0ie neither Timers nor Prescaler is shown, but inte still needs a handler
             // name, so Handlers stays.
             s.interrupts.t0ie = false;
             s.interrupts.inte = true;
         },
         Page::Handlers},
        {"no source", [](CWizardSettings& s) { s.interrupts.t0ie = false; }, Page::Interrupts},
        {"no interrupts, tasks",
         [](CWizardSettings& s) {
             s.choices.use_interrupt = false;
             s.choices.use_task = true;
         },
         Page::Tasks},
        {"no interrupts", [](CWizardSettings& s) { s.choices.use_interrupt = false; }, Page::Start},
    };
    for (const Case& c : cases) {
        // Fresh settings for each row, or the changes of one row would carry over into the next.
        CWizardSettings s;
        c.set(s);
        EXPECT_EQ(previous_wizard_page(Page::Ports, s), c.expected) << c.what;
    }
}

TEST_F(WizardPagesTest, AChoiceDecidesAtOnceWhichPagesFollow) {
    CWizardSettings s;
    ScriptedPages pages;
    // Unchecking interrupts on Start skips the four interrupt pages; Back
    // from Ports then lands on Start, where tasks are switched on.
    pages.buttons = {WIZARD_NEXT, WIZARD_BACK, WIZARD_NEXT, WIZARD_NEXT, WIZARD_NEXT};
    // Start is visited twice, and its action runs both times. Interrupts are switched off on both
    // visits, tasks only on the second, which is why Tasks shows up only on the second way
    // forward.
    int starts = 0;
    pages.on_page[Page::Start] = [&](CWizardSettings& st) {
        st.choices.use_interrupt = false;
        if (++starts == 2) st.choices.use_task = true;
    };
    // The watchdog prescaler removes Timers behind the Prescaler page.
    EXPECT_EQ(run_code_wizard(s, pages), WIZARD_FINISH);
    // The script in steps: Next on Start, Back on Ports, Next on Start, Next on Tasks, Next on
    // Ports. That uses up all five buttons, so the Finish page gets WIZARD_FINISH.
    EXPECT_EQ(pages.shown,
              (std::vector<Page>{Page::Start, Page::Ports, Page::Start, Page::Tasks, Page::Ports, Page::Finish}));

    CWizardSettings w;
    ScriptedPages watchdog;
    // The change is made while Prescaler is on show, so the page after it must be worked out when
    // Next is pressed; a list of pages fixed at the start would still contain Timers.
    watchdog.on_page[Page::Prescaler] = [](CWizardSettings& st) { st.prescaler.psa = true; };
    run_code_wizard(w, watchdog);
    EXPECT_EQ(watchdog.shown, (std::vector<Page>{Page::Start, Page::Interrupts, Page::Handlers, Page::Prescaler,
                                                 Page::Ports, Page::Finish}));
}

TEST_F(WizardPagesTest, CancelEndsAtOnceAndKeepsWhatThePageStored) {
    CWizardSettings s;
    // A path that could be written, so a missing file afterwards shows that Cancel wrote nothing,
    // not that the path was bad.
    s.choices.output_file = dir() + "/never.c";
    ScriptedPages pages;
    pages.buttons = {WIZARD_NEXT, WIZARD_CANCEL};
    // Stands for what the page stores as it closes. Cancel ends the run but does not undo it, so
    // rbie is still set below.
    pages.on_page[Page::Interrupts] = [](CWizardSettings& st) { st.interrupts.rbie = true; };
    EXPECT_EQ(run_code_wizard(s, pages), WIZARD_CANCEL);
    EXPECT_EQ(pages.shown, (std::vector<Page>{Page::Start, Page::Interrupts}));
    EXPECT_TRUE(s.interrupts.rbie);
    EXPECT_FALSE(platform::file_exists(s.choices.output_file));
}

TEST_F(WizardPagesTest, FinishReportsAFileThatCannotBeCreated) {
    CWizardSettings s;
    // The parent folder does not exist and is not created on the way, so opening the file fails.
    s.choices.output_file = dir() + "/missing folder/out.c";
    EXPECT_FALSE(wizard_finish(s));
    EXPECT_EQ(messages(), (std::vector<std::string>{"Can not open output file"}));
    s.choices.output_file = dir();  // a folder
    EXPECT_FALSE(wizard_finish(s));
    s.choices.output_file = dir() + "/out.c";
    EXPECT_TRUE(wizard_finish(s));
    EXPECT_TRUE(platform::file_exists(s.choices.output_file));
    // One message for each of the two refusals; the successful call adds none.
    EXPECT_EQ(messages().size(), 2u);
}

TEST_F(WizardPagesTest, DefaultSummary) {
    // The register lines are bit patterns with the highest bit first: 11000111 is 199. The lower
    // three INTCON bits and the upper three of port A are printed as x, whatever the settings.
    // Timers says none because the timers have no names by default.
    const std::string expected =
        "Output file type:  C (Zek dialect)\r\n"
        "OPTION register: 11000111\r\n"
        "INTCON register: 10100xxx\r\n"
        "Port A:           xxx00000\r\n"
        "Port B:           00000000\r\n"
        "Interrupt handlers:\r\n"
        "                 tmrHandler\r\n"
        "Timers:           \r\n"
        "                 none\r\n";
    EXPECT_EQ(wizard_summary(CWizardSettings()), expected);
}

TEST_F(WizardPagesTest, SummaryOfTasksTimersAndNoInterrupts) {
    CWizardSettings s;
    s.choices.use_task = true;
    // Clears the highest OPTION bit: 11000111 becomes 01000111.
    s.choices.pull_up = true;
    // The same name twice on purpose: the summary lists both entries and does not merge them.
    s.tasks.set_task_list({"scan", "scan"});
    // Moving from t0ie to inte turns the INTCON pattern 10100 into 10010. It also removes the
    // whole Timers section, so the expected text ends after the handlers.
    s.interrupts.t0ie = false;
    s.interrupts.inte = true;
    // A source that is switched on but has an empty handler name is not listed, which leaves none
    // under the heading.
    s.handlers.inte = "";
    s.ports = {0x10, 0x81};
    const std::string tasks_part =
        "Tasks:           \r\n"
        "                 scan\r\n"
        "                 scan\r\n";
    EXPECT_EQ(wizard_summary(s),
              "Output file type:  C (Zek dialect)\r\n"
              "OPTION register: 01000111\r\n"
              "INTCON register: 10010xxx\r\n"
              "Port A:           xxx10000\r\n"
              "Port B:           10000001\r\n" +
                  tasks_part +
                  "Interrupt handlers:\r\n"
                  "                 none\r\n");

    // Switching t0ie on again brings the Timers section back. Of the three timers only the named
    // one is listed, and its period of 1500 is printed as 150msec, since periods are kept in
    // tenths of a millisecond.
    s.interrupts.t0ie = true;
    s.timers.names = {"", "slow", ""};
    s.timers.periods = {10000, 1500, 10000};
    EXPECT_NE(wizard_summary(s).find("Timers:           \r\n                 slow (150msec)\r\n"), std::string::npos);

    // Switching interrupts off hides the handlers section but leaves the INTCON line alone: it
    // still shows the bits of t0ie and inte, both set by now. An empty task list puts none on the
    // heading's own line, unlike the other sections.
    s.choices.use_interrupt = false;
    s.tasks.set_task_list({});
    const std::string summary = wizard_summary(s);
    EXPECT_NE(summary.find("Tasks:           none\r\n"), std::string::npos);
    EXPECT_EQ(summary.find("Interrupt handlers"), std::string::npos);
    EXPECT_NE(summary.find("INTCON register: 10110xxx"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Timers page

TEST_F(WizardPagesTest, TimersPageShowsPeriodsInTheirUnit) {
    CWizardSettings s;
    // Periods are in tenths of a millisecond. From 10000 up they are shown in whole seconds, so
    // 15000 (1.5 seconds) shows as 1; below that in milliseconds, so 9990 shows as 999 and 1500 as
    // 150.
    s.timers.periods = {15000, 9990, 1500};
    const CTimersPageFields f = timers_page_fields(s);
    EXPECT_EQ(f.clock, "4000");
    EXPECT_EQ(f.periods, (std::array<std::string, 3>{"1", "999", "150"}));
    EXPECT_EQ(f.seconds, (std::array<bool, 3>{true, false, false}));
}

TEST_F(WizardPagesTest, TimersPageFieldsAreReadAsDigitsUpToADot) {
    struct Case {
        const char* field;
        std::optional<std::uint32_t> value;
    };
    // Reading stops at the first dot and what follows is not checked, so 12.x! gives 12. An empty
    // field is 0 and not an error. A letter, a space or a sign before the dot gives no value, and
    // neither does a number above 4294967295.
    const Case cases[] = {
        {"4000", 4000u},
        {"4000.5", 4000u},
        {"", 0u},
        {"12.x!", 12u},
        {"4k", std::nullopt},
        {" 40", std::nullopt},
        {"-1", std::nullopt},
        {"4294967295", 4294967295u},
        {"4294967296", std::nullopt},
        {"99999999999999999999999", std::nullopt},
    };
    // The quotes make an empty field or a leading space visible in a failure message.
    for (const Case& c : cases) EXPECT_EQ(read_wizard_number(c.field), c.value) << '"' << c.field << '"';
}

TEST_F(WizardPagesTest, TimersPageRefusals) {
    // The limits depend on the clock and the prescaler rate; 4000 and 7 are the defaults, which
    // the rows below keep unless they change the clock.
    const std::string invalid = invalid_timer_text(4000, 7);
    EXPECT_EQ(invalid, "With the current clock and prescaler rates a timer timeout\ncan be between 65msec and 4261sec");
    struct Case {
        const char* what;
        std::string clock;
        std::string period;  // of the second timer
        bool seconds;
        int button;
        bool accepted;
        std::string message;
    };
    // A clock or period that cannot be read is refused with whichever button is pressed, Cancel
    // included. The limits are checked on Next but not on Back, so an empty period, read as 0,
    // passes with Back. 429497 seconds is refused as unreadable because 429497 * 10000 tenths of a
    // millisecond no longer fits 32 bits. 4261 seconds is the last period accepted, 4262 the first
    // refused.
    const Case cases[] = {
        {"fine", "4000.5", "200", false, WIZARD_NEXT, true, ""},
        {"a unit letter in the clock, Next", "4k", "1", true, WIZARD_NEXT, false, "Incorrect clock rate"},
        {"a unit letter in the clock, Cancel", "4k", "1", true, WIZARD_CANCEL, false, "Incorrect clock rate"},
        {"clock 0", "0", "1", true, WIZARD_BACK, false, "Incorrect clock rate"},
        {"empty clock", "", "1", true, WIZARD_NEXT, false, "Incorrect clock rate"},
        {"clock beyond 32 bits", "4294967296", "1", true, WIZARD_NEXT, false, "Incorrect clock rate"},
        {"bad period, Back", "4000", "1s", true, WIZARD_BACK, false, "Incorrect period"},
        {"period beyond 32 bits in seconds", "4000", "429497", true, WIZARD_CANCEL, false, "Incorrect period"},
        {"empty period, Next", "4000", "", false, WIZARD_NEXT, false, invalid},
        {"empty period, Back", "4000", "", false, WIZARD_BACK, true, ""},
        {"too long, Next", "4000", "4262", true, WIZARD_NEXT, false, invalid},
        {"longest", "4000", "4261", true, WIZARD_NEXT, true, ""},
    };
    for (const Case& c : cases) {
        CWizardSettings s;
        // Starts from the default fields, so the first and third timers keep a valid period of 1
        // second and only the clock or the second timer can cause a refusal.
        CTimersPageFields f = timers_page_fields(s);
        f.clock = c.clock;
        f.periods[1] = c.period;
        f.seconds[1] = c.seconds;
        f.handlers = {"h1", "h2", "h3"};
        // Messages add up over the rows, so each row compares with the count before its own call.
        const std::size_t before = messages().size();
        EXPECT_EQ(store_timers_page(f, c.button, s), c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(messages().size(), before) << c.what;
        } else {
            // Stops the test if no message came, since the next line would otherwise compare an
            // older one or read from an empty list.
            ASSERT_EQ(messages().size(), before + 1) << c.what;
            EXPECT_EQ(messages().back(), c.message) << c.what;
        }
    }
}

TEST_F(WizardPagesTest, TimersPageStopsAtTheFirstRefusalKeepingWhatItRead) {
    CWizardSettings s;
    CTimersPageFields f = timers_page_fields(s);
    f.clock = "8000";
    f.handlers = {"one", "two", "three"};
    // The fields are taken in order: the clock, then for each timer its name and then its period.
    // The x is refused after the name two has been stored, and the third timer is never reached.
    f.periods = {"1", "x", "1"};
    EXPECT_FALSE(store_timers_page(f, WIZARD_NEXT, s));
    EXPECT_EQ(s.timers.clock, 8000u);
    EXPECT_EQ(s.timers.names[0], "one");
    EXPECT_EQ(s.timers.names[1], "two");
    EXPECT_EQ(s.timers.names[2], "");
}

TEST_F(WizardPagesTest, MillisecondsComeBackAsSeconds) {
    CWizardSettings s;
    CTimersPageFields f = timers_page_fields(s);
    f.periods[0] = "1500";
    f.seconds[0] = false;
    ASSERT_TRUE(store_timers_page(f, WIZARD_NEXT, s));
    // 1500 milliseconds are stored exactly, as 15000. The page then shows them as 1 second, and
    // storing that unchanged gives 10000: just opening and closing the page again loses the half
    // second.
    EXPECT_EQ(s.timers.periods[0], 15000u);
    const CTimersPageFields again = timers_page_fields(s);
    EXPECT_EQ(again.periods[0], "1");
    EXPECT_TRUE(again.seconds[0]);
    ASSERT_TRUE(store_timers_page(again, WIZARD_NEXT, s));
    EXPECT_EQ(s.timers.periods[0], 10000u);
}

// ---------------------------------------------------------------------------
// Tasks page, task picker, prescaler, ports

TEST_F(WizardPagesTest, TaskListEditing) {
    CTaskNames names;
    names.set_task_list({"a", "b", "c"});
    // The editor is given the names at the start and hands its list back through store.
    CTaskListEditor editor(names);
    EXPECT_EQ(editor.selected(), 0);
    editor.remove();  // the first: the new first entry is selected
    EXPECT_EQ(editor.entries(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(editor.selected(), 0);
    editor.move_up();  // nothing for the first
    EXPECT_EQ(editor.entries(), (std::vector<std::string>{"b", "c"}));
    // The selection moves along with the entry: b goes from 0 to 1 and stays selected.
    editor.move_down();
    EXPECT_EQ(editor.entries(), (std::vector<std::string>{"c", "b"}));
    EXPECT_EQ(editor.selected(), 1);
    editor.move_down();  // nothing for the last
    EXPECT_EQ(editor.selected(), 1);
    // The name offered for a new task is that of the selected entry.
    EXPECT_EQ(editor.add_preset(), "b");
    // A new entry goes to the end, is cut to 63 characters and becomes the selected one.
    editor.add(std::string(80, 'x'));
    EXPECT_EQ(editor.entries().back(), std::string(63, 'x'));
    EXPECT_EQ(editor.selected(), 2);
    // Removing the last entry selects the one before it, so the selection never points past the
    // end.
    editor.remove();
    EXPECT_EQ(editor.selected(), 1);
    editor.store(names);
    EXPECT_EQ(names.task_list(), (std::vector<std::string>{"c", "b"}));

    // With nothing selected, removing and moving do nothing and the offered name is empty.
    editor.select(-1);
    editor.remove();
    editor.move_down();
    EXPECT_EQ(editor.entries().size(), 2u);
    EXPECT_EQ(editor.add_preset(), "");
}

TEST_F(WizardPagesTest, TaskListHoldsAtMost64Names) {
    CTaskNames names;
    CTaskListEditor editor(names);
    // All 64 additions have to succeed; only the next one is refused, and the list keeps its 64
    // names.
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(editor.add("t" + std::to_string(i)));
    EXPECT_FALSE(editor.add("one too many"));
    editor.store(names);
    EXPECT_EQ(names.task_list().size(), 64u);
}

TEST_F(WizardPagesTest, TaskPickerSortsAndSelectsTheEqualName) {
    CTaskNames names;
    names.set_task_list({"zeta", "Beta", "alpha"});
    CTaskPick pick = task_pick_list(names, "zeta");
    // The order ignores case: compared by character codes, Beta would come before alpha.
    EXPECT_EQ(pick.sorted, (std::vector<std::string>{"alpha", "Beta", "zeta"}));
    EXPECT_EQ(pick.selected, 2);
    // A text that matches no task selects the first entry; only an empty list gives -1, as there
    // is no row to select.
    EXPECT_EQ(task_pick_list(names, "nothing").selected, 0);
    EXPECT_EQ(task_pick_list(CTaskNames(), "x").selected, -1);
}

TEST_F(WizardPagesTest, PrescalerCarriesTheRateIndexOver) {
    CPrescalerSetup setup{false, 1};  // TMR0 1:4
    CPrescalerPage page = prescaler_page(setup);
    EXPECT_EQ(page.tmr0_index, 1);
    EXPECT_EQ(page.watchdog_index, 0);
    // The rate index moves to the watchdog group and the group left behind goes back to 0.
    choose_prescaler_destination(page, true);  // becomes watchdog 1:2
    EXPECT_EQ(page.watchdog_index, 1);
    EXPECT_EQ(page.tmr0_index, 0);
    // If a repeated choice carried the index over again, the 0 now in the TMR0 group would
    // overwrite the chosen 1.
    choose_prescaler_destination(page, true);  // already chosen: nothing
    EXPECT_EQ(page.watchdog_index, 1);
    // Only the index of the group that psa selects is stored in ps, here the watchdog's.
    store_prescaler_page(page, setup);
    EXPECT_TRUE(setup.psa);
    EXPECT_EQ(setup.ps, 1);
    page.watchdog_index = -1;  // none checked: PS unchanged
    store_prescaler_page(page, setup);
    EXPECT_EQ(setup.ps, 1);
}

TEST_F(WizardPagesTest, PortPins) {
    EXPECT_EQ(port_pin_label('A', 3, true), "A3 pin (input)");
    EXPECT_EQ(port_pin_label('B', 0, false), "B0 pin (output)");
    CPortSetup ports;
    flip_port_pin(ports, 'A', 4);
    flip_port_pin(ports, 'B', 7);
    // Flipping the same pin twice brings it back, so of port B only pin 7 (0x80) stays set.
    flip_port_pin(ports, 'B', 0);
    flip_port_pin(ports, 'B', 0);
    // Port A has pins 0 to 4 only; a flip of pin 5 is ignored and must not set 0x20.
    flip_port_pin(ports, 'A', 5);  // no such pin
    EXPECT_EQ(ports.port_a, 0x10);
    EXPECT_EQ(ports.port_b, 0x80);
}

TEST_F(WizardPagesTest, StartInterruptsAndHandlersPagesStoreTheirFields) {
    CWizardSettings s;
    CStartPage start = start_page(s);
    EXPECT_TRUE(start.use_interrupt);
    // Longer than the field on purpose: storing cuts the file name to 127 characters.
    start.file_name = std::string(200, 'f');
    start.use_task = true;
    store_start_page(start, s);
    EXPECT_EQ(s.choices.output_file, std::string(127, 'f'));
    EXPECT_TRUE(s.choices.use_task);

    // A copy, edited as the page's controls would; the settings change only when it is stored.
    CInterruptSetup page = s.interrupts;
    page.gie = false;
    page.inte = true;
    page.save_context = true;
    // With gie off the source boxes are disabled, while the TMR0 and edge radios stay enabled,
    // with t0ie and inte both set.
    const CInterruptsEnabled enabled = interrupts_enabled(page);
    EXPECT_FALSE(enabled.sources);
    EXPECT_TRUE(enabled.tmr0_radios);
    EXPECT_TRUE(enabled.edge_radios);
    // Set in the settings as well as in the page, so the false expected below can only come from
    // the store step clearing it while gie is off.
    s.interrupts.save_context = true;
    store_interrupts_page(page, s);
    EXPECT_FALSE(s.interrupts.gie);
    EXPECT_TRUE(s.interrupts.inte);
    EXPECT_FALSE(s.interrupts.save_context);

    // The order is eeie, t0ie, inte, rbie, the same as for the names stored below. A field follows
    // its own source, even though gie is off here.
    EXPECT_EQ(handler_fields_enabled(s.interrupts), (std::array<bool, 4>{false, true, true, false}));
    store_handlers_page({"ee", std::string(70, 't'), "", "rb"}, s);
    EXPECT_EQ(s.handlers.eeie, "ee");
    EXPECT_EQ(s.handlers.t0ie, std::string(63, 't'));
    EXPECT_EQ(s.handlers.inte, "");
    EXPECT_EQ(s.handlers.rbie, "rb");
}

}  // namespace

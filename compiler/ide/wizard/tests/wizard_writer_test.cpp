// The wizard's timer arithmetic and the C file it writes: tables of counts,
// golden files, and generated programs compiled with zekw and run in gpsim.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/ide/wizard/timer_math.h"
#include "compiler/ide/wizard/wizard_pages.h"
#include "compiler/ide/wizard/wizard_writer.h"
#include "pic_harness.h"
#include "platform/file.h"
#include "test_support.h"

namespace {

std::string golden(const char* name) {
    return zek_test::read_file(std::string(ZEK_SOURCE_DIR) + "/compiler/ide/wizard/tests/golden/" + name);
}

// The settings of the golden file with tasks and three timers: a task that
// is also a timer's handler, a task that is the port change handler, a task
// listed twice, two timers of one name and a timer of two counters.
CWizardSettings tasks_and_timers() {
    CWizardSettings s;
    s.choices.use_task = true;
    s.tasks.set_task_list({"readKeys", "tickA", "showDigits", "readKeys", "rbChange"});
    s.interrupts.rbie = true;
    s.handlers.rbie = "rbChange";
    s.timers.names = {"tickA", "tickLong", "tickA"};
    s.timers.periods = {10000, 600000, 2000};
    s.ports = {0x11, 0x81};
    return s;
}

bool has(const std::string& text, const std::string& needle) { return text.find(needle) != std::string::npos; }

std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

TEST(WizardTimerMath, OverflowCountsAndPeriods) {
    struct Case {
        std::uint32_t period, clock;
        std::uint16_t ps;
        std::uint64_t ticks;
    };
    const Case cases[] = {
        {10000, 4000, 7, 15},    // 1 s
        {600000, 4000, 7, 915},  // 60 s
        {0, 4000, 7, 0},
        {9, 4000, 0, 0},  // less than a millisecond counts as none
        {1540, 4000, 0, 300},
        {1320, 4000, 0, 257},
        {3000, 4000, 7, 4},
        {10000, 20000, 0, 9765},
        // Products beyond 32 bits.
        {4294967295u, 4294967295u, 0, 900719924006092ull},
        {4294967295u, 4294967295u, 7, 7036874406297ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timer_ticks(c.period, c.clock, c.ps), c.ticks) << c.period << " " << c.clock << " " << c.ps;

    EXPECT_EQ(ticks_to_period(1, 4000, 7), 655u);
    EXPECT_EQ(ticks_to_period(WIZARD_MAX_TICKS, 4000, 7), 42614784u);
    EXPECT_EQ(ticks_to_period(WIZARD_MAX_TICKS, 1, 7), 170459136000ull);
    EXPECT_EQ(format_wizard_period(655), "65msec");
    EXPECT_EQ(format_wizard_period(42614784), "4261sec");
    EXPECT_EQ(format_wizard_period(9999), "999msec");
    EXPECT_EQ(format_wizard_period(10000), "1sec");
}

TEST(WizardTimerMath, SplitTicks) {
    struct Case {
        std::uint32_t n, d, q;
    };
    const Case cases[] = {
        {1, 1, 0},         {255, 255, 0},     {256, 2, 128}, {257, 2, 128}, {915, 5, 183},     {1000, 4, 250},
        {65024, 255, 254}, {65025, 255, 255}, {510, 2, 255}, {511, 7, 73},  {70000, 255, 255},  // beyond two counters:
                                                                                                // split as the largest
    };
    for (const Case& c : cases) {
        const CTickSplit split = split_ticks(c.n);
        EXPECT_EQ(split.divisor, c.d) << c.n;
        EXPECT_EQ(split.quotient, c.q) << c.n;
    }
    // Every count of two counters has a split no further from it than any other.
    for (std::uint32_t n = 256; n <= WIZARD_MAX_TICKS; n += 97) {
        const CTickSplit s = split_ticks(n);
        ASSERT_LE(s.quotient, 255u);
        ASSERT_LE(s.divisor * s.quotient, n);
        for (std::uint32_t d = 1; d <= 255; ++d) {
            if (n / d > 255) continue;
            ASSERT_LE(n - s.divisor * s.quotient, n - d * (n / d)) << n << " " << d;
        }
    }
    EXPECT_EQ(wizard_timer_count(0, 4000, 7), 1u);
    EXPECT_EQ(wizard_timer_count(4294967295u, 4000, 0), WIZARD_MAX_TICKS);
}

TEST(WizardWriter, GoldenFiles) {
    EXPECT_EQ(wizard_file_text(CWizardSettings()), golden("defaults.c"));
    EXPECT_EQ(wizard_file_text(tasks_and_timers()), golden("tasks_and_timers.c"));
}

TEST(WizardWriter, DefaultsHoldTheRegisterValuesAndOneHandler) {
    const std::string text = wizard_file_text(CWizardSettings());
    EXPECT_TRUE(has(text, "\tOPTION_REG = 199; //Configure the OPTION register\r\n"));
    EXPECT_TRUE(has(text, "\tINTCON = 160; //Configure the INTCON register\r\n"));
    EXPECT_TRUE(has(text, "//TMR0 Overflow handler\r\nvoid tmrHandler( void )\r\n{\r\n\r\n}\r\n\r\n\r\n"));
    EXPECT_TRUE(has(text, "\t\ttmrHandler();\r\n"));
    EXPECT_TRUE(has(text, "\t//Don't forget to insert your code here!!!\r\n"));
}

TEST(WizardWriter, OneSecondTimerHasOneCounter) {
    CWizardSettings s;
    s.timers.names[0] = "second";
    const std::string text = wizard_file_text(s);
    EXPECT_TRUE(has(text, "//Variables used for timers\r\nchar tmr_00_cntr;\r\n//If necessary"));
    EXPECT_FALSE(has(text, "cntrL"));
    EXPECT_TRUE(has(text, "\ttmr_00_cntr = 15;\r\n\r\n\t//Hardware Initialization"));
    EXPECT_TRUE(has(text,
                    "\t\ttmr_00_cntr--;\r\n\t\tif( tmr_00_cntr == 0 )\r\n\t\t{\r\n"
                    "\t\t\ttmr_00_cntr = 15;\r\n\t\t\tsecond();\r\n\t\t}\r\n\t}\r\n"));
}

TEST(WizardWriter, RolesShareOneFunction) {
    CWizardSettings s;
    s.interrupts.inte = true;
    s.interrupts.rbie = true;
    s.handlers.inte = "pins";
    s.handlers.rbie = "pins";
    s.choices.use_task = true;
    s.tasks.set_task_list({"pins", "loop"});
    const std::string text = wizard_file_text(s);
    EXPECT_EQ(occurrences(text, "void pins( void )"), 1u);
    EXPECT_TRUE(has(text,
                    "//RB0/INT Interrupt handler\r\n//RB Port Change handler\r\n"
                    "//This is the task number 00\r\nvoid pins( void )"));
    EXPECT_EQ(occurrences(text, "\t\tpins();\r\n"), 3u);  // both sources and the loop
    EXPECT_TRUE(has(text, "//This is the task number 01\r\nvoid loop( void )"));
}

TEST(WizardWriter, WithoutInterruptsTheRestFollowsTheFlags) {
    CWizardSettings s;
    s.choices.use_interrupt = false;
    s.interrupts.eeie = true;
    s.timers.names[2] = "late";
    const std::string text = wizard_file_text(s);
    EXPECT_FALSE(has(text, "void interrupt( void )"));
    EXPECT_TRUE(has(text, "//EEPROM Write Operation handler\r\nvoid eeieHandler( void )"));
    EXPECT_TRUE(has(text, "//This is the timer 02 handler\r\nvoid late( void )"));
    EXPECT_TRUE(has(text, "char tmr_02_cntr;"));
    EXPECT_TRUE(has(text, "\tINTCON = 224;"));
}

TEST(WizardWriter, WatchdogPrescalerWritesNoCounters) {
    CWizardSettings s;
    s.prescaler.psa = true;
    s.timers.names[0] = "tick";
    const std::string text = wizard_file_text(s);
    EXPECT_FALSE(has(text, "tmr_00"));
    EXPECT_FALSE(has(text, "void tick( void )"));
    EXPECT_TRUE(has(text, "\tOPTION_REG = 207;"));
}

TEST(WizardWriter, EepromBlockSwitchesBanks) {
    CWizardCGenerator g;
    EXPECT_EQ(g.interrupt_source(WIZARD_SOURCE_EEIE, "ee"),
              (CWizardLines{"\t//EEPROM Write Operation processing\r\n", "\tset_bit( STATUS, RP0 );\r\n",
                            "\tif( EECON1 & 16 )\r\n", "\t{\r\n", "\t\tclear_bit( EECON1, 4 );\r\n", "\t\tee();\r\n",
                            "\t}\r\n", "\tclear_bit( STATUS, RP0 );\r\n"}));
    EXPECT_EQ(g.interrupt_source(WIZARD_SOURCE_INTE, "").size(), 5u);  // no call without a name
    EXPECT_EQ(g.raw_line("x"), CWizardLines{"x\r\n"});
}

class WizardFileTest : public zek_test::ReporterFixture {};

TEST_F(WizardFileTest, AnExistingFileIsReplacedAndABadNameWritesNothing) {
    CWizardSettings s;
    s.choices.output_file = dir() + "/out.c";
    zek_test::write_file(s.choices.output_file, std::string(100000, 'x'));
    EXPECT_EQ(generate_wizard_file(s), 0);
    EXPECT_EQ(zek_test::read_file(s.choices.output_file), golden("defaults.c"));

    for (const std::string& bad : {std::string(), dir() + "/nowhere/out.c", dir()}) {
        s.choices.output_file = bad;
        EXPECT_EQ(generate_wizard_file(s), 1) << bad;
    }
    EXPECT_EQ(platform::files_in_folder(dir() + "/nowhere").size(), 0u);
}

// ---------------------------------------------------------------------------
// Generated programs in gpsim

// A generated program whose first timer's handler counts its calls. A task
// in the main loop watches the count and ends the run at the third call.
std::string counting_program(std::uint32_t period, std::uint16_t ps) {
    CWizardSettings s;
    s.choices.use_task = true;
    s.tasks.set_task_list({"watch"});
    s.prescaler.ps = ps;
    s.timers.names[0] = "tick";
    s.timers.periods[0] = period;
    std::string text = wizard_file_text(s);
    auto replace = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
    };
    replace("//If necessary insert your global variables declaration here\r\n",
            "char hits;\r\nvoid finished( void )\r\n{\r\n}\r\n");
    replace("void tick( void )\r\n{\r\n\r\n}", "void tick( void )\r\n{\r\n\thits++;\r\n}");
    replace("void watch( void )\r\n{\r\n\r\n}", "void watch( void )\r\n{\r\n\tif( hits == 3 )\r\n\t\tfinished();\r\n}");
    return text;
}

TEST(WizardProgram, TimerHandlerRunsAtItsCountsPeriod) {
    ZEK_REQUIRE_GPUTILS();
    struct Case {
        const char* what;
        std::uint32_t period;  // tenths of a millisecond, at 4000 kHz
        std::uint16_t ps;
        const char* counters;          // the declarations expected
        std::uint64_t cycles_between;  // instruction cycles between two calls
    };
    // One overflow takes 256 * 2^(ps+1) instruction cycles.
    const Case cases[] = {
        {"one counter, 4 overflows", 3000, 7, "char tmr_00_cntr;\r\nchar hits;", 4 * 65536},
        {"two counters, 2 x 150 overflows", 1540, 0, "char tmr_00_cntr;\r\nchar tmr_00_cntrL;", 300 * 512},
        // 257 overflows have no exact split: 2 x 128 is the nearest below.
        {"two counters, 257 overflows", 1320, 0, "char tmr_00_cntr;\r\nchar tmr_00_cntrL;", 256 * 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string program = counting_program(c.period, c.ps);
        EXPECT_TRUE(has(program, c.counters));
        zek_test::RunOptions options;
        options.stop = "_finished";
        options.max_cycles = 3 * c.cycles_between + 200000;
        options.cycle_marks = {"_tick"};
        options.cycle_mark_stops = 3;
        const zek_test::RunResult r = zek_test::compile_and_run("PIC16F84", program, {}, {"_hits"}, options);
        ASSERT_TRUE(r.ok()) << r.error << "\n" << r.compiler_messages;
        EXPECT_EQ(r["_hits"], 3u);
        ASSERT_EQ(r.sim.marks.size(), 3u);
        for (int i = 1; i < 3; ++i) {
            const std::int64_t between =
                static_cast<std::int64_t>(r.sim.marks[i].cycles) - static_cast<std::int64_t>(r.sim.marks[i - 1].cycles);
            // The interrupt's entry may take one cycle more or less.
            EXPECT_NEAR(static_cast<double>(between), static_cast<double>(c.cycles_between), 2.0) << "call " << i;
        }
    }
}

TEST(WizardProgram, GoldenTasksAndTimersCompile) {
    ZEK_REQUIRE_GPUTILS();
    // Compiles and starts; the run ends at the cycle limit inside the main loop.
    zek_test::RunOptions options;
    options.stop = "_readKeys";
    const zek_test::RunResult r = zek_test::compile_and_run("PIC16F84", golden("tasks_and_timers.c"), {},
                                                            {zek_test::Var("_tmr_01_cntrL")}, options);
    ASSERT_TRUE(r.ok()) << r.error << "\n" << r.compiler_messages;
    EXPECT_EQ(r["_tmr_01_cntrL"], 183u);
}

}  // namespace

namespace {

// Every chip the wizard offers gets a file that compiles with every
// interrupt on, whose EEPROM write interrupt is enabled and tested where
// that chip has it; other chips are refused by name before anything is written.
TEST(WizardProgram, EveryChipItOffersGetsAFileThatCompiles) {
    ZEK_REQUIRE_GPUTILS();
    const char* const chips[] = {"PIC16F83",  "PIC16CR83", "PIC16C84",  "PIC16F84",
                                 "PIC16F84A", "PIC16CR84", "PIC16F876", "PIC16F877"};
    for (const char* name : chips) {
        SCOPED_TRACE(name);
        const std::optional<WizardChip> chip = wizard_chip(name);
        ASSERT_TRUE(chip.has_value());
        CWizardSettings s;
        s.chip = *chip;
        s.choices.use_interrupt = true;
        s.interrupts = {};
        s.interrupts.gie = s.interrupts.eeie = s.interrupts.t0ie = s.interrupts.inte = s.interrupts.rbie = true;
        s.handlers.eeie = "eeprom_written";
        s.handlers.t0ie = "timer_ran";
        s.handlers.inte = "pin_changed";
        s.handlers.rbie = "port_changed";
        const std::string text = wizard_file_text(s);
        const bool pir2 = *chip == WizardChip::EeInPir2;
        EXPECT_EQ(has(text, "\tif( PIR2 & 16 )\r\n\t{\r\n\t\tclear_bit( PIR2, 4 );\r\n\t\teeprom_written();"), pir2);
        EXPECT_EQ(has(text, "\tset_bit( PIE2, 4 ); //Enable the EEPROM write interrupt"), pir2);
        EXPECT_EQ(has(text, "char PIR2 @ 0x0D;\r\nchar PIE2 @ 0x8D;"), pir2);
        EXPECT_EQ(has(text, "EECON1"), !pir2);
        zek_test::RunOptions options;
        options.stop = "_main__end";
        const zek_test::RunResult r = zek_test::compile_and_run(name, text, {}, {}, options);
        EXPECT_TRUE(r.compiler_messages.find("rror") == std::string::npos) << r.compiler_messages;
        EXPECT_TRUE(r.assembly.ok) << r.assembly.error << "\n" << r.compiler_messages;
        // gpsim models the PIC16F877 whole; there the program starts and runs through main.
        if (std::string(name) == "PIC16F877") {
            EXPECT_TRUE(r.ok()) << r.error << "\n" << r.compiler_messages;
        }
    }
    // The chips offered, of the whole catalogue, and where their EEPROM write
    // interrupt is; the PIC16F873 and PIC16F874 have no RAM shared by all
    // banks for an interrupt's context, the PIC16F627 and PIC16F628 flag it
    // in PIR1.
    const std::map<std::string, WizardChip> offered = {
        {"PIC16F83", WizardChip::EeInIntcon},  {"PIC16CR83", WizardChip::EeInIntcon},
        {"PIC16C84", WizardChip::EeInIntcon},  {"PIC16F84", WizardChip::EeInIntcon},
        {"PIC16F84A", WizardChip::EeInIntcon}, {"PIC16CR84", WizardChip::EeInIntcon},
        {"PIC16F876", WizardChip::EeInPir2},   {"PIC16F877", WizardChip::EeInPir2},
    };
    for (const CDeviceInfo& device : g_device_table) {
        const auto it = offered.find(device.name);
        EXPECT_EQ(wizard_chip(device.name), it == offered.end() ? std::nullopt : std::optional(it->second))
            << device.name;
    }
    for (const char* name : {"SX28AC", "SX52BD", "PIC16F628", "PIC16C54", "PIC12C508", "PIC16F873", "PIC99X99", ""}) {
        EXPECT_FALSE(wizard_chip(name).has_value()) << name;
        EXPECT_NE(wizard_unknown_chip_text(name).find(std::string("not for ") + name + "."), std::string::npos);
        // The Target dialog is under the Project menu.
        EXPECT_NE(wizard_unknown_chip_text(name).find("with Project > Target first."), std::string::npos);
    }
}

}  // namespace

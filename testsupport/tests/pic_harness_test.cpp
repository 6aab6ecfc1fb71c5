// The end-to-end harness itself: hand-written programs assembled by gpasm and
// run in gpsim, read back through the harness.
#include "pic_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/rammap.h"
#include "test_support.h"

namespace {

using zek_test::Var;
using zek_test::word;

std::string crlf(const std::string& text) {
    std::string r;
    for (char c : text) {
        if (c == '\n') r += '\r';
        r += c;
    }
    return r;
}

// ---------------------------------------------------------------------------
// Values written into every RAM bank, directly (RP0/RP1) and indirectly
// (FSR/IRP), read back by name. The same offset holds a different value in
// each bank, so reading the wrong bank shows.

// PIC16F84: one bank of RAM (0x0C-0x4F), mirrored at 0x8C-0xCF.
const char* const kProgram16F84 = R"(	include "p16f84.inc"
	__config _WDT_OFF & _XT_OSC
first       equ 0x0c
second      equ 0x0d
third       equ 0x4f
indirect    equ 0x20
pair        equ 0x10
hexdef      equ 0x12
untouched   equ 0x13
second_b1   equ 0x8d
	org 0
	movlw 0x11
	movwf first
	movlw 0x22
	movwf third
	movlw indirect
	movwf FSR
	movlw 0x33
	movwf INDF
	movlw 0x34
	movwf pair
	movlw 0x12
	movwf pair+1
	movlw 10
	movwf hexdef
	bsf STATUS,RP0
	movlw 0x55
	movwf second_b1
	bcf STATUS,RP0
end_of_test
	goto end_of_test
	end
)";

// PIC16F877: four banks of 96 (0x20-0x7F, 0x70-0x7F shared) ...; IRP picks
// banks 2-3 for FSR.
const char* const kProgram16F877 = R"(	include "p16f877.inc"
	__config _WDT_OFF & _XT_OSC & _LVP_OFF
v_b0        equ 0x20
v_b1        equ 0xa0
v_b2        equ 0x120
v_b3        equ 0x1a0
i_b0        equ 0x30
i_b1        equ 0xb0
i_b2        equ 0x130
i_b3        equ 0x1b0
w_b1        equ 0xa2
w_b3        equ 0x1ee
shared      equ 0x70
shared_b2   equ 0x170
	org 0
	movlw 0x11
	movwf v_b0
	bsf STATUS,RP0
	movlw 0x22
	movwf v_b1
	movlw 0x78
	movwf w_b1
	movlw 0x56
	movwf w_b1+1
	bsf STATUS,RP1
	bcf STATUS,RP0
	movlw 0x33
	movwf v_b2
	movlw 0x77
	movwf shared_b2
	bsf STATUS,RP0
	movlw 0x44
	movwf v_b3
	movlw 0xcd
	movwf w_b3
	movlw 0xab
	movwf w_b3+1
	bcf STATUS,RP0
	bcf STATUS,RP1
	bcf STATUS,IRP
	movlw low i_b0
	movwf FSR
	movlw 0x55
	movwf INDF
	movlw low i_b1
	movwf FSR
	movlw 0x66
	movwf INDF
	bsf STATUS,IRP
	movlw low i_b2
	movwf FSR
	movlw 0x88
	movwf INDF
	movlw low i_b3
	movwf FSR
	movlw 0x99
	movwf INDF
end_of_test
	goto end_of_test
	end
)";

// PIC16F628: banks 0-2 hold RAM (0x20-0x7F, 0xA0-0xEF, 0x120-0x14F); bank 3
// has only the shared cells 0x1F0-0x1FF, the same cells as 0x70-0x7F.
const char* const kProgram16F628 = R"(	include "p16f628.inc"
	__config _WDT_OFF & _XT_OSC & _LVP_OFF
v_b0        equ 0x20
v_b1        equ 0xa0
v_b2        equ 0x120
i_b0        equ 0x21
i_b1        equ 0xa1
i_b2        equ 0x121
s_b3        equ 0x1f0
s_b0        equ 0x70
w_b2        equ 0x14e
	org 0
	movlw 0x11
	movwf v_b0
	bsf STATUS,RP0
	movlw 0x22
	movwf v_b1
	bsf STATUS,RP1
	bcf STATUS,RP0
	movlw 0x33
	movwf v_b2
	movlw 0x34
	movwf w_b2
	movlw 0x12
	movwf w_b2+1
	bsf STATUS,RP0
	movlw 0x44
	movwf s_b3
	bcf STATUS,RP0
	bcf STATUS,RP1
	movlw low i_b0
	movwf FSR
	movlw 0x55
	movwf INDF
	movlw low i_b1
	movwf FSR
	movlw 0x66
	movwf INDF
	bsf STATUS,IRP
	movlw low i_b2
	movwf FSR
	movlw 0x77
	movwf INDF
	bcf STATUS,IRP
end_of_test
	goto end_of_test
	end
)";

struct Expected {
    Var var;
    unsigned value;
};

struct BankCase {
    const char* chip;
    const char* program;
    std::vector<Expected> expected;
};

const std::vector<BankCase>& bank_cases() {
    static const std::vector<BankCase> cases = {
        {"PIC16F84",
         kProgram16F84,
         {{"first", 0x11},
          {"third", 0x22},
          {"indirect", 0x33},
          {word("pair"), 0x1234},
          {"hexdef", 0x10},
          {"untouched", 0},
          {"second", 0x55},
          {"second_b1", 0x55}}},
        {"PIC16F877",
         kProgram16F877,
         {{"v_b0", 0x11},
          {"v_b1", 0x22},
          {"v_b2", 0x33},
          {"v_b3", 0x44},
          {"i_b0", 0x55},
          {"i_b1", 0x66},
          {"i_b2", 0x88},
          {"i_b3", 0x99},
          {word("w_b1"), 0x5678},
          {word("w_b3"), 0xabcd},
          {"shared", 0x77},
          {"shared_b2", 0x77}}},
        {"PIC16F628",
         kProgram16F628,
         {{"v_b0", 0x11},
          {"v_b1", 0x22},
          {"v_b2", 0x33},
          {"i_b0", 0x55},
          {"i_b1", 0x66},
          {"i_b2", 0x77},
          {"s_b3", 0x44},
          {"s_b0", 0x44},
          {word("w_b2"), 0x1234}}},
    };
    return cases;
}

class HarnessBanks : public ::testing::TestWithParam<std::tuple<std::size_t, bool>> {};

TEST_P(HarnessBanks, ValuesWrittenInEveryBankAreReadBackByName) {
    ZEK_REQUIRE_GPUTILS();
    const BankCase& c = bank_cases()[std::get<0>(GetParam())];
    const bool dos_lines = std::get<1>(GetParam());
    const std::string text = dos_lines ? crlf(c.program) : c.program;

    std::vector<Var> vars;
    for (const Expected& e : c.expected) vars.push_back(e.var);
    zek_test::RunResult r = zek_test::run_program(c.chip, text, vars);
    ASSERT_TRUE(r.ok()) << r.error << "\n" << r.assembly.messages << r.sim.output;
    EXPECT_TRUE(r.sim.reached);
    for (const Expected& e : c.expected) EXPECT_EQ(r[e.var.name], e.value) << e.var.name;
    // Straight-line code of one-cycle instructions from address 0.
    EXPECT_EQ(r.sim.cycles, r.sim.stop_address);
    EXPECT_EQ(r.sim.pc, r.assembly.symbols.at("end_of_test"));
    // The "equ" lines read as gpasm reads them.
    zek_test::Symbols equ = zek_test::read_equ_symbols(text);
    EXPECT_EQ(equ.size(), c.expected.size());
    for (const auto& [name, value] : equ) EXPECT_EQ(r.assembly.symbols.at(name), value) << name;
}

INSTANTIATE_TEST_SUITE_P(Chips, HarnessBanks,
                         ::testing::Combine(::testing::Range<std::size_t>(0, 3), ::testing::Bool()),
                         [](const auto& param_info) {
                             return std::string(bank_cases()[std::get<0>(param_info.param)].chip) +
                                    (std::get<1>(param_info.param) ? "_CrLf" : "_Lf");
                         });

// A .hex image has no symbols: the names come from the "equ" lines.
TEST(HarnessSimulate, HexImageWithNamesFromEquLines) {
    ZEK_REQUIRE_GPUTILS();
    zek_test::Assembly a = zek_test::assemble_text("PIC16F877", kProgram16F877);
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.processor, "16f877");
    zek_test::SimOptions options;
    options.symbols = zek_test::read_equ_symbols(kProgram16F877);
    zek_test::SimResult r = zek_test::simulate("PIC16F877", a.hex_path, static_cast<int>(a.symbols.at("end_of_test")),
                                               1000, {"v_b3", "i_b2", word("w_b3")}, options);
    ASSERT_TRUE(r.passed()) << r.error << r.output;
    EXPECT_EQ(r["v_b3"], 0x44u);
    EXPECT_EQ(r["i_b2"], 0x88u);
    EXPECT_EQ(r["w_b3"], 0xabcdu);
    EXPECT_EQ(r.ram[0x1ef], 0xab);
}

// ---------------------------------------------------------------------------
// Runs that do not reach the stop.

const char* const kEndlessCounter = R"(	include "p16f84.inc"
count       equ 0x0c
	org 0
loop
	incf count,f
	btfsc STATUS,Z
	incf count+1,f
	goto loop
end_of_test
	goto end_of_test
	end
)";

TEST(HarnessSimulate, EndlessLoopIsStoppedByTheCycleLimitAndReportedNotReached) {
    ZEK_REQUIRE_GPUTILS();
    // Five cycles a round either way; the limit counts instruction cycles.
    for (std::uint64_t limit : {5000u, 40000u}) {
        zek_test::RunOptions options;
        options.max_cycles = limit;
        zek_test::RunResult r = zek_test::run_program("PIC16F84", kEndlessCounter, {word("count")}, options);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.sim.ok) << r.sim.error;
        EXPECT_FALSE(r.sim.reached);
        EXPECT_FALSE(r.sim.timed_out);
        EXPECT_EQ(r.sim.cycles, limit);
        EXPECT_EQ(r["count"], limit / 5);
        EXPECT_NE(
            r.error.find("'end_of_test' (0x004) was not reached: cycle limit of " + std::to_string(limit) + " hit"),
            std::string::npos)
            << r.error;
    }
}

TEST(HarnessSimulate, StopByAddress) {
    ZEK_REQUIRE_GPUTILS();
    zek_test::RunOptions options;
    options.stop = 3;  // the "goto loop": reached after the first round's increments
    zek_test::RunResult r = zek_test::run_program("PIC16F84", kEndlessCounter, {word("count")}, options);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r["count"], 1u);
    EXPECT_EQ(r.sim.pc, 3u);
    EXPECT_EQ(r.sim.cycles, 3u);  // incf, then btfsc skipping (2 cycles)
}

// A counted loop between marks: 3 cycles a pass, 2 for the last, known by
// hand; a mark inside the loop pauses once per pass.
const char* const kMarkedLoop = R"(	include "p16f84.inc"
count       equ 0x0c
	org 0
	movlw D'10'
	movwf count
before
	nop
inside
	decfsz count, F
	goto inside
after
	nop
end_of_test
	goto end_of_test
	end
)";

TEST(HarnessSimulate, CycleMarksNoteTheCyclesAtEachPause) {
    ZEK_REQUIRE_GPUTILS();
    zek_test::RunOptions options;
    options.cycle_marks = {"before", "after"};
    zek_test::RunResult r = zek_test::run_program("PIC16F84", kMarkedLoop, {"count"}, options);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.sim.marks.size(), 2u);
    EXPECT_EQ(r.sim.marks[0].label, "before");
    EXPECT_EQ(r.sim.marks[0].address, 2u);
    EXPECT_EQ(r.sim.cycles_at("before"), 2u);
    // nop, then nine passes of 3 cycles and a last one of 2.
    EXPECT_EQ(r.sim.cycles_at("after") - r.sim.cycles_at("before"), 1u + 9 * 3 + 2);
    EXPECT_EQ(r["count"], 0u);
    EXPECT_EQ(r.sim.pc, 6u);

    // Every pass pauses at the mark inside the loop; stops beyond the passes
    // find the run at its end.
    options.cycle_marks = {"inside"};
    options.cycle_mark_stops = 12;
    r = zek_test::run_program("PIC16F84", kMarkedLoop, {"count"}, options);
    ASSERT_TRUE(r.ok()) << r.error;
    ASSERT_EQ(r.sim.marks.size(), 10u);
    for (std::size_t i = 0; i < r.sim.marks.size(); ++i) EXPECT_EQ(r.sim.marks[i].cycles, 3 + 3 * i) << i;

    options.cycle_marks = {"nowhere"};
    r = zek_test::run_program("PIC16F84", kMarkedLoop, {"count"}, options);
    EXPECT_NE(r.error.find("the cycle mark 'nowhere' is not a symbol of the program"), std::string::npos) << r.error;
    options.cycle_marks = {"end_of_test"};
    r = zek_test::run_program("PIC16F84", kMarkedLoop, {"count"}, options);
    EXPECT_NE(r.error.find("the cycle mark 'end_of_test' is the stop point"), std::string::npos) << r.error;
}

TEST(HarnessSimulate, WallClockLimitEndsGpsim) {
    ZEK_REQUIRE_GPUTILS();
    // Only the simulation gets the short limit: on a loaded machine gpasm
    // alone may take longer than 300 ms.
    zek_test::Assembly a = zek_test::assemble_text("PIC16F84", kEndlessCounter);
    ASSERT_TRUE(a.ok) << a.error;
    zek_test::SimOptions options;
    options.time_limit = std::chrono::milliseconds(300);
    zek_test::SimResult r =
        zek_test::simulate("PIC16F84", a.cod_path, "end_of_test", 1000000000000ull, {"count"}, options);
    EXPECT_FALSE(r.passed());
    EXPECT_TRUE(r.timed_out);
    EXPECT_FALSE(r.reached);
    EXPECT_TRUE(r.values.empty());
    EXPECT_NE(r.error.find("gpsim was ended after 300 ms"), std::string::npos) << r.error;
}

// No configuration word: the watchdog is on. With the prescaler given to
// TMR0 it ends the chip after some 90000 cycles, before the loop is done.
const char* const kWatchdogVictim = R"(	include "p16f84.inc"
starts      equ 0x0c
count       equ 0x0d
	org 0
	incf starts,f
	bsf STATUS,RP0
	bcf OPTION_REG,PSA
	bcf STATUS,RP0
loop
	incf count,f
	btfsc STATUS,Z
	incf count+1,f
	movf count+1,w
	xorlw 0x60
	btfss STATUS,Z
	goto loop
end_of_test
	goto end_of_test
	end
)";

TEST(HarnessSimulate, WatchdogIsOffUnlessKept) {
    ZEK_REQUIRE_GPUTILS();
    zek_test::RunOptions options;
    options.max_cycles = 400000;
    zek_test::RunResult off = zek_test::run_program("PIC16F84", kWatchdogVictim, {"starts", word("count")}, options);
    ASSERT_TRUE(off.ok()) << off.error;
    EXPECT_EQ(off["starts"], 1u);
    EXPECT_EQ(off["count"], 0x6000u);

    options.keep_watchdog = true;
    zek_test::RunResult kept = zek_test::run_program("PIC16F84", kWatchdogVictim, {"starts", word("count")}, options);
    EXPECT_FALSE(kept.sim.reached);
    EXPECT_LT(kept.sim.cycles, 400000u);
    EXPECT_NE(kept.error.find("the watchdog reset the chip"), std::string::npos) << kept.error;
    EXPECT_EQ(kept.sim.ram[3] & 0x10, 0);  // STATUS: TO cleared by the time-out
}

// Chips that gpsim cannot run as the harness asks: it names the 16F88's
// configuration words CONFIG1 and CONFIG2, so the watchdog cannot be turned
// off the usual way (the run says so instead of going on with the watchdog
// on); it does not know the 16C505 at all, which gpasm does.
TEST(HarnessSimulate, ChipsGpsimCannotRunAsAsked) {
    ZEK_REQUIRE_GPUTILS();
    const char* program = "value equ 0x10\n\tmovlw 0x42\n\tmovwf value\nend_of_test\n\tgoto end_of_test\n\tend\n";
    const std::pair<const char*, const char*> cases[] = {
        {"PIC16F88", "gpsim could not turn the watchdog off"},
        {"PIC16C505", "gpsim did not run the program:"},
        {"PIC16C505", "p16c505 is not a valid processor"},
    };
    for (const auto& [chip, message] : cases) {
        zek_test::RunResult r = zek_test::run_program(chip, program, {"value"});
        EXPECT_TRUE(r.assembly.ok) << chip << ": " << r.assembly.error;
        EXPECT_FALSE(r.ok()) << chip;
        EXPECT_NE(r.error.find(message), std::string::npos) << chip << ": " << r.error;
        EXPECT_FALSE(r.sim.timed_out) << chip;
    }

    zek_test::RunOptions options;
    options.keep_watchdog = true;
    zek_test::RunResult kept = zek_test::run_program("PIC16F88", program, {"value"}, options);
    ASSERT_TRUE(kept.ok()) << kept.error;
    EXPECT_EQ(kept["value"], 0x42u);
}

// ---------------------------------------------------------------------------
// Clean failures.

struct AsmErrorCase {
    const char* label;
    const char* chip;
    const char* program;
    const char* message;  // a line gpasm gives
};

void PrintTo(const AsmErrorCase& c, std::ostream* os) { *os << c.label; }

class HarnessAssemblyErrors : public ::testing::TestWithParam<AsmErrorCase> {};

TEST_P(HarnessAssemblyErrors, FailWithGpasmsMessageAndNoRun) {
    ZEK_REQUIRE_GPUTILS();
    const AsmErrorCase& c = GetParam();
    zek_test::Assembly a = zek_test::assemble_text(c.chip, c.program);
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.error.find(c.message), std::string::npos) << a.error;
    EXPECT_FALSE(std::filesystem::exists(a.hex_path));

    zek_test::RunResult r = zek_test::run_program(c.chip, c.program, {});
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error.rfind("gpasm failed:\n", 0), 0u) << r.error;
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    EXPECT_TRUE(r.sim.output.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HarnessAssemblyErrors,
    ::testing::Values(AsmErrorCase{"UndefinedSymbol", "PIC16F84", "\tmovlw 1\n\tmovwf nowhere\n\tend\n",
                                   "test.asm:2:Error[113]   Symbol not previously defined: \"nowhere\""},
                      AsmErrorCase{"UnknownOpcode", "PIC16F84", "\tmovlw 1\r\n\tbogus 3\r\n\tend\r\n",
                                   "test.asm:2:Error[181]   Unknown opcode: \"bogus\""},
                      AsmErrorCase{"SymbolsAreCaseSensitive", "PIC16F877", "counter equ 0x20\n\tclrf Counter\n\tend\n",
                                   "Symbol not previously defined: \"Counter\""},
                      AsmErrorCase{"UnknownChip", "PIC16F999", "\tnop\n\tend\n",
                                   "Didn't find any processor named: 16f999"}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(HarnessAssemble, OutputsOfAnEarlierAssemblyDoNotSurviveAFailedOne) {
    ZEK_REQUIRE_GPUTILS();
    zek_test::RunFolder dir;
    const std::string path = dir.path() + "/prog.asm";
    zek_test::write_file(path, "\tnop\n\tend\n");
    zek_test::Assembly good = zek_test::assemble_file("PIC16F84", path);
    ASSERT_TRUE(good.ok) << good.error;
    EXPECT_EQ(good.hex_path, dir.path() + "/prog.hex");
    EXPECT_EQ(good.cod_path, dir.path() + "/prog.cod");
    EXPECT_TRUE(std::filesystem::exists(good.hex_path));
    EXPECT_TRUE(std::filesystem::exists(good.cod_path));

    // gpasm stops at the unknown chip before it touches any file.
    zek_test::Assembly bad = zek_test::assemble_file("PIC16F999", path);
    EXPECT_FALSE(bad.ok);
    EXPECT_FALSE(std::filesystem::exists(bad.hex_path));
    EXPECT_FALSE(std::filesystem::exists(bad.cod_path));
    EXPECT_FALSE(std::filesystem::exists(bad.lst_path));
}

TEST(HarnessAssemble, MissingToolsAreReportedNotCrashedOn) {
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    ::setenv("PATH", "/nonexistent-zek-folder", 1);
    zek_test::Assembly a = zek_test::assemble_text("PIC16F84", "\tnop\n\tend\n");
    bool gpasm_found = zek_test::tool_available("gpasm");
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(gpasm_found);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "cannot start gpasm: No such file or directory");
}

struct SimErrorCase {
    const char* label;
    const char* chip;  // the chip given to simulate
    zek_test::Stop stop;
    std::vector<Var> vars;
    const char* message;
    bool runs;  // whether gpsim got to run
};

void PrintTo(const SimErrorCase& c, std::ostream* os) { *os << c.label; }

class HarnessSimulateErrors : public ::testing::TestWithParam<SimErrorCase> {};

const char* const kSmall16F84 = R"(	include "p16f84.inc"
ok_var      equ 0x0c
gap         equ 0x50
far         equ 0x200
	org 0
	clrf ok_var
end_of_test
	goto end_of_test
	end
)";

TEST_P(HarnessSimulateErrors, ReportedCleanly) {
    ZEK_REQUIRE_GPUTILS();
    const SimErrorCase& c = GetParam();
    zek_test::Assembly a = zek_test::assemble_text("PIC16F84", kSmall16F84);
    ASSERT_TRUE(a.ok) << a.error;
    zek_test::SimResult r = zek_test::simulate(c.chip, a.cod_path, c.stop, 1000, c.vars);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
    EXPECT_EQ(r.output.empty(), !c.runs);
    for (const Var& v : c.vars) {
        if (r.error.find("'" + v.name + "'") != std::string::npos) {
            EXPECT_EQ(r.values.count(v.name), 0u) << v.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HarnessSimulateErrors,
    ::testing::Values(
        SimErrorCase{"UnknownStopLabel",
                     "PIC16F84",
                     "the_end",
                     {"ok_var"},
                     "the stop label 'the_end' is not a symbol of the program",
                     false},
        SimErrorCase{"UnknownName",
                     "PIC16F84",
                     "end_of_test",
                     {"ok_var", "nothing"},
                     "'nothing' is not a symbol of the program",
                     false},
        SimErrorCase{"BeyondRam", "PIC16F84", "end_of_test", {"far"}, "'far' at 0x200 is not in RAM", false},
        SimErrorCase{"ThreeBytes",
                     "PIC16F84",
                     "end_of_test",
                     {word("gap"), Var("far", 3)},
                     "'far': only 1 or 2 bytes can be read",
                     false},
        SimErrorCase{"OtherChip", "PIC16F877", "end_of_test", {"ok_var"}, "is for 16f84, not 16f877", false},
        SimErrorCase{"NoRegisterThere",
                     "PIC16F84",
                     "end_of_test",
                     {"ok_var", "gap"},
                     "'gap' at 0x050 is not a RAM cell of the 16f84",
                     true}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

TEST(HarnessSimulate, MissingProgramFiles) {
    zek_test::RunFolder dir;
    zek_test::SimResult cod = zek_test::simulate("PIC16F84", dir.path() + "/none.cod", 0, 10, {});
    EXPECT_FALSE(cod.ok);
    EXPECT_EQ(cod.error, "cannot read " + dir.path() + "/none.cod");
    zek_test::SimResult hex = zek_test::simulate("PIC16F84", dir.path() + "/none.hex", 0, 10, {});
    EXPECT_FALSE(hex.ok);
    EXPECT_EQ(hex.error, "no program file " + dir.path() + "/none.hex");
}

// ---------------------------------------------------------------------------
// The compiler in front. zekw cannot compile C yet; its refusal must come
// back whole, without an assembly or a run.

TEST(HarnessCompile, ZekwFailureIsReportedWithItsErrorFile) {
    zek_test::RunResult r = zek_test::compile_and_run("16f84", "this is not C\n", {}, {"x"});
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error.rfind("zekw failed (exit code 1), test.err:\n", 0), 0u) << r.error;
    EXPECT_FALSE(r.compiler_messages.empty());
    EXPECT_EQ(r.compiler_messages.find('\r'), std::string::npos);
    ASSERT_TRUE(r.assembly.folder);
    std::string err = zek_test::read_file(r.assembly.folder->path() + "/test.err");
    std::erase(err, '\r');
    EXPECT_FALSE(err.empty());
    EXPECT_NE(r.error.find(err), std::string::npos) << r.error;
    EXPECT_TRUE(r.assembly.messages.empty());
    EXPECT_TRUE(r.sim.output.empty());
}

// ---------------------------------------------------------------------------
// Readers.

TEST(HarnessNames, ChipNamesForEachTool) {
    struct Case {
        const char* given;
        const char* compiler;
        const char* gpasm;
        const char* gpsim;
    };
    for (const Case& c :
         {Case{"PIC16F84", "PIC16F84", "16f84", "p16f84"}, Case{"pic16f877", "PIC16F877", "16f877", "p16f877"},
          Case{"16F628", "PIC16F628", "16f628", "p16f628"}, Case{"p16f84a", "PIC16F84A", "16f84a", "p16f84a"},
          Case{"PIC12C508", "PIC12C508", "12c508", "p12c508"},
          // Chips that the tools know by a later revision's name.
          Case{"PIC16CR56", "PIC16CR56", "16cr56a", "p16cr56a"}, Case{"16cr57b", "PIC16CR57", "16cr57b", "p16cr57b"},
          Case{"PIC16C58", "PIC16C58", "16c58b", "p16c58b"}, Case{"PIC16CR58", "PIC16CR58", "16cr58b", "p16cr58b"}}) {
        EXPECT_EQ(zek_test::chip_compiler_name(c.given), c.compiler) << c.given;
        EXPECT_EQ(zek_test::chip_gpasm_name(c.given), c.gpasm) << c.given;
        EXPECT_EQ(zek_test::chip_gpsim_name(c.given), c.gpsim) << c.given;
    }
}

// Output for a 12-bit chip may use none of what the core lacks, wherever it
// stands on a line; comments and longer names do not count.
TEST(HarnessNames, TwelveBitInstructionFaults) {
    EXPECT_TRUE(zek_test::is_twelve_bit_chip("PIC16CR57"));
    EXPECT_TRUE(zek_test::is_twelve_bit_chip("12ce519"));
    EXPECT_FALSE(zek_test::is_twelve_bit_chip("PIC16F84"));
    EXPECT_FALSE(zek_test::is_twelve_bit_chip("PIC16C554"));
    const std::pair<const char*, const char*> cases[] = {
        {"\tmovlw 1\r\n\tretlw 0\r\n", ""},
        {"\tmovlw 1\r\n\taddlw 2\r\n", "line 2 uses addlw"},
        {"x\tsublw 2\n", "line 1 uses sublw"},
        {"\treturn\n", "line 1 uses return"},
        {"_interrupt\n\tretfie\n", "line 2 uses retfie"},
        {"\tclrf PCLATH\n", "line 1 uses PCLATH"},
        {"\tmovwf PCLATH, F\n", "line 1 uses PCLATH"},
        {"\tmovlw 1 ; no return here\n", ""},
        {"\tcall return_value\n", ""},
    };
    for (const auto& [text, fault] : cases) {
        const std::string found = zek_test::twelve_bit_instruction_fault(text);
        EXPECT_EQ(found.substr(0, std::string(fault).size()), fault) << text;
        EXPECT_EQ(found.empty(), std::string(fault).empty()) << text;
    }
}

// gpsim clears RAM at reset; a 12-bit chip's RAM is filled with a non-zero
// pattern before the run, on every bank the chip has.
TEST(HarnessSimulate, TwelveBitRamStartsNonZero) {
    ZEK_REQUIRE_GPUTILS();
    const char* program =
        "\tinclude \"p12c509.inc\"\ncell0 equ 0x10\ncell1 equ 0x3F\nhere equ 0x11\n"
        "\tORG 0\n\tmovlw 0x42\n\tmovwf here\nend_of_test\n\tgoto end_of_test\n\tend\n";
    zek_test::RunResult r = zek_test::run_program("PIC12C509", program, {"cell0", "cell1", "here"});
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_NE(r["cell0"], 0u);
    EXPECT_NE(r["cell1"], 0u);
    EXPECT_EQ(r["here"], 0x42u);
    for (const auto& [address, value] : zek_test::twelve_bit_ram_poison("PIC16C57")) {
        EXPECT_NE(value, 0u);
        EXPECT_TRUE((address >= 0x08 && address < 0x20) || (address & 0x1F) >= 0x10) << address;
    }
}

TEST(HarnessNames, EquLines) {
    const std::string text =
        "a           equ 0x2A\n"
        "b\tEQU\tH'1f'\n"
        "c equ D'31'\n"
        "d equ B'101'\n"
        "e equ .12\n"
        "f equ 20\n"
        "g equ 0x21 ; a comment\n"
        "  h equ 0x22\n"
        "; i equ 0x23\n"
        "j equ k+1\n"
        "l  equ  0x7F\r\n"
        "m set 0x24\n"
        "Mixed equ 0x1ff\n"
        "n equ 0xzz\n"
        "o equ";
    zek_test::Symbols expected = {{"a", 0x2a}, {"b", 0x1f}, {"c", 31},   {"d", 5},        {"e", 12},
                                  {"f", 0x20}, {"g", 0x21}, {"l", 0x7f}, {"Mixed", 0x1ff}};
    EXPECT_EQ(zek_test::read_equ_symbols(text), expected);
}

std::string cod_image(std::size_t blocks) { return std::string(blocks * 512, '\0'); }

void put_symbol(std::string& image, std::size_t at, const std::string& name, std::uint32_t value) {
    image[at] = static_cast<char>(name.size());
    image.replace(at + 1, name.size(), name);
    std::size_t v = at + 1 + name.size();
    image[v] = 0x2e;  // type, 16-bit
    image[v + 1] = 0;
    for (int i = 0; i < 4; ++i) image[v + 2 + i] = static_cast<char>(value >> (24 - 8 * i));
}

TEST(HarnessNames, CodFilesWellAndBadlyFormed) {
    zek_test::RunFolder dir;
    struct Case {
        const char* label;
        std::optional<std::string> content;  // none: no file
        std::string error;                   // empty: read
    };
    std::string good = cod_image(3);
    good[0x1c5] = 5;
    good.replace(0x1c6, 5, "16F84");
    good[0x1ce] = 1;  // blocks 1 to 2
    good[0x1d0] = 2;
    put_symbol(good, 512, "first", 0x0c);
    put_symbol(good, 512 + 12, "end_of_test", 0x12345678);
    put_symbol(good, 1024, "second_block", 0x1ff);
    std::string no_symbols = cod_image(1);
    std::string outside = good.substr(0, 1024);
    std::string crossing = good;
    put_symbol(crossing, 1024, std::string(255, 'a'), 1);        // up to 1024 + 262
    put_symbol(crossing, 1024 + 262, std::string(255, 'b'), 2);  // past 1536
    std::string backwards = good;
    backwards[0x1d0] = 0;

    const std::vector<Case> cases = {
        {"missing", std::nullopt, "cannot read "},
        {"empty", std::string(), " is too short for a .cod file"},
        {"short", std::string(100, '\x01'), " is too short for a .cod file"},
        {"outside", outside, ": the symbol table lies outside the file"},
        {"backwards", backwards, ": the symbol table lies outside the file"},
        {"crossing", crossing, ": a symbol crosses its block"},
        {"no_symbols", no_symbols, ""},
        {"good", good, ""},
    };
    for (const Case& c : cases) {
        const std::string path = dir.path() + "/" + c.label + ".cod";
        if (c.content) zek_test::write_file(path, *c.content);
        zek_test::CodFile cod;
        std::string error;
        bool ok = zek_test::read_cod_file(path, cod, error);
        EXPECT_EQ(ok, c.error.empty()) << c.label << ": " << error;
        if (!c.error.empty()) {
            EXPECT_EQ(error, (c.error == "cannot read " ? c.error + path : path + c.error)) << c.label;
        }
    }
    zek_test::CodFile cod;
    std::string error;
    ASSERT_TRUE(zek_test::read_cod_file(dir.path() + "/good.cod", cod, error));
    EXPECT_EQ(cod.processor, "16f84");
    EXPECT_EQ(cod.symbols, (zek_test::Symbols{{"first", 0x0c}, {"end_of_test", 0x12345678}, {"second_block", 0x1ff}}));
}

}  // namespace

// ---------------------------------------------------------------------------
// Pins: the writes of a port register logged with their cycles, and a
// stimulus driving an input pin at given cycles, read back by the program.

const char* const kPinProgram = R"(	include "p16f84.inc"
	__config _WDT_OFF & _XT_OSC
early       equ 0x0c
late        equ 0x0d
	org 0
	bsf STATUS, RP0
	bcf TRISA, 2
	bcf STATUS, RP0
	bcf PORTA, 2
	movf PORTA, W
	movwf early
	nop
	nop
	nop
	bsf PORTA, 2
	movlw D'20'
	movwf late
wait
	decfsz late, F
	goto wait
	movf PORTA, W
	movwf late
	bcf PORTA, 2
end_of_test
	goto end_of_test
	end
)";

TEST(HarnessPins, PortWritesAreLoggedWithTheirCyclesAndStimuliDriveInputs) {
    ZEK_REQUIRE_GPUTILS();
    zek_test::RunOptions options;
    options.log_writes = {"porta"};
    // RA1 high from reset, low from cycle 30 on: the first read sees it high,
    // the second (after the 60-cycle wait) low.
    options.stimuli = {{"porta1", 1, {{30, 0}}}};
    auto r = zek_test::run_program("PIC16F84", crlf(kPinProgram), {"early", "late"}, options);
    ASSERT_TRUE(r.ok()) << r.error << r.sim.output;
    EXPECT_EQ(r["early"] & 0x02u, 0x02u);
    EXPECT_EQ(r["late"] & 0x02u, 0x00u);
    // Three writes of PORTA: bcf, bsf 7 cycles later, bcf after the wait loop.
    ASSERT_EQ(r.sim.writes.size(), 3u);
    for (const zek_test::RegisterWrite& w : r.sim.writes) {
        EXPECT_EQ(w.name, "porta");
        EXPECT_EQ(w.address, 5u);
    }
    EXPECT_EQ(r.sim.writes[0].pc, 3u);
    EXPECT_EQ(r.sim.writes[0].value & 0x04u, 0u);
    EXPECT_EQ(r.sim.writes[1].pc, 9u);
    EXPECT_EQ(r.sim.writes[1].value & 0x04u, 0x04u);
    EXPECT_EQ(r.sim.writes[1].cycle - r.sim.writes[0].cycle, 6u);
    // The bsf, movlw, movwf, 19 passes of decfsz/goto (3 cycles) and the
    // last (2), movf, movwf: 64 cycles from the bsf to the bcf.
    EXPECT_EQ(r.sim.writes[2].cycle - r.sim.writes[1].cycle, 1u + 2u + 19u * 3u + 2u + 2u);
    EXPECT_EQ(r.sim.writes[2].value & 0x04u, 0u);
}

TEST(HarnessPins, UnknownRegistersAndPinsAreReportedNotIgnored) {
    ZEK_REQUIRE_GPUTILS();
    {
        zek_test::RunOptions options;
        options.log_writes = {"portq"};
        auto r = zek_test::run_program("PIC16F84", crlf(kPinProgram), {"early"}, options);
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error.find("portq"), std::string::npos) << r.error;
    }
    {
        zek_test::RunOptions options;
        options.stimuli = {{"portq9", 1, {{30, 0}}}};
        auto r = zek_test::run_program("PIC16F84", crlf(kPinProgram), {"early"}, options);
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error.find("portq9"), std::string::npos) << r.error;
    }
}

namespace {

// ---------------------------------------------------------------------------
// The chips gpsim runs a catalogue chip's code on.

const char* const kHeaderFolder = "/usr/share/gputils/header";

// The registers ("NAME EQU H'0086'"), the RAM limit and the unimplemented
// ranges of an assembler header.
struct Header {
    std::map<std::string, unsigned> registers;
    unsigned max_ram = 0;
    std::vector<std::pair<unsigned, unsigned>> bad;
    bool read(const std::string& chip) {
        std::ifstream in(std::string(kHeaderFolder) + "/p" + chip + ".inc");
        static const std::regex equ(R"(^\s*([A-Za-z_][A-Za-z0-9_]*)\s+EQU\s+H'([0-9A-Fa-f]+)')", std::regex::icase);
        static const std::regex maxram(R"(^\s*__MAXRAM\s+H'([0-9A-Fa-f]+)')", std::regex::icase);
        static const std::regex badram(R"(^\s*__BADRAM\s+H'([0-9A-Fa-f]+)'(\s*-\s*H'([0-9A-Fa-f]+)')?)",
                                       std::regex::icase);
        std::string line;
        std::smatch m;
        bool in_registers = false;
        while (std::getline(in, line)) {
            // The register definitions stand between these two comment lines.
            if (line.find("Register Definitions") != std::string::npos) in_registers = true;
            if (line.find(" Bits ") != std::string::npos) in_registers = false;
            if (in_registers && std::regex_search(line, m, equ))
                registers.emplace(m[1].str(), std::stoul(m[2].str(), nullptr, 16));
            else if (std::regex_search(line, m, maxram))
                max_ram = std::stoul(m[1].str(), nullptr, 16);
            else if (std::regex_search(line, m, badram)) {
                const unsigned first = std::stoul(m[1].str(), nullptr, 16);
                bad.emplace_back(first, m[3].matched ? std::stoul(m[3].str(), nullptr, 16) : first);
            }
        }
        return !registers.empty() && max_ram != 0;
    }
    bool is_ram(unsigned address) const {
        if (address > max_ram) return false;
        for (const auto& [first, last] : bad)
            if (address >= first && address <= last) return false;
        for (const auto& [name, at] : registers)
            if (at == address) return false;
        return true;
    }
};

// Whether gpsim runs a program on the chip (it lists some it cannot make).
bool gpsim_runs(const std::string& chip) {
    static std::map<std::string, bool> made;
    const auto known = made.find(chip);
    if (known != made.end()) return known->second;
    const zek_test::Assembly a = zek_test::assemble_text(chip, "\tORG 0\nhere\tgoto here\n\tEND\n");
    const bool ok = a.ok && zek_test::simulate(chip, a.hex_path, zek_test::Stop(0), 2000, {}).passed();
    made[chip] = ok;
    return ok;
}

// Whether gpsim, running code for the chip, takes the page bits into a goto:
// from page 0, with the bit of page 1 set (PA0 on the 12-bit core, PCLATH<3>
// on the 14-bit core), "goto 0x10" runs the code at word 0x10 of page 1,
// which writes 2 where that of page 0 writes 1.
bool gpsim_follows_page_bits(const std::string& chip, bool twelve_bit) {
    const std::string page_bit = twelve_bit ? "3, 5" : "0x0A, 3";
    const std::string text =
        std::string("flag\tequ ") + (twelve_bit ? "0x10" : "0x20") + "\n\tORG 0\n\tclrf flag\n\tbsf " + page_bit +
        "\n\tgoto 0x10\n\tORG 0x10\n\tmovlw 1\n\tmovwf flag\n\tbcf " + page_bit +
        "\n\tgoto 0x20\n\tORG 0x20\nend_of_test\n\tgoto end_of_test\n\tORG " + (twelve_bit ? "0x210" : "0x810") +
        "\n\tmovlw 2\n\tmovwf flag\n\tbcf " + page_bit + "\n\tgoto 0x20\n\tEND\n";
    const auto r = zek_test::run_program(chip, text, {"flag"});
    return r.ok() && r["flag"] == 2u;
}

// The 12-bit chips of four banks, the PIC16C52 and the PIC16C56 (whose page
// bit gpsim ignores) run on the SX model; gpasm lacks the PIC16C641 and
// PIC16C661.
const std::set<std::string> kModelChips = {"PIC16C52", "PIC16C56",  "PIC16CR56", "PIC16C57",  "PIC16CR57",
                                           "PIC16C58", "PIC16CR58", "PIC16C505", "PIC16C641", "PIC16C661"};

std::vector<const CDeviceInfo*> catalogue_pics() {
    std::vector<const CDeviceInfo*> pics;
    for (const CDeviceInfo& device : g_device_table)
        if (device.family == FAMILY_PIC) pics.push_back(&device);
    return pics;
}

// The catalogue's PICs are taken twenty to a case, so that the cases share
// the machine's cores.
constexpr std::size_t PICS_PER_CASE = 20;

std::vector<std::size_t> pic_groups() {
    std::vector<std::size_t> firsts;
    for (std::size_t first = 0; first < catalogue_pics().size(); first += PICS_PER_CASE) firsts.push_back(first);
    return firsts;
}

// The probe tells a chip gpsim runs from one it does not, and as many PICs
// as there have always been run on another chip.
TEST(HarnessStandIns, FortySevenPicsRunOnAChipWithTheirRegistersAndRam) {
    ZEK_REQUIRE_GPUTILS();
    ASSERT_TRUE(gpsim_runs("16f628"));
    EXPECT_FALSE(gpsim_runs("16cr84"));
    int stand_ins = 0;
    for (const CDeviceInfo* device : catalogue_pics()) {
        const std::string runs_on = zek_test::gpsim_chip_for(device->name);
        if (!runs_on.empty() && runs_on != zek_test::chip_gpasm_name(device->name)) ++stand_ins;
    }
    EXPECT_EQ(stand_ins, 47);
}

class HarnessStandIns : public ::testing::TestWithParam<std::size_t> {};

TEST_P(HarnessStandIns, EveryPicRunsOnItselfOrOnAChipWithItsRegistersAndRam) {
    ZEK_REQUIRE_GPUTILS();
    const std::vector<const CDeviceInfo*> pics = catalogue_pics();
    const std::size_t end = std::min(GetParam() + PICS_PER_CASE, pics.size());
    for (std::size_t i = GetParam(); i < end; ++i) {
        const CDeviceInfo& device = *pics[i];
        SCOPED_TRACE(device.name);
        const std::string chip = zek_test::chip_gpasm_name(device.name);
        const std::string runs_on = zek_test::gpsim_chip_for(device.name);
        EXPECT_EQ(runs_on.empty(), kModelChips.count(device.name) == 1) << runs_on;
        if (runs_on.empty()) continue;
        EXPECT_TRUE(gpsim_runs(runs_on)) << "gpsim does not run the " << runs_on;
        // A program of more than one page jumps between them as on the chip.
        const bool twelve_bit = device.core != CChipCore::PIC14;
        if (device.words > (twelve_bit ? 0x200u : 0x800u)) {
            EXPECT_TRUE(gpsim_follows_page_bits(runs_on, twelve_bit))
                << "gpsim's " << runs_on << " does not follow the page bits";
        }
        if (runs_on == chip) continue;
        Header own, other;
        ASSERT_TRUE(own.read(chip));
        ASSERT_TRUE(other.read(runs_on)) << runs_on;
        // Every register the program may name without declaring it, at the
        // same address.
        int count = 0;
        const CChipRegister* registers = chip_registers(&device, &count);
        for (int r = 0; r < count; ++r) {
            const auto it = other.registers.find(registers[r].name);
            EXPECT_TRUE(it != other.registers.end() && it->second == static_cast<unsigned>(registers[r].address))
                << registers[r].name << " on " << runs_on;
        }
        // Every RAM cell the compiler may hand out is RAM on the other chip
        // (a shared cell at its address in bank 0).
        const std::unique_ptr<CRamMap> map(create_ram_map(device.id));
        ASSERT_NE(map, nullptr);
        for (int bank = 0; bank < map->bank_count(); ++bank)
            for (int cell = 0; cell < map->bank_size(); ++cell) {
                const bool shared_copy = bank > 0 && map->in_shared(cell);
                if (map->cell_value(bank, cell) != 255 || shared_copy) continue;
                const unsigned address = static_cast<unsigned>(bank * map->stride() + cell);
                EXPECT_TRUE(own.is_ram(address)) << std::hex << address << " on " << chip;
                EXPECT_TRUE(other.is_ram(address)) << std::hex << address << " on " << runs_on;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Pics, HarnessStandIns, ::testing::ValuesIn(pic_groups()),
                         [](const ::testing::TestParamInfo<std::size_t>& first) {
                             const std::vector<const CDeviceInfo*> pics = catalogue_pics();
                             const std::size_t last = std::min(first.param + PICS_PER_CASE, pics.size()) - 1;
                             return std::string(pics[first.param]->name) + "_To_" + pics[last]->name;
                         });

}  // namespace

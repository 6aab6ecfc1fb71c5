// C programs with functions called from main and from a timer interrupt,
// compiled by zekw, assembled by gpasm and run in gpsim: the values that the
// functions write into parameters, locals and globals read back as the host
// computes them, the interrupted code finds W, STATUS, FSR and PCLATH as it
// left them, and every function returns to its caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/passes/tests/e2e_support.h"
#include "testsupport/pic_harness.h"

namespace {

using e2e::hex8;

struct Chip {
    const char* name;
    // Globals declared before the program's own, never used: on a chip with
    // banked RAM they push the program's variables out of bank 0.
    int fillers;
    // A chip with four code pages and four RAM banks, where the compiler
    // selects banks: the interrupt also calls into the last page and writes
    // into banks 1 to 3. Else a chip whose RAM is all shared, where the
    // compiler selects no bank and the program selects bank 1 itself for the
    // timer's option register.
    bool paged;
};

void PrintTo(const Chip& chip, std::ostream* out) { *out << chip.name; }

// Runs the timer from the instruction clock without prescaler (an interrupt
// every 256 cycles) and turns its interrupt on.
std::string timer_on(const Chip& chip) {
    const char* option = chip.paged ? " movlw 0x88\n movwf OPTION_REG\n"
                                    : " movlw 0x88\n bsf STATUS, RP0\n movwf OPTION_REG\n bcf STATUS, RP0\n";
    return std::string(option) + " clrf TMR0\n movlw 0xA0 ; GIE and T0IE\n movwf INTCON\n";
}

std::string chip_name(const ::testing::TestParamInfo<Chip>& info) { return std::string(info.param.name); }

const std::vector<Chip> CHIPS = {{"PIC16F84", 0, false}, {"PIC16F877", 110, true}};

std::string fillers(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += "char filler" + std::to_string(i) + ";\n";
    return s;
}

// ---------------------------------------------------------------------------
// Calls from main and from the interrupt

constexpr unsigned ROUNDS = 24;  // main's loop
constexpr unsigned TICKS = 12;   // interrupts before the interrupt turns itself off
constexpr unsigned MIX_B = 0xC8;
constexpr unsigned OUTER_B = 0x11;
constexpr unsigned WIDEN_ARGUMENT = 0xEEDD;
constexpr unsigned WIDEN_ADDEND = 0x1234;

// main runs ROUNDS rounds of calls with its loop counter k as the argument:
// mix(k, MIX_B) leaves a + b, a ^ b and a - b in its locals, which main adds,
// xors and adds into globals; outer(k) keeps k in a local, calls mix(k,
// OUTER_B) itself and adds mix's sum plus k into a global. widen(v) adds
// WIDEN_ADDEND to a 16-bit parameter in a 16-bit local and copies it into a
// 16-bit global. The timer interrupt counts itself, calls isr_work(count),
// which leaves 2 * count + 3 in its local, keeps that in its own local and
// adds it into a global; after TICKS interrupts it turns the timer interrupt
// off, which main waits for.
std::string calls_program(const Chip& chip) {
    std::string s;
    s += fillers(chip.fillers);
    s += "char main_entries;\nchar ticks;\nchar isum;\nchar acc_s;\nchar acc_x;\nchar acc_d;\nchar acc_o;\n"
         "char ticks_after_rounds;\nint total;\n";
    s += "void mix(char a, char b)\n{\n char s;\n char x;\n char d;\n"
         " asm {\n movf param00_mix, W\n addwf param01_mix, W\n movwf _s_mix\n"
         " movf param00_mix, W\n xorwf param01_mix, W\n movwf _x_mix\n"
         " movf param01_mix, W\n subwf param00_mix, W\n movwf _d_mix\n }\n}\n";
    s += "void outer(char k)\n{\n char o;\n"
         " asm {\n movf param00_outer, W\n movwf _o_outer\n movwf param00_mix\n movlw " +
         hex8(OUTER_B) +
         "\n"
         " movwf param01_mix\n call _mix ; sum into s\n movf _s_mix, W\n addwf _o_outer, W\n addwf _acc_o, F\n }\n}\n";
    s += "void widen(int v)\n{\n int w;\n"
         " asm {\n movf param00_widen, W\n addlw " +
         hex8(WIDEN_ADDEND) +
         "\n movwf _w_widen\n"
         " movf param00_widen+1, W\n btfsc STATUS, C\n addlw 0x01\n addlw " +
         hex8(WIDEN_ADDEND >> 8) +
         "\n"
         " movwf _w_widen+1\n movf _w_widen, W\n movwf _total\n movf _w_widen+1, W\n movwf _total+1\n }\n}\n";
    s += "void isr_work(char n)\n{\n char q;\n"
         " asm {\n movf param00_isr_work, W\n movwf _q_isr_work\n addwf _q_isr_work, W\n addlw 0x03\n"
         " movwf _q_isr_work\n }\n}\n";
    s += "void never_called(void)\n{\n char z;\n asm clrf _z_never_called\n}\n";
    s += "void interrupt(void)\n{\n char c;\n"
         " asm {\n bcf INTCON, T0IF\n incf _ticks, F\n movf _ticks, W\n movwf param00_isr_work\n"
         " call _isr_work\n movf _q_isr_work, W\n movwf _c_interrupt\n addwf _isum, F\n"
         " movf _ticks, W\n xorlw " +
         hex8(TICKS) + "\n btfsc STATUS, Z\n bcf INTCON, T0IE\n }\n}\n";
    s += "void main(void)\n{\n char m;\n"
         " asm {\n incf _main_entries, F\n" +
         timer_on(chip) + " movlw " + hex8(ROUNDS) + "\n movwf _m_main\n }\n";
    s += " asm: e2e_round\n";
    s += " asm {\n movf _m_main, W\n movwf param00_mix\n movlw " + hex8(MIX_B) +
         "\n movwf param01_mix\n"
         " call _mix\n movf _s_mix, W\n addwf _acc_s, F\n movf _x_mix, W\n xorwf _acc_x, F\n"
         " movf _d_mix, W\n addwf _acc_d, F\n movf _m_main, W\n movwf param00_outer\n call _outer\n"
         " decfsz _m_main, F\n goto e2e_round\n movf _ticks, W\n movwf _ticks_after_rounds\n"
         " movlw " +
         hex8(WIDEN_ARGUMENT) + "\n movwf param00_widen\n movlw " + hex8(WIDEN_ARGUMENT >> 8) +
         "\n"
         " movwf param00_widen+1\n call _widen\n }\n";
    s += " asm: e2e_wait\n asm {\n btfsc INTCON, T0IE\n goto e2e_wait\n }\n";
    s += e2e::stop_loop() + "}\n";
    return s;
}

class CallsAndInterrupt : public ::testing::TestWithParam<Chip> {};

TEST_P(CallsAndInterrupt, ValuesWrittenByFunctionsReadBackAsComputed) {
    ZEK_REQUIRE_GPUTILS();
    const Chip& chip = GetParam();
    const std::string source = calls_program(chip);
    zek_test::RunOptions options;
    options.stop = e2e::kStop;
    options.max_cycles = 60000;
    const std::vector<zek_test::Var> vars = {"_main_entries",
                                             "_ticks",
                                             "_isum",
                                             "_acc_s",
                                             "_acc_x",
                                             "_acc_d",
                                             "_acc_o",
                                             "_ticks_after_rounds",
                                             zek_test::word("_total"),
                                             "_s_mix",
                                             "_x_mix",
                                             "_d_mix",
                                             "param00_mix",
                                             "param01_mix",
                                             "_o_outer",
                                             "_m_main",
                                             zek_test::word("_w_widen"),
                                             zek_test::word("param00_widen"),
                                             "_q_isr_work",
                                             "_c_interrupt",
                                             "param00_isr_work"};
    const zek_test::RunResult r = zek_test::compile_and_run(chip.name, source, {}, vars, options);
    ASSERT_TRUE(r.ok()) << e2e::why(r) << "\n" << source;

    EXPECT_EQ(r["_main_entries"], 1u);
    unsigned acc_s = 0, acc_x = 0, acc_d = 0, acc_o = 0;
    for (unsigned k = ROUNDS; k >= 1; --k) {
        acc_s += k + MIX_B;
        acc_x ^= k ^ MIX_B;
        acc_d += k - MIX_B;
        acc_o += (k + OUTER_B) + k;
    }
    EXPECT_EQ(r["_acc_s"], acc_s & 0xFF);
    EXPECT_EQ(r["_acc_x"], acc_x & 0xFF);
    EXPECT_EQ(r["_acc_d"], acc_d & 0xFF);
    EXPECT_EQ(r["_acc_o"], acc_o & 0xFF);
    // The last call of mix came from outer(1).
    EXPECT_EQ(r["param00_mix"], 1u);
    EXPECT_EQ(r["param01_mix"], OUTER_B);
    EXPECT_EQ(r["_s_mix"], (1 + OUTER_B) & 0xFF);
    EXPECT_EQ(r["_x_mix"], (1 ^ OUTER_B) & 0xFF);
    EXPECT_EQ(r["_d_mix"], (1 - OUTER_B) & 0xFF);
    EXPECT_EQ(r["_o_outer"], 1u);
    EXPECT_EQ(r["_m_main"], 0u);
    EXPECT_EQ(r["param00_widen"], WIDEN_ARGUMENT);
    EXPECT_EQ(r["_w_widen"], (WIDEN_ARGUMENT + WIDEN_ADDEND) & 0xFFFF);
    EXPECT_EQ(r["_total"], (WIDEN_ARGUMENT + WIDEN_ADDEND) & 0xFFFF);

    unsigned isum = 0;
    for (unsigned k = 1; k <= TICKS; ++k) isum += 2 * k + 3;
    EXPECT_EQ(r["_ticks"], TICKS);
    EXPECT_EQ(r["_isum"], isum & 0xFF);
    EXPECT_EQ(r["param00_isr_work"], TICKS);
    EXPECT_EQ(r["_q_isr_work"], 2 * TICKS + 3);
    EXPECT_EQ(r["_c_interrupt"], 2 * TICKS + 3);
    // The interrupts came while main's rounds ran, not only after them.
    EXPECT_GE(r["_ticks_after_rounds"], 2u);
    EXPECT_LT(r["_ticks_after_rounds"], TICKS);

    EXPECT_NE(r.compiler_messages.find("The function 'never_called' was not called. Code generation skipped"),
              std::string::npos)
        << r.compiler_messages;
    EXPECT_EQ(r.compiler_messages.find("used both in interrupt and main code"), std::string::npos)
        << r.compiler_messages;
    // Nothing of the uncalled function was written.
    EXPECT_EQ(r.assembly.symbols.count("_never_called"), 0u);
}

INSTANTIATE_TEST_SUITE_P(Chips, CallsAndInterrupt, ::testing::ValuesIn(CHIPS), chip_name);

// ---------------------------------------------------------------------------
// Context across the interrupt

constexpr unsigned CONTEXT_TICKS = 4;
constexpr unsigned W_VALUE = 0xA5;
constexpr unsigned FSR_VALUE = 0x5A;
constexpr unsigned ISR_CELL_VALUE = 0x3C;
// STATUS bits: IRP, RP1, RP0, Z, DC (left clear), C; TO and PD are the chip's.
constexpr unsigned STATUS_IRP = 0x80, STATUS_RP1 = 0x40, STATUS_RP0 = 0x20, STATUS_Z = 0x04, STATUS_C = 0x01;
constexpr unsigned STATUS_CHECKED = 0xE7;

// What main leaves in STATUS and PCLATH before it waits for the interrupts.
unsigned status_before(const Chip& chip) {
    return chip.paged ? STATUS_IRP | STATUS_RP1 | STATUS_Z | STATUS_C : STATUS_RP0 | STATUS_Z | STATUS_C;
}
// On the paged chip the waiting function lies in code page 1, so PCLATH
// selects that page (bit 3) besides bits 0 and 2.
unsigned pclath_before(const Chip& chip) { return chip.paged ? 0x0D : 0x05; }

// Sets W, STATUS (bank bits and flags), FSR and PCLATH, waits on an
// instruction that changes none of them until the interrupt has turned itself
// off, then copies them into cells shared by every bank (no bank select comes
// between).
std::string hold_function(const Chip& chip) {
    std::string s;
    s += std::string("void hold(void)") + (chip.paged ? " @ 0x900" : "") + "\n{\n";
    s += " asm {\n incf _hold_entries, F\n movlw " + hex8(FSR_VALUE) + "\n movwf FSR\n";
    s += " movlw " + hex8(pclath_before(chip)) + "\n movwf PCLATH\n";
    const unsigned status = status_before(chip);
    s += status & STATUS_IRP ? " bsf STATUS, IRP\n" : " bcf STATUS, IRP\n";
    s += status & STATUS_RP1 ? " bsf STATUS, RP1\n" : " bcf STATUS, RP1\n";
    s += status & STATUS_RP0 ? " bsf STATUS, RP0\n" : " bcf STATUS, RP0\n";
    s += " bsf STATUS, C\n bcf STATUS, DC\n bsf STATUS, Z\n movlw " + hex8(W_VALUE) + "\n }\n";
    s += " asm: e2e_spin\n";
    s += " asm {\n btfsc INTCON, T0IE\n goto e2e_spin\n movwf _keep_w\n swapf STATUS, W\n movwf _keep_status\n"
         " movf FSR, W\n movwf _keep_fsr\n movf PCLATH, W\n movwf _keep_pclath\n }\n}\n";
    return s;
}

// main turns the timer interrupt on and calls hold(). The interrupt changes
// everything that hold() checks: it writes a cell through FSR (with its IRP
// bit set by an irp line), selects other banks, on the paged chip calls a
// function in the last code page, writes PCLATH and leaves other flags in
// STATUS and another value in W.
std::string context_program(const Chip& chip) {
    const unsigned shared = chip.paged ? 0x7C : 0x4C;  // the last four cells of the shared RAM
    std::string s;
    s += "char keep_w @ " + hex8(shared) + ";\nchar keep_status @ " + hex8(shared + 1) + ";\n";
    s += "char keep_fsr @ " + hex8(shared + 2) + ";\nchar keep_pclath @ " + hex8(shared + 3) + ";\n";
    s += fillers(chip.fillers);
    s += "char ticks;\nchar isr_cell;\nchar far_count;\nchar hold_entries;\nchar main_entries;\n";
    if (chip.paged) {
        s += "char up1 @ 0xA0;\nchar up2 @ 0x110;\nchar up3 @ 0x190;\n";
    }
    // Functions at fixed code addresses come in the order of their addresses.
    s += hold_function(chip);
    if (chip.paged) s += "void isr_far(void) @ 0x1800\n{\n asm incf _far_count, F\n}\n";
    s += "void interrupt(void)\n{\n asm {\n bcf INTCON, T0IF\n incf _ticks, F\n"
         " movlw _isr_cell\n movwf FSR\n irp _isr_cell\n movlw " +
         hex8(ISR_CELL_VALUE) + "\n movwf INDF\n";
    if (chip.paged) {
        s += " movlw 0x62\n movwf _up2\n movlw 0x63\n movwf _up3\n call _isr_far\n";
    }
    s += " movf _ticks, W\n xorlw " + hex8(CONTEXT_TICKS) + "\n btfsc STATUS, Z\n bcf INTCON, T0IE\n";
    // The bank left selected differs from the interrupted code's in every bank bit.
    s += chip.paged ? " movlw 0x61\n movwf _up1\n" : " bcf STATUS, RP0\n";
    s += " movlw 0x06\n movwf PCLATH\n movlw 0x0F\n addlw 0x01 ; W 0x10, DC set, C and Z clear\n }\n}\n";
    s += "void main(void)\n{\n asm {\n incf _main_entries, F\n" + timer_on(chip) + " call _hold\n }\n";
    s += e2e::stop_loop() + "}\n";
    return s;
}

class InterruptContext : public ::testing::TestWithParam<Chip> {};

TEST_P(InterruptContext, WStatusFsrAndPclathAreUnchangedAcrossTheInterrupt) {
    ZEK_REQUIRE_GPUTILS();
    const Chip& chip = GetParam();
    const std::string source = context_program(chip);
    zek_test::RunOptions options;
    options.stop = e2e::kStop;
    options.max_cycles = 20000;
    std::vector<zek_test::Var> vars = {"_keep_w", "_keep_status", "_keep_fsr",     "_keep_pclath",
                                       "_ticks",  "_isr_cell",    "_hold_entries", "_main_entries"};
    if (chip.paged) vars.insert(vars.end(), {"_far_count", "_up1", "_up2", "_up3"});
    const zek_test::RunResult r = zek_test::compile_and_run(chip.name, source, {}, vars, options);
    ASSERT_TRUE(r.ok()) << e2e::why(r) << "\n" << source;

    // The code ran once through: a return from the interrupt to the wrong
    // place that wandered back into main or hold() would count twice.
    EXPECT_EQ(r["_main_entries"], 1u);
    EXPECT_EQ(r["_hold_entries"], 1u);
    // The interrupt ran and did what it does.
    EXPECT_EQ(r["_ticks"], CONTEXT_TICKS);
    EXPECT_EQ(r["_isr_cell"], ISR_CELL_VALUE);
    if (chip.paged) {
        EXPECT_EQ(r["_far_count"], CONTEXT_TICKS);
        EXPECT_EQ(r["_up1"], 0x61u);
        EXPECT_EQ(r["_up2"], 0x62u);
        EXPECT_EQ(r["_up3"], 0x63u);
    }
    // And the interrupted code saw none of it.
    const unsigned status = ((r["_keep_status"] << 4) | (r["_keep_status"] >> 4)) & 0xFF;
    EXPECT_EQ(r["_keep_w"], W_VALUE);
    EXPECT_EQ(status & STATUS_CHECKED, status_before(chip)) << std::hex << "STATUS 0x" << status;
    EXPECT_EQ(r["_keep_fsr"], FSR_VALUE);
    EXPECT_EQ(r["_keep_pclath"], pclath_before(chip));
}

INSTANTIATE_TEST_SUITE_P(Chips, InterruptContext, ::testing::ValuesIn(CHIPS), chip_name);

// ---------------------------------------------------------------------------
// Returns

// loop3() ends in a loop whose jump back is skipped on the last round, so
// the code runs on past it to the function's return.
const char* const SKIPPED_LAST_JUMP_PROGRAM =
    "char n;\nchar m;\nchar after;\n"
    "void loop3(void)\n{\n asm {\n movlw 0x03\n movwf _n\n }\n asm: e2e_again\n"
    " asm {\n incf _m, F\n decfsz _n, F\n goto e2e_again\n }\n}\n"
    "void main(void)\n{\n asm {\n call _loop3\n movlw 0x5a\n movwf _after\n }\n"
    " asm: e2e_done\n asm goto e2e_done\n}\n";

void expect_return_from_skipped_last_jump(const std::vector<std::string>& switches) {
    zek_test::RunOptions options;
    options.stop = e2e::kStop;
    options.max_cycles = 2000;
    const zek_test::RunResult r =
        zek_test::compile_and_run("PIC16F84", SKIPPED_LAST_JUMP_PROGRAM, switches, {"_m", "_after"}, options);
    ASSERT_TRUE(r.ok()) << e2e::why(r);
    EXPECT_EQ(r["_m"], 3u);
    EXPECT_EQ(r["_after"], 0x5Au);
}

TEST(FunctionEnd, ALastJumpThatIsSkippedRunsOnToTheReturn) {
    ZEK_REQUIRE_GPUTILS();
    for (const char* level : {"-O0", "-O1"}) {
        SCOPED_TRACE(level);
        expect_return_from_skipped_last_jump({level});
        if (IsSkipped()) return;
    }
}

// At -O2 (the default) a function whose last line is a goto needs no return,
// unless a skip guards that goto: then it runs on to the return.
TEST(FunctionEnd, ALastJumpThatIsSkippedRunsOnToTheReturnAtO2) {
    ZEK_REQUIRE_GPUTILS();
    expect_return_from_skipped_last_jump({"-O2"});
}

// "Interrupt" and "MAIN" are ordinary functions that are kept although
// nothing calls them, as main and interrupt are: what they call, a function
// of the program or a library routine, is kept with them, or the assembly
// would call labels it never defines.
TEST(EntryNamesInAnotherCase, KeepWhatTheyCall) {
    const char* const program =
        "char c;\n"
        "void helper(void)\n{\n    c = 2;\n}\n"
        "void Interrupt(void)\n{\n    helper();\n    putchar('a');\n}\n"
        "void MAIN(void)\n{\n    c = c / 3;\n}\n"
        "void main(void)\n{\n    c = 1;\n}\n";
    for (const char* chip : {"PIC16F84", "PIC16C73"}) {
        SCOPED_TRACE(chip);
        const e2e::Compile r = e2e::compile_only(chip, program);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.err.find("not called"), std::string::npos) << r.err;
        std::string text = e2e::slurp(r.asm_path);
        std::erase(text, '\r');
        for (const char* label : {"\n_helper\n", "\n__zek_putchar\n", "\n_Interrupt\n", "\n_MAIN\n"})
            EXPECT_NE(text.find(label), std::string::npos) << label;
    }
}

}  // namespace

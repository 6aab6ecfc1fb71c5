// Statements run for real: small programs (sorting, search, counting, state
// machines, nested loops, call chains, an interrupt) compiled by zekw,
// assembled by gpasm and run by gpsim on several chips; the variables they
// leave in RAM are compared with the same algorithms run on the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "pic_harness.h"

namespace {

const char* const kChips[] = {"PIC16F84", "PIC16F877", "PIC16F628"};

// The stop label that ends every program: a label and a jump to itself, so
// that the simulator has an instruction to stop at.
const char* const kStop = "asm: {\nend_of_test\n}\n asm goto end_of_test\n";

// ---------------------------------------------------------------------------
// Sorting, search, counting, nested loops with break and continue, a state
// machine written with switch.

const std::uint8_t kData[8] = {9, 3, 200, 7, 0, 55, 3, 18};

const char* const kAlgorithms = R"(char data[8];
char s0, s1, s2, s3, s4, s5, s6, s7;
char n, i, j, t, found, pos, cnt, bits, v, state, trace, steps, evens, pairs;
int total;

void main(void)
{
    data[0] = 9; data[1] = 3; data[2] = 200; data[3] = 7; data[4] = 0; data[5] = 55; data[6] = 3; data[7] = 18;
    n = 8;
    for (i = 0; i < n - 1; i++) {
        for (j = 0; j < n - 1 - i; j++) {
            if (data[j] > data[j + 1]) {
                t = data[j];
                data[j] = data[j + 1];
                data[j + 1] = t;
            }
        }
    }
    found = 0;
    pos = 255;
    i = 0;
    while (i < n) {
        if (data[i] == 55) { found = 1; pos = i; break; }
        i++;
    }
    cnt = 0;
    for (i = 0; i < 200; i++) {
        if (i & 1) continue;
        if (i == 40) break;
        cnt++;
    }
    bits = 0;
    v = 0xB5;
    while (v) {
        if (v & 1) bits++;
        v = v >> 1;
    }
    state = 1;
    trace = 0;
    steps = 0;
    while (state != 9) {
        switch (state) {
        case 0: trace = trace + 1; state = 3; break;
        case 1: trace = trace + 10;
        case 2: trace = trace + 100; state = 4; break;
        case 3: state = 9; break;
        case 300: trace = trace + 50;
        default: state = 0;
        }
        steps++;
    }
    pairs = 0;
    evens = 0;
    for (i = 0; i < 6; i++) {
        for (j = 0; j < 6; j++) {
            if (j > i) break;
            if (j == 2) continue;
            pairs++;
        }
        if (i & 1) continue;
        evens++;
    }
    total = 0;
    for (i = 0; i < 30; i++) total = total + 1000;
    s0 = data[0]; s1 = data[1]; s2 = data[2]; s3 = data[3];
    s4 = data[4]; s5 = data[5]; s6 = data[6]; s7 = data[7];
)";

struct AlgorithmResults {
    std::vector<unsigned> sorted;
    unsigned found = 0, pos = 255, cnt = 0, bits = 0, trace = 0, steps = 0, pairs = 0, evens = 0, total = 0;
};

AlgorithmResults run_on_host() {
    AlgorithmResults r;
    std::vector<std::uint8_t> d(kData, kData + 8);
    std::sort(d.begin(), d.end());
    r.sorted.assign(d.begin(), d.end());
    for (unsigned i = 0; i < 8; ++i)
        if (d[i] == 55) {
            r.found = 1;
            r.pos = i;
            break;
        }
    for (unsigned i = 0; i < 200; ++i) {
        if (i & 1) continue;
        if (i == 40) break;
        ++r.cnt;
    }
    for (unsigned v = 0xB5; v; v >>= 1) r.bits += v & 1;
    unsigned state = 1;
    std::uint8_t trace = 0;
    while (state != 9) {
        switch (state) {
        case 0:
            trace += 1;
            state = 3;
            break;
        case 1: trace += 10; [[fallthrough]];
        case 2:
            trace += 100;
            state = 4;
            break;
        case 3: state = 9; break;
        default: state = 0;
        }
        ++r.steps;
    }
    r.trace = trace;
    for (unsigned i = 0; i < 6; ++i) {
        for (unsigned j = 0; j < 6; ++j) {
            if (j > i) break;
            if (j == 2) continue;
            ++r.pairs;
        }
        if (i & 1) continue;
        ++r.evens;
    }
    for (unsigned i = 0; i < 30; ++i) r.total = (r.total + 1000) & 0xFFFF;
    return r;
}

void run_algorithms(const char* chip, const std::vector<std::string>& switches) {
    std::vector<zek_test::Var> vars;
    for (int n = 0; n < 8; ++n) vars.emplace_back("_s" + std::to_string(n));
    for (const char* name : {"_found", "_pos", "_cnt", "_bits", "_trace", "_steps", "_pairs", "_evens"})
        vars.emplace_back(name);
    vars.push_back(zek_test::word("_total"));
    zek_test::RunResult r = zek_test::compile_and_run(chip, std::string(kAlgorithms) + kStop + "}\n", switches, vars);
    ASSERT_TRUE(r.ok()) << r.error << "\n" << r.compiler_messages;
    const AlgorithmResults host = run_on_host();
    for (int n = 0; n < 8; ++n) EXPECT_EQ(r["_s" + std::to_string(n)], host.sorted[n]) << n;
    EXPECT_EQ(r["_found"], host.found);
    EXPECT_EQ(r["_pos"], host.pos);
    // `continue` in a for loop runs the step: otherwise the loop never ends.
    EXPECT_EQ(r["_cnt"], host.cnt);
    EXPECT_EQ(r["_bits"], host.bits);
    // case 1 runs on into case 2's body (not its test, which would fail).
    EXPECT_EQ(r["_trace"], host.trace);
    EXPECT_EQ(r["_steps"], host.steps);
    EXPECT_EQ(r["_pairs"], host.pairs);
    EXPECT_EQ(r["_evens"], host.evens);
    EXPECT_EQ(r["_total"], host.total);
}

// A chip and an optimisation level switch.
using ChipAndLevel = std::tuple<const char*, const char*>;

std::string chip_and_level_name(const ::testing::TestParamInfo<ChipAndLevel>& p) {
    return std::string(std::get<0>(p.param)) + "_O" + std::string(std::get<1>(p.param)).substr(2);
}

class StatementsRun : public ::testing::TestWithParam<ChipAndLevel> {};

TEST_P(StatementsRun, SortSearchCountAndASwitchStateMachineComputeTheHostsValues) {
    ZEK_REQUIRE_GPUTILS();
    const auto [chip, level] = GetParam();
    run_algorithms(chip, {level});
}

// With the C source echoed into the assembly (-SRC) the code is the same.
TEST_P(StatementsRun, TheSameProgramWithEchoedSourceLines) {
    ZEK_REQUIRE_GPUTILS();
    const auto [chip, level] = GetParam();
    run_algorithms(chip, {level, "-SRC"});
}

// ---------------------------------------------------------------------------
// Calls six deep with 8- and 16-bit parameters and 16-bit results, a 16-bit
// switch, locals of nested blocks, labels and goto, and the conditions that
// have short forms, each with its operands on both sides.

const char* const kCalls = R"(char c8, out8, nested, hops, fast, g1, g2, g3, g4, k;
int r16, w16, sw16, big;

char add1(char a) { return a + 1; }
int f6(char a, int b) { return b + a; }
int f5(char a, int b) { int r; r = f6(a + 1, b + 10); return r; }
int f4(char a, int b) { return f5(a + 1, b + 100); }
int f3(char a, int b) { int r; r = f4(a, b); return r + 1; }
int f2(char a, int b) { return f3(a, b + 1000); }
int f1(char a, int b) { int r; r = f2(a, b); return r; }
void none(void) { hops = hops + 1; }
int pick(int v)
{
    switch (v) {
    case 1: return 100;
    case 1000: return 2000;
    case 65535: return 7;
    default: return 9;
    }
}

void main(void)
{
    r16 = f1(3, 50000);
    out8 = add1(41);
    hops = 0;
    none(); none();
    w16 = pick(1000) + pick(1) + pick(65535) + pick(5);
    big = 0;
    sw16 = 300;
    switch (sw16) {
    case 44: big = 1; break;
    case 300: big = big + 2;
    case 301: big = big + 4; break;
    default: big = 99;
    }
    nested = 0;
    {
        char a, b;
        a = 5;
        {
            int wide;
            wide = 1000;
            b = wide >> 8;
        }
        nested = a + b;
    }
    k = 0;
again:
    k++;
    if (k != 5) goto again;
    fast = 0;
    g1 = 7; g2 = 7; g3 = 8;
    if (g1 == g2) fast = fast | 1;
    if (g1 != g3) fast = fast | 2;
    if (g1 == 7) fast = fast | 4;
    if (7 != g3) fast = fast | 8;
    if (g3 & 8) fast = fast | 16;
    if (8 & g1) fast = fast | 64;
    if (g1 != g2) fast = fast | 128;
    g4 = 0;
    while (g4 != 10) g4++;
    c8 = 0;
    while (c8 == 0) c8 = 3;
)";

class CallsRun : public ::testing::TestWithParam<ChipAndLevel> {};

TEST_P(CallsRun, CallChainsSwitchesNestedBlocksAndShortConditionsComputeTheHostsValues) {
    ZEK_REQUIRE_GPUTILS();
    const auto [chip, level] = GetParam();
    std::vector<zek_test::Var> vars;
    for (const char* name : {"_out8", "_nested", "_hops", "_fast", "_k", "_g4", "_c8"}) vars.emplace_back(name);
    for (const char* name : {"_r16", "_w16", "_big"}) vars.push_back(zek_test::word(name));
    zek_test::RunResult r = zek_test::compile_and_run(chip, std::string(kCalls) + kStop + "}\n", {level}, vars);
    ASSERT_TRUE(r.ok()) << r.error << "\n" << r.compiler_messages;
    // Each level adds to the 16-bit parameter; the char parameter grows by two.
    EXPECT_EQ(r["_r16"], (50000u + 1000 + 100 + 10 + (3 + 2) + 1) & 0xFFFF);
    EXPECT_EQ(r["_out8"], 42u);
    EXPECT_EQ(r["_hops"], 2u);
    EXPECT_EQ(r["_w16"], 2000u + 100 + 7 + 9);
    // case 300 runs on into the body of case 301.
    EXPECT_EQ(r["_big"], 6u);
    // The nested blocks' variables have cells of their own.
    EXPECT_EQ(r["_nested"], 5u + (1000 >> 8));
    EXPECT_EQ(r["_k"], 5u);
    EXPECT_EQ(r["_fast"], 1u | 2 | 4 | 8 | 16);
    EXPECT_EQ(r["_g4"], 10u);
    EXPECT_EQ(r["_c8"], 3u);
}

// ---------------------------------------------------------------------------
// `const char*` arguments: string literals (one table for equal texts) and
// a constant pointer, read by the called function.

const char* const kStrings = R"(char n1, n2, n3, c1, res;
const char *msg = "WORLD!";
void slen(const char* s)
{
    char n;
    n = 0;
    while (s[n]) n++;
    res = n;
}
void second(char k, const char* s) { res = s[k]; }
void main(void)
{
    slen("hello");
    n1 = res;
    slen(msg);
    n2 = res;
    slen("hello");
    n3 = res;
    second(1, "xyz");
    c1 = res;
)";

class StringsRun : public ::testing::TestWithParam<const char*> {};

TEST_P(StringsRun, ConstCharArgumentsAreReadByTheCalledFunction) {
    ZEK_REQUIRE_GPUTILS();
    std::vector<zek_test::Var> vars;
    for (const char* name : {"_n1", "_n2", "_n3", "_c1"}) vars.emplace_back(name);
    zek_test::RunResult r = zek_test::compile_and_run(GetParam(), std::string(kStrings) + kStop + "}\n", {}, vars);
    ASSERT_TRUE(r.ok()) << r.error << "\n" << r.compiler_messages;
    EXPECT_EQ(r["_n1"], 5u);
    EXPECT_EQ(r["_n2"], 6u);
    EXPECT_EQ(r["_n3"], 5u);
    EXPECT_EQ(r["_c1"], static_cast<unsigned>('y'));
}

// The same arguments where the call is part of an expression: its result is
// an operand (twice in one expression, in a condition, in a 16-bit sum).
const char* const kStringsInExpressions = R"(char n1, n2, n3, c1, ok;
int w;
const char *msg = "WORLD!";
char slen(const char* s)
{
    char n;
    n = 0;
    while (s[n]) n++;
    return n;
}
char at(char k, const char* s) { return s[k]; }
void main(void)
{
    n1 = slen("hello");
    n2 = 1 + slen(msg);
    n3 = slen("ab") + slen("hello");
    c1 = at(2, "xyz");
    ok = 0;
    if (slen("four") == 4) ok = 1;
    w = 1000 + slen(msg);
)";

TEST_P(StringsRun, ConstCharArgumentsOfCallsInsideExpressions) {
    ZEK_REQUIRE_GPUTILS();
    std::vector<zek_test::Var> vars;
    for (const char* name : {"_n1", "_n2", "_n3", "_c1", "_ok"}) vars.emplace_back(name);
    vars.push_back(zek_test::word("_w"));
    zek_test::RunResult r =
        zek_test::compile_and_run(GetParam(), std::string(kStringsInExpressions) + kStop + "}\n", {}, vars);
    ASSERT_TRUE(r.ok()) << r.error << "\n" << r.compiler_messages;
    EXPECT_EQ(r["_n1"], 5u);
    EXPECT_EQ(r["_n2"], 7u);
    EXPECT_EQ(r["_n3"], 7u);
    EXPECT_EQ(r["_c1"], static_cast<unsigned>('z'));
    EXPECT_EQ(r["_ok"], 1u);
    EXPECT_EQ(r["_w"], 1006u);
}

// Names of the form of the constant tables' names are the program's own
// where no table takes them: a global beyond the tables made, a local of the
// name of a table that is made.
TEST_P(StringsRun, VariablesNamedLikeTablesThatNoTableTakes) {
    ZEK_REQUIRE_GPUTILS();
    const std::string program = R"(char arr002, res;
char slen(const char* s)
{
    char n;
    n = 0;
    while (s[n]) n++;
    return n;
}
void main(void)
{
    char arr000;
    arr000 = slen("abc");
    arr002 = slen("hello") + arr000;
    res = arr000;
)";
    zek_test::RunResult r = zek_test::compile_and_run(GetParam(), program + kStop + "}\n", {}, {"_arr002", "_res"});
    ASSERT_TRUE(r.ok()) << r.error << "\n" << r.compiler_messages;
    EXPECT_EQ(r["_arr002"], 8u);
    EXPECT_EQ(r["_res"], 3u);
}

// ---------------------------------------------------------------------------
// A TMR0 interrupt counts while main loops; main checks after every pass of
// a delay that W, STATUS, FSR and PCLATH are as it left them.

const char* const kInterrupt = R"(char ticks, errs, passes, spare;

void interrupt(void)
{
    ticks++;
    spare = ticks + 3;
    INTCON = INTCON & 0xFB;
}

void main(void)
{
    ticks = 0; errs = 0; passes = 0;
    // TMR0 counts every instruction cycle (the prescaler goes to the watchdog).
    asm {
        bsf STATUS, RP0
        movlw 0x08
        movwf OPTION_REG
        bcf STATUS, RP0
    }
    TMR0 = 0;
    INTCON = 0xA0;
    while (ticks < 30) {
        asm {
            movlw 0x2A
            movwf FSR
            movlw 0x05
            movwf PCLATH
            movlw 0x5A
            bsf STATUS, C
            bcf STATUS, DC
            nop
            nop
            nop
            nop
            nop
            nop
            nop
            nop
            btfss STATUS, C
            incf _errs, F
            btfsc STATUS, DC
            incf _errs, F
            xorlw 0x5A
            btfss STATUS, Z
            incf _errs, F
            movf FSR, W
            xorlw 0x2A
            btfss STATUS, Z
            incf _errs, F
            movf PCLATH, W
            xorlw 0x05
            btfss STATUS, Z
            incf _errs, F
            clrf PCLATH
        }
        passes++;
    }
    INTCON = 0;
)";

class InterruptRun : public ::testing::TestWithParam<ChipAndLevel> {};

TEST_P(InterruptRun, ATimerInterruptCountsWhileMainKeepsItsRegisters) {
    ZEK_REQUIRE_GPUTILS();
    const auto [chip, level] = GetParam();
    std::vector<zek_test::Var> vars;
    for (const char* name : {"_ticks", "_errs", "_passes", "_spare"}) vars.emplace_back(name);
    zek_test::RunResult r = zek_test::compile_and_run(chip, std::string(kInterrupt) + kStop + "}\n", {level}, vars);
    ASSERT_TRUE(r.ok()) << r.error << "\n" << r.compiler_messages;
    EXPECT_EQ(r["_ticks"], 30u);
    EXPECT_EQ(r["_spare"], 33u);
    EXPECT_EQ(r["_errs"], 0u);
    // Main ran between the interrupts.
    EXPECT_GT(r["_passes"], 30u);
}

// ---------------------------------------------------------------------------
// The skip form and the short conditions on variables in every bank: the
// bank selection stands before the skip, never between it and the
// instruction it guards.

const char* const kBanks = R"(char x, r0;
char r1 @ 0xA0;
char r2 @ 0x120;
char r3 @ 0x1A0;
void main(void)
{
    r0 = 0; r1 = 0; r2 = 0; r3 = 0;
    x = 1;
    if (x) r1++;
    if (x) r2++;
    if (x) r3++;
    x = 0;
    if (x) r1++;
    if (x) r2++;
    if (x) r3++;
    if (r1 == 1) r0++;
    if (r2 & 1) r0++;
    while (r3 != 3) r3++;
)";

TEST(BanksRun, SkipFormsAndShortConditionsReachEveryBank) {
    ZEK_REQUIRE_GPUTILS();
    std::vector<zek_test::Var> vars;
    for (const char* name : {"_r0", "_r1", "_r2", "_r3"}) vars.emplace_back(name);
    zek_test::RunResult r = zek_test::compile_and_run("PIC16F877", std::string(kBanks) + kStop + "}\n", {}, vars);
    ASSERT_TRUE(r.ok()) << r.error << "\n" << r.compiler_messages;
    EXPECT_EQ(r["_r1"], 1u);
    EXPECT_EQ(r["_r2"], 1u);
    EXPECT_EQ(r["_r3"], 3u);
    EXPECT_EQ(r["_r0"], 2u);
}

// ---------------------------------------------------------------------------
// `case` labels with no body of their own just before `default`: they run
// the default's body, 8- and 16-bit, and an empty default ends the switch.

const char* const kEmptyCasesBeforeDefault = R"(char a, b, c, d, e;
int w;
char classify(char v)
{
    char r;
    r = 0;
    switch (v) {
    case 1: r = 10; break;
    case 2:
    case 3:
    default: r = r + 5;
    }
    return r;
}
int wide(int v)
{
    int r;
    r = 1;
    switch (v) {
    case 300: r = 1000;
    case 301:
    default: r = r + 40;
    }
    return r;
}
void main(void)
{
    a = classify(1);
    b = classify(2);
    c = classify(3);
    d = classify(9);
    e = 1;
    switch (e) {
    case 1:
    default:
    }
    e = e + 1;
    w = wide(300) + wide(301) + wide(5);
)";

TEST(SwitchRun, EmptyCasesBeforeDefaultRunTheDefaultsBody) {
    ZEK_REQUIRE_GPUTILS();
    std::vector<zek_test::Var> vars;
    for (const char* name : {"_a", "_b", "_c", "_d", "_e"}) vars.emplace_back(name);
    vars.push_back(zek_test::word("_w"));
    zek_test::RunResult r =
        zek_test::compile_and_run("PIC16F84", std::string(kEmptyCasesBeforeDefault) + kStop + "}\n", {}, vars);
    ASSERT_TRUE(r.ok()) << r.error << "\n" << r.compiler_messages;
    EXPECT_EQ(r["_a"], 10u);
    EXPECT_EQ(r["_b"], 5u);
    EXPECT_EQ(r["_c"], 5u);
    EXPECT_EQ(r["_d"], 5u);
    EXPECT_EQ(r["_e"], 2u);
    // 300 runs on through the empty case into the default's body.
    EXPECT_EQ(r["_w"], 1040u + 41 + 41);
}


// The levels: at -O2 the peephole turns the loops' flag-to-W-and-test
// sequences into single tests, and the programs must compute the same.
INSTANTIATE_TEST_SUITE_P(ChipsAndLevels, StatementsRun,
                         ::testing::Combine(::testing::ValuesIn(kChips), ::testing::Values("-O0", "-O1", "-O2")),
                         chip_and_level_name);
INSTANTIATE_TEST_SUITE_P(ChipsAndLevels, CallsRun,
                         ::testing::Combine(::testing::ValuesIn(kChips), ::testing::Values("-O0", "-O1", "-O2")),
                         chip_and_level_name);
INSTANTIATE_TEST_SUITE_P(Chips, StringsRun, ::testing::ValuesIn(kChips));
INSTANTIATE_TEST_SUITE_P(ChipsAndLevels, InterruptRun,
                         ::testing::Combine(::testing::ValuesIn(kChips), ::testing::Values("-O0", "-O1", "-O2")),
                         chip_and_level_name);

}  // namespace

// The final pass of the 14-bit PIC target, step by step: label split, the
// redundant "sublw 0", bank lines to bank bits, irp lines, page fixing and its
// limits, the timing check and page lines to page bits (lines in, lines out).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/pic_page_fixer.h"
#include "compiler/targets/pic14/pic_target.h"
#include "compiler/targets/pic14/post_pass.h"
#include "compiler/codegen/tests/pagefix_test_support.h"

namespace {

using pagefix_test::fill;
using pagefix_test::Lines;
using pagefix_test::texts;

// A page fixer whose page fixing, constant-data check and foreign-line test
// are chosen by the test; by default it changes nothing.
class FakeFixer : public CPICPageFixer {
public:
    FakeFixer() : CPICPageFixer(0x2000) {}
    // The page size of the 12-bit page fixer.
    void use_twelve_bit_pages() { m_page_size = 512; }
    int fix_pages(CAsmLineList&, int pass) override {
        passes.push_back(pass);
        return always_changes ? 1 : 0;
    }
    int check_const_data(CAsmLineList&) override { return const_data_fits ? 1 : 0; }
    const char* first_unsupported_line(const CAsmLineList&) const override { return foreign; }

    std::vector<int> passes;
    bool always_changes = false;
    bool const_data_fits = true;
    const char* foreign = nullptr;
};

class PostPass : public pagefix_test::CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        add_symbols();
    }
    void add_symbols() {
        global("a", 0x20);
        global("b", 0xA0);
        global("c", 0x120);
        global("d", 0x1A0);
        local("y", 0x21);
    }
    void chip(const char* name) {
        use_chip(name);
        add_symbols();
    }
    Lines run(const Lines& in, int level = 1) {
        CAsmFileLines file;
        fill(file, in);
        m_options.m_opt_level = static_cast<std::int16_t>(level);
        post_proceed(file, m_options, fixer);
        return texts(file);
    }
    FakeFixer fixer;
};

TEST_F(PostPass, LabelsAreSplitFromInstructionsAfterTheResetVector) {
    chip("PIC16F84");
    EXPECT_EQ(run({"label_0001\tmovlw 1", "\tORG 0", "label_0003\tmovlw 1", "; a comment\tmovlw 1", "start__code",
                   "label_0004  \t", "_f  movwf _a ; store"}),
              (Lines{"label_0001\tmovlw 1", "\tORG 0", "label_0003\t", "\tmovlw 1", "; a comment\tmovlw 1",
                     "start__code", "label_0004  \t", "_f  ", "\tmovwf _a ; store"}));
}

// An instruction written in the first column is read by the assemblers as the
// instruction, never as a label named like it: it gets its tab whole.
TEST_F(PostPass, AnInstructionInTheFirstColumnIsNoLabel) {
    chip("PIC16F84");
    EXPECT_EQ(run({"\tORG 0", "movlw 5", "nop", "goto there ; on", "there", "tris 6"}),
              (Lines{"\tORG 0", "\tmovlw 5", "\tnop", "\tgoto there ; on", "there", "\ttris 6"}));
}

TEST_F(PostPass, ASublwZeroBetweenALoadAndAZeroTestGoes) {
    chip("PIC16F84");
    struct Case {
        const char* name;
        Lines in;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"global", {"\tmovf _a, W", "\tsublw 0", "\tbtfss STATUS, Z"}, true},
        {"local", {"\tmovf _y_main, w", "\tsublw 0", "\tbtfsc STATUS, Z"}, true},
        {"numeric bit", {"  movf _a, W", " sublw 0", "\tbtfsc 3, 2"}, true},
        {"destination F", {"\tmovf _a, F", "\tsublw 0", "\tbtfss STATUS, Z"}, false},
        {"no symbol", {"\tmovf _q, W", "\tsublw 0", "\tbtfss STATUS, Z"}, false},
        {"a line between", {"\tmovf _a, W", "\tnop", "\tsublw 0", "\tbtfss STATUS, Z"}, false},
        {"another test", {"\tmovf _a, W", "\tsublw 0", "\tbtfss STATUS, C"}, false},
        {"no blank before W", {"\tmovf _a,W", "\tsublw 0", "\tbtfss STATUS, Z"}, false},
        // W minus 0x10 sets Z for another value than W itself.
        {"another literal", {"\tmovf _a, W", "\tsublw 0x10", "\tbtfss STATUS, Z"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint16_t saved = compiler().instructions_saved();
        Lines expected = c.in;
        if (c.removed) expected.erase(expected.end() - 2);
        EXPECT_EQ(run(c.in), expected);
        EXPECT_EQ(compiler().instructions_saved(), saved + (c.removed ? 1 : 0));
    }
}

TEST_F(PostPass, NopMarkersLoseTheirMarker) {
    chip("PIC16F84");
    EXPECT_EQ(run({"\tnop ;_remove_if_next_bank_", "\tnop ;_remove_if_next_bank_ keep", "\tnop ;other"}),
              (Lines{"\tnop", "\tnop keep", "\tnop ;other"}));
}

struct BitCase {
    const char* name;
    const char* chip;
    int level;
    Lines in;
    Lines out;
};

// Shown by a failing case instead of its bytes.
inline void PrintTo(const BitCase& c, std::ostream* os) { *os << c.name; }

class BankBits : public PostPass, public ::testing::WithParamInterface<BitCase> {};

TEST_P(BankBits, AreSetForEachBankLine) {
    const BitCase& c = GetParam();
    chip(c.chip);
    EXPECT_EQ(run(c.in, c.level), c.out);
    EXPECT_TRUE(reports().empty());
}

const BitCase BIT_CASES[] = {
    {"SameBankTwiceInStraightCode",
     "PIC16C73",
     1,
     {"\tbank 1", "\tnop", "\tbank 1", "\tnop", "\tbank 0"},
     {"\tbsf STATUS, RP0", "\tnop", "\tnop", "\tbcf STATUS, RP0"}},
    {"ALabelForgetsTheBank",
     "PIC16C73",
     1,
     {"\tbank 1", "\tnop", "label_0001", "\tbank 1", "\tnop"},
     {"\tbsf STATUS, RP0", "\tnop", "label_0001", "\tbsf STATUS, RP0", "\tnop"}},
    {"LevelZeroSetsBothBitsWithFourBanks",
     "PIC16F877",
     0,
     {"\tbank 2", "\tnop", "\tbank 2", "\tbank 1"},
     {"\tbcf STATUS, RP0", "\tbsf STATUS, RP1", "\tnop", "\tbsf STATUS, RP0", "\tbcf STATUS, RP1"}},
    {"OnlyTheBitsThatChange",
     "PIC16F877",
     1,
     {"\tbank 3", "\tnop", "\tbank 2", "\tnop", "\tbank 3", "\tnop", "\tbank 1", "\tnop", "\tbank 0"},
     {"\tbsf STATUS, RP0", "\tbsf STATUS, RP1", "\tnop", "\tbcf STATUS, RP0", "\tnop", "\tbsf STATUS, RP0", "\tnop",
      "\tbcf STATUS, RP1", "\tnop", "\tbcf STATUS, RP0"}},
    {"CallsAndIndirectAccessForgetTheBank",
     "PIC16C73",
     1,
     {"_f\tequ\t0x100", "\tbank 1", "\tcall _f", "\tbank 1", "\tmovwf INDF", "\tbank 1", "\tmovf indf, W", "\tbank 1",
      "\tmovf INDF,F", "\tbank 1", "\tmovwf INDFX", "\tbank 1"},
     {"_f\tequ\t0x100", "\tbsf STATUS, RP0", "\tcall _f", "\tbsf STATUS, RP0", "\tmovwf INDF", "\tbsf STATUS, RP0",
      "\tmovf indf, W", "\tbsf STATUS, RP0", "\tmovf INDF,F", "\tbsf STATUS, RP0", "\tmovwf INDFX"}},
    {"BankOfANamedVariable",
     "PIC16F877",
     0,
     {"\tbank _c", "\tbank _b", "\tbank\t_a"},
     {"\tbcf STATUS, RP0", "\tbsf STATUS, RP1", "\tbsf STATUS, RP0", "\tbcf STATUS, RP1", "\tbcf STATUS, RP0",
      "\tbcf STATUS, RP1"}},
    // The bank line in any case, as the instruction table reads it.
    {"BankLineInCapitals",
     "PIC16F877",
     0,
     {"\tBANK _c", "\tBank\t_a"},
     {"\tbcf STATUS, RP0", "\tbsf STATUS, RP1", "\tbcf STATUS, RP0", "\tbcf STATUS, RP1"}},
    // The second bank bit goes with the number of RAM banks, not with the
    // number of code pages: one code page and three banks,
    {"ThreeBanksOnePageLevelZero",
     "PIC16F628",
     0,
     {"\tbank 2", "\tbank 0"},
     {"\tbcf STATUS, RP0", "\tbsf STATUS, RP1", "\tbcf STATUS, RP0", "\tbcf STATUS, RP1"}},
    {"ThreeBanksOnePage",
     "PIC16F628",
     1,
     {"\tbank 2", "\tnop", "\tbank 0", "\tnop", "\tbank 1"},
     {"\tbcf STATUS, RP0", "\tbsf STATUS, RP1", "\tnop", "\tbcf STATUS, RP1", "\tnop", "\tbsf STATUS, RP0"}},
    // two code pages and four banks.
    {"FourBanksTwoPages",
     "PIC16F873",
     1,
     {"\tbank 3", "\tnop", "\tbank 1"},
     {"\tbsf STATUS, RP0", "\tbsf STATUS, RP1", "\tnop", "\tbcf STATUS, RP1"}},
    {"TwelveBitFourBanks",
     "PIC16C57",
     0,
     {"\tbank 3", "\tbank 0"},
     {"\tbsf FSR, 5", "\tbsf FSR, 6", "\tbcf FSR, 5", "\tbcf FSR, 6"}},
    {"TwelveBitTwoBanks", "PIC12C509", 1, {"\tbank 1", "\tnop", "\tbank 0"}, {"\tbsf FSR, 5", "\tnop", "\tbcf FSR, 5"}},
    // The 12-bit chips keep their bank bits in FSR: a write to FSR leaves the
    // bank unknown, a bit number or a destination is no register.
    {"TwelveBitWritesToFsrForgetTheBank",
     "PIC16C57",
     1,
     {"\tbank 1", "\tmovwf FSR", "\tbank 1", "\tincf FSR, F", "\tbank 1", "\tbtfss _v, 0", "\tbank 1", "\taddwf _v, 0",
      "\tbank 1"},
     {"\tbsf FSR, 5", "\tbcf FSR, 6", "\tmovwf FSR", "\tbsf FSR, 5", "\tbcf FSR, 6", "\tincf FSR, F", "\tbsf FSR, 5",
      "\tbcf FSR, 6", "\tbtfss _v, 0", "\taddwf _v, 0"}},
    {"FourteenBitFsrHoldsNoBank",
     "PIC16C73",
     1,
     {"\tbank 1", "\tmovwf FSR", "\tbank 1"},
     {"\tbsf STATUS, RP0", "\tmovwf FSR"}},
    // The assembler's own directive is no bank line of the compiler.
    {"BankselIsLeftAlone", "PIC16F877", 1, {"\tbanksel _b"}, {"\tbanksel _b"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, BankBits, ::testing::ValuesIn(BIT_CASES),
                         [](const ::testing::TestParamInfo<BitCase>& param) { return param.param.name; });

TEST_F(PostPass, AnUnknownVariableInABankLineEndsThePass) {
    EXPECT_EQ(run({"\tbank 1", "\tbank 1", "\tbank _nosuch", "\tpage 0"}),
              (Lines{"\tbsf STATUS, RP0", "\tbcf STATUS, RP1", "!remove!", "\tbank _nosuch", "\tpage 0"}));
    EXPECT_EQ(reports(), (std::vector<std::string>{"assembler error: Unknown variable '_nosuch'"}));
    EXPECT_EQ(report_state().had_errors, 1);
}

TEST_F(PostPass, IrpLinesSelectTheUpperBanks) {
    EXPECT_EQ(run({"\tirp _c", "\tirp _b ; low", "  irp\t_d", "\tirpx _c"}),
              (Lines{"\tbsf STATUS, IRP", "\tbcf STATUS, IRP", "\tbsf STATUS, IRP", "\tirpx _c"}));
    EXPECT_TRUE(reports().empty());

    EXPECT_EQ(run({"\tirp _c", "\tirp _nosuch", "\tirp _c"}),
              (Lines{"\tbsf STATUS, IRP", "\tirp _nosuch", "\tirp _c"}));
    EXPECT_EQ(reports(), (std::vector<std::string>{"assembler error: Internal error CPICTarget::post_proceed#2"}));

    clear_reports();
    chip("PIC16C57");
    EXPECT_EQ(run({"\tnop", "\tirp _c", "\tnop"}), (Lines{"\tnop", "\tnop"}));
    EXPECT_TRUE(reports().empty());
}

TEST_F(PostPass, ForeignAssemblerLinesEndThePass) {
    fixer.foreign = "\tmov w, #1\r\n";
    EXPECT_EQ(run({"\tbank 1", "\tpage 0"}), (Lines{"\tbsf STATUS, RP0", "\tbcf STATUS, RP1", "\tpage 0"}));
    EXPECT_EQ(reports(),
              (std::vector<std::string>{"assembler error: Non-native Microchip assembler found: \tmov w, #1"}));
    EXPECT_TRUE(fixer.passes.empty());
}

TEST_F(PostPass, PagesAreFixedOnlyOnChipsWithSeveralPages) {
    chip("PIC16F84");
    run({"\tnop"});
    EXPECT_TRUE(fixer.passes.empty());
    chip("PIC16F877");
    run({"\tnop"});
    EXPECT_EQ(fixer.passes, std::vector<int>{0});
}

TEST_F(PostPass, PagesThatDoNotSettleFailTheCompile) {
    fixer.always_changes = true;
    EXPECT_EQ(run({"\tpage 2048"}), (Lines{"\tbsf PCLATH, 3", "\tbcf PCLATH, 4"}));
    EXPECT_EQ(fixer.passes, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports()[0], "Internal error #long1");
    // No assembly file may be written for it.
    EXPECT_EQ(report_state().had_errors, 1);
}

TEST_F(PostPass, TooMuchConstDataIsReportedAndThePassGoesOn) {
    fixer.const_data_fits = false;
    EXPECT_EQ(run({"\tpage 0"}), (Lines{"\tbcf PCLATH, 3", "\tbcf PCLATH, 4"}));
    EXPECT_EQ(reports(), (std::vector<std::string>{"assembler error: Too much const data"}));
}

TEST_F(PostPass, PageLinesInTimingCriticalFunctionsAreWarnedAbout) {
    function("delay", true);
    function("plain", false);
    function("nocode", true);
    // The page line in any case, as the instruction table's line reader
    // reads it: each is warned about and becomes page bits.
    const Lines out = run({"_delay__code", "\tpage 2048", "\tnop", "  page 0 ", "\tpaged", "  PAGE 0", "_delay__end",
                           "\tpage 0", "_plain__code", "\tpage 0", "_plain__end", "_delay__codex", "\tpage 0"});
    EXPECT_EQ(out, (Lines{"_delay__code", "\tbsf PCLATH, 3", "\tbcf PCLATH, 4", "\tnop", "\tbcf PCLATH, 3",
                          "\tbcf PCLATH, 4", "\tpaged", "\tbcf PCLATH, 3", "\tbcf PCLATH, 4", "_delay__end",
                          "\tbcf PCLATH, 3", "\tbcf PCLATH, 4", "_plain__code", "\tbcf PCLATH, 3", "\tbcf PCLATH, 4",
                          "_plain__end", "_delay__codex", "\tbcf PCLATH, 3", "\tbcf PCLATH, 4"}));
    const std::string warning = "Warning: Timing in '_delay' is wrong because of extra 'page' instructions";
    EXPECT_EQ(reports(), (std::vector<std::string>{warning, warning, warning}));
}

struct PageCase {
    const char* chip;
    bool twelve_bit;
    Lines in;
    Lines out;
    std::vector<std::string> reports;
};

// Shown by a failing case instead of its bytes.
inline void PrintTo(const PageCase& c, std::ostream* os) { *os << c.chip; }

class PageBits : public PostPass, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageBits, AreSetForEachPageLine) {
    const PageCase& c = GetParam();
    chip(c.chip);
    if (c.twelve_bit) fixer.use_twelve_bit_pages();
    EXPECT_EQ(run(c.in), c.out);
    EXPECT_EQ(reports(), c.reports);
}

const PageCase PAGE_CASES[] = {
    {"PIC16F877",
     false,
     // The page line as the line reader reads it: after a tab, in capitals.
     {"\tpage 0   ", "\tpage 2048", "\tpage 4096", "\tpage 6144", "\tpage\t2048", "\tPAGE 6144", "\tpage"},
     {"\tbcf PCLATH, 3", "\tbcf PCLATH, 4", "\tbsf PCLATH, 3", "\tbcf PCLATH, 4", "\tbcf PCLATH, 3", "\tbsf PCLATH, 4",
      "\tbsf PCLATH, 3", "\tbsf PCLATH, 4", "\tbsf PCLATH, 3", "\tbcf PCLATH, 4", "\tbsf PCLATH, 3", "\tbsf PCLATH, 4",
      "\tpage"},
     {}},
    // A page past program memory is no page, not the page it wraps to.
    {"PIC16F877", false, {"\tpage 67584"}, {"\tpage 67584"}, {"assembler error: Wrong code page"}},
    {"PIC16F877",
     false,
     {"\tpage 2048", "\tpage 1000", "\tpage 0"},
     {"\tbsf PCLATH, 3", "\tbcf PCLATH, 4", "\tpage 1000", "\tpage 0"},
     {"assembler error: Wrong code page"}},
    {"PIC12C509", true, {"\tpage 512", "\tpage 0"}, {"\tbsf STATUS, PA0", "\tbcf STATUS, PA0"}, {}},
    {"PIC16C57",
     true,
     {"\tpage 512", "\tpage 1536"},
     {"\tbsf STATUS, PA0", "\tbcf STATUS, PA1", "\tbsf STATUS, PA0", "\tbsf STATUS, PA1"},
     {}},
    {"PIC16C57", true, {"\tpage 2048"}, {"\tpage 2048"}, {"assembler error: Wrong code page"}},
};

INSTANTIATE_TEST_SUITE_P(Cases, PageBits, ::testing::ValuesIn(PAGE_CASES));

TEST_F(PostPass, TheBankPassRunsForEveryPicChipWithSeveralBanks) {
    const Lines code = {"\tORG 0", "\tnop", "\tmovwf _b"};
    EXPECT_EQ(run(code), (Lines{"\tORG 0", "\tnop", "\tbsf STATUS, RP0", "\tbcf STATUS, RP1", "\tmovwf _b"}));
    // The variables of a PIC16F84 all lie in its shared RAM, those of a
    // PIC16CE624 all in bank 0, but TRISB and OPTION_REG lie in bank 1 on
    // both: they are reached with bank 1 selected, x and PORTB with bank 0.
    const struct {
        const char* chip;
        int x;
        Lines out;
    } registers[] = {
        {"PIC16F84",
         0x0C,
         {"\tORG 0", "\tmovlw 1", "\tbsf STATUS, RP0", "\tmovwf TRISB", "\tmovwf _x", "\tbcf STATUS, RP0",
          "\tmovwf PORTB"}},
        {"PIC16CE624",
         0x20,
         {"\tORG 0", "\tmovlw 1", "\tbsf STATUS, RP0", "\tmovwf TRISB", "\tbcf STATUS, RP0", "\tmovwf _x",
          "\tmovwf PORTB"}},
    };
    for (const auto& r : registers) {
        SCOPED_TRACE(r.chip);
        chip(r.chip);
        global("TRISB", 0x86);
        global("PORTB", 0x06);
        global("x", r.x);
        EXPECT_EQ(run({"\tORG 0", "\tmovlw 1", "\tmovwf TRISB", "\tmovwf _x", "\tmovwf PORTB"}), r.out);
    }
    chip("PIC16C54");  // one bank
    EXPECT_EQ(run(code), code);
    chip("SX28AC");
    EXPECT_EQ(run(code), code);
}

TEST_F(PostPass, TheTargetRunsThePassWithItsPageFixer) {
    CPICTarget target;
    CAsmFileLines file;
    fill(file, {"\tORG 0", "\tclrf PCLATH", "\tgoto start__code", "start__code", "\tmovlw 1", "\tmovwf _b",
                "\tcall _far", "\tgoto $", "\tORG 0x800", "_far", "\treturn"});
    m_options.m_opt_level = 1;
    target.post_proceed(file, m_options);
    EXPECT_EQ(texts(file), (Lines{"\tORG 0", "\tclrf PCLATH", "\tgoto start__code", "start__code", "\tmovlw 1",
                                  "\tbsf STATUS, RP0", "\tbcf STATUS, RP1", "\tmovwf _b", "\tbsf PCLATH, 3",
                                  "\tbcf PCLATH, 4", "\tcall _far", "\tbcf PCLATH, 3", "\tbcf PCLATH, 4", "\tgoto $",
                                  "\tORG 0x800", "_far", "\tbsf PCLATH, 3", "\tbcf PCLATH, 4", "\treturn"}));
    EXPECT_TRUE(reports().empty());
}

}  // namespace

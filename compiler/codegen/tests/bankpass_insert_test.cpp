// The bank-select pass: which instruction lines get a bank line, with which
// bank, and where the line goes (lines in, lines out).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/bank_pass.h"
#include "compiler/codegen/pagefix/pic_page_fixer.h"
#include "compiler/codegen/tests/pagefix_test_support.h"

namespace {

using pagefix_test::fill;
using pagefix_test::find_line;
using pagefix_test::Lines;
using pagefix_test::texts;

// Lines before the reset vector are never looked at; a temporary declared by
// its equ line only.
const Lines HEADER = {
    "_code_tmp_0000                 equ 0xa1",
    "\tmovwf _b",
    "\tORG 0",
};

// in holds the lines that follow HEADER, and out the complete list expected after the pass. The
// two are compared line by line, so labels, notes and empty lines must come through unchanged and
// in place.
struct BankCase {
    const char* name;
    Lines in;
    Lines out;
};

// Shown by a failing case instead of its bytes.
inline void PrintTo(const BankCase& c, std::ostream* os) { *os << c.name; }

// The fixture serves both the table of cases and the single TEST_F tests below. The latter have no
// parameter, so they must not call GetParam.
class BankPass : public pagefix_test::CompilerTest, public ::testing::WithParamInterface<BankCase> {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        // With banks of 128 bytes the bank is the address divided by 0x80: 0x20 gives 0, 0xA0
        // gives 1, 0x120 gives 2 and 0x1A0 gives 3. The offsets used in the cases stay within the
        // bank: _c-1 is 0x11F, still bank 2.
        global("a", 0x20);
        global("b", 0xA0);
        global("c", 0x120);
        global("d", 0x1A0);
        global("s", 0x70);  // shared by every bank
        // This temporary is known as a symbol in the shared region and gets no bank line.
        // _code_tmp_0000 is left out here on purpose of the Temporaries case: its address 0xa1,
        // hence bank 1, can come only from the equ line in HEADER.
        global("code_tmp_0001", 0x71);
        // Instructions write these registers without the leading '_' that variables carry. The
        // ones at 0, 2, 3, 4, 10 and 11 are reached from every bank and need no line; PORTB at 6
        // and OPTION_REG at 0x81 do need one, for banks 0 and 1.
        for (auto r : std::vector<std::pair<const char*, int>>{{"INDF", 0},
                                                               {"PCL", 2},
                                                               {"STATUS", 3},
                                                               {"FSR", 4},
                                                               {"PORTB", 6},
                                                               {"PCLATH", 10},
                                                               {"INTCON", 11},
                                                               {"OPTION_REG", 0x81}})
            global(r.first, static_cast<std::uint16_t>(r.second));
        // Instructions name this local _y_main. At 0xA5 it lies in bank 1 together with b, so a
        // skip on _b can guard a store to it without a jump: both bank lines fit in front of the
        // skip.
        local("y", 0xA5);
    }

    Lines run(const Lines& code) {
        CAsmLineList list;
        fill(list, HEADER);
        fill(list, code);
        // Each run has its own list and fixer, and the expected labels start at label_0000 in
        // every case that jumps, so label numbers must not carry over from one case to the next.
        CPICPageFixer fixer(0x2000);
        EXPECT_EQ(insert_bank_lines(list, fixer), 1);
        Lines out = texts(list);
        // Cutting off as many lines as HEADER has also checks that the pass left them alone: a
        // bank line put before HEADER's own store to _b would push "ORG 0" into the result and
        // fail the comparison.
        out.erase(out.begin(), out.begin() + static_cast<long>(HEADER.size()));
        return out;
    }
};

TEST_P(BankPass, InsertsTheBankLines) {
    const BankCase& c = GetParam();
    EXPECT_EQ(run(c.in), c.out);
    // A case passes only if the pass also reported nothing, even where it had to replace a skip by
    // jumps.
    EXPECT_TRUE(reports().empty());
}

// A skip passes over one instruction, so a bank line between skip and store would be skipped in
// place of the store; it goes before the one or two skips instead. If the last skip needs another
// bank, or three skips stand in front, jumps are used. In ASkipOnAVariableOfAnotherBank a set bit
// runs "goto label_0000", which selects bank 1 and stores; a clear bit skips that goto and takes
// "goto label_0001" past the store. Bank lines are repeated even when the bank is already
// selected.
const BankCase BANK_CASES[] = {
    {"StoreIntoBank1", {"\tmovlw 1", "\tmovwf _b"}, {"\tmovlw 1", "\tbank 1", "\tmovwf _b"}},
    {"EveryBankByItsAddress",
     {"\tmovlw 1", "\tmovwf _a", "\tmovwf _b", "\tmovwf _c", "\tmovwf _d"},
     {"\tmovlw 1", "\tbank 0", "\tmovwf _a", "\tbank 1", "\tmovwf _b", "\tbank 2", "\tmovwf _c", "\tbank 3",
      "\tmovwf _d"}},
    {"SharedAndSpecialRegistersNeedNone",
     {"\tmovlw 1", "\tmovwf _s", "\tmovwf STATUS", "\tmovwf FSR", "\tmovwf INDF", "\tmovwf PCL", "\tmovwf PCLATH",
      "\tmovwf INTCON", "\tmovwf 0x20", "\tmovwf _nosuch", "\tmovlw _b", "\tgoto _b"},
     {"\tmovlw 1", "\tmovwf _s", "\tmovwf STATUS", "\tmovwf FSR", "\tmovwf INDF", "\tmovwf PCL", "\tmovwf PCLATH",
      "\tmovwf INTCON", "\tmovwf 0x20", "\tmovwf _nosuch", "\tmovlw _b", "\tgoto _b"}},
    {"RegistersOutsideTheSharedRegion",
     {"\tmovlw 1", "\tmovwf PORTB", "\tmovwf OPTION_REG"},
     {"\tmovlw 1", "\tbank 0", "\tmovwf PORTB", "\tbank 1", "\tmovwf OPTION_REG"}},
    {"OperandsWithOffsets",
     {"\tmovlw 1", "\tmovf _b+1, W", "\tclrf _d+D'2'", "\tmovwf _c-1"},
     {"\tmovlw 1", "\tbank 1", "\tmovf _b+1, W", "\tbank 3", "\tclrf _d+D'2'", "\tbank 2", "\tmovwf _c-1"}},
    {"ACarryIntoABankedCellWrittenWithoutItsDestination",
     {"\tmovlw 1", "\taddwf _c, W", "\tbtfsc STATUS, C", "\tincf _b"},
     {"\tmovlw 1", "\tbank 2", "\taddwf _c, W", "\tbank 1", "\tbtfsc STATUS, C", "\tincf _b"}},
    {"ALocalOfAFunction", {"\tmovlw 1", "\tmovwf _y_main"}, {"\tmovlw 1", "\tbank 1", "\tmovwf _y_main"}},
    {"EveryFileRegisterInstruction",
     {"\tnop", "\tbcf _b, 1", "\tbsf _b, 1", "\tbtfss _b, 1", "\tbtfsc _b, 1", "\tmovf _b, F", "\tswapf _b, W",
      "\trlf _b, F", "\trrf _b, W", "\tcomf _b, F", "\tandwf _b, W", "\tiorwf _b, F", "\txorwf _b, W", "\tsubwf _b, F"},
     // The two skips and the instruction they guard all select their bank
     // in front of the first skip.
     {"\tnop",         "\tbank 1", "\tbcf _b, 1",   "\tbank 1",      "\tbsf _b, 1",   "\tbank 1",
      "\tbank 1",      "\tbank 1", "\tbtfss _b, 1", "\tbtfsc _b, 1", "\tmovf _b, F",  "\tbank 1",
      "\tswapf _b, W", "\tbank 1", "\trlf _b, F",   "\tbank 1",      "\trrf _b, W",   "\tbank 1",
      "\tcomf _b, F",  "\tbank 1", "\tandwf _b, W", "\tbank 1",      "\tiorwf _b, F", "\tbank 1",
      "\txorwf _b, W", "\tbank 1", "\tsubwf _b, F"}},
    {"TheFirstInstructionHasNoPlaceBeforeIt", {"\tmovwf _b", "\tmovwf _c"}, {"\tmovwf _b", "\tbank 2", "\tmovwf _c"}},
    {"LabelsStayInFrontOfTheBankLine",
     {"\tmovlw 1", "label_0007", "; a note", "", "\t; another", "\tmovwf _b"},
     {"\tmovlw 1", "label_0007", "; a note", "", "\t; another", "\tbank 1", "\tmovwf _b"}},
    {"AGuardedInstructionGetsItsBankInFrontOfTheSkip",
     {"\tmovlw 1", "\tbtfsc STATUS, Z", "\tmovwf _b"},
     {"\tmovlw 1", "\tbank 1", "\tbtfsc STATUS, Z", "\tmovwf _b"}},
    {"TwoSkipsInFront",
     {"\tmovlw 1", "\tbtfsc STATUS, Z", "\tbtfss STATUS, C", "\tmovwf _b"},
     {"\tmovlw 1", "\tbank 1", "\tbtfsc STATUS, Z", "\tbtfss STATUS, C", "\tmovwf _b"}},
    {"ASkipOnAVariableOfTheSameBank",
     {"\tmovlw 1", "\tbtfsc _b, 0", "\tmovwf _y_main"},
     {"\tmovlw 1", "\tbank 1", "\tbank 1", "\tbtfsc _b, 0", "\tmovwf _y_main"}},
    // The skip selects its own bank after the guarded instruction's line: the
    // skip jumps instead, and the bank line goes behind the jump's label.
    {"ASkipOnAVariableOfAnotherBank",
     {"\tmovlw 1", "\tbtfsc _a, 0", "\tmovwf _b", "\tnop"},
     {"\tmovlw 1", "\tbank 0", "\tbtfsc _a, 0", "\tgoto label_0000", "\tgoto label_0001", "label_0000", "\tbank 1",
      "\tmovwf _b", "label_0001", "\tnop"}},
    {"ASkipOnAnotherBankBehindASkip",
     {"\tmovlw 1", "\tbtfss STATUS, Z", "\tbtfsc PORTB, 3", "\tbsf _b, 7"},
     {"\tmovlw 1", "\tbank 0", "\tbtfss STATUS, Z", "\tbtfsc PORTB, 3", "\tgoto label_0000", "\tgoto label_0001",
      "label_0000", "\tbank 1", "\tbsf _b, 7", "label_0001"}},
    // Three skips: a bank line in front of them would be looked past by no
    // rule of the pass; the last skip jumps instead.
    {"ThreeSkipsInFront",
     {"\tmovlw 1", "\tbtfsc STATUS, Z", "\tbtfss STATUS, C", "\tbtfsc STATUS, DC", "\tmovwf _b"},
     {"\tmovlw 1", "\tbtfsc STATUS, Z", "\tbtfss STATUS, C", "\tbtfsc STATUS, DC", "\tgoto label_0000",
      "\tgoto label_0001", "label_0000", "\tbank 1", "\tmovwf _b", "label_0001"}},
    {"CountingSkipsWithNumericDestinations",
     {"\tmovlw 1", "\tdecfsz _b, 1", "\tgoto label_0003", "\tincfsz _c, 0", "\tgoto label_0003"},
     {"\tmovlw 1", "\tbank 1", "\tdecfsz _b, 1", "\tgoto label_0003", "\tbank 2", "\tincfsz _c, 0",
      "\tgoto label_0003"}},
    {"Temporaries",
     {"\tmovlw 1", "\tmovwf _code_tmp_0000 ", "\tmovf _code_tmp_0000 , W", "\tmovwf _code_tmp_0001 "},
     {"\tmovlw 1", "\tbank 1", "\tmovwf _code_tmp_0000 ", "\tbank 1", "\tmovf _code_tmp_0000 , W",
      "\tmovwf _code_tmp_0001 "}},
};

// The case names become part of the test names, so each must be unique and made of letters and
// digits only.
INSTANTIATE_TEST_SUITE_P(Cases, BankPass, ::testing::ValuesIn(BANK_CASES),
                         [](const ::testing::TestParamInfo<BankCase>& param) { return param.param.name; });

// Calls insert_bank_line for single instructions and checks its answers: 0 when a needed line
// cannot be placed, 1 when nothing is in the way or no line is needed.
TEST_F(BankPass, OneLineAtATime) {
    CAsmLineList list;
    fill(list, {"\tORG 0", "\tmovlw 1", "\tbtfsc STATUS, Z", "\tbtfss STATUS, C", "\tbtfsc STATUS, DC",
                "\tbtfss STATUS, Z", "\tmovwf _s"});
    CPICPageFixer fixer(0x2000);
    // This is the fourth skip in a row. Unlike the store in ThreeSkipsInFront, the instruction
    // that needs the bank is itself a skip guarding the next line.
    CListNode* skip = find_line(list, "\tbtfss STATUS, Z");
    // A guarded skip behind three skips has no place for its bank line.
    EXPECT_EQ(insert_bank_line(list, skip, "_b", fixer), 0);
    // A variable in the shared region needs no bank line, so the answer is 1 even behind four
    // skips.
    EXPECT_EQ(insert_bank_line(list, find_line(list, "\tmovwf _s"), "_s", fixer), 1);
    // The first instruction after "ORG 0" gets no line even for a name in bank 1, and the call
    // still answers 1.
    EXPECT_EQ(insert_bank_line(list, find_line(list, "\tmovlw 1"), "_b", fixer), 1);
    // One comparison after all three calls shows that none of them changed the list, the failed
    // one included.
    EXPECT_EQ(texts(list), (Lines{"\tORG 0", "\tmovlw 1", "\tbtfsc STATUS, Z", "\tbtfss STATUS, C",
                                  "\tbtfsc STATUS, DC", "\tbtfss STATUS, Z", "\tmovwf _s"}));
}

// Banks on this chip have 32 registers, so 10 lies in bank 0 and 0x30 (48) in bank 1, where banks
// of 128 would put both in bank 0.
TEST_F(BankPass, RegistersTenAndElevenAreDataOnTheTwelveBitChips) {
    use_chip("PIC16C57");
    device_state().ram_map->set_first_register(12);  // the shared region now begins at 12
    global("t", 10);
    global("u", 0x30);
    // PCLATH shares address 10 with t, yet _t must still get its bank line, unlike the PCLATH
    // store in the table of cases.
    global("PCLATH", 10);
    EXPECT_EQ(run({"\tmovlw 1", "\tmovwf _t", "\tmovwf _u"}),
              (Lines{"\tmovlw 1", "\tbank 0", "\tmovwf _t", "\tbank 1", "\tmovwf _u"}));
}

// A chip with a single bank for variables still gets its bank lines, and the second store repeats
// "bank 0" although the first has just selected it.
TEST_F(BankPass, AChipWhoseVariablesLieInOneBankSelectsBankZero) {
    use_chip("PIC16C72");
    global("v", 0x20);
    // 0x7F is the last address of bank 0 and gets a line here, while s at 0x70 in the table of
    // cases counts as shared and gets none.
    global("w", 0x7F);
    EXPECT_EQ(run({"\tmovlw 1", "\tmovwf _v", "\tmovwf _w"}),
              (Lines{"\tmovlw 1", "\tbank 0", "\tmovwf _v", "\tbank 0", "\tmovwf _w"}));
}

}  // namespace

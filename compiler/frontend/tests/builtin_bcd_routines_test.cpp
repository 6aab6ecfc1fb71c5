// The BCD conversion routines behind char_to_bcd and bcd_to_char: their
// bodies line for line in the PIC and SX forms, the 12-bit PICs' result cell,
// and the routine made once however often it is called.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/frontend/builtins/bcd.h"
#include "compiler/frontend/parser/function_body.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"
#include "routine_test_support.h"

namespace {

using zek_test::RoutineFixture;

// A parameter's assembly name is param00 and the routine's decorated name, which has one '_' more
// than the name the routine is looked up by.
const std::string P = "param00__zek_char_to_bcd";
const std::string Q = "param00__zek_bcd_to_char";
// Markers for the routines' temporaries. The arithmetic below comes out when ++++ goes on to the
// next temporary, ==== stays on the current one, and ---- uses the current one and then steps
// back. A line moved past a ++++ or ---- therefore works on another temporary.
const std::string NEW = "_code_tmp_T++++";
const std::string CUR = "_code_tmp_T====";
const std::string REL = "_code_tmp_T----";

// Runs the built-ins in one block per chip, so the lines of successive calls gather there and the
// caller's side can be compared too.
class BcdRoutines : public RoutineFixture {
protected:
    // The routine's body after a call of the built-in from a block.
    std::vector<std::string> call(const char* builtin, const char* routine) {
        EXPECT_EQ(append_bcd_call(&block(), builtin), 1);
        return body(routine);
    }
    CFunctionBody& block() {
        // Made on first use after start_chip, since it takes the address of the compiler in force,
        // and then kept: a new block for each call would lose the earlier call's lines.
        if (!m_block) m_block = std::make_unique<CFunctionBody>(new CNamedList("main"), &compiler(), nullptr);
        return *m_block;
    }
    void start_chip(const char* chip, CTarget* target = nullptr) {
        m_block.reset();
        start(chip, target);
    }
    void TearDown() override {
        // The block was given the compiler's address, so it goes before the base class tears down.
        m_block.reset();
        RoutineFixture::TearDown();
    }

    std::unique_ptr<CFunctionBody> m_block;
};

// The tens digit comes from shifts and adds, as these cores have no divide. The value gets a
// quarter of itself added; the sum is halved and the value added, divided by 8 and the value
// added, then halved and the value added once more. The high nibble of the last sum is the tens
// digit. For 47 the sums are 58, 76, 56 and 75, and 75 / 16 gives 4. For 99 the largest sum is
// 160, which still fits a byte.
std::vector<std::string> pic_char_to_bcd(bool twelve_bit) {
    // rrf and rlf bring the carry into the bit they free, so masks clear it: D'63' after two right
    // shifts, D'127' after one, D'252' after two left shifts, D'254' after one. With tens digit 4
    // the second temporary is doubled to 8 and read as 16; adding the first gives 20, doubled to
    // 40, and subwf takes that from 47 to leave 7. The swapped 4 is 64, and 64 + 7 = 71 is 0x47.
    // Two temporaries are still in use at the $$$ line, which its -2 matches.
    std::vector<std::string> lines = {"__zek_char_to_bcd",      "",
                                      "\trrf " + P + ", W",     "\tmovwf " + NEW,
                                      "\trrf " + CUR + ", W",   "\tandlw D'63'",
                                      "\taddwf " + P + ", W",   "\tmovwf " + CUR,
                                      "\trrf " + CUR + ", W",   "\tandlw D'127'",
                                      "\taddwf " + P + ", W",   "\tmovwf " + CUR,
                                      "\trrf " + CUR + ", W",   "\tandlw D'127'",
                                      "\tmovwf " + CUR,         "\trrf " + CUR + ", F",
                                      "\trrf " + CUR + ", W",   "\tandlw D'63'",
                                      "\taddwf " + P + ", W",   "\tmovwf " + CUR,
                                      "\trrf " + CUR + ", W",   "\tandlw D'127'",
                                      "\taddwf " + P + ", W",   "\tmovwf " + CUR,
                                      "\tswapf " + CUR + ", W", "\tandlw D'15'",
                                      "\tmovwf " + CUR,         "\tmovwf " + NEW,
                                      "\trlf " + CUR + ", F",   "\trlf " + REL + ", W",
                                      "\tandlw D'252'",         "\taddwf " + CUR + ", W",
                                      "\tmovwf " + NEW,         "\trlf " + CUR + ", W",
                                      "\tandlw D'254'",         "\tsubwf " + P + ", W",
                                      "\tmovwf " + REL,         "\tswapf " + CUR + ", W",
                                      "\tandlw D'240'",         "\taddwf " + NEW + ", W",
                                      "$$$tmp_var_cntrl_str-2"};
    // The return of a 12-bit core loads a constant into W, so the result has to be stored before
    // it.
    if (twelve_bit) lines.push_back("\tmovwf _C5X_tmp");
    lines.push_back("\treturn");
    return lines;
}

// Ten times the high nibble plus the low one, without a multiply. For 0x47 W starts at 4 and three
// adds make it 16; the add into the temporary gives 20 and the rlf 40. The rlf also brings the
// carry into bit 0, so the bcf must come after it and before the 7 is added for 47. The closing
// ---- releases the one temporary, so there is no $$$ line.
std::vector<std::string> pic_bcd_to_char(bool twelve_bit) {
    std::vector<std::string> lines = {"__zek_bcd_to_char",      "",
                                      "\tswapf " + Q + ", W",   "\tandlw D'15'",
                                      "\tmovwf " + NEW,         "\taddwf " + CUR + ", W",
                                      "\taddwf " + CUR + ", W", "\taddwf " + CUR + ", W",
                                      "\taddwf " + CUR + ", F", "\trlf " + CUR + ", F",
                                      "\tbcf " + CUR + ", 0",   "\tmovf " + Q + ", W",
                                      "\tandlw D'15'",          "\taddwf " + REL + ", W"};
    if (twelve_bit) lines.push_back("\tmovwf _C5X_tmp");
    lines.push_back("\treturn");
    return lines;
}

TEST_F(BcdRoutines, FourteenBitPicBodies) {
    start_chip("PIC16F84");
    EXPECT_EQ(call("char_to_bcd", "_zek_char_to_bcd"), with_ends(pic_char_to_bcd(false)));
    EXPECT_EQ(call("bcd_to_char", "_zek_bcd_to_char"), with_ends(pic_bcd_to_char(false)));
    // The argument arrives in W, so a call begins with its store; the 14-bit return leaves W
    // alone, so nothing follows the call.
    EXPECT_EQ(zek_test::lines_of(block().lines()),
              with_ends({"\tmovwf " + P, "\tcall __zek_char_to_bcd", "\tmovwf " + Q, "\tcall __zek_bcd_to_char"}));
    for (const std::string& name : {P, Q}) {
        CVariable* v = compiler().find_symbol(name.c_str(), 0);
        // A missing parameter ends the test here, since the next lines use the pointer.
        ASSERT_NE(v, nullptr) << name;
        EXPECT_EQ(v->bit_width(), 8);
        EXPECT_EQ(v->table_name(), name);
    }
    EXPECT_EQ(function("_zek_char_to_bcd")->result_type(), TYPE_CHAR);
    EXPECT_EQ(function("_zek_bcd_to_char")->param(0)->type, TYPE_CHAR);
    EXPECT_TRUE(reports().empty());
}

// The 12-bit PICs hand the result back in _C5X_tmp too, and the caller reads
// it from there.
TEST_F(BcdRoutines, TwelveBitPicKeepsTheResultInItsCell) {
    start_chip("PIC16C57");
    EXPECT_EQ(call("char_to_bcd", "_zek_char_to_bcd"), with_ends(pic_char_to_bcd(true)));
    EXPECT_EQ(call("bcd_to_char", "_zek_bcd_to_char"), with_ends(pic_bcd_to_char(true)));
    // The movf has to stand before the second call's store, which would otherwise pass on the
    // constant the return left in W.
    EXPECT_EQ(zek_test::lines_of(block().lines()),
              with_ends({"\tmovwf " + P, "\tcall __zek_char_to_bcd", "\tmovf _C5X_tmp, W", "\tmovwf " + Q,
                         "\tcall __zek_bcd_to_char", "\tmovf _C5X_tmp, W"}));
}

TEST_F(BcdRoutines, SxBodies) {
    start_chip("SX28AC", new zek_test::SXSyntaxTarget);
    // The steps of the PIC form in SX syntax: >> and << read a register rotated through the carry,
    // and <> reads it with its nibbles swapped. The second line selects the parameter's bank where
    // the PIC form has an empty line, and the adds that read the parameter select it again; the
    // temporaries get no bank line.
    EXPECT_EQ(call("char_to_bcd", "_zek_char_to_bcd"), with_ends({"__zek_char_to_bcd",
                                                                  "\tbank " + P,
                                                                  "\tmov w, >>" + P,
                                                                  "\tmov " + NEW + ", w",
                                                                  "\tmov w, >>" + CUR,
                                                                  "\tand w, #63",
                                                                  "\tbank " + P,
                                                                  "\tadd w, " + P,
                                                                  "\tmov " + CUR + ", w",
                                                                  "\tmov w, >>" + CUR,
                                                                  "\tand w, #127",
                                                                  "\tbank " + P,
                                                                  "\tadd w, " + P,
                                                                  "\tmov " + CUR + ", w",
                                                                  "\tmov w, >>" + CUR,
                                                                  "\tand w, #127",
                                                                  "\tmov " + CUR + ", w",
                                                                  "\trr " + CUR,
                                                                  "\tmov w, >>" + CUR,
                                                                  "\tand w, #63",
                                                                  "\tbank " + P,
                                                                  "\tadd w, " + P,
                                                                  "\tmov " + CUR + ", w",
                                                                  "\tmov w, >>" + CUR,
                                                                  "\tand w, #127",
                                                                  "\tbank " + P,
                                                                  "\tadd w, " + P,
                                                                  "\tmov " + CUR + ", w",
                                                                  "\tmov w, <>" + CUR,
                                                                  "\tand w, #15",
                                                                  "\tmov " + CUR + ", w",
                                                                  "\tmov " + NEW + ", w",
                                                                  "\trl " + CUR,
                                                                  "\tmov w, <<" + REL,
                                                                  "\tand w, #252",
                                                                  "\tadd w, " + CUR,
                                                                  "\tmov " + NEW + ", w",
                                                                  "\tmov w, <<" + CUR,
                                                                  "\tand w, #254",
                                                                  "\tmov w, " + P + " - w",
                                                                  "\tmov " + REL + ", w",
                                                                  "\tmov w, <>" + CUR,
                                                                  "\tand w, #240",
                                                                  "\tadd w, " + NEW,
                                                                  "$$$tmp_var_cntrl_str-2",
                                                                  "\tret"}));
    // Each of the two reads of the parameter has its own bank line, so neither depends on the bank
    // selected earlier.
    EXPECT_EQ(call("bcd_to_char", "_zek_bcd_to_char"),
              with_ends({"__zek_bcd_to_char", "\tbank " + Q, "\tmov w, <>" + Q, "\tand w, #15", "\tmov " + NEW + ", w",
                         "\tadd w, " + CUR, "\tadd w, " + CUR, "\tadd w, " + CUR, "\tadd " + CUR + ", w", "\trl " + CUR,
                         "\tclrb " + CUR + ".0", "\tbank " + Q, "\tmov w, " + Q, "\tand w, #15", "\tadd w, " + REL,
                         "\tret"}));
    // The SX ret leaves W alone, so the result needs no cell and no line follows a call.
    EXPECT_EQ(zek_test::lines_of(block().lines()),
              with_ends({"\tbank " + P, "\tmov " + P + ", w", "\tcall __zek_char_to_bcd", "\tbank " + Q,
                         "\tmov " + Q + ", w", "\tcall __zek_bcd_to_char"}));
}

// A later call only stores the argument and calls: the routine is made once.
TEST_F(BcdRoutines, ASecondCallAddsOnlyTheCallLines) {
    start_chip("PIC16F84");
    const std::vector<std::string> first = call("char_to_bcd", "_zek_char_to_bcd");
    auto functions = [this] {
        int n = 0;
        // The walk starts after the node that function_list gives. Only the difference between two
        // counts matters, so other functions in the list do no harm.
        for (CListNode* node = next_node(compiler().function_list()); node; node = next_node(node)) ++n;
        return n;
    };
    const int before = functions();
    // An equal body shows that the second call did not append the routine's lines again.
    EXPECT_EQ(call("char_to_bcd", "_zek_char_to_bcd"), first);
    EXPECT_EQ(functions(), before);
    EXPECT_EQ(zek_test::lines_of(block().lines()),
              with_ends({"\tmovwf " + P, "\tcall __zek_char_to_bcd", "\tmovwf " + P, "\tcall __zek_char_to_bcd"}));
}

}  // namespace

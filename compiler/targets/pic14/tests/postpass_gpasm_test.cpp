// The final pass's bank and page instructions put to the assembler and the
// simulator: a program for a chip with four RAM banks and four code pages,
// written without any bank or page selection, must assemble after the pass
// and leave in every bank what its instructions store there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/targets/pic14/pic_target.h"
#include "compiler/codegen/tests/pagefix_test_support.h"
#include "testsupport/pic_harness.h"

namespace {

using pagefix_test::fill;
using pagefix_test::Lines;

struct Cell {
    const char* name;  // without the leading '_'
    unsigned address;
    unsigned expected;  // what the program leaves there
};

const std::vector<Cell> CELLS = {
    {"v0", 0x20, 17},     {"v1", 0xA0, 34},   {"v2", 0x120, 51},   {"v3", 0x1A0, 68},
    {"flag0", 0x21, 1},   {"hit1", 0xA1, 85}, {"miss1", 0xA2, 0},  {"count2", 0x121, 0},
    {"turns3", 0x1A1, 5}, {"p1", 0xA3, 90},   {"after", 0x122, 7}, {"p2", 0x123, 11},
    {"h0", 0x23, 22},     {"zero0", 0x24, 0}, {"z3", 0x1A2, 1},    {"finished", 0x22, 195},
};

// The program as code generation leaves it: no bank or page selection.
const Lines PROGRAM = {
    "\tORG 0",
    "\tclrf PCLATH",
    "\tgoto start__code",
    "start__code",
    // A store into each bank.
    "\tmovlw D'17'",
    "\tmovwf _v0",
    "\tmovlw D'34'",
    "\tmovwf _v1",
    "\tmovlw D'51'",
    "\tmovwf _v2",
    "\tmovlw D'68'",
    "\tmovwf _v3",
    // A skip on a bank 0 variable guarding stores into bank 1.
    "\tmovlw D'1'",
    "\tmovwf _flag0",
    "\tmovlw D'85'",
    "\tbtfsc _flag0, 0",
    "\tmovwf _hit1",
    "\tbtfss _flag0, 0",
    "\tmovwf _miss1",
    // A counting loop on a bank 2 counter, counting in bank 3.
    "\tmovlw D'5'",
    "\tmovwf _count2",
    "count_loop",
    "\tincf _turns3, F",
    "\tdecfsz _count2, 1",
    "\tgoto count_loop",
    // Calls into pages 1 and 2; the second calls back into page 0.
    "\tcall _set_page1",
    "\tmovlw D'7'",
    "\tmovwf _after",
    "\tcall _set_page2",
    // A skipped jump into page 3, which jumps back.
    "\tmovf _zero0, W",
    "\tbtfsc STATUS, Z",
    "\tgoto _far_target",
    "\tgoto end_of_tests",
    "back_home",
    "\tmovlw D'195'",
    "\tmovwf _finished",
    "end_of_tests",
    "\tgoto end_of_tests",
    "_helper",
    "\tmovlw D'22'",
    "\tmovwf _h0",
    "\treturn",
    "\tORG 0x800",
    "_set_page1",
    "\tmovlw D'90'",
    "\tmovwf _p1",
    "\treturn",
    "\tORG 0x1000",
    "_set_page2",
    "\tcall _helper",
    "\tmovlw D'11'",
    "\tmovwf _p2",
    "\treturn",
    "\tORG 0x1800",
    "_far_target",
    "\tmovlw D'1'",
    "\tmovwf _z3",
    "\tgoto back_home",
    "\tEND",
};

class PostPassGpasm : public pagefix_test::CompilerTest, public ::testing::WithParamInterface<int> {};

TEST_P(PostPassGpasm, BanksAndPagesAreSelectedWhereTheCodeNeedsThem) {
    ZEK_REQUIRE_GPUTILS();
    for (const Cell& cell : CELLS) global(cell.name, static_cast<std::uint16_t>(cell.address));

    CPICTarget target;
    CAsmFileLines file;
    target.write_include(file, "p16f877.inc");
    file.add_line("\t__CONFIG _WDT_OFF\r\n");
    for (const Cell& cell : CELLS) {
        const std::string name = std::string("_") + cell.name;
        append_lines(file, target.declare_variable(name.c_str(), static_cast<std::uint16_t>(cell.address), 1), "\r\n",
                     1);
    }
    fill(file, PROGRAM);
    m_options.m_opt_level = static_cast<std::int16_t>(GetParam());
    target.post_proceed(file, m_options);
    ASSERT_TRUE(reports().empty()) << reports()[0];

    std::string text;
    for (const std::string& line : file.texts()) text += line;
    // Nothing of the compiler's own pseudo-instructions is left.
    EXPECT_EQ(text.find("\tbank"), std::string::npos) << text;
    EXPECT_EQ(text.find("\tpage"), std::string::npos) << text;

    std::vector<zek_test::Var> vars;
    for (const Cell& cell : CELLS) vars.emplace_back(std::string("_") + cell.name);
    zek_test::RunOptions options;
    options.stop = "end_of_tests";
    options.max_cycles = 100000;
    const zek_test::RunResult r = zek_test::run_program("PIC16F877", text, vars, options);
    ASSERT_TRUE(r.ok()) << r.error << "\n" << text;
    EXPECT_EQ(r.assembly.messages.find("Error"), std::string::npos) << r.assembly.messages;
    for (const Cell& cell : CELLS) {
        SCOPED_TRACE(cell.name);
        EXPECT_EQ(r[std::string("_") + cell.name], cell.expected) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(OptimisationLevels, PostPassGpasm, ::testing::Values(0, 1));

}  // namespace

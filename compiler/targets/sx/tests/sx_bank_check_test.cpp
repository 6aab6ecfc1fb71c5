// The bank proof over finished SX assembly: which instructions on banked
// registers it finds without their bank, along which paths, and what it
// says about them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/tests/pagefix_test_support.h"
#include "compiler/targets/sx/sx_bank_check.h"
#include "compiler/targets/sx/tests/sx_test_support.h"

namespace {

using pagefix_test::Lines;
using sx_test::join;

// The texts of the faults found in a program made of the variables and the
// code: "line: cell bank/selected".
std::vector<std::string> faults_of(const Lines& code) {
    CAsmFileLines file;
    // The declarations go in front of the code, so every code line is numbered after them. The
    // cases rely on where they put the cells: _t in bank 0, _x in bank 1, and _g where no bank is
    // needed.
    pagefix_test::fill(file, join({sx_test::banked_variables(), code}));
    std::vector<std::string> out;
    // One text per fault, in the order the check reports them. A selected bank of -1 means no
    // single bank is known at that line, so "_x 1/-1" is a cell of bank 1 reached with the bank
    // unknown.
    for (const CSXBankFault& f : sx_bank_faults(file))
        out.push_back(f.text + ": " + f.cell + " " + std::to_string(f.cell_bank) + "/" + std::to_string(f.selected));
    return out;
}

struct Case {
    const char* what;
    Lines code;
    std::vector<std::string> faults;
};

// In these programs "bank 010h" selects bank 0 and "bank 030h" bank 1. The known bank is lost
// where paths with different banks meet, at the reset label, at a call target, after a call
// returns, and after a write to FSR or through INDF. A skip leaves two paths: with bank 0 before
// "sb _g.1" and "bank 030h" behind it, _x is reached with either bank and is reported. "jmp $+2"
// has one path only, so the bank line it passes over does not count.
TEST(SxBankCheck, FollowsEveryPathTheChipTakes) {
    const std::vector<Case> cases = {
        {"the bank selected before the access",
         {"start", "\tbank 030h", "\tmov w, _x", "\tbank 010h", "\tmov _t, w", "\tmov _g, w", "\tjmp start"},
         {}},
        {"another bank selected",
         {"start", "\tbank 030h", "\tmov w, _x", "\tadd _t, w", "\tjmp start"},
         {"add _t, w: _t 0/1"}},
        {"nothing known at the reset label", {"start", "\tmov w, _x", "\tjmp start"}, {"mov w, _x: _x 1/-1"}},
        {"a call target and the line after a call",
         {"start", "\tbank 030h", "\tcall f", "\tmov w, _x", "\tjmp start", "f", "\tinc _t", "\tretp"},
         {"mov w, _x: _x 1/-1", "inc _t: _t 0/-1"}},
        {"a label the paths reach with one bank",
         {"start", "\tbank 030h", "\tsnb _g.0", "\tjmp next", "\tclr _g", "next", "\tmov w, ++_x", "\tjmp start"},
         {}},
        {"a label the paths reach with different banks",
         {"start", "\tbank 030h", "\tsnb _g.0", "\tjmp next", "\tbank 010h", "next", "\tmov w, _x-w", "\tjmp start"},
         {"mov w, _x-w: _x 1/-1"}},
        {"a skip over a bank line",
         {"start", "\tbank 010h", "\tsb _g.1", "\tbank 030h", "\tsetb _x.2", "\tjmp start"},
         {"setb _x.2: _x 1/-1"}},
        {"a relative jump over a bank line",
         {"start", "\tbank 010h", "\tjmp $+2", "\tbank 030h", "\tdecsz _t", "\tjmp start"},
         {}},
        {"a write to FSR and a move through INDF",
         {"start", "\tbank 030h", "\tmov FSR, w", "\tmov w, _x", "\tbank 030h", "\tmov w, INDF", "\tmov w, _x",
          "\tjmp start"},
         {"mov w, _x: _x 1/-1", "mov w, _x: _x 1/-1"}},
        {"the interrupt entry behind org 0",
         {"\torg 0", "\tclr _t", "\treti", "start", "\tjmp start"},
         {"clr _t: _t 0/-1"}},
        {"the rows of a computed jump",
         {"start", "\tbank 030h", "\tjmp PC+w", "\tjmp a", "\tjmp b", "a", "\tinc _x", "\tjmp start", "b", "\tinc _t",
          "\tjmp start"},
         {"inc _t: _t 0/1"}},
        {"a table's rows end at the next label",
         {"start", "\tjmp main", "table", "\tadd PC, w", "\tretw 1", "\tretw 2", "main", "\tbank 010h", "\tinc _t",
          "\tcall table", "\tbank 010h", "\tinc _t", "\tjmp main"},
         {}},
        {"code no path reaches, literals and the bank registers' addresses",
         {"start", "\tbank 010h", "\tmov w, #_x", "\tjmp start", "\tinc _x"},
         {}},
    };
    // The whole lists are compared, so a fault too many, one missing or a changed order fails the
    // case; an empty list says that the program passes the proof.
    for (const Case& c : cases) EXPECT_EQ(faults_of(c.code), c.faults) << c.what;
}

TEST(SxBankCheck, TheMessageNamesTheLineTheCellAndBothBanks) {
    CAsmFileLines file;
    pagefix_test::fill(
        file, join({sx_test::banked_variables(), {"start", "\tbank 030h", "\tadd _t, w ; carry", "\tjmp start"}}));
    const std::vector<CSXBankFault> faults = sx_bank_faults(file);
    // Stops the test here when the count is wrong, since the lines below index the first fault.
    ASSERT_EQ(faults.size(), 1u);
    // The add is the third line of the code, so this number moves when the shared variable
    // declarations gain or lose a line. The message leaves out the line's trailing comment.
    EXPECT_EQ(faults[0].line, 10);
    EXPECT_EQ(sx_bank_fault_message(faults[0]),
              "Internal error: line 10 'add _t, w': _t in bank 0 while bank 1 is selected");
    // A fault built by hand, its fields in the order line, text, cell, cell's bank, selected bank,
    // shows the wording for -1 without needing a program.
    EXPECT_EQ(sx_bank_fault_message({3, "inc _t", "_t", 0, -1}),
              "Internal error: line 3 'inc _t': _t in bank 0 while no known bank is selected");
}

}  // namespace

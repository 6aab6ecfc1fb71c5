// The back end's steps over the file lines: jump threading, bank lines,
// bank lines of temporaries, and the constant tables with their dispatcher.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend_test_support.h"
#include "compiler/devices/rammap.h"

namespace {

using backend_test::BackEndFixture;

using Lines = std::vector<std::string>;

// Appends the lines in order. Each string carries its own "\r\n", because the tests compare
// texts() with complete lines, line ends included.
void fill(CAsmLineList& list, const Lines& lines) {
    for (const std::string& l : lines) list.add_line(l);
}

// Threading changes only a jump's target. The whole list is compared, so labels and jumps that
// have been bypassed must still be there: a label may be reached by falling into it or by a call,
// which is not threaded.
TEST(BackEndJumpThreading, JumpsGoStraightToTheEndOfAChain) {
    struct Case {
        const char* what;
        Lines in;
        Lines out;
    };
    // In the chain case the first jump names label_0001, whose next line jumps to label_0002,
    // whose next line jumps to label_0003, so it ends up naming label_0003. Several cases jump to
    // a label that has no line in the list; the chain then simply ends there. In the two-label
    // loop the first jump goes through label_0001 back to label_0002 and keeps its text, while the
    // second is moved on to label_0002. Following such a ring must therefore stop by itself.
    const std::vector<Case> cases = {
        {"a jump to a label followed by a jump",
         {"\tgoto label_0001\r\n", "label_0001\r\n", "\tgoto label_0002\r\n", "label_0002\r\n", "\tnop\r\n"},
         {"\tgoto label_0002\r\n", "label_0001\r\n", "\tgoto label_0002\r\n", "label_0002\r\n", "\tnop\r\n"}},
        {"a chain is followed to its end",
         {"\tgoto label_0001\r\n", "label_0001\r\n", "\tgoto label_0002\r\n", "label_0002\r\n",
          "\tgoto label_0003\r\n"},
         {"\tgoto label_0003\r\n", "label_0001\r\n", "\tgoto label_0003\r\n", "label_0002\r\n",
          "\tgoto label_0003\r\n"}},
        {"an offset jump is left alone",
         {"\tgoto label_0001+1\r\n", "\tgoto label_0001\r\n", "label_0001\r\n", "\tgoto label_0002\r\n"},
         {"\tgoto label_0001+1\r\n", "\tgoto label_0002\r\n", "label_0001\r\n", "\tgoto label_0002\r\n"}},
        {"a label whose jump goes to itself",
         {"\tgoto label_0001\r\n", "label_0001\r\n", "\tgoto label_0001\r\n"},
         {"\tgoto label_0001\r\n", "label_0001\r\n", "\tgoto label_0001\r\n"}},
        {"two labels jumping to each other end in one loop",
         {"label_0001\r\n", "\tgoto label_0002\r\n", "label_0002\r\n", "\tgoto label_0001\r\n"},
         {"label_0001\r\n", "\tgoto label_0002\r\n", "label_0002\r\n", "\tgoto label_0002\r\n"}},
        {"a jump to an offset is no place to thread through",
         {"\tgoto label_0001\r\n", "label_0001\r\n", "\tgoto label_0002-1\r\n"},
         {"\tgoto label_0001\r\n", "label_0001\r\n", "\tgoto label_0002-1\r\n"}},
        // A label with an instruction after it on its line: a jump to it
        // runs that instruction first.
        {"a label with an instruction on its line",
         {"\tgoto label_0001\r\n", "label_0001\tmovlw 1\r\n", "\tgoto label_0002\r\n"},
         {"\tgoto label_0001\r\n", "label_0001\tmovlw 1\r\n", "\tgoto label_0002\r\n"}},
        {"a comment after the label does not count",
         {"\tgoto label_0001\r\n", "label_0001 ; here\r\n", "\tgoto label_0002\r\n"},
         {"\tgoto label_0002\r\n", "label_0001 ; here\r\n", "\tgoto label_0002\r\n"}},
        // Whole labels only: the numbers go past four digits.
        {"a longer label that begins the same",
         {"\tgoto label_10000\r\n", "label_1000\r\n", "\tgoto label_0002\r\n"},
         {"\tgoto label_10000\r\n", "label_1000\r\n", "\tgoto label_0002\r\n"}},
        {"labels of different lengths",
         {"\tgoto label_9999\r\n", "label_9999\r\n", "\tgoto label_10000\r\n"},
         {"\tgoto label_10000\r\n", "label_9999\r\n", "\tgoto label_10000\r\n"}},
        // The jump as the instruction table reads it: in any case, after
        // any blanks.
        {"jumps in capitals and after blanks",
         {"\tGOTO label_0001\r\n", "  Goto\tlabel_0001\r\n", "label_0001\r\n", "\tgoto label_0002\r\n"},
         {"\tGOTO label_0002\r\n", "  Goto\tlabel_0002\r\n", "label_0001\r\n", "\tgoto label_0002\r\n"}},
        {"a label that a jump in capitals follows",
         {"\tgoto label_0001\r\n", "label_0001\r\n", "\tGOTO label_0002\r\n"},
         {"\tgoto label_0002\r\n", "label_0001\r\n", "\tGOTO label_0002\r\n"}},
        {"other labels and calls are not touched",
         {"\tcall label_0001\r\n", "\tgoto _f\r\n", "_f\r\n", "\tgoto label_0002\r\n", "label_0001\r\n",
          "\tgoto label_0002\r\n"},
         {"\tcall label_0001\r\n", "\tgoto _f\r\n", "_f\r\n", "\tgoto label_0002\r\n", "label_0001\r\n",
          "\tgoto label_0002\r\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAsmLineList list;
        fill(list, c.in);
        thread_jumps(list, FAMILY_PIC);
        EXPECT_EQ(list.texts(), c.out);
    }
    // The SX jump, in either case; a PIC jump is no SX jump.
    CAsmLineList sx;
    // The same chain as in the PIC cases, with the mnemonic of the other family. The goto in the
    // middle must keep label_0001 although that label is followed by a jump, which shows that the
    // family argument alone decides what counts as a jump.
    fill(sx, {"\tjmp label_0001\r\n", "\tJMP label_0001\r\n", "\tgoto label_0001\r\n", "label_0001\r\n",
              "\tJmp label_0002\r\n"});
    thread_jumps(sx, FAMILY_SX);
    EXPECT_EQ(sx.texts(), (Lines{"\tjmp label_0002\r\n", "\tJMP label_0002\r\n", "\tgoto label_0001\r\n",
                                 "label_0001\r\n", "\tJmp label_0002\r\n"}));
}

// Gives these tests the fixture's setup: each starts with fresh options, the PIC16F84 selected and
// no compiler object until one is first asked for.
class BackEndSteps : public BackEndFixture {};

// Runs the whole back end rather than thread_jumps alone, to pin down that level 0 leaves the jump
// as written and that levels 1 and 2 both thread it.
TEST_F(BackEndSteps, ThreadingDependsOnTheOptimisationLevel) {
    const char* program =
        "void main(void)\n{\n asm goto label_0001\n asm: label_0001\n asm goto label_0002\n asm: label_0002\n}\n";
    for (int level : {0, 1, 2}) {
        SCOPED_TRACE(level);
        // Each level needs a new compiler object; the old one already holds main from the round
        // before.
        m_compiler.reset();
        m_options.m_opt_level = static_cast<std::int16_t>(level);
        const std::string text = build(program);
        // The search text includes main's code label, which ties it to the first jump. The
        // program's second jump names label_0002 at every level, so looking for that jump alone
        // would succeed even without threading.
        EXPECT_NE(
            text.find(level == 0 ? "_main__code\r\n\tgoto label_0001\r\n" : "_main__code\r\n\tgoto label_0002\r\n"),
            std::string::npos)
            << text;
    }
}

TEST_F(BackEndSteps, BankLines) {
    struct Case {
        const char* chip;
        const char* line;
        bool kept;
    };
    // kept tells whether the line must survive. On the single-bank chip both _g and g are
    // recognised as the variable, so both lines go; a missing operand, a number, an unknown name
    // or another mnemonic such as bankisel leaves the line in place.
    const std::vector<Case> cases = {
        // Kept for the final pass where the chip has banks to select.
        {"PIC16F877", "\tbank _g\r\n", true},
        {"PIC16F877", "\tbank\t_g+1\r\n", true},
        {"PIC16F84", "\tbank _g\r\n", true},
        // All RAM in bank 0, but registers in bank 1 too.
        {"PIC16CE624", "\tbank _g\r\n", true},
        // A chip with a single bank needs none.
        {"PIC16C54", "\tbank _g\r\n", false},
        {"PIC16C54", "\tbank g\r\n", false},
        // Lines that name nothing known stay as they are.
        {"PIC16C54", "\tbank _unknown\r\n", true},
        {"PIC16C54", "\tbank\r\n", true},
        {"PIC16C54", "\tbank 1\r\n", true},
        {"PIC16C54", "\tbankisel _g\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + c.line);
        // Must come before compile: use_chip drops the compiler object, so the unit below is
        // compiled by a new one with the new chip already current.
        use_chip(c.chip);
        compile("char g;\n");
        // settle_bank_lines is called here without the rest of the back end, so the program's
        // variables and the RAM map have to be prepared by hand first.
        compiler().table()->merge_variables(&compiler().program_variables());
        // The map left by the previous case describes another chip. It is released before its
        // pointer is overwritten; on a null pointer the delete does nothing.
        delete device_state().ram_map;
        device_state().ram_map = create_ram_map(device_state().current_device->id);
        CAsmLineList file;
        // The nop on either side shows that exactly the one line is removed and its neighbours
        // stay.
        fill(file, {"\tnop\r\n", c.line, "\tnop\r\n"});
        settle_bank_lines(file, compiler());
        EXPECT_EQ(file.texts(), c.kept ? (Lines{"\tnop\r\n", c.line, "\tnop\r\n"}) : (Lines{"\tnop\r\n", "\tnop\r\n"}));
    }
}

// A bank line goes when its operand is a temporary's placeholder, whether ++++, ---- or ====, main
// or interrupt, and in either case of the mnemonic. The movwf stays although it names a
// placeholder, and so does the bank line of _code_tmp_0001, which is already numbered.
TEST(BackEndTempBankLines, AreDropped) {
    for (const std::uint32_t family : {FAMILY_PIC, FAMILY_SX}) {
        CAsmLineList list;
        fill(list, {"\tbank _code_tmp_T++++\r\n", "\tmovwf _code_tmp_T++++\r\n", "\tbank _intr_tmp_T====\r\n",
                    "\tBANK _code_tmp_T----\r\n", "\tbank _x\r\n", "\tbank _code_tmp_0001\r\n"});
        drop_temp_bank_lines(&list, family);
        EXPECT_EQ(list.texts(), (Lines{"\tmovwf _code_tmp_T++++\r\n", "\tbank _x\r\n", "\tbank _code_tmp_0001\r\n"}))
            << "family " << family;
    }
}

TEST_F(BackEndSteps, ConstantTablesAndTheirDispatcher) {
    compile("void main(void)\n{\n}\n");
    CCompiler& c = compiler();
    // Two tables: arr000 is read through a const char* parameter (constant-
    // table number 0), arr001 only by index.
    for (int n = 0; n < 2; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "arr%03d", n);
        auto* table = new CInitVariable(8, name);
        table->set_table_text(name);
        table->add_value_text("\taddwf PCL, F\r\n");
        table->add_value_text(n == 0 ? "\tretlw D'65'\r\n" : "\tretlw D'66'\r\n");
        table->add_value_text("\tretlw D'0'\r\n");
        // Only arr000 gets a number, so only it can be reached through the dispatcher; arr001
        // keeps the state it was constructed with.
        if (n == 0) table->set_pointer_number(0);
        ASSERT_EQ(c.add_variable(table), 1);
    }
    // A table whose only element has an empty text. Writing it gives the label line and nothing
    // below it, and causes the one internal error expected at the end of the test.
    auto* empty_element = new CInitVariable(8, "arr002");
    empty_element->set_table_text("arr002");
    empty_element->add_value_text("");
    ASSERT_EQ(c.add_variable(empty_element), 1);

    CAsmLineList list;
    // As long as the program has no _const_ptr__param00 variable, the dispatcher is not needed:
    // the result is 0 and the list stays empty, so the same list can be used for the second call.
    EXPECT_EQ(write_const_dispatcher(list, c), 0);
    EXPECT_EQ(list.texts(), Lines{});
    ASSERT_EQ(c.add_variable(new CVariable(8, "_const_ptr__param00", nullptr)), 1);
    EXPECT_EQ(write_const_dispatcher(list, c), 1);
    // With W = 0 the addwf PCL falls through to table 0's block. The first addlw is there only for
    // its carry, which movlw leaves alone, so PCLATH gets the page of the wanted entry. Example:
    // with arr000 at 0x01F0 and an offset of 0x20, LOW(0x01F1) + 0x20 = 0x111 sets the carry and
    // PCLATH becomes 2. The offset is then loaded again, and arr000's own addwf PCL lands on
    // 0x0211, which is 0x01F1 + 0x20.
    EXPECT_EQ(list.texts(), (Lines{"const_param__code\r\n", "\tclrf PCLATH\r\n", "\taddwf PCL, F\r\n",
                                   "\tmovf __const_ptr__param00, W\r\n", "\taddlw LOW(arr000+1)\r\n",
                                   "\tmovlw HIGH(arr000+1)\r\n", "\tbtfsc STATUS, C\r\n", "\taddlw 1\r\n",
                                   "\tmovwf PCLATH\r\n", "\tmovf __const_ptr__param00, W\r\n", "\tgoto arr000\r\n"}));
    // The lookup goes by the pointer number, not by position: arr001 is the second table but has
    // no number, so 1 finds nothing.
    EXPECT_EQ(find_const_table(c, 0), global("arr000"));
    EXPECT_EQ(find_const_table(c, 1), nullptr);

    CAsmLineList tables;
    // All tables are written, in the order they were added, whether or not they have a pointer
    // number.
    write_const_tables(tables, c);
    EXPECT_EQ(tables.texts(),
              (Lines{"arr000\r\n", "\taddwf PCL, F\r\n", "\tretlw D'65'\r\n", "\tretlw D'0'\r\n", "arr001\r\n",
                     "\taddwf PCL, F\r\n", "\tretlw D'66'\r\n", "\tretlw D'0'\r\n", "arr002\r\n"}));
    EXPECT_EQ(reports(), Lines{"line    1: Internal error #g7.1"});
}

// The data lines of native look-up code: a constant array's values (a
// number is followed by a blank before its comma), a string in quotes with
// its terminating 0.
TEST_F(BackEndSteps, DataTablesOfNativeLookUpCode) {
    compile("void main(void)\n{\n}\n");
    CCompiler& c = compiler();
    // Adds a table holding either numbers or a string. A null text leaves the string unset, which
    // is not the same as an empty one: table 3 has an empty string and still gets its terminating
    // 0. The iread line is code, so it must not show up among the data lines.
    auto add_table = [&c](int n, const std::vector<std::uint16_t>& values, const char* text) {
        char name[16];
        std::snprintf(name, sizeof name, "arr%03d", n);
        auto* table = new CInitVariable(8, name);
        table->set_table_text(name);
        table->add_value_text("\tiread\r\n");
        for (std::uint16_t v : values) table->add_value(v);
        if (text) table->set_string_text(text);
        ASSERT_EQ(c.add_variable(table), 1);
    };
    add_table(0, {1, 2, 255}, nullptr);
    // The bare quote would end the quoted string early, so it is written as \' in the output.
    add_table(1, {}, "it's");
    // The text is a\'b\n with its backslashes. The quote is already escaped and must not get a
    // second backslash.
    add_table(2, {}, "a\\'b\\n");  // escapes as the source wrote them
    add_table(3, {}, "");
    // The lone backslash is dropped; written out, it would escape the closing quote.
    add_table(4, {}, "end\\");  // a backslash with nothing behind it
    add_table(5, {7}, nullptr);
    CAsmLineList data;
    write_data_tables(data, c);
    EXPECT_EQ(data.texts(), (Lines{"arr000_         dw 1 ,2 ,255\r\n", "arr001_         dw 'it\\'s',0\r\n",
                                   "arr002_         dw 'a\\'b\\n',0\r\n", "arr003_         dw 0\r\n",
                                   "arr004_         dw 'end',0\r\n", "arr005_         dw 7\r\n"}));
}

TEST_F(BackEndSteps, GlobalInitialisationCode) {
    compile("void main(void)\n{\n}\n");
    CCompiler& c = compiler();
    // A 16-bit global whose initialiser left its value in W and the
    // temporary (the bank line of the temporary goes); an 8-bit one whose
    // lines store it themselves; one without initialiser.
    auto* wide = new CVariable(16, "w", nullptr);
    // An initialiser's lines, as a declaration hands them over.
    struct Lines16 : public CBlock {
        Lines16() : CBlock(nullptr, nullptr) {}
        // The test puts the lines in with add_code_line, so there is nothing to parse and success
        // is reported at once.
        int parse(CListNode**, const CCompileOptions*) override { return 1; }
    };
    auto* init = new Lines16;
    // The four lines leave 52 in the temporary and 18 in W. The generated store puts W's 18 into
    // _w first and then fetches the 52 for _w+1; the other order would overwrite W before it was
    // stored.
    init->add_code_line("\tmovlw D'52'");
    init->add_code_line("\tmovwf _code_tmp_T++++");
    init->add_code_line("\tmovlw D'18'");
    init->add_code_line("\tbank _code_tmp_T====");
    wide->set_owned_object(init);
    ASSERT_EQ(c.add_variable(wide), 1);
    auto* narrow = new CVariable(8, "n", nullptr);
    auto* stores = new Lines16;
    stores->add_code_line("\tclrf _n");
    narrow->set_owned_object(stores);
    // With the flag at 0 the block's lines are taken over as they are and no store from W is added
    // after them. Here that would put whatever W happens to hold over the cleared _n.
    narrow->set_store_flag(0);
    ASSERT_EQ(c.add_variable(narrow), 1);
    ASSERT_EQ(c.add_variable(new CVariable(8, "plain", nullptr)), 1);

    CAsmLineList list;
    write_global_init(list, c, m_options, 1);
    // The variables come out in the order they were added. The control line closes the code of w,
    // ahead of n's; n names no temporary and has none, and plain adds no line at all.
    EXPECT_EQ(list.texts(), (Lines{"\tmovlw D'52'\r\n", "\tmovwf _code_tmp_T++++\r\n", "\tmovlw D'18'\r\n",
                                   "\tmovwf _w\r\n", "\tmovf _code_tmp_T++++, W\r\n", "\tmovwf _w+D'1'\r\n",
                                   "$$$tmp_var_cntrl_str-1\r\n", "\tclrf _n\r\n"}));
}

}  // namespace

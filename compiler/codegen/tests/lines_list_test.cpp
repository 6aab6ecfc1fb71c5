// The assembly line list, append_lines and the list forms of single target
// operations.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/lines/target_calls.h"
#include "compiler/targets/pic14/pic_target.h"
#include "compiler/codegen/tests/target_test_support.h"

namespace {

using Lines = std::vector<std::string>;

// The dropped prefix is a tab, lower-case "bank" and one blank. "\tbankfsr _x" differs from it
// after "bank", "\tbank\t_x" has a tab where the blank belongs, " bank _x" starts with a blank,
// and "\tban" ends before the prefix is complete, so all four stay in the list.
TEST(LinesAppend, BankLinesAreDroppedOnlyByTheirExactPrefix) {
    struct Case {
        const char* line;
        // Holds for keep_bank 0 only; with keep_bank 1 every line of the table is expected to
        // stay.
        bool dropped_without_keep;
    };
    const std::vector<Case> cases = {
        {"\tbank _x", true},  {"\tbank 1", true},  {"\tbankfsr _x", false}, {"\tbank\t_x", false},
        {"\tBANK _x", false}, {" bank _x", false}, {"\tban", false},        {"\tmovwf _x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        for (int keep_bank : {0, 1}) {
            CAsmLineList list;
            // The result is 1 even when the only line is dropped, so it does not tell whether
            // anything was added; count() does.
            EXPECT_EQ(append_lines(list, make_line_array({c.line}), "\r\n", keep_bank), 1);
            const bool dropped = keep_bank == 0 && c.dropped_without_keep;
            EXPECT_EQ(list.texts(), dropped ? Lines{} : Lines{std::string(c.line) + "\r\n"});
            EXPECT_EQ(list.count(), dropped ? 0 : 1);
        }
    }
}

TEST(LinesAppend, LinesGoToTheTailInOrderWithTheSuffix) {
    CAsmLineList list;
    list.add_line("_f\r\n");
    // Three lines go in and the result is still 1: it is a success flag, not a number of lines.
    // The count of 4 below includes the label added first.
    EXPECT_EQ(append_lines(list, make_line_array({"\tmovf _a, W", "\taddwf _b, W", "\tmovwf _c"}), "\r\n", 1), 1);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.texts(), (Lines{"_f\r\n", "\tmovf _a, W\r\n", "\taddwf _b, W\r\n", "\tmovwf _c\r\n"}));

    // Lines that carry their own line end go in with no suffix; given the
    // suffix as well they end in two.
    EXPECT_EQ(append_lines(list, make_line_array({"\taddlw 1\r\n"}), nullptr, 1), 1);
    EXPECT_EQ(append_lines(list, make_line_array({"\taddlw 2\r\n"}), "\r\n", 1), 1);
    EXPECT_EQ(list.texts().back(), "\taddlw 2\r\n\r\n");
    // Index 4 is the first line after the four checked above. Its single line end shows that a
    // null suffix adds nothing.
    EXPECT_EQ(list.texts()[4], "\taddlw 1\r\n");
}

// A null array gives 0 and an array without lines gives 1, though both leave the list as it was.
TEST(LinesAppend, NullAndEmptyArrays) {
    CAsmLineList list;
    EXPECT_EQ(append_lines(list, nullptr, "\r\n", 1), 0);
    EXPECT_EQ(append_lines(list, std::make_unique<CLineArray>(), "\r\n", 1), 1);
    EXPECT_EQ(list.count(), 0);
    // The list itself serves as the position before its first node, so next_node of an empty list
    // is null.
    EXPECT_EQ(next_node(&list), nullptr);
}

TEST(LinesList, AddLineStoresItsOwnCopy) {
    CAsmLineList list;
    std::string text = "x\r\n";
    EXPECT_EQ(list.add_line(text), 1);
    const char* stored = CAsmLineList::line_text(next_node(&list));
    ASSERT_NE(stored, nullptr);
    // Different addresses show that the list holds its own characters; the change of the source
    // string below must then leave the stored line alone.
    EXPECT_NE(stored, text.c_str());
    EXPECT_STREQ(stored, "x\r\n");
    text = "changed";
    EXPECT_STREQ(CAsmLineList::line_text(next_node(&list)), "x\r\n");
    // A null node gives a null text, so a test for the end of the list can be made on either one.
    EXPECT_EQ(CAsmLineList::line_text(nullptr), nullptr);
}

TEST(LinesList, InsertRemoveAndReplace) {
    CAsmLineList list;
    list.add_line("b\r\n");
    list.add_line("d\r\n");
    CListNode* b = next_node(&list);
    // A null position means the front of the list, so the new node becomes the first one.
    CListNode* a = list.insert_line_after("a\r\n", nullptr);
    CListNode* c = list.insert_line_after("c\r\n", b);
    EXPECT_EQ(next_node(&list), a);
    EXPECT_EQ(list.texts(), (Lines{"a\r\n", "b\r\n", "c\r\n", "d\r\n"}));
    EXPECT_EQ(list.count(), 4);

    // The text is replaced inside the node, which keeps its place between b and d. The line end
    // has to be part of the new text, since no suffix is added here.
    list.set_line(c, "\tnop\r\n");
    EXPECT_EQ(list.texts(), (Lines{"a\r\n", "b\r\n", "\tnop\r\n", "d\r\n"}));

    EXPECT_EQ(list.remove_node(b), 1);
    EXPECT_EQ(list.texts(), (Lines{"a\r\n", "\tnop\r\n", "d\r\n"}));
    EXPECT_EQ(list.count(), 3);

    // A node of another list is not removed, and its text stays its list's.
    CAsmLineList other;
    other.add_line("other\r\n");
    EXPECT_EQ(list.remove_node(next_node(&other)), 0);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(other.texts(), (Lines{"other\r\n"}));

    // The tail moves with a removal at the end; appending goes on after it.
    EXPECT_EQ(list.remove_node(list.tail()), 1);
    list.add_line("e\r\n");
    EXPECT_EQ(list.texts(), (Lines{"a\r\n", "\tnop\r\n", "e\r\n"}));
}

// A target whose store and decrement-and-skip also give a bank line, as a
// target with bank-select instructions does.
class BankingTarget : public CPICTarget {
public:
    CLineArrayPtr emit_store_w(const char* name, std::uint16_t offset) override {
        CLineArrayPtr lines = CPICTarget::emit_store_w(name, offset);
        // The bank line goes in front of the store it serves. It begins with the very prefix that
        // append_lines drops when keep_bank is 0.
        lines->lines().insert(lines->lines().begin(), std::string("\tbank ") + name);
        return lines;
    }
    CLineArrayPtr emit_dec_skip_zero(const char* name) override {
        CLineArrayPtr lines = CPICTarget::emit_dec_skip_zero(name);
        lines->lines().insert(lines->lines().begin(), std::string("\tbank ") + name);
        return lines;
    }
};

// The lines come from the target of the test's compile.
class LinesTargetCalls : public target_test::CompileCollector {
protected:
    // The list forms take no target argument, so this has to run before the first of them. The
    // target is passed by address and must outlive those calls.
    void use_target(CTarget& target) { compile().set_target(&target); }
};

struct ListFormCase {
    const char* what;
    // The operations take different arguments; each lambda fixes them, so one loop can run the
    // whole table.
    std::function<void(CAsmLineList&)> call;
    // Only the lines of the operation itself, each with its line end; the label that the test puts
    // in front is not included.
    Lines with_pic_target;
};

// Offset 1 shows up in the operand as "_x+D'1'", while offset 0 leaves the bare name. CPICTarget
// gives no bank line for these calls, so a form and its no-bank twin expect the same text here.
const std::vector<ListFormCase>& list_form_cases() {
    static const std::vector<ListFormCase> cases = {
        {"emit_store_w", [](CAsmLineList& l) { emit_store_w("_x", l, 1); }, {"\tmovwf _x+D'1'\r\n"}},
        {"emit_store_w_no_bank", [](CAsmLineList& l) { emit_store_w_no_bank("_x", l, 0); }, {"\tmovwf _x\r\n"}},
        {"emit_load_w", [](CAsmLineList& l) { emit_load_w("_x", l, 1); }, {"\tmovf _x+D'1', W\r\n"}},
        {"emit_add_var_to_w", [](CAsmLineList& l) { emit_add_var_to_w("_y", l); }, {"\taddwf _y, W\r\n"}},
        {"emit_clear_var", [](CAsmLineList& l) { emit_clear_var("_z", l, 0); }, {"\tclrf _z\r\n"}},
        {"emit_set_bit", [](CAsmLineList& l) { emit_set_bit("PORTB", 4, l); }, {"\tbsf PORTB, 4\r\n"}},
        {"emit_set_bit_named",
         [](CAsmLineList& l) { emit_set_bit_named("INTCON", "GIE", l); },
         {"\tbsf INTCON, GIE\r\n"}},
        {"emit_clear_bit", [](CAsmLineList& l) { emit_clear_bit("PORTB", 4, l); }, {"\tbcf PORTB, 4\r\n"}},
        {"emit_clear_bit_named",
         [](CAsmLineList& l) { emit_clear_bit_named("INTCON", "GIE", l); },
         {"\tbcf INTCON, GIE\r\n"}},
        {"emit_dec_skip_zero", [](CAsmLineList& l) { emit_dec_skip_zero("_n", l); }, {"\tdecfsz _n, 1\r\n"}},
        {"emit_dec_skip_zero_no_bank",
         [](CAsmLineList& l) { emit_dec_skip_zero_no_bank("_n", l); },
         {"\tdecfsz _n, 1\r\n"}},
        {"emit_inc_skip_zero", [](CAsmLineList& l) { emit_inc_skip_zero("_n", l); }, {"\tincfsz _n, 1\r\n"}},
    };
    return cases;
}

TEST_F(LinesTargetCalls, EachListFormAppendsItsOperationsLines) {
    CPICTarget target;
    use_target(target);
    for (const ListFormCase& c : list_form_cases()) {
        SCOPED_TRACE(c.what);
        CAsmLineList list;
        list.add_line("_f\r\n");
        c.call(list);
        // The label is already in the list before the call, so a form that replaced the contents
        // instead of appending would fail.
        Lines expected = {"_f\r\n"};
        expected.insert(expected.end(), c.with_pic_target.begin(), c.with_pic_target.end());
        EXPECT_EQ(list.texts(), expected);
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(LinesTargetCalls, OnlyTheNoBankFormsDropBankLines) {
    BankingTarget target;
    use_target(target);
    CAsmLineList list;
    emit_store_w("_x", list, 0);
    emit_store_w_no_bank("_y", list, 0);
    emit_dec_skip_zero("_n", list);
    emit_dec_skip_zero_no_bank("_m", list);
    // Four calls give six lines: two for each plain form and one for each no-bank form. Each call
    // uses its own name, so a stray "\tbank _y" or "\tbank _m" would point to the form that let it
    // through.
    EXPECT_EQ(list.texts(), (Lines{"\tbank _x\r\n", "\tmovwf _x\r\n", "\tmovwf _y\r\n", "\tbank _n\r\n",
                                   "\tdecfsz _n, 1\r\n", "\tdecfsz _m, 1\r\n"}));
}

}  // namespace

// Declarations of every kind: RAM arrays with their element texts, constants
// and constant tables in program memory, constant pointers, pointers, fixed
// addresses, initialisers kept with their variables, and the messages of bad
// declarations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr_test_support.h"

namespace {

using zek_test::StatementFixture;
using Lines = std::vector<std::string>;
using Reports = std::vector<std::string>;

// These tests compile declarations and inspect what each one leaves behind: the variable object,
// its element or table texts, its initialiser lines and the reports. Most go through unit(), which
// gives every text a fresh compiler on the 14-bit PIC target, so that table numbers and reports
// can be compared as absolute values. Variables are then looked up by their source name with
// global(), while generated lines show them with a leading underscore. Constant arrays take one
// more step: the variable holds a table number, and find_hidden_table() leads from it to the table
// with the texts.
class Declarations : public StatementFixture {
protected:
    // compile() alone would continue the program, the counters and the error file of the previous
    // text. All three are reset here, which lets one test run many unrelated texts. The options
    // are not reset.
    void unit(const std::string& text) {
        make_compiler();
        m_counters = CUnitCounters{};
        std::remove("test.err");
        compile(text);
    }
    // A null pointer or a variable of another class fails the cast and gives an empty list, so a
    // missing variable shows up as a failed comparison instead of a crash.
    static Lines value_texts(const CVariable* v) {
        Lines out;
        const auto* init = dynamic_cast<const CInitVariable*>(v);
        if (!init) return out;
        for (int i = 0; i < init->value_text_count(); ++i) out.push_back(init->value_text(i)->c_str());
        return out;
    }
    // Returns the code lines of the object that the variable owns for its initialiser, or an empty
    // list when the variable is missing or owns none.
    static Lines initialiser(const CVariable* v) {
        if (!v || !v->owned_object()) return {};
        return zek_test::lines_of(v->owned_object()->lines());
    }
};

TEST_F(Declarations, RamArraysCarryTheLoadAndStoreOfEachElement) {
    // The three arrays cover a dimension larger than the list, a dimension taken from the list (b
    // gets 3 elements) and no list at all.
    unit("char a[4] = {1, 2};\nchar b[] = {7, 'A', 0x10};\nchar c[3];\n");
    EXPECT_TRUE(reports().empty());
    CVariable* a = global("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->is_initialised(), 1);
    // The flag is 0 even for a real RAM array; element_count() is what tells its size.
    EXPECT_EQ(a->is_array(), 0);
    EXPECT_EQ(a->bit_width(), 8);
    EXPECT_EQ(a->element_count(), 4);
    // Each element has two texts, a load and a store, so 4 elements give 8. The two elements
    // without a value are loaded with 0.
    EXPECT_EQ(value_texts(a), with_ends({"\tmovlw D'1'", "\tmovwf _a", "\tmovlw D'2'", "\tmovwf _a+D'1'",
                                         "\tmovlw D'0'", "\tmovwf _a+D'2'", "\tmovlw D'0'", "\tmovwf _a+D'3'"}));
    EXPECT_EQ(value_texts(global("b")), with_ends({"\tmovlw D'7'", "\tmovwf _b", "\tmovlw D'65'", "\tmovwf _b+D'1'",
                                                   "\tmovlw D'16'", "\tmovwf _b+D'2'"}));
    CVariable* c = global("c");
    EXPECT_EQ(c->element_count(), 3);
    // Without an initialiser the slots still exist but are empty: 3 elements with 2 texts each
    // make 6.
    EXPECT_EQ(value_texts(c), (Lines(6, "")));
}

TEST_F(Declarations, SurplusElementsAreReportedAndNeverStoredPastTheArray) {
    unit("char a[2] = {1, 2, 3, 4};\nchar after;\n");
    // Two values are surplus, yet the declaration is reported once. The texts below stop at the
    // second element.
    EXPECT_EQ(reports(), (Reports{"line    1: Too many variables for array initialisation"}));
    CVariable* a = global("a");
    EXPECT_EQ(a->element_count(), 2);
    EXPECT_EQ(value_texts(a), with_ends({"\tmovlw D'1'", "\tmovwf _a", "\tmovlw D'2'", "\tmovwf _a+D'1'"}));
    // The declaration goes on.
    EXPECT_NE(global("after"), nullptr);
}

// A table or array element, or a constant, holds 8 bits: a larger number
// keeps its low byte with the warning that "r = 256;" gives, at the line of
// the number, once per number; numbers that fit say nothing.
TEST_F(Declarations, CharTableValuesOverEightBitsWarnAsTheirAssignmentDoes) {
    unit(
        "char a[3] = {255,\n 256, 300};\nconst char t[] = {1,\n 511};\nconst char k = 258;\nchar r;\n"
        "void main(void)\n{\n r = 256;\n}\n");
    const std::string warning = ": Truncation from 16-bit to 8-bit";
    EXPECT_EQ(reports(),
              (Reports{"Warning in line 2" + warning, "Warning in line 2" + warning, "Warning in line 4" + warning,
                       "Warning in line 5" + warning, "Warning in line 9" + warning}));
    // The low bytes: 256 - 256 = 0 and 300 - 256 = 44. Likewise 511 becomes 255 in the table and
    // 258 becomes 2 in the constant.
    EXPECT_EQ(value_texts(global("a")), with_ends({"\tmovlw D'255'", "\tmovwf _a", "\tmovlw D'0'", "\tmovwf _a+D'1'",
                                                   "\tmovlw D'44'", "\tmovwf _a+D'2'"}));
    auto* t = dynamic_cast<CConstArray*>(global("t"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(value_texts(find_hidden_table(t->table_number())),
              with_ends({"\taddwf PCL, F", "\tretlw D'1'", "\tretlw D'255'"}));
    auto* k = dynamic_cast<CArrayVariable*>(global("k"));
    ASSERT_NE(k, nullptr);
    // A single constant has no numbered table. Its text is its own label followed by one return
    // instruction, which the code reaches with a call.
    EXPECT_STREQ(k->table_text().c_str(), "_k \tretlw D'2'\r\n");
}

TEST_F(Declarations, ConstantsAndConstantTables) {
    // The order of the declarations decides the table numbers checked below: t takes 0, u takes 1
    // and the first "ab" takes 2. A new constant array placed among them would shift the later
    // ones.
    unit(
        "const char k = 5;\nconst char t[] = {1, 2, 3};\nconst char u[4] = {9};\n"
        "const char *s = \"ab\";\nconst char *r = \"ab\";\nconst char *q = t;\nconst char big[] = {300};\n");
    // A value over 8 bits warns as its assignment to a char does.
    EXPECT_EQ(reports(), (Reports{"Warning in line 7: Truncation from 16-bit to 8-bit"}));
    auto* k = dynamic_cast<CArrayVariable*>(global("k"));
    ASSERT_NE(k, nullptr);
    EXPECT_STREQ(k->table_text().c_str(), "_k \tretlw D'5'\r\n");

    auto* t = dynamic_cast<CConstArray*>(global("t"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->table_number(), 0);
    CInitVariable* table = find_hidden_table(0);
    ASSERT_NE(table, nullptr);
    EXPECT_STREQ(table->table_text().c_str(), "arr000");
    EXPECT_EQ(value_texts(table), with_ends({"\taddwf PCL, F", "\tretlw D'1'", "\tretlw D'2'", "\tretlw D'3'"}));
    // The count covers the values only. The texts have one entry more, the computed jump at the
    // head of the table.
    EXPECT_EQ(table->value_count(), 3);
    EXPECT_EQ(t->table_value(2), 3u);

    // Missing elements up to the dimension are 0.
    auto* u = dynamic_cast<CConstArray*>(global("u"));
    EXPECT_EQ(u->table_number(), 1);
    EXPECT_EQ(value_texts(find_hidden_table(1)),
              with_ends({"\taddwf PCL, F", "\tretlw D'9'", "\tretlw D'0'", "\tretlw D'0'", "\tretlw D'0'"}));

    // Equal strings share a table; a pointer to a table takes its number.
    auto* s = dynamic_cast<CConstArray*>(global("s"));
    auto* r = dynamic_cast<CConstArray*>(global("r"));
    EXPECT_EQ(s->table_number(), 2);
    EXPECT_EQ(r->table_number(), 2);
    EXPECT_EQ(dynamic_cast<CConstArray*>(global("q"))->table_number(), 0);

    // An entry returns the low byte, and that is the value a constant index
    // reads.
    auto* big = dynamic_cast<CConstArray*>(global("big"));
    // The number is read from the variable and not written out, so this check does not depend on
    // how many tables come before it. 300 keeps 300 - 256 = 44.
    EXPECT_EQ(value_texts(find_hidden_table(big->table_number())), with_ends({"\taddwf PCL, F", "\tretlw D'44'"}));
    EXPECT_EQ(big->table_value(0), 44u);
}

// With native look-up code a constant array's table holds the code that
// reads its data from program memory, and its values go to the data tables;
// without it the table jumps into return instructions.
TEST_F(Declarations, ConstantArraysWithNativeLookUpCode) {
    // unit() cannot be used here, as it would replace this compiler with one for the PIC target.
    // The option has to be set before compile(), which passes it to the unit.
    make_compiler(new zek_test::SXFamilyTarget);
    m_options.m_native_const_sx = 1;
    m_counters = CUnitCounters{};
    compile("const char t[3] = {1, 300};\nchar x;\nvoid main(void) { x = t[x]; }\n");
    EXPECT_EQ(reports(), (Reports{"Warning in line 1: Truncation from 16-bit to 8-bit"}));
    CInitVariable* table = find_hidden_table(0);
    ASSERT_NE(table, nullptr);
    // The register that keeps the index is selected first: the back end
    // drops the line where that register needs no bank.
    EXPECT_EQ(value_texts(table),
              (Lines{"\tbank __const_ptr__param00\r\n", "\tmov __const_ptr__param00, w\r\n", "\tmov w, #arr000_\r\n",
                     "\tadd __const_ptr__param00, w\r\n", "\tmov w, #arr000_/256\r\n", "\tsnb 3.0\r\n",
                     "\tmov w, #arr000_/256+1\r\n", "\tmov m, w\r\n", "\tmov w, __const_ptr__param00\r\n",
                     "\tiread\r\n", "\tretp\r\n"}));
    // The dimension counts, not the list: two values are given and the third is filled with 0.
    ASSERT_EQ(table->value_count(), 3);
    EXPECT_EQ(table->value(0), 1);
    EXPECT_EQ(table->value(1), 44);  // the low byte, as a return table gives it
    EXPECT_EQ(table->value(2), 0);
    // The generated lines use __const_ptr__param00. The lookup leaves out the first underscore, as
    // it does for the other globals.
    EXPECT_NE(global("_const_ptr__param00"), nullptr);
}

TEST_F(Declarations, LocalConstantsMoveToTheProgram) {
    unit("void f(void)\n{\n const char k = 3;\n const char t[] = {4, 5};\n char x;\n x = k;\n x = t[1];\n}\n");
    EXPECT_TRUE(reports().empty());
    ASSERT_NE(global("k"), nullptr);
    // The label of a local constant ends in the name of its function, and the call in the body
    // below goes to this label.
    EXPECT_STREQ(global("k")->table_name(), "_k_f");
    EXPECT_NE(global("t"), nullptr);
    // The two reads differ: k is fetched by calling its return instruction, while t[1] has a
    // constant index and is replaced by its value 5, with no table access.
    EXPECT_EQ(body("f"), with_ends({"_f", "\tcall _k_f", "\tmovwf _x_f", "\tmovlw D'5'", "\tmovwf _x_f", "\treturn"}));
}

TEST_F(Declarations, PointersAndFixedAddresses) {
    unit("char *p @ 0x30;\nchar x @ 0x20;\nextern char y @ 0x21;\nextern char y @ 0x22;\nint w @ 0x40;\n");
    // Repeating an extern declaration with another address gives a warning only, and the
    // declarations after it are still entered.
    EXPECT_EQ(reports(), (Reports{"Warning in line 4: Redefinition of variable '_y' address"}));
    CVariable* p = global("p");
    ASSERT_NE(p, nullptr);
    // The flag is 1 although p is declared without const, so it cannot be used alone to recognise
    // a constant.
    EXPECT_EQ(p->is_const(), 1);
    EXPECT_EQ(p->is_array(), 0);
    EXPECT_EQ(p->bit_width(), 8);
    EXPECT_EQ(p->address(), 0x30);
    EXPECT_EQ(global("x")->address(), 0x20);
    // The later address wins.
    EXPECT_EQ(global("y")->address(), 0x22);
    EXPECT_EQ(global("w")->address(), 0x40);
}

TEST_F(Declarations, InitialisersAreKeptWithTheirVariables) {
    unit("char a = 3;\nint b = 0;\nint c = 300;\nchar d = a;\nint e = a;\nchar f = 300;\n");
    EXPECT_EQ(reports(), (Reports{"Warning in line 6: Truncation from 16-bit to 8-bit"}));
    struct Expect {
        const char* name;
        Lines lines;
        // In the rows below, 0 goes with lines that already write the variable, and 1 with lines
        // that only compute the value and leave the variable unwritten.
        int store;
    };
    // For c, 300 is 1 * 256 + 44, so 44 goes to _c and 1 to _c+1. For e, the char a is widened to
    // 16 bits: the low byte is in W and the high byte is a cleared temporary.
    const std::vector<Expect> expected = {
        {"a", with_ends({"\tmovlw D'3'"}), 1},
        {"b", with_ends({"\tclrf _b", "\tclrf _b+D'1'"}), 0},
        {"c", with_ends({"\tmovlw D'44'", "\tmovwf _c", "\tmovlw D'1'", "\tmovwf _c+D'1'"}), 0},
        {"d", with_ends({"\tmovf _a, W"}), 1},
        {"e", with_ends({"\tmovf _a, W", "\tclrf _code_tmp_T++++", "$$$tmp_var_cntrl_str-1"}), 1},
        {"f", with_ends({"\tmovlw D'44'"}), 1},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.name);
        CVariable* v = global(e.name);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(initialiser(v), e.lines);
        EXPECT_EQ(v->store_flag(), e.store);
    }
    // This is a total for the compiler object, which unit() made afresh, so it belongs to the six
    // declarations together and may change when one is added or altered.
    EXPECT_EQ(compiler().instructions_saved(), 5);
}

TEST_F(Declarations, BadDeclarations) {
    struct Case {
        const char* text;
        Reports reports;
    };
    const std::vector<Case> cases = {
        {"char a[];\n", {"line    1: Auto array with zero dimension must be initialised"}},
        {"int b[3];\n", {"line    1: Currently only char type array is supported"}},
        {"char **p;\n", {"line    1: Only one level of pointers is supported"}},
        {"char *p[2];\n", {"line    1: Only one level of pointers is supported"}},
        {"const int k = 1;\n", {"line    1: Currently only const char type is supported"}},
        {"char a[2 = {1};\n", {"line    1: Error in array declaration"}},
        {"char a[2] = 5;\n", {"line    1: Error in array definition"}},
        {"char a[2] = {x};\n", {"line    1: Error in array initialisation"}},
        {"char a[2] = {1; 2};\n", {"line    1: Error in const array definition"}},
        {"extern char a[2] = {1};\n", {"line    1: Extern variable can not been initialised"}},
        {"const char k;\n", {"line    1: Const type must be initialised"}},
        {"const char k = x;\n", {"line    1: Error in const var initialisation, a number expected"}},
        {"const char t[2 = {1};\n", {"line    1: Error in const array definition"}},
        {"const char t[] = 5;\n", {"line    1: Error in const array definition"}},
        {"const char t[] = {1, y};\n", {"line    1: Error in const array initialisation"}},
        {"const char t[1] = {1, 2};\n", {"line    1: Too many variables for array initialisation"}},
        {"const char *s = 5;\n", {"line    1: Error in const pointer definition"}},
        {"const char *s = nothing;\n", {"line    1: Unexpected identifier 'nothing'"}},
        {"char x;\nconst char *s = x;\n", {"line    2: Can't convert 'x' to char*"}},
        {"const char k = 1;\nconst char *s = k;\n", {"line    2: Can't convert 'k' to char*"}},
        {"const char k = 5 @ 0x20;\n", {"line    1: Const variable can't have fixed address"}},
        {"char x;\nchar x;\n", {"line    2: Redefinition of variable x"}},
        {"extern char x = 1;\n", {"line    1: Extern variable can not been initialised"}},
        {"char * = 1;\n", {"line    1: Unexpected '='"}},
        {"char x y;\n", {"line    1: General error"}},
        {"char x = ;\n", {"line    1: General error: an operand is missing before ';'"}},
        {"char x = y;\n", {"line    1: Undefined identifier 'y'"}},
        {"char x = (1;\n", {"line    1: General error: ')' is missing before ';'"}},
        {"char x @ y;\n", {"line    1: General error"}},
        {"char x = 8 / 0;\n", {"line    1: Divide by Zero"}},
        {"char m[2][2];\n",
         {"line    1: General error: an array has one index; write one array of all its elements (char m[4];)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The fresh compiler matters here: an x declared by one case would otherwise be known in
        // another, such as the one that expects x to be refused as an array element.
        unit(c.text);
        EXPECT_EQ(reports(), c.reports);
    }
}

TEST_F(Declarations, ExternConstantsNeedNoInitialiser) {
    // The same forms without extern need an initialiser: "const char k;" is reported among the bad
    // declarations. For t and s the test asks only that no report appears.
    unit("extern const char k;\nextern const char t[];\nextern const char *s;\n");
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(global("k")->is_extern(), 1);
}

}  // namespace

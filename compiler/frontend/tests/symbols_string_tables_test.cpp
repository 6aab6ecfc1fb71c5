// The hidden constant tables "arr%03d" made for string literals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_test_support.h"

namespace {

using zek_test::CompilerFixture;

// Gathers the assembly lines of a table in order, so that a test can compare the whole generated
// body at once.
std::vector<std::string> value_texts(const CInitVariable& table) {
    std::vector<std::string> out;
    for (int i = 0; i < table.value_text_count(); ++i) out.push_back(table.value_text(i)->c_str());
    return out;
}

class StringTables : public CompilerFixture {};

TEST_F(StringTables, AStringBecomesARetlwTableAndIsShared) {
    CCompiler& c = compiler();
    CConstArray s1("s1", 1);
    ASSERT_EQ(s1.build_string_table(3, "AB", &m_options), 1);
    EXPECT_EQ(s1.table_number(), 0);
    CInitVariable* arr0 = find_hidden_table(0);
    ASSERT_NE(arr0, nullptr);
    EXPECT_STREQ(arr0->name(), "_arr000");
    EXPECT_STREQ(arr0->table_text().c_str(), "arr000");
    EXPECT_STREQ(arr0->string_text().c_str(), "AB");
    // The first line jumps into the table by adding the index to PCL; then comes one retlw for
    // each character and one for the closing zero. "AB" thus gives four lines: the jump, 65, 66
    // and 0.
    EXPECT_EQ(value_texts(*arr0), (std::vector<std::string>{"\taddwf PCL, F\r\n", "\tretlw D'65'\r\n",
                                                            "\tretlw D'66'\r\n", "\tretlw D'0'\r\n"}));
    // The same text again shares the table; another text gets the next number.
    CConstArray s2("s2", 1);
    ASSERT_EQ(s2.build_string_table(4, "AB", &m_options), 1);
    EXPECT_EQ(s2.table_number(), 0);
    CConstArray s3("s3", 1);
    ASSERT_EQ(s3.build_string_table(5, "x\\y", &m_options), 1);
    EXPECT_EQ(s3.table_number(), 1);
    // Three strings were built but two tables made: sharing "AB" did not use up a number.
    EXPECT_EQ(c.string_table_counter(), 2);
    // A backslash is passed over and the character after it taken.
    EXPECT_EQ(value_texts(*find_hidden_table(1)), (std::vector<std::string>{"\taddwf PCL, F\r\n", "\tretlw D'120'\r\n",
                                                                            "\tretlw D'121'\r\n", "\tretlw D'0'\r\n"}));

    // The index counts values, not lines, so the jump line is skipped: 0 gives 'A' (65), 2 gives
    // the closing zero, and 3 lies past the end. An array without a table has no value even at 0.
    EXPECT_EQ(s1.table_value(0), 65u);
    EXPECT_EQ(s1.table_value(1), 66u);
    EXPECT_EQ(s1.table_value(2), 0u);
    EXPECT_EQ(s1.table_value(3), NO_TABLE_VALUE);
    EXPECT_EQ(s1.table_value(-1), NO_TABLE_VALUE);
    CConstArray unset("u", 1);
    EXPECT_EQ(unset.table_value(0), NO_TABLE_VALUE);
    EXPECT_TRUE(reports().empty());
}

TEST_F(StringTables, AnEmptyStringDoesNotTakeANumericTable) {
    CCompiler& c = compiler();
    // A constant array's table: numbers, no string text.
    auto* numbers = new CInitVariable(8, "arr000");
    // Taking number 0 by hand moves the counter on to match the name arr000 given above, so the
    // next string table is number 1.
    ASSERT_EQ(c.next_string_table_number(), 0);
    ASSERT_TRUE(c.add_variable(numbers));
    numbers->add_value_text("\taddwf PCL, F\r\n");
    numbers->add_value(7);
    numbers->add_value_text("\tretlw D'7'\r\n");

    CConstArray empty("e", 1);
    ASSERT_EQ(empty.build_string_table(1, "", &m_options), 1);
    EXPECT_EQ(empty.table_number(), 1);
    EXPECT_EQ(value_texts(*find_hidden_table(1)), (std::vector<std::string>{"\taddwf PCL, F\r\n", "\tretlw D'0'\r\n"}));
    EXPECT_EQ(empty.table_value(0), 0u);
    EXPECT_EQ(empty.table_value(1), NO_TABLE_VALUE);

    CConstArray on_numbers("n", 1);
    // Setting the number ties the array to an existing table without building one; table_value
    // then reads the numeric table, which has the single value 7.
    on_numbers.set_table_number(0);
    EXPECT_EQ(on_numbers.table_value(0), 7u);
    EXPECT_EQ(on_numbers.table_value(1), NO_TABLE_VALUE);
}

TEST_F(StringTables, TablesOfEarlierUnitsServeLaterOnes) {
    CCompiler& c = compiler();
    CConstArray first("a", 1);
    ASSERT_EQ(first.build_string_table(0, "hi", &m_options), 1);
    // The end of a unit moves its tables among the program's variables; the
    // counters carry the table numbers on.
    m_counters.m_values[4] = c.string_table_counter();
    c.compile_unit(nullptr, &m_options, &m_counters);
    ASSERT_NE(c.program_variables().find_variable("arr000", 0), nullptr);
    CConstArray again("b", 1);
    ASSERT_EQ(again.build_string_table(0, "hi", &m_options), 1);
    EXPECT_EQ(again.table_number(), 0);
    EXPECT_EQ(c.string_table_counter(), 1);
}

TEST_F(StringTables, TheSXNativeFormReadsWithIread) {
    // The target has to be in place before the table is built, since target and option together
    // choose the form of the code.
    make_compiler(new zek_test::SXFamilyTarget);
    m_options.m_native_const_sx = 1;
    CConstArray s("s", 1);
    ASSERT_EQ(s.build_string_table(0, "A", &m_options), 1);
    // The index is added to the low byte of the table's address. A carry (bit 3.0) selects the
    // high byte plus one: low byte 0xF0 and index 0x20 give 0x110, so the next page is read. The
    // high part goes to m, the low part to w, and iread fetches the value.
    EXPECT_EQ(
        value_texts(*find_hidden_table(0)),
        (std::vector<std::string>{"\tbank __const_ptr__param00\r\n", "\tmov __const_ptr__param00, w\r\n",
                                  "\tmov w, #arr000_\r\n", "\tadd __const_ptr__param00, w\r\n",
                                  "\tmov w, #arr000_/256\r\n", "\tsnb 3.0\r\n", "\tmov w, #arr000_/256+1\r\n",
                                  "\tmov m, w\r\n", "\tmov w, __const_ptr__param00\r\n", "\tiread\r\n", "\tretp\r\n"}));
    // Building the table also declares the variable that carries the index. It is looked up with
    // one '_' fewer than its stored name has.
    ASSERT_NE(compiler().find_symbol("_const_ptr__param00", 0), nullptr);
    EXPECT_STREQ(compiler().find_symbol("_const_ptr__param00", 0)->name(), "__const_ptr__param00");

    // Without the option the SX form jumps through PC.
    m_options.m_native_const_sx = 0;
    CConstArray t("t", 1);
    ASSERT_EQ(t.build_string_table(0, "B", &m_options), 1);
    EXPECT_EQ(value_texts(*find_hidden_table(1))[0], "\taddwf PC, F\r\n");
}

TEST_F(StringTables, ARefusedTableIsAnInternalError) {
    CCompiler& c = compiler();
    // A function of the table's name makes the compiler refuse the table.
    ASSERT_TRUE(c.add_function(new CFunction("arr000", 0, TYPE_VOID, nullptr)));
    CConstArray s("s", 1);
    EXPECT_EQ(s.build_string_table(6, "x", &m_options), 0);
    EXPECT_EQ(s.table_number(), -1);
    EXPECT_EQ(reports(), std::vector<std::string>{"line    7: Internal error #c1"});
}

}  // namespace

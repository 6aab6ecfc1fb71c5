// Variable symbols and variable tables: name rules, look-up, add with extern
// resolution, the merge of a unit's variables, value lists.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compile_test_support.h"
#include "compiler/frontend/symbols/registers.h"

namespace {

using zek_test::CompilerFixture;

// The variables of a table in list order: "name|table_name".
std::vector<std::string> entries(const CNamedList& table) {
    // Called with the table itself, next_node gives the first node, and called with a node it
    // gives the one after. An empty table therefore yields an empty vector. Since list order is
    // kept, a test that compares the result also checks positions.
    std::vector<std::string> out;
    for (CListNode* n = next_node(&table); n; n = next_node(n)) {
        const CVariable* v = CNamedList::variable_at(n);
        out.push_back(std::string(v->name()) + "|" + v->table_name());
    }
    return out;
}

// These tests need the fixture for use_chip and for reports(), because both the register check and
// the name-length check depend on state outside the table.
class VariableNames : public CompilerFixture {};

TEST_F(VariableNames, DeclaredAndAssemblyNamesFollowTheNameRules) {
    struct Case {
        const char* chip;
        const char* table;  // name of the table the variable enters
        const char* declared;
        const char* name;
        const char* table_name;
    };
    const std::vector<Case> cases = {
        {"PIC16F84", "", "x", "_x", "_x"},
        {"PIC16F84", "f", "x", "_x", "_x_f"},
        // A register keeps its name, in a function's table too.
        {"PIC16F84", "", "PORTA", "PORTA", "PORTA"},
        {"PIC16F84", "f", "PORTA", "PORTA", "PORTA"},
        // On the PIC only the exact name is a register.
        {"PIC16F84", "", "porta", "_porta", "_porta"},
        {"PIC16F84", "", "RA", "_RA", "_RA"},
        // On the SX the port names are registers in any case.
        {"SX28AC", "", "ra", "ra", "ra"},
        {"SX28AC", "", "!OPTION", "!OPTION", "!OPTION"},
        {"SX28AC", "", "PORTA", "_PORTA", "_PORTA"},
    };
    // The chip must be chosen before the variable is made and added, since the same spelling is a
    // register on one chip and a plain name on another: PORTA stays PORTA on the PIC16F84 and
    // becomes _PORTA on the SX28AC. Every case gets a table of its own, so the repeated names
    // can't clash.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + c.declared + " in '" + c.table + "'");
        use_chip(c.chip);
        CNamedList table(c.table);
        // A successful add hands the variable over to the table, so nothing here deletes it. The
        // raw pointer stays good for the checks because the table outlives them inside the loop
        // body.
        auto* v = new CVariable(8, c.declared, nullptr);
        ASSERT_TRUE(table.add_variable_to_table(v));
        EXPECT_STREQ(v->name(), c.name);
        EXPECT_STREQ(v->table_name(), c.table_name);
    }
}

TEST_F(VariableNames, TheLongestNamesFitTheirFields) {
    // A local of 36 characters in a function of 36 characters: "_" + 36 +
    // "_" + 36 characters.
    const std::string local(36, 'v');
    const std::string function(36, 'f');
    CNamedList table(function.c_str());
    auto* v = new CVariable(16, local.c_str(), nullptr);
    ASSERT_TRUE(table.add_variable_to_table(v));
    EXPECT_EQ(std::string(v->name()), "_" + local);
    EXPECT_EQ(std::string(v->table_name()), "_" + local + "_" + function);
    // The limit applies to the name as written in the source, without the '_' put in front: 36
    // characters pass and 37 fail.
    EXPECT_EQ(is_declarable_name(local.c_str()), 1);
    EXPECT_EQ(is_declarable_name((local + "v").c_str()), 0);

    // set_table_name stops at the first blank or control character and at the field.
    v->set_table_name("param00_f rest");
    EXPECT_STREQ(v->table_name(), "param00_f");
    const std::string huge(500, 'h');
    v->set_table_name(huge.c_str());
    // The last place of the field is kept for the terminator, so the 500 characters shrink to
    // TABLE_NAME_SIZE - 1. The cut is silent, as the empty reports below confirm.
    EXPECT_EQ(std::string(v->table_name()), huge.substr(0, TABLE_NAME_SIZE - 1));
    EXPECT_TRUE(reports().empty());
}

// A table name may have 36 characters. With 37 the constructor reports once and leaves the name
// empty instead of shortening it, so a table can't end up under a cut name that equals another
// one.
TEST_F(VariableNames, ATableNameTooLongIsRefusedOnce) {
    CNamedList fits(std::string(36, 't').c_str());
    EXPECT_EQ(std::string(fits.name()), std::string(36, 't'));
    EXPECT_TRUE(reports().empty());

    CNamedList too_long(std::string(37, 't').c_str());
    EXPECT_STREQ(too_long.name(), "");
    EXPECT_EQ(reports(), std::vector<std::string>{"line    1: Name too long"});
    // The table works without a name.
    auto* v = new CVariable(8, "x", nullptr);
    ASSERT_TRUE(too_long.add_variable_to_table(v));
    // With no table name there is no suffix either, so the variable is named like a global: "_x",
    // with no trailing '_'.
    EXPECT_STREQ(v->table_name(), "_x");
}

TEST_F(VariableNames, ClassesSetTheirFlags) {
    struct Flags {
        const char* what;
        // These variables don't enter a table, so the case itself has to own them.
        std::unique_ptr<CVariable> v;
        int is_array, is_initialised, is_const, is_placeholder;
        std::uint16_t width;
        int elements;
    };
    // The cases are pushed one by one because a braced list of them would have to copy its
    // elements, and a unique_ptr can't be copied.
    std::vector<Flags> cases;
    cases.push_back({"scalar", std::make_unique<CVariable>(16, "s", nullptr), 0, 0, 0, 0, 16, 0});
    // Go by the flags, not by the label: is_array is 1 and is_const is 0 for this class, while the
    // class used for a pointer has them the other way round.
    cases.push_back({"const scalar", std::make_unique<CArrayVariable>(8, "k"), 1, 0, 0, 0, 8, 0});
    cases.push_back({"hidden table", std::make_unique<CInitVariable>(8, "arr000"), 1, 1, 0, 0, 8, 0});
    cases.push_back({"RAM array", std::make_unique<CInitScalarVariable>(8, "a"), 0, 1, 0, 0, 8, 0});
    cases.push_back({"pointer", std::make_unique<CConstVariable>("p", 1), 0, 0, 1, 0, 8, 0});
    cases.push_back({"const array", std::make_unique<CConstArray>("t", 1), 1, 0, 1, 0, 8, 0});
    cases.push_back({"placeholder", std::make_unique<CVariable>(), 0, 0, 0, 1, 0, 0});
    for (const Flags& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.v->is_array(), c.is_array);
        EXPECT_EQ(c.v->is_initialised(), c.is_initialised);
        EXPECT_EQ(c.v->is_const(), c.is_const);
        EXPECT_EQ(c.v->is_placeholder(), c.is_placeholder);
        EXPECT_EQ(c.v->bit_width(), c.width);
        EXPECT_EQ(c.v->element_count(), c.elements);
        EXPECT_EQ(c.v->address(), ADDRESS_NOT_SET);
        EXPECT_EQ(c.v->store_flag(), 1);
        EXPECT_EQ(c.v->is_extern(), 0);
        EXPECT_EQ(c.v->array_extent(), 0);
    }
    // This reads the last case, so the placeholder must stay at the end when cases are added.
    EXPECT_STREQ(cases.back().v->name(), "zombie");
}

class VariableTables : public CompilerFixture {};

// The second argument of find_variable picks the name to compare: 0 takes the declared name, 1 the
// table name. The stored name loses its leading '_' for the comparison but the name asked for is
// used as given, so "x" matches "_x" and "_x" matches nothing.
TEST_F(VariableTables, LookUpComparesNamesWithoutTheirUnderscore) {
    CNamedList table("f");
    auto* x = new CVariable(8, "x", nullptr);
    auto* reg = new CVariable(8, "STATUS", nullptr);
    ASSERT_TRUE(table.add_variable_to_table(x));
    ASSERT_TRUE(table.add_variable_to_table(reg));
    // The counter isn't the number of entries: two adds leave it at 3.
    EXPECT_EQ(table.counter(), 3);

    EXPECT_EQ(table.find_variable("x", 0), x);
    EXPECT_EQ(table.find_variable("_x", 0), nullptr);
    EXPECT_EQ(table.find_variable("x_f", 1), x);
    // With 1 the stored name is "_x_f", compared as "x_f", so the bare "x" misses.
    EXPECT_EQ(table.find_variable("x", 1), nullptr);
    // A register is compared as written.
    EXPECT_EQ(table.find_variable("STATUS", 0), reg);
    EXPECT_EQ(table.find_variable("STATUS", 1), reg);
    EXPECT_EQ(table.find_variable("status", 0), nullptr);
}

TEST_F(VariableTables, AnExternDeclarationIsReplacedByItsDefinitionInPlace) {
    CNamedList table("");
    auto* declaration = new CVariable(8, "x", nullptr);
    declaration->set_is_extern(1);
    ASSERT_TRUE(table.add_variable_to_table(declaration));
    ASSERT_TRUE(table.add_variable_to_table(new CVariable(8, "y", nullptr)));

    auto* definition = new CVariable(8, "x", nullptr);
    ASSERT_TRUE(table.add_variable_to_table(definition));
    // The definition takes over the declaration's place in front of y. Had it been removed and
    // appended, the order would be _y, _x.
    EXPECT_EQ(entries(table), (std::vector<std::string>{"_x|_x", "_y|_y"}));
    EXPECT_EQ(table.find_variable("x", 0), definition);
    EXPECT_EQ(definition->is_extern(), 0);

    // A second definition, an extern after the definition: refused, the
    // caller keeps them.
    for (int is_extern : {0, 1}) {
        auto v = std::make_unique<CVariable>(8, "x", nullptr);
        v->set_is_extern(is_extern);
        EXPECT_EQ(table.add_variable_to_table(v.get()), 0) << is_extern;
        // The table name is present even though the add was refused, so a filled-in name doesn't
        // prove that a variable belongs to a table.
        EXPECT_STREQ(v->table_name(), "_x");
    }
    EXPECT_EQ(entries(table).size(), 2u);
}

TEST_F(VariableTables, MergingAUnitKeepsTheEarlierGlobalAndDropsRegisters) {
    CNamedList program("");
    CNamedList unit1("");
    auto* x1 = new CVariable(8, "x", nullptr);
    auto* e = new CVariable(16, "e", nullptr);
    e->set_is_extern(1);
    auto* status1 = new CVariable(8, "STATUS", nullptr);
    for (CVariable* v : {status1, x1, e}) ASSERT_TRUE(unit1.add_variable_to_table(v));
    // Merging into an empty program moves everything over, the extern and the register included,
    // and leaves the unit's list empty.
    EXPECT_EQ(program.merge_variables(&unit1), 1);
    EXPECT_EQ(next_node(&unit1), nullptr);

    CNamedList unit2("");
    auto* status2 = new CVariable(8, "STATUS", nullptr);
    auto* x2 = new CVariable(8, "x", nullptr);
    auto* e2 = new CVariable(16, "e", nullptr);
    auto* z = new CVariable(8, "z", nullptr);
    // The four variables take four different ways through the merge: STATUS is dropped as a
    // register the program already has, x2 gives way to the earlier x1, e2 replaces the extern e
    // where it stands, and z is appended.
    for (CVariable* v : {status2, x2, e2, z}) ASSERT_TRUE(unit2.add_variable_to_table(v));
    // Duplicates don't make the merge fail: the result is still 1, with nothing reported.
    EXPECT_EQ(program.merge_variables(&unit2), 1);
    EXPECT_EQ(next_node(&unit2), nullptr);

    EXPECT_EQ(entries(program), (std::vector<std::string>{"STATUS|STATUS", "_x|_x", "_e|_e", "_z|_z"}));
    EXPECT_EQ(program.find_variable("x", 0), x1);
    EXPECT_EQ(program.find_variable("STATUS", 0), status1);
    // The definition replaced the extern declaration.
    EXPECT_EQ(program.find_variable("e", 0), e2);
    EXPECT_TRUE(reports().empty());
}

TEST_F(VariableTables, AMergeClashOfAnotherNameIsAnAssemblerError) {
    // Names without a leading '_' that are no registers clash through the
    // merge's look-up by assembly name.
    CNamedList program("");
    CNamedList unit("");
    // A variable made without arguments is called "zombie", which has no leading '_' and isn't a
    // register, so the second one hits the clash.
    ASSERT_TRUE(program.add_variable_to_table(new CVariable()));
    ASSERT_TRUE(unit.add_variable_to_table(new CVariable()));
    EXPECT_EQ(program.merge_variables(&unit), 0);
    EXPECT_EQ(entries(program).size(), 1u);
    EXPECT_EQ(reports(), std::vector<std::string>{"assembler error: Redefinition of variable zombie"});
    EXPECT_EQ(report_state().had_errors, 1);
}

TEST_F(VariableTables, ValueTextsAreCheckedAgainstTheirCount) {
    // Worked through: the first text has index 0. Setting index 1 equals the count, so it appends;
    // setting index 1 again replaces; append_value_text then extends that same text. The count
    // ends at 2.
    CInitVariable table(8, "arr000");
    table.add_value_text("\taddwf PCL, F\r\n");
    EXPECT_EQ(table.set_value_text("\tretlw D'1'\r\n", 1), 1);  // appends
    EXPECT_EQ(table.set_value_text("\tretlw D'2'\r\n", 1), 1);  // replaces
    EXPECT_EQ(table.append_value_text(";x", 1), 1);
    EXPECT_EQ(table.element_count(), 2);
    EXPECT_STREQ(table.value_text(1)->c_str(), "\tretlw D'2'\r\n;x");
    EXPECT_TRUE(reports().empty());

    // Index 2 would still append, but 3 would leave a gap and is refused. Appending to a text
    // needs one that exists, so there 2 and -1 both fail. Reading past the end gives null without
    // a report, hence three messages for four bad calls.
    EXPECT_EQ(table.set_value_text("t", 3), 0);
    EXPECT_EQ(table.append_value_text("t", 2), 0);
    EXPECT_EQ(table.append_value_text("t", -1), 0);
    EXPECT_EQ(table.value_text(2), nullptr);
    EXPECT_EQ(reports(), (std::vector<std::string>{"line    1: Internal error #v1", "line    1: Internal error #v2",
                                                   "line    1: Internal error #v2"}));

    CInitScalarVariable array(8, "a");
    EXPECT_EQ(array.resize_elements(3), 1);
    EXPECT_EQ(array.element_count(), 3);
    // The array keeps two value texts for each element, so 3 elements make 6.
    EXPECT_EQ(array.value_text_count(), 6);
    // Growing from 0 to 3 gave 1; asking for the same size or a smaller one gives 0.
    EXPECT_EQ(array.resize_elements(3), 0);
    EXPECT_EQ(array.resize_elements(2), 0);
}

// The family is passed in directly, so no chip or fixture is needed. Case matters differently
// within the SX list: port names match in either case ("rb", "!rc"), but "RTCC" matches only as
// written.
TEST(RegisterNames, EachFamilyHasItsList) {
    struct Case {
        std::uint32_t family;
        const char* name;
        int is_register;
    };
    const std::vector<Case> cases = {
        {FAMILY_PIC, "TMR0", 1},   {FAMILY_PIC, "OPTION_REG", 1}, {FAMILY_PIC, "INDF", 1}, {FAMILY_PIC, "tmr0", 0},
        {FAMILY_PIC, "RTCC", 0},   {FAMILY_PIC, "C5X_tmp", 0},    {FAMILY_PIC, "", 0},     {FAMILY_SX, "RTCC", 1},
        {FAMILY_SX, "rtcc", 0},    {FAMILY_SX, "rb", 1},          {FAMILY_SX, "!rc", 1},   {FAMILY_SX, "m", 1},
        {FAMILY_SX, "!option", 1}, {FAMILY_SX, "RAx", 0},         {FAMILY_SX, "PORTA", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_predefined_register_of(c.family, c.name), c.is_register) << c.family << " " << c.name;
    // The result is 0 for equal and 1 for different, so it can't be used for sorting. Null differs
    // even from the empty text.
    EXPECT_EQ(compare_exact("abc", "abc"), 0);
    EXPECT_EQ(compare_exact("abc", "abcd"), 1);
    EXPECT_EQ(compare_exact("", ""), 0);
    EXPECT_EQ(compare_exact(nullptr, ""), 1);
}

}  // namespace

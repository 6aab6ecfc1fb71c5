// Scopes and function symbols: the function record, its signature text, the
// scope look-up outward, the refusal of variables named like functions, labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_test_support.h"
#include "compiler/frontend/parser/function_body.h"

namespace {

using zek_test::CompilerFixture;

// Nothing calls these functions, so the use counts come from the constructor alone: main and
// interrupt start at 1 in each letter case tried, while "mainx" starts at 0, which shows that the
// whole name is compared.
TEST(FunctionSymbols, UseCountNamesAndParameterRecords) {
    const std::vector<std::pair<const char*, int>> uses = {
        {"main", 1}, {"MAIN", 1}, {"interrupt", 1}, {"Interrupt", 1}, {"mainx", 0}, {"f", 0}, {"", 0},
    };
    for (const auto& [name, count] : uses) {
        CFunction f(name, 0, TYPE_VOID, nullptr);
        EXPECT_EQ(f.use_count(), count) << name;
    }

    CFunction f("f", 0, TYPE_CHAR, nullptr);
    EXPECT_STREQ(f.decorated_name(), "_f");
    EXPECT_STREQ(f.plain_name(), "f");
    // A function made with 0 parameters still owns one record, of type TYPE_VOID, so param_count()
    // gives 1 for f(void). Code that walks the parameters has to look at the type and not only at
    // the count.
    EXPECT_EQ(f.param_count(), 1);
    ASSERT_NE(f.param(0), nullptr);
    EXPECT_EQ(f.param(0)->type, TYPE_VOID);
    EXPECT_EQ(f.param(1), nullptr);
    EXPECT_EQ(f.param(-1), nullptr);
    EXPECT_EQ(f.fixed_address(), NO_FIXED_ADDRESS);
    EXPECT_EQ(f.extern_flag(), 0u);
    EXPECT_EQ(f.body(), nullptr);

    CParamRecord r(TYPE_INT);
    r.pointer_depth = 1;
    r.const_flag = 1;
    // The name is filled in only to show that set_param leaves it behind: type, pointer depth and
    // const flag arrive in the function's record, the name there stays empty.
    r.name.assign("ignored");
    EXPECT_EQ(f.set_param(0, r), 1);
    EXPECT_EQ(f.param(0)->type, TYPE_INT);
    EXPECT_EQ(f.param(0)->pointer_depth, 1);
    EXPECT_EQ(f.param(0)->const_flag, 1u);
    EXPECT_STREQ(f.param(0)->name.c_str(), "");
    // The single void record makes 0 the one valid index; for the indexes on either side set_param
    // returns 0.
    EXPECT_EQ(f.set_param(1, r), 0);
    EXPECT_EQ(f.set_param(-1, r), 0);

    // A name beyond the field is cut, never written past it.
    CFunction long_name(std::string(60, 'n').c_str(), 1, TYPE_VOID, nullptr);
    // The leading '_' is not counted in MAX_FUNCTION_NAME: of the 60 letters that many are kept,
    // and the '_' comes on top of them.
    EXPECT_EQ(std::string(long_name.decorated_name()), "_" + std::string(MAX_FUNCTION_NAME, 'n'));
}

TEST(FunctionSymbols, SignatureTextNamesEveryParameter) {
    // The parameter count is taken from the number of records, so an empty list makes a function
    // with 0 parameters, whose untouched void record then prints as "f( void )".
    auto make = [](const char* name, std::vector<CParamRecord> records) {
        auto f = std::make_unique<CFunction>(name, static_cast<std::int16_t>(records.size()), TYPE_VOID, nullptr);
        for (std::size_t i = 0; i < records.size(); ++i) f->set_param(static_cast<int>(i), records[i]);
        return f;
    };
    CParamRecord text(TYPE_CHAR);
    text.const_flag = 1;
    text.pointer_depth = 1;
    struct Case {
        std::unique_ptr<CFunction> f;
        const char* signature;
    };
    std::vector<Case> cases;
    cases.push_back({make("f", {}), "f( void )"});
    cases.push_back({make("g", {CParamRecord(TYPE_CHAR), CParamRecord(TYPE_SHORT)}), "g( char , short )"});
    cases.push_back(
        {make("h", {CParamRecord(TYPE_INT), CParamRecord(TYPE_LONG), text}), "h( int , long , const char *)"});
    for (const Case& c : cases) {
        char buffer[128];
        c.f->signature_text(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.signature);
    }
    // Cut to the buffer.
    char small[5];
    // The size includes the closing zero: 5 bytes hold the four characters "g( c" of "g( char ,
    // short )" and the terminator.
    cases[1].f->signature_text(small, sizeof small);
    EXPECT_STREQ(small, "g( c");
}

TEST(FunctionSymbols, TheListOwnsAndFindsByPlainName) {
    CFunctionList list;
    ASSERT_TRUE(list.add_function(new CFunction("f", 0, TYPE_VOID, nullptr)));
    ASSERT_TRUE(list.add_function(new CFunction("g", 0, TYPE_VOID, nullptr)));
    EXPECT_STREQ(find_in_function_list(&list, "g")->decorated_name(), "_g");
    // The search key is the undecorated name with its exact case, so "_g" and "G" both miss
    // although "_g" is the decorated name of an entry. A null list answers null.
    EXPECT_EQ(find_in_function_list(&list, "_g"), nullptr);
    EXPECT_EQ(find_in_function_list(&list, "G"), nullptr);
    EXPECT_EQ(find_in_function_list(nullptr, "g"), nullptr);
}

class Scopes : public CompilerFixture {};

TEST_F(Scopes, LookUpWalksOutwardOnly) {
    CCompiler& c = compiler();
    auto* global_x = new CVariable(8, "x", nullptr);
    ASSERT_TRUE(c.add_variable(global_x));
    auto* f = new CFunction("f", 0, TYPE_VOID, nullptr);
    ASSERT_TRUE(c.add_function(f));
    // The compiler is handed over as the enclosing scope, and the name of the list, "f", becomes
    // the suffix of the table names: x is stored as "_x_f".
    auto* body = new CFunctionBody(new CNamedList("f"), &c, f);
    f->set_body(body);
    auto* local_x = new CVariable(16, "x", nullptr);
    auto* local_y = new CVariable(8, "y", nullptr);
    ASSERT_TRUE(body->add_variable(local_x));
    ASSERT_TRUE(body->add_variable(local_y));
    EXPECT_EQ(body->variable_count(), 2);

    EXPECT_EQ(body->find_symbol("x", 0), local_x);
    EXPECT_EQ(c.find_symbol("x", 0), global_x);
    EXPECT_EQ(c.find_symbol("y", 0), nullptr);
    EXPECT_STREQ(local_x->table_name(), "_x_f");
    // With flag 1 the table name is compared instead of the plain name, and its leading '_' may be
    // left out, so "x_f" matches "_x_f".
    EXPECT_EQ(body->find_symbol("x_f", 1), local_x);
    // The compiler's search over every scope reaches the body.
    EXPECT_EQ(c.find_symbol_any_scope("y", 0), local_y);
    // Both scopes hold an x; the search over every scope answers with the global one, so a local
    // is reached this way only if no global shares its name.
    EXPECT_EQ(c.find_symbol_any_scope("x", 0), global_x);
    EXPECT_EQ(c.find_symbol_any_scope("nothing", 0), nullptr);
    EXPECT_STREQ(body->scope_name(), "f");
    EXPECT_STREQ(c.scope_name(), "");
}

TEST_F(Scopes, VariablesNamedLikeFunctionsAreRefused) {
    CCompiler& c = compiler();
    auto* f = new CFunction("f", 0, TYPE_VOID, nullptr);
    ASSERT_TRUE(c.add_function(f));
    auto* body = new CFunctionBody(new CNamedList("f"), &c, f);
    f->set_body(body);

    // A refused variable stays with the caller, hence the unique_ptr here and for the local below.
    // An accepted one passes to the table, as with the raw pointers elsewhere in these tests.
    auto global = std::make_unique<CVariable>(8, "f", nullptr);
    EXPECT_EQ(c.add_variable(global.get()), 0);
    auto local = std::make_unique<CVariable>(8, "f", nullptr);
    EXPECT_EQ(body->add_variable(local.get()), 0);
    EXPECT_EQ(body->variable_count(), 0);

    // A register is compared by its whole name: a function named after the
    // register's tail does not hide it.
    ASSERT_TRUE(c.add_function(new CFunction("ORTA", 0, TYPE_VOID, nullptr)));
    // Register names are stored without the '_' that other variables get. Dropping the first
    // character before the comparison would turn "PORTA" into "ORTA" and wrongly find the
    // function.
    auto* porta = new CVariable(8, "PORTA", nullptr);
    EXPECT_EQ(c.add_variable(porta), 1);
}

TEST_F(Scopes, LabelsCountFromTheCompilersCounter) {
    CCompiler& c = compiler();
    EXPECT_STREQ(c.new_label(), "label_0000");
    EXPECT_STREQ(c.new_label(), "label_0001");
    auto* f = new CFunction("f", 0, TYPE_VOID, nullptr);
    ASSERT_TRUE(c.add_function(f));
    auto* body = new CFunctionBody(new CNamedList("f"), &c, f);
    f->set_body(body);
    // The body keeps no counter of its own. Two labels were taken from the compiler, so this one
    // is 2 and the target's is 3, which leaves the counter at 4; separate counters would give the
    // same label twice.
    EXPECT_STREQ(body->new_label(), "label_0002");
    // The target's generators take their labels from the same counter.
    EXPECT_EQ(target_new_label(), "label_0003");
    EXPECT_EQ(c.label_counter(), 4);
}

TEST_F(Scopes, ALabelBeyondFourDigitsIsNotCut) {
    CCompiler& c = compiler();
    CUnitCounters counters;
    // Slot 0 holds the label counter, and compile_unit loads it into the compiler. The number is
    // padded to at least four digits, so 65535 prints all five, and the next label starts again at
    // 0 as a 16-bit counter does.
    counters.m_values[0] = 65535;
    c.compile_unit(nullptr, &m_options, &counters);
    EXPECT_STREQ(c.new_label(), "label_65535");
    EXPECT_STREQ(c.new_label(), "label_0000");
}

TEST_F(Scopes, ABodyDeletesTheLabelsLeftOnItsStacks) {
    CCompiler& c = compiler();
    auto* f = new CFunction("f", 0, TYPE_VOID, nullptr);
    ASSERT_TRUE(c.add_function(f));
    auto* body = new CFunctionBody(new CNamedList("f"), &c, f);
    f->set_body(body);
    // These labels are heap objects that nothing pops, so dropping the body is the last chance to
    // free them. Two on one stack and one on the other show that both stacks are emptied
    // completely.
    body->break_labels().push_pointer(new CStr("label_0001"));
    body->continue_labels().push_pointer(new CStr("label_0000"));
    body->continue_labels().push_pointer(new CStr("label_0002"));
    // The leak check of the sanitizer build shows that the body frees them.
    f->set_body(nullptr);
    EXPECT_EQ(f->body(), nullptr);
}

}  // namespace

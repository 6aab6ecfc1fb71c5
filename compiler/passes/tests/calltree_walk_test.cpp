// The call tree: which calls the scans see, use counts, call levels, the
// temporaries' bases and totals, the interrupt renaming, and memoised scans
// that come out the same as scans of every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "backend_test_support.h"
#include "compiler/devices/catalogue.h"
#include "compiler/devices/instruction_lines.h"
#include "compiler/passes/calltree/call_tree.h"
#include "compiler/passes/calltree/function_code.h"

namespace {

using backend_test::BackEndFixture;

TEST(CallTreeCallLines, TheCalleeOfACallLine) {
    struct Case {
        const char* line;
        const char* callee;  // null: no call
    };
    const std::vector<Case> cases = {
        {"\tcall _f\r\n", "_f"},
        {"\tcall    _f\r\n", "_f"},
        {"\tcall\t_f\r\n", "_f"},
        {"  call _f", "_f"},
        // The name ends at a blank or ';': a comment after the call is no
        // part of it.
        {"\tcall _f ; comment\r\n", "_f"},
        {"\tcall _f;comment\r\n", "_f"},
        {"\tcall _f\t; comment\r\n", "_f"},
        {"\tcall const_param__code\r\n", "const_param__code"},
        {"label call _f\r\n", "_f"},
        // Inline code in capitals or mixed case.
        {"\tCALL _f\r\n", "_f"},
        {"\tCall _f\r\n", "_f"},
        // A label that holds the letters, in any case, is a label: the call
        // after it is read.
        {"xcall  call _h\r\n", "_h"},
        {"CALLME CALL _k\r\n", "_k"},
        {"Call_x Call _h\r\n", "_h"},
        {"recall: call _k ; call _h\r\n", "_k"},
        {"call call _f\r\n", "_f"},
        {"calls\tcall _f\r\n", "_f"},
        {"xcall\r\n", nullptr},
        {"xcall  goto _h\r\n", nullptr},
        {"xcall ; call _h\r\n", nullptr},
        // No call: in a comment, part of another word, in the first column,
        // without a name.
        {"\t; call _f\r\n", nullptr},
        {";\tcall _f\r\n", nullptr},
        {"\tnop ; call _f\r\n", nullptr},
        {"\tmovf recall _f\r\n", nullptr},
        {"\tcalls _f\r\n", nullptr},
        {"\txcall _f\r\n", nullptr},
        {"call _f\r\n", nullptr},
        {"\tcall\r\n", nullptr},
        {"\tcall ;_f\r\n", nullptr},
        {"\tgoto _f\r\n", nullptr},
        {"", nullptr},
    };
    // Both families' readers read a call alike.
    for (const std::uint32_t family : {FAMILY_PIC, FAMILY_SX}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(family == FAMILY_SX ? "SX " : "PIC ") + c.line);
            EXPECT_EQ(line_callee(c.line, family), c.callee ? c.callee : "");
        }
        EXPECT_EQ(line_callee(nullptr, family), "");
    }
}

class CallTree : public BackEndFixture {
protected:
    // What the back-end driver does before it lays out the file: counts the
    // calls, makes the records and walks the tree from the start-up code,
    // main, interrupt and the remaining roots.
    // start_up: lines walked as the start-up code before main, or null.
    void walk(bool memoise = true, CAsmLineList* start_up = nullptr) {
        CCompiler& c = compiler();
        for (CListNode* n = next_node(c.function_list()); n; n = next_node(n)) {
            const CFunction* f = CFunctionList::function_at(n);
            if (CAsmLineList* code = function_code_lines(f))
                code->add_line(std::string(f->decorated_name()) + "__end\r\n");
        }
        CFunction* main_function = c.find_function("main");
        CFunction* interrupt_function = c.find_function("interrupt");
        CCallTree counter(c, nullptr, memoise);
        if (start_up) counter.count_calls(start_up, CALL_CONTEXT_MAIN, 2);
        if (main_function) counter.count_calls(function_code_lines(main_function), CALL_CONTEXT_MAIN, 2);
        if (interrupt_function) counter.count_calls(function_code_lines(interrupt_function), CALL_CONTEXT_INTERRUPT, 2);
        m_records = std::make_unique<CFunctionCodeList>(c.function_list(), &m_options);
        m_tree = std::make_unique<CCallTree>(c, m_records.get(), memoise);
        CCallTree& tree = *m_tree;
        if (start_up) tree.walk_function_code(0, start_up, nullptr, 0, CALL_CONTEXT_MAIN);
        if (main_function) tree.walk_call_tree(0, "_main", 0, CALL_CONTEXT_MAIN);
        if (interrupt_function) tree.walk_call_tree(0, "_interrupt", 0, CALL_CONTEXT_INTERRUPT);
        for (CListNode* n = next_node(c.function_list()); n; n = next_node(n)) {
            CFunction* f = CFunctionList::function_at(n);
            if (!f->walked() && !is_dropped_by_smart_calls(f, &m_options))
                tree.walk_call_tree(0, f->decorated_name(), 0, CALL_CONTEXT_MAIN);
        }
    }
    const CFunctionCode* record(const char* name) { return m_records->find_function_code(name); }
    std::vector<std::string> code(const char* name) {
        const CAsmLineList* lines = function_code_lines(function(name));
        return lines ? lines->texts() : std::vector<std::string>{};
    }

    std::unique_ptr<CFunctionCodeList> m_records;
    std::unique_ptr<CCallTree> m_tree;
};

TEST_F(CallTree, UseCountsAndContexts) {
    compile(
        "void f(void)\n{\n asm call _g ; a comment ends the name\n}\n"
        "void g(void)\n{\n}\n"
        "void h(void)\n{\n}\n"
        "void never(void)\n{\n asm call _h\n}\n"
        "void interrupt(void)\n{\n asm call _h\n}\n"
        "void main(void)\n{\n asm call _f\n}\n");
    ASSERT_EQ(report_state().had_errors, 0);
    walk();
    EXPECT_EQ(report_state().had_errors, 0) << error_file();
    for (const char* name : {"f", "g", "h"}) EXPECT_GT(function(name)->use_count(), 0) << name;
    EXPECT_EQ(function("never")->use_count(), 0);
    // The context of the last scan that reached a function.
    EXPECT_EQ(function("g")->interrupt_reached(), 0u);
    EXPECT_EQ(function("h")->interrupt_reached(), 1u);
    // A function that smart calls drop gets no record.
    EXPECT_EQ(record("_never"), nullptr);
    EXPECT_EQ(record("_main")->call_level(), 0);
    EXPECT_EQ(record("_f")->call_level(), 1);
    EXPECT_EQ(record("_g")->call_level(), 2);
    EXPECT_EQ(record("_interrupt")->call_level(), 0);
    EXPECT_EQ(record("_h")->call_level(), 1);
    EXPECT_TRUE(record("_g")->reached_from_main());
    EXPECT_FALSE(record("_g")->reached_from_interrupt());
    EXPECT_TRUE(record("_h")->reached_from_interrupt());
    EXPECT_FALSE(record("_h")->reached_from_main());
}

TEST_F(CallTree, CallsThatAreNoFunctionCalls) {
    struct Case {
        const char* call;
        const char* report;  // empty: none
    };
    const std::vector<Case> cases = {
        {"asm call _nothing", "assembler error: Function code 'nothing' not found"},
        // A routine of the program's own asm, without a leading '_'.
        {"asm call routine", ""},
        // A variable is no function.
        {"asm call _g", "assembler error: Function code 'g' not found"},
        // The constant-table dispatcher is never followed.
        {"asm call const_param__code", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        m_compiler.reset();
        report_state().had_errors = 0;
        zek_test::write_file("test.err", "");
        compile(std::string("char g;\nvoid main(void)\n{\n ") + c.call + "\n}\n");
        ASSERT_EQ(report_state().had_errors, 0);
        walk();
        EXPECT_EQ(reports().empty() ? "" : reports().front(), c.report);
    }
}

// A function's local constant lives in the program's scope under its
// assembly name (_k_main); its routine's call is no call of a function.
TEST_F(CallTree, ALocalConstantIsCalledByItsAssemblyName) {
    compile("char r;\nvoid main(void)\n{\n const char k = 4;\n r = k;\n}\n");
    ASSERT_EQ(report_state().had_errors, 0) << error_file();
    walk();
    EXPECT_EQ(report_state().had_errors, 0) << error_file();
    EXPECT_EQ(reports(), std::vector<std::string>{});
}

TEST_F(CallTree, AConstantTableIsCalledButNotWalked) {
    compile("void main(void)\n{\n asm call _arr000\n}\n");
    auto* table = new CInitVariable(8, "arr000");
    table->set_table_text("arr000");
    table->add_value_text("\tretlw D'0'\r\n");
    ASSERT_EQ(compiler().add_variable(table), 1);
    walk();
    EXPECT_EQ(report_state().had_errors, 0) << error_file();
    EXPECT_EQ(reports(), std::vector<std::string>{});
}

TEST_F(CallTree, BasesAreTheTemporariesLiveAtTheCall) {
    compile(
        "void f(void)\n{\n asm movwf _code_tmp_T++++\n asm movf _code_tmp_T----, W\n}\n"
        "void g(void)\n{\n}\n"
        "void two(void)\n{\n asm { movwf _code_tmp_T++++\n movwf _code_tmp_T++++\n call _f\n"
        " movf _code_tmp_T----, W\n movf _code_tmp_T----, W\n }\n}\n"
        "void five(void)\n{\n asm { movwf _code_tmp_T++++\n movwf _code_tmp_T++++\n movwf _code_tmp_T++++\n"
        " movwf _code_tmp_T++++\n movwf _code_tmp_T++++\n call _g\n call _f\n }\n"
        " asm $$$tmp_var_cntrl_str-5\n}\n"
        "void main(void)\n{\n asm { call _two\n call _five\n }\n}\n");
    ASSERT_EQ(report_state().had_errors, 0);
    walk();
    EXPECT_EQ(record("_f")->main_base(), 5);
    EXPECT_EQ(record("_g")->main_base(), 5);
    EXPECT_EQ(record("_two")->main_base(), 0);
    // f's own temporary comes on top of the five live in its caller.
    EXPECT_EQ(m_records->main_temporaries(), 6);
    EXPECT_EQ(m_records->interrupt_temporaries(), 0);
    EXPECT_TRUE(record("_f")->temporaries_in_main());
    EXPECT_FALSE(record("_g")->temporaries_in_main());
}

TEST_F(CallTree, InterruptCodeUsesInterruptTemporaries) {
    compile(
        "void helper(void)\n{\n asm { movwf _code_tmp_T++++\n movf _code_tmp_T====, W\n"
        " movf _code_tmp_T----, W\n }\n}\n"
        "void interrupt(void)\n{\n asm call _helper\n}\n"
        "void main(void)\n{\n}\n");
    walk();
    const std::vector<std::string> lines = code("helper");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\tmovwf _intr_tmp_T++++\r\n"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\tmovf _intr_tmp_T====, W\r\n"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "\tmovf _intr_tmp_T----, W\r\n"), lines.end());
    EXPECT_EQ(m_records->interrupt_temporaries(), 1);
    EXPECT_EQ(m_records->main_temporaries(), 0);
}

TEST_F(CallTree, RecursionIsAnErrorNamingTheCycle) {
    const char* const kWhy =
        ". A function's variables have fixed addresses, so no function may call itself, directly or through other "
        "functions";
    // The report stands at the call that closes the circle.
    struct Case {
        const char* program;
        const char* cycle;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"void r(void)\n{\n asm movwf _code_tmp_T++++\n asm call _r\n asm movf _code_tmp_T----, W\n}\n"
         "void main(void)\n{\n asm call _r\n}\n",
         "r -> r", "line    4"},
        {"void b(void);\nvoid a(void)\n{\n asm call _b\n}\nvoid b(void)\n{\n asm call _c\n}\n"
         "void c(void)\n{\n asm call _a\n}\nvoid main(void)\n{\n asm call _a\n}\n",
         "a -> b -> c -> a", "line   12"},
        // The cycle is named from where the walk entered it.
        {"void a(void);\nvoid b(void)\n{\n asm call _a\n}\nvoid a(void)\n{\n asm call _b\n}\n"
         "void main(void)\n{\n asm call _b\n}\n",
         "b -> a -> b", "line    8"},
        {"void main(void)\n{\n asm call _main\n}\n", "main -> main", "line    3"},
        {"void h(void)\n{\n asm call _h\n}\nvoid interrupt(void)\n{\n asm call _h\n}\n"
         "void main(void)\n{\n}\n",
         "h -> h", "line    3"},
    };
    for (const Case& c : cases) {
        for (bool memoise : {true, false}) {
            SCOPED_TRACE(std::string(c.cycle) + (memoise ? " memoised" : " every path"));
            m_compiler.reset();
            report_state().had_errors = 0;
            zek_test::write_file("test.err", "");
            compile(c.program);
            ASSERT_EQ(report_state().had_errors, 0) << error_file();
            walk(memoise);
            EXPECT_EQ(report_state().had_errors, 1);
            // One report: the walks end at the first recursion.
            EXPECT_EQ(reports(), std::vector<std::string>{std::string(c.line) + ": Recursive call: " + c.cycle + kWhy});
        }
    }
}

// main calling f1, f1 calling f2, and so on to fn.
std::string chain_program(int n) {
    std::string program;
    for (int i = n; i >= 1; --i) {
        program += "void f" + std::to_string(i) + "(void)\n{\n";
        if (i < n) program += " asm call _f" + std::to_string(i + 1) + "\n";
        program += "}\n";
    }
    return program + "void main(void)\n{\n asm call _f1\n}\n";
}

TEST_F(CallTree, ADeepChainIsCountedAndWalkedToItsEnd) {
    // Twelve functions deep: every one is called, has a record and its level.
    const int n = 12;
    compile(chain_program(n));
    walk();
    EXPECT_EQ(report_state().had_errors, 0) << error_file();
    for (int i = 1; i <= n; ++i) {
        const std::string name = "f" + std::to_string(i);
        SCOPED_TRACE(name);
        EXPECT_GT(function(name.c_str())->use_count(), 0);
        ASSERT_NE(record(("_" + name).c_str()), nullptr);
        EXPECT_EQ(record(("_" + name).c_str())->call_level(), i);
    }
}

// The chain of a context's deepest stack use, "a -> b".
std::string chain_of(const CCallTree::StackUse& use) {
    std::string text;
    for (const std::string& name : use.chain) text += (text.empty() ? "" : " -> ") + name;
    return text;
}

TEST_F(CallTree, EveryCallLineTakesAStackLevel) {
    // A constant table, the constant-pointer dispatcher and a routine the
    // program's asm calls all return at once, but their call still takes a
    // level above the caller's.
    compile(
        "const char t[2] = {1, 2};\n"
        "char k;\n"
        "void deep(void)\n{\n k = t[k];\n}\n"
        "void mid(void)\n{\n asm call _deep\n asm call const_param__code\n}\n"
        "void top(void)\n{\n asm call _mid\n}\n"
        "void init(void)\n{\n asm call routine\n}\n"
        "void isr_low(void)\n{\n}\n"
        "void interrupt(void)\n{\n asm call _isr_low\n}\n"
        "void main(void)\n{\n asm call _top\n asm call _isr_low\n}\n");
    ASSERT_EQ(report_state().had_errors, 0) << error_file();
    CAsmLineList start_up;
    start_up.add_line("\tcall _init\r\n");
    for (bool memoise : {true, false}) {
        SCOPED_TRACE(memoise);
        walk(memoise, &start_up);
        EXPECT_EQ(report_state().had_errors, 0) << error_file();
        const CCallTree::StackUse& main_use = m_tree->deepest(CALL_CONTEXT_MAIN);
        EXPECT_EQ(main_use.levels, 4);
        EXPECT_EQ(chain_of(main_use), "main -> top -> mid -> deep -> arr000 (constant table read)");
        const CCallTree::StackUse& interrupt_use = m_tree->deepest(CALL_CONTEXT_INTERRUPT);
        EXPECT_EQ(interrupt_use.levels, 1);
        EXPECT_EQ(chain_of(interrupt_use), "interrupt -> isr_low");

        // 4 + 1 for the entry + 1: six levels fit six, not five.
        zek_test::write_file("test.err", "");
        EXPECT_TRUE(m_tree->check_stack_depth(6, "PIC16F877", true));
        EXPECT_TRUE(m_tree->check_stack_depth(4, "PIC16F877", false));
        EXPECT_EQ(report_state().had_errors, 0);
        EXPECT_FALSE(m_tree->check_stack_depth(5, "PIC16F877", true));
        EXPECT_FALSE(m_tree->check_stack_depth(3, "PIC16F84", false));
        EXPECT_EQ(report_state().had_errors, 1);
        EXPECT_EQ(reports(),
                  (std::vector<std::string>{
                      // Both stand at deep's table read, the call that goes
                      // too deep.
                      "line    5: Calls nest 6 levels deep, more than the 5-level hardware stack of the PIC16F877: "
                      "main -> top -> mid -> deep -> arr000 (constant table read) (4 levels), and an interrupt on top "
                      "of it takes 2 levels for its entry and interrupt -> isr_low",
                      "line    5: Calls nest 4 levels deep, more than the 3-level hardware stack of the PIC16F84: "
                      "main -> top -> mid -> deep -> arr000 (constant table read)"}));
        report_state().had_errors = 0;
    }
}

TEST_F(CallTree, AHelperRoutineTakesALevel) {
    // With inline multiplication off, a product is a call of the multiply
    // routine, one level above its caller.
    m_options.m_inline_mul_div = 0;
    compile(
        "char a;\nchar b;\n"
        "void g(void)\n{\n a = a * b;\n}\n"
        "void f(void)\n{\n g();\n}\n"
        "void main(void)\n{\n f();\n}\n");
    ASSERT_EQ(report_state().had_errors, 0) << error_file();
    walk();
    EXPECT_EQ(report_state().had_errors, 0) << error_file();
    EXPECT_EQ(m_tree->deepest(CALL_CONTEXT_MAIN).levels, 3);
    EXPECT_EQ(chain_of(m_tree->deepest(CALL_CONTEXT_MAIN)), "main -> f -> g -> _mul8 (arithmetic routine)");
}

TEST_F(CallTree, TheStartUpCodeIsARootOfItsOwn) {
    compile(
        "void leaf(void)\n{\n}\n"
        "void init(void)\n{\n asm call _leaf\n asm call const_param__code\n}\n"
        "void main(void)\n{\n asm call _leaf\n}\n");
    CAsmLineList start_up;
    start_up.add_line("\tcall _init\r\n");
    walk(true, &start_up);
    EXPECT_EQ(report_state().had_errors, 0) << error_file();
    EXPECT_EQ(m_tree->deepest(CALL_CONTEXT_MAIN).levels, 2);
    EXPECT_EQ(chain_of(m_tree->deepest(CALL_CONTEXT_MAIN)), "start-up code -> init -> leaf");
    EXPECT_EQ(m_tree->deepest(CALL_CONTEXT_INTERRUPT).levels, 0);
}

TEST_F(CallTree, ALongChainIsNamedByItsEnds) {
    const int n = 14;
    compile(chain_program(n));
    walk();
    zek_test::write_file("test.err", "");
    EXPECT_FALSE(m_tree->check_stack_depth(8, "PIC16F84", false));
    EXPECT_EQ(reports(), std::vector<std::string>{
                             // At f8's call of f9, the ninth level.
                             "line   26: Calls nest 14 levels deep, more than the 8-level hardware stack of the "
                             "PIC16F84: main -> f1 -> f2 -> f3 -> f4 -> ... -> f10 -> f11 -> f12 -> f13 -> f14"});
}

// The facts a walk leaves behind, to compare two walks.
struct WalkFacts {
    std::vector<std::string> facts;
    bool operator==(const WalkFacts&) const = default;
};

// A program of n functions whose calls and temporaries come from the seed:
// calls to later functions (and now and then to an earlier one, a cycle),
// some from interrupt code, some never called.
std::string random_program(unsigned seed, int n) {
    std::mt19937 random(seed);
    auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
    std::string text;
    for (int i = 0; i < n; ++i) {
        text += "void f" + std::to_string(i) + "(void)\n{\n";
        int live = 0;
        const int steps = static_cast<int>(random() % 6);
        for (int s = 0; s < steps; ++s) {
            if (chance(40)) {
                text += " asm movwf _code_tmp_T++++\n";
                ++live;
            } else if (live > 0 && chance(30)) {
                text += " asm movf _code_tmp_T----, W\n";
                --live;
            }
            if (chance(60)) {
                int callee = i + 1 + static_cast<int>(random() % 4);
                if (chance(10)) callee = static_cast<int>(random() % (i + 1));
                if (callee < n) text += " asm call _f" + std::to_string(callee) + "\n";
            }
        }
        while (live-- > 0) text += " asm movf _code_tmp_T----, W\n";
        text += "}\n";
    }
    text += "void interrupt(void)\n{\n asm call _f" + std::to_string(n - 1) + "\n asm call _f" + std::to_string(n / 2) +
            "\n}\n";
    text += "void main(void)\n{\n asm call _f0\n asm call _f1\n}\n";
    return text;
}

class CallTreeMemo : public CallTree {
protected:
    WalkFacts walk_facts(const std::string& program, bool memoise) {
        m_compiler.reset();
        report_state().had_errors = 0;
        zek_test::write_file("test.err", "");
        compile(program);
        walk(memoise);
        WalkFacts out;
        auto add = [&](const std::string& s) { out.facts.push_back(s); };
        for (CListNode* n = next_node(compiler().function_list()); n; n = next_node(n)) {
            const CFunction* f = CFunctionList::function_at(n);
            std::string name = f->decorated_name();
            add(name + " used " + std::to_string(f->use_count() > 0) + " interrupt " +
                std::to_string(f->interrupt_reached()) + " walked " + std::to_string(f->walked()));
            if (const CFunctionCode* r = record(name.c_str()))
                add(name + " level " + std::to_string(r->call_level()) + " bases " + std::to_string(r->main_base()) +
                    "/" + std::to_string(r->interrupt_base()) + " flags " + std::to_string(r->reached_from_main()) +
                    std::to_string(r->reached_from_interrupt()) + std::to_string(r->temporaries_in_main()) +
                    std::to_string(r->temporaries_in_interrupt()));
            for (const std::string& line : code(name.c_str() + 1)) add(line);
        }
        add("totals " + std::to_string(m_records->main_temporaries()) + "/" +
            std::to_string(m_records->interrupt_temporaries()));
        // Which reports there were, not how often.
        std::set<std::string> distinct;
        for (const std::string& r : reports()) distinct.insert(r);
        for (const std::string& r : distinct) add(r);
        return out;
    }
};

TEST_F(CallTreeMemo, MemoisedScansGiveTheSameResult) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const std::string program = random_program(seed, 14);
        const WalkFacts memoised = walk_facts(program, true);
        const WalkFacts every_path = walk_facts(program, false);
        ASSERT_EQ(memoised.facts, every_path.facts) << program;
    }
}

TEST_F(CallTreeMemo, ManyPathsAreScannedOnceEach) {
    // Every function calls the next one three times: 3^7 paths to the last.
    std::string program;
    const int n = 8;
    for (int i = 0; i < n; ++i) {
        program += "void f" + std::to_string(i) + "(void)\n{\n";
        if (i + 1 < n)
            for (int k = 0; k < 3; ++k) program += " asm call _f" + std::to_string(i + 1) + "\n";
        program += "}\n";
    }
    program += "void main(void)\n{\n asm call _f0\n}\n";
    for (bool memoise : {true, false}) {
        SCOPED_TRACE(memoise);
        m_compiler.reset();
        compile(program);
        walk(memoise);
        // A use count counts the call sites of every scan that met them: once
        // each with the memo, once per path without.
        EXPECT_EQ(function("f7")->use_count(), memoise ? 3 : 3 * 3 * 3 * 3 * 3 * 3 * 3);
        EXPECT_EQ(record("_f7")->call_level(), 8);
    }
}

}  // namespace

// The helper routines and work cells of the call forms: made once per compile
// on first use, cells registered in order and never twice (also across
// units), the reserved names, and the errors of the generators.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "compiler/frontend/parser/function_body.h"
#include "muldiv_test_support.h"
#include "target_test_support.h"

namespace {

using muldiv_test::Lines;
using muldiv_test::record_lines;

class MulDivRoutines : public muldiv_test::MulDivFixture {
protected:
    // How many global variables of the program bear the name.
    int variables_named(const char* name) {
        int n = 0;
        for (const CNamedList* table : {compiler().table(), &compiler().program_variables()})
            for (CListNode* node = next_node(table); node; node = next_node(node)) {
                const CVariable* v = CNamedList::variable_at(node);
                if (v && std::string(v->name()) == std::string("_") + name) ++n;
            }
        return n;
    }
    std::vector<int> cells() {
        std::vector<int> out;
        for (int n = 0; n < WORK_CELL_COUNT; ++n)
            if (has_cell(n)) out.push_back(n);
        return out;
    }
    static int calls_of(const Lines& lines, const std::string& routine) {
        return static_cast<int>(std::count(lines.begin(), lines.end(), "\tcall " + routine));
    }
};

TEST_F(MulDivRoutines, EachRoutineIsMadeOnceAndCalledByEveryUse) {
    CExprOp* first = multiply(var("_a", 8), var("_b", 8), false);
    CExprOp* second = multiply(var("_c", 8), konst(3), false);
    EXPECT_EQ(calls_of(record_lines(*first), "__mul8"), 1);
    EXPECT_EQ(calls_of(record_lines(*second), "__mul8"), 1);
    EXPECT_EQ(function_count("_mul8"), 1);
    // The body is the first use's, with the first use's label.
    const Lines body = routine_lines("_mul8");
    ASSERT_FALSE(body.empty());
    EXPECT_EQ(body.front(), "__mul8");
    EXPECT_EQ(std::count(body.begin(), body.end(), "label_0000"), 1);
    EXPECT_EQ(std::count(body.begin(), body.end(), "label_0001"), 0);
    EXPECT_EQ(std::count(body.begin(), body.end(), "\treturn"), 1);
    CFunction* f = compiler().find_function("_mul8");
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->decorated_name(), "__mul8");
    EXPECT_EQ(f->result_type(), TYPE_VOID);
    auto* body_block = dynamic_cast<CFunctionBody*>(f->body());
    ASSERT_NE(body_block, nullptr);
    EXPECT_EQ(body_block->function(), f);
    EXPECT_EQ(body_block->parent(), nullptr);

    // A division and a remainder at one width get a routine each; every
    // routine exists once however often it is used.
    for (int round = 0; round < 3; ++round) {
        divide(var("_a", 8), var("_b", 8), false, false);
        divide(var("_a", 8), var("_b", 8), true, false);
        divide(var("_a", 16), var("_b", 8), false, false);
        divide(var("_a", 8), var("_b", 16), true, false);
        multiply(var("_a", 16), var("_b", 8), false);
    }
    for (const char* name : {"_mul8", "_mul16", "_div8", "_divr8", "_div16", "_divr16"}) {
        EXPECT_EQ(function_count(name), 1) << name;
        EXPECT_EQ(routine_lines(name).front(), std::string("_") + name) << name;
    }
    EXPECT_TRUE(reports().empty());
}

TEST_F(MulDivRoutines, WorkCellsAreMadeWhenACallFormFirstNeedsThem) {
    struct Step {
        const char* what;
        std::function<void()> run;
        std::vector<int> cells_after;
    };
    const std::vector<Step> steps = {
        {"inline code needs none",
         [&] {
             multiply(var("_a", 8), var("_b", 8));
             multiply(var("_a", 16), var("_b", 16));
             divide(var("_a", 8), var("_b", 8), false);
             divide(var("_a", 16), var("_b", 16), true);
         },
         {}},
        {"_mul8 uses cells 0 to 2", [&] { multiply(var("_a", 8), var("_b", 8), false); }, {0, 1, 2}},
        {"_div8 adds cell 3", [&] { divide(var("_a", 8), var("_b", 8), false, false); }, {0, 1, 2, 3}},
        {"_mul16 adds cells 4 to 6", [&] { multiply(var("_a", 16), var("_b", 8), false); }, {0, 1, 2, 3, 4, 5, 6}},
        {"_divr16 adds none", [&] { divide(var("_a", 16), var("_b", 8), true, false); }, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.run();
        EXPECT_EQ(cells(), step.cells_after);
    }
    for (int n = 0; n < WORK_CELL_COUNT; ++n) {
        EXPECT_EQ(variables_named(work_cell_name(n)), 1) << n;
        CVariable* v = compiler().find_symbol(work_cell_name(n), 0);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->bit_width(), 8);
        EXPECT_STREQ(v->table_name(), work_cell_asm_name(n));
    }

    // Registered in ascending order, each on its first need.
    use_chip("PIC16F84");
    divide(var("_a", 16), var("_b", 16), false, false);
    std::vector<std::string> order;
    for (CListNode* node = next_node(compiler().table()); node; node = next_node(node))
        if (const CVariable* v = CNamedList::variable_at(node)) order.emplace_back(v->name());
    EXPECT_EQ(order, (std::vector<std::string>{"__md__tmp0", "__md__tmp1", "__md__tmp2", "__md__tmp3", "__md__tmp4",
                                               "__md__tmp5", "__md__tmp6"}));
    EXPECT_TRUE(reports().empty());
}

// A unit's globals move to the program's variables when the unit ends: the
// cells made in one unit serve the next, and are not made a second time
// (which the merge of the next unit would refuse as a redefinition).
TEST_F(MulDivRoutines, CellsOfAnEarlierUnitServeTheNextOne) {
    compile_unit("char x;\n");
    multiply(var("_x", 8), var("_x", 8), false);
    compile_unit("char y;\n");
    ASSERT_EQ(cells(), (std::vector<int>{0, 1, 2}));
    divide(var("_x", 16), var("_y", 8), true, false);
    compile_unit("char z;\n");
    EXPECT_EQ(reports(), Lines{});
    EXPECT_EQ(report_state().had_errors, 0);
    for (int n = 0; n < WORK_CELL_COUNT; ++n) EXPECT_EQ(variables_named(work_cell_name(n)), 1) << n;
}

// The program may not define a function named like a helper routine: the
// compiler refuses the definition, and the routine is made as usual.
TEST_F(MulDivRoutines, FunctionsNamedLikeARoutineAreRefused) {
    for (const char* name : {"_mul8", "_mul16", "_div8", "_divr8", "_div16", "_divr16"}) {
        for (const char* form : {"void %s(void)\n{\n}\n", "char %s(char a);\n"}) {
            SCOPED_TRACE(std::string(name) + " " + form);
            use_chip("PIC16F84");
            clear_reports();
            char source[128];
            std::snprintf(source, sizeof source, form, name);
            compile_unit(source);
            EXPECT_EQ(reports(), (Lines{std::string("line    1: The name '") + name +
                                        "' is reserved. It can not be used as a function name"}));
            EXPECT_EQ(report_state().had_errors, 1);
            EXPECT_EQ(compiler().find_function(name), nullptr);
        }
    }
    // The refused definition leaves the name to the routine.
    use_chip("PIC16F84");
    compile_unit("void _mul8(void)\n{\n}\n");
    clear_reports();
    multiply(var("_a", 8), var("_b", 8), false);
    EXPECT_EQ(function_count("_mul8"), 1);
    EXPECT_EQ(routine_lines("_mul8").size(), 15u);
    EXPECT_TRUE(reports().empty());
}

// A program function named like a work cell would keep the cell out, and the
// routine's lines would then name the function's label as a register. Such a
// name is reported as reserved when a call form needs the cell.
TEST_F(MulDivRoutines, AFunctionNamedLikeAWorkCellIsReported) {
    struct Case {
        const char* function;
        bool wide;
        bool reported;
    };
    const std::vector<Case> cases = {
        {"_md__tmp1", false, true},
        {"_md__tmp6", false, false},  // _mul8 needs cells 0 to 2 only
        {"_md__tmp6", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        use_chip("PIC16F84");
        compile_unit(std::string("void ") + c.function + "(void)\n{\n}\n");
        ASSERT_EQ(reports(), Lines{});
        ASSERT_NE(compiler().find_function(c.function), nullptr);
        // Inline code needs no cell.
        multiply(var("_a", 8), var("_b", c.wide ? 16 : 8));
        EXPECT_EQ(reports(), Lines{});
        multiply(var("_a", 8), var("_b", c.wide ? 16 : 8), false);
        if (c.reported) {
            EXPECT_EQ(reports(), (Lines{std::string("line    1: The name '") + c.function +
                                        "' is reserved. It can not be used as a function name"}));
            EXPECT_EQ(report_state().had_errors, 1);
        } else {
            EXPECT_EQ(reports(), Lines{});
        }
        clear_reports();
    }
}

// Operands of no kind the generators handle: the generator names the
// operand, goes on without lines for it and still marks the result computed;
// the reported error fails the compile.
TEST_F(MulDivRoutines, OperandsOfAnUnknownKindAreReported) {
    struct Case {
        const char* what;
        char op;
        bool inline_code;
        bool bad_left;
        std::uint16_t width;  // of the good operand
        const char* report;
    };
    const std::vector<Case> cases = {
        {"8-bit multiply inline, left", '*', true, true, 8, "line    5: Code error #pic40"},
        {"8-bit multiply inline, right", '*', true, false, 8, "line    5: Code error #pic41"},
        {"8-bit multiply call, left", '*', false, true, 8, "line    5: Code error #pic40"},
        {"8-bit multiply call, right", '*', false, false, 8, "line    5: Code error #pic41"},
        {"16-bit multiply call, left", '*', false, true, 16, "line    5: Code error #pic40"},
        {"16-bit multiply call, right", '*', false, false, 16, "line    5: Code error #pic41"},
        {"16-bit multiply inline, left", '*', true, true, 16, "line    5: Code error #pic57"},
        {"16-bit multiply inline, right", '*', true, false, 16, "line    5: Code error #pic58"},
        {"8-bit division inline, dividend", '/', true, true, 8, "line    5: Code error #pic40"},
        {"8-bit division inline, divisor", '/', true, false, 8, "line    5: Code error #pic41"},
        {"8-bit remainder call, dividend", '%', false, true, 8, "line    5: Code error #pic40"},
        {"8-bit remainder call, divisor", '%', false, false, 8, "line    5: Code error #pic41"},
        {"16-bit division call, dividend", '/', false, true, 16, "line    5: Code error #pic40"},
        {"16-bit division call, divisor", '/', false, false, 16, "line    5: Code error #pic41"},
        {"16-bit remainder inline, dividend", '%', true, true, 16, "line    5: Code error #pic57"},
        {"16-bit remainder inline, divisor", '%', true, false, 16, "line    5: Code error #pic58"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_chip("PIC16F84");
        clear_reports();
        // An operand whose record still holds an operator: 8 bits wide
        // unless the other one is wider.
        CExprOp* bad = op_record(OP_ADD);
        bad->width = 8;
        CExprOp* good = var("_g", c.width);
        CExprOp* left = c.bad_left ? bad : good;
        CExprOp* right = c.bad_left ? good : bad;
        CExprOp* r =
            c.op == '*' ? multiply(left, right, c.inline_code) : divide(left, right, c.op == '%', c.inline_code);
        EXPECT_EQ(reports(), Lines{c.report});
        EXPECT_EQ(report_state().had_errors, 1);
        EXPECT_EQ(r->opcode, OP_CODE);
        // The good operand's lines are there all the same.
        const Lines lines = record_lines(*r);
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("_g") != std::string::npos; }));
    }
}

// Every code generator takes its multiplications and divisions from the
// shared generators: the PIC targets on the 14-bit and the 12-bit chips (the
// form says which core) and the SX target.
class SxFamilyTarget : public CPICTarget {
public:
    SxFamilyTarget() { m_family = FAMILY_SX; }
};

TEST_F(MulDivRoutines, EveryCodeGeneratorIsServed) {
    for (const char* chip : {"PIC16F877", "PIC16C54", "PIC12C508"}) {
        use_chip(chip);
        EXPECT_TRUE(muldiv_serves(target())) << chip;
    }
    SxFamilyTarget sx;
    EXPECT_TRUE(muldiv_serves(sx));
}

// A program that takes no new function: the call form stops with "Internal
// error #pic42" and leaves its operands, so that the expression code reports
// the failure too.
TEST_F(MulDivRoutines, ARoutineThatCannotBeMadeStopsTheGenerator) {
    drop_compiler();
    CPICTarget t;
    target_test::ConnectedCompile compile(&t);
    for (char op : {'*', '/', '%'}) {
        for (std::uint16_t width : {8, 16}) {
            SCOPED_TRACE(std::string(1, op) + " " + std::to_string(width));
            clear_reports();
            CExprOp* a = var("_a", width);
            CExprOp* b = var("_b", 8);
            CExprOp* r = op_record(op == '*' ? OP_MUL : OP_DIV);
            CMulDivForm form;
            form.inline_code = false;
            if (op == '*')
                generate_multiply(t, t, t, t, a, b, r, form, 4);
            else
                generate_divide(t, t, t, t, a, b, r, form, 4, op == '%');
            EXPECT_EQ(reports(), Lines{"line    1: Internal error #pic42"});
            EXPECT_EQ(report_state().had_errors, 1);
            EXPECT_EQ(a->opcode, OP_VAR);
            EXPECT_EQ(b->opcode, OP_VAR);
            EXPECT_EQ(r->opcode, op == '*' ? OP_MUL : OP_DIV);
        }
    }
}

// An operation whose lines do not fit into its record (a computed operand of
// some 65000 lines) would lose its last lines: it is reported as an
// expression too long and consumes nothing.
TEST_F(MulDivRoutines, LinesBeyondTheRecordAreReportedAsAnExpressionTooLong) {
    struct Case {
        int operand_lines;
        bool fits;
    };
    for (const Case& c : {Case{65530, false}, Case{65400, true}}) {
        SCOPED_TRACE(c.operand_lines);
        clear_reports();
        // The arrays are made at their full size at once: growing them line
        // by line would take long.
        CExprOp* a = op_record(OP_CODE);
        a->width = 8;
        a->lines.at(c.operand_lines);
        for (int i = 0; i < c.operand_lines; ++i) a->lines.at(i)->assign("\tnop");
        CExprOp* b = var("_b", 8);
        CExprOp* r = op_record(OP_MUL);
        r->lines.at(65534);
        target().gen_multiply(a, b, r, m_options, 16, 4);
        if (c.fits) {
            EXPECT_EQ(reports(), Lines{});
            EXPECT_EQ(r->opcode, OP_CODE);
            EXPECT_EQ(record_lines(*r).back(), tmp_control_line(-2));
            EXPECT_EQ(record_lines(*r).size(), static_cast<std::size_t>(c.operand_lines) + 23);
        } else {
            ASSERT_FALSE(reports().empty());
            EXPECT_EQ(reports()[0],
                      "line    5: The expression is too long: its code needs more than 65534 lines; split it into "
                      "several statements");
            EXPECT_EQ(report_state().had_errors, 1);
            EXPECT_EQ(a->opcode, OP_CODE);
            EXPECT_EQ(b->opcode, OP_VAR);
            EXPECT_EQ(r->opcode, OP_MUL);
        }
    }
}

}  // namespace

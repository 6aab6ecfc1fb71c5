// The multiply and divide lines through the whole back end: a program
// compiled from C, with the generators' lines in its main and interrupt
// functions, laid out, numbered, placed and written by the back end, then run
// in the simulator. The back end writes each helper routine once, places the
// work cells with the reserved names and gives the interrupt code its own
// temporaries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/passes/writer/generate_asm.h"
#include "muldiv_test_support.h"
#include "pic_harness.h"

namespace {

using muldiv_test::Lines;
using muldiv_test::record_lines;

// Globals of the program and the two functions whose "nop" marks where the
// generated lines go.
const char PROGRAM[] =
    "char a;\nchar b;\nint x;\nint y;\nint r0;\nint r1;\nint r2;\nint r3;\nint r4;\nint r5;\n"
    "char ia;\nint ib;\nint iprod;\nint iquot;\nchar icount;\nchar rounds;\n"
    "void interrupt(void)\n{\n asm bcf INTCON, T0IF\n asm nop\n}\n"
    "void main(void)\n{\n asm nop\n}\n";

class MulDivBackEnd : public muldiv_test::MulDivFixture,
                      public ::testing::WithParamInterface<std::tuple<const char*, bool>> {
protected:
    void TearDown() override {
        m_compiler_object.reset();
        MulDivFixture::TearDown();
    }
    const char* chip_name() const { return std::get<0>(GetParam()); }
    bool inline_code() const { return std::get<1>(GetParam()); }

    // The compiler object with the program compiled.
    void compile_program() {
        drop_compiler();
        device_state().current_device = find_device_by_name(chip_name());
        ASSERT_NE(device_state().current_device, nullptr);
        m_compiler_object = std::make_unique<CCompiler>(new CNamedList(""), new CPICTarget);
        m_compiler_object->define_predefined_macros();
        std::snprintf(m_options.m_include_file, sizeof m_options.m_include_file, "%s",
                      device_include_file(device_state().current_device->id).c_str());
        replace_define_table(&define_state().define_table, m_compiler_object->define_list());
        CConditionStack stack;
        CTokenList list;
        std::int32_t line = 0;
        ASSERT_EQ(preprocess(&list, PROGRAM, &line, 0, 1, 0, &stack), 1);
        m_compiler_object->compile_unit(next_node(&list), &m_options, &m_counters);
        ASSERT_EQ(report_state().had_errors, 0) << (reports().empty() ? "" : reports()[0]);
    }
    CCompiler& program() { return *m_compiler_object; }
    CTarget& program_target() { return *m_compiler_object->target(); }

    // Lines after the function's "nop" line (before the restore and return of
    // the interrupt function).
    void insert_into(const char* function, const Lines& lines) {
        CAsmLineList* list = program().find_function(function)->body()->lines();
        CListNode* at = next_node(list);
        while (at && std::string(CAsmLineList::line_text(at)) != "\tnop\r\n") at = next_node(at);
        ASSERT_NE(at, nullptr);
        for (const std::string& line : lines) at = list->insert_line_after(line + "\r\n", at);
    }

    static void load(Lines& out, const std::string& name, int width, std::uint32_t value) {
        for (int byte = 0; byte < width / 8; ++byte) {
            out.push_back("\tmovlw D'" + std::to_string((value >> (8 * byte)) & 0xFF) + "'");
            out.push_back("\tmovwf " + name + (byte ? "+1" : ""));
        }
    }
    // The value in W (and the first free temporary) into a 16-bit variable.
    static void store(Lines& out, CExprOp* result, const std::string& name) {
        for (const std::string& line : record_lines(*result)) out.push_back(line);
        out.push_back("\tmovwf " + name);
        if (result->width == 16) {
            out.push_back("\tmovf _code_tmp_T++++, W");
            out.push_back("\tmovwf " + name + "+1");
            out.push_back(tmp_control_line(-1));
        } else {
            out.push_back("\tclrf " + name + "+1");
        }
    }
    CExprOp* times(CExprOp* a, CExprOp* b) {
        CExprOp* r = op_record(OP_MUL);
        m_options.m_inline_mul_div = inline_code() ? 1 : 0;
        program_target().gen_multiply(a, b, r, m_options, 16, 3);
        return r;
    }
    CExprOp* over(CExprOp* a, CExprOp* b, bool remainder) {
        CExprOp* r = op_record(remainder ? OP_MOD : OP_DIV);
        m_options.m_inline_mul_div = inline_code() ? 1 : 0;
        program_target().gen_divide(a, b, r, m_options, 16, 3, remainder ? 1 : 0);
        return r;
    }

    std::unique_ptr<CCompiler> m_compiler_object;
};

TEST_P(MulDivBackEnd, MainAndInterruptCode) {
    ZEK_REQUIRE_GPUTILS();
    compile_program();

    // Interrupt: iprod = ia * ib; iquot = ib / ia; icount++.
    Lines isr;
    store(isr, times(var("_ia", 8), var("_ib", 16)), "_iprod");
    store(isr, over(var("_ib", 16), var("_ia", 8), false), "_iquot");
    isr.push_back("\tincf _icount, F");
    // With the helper routines the interrupt must not come while the main
    // code is inside one (they share the work cells): it comes once, while
    // the main code waits.
    if (!inline_code()) isr.push_back("\tbcf INTCON, T0IE");
    insert_into("interrupt", isr);

    Lines m;
    load(m, "_ia", 8, 123);
    load(m, "_ib", 16, 54321);
    load(m, "_a", 8, 200);
    load(m, "_b", 8, 7);
    load(m, "_x", 16, 65535);
    load(m, "_y", 16, 256);
    store(m, times(var("_a", 8), var("_b", 8)), "_r0");  // before the interrupt is on
    // The timer on the instruction clock divided by 4: an interrupt every
    // 1024 cycles.
    m.insert(m.end(), {"\tbsf STATUS, RP0", "\tmovlw 0xC1", "\tmovwf OPTION_REG", "\tbcf STATUS, RP0", "\tclrf TMR0",
                       "\tmovlw 0xA0", "\tmovwf INTCON"});
    if (!inline_code())
        m.insert(m.end(),
                 {"wait_for_interrupt", "\tmovf _icount, F", "\tbtfsc STATUS, Z", "\tgoto wait_for_interrupt"});
    load(m, "_rounds", 8, 6);
    m.push_back("next_round");
    store(m, times(var("_a", 8), var("_a", 8)), "_r1");
    store(m, over(var("_a", 8), var("_b", 8), false), "_r2");
    store(m, over(var("_a", 8), var("_b", 8), true), "_r3");
    store(m, over(var("_x", 16), var("_y", 16), false), "_r4");
    store(m, times(over(var("_x", 16), var("_y", 16), true), times(var("_b", 8), var("_b", 8))), "_r5");
    m.insert(m.end(),
             {"\tdecfsz _rounds, F", "\tgoto next_round", "\tbcf INTCON, GIE", "end_of_test", "\tgoto end_of_test"});
    insert_into("main", m);
    ASSERT_TRUE(reports().empty()) << reports()[0];

    ASSERT_EQ(generate_asm_file(program(), "out.asm", &m_options), 1) << (reports().empty() ? "" : reports()[0]);
    ASSERT_EQ(report_state().had_errors, 0);
    const std::string text = zek_test::read_file("out.asm");
    auto count = [&](const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    if (inline_code()) {
        EXPECT_EQ(count("__md__tmp"), 0);
        EXPECT_EQ(count("\tcall __"), 0);
        // The interrupt's temporaries are its own.
        EXPECT_GT(count("_intr_tmp_0000"), 1);
    } else {
        // Each routine's code once, reached by the call lines; each work
        // cell declared once.
        for (const char* routine : {"__mul8", "__mul16", "__div8", "__divr8", "__div16"}) {
            EXPECT_GE(count(std::string("\tcall ") + routine + "\r\n"), 1) << routine;
            EXPECT_EQ(count(std::string("\n") + routine + "\r\n"), 1) << routine;
        }
        for (int n = 0; n < WORK_CELL_COUNT; ++n)
            EXPECT_EQ(count(std::string("\n") + work_cell_asm_name(n) + " "), 1) << work_cell_asm_name(n);
    }

    const zek_test::RunResult r =
        zek_test::run_program(chip_name(), text,
                              {zek_test::word("_r0"), zek_test::word("_r1"), zek_test::word("_r2"),
                               zek_test::word("_r3"), zek_test::word("_r4"), zek_test::word("_r5"),
                               zek_test::word("_iprod"), zek_test::word("_iquot"), zek_test::Var("_icount")});
    ASSERT_TRUE(r.ok()) << r.error << "\n" << text;
    EXPECT_EQ(r["_r0"], 1400u);
    EXPECT_EQ(r["_r1"], 40000u);
    EXPECT_EQ(r["_r2"], 28u);
    EXPECT_EQ(r["_r3"], 4u);
    EXPECT_EQ(r["_r4"], 255u);
    EXPECT_EQ(r["_r5"], 255u * 49u);
    EXPECT_EQ(r["_iprod"], (123u * 54321u) & 0xFFFF);
    EXPECT_EQ(r["_iquot"], 54321u / 123u);
    if (inline_code())
        EXPECT_GE(r["_icount"], 10u);
    else
        EXPECT_EQ(r["_icount"], 1u);
}

INSTANTIATE_TEST_SUITE_P(ChipsAndForms, MulDivBackEnd,
                         ::testing::Combine(::testing::Values("PIC16F84", "PIC16F877"), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<MulDivBackEnd::ParamType>& param) {
                             std::string name = std::get<0>(param.param);
                             name += std::get<1>(param.param) ? "_Inline" : "_Calls";
                             return name;
                         });

}  // namespace

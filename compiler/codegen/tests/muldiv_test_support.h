// Helpers of the multiply and divide tests: a compiler object on a chip with
// the reports collected, operand records, and the lines that the generators
// and their helper routines leave.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/muldiv/helper_routines.h"
#include "compiler/codegen/muldiv/muldiv.h"
#include "compiler/targets/pic14/pic_target.h"
#include "compiler/codegen/target/expr_op.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/codegen/options/options.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/preprocessor/condition_stack.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/frontend/preprocessor/preprocessor.h"
#include "compiler/frontend/symbols/block.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/diagnostics.h"
#include "test_support.h"

namespace muldiv_test {

using Lines = std::vector<std::string>;

// The lines of a record up to its first empty one.
inline Lines record_lines(CExprOp& op) {
    Lines out;
    for (int i = 0; i < op.lines.count(); ++i) {
        const char* text = op.lines.at(i)->c_str();
        if (!*text) break;
        out.emplace_back(text);
    }
    return out;
}

// A compiler object of one test on a chip, with every report collected as the
// Output window would show it ("line    1: ..." for line 0).
class MulDivFixture : public zek_test::ReporterFixture, public COutputSink {
protected:
    void SetUp() override {
        ReporterFixture::SetUp();
        report_state().command_line_mode = 0;
        m_old_window = report_state().output_window;
        report_state().output_window = this;
        m_old_device = device_state().current_device;
        init_compile_options(&m_options);
        use_chip("PIC16F84");
    }
    void TearDown() override {
        m_compiler.reset();
        delete define_state().define_table;
        define_state().define_table = nullptr;
        device_state().current_device = m_old_device;
        report_state().output_window = m_old_window;
        ReporterFixture::TearDown();
    }
    void append_report_line(const std::string& line) override { m_reports.push_back(line); }

    // A new compiler object on the chip (the previous one goes).
    void use_chip(const char* name) {
        m_compiler.reset();
        device_state().current_device = find_device_by_name(name);
        ASSERT_NE(device_state().current_device, nullptr) << name;
        m_compiler = std::make_unique<CCompiler>(new CNamedList(""), new CPICTarget);
        m_compiler->define_predefined_macros();
    }
    CCompiler& compiler() { return *m_compiler; }
    // No compiler object at all.
    void drop_compiler() { m_compiler.reset(); }
    // Preprocesses the text and compiles it as one unit of the compile.
    void compile_unit(const std::string& text) {
        replace_define_table(&define_state().define_table, compiler().define_list());
        CConditionStack stack;
        CTokenList list;
        std::int32_t line = 0;
        ASSERT_EQ(preprocess(&list, text.c_str(), &line, 0, 1, 0, &stack), 1) << text;
        compiler().compile_unit(next_node(&list), &m_options, &m_counters);
    }
    CTarget& target() { return *m_compiler->target(); }

    const Lines& reports() const { return m_reports; }
    void clear_reports() {
        m_reports.clear();
        report_state().had_errors = 0;
    }

    // Operand records, owned by the fixture.
    CExprOp* var(const char* name, std::uint16_t width, std::int32_t uo = UO_NONE) {
        CExprOp* op = record(OP_VAR, 0, uo);
        op->lines.at(0)->assign(name);
        op->width = width;
        return op;
    }
    CExprOp* konst(std::uint32_t value) { return record(OP_CONST, static_cast<std::int32_t>(value), UO_NONE); }
    CExprOp* code(const Lines& lines, std::uint16_t width) {
        CExprOp* op = record(OP_CODE, 0, UO_NONE);
        for (std::size_t i = 0; i < lines.size(); ++i) op->lines.at(static_cast<int>(i))->assign(lines[i].c_str());
        op->width = width;
        return op;
    }
    CExprOp* op_record(std::int32_t opcode) { return record(opcode, 0, UO_NONE); }

    // One operation through the target, in the form the options ask for;
    // the result record.
    CExprOp* multiply(CExprOp* a, CExprOp* b, bool inline_code = true) {
        CExprOp* r = op_record(OP_MUL);
        m_options.m_inline_mul_div = inline_code ? 1 : 0;
        target().gen_multiply(a, b, r, m_options, 16, 4);
        return r;
    }
    CExprOp* divide(CExprOp* a, CExprOp* b, bool remainder, bool inline_code = true) {
        CExprOp* r = op_record(remainder ? OP_MOD : OP_DIV);
        m_options.m_inline_mul_div = inline_code ? 1 : 0;
        target().gen_divide(a, b, r, m_options, 16, 4, remainder ? 1 : 0);
        return r;
    }
    // A result as the expression code takes it on: a computed operand.
    CExprOp* as_operand(CExprOp* result) {
        EXPECT_EQ(result->opcode, OP_CODE);
        return code(record_lines(*result), result->width);
    }

    // The body lines of a function of the compiler (without their line ends,
    // each of which must be "\r\n"); empty when it has none.
    Lines routine_lines(const char* name) {
        Lines out;
        CFunction* f = compiler().find_function(name);
        if (!f || !f->body() || !f->body()->lines()) return out;
        for (std::string line : f->body()->lines()->texts()) {
            EXPECT_GE(line.size(), 2u);
            EXPECT_EQ(line.substr(line.size() - 2), "\r\n") << line;
            line.resize(line.size() - 2);
            out.push_back(line);
        }
        return out;
    }
    // Whether the work cell exists as a global variable of the program.
    bool has_cell(int n) {
        const char* name = work_cell_name(n);
        return compiler().find_symbol(name, 0) || compiler().program_variables().find_variable(name, 0);
    }
    // How many functions the compiler has of the name.
    int function_count(const char* name) {
        int n = 0;
        for (CListNode* node = next_node(compiler().function_list()); node; node = next_node(node)) {
            const CFunction* f = CFunctionList::function_at(node);
            if (f && std::string(f->plain_name()) == name) ++n;
        }
        return n;
    }

    CCompileOptions m_options{};
    CUnitCounters m_counters;

private:
    CExprOp* record(std::int32_t opcode, std::int32_t value, std::int32_t uo) {
        m_records.push_back(std::make_unique<CExprOp>(opcode, value, uo));
        return m_records.back().get();
    }

    std::unique_ptr<CCompiler> m_compiler;
    std::vector<std::unique_ptr<CExprOp>> m_records;
    Lines m_reports;
    COutputSink* m_old_window = nullptr;
    const CDeviceInfo* m_old_device = nullptr;
};

}  // namespace muldiv_test

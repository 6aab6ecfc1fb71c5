// Helpers of the compiler-object, symbol and top-level tests: one compiler
// object for a chip, units compiled from C text through the preprocessor,
// the reports read back from the error file.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/targets/pic14/pic_target.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/driver/driver.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/preprocessor/condition_stack.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/frontend/preprocessor/preprocessor.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/diagnostics.h"
#include "test_support.h"

namespace zek_test {

// The PIC target with the family of the SX chips and the SX answers to the
// front end's own questions: what a unit does for a target of another family.
class SXFamilyTarget : public CPICTarget {
public:
    SXFamilyTarget() { m_family = FAMILY_SX; }

    const char* program_counter_name() override { return "PC"; }
    void element_operand(const char* name, std::int32_t index, std::string& buffer) override {
        buffer = std::string(name) + "+" + std::to_string(index);
    }
    void line_load_address(const char* name, std::string& buffer) override { line_load_const_text(name, buffer); }
    void line_bank_for_var(const char* name, CStr& out) override {
        out.assign(("\tbank " + std::string(name)).c_str());
    }
    void line_bank_for_fsr(const char* name, CStr& out) override {
        out.assign(("\tbankfsr " + std::string(name)).c_str());
    }
    void line_indirect_bank_for_var(const char*, CStr& out) override { out.assign(""); }
    CLineArrayPtr emit_store_call_result() override { return nullptr; }
    CLineArrayPtr emit_load_call_result() override { return nullptr; }
    CLineArrayPtr emit_page_select_reset() override { return nullptr; }
    CLineArrayPtr emit_const_table_read(const char*) override { return nullptr; }
    std::vector<std::string> context_save_cells() override { return {"_int_save_cont_W", "_int_save_cont_STATUS"}; }
    std::uint16_t const_dispatch_entry_size() override { return 3; }
    CLineArrayPtr emit_native_string_table(std::int32_t number) override {
        char table[16];
        std::snprintf(table, sizeof table, "arr%03d_", static_cast<int>(number));
        const std::string t = table;
        auto lines = std::make_unique<CLineArray>();
        for (const std::string& line : std::initializer_list<std::string>{
                 "\tmov __const_ptr__param00, w", "\tmov w, #" + t, "\tadd __const_ptr__param00, w",
                 "\tmov w, #" + t + "/256", "\tsnb 3.0", "\tmov w, #" + t + "/256+1", "\tmov m, w",
                 "\tmov w, __const_ptr__param00", "\tiread", "\tretp"})
            lines->add(line + "\r\n");
        return lines;
    }
    std::int32_t has_short_return_const() override { return 1; }
    std::int32_t is_interrupt_return_line(const char* line) override {
        return std::strstr(line, "reti") != nullptr || std::strstr(line, "retwi") != nullptr;
    }
    std::int32_t is_jump_line(const char* line) override { return std::strncmp(line, "\tjmp", 4) == 0; }
    std::int32_t is_skip_mnemonic(const char* mnemonic) override {
        for (const char* skip : {"sb", "snb", "decsz", "incsz", "movsz"})
            if (std::strcmp(mnemonic, skip) == 0) return 1;
        return 0;
    }
    std::uint16_t saved_by_loop_compare_const(std::uint16_t width) override { return width == 8 ? 6 : 16; }
    std::uint16_t saved_by_loop_test_zero(std::uint16_t width) override { return width == 8 ? 6 : 10; }
    const char* family_macro() override { return "_SX"; }
    std::int32_t ignores_turbo_mode() override { return 0; }
    void line_skip_if_bit_clear(const char* name, std::uint16_t bit, std::string& buffer) override {
        buffer = "\tsnb " + std::string(name) + "." + std::to_string(bit);
    }
};

// The lines of a list.
inline std::vector<std::string> lines_of(const CAsmLineList* list) {
    return list ? list->texts() : std::vector<std::string>{};
}

class CompilerFixture : public ReporterFixture {
protected:
    void SetUp() override {
        ReporterFixture::SetUp();
        report_state().error_file = "test.err";
        options_state().insert_c_sources = 0;
        device_state().current_device = find_device_by_name("PIC16F84");
        init_compile_options(&m_options);
    }
    void TearDown() override {
        m_compiler.reset();
        delete define_state().define_table;
        define_state().define_table = nullptr;
        device_state().current_device = find_device_by_name("SX52BD");
        options_state().insert_c_sources = 0;
        ReporterFixture::TearDown();
    }

    // Chooses the chip; the compiler object is made afresh on next use.
    void use_chip(const char* name) {
        m_compiler.reset();
        device_state().current_device = find_device_by_name(name);
        ASSERT_NE(device_state().current_device, nullptr) << name;
    }
    // Makes the compiler object with the target (the 14-bit PIC target when
    // null) and its predefined macros.
    CCompiler& make_compiler(CTarget* target = nullptr) {
        m_compiler.reset();
        m_compiler = std::make_unique<CCompiler>(new CNamedList(""), target ? target : new CPICTarget);
        m_compiler->define_predefined_macros();
        return *m_compiler;
    }
    CCompiler& compiler() {
        if (!m_compiler) make_compiler();
        return *m_compiler;
    }

    // Preprocesses the text as one source and compiles it as one unit.
    void compile(const std::string& text) {
        CCompiler& c = compiler();
        replace_define_table(&define_state().define_table, c.define_list());
        CConditionStack stack;
        CTokenList list;
        std::int32_t line = 0;
        ASSERT_EQ(preprocess(&list, text.c_str(), &line, 0, 1, 0, &stack), 1) << text;
        c.compile_unit(next_node(&list), &m_options, &m_counters);
    }

    // The entries of the error file, without their leading line ends.
    std::vector<std::string> reports() const {
        std::string text = read_file("test.err");
        std::vector<std::string> out;
        std::size_t pos = 0;
        while ((pos = text.find("\r\n", pos)) != std::string::npos) {
            pos += 2;
            std::size_t end = text.find("\r\n", pos);
            out.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        }
        return out;
    }

    CFunction* function(const char* name) { return compiler().find_function(name); }
    // The lines of the function's body; empty when it has none.
    std::vector<std::string> body(const char* name) {
        CFunction* f = function(name);
        if (!f || !f->body()) return {};
        return lines_of(f->body()->lines());
    }
    // A variable of the program (after its unit) or of the current unit.
    CVariable* global(const char* name) {
        if (CVariable* v = compiler().program_variables().find_variable(name, 0)) return v;
        return compiler().find_symbol(name, 0);
    }

    CCompileOptions m_options{};
    CUnitCounters m_counters;
    std::unique_ptr<CCompiler> m_compiler;
};

}  // namespace zek_test

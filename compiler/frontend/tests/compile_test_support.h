// Helpers of the compiler-object, symbol and top-level tests: one compiler
// object for a chip, units compiled from C text through the preprocessor,
// the reports read back from the error file.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/backend/devices/catalogue.h"
#include "compiler/backend/lines/asm_line_list.h"
#include "compiler/backend/pic14/pic_target.h"
#include "compiler/frontend/driver/compiler.h"
#include "compiler/frontend/driver/driver.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/preprocessor/condition_stack.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/frontend/preprocessor/preprocessor.h"
#include "compiler/frontend/symbols/function.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/ide/diagnostics.h"
#include "test_support.h"

namespace zek_test {

// The PIC target with the family of the SX chips: what a unit does for a
// target of another family.
class SXFamilyTarget : public CPICTarget {
public:
    SXFamilyTarget() { m_family = TARGET_FAMILY_SX; }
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
        driver_state().insert_c_sources = 0;
        device_state().current_device = find_device_by_name("PIC16F84");
        init_compile_options(&m_options);
    }
    void TearDown() override {
        m_compiler.reset();
        delete define_state().define_table;
        define_state().define_table = nullptr;
        device_state().current_device = find_device_by_name("SX52BD");
        driver_state().insert_c_sources = 0;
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

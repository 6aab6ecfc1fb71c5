// Helpers of the back-end tests: a compiler object for a chip, units compiled
// from C text, the back end run on them, and what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/rammap.h"
#include "compiler/passes/writer/generate_asm.h"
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

namespace backend_test {

// The 14-bit PIC target without its final pass: the file exactly as the
// back-end driver lays it out.
class LayoutTarget : public CPICTarget {
public:
    void post_proceed(CAsmFileLines&, const CCompileOptions&) override {}
};

// Splits a text into its "\r\n"-ended lines (the last without one when the
// text does not end in one).
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            out.push_back(text.substr(pos));
            break;
        }
        out.push_back(text.substr(pos, end + 2 - pos));
        pos = end + 2;
    }
    return out;
}

// The equ line the 14-bit target writes for a name and an address.
inline std::string equ(const std::string& name, unsigned address) {
    std::string line = name;
    if (line.size() < 31) line.resize(31, ' ');
    char text[16];
    std::snprintf(text, sizeof text, " equ 0x%02x\r\n", address);
    return line + text;
}

class BackEndFixture : public zek_test::ReporterFixture {
protected:
    void SetUp() override {
        ReporterFixture::SetUp();
        report_state().error_file = "test.err";
        options_state().insert_c_sources = 0;
        options_state().var_start = VAR_START_NOT_GIVEN;
        init_compile_options(&m_options);
        use_chip("PIC16F84");
    }
    void TearDown() override {
        m_compiler.reset();
        delete define_state().define_table;
        define_state().define_table = nullptr;
        device_state().current_device = find_device_by_name("SX52BD");
        options_state().var_start = VAR_START_NOT_GIVEN;
        ReporterFixture::TearDown();
    }

    void use_chip(const char* name) {
        m_compiler.reset();
        device_state().current_device = find_device_by_name(name);
        ASSERT_NE(device_state().current_device, nullptr) << name;
        std::snprintf(m_options.m_include_file, sizeof m_options.m_include_file, "%s",
                      device_include_file(device_state().current_device->id).c_str());
    }
    CCompiler& compiler() {
        if (!m_compiler) {
            m_compiler = std::make_unique<CCompiler>(new CNamedList(""), new LayoutTarget);
            m_compiler->define_predefined_macros();
        }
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
    // The back end into out.asm.
    int generate(const char* output = "out.asm") { return generate_asm_file(compiler(), output, &m_options); }
    // compile, then generate; the written file, empty when none was written.
    std::string build(const std::string& text) {
        compile(text);
        EXPECT_EQ(report_state().had_errors, 0) << zek_test::read_file("test.err");
        generate();
        return zek_test::read_file("out.asm");
    }

    // The entries of the error file, without their leading line ends.
    std::vector<std::string> reports() const {
        std::string text = zek_test::read_file("test.err");
        std::vector<std::string> out;
        std::size_t pos = 0;
        while ((pos = text.find("\r\n", pos)) != std::string::npos) {
            pos += 2;
            std::size_t end = text.find("\r\n", pos);
            out.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
            if (end == std::string::npos) break;
        }
        // The closing report ends with a line end of its own.
        if (!out.empty() && out.back().empty()) out.pop_back();
        return out;
    }
    std::string error_file() const { return zek_test::read_file("test.err"); }

    CVariable* global(const char* name) {
        if (CVariable* v = compiler().find_symbol(name, 0)) return v;
        return compiler().program_variables().find_variable(name, 0);
    }
    CFunction* function(const char* name) { return compiler().find_function(name); }
    // A local (or parameter, by its table name with flag 1) of a function.
    CVariable* local(const char* function_name, const char* name, int flag = 0) {
        CFunction* f = function(function_name);
        if (!f || !f->body() || !f->body()->table()) return nullptr;
        return f->body()->table()->find_variable(name, flag);
    }

    CCompileOptions m_options{};
    CUnitCounters m_counters;
    std::unique_ptr<CCompiler> m_compiler;
};

}  // namespace backend_test

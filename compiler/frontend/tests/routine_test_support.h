// Helpers of the tests of the routines that the compiler writes itself (the
// delay and BCD routines): a compiler object with pragmas in force, and a
// target of the SX family that writes SX instructions, so that a routine's
// SX form can be read line for line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "compile_test_support.h"
#include "compiler/codegen/target/line_array.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/preprocessor/define_table.h"

namespace zek_test {

// The SX answers of SXFamilyTarget, and SX instructions for the operations
// that the generated routines ask for. A store and a decrement come with the
// bank line that an SX target gives, so that the routines' choice of keeping
// or dropping bank lines shows.
class SXSyntaxTarget : public SXFamilyTarget {
public:
    void line_load_const(std::uint16_t value, std::string& buffer) override {
        buffer = "\tmov w, #" + std::to_string(value);
    }
    void line_and_const(std::uint16_t value, std::string& buffer) override {
        buffer = "\tand w, #" + std::to_string(value & 0xFF);
    }
    void line_goto(const char* label, std::string& buffer) override { buffer = std::string("\tjmp ") + label; }
    void line_return(std::string& buffer, std::int32_t interrupt) override { buffer = interrupt ? "\treti" : "\tret"; }
    CLineArrayPtr emit_store_w(const char* name, std::uint16_t offset) override {
        return banked(name, "\tmov " + at(name, offset) + ", w");
    }
    CLineArrayPtr emit_load_w(const char* name, std::uint16_t offset) override {
        return banked(name, "\tmov w, " + at(name, offset));
    }
    CLineArrayPtr emit_add_var_to_w(const char* name) override { return banked(name, std::string("\tadd w, ") + name); }
    CLineArrayPtr emit_clear_bit(const char* name, std::uint16_t bit) override {
        return banked(name, std::string("\tclrb ") + name + "." + std::to_string(bit));
    }
    CLineArrayPtr emit_dec_skip_zero(const char* name) override { return banked(name, std::string("\tdecsz ") + name); }

private:
    // Temporaries get no bank line: a placeholder in it would be counted as a
    // second use of the temporary.
    static std::string bank(const char* name) {
        return std::string(name).rfind("_code_tmp_", 0) == 0 ? "" : std::string("\tbank ") + name;
    }
    static CLineArrayPtr banked(const char* name, const std::string& line) {
        const std::string b = bank(name);
        return b.empty() ? make_line_array({line}) : make_line_array({b, line});
    }
    static std::string at(const char* name, std::uint16_t offset) {
        return offset ? std::string(name) + "+" + std::to_string(offset) : std::string(name);
    }
};

// A compiler object of a chip with the pragmas of a source in force, as
// while a unit that calls a built-in is compiled.
class RoutineFixture : public CompilerFixture {
protected:
    // The chip and its target (the 14-bit PIC target when null); the pragmas
    // given as key and value.
    void start(const char* chip, CTarget* target,
               const std::vector<std::pair<const char*, const char*>>& pragmas = {}) {
        use_chip(chip);
        make_compiler(target);
        replace_define_table(&define_state().define_table, compiler().define_list());
        for (const auto& [key, value] : pragmas) record_pragma(pragma_kind_for_key(key), key, value, 0);
    }
    // A line list as the tests write it: each line with its "\r\n".
    static std::vector<std::string> with_ends(std::vector<std::string> lines) {
        for (std::string& line : lines) line += "\r\n";
        return lines;
    }
};

}  // namespace zek_test

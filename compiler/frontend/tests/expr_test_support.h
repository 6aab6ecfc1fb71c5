// Helpers of the expression and declaration tests: a fixture that compiles
// statements inside a function and gives back their lines, and a target whose
// expression generators write what they were asked instead of code, so that
// the parse, the folding and the order of reductions can be read off.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_test_support.h"
#include "compiler/codegen/target/expr_op.h"

namespace zek_test {

// Every generator writes one line "<op>(<first>,<second>)" into the
// operator's record, with the operands described as: a variable by its name
// (a pending ++/-- as a prefix "++"/"--" or a suffix "++"/"--"), a constant by
// its decimal value, code by its lines joined with "|". The records consumed
// become OP_NONE, as the real generators leave them.
class RecordingTarget : public CPICTarget {
public:
    std::vector<std::string> calls;    // every generator line, in call order
    std::vector<int> equality_levels;  // the optimisation level of each gen_equality

    static std::string describe(CExprOp* op) {
        switch (op->opcode) {
        case OP_VAR: {
            std::string name = op->lines.at(0)->c_str();
            switch (op->uo) {
            case UO_PRE_INC: return "++" + name;
            case UO_PRE_DEC: return "--" + name;
            case UO_POST_INC: return name + "++";
            case UO_POST_DEC: return name + "--";
            default: return name;
            }
        }
        case OP_CONST: return std::to_string(static_cast<std::uint16_t>(op->value));
        case OP_CODE: {
            std::string out;
            for (int i = 0; i < op->lines.count() && op->lines.at(i)->length() > 0; ++i) {
                if (!out.empty()) out += "|";
                out += op->lines.at(i)->c_str();
            }
            return out;
        }
        default: return "?";
        }
    }

    void record(const char* tag, CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t width) {
        std::string text = std::string(tag) + "(" + describe(a) + (b ? "," + describe(b) : "") + ")";
        r->lines.at(0)->assign(text.c_str());
        r->lines.at(1)->assign("");
        r->width = width;
        a->opcode = OP_NONE;
        if (b) b->opcode = OP_NONE;
        calls.push_back(text);
    }
    static std::uint16_t wider(CExprOp* a, CExprOp* b) { return a->width == 16 || b->width == 16 ? 16 : 8; }

    void gen_equality(CExprOp* a, CExprOp* b, CExprOp* r, std::int32_t op, std::int16_t level, std::uint16_t,
                      std::int32_t) override {
        equality_levels.push_back(level);
        record(op == OP_EQ ? "EQ" : "NE", a, b, r, 8);
    }
    void gen_negate(CExprOp* a, CExprOp*, CExprOp* r, std::int32_t, std::uint16_t, std::int32_t) override {
        record("COMP", a, nullptr, r, a->width);
    }
    void gen_bitwise_op(CExprOp* a, CExprOp* b, CExprOp* r, std::int32_t op, std::uint16_t, std::int32_t) override {
        record(op == OP_AND ? "AND" : op == OP_OR ? "OR" : "XOR", a, b, r, wider(a, b));
    }
    void gen_bitwise_assign(CExprOp* a, CExprOp* b, CExprOp* r, std::int32_t op, std::uint16_t, std::int32_t) override {
        record(op == OP_AND_ASSIGN ? "AND=" : op == OP_OR_ASSIGN ? "OR=" : "XOR=", a, b, r, a->width);
    }
    void gen_logical_not(CExprOp* a, CExprOp*, CExprOp* r, std::int32_t, std::uint16_t, std::int32_t) override {
        record("NOT", a, nullptr, r, 8);
    }
    void gen_logical_and(CExprOp* a, CExprOp* b, CExprOp* r, std::int32_t, std::uint16_t, std::int32_t) override {
        record("LAND", a, b, r, 8);
    }
    void gen_logical_or(CExprOp* a, CExprOp* b, CExprOp* r, std::int32_t, std::uint16_t, std::int32_t) override {
        record("LOR", a, b, r, 8);
    }
    void gen_add(CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t, std::int32_t) override {
        record("ADD", a, b, r, 16);
    }
    void gen_subtract(CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t, std::int32_t) override {
        record("SUB", a, b, r, wider(a, b));
    }
    void gen_compare_borrow(CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t, std::int32_t) override {
        record("BORROW", a, b, r, 8);
    }
    void gen_compare_no_borrow(CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t, std::int32_t) override {
        record("NOBORROW", a, b, r, 8);
    }
    void gen_multiply(CExprOp* a, CExprOp* b, CExprOp* r, const CCompileOptions&, std::uint16_t,
                      std::int32_t) override {
        record("MUL", a, b, r, 16);
    }
    void gen_divide(CExprOp* a, CExprOp* b, CExprOp* r, const CCompileOptions&, std::uint16_t, std::int32_t,
                    std::int32_t remainder) override {
        record(remainder ? "MOD" : "DIV", a, b, r, a->width);
    }
    void gen_shift_left(CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t, std::int32_t) override {
        record("SHL", a, b, r, a->width);
    }
    void gen_shift_right(CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t, std::int32_t) override {
        record("SHR", a, b, r, a->width);
    }
    void gen_shift_left_assign(CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t, std::int32_t) override {
        record("SHL=", a, b, r, a->width);
    }
    void gen_shift_right_assign(CExprOp* a, CExprOp* b, CExprOp* r, std::uint16_t, std::int32_t) override {
        record("SHR=", a, b, r, a->width);
    }
    CLineArrayPtr emit_bool_from_var(const char* name, std::uint16_t width) override {
        return make_line_array({std::string("BOOLVAR(") + name + "," + std::to_string(width) + ")"});
    }
    CLineArrayPtr emit_bool_from_w(std::uint16_t width) override {
        return make_line_array({"BOOLW(" + std::to_string(width) + ")"});
    }
};

// Compiles programs and reads back the code of one statement.
class StatementFixture : public CompilerFixture {
protected:
    // The declarations, then `void s(void) { <statements> }`: the lines of s
    // between its label and its return.
    std::vector<std::string> statement_lines(const std::string& declarations, const std::string& statements,
                                             CTarget* target = nullptr) {
        make_compiler(target);
        m_counters = CUnitCounters{};
        std::remove("test.err");
        compile(declarations + "\nvoid s(void)\n{\n" + statements + "\n}\n");
        std::vector<std::string> lines = body("s");
        if (!lines.empty() && lines.front() == "_s\r\n") lines.erase(lines.begin());
        if (!lines.empty() && lines.back() == "\treturn\r\n") lines.pop_back();
        return lines;
    }

    // Lines given without their line ends.
    static std::vector<std::string> with_ends(std::initializer_list<const char*> lines) {
        std::vector<std::string> out;
        for (const char* l : lines) out.push_back(std::string(l) + "\r\n");
        return out;
    }
};

}  // namespace zek_test

// What every target's expression generators share: line formatting, reading
// the operand records, writing lines into the operator record, the
// temporaries' control lines and the common messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "compiler/codegen/target/expr_op.h"

namespace gen_lines {

inline constexpr const char* TOO_COMPLICATED = "One of the 16-bit expressions is too complicated";
inline constexpr const char* LEFT_NOT_VARIABLE = "The left operand in the '%s' expression must be a variable";

// printf into a string of whatever length the line needs.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A 16-bit operand: its width is above 8.
inline bool wide(const CExprOp* op) { return op->width > 8; }

// The constant of an OP_CONST record as an unsigned 16-bit number, and its bytes.
inline std::uint16_t const_value(const CExprOp* op) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(op->value) & 0xFFFFu);
}
inline unsigned lo(const CExprOp* op) { return const_value(op) & 0xFFu; }
inline unsigned hi(const CExprOp* op) { return const_value(op) >> 8; }

// The assembly name of a variable operand (item 0 of its lines); "" for none.
const char* var_name(CExprOp* op);

// The control line that moves the temporaries' counter by delta, with or
// without a line end of its own.
std::string ctl(int delta, bool line_end);

// The report of an error at the source line, its text put in the message ring.
void error(std::int32_t line, const char* text);

// Writes lines, one per item, into an operator record's lines from a
// position on. When the record cannot hold another line the expression is
// reported once as too long and the rest is dropped.
class CGenLines {
public:
    CGenLines(CExprOp* result, std::uint16_t position, std::int32_t line)
        : m_result(result), m_position(position), m_line(line) {}

    void add(std::string_view line);
    void add(const std::string& line) { add(std::string_view(line)); }
    void add(const char* line) { add(std::string_view(line)); }
    // The line format makes, written straight into the record.
    void add_format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The line of the parts, one after the other.
    void add_parts(std::string_view first, std::string_view second, std::string_view third = {});
    // Moves the lines of a computed operand, up to its first empty item; the
    // operand is left without lines.
    void code(CExprOp* operand);

    std::uint16_t position() const { return m_position; }
    void set_position(std::uint16_t position) { m_position = position; }

private:
    // The record cannot hold another line: reported once.
    void full();

    CExprOp* m_result;
    std::uint16_t m_position;
    std::int32_t m_line;
    bool m_full = false;
};

// Ends the list of lines at the position: an item left there from before
// would otherwise read as one more line.
void end_lines(CExprOp* result, std::uint16_t position);

// The end of a generator that consumed its operands: they become OP_NONE
// and the operator record code of the result width.
void consume(CExprOp* a, CExprOp* b, CExprOp* result, std::uint16_t width);

// The frame of every target's generator of two operands: the operands'
// pending increments, the lines write(out, a, b) makes, their decrements, and
// the operands consumed into the result of the width write returns. write
// may swap a and b, which orders the decrements; a write that refuses the
// operation returns no width, and the operands stay as they are, the
// increments alone in the result. Lines is the target's line writer.
template <class Lines, class Target, class Write>
void two_operand_lines(Target& target, CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t line,
                       const Write& write) {
    std::uint16_t at = target.append_increment(left, result, 0);
    at = target.append_increment(right, result, at);
    Lines out(result, at, line);
    CExprOp* a = left;
    CExprOp* b = right;
    const std::optional<std::uint16_t> width = write(out, a, b);
    if (!width) return;
    at = target.append_decrement(a, result, out.position());
    at = target.append_decrement(b, result, at);
    end_lines(result, at);
    consume(a, b, result, *width);
}

// The forms of a 16-bit sum: both operands are computed 16-bit values, one
// of them is, or neither.
enum class SumForm { TWO_CODES, ONE_CODE, NO_WIDE_CODE };

// Every target's addition: the lines write(out, a, b, form) makes (with the
// computed 16-bit operand as a in the ONE_CODE form) in the frame of two
// operands; a sum is 16 bits wide.
template <class Lines, class Target, class Write>
void gen_sum(Target& target, CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t line, const Write& write) {
    two_operand_lines<Lines>(target, left, right, result, line, [&](Lines& out, CExprOp*& a, CExprOp*& b) {
        const bool code16_a = a->opcode == OP_CODE && wide(a);
        const bool code16_b = b->opcode == OP_CODE && wide(b);
        if (code16_b && !code16_a) std::swap(a, b);
        const SumForm form = code16_a && code16_b   ? SumForm::TWO_CODES
                             : code16_a || code16_b ? SumForm::ONE_CODE
                                                    : SumForm::NO_WIDE_CODE;
        write(out, a, b, form);
        return std::optional<std::uint16_t>{16};
    });
}

}  // namespace gen_lines

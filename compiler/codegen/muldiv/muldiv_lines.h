// Where the multiply and divide generators put their lines, and the small
// vocabulary they write them with.
//
// Both generators write two kinds of line sequence: the expression's own lines,
// which go into the operator's record (CExprOp::lines) at a running index that
// the target's append_increment, append_decrement and gen_move share, and the
// body of a helper routine, which goes into the routine's line list with
// "\r\n" after every line. CMulDivLines writes either through a CLineOut, and
// takes every instruction from the target it is given (its emitters, its
// control flow and its layout), so the same code serves every target.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/codegen/target/line_array.h"

class CAsmLineList;
class CExprOp;
class CStrArray;
class CTargetControlFlow;
class CTargetEmitters;
class CTargetLayout;

// One place lines go to, in order.
class CLineOut {
public:
    virtual ~CLineOut() = default;
    // Appends one line (without line end; never empty).
    virtual void put(std::string_view line) = 0;
    // Appends the first n lines of the array, which the caller gives up:
    // they may be moved out of it rather than copied.
    virtual void take(CStrArray& lines, std::int32_t n);
};

// The lines of an operator's record, from its running index on. The index is
// shared with the target operations that write into the same record, which
// take it as an argument (and gen_move by address).
class CResultLineOut : public CLineOut {
public:
    explicit CResultLineOut(CExprOp* result) : m_result(result) {}

    void put(std::string_view line) override;
    void take(CStrArray& lines, std::int32_t n) override;

    std::uint16_t& index() { return m_index; }
    // Marks the end of the lines with an empty one at the index (the index
    // stays where it is), so that a reader stops there whatever the record
    // held before.
    void finish();
    // Whether a line did not fit: the record's array cannot grow further.
    bool overflowed() const { return m_overflowed; }

private:
    CExprOp* m_result;
    std::uint16_t m_index = 0;
    bool m_overflowed = false;
};

// The lines of a helper routine's body: each line is copied with "\r\n" added.
class CListLineOut : public CLineOut {
public:
    explicit CListLineOut(CAsmLineList& list) : m_list(list) {}
    void put(std::string_view line) override;

private:
    CAsmLineList& m_list;
};

// The generators' lines, each one taken from the target: the data lines from
// its emitters, the jumps, skips and returns from its control flow, the bank
// lines from its layout.
class CMulDivLines {
public:
    CMulDivLines(CTargetEmitters& emitters, CTargetControlFlow& control_flow, CTargetLayout& layout, CLineOut& out)
        : m_emitters(emitters), m_control_flow(control_flow), m_layout(layout), m_out(out) {}

    CTargetEmitters& emitters() { return m_emitters; }
    CTargetControlFlow& control_flow() { return m_control_flow; }
    CTargetLayout& layout() { return m_layout; }

    // A line as it stands (a label, a call line); nothing for an empty text.
    void text(std::string_view line);
    // Every line of a target operation's array, in order; nothing for null.
    void lines(CLineArrayPtr array);
    // The control line that moves the count of live temporaries by delta.
    void control(int delta);
    // A label line: the label alone.
    void label(const std::string& label) { text(label); }
    // The lines of a computed operand: its lines in order up to the first
    // empty one.
    void computed(CExprOp& operand);

    // The bank line that the target gives for the cell; nothing when it gives
    // none (the PIC targets never do).
    void bank(const char* cell);

    void load_const(std::uint16_t value);
    void load_w(const char* name, std::uint16_t offset = 0);
    void store_w(const char* name, std::uint16_t offset = 0);
    void clear(const char* name);
    void rotate_right(const char* name);
    void rotate_left(const char* name);
    void rotate_left_to_w(const char* name);
    void add_w_to(const char* name);
    void sub_w_from(const char* name);
    void add_if_carry(const char* name);
    void inc_if_carry(const char* name);
    void dec_skip_zero(const char* name);
    void carry_from_bit_set(const char* name, std::uint16_t bit);
    void sub_with_borrow(const char* source, const char* control_suffix, const char* destination);
    void add_with_carry(const char* source, const char* control_suffix, const char* destination);
    void clear_carry();
    void skip_if_carry_clear();
    void skip_if_carry_set();
    void goto_label(const std::string& label);
    // The return of an ordinary routine.
    void return_line();

private:
    CTargetEmitters& m_emitters;
    CTargetControlFlow& m_control_flow;
    CTargetLayout& m_layout;
    CLineOut& m_out;
};

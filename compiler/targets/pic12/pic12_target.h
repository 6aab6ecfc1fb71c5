// The code-generator targets of the PICmicro chips with the 12-bit core: the
// PIC16C5X family (CPIC5XTarget) and the PIC12C5XX family (CPIC12C5XXTarget).
//
// The 12-bit core lacks literal add and subtract, `return` and `retfie`,
// interrupts, PCLATH and a reset vector at address 0. These targets replace
// exactly the 14-bit operations that would use any of them; everything else
// is the 14-bit target's. Where a literal has to be added or subtracted, W
// is parked in a temporary, the literal loaded with movlw, and the temporary
// added or subtracted.
#pragma once

#include "compiler/targets/pic14/pic_target.h"

class CPIC5XTarget : public CPICTarget {
public:
    CPIC5XTarget();

    // The file around the code and the final pass (CTargetOutput).
    // The shared PIC final pass with the 12-bit page fixer, then the reset
    // word at the top of program memory: "\tORG 0x<top>" and "\tnop" before
    // "\tEND", from where the chip runs on to address 0.
    void post_proceed(CAsmFileLines& file, const CCompileOptions& options) override;
    // The chips have no interrupts: reported, no lines.
    void write_interrupt_vector(CAsmFileLines& file, const CAsmLineList* interrupt_code) override;
    void write_default_interrupt(CAsmFileLines& file) override;
    // The beta comment, "\tORG 0", "\tclrf FSR" on the 2K chips, the jump to start.
    void write_reset_vector(CAsmFileLines& file) override;
    void write_end(CAsmFileLines& file) override;

    // The expression generators (CTargetOperations).
    void gen_equality(CExprOp* left, CExprOp* right, CExprOp* result, std::int32_t op, std::int16_t opt_level,
                      std::uint16_t width, std::int32_t line) override;
    void gen_add(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width, std::int32_t line) override;
    void gen_subtract(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width, std::int32_t line) override;
    void gen_compare_borrow(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width,
                            std::int32_t line) override;
    void gen_compare_no_borrow(CExprOp* left, CExprOp* right, CExprOp* result, std::uint16_t width,
                               std::int32_t line) override;

    // Jumps, tests, calls and returns (CTargetControlFlow).
    // Branch sequences; every line ends in "\r\n".
    CLineArrayPtr emit_goto_if_zero(const char* label, std::int32_t is16) override;
    CLineArrayPtr emit_goto_if_not_const(const char* label, std::int32_t is16, std::uint16_t value) override;
    CLineArrayPtr emit_test_zero() override;
    CLineArrayPtr emit_goto_compare16(const char* name, const char* label, std::int32_t is16) override;
    // "\tretlw 0"; inside interrupt code "Internal error #pic15X_3".
    void line_return_string(CStr& out, std::int32_t interrupt) override;
    void line_return(std::string& buffer, std::int32_t interrupt) override;
    // No page lines in front of a constant-table read.
    CLineArrayPtr emit_const_table_read(const char* table) override;
    // An entry of "const_param__code": the index load, the PA0 and PA1 lines
    // that "page 0" becomes, the jump.
    std::uint16_t const_dispatch_entry_size() override;

    // The lines that move and compute data (CTargetEmitters).
    // No context to save: no lines.
    CLineArrayPtr emit_save_context() override;
    CLineArrayPtr emit_restore_context() override;
    // W plus a literal through a temporary: three lines. Those of
    // emit_add_const and emit_add_const2 carry no line end, those of
    // emit_add_const_text do, as the callers of the 14-bit forms expect.
    CLineArrayPtr emit_add_const(std::int32_t value) override;
    CLineArrayPtr emit_add_const_text(const char* text) override;
    // Adds 256 minus the value's low byte (256 for a low byte of 0).
    CLineArrayPtr emit_add_const2(std::int32_t value) override;

protected:
    // The words of program memory that the page fixer covers.
    virtual std::uint16_t program_words() const;
    // The top-of-memory reset word; nothing on a chip that keeps its
    // calibration value there.
    virtual void write_top_reset_word(CAsmFileLines& file);
};

class CPIC12C5XXTarget : public CPIC5XTarget {
public:
    CPIC12C5XXTarget();

    // The file around the code and the final pass (CTargetOutput).
    void write_default_interrupt(CAsmFileLines& file) override;
    // The beta comment, "\tORG 0", the store of the calibration value in W
    // into OSCCAL, the jump to start.
    void write_reset_vector(CAsmFileLines& file) override;
    void write_end(CAsmFileLines& file) override;
    // Its page bits are PA0 alone: three words an entry.
    std::uint16_t const_dispatch_entry_size() override;

protected:
    std::uint16_t program_words() const override;
    void write_top_reset_word(CAsmFileLines& file) override;
};

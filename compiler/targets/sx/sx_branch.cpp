// CSXTarget: the bank questions of the back end, the compare-and-branch
// sequences of conditions, the dedicated loop tests, the carry chains of
// multi-byte arithmetic and the truth values.
//
// A loop test branches to the label it is given, the loop's exit, exactly
// when the condition is false, and falls through when it is true. The loop
// tests always write the variable's bank line, also for a register.
#include <string>
#include <utility>

#include "compiler/codegen/target/branch_lines.h"
#include "compiler/codegen/target/target.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/codegen/target/compile_services.h"
#include "compiler/targets/sx/sx_gen.h"
#include "compiler/targets/sx/sx_target.h"

using sx_gen::format;
using sx_gen::text;

namespace {

// Registers per bank window, its general (unbanked) half, and the banks that
// the bank instruction reaches.
const int BANK_WINDOW = 32;
const int GENERAL_RAM = 16;
const int BANKS = 8;

// The SX's lines add its bank selection.
class CBranchLines : public CBranchLinesOf<CBranchLines> {
public:
    static constexpr const char* JUMP = "\tjmp ";
    CBranchLines& bank(const std::string& name) { return add("\tbank " + name); }
};

bool is_wide(const CVariable* v) { return current_compile().variable_bit_width(v) > 8; }
std::string name_of(const CVariable* v) { return text(current_compile().variable_table_name(v)); }

std::string load_const(unsigned value) { return format("\tmov w, #%u", value); }
std::string load_xor(unsigned value) { return format("\txor w, #%u", value); }

// The bank line of a name that is not a register, without a line end.
void add_bank(CLineArray& lines, const char* name) {
    if (!sx_gen::is_predefined_register(name)) lines.add(format("\tbank %s", text(name)));
}

// Jumps to the label unless A and B hold the same bytes: the high bytes
// first when either is 16 bits wide (a is the 8-bit one of a mixed pair),
// then the low bytes. Falls through when they are equal.
void jump_if_differ(CBranchLines& out, const CVariable* a, const CVariable* b, const std::string& label) {
    const std::string x = name_of(a);
    const std::string y = name_of(b);
    if (is_wide(a) && is_wide(b)) {
        out.bank(x).add("\tmov w, " + x + "+1").bank(y).add("\tmov w, " + y + "+1-w");
        out.add("\tsb 3.2").jump(label);
    } else if (is_wide(b)) {
        out.bank(y).add("\ttest " + y + "+1").add("\tsb 3.2").jump(label);
    }
}

// The two carry chains: the step that carries the borrow or carry of the
// lower byte into the destination with the operation.
CLineArrayPtr carry_chain(const char* skip, const char* source, const char* control_suffix, const char* operation,
                          const char* destination) {
    const std::string p = target_new_label();
    const std::string q = target_new_label();
    auto lines = std::make_unique<CLineArray>();
    add_bank(*lines, source);
    lines->add(skip);
    lines->add(format("\tmovsz w, ++%s", text(source)));
    lines->add("\tjmp " + q);
    lines->add("\tjmp " + p);
    lines->add(q);
    if (control_suffix) lines->add(std::string(TMP_CONTROL) + control_suffix);
    add_bank(*lines, destination);
    lines->add(format("\t%s %s, w", operation, text(destination)));
    lines->add(p);
    return lines;
}

}  // namespace

// ---------------------------------------------------------------- banks

std::int32_t CSXTarget::is_banked_address(std::uint16_t address) {
    return static_cast<std::int16_t>(address) >= GENERAL_RAM ? 1 : 0;
}

std::int16_t CSXTarget::bank_select_line(std::uint16_t address, std::string& buffer) {
    static const char* const LINES[BANKS] = {"\tbank 010h", "\tbank 030h", "\tbank 050h", "\tbank 070h",
                                             "\tbank 090h", "\tbank 0B0h", "\tbank 0D0h", "\tbank 0F0h"};
    const int a = static_cast<std::int16_t>(address);
    const int within = a % BANK_WINDOW;
    const int bank = a / BANK_WINDOW;
    if (within < GENERAL_RAM || bank >= BANKS) return -1;
    buffer = LINES[bank];
    return static_cast<std::int16_t>(bank);
}

std::int16_t CSXTarget::fsr_bank_bits_line(std::uint16_t address, std::string& buffer) {
    const int bank = static_cast<std::int16_t>(address) / BANK_WINDOW;
    // The SX48/52 take their FSR bank bits from the bank line that follows
    // the store to FSR (line_indirect_bank_for_var): bits 7-5 of W would
    // name another bank there.
    if (bank < 1 || has_sixteen_register_banks()) return -1;
    buffer = format("\tor w, #%d", bank * BANK_WINDOW);
    return static_cast<std::int16_t>(bank);
}

// ---------------------------------------------------------------- bit branches

CLineArrayPtr CSXTarget::emit_goto_if_bit_set(const char* name, std::uint16_t bit, const char* label) {
    auto lines = std::make_unique<CLineArray>();
    add_bank(*lines, name);
    lines->add(format("\tsnb %s.%d", text(name), static_cast<int>(static_cast<std::int16_t>(bit))));
    lines->add(format("\tjmp %s", text(label)));
    return lines;
}

CLineArrayPtr CSXTarget::emit_goto_if_bit_clear(const char* name, std::uint16_t bit, const char* label) {
    auto lines = std::make_unique<CLineArray>();
    add_bank(*lines, name);
    lines->add(format("\tsb %s.%d", text(name), static_cast<int>(static_cast<std::int16_t>(bit))));
    lines->add(format("\tjmp %s", text(label)));
    return lines;
}

CLineArrayPtr CSXTarget::emit_goto_if_bit_n_clear(CVariable* variable, std::uint16_t mask, const char* label) {
    if (!variable || is_wide(variable)) return nullptr;
    int bit = -1;
    for (int b = 0; b < 8; ++b)
        if (mask == (1u << b)) bit = b;
    if (bit < 0) return nullptr;
    const std::string v = name_of(variable);
    auto lines = std::make_unique<CLineArray>();
    add_bank(*lines, v.c_str());
    lines->add(format("\tsb %s.%d\r\n", v.c_str(), bit));
    lines->add(format("\tjmp %s\r\n", text(label)));
    return lines;
}

// ---------------------------------------------------------------- branches on W

CLineArrayPtr CSXTarget::emit_goto_if_zero(const char* label, std::int32_t is16) {
    CBranchLines out;
    if (!is16) {
        out.add("\tand w, #255").add("\tsnb 3.2").jump(text(label));
        return out.take();
    }
    const std::string nonzero = target_new_label();
    out.add("\tand w, #255").add("\tsb 3.2").jump(nonzero);
    out.add("\tmov w, _code_tmp_T---- - w").add("\tsnb 3.2").jump(text(label));
    out.add(nonzero);
    return out.take();
}

CLineArrayPtr CSXTarget::emit_goto_if_not_const(const char* label, std::int32_t is16, std::uint16_t value) {
    CBranchLines out;
    if (!is16) {
        // W can never hold such a value: it always differs.
        if (value >= 256) return out.jump(text(label)).take();
        out.add(load_xor(value)).add("\tsb 3.2").jump(text(label));
        return out.take();
    }
    out.add(load_xor(value & 0xFFu)).add("\tsb 3.2").jump(text(label));
    out.add("\tmov w, _code_tmp_T----").add(load_xor(static_cast<unsigned>(value) >> 8));
    out.add("\tsb 3.2").jump(text(label));
    return out.take();
}

CLineArrayPtr CSXTarget::emit_test_zero() {
    CBranchLines out;
    out.add("\tand w, #255").add("\tsb 3.2");
    return out.take();
}

CLineArrayPtr CSXTarget::emit_goto_compare16(const char* name, const char* label, std::int32_t is16) {
    const std::string below = target_new_label();
    auto lines = std::make_unique<CLineArray>();
    add_bank(*lines, name);
    CBranchLines out;
    if (!is16) {
        out.add("\tmov _code_tmp_T++++, w").add(format("\tmov w, %s", text(name)));
        out.add("\tsub _code_tmp_T----, w").add("\tsnb 3.2").jump(below);
        out.add("\tsnb 3.0").jump(text(label)).add(below);
    } else {
        out.add(std::string(TMP_CONTROL) + "+1").add("\tmov _code_tmp_T++++, w");
        out.add(format("\tmov w, %s+1", text(name))).add(std::string(TMP_CONTROL) + "-2");
        out.add("\tmov w, _code_tmp_T++++-w").add("\tsb 3.0").jump(below).add("\tsb 3.2").jump(text(label));
        out.add(format("\tmov w, %s", text(name))).add("\tmov w, _code_tmp_T++++-w");
        out.add(std::string(TMP_CONTROL) + "-2").add("\tsnb 3.0").jump(text(label)).add(below);
    }
    CLineArrayPtr tail = out.take();
    for (std::string& line : tail->lines()) lines->add(std::move(line));
    return lines;
}

// ---------------------------------------------------------------- loop tests

CLineArrayPtr CSXTarget::emit_loop_compare_var(CVariable* a, CVariable* b, const char* label) {
    if (!a || !b) return nullptr;
    if (is_wide(a) && !is_wide(b)) std::swap(a, b);
    CBranchLines out;
    jump_if_differ(out, a, b, text(label));
    const std::string x = name_of(a);
    const std::string y = name_of(b);
    out.bank(x).add("\tmov w, " + x).bank(y).add("\tmov w, " + y + "-w").add("\tsb 3.2").jump(text(label));
    return out.take();
}

CLineArrayPtr CSXTarget::emit_loop_compare_const(CVariable* variable, std::uint16_t value, const char* label) {
    if (!variable) return nullptr;
    CBranchLines out;
    const std::string v = name_of(variable);
    if (!is_wide(variable) && value >= 256) {
        // An 8-bit variable never equals such a constant: the condition is
        // always false.
        return out.jump(text(label)).take();
    }
    out.bank(v);
    if (value == 0) {
        if (is_wide(variable)) out.add("\ttest " + v + "+1").add("\tsb 3.2").jump(text(label));
        out.add("\ttest " + v).add("\tsb 3.2").jump(text(label));
        return out.take();
    }
    if (is_wide(variable)) {
        out.add(load_const(static_cast<unsigned>(value) >> 8)).add("\tmov w, " + v + "+1-w");
        out.add("\tsb 3.2").jump(text(label));
    }
    out.add(load_const(value & 0xFFu)).add("\tmov w, " + v + "-w").add("\tsb 3.2").jump(text(label));
    return out.take();
}

CLineArrayPtr CSXTarget::emit_loop_compare_var2(CVariable* a, CVariable* b, const char* label) {
    if (!a || !b) return nullptr;
    if (is_wide(a) && !is_wide(b)) std::swap(a, b);
    CBranchLines out;
    // Differing high bytes: a != b holds, stay in the loop.
    const bool wide_pair = is_wide(b);
    const std::string differ = wide_pair ? target_new_label() : std::string();
    if (wide_pair) jump_if_differ(out, a, b, differ);
    const std::string x = name_of(a);
    const std::string y = name_of(b);
    out.bank(x).add("\tmov w, " + x).bank(y).add("\tmov w, " + y + "-w").add("\tsnb 3.2").jump(text(label));
    if (wide_pair) out.add(differ);
    return out.take();
}

CLineArrayPtr CSXTarget::emit_loop_test_zero(CVariable* variable, std::uint16_t value, const char* label) {
    if (!variable) return nullptr;
    CBranchLines out;
    const std::string v = name_of(variable);
    if (!is_wide(variable)) {
        // An 8-bit variable never equals such a constant: the condition
        // always holds, there is nothing to test.
        if (value >= 256) return out.take();
        if (value == 0) {
            out.bank(v).add("\ttest " + v).add("\tsnb 3.2").jump(text(label));
            return out.take();
        }
    }
    const std::string differ = target_new_label();
    out.bank(v);
    if (is_wide(variable)) {
        out.add(load_const(static_cast<unsigned>(value) >> 8)).add("\tmov w, " + v + "+1-w");
        out.add("\tsb 3.2").jump(differ);
    }
    out.add(load_const(value & 0xFFu)).add("\tmov w, " + v + "-w").add("\tsnb 3.2").jump(text(label));
    out.add(differ);
    return out.take();
}

// ---------------------------------------------------------------- carry chains

CLineArrayPtr CSXTarget::emit_sub_with_borrow(const char* source, const char* control_suffix, const char* destination) {
    return carry_chain("\tsb 3.0", source, control_suffix, "sub", destination);
}

CLineArrayPtr CSXTarget::emit_add_with_carry(const char* source, const char* control_suffix, const char* destination) {
    return carry_chain("\tsnb 3.0", source, control_suffix, "add", destination);
}

// ---------------------------------------------------------------- truth values

CLineArrayPtr CSXTarget::emit_bool_from_w(std::uint16_t) {
    return make_line_array({"\tand w, #255", "\tmov w, #1", "\tsb 3.2", "\tmov w, #0"});
}

CLineArrayPtr CSXTarget::emit_bool_from_var(const char* name, std::uint16_t width) {
    auto lines = std::make_unique<CLineArray>();
    add_bank(*lines, name);
    lines->add(format("\ttest %s", text(name)));
    const std::string done = target_new_label();
    if (width != 16) {
        for (const char* line : {"\tmov w, #1", "\tsb 3.2", "\tmov w, #0"}) lines->add(line);
        return lines;
    }
    for (const std::string& line :
         {std::string("\tmov w, #0"), std::string("\tsb 3.2"), "\tjmp " + done, format("\ttest %s+1", text(name)),
          std::string("\tmov w, #1"), std::string("\tsb 3.2"), std::string("\tmov w, #0"), done,
          std::string("\tclr _code_tmp_T++++"), std::string(TMP_CONTROL) + "-1"})
        lines->add(line);
    return lines;
}

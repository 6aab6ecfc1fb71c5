// CPICTarget: the compare-and-branch sequences of conditions and switch
// cases, and the dedicated loop tests. Every line ends in "\r\n".
//
// A loop test branches to the label it is given, the loop's exit, exactly
// when the condition is false, and falls through when it is true. The tests
// compare by subtraction into W or by a load of a variable onto itself; the
// variables are never changed and no temporary is used.
#include <string>
#include <utility>

#include "compiler/targets/pic14/pic_lines.h"
#include "compiler/targets/pic14/pic_target.h"
#include "compiler/codegen/target/branch_lines.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/codegen/target/compile_services.h"

using pic_lines::format;
using pic_lines::text;

namespace {

class CBranchLines : public CBranchLinesOf<CBranchLines> {
public:
    static constexpr const char* JUMP = "\tgoto ";
};

bool is_wide(const CVariable* v) { return current_compile().variable_bit_width(v) > 8; }
std::string name_of(const CVariable* v) { return text(current_compile().variable_table_name(v)); }

std::string load_const(unsigned value) { return format("\tmovlw D'%u'", value); }

// The high bytes of a == b for the loop tests: differing high bytes jump to
// the label. x is the 8-bit one of a mixed pair.
void compare_high_bytes(CBranchLines& out, const CVariable* x, const CVariable* y, const std::string& label) {
    if (!is_wide(y)) return;
    if (is_wide(x)) {
        out.add("\tmovf " + name_of(x) + "+1, W");
        out.add("\tsubwf " + name_of(y) + "+1, W");
    } else {
        out.add("\tmovf " + name_of(y) + "+1, F");
    }
    out.add("\tbtfss STATUS, Z");
    out.jump(label);
}

// Orders a pair so that the 8-bit variable of a mixed pair comes first.
void order_pair(CVariable*& x, CVariable*& y) {
    if (is_wide(x) && !is_wide(y)) std::swap(x, y);
}

}  // namespace

CLineArrayPtr CPICTarget::emit_goto_if_zero(const char* label, std::int32_t is16) {
    CBranchLines out;
    out.add("\tsublw 0");
    if (!is16) {
        out.add("\tbtfsc STATUS, Z");
        out.jump(text(label));
        return out.take();
    }
    // Low byte not zero: leave through the new label. Otherwise W is 0 and
    // the subtraction from the high byte's temporary tests it.
    const std::string skip = target_new_label();
    out.add("\tbtfss STATUS, Z");
    out.jump(skip);
    out.add(std::string("\tsubwf ") + TMP_RELEASE + ", W");
    out.add("\tbtfsc STATUS, Z");
    out.jump(text(label));
    out.add(skip);
    return out.take();
}

CLineArrayPtr CPICTarget::emit_goto_if_not_const(const char* label, std::int32_t is16, std::uint16_t value) {
    CBranchLines out;
    const unsigned lo = value & 0xFFu, hi = static_cast<unsigned>(value) >> 8;
    if (is16) {
        out.add(format("\tsublw D'%u'", lo));
        out.add("\tbtfss STATUS, Z");
        out.jump(text(label));
        out.add(load_const(hi));
        out.add(std::string("\tsubwf ") + TMP_RELEASE + ", W");
        out.add("\tbtfss STATUS, Z");
        out.jump(text(label));
    } else if (value < 256) {
        out.add(format("\tsublw D'%u'", lo));
        out.add("\tbtfss STATUS, Z");
        out.jump(text(label));
    } else {
        // An 8-bit value never equals it.
        out.jump(text(label));
    }
    return out.take();
}

CLineArrayPtr CPICTarget::emit_test_zero() {
    CBranchLines out;
    out.add("\tsublw 0");
    out.add("\tbtfss STATUS, Z");
    return out.take();
}

CLineArrayPtr CPICTarget::emit_goto_compare16(const char* name, const char* label, std::int32_t is16) {
    CBranchLines out;
    const std::string v = text(name);
    if (!is16) {
        // v - W borrows exactly when W is greater than v.
        out.add("\tsubwf " + v + ", W");
        out.add("\tbtfss STATUS, C");
        out.jump(text(label));
        return out.take();
    }
    // The value's low byte in W, its high byte in the first free temporary:
    // jumps when the value is not below v.
    const std::string smaller = target_new_label();
    out.add(tmp_control_line(1));
    out.add(std::string("\tmovwf ") + TMP_NEW);
    out.add("\tmovf " + v + "+1, W");
    out.add(tmp_control_line(-2));
    out.add(std::string("\tsubwf ") + TMP_NEW + ", W");
    out.add("\tbtfss STATUS, C");
    out.jump(smaller);
    out.add("\tbtfss STATUS, Z");
    out.jump(text(label));
    out.add("\tmovf " + v + ", W");
    out.add(std::string("\tsubwf ") + TMP_NEW + ", W");
    out.add(tmp_control_line(-2));
    out.add("\tbtfsc STATUS, C");
    out.jump(text(label));
    out.add(smaller);
    return out.take();
}

CLineArrayPtr CPICTarget::emit_goto_if_bit_n_clear(CVariable* variable, std::uint16_t mask, const char* label) {
    if (!variable || current_compile().variable_bit_width(variable) != 8) return nullptr;
    int bit = -1;
    for (int n = 0; n < 8; ++n)
        if (mask == (1u << n)) bit = n;
    if (bit < 0) return nullptr;
    CBranchLines out;
    out.add(format("\tbtfss %s, %d", name_of(variable).c_str(), bit));
    out.jump(text(label));
    return out.take();
}

CLineArrayPtr CPICTarget::emit_loop_compare_var(CVariable* a, CVariable* b, const char* label) {
    if (!a || !b) return nullptr;
    CVariable* x = a;
    CVariable* y = b;
    order_pair(x, y);
    CBranchLines out;
    compare_high_bytes(out, x, y, text(label));
    out.add("\tmovf " + name_of(x) + ", W");
    out.add("\tsubwf " + name_of(y) + ", W");
    out.add("\tbtfss STATUS, Z");
    out.jump(text(label));
    return out.take();
}

CLineArrayPtr CPICTarget::emit_loop_compare_const(CVariable* variable, std::uint16_t value, const char* label) {
    if (!variable) return nullptr;
    CBranchLines out;
    const std::string v = name_of(variable);
    if (!is_wide(variable) && value >= 256) {
        // An 8-bit variable never equals such a constant: the condition is
        // always false.
        out.jump(text(label));
        return out.take();
    }
    if (value == 0) {
        if (is_wide(variable)) {
            out.add("\tmovf " + v + "+1, F");
            out.add("\tbtfss STATUS, Z");
            out.jump(text(label));
        }
        out.add("\tmovf " + v + ", F");
        out.add("\tbtfss STATUS, Z");
        out.jump(text(label));
        return out.take();
    }
    if (is_wide(variable)) {
        out.add(load_const(static_cast<unsigned>(value) >> 8));
        out.add("\tsubwf " + v + "+1, W");
        out.add("\tbtfss STATUS, Z");
        out.jump(text(label));
    }
    out.add(load_const(value & 0xFFu));
    out.add("\tsubwf " + v + ", W");
    out.add("\tbtfss STATUS, Z");
    out.jump(text(label));
    return out.take();
}

CLineArrayPtr CPICTarget::emit_loop_compare_var2(CVariable* a, CVariable* b, const char* label) {
    if (!a || !b) return nullptr;
    CVariable* x = a;
    CVariable* y = b;
    order_pair(x, y);
    const std::string differ = target_new_label();
    CBranchLines out;
    // Differing high bytes: a != b holds, stay in the loop.
    compare_high_bytes(out, x, y, differ);
    out.add("\tmovf " + name_of(x) + ", W");
    out.add("\tsubwf " + name_of(y) + ", W");
    out.add("\tbtfsc STATUS, Z");
    out.jump(text(label));
    out.add(differ);
    return out.take();
}

CLineArrayPtr CPICTarget::emit_loop_test_zero(CVariable* variable, std::uint16_t value, const char* label) {
    if (!variable) return nullptr;
    CBranchLines out;
    const std::string v = name_of(variable);
    if (!is_wide(variable)) {
        if (value >= 256) {
            // An 8-bit variable never equals such a constant: the condition
            // always holds, there is nothing to test.
            return out.take();
        }
        if (value == 0) {
            out.add("\tmovf " + v + ", F");
            out.add("\tbtfsc STATUS, Z");
            out.jump(text(label));
            return out.take();
        }
    }
    const std::string differ = target_new_label();
    if (is_wide(variable)) {
        out.add(load_const(static_cast<unsigned>(value) >> 8));
        out.add("\tsubwf " + v + "+1, W");
        out.add("\tbtfss STATUS, Z");
        out.jump(differ);
    }
    out.add(load_const(value & 0xFFu));
    out.add("\tsubwf " + v + ", W");
    out.add("\tbtfsc STATUS, Z");
    out.jump(text(label));
    out.add(differ);
    return out.take();
}

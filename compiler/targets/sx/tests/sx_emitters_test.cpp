// The SX target's instruction lines, its bank answers, its compare-and-branch
// sequences, loop tests, carry chains and truth values, line for line.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compiler/codegen/tests/target_test_support.h"
#include "compiler/devices/catalogue.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/targets/pic14/tests/pic14_gen_test_support.h"
#include "compiler/targets/sx/sx_target.h"
#include "compiler/targets/sx/tests/sx_line_runner.h"

namespace {

using gen_test::ctl;
using gen_test::LabelsFrom;
using gen_test::Lines;
using target_test::buffer_line;
using target_test::lines_of;
using target_test::string_line;

// The left list is taken by value and extended, so both operands stay unchanged. It joins the
// pieces of an expected sequence whose line endings differ, such as a bare bank line followed by
// lines that end in CR LF.
Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Some emitters end their lines with CR LF and others leave them bare, and the comparison is
// exact, so the ending belongs to the expected value. A sequence that changes from one style to
// the other makes the case fail.
Lines crlf(const Lines& lines) {
    Lines out;
    for (const std::string& line : lines) out.push_back(line + "\r\n");
    return out;
}

// One emitter call and the exact lines it must give. The call returns plain lines whatever form
// the emitter uses (a buffer, a string or a line array), so that one loop can check them all.
struct LineCase {
    const char* what;
    std::function<Lines(CSXTarget&)> call;
    Lines expected;
};

void check(const std::vector<LineCase>& cases) {
    // Each case gets its own label numbering from 7 and its own target. The first label a sequence
    // asks for is therefore label_0007 wherever the case stands in its table, and cases can be
    // added or moved without changing the others.
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        LabelsFrom labels(7);
        CSXTarget target;
        EXPECT_EQ(c.call(target), c.expected);
    }
}

// To read the expected lines: 3.2 is the zero bit and 3.0 the carry bit of STATUS, "sb" skips the
// next instruction when the bit is set and "snb" when it is clear. Constants are not all treated
// alike: a return and an AND reduce 300 to its low byte, 300 - 256 = 44, while a load writes 300
// as it is. Any nonzero interrupt argument gives "reti", which is why both 1 and 5 are tried.
TEST(SxEmitters, SingleLines) {
    CCompileContext context;
    check({
        {"clear W", [](CSXTarget& t) { return buffer_line([&](std::string& b) { t.line_clear_w(b); }); }, {"\tclr w"}},
        {"jump", [](CSXTarget& t) { return string_line([&](CStr& s) { t.line_goto_string("L", s); }); }, {"\tjmp L"}},
        {"jump into a buffer",
         [](CSXTarget& t) { return buffer_line([&](std::string& b) { t.line_goto("L", b); }); },
         {"\tjmp L"}},
        {"load a constant text",
         [](CSXTarget& t) { return buffer_line([&](std::string& b) { t.line_load_const_text("arr001_", b); }); },
         {"\tmov w, #arr001_"}},
        {"load 300 keeps the whole number",
         [](CSXTarget& t) { return buffer_line([&](std::string& b) { t.line_load_const(300, b); }); },
         {"\tmov w, #300"}},
        {"return 300 returns its low byte",
         [](CSXTarget& t) { return buffer_line([&](std::string& b) { t.line_return_const(300, b); }); },
         {"\tretw 44"}},
        {"and 300 takes its low byte",
         [](CSXTarget& t) { return buffer_line([&](std::string& b) { t.line_and_const(300, b); }); },
         {"\tand w, #44"}},
        {"return", [](CSXTarget& t) { return buffer_line([&](std::string& b) { t.line_return(b, 0); }); }, {"\tretp"}},
        {"return from the interrupt",
         [](CSXTarget& t) { return buffer_line([&](std::string& b) { t.line_return(b, 1); }); },
         {"\treti"}},
        {"return as a string",
         [](CSXTarget& t) { return string_line([&](CStr& s) { t.line_return_string(s, 0); }); },
         {"\tretp"}},
        {"interrupt return as a string",
         [](CSXTarget& t) { return string_line([&](CStr& s) { t.line_return_string(s, 5); }); },
         {"\treti"}},
        {"complement W",
         [](CSXTarget& t) { return buffer_line([&](std::string& b) { t.line_complement_w(b); }); },
         {"\tnot w"}},
        {"skip if zero clear",
         [](CSXTarget& t) { return string_line([&](CStr& s) { t.line_skip_if_zero_clear(s); }); },
         {"\tsb 3.2"}},
        {"skip if zero set",
         [](CSXTarget& t) { return string_line([&](CStr& s) { t.line_skip_if_zero_set(s); }); },
         {"\tsnb 3.2"}},
        {"skip if carry clear",
         [](CSXTarget& t) { return string_line([&](CStr& s) { t.line_skip_if_carry_clear(s); }); },
         {"\tsb 3.0"}},
        {"skip if carry set",
         [](CSXTarget& t) { return string_line([&](CStr& s) { t.line_skip_if_carry_set(s); }); },
         {"\tsnb 3.0"}},
        {"set carry", [](CSXTarget& t) { return string_line([&](CStr& s) { t.line_set_carry(s); }); }, {"\tsetb 3.0"}},
        {"clear carry",
         [](CSXTarget& t) { return string_line([&](CStr& s) { t.line_clear_carry(s); }); },
         {"\tclrb 3.0"}},
        {"bank line also for a register",
         [](CSXTarget& t) { return string_line([&](CStr& s) { t.line_bank_for_var("STATUS", s); }); },
         {"\tbank STATUS"}},
        {"skip on a clear input bit",
         [](CSXTarget& t) { return buffer_line([&](std::string& b) { t.line_skip_if_bit_clear("RA", 3, b); }); },
         {"\tsnb RA.3"}},
    });
}

// Each sequence selects the bank once, before its first access, and then relies on it for the
// second byte too. Offset 0 is written without a "+0", so the operand matches the plain name in
// the bank line.
TEST(SxEmitters, VariableLinesStartWithTheirBankLine) {
    CCompileContext context;
    // The 16-bit forms depend on their order. An increment raises the low byte first and the high
    // byte only when the low one became zero: 0x00FF gives 0x0100. A decrement must test the low
    // byte before lowering it, because the zero bit afterwards would show a result of 0 and not a
    // borrow: with 0x0100 the low byte is 0, so the high byte drops to 0 and the low byte then
    // wraps to 255. The complement into W stores the high byte in a temporary first, since W must
    // end with the low byte.
    check({
        {"store, offset 0",
         [](CSXTarget& t) { return lines_of(t.emit_store_w("_v", 0)); },
         {"\tbank _v", "\tmov _v, w"}},
        {"store, offset 1",
         [](CSXTarget& t) { return lines_of(t.emit_store_w("_v", 1)); },
         {"\tbank _v", "\tmov _v+1, w"}},
        {"load", [](CSXTarget& t) { return lines_of(t.emit_load_w("_v", 2)); }, {"\tbank _v", "\tmov w, _v+2"}},
        {"test", [](CSXTarget& t) { return lines_of(t.emit_test_var("_v", 0)); }, {"\tbank _v", "\ttest _v"}},
        {"clear", [](CSXTarget& t) { return lines_of(t.emit_clear_var("_v", 1)); }, {"\tbank _v", "\tclr _v+1"}},
        {"rotate right", [](CSXTarget& t) { return lines_of(t.emit_rotate_right("_v")); }, {"\tbank _v", "\trr _v"}},
        {"rotate left", [](CSXTarget& t) { return lines_of(t.emit_rotate_left("_v")); }, {"\tbank _v", "\trl _v"}},
        {"rotate left into W",
         [](CSXTarget& t) { return lines_of(t.emit_rotate_left_to_w("_v")); },
         {"\tbank _v", "\tmov w, <<_v"}},
        {"decrement and skip",
         [](CSXTarget& t) { return lines_of(t.emit_dec_skip_zero("_v")); },
         {"\tbank _v", "\tdecsz _v"}},
        {"increment and skip",
         [](CSXTarget& t) { return lines_of(t.emit_inc_skip_zero("_v")); },
         {"\tbank _v", "\tincsz _v"}},
        {"carry from a clear bit",
         [](CSXTarget& t) { return lines_of(t.emit_carry_from_bit_clear("_v", 3)); },
         {"\tbank _v", "\tsnb _v.3", "\tclrb 3.0"}},
        {"carry from a set bit",
         [](CSXTarget& t) { return lines_of(t.emit_carry_from_bit_set("_v", 7)); },
         {"\tbank _v", "\tsnb _v.7", "\tsetb 3.0"}},
        {"increment if carry",
         [](CSXTarget& t) { return lines_of(t.emit_inc_if_carry("_v")); },
         {"\tbank _v", "\tsnb 3.0", "\tinc _v"}},
        {"add if carry",
         [](CSXTarget& t) { return lines_of(t.emit_add_if_carry("_v")); },
         {"\tbank _v", "\tsnb 3.0", "\tadd _v, w"}},
        {"set a named bit",
         [](CSXTarget& t) { return lines_of(t.emit_set_bit_named("_v", "C")); },
         {"\tbank _v", "\tsetb _v.C"}},
        {"set bit 2", [](CSXTarget& t) { return lines_of(t.emit_set_bit("_v", 2)); }, {"\tbank _v", "\tsetb _v.2"}},
        {"clear a named bit",
         [](CSXTarget& t) { return lines_of(t.emit_clear_bit_named("_v", "Z")); },
         {"\tbank _v", "\tclrb _v.Z"}},
        {"clear bit 0", [](CSXTarget& t) { return lines_of(t.emit_clear_bit("_v", 0)); }, {"\tbank _v", "\tclrb _v.0"}},
        {"add W to", [](CSXTarget& t) { return lines_of(t.emit_add_w_to_var("_v")); }, {"\tbank _v", "\tadd _v, w"}},
        {"add to W", [](CSXTarget& t) { return lines_of(t.emit_add_var_to_w("_v")); }, {"\tbank _v", "\tadd w, _v"}},
        {"subtract W from",
         [](CSXTarget& t) { return lines_of(t.emit_sub_w_from_var("_v")); },
         {"\tbank _v", "\tsub _v, w"}},
        {"increment, 8-bit",
         [](CSXTarget& t) { return lines_of(t.emit_increment("_v", 8)); },
         {"\tbank _v", "\tinc _v"}},
        {"increment, 16-bit",
         [](CSXTarget& t) { return lines_of(t.emit_increment("_v", 16)); },
         {"\tbank _v", "\tinc _v", "\tsnb 3.2", "\tinc _v+1"}},
        {"decrement, 8-bit",
         [](CSXTarget& t) { return lines_of(t.emit_decrement("_v", 8)); },
         {"\tbank _v", "\tdec _v"}},
        {"decrement, 16-bit",
         [](CSXTarget& t) { return lines_of(t.emit_decrement("_v", 16)); },
         {"\tbank _v", "\ttest _v", "\tsnb 3.2", "\tdec _v+1", "\tdec _v"}},
        {"decrement and skip, the loop form",
         [](CSXTarget& t) { return lines_of(t.emit_dec_skip_zero_f("_v")); },
         {"\tbank _v", "\tdecsz _v"}},
        {"complement, 8-bit",
         [](CSXTarget& t) { return lines_of(t.emit_complement("_v", 8)); },
         {"\tbank _v", "\tnot _v"}},
        {"complement, 16-bit",
         [](CSXTarget& t) { return lines_of(t.emit_complement("_v", 16)); },
         {"\tbank _v", "\tnot _v", "\tnot _v+1"}},
        {"complement into W, 8-bit",
         [](CSXTarget& t) { return lines_of(t.emit_complement_to_temp("_v", 8)); },
         {"\tbank _v", "\tmov w, /_v"}},
        {"complement into W, 16-bit",
         [](CSXTarget& t) { return lines_of(t.emit_complement_to_temp("_v", 16)); },
         {"\tbank _v", "\tmov w, /_v+1", "\tmov _code_tmp_T++++, w", ctl(-1), "\tmov w, /_v"}},
    });
}

// Whether a bank line is written is decided from the name alone, and letter case matters for some
// names only: "STATUS" and "RTCC" are known in capitals and get a bank line in small letters,
// while the ports RA to RC and the names with "!" are accepted in either case.
TEST(SxEmitters, PredefinedRegistersTakeNoBankLine) {
    struct Case {
        const char* name;
        bool banked;
    };
    // The names that do take a bank line mark the edges of the rule: "OPTION" without its "!" and
    // the port "RD" are handled like ordinary variables.
    const std::vector<Case> cases = {
        {"STATUS", false}, {"status", true},   {"RTCC", false},    {"rtcc", true},   {"PC", false},
        {"FSR", false},    {"INDF", false},    {"RA", false},      {"ra", false},    {"Rb", false},
        {"rc", false},     {"!ra", false},     {"!RB", false},     {"!rC", false},   {"m", false},
        {"M", false},      {"!option", false}, {"!OPTION", false}, {"OPTION", true}, {"RD", true},
    };
    CSXTarget target;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A store is used as the probe because its instruction line is the same for every name, so
        // the bank line in front is the only difference a case can show.
        const Lines store = lines_of(target.emit_store_w(c.name, 0));
        const Lines expected = c.banked ? Lines{std::string("\tbank ") + c.name, std::string("\tmov ") + c.name + ", w"}
                                        : Lines{std::string("\tmov ") + c.name + ", w"};
        EXPECT_EQ(store, expected);
    }
}

// The constant cannot be added to W directly here, so W is stored in a temporary, the constant is
// loaded and the temporary is added back. The second constant form subtracts n by adding 256 - n:
// 1 becomes 255, and 0 becomes 256, which has to be reduced to 0 to fit the byte. A text operand
// is passed on as it stands.
TEST(SxEmitters, ConstantAdditionsThroughATemporary) {
    CCompileContext context;
    check({
        {"add 300: its low byte", [](CSXTarget& t) { return lines_of(t.emit_add_const(300)); },
         crlf({"\tmov _code_tmp_T++++, w", "\tmov w, #44", "\tadd w, _code_tmp_T----"})},
        {"add a text", [](CSXTarget& t) { return lines_of(t.emit_add_const_text("arr002")); },
         crlf({"\tmov _code_tmp_T++++, w", "\tmov w, #arr002", "\tadd w, _code_tmp_T----"})},
        {"subtract 1", [](CSXTarget& t) { return lines_of(t.emit_add_const2(1)); },
         crlf({"\tmov _code_tmp_T++++, w", "\tmov w, #255", "\tadd w, _code_tmp_T----"})},
        {"subtract 0: 256 modulo 256", [](CSXTarget& t) { return lines_of(t.emit_add_const2(0)); },
         crlf({"\tmov _code_tmp_T++++, w", "\tmov w, #0", "\tadd w, _code_tmp_T----"})},
    });
    // Saving and restoring the context give a null pointer, not an empty list, so a caller has to
    // test for it before it walks the lines. It agrees with the empty list of context cells
    // checked further down.
    CSXTarget target;
    EXPECT_EQ(target.emit_save_context(), nullptr);
    EXPECT_EQ(target.emit_restore_context(), nullptr);
}

TEST(SxBanks, BankSelectAndFsrBankBits) {
    // The test changes the current device, which is shared state, so it works on it inside a
    // scope.
    CStateScope<CDeviceState> device;
    struct Case {
        std::uint16_t address;
        std::int16_t bank;
        const char* line;  // "" when the buffer stays
        std::int32_t banked;
    };
    // A bank line exists only for addresses below 0x100 with bit 4 set. The bank is then the
    // address divided by 32, and the line names the address with its low four bits cleared: 0xBF
    // gives bank 5 and "0B0h". The two answers differ on purpose in the table: 0x25 and 0x115
    // count as banked although no bank line can be made for them, while 0x0F is not banked at all.
    // A caller must not take -1 to mean that the address needs no bank.
    const std::vector<Case> cases = {
        {0x15, 0, "\tbank 010h", 1}, {0x35, 1, "\tbank 030h", 1}, {0x0F, -1, "", 0},
        {0x25, -1, "", 1},           {0x115, -1, "", 1},          {0x10, 0, "\tbank 010h", 1},
        {0xBF, 5, "\tbank 0B0h", 1}, {0xF0, 7, "\tbank 0F0h", 1}, {0x1F, 0, "\tbank 010h", 1},
    };
    CSXTarget target;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // A marker instead of an empty buffer shows the difference between a call that leaves the
        // buffer alone and one that clears it.
        std::string buffer = "before";
        EXPECT_EQ(target.bank_select_line(c.address, buffer), c.bank);
        EXPECT_EQ(buffer, *c.line ? c.line : "before");
        EXPECT_EQ(target.is_banked_address(c.address), c.banked);
    }
    // The FSR bank bits come from W on the SX18/28; on the SX48/52 from the
    // bank line after the store to FSR.
    const CDeviceInfo* chip = device_state().current_device;
    // On this chip the bank bits are ORed into the value on its way to FSR, as the bank times 32:
    // 0x50 lies in bank 2 and gives 64, 0xF5 in bank 7 gives 224. Bank 0 would add nothing, so
    // 0x1F returns -1 and leaves the buffer. With the bits already in FSR the indirect bank line
    // stays empty.
    device_state().current_device = find_device_by_name("SX28AC");
    std::string fsr = "before";
    EXPECT_EQ(target.fsr_bank_bits_line(0x1F, fsr), -1);
    EXPECT_EQ(fsr, "before");
    EXPECT_EQ(target.fsr_bank_bits_line(0x50, fsr), 2);
    EXPECT_EQ(fsr, "\tor w, #64");
    EXPECT_EQ(target.fsr_bank_bits_line(0xF5, fsr), 7);
    EXPECT_EQ(fsr, "\tor w, #224");
    CStr bank;
    target.line_indirect_bank_for_var("_a", bank);
    EXPECT_STREQ(bank.c_str(), "");
    // Here the roles are exchanged: the same address 0x50 gives no OR line, and the bank line for
    // the variable appears instead. Each chip must get exactly one of the two, or an indirect
    // access would lack its bank.
    device_state().current_device = find_device_by_name("SX52BD");
    fsr = "before";
    EXPECT_EQ(target.fsr_bank_bits_line(0x50, fsr), -1);
    EXPECT_EQ(fsr, "before");
    target.line_indirect_bank_for_var("_a", bank);
    EXPECT_STREQ(bank.c_str(), "\tbank _a");
    // The device is put back first, so the reselecting line is checked with the device the test
    // began with.
    device_state().current_device = chip;
    target.line_reselect_indirect_bank("_a", bank);
    EXPECT_STREQ(bank.c_str(), "\tbank _a");
}

// The 8-bit compare jumps when W is greater than the variable. It subtracts the variable from the
// stored W, leaves through label_0007 when the result is zero, and jumps when carry is set, which
// after a subtraction means no borrow: 5 against 3 jumps, 3 against 3 and 2 against 3 do not. The
// 16-bit form decides on the high bytes first and looks at the low bytes only when those are
// equal.
TEST(SxBranch, ConditionLines) {
    CCompileContext context;
    // Other 16-bit tests start with the low byte, which is in W, and fetch the high byte from its
    // temporary. In the zero test "temporary - w" works as a plain load that also sets the zero
    // bit, because W is known to be 0 at that point. The constant test splits 0x1234 into 52 for
    // the low byte and 18 for the high one. An 8-bit value can never equal 300, so that case
    // shrinks to one unconditional jump.
    check({
        {"goto if bit set",
         [](CSXTarget& t) { return lines_of(t.emit_goto_if_bit_set("_f", 4, "L")); },
         {"\tbank _f", "\tsnb _f.4", "\tjmp L"}},
        {"goto if bit clear of a register",
         [](CSXTarget& t) { return lines_of(t.emit_goto_if_bit_clear("RB", 0, "L")); },
         {"\tsb RB.0", "\tjmp L"}},
        {"goto if zero, 8-bit", [](CSXTarget& t) { return lines_of(t.emit_goto_if_zero("L", 0)); },
         crlf({"\tand w, #255", "\tsnb 3.2", "\tjmp L"})},
        {"goto if zero, 16-bit", [](CSXTarget& t) { return lines_of(t.emit_goto_if_zero("L", 1)); },
         crlf({"\tand w, #255", "\tsb 3.2", "\tjmp label_0007", "\tmov w, _code_tmp_T---- - w", "\tsnb 3.2", "\tjmp L",
               "label_0007"})},
        {"case 5 of an 8-bit value", [](CSXTarget& t) { return lines_of(t.emit_goto_if_not_const("L", 0, 5)); },
         crlf({"\txor w, #5", "\tsb 3.2", "\tjmp L"})},
        {"case 300 of an 8-bit value: one jump",
         [](CSXTarget& t) { return lines_of(t.emit_goto_if_not_const("L", 0, 300)); }, crlf({"\tjmp L"})},
        {"case 0x1234 of a 16-bit value",
         [](CSXTarget& t) { return lines_of(t.emit_goto_if_not_const("L", 1, 0x1234)); },
         crlf({"\txor w, #52", "\tsb 3.2", "\tjmp L", "\tmov w, _code_tmp_T----", "\txor w, #18", "\tsb 3.2",
               "\tjmp L"})},
        {"test zero", [](CSXTarget& t) { return lines_of(t.emit_test_zero()); }, crlf({"\tand w, #255", "\tsb 3.2"})},
        {"goto compare, 8-bit", [](CSXTarget& t) { return lines_of(t.emit_goto_compare16("_v", "L", 0)); },
         Lines{"\tbank _v"} + crlf({"\tmov _code_tmp_T++++, w", "\tmov w, _v", "\tsub _code_tmp_T----, w", "\tsnb 3.2",
                                    "\tjmp label_0007", "\tsnb 3.0", "\tjmp L", "label_0007"})},
        {"goto compare, 16-bit", [](CSXTarget& t) { return lines_of(t.emit_goto_compare16("_v", "L", 1)); },
         Lines{"\tbank _v"} +
             crlf({ctl(1), "\tmov _code_tmp_T++++, w", "\tmov w, _v+1", ctl(-2), "\tmov w, _code_tmp_T++++-w",
                   "\tsb 3.0", "\tjmp label_0007", "\tsb 3.2", "\tjmp L", "\tmov w, _v", "\tmov w, _code_tmp_T++++-w",
                   ctl(-2), "\tsnb 3.0", "\tjmp L", "label_0007"})},
        {"goto compare of a register", [](CSXTarget& t) { return lines_of(t.emit_goto_compare16("RA", "L", 0)); },
         crlf({"\tmov _code_tmp_T++++, w", "\tmov w, RA", "\tsub _code_tmp_T----, w", "\tsnb 3.2", "\tjmp label_0007",
               "\tsnb 3.0", "\tjmp L", "label_0007"})},
    });
}

// Makes a variable for the emitters, owned by the caller. The first character is dropped for the
// source name, so "_a" is declared as "a", while the full text becomes the table name, which is
// the one the emitted lines show. The name must therefore have at least one character.
std::unique_ptr<CVariable> variable(const char* name, std::uint16_t width) {
    auto v = std::make_unique<CVariable>(width, name + 1, nullptr);
    v->set_table_name(name);
    return v;
}

TEST(SxBranch, LoopTests) {
    CCompileContext context;
    auto a8 = variable("_a", 8);
    auto b8 = variable("_b", 8);
    auto a16 = variable("_w", 16);
    auto b16 = variable("_x", 16);
    auto ra = variable("RA", 8);
    // The cases use plain pointers; the owners above live until the test ends, so the pointers
    // stay valid while the calls run.
    CVariable* pa8 = a8.get();
    CVariable* pb8 = b8.get();
    CVariable* pa16 = a16.get();
    CVariable* pb16 = b16.get();
    CVariable* pra = ra.get();
    // The low-byte half shared by both mixed-width equality cases. The bank line is repeated
    // before the second variable because the two may lie in different banks.
    const Lines low_differ = {"\tbank _a", "\tmov w, _a", "\tbank _x", "\tmov w, _x-w", "\tsb 3.2", "\tjmp L"};
    // The direction of the jump differs by emitter. The first compare with a variable and the
    // compare with a constant jump when the values differ; the second variable compare and the
    // zero test jump when they are equal, even for a constant other than 0. A byte compared with a
    // 16-bit variable needs that variable's high byte to be 0, which is tested first. Constants
    // beyond a byte are settled at once: "a == 300" is a lone jump, "a != 300" no lines. The bit
    // test takes a mask, so 0x20 means bit 5, and gives nothing for several bits or 16-bit
    // variables.
    check({
        {"bit 5 clear",
         [&](CSXTarget& t) { return lines_of(t.emit_goto_if_bit_n_clear(pa8, 0x20, "L")); },
         {"\tbank _a", "\tsb _a.5\r\n", "\tjmp L\r\n"}},
        {"bit 0 of a register",
         [&](CSXTarget& t) { return lines_of(t.emit_goto_if_bit_n_clear(pra, 1, "L")); },
         {"\tsb RA.0\r\n", "\tjmp L\r\n"}},
        {"mask 3: no form", [&](CSXTarget& t) { return lines_of(t.emit_goto_if_bit_n_clear(pa8, 3, "L")); }, {}},
        {"16-bit: no form", [&](CSXTarget& t) { return lines_of(t.emit_goto_if_bit_n_clear(pa16, 4, "L")); }, {}},
        {"a == b, 8-bit", [&](CSXTarget& t) { return lines_of(t.emit_loop_compare_var(pa8, pb8, "L")); },
         crlf({"\tbank _a", "\tmov w, _a", "\tbank _b", "\tmov w, _b-w", "\tsb 3.2", "\tjmp L"})},
        {"a == x, the 16-bit one second",
         [&](CSXTarget& t) { return lines_of(t.emit_loop_compare_var(pa8, pb16, "L")); },
         crlf(Lines{"\tbank _x", "\ttest _x+1", "\tsb 3.2", "\tjmp L"} + low_differ)},
        {"x == a: the same ten lines", [&](CSXTarget& t) { return lines_of(t.emit_loop_compare_var(pb16, pa8, "L")); },
         crlf(Lines{"\tbank _x", "\ttest _x+1", "\tsb 3.2", "\tjmp L"} + low_differ)},
        {"w == x, 16-bit", [&](CSXTarget& t) { return lines_of(t.emit_loop_compare_var(pa16, pb16, "L")); },
         crlf({"\tbank _w", "\tmov w, _w+1", "\tbank _x", "\tmov w, _x+1-w", "\tsb 3.2", "\tjmp L", "\tbank _w",
               "\tmov w, _w", "\tbank _x", "\tmov w, _x-w", "\tsb 3.2", "\tjmp L"})},
        {"a == 0", [&](CSXTarget& t) { return lines_of(t.emit_loop_compare_const(pa8, 0, "L")); },
         crlf({"\tbank _a", "\ttest _a", "\tsb 3.2", "\tjmp L"})},
        {"w == 0", [&](CSXTarget& t) { return lines_of(t.emit_loop_compare_const(pa16, 0, "L")); },
         crlf({"\tbank _w", "\ttest _w+1", "\tsb 3.2", "\tjmp L", "\ttest _w", "\tsb 3.2", "\tjmp L"})},
        {"a == 7", [&](CSXTarget& t) { return lines_of(t.emit_loop_compare_const(pa8, 7, "L")); },
         crlf({"\tbank _a", "\tmov w, #7", "\tmov w, _a-w", "\tsb 3.2", "\tjmp L"})},
        {"w == 0x1234", [&](CSXTarget& t) { return lines_of(t.emit_loop_compare_const(pa16, 0x1234, "L")); },
         crlf({"\tbank _w", "\tmov w, #18", "\tmov w, _w+1-w", "\tsb 3.2", "\tjmp L", "\tmov w, #52", "\tmov w, _w-w",
               "\tsb 3.2", "\tjmp L"})},
        {"a == 300 is never true", [&](CSXTarget& t) { return lines_of(t.emit_loop_compare_const(pa8, 300, "L")); },
         crlf({"\tjmp L"})},
        {"a != b, 8-bit", [&](CSXTarget& t) { return lines_of(t.emit_loop_compare_var2(pa8, pb8, "L")); },
         crlf({"\tbank _a", "\tmov w, _a", "\tbank _b", "\tmov w, _b-w", "\tsnb 3.2", "\tjmp L"})},
        {"w != x, 16-bit: jumps when both bytes are equal",
         [&](CSXTarget& t) { return lines_of(t.emit_loop_compare_var2(pa16, pb16, "L")); },
         crlf({"\tbank _w", "\tmov w, _w+1", "\tbank _x", "\tmov w, _x+1-w", "\tsb 3.2", "\tjmp label_0007",
               "\tbank _w", "\tmov w, _w", "\tbank _x", "\tmov w, _x-w", "\tsnb 3.2", "\tjmp L", "label_0007"})},
        {"x != a, mixed", [&](CSXTarget& t) { return lines_of(t.emit_loop_compare_var2(pb16, pa8, "L")); },
         crlf({"\tbank _x", "\ttest _x+1", "\tsb 3.2", "\tjmp label_0007", "\tbank _a", "\tmov w, _a", "\tbank _x",
               "\tmov w, _x-w", "\tsnb 3.2", "\tjmp L", "label_0007"})},
        {"a != 0", [&](CSXTarget& t) { return lines_of(t.emit_loop_test_zero(pa8, 0, "L")); },
         crlf({"\tbank _a", "\ttest _a", "\tsnb 3.2", "\tjmp L"})},
        {"a != 5: six lines, the label unused",
         [&](CSXTarget& t) { return lines_of(t.emit_loop_test_zero(pa8, 5, "L")); },
         crlf({"\tbank _a", "\tmov w, #5", "\tmov w, _a-w", "\tsnb 3.2", "\tjmp L", "label_0007"})},
        {"w != 0x0102", [&](CSXTarget& t) { return lines_of(t.emit_loop_test_zero(pa16, 0x0102, "L")); },
         crlf({"\tbank _w", "\tmov w, #1", "\tmov w, _w+1-w", "\tsb 3.2", "\tjmp label_0007", "\tmov w, #2",
               "\tmov w, _w-w", "\tsnb 3.2", "\tjmp L", "label_0007"})},
        {"a != 300 always holds: no lines",
         [&](CSXTarget& t) { return lines_of(t.emit_loop_test_zero(pa8, 300, "L")); },
         {}},
        {"loop tests bank a register too", [&](CSXTarget& t) { return lines_of(t.emit_loop_test_zero(pra, 0, "L")); },
         crlf({"\tbank RA", "\ttest RA", "\tsnb 3.2", "\tjmp L"})},
    });
}

// W must hold the source byte on entry, because without a pending carry or borrow it is used as it
// came. Otherwise "movsz" loads the source plus one. If that wraps to zero, as with 255, the
// amount is 256, which leaves the destination byte unchanged; the operation is passed over and the
// carry bit stays as it was, so the next byte still sees the carry or borrow. Running the add or
// subtract with 0 instead would overwrite that bit.
TEST(SxBranch, CarryChainsAndTruthValues) {
    CCompileContext context;
    // The truth value sequences leave 1 in W when the tested value is zero and 0 when it is not.
    // They can load the 1 between the test and the skip because loading a constant into W does not
    // change the zero bit. The 16-bit form leaves early with 0 when the low byte is nonzero, tests
    // the high byte otherwise, and clears a temporary as the high byte of the result on both
    // paths.
    check({
        {"subtract with borrow",
         [](CSXTarget& t) { return lines_of(t.emit_sub_with_borrow("_s", "-1", "_d")); },
         {"\tbank _s", "\tsb 3.0", "\tmovsz w, ++_s", "\tjmp label_0008", "\tjmp label_0007", "label_0008", ctl(-1),
          "\tbank _d", "\tsub _d, w", "label_0007"}},
        {"subtract with borrow, no control line, a register destination: eight lines",
         [](CSXTarget& t) { return lines_of(t.emit_sub_with_borrow("_s", nullptr, "INDF")); },
         {"\tbank _s", "\tsb 3.0", "\tmovsz w, ++_s", "\tjmp label_0008", "\tjmp label_0007", "label_0008",
          "\tsub INDF, w", "label_0007"}},
        {"add with carry",
         [](CSXTarget& t) { return lines_of(t.emit_add_with_carry("_s", nullptr, "_d")); },
         {"\tbank _s", "\tsnb 3.0", "\tmovsz w, ++_s", "\tjmp label_0008", "\tjmp label_0007", "label_0008",
          "\tbank _d", "\tadd _d, w", "label_0007"}},
        {"truth value of W",
         [](CSXTarget& t) { return lines_of(t.emit_bool_from_w(8)); },
         {"\tand w, #255", "\tmov w, #1", "\tsb 3.2", "\tmov w, #0"}},
        {"truth value of an 8-bit variable",
         [](CSXTarget& t) { return lines_of(t.emit_bool_from_var("_v", 8)); },
         {"\tbank _v", "\ttest _v", "\tmov w, #1", "\tsb 3.2", "\tmov w, #0"}},
        {"truth value of a 16-bit variable",
         [](CSXTarget& t) { return lines_of(t.emit_bool_from_var("_v", 16)); },
         {"\tbank _v", "\ttest _v", "\tmov w, #0", "\tsb 3.2", "\tjmp label_0007", "\ttest _v+1", "\tmov w, #1",
          "\tsb 3.2", "\tmov w, #0", "label_0007", "\tclr _code_tmp_T++++", ctl(-1)}},
    });
}

TEST(SxTargetQuestions, FrontEndAnswers) {
    CSXTarget t;
    EXPECT_STREQ(t.program_counter_name(), "PC");
    EXPECT_STREQ(t.fsr_name(), "FSR");
    EXPECT_STREQ(t.indf_name(), "INDF");
    EXPECT_STREQ(t.family_macro(), "_SX");
    EXPECT_EQ(buffer_line([&](std::string& b) { t.element_operand("_t", 3, b); }), Lines{"_t+3"});
    EXPECT_EQ(buffer_line([&](std::string& b) { t.line_load_address("_t", b); }), Lines{"\tmov w, #_t"});
    EXPECT_EQ(buffer_line([&](std::string& b) { t.line_call("_f", b); }), Lines{"\tcall _f"});
    EXPECT_EQ(string_line([&](CStr& s) { t.line_bank_for_fsr("_t", s); }), Lines{"\tbankfsr _t"});
    EXPECT_EQ(t.const_dispatch_entry_size(), 3);
    EXPECT_EQ(t.saved_by_loop_compare_const(8), 6);
    EXPECT_EQ(t.saved_by_loop_compare_const(16), 16);
    EXPECT_EQ(t.saved_by_loop_test_zero(8), 6);
    EXPECT_EQ(t.saved_by_loop_test_zero(16), 10);
    EXPECT_TRUE(t.context_save_cells().empty());
    // Only the SX's own mnemonics may count as skips: "btfsc" is a skip on the PIC, and it has to
    // be refused here.
    for (const char* skip : {"sb", "snb", "decsz", "incsz", "movsz"}) EXPECT_TRUE(t.is_skip_mnemonic(skip)) << skip;
    for (const char* other : {"jmp", "mov", "sub", "btfsc"}) EXPECT_FALSE(t.is_skip_mnemonic(other)) << other;
    struct LastLine {
        const char* line;
        int interrupt_return, any_return, jump;
    };
    // The mnemonic must follow a tab and match as a whole word in either letter case. That rules
    // out "reti" inside an operand, in a comment or at the start of a line, where it is a label,
    // and also the PIC's "return" and "goto". Every interrupt return counts as a return as well,
    // and a trailing CR LF does no harm.
    for (const LastLine& c : std::vector<LastLine>{
             {"\tretp", 0, 1, 0},
             {"\tretw 4", 0, 1, 0},
             {"\treti", 1, 1, 0},
             {"\tretiw\r\n", 1, 1, 0},
             {"\tRETI", 1, 1, 0},
             {"\tRet", 0, 1, 0},
             {"\tjmp label_0001", 0, 0, 1},
             {"\tJMP label_0001", 0, 0, 1},
             {"\tgoto x", 0, 0, 0},
             {"\tmov _reticent, w", 0, 0, 0},
             {"\tnop ; then reti", 0, 0, 0},
             {"\t; reti", 0, 0, 0},
             {"\treturn", 0, 0, 0},
             {"reti", 0, 0, 0},
         }) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(t.is_interrupt_return_line(c.line), c.interrupt_return);
        EXPECT_EQ(t.is_return_line(c.line), c.any_return);
        EXPECT_EQ(t.is_jump_line(c.line), c.jump);
    }
    // The index arrives in W and is added to the low byte of the table's address; the high part is
    // loaded as it is, or one higher when that addition carried. Loading a constant leaves carry
    // alone, so the skip still sees the addition's result. If arr007_ were 0x1FE and the index 3,
    // the low byte would become 0x01 with carry and the high part 2, giving 0x201. The low byte
    // has to be back in W before "iread".
    EXPECT_EQ(lines_of(t.emit_native_string_table(7)),
              (Lines{"\tmov __const_ptr__param00, w\r\n", "\tmov w, #arr007_\r\n", "\tadd __const_ptr__param00, w\r\n",
                     "\tmov w, #arr007_/256\r\n", "\tsnb 3.0\r\n", "\tmov w, #arr007_/256+1\r\n", "\tmov m, w\r\n",
                     "\tmov w, __const_ptr__param00\r\n", "\tiread\r\n", "\tretp\r\n"}));
}

// Whether the branch sequences jump, run line by line over values around
// their edges: "taken" follows the lines, "fell" comes after them.
TEST(SxBranch, JumpWhenTheyShould) {
    CCompileContext context;
    auto a8 = variable("_a", 8);
    auto b8 = variable("_b", 8);
    auto w16 = variable("_w", 16);
    auto x16 = variable("_x", 16);
    // The values are chosen so that pairs differ in one byte only: 0x1234 and 0x1334 share the low
    // byte, 0x1234 and 0x12FF the high one. 0 and 0x0100 catch a zero test that looks at the low
    // byte alone, and 0x00FF and 0xFFFF are the same to an 8-bit variable.
    const std::vector<unsigned> values = {0, 1, 0x00FF, 0x0100, 0x1234, 0x1334, 0x12FF, 0xFFFF};
    struct Case {
        const char* what;
        // The lines for the two values (the 8-bit one reduced), and whether
        // they must jump.
        std::function<CLineArrayPtr(CSXTarget&)> lines;
        // Gets both values in full, so a case about an 8-bit variable has to reduce them itself,
        // in the same way as the cells are filled.
        std::function<bool(unsigned a, unsigned b)> jumps;
        std::function<void(sx_test::CLineRunner&, unsigned a, unsigned b)> set;
        // Whether the high byte's temporary is already taken when the lines
        // begin (the W tests of conditions release it).
        bool high_taken = false;
    };
    // Fills the cells of all four variables for every case. The bytes behind the two 8-bit
    // variables get nonzero values that differ from each other, so a sequence that wrongly reads a
    // high byte there comes to a wrong decision and does not pass by luck.
    const auto cells = [](sx_test::CLineRunner& run, unsigned a, unsigned b) {
        run.cell("_a") = a & 0xFF;
        run.cell("_a+1") = 0xC3;
        run.cell("_b") = b & 0xFF;
        run.cell("_b+1") = 0x3C;
        run.cell("_w") = a & 0xFF;
        run.cell("_w+1") = a >> 8;
        run.cell("_x") = b & 0xFF;
        run.cell("_x+1") = b >> 8;
    };
    // W and the free temporary hold the 16-bit value a.
    const auto in_w = [&](sx_test::CLineRunner& run, unsigned a, unsigned b) {
        // The variables are filled too, since the compare cases need the second operand in _b or
        // _x. Only the high byte is placed here; the low byte is loaded into W by the first
        // instruction of the program.
        cells(run, a, b);
        run.cell("_code_tmp_0000") = a >> 8;
    };
    // The texts give the source condition, but the loop emitters jump to leave the loop, so their
    // expected result is the opposite: "w == x" must jump when the two differ.
    const std::vector<Case> cases = {
        {"a == b (loop exit when they differ)",
         [&](CSXTarget& t) { return t.emit_loop_compare_var(a8.get(), b8.get(), "taken"); },
         [](unsigned a, unsigned b) { return (a & 0xFF) != (b & 0xFF); }, cells},
        {"a == x", [&](CSXTarget& t) { return t.emit_loop_compare_var(a8.get(), x16.get(), "taken"); },
         [](unsigned a, unsigned b) { return (a & 0xFF) != b; }, cells},
        {"w == x", [&](CSXTarget& t) { return t.emit_loop_compare_var(w16.get(), x16.get(), "taken"); },
         [](unsigned a, unsigned b) { return a != b; }, cells},
        {"a != b", [&](CSXTarget& t) { return t.emit_loop_compare_var2(a8.get(), b8.get(), "taken"); },
         [](unsigned a, unsigned b) { return (a & 0xFF) == (b & 0xFF); }, cells},
        {"w != x", [&](CSXTarget& t) { return t.emit_loop_compare_var2(w16.get(), x16.get(), "taken"); },
         [](unsigned a, unsigned b) { return a == b; }, cells},
        {"x != a", [&](CSXTarget& t) { return t.emit_loop_compare_var2(x16.get(), a8.get(), "taken"); },
         [](unsigned a, unsigned b) { return b == (a & 0xFF); }, cells},
        {"w == 0x1234", [&](CSXTarget& t) { return t.emit_loop_compare_const(w16.get(), 0x1234, "taken"); },
         [](unsigned a, unsigned) { return a != 0x1234; }, cells},
        {"w == 0", [&](CSXTarget& t) { return t.emit_loop_compare_const(w16.get(), 0, "taken"); },
         [](unsigned a, unsigned) { return a != 0; }, cells},
        {"a == 255", [&](CSXTarget& t) { return t.emit_loop_compare_const(a8.get(), 255, "taken"); },
         [](unsigned a, unsigned) { return (a & 0xFF) != 255; }, cells},
        {"w != 0x12FF", [&](CSXTarget& t) { return t.emit_loop_test_zero(w16.get(), 0x12FF, "taken"); },
         [](unsigned a, unsigned) { return a == 0x12FF; }, cells},
        {"a != 0", [&](CSXTarget& t) { return t.emit_loop_test_zero(a8.get(), 0, "taken"); },
         [](unsigned a, unsigned) { return (a & 0xFF) == 0; }, cells},
        {"16-bit W zero", [](CSXTarget& t) { return t.emit_goto_if_zero("taken", 1); },
         [](unsigned a, unsigned) { return a == 0; }, in_w, true},
        {"16-bit W is not 0x12FF", [](CSXTarget& t) { return t.emit_goto_if_not_const("taken", 1, 0x12FF); },
         [](unsigned a, unsigned) { return a != 0x12FF; }, in_w, true},
        {"W > _b", [](CSXTarget& t) { return t.emit_goto_compare16("_b", "taken", 0); },
         [](unsigned a, unsigned b) { return (a & 0xFF) > (b & 0xFF); }, in_w},
        // The 16-bit form also jumps on equal values, as the PIC target's does.
        {"16-bit W >= _x", [](CSXTarget& t) { return t.emit_goto_compare16("_x", "taken", 1); },
         [](unsigned a, unsigned b) { return a >= b; }, in_w},
    };
    // Every case runs over all 64 ordered pairs, which covers smaller, equal and greater operands
    // in both bytes.
    for (const Case& c : cases) {
        for (unsigned a : values) {
            for (unsigned b : values) {
                SCOPED_TRACE(std::string(c.what) + " with " + std::to_string(a) + ", " + std::to_string(b));
                // Labels and target start afresh for each pair, so every run executes the same
                // sequence and only the cell contents vary.
                LabelsFrom labels(7);
                CSXTarget target;
                Lines lines;
                // The line is copied because its ending is cut off in place. The emitters mix bare
                // lines with lines ending in CR LF, and the program is put together from bare
                // ones.
                for (std::string line : lines_of(c.lines(target))) {
                    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "\r\n") == 0) line.resize(line.size() - 2);
                    lines.push_back(line);
                }
                // The value in W for the sequences that test W.
                Lines program = {"\tmov w, #" + std::to_string(a & 0xFF)};
                // The control line has to come before everything else. It marks the first
                // temporary as taken, so that the sequence's releasing read finds the high byte
                // that was placed in that cell.
                if (c.high_taken) program.insert(program.begin(), gen_test::ctl(1));
                program.insert(program.end(), lines.begin(), lines.end());
                // Falling through loads 0 and jumps over the other load, while arriving at "taken"
                // loads 1, so W alone tells afterwards which way the sequence went. The label must
                // be the same text that the cases pass to the emitters.
                for (const char* tail : {"\tmov w, #0", "\tjmp done", "taken", "\tmov w, #1", "done"})
                    program.push_back(tail);
                // A new runner for each pair keeps cells and flags of an earlier run from deciding
                // this one.
                sx_test::CLineRunner run;
                c.set(run, a, b);
                // The run must succeed before W is looked at, since after a failed run its value
                // says nothing about the jump. The program is printed to make the failing sequence
                // readable.
                ASSERT_TRUE(run.run(program)) << ::testing::PrintToString(program);
                EXPECT_EQ(run.w(), c.jumps(a, b) ? 1u : 0u) << ::testing::PrintToString(program);
            }
        }
    }
}

}  // namespace

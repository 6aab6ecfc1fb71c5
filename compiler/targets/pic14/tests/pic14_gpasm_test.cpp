// The 14-bit PIC target's lines put to the assembler and the simulator: the
// file frame must assemble with its vectors where the chip looks for them, and
// the instruction lines must compute what they are meant to compute.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/targets/pic14/pic_target.h"
#include "compiler/codegen/target/temporaries.h"
#include "compiler/codegen/tests/target_test_support.h"
#include "testsupport/pic_harness.h"
#include "compiler/support/str.h"

namespace {

using target_test::DeviceScope;

// Joins the lines with nothing between them, so a line must already carry its own line end. That
// is why the tests add "\r\n" to bare lines before they reach the file.
std::string joined(const CAsmLineList& list) {
    std::string text;
    for (const std::string& line : list.texts()) text += line;
    return text;
}

// The program words of a HEX file by address, read back through the disassembler.
std::map<unsigned, unsigned> program_words(const std::string& hex, const char* chip) {
    std::map<unsigned, unsigned> words;
    // The disassembler's text serves as the list of words. Its output is not checked for success
    // here: a failed run gives no matching lines, hence an empty map that differs from the
    // expected one.
    std::istringstream in(zek_test::run_tool({"gpdasm", "-p", chip, hex}, {}, std::chrono::seconds(60)).output);
    std::string line;
    while (std::getline(in, line)) {
        unsigned address = 0, word = 0;
        // Both hex numbers must be found, so headings and blank lines are passed over; the
        // mnemonic after the word is ignored. An address that was not programmed gets no entry in
        // the map.
        if (std::sscanf(line.c_str(), "%x: %x", &address, &word) == 2) words[address] = word;
    }
    return words;
}

TEST(Pic14Gpasm, FrameOfAnEmptyProgramAssembles) {
    ZEK_REQUIRE_TOOL("gpasm");
    ZEK_REQUIRE_TOOL("gpdasm");
    DeviceScope chip("PIC16F84");
    CPICTarget target;
    CAsmFileLines file;
    target.write_banner(file);
    target.write_include(file, "p16f84.inc");
    target.write_variables_header(file, 0x0C);
    append_lines(file, target.declare_variable("_x", 0x0C, 1), "\r\n", 1);
    // The handler has to be written before the start label: it takes the words at 4 and 5, which
    // puts the label at 6, the address the expected reset jump holds.
    target.write_default_interrupt(file);
    target.write_start_label(file);
    // Gives the start label a word of its own, so that the target of the reset jump shows up in
    // the disassembly.
    file.add_line("\tgoto $\r\n");
    target.write_end(file);

    const zek_test::Assembly result = zek_test::assemble_text("PIC16F84", joined(file));
    ASSERT_TRUE(result.ok) << result.error;
    // Not even a warning: the frame is clean assembler source.
    EXPECT_EQ(result.messages, "");

    // The reset vector jumps to the start label right after the handler at 4.
    const std::map<unsigned, unsigned> words = program_words(result.hex_path, "p16f84");
    // A goto word is 0x2800 plus the address in its low 11 bits, so a jump to 6 reads 0x2806. The
    // same word stands at address 6 itself, since "$" is the current address.
    const std::map<unsigned, unsigned> expected = {
        {0x0000, 0x2806},  // goto start__code
        {0x0004, 0x110B},  // bcf INTCON, T0IF
        {0x0005, 0x0009},  // retfie
        {0x0006, 0x2806},  // start__code: goto $
    };
    // Whole maps are compared, so a stray word at addresses 1 to 3, or anywhere after the start
    // label, fails the test as well as a wrong one.
    EXPECT_EQ(words, expected);
}

// A goto holds 11 address bits and takes the upper ones from PCLATH, so on a chip with more than
// 2048 words the register has to be cleared before the first jump.
TEST(Pic14Gpasm, ResetVectorOfAChipWithSeveralPagesClearsPclath) {
    ZEK_REQUIRE_TOOL("gpasm");
    ZEK_REQUIRE_TOOL("gpdasm");
    DeviceScope chip("PIC16F877");
    CPICTarget target;
    CAsmFileLines file;
    target.write_banner(file);
    target.write_include(file, "p16f877.inc");
    target.write_variables_header(file, 0x20);
    // No interrupt handler follows in this frame, so the start label comes right after the two
    // words of the vector, at address 2.
    target.write_reset_vector(file);
    target.write_start_label(file);
    file.add_line("\tgoto $\r\n");
    target.write_end(file);

    const zek_test::Assembly result = zek_test::assemble_text("PIC16F877", joined(file));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.messages, "");
    const std::map<unsigned, unsigned> expected = {
        {0x0000, 0x018A},  // clrf PCLATH
        {0x0001, 0x2802},  // goto start__code
        {0x0002, 0x2802},  // start__code: goto $
    };
    EXPECT_EQ(program_words(result.hex_path, "p16f877"), expected);
}

// ---------------------------------------------------------------- a program run in the simulator

// Test cells in bank 0 with the values the lines must leave in them,
// computed here from what each instruction sequence is for.
class Program {
public:
    // Keeps a reference only: the target must outlive the program, so callers declare it first.
    explicit Program(CPICTarget& target) : t(target) {}

    // A cell of 8 or 16 bits given a start value; expected is checked after the run.
    std::string cell(const std::string& name, int width, unsigned start, unsigned expected) {
        // The mask lets callers write the plain arithmetic: 0xFFFF + 1 is kept as 0x0000 for a
        // 16-bit cell, and ~0x3C as 0xC3 for an 8-bit one.
        m_cells.push_back({name, m_next, width, expected & (width == 16 ? 0xFFFFu : 0xFFu)});
        m_next = static_cast<std::uint16_t>(m_next + width / 8);
        // Declaring a cell also emits the code that loads it, at this point of the program, and
        // that code goes through W. Cells must therefore be made before a sequence puts a value it
        // needs into W.
        load(name, start, width);
        return name;
    }
    // A cell that the code writes.
    std::string result(const std::string& name, unsigned expected) { return cell(name, 8, 0, expected); }

    // Stores the low byte at offset 0 and, for 16 bits only, the high byte at offset 1. W holds
    // the last byte stored afterwards.
    void load(const std::string& name, unsigned value, int width = 8) {
        std::string line;
        t.line_load_const(static_cast<std::uint16_t>(value & 0xFF), line);
        text(line);
        lines(t.emit_store_w(name.c_str(), 0));
        if (width == 16) {
            t.line_load_const(static_cast<std::uint16_t>(value >> 8), line);
            text(line);
            lines(t.emit_store_w(name.c_str(), 1));
        }
    }
    void text(const std::string& line) { m_code.add_line(line + "\r\n"); }
    void lines(CLineArrayPtr array) { append_lines(m_code, std::move(array), "\r\n", 1); }
    // For generators whose lines already have their line ends; passing them to lines() would add a
    // second one.
    void lines_with_ends(CLineArrayPtr array) { append_lines(m_code, std::move(array), nullptr, 1); }
    // Target methods write a single line either into a CStr or into a std::string. This helper and
    // buffer_line adapt the two forms, and both leave the line end to text().
    void string_line(const std::function<void(CStr&)>& write) {
        CStr line;
        write(line);
        text(line.c_str());
    }
    void buffer_line(const std::function<void(std::string&)>& write) {
        std::string line;
        write(line);
        text(line);
    }

    // The width is in bits, and the expected value is already cut to it. The address is that of
    // the low byte.
    struct Cell {
        std::string name;
        std::uint16_t address;
        int width;
        unsigned expected;
    };
    const std::vector<Cell>& cells() const { return m_cells; }
    const CAsmLineList& code() const { return m_code; }

    CPICTarget& t;

private:
    std::vector<Cell> m_cells;
    // 0x20 is the first general-purpose register of bank 0 on the PIC16F877. Each cell moves it on
    // by one or two bytes, and run_in_simulator checks the upper limit.
    std::uint16_t m_next = 0x20;
    CAsmLineList m_code;
};

// Nothing is computed on the chip while this runs: it only appends instructions and records what
// the cells must hold at the end. A cell is read once, after the whole program, so later steps
// must not write to an earlier cell.
void build_arithmetic(Program& p) {
    CPICTarget& t = p.t;

    // 16-bit increments and decrements: the carry and the borrow reach the high byte.
    for (unsigned v : {0x00FFu, 0x1234u, 0xFFFFu}) {
        // The value is part of the name to keep the labels distinct, as in _inc255. The three
        // values cover a carry into the high byte, no carry, and the wrap from 0xFFFF to 0.
        const std::string name = p.cell("_inc" + std::to_string(v), 16, v, v + 1);
        p.lines(t.emit_increment(name.c_str(), 16));
    }
    for (unsigned v : {0x0100u, 0x0000u, 0x1234u}) {
        // 0x0100 borrows from the high byte and gives 0x00FF; 0x0000 wraps to 0xFFFF through the
        // mask in cell().
        const std::string name = p.cell("_dec" + std::to_string(v), 16, v, v - 1);
        p.lines(t.emit_decrement(name.c_str(), 16));
    }
    // A postfix decrement runs after an expression's own lines: W keeps its value.
    {
        const std::string v = p.cell("_decw", 16, 0x0100, 0x00FF);
        // Made before the movlw below, because clearing the new cell overwrites W.
        const std::string w = p.result("_decw_w", 0x5A);
        p.text("\tmovlw 0x5A");
        p.lines(t.emit_decrement(v.c_str(), 16));
        p.lines(t.emit_store_w(w.c_str(), 0));
    }
    // The argument is evaluated first, so the cell's loading code lands in the program ahead of
    // the increment that uses it.
    p.lines(t.emit_increment(p.cell("_inc8", 8, 0xFF, 0x00).c_str(), 8));
    p.lines(t.emit_decrement(p.cell("_dec8", 8, 0x00, 0xFF).c_str(), 8));
    p.lines(t.emit_complement(p.cell("_comp16", 16, 0x12F0, ~0x12F0u).c_str(), 16));
    p.lines(t.emit_complement(p.cell("_comp8", 8, 0x3C, ~0x3Cu).c_str(), 8));

    // The complement into W and a temporary: low byte in W, high byte in the
    // first free temporary.
    {
        // ~0xA55A is 0x5AA5, so W must hold 0xA5 and the temporary 0x5A, while the source stays as
        // it was.
        const std::string src = p.cell("_ctt", 16, 0xA55A, 0xA55A);
        const std::string lo = p.result("_ctt_lo", 0xA5), hi = p.result("_ctt_hi", 0x5A);
        p.lines(t.emit_complement_to_temp(src.c_str(), 16));
        // The low byte has to be saved first, since fetching the high byte goes through W too.
        p.lines(t.emit_store_w(lo.c_str(), 0));
        p.lines(t.emit_load_w(TMP_NEW, 0));
        // Reading through TMP_NEW takes the temporary, and this control line gives it back.
        // Without it the count would not return to 0 and run_in_simulator would stop.
        p.text(tmp_control_line(-1));
        p.lines(t.emit_store_w(hi.c_str(), 0));
    }

    // 16-bit a += b and a -= b: low bytes, then the carry step.
    struct Pair {
        unsigned a, b;
    };
    // Runs on through both loops: 0 to 3 are additions, 4 to 7 subtractions. It keeps the names
    // apart and picks the one case in each loop that passes an offset text.
    int n = 0;
    // The third pair is the hard one: 0xFF + 0x01 carries, and the other high byte 0xFF plus that
    // carry is 0x100. The high byte must stay 0x12, giving 0x1200.
    for (Pair c : {Pair{0x00FF, 0x0001}, Pair{0xFFFF, 0x0001}, Pair{0x12FF, 0xFF01}, Pair{0x1234, 0x0100}}) {
        const std::string a = p.cell("_add_a" + std::to_string(n), 16, c.a, c.a + c.b);
        const std::string b = p.cell("_add_b" + std::to_string(n), 16, c.b, c.b);
        p.lines(t.emit_load_w(b.c_str(), 0));
        p.lines(t.emit_add_w_to_var(a.c_str()));
        // May stand between the two additions because movf changes only the Z flag, so the carry
        // of the low bytes survives until the next step.
        p.lines(t.emit_load_w(b.c_str(), 1));
        p.lines(t.emit_add_with_carry((b + "+1").c_str(), n == 2 ? "+0" : nullptr, (a + "+1").c_str()));
        ++n;
    }
    // The last pair mirrors the hard addition: 0x00 - 0x01 borrows, and 0xFF plus the borrow is
    // 0x100, so the high byte stays 0x12 and the result is 0x12FF.
    for (Pair c : {Pair{0x0100, 0x0001}, Pair{0x0000, 0x0001}, Pair{0x1234, 0xFF00}, Pair{0x1200, 0xFF01}}) {
        const std::string a = p.cell("_sub_a" + std::to_string(n), 16, c.a, c.a - c.b);
        const std::string b = p.cell("_sub_b" + std::to_string(n), 16, c.b, c.b);
        p.lines(t.emit_load_w(b.c_str(), 0));
        p.lines(t.emit_sub_w_from_var(a.c_str()));
        p.lines(t.emit_load_w(b.c_str(), 1));
        p.lines(t.emit_sub_with_borrow((b + "+1").c_str(), n == 7 ? "+0" : nullptr, (a + "+1").c_str()));
        ++n;
    }

    // Carry-conditional steps.
    {
        // One cell is stepped with the carry set and goes from 5 to 6; the other meets a cleared
        // carry and must stay 5.
        const std::string yes = p.cell("_inc_c1", 8, 5, 6), no = p.cell("_inc_c0", 8, 5, 5);
        p.string_line([&](CStr& s) { t.line_set_carry(s); });
        p.lines(t.emit_inc_if_carry(yes.c_str()));
        p.string_line([&](CStr& s) { t.line_clear_carry(s); });
        p.lines(t.emit_inc_if_carry(no.c_str()));
        const std::string add = p.cell("_add_c1", 8, 5, 8);
        // W is loaded after the cell is made and before the carry is set; with the carry set the
        // cell becomes 5 + 3 = 8.
        p.buffer_line([&](std::string& b) { t.line_load_const(3, b); });
        p.string_line([&](CStr& s) { t.line_set_carry(s); });
        p.lines(t.emit_add_if_carry(add.c_str()));
    }

    // The carry from a bit: captured by rotating it into a cleared cell.
    struct BitCase {
        bool clear_form;
        unsigned bits;
        unsigned carry;
    };
    n = 0;
    for (BitCase c :
         {BitCase{true, 0x04, 0}, BitCase{true, 0x00, 1}, BitCase{false, 0x20, 1}, BitCase{false, 0x00, 0}}) {
        const std::string bits = p.cell("_bits" + std::to_string(n), 8, c.bits, c.bits);
        const std::string carry = p.result("_carry" + std::to_string(n), c.carry);
        // The carry starts at the value expected for a tested bit of 0: 1 in the clear form, 0 in
        // the set form. The cases with the bit at 1 are thus the ones in which the carry has to
        // change.
        p.string_line([&](CStr& s) { c.clear_form ? t.line_set_carry(s) : t.line_clear_carry(s); });
        p.lines(c.clear_form ? t.emit_carry_from_bit_clear(bits.c_str(), 2)
                             : t.emit_carry_from_bit_set(bits.c_str(), 5));
        // The result cell starts at 0, so the rotate leaves just the carry in bit 0 and the cell
        // reads 0 or 1.
        p.lines(t.emit_rotate_left(carry.c_str()));
        ++n;
    }

    // Rotates through the carry.
    {
        // With the carry at 0, 0x81 rotated right is 0x40; with the carry at 1, rotated left it is
        // 0x03.
        const std::string rr = p.cell("_rr", 8, 0x81, 0x40), rl = p.cell("_rl", 8, 0x81, 0x03);
        const std::string rlw = p.cell("_rlw", 8, 0x40, 0x40), rlw_out = p.result("_rlw_out", 0x80);
        p.string_line([&](CStr& s) { t.line_clear_carry(s); });
        p.lines(t.emit_rotate_right(rr.c_str()));
        // Each rotate moves the bit it pushes out into the carry, here the 1 from bit 0 of 0x81,
        // so the carry is set anew before every one.
        p.string_line([&](CStr& s) { t.line_set_carry(s); });
        p.lines(t.emit_rotate_left(rl.c_str()));
        p.string_line([&](CStr& s) { t.line_clear_carry(s); });
        // The result goes to W only: W becomes 0x80, and the cell is expected to keep 0x40.
        p.lines(t.emit_rotate_left_to_w(rlw.c_str()));
        p.lines(t.emit_store_w(rlw_out.c_str(), 0));
    }
}

void build_control(Program& p) {
    CPICTarget& t = p.t;
    int n = 0;

    // Counting loops.
    struct LoopCase {
        const char* form;
        unsigned start;
        unsigned rounds;
    };
    // Each counter must end at 0 after the given rounds: 5 counts down in five, and 0xFB counts up
    // through 0xFC, 0xFD, 0xFE and 0xFF to 0 in five.
    for (LoopCase c : {LoopCase{"dec", 5, 5}, LoopCase{"inc", 0xFB, 5}, LoopCase{"dec_f", 3, 3}}) {
        const std::string counter = p.cell("_loop_n" + std::to_string(n), 8, c.start, 0);
        const std::string rounds = p.result("_loop_r" + std::to_string(n), c.rounds);
        const std::string label = "loop_" + std::to_string(n);
        p.text(label);
        // The round is counted ahead of the counter step, because the step must be followed
        // directly by the goto, the one instruction it skips when the counter reaches 0.
        p.lines(t.emit_increment(rounds.c_str(), 8));
        if (std::string(c.form) == "dec") p.lines(t.emit_dec_skip_zero(counter.c_str()));
        if (std::string(c.form) == "inc") p.lines(t.emit_inc_skip_zero(counter.c_str()));
        if (std::string(c.form) == "dec_f") p.lines(t.emit_dec_skip_zero_f(counter.c_str()));
        p.buffer_line([&](std::string& b) { t.line_goto(label.c_str(), b); });
        ++n;
    }

    // Loads, stores, tests and clears at offsets.
    {
        const std::string src = p.cell("_src16", 16, 0xBEEF, 0xBEEF), dst = p.cell("_dst16", 16, 0, 0xBE00);
        p.lines(t.emit_load_w(src.c_str(), 1));
        p.lines(t.emit_store_w(dst.c_str(), 1));
        // Only the byte at offset 1 is cleared, so 0xFFFF becomes 0x00FF.
        const std::string cleared = p.cell("_clr16", 16, 0xFFFF, 0x00FF);
        p.lines(t.emit_clear_var(cleared.c_str(), 1));
    }

    // Skips on the zero and carry flags: the increment after the skip runs
    // (1) or is skipped (0) by the flag that the line before set.
    {
        const std::string zero = p.cell("_zero", 8, 0, 0), nine = p.cell("_nine", 8, 9, 9);
        const auto test_zero = [&] { p.lines(t.emit_test_var(zero.c_str(), 0)); };
        const auto test_nine = [&] { p.lines(t.emit_test_var(nine.c_str(), 0)); };
        const auto set_carry = [&] { p.string_line([&](CStr& s) { t.line_set_carry(s); }); };
        const auto clear_carry = [&] { p.string_line([&](CStr& s) { t.line_clear_carry(s); }); };
        struct SkipCase {
            const char* name;
            std::function<void()> set_flag;
            void (CPICTarget::*skip)(CStr&);
            unsigned ran;
        };
        // By the expected values, the "clear" methods skip when the flag is 1 and the "set"
        // methods skip when it is 0. The ending of each cell name gives the instruction this
        // corresponds to.
        const std::vector<SkipCase> cases = {
            {"_z1_btfss", test_zero, &CPICTarget::line_skip_if_zero_clear, 0},
            {"_z0_btfss", test_nine, &CPICTarget::line_skip_if_zero_clear, 1},
            {"_z1_btfsc", test_zero, &CPICTarget::line_skip_if_zero_set, 1},
            {"_z0_btfsc", test_nine, &CPICTarget::line_skip_if_zero_set, 0},
            {"_c1_btfss", set_carry, &CPICTarget::line_skip_if_carry_clear, 0},
            {"_c0_btfss", clear_carry, &CPICTarget::line_skip_if_carry_clear, 1},
            {"_c1_btfsc", set_carry, &CPICTarget::line_skip_if_carry_set, 1},
            {"_c0_btfsc", clear_carry, &CPICTarget::line_skip_if_carry_set, 0},
        };
        for (const SkipCase& c : cases) {
            // The cell is made first so that its loading code does not come between setting the
            // flag and testing it.
            const std::string ran = p.result(c.name, c.ran);
            c.set_flag();
            p.string_line([&](CStr& s) { (t.*c.skip)(s); });
            // A skip passes over exactly one instruction, so this works only while an 8-bit
            // increment is a single one.
            p.lines(t.emit_increment(ran.c_str(), 8));
        }
    }

    // Literal arithmetic on W (the literal forms keep the low byte).
    struct WCase {
        const char* name;
        unsigned w_before;
        std::function<void()> emit;
        unsigned expected;
    };
    // 300 is 0x12C, whose low byte is 44: adding it to 1 gives 45, and both masking 0xFF with it
    // and loading it give 44. emit_add_const2 lowers W, so 20 becomes 15 with 5 and stays 20 with
    // 0.
    const std::vector<WCase> w_cases = {
        {"_w_add300", 1, [&] { p.lines(t.emit_add_const(300)); }, 45},
        {"_w_sub5", 20, [&] { p.lines(t.emit_add_const2(5)); }, 15},
        {"_w_sub0", 20, [&] { p.lines(t.emit_add_const2(0)); }, 20},
        {"_w_addtext", 1, [&] { p.lines_with_ends(t.emit_add_const_text("D'7'")); }, 8},
        {"_w_and300", 0xFF, [&] { p.buffer_line([&](std::string& b) { t.line_and_const(300, b); }); }, 44},
        {"_w_xor", 0x0F, [&] { p.buffer_line([&](std::string& b) { t.line_complement_w(b); }); }, 0xF0},
        {"_w_clear", 0x55, [&] { p.buffer_line([&](std::string& b) { t.line_clear_w(b); }); }, 0},
        {"_w_load300", 0, [&] { p.buffer_line([&](std::string& b) { t.line_load_const(300, b); }); }, 44},
        {"_w_loadtext", 0, [&] { p.buffer_line([&](std::string& b) { t.line_load_const_text("77", b); }); }, 77},
    };
    const std::string seven = p.cell("_seven", 8, 7, 7);
    for (const WCase& c : w_cases) {
        const std::string out = p.result(c.name, c.expected);
        p.buffer_line([&](std::string& b) { t.line_load_const(static_cast<std::uint16_t>(c.w_before), b); });
        c.emit();
        p.lines(t.emit_store_w(out.c_str(), 0));
    }
    {
        const std::string out = p.result("_w_addvar", 12), to_var = p.cell("_addwf", 8, 30, 35);
        p.buffer_line([&](std::string& b) { t.line_load_const(5, b); });
        p.lines(t.emit_add_var_to_w(seven.c_str()));
        p.lines(t.emit_store_w(out.c_str(), 0));
        // W holds 12 after the previous sum, so 5 is loaded again for 30 + 5 = 35.
        p.buffer_line([&](std::string& b) { t.line_load_const(5, b); });
        p.lines(t.emit_add_w_to_var(to_var.c_str()));
    }

    // Single bits, by number and by the include file's bit names (C is 0, Z is 2).
    p.lines(t.emit_set_bit(p.cell("_setb", 8, 0x00, 0x08).c_str(), 3));
    p.lines(t.emit_set_bit_named(p.cell("_setn", 8, 0x00, 0x01).c_str(), "C"));
    p.lines(t.emit_clear_bit(p.cell("_clrb", 8, 0xFF, 0x7F).c_str(), 7));
    p.lines(t.emit_clear_bit_named(p.cell("_clrn", 8, 0xFF, 0xFB).c_str(), "Z"));

    // Jumps on a bit, and the plain jump.
    {
        const std::string bits = p.cell("_jbits", 8, 0x08, 0x08);
        // Bit 3 of 0x08 is set, so the first jump is taken and its increment passed over, the
        // second falls through and counts 1, and the plain jump leaves 0.
        const std::string a = p.result("_jump_set", 0), b = p.result("_jump_clear", 1), c = p.result("_jump_goto", 0);
        p.lines(t.emit_goto_if_bit_set(bits.c_str(), 3, "over_1"));
        p.lines(t.emit_increment(a.c_str(), 8));
        p.text("over_1");
        p.lines(t.emit_goto_if_bit_clear(bits.c_str(), 3, "over_2"));
        p.lines(t.emit_increment(b.c_str(), 8));
        p.text("over_2");
        p.string_line([&](CStr& s) { t.line_goto_string("over_3", s); });
        p.lines(t.emit_increment(c.c_str(), 8));
        p.text("over_3");
    }

    // The interrupt context: W, the flags, FSR and PCLATH come back unchanged
    // although the handler changes all of them.
    {
        // The flags are read as C (1) plus Z (4) with DC (2) clear, hence 0x05.
        const std::string w = p.result("_ctx_w", 0x5A), flags = p.result("_ctx_flags", 0x05),
                          fsr = p.result("_ctx_fsr", 0x33), pclath = p.result("_ctx_pclath", 0x00);
        p.buffer_line([&](std::string& b) { t.line_load_const(0x33, b); });
        p.lines(t.emit_store_w("FSR", 0));
        p.lines(t.emit_set_bit_named("STATUS", "C"));
        p.lines(t.emit_set_bit_named("STATUS", "Z"));
        p.lines(t.emit_clear_bit_named("STATUS", "DC"));
        // Loaded last, as the FSR value above also went through W; a literal load leaves the flags
        // just set alone.
        p.buffer_line([&](std::string& b) { t.line_load_const(0x5A, b); });
        // A plain call enters the handler at a known point, and like an interrupt it pushes the
        // return address.
        p.text("\tcall _interrupt");
        // The order of reading matters: W is stored before the next load overwrites it, and STATUS
        // is read before any other movf can change Z.
        p.lines(t.emit_store_w(w.c_str(), 0));
        p.lines(t.emit_load_w("STATUS", 0));
        p.buffer_line([&](std::string& b) { t.line_and_const(0x07, b); });
        p.lines(t.emit_store_w(flags.c_str(), 0));
        p.lines(t.emit_load_w("FSR", 0));
        p.lines(t.emit_store_w(fsr.c_str(), 0));
        p.lines(t.emit_load_w("PCLATH", 0));
        p.lines(t.emit_store_w(pclath.c_str(), 0));
    }

    // Constant-table reads across the 256-word boundary: the table's entries
    // lie at 0x08FE, 0x08FF, 0x0900 and 0x0901.
    for (unsigned i = 0; i < 4; ++i) {
        const std::string out = p.result("_tab" + std::to_string(i), 11 * (i + 1));
        p.buffer_line([&](std::string& b) { t.line_load_const(static_cast<std::uint16_t>(i), b); });
        // The index waits in a temporary while the table read is prepared, and the TMP_RELEASE
        // load brings it back to W for the call and frees the temporary.
        p.lines(t.emit_store_w(TMP_NEW, 0));
        p.lines_with_ends(t.emit_const_table_read("arr000"));
        p.lines(t.emit_load_w(TMP_RELEASE, 0));
        p.text("\tcall arr000");
        p.lines(t.emit_store_w(out.c_str(), 0));
        // The table lies beyond the first 2048 words, so PCLATH still points there after the
        // return; left so, the next goto or call of the main code would land in the wrong page.
        p.lines(t.emit_clear_var("PCLATH", 0));
    }
}

// Builds the program around the test code, assembles it, runs it to its end
// in the simulator and compares every test cell with its expected value.
void run_in_simulator(const std::function<void(Program&)>& build) {
    DeviceScope chip("PIC16F877");
    CPICTarget target;
    Program program(target);
    build(program);
    // Written last: a run that stops early leaves it 0.
    program.cell("_finished", 8, 0xC3, 0xC3);

    // The main code with its temporaries numbered and its control lines gone.
    CTempNumbering numbering;
    CAsmLineList main_code;
    // Taken by copy because resolve() rewrites the line in place, putting numbered names where the
    // temporaries are.
    for (std::string line : program.code().texts()) {
        ASSERT_NE(numbering.resolve(line), CTempNumbering::TMP_LINE_BAD) << line;
        // Control lines still pass through resolve() above, since they move the count of taken
        // temporaries, but they are no assembler source and are dropped here.
        if (!parse_tmp_control_line(line.c_str(), nullptr)) main_code.add_line(line);
    }
    ASSERT_EQ(numbering.live(), 0);

    // The interrupt function: save, change everything, restore, return.
    CAsmLineList interrupt_code;
    interrupt_code.add_line("_interrupt\r\n");
    append_lines(interrupt_code, target.emit_save_context(), nullptr, 1);
    // Leaves PCLATH at 8, FSR at 0 and W at 1 + 1 = 2, and the addition clears C and Z, so a
    // register that is not restored shows in the _ctx cells.
    for (const char* line : {"\tmovlw D'8'", "\tmovwf PCLATH", "\tclrf FSR", "\tmovlw D'1'", "\taddlw D'1'"})
        interrupt_code.add_line(std::string(line) + "\r\n");
    append_lines(interrupt_code, target.emit_restore_context(), nullptr, 1);
    std::string retfie;
    target.line_return(retfie, 1);
    interrupt_code.add_line(retfie + "\r\n");

    CAsmFileLines file;
    target.write_banner(file);
    target.write_include(file, "p16f877.inc");
    file.add_line("\t__CONFIG _WDT_OFF\r\n");  // no watchdog reset in the middle of the run
    target.write_variables_header(file, 0x20);
    for (const Program::Cell& cell : program.cells())
        append_lines(file, target.declare_variable(cell.name.c_str(), cell.address, 1), "\r\n", 1);
    const char* const context[] = {"__int_save_cont_W", "__int_save_cont_STATUS", "__int_save_cont_FSR",
                                   "__int_save_cont_PCLATH"};
    // 0x70 to 0x7F is the RAM this chip shows in every bank, so the saved context can be reached
    // whichever bank is selected.
    for (int i = 0; i < 4; ++i)
        append_lines(file, target.declare_variable(context[i], static_cast<std::uint16_t>(0x70 + i), 1), "\r\n", 1);
    // As many temporaries are declared as were in use at once. They start at 0x78, so there is
    // room for eight up to 0x7F.
    for (int i = 0; i < numbering.peak(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "_code_tmp_%04d", i);
        append_lines(file, target.declare_variable(name, static_cast<std::uint16_t>(0x78 + i), 1), "\r\n", 1);
    }
    target.write_interrupt_vector(file, &interrupt_code);
    target.write_start_label(file);
    for (const std::string& line : main_code.texts()) file.add_line(line);
    // The main code ends in a jump to itself, and this label is also where the simulator is told
    // to stop. Main code must stay below 0x0800, as its jumps rely on PCLATH being 0.
    file.add_line("end_of_tests\r\n");
    std::string jump;
    target.line_goto("end_of_tests", jump);
    file.add_line(jump + "\r\n");
    // The jump instruction of the table sits at 0x08FD, so index 0 leads to 0x08FE. For index 2
    // the low byte wraps from 0xFE to 0x00, and PCLATH must already hold 9 to reach 0x0900.
    file.add_line("\tORG 0x08FD\r\n");
    file.add_line("arr000\r\n");
    append_lines(file, target.emit_add_w_to_var("PCL"), "\r\n", 1);
    for (unsigned i = 0; i < 4; ++i) {
        std::string entry;
        target.line_return_const(static_cast<std::uint16_t>(11 * (i + 1)), entry);
        file.add_line(entry + "\r\n");
    }
    target.write_end(file);
    // The cells grow upwards from 0x20 and must end below the saved context at 0x70. The last cell
    // is _finished, and the added 1 leaves room for a second byte.
    ASSERT_LT(program.cells().back().address + 1, 0x70) << "the test cells overflow bank 0";

    std::vector<zek_test::Var> vars;
    for (const Program::Cell& cell : program.cells()) vars.emplace_back(cell.name, cell.width / 8);
    zek_test::RunOptions options;
    options.stop = "end_of_tests";
    // Bounds the run if a faulty loop or jump keeps the program from reaching the stop label.
    options.max_cycles = 200000;
    const zek_test::RunResult r = zek_test::run_program("PIC16F877", joined(file), vars, options);
    // The ASSERT macros return from this function only, not from the test, so a test should have
    // nothing after its call that relies on the run.
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.assembly.messages.find("Error"), std::string::npos) << r.assembly.messages;
    for (const Program::Cell& cell : program.cells()) {
        SCOPED_TRACE(cell.name);
        EXPECT_EQ(r[cell.name], cell.expected);
    }
}

TEST(Pic14Gpasm, ArithmeticLinesComputeWhatTheyAreFor) {
    ZEK_REQUIRE_GPUTILS();
    run_in_simulator(build_arithmetic);
}

TEST(Pic14Gpasm, JumpsLoopsContextAndTablesDoWhatTheyAreFor) {
    ZEK_REQUIRE_GPUTILS();
    run_in_simulator(build_control);
}

}  // namespace

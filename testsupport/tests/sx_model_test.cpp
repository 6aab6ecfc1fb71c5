// The word-level SX model: first against gpsim running the same words as a
// PIC16C54 (the instructions both cores share) and a PIC16F505 (page bits
// and FSR banks as the SX28 has them for pages 0-1 and banks 0-3), then the
// SX's own instructions and memory layout against values worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "pic_harness.h"
#include "sx_model.h"
#include "sx_spelling.h"
#include "test_support.h"

namespace {

using zek_test::SxModel;

// ---------------------------------------------------------------------------
// Against gpsim

// The two 12-bit PICs the SX is measured against: the PIC16C54 (one page,
// registers 0x08-0x1F) for the instructions, the PIC16F505 (two pages, and
// banks 0-3 selected by FSR bits 6-5 as the SX28 does with bits 7-5) for the
// page bits and the banked registers.
struct Pic {
    const char* gpasm;
    unsigned memory_words;
    unsigned fsr_mask;                // the FSR bits that hold an address
    std::vector<unsigned> registers;  // the RAM compared
};

std::vector<unsigned> register_range(std::initializer_list<std::pair<unsigned, unsigned>> ranges) {
    std::vector<unsigned> r;
    for (const auto& [first, last] : ranges)
        for (unsigned a = first; a <= last; ++a) r.push_back(a);
    return r;
}

const Pic kPic16c54{"16c54", 512, 31, register_range({{0x08, 0x1F}})};
const Pic kPic16f505{"16f505", 1024, 127, register_range({{0x08, 0x1F}, {0x30, 0x3F}, {0x50, 0x5F}, {0x70, 0x7F}})};

// Every program clears its registers through FSR and INDF first (the
// banked ones from the top down, then the global ones 0x0F-0x08; FSR bits
// above the address read 1 on the PICs), runs its body (which leaves 0x1F
// alone) and puts W into 0x1F at the end. STATUS is sampled into RAM with
// "movf 3,w / andlw 7 / movwf n" for C, DC and Z.
std::string pic_program(const Pic& pic, const std::string& body) {
    const std::string mask = std::to_string(pic.fsr_mask);
    return "\tradix dec\n"
           "\torg 0\n"
           "main\n"
           "\tmovlw " +
           mask +
           "\n"
           "\tmovwf 4\n"
           "clear_banks\n"
           "\tbtfsc 4,4\n"
           "\tclrf 0\n"
           "\tdecf 4,1\n"
           "\tmovf 4,0\n"
           "\tandlw " +
           mask +
           "\n"
           "\txorlw 15\n"
           "\tbtfss 3,2\n"
           "\tgoto clear_banks\n"
           "clear_globals\n"
           "\tclrf 0\n"
           "\tdecf 4,1\n"
           "\tmovf 4,0\n"
           "\tandlw " +
           mask +
           "\n"
           "\txorlw 7\n"
           "\tbtfss 3,2\n"
           "\tgoto clear_globals\n"
           "\tclrf 4\n" +
           body +
           "\tmovwf 31\n"
           "end_of_test\n"
           "\tgoto end_of_test\n"
           "\torg " +
           std::to_string(pic.memory_words - 1) +
           "\n"
           "\tgoto main\n"
           "\tend\n";
}

struct SharedCase {
    const char* name;
    const char* body;
};

const SharedCase kShared[] = {
    {"add_flags",
     // 0x0F+0x01: DC only; 0xF0+0x10: C and Z; 0x88+0x88: C and DC;
     // 0x22+0x33: none; addwf to W keeps the register.
     "\tmovlw 15\n\tmovwf 8\n\tmovlw 1\n\taddwf 8,1\n\tmovf 3,0\n\tandlw 7\n\tmovwf 9\n"
     "\tmovlw 240\n\tmovwf 10\n\tmovlw 16\n\taddwf 10,1\n\tmovf 3,0\n\tandlw 7\n\tmovwf 11\n"
     "\tmovlw 136\n\tmovwf 12\n\taddwf 12,0\n\tmovwf 13\n\tmovf 3,0\n\tandlw 7\n\tmovwf 14\n"
     "\tmovlw 34\n\tmovwf 15\n\tmovlw 51\n\taddwf 15,1\n\tmovf 3,0\n\tandlw 7\n\tmovwf 16\n"
     "\tmovlw 200\n"},
    {"sub_flags",
     // f - W: 5-3 (C, DC), 3-5 (borrow: no C, no DC), 7-7 (C, DC, Z),
     // 0x20-0x01 (C, half borrow), 0x01-0x20 (borrow, DC), result to W.
     "\tmovlw 5\n\tmovwf 8\n\tmovlw 3\n\tsubwf 8,1\n\tmovf 3,0\n\tandlw 7\n\tmovwf 9\n"
     "\tmovlw 3\n\tmovwf 10\n\tmovlw 5\n\tsubwf 10,1\n\tmovf 3,0\n\tandlw 7\n\tmovwf 11\n"
     "\tmovlw 7\n\tmovwf 12\n\tsubwf 12,1\n\tmovf 3,0\n\tandlw 7\n\tmovwf 13\n"
     "\tmovlw 32\n\tmovwf 14\n\tmovlw 1\n\tsubwf 14,1\n\tmovf 3,0\n\tandlw 7\n\tmovwf 15\n"
     "\tmovlw 1\n\tmovwf 16\n\tmovlw 32\n\tsubwf 16,0\n\tmovwf 17\n\tmovf 3,0\n\tandlw 7\n\tmovwf 18\n"},
    {"logic_and_moves",
     "\tmovlw 204\n\tmovwf 8\n\tmovlw 170\n\tandwf 8,0\n\tmovwf 9\n"
     "\tmovlw 170\n\tiorwf 8,1\n\tmovlw 15\n\txorwf 8,1\n"
     "\tmovlw 85\n\tandlw 15\n\tiorlw 48\n\txorlw 255\n\tmovwf 10\n"
     "\tmovlw 85\n\tandlw 170\n\tmovf 3,0\n\tandlw 7\n\tmovwf 11\n"
     "\tcomf 8,0\n\tmovwf 12\n\tcomf 12,1\n"
     "\tmovlw 18\n\tmovwf 13\n\tswapf 13,1\n\tswapf 13,0\n\tmovwf 14\n"
     "\tclrf 15\n\tmovf 15,1\n\tmovf 3,0\n\tandlw 7\n\tmovwf 16\n"
     "\tmovlw 9\n\tmovwf 17\n\tclrw\n\tmovf 3,0\n\tandlw 7\n\tmovwf 18\n"
     "\tmovlw 1\n\txorlw 255\n\tmovwf 19\n\tmovlw 255\n\txorlw 255\n\tmovf 3,0\n\tandlw 7\n\tmovwf 20\n"},
    {"inc_dec_and_skips",
     // A counted loop (decfsz), an incfsz that wraps, skips on both bit values.
     "\tmovlw 5\n\tmovwf 8\n\tclrf 9\n"
     "loop\n\tincf 9,1\n\tdecfsz 8,1\n\tgoto loop\n"
     "\tmovlw 254\n\tmovwf 10\n\tincfsz 10,1\n\tincf 11,1\n\tincfsz 10,1\n\tincf 11,1\n"
     "\tmovlw 1\n\tmovwf 12\n\tdecfsz 12,0\n\tincf 13,1\n\tmovwf 14\n"
     "\tmovlw 4\n\tmovwf 15\n"
     "\tbtfsc 15,2\n\tincf 16,1\n\tbtfsc 15,1\n\tincf 17,1\n"
     "\tbtfss 15,2\n\tincf 18,1\n\tbtfss 15,0\n\tincf 19,1\n"
     "\tdecf 20,0\n\tmovwf 21\n\tincf 21,0\n\tmovf 3,0\n\tandlw 7\n\tmovwf 22\n"},
    {"bits_and_rotates",
     "\tbsf 8,0\n\tbsf 8,7\n\tbsf 8,4\n\tbcf 8,0\n"
     "\tmovlw 129\n\tmovwf 9\n\tbcf 3,0\n\trrf 9,1\n\tmovf 3,0\n\tandlw 1\n\tmovwf 10\n"
     "\trrf 9,1\n\tmovf 3,0\n\tandlw 1\n\tmovwf 11\n"
     "\tmovlw 129\n\tmovwf 12\n\tbcf 3,0\n\trlf 12,1\n\trlf 12,1\n\tmovf 3,0\n\tandlw 1\n\tmovwf 13\n"
     "\tbsf 3,0\n\trlf 12,0\n\tmovwf 14\n\tbsf 3,0\n\trrf 12,0\n\tmovwf 15\n"},
    {"calls_and_tables",
     // Two levels of calls (the PIC16C54 has two), retlw, and a table read
     // through a write to PCL.
     "\tgoto body\n"
     "table\n\taddwf 2,1\n\tretlw 11\n\tretlw 22\n\tretlw 33\n"
     "inner\n\tincf 9,1\n\tretlw 77\n"
     "outer\n\tincf 8,1\n\tcall inner\n\tmovwf 10\n\tretlw 88\n"
     "body\n\tcall outer\n\tmovwf 11\n"
     "\tmovlw 2\n\tcall table\n\tmovwf 12\n\tmovlw 0\n\tcall table\n\tmovwf 13\n"},
    {"indirect",
     "\tmovlw 16\n\tmovwf 4\n\tmovlw 100\n"
     "fill_up\n\tmovwf 0\n\tincf 0,0\n\tincf 4,1\n\tbtfss 4,2\n\tgoto fill_up\n"
     "\tmovlw 17\n\tmovwf 4\n\tincf 0,1\n\tmovf 0,0\n\tmovwf 8\n"
     "\tmovlw 10\n\tmovwf 4\n\tmovlw 66\n\tmovwf 0\n\tmovlw 18\n\tmovwf 4\n\tswapf 0,0\n"},
    {"multiply_by_shift_and_add",
     // 23 * 11 in 16 bits, by the schoolbook loop.
     "\tmovlw 23\n\tmovwf 8\n\tmovlw 11\n\tmovwf 9\n\tclrf 10\n\tclrf 11\n\tmovlw 8\n\tmovwf 12\n"
     "mul\n\tbcf 3,0\n\trrf 9,1\n\tbtfss 3,0\n\tgoto noadd\n"
     "\tmovf 8,0\n\taddwf 11,1\n"
     "noadd\n\trrf 11,1\n\trrf 10,1\n\tdecfsz 12,1\n\tgoto mul\n\tmovf 10,0\n"},
};

// Runs each program in gpsim and in the model, and compares the registers.
void compare_with_gpsim(const Pic& pic, const SharedCase* cases, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const SharedCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string program = pic_program(pic, c.body);
        const zek_test::RunResult gpsim = zek_test::run_program(pic.gpasm, program, {});
        ASSERT_TRUE(gpsim.ok()) << gpsim.error << "\n" << program;

        SxModel model("SX28AC", pic.memory_words);
        std::string error;
        ASSERT_TRUE(model.load_hex_file(gpsim.assembly.hex_path, &error)) << error;
        model.poison_ram(0x5A);
        const auto r = model.run(100000, gpsim.assembly.symbols.at("end_of_test"));
        ASSERT_TRUE(r.reached) << r.error;
        for (unsigned a : pic.registers) EXPECT_EQ(model.ram(a), gpsim.sim.ram[a]) << "register 0x" << std::hex << a;
    }
}

TEST(SxModelAgainstGpsim, SharedInstructionsComputeAsThePic16c54) {
    ZEK_REQUIRE_GPUTILS();
    compare_with_gpsim(kPic16c54, kShared, std::size(kShared));
}

const SharedCase kPaged[] = {
    {"banks_through_fsr",
     // Banks 1 and 3 by FSR, a global register seen from every bank, an
     // indirect access into bank 2 read back directly.
     "\tmovlw 32\n\tmovwf 4\n\tmovlw 11\n\tmovwf 16\n\tmovlw 12\n\tmovwf 31\n\tmovlw 13\n\tmovwf 8\n"
     "\tmovlw 96\n\tmovwf 4\n\tmovlw 14\n\tmovwf 20\n\tincf 8,1\n"
     "\tmovlw 85\n\tmovwf 4\n\tmovlw 15\n\tmovwf 0\n\tincf 21,0\n\tmovwf 22\n"
     "\tclrf 4\n\tmovwf 17\n"},
    {"page_bits_with_goto_call_and_retlw",
     // A call into page 1 (retlw leaves the page bit set), a goto on page 1,
     // a call to a label in the second half of page 1 (bit 8 is cleared: it
     // lands 256 words lower), and back to page 0.
     "\tbsf 3,5\n\tcall sub_p1\n\tmovwf 8\n\tmovf 3,0\n\tandlw 96\n\tmovwf 9\n"
     "\tgoto far_p1\n"
     "back\n\tbsf 3,5\n\tcall high_p1\n\tmovwf 11\n\tbcf 3,5\n"
     "\tgoto done\n"
     "\torg 528\nsub_p1\n\tincf 12,1\n\tretlw 21\n"
     "\torg 560\nfar_p1\n\tmovlw 22\n\tmovwf 10\n\tbcf 3,5\n\tgoto back\n"
     "\torg 600\n\tincf 13,1\n\tretlw 23\n"
     "\torg 856\nhigh_p1\n\tretlw 99\n"
     "\torg 96\ndone\n\tmovlw 7\n"},
};

TEST(SxModelAgainstGpsim, PageBitsAndBanksWorkAsOnThePic16f505) {
    ZEK_REQUIRE_GPUTILS();
    compare_with_gpsim(kPic16f505, kPaged, std::size(kPaged));
}

// ---------------------------------------------------------------------------
// The SX's own instructions and memory layout, worked out by hand

constexpr std::uint8_t kPoison = 0xA5;

// Native text from the reset line on: the program's code region, which
// defines start and end_of_test.
struct Native {
    const char* chip;
    const char* code;
    const char* device = "PAGES8";
};

zek_test::SxRun run_native(const Native& n, const std::string& stop = "end_of_test", std::uint64_t steps = 10000) {
    return zek_test::run_scn(n.chip, std::string("\tDEVICE ") + n.device + "\r\n\treset\tstart\r\n" + n.code, stop,
                             steps, kPoison);
}

struct SxCase {
    const char* name;
    Native program;
    std::map<unsigned, unsigned> ram;  // compiler RAM address -> value at end_of_test
    int w = -1;                        // W at end_of_test, when not -1
    std::function<void(const SxModel&)> more = nullptr;
    const char* interrupt_at = nullptr;  // label where an interrupt comes in
};

const SxCase kSxCases[] = {
    {"bank_selects_the_upper_sixteen_registers",
     {"SX28AC",
      "start\n\tbank 030h\n\tmov w,#17\n\tmov 16,w\n\tbank 070h\n\tmov w,#34\n\tmov 31,w\n"
      "\tmov w,#51\n\tmov 8,w\n\tbank 010h\n\tmov w,#68\n\tmov 16,w\n"
      "\tbank 030h\n\tmov w,16\n\tmov 9,w\n"
      "end_of_test\n\tjmp end_of_test\n"},
     {{0x30, 17}, {0x7F, 34}, {0x08, 51}, {0x10, 68}, {0x09, 17}, {0x50, kPoison}, {0x70, kPoison}},
     17,
     [](const SxModel& m) { EXPECT_EQ(m.fsr(), 0x20); }},
    {"indirect_access_takes_the_whole_fsr",
     // FSR 0x55: bank 2's register 0x15; 0x2A: bit 4 clear, so global 0x0A;
     // a direct access then goes to the bank FSR's top bits name.
     {"SX28AC",
      "start\n\tmov w,#85\n\tmov fsr,w\n\tmov w,#7\n\tmov indf,w\n"
      "\tmov w,#42\n\tmov fsr,w\n\tmov w,#9\n\tmov indf,w\n"
      "\tmov w,#181\n\tmov fsr,w\n\tmov w,#3\n\tmov indf,w\n\tinc indf\n"
      "\tmov w,#85\n\tmov fsr,w\n\tmov w,indf\n\tmov 8,w\n\tmov w,#1\n\tmov 22,w\n"
      "end_of_test\n\tjmp end_of_test\n"},
     {{0x55, 7}, {0x0A, 9}, {0xB5, 4}, {0x08, 7}, {0x56, 1}, {0x16, kPoison}},
     1},
    {"page_bits_steer_jmp_and_call_and_retp_resets_them",
     // call sub1 on page 1 returns with retp (page bits back to 0); jmp far
     // needs the page line; sub2 returns with ret, so the page bits stay 1
     // and "jmp landing" lands on page 1 at landing's place within the page
     // (landing is at 15, so at 527).
     {"SX28AC",
      "start\n\tpage 512\n\tcall sub1\n\tmov 8,w\n\tmov w,3\n\tand w,#224\n\tmov 12,w\n"
      "\tpage 512\n\tjmp far\n"
      "back\n\tpage 512\n\tcall sub2\n\tmov w,3\n\tand w,#224\n\tmov 13,w\n\tjmp landing\n"
      "end_of_test\n\tjmp end_of_test\n"
      "landing\n\tmov w,#99\n\tmov 10,w\n\tjmp end_of_test\n"
      "\torg 527\n\tmov w,#66\n\tmov 10,w\n\tpage 0\n\tjmp end_of_test\n"
      "\torg 540\nsub1\n\tmov w,#33\n\tretp\nsub2\n\tret\n"
      "\torg 576\nfar\n\tmov w,#44\n\tmov 9,w\n\tpage 0\n\tjmp back\n"},
     {{0x08, 33}, {0x09, 44}, {0x0A, 66}, {0x0C, 0}, {0x0D, 32}},
     66,
     [](const SxModel& m) {
         EXPECT_EQ(m.status() >> 5, 0);
         EXPECT_EQ(m.stack_depth(), 0u);
     }},
    {"call_lands_in_the_first_half_of_the_page",
     // up_half is at 812 (page 1, offset 300): a call keeps 8 bits and clears
     // bit 8, so it lands at 512 + 44.
     {"SX28AC",
      "start\n\tpage 512\n\tcall up_half\n\tmov 9,w\n"
      "end_of_test\n\tjmp end_of_test\n"
      "\torg 556\n\tmov w,#55\n\tmov 11,w\n\tretp\n"
      "\torg 812\nup_half\n\tmov w,#1\n\tmov 11,w\n\tretp\n"},
     {{0x0B, 55}, {0x09, 55}},
     55},
    {"retw_returns_its_literal",
     {"SX28AC",
      "start\n\tmov w,#1\n\tcall table\n\tmov 8,w\n"
      "end_of_test\n\tjmp end_of_test\n"
      "table\n\tretw 123\n"},
     {{0x08, 123}},
     123},
    {"iread_reads_a_program_word_into_m_and_w",
     // Address 0x123 = M 1, W 35; the word there is mov w,#90, 0xC5A.
     {"SX28AC",
      "start\n\tmov w,#35\n\tmov m,#1\n\tiread\n\tmov 8,w\n\tmov w,m\n\tmov 9,w\n"
      "end_of_test\n\tjmp end_of_test\n"
      "\torg 291\n\tmov w,#90\n"},
     {{0x08, 90}, {0x09, 12}},
     12},
    {"mode_register_selects_the_port_register_written",
     {"SX28AC",
      "start\n\tmov m,#15\n\tmov w,#170\n\tmov !rb,w\n\tmov m,#14\n\tmov w,#85\n\tmov !rb,w\n"
      "\tmov w,#9\n\tmov m,w\n\tmov w,#0\n\tmov w,m\n\tmov 8,w\n"
      "\tmov w,#99\n\tmov !option,w\n"
      "end_of_test\n\tjmp end_of_test\n"},
     {{0x08, 9}},
     99,
     [](const SxModel& m) {
         EXPECT_EQ(m.port_control(15, 6), 170);
         EXPECT_EQ(m.port_control(14, 6), 85);
         EXPECT_EQ(m.port_control(15, 5), 0);
         EXPECT_EQ(m.option(), 99);
     }},
    {"reti_restores_w_status_and_fsr",
     // The interrupt code at 0 counts in 0x08 and spoils W, FSR and C.
     {"SX28AC",
      "\tinc 8\n\tmov w,#64\n\tmov fsr,w\n\tsetb 3.0\n\tmov w,#200\n\treti\n"
      "start\n\tmov w,#32\n\tmov fsr,w\n\tclrb 3.0\n\tmov w,#77\n"
      "wait\n\tmov 9,w\n\tmov w,fsr\n\tmov 10,w\n\tmov w,3\n\tand w,#1\n\tmov 11,w\n"
      "end_of_test\n\tjmp end_of_test\n"},
     {{0x08, kPoison + 1}, {0x09, 77}, {0x0A, 32}, {0x0B, 0}},
     0,
     nullptr,
     "wait"},
    {"retiw_adds_w_to_rtcc",
     {"SX28AC",
      "\tmov w,#10\n\tretiw\n"
      "start\n\tclr 1\n\tmov w,#5\n"
      "wait\n\tmov 9,w\n\tmov w,1\n\tmov 8,w\n"
      "end_of_test\n\tjmp end_of_test\n"},
     {{0x08, 10}, {0x09, 5}},
     10,
     nullptr,
     "wait"},
    {"stack_holds_eight_calls",
     {"SX28AC",
      "start\n\tmov w,#8\n\tmov 8,w\n\tcall rec\n"
      "end_of_test\n\tjmp end_of_test\n"
      "rec\n\tdecsz 8\n\tcall rec\n\tret\n"},
     {{0x08, 0}},
     8},
    {"unwritten_register_reads_the_poison",
     {"SX28AC",
      "start\n\tbank 0F0h\n\tmov w,20\n\tmov 8,w\n"
      "end_of_test\n\tjmp end_of_test\n"},
     {{0x08, kPoison}, {0xF4, kPoison}},
     kPoison},
    {"carryx_takes_the_carry_into_add_and_sub",
     // 5 + 3 + carry 1 = 9; 9 - 3 - borrow 1 = 5; 5 - 5 with no borrow = 0
     // with carry and zero set.
     {"SX28AC",
      "start\n\tmov w,#5\n\tmov 8,w\n\tsetb 3.0\n\tmov w,#3\n\tadd 8,w\n\tmov w,8\n\tmov 9,w\n"
      "\tclrb 3.0\n\tmov w,#3\n\tsub 8,w\n\tmov w,8\n\tmov 10,w\n"
      "\tsetb 3.0\n\tmov w,#5\n\tsub 8,w\n\tmov w,3\n\tand w,#5\n\tmov 11,w\n"
      "end_of_test\n\tjmp end_of_test\n",
      "PAGES8, CARRYX"},
     {{0x09, 9}, {0x0A, 5}, {0x08, 0}, {0x0B, 5}},
     5},
    {"sx52_banks_are_sixteen_registers",
     // bank 030h sets FSR bits 6-4 to 1: register 0x10 is address 0x10;
     // FSR 0x90 is bank 9; FSR below 0x10 is a global register.
     {"SX52BD",
      "start\n\tbank 030h\n\tmov w,#5\n\tmov 16,w\n"
      "\tmov w,#144\n\tmov fsr,w\n\tmov w,#3\n\tmov 31,w\n"
      "\tmov w,#11\n\tmov 10,w\n"
      "\tmov w,#165\n\tmov fsr,w\n\tmov w,#6\n\tmov indf,w\n"
      "\tmov w,#12\n\tmov fsr,w\n\tmov w,#8\n\tmov indf,w\n\tbank 070h\n"
      "end_of_test\n\tjmp end_of_test\n"},
     {{0x10, 5}, {0x9F, 3}, {0x0A, 11}, {0xA5, 6}, {0x0C, 8}, {0x30, kPoison}, {0x1F, kPoison}},
     8,
     [](const SxModel& m) { EXPECT_EQ(m.fsr(), 0x3C); }},
};

TEST(SxModel, SxInstructionsAndLayoutGiveHandWorkedValues) {
    ZEK_REQUIRE_TOOL("gpasm");
    for (const SxCase& c : kSxCases) {
        SCOPED_TRACE(c.name);
        zek_test::SxRun r = run_native(c.program, c.interrupt_at ? c.interrupt_at : "end_of_test");
        ASSERT_TRUE(r.ok()) << r.error << "\n" << r.assembly.spelling.text;
        SxModel& m = *r.model;
        if (c.interrupt_at) {
            EXPECT_FALSE(m.in_interrupt());
            m.interrupt();
            EXPECT_TRUE(m.in_interrupt());
            const auto after = m.run(10000, r.symbol("end_of_test"));
            ASSERT_TRUE(after.reached) << after.error;
            // The handler's reti has ended the interrupt.
            EXPECT_FALSE(m.in_interrupt());
        }
        for (const auto& [address, value] : c.ram) EXPECT_EQ(m.ram(address), value) << "RAM 0x" << std::hex << address;
        if (c.w >= 0) {
            EXPECT_EQ(m.w(), c.w);
        }
        if (c.more) c.more(m);
    }
}

// How a run ends when it does not reach its stop address.
TEST(SxModel, RunsEndOnFaultsAndBudgets) {
    ZEK_REQUIRE_TOOL("gpasm");
    struct Case {
        const char* name;
        const char* code;
        SxModel::Stop stop;
        const char* error;
    };
    const Case cases[] = {
        {"ninth_call",
         "start\n\tmov w,#9\n\tmov 8,w\n\tcall rec\nend_of_test\n\tjmp end_of_test\n"
         "rec\n\tdecsz 8\n\tcall rec\n\tret\n",
         SxModel::Stop::StackOverflow, "a call with all eight stack levels in use at 0x"},
        {"return_without_call", "start\n\tnop\n\tretp\nend_of_test\n\tjmp end_of_test\n", SxModel::Stop::StackUnderflow,
         "a return with an empty stack at 0x"},
        {"sleep", "start\n\tsleep\nend_of_test\n\tjmp end_of_test\n", SxModel::Stop::Sleep, "sleep at 0x"},
        {"endless_loop", "start\n\tjmp start\nend_of_test\n\tjmp end_of_test\n", SxModel::Stop::Steps,
         "the step budget of 1000 ran out at 0x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const zek_test::SxRun r = run_native({"SX28AC", c.code}, "end_of_test", 1000);
        ASSERT_TRUE(r.model) << r.error;
        EXPECT_FALSE(r.run.reached);
        EXPECT_EQ(r.run.stop, c.stop);
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
    }
}

TEST(SxModel, ResetAndWordsNoInstructionHas) {
    // The reset jump is the last word: it runs first, with the page bits 0.
    std::vector<std::uint16_t> words(512, 0xFFF);
    words[511] = 0xA03;  // jmp 3
    words[3] = 0x001;    // no SX instruction
    SxModel m("SX28AC", 512);
    std::string error;
    ASSERT_TRUE(m.load_words(words, &error)) << error;
    EXPECT_EQ(m.pc(), 511u);
    EXPECT_EQ(m.status(), 0x18);  // TO and PD set, page bits 0
    const auto r = m.run(100);
    EXPECT_EQ(r.stop, SxModel::Stop::NoInstruction);
    EXPECT_EQ(m.pc(), 3u);
    EXPECT_EQ(r.steps, 2u);
    EXPECT_EQ(r.error.rfind("no SX instruction has the word 0x1 at 0x3", 0), 0u) << r.error;
    // A program that does not fit the memory is refused.
    words.resize(1024, 0xFFF);
    words[600] = 0x000;
    EXPECT_FALSE(m.load_words(words, &error));
    EXPECT_EQ(error, "word at 600 lies past the 512 words of program memory");
}

TEST(SxModel, MalformedHexIsRefusedByLine) {
    struct Case {
        const char* hex;
        const char* error;
    };
    const Case cases[] = {
        {":020000000A0AEA\n:00000001FF\n", ""},
        {":020000000A0AEB\n:00000001FF\n", "HEX line 1: checksum does not match"},
        {":020000000A0AEA\n020000000A0AEA\n", "HEX line 2: not a record"},
        {":02000000XA0AEA\n:00000001FF\n", "HEX line 1: not a hexadecimal digit"},
        {":030000000A0AEA\n:00000001FF\n", "HEX line 1: length does not match the record"},
        {":020000000A0AEA\n", "HEX line 2: no end-of-file record"},
        {":02000000", "HEX line 1: not a record"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> words;
        std::string error;
        const bool ok = zek_test::read_hex_words(c.hex, words, &error);
        EXPECT_EQ(ok, *c.error == '\0') << c.hex;
        if (ok) {
            ASSERT_EQ(words.size(), 1u);
            EXPECT_EQ(words[0], 0xA0A);
        } else {
            EXPECT_EQ(error, c.error) << c.hex;
        }
    }
}

// Which words a file sets: a gap stays unset, a set 0xFFF (the word of
// `not w`) counts.
TEST(SxModel, HexWordsTellWhichTheFileSets) {
    std::vector<std::uint16_t> words;
    std::vector<bool> filled;
    std::string error;
    ASSERT_TRUE(zek_test::read_hex_words(":020000000A0AEA\n:02000400FF0FEC\n:00000001FF\n", words, &error, &filled))
        << error;
    EXPECT_EQ(words, (std::vector<std::uint16_t>{0xA0A, 0xFFF, 0xFFF}));
    EXPECT_EQ(filled, (std::vector<bool>{true, false, true}));
}

}  // namespace

namespace {

// Words worked out by hand from the instruction table, so that the FSR cases
// below depend on no assembler.
std::uint16_t bank_word(unsigned k) { return static_cast<std::uint16_t>(0x018 | (k & 7)); }
std::uint16_t load_w(unsigned literal) { return static_cast<std::uint16_t>(0xC00 | (literal & 0xFF)); }
std::uint16_t store_w(unsigned f) { return static_cast<std::uint16_t>(0x020 | (f & 31)); }  // mov f,w
std::uint16_t read_f(unsigned f) { return static_cast<std::uint16_t>(0x200 | (f & 31)); }   // mov w,f
constexpr unsigned kIndf = 0, kFsr = 4;

}  // namespace

// The bank instruction and FSR as the data sheets give them. SX18/20/28: a
// bank line writes FSR bits 7-5 and keeps bits 4-0; a register 0x10-0x1F is
// register f of the 32-register window FSR bits 7-5 name; through INDF, FSR
// is the whole address, and an FSR whose bit 4 is clear reaches the global
// register of its low four bits. SX48/52: a bank line writes FSR bits 6-4
// and keeps bit 7 and bits 3-0; a register 0x10-0x1F is register f-16 of the
// 16-register bank FSR bits 7-4 name; through INDF an FSR of 0x10 or more is
// the register at that address and one below 0x10 a global register.
TEST(SxModel, BankLinesAndFsrFollowTheDataSheets) {
    struct Case {
        const char* name;
        const char* chip;
        std::vector<std::uint16_t> words;      // run from 0; the model stops behind the last
        unsigned fsr;                          // FSR afterwards
        std::map<unsigned, std::uint8_t> ram;  // by address (SX48/52: the address FSR names)
        int w = -1;
    };
    const std::vector<Case> cases = {
        {"sx28_bank_writes_bits_7_to_5", "SX28AC", {load_w(0x35), store_w(kFsr), bank_word(2)}, 0x55, {}},
        {"sx28_bank_keeps_bit_4_clear_so_indf_reaches_a_global",
         "SX28AC",
         {load_w(0x0A), store_w(kFsr), bank_word(3), load_w(9), store_w(kIndf)},
         0x6A,
         {{0x0A, 9}}},
        {"sx28_direct_and_indirect_meet_in_one_register",
         "SX28AC",
         {bank_word(1), load_w(7), store_w(0x11), load_w(0x31), store_w(kFsr), read_f(kIndf)},
         0x31,
         {{0x31, 7}},
         7},
        {"sx28_indirect_store_then_a_bank_line_moves_fsr_to_another_window",
         "SX28AC",
         {load_w(0x52), store_w(kFsr), bank_word(1), load_w(3), store_w(kIndf)},
         0x32,
         {{0x32, 3}, {0x52, 0xA5}}},
        {"sx52_bank_writes_bits_6_to_4_and_keeps_bit_7",
         "SX52BD",
         {load_w(0x8A), store_w(kFsr), bank_word(3)},
         0xBA,
         {}},
        {"sx52_bank_line_k_reaches_the_sixteen_registers_at_k_times_16",
         "SX52BD",
         {load_w(0x05), store_w(kFsr), bank_word(3), load_w(4), store_w(0x12), load_w(0x32), store_w(kFsr),
          read_f(kIndf)},
         0x32,
         {{0x32, 4}},
         4},
        {"sx52_fsr_below_16_reaches_a_global_register",
         "SX52BD",
         {load_w(0x0B), store_w(kFsr), load_w(6), store_w(kIndf)},
         0x0B,
         {{0x0B, 6}}},
        {"sx52_fsr_with_bit_7_reaches_the_upper_banks",
         "SX52BD",
         {load_w(0x9C), store_w(kFsr), load_w(8), store_w(kIndf), bank_word(1), load_w(2), store_w(0x1C)},
         0x9C,
         {{0x9C, 2}, {0x1C, 0xA5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SxModel m(c.chip);
        std::vector<std::uint16_t> words = c.words;
        words.resize(m.memory_words(), 0xFFF);
        words.back() = 0xA00;  // the reset word: jmp 0
        std::string error;
        ASSERT_TRUE(m.load_words(words, &error)) << error;
        m.poison_ram(0xA5);
        const auto r = m.run(100, static_cast<long>(c.words.size()));
        ASSERT_TRUE(r.reached) << r.error;
        EXPECT_EQ(m.fsr(), c.fsr);
        for (const auto& [address, value] : c.ram) EXPECT_EQ(m.ram(address), value) << "RAM 0x" << std::hex << address;
        if (c.w >= 0) {
            EXPECT_EQ(m.w(), c.w);
        }
    }
}

// The word-level SX model: first against gpsim running the same words as a
// PIC16C54 (the instructions both cores share), then the SX's own
// instructions and memory layout against values worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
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

// Every program clears registers 0x08-0x1F through FSR and INDF first, runs
// its body (which leaves 0x1F alone) and puts W into 0x1F at the end. STATUS
// is sampled into RAM with "movf 3,w / andlw 7 / movwf n" for C, DC and Z.
std::string pic_program(const std::string& body) {
    return "\tradix dec\n"
           "\torg 0\n"
           "main\n"
           "\tmovlw 31\n"
           "\tmovwf 4\n"
           "clear\n"
           "\tclrf 0\n"
           "\tdecf 4,1\n"
           "\tmovf 4,0\n"
           "\tandlw 31\n"
           "\txorlw 7\n"
           "\tbtfss 3,2\n"
           "\tgoto clear\n"
           "\tclrf 4\n" +
           body +
           "\tmovwf 31\n"
           "end_of_test\n"
           "\tgoto end_of_test\n"
           "\torg 511\n"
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

TEST(SxModelAgainstGpsim, SharedInstructionsComputeAsThePic16c54) {
    ZEK_REQUIRE_GPUTILS();
    for (const SharedCase& c : kShared) {
        SCOPED_TRACE(c.name);
        const std::string program = pic_program(c.body);
        const zek_test::RunResult gpsim = zek_test::run_program("16c54", program, {});
        ASSERT_TRUE(gpsim.ok()) << gpsim.error << "\n" << program;

        SxModel model("SX28AC", 512);
        std::string error;
        ASSERT_TRUE(model.load_hex_file(gpsim.assembly.hex_path, &error)) << error;
        model.poison_ram(0x5A);
        const auto r = model.run(100000, gpsim.assembly.symbols.at("end_of_test"));
        ASSERT_TRUE(r.reached) << r.error;
        for (unsigned a = 0x08; a <= 0x1F; ++a)
            EXPECT_EQ(model.ram(a), gpsim.sim.ram[a]) << "register 0x" << std::hex << a;
    }
}

}  // namespace

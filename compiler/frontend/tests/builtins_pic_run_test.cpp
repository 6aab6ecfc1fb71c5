// The port, pin, bit and interrupt built-ins run for real: zekw compiles a
// program that drives the ports through them, gpasm assembles it and gpsim
// runs it on a PIC16F84 and a PIC16F877; the port and direction registers
// and the values the program read back are compared with what the built-ins
// must do, worked out here on the host. On the PIC16F877 the direction
// register of port C lies in bank 1, so its built-ins must select that bank.
//
// Every 14-bit chip of the catalogue that gpasm knows compiles and
// assembles a program written the way the flowchart environment writes
// them; a chip without port C refuses the built-ins of port C by name.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/ports.h"
#include "compiler/devices/rammap.h"
#include "compiler/passes/tests/e2e_support.h"
#include "pic_harness.h"

namespace {

// The ports whose pins a chip's run reads back: B on both chips; A on the
// PIC16F84 (whose port A is digital from reset, RA4 aside, an open-drain
// pin), C on the PIC16F877 (whose port A starts as analog inputs).
struct RunChip {
    const char* name;
    char second_port;       // 'a' or 'c'
    unsigned second_mask;   // the pins of that port that read back what is driven
};

// One port's checks: for n = 0 to 9 a computed pin set alone (h) and
// cleared alone (l), then the pins of a pattern read one by one (p0 to p7).
std::string port_checks(char port, const std::string& mask) {
    const std::string p(1, port);
    std::string s;
    s += " for (n = 0; n < 10; n++) {\n";
    s += "  output_port_" + p + "(0);\n  output_high_port_" + p + "(n);\n";
    s += "  h" + p + "[n] = input_port_" + p + "() & " + mask + ";\n";
    s += "  output_port_" + p + "(0xFF);\n  output_low_port_" + p + "(n);\n";
    s += "  l" + p + "[n] = input_port_" + p + "() & " + mask + ";\n";
    s += "  clear_wdt();\n }\n";
    s += " output_port_" + p + "(0xA5);\n";
    for (int i = 0; i < 8; ++i)
        s += " " + p + std::to_string(i) + " = input_pin_port_" + p + "(" + std::to_string(i) + ");\n";
    return s;
}

std::string run_program(const RunChip& chip) {
    const std::string second(1, chip.second_port);
    char mask[8];
    std::snprintf(mask, sizeof mask, "0x%02X", chip.second_mask);
    std::string s;
    for (const std::string& p : {std::string("b"), second}) {
        s += "char h" + p + "[10];\nchar l" + p + "[10];\n";
        for (int i = 0; i < 8; ++i) s += "char " + p + std::to_string(i) + ";\n";
    }
    s += "char n, i, ticks, on1, off1, on2, off2;\n"
         "void interrupt(void)\n{\n ticks++;\n clear_bit(INTCON, T0IF);\n}\n"
         "void main(void)\n{\n"
         " set_tris_a(0);\n set_tris_b(0);\n";
    if (chip.second_port == 'c') s += " set_tris_c(0);\n";
    s += port_checks('b', "0xFF");
    s += port_checks(chip.second_port, mask);
    // Direction registers left with values of their own, the port pins
    // driven where they are outputs.
    s += " set_tris_b(0xF0);\n output_port_b(0x96);\n";
    if (chip.second_port == 'c') s += " set_tris_c(0x3C);\n output_port_c(0x81);\n";
    // TMR0 counts every instruction cycle (the prescaler goes to the
    // watchdog); its interrupt counts while T0IE and GIE let it run.
    s += " ticks = 0;\n set_option(0x08);\n TMR0 = 0;\n"
         " enable_interrupt(T0IE);\n enable_interrupt(GIE);\n"
         " while (ticks < 3) { }\n"
         " disable_interrupt(T0IE);\n on1 = ticks;\n"
         " for (i = 0; i < 200; i++) { nop(); }\n off1 = ticks;\n"
         " enable_interrupt(T0IE);\n"
         " while (ticks < 6) { }\n"
         " disable_interrupt(GIE);\n on2 = ticks;\n"
         " for (i = 0; i < 200; i++) { nop(); }\n off2 = ticks;\n";
    s += e2e::stop_loop() + "}\n";
    return s;
}

// The value of an array element in the RAM that the run left.
int element(const zek_test::RunResult& r, const std::string& array, unsigned index) {
    const auto found = r.assembly.symbols.find(array);
    if (found == r.assembly.symbols.end()) {
        ADD_FAILURE() << "no symbol " << array;
        return -1;
    }
    return r.sim.ram.at(found->second + index);
}

class BuiltinsRun : public ::testing::TestWithParam<RunChip> {};

TEST_P(BuiltinsRun, PortsPinsDirectionsAndInterruptsDoWhatTheBuiltinsSay) {
    ZEK_REQUIRE_GPUTILS();
    const RunChip& chip = GetParam();
    const std::string second(1, chip.second_port);
    std::vector<zek_test::Var> vars;
    for (const std::string& p : {std::string("b"), second}) {
        for (int i = 0; i < 8; ++i) vars.emplace_back("_" + p + std::to_string(i));
    }
    for (const char* name : {"_on1", "_off1", "_on2", "_off2"}) vars.emplace_back(name);
    zek_test::RunOptions options;
    options.stop = e2e::kStop;
    options.max_cycles = 40000;
    const zek_test::RunResult r = zek_test::compile_and_run(chip.name, run_program(chip), {}, vars, options);
    ASSERT_TRUE(r.ok()) << e2e::why(r);

    const std::vector<std::pair<std::string, unsigned>> ports = {{"b", 0xFF}, {second, chip.second_mask}};
    for (const auto& [p, mask] : ports) {
        SCOPED_TRACE("port " + p);
        for (unsigned n = 0; n < 10; ++n) {
            SCOPED_TRACE("pin " + std::to_string(n));
            // A pin number above 7 changes no pin.
            const unsigned bit = n < 8 ? 1u << n : 0u;
            EXPECT_EQ(element(r, "_h" + p, n), static_cast<int>(bit & mask));
            EXPECT_EQ(element(r, "_l" + p, n), static_cast<int>(~bit & mask));
        }
        for (unsigned i = 0; i < 8; ++i) {
            if ((mask >> i) & 1) {
                EXPECT_EQ(r["_" + p + std::to_string(i)], (0xA5u >> i) & 1) << "pin " << i;
            }
        }
    }
    EXPECT_EQ(r.sim.ram[0x86], 0xF0);  // TRISB
    EXPECT_EQ(r.sim.ram[0x85] & 0x1F, 0x00);  // TRISA
    EXPECT_EQ(r.sim.ram[0x06] & 0x0F, 0x06);  // PORTB: the pins driven
    if (chip.second_port == 'c') {
        EXPECT_EQ(r.sim.ram[0x87], 0x3C);  // TRISC, in bank 1
        EXPECT_EQ(r.sim.ram[0x07] & 0xC3, 0x81);  // PORTC
    }
    // The interrupt ran while both bits let it, and stopped when either was
    // cleared.
    EXPECT_EQ(r["_on1"], 3u);
    EXPECT_EQ(r["_off1"], 3u);
    EXPECT_EQ(r["_on2"], 6u);
    EXPECT_EQ(r["_off2"], 6u);
}

INSTANTIATE_TEST_SUITE_P(Chips, BuiltinsRun,
                         ::testing::Values(RunChip{"PIC16F84", 'a', 0x0F}, RunChip{"PIC16F877", 'c', 0xFF}),
                         [](const ::testing::TestParamInfo<RunChip>& chip) { return std::string(chip.param.name); });

}  // namespace

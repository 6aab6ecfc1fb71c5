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

#include <atomic>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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
    char second_port;      // 'a' or 'c'
    unsigned second_mask;  // the pins of that port that read back what is driven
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
    EXPECT_EQ(r.sim.ram[0x86], 0xF0);         // TRISB
    EXPECT_EQ(r.sim.ram[0x85] & 0x1F, 0x00);  // TRISA
    EXPECT_EQ(r.sim.ram[0x06] & 0x0F, 0x06);  // PORTB: the pins driven
    if (chip.second_port == 'c') {
        EXPECT_EQ(r.sim.ram[0x87], 0x3C);         // TRISC, in bank 1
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

namespace {

// A program as the flowchart environment writes one: variables, a macro
// that drives the LEDs, a main loop that reads a switch, counts, shows the
// count and blinks, and a TMR0 interrupt. withPortC: the lines of port C.
std::string flowchart_program(bool with_port_c) {
    std::string s =
        "char FCV_COUNT;\nchar FCV_SWITCH;\nchar FCV_TICKS;\nchar FCV_LEVEL;\n"
        "void FCM_Blink(void)\n{\n"
        " output_high_port_b(FCV_COUNT & 7);\n output_low_port_b(7);\n output_high_port_a(1);\n}\n"
        "void main(void)\n{\n"
        " set_tris_a(0x01);\n set_tris_b(0x00);\n";
    if (with_port_c) s += " set_tris_c(0x0F);\n output_port_c(0);\n";
    s += " output_port_b(0);\n set_option(0x08);\n"
         " enable_interrupt(T0IE);\n enable_interrupt(GIE);\n"
         " while (1)\n {\n"
         "  FCV_SWITCH = input_pin_port_a(0);\n"
         "  if (FCV_SWITCH == 1)\n  {\n   FCV_COUNT++;\n  }\n"
         "  FCV_LEVEL = input_port_b();\n";
    if (with_port_c) s += "  output_port_c(FCV_COUNT);\n  output_low_port_c(FCV_LEVEL);\n";
    s += "  FCM_Blink();\n"
         "  if (FCV_TICKS > 100)\n  {\n   disable_interrupt(GIE);\n   FCV_TICKS = 0;\n   enable_interrupt(GIE);\n  }\n"
         "  set_bit(FCV_LEVEL, 0);\n  clear_bit(PORTA, 1);\n  clear_wdt();\n"
         " }\n}\n"
         "void interrupt(void)\n{\n FCV_TICKS++;\n clear_bit(INTCON, T0IF);\n}\n";
    return s;
}

using e2e::gpasm_processors;
using e2e::is_fourteen_bit;

// The compiles of one chip: the whole program, and, on a chip without port
// C, the program without port C.
struct ChipCompiles {
    const CDeviceInfo* device = nullptr;
    std::string ports;
    e2e::Compile full;
    e2e::Compile without_c;
};

TEST(EveryFourteenBitChip, CompilesAFlowchartProgramOfBuiltinsOrRefusesThePortItLacks) {
    ZEK_REQUIRE_TOOL("gpasm");
    const std::set<std::string> known = gpasm_processors();
    std::vector<ChipCompiles> chips;
    for (const CDeviceInfo& device : g_device_table) {
        if (!is_fourteen_bit(device) || !known.count(zek_test::chip_gpasm_name(device.name))) continue;
        chips.push_back({&device, chip_ports(&device), {}, {}});
    }
    // Each chip's compiles and assemblies are separate programs run in
    // folders of their own: a few chips at a time.
    const std::string full = flowchart_program(true);
    const std::string without_c = flowchart_program(false);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < chips.size();) {
            ChipCompiles& chip = chips[i];
            // A chip without RAM that all its banks share cannot have the
            // interrupt's context saved for it; there the program saves
            // nothing.
            const std::unique_ptr<CRamMap> map(create_ram_map(chip.device->id));
            const std::vector<std::string> switches =
                map->shared_size() != 0 ? std::vector<std::string>{} : std::vector<std::string>{"-nsc"};
            chip.full = e2e::compile_only(chip.device->name, full, switches);
            if (chip.ports == "AB") chip.without_c = e2e::compile_only(chip.device->name, without_c, switches);
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < 3; ++t) workers.emplace_back(work);
    for (std::thread& w : workers) w.join();

    int assembled = 0, refused = 0;
    for (const ChipCompiles& chip : chips) {
        const std::string name = chip.device->name;
        SCOPED_TRACE(name);
        if (chip.ports == "ABC") {
            EXPECT_EQ(chip.full.exit_code, 0) << chip.full.err;
            EXPECT_TRUE(chip.full.assembly.ok) << chip.full.assembly.error;
            ++assembled;
            continue;
        }
        EXPECT_EQ(chip.full.exit_code, 1) << chip.full.err;
        EXPECT_TRUE(chip.full.asm_path.empty()) << "an output was left behind";
        if (chip.ports == "AB") {
            for (const char* builtin : {"set_tris_c", "output_port_c", "output_low_port_c"})
                EXPECT_NE(chip.full.err.find("The chip " + name + " has no port C: " + builtin + " cannot be compiled"),
                          std::string::npos)
                    << chip.full.err;
            EXPECT_EQ(chip.without_c.exit_code, 0) << chip.without_c.err;
            EXPECT_TRUE(chip.without_c.assembly.ok) << chip.without_c.assembly.error;
            ++assembled;
        } else {
            // The 8-pin chips: GPIO in place of ports A and B.
            EXPECT_EQ(chip.ports, "");
            EXPECT_NE(chip.full.err.find("The chip " + name + " has no port A: set_tris_a cannot be compiled"),
                      std::string::npos)
                << chip.full.err;
        }
        ++refused;
    }
    EXPECT_GT(assembled, 50);
    EXPECT_GT(refused, 20);
}

}  // namespace

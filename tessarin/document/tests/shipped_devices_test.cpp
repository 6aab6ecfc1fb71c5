// The device definition files that Tessarin ships: they load, the registers
// they declare stand where the chip maker's headers put them, and a program
// made of every template compiles, assembles and leaves the chip as the
// simulation of the same icons predicts.
#include "tessarin/document/device.h"
#include "tessarin/document/indent.h"
#include "tessarin/document/operands.h"

#include "pic_harness.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

const std::string kFolder = ZEK_BIN_DIR;

struct Shipped {
    const char* name;     // the chip name in Tessarin
    const char* chip;     // zekw's name
    const char* include;  // gputils' header
    int pins, ports;
};
// The order matters: the tests reach entries 0 and 2 by index for the clock limit and the ADC
// count, so a new chip belongs at the end. An added chip also goes through the loops below, with
// the fixed register addresses they read.
const Shipped kShipped[] = {
    {"16F84", "PIC16F84", "p16f84.inc", 18, 2},
    {"16F628", "PIC16F628", "p16f628.inc", 18, 2},
    {"16F877", "PIC16F877", "p16f877.inc", 40, 5},
};

// A missing device is recorded as a failure here but does not stop the caller, which gets null. A
// caller that goes on to use the device needs its own ASSERT_NE first.
std::unique_ptr<KVDevice> load(const Shipped& s) {
    auto device = CreateDevice(kFolder, s.name);
    EXPECT_NE(device, nullptr) << s.name;
    return device;
}

// The limit matters for constants: 255 suits a port's byte, while the delay test passes 1000 with
// its constant of 1000.
KVOperand operand(const char* text, int largest = 255) {
    KVOperand o;
    EXPECT_TRUE(o.SetOperand(text, largest)) << text;
    return o;
}

TEST(ShippedDevices, LoadAndAreInTheDeviceList) {
    const std::vector<std::string> list = BuildDeviceList(kFolder);
    for (const Shipped& s : kShipped) {
        EXPECT_NE(std::find(list.begin(), list.end(), s.name), list.end()) << s.name;
        auto d = load(s);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->get_pin_count(), s.pins);
        EXPECT_EQ(d->GetPortCount(), s.ports);
    }
    EXPECT_EQ(load(kShipped[0])->GetMaxClock(), 4000000);  // the 4 MHz grade
    EXPECT_EQ(load(kShipped[2])->GetADCCount(), 8);
}

TEST(ShippedDevices, DeclaredRegistersStandAtTheChipsAddresses) {
    ZEK_REQUIRE_GPUTILS();
    // Splits a definition such as NAME @ 0x05 into name and hexadecimal address. A definition in
    // another form stops the test instead of going unchecked.
    const std::regex define(R"(^(\w+) @ 0x([0-9A-Fa-f]+)$)");
    for (const Shipped& s : kShipped) {
        auto d = load(s);
        ASSERT_NE(d, nullptr);
        const std::string header = zek_test::read_file(std::string("/usr/share/gputils/header/") + s.include);
        for (const std::string& definition : d->get_definitions()) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(definition, m, define)) << s.name << ": " << definition;
            // The leading line break ties the name to the start of a header line, so a longer name
            // that merely ends with it cannot match.
            const std::regex equ("\\n" + m[1].str() + "\\s+EQU\\s+H'([0-9A-Fa-f]+)'");
            std::smatch e;
            ASSERT_TRUE(std::regex_search(header, e, equ)) << s.name << ": " << m[1];
            EXPECT_EQ(std::stoul(m[2].str(), nullptr, 16), std::stoul(e[1].str(), nullptr, 16))
                << s.name << ": " << definition;
        }
    }
}

// The program that Tessarin would write for a flowchart whose icons expand
// every template, with main's icons given as text.
std::string program(const KVDevice& d, const std::string& main_icons, const std::string& extra_variables) {
    // The TSV_ variables get their values after the chip's initialisation and before the icons, so
    // an icon that reads the variable two finds 2.
    std::string text, section;
    d.WriteDefines(section);
    text += section;
    d.WriteDirectives(section, 4000000);
    text += section;
    text +=
        "//Macro function declarations\nvoid TSM_INTERRUPT_TMR0();\nvoid TSM_INTERRUPT_RB0INT();\n"
        "void TSM_INTERRUPT_PORTB();\n\n\n//Variable declarations\nchar TSV_two;\nchar TSV_zero;\n"
        "char TSV_ticks;\n" +
        extra_variables +
        "\n//Macro implementations\n\nvoid TSM_INTERRUPT_TMR0()\n{\n\tTSV_ticks = (TSV_ticks + 1);\n}\n\n"
        "void TSM_INTERRUPT_RB0INT()\n{\n}\n\nvoid TSM_INTERRUPT_PORTB()\n{\n}\n\n\nvoid main()\n{\n";
    d.WriteInitialisation(section);
    text += section;
    d.WriteInterruptInitialisation(section);
    text += section;
    text += "\tTSV_two = 2;\n\tTSV_zero = 0;\n\tTSV_ticks = 0;\n" + main_icons;
    // main ends in a jump to its own label, so the processor stays there instead of running on
    // into the code that follows.
    text += "\tasm: end_of_test\n\tasm goto end_of_test\n}\n\nvoid interrupt(void)\n{\n";
    section.clear();
    d.WriteInterruptHandlers(section, INT_SOURCE_TIMER | INT_SOURCE_INT_PIN | INT_SOURCE_PORT_B);
    text += IndentLines(section, 1) + "}\n";
    return text;
}

// Keeps two accounts of the same icons: C text in icons, and the expected state in model and in
// the device. Each template call needs its matching model step in the same order, because later
// outputs change bits that earlier ones wrote.
TEST(ShippedDevices, EveryTemplateRunsOnTheChipAsTheSimulationPredicts) {
    ZEK_REQUIRE_GPUTILS();
    for (const Shipped& s : kShipped) {
        SCOPED_TRACE(s.name);
        auto d = load(s);
        ASSERT_NE(d, nullptr);
        d->SimulationStarted();
        KVPort model(d->GetPortCount());
        std::string icons, code;
        // Outputs to every port: the whole port, one bit set by a variable,
        // one bit cleared by a constant, masked bits.
        for (int port = 0; port < d->GetPortCount(); ++port) {
            // Gives each port its own value (0x5A for A, 0x4B for B, 0x78 for C, 0x69 for D, 0x1E
            // for E), so code that wrote to the wrong port would show.
            const int value = 0x5A ^ (port * 0x11);
            d->MakeOutputCode(code, false, false, 0, port, operand(std::to_string(value).c_str()), 1);
            icons += code;
            model.SetPort(port, static_cast<std::uint8_t>(value));
            // The variable holds 2, whose own bit 2 is 0, yet the model expects port bit 2 to be
            // set: a one-bit output depends on whether the value is nonzero, not on its bit at
            // that place.
            d->MakeOutputCode(code, true, false, 1u << 2, port, operand("two"), 1);
            icons += code;
            model.SetPortMasked(port, 1u << 2, 1u << 2);
            d->MakeOutputCode(code, true, false, 1u << 1, port, operand("0"), 1);
            icons += code;
            model.SetPortMasked(port, 0, 1u << 1);
            // Bits 0 and 3, less those the port lacks. The value 2 has neither, so this output
            // clears them and keeps the rest: port B goes through 0x4B, 0x4F, 0x4D and ends at
            // 0x44.
            const std::uint32_t mask = 0x09u & static_cast<std::uint32_t>(d->GetPortMask(port));
            d->MakeOutputCode(code, false, true, mask, port, operand("two"), 1);
            icons += code;
            model.SetPortMasked(port, 2, static_cast<std::uint8_t>(mask));
        }
        // Delays: a split constant, a variable, seconds.
        d->MakeDelayCode(code, true, operand("1000", 1000), 1);
        icons += code;
        d->MakeDelayCode(code, true, operand("two"), 1);
        icons += code;
        d->MakeDelayCode(code, false, operand("1"), 1);
        icons += code;
        // Interrupts: every source on and off, the timer last at 1:2 until it has ticked.
        const struct {
            bool on;
            int source;
            std::uint32_t option;
        } interrupts[] = {{true, INT_SOURCE_TIMER, 5},    {true, INT_SOURCE_INT_PIN, 0}, {true, INT_SOURCE_PORT_B, 0},
                          {false, INT_SOURCE_INT_PIN, 0}, {false, INT_SOURCE_TIMER, 0},  {true, INT_SOURCE_TIMER, 0}};
        // Played in order, the steps leave the timer and port B sources enabled and the pin source
        // disabled, so the INTCON check below expects 0x20 | 0x08 = 0x28. The timer gets option 5
        // first and option 0 last, so the final prescaler must replace the earlier one.
        for (const auto& i : interrupts) {
            d->MakeInterruptCode(code, i.on, i.source, i.option, 1);
            icons += code;
            if (i.on && i.source == INT_SOURCE_TIMER) d->SetPrescaler(i.option);
            d->SetInterruptEnabled(static_cast<unsigned>(i.source), i.on);
        }
        // Only the timer's macro increments TSV_ticks, so getting past this loop shows that the
        // interrupt handler ran. At 1:2 the 8-bit timer overflows after 512 instruction cycles;
        // the cycle limit below bounds the wait.
        icons += "\twhile (TSV_ticks == 0) nop();\n";
        if (d->GetADCCount())
            icons += IndentLines(d->GetADCCaptureCode() + "TSV_zero = " + d->GetADCLowCode() +
                                     ";\nTSV_zero = " + d->GetADCHighCode() + ";\nTSV_zero = 0;\n",
                                 1);
        const std::string source = program(*d, icons, "");
        zek_test::RunOptions options;
        options.max_cycles = 3000000;
        const zek_test::RunResult run = zek_test::compile_and_run(s.chip, source, {}, {"_TSV_ticks"}, options);
        ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages << "\n" << source;
        EXPECT_GE(run["_TSV_ticks"], 1u);
        const int port_address[] = {0x05, 0x06, 0x07, 0x08, 0x09};
        for (int port = 0; port < d->GetPortCount(); ++port) {
            // RA4 is open-drain and RA5 input-only on some of these chips: the
            // low four bits of port A say the same.
            const int compared = port == 0 ? 0x0F : d->GetPortMask(port);
            EXPECT_EQ(run.sim.ram[static_cast<std::size_t>(port_address[port])] & compared,
                      model.GetPort(port) & compared)
                << "port " << char('A' + port);
        }
        const int option_reg = run.sim.ram[0x81];
        ASSERT_EQ(d->get_prescale(), 2);
        // The mask leaves out the two top bits, which choose the port B pull-ups and the interrupt
        // edge and have no part in the timer.
        EXPECT_EQ(option_reg & 0x3F, 0);  // timer 0 on the instruction clock, prescaler 1:2
        const int intcon = run.sim.ram[0x0B];
        const unsigned enables = d->get_interrupt_enables();
        // INTCON holds the enables as timer 0x20, pin 0x10 and port B 0x08; the flag bits below
        // them may change while the program runs and are not compared.
        EXPECT_EQ(intcon & 0x38,
                  int((enables & INT_SOURCE_TIMER ? 0x20 : 0) | (enables & INT_SOURCE_INT_PIN ? 0x10 : 0) |
                      (enables & INT_SOURCE_PORT_B ? 0x08 : 0)));
        EXPECT_EQ(intcon & 0x80, 0x80);
    }
}

TEST(ShippedDevices, InputTemplatesReadWhatThePinsCarry) {
    ZEK_REQUIRE_GPUTILS();
    // Binary 10010110: the full read should give 0x96, the read of bit 4 gives 0x10 and the low
    // four bits give 0x06.
    const unsigned levels = 0x96;  // on port B's pins, as a component would drive them
    for (const Shipped& s : kShipped) {
        SCOPED_TRACE(s.name);
        auto d = load(s);
        ASSERT_NE(d, nullptr);
        KVPort model(d->GetPortCount());
        model.SetPort(1, static_cast<std::uint8_t>(levels));
        const struct {
            const char* variable;
            bool one_bit, masked;
            std::uint32_t mask;
        } inputs[] = {{"full", false, false, 0}, {"bit", true, false, 1u << 4}, {"low", false, true, 0x0F}};
        std::string icons, code, variables;
        for (const auto& in : inputs) {
            d->MakeInputCode(code, in.one_bit, in.masked, in.mask, 1, operand(in.variable), 1);
            icons += code;
            variables += std::string("char TSV_") + in.variable + ";\n";
        }
        zek_test::RunOptions options;
        for (int bit = 0; bit < 8; ++bit)
            options.stimuli.push_back({"portb" + std::to_string(bit), int((levels >> bit) & 1u), {}});
        std::vector<zek_test::Var> vars;
        for (const auto& in : inputs) vars.emplace_back(std::string("_TSV_") + in.variable);
        icons += "\tTSV_ticks = 1;\n";
        const zek_test::RunResult run =
            zek_test::compile_and_run(s.chip, program(*d, icons, variables), {}, vars, options);
        ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages;
        for (const auto& in : inputs) {
            // A one-bit read keeps the bit in its place, so bit 4 yields 16 and not 1. The plain
            // read compares eight bits although its table mask is 0.
            const unsigned m = in.one_bit || in.masked ? in.mask & 255u : 255u;
            EXPECT_EQ(run[std::string("_TSV_") + in.variable], model.GetPort(1) & m) << in.variable;
        }
    }
}

}  // namespace

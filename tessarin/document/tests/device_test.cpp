/*
 * Checks how a chip definition is read from a file, turned into C text and used to time simulated
 * interrupts. device_text builds the sections of a small chip and applies a test's changes; the
 * fixture's load writes the result to a temporary folder and reads it into a device. The code
 * writers tested here replace the string they are given, except the interrupt handlers, which are
 * appended. The timer test is one long sequence on a single device, so each cycle count in it
 * depends on the calls before it.
 */
#include "tessarin/document/device.h"
#include "tessarin/document/operands.h"
#include "tessarin/document/strings.h"

#include "platform/message_format.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using zek_test::TempFolder;
using zek_test::write_file;

// A small chip: 6 pins, ports A and B, one ADC channel, every template a
// short marked text. Entries can be replaced ("Section/Key" -> value) or
// left out (value "-").
std::string device_text(const std::map<std::string, std::string>& changes = {}) {
    // A PortPin value is hexadecimal, with the port in the high byte and the bit in the low one:
    // 0103 is port 1, which is B, bit 3. Pins 4 and 6 have no entry and so belong to no port.
    std::map<std::string, std::map<std::string, std::string>> sections = {
        {"Device",
         {{"Pins", "6"},
          {"Ports", "2"},
          {"ADCPins", "1"},
          {"ADCBits", "10"},
          {"MaxClock", "20000000"},
          {"PrescalerBits", "3"},
          {"ClockDivider", "4"},
          {"TimerOverflow", "256"}}},
        {"Pins",
         {{"Pin1", "RA0"}, {"Pin2", "RB0"}, {"Pin3", "RB3"}, {"Pin4", "VSS"}, {"Pin5", "RB7"}, {"Pin6", "VDD"}}},
        {"Ports", {{"PortPin1", "0000"}, {"PortPin2", "0100"}, {"PortPin3", "0103"}, {"PortPin5", "0107"}}},
        {"PortMasks", {{"PortMask0", "0x1F"}, {"PortMask1", "ff"}}},
        {"ADCPins", {{"ADC0", "1"}}},
        {"Defines", {{"Define01", "PORTA@0x05"}, {"Define02", "PORTB@0x06"}}},
        {"Code", {}},
    };
    // Each template becomes its own key in angle brackets, so an expected text such as <IntInit>
    // shows which template was used. The assignments below then replace those whose placeholders
    // are tested.
    for (const char* key : DEVICE_TEMPLATE_KEYS) sections["Code"][key] = std::string("<") + key + ">";
    sections["Code"]["Directives"] = "#pragma CLOCK_FREQ %c";
    sections["Code"]["InputCmdOneBit"] = "%o = PORT%p & %m; // %i";
    sections["Code"]["InputCmdFull"] = "%o = PORT%p; // %m %i";
    sections["Code"]["OutputCmdFull"] = "PORT%p = %o; // %m %i";
    sections["Code"]["OutputCmdMask"] = "PORT%p = (PORT%p & %i) | (%o & %m);";
    // The doubled backslash puts a backslash and an n into the file, and the loader turns the pair
    // into a line break. A real line break here would end the key's line.
    sections["Code"]["DelayCmdMs"] = "delay_ms(%o);\\n";
    sections["Code"]["IntEnableTimer"] = "OPTION_REG = %s;\\nset_bit(INTCON, T0IE);\\n";
    // Changes come last and so win over the defaults. The path needs its slash: without one the
    // whole path would serve as both section and key.
    for (const auto& [path, value] : changes) {
        const std::size_t slash = path.find('/');
        const std::string section = path.substr(0, slash), key = path.substr(slash + 1);
        if (value == "-")
            sections[section].erase(key);
        else
            sections[section][key] = value;
    }
    std::string text;
    // The map sorts by name, so ADCPins, Code and Defines stand before Device in the file, and the
    // loader has to find its counts whatever the order of the sections.
    for (const auto& [section, keys] : sections) {
        text += "[" + section + "]\n";
        for (const auto& [key, value] : keys) text += key + "=" + value + "\n";
    }
    return text;
}

class DeviceFileTest : public ::testing::Test {
protected:
    bool load(const std::map<std::string, std::string>& changes, KVDevice& device, const char* file = "CHIP.tsd") {
        write_file(m_folder.path() + "/" + file, device_text(changes));
        return device.LoadDeviceDefinition(m_folder.path(), "CHIP");
    }
    TempFolder m_folder;
};

TEST_F(DeviceFileTest, ReadsEveryTable) {
    KVDevice d;
    ASSERT_TRUE(load({}, d));
    EXPECT_EQ(d.GetName(), "CHIP");
    EXPECT_EQ(d.get_pin_count(), 6);
    EXPECT_EQ(d.get_pin_name(4), "RB7");
    EXPECT_EQ(d.get_pin_port(2), 0x0103);  // pin 3: port B bit 3
    EXPECT_EQ(d.get_pin_port(3), KVDevice::NO_PORT);
    EXPECT_EQ(d.GetPortCount(), 2);
    EXPECT_EQ(d.GetPortMask(0), 31);
    EXPECT_EQ(d.GetPortMask(1), 255);
    EXPECT_EQ(d.GetPortMask(2), 0);
    EXPECT_EQ(d.GetADCCount(), 1);
    EXPECT_EQ(d.GetADCBits(), 10);
    EXPECT_EQ(d.get_adc_pin(0), 1);
    EXPECT_EQ(d.GetMaxClock(), 20000000);
    EXPECT_EQ(d.GetADCCaptureCode(), "<ADCCapture>");
    // The clock is divided by ClockDivider, the prescale and TimerOverflow: 4000000 / 4 / 2 / 256
    // is 1953.125.
    EXPECT_DOUBLE_EQ(d.GetTimerFrequency(4000000, 2), 4000000.0 / 4 / 2 / 256);
    EXPECT_EQ(d.GetTimerInterruptCycles(), 0);  // not in the file
    ASSERT_TRUE(load({{"Device/TimerInterruptCycles", "28"}}, d));
    EXPECT_EQ(d.GetTimerInterruptCycles(), 28);
    ASSERT_TRUE(load({{"Device/TimerInterruptCycles", "-5"}}, d));
    EXPECT_EQ(d.GetTimerInterruptCycles(), 0);
    EXPECT_EQ(d.get_definitions(), (std::vector<std::string>{"PORTA@0x05", "PORTB@0x06"}));
}

TEST_F(DeviceFileTest, EdgeCasesOfTheFile) {
    const std::string long_value(3000, 'x');
    const struct {
        const char* what;
        std::map<std::string, std::string> changes;
        bool loads;
    } cases[] = {
        {"no ADC needs no ADC sections or templates",
         {{"Device/ADCPins", "0"},
          {"Device/ADCBits", "-"},
          {"ADCPins/ADC0", "-"},
          {"Code/ADCCapture", "-"},
          {"Code/ADCHigh", "-"},
          {"Code/ADCLow", "-"}},
         true},
        {"ADC without ADCBits", {{"Device/ADCBits", "-"}}, false},
        {"ADC pin 0", {{"ADCPins/ADC0", "0"}}, false},
        {"no pins", {{"Device/Pins", "0"}}, false},
        {"no ports", {{"Device/Ports", "-"}}, false},
        {"no clock", {{"Device/MaxClock", "0"}}, false},
        {"a pin name missing", {{"Pins/Pin6", "-"}}, false},
        {"a pin name NOTFOUND", {{"Pins/Pin6", "NOTFOUND"}}, false},
        {"a mask 0X1F", {{"PortMasks/PortMask0", "0X1F"}}, false},
        {"a mask missing", {{"PortMasks/PortMask1", "-"}}, false},
        {"a mask empty is 0", {{"PortMasks/PortMask1", ""}}, true},
        {"a template missing", {{"Code/IntDisablePortB", "-"}}, false},
        {"an ADC template missing", {{"Code/ADCLow", "-"}}, false},
        {"a bad port pin is no error", {{"Ports/PortPin1", "zz"}, {"Ports/PortPin2", "FFFF"}}, true},
    };
    for (const auto& c : cases) {
        KVDevice d;
        EXPECT_EQ(load(c.changes, d), c.loads) << c.what;
        if (!c.loads) {
            EXPECT_EQ(d.get_pin_count(), 0) << c.what;  // emptied
            EXPECT_TRUE(d.get_definitions().empty()) << c.what;
        }
    }
    KVDevice d;
    ASSERT_TRUE(load({{"Ports/PortPin1", "zz"},
                      {"Defines/Define04", "LOST"},
                      {"Code/InputCmdMask", "a\\tb\\nc"},
                      {"Code/OutputCmdMask", long_value},
                      {"Device/ADCPins", "0"}},
                     d));
    EXPECT_EQ(d.get_pin_port(0), KVDevice::NO_PORT);
    EXPECT_EQ(d.get_definitions().size(), 2u);  // Define03 is missing: Define04 is not read
    EXPECT_EQ(d.get_template(TPL_INPUT_MASK), "a\tb\nc");
    EXPECT_EQ(d.get_template(TPL_OUTPUT_MASK).size(), 2047u);
    EXPECT_EQ(d.GetADCCaptureCode(), "");
}

TEST_F(DeviceFileTest, ChipNamesComeFromTheDeviceList) {
    write_file(m_folder.path() + "/16f84.tsd", device_text());
    write_file(m_folder.path() + "/BROKEN.TSD", "[Device]\nPins=0\n");
    write_file(m_folder.path() + "/notes.txt", "");
    // The list goes by file name, not by content, so BROKEN appears though it cannot be created.
    // The extension matches in either case and names come out in capitals.
    EXPECT_EQ(BuildDeviceList(m_folder.path()), (std::vector<std::string>{"16F84", "BROKEN"}));
    EXPECT_NE(CreateDevice(m_folder.path(), "16F84"), nullptr);  // found whatever the case
    EXPECT_EQ(CreateDevice(m_folder.path(), "BROKEN"), nullptr);
    EXPECT_EQ(CreateDevice(m_folder.path(), "16F877"), nullptr);
    EXPECT_EQ(CreateDevice(m_folder.path(), "../16f84"), nullptr);
    KVDevice d;
    EXPECT_FALSE(d.LoadDeviceDefinition(m_folder.path(), m_folder.path() + "/16f84"));
    EXPECT_EQ(platform::format_message(tessarin_string(IDS_DEVICE_FILE_FAILED), {std::string("16F877")}),
              "Unable to create microcontroller 16F877 as the definition file 16F877.TSD is missing or corrupt.");
}

TEST_F(DeviceFileTest, SectionWritersAndTemplates) {
    KVDevice d;
    ASSERT_TRUE(load({}, d));
    std::string s;
    d.WriteDefines(s);
    EXPECT_EQ(s, "//Defines for microcontroller\nchar PORTA@0x05;\nchar PORTB@0x06;\n\n");
    d.WriteDirectives(s, 4000000);
    EXPECT_EQ(s, "//PIC Functions\n#pragma CLOCK_FREQ 4000000\n");
    d.WriteInitialisation(s);
    EXPECT_EQ(s, "//PIC Initialisation\n<Initialise>\n");
    d.WriteInterruptInitialisation(s);
    EXPECT_EQ(s, "//Interrupt initialisation code\n<IntInit>");
    // Unlike the writers above, this one appends, so the x stays in front. The 5 is a bit set:
    // bits 0 and 2 bring the handlers of the timer and port B, joined by else.
    s = "x";
    d.WriteInterruptHandlers(s, 5);
    EXPECT_EQ(s, "x<IntHandlerTimer>else <IntHandlerPortB>");

    KVOperand count, constant;
    ASSERT_TRUE(count.SetOperand("count"));
    ASSERT_TRUE(constant.SetOperand("165"));
    // The mask 1u << 3 gives 0x08 for %m and its complement within a byte, 0xf7, for %i. Port 1 is
    // B, and the last argument is the number of tabs.
    d.MakeInputCode(s, true, false, 1u << 3, 1, count, 1);
    EXPECT_EQ(s, "\tTSV_count = PORTB & 0x08; // 0xf7\n");
    // A full read does not use the passed mask 0: %m becomes 0xff and %i becomes 00. A zero is
    // written without 0x.
    d.MakeInputCode(s, false, false, 0, 1, count, 0);
    EXPECT_EQ(s, "TSV_count = PORTB; // 0xff 00\n");
    d.MakeOutputCode(s, false, false, 0, 0, constant, 2);
    EXPECT_EQ(s, "\t\tPORTA = 165; // 00 00\n");
    d.MakeOutputCode(s, false, true, 0x0F, 1, count, 0);
    EXPECT_EQ(s, "PORTB = (PORTB & 0xf0) | (TSV_count & 0x0f);\n");

    const struct {
        const char* amount;
        int limit;
        const char* c;
    } delays[] = {
        {"255", 255, "delay_ms(255);\n"},
        {"256", 1000, "delay_ms(255);\ndelay_ms(1);\n"},
        {"510", 1000, "delay_ms(255);\ndelay_ms(255);\n"},
        {"1000", 1000, "delay_ms(255);\ndelay_ms(255);\ndelay_ms(255);\ndelay_ms(235);\n"},
        {"t", 255, "delay_ms(TSV_t);\n"},
        {"'A'", 255, "delay_ms('A');\n"},
        {"010", 255, "delay_ms(10);\n"},  // the value, never octal
    };
    for (const auto& delay : delays) {
        KVOperand amount;
        ASSERT_TRUE(amount.SetOperand(delay.amount, delay.limit));
        // A constant above 255 is split into calls of 255 and a rest: 1000 is 3 * 255 + 235, while
        // 510 is two full calls with no delay_ms(0) after them. A variable gets a single call, as
        // its value is not known when the code is written.
        d.MakeDelayCode(s, true, amount, 0);
        EXPECT_EQ(s, delay.c) << delay.amount;
    }
    // The indent goes before each line of the template, not just the first. %s follows the byte
    // format of the masks, so 0 becomes 00 and 8 becomes 0x08.
    d.MakeInterruptCode(s, true, INT_SOURCE_TIMER, 0, 1);
    EXPECT_EQ(s, "\tOPTION_REG = 00;\n\tset_bit(INTCON, T0IE);\n");
    d.MakeInterruptCode(s, true, INT_SOURCE_TIMER, 8, 0);
    EXPECT_EQ(s, "OPTION_REG = 0x08;\nset_bit(INTCON, T0IE);\n");
    d.MakeInterruptCode(s, true, INT_SOURCE_TIMER, 255, 0);
    EXPECT_EQ(s, "OPTION_REG = 0xff;\nset_bit(INTCON, T0IE);\n");
    d.MakeInterruptCode(s, false, INT_SOURCE_PORT_B, 0, 0);
    EXPECT_EQ(s, "<IntDisablePortB>");
    d.MakeInterruptCode(s, true, 3, 0, 0);
    EXPECT_EQ(s, "");
}

TEST_F(DeviceFileTest, SimulatedTimerAndInterruptSources) {
    KVDevice d;
    ASSERT_TRUE(load({}, d));
    // With prescale 2 and TimerOverflow 256 the timer overflows every 512 cycles. Switched on at
    // 100, it overflows at 612, 1124, 1636 and so on, which the sums below rely on.
    d.SimulationStarted();
    d.SetPrescaler(0);  // 1:2
    EXPECT_EQ(d.get_prescale(), 2);
    d.SetPrescaler(8);  // beyond 3 prescaler bits: unchanged
    EXPECT_EQ(d.get_prescale(), 2);
    d.AddCycles(100);
    d.SetInterruptEnabled(INT_SOURCE_TIMER, true);  // the period starts at 100
    d.AddCycles(512);
    // The count stands at 612, exactly on the overflow. The interrupt is due only once the count
    // has gone past it, at 613.
    EXPECT_FALSE(d.TimerInterruptDue());
    d.AddCycles(1);
    EXPECT_TRUE(d.TimerInterruptDue());
    d.AddCycles(513);  // 1126: the overflow at 1124 comes inside an interrupt macro
    d.EnterInterrupt();
    EXPECT_FALSE(d.TimerInterruptDue());  // not while the macro runs
    d.LeaveInterrupt();
    EXPECT_TRUE(d.TimerInterruptDue());  // once after it, as the chip's flag was set again
    EXPECT_FALSE(d.TimerInterruptDue());
    d.AddCycles(510);  // 1636: the timer keeps its phase, the next overflow is at 1636
    EXPECT_FALSE(d.TimerInterruptDue());
    d.SetInterruptEnabled(INT_SOURCE_INT_PIN, true);  // does not touch the timer
    d.AddCycles(1);
    EXPECT_TRUE(d.TimerInterruptDue());
    // An icon that passes three overflows: the interrupt is due three times,
    // once each time it is asked, as the chip interrupts at each overflow.
    d.AddCycles(3 * 512);
    // The count is now 3173, past the overflows at 2148, 2660 and 3172. Each positive answer uses
    // up one of them, so an extra call here would change what follows.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(d.TimerInterruptDue()) << i;
    EXPECT_FALSE(d.TimerInterruptDue());
    // Two overflows owed after an icon; two more come while the first of
    // their interrupts runs: they set the chip's one flag, which makes one
    // interrupt more after the one still owed.
    d.AddCycles(2 * 512);
    EXPECT_TRUE(d.TimerInterruptDue());
    d.EnterInterrupt();
    d.AddCycles(2 * 512);
    EXPECT_FALSE(d.TimerInterruptDue());
    d.LeaveInterrupt();
    // One interrupt was still owed from 4196, and the overflows at 4708 and 5220 inside the macro
    // merge into one more.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(d.TimerInterruptDue()) << i;
    EXPECT_FALSE(d.TimerInterruptDue());
    // Switching the timer's interrupt off forgets the flag.
    d.EnterInterrupt();
    d.AddCycles(512);
    EXPECT_FALSE(d.TimerInterruptDue());
    d.LeaveInterrupt();
    d.SetInterruptEnabled(INT_SOURCE_TIMER, false);
    d.SetInterruptEnabled(INT_SOURCE_TIMER, true);
    EXPECT_FALSE(d.TimerInterruptDue());

    // This is the port state to come, which the device compares with the one it holds. A change
    // counts only on a bit that is marked as driven.
    KVPort next(2);
    d.SetInterruptEnabled(INT_SOURCE_PORT_B, true);
    next.SetBit(1, 6);  // changed, but no component drives it
    EXPECT_FALSE(d.PortBChangeDue(next));
    next.SetDriven(1, 6);
    EXPECT_TRUE(d.PortBChangeDue(next));
    next.SetBit(1, 0);
    EXPECT_FALSE(d.IntPinEdgeDue(next));  // RB0 not driven
    next.SetDriven(1, 0);
    EXPECT_TRUE(d.IntPinEdgeDue(next));
    // After the copy RB0 is high in the device too, so clearing it in next is a step from 1 to 0,
    // which this source does not report.
    d.CopyPortsFrom(next);
    next.ClearBit(1, 0);
    EXPECT_FALSE(d.IntPinEdgeDue(next));  // a falling edge

    d.SimulationStopped();
    d.SimulationStarted();  // values and driven marks start afresh
    KVPort copy;
    d.CopyPortsTo(copy);
    EXPECT_EQ(copy.GetPort(1), 0);
    EXPECT_FALSE(copy.IsDriven(1, 6));
    EXPECT_EQ(d.get_interrupt_enables(), 0u);

    KVPort ports(2);
    ports.SetPort(1, 0x5A);
    // The mask picks the bits to replace: (0x5A & 0xF0) | (0xA5 & 0x0F) is 0x50 | 0x05, or 0x55.
    ports.SetPortMasked(1, 0xA5, 0x0F);
    EXPECT_EQ(ports.GetPort(1), 0x55);
    // With two ports, port 2 does not exist, nor does bit 8 in a port; both writes are dropped.
    ports.SetPort(2, 1);
    ports.SetBit(0, 8);
    EXPECT_EQ(ports.GetPort(2), 0);
    EXPECT_FALSE(ports.GetBit(0, 8));
}

}  // namespace

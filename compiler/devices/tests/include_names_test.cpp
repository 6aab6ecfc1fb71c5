// The names of the chips' assembler include files that the compiler knows,
// held against the chips' differences and against gpasm itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/include_names.h"
#include "pic_harness.h"

namespace {

// The chip is given by its exact table name, and defined is the 1 or 0 expected from
// chip_include_defines.
struct NameCase {
    const char* chip;
    const char* name;
    int defined;
};

// The answer depends on the chip and not just on its file: PIC16C54 and PIC16C57 share p16c5x.inc,
// yet PORTC is defined only for the second. Names are case sensitive, so RP0 is found and rp0 is
// not, and the SX chips are expected to define none of the names asked. The "~" case sorts after
// the last name in ASCII, which tries a search that runs off the end.
TEST(IncludeNames, EachChipHasTheNamesOfItsOwnIncludeFile) {
    const std::vector<NameCase> cases = {
        {"PIC16F84", "RP0", 1},
        {"PIC16F84", "T0IF", 1},
        {"PIC16F84", "GIE", 1},
        {"PIC16F84", "EEIF", 1},
        {"PIC16F84", "rp0", 0},
        {"PIC16F84", "ADON", 0},
        {"PIC16F84", "zz", 0},
        {"PIC16F84", "", 0},
        {"PIC16F877", "ADON", 1},
        {"PIC16F877", "TXIF", 1},
        {"PIC16C54", "PA0", 1},
        {"PIC16C54", "RP0", 0},
        {"PIC16C54", "PORTC", 0},
        {"PIC16C57", "PORTC", 1},
        {"PIC16C55", "PORTC", 1},
        {"PIC12C508", "GPWUF", 1},
        {"PIC12C508", "GIE", 0},
        {"PIC12C671", "GIE", 1},
        {"PIC16C641", "C", 1},
        {"SX28AC", "C", 0},
        {"SX52BD", "Z", 0},
        // The first and the last name of the table.
        {"PIC16F877", "ACKDT", 1},
        {"PIC16F877", "_XT_OSC", 1},
        {"PIC16F877", "~", 0},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + c.name);
        const CDeviceInfo* chip = find_device_by_name(c.chip);
        // Without this a misspelt chip would pass unnoticed in the cases that expect 0, since a
        // null chip also gives 0.
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip_include_defines(chip, c.name), c.defined);
    }
    // A null chip or a null name counts as not defined.
    EXPECT_EQ(chip_include_defines(nullptr, "C"), 0);
    EXPECT_EQ(chip_include_defines(find_device_by_name("PIC16F84"), nullptr), 0);
}

// Only the last part of the path counts, after a slash or a backslash, and letter case is ignored.
// The rest must match in full, so p16f84a.inc is not the file of PIC16F84. A chip of a group
// answers to the group's file, p16c5x.inc for PIC16C57, and not to one made from its own name.
// SX28AC gets 0 even for the file that the catalogue names for it.
TEST(IncludeNames, TheChipsOwnFileIsKnownByItsFileNameCaseAside) {
    struct FileCase {
        const char* chip;
        const char* include;
        int own;
    };
    const std::vector<FileCase> cases = {
        {"PIC16F84", "p16F84.inc", 1},
        {"PIC16F84", "P16F84.INC", 1},
        {"PIC16F84", "/usr/share/gputils/header/p16f84.inc", 1},
        {"PIC16F84", "C:\\Tools\\Include\\p16f84.inc", 1},
        {"PIC16F84", "p16f84a.inc", 0},
        {"PIC16F84", "p16f877.inc", 0},
        {"PIC16F84", "my16f84.inc", 0},
        {"PIC16F84", "", 0},
        {"PIC16C57", "p16c5x.inc", 1},
        {"PIC16C57", "p16c57.inc", 0},
        {"SX28AC", "pSX28AC.inc", 0},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + c.include);
        EXPECT_EQ(is_chip_include_file(find_device_by_name(c.chip), c.include), c.own);
    }
    EXPECT_EQ(is_chip_include_file(find_device_by_name("PIC16F84"), nullptr), 0);
    EXPECT_EQ(is_chip_include_file(nullptr, "p16f84.inc"), 0);
}

// For every PIC chip gpasm knows: gpasm, given the include line the compiler
// writes, defines exactly those of a set of names that the compiler says the
// chip's file defines.
TEST(IncludeNames, GpasmDefinesTheSameNamesForEveryChip) {
    ZEK_REQUIRE_GPUTILS();
    const std::vector<std::string> names = {
        "C",    "Z",     "RP0",  "RP1",     "IRP",    "PA0",    "PA2",        "GIE",    "T0IF",    "T0IE",
        "PEIE", "EEIF",  "RBIF", "PORTC",   "PORTD",  "TRISC",  "ADON",       "GO",     "TXIF",    "RCIF",
        "CMIF", "GPWUF", "GP0",  "OSCCAL",  "LCDEN",  "SSPEN",  "TMR1ON",     "CCP1IF", "_CP_OFF", "_XT_OSC",
        "rp0",  "Rp0",   "zz",   "STATUS_", "EEDATA", "PCLATH", "OPTION_REG", "NOT_PD", "PD",      "TO",
    };
    int chips_checked = 0;
    for (const CDeviceInfo& chip : g_device_table) {
        if (chip.family != FAMILY_PIC) continue;
        SCOPED_TRACE(chip.name);
        // The include name of a PIC chip does not depend on zekw.ini, so this test needs no
        // settings folder of its own.
        std::string text = "\tinclude \"" + device_include_file(chip.id) + "\"\n";
        // Each name gets its own ifdef block that prints a message when the name is defined. The
        // semicolon marks where the name ends: a search for "defines C;" cannot match "defines
        // CMIF;".
        for (const std::string& n : names) text += "\tifdef " + n + "\n\tmessg \"defines " + n + ";\"\n\tendif\n";
        text += "\tend\n";
        const zek_test::Assembly a = zek_test::assemble_text(chip.name, text);
        // A chip that gpasm does not support is passed over and not counted. Any other failure to
        // assemble falls through to the ASSERT.
        if (!a.ok && (a.messages + a.error).find("Didn't find any processor") != std::string::npos) continue;
        ASSERT_TRUE(a.ok) << a.error;
        ++chips_checked;
        for (const std::string& n : names) {
            const bool by_gpasm = a.messages.find("defines " + n + ";") != std::string::npos;
            // Compares both ways, so a name that the compiler lists and gpasm lacks fails, and so
            // does the reverse.
            EXPECT_EQ(chip_include_defines(&chip, n.c_str()), by_gpasm ? 1 : 0) << n;
        }
    }
    // Every PIC chip but the two that gpasm does not know.
    EXPECT_GE(chips_checked, 80);
}

}  // namespace

namespace {

// Addresses are full ones that include the bank: TRISD at 0x88 is offset 0x08 in the bank that
// starts at 0x80, and EEDATA at 0x10C lies in the bank from 0x100. The same register can sit
// elsewhere on another chip, as EEDATA does on three chips here. The result is -1 for a name that
// is not a register of that chip, and since 0 is a possible address, callers must test for a
// negative value.
TEST(IncludeNames, RegistersHaveTheAddressesOfTheChipsOwnFile) {
    struct RegisterCase {
        const char* chip;
        const char* name;
        int address;
    };
    const std::vector<RegisterCase> cases = {
        {"PIC16F877", "PORTD", 0x08},
        {"PIC16F877", "TRISD", 0x88},
        {"PIC16F877", "PORTE", 0x09},
        {"PIC16F877", "EEDATA", 0x10C},
        {"PIC16F877", "ADCON1", 0x9F},
        {"PIC16F877", "TXSTA", 0x98},
        {"PIC16F876", "PORTD", -1},
        {"PIC16F876", "PORTC", 0x07},
        {"PIC16F628", "EEDATA", 0x9A},
        {"PIC16F84", "EEDATA", 0x08},
        {"PIC16F84", "PORTC", -1},
        {"PIC16C57", "PORTC", 0x07},
        {"PIC16C54", "PORTC", -1},
        {"PIC12C508", "GPIO", 0x06},
        {"PIC12C671", "GPIO", 0x05},
        {"PIC16C923", "PORTD", 0x08},
        // Bit names and configuration values are no registers.
        {"PIC16F877", "RD0", -1},
        {"PIC16F877", "GIE", -1},
        {"PIC16F877", "_XT_OSC", -1},
        {"PIC16F877", "W", -1},
        {"PIC16F877", "portd", -1},
        {"SX28AC", "RA", -1},
        {"SX52BD", "RD", -1},
    };
    for (const RegisterCase& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + c.name);
        EXPECT_EQ(chip_include_register_address(find_device_by_name(c.chip), c.name), c.address);
    }
    // A null chip or name also gives -1, never address 0.
    EXPECT_EQ(chip_include_register_address(nullptr, "PORTD"), -1);
    EXPECT_EQ(chip_include_register_address(find_device_by_name("PIC16F877"), nullptr), -1);
}

// For every PIC chip gpasm knows: a register the compiler gives an address
// is at that address in gpasm's view of the chip's file, and a register of
// the list that the compiler does not know is not defined there.
TEST(IncludeNames, GpasmGivesTheRegistersTheSameAddresses) {
    ZEK_REQUIRE_GPUTILS();
    const std::vector<std::string> names = {
        "INDF",  "TMR0",       "PCL",    "STATUS", "FSR",     "PORTA",  "PORTB",  "PORTC",  "PORTD",  "PORTE",
        "GPIO",  "TRISA",      "TRISB",  "TRISC",  "TRISD",   "TRISE",  "TRISIO", "PCLATH", "INTCON", "PIR1",
        "PIE1",  "OPTION_REG", "EEDATA", "EEADR",  "EECON1",  "ADCON0", "ADCON1", "TXSTA",  "RCSTA",  "SPBRG",
        "CMCON", "OSCCAL",     "TMR1L",  "T1CON",  "CCP1CON", "SSPCON", "LCDCON", "VRCON",
    };
    int chips_checked = 0;
    for (const CDeviceInfo& chip : g_device_table) {
        if (chip.family != FAMILY_PIC) continue;
        SCOPED_TRACE(chip.name);
        std::string text = "\tinclude \"" + device_include_file(chip.id) + "\"\n";
        // The generated source does the comparing itself and raises an assembler error on a
        // mismatch. A known register is checked by value: PORTD on PIC16F877 becomes "if PORTD !=
        // D'8'". One that the compiler does not know must not be defined at all. The D'...' form
        // is needed because to_string writes decimal, while a bare number would be read in the
        // assembler's default radix, which is hexadecimal.
        for (const std::string& n : names) {
            const int address = chip_include_register_address(&chip, n.c_str());
            if (address >= 0)
                text +=
                    "\tif " + n + " != D'" + std::to_string(address) + "'\n\terror \"" + n + " differs\"\n\tendif\n";
            else
                text += "\tifdef " + n + "\n\terror \"" + n + " is defined\"\n\tendif\n";
        }
        text += "\tend\n";
        const zek_test::Assembly a = zek_test::assemble_text(chip.name, text);
        // Has to come before the check below, because an unsupported chip also leaves ok false.
        if (!a.ok && (a.messages + a.error).find("Didn't find any processor") != std::string::npos) continue;
        // Any error line that was reached makes the assembly fail, so this one result covers all
        // the registers of the chip, and the printed messages name those that differ. It is an
        // EXPECT, so the remaining chips are still tried.
        EXPECT_TRUE(a.ok) << a.messages << a.error;
        ++chips_checked;
    }
    // Guards against a run in which nearly all chips were skipped and hardly an address was
    // compared.
    EXPECT_GE(chips_checked, 80);
}

}  // namespace

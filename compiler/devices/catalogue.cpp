/*
 * Holds the constant table of supported chips and answers questions about them for the rest of the
 * compiler. Each row points to shared facts defined above it: a RAM layout, a register set and,
 * for SX chips, a block of SX facts. Lookups by id or name return pointers into this table, and
 * the small predicates then work on such a pointer, accepting null as "no chip". The chosen chip
 * is not kept in the table but in the current CDeviceState, which must be given a chip before
 * current_chip is used. Include file names and assembler commands are built from the row of an id.
 */
#include "compiler/devices/catalogue.h"

#include <cstring>

#include "compiler/devices/rammap.h"
#include "compiler/support/programming_error.h"
#include "compiler/support/str.h"
#include "platform/profile.h"

namespace {

// [Zek] Directory is read into a field of this many characters.
constexpr std::size_t ZEK_DIRECTORY_MAX = 512;

// The fastest clocks of the rows, from the chips' data sheets: where a chip
// came in speed grades, that of its fastest (the PIC16C54 to PIC16C58 at
// 40 MHz, their ROM parts at 20; the SX18AC and SX28AC at 75 MHz), and the
// PIC16F84A at 20 MHz where the PIC16F84 stops at 10.
constexpr std::uint32_t MHZ = 1000000;
// Lets a row write its clock as 75_MHZ, which gives 75000000. The product is 32 bits wide, so a
// value above 4294 would wrap around; the largest in the table is 100.
constexpr std::uint32_t operator""_MHZ(unsigned long long mhz) { return static_cast<std::uint32_t>(mhz) * MHZ; }

}  // namespace

namespace {

// The SX chips' own facts. FUSEX of the SX18AC leaves the pins of port C
// alone, which it does not have.
const CSxFacts SX18_OLD = {CSxSeries::OLD, "PINS18, PAGES4, BANKS8, TURBO, STACKX", 0xF8A, 0x070, "Fenwick28.exe"};
// Differs from the SX18 block above only in the pin count of its option text. The last field of
// these blocks is the whole command that default_assembler_command returns for the chip.
const CSxFacts SX28_OLD = {CSxSeries::OLD, "PINS28, PAGES4, BANKS8, TURBO, STACKX", 0xF8A, 0x070, "Fenwick28.exe"};
const CSxFacts SX18_AC = {CSxSeries::AC, "SX18L, STACKX_OPTIONX, TURBO", 0xCB8, 0x0F0, "Fenwick28l.exe"};
const CSxFacts SX28_AC = {CSxSeries::AC, "SX28L, STACKX_OPTIONX, TURBO", 0xCB8, 0x4F0, "Fenwick28l.exe"};
// Shared by the SX48BD and SX52BD rows. The series value matters beyond this block:
// device_include_file tests for BD and then gives no file name.
const CSxFacts SX_BD = {CSxSeries::BD, "PAGES8", 0xCB8, 0x4F0, "Fenwick52.exe"};

// The predefined registers, set by set; the addresses are those of the
// chips' data sheets.
#define ZEK_CORE_LOW \
    {"TMR0", 0x01}, {"PCL", 0x02}, {"STATUS", 0x03}, {"FSR", 0x04}, { "INDF", 0x00 }
// Both macros expand to a list of entries without a trailing comma, so the arrays below put the
// comma after the macro name themselves. OPTION_REG is the one entry here that lies in bank 1:
// 0x81 is 128 + 1, the bank 1 counterpart of TMR0.
#define ZEK_CORE_HIGH \
    {"PCLATH", 0x0A}, {"INTCON", 0x0B}, { "OPTION_REG", 0x81 }

// Data EEPROM in bank 0 (data, address) and bank 1 (control).
const CChipRegister REGISTERS_EEPROM_BANKS_0_1[] = {
    ZEK_CORE_LOW,  {"PORTA", 0x05}, {"PORTB", 0x06}, {"EEDATA", 0x08}, {"EEADR", 0x09},
    ZEK_CORE_HIGH, {"TRISA", 0x85}, {"TRISB", 0x86}, {"EECON1", 0x88}, {"EECON2", 0x89},
};
// Data EEPROM wholly in bank 1.
const CChipRegister REGISTERS_EEPROM_BANK_1[] = {
    ZEK_CORE_LOW,  {"PORTA", 0x05}, {"PORTB", 0x06}, {"EEDATA", 0x9A}, {"EEADR", 0x9B},
    ZEK_CORE_HIGH, {"TRISA", 0x85}, {"TRISB", 0x86}, {"EECON1", 0x9C}, {"EECON2", 0x9D},
};
// Data EEPROM in bank 2 (data, address) and bank 3 (control).
const CChipRegister REGISTERS_EEPROM_BANKS_2_3[] = {
    ZEK_CORE_LOW,  {"PORTA", 0x05}, {"PORTB", 0x06}, {"EEDATA", 0x10C}, {"EEADR", 0x10D},
    ZEK_CORE_HIGH, {"TRISA", 0x85}, {"TRISB", 0x86}, {"EECON1", 0x18C}, {"EECON2", 0x18D},
};
// No data EEPROM.
const CChipRegister REGISTERS_NO_EEPROM[] = {
    ZEK_CORE_LOW, {"PORTA", 0x05}, {"PORTB", 0x06}, ZEK_CORE_HIGH, {"TRISA", 0x85}, {"TRISB", 0x86},
};
// The 8-pin chips: one GPIO port, which has none of the port names above.
const CChipRegister REGISTERS_EIGHT_PIN[] = {ZEK_CORE_LOW, ZEK_CORE_HIGH};

#undef ZEK_CORE_LOW
#undef ZEK_CORE_HIGH

// The register sets of the 14-bit chips, named in their catalogue rows.
const CRegisterSet EEPROM_BANKS_0_1 = {REGISTERS_EEPROM_BANKS_0_1, CEepromFlag::EECON1, {}};
// The second member names the register with the flag of a finished EEPROM write. On the PIC16F627
// and PIC16F628, which use this set, that flag is in PIR1, whereas the PIC16F84 has it in EECON1
// itself.
const CRegisterSet EEPROM_BANK_1 = {REGISTERS_EEPROM_BANK_1, CEepromFlag::PIR1, {}};
// Used by the PIC16F87x rows, whose write flag is in PIR2. The addresses agree with the set's
// name: 0x10C / 128 is bank 2 and 0x18C / 128 is bank 3.
const CRegisterSet EEPROM_BANKS_2_3 = {REGISTERS_EEPROM_BANKS_2_3, CEepromFlag::PIR2, {}};
const CRegisterSet NO_EEPROM = {REGISTERS_NO_EEPROM, CEepromFlag::NONE, {}};
// For the PIC12C67x and PIC12CE67x rows, which have 8 pins but the 14-bit core. They must not be
// given the PIC12C5XX set below, whose chips have the 12-bit core.
const CRegisterSet EIGHT_PIN = {REGISTERS_EIGHT_PIN, CEepromFlag::NONE, {}};

// The 12-bit groups: their core registers, the ports (GPIO at register 6 on
// the 8-pin PIC12C5XX chips) and the cell the compiler works in, which the
// back end places like a variable.
const CChipRegister REGISTERS_PIC16C5X[] = {
    {"TMR0", 1}, {"PCL", 2}, {"STATUS", 3}, {"FSR", 4}, {"INDF", 0}, {"PORTA", 5}, {"PORTB", 6}, {"C5X_tmp", -1},
};
// The -1 of C5X_tmp marks an entry with no fixed address. Code that walks this list must test for
// it before using the number as a register; register_bank_of, for one, answers -1 for a negative
// address.
const CChipRegister REGISTERS_PIC12C5XX[] = {
    {"TMR0", 1}, {"PCL", 2}, {"STATUS", 3}, {"FSR", 4}, {"INDF", 0}, {"PORTA", 5}, {"GPIO", 6}, {"C5X_tmp", -1},
};
// The 12-bit sets are reached through the registers member of a row. chip_registers does not hand
// them out, because it answers for the 14-bit core only.
const CRegisterSet PIC16C5X = {REGISTERS_PIC16C5X, CEepromFlag::NONE, {}};
const CRegisterSet PIC12C5XX = {REGISTERS_PIC12C5XX, CEepromFlag::NONE, {}};

// The SX chips: the ports, their direction registers, the mode register and
// OPTION are taken in any case.
const CChipRegister REGISTERS_SX[] = {
    {"RTCC", 1}, {"PC", 2}, {"STATUS", 3}, {"FSR", 4}, {"RA", 5}, {"RB", 6}, {"RC", 7}, {"INDF", 0},
};
// Only RA, RB and RC of these names also appear in REGISTERS_SX with an address. The names with
// "!" and M are operands of SX instructions, not cells in the register file, so they have no entry
// there.
const char* const SX_ANY_CASE[] = {"RA", "RB", "RC", "!RA", "!RB", "!RC", "M", "!OPTION"};
// Also the set that family_registers returns for a family other than FAMILY_PIC, so it serves as
// the fallback there.
const CRegisterSet SX = {REGISTERS_SX, CEepromFlag::NONE, SX_ANY_CASE};

}  // namespace

// One row per chip: family, id, name, banked RAM, code pages, core, RAM
// layout, program memory words, ports, register banks, SX facts, register
// set, reset word, fastest clock. A new chip is one row here.
// clang-format off
namespace {
// The fields are given by position, so a new member of CDeviceInfo must be matched in every row.
// Ids 1 to 92 each occur once but not in order: an id is no index into the table, and a new chip
// needs an unused one. The reset word, where it is not 0, is the last word of program memory: the
// PIC16C54 has 0x200 words and 0x1FF, the PIC16C52 has 0x180 words and 0x17F.
const CDeviceInfo ROWS[] = {
    {FAMILY_SX,  3,  "SX18AC",      1, 4, CChipCore::SX,        &ram_layout::SX28,       0x800,  "AB",  0, &SX18_AC,  &SX,               0,      75_MHZ},
    {FAMILY_SX,  4,  "SX28AC",      1, 4, CChipCore::SX,        &ram_layout::SX28,       0x800,  "ABC", 0, &SX28_AC,  &SX,               0,      75_MHZ},
    {FAMILY_SX,  1,  "SX18(old)",   1, 4, CChipCore::SX,        &ram_layout::SX28,       0x800,  "AB",  0, &SX18_OLD, &SX,               0,      50_MHZ},
    {FAMILY_SX,  2,  "SX28(old)",   1, 4, CChipCore::SX,        &ram_layout::SX28,       0x800,  "ABC", 0, &SX28_OLD, &SX,               0,      50_MHZ},
    {FAMILY_SX,  87, "SX48BD",      1, 8, CChipCore::SX,        &ram_layout::SX52,       0x1000, "ABC", 0, &SX_BD,    &SX,               0,     100_MHZ},
    {FAMILY_SX,  88, "SX52BD",      1, 8, CChipCore::SX,        &ram_layout::SX52,       0x1000, "ABC", 0, &SX_BD,    &SX,               0,     100_MHZ},
    {FAMILY_PIC, 5,  "PIC12C508",   0, 1, CChipCore::PIC12C5XX, &ram_layout::PIC12C508,  0x200,  "",    1, nullptr,   &PIC12C5XX,        0,       4_MHZ},
    {FAMILY_PIC, 6,  "PIC12C508A",  0, 1, CChipCore::PIC12C5XX, &ram_layout::PIC12C508,  0x200,  "",    1, nullptr,   &PIC12C5XX,        0,       4_MHZ},
    {FAMILY_PIC, 7,  "PIC12C509",   1, 2, CChipCore::PIC12C5XX, &ram_layout::PIC12C509,  0x400,  "",    2, nullptr,   &PIC12C5XX,        0,       4_MHZ},
    {FAMILY_PIC, 8,  "PIC12C509A",  1, 2, CChipCore::PIC12C5XX, &ram_layout::PIC12C509,  0x400,  "",    2, nullptr,   &PIC12C5XX,        0,       4_MHZ},
    {FAMILY_PIC, 9,  "PIC12CR509A", 1, 2, CChipCore::PIC12C5XX, &ram_layout::PIC12C509,  0x400,  "",    2, nullptr,   &PIC12C5XX,        0,       4_MHZ},
    {FAMILY_PIC, 10, "PIC12CE518",  0, 1, CChipCore::PIC12C5XX, &ram_layout::PIC12C508,  0x200,  "",    1, nullptr,   &PIC12C5XX,        0,       4_MHZ},
    {FAMILY_PIC, 11, "PIC12CE519",  1, 2, CChipCore::PIC12C5XX, &ram_layout::PIC12C509,  0x400,  "",    2, nullptr,   &PIC12C5XX,        0,       4_MHZ},
    {FAMILY_PIC, 89, "PIC12C671",   1, 1, CChipCore::PIC14,     &ram_layout::PIC16C622A, 0x400,  "",    2, nullptr,   &EIGHT_PIN,        0,      10_MHZ},
    {FAMILY_PIC, 90, "PIC12C672",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16C622A, 0x800,  "",    2, nullptr,   &EIGHT_PIN,        0,      10_MHZ},
    {FAMILY_PIC, 91, "PIC12CE673",  1, 1, CChipCore::PIC14,     &ram_layout::PIC16C622A, 0x400,  "",    2, nullptr,   &EIGHT_PIN,        0,      10_MHZ},
    {FAMILY_PIC, 92, "PIC12CE674",  1, 2, CChipCore::PIC14,     &ram_layout::PIC16C622A, 0x800,  "",    2, nullptr,   &EIGHT_PIN,        0,      10_MHZ},
    {FAMILY_PIC, 12, "PIC16C52",    0, 1, CChipCore::PIC16C5X,  &ram_layout::PIC16C54,   0x180,  "AB",  1, nullptr,   &PIC16C5X,         0x17F,   4_MHZ},
    {FAMILY_PIC, 13, "PIC16C54",    0, 1, CChipCore::PIC16C5X,  &ram_layout::PIC16C54,   0x200,  "AB",  1, nullptr,   &PIC16C5X,         0x1FF,  40_MHZ},
    {FAMILY_PIC, 14, "PIC16CR54",   0, 1, CChipCore::PIC16C5X,  &ram_layout::PIC16C54,   0x200,  "AB",  1, nullptr,   &PIC16C5X,         0x1FF,  20_MHZ},
    {FAMILY_PIC, 15, "PIC16C55",    0, 1, CChipCore::PIC16C5X,  &ram_layout::PIC16C54,   0x200,  "ABC", 1, nullptr,   &PIC16C5X,         0x1FF,  40_MHZ},
    {FAMILY_PIC, 16, "PIC16C56",    0, 2, CChipCore::PIC16C5X,  &ram_layout::PIC16C54,   0x400,  "AB",  1, nullptr,   &PIC16C5X,         0x3FF,  40_MHZ},
    {FAMILY_PIC, 17, "PIC16CR56",   0, 2, CChipCore::PIC16C5X,  &ram_layout::PIC16C54,   0x400,  "AB",  1, nullptr,   &PIC16C5X,         0x3FF,  20_MHZ},
    {FAMILY_PIC, 18, "PIC16C57",    1, 4, CChipCore::PIC16C5X,  &ram_layout::PIC16C57,   0x800,  "ABC", 4, nullptr,   &PIC16C5X,         0x7FF,  40_MHZ},
    {FAMILY_PIC, 19, "PIC16CR57",   1, 4, CChipCore::PIC16C5X,  &ram_layout::PIC16C57,   0x800,  "ABC", 4, nullptr,   &PIC16C5X,         0x7FF,  20_MHZ},
    {FAMILY_PIC, 20, "PIC16C58",    1, 4, CChipCore::PIC16C5X,  &ram_layout::PIC16C58,   0x800,  "AB",  4, nullptr,   &PIC16C5X,         0x7FF,  40_MHZ},
    {FAMILY_PIC, 21, "PIC16CR58",   1, 4, CChipCore::PIC16C5X,  &ram_layout::PIC16C58,   0x800,  "AB",  4, nullptr,   &PIC16C5X,         0x7FF,  20_MHZ},
    {FAMILY_PIC, 72, "PIC16C61",    0, 1, CChipCore::PIC14,     &ram_layout::PIC16C84,   0x400,  "AB",  2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 73, "PIC16C62",    1, 1, CChipCore::PIC14,     &ram_layout::PIC16C72,   0x800,  "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 74, "PIC16C62A",   1, 1, CChipCore::PIC14,     &ram_layout::PIC16C72,   0x800,  "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 40, "PIC16C62B",   1, 1, CChipCore::PIC14,     &ram_layout::PIC16C72,   0x800,  "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 75, "PIC16CR62",   1, 1, CChipCore::PIC14,     &ram_layout::PIC16C72,   0x800,  "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 76, "PIC16C63",    1, 2, CChipCore::PIC14,     &ram_layout::PIC16C73,   0x1000, "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 46, "PIC16C63A",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16C73,   0x1000, "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 77, "PIC16CR63",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16C73,   0x1000, "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 78, "PIC16C64",    1, 1, CChipCore::PIC14,     &ram_layout::PIC16C72,   0x800,  "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 79, "PIC16C64A",   1, 1, CChipCore::PIC14,     &ram_layout::PIC16C72,   0x800,  "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 80, "PIC16CR64",   1, 1, CChipCore::PIC14,     &ram_layout::PIC16C72,   0x800,  "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 81, "PIC16C65",    1, 2, CChipCore::PIC14,     &ram_layout::PIC16C73,   0x1000, "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 82, "PIC16C65A",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16C73,   0x1000, "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 47, "PIC16C65B",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16C73,   0x1000, "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 83, "PIC16CR65",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16C73,   0x1000, "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 84, "PIC16C66",    1, 4, CChipCore::PIC14,     &ram_layout::PIC16C77,   0x2000, "ABC", 4, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 85, "PIC16C67",    1, 4, CChipCore::PIC14,     &ram_layout::PIC16C77,   0x2000, "ABC", 4, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 42, "PIC16C71",    0, 1, CChipCore::PIC14,     &ram_layout::PIC16C84,   0x400,  "AB",  2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 24, "PIC16C72",    1, 1, CChipCore::PIC14,     &ram_layout::PIC16C72,   0x800,  "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 41, "PIC16C72A",   1, 1, CChipCore::PIC14,     &ram_layout::PIC16C72,   0x800,  "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 39, "PIC16CR72",   1, 1, CChipCore::PIC14,     &ram_layout::PIC16C72,   0x800,  "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 25, "PIC16C73",    1, 2, CChipCore::PIC14,     &ram_layout::PIC16C73,   0x1000, "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 26, "PIC16C73A",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16C73,   0x1000, "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 48, "PIC16C73B",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16C73,   0x1000, "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 27, "PIC16C74",    1, 2, CChipCore::PIC14,     &ram_layout::PIC16C73,   0x1000, "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 28, "PIC16C74A",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16C73,   0x1000, "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 49, "PIC16C74B",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16C73,   0x1000, "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 29, "PIC16C76",    1, 4, CChipCore::PIC14,     &ram_layout::PIC16C77,   0x2000, "ABC", 4, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 30, "PIC16C77",    1, 4, CChipCore::PIC14,     &ram_layout::PIC16C77,   0x2000, "ABC", 4, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 35, "PIC16F83",    0, 1, CChipCore::PIC14,     &ram_layout::PIC16C84,   0x200,  "AB",  2, nullptr,   &EEPROM_BANKS_0_1, 0,      10_MHZ},
    {FAMILY_PIC, 36, "PIC16CR83",   0, 1, CChipCore::PIC14,     &ram_layout::PIC16C84,   0x200,  "AB",  2, nullptr,   &EEPROM_BANKS_0_1, 0,      10_MHZ},
    {FAMILY_PIC, 22, "PIC16C84",    0, 1, CChipCore::PIC14,     &ram_layout::PIC16C84,   0x400,  "AB",  2, nullptr,   &EEPROM_BANKS_0_1, 0,      10_MHZ},
    {FAMILY_PIC, 23, "PIC16F84",    0, 1, CChipCore::PIC14,     &ram_layout::PIC16F84,   0x400,  "AB",  2, nullptr,   &EEPROM_BANKS_0_1, 0,      10_MHZ},
    {FAMILY_PIC, 38, "PIC16F84A",   0, 1, CChipCore::PIC14,     &ram_layout::PIC16F84,   0x400,  "AB",  2, nullptr,   &EEPROM_BANKS_0_1, 0,      20_MHZ},
    {FAMILY_PIC, 37, "PIC16CR84",   0, 1, CChipCore::PIC14,     &ram_layout::PIC16F84,   0x400,  "AB",  2, nullptr,   &EEPROM_BANKS_0_1, 0,      10_MHZ},
    {FAMILY_PIC, 86, "PIC16C505",   1, 4, CChipCore::PIC16C5X,  &ram_layout::PIC16C57,   0x400,  "BC",  4, nullptr,   &PIC16C5X,         0,      20_MHZ},
    {FAMILY_PIC, 61, "PIC16C620",   0, 1, CChipCore::PIC14,     &ram_layout::PIC16C621,  0x200,  "AB",  2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 62, "PIC16C620A",  0, 1, CChipCore::PIC14,     &ram_layout::PIC16CE624, 0x200,  "AB",  2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 63, "PIC16CR620A", 0, 1, CChipCore::PIC14,     &ram_layout::PIC16CE624, 0x200,  "AB",  2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 64, "PIC16C621",   0, 1, CChipCore::PIC14,     &ram_layout::PIC16C621,  0x400,  "AB",  2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 65, "PIC16C621A",  0, 1, CChipCore::PIC14,     &ram_layout::PIC16CE624, 0x400,  "AB",  2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 66, "PIC16C622",   1, 1, CChipCore::PIC14,     &ram_layout::PIC16C72,   0x800,  "AB",  2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 67, "PIC16C622A",  1, 1, CChipCore::PIC14,     &ram_layout::PIC16C622A, 0x800,  "AB",  2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 56, "PIC16CE623",  0, 1, CChipCore::PIC14,     &ram_layout::PIC16CE624, 0x200,  "AB",  2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 57, "PIC16CE624",  0, 1, CChipCore::PIC14,     &ram_layout::PIC16CE624, 0x400,  "AB",  2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 58, "PIC16CE625",  1, 1, CChipCore::PIC14,     &ram_layout::PIC16C622A, 0x800,  "AB",  2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 59, "PIC16F627",   1, 1, CChipCore::PIC14,     &ram_layout::PIC16F628,  0x400,  "AB",  4, nullptr,   &EEPROM_BANK_1,    0,      20_MHZ},
    {FAMILY_PIC, 60, "PIC16F628",   1, 1, CChipCore::PIC14,     &ram_layout::PIC16F628,  0x800,  "AB",  4, nullptr,   &EEPROM_BANK_1,    0,      20_MHZ},
    {FAMILY_PIC, 68, "PIC16C641",   1, 1, CChipCore::PIC14,     &ram_layout::PIC16C622A, 0x800,  "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 70, "PIC16C642",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16C642,  0x1000, "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    // PIC16C661: the PIC16C641 with a parallel slave port: 2K words, one page
    {FAMILY_PIC, 69, "PIC16C661",   1, 1, CChipCore::PIC14,     &ram_layout::PIC16C622A, 0x800,  "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 71, "PIC16C662",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16C642,  0x1000, "ABC", 2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 43, "PIC16C710",   0, 1, CChipCore::PIC14,     &ram_layout::PIC16C84,   0x200,  "AB",  2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 44, "PIC16C711",   0, 1, CChipCore::PIC14,     &ram_layout::PIC16F84,   0x400,  "AB",  2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 54, "PIC16C712",   1, 1, CChipCore::PIC14,     &ram_layout::PIC16C72,   0x400,  "AB",  2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    // PIC16C715: its RAM reaches into bank 1
    {FAMILY_PIC, 45, "PIC16C715",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16C72,   0x800,  "AB",  2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 55, "PIC16C716",   1, 1, CChipCore::PIC14,     &ram_layout::PIC16C72,   0x800,  "AB",  2, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 52, "PIC16C773",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16C774,  0x1000, "ABC", 4, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 53, "PIC16C774",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16C774,  0x1000, "ABC", 4, nullptr,   &NO_EEPROM,        0,      20_MHZ},
    {FAMILY_PIC, 31, "PIC16F873",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16F874,  0x1000, "ABC", 4, nullptr,   &EEPROM_BANKS_2_3, 0,      20_MHZ},
    {FAMILY_PIC, 32, "PIC16F874",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16F874,  0x1000, "ABC", 4, nullptr,   &EEPROM_BANKS_2_3, 0,      20_MHZ},
    {FAMILY_PIC, 33, "PIC16F876",   1, 4, CChipCore::PIC14,     &ram_layout::PIC16C77,   0x2000, "ABC", 4, nullptr,   &EEPROM_BANKS_2_3, 0,      20_MHZ},
    {FAMILY_PIC, 34, "PIC16F877",   1, 4, CChipCore::PIC14,     &ram_layout::PIC16C77,   0x2000, "ABC", 4, nullptr,   &EEPROM_BANKS_2_3, 0,      20_MHZ},
    {FAMILY_PIC, 50, "PIC16C923",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16C924,  0x1000, "ABC", 4, nullptr,   &NO_EEPROM,        0,       8_MHZ},
    {FAMILY_PIC, 51, "PIC16C924",   1, 2, CChipCore::PIC14,     &ram_layout::PIC16C924,  0x1000, "ABC", 4, nullptr,   &NO_EEPROM,        0,       8_MHZ},
};
}  // namespace
// clang-format on

const std::span<const CDeviceInfo> g_device_table = ROWS;
// Counted from the array itself, so it follows the table when a row is added and needs no upkeep.
const int DEVICE_COUNT = static_cast<int>(std::size(ROWS));

// The reference is to the live state, not a copy: code that selects a chip assigns current_device
// through it, and later calls of current_chip see the change.
CDeviceState& device_state() { return CCurrentState<CDeviceState>::get(); }

// For code that cannot work without a chip. Callers that can run before one is chosen should read
// device_state().current_device and test it for null instead.
const CDeviceInfo& current_chip() {
    return required(device_state().current_device, "the chip was asked for with none chosen");
}

// Searches the rows in order, since ids are not positions: id 38 is the PIC16F84A, which stands
// between ids 23 and 37. The result points into the constant table, so it stays valid for the
// whole run and must not be freed. An unknown id gives null.
const CDeviceInfo* find_device(std::uint32_t id) {
    for (const CDeviceInfo& device : g_device_table) {
        if (device.id == id) return &device;
    }
    return nullptr;
}

// The whole name must match, including case and the "PIC" prefix: "PIC16F84" does not find the
// PIC16F84A, and "pic16f84" finds nothing.
const CDeviceInfo* find_device_by_name(const char* name) {
    // strcmp has undefined behaviour on a null pointer, so a missing name is answered here as not
    // found.
    if (name == nullptr) return nullptr;
    for (const CDeviceInfo& device : g_device_table) {
        if (std::strcmp(device.name, name) == 0) return &device;
    }
    return nullptr;
}

// A general set for a family when no particular chip is at hand. Its addresses do not fit every
// member: it has EEDATA at 0x08, while the PIC16F877 has it at 0x10C. Where the chip is known, use
// the set in its row.
const CRegisterSet& family_registers(std::uint32_t family) { return family == FAMILY_PIC ? EEPROM_BANKS_0_1 : SX; }

// Gives the predefined registers of a 14-bit chip as a pointer and a length. The count is cleared
// before any test, so a caller that loops up to it does nothing when the answer is null; count
// itself must not be null. For the PIC16F84 it is 16: five low core entries, four ports and EEPROM
// registers, three high core entries and four more in bank 1.
const CChipRegister* chip_registers(const CDeviceInfo* device, int* count) {
    *count = 0;
    // The 12-bit and SX rows do have a register set, yet they get null here too, so null does not
    // mean that the chip is unknown.
    if (device == nullptr || device->core != CChipCore::PIC14 || device->registers == nullptr) return nullptr;
    *count = static_cast<int>(device->registers->registers.size());
    // Points into one of the constant arrays above, which several rows share; the caller neither
    // frees nor changes it.
    return device->registers->registers.data();
}

// SX chips and a null device give 0, meaning that this way of counting banks does not apply. For
// PIC chips the number comes straight from the row, such as 2 for the PIC16F84 and 4 for the
// PIC16F877.
int register_bank_count(const CDeviceInfo* device) {
    if (device == nullptr || device->family != FAMILY_PIC) return 0;
    return device->banks;
}

// Tells which bank must be selected to reach an address, or -1 when there is no single answer: no
// chip, not a PIC, no fixed address, or a register that is seen from every bank. Callers must
// therefore test for -1 before they use the result as a bank number.
int register_bank_of(const CDeviceInfo* device, int address) {
    if (device == nullptr || device->family != FAMILY_PIC || address < 0) return -1;
    // INDF, PCL, STATUS and FSR can be reached whatever bank is selected. Address 1 is left out on
    // purpose of the hardware: on the 14-bit chips it is TMR0 in bank 0 but OPTION_REG in bank 1.
    if (address == 0 || address == 2 || address == 3 || address == 4) return -1;
    // Addresses 10 and 11 are PCLATH and INTCON on the 14-bit core, again present in every bank.
    // The PIC16C5X chips have neither register, so there the two addresses go on to the division.
    if (!is_pic16c5x_device(device) && (address == 10 || address == 11)) return -1;
    // A bank spans 32 addresses on the 12-bit cores and 128 on the 14-bit core. TRISB at 0x86 is
    // 134 / 128 = 1, and EECON1 at 0x18C is 396 / 128 = 3; on a PIC16C57, 0x30 is 48 / 32 = 1. The
    // result is not compared with the number of banks the chip has.
    return address / (has_twelve_bit_core(device) ? 32 : 128);
}

// Decided by the core in the row, not by the name, so the PIC16C505 counts as one of these. Null
// gives 0.
int is_pic16c5x_device(const CDeviceInfo* device) {
    return device != nullptr && device->core == CChipCore::PIC16C5X ? 1 : 0;
}

// The PIC12C67x and PIC12CE67x chips give 0 in spite of their names, because their rows have the
// 14-bit core.
int is_pic12c5xx_device(const CDeviceInfo* device) {
    return device != nullptr && device->core == CChipCore::PIC12C5XX ? 1 : 0;
}

// True for both 12-bit PIC groups, which share the bank size of 32 and the two-level stack used in
// this file. SX chips give false, as they have a core value of their own.
bool has_twelve_bit_core(const CDeviceInfo* device) {
    return device != nullptr && (device->core == CChipCore::PIC16C5X || device->core == CChipCore::PIC12C5XX);
}

// Empty for a PIC and for no chip. An empty optional compares unequal to every series, so a caller
// can write sx_series(device) == CSxSeries::BD without checking for a value first.
std::optional<CSxSeries> sx_series(const CDeviceInfo* device) {
    if (device == nullptr || device->sx == nullptr) return std::nullopt;
    return device->sx->series;
}

// The 8 is the answer for everything that is not a 12-bit PIC, so a null device gets it as well.
int hardware_stack_levels(const CDeviceInfo* device) { return has_twelve_bit_core(device) ? 2 : 8; }

// Builds the name of the file with a chip's register definitions. An empty string means that there
// is none to include, either because the id is unknown or because the chip is of the BD series.
// PIC names come without a folder, while SX names get the configured one in front.
std::string device_include_file(std::uint32_t id) {
    const CDeviceInfo* device = find_device(id);
    if (device == nullptr) return {};

    if (device->family == FAMILY_PIC) {
        std::string file = "p";
        // The whole group shares one file: PIC16C54 and PIC16C505 both give "p16c5x.inc". Other
        // PIC chips have their own, so PIC16F84 gives "p16F84.inc", with the case of the table
        // kept.
        if (is_pic16c5x_device(device))
            file += "16c5x";
        else
            file += device->name + 3;  // without "PIC"
        file += ".inc";
        return file;
    }

    // The BD chips have no include file.
    if (sx_series(device) == CSxSeries::BD) return {};

    // The size passed is one more than the longest folder, which leaves room for the terminating
    // null character.
    std::string file = platform::get_profile_string("Zek", "Directory", "", "zekw.ini", ZEK_DIRECTORY_MAX + 1);
    // The test also protects back(), which must not be called on an empty string. With no folder
    // set, the result is the bare file name.
    if (!file.empty()) {
        // A folder written with either separator counts as already ended.
        if (file.back() != '\\' && file.back() != '/') file += '\\';
        file += "Include\\";
    }
    file += "p";
    file += device->name;
    file += ".inc";
    return file;
}

// Gives the command line used for a chip when nothing else has been set, or an empty string for an
// unknown id. Unlike the include file, it treats the PIC16C5X chips one by one, since the
// assembler is told the exact processor.
std::string default_assembler_command(std::uint32_t id) {
    const CDeviceInfo* device = find_device(id);
    if (device == nullptr) return {};
    // An SX chip has its complete command in its facts, with no options added. This return also
    // keeps SX names away from the code below, which cuts off three characters on the assumption
    // that they are "PIC".
    if (device->sx != nullptr) return device->sx->assembler;
    std::string command = "mpasmwin.exe /aINHX8M /p";
    // Joins directly to the /p option, which takes the processor without a space. For the PIC16F84
    // the result is "mpasmwin.exe /aINHX8M /p16F84 /rHEX /w2 /q"; the blank before /rHEX comes
    // from the next string.
    command += device->name + 3;
    command += " /rHEX /w2 /q";
    return command;
}

// The chip catalogue: one fixed record for every chip the compiler knows, the
// current chip, and the per-chip texts (assembler include file and default
// assembler command).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

// Chip families.
inline constexpr std::uint32_t FAMILY_PIC = 1;
inline constexpr std::uint32_t FAMILY_SX = 2;


// The instruction core of a chip: the SX core, the 14-bit PIC core, or one
// of the two groups of 12-bit PIC chips (PIC16C5X and PIC12C5XX), which
// differ in their STATUS bits, their register names and their reset vector.
enum class CChipCore : std::uint8_t { SX, PIC14, PIC16C5X, PIC12C5XX };

// The series of an SX chip: the old parts, the 2,048-word AC parts and the
// 4,096-word BD parts. Their fuse registers, DEVICE lines and assemblers
// differ.
enum class CSxSeries : std::uint8_t { OLD, AC, BD };

// What the SX chips hold beyond the PICs' facts.
struct CSxFacts {
    CSxSeries series;
    const char* device_text;  // behind "\tDEVICE " in the default configuration
    std::uint16_t fuse;       // FUSE and FUSEX before any DEVICE line sets a bit
    std::uint16_t fusex;
    const char* assembler;  // the default external assembler
};

// A register that a program may name without declaring it, at its address
// on one chip (-1: none; the back end then places it like a variable).
struct CChipRegister {
    const char* name;
    int address;
};

// Where a 14-bit PIC flags the end of a data EEPROM write: in EECON1 (the
// interrupt enabled in INTCON), or as a peripheral interrupt in PIR1 or PIR2
// (enabled in PIE1, PIE2); NONE on the chips without data EEPROM.
enum class CEepromFlag : std::uint8_t { NONE, EECON1, PIR1, PIR2 };

// What a group of chips shares about its registers: the predefined registers
// at their addresses, in the order in which a compile unit enters them, where
// a data EEPROM write is flagged, and the register names a program may write
// in any case (the SX chips' ports and mode register).
struct CRegisterSet {
    std::span<const CChipRegister> registers;
    CEepromFlag eeprom_flag;
    std::span<const char* const> any_case;
};

// A RAM layout: how a chip's general-purpose RAM lies in banks (rammap.h).
struct CRamLayout;

struct CDeviceInfo {
    std::uint32_t family;  // FAMILY_PIC or FAMILY_SX
    std::uint32_t id;      // from 1, unique: the chip's number in settings and in older files
    const char* name;      // chip name; also its settings section in zekw.ini
    std::uint32_t banked;  // 1 when variables may lie in more than one RAM bank
    std::uint32_t pages;   // code pages of program memory: 1, 2, 4 or 8
    CChipCore core;
    const CRamLayout* ram;  // the layout of its RAM map
    std::uint32_t words;    // words of program memory that code may occupy
    const char* ports;      // its ports among A, B and C ("AB", "ABC", "BC"); "" on the 8-pin PICs (GPIO)
    int banks;              // the banks a PIC's bank-select bits choose among (1, 2 or 4); 0 on an SX
    const CSxFacts* sx;     // an SX chip's own facts; null on a PIC
    // Its predefined registers and data EEPROM: one of the sets of
    // catalogue.cpp: a 14-bit PIC's, or the set of its 12-bit group or of the
    // SX chips.
    const CRegisterSet* registers;
    // The word it starts at after reset: the last word of program memory on
    // the PIC16C5X chips (the PIC16C505 excepted), where the code written
    // there goes on at 0; 0 on every other chip.
    std::uint32_t reset;
    // The fastest clock (Hz) its data sheet allows, of its fastest variant:
    // a program compiled for a faster one gets no configuration word.
    std::uint32_t max_clock;
};

// The catalogue, in the order in which the chips are listed to the user: as
// many records as catalogue.cpp has rows.
extern const std::span<const CDeviceInfo> g_device_table;
// The number of records in g_device_table.
extern const int DEVICE_COUNT;

// The name of the chip a compile starts with before one is chosen.
inline constexpr const char START_CHIP[] = "SX52BD";

// The record with that id (first in table order), or null.
const CDeviceInfo* find_device(std::uint32_t id);
// The first record whose name equals name exactly (case-sensitive), or null.
const CDeviceInfo* find_device_by_name(const char* name);

class CRamMap;

// The chip state of one compile.
struct CDeviceState {
    // The current chip. Before any target is chosen it is START_CHIP.
    const CDeviceInfo* current_device = find_device_by_name(START_CHIP);
    // The map of the current compile; replaced by each back-end run and
    // deleted by the compiler object's destructor.
    CRamMap* ram_map = nullptr;
};

// The chip state of the compile (or the environment's session) running on
// this thread.
CDeviceState& device_state();

// The current chip. A compile always has one (START_CHIP until one is
// chosen); a part that finds none was run by a caller that cleared it, and
// stops with the reason rather than answer for a chip of its own choosing.
const CDeviceInfo& current_chip();


// 1 for the 12-bit PIC16C5X chips (core PIC16C5X), else 0 (also for null).
int is_pic16c5x_device(const CDeviceInfo* device);
// 1 for the 12-bit PIC12C5XX chips (core PIC12C5XX), else 0 (also for null).
int is_pic12c5xx_device(const CDeviceInfo* device);
// True for the chips of either 12-bit PIC core; false for null.
bool has_twelve_bit_core(const CDeviceInfo* device);
// The SX series of the chip; nothing for a PIC and null.
std::optional<CSxSeries> sx_series(const CDeviceInfo* device);

// The levels of the chip's hardware return stack: 2 on the 12-bit PIC cores,
// 8 on the 14-bit PICs and the SX chips (also for null). A call chain deeper
// than this overwrites return addresses.
int hardware_stack_levels(const CDeviceInfo* device);

// The banks that a PIC's bank-select bits choose among: on the 14-bit chips
// the register banks of RP0 and RP1, 2 or 4 (4 where the chip keeps
// registers or RAM at 0x100 and above), whether or not a bank holds RAM of
// its own; on the 12-bit chips the RAM banks of FSR bits 5 and 6 (1, 2 or
// 4). 0 for the SX chips and null. A chip's RAM map has as many banks.
int register_bank_count(const CDeviceInfo* device);

// The bank a PIC's register or RAM cell at the address is reached in: -1 for
// the registers every bank maps at the same offset (INDF, PCL, STATUS, FSR,
// and outside the PIC16C5X chips PCLATH and INTCON), else the address divided
// by the bank stride (128 on the 14-bit chips, 32 on the 12-bit ones). -1
// for the SX chips and null.
int register_bank_of(const CDeviceInfo* device, int address);

// The predefined registers of a 14-bit PIC chip at that chip's addresses, in
// the order in which a compile unit enters them (TMR0, PCL, STATUS, FSR,
// INDF, PORTA, PORTB, EEDATA, EEADR, PCLATH, INTCON, OPTION_REG, TRISA,
// TRISB, EECON1, EECON2), without those the chip does not have: the EEPROM
// registers exist only on the chips with data EEPROM (and not at the same
// addresses on all of them), and the 8-pin chips have GPIO in place of ports
// A and B. *count receives the number. Null (count 0) for the 12-bit PIC
// chips, the SX chips and null.
const CChipRegister* chip_registers(const CDeviceInfo* device, int* count);

// The register names of a whole family (FAMILY_PIC or FAMILY_SX): for the
// PICs the fullest 14-bit set (the PIC16F84's), for the SX chips theirs.
const CRegisterSet& family_registers(std::uint32_t family);

// The assembler include file of a chip: "p" + the name without "PIC" + ".inc"
// for a PIC (p16c5x.inc for every PIC16C5X chip); for the old and AC SX
// chips the include folder under [Zek] Directory of zekw.ini followed by
// "p" + name + ".inc"; empty for the BD SX chips and unknown ids.
std::string device_include_file(std::uint32_t id);

// The default command line of the external assembler for a chip; empty for an
// unknown id.
std::string default_assembler_command(std::uint32_t id);

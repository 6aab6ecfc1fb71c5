// The code wizard's settings: seven groups of choices that persist in the
// section [Zokra] of zekw.ini (all but the output file name), read when zekw
// starts and written back when it ends. The pages and the file writer read
// and change the fields directly.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The settings file and its section.
inline constexpr const char* WIZARD_SETTINGS_FILE = "zekw.ini";
inline constexpr const char* WIZARD_SECTION = "Zokra";

// A name field holds at most this many characters (a 64-byte field).
inline constexpr std::size_t WIZARD_NAME_MAX = 63;
// The task list holds at most this many names; only the first
// WIZARD_SAVED_TASKS of them are saved.
inline constexpr std::size_t WIZARD_TASK_MAX = 64;
inline constexpr std::size_t WIZARD_SAVED_TASKS = 8;
// Software timers driven by the TMR0 overflow interrupt.
inline constexpr std::size_t WIZARD_TIMERS = 3;

struct CWizardChoices {
    std::string output_file;  // not saved: lives while the program runs
    bool use_interrupt = true;
    bool use_task = false;
    bool pull_up = false;
};

struct CInterruptSetup {
    bool gie = true;
    bool eeie = false;
    bool t0ie = true;
    bool inte = false;
    bool rbie = false;
    bool intedg = true;
    bool t0cs = false;
    bool t0se = false;
    bool save_context = false;  // kept for the file only; nothing uses it
};

struct CHandlerNames {
    std::string eeie = "eeieHandler";
    std::string t0ie = "tmrHandler";
    std::string inte = "inteHandler";
    std::string rbie = "rbieHandler";
};

struct CPrescalerSetup {
    bool psa = false;      // true: the prescaler serves the watchdog
    std::uint16_t ps = 7;  // rate index 0 to 7
};

struct CTimerSetup {
    std::array<std::string, WIZARD_TIMERS> names;                           // empty: the timer is not used
    std::array<std::uint32_t, WIZARD_TIMERS> periods{10000, 10000, 10000};  // tenths of a millisecond
    std::uint32_t clock = 4000;                                             // oscillator frequency in kHz, never 0
};

struct CPortSetup {
    std::uint16_t port_a = 0;  // bit n = 1: pin An is an input (bits 0 to 4)
    std::uint16_t port_b = 0;  // bit n = 1: pin Bn is an input (bits 0 to 7)
};

struct CTaskNames {
    std::array<std::string, WIZARD_TASK_MAX> names;
    // The run of non-empty names from the first up to the first empty one.
    std::vector<std::string> task_list() const;
    // Replaces the list: the names in order, the entry after the last one
    // emptied (at most WIZARD_TASK_MAX names are taken).
    void set_task_list(const std::vector<std::string>& list);
};

// The chips the wizard writes programs for, by where their EEPROM write
// interrupt is: enabled in INTCON and flagged in EECON1 (the PIC16F84 and its
// kin), or a peripheral interrupt enabled in PIE2 and flagged in PIR2 (the
// PIC16F87x).
enum class WizardChip { EeInIntcon, EeInPir2 };

// The layout of the chip of that name; nothing for a chip the wizard does not know.
std::optional<WizardChip> wizard_chip(const std::string& chip_name);
// The message for a chip the wizard does not know.
std::string wizard_unknown_chip_text(const std::string& chip_name);

struct CWizardSettings {
    // Not a setting: the chip of the environment when the wizard runs.
    WizardChip chip = WizardChip::EeInIntcon;
    CWizardChoices choices;
    CInterruptSetup interrupts;
    CHandlerNames handlers;
    CPrescalerSetup prescaler;
    CTimerSetup timers;
    CPortSetup ports;
    CTaskNames tasks;

    // Timers are in use: the TMR0 interrupt is on, the prescaler serves TMR0
    // and at least one software timer has a name.
    bool timers_in_use() const;
    // The TMR0 block drives software timers (the interrupt is on and the
    // prescaler serves TMR0).
    bool timers_enabled() const { return interrupts.t0ie && !prescaler.psa; }
};

// The OPTION register image: RBPU (1 when pull-ups are off), INTEDG, T0CS,
// T0SE, PSA, PS.
std::uint8_t wizard_option_image(const CWizardSettings& settings);
// The INTCON register image: GIE, EEIE, T0IE, INTE, RBIE, then three 0 bits.
std::uint8_t wizard_intcon_image(const CWizardSettings& settings);

// Reads the section from the settings file; a missing key keeps the default.
// Values the pages could never store are brought into range: PS above 7
// becomes 7 (below 0: 0), the port values keep only the port's pins, a clock
// of 0 or one that does not fit 32 bits is the default 4000, a period that
// does not fit 32 bits the default 10000; names are cut to 63 characters.
CWizardSettings load_wizard_settings(const std::string& file = WIZARD_SETTINGS_FILE);
// Writes every key of the section (flags "1"/"0", numbers in decimal, names
// as they are; TSK00 to TSK07 from the task list, empty past its end).
// False when the file cannot be written.
bool save_wizard_settings(const CWizardSettings& settings, const std::string& file = WIZARD_SETTINGS_FILE);

// The settings of the running program: one set per process, which the pages
// and the file writer work on.
CWizardSettings& wizard_settings();

// Reads the process's settings when made and writes them back when it ends;
// the program holds one for its whole run. A failed write is shown in a box.
class CWizardSettingsScope {
public:
    explicit CWizardSettingsScope(std::string file = WIZARD_SETTINGS_FILE);
    ~CWizardSettingsScope();
    CWizardSettingsScope(const CWizardSettingsScope&) = delete;
    CWizardSettingsScope& operator=(const CWizardSettingsScope&) = delete;

private:
    std::string m_file;
};

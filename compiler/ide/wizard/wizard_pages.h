// The code wizard's pages without their windows: which pages are shown and
// in what order, what each page checks before it closes, the task list's
// editing, and the summary. The dialogs are thin views over these.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "compiler/ide/wizard/wizard_settings.h"

// The pages in the order they are shown.
enum class WizardPage { Start, Tasks, Interrupts, Handlers, Prescaler, Timers, Ports, Finish };
inline constexpr int WIZARD_PAGE_COUNT = 8;

struct WizardPageInfo {
    int dialog;  // resource id of the page
    const char* title;
    const char* procedure;  // the page's dialog procedure
};
const WizardPageInfo& wizard_page_info(WizardPage page);

// The buttons a page closes with.
inline constexpr int WIZARD_FINISH = 1;
inline constexpr int WIZARD_CANCEL = 2;
inline constexpr int WIZARD_BACK = 4795;
inline constexpr int WIZARD_NEXT = 4796;

// Whether the page belongs to the sequence with these settings.
bool wizard_page_shown(WizardPage page, const CWizardSettings& settings);
// The next shown page after page, or the nearest shown one before it; none
// past either end.
std::optional<WizardPage> next_wizard_page(WizardPage page, const CWizardSettings& settings);
std::optional<WizardPage> previous_wizard_page(WizardPage page, const CWizardSettings& settings);

// Shows one page at a time. A page stores its fields into the settings
// before it closes (whichever button closed it) and returns that button; the
// Finish page returns WIZARD_FINISH only after the file was written
// (wizard_finish).
class CWizardPageRunner {
public:
    virtual ~CWizardPageRunner() = default;
    virtual int show_page(WizardPage page, CWizardSettings& settings) = 0;
};

// Runs the pages from Start: Next goes to the next shown page, Back to the
// nearest earlier one, Cancel ends at once. Returns WIZARD_CANCEL after
// Cancel, WIZARD_FINISH after Finish.
int run_code_wizard(CWizardSettings& settings, CWizardPageRunner& pages);

// The Finish page's button: writes the file (generate_wizard_file); when it
// cannot be created, the box "Can not open output file" (title "Error", stop
// icon) and false: the page stays open.
bool wizard_finish(const CWizardSettings& settings);

// ---------------------------------------------------------------------------
// Start page

// The output file name field holds at most this many characters.
inline constexpr std::size_t WIZARD_FILE_NAME_MAX = 127;

struct CStartPage {
    std::string file_name;
    bool use_interrupt = true;
    bool use_task = false;
    bool pull_up = false;
};
CStartPage start_page(const CWizardSettings& settings);
// The field (cut to 127 characters) becomes the output file name; it is not
// checked here (Finish reports a name that cannot be created).
void store_start_page(const CStartPage& page, CWizardSettings& settings);

// ---------------------------------------------------------------------------
// Interrupts and handlers pages

// Which controls of the Interrupts page are enabled for its settings: the
// four source boxes with GIE, the TMR0 radios with T0IE, the edge radios
// with INTE.
struct CInterruptsEnabled {
    bool sources, tmr0_radios, edge_radios;
};
CInterruptsEnabled interrupts_enabled(const CInterruptSetup& setup);
// Every control is stored, disabled ones included; the hidden "Save
// Context" box is never checked, so SaveContext becomes 0.
void store_interrupts_page(const CInterruptSetup& page, CWizardSettings& settings);

// The four handler fields in the order EEIE, T0IE, INTE, RBIE; a field is
// enabled when its source is.
std::array<bool, 4> handler_fields_enabled(const CInterruptSetup& setup);
// The fields (cut to 63 characters, disabled ones included) become the names.
void store_handlers_page(const std::array<std::string, 4>& fields, CWizardSettings& settings);

// ---------------------------------------------------------------------------
// Timers page

struct CTimersPageFields {
    std::string clock;                                // "Clock rate:" in kHz
    std::array<std::string, WIZARD_TIMERS> periods;   // "Period:"
    std::array<bool, WIZARD_TIMERS> seconds{};        // "sec" checked, else "msec"
    std::array<std::string, WIZARD_TIMERS> handlers;  // "Handler:"
};

// What the page shows on opening: a period of 10000 or more as whole
// seconds, a smaller one as whole milliseconds; the clock in decimal.
CTimersPageFields timers_page_fields(const CWizardSettings& settings);

// A field's number: decimal digits up to the end or up to the first '.'
// (an empty field is 0). Nothing for any other character before the '.' and
// for a number that does not fit 32 bits.
std::optional<std::uint32_t> read_wizard_number(const std::string& field);

// Reads and stores the page as it closes with button, in the page's order:
// the clock ("Incorrect clock rate" for a bad field, 0 included), then each
// timer's name and period ("Incorrect period"), and, only for Next, the
// timer's overflow count (1 to 65025, else "Invalid timer" naming the shortest
// and longest period). Stops at the first refusal, after its message box,
// and returns false: the page stays open; what was read before it is kept.
bool store_timers_page(const CTimersPageFields& fields, int button, CWizardSettings& settings);

// The text of the "Invalid timer" box for the clock and prescaler.
std::string invalid_timer_text(std::uint32_t clock, std::uint16_t ps);

// ---------------------------------------------------------------------------
// Tasks page

// The task list as the page edits it, with its selected entry.
class CTaskListEditor {
public:
    explicit CTaskListEditor(const CTaskNames& tasks);

    const std::vector<std::string>& entries() const { return m_entries; }
    int selected() const { return m_selected; }  // -1: none
    void select(int index);
    // The name the Task Name dialog starts with: the selected entry's.
    std::string add_preset() const;
    // Appends the name (cut to 63 characters) and selects it; false when the
    // list already holds 64 names.
    bool add(const std::string& name);
    void remove();
    void move_up();
    void move_down();
    // The entries replace the task list.
    void store(CTaskNames& tasks) const;

private:
    std::vector<std::string> m_entries;
    int m_selected = -1;
};

// The task picker's list: the task list sorted, and the entry selected for
// the text (the equal one, else the first; -1 for an empty list).
struct CTaskPick {
    std::vector<std::string> sorted;
    int selected = -1;
};
CTaskPick task_pick_list(const CTaskNames& tasks, const std::string& text);

// ---------------------------------------------------------------------------
// Prescaler page

// The page's radios: the assignment, and the checked index of each group
// (-1 when none); the group of the other destination is disabled at index 0.
struct CPrescalerPage {
    bool watchdog = false;
    int tmr0_index = -1;
    int watchdog_index = -1;
};
CPrescalerPage prescaler_page(const CPrescalerSetup& setup);
// Choosing the other destination carries the rate index over.
void choose_prescaler_destination(CPrescalerPage& page, bool watchdog);
void store_prescaler_page(const CPrescalerPage& page, CPrescalerSetup& setup);

// ---------------------------------------------------------------------------
// Port configuration page

// "A3 pin (input)" / "B0 pin (output)".
std::string port_pin_label(char port, int pin, bool input);
// A click on a pin's box flips its bit (port 'A': pins 0 to 4, 'B': 0 to 7).
void flip_port_pin(CPortSetup& ports, char port, int pin);

// ---------------------------------------------------------------------------
// Finish page

// The summary shown on the Finish page, lines ending in CR LF.
std::string wizard_summary(const CWizardSettings& settings);

/*
 * Decides which wizard pages appear and in what order, and moves data between the settings and the
 * fields of each page. The loop shows a page, takes the button that closed it and looks up the
 * neighbouring page from the settings as they then stand, so an answer on one page can add or drop
 * later ones. Each page has functions that turn settings into fields, check or cut what was typed,
 * and store it back. The finishing step writes the C file, and the summary describes the same
 * settings as text.
 */
#include "compiler/ide/wizard/wizard_pages.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <strings.h>

#include "compiler/ide/wizard/timer_math.h"
#include "compiler/ide/wizard/wizard_writer.h"
#include "platform/file.h"
#include "platform/ui.h"

namespace {

// Rows are found by the numeric value of WizardPage, and the next and previous searches walk the
// same numbers. The rows must therefore keep the order of the enum, which is also the order the
// user sees.
const WizardPageInfo PAGE_INFO[WIZARD_PAGE_COUNT] = {
    {4790, "Start Code Generator", "wizard_start_proc"}, {4817, "Tasks", "wizard_tasks_proc"},
    {4770, "Interrupts", "wizard_interrupts_proc"},      {4850, "Interrupt handlers", "wizard_handlers_proc"},
    {4825, "Prescaler", "wizard_prescaler_proc"},        {4867, "Timers", "wizard_timers_proc"},
    {4800, "Port configuration", "wizard_ports_proc"},   {4820, "Finish", "wizard_finish_proc"},
};

const char* const CRLF = "\r\n";
// As wide as "OPTION register: ", so listed names start in the column of that register's bits.
const std::string SUMMARY_INDENT(17, ' ');

std::string cut_name(const std::string& text) { return text.substr(0, std::min(text.size(), WIZARD_NAME_MAX)); }

void refuse(const std::string& text) {
    platform::message_box(text, "Error", platform::MessageIcon::None, platform::MessageButtons::Ok);
}

// Writes the lowest count bits, highest first, and drops those above: bits(5, 4) gives 0101.
std::string bits(unsigned value, int count) {
    std::string out;
    for (int bit = count - 1; bit >= 0; --bit) out += (value >> bit) & 1 ? '1' : '0';
    return out;
}

bool less_without_case(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) < 0; }

}  // namespace

const WizardPageInfo& wizard_page_info(WizardPage page) { return PAGE_INFO[static_cast<int>(page)]; }

// The Prescaler and Timers pages depend on the TMR0 interrupt, and Timers also needs the prescaler
// assigned to TMR0 instead of the watchdog. The Handlers page needs at least one source that can
// have a handler; gie alone does not bring it up.
bool wizard_page_shown(WizardPage page, const CWizardSettings& s) {
    const CInterruptSetup& i = s.interrupts;
    const bool irq = s.choices.use_interrupt;
    switch (page) {
    case WizardPage::Start:
    case WizardPage::Ports:
    case WizardPage::Finish: return true;
    case WizardPage::Tasks: return s.choices.use_task;
    case WizardPage::Interrupts: return irq;
    case WizardPage::Handlers: return irq && (i.eeie || i.t0ie || i.inte || i.rbie);
    case WizardPage::Prescaler: return irq && i.t0ie;
    case WizardPage::Timers: return irq && i.t0ie && !s.prescaler.psa;
    }
    return false;
}

// Skips hidden pages. With interrupts off and tasks on, Start leads to Tasks and Tasks leads
// straight to Ports. An empty result means no shown page follows.
std::optional<WizardPage> next_wizard_page(WizardPage page, const CWizardSettings& settings) {
    for (int p = static_cast<int>(page) + 1; p < WIZARD_PAGE_COUNT; ++p)
        if (wizard_page_shown(static_cast<WizardPage>(p), settings)) return static_cast<WizardPage>(p);
    return std::nullopt;
}

std::optional<WizardPage> previous_wizard_page(WizardPage page, const CWizardSettings& settings) {
    for (int p = static_cast<int>(page) - 1; p >= 0; --p)
        if (wizard_page_shown(static_cast<WizardPage>(p), settings)) return static_cast<WizardPage>(p);
    return std::nullopt;
}

// Returns which way the wizard ended and writes no file itself. Nothing here puts the settings
// back on a cancel, so a caller that wants the old values must keep its own copy.
int run_code_wizard(CWizardSettings& settings, CWizardPageRunner& pages) {
    WizardPage page = WizardPage::Start;
    for (;;) {
        const int button = pages.show_page(page, settings);
        std::optional<WizardPage> to;
        if (button == WIZARD_NEXT) {
            to = next_wizard_page(page, settings);
        } else if (button == WIZARD_BACK) {
            to = previous_wizard_page(page, settings);
        } else if (button == WIZARD_FINISH && page == WizardPage::Finish) {
            return WIZARD_FINISH;
        } else {
            // Cancel, the close box and Escape all end the wizard.
            return WIZARD_CANCEL;
        }
        // Without a neighbour in that direction, such as Back on the Start page, the same page is
        // shown again.
        if (to) page = *to;
    }
}

// True means the file was written. Declining the replacement returns false without a further
// message, while a failed write reports an error first.
bool wizard_finish(const CWizardSettings& settings) {
    // An existing file (an earlier skeleton, edited since) is replaced only when the user says so.
    const std::string& path = settings.choices.output_file;
    if (platform::file_exists(path) &&
        platform::message_box("The file '" + path + "' already exists.\nDo you want to replace it?", "ZEKW Message",
                              platform::MessageIcon::Question, platform::MessageButtons::YesNo) != platform::ANSWER_YES)
        return false;
    if (generate_wizard_file(settings) == 0) return true;
    platform::message_box("Can not open output file", "Error", platform::MessageIcon::Stop);
    return false;
}

// ---------------------------------------------------------------------------
// Start, interrupts and handlers pages

CStartPage start_page(const CWizardSettings& s) {
    return {s.choices.output_file, s.choices.use_interrupt, s.choices.use_task, s.choices.pull_up};
}

void store_start_page(const CStartPage& page, CWizardSettings& s) {
    // File names have a length limit of their own, separate from the one cut_name applies to
    // function names.
    s.choices.output_file = page.file_name.substr(0, std::min(page.file_name.size(), WIZARD_FILE_NAME_MAX));
    s.choices.use_interrupt = page.use_interrupt;
    s.choices.use_task = page.use_task;
    s.choices.pull_up = page.pull_up;
}

CInterruptsEnabled interrupts_enabled(const CInterruptSetup& setup) { return {setup.gie, setup.t0ie, setup.inte}; }

void store_interrupts_page(const CInterruptSetup& page, CWizardSettings& s) {
    s.interrupts = page;
    // Cleared whatever the page passed in, so this flag cannot be switched on through the page.
    s.interrupts.save_context = false;
}

std::array<bool, 4> handler_fields_enabled(const CInterruptSetup& setup) {
    return {setup.eeie, setup.t0ie, setup.inte, setup.rbie};
}

// The fields come in the order eeie, t0ie, inte, rbie, the same as in handler_fields_enabled. Both
// must change together, or a name would land on another source.
void store_handlers_page(const std::array<std::string, 4>& fields, CWizardSettings& s) {
    s.handlers.eeie = cut_name(fields[0]);
    s.handlers.t0ie = cut_name(fields[1]);
    s.handlers.inte = cut_name(fields[2]);
    s.handlers.rbie = cut_name(fields[3]);
}

// ---------------------------------------------------------------------------
// Timers page

CTimersPageFields timers_page_fields(const CWizardSettings& settings) {
    CTimersPageFields f;
    f.clock = std::to_string(settings.timers.clock);
    for (std::size_t k = 0; k < WIZARD_TIMERS; ++k) {
        const std::uint32_t period = settings.timers.periods[k];
        // Periods are kept in tenths of a millisecond. From 10000 on the field shows seconds,
        // below that milliseconds, and the remainder is dropped: 600000 shows as 60 seconds, 2000
        // as 200 milliseconds.
        f.seconds[k] = period >= 10000;
        f.periods[k] = std::to_string(f.seconds[k] ? period / 10000 : period / 10);
        f.handlers[k] = settings.timers.names[k];
    }
    return f;
}

// Reads digits up to the first dot and ignores the rest, so "12.5" gives 12 and an empty field
// gives 0. A sign, a space or a letter before the dot refuses the whole field.
std::optional<std::uint32_t> read_wizard_number(const std::string& field) {
    std::uint64_t value = 0;
    for (char c : field) {
        if (c == '.') break;
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Tested after each digit, which keeps the 64-bit value from overflowing however long the
        // field is; 4294967296 is the first number refused.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

// The limits are the periods of 1 and of WIZARD_MAX_TICKS overflows. At 4000 kHz with ps 7 they
// read 65msec and 4261sec.
std::string invalid_timer_text(std::uint32_t clock, std::uint16_t ps) {
    return "With the current clock and prescaler rates a timer timeout\ncan be between " +
           format_wizard_period(ticks_to_period(1, clock, ps)) + " and " +
           format_wizard_period(ticks_to_period(WIZARD_MAX_TICKS, clock, ps));
}

// Stores fields as it goes, so a false result can leave the clock and earlier timers already
// changed. The clock comes first because the range check of every timer uses it.
bool store_timers_page(const CTimersPageFields& fields, int button, CWizardSettings& settings) {
    // A field holds at most 63 characters.
    const std::optional<std::uint32_t> clock = read_wizard_number(cut_name(fields.clock));
    // A clock of 0 would make every limit a division by zero.
    if (!clock || *clock == 0) {
        refuse("Incorrect clock rate");
        return false;
    }
    CTimerSetup& timers = settings.timers;
    timers.clock = *clock;
    for (std::size_t k = 0; k < WIZARD_TIMERS; ++k) {
        timers.names[k] = cut_name(fields.handlers[k]);
        const std::optional<std::uint32_t> number = read_wizard_number(cut_name(fields.periods[k]));
        // Multiplied in 64 bits so that the test below can see an excess: 429496 seconds still
        // fits in 32 bits, 429497 does not.
        const std::uint64_t period =
            number ? static_cast<std::uint64_t>(*number) * (fields.seconds[k] ? 10000 : 10) : 0;
        if (!number || period > std::numeric_limits<std::uint32_t>::max()) {
            refuse("Incorrect period");
            return false;
        }
        timers.periods[k] = static_cast<std::uint32_t>(period);
        // Limits are checked when moving forward; with another button the period is stored even if
        // no counter could hold it. The check does not look at the handler name, so a timer
        // without one must be in range too.
        if (button != WIZARD_NEXT) continue;
        const std::uint64_t n = timer_ticks(timers.periods[k], timers.clock, settings.prescaler.ps);
        if (n < 1 || n > WIZARD_MAX_TICKS) {
            platform::message_box(invalid_timer_text(timers.clock, settings.prescaler.ps), "Invalid timer",
                                  platform::MessageIcon::Stop);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Tasks page

CTaskListEditor::CTaskListEditor(const CTaskNames& tasks) : m_entries(tasks.task_list()) {
    // The editor works on its own copy of the list, which reaches the settings through store.
    // m_selected is either -1 or a valid index into m_entries, and every method below keeps it so.
    m_selected = m_entries.empty() ? -1 : 0;
}

void CTaskListEditor::select(int index) {
    // An index outside the list clears the selection instead of being brought into range.
    m_selected = index >= 0 && index < static_cast<int>(m_entries.size()) ? index : -1;
}

std::string CTaskListEditor::add_preset() const { return m_selected >= 0 ? m_entries[m_selected] : std::string(); }

bool CTaskListEditor::add(const std::string& name) {
    // A full list is left unchanged, selection included. Otherwise the new name goes to the end
    // and becomes the selected one.
    if (m_entries.size() >= WIZARD_TASK_MAX) return false;
    m_entries.push_back(cut_name(name));
    m_selected = static_cast<int>(m_entries.size()) - 1;
    return true;
}

void CTaskListEditor::remove() {
    if (m_selected < 0) return;
    m_entries.erase(m_entries.begin() + m_selected);
    // The selection moves to the entry before the removed one. When the first entry goes, index 0
    // stays and now means its successor, unless the list became empty.
    if (m_selected > 0)
        --m_selected;
    else if (m_entries.empty())
        m_selected = -1;
}

void CTaskListEditor::move_up() {
    if (m_selected <= 0) return;
    std::swap(m_entries[m_selected], m_entries[m_selected - 1]);
    // The selection follows the moved entry, so repeated calls carry the same task further up
    // until it is first.
    --m_selected;
}

void CTaskListEditor::move_down() {
    if (m_selected < 0 || m_selected + 1 >= static_cast<int>(m_entries.size())) return;
    std::swap(m_entries[m_selected], m_entries[m_selected + 1]);
    ++m_selected;
}

void CTaskListEditor::store(CTaskNames& tasks) const { tasks.set_task_list(m_entries); }

CTaskPick task_pick_list(const CTaskNames& tasks, const std::string& text) {
    CTaskPick pick;
    pick.sorted = tasks.task_list();
    // The sort is stable, so names that differ only in case keep their order from the task list.
    // Sorting a copy leaves the task numbering alone.
    std::stable_sort(pick.sorted.begin(), pick.sorted.end(), less_without_case);
    if (pick.sorted.empty()) return pick;
    // The first name is the choice when the text matches none; a match ignores case and takes the
    // first of several equal names.
    pick.selected = 0;
    for (std::size_t i = 0; i < pick.sorted.size(); ++i) {
        if (::strcasecmp(pick.sorted[i].c_str(), text.c_str()) == 0) {
            pick.selected = static_cast<int>(i);
            break;
        }
    }
    return pick;
}

// ---------------------------------------------------------------------------
// Prescaler page

CPrescalerPage prescaler_page(const CPrescalerSetup& setup) {
    CPrescalerPage page;
    page.watchdog = setup.psa;
    const int index = setup.ps & 7;
    // Both destinations share one stored index, so the list of the destination not in use shows 0.
    page.watchdog_index = setup.psa ? index : 0;
    page.tmr0_index = setup.psa ? 0 : index;
    return page;
}

void choose_prescaler_destination(CPrescalerPage& page, bool watchdog) {
    // Choosing the current destination again must do nothing: with the watchdog active at index 5,
    // running the move once more would overwrite the 5 with the 0 of the other list.
    if (page.watchdog == watchdog) return;
    if (watchdog) {
        page.watchdog_index = page.tmr0_index;
        page.tmr0_index = 0;
    } else {
        page.tmr0_index = page.watchdog_index;
        page.watchdog_index = 0;
    }
    page.watchdog = watchdog;
}

void store_prescaler_page(const CPrescalerPage& page, CPrescalerSetup& setup) {
    setup.psa = page.watchdog;
    const int index = page.watchdog ? page.watchdog_index : page.tmr0_index;
    // An index outside 0 to 7 keeps the earlier rate, though the destination above is still
    // stored.
    if (index >= 0 && index <= 7) setup.ps = static_cast<std::uint16_t>(index);
}

// ---------------------------------------------------------------------------
// Port configuration page

std::string port_pin_label(char port, int pin, bool input) {
    // The pin becomes a single character, so it has to be from 0 to 9.
    return std::string(1, port) + static_cast<char>('0' + pin) + (input ? " pin (input)" : " pin (output)");
}

void flip_port_pin(CPortSetup& ports, char port, int pin) {
    // Port A has pins 0 to 4 and port B pins 0 to 7; any other port or pin changes nothing.
    // Flipping pin 3 of 0x11 gives 0x19, and flipping it again restores 0x11.
    if (port == 'A' && pin >= 0 && pin <= 4) ports.port_a = static_cast<std::uint16_t>(ports.port_a ^ (1u << pin));
    if (port == 'B' && pin >= 0 && pin <= 7) ports.port_b = static_cast<std::uint16_t>(ports.port_b ^ (1u << pin));
}

// ---------------------------------------------------------------------------
// Summary

std::string wizard_summary(const CWizardSettings& s) {
    std::string out;
    out += std::string("Output file type:  C (Zek dialect)") + CRLF;
    out += "OPTION register: " + bits(wizard_option_image(s), 8) + CRLF;
    // The low three bits are shifted out and shown as xxx: an image of 160 reads 10100xxx.
    out += "INTCON register: " + bits(wizard_intcon_image(s) >> 3, 5) + "xxx" + CRLF;
    out += "Port A:           xxx" + bits(s.ports.port_a, 5) + CRLF;
    out += "Port B:           " + bits(s.ports.port_b, 8) + CRLF;
    if (s.choices.use_task) {
        const std::vector<std::string> tasks = s.tasks.task_list();
        out += "Tasks:           ";
        if (tasks.empty()) out += "none";
        out += CRLF;
        for (const std::string& name : tasks) out += SUMMARY_INDENT + name + CRLF;
    }
    if (!s.choices.use_interrupt) return out;
    out += std::string("Interrupt handlers:") + CRLF;
    const std::pair<bool, const std::string*> handlers[] = {{s.interrupts.eeie, &s.handlers.eeie},
                                                            {s.interrupts.t0ie, &s.handlers.t0ie},
                                                            {s.interrupts.inte, &s.handlers.inte},
                                                            {s.interrupts.rbie, &s.handlers.rbie}};
    bool any = false;
    for (const auto& [on, name] : handlers) {
        // A source that is on but has no handler name is passed over, so "none" can appear even
        // with interrupts enabled.
        if (!on || name->empty()) continue;
        out += SUMMARY_INDENT + *name + CRLF;
        any = true;
    }
    if (!any) out += SUMMARY_INDENT + "none" + CRLF;
    if (!s.timers_enabled()) return out;
    out += std::string("Timers:           ") + CRLF;
    any = false;
    for (std::size_t k = 0; k < WIZARD_TIMERS; ++k) {
        // A timer counts as used when it has a handler name; its period alone does not list it.
        if (s.timers.names[k].empty()) continue;
        out += SUMMARY_INDENT + s.timers.names[k] + " (" + format_wizard_period(s.timers.periods[k]) + ")" + CRLF;
        any = true;
    }
    if (!any) out += SUMMARY_INDENT + "none" + CRLF;
    return out;
}

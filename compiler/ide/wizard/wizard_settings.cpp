/*
 * Keeps the wizard's choices in one process-wide set and moves them between that set and the
 * profile file. The scope object loads the whole set when it is built and saves it when it is
 * destroyed, so edits made in between reach the file only then. Loading starts from a
 * default-built set and hands its values to the profile reader as fallbacks. Load and save spell
 * out most keys separately, so a key changed in one must be changed in the other. The register
 * images condense the choices into bytes for the generated program.
 */
#include "compiler/ide/wizard/wizard_settings.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/rammap.h"
#include "platform/profile.h"
#include "platform/ui.h"

namespace {

const char* const TIMER_NAME_KEYS[WIZARD_TIMERS] = {"TMR00", "TMR01", "TMR02"};
const char* const TIMER_PERIOD_KEYS[WIZARD_TIMERS] = {"TMR00p", "TMR01p", "TMR02p"};

// The settings file's text the way the profile reader reads integers (an
// optional '-', then digits up to the first other character), kept whole
// when it fits 32 bits unsigned; nothing for a negative or larger value.
std::optional<std::uint32_t> read_unsigned(const std::string& key, std::uint32_t def, const std::string& file) {
    // Parsed from text because periods and the clock use the full unsigned 32-bit range, which an
    // int cannot hold. Text without leading digits gives 0, not nothing.
    const std::string text = platform::get_profile_string(WIZARD_SECTION, key, std::to_string(def), file);
    std::size_t i = 0;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative) ++i;
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        // Checked after each digit, so value is at most 4294967295 before it is multiplied and the
        // 64-bit sum cannot wrap: 4294967295 is kept, 4294967296 refused.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    if (negative && value != 0) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

bool read_flag(const char* key, bool def, const std::string& file) {
    return platform::get_profile_int(WIZARD_SECTION, key, def ? 1 : 0, file) != 0;
}

std::string read_name(const char* key, const std::string& def, const std::string& file) {
    return platform::get_profile_string(WIZARD_SECTION, key, def, file, WIZARD_NAME_MAX + 1);
}

// Bits outside the mask are dropped, not refused: with mask 0x1F both 255 and -1 become 31.
std::uint16_t read_bits(const char* key, std::uint16_t mask, const std::string& file) {
    const int value = platform::get_profile_int(WIZARD_SECTION, key, 0, file);
    return static_cast<std::uint16_t>(static_cast<unsigned>(value) & mask);
}

// Writes keys one by one. A failure does not stop the later writes, and m_ok never goes back to
// true, so ok() is meaningful after the last key.
class SectionWriter {
public:
    explicit SectionWriter(const std::string& file) : m_file(file) {}
    void text(const char* key, const std::string& value) {
        if (!platform::write_profile_string(WIZARD_SECTION, key, value, m_file)) m_ok = false;
    }
    void flag(const char* key, bool value) { text(key, value ? "1" : "0"); }
    void number(const char* key, long long value) { text(key, std::to_string(value)); }
    bool ok() const { return m_ok; }

private:
    std::string m_file;
    bool m_ok = true;
};

}  // namespace

// Names behind a gap stay in the array but are not listed: "a", "b", "", "c" gives a and b.
std::vector<std::string> CTaskNames::task_list() const {
    std::vector<std::string> list;
    for (const std::string& name : names) {
        if (name.empty()) break;
        list.push_back(name);
    }
    return list;
}

void CTaskNames::set_task_list(const std::vector<std::string>& list) {
    const std::size_t count = std::min(list.size(), WIZARD_TASK_MAX);
    for (std::size_t i = 0; i < count; ++i) names[i] = list[i];
    // Older names further on stay in the array, hidden by this gap: two names stored over five
    // empty names[2] and leave names[3] and names[4]. A full list of 64 has no entry to clear, and
    // the test keeps the index in range.
    if (count < WIZARD_TASK_MAX) names[count].clear();
}

bool CWizardSettings::timers_in_use() const {
    if (!timers_enabled()) return false;
    return std::any_of(timers.names.begin(), timers.names.end(), [](const std::string& n) { return !n.empty(); });
}

// RBPU is active low, so pull_up is inverted. The default settings give 0x80 + 0x40 + 7 = 0xC7, or
// 199.
std::uint8_t wizard_option_image(const CWizardSettings& s) {
    return static_cast<std::uint8_t>((s.choices.pull_up ? 0 : 0x80) | (s.interrupts.intedg ? 0x40 : 0) |
                                     (s.interrupts.t0cs ? 0x20 : 0) | (s.interrupts.t0se ? 0x10 : 0) |
                                     (s.prescaler.psa ? 0x08 : 0) | (s.prescaler.ps & 7));
}

// The low three bits are interrupt flags; as 0 they start with nothing pending. The defaults (gie
// and t0ie) give 0x80 + 0x20 = 0xA0, or 160.
std::uint8_t wizard_intcon_image(const CWizardSettings& s) {
    return static_cast<std::uint8_t>((s.interrupts.gie ? 0x80 : 0) | (s.interrupts.eeie ? 0x40 : 0) |
                                     (s.interrupts.t0ie ? 0x20 : 0) | (s.interrupts.inte ? 0x10 : 0) |
                                     (s.interrupts.rbie ? 0x08 : 0));
}

CWizardSettings load_wizard_settings(const std::string& file) {
    CWizardSettings s;
    s.choices.use_interrupt = read_flag("UseInterrupt", s.choices.use_interrupt, file);
    s.choices.use_task = read_flag("UseTask", s.choices.use_task, file);
    s.choices.pull_up = read_flag("PullUp", s.choices.pull_up, file);

    CInterruptSetup& i = s.interrupts;
    i.gie = read_flag("GIE", i.gie, file);
    i.eeie = read_flag("EEIE", i.eeie, file);
    i.t0ie = read_flag("T0IE", i.t0ie, file);
    i.inte = read_flag("INTE", i.inte, file);
    i.rbie = read_flag("RBIE", i.rbie, file);
    i.intedg = read_flag("INTEDG", i.intedg, file);
    i.t0cs = read_flag("T0CS", i.t0cs, file);
    i.t0se = read_flag("T0SE", i.t0se, file);
    i.save_context = read_flag("SaveContext", i.save_context, file);

    CHandlerNames& h = s.handlers;
    h.eeie = read_name("EEIE_Handler", h.eeie, file);
    h.t0ie = read_name("T0IE_Handler", h.t0ie, file);
    h.inte = read_name("INTE_Handler", h.inte, file);
    h.rbie = read_name("RBIE_Handler", h.rbie, file);

    s.prescaler.psa = read_flag("PSA", s.prescaler.psa, file);
    const int ps = platform::get_profile_int(WIZARD_SECTION, "PS", s.prescaler.ps, file);
    s.prescaler.ps = static_cast<std::uint16_t>(std::clamp(ps, 0, 7));

    CTimerSetup& t = s.timers;
    for (std::size_t k = 0; k < WIZARD_TIMERS; ++k) {
        t.names[k] = read_name(TIMER_NAME_KEYS[k], t.names[k], file);
        // The slot still holds the default here, so value_or restores it when the text is refused.
        t.periods[k] = read_unsigned(TIMER_PERIOD_KEYS[k], t.periods[k], file).value_or(t.periods[k]);
    }
    const std::optional<std::uint32_t> clock = read_unsigned("Clock", t.clock, file);
    if (clock && *clock != 0) t.clock = *clock;

    s.ports.port_a = read_bits("PortA", 0x1F, file);
    s.ports.port_b = read_bits("PortB", 0xFF, file);

    // Later entries keep the empty names they were built with, so a loaded list has eight names at
    // most.
    for (std::size_t k = 0; k < WIZARD_SAVED_TASKS; ++k) {
        char key[8];
        std::snprintf(key, sizeof key, "TSK%02zu", k);
        s.tasks.names[k] = read_name(key, "", file);
    }
    return s;
}

bool save_wizard_settings(const CWizardSettings& s, const std::string& file) {
    SectionWriter w(file);
    w.flag("UseInterrupt", s.choices.use_interrupt);
    w.flag("UseTask", s.choices.use_task);
    w.flag("PullUp", s.choices.pull_up);

    const CInterruptSetup& i = s.interrupts;
    w.flag("GIE", i.gie);
    w.flag("EEIE", i.eeie);
    w.flag("T0IE", i.t0ie);
    w.flag("INTE", i.inte);
    w.flag("RBIE", i.rbie);
    w.flag("INTEDG", i.intedg);
    w.flag("T0CS", i.t0cs);
    w.flag("T0SE", i.t0se);
    w.flag("SaveContext", i.save_context);

    w.text("EEIE_Handler", s.handlers.eeie);
    w.text("T0IE_Handler", s.handlers.t0ie);
    w.text("INTE_Handler", s.handlers.inte);
    w.text("RBIE_Handler", s.handlers.rbie);

    w.flag("PSA", s.prescaler.psa);
    w.number("PS", static_cast<std::int16_t>(s.prescaler.ps));

    for (std::size_t k = 0; k < WIZARD_TIMERS; ++k) {
        w.text(TIMER_NAME_KEYS[k], s.timers.names[k]);
        w.number(TIMER_PERIOD_KEYS[k], s.timers.periods[k]);
    }
    w.number("Clock", s.timers.clock);

    w.number("PortA", static_cast<std::int16_t>(s.ports.port_a));
    w.number("PortB", static_cast<std::int16_t>(s.ports.port_b));

    // Saves the list, not the raw array, so names hidden behind a gap do not come back on the next
    // load. Keys past its end are overwritten to erase a longer earlier list.
    const std::vector<std::string> list = s.tasks.task_list();
    for (std::size_t k = 0; k < WIZARD_SAVED_TASKS; ++k) {
        char key[8];
        std::snprintf(key, sizeof key, "TSK%02zu", k);
        w.text(key, k < list.size() ? list[k] : std::string());
    }
    return w.ok();
}

CWizardSettings& wizard_settings() {
    static CWizardSettings settings;
    return settings;
}

CWizardSettingsScope::CWizardSettingsScope(std::string file) : m_file(std::move(file)) {
    // The output file name lives only while the program runs; it is kept.
    const std::string output = wizard_settings().choices.output_file;
    // Replaces every field, the chip too, which goes back to EeInIntcon; a chip set before this
    // point is lost.
    wizard_settings() = load_wizard_settings(m_file);
    wizard_settings().choices.output_file = output;
}

CWizardSettingsScope::~CWizardSettingsScope() {
    if (!save_wizard_settings(wizard_settings(), m_file))
        platform::message_box("Can not save the code wizard's settings into '" + m_file + "'", "Error",
                              platform::MessageIcon::Stop);
}

// Decides by the device's eeprom_flag, not by its name, so another catalogue entry with a fitting
// flag is accepted without a change here.
std::optional<WizardChip> wizard_chip(const std::string& chip_name) {
    const CDeviceInfo* device = find_device_by_name(chip_name.c_str());
    if (device == nullptr || device->registers == nullptr) return std::nullopt;
    switch (device->registers->eeprom_flag) {
    case CEepromFlag::EECON1: return WizardChip::EeInIntcon;
    case CEepromFlag::PIR2: {
        // An interrupt function keeps the context in RAM shared by all banks:
        // a chip without any (the PIC16F873 and PIC16F874) is not offered.
        const std::unique_ptr<CRamMap> map(create_ram_map(device->id));
        if (map && map->shared_size() != 0) return WizardChip::EeInPir2;
        return std::nullopt;
    }
    case CEepromFlag::PIR1:
    case CEepromFlag::NONE: return std::nullopt;
    }
    return std::nullopt;
}

std::string wizard_unknown_chip_text(const std::string& chip_name) {
    return "The code wizard writes programs for the PIC16F83, PIC16F84, PIC16F876 and PIC16F877 chips and their kin "
           "only, not for " +
           chip_name + ". Choose one of those with Project > Target first.";
}

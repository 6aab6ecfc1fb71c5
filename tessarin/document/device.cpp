/*
 * Reads a chip's definition file into a KVDevice, which then serves two users: the C generator and
 * the simulator. Loading fills the pin tables, the port masks and the code templates, or leaves
 * the device empty when a required entry is missing. The Write and Make methods fill the
 * placeholders of those templates to produce C text. In simulation the device holds the port
 * values, the cycle count and the enabled interrupts, and the Due methods compare these with new
 * values or elapsed cycles to tell whether an interrupt should run.
 */
#include "tessarin/document/device.h"

#include "tessarin/document/calculation.h"
#include "tessarin/document/indent.h"
#include "tessarin/document/operands.h"
#include "tessarin/document/strings.h"

#include "platform/file.h"
#include "platform/profile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

// The order must match the DeviceTemplate constants, since the loader uses one index for both the
// key and the template. The three ADC keys have to stay last, because a chip without ADC channels
// stops reading before them.
const char* const DEVICE_TEMPLATE_KEYS[TEMPLATE_COUNT] = {
    "Directives",     "Initialise",      "IntInit",        "IntHandlerTimer", "IntHandlerIntPin", "IntHandlerPortB",
    "InputCmdFull",   "InputCmdOneBit",  "InputCmdMask",   "OutputCmdFull",   "OutputCmdOneBit",  "OutputCmdMask",
    "DelayCmdS",      "DelayCmdMs",      "IntEnableTimer", "IntDisableTimer", "IntEnableIntPin",  "IntDisableIntPin",
    "IntEnablePortB", "IntDisablePortB", "ADCCapture",     "ADCHigh",         "ADCLow",
};

namespace {

// The default of every string read: a value written so counts as missing.
const char* const NOT_FOUND = "NOTFOUND";
// Values are read into a buffer of this size; a longer one is cut.
constexpr std::size_t VALUE_BUFFER = 2048;

// The cast to unsigned char matters: toupper is undefined for the negative values a plain char can
// hold.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again and the loop ends. The pattern must not be empty, because an empty one matches at
// each position.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// "%#.2x": two hex digits at least, "0x" in front unless the value is 0.
std::string hex2(unsigned value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%#.2x", value);
    return buffer;
}

// The reader of one device definition file.
class DeviceFile {
public:
    explicit DeviceFile(std::string path) : m_path(std::move(path)) {}
    // A missing key reads as 0, so callers that require a number treat 0 as absent.
    int integer(const char* section, const std::string& key) const {
        return platform::get_profile_int(section, key, 0, m_path);
    }
    // The value, or false when it is missing or reads "NOTFOUND".
    bool text(const char* section, const std::string& key, std::string& out) const {
        // The output is overwritten even when the result is false, and then holds the "NOTFOUND"
        // text.
        out = platform::get_profile_string(section, key, NOT_FOUND, m_path, VALUE_BUFFER);
        return out != NOT_FOUND;
    }
    // A hex value in 16 bits; false when it is not valid hex.
    bool hex(const char* section, const std::string& key, std::uint16_t& out, const char* def) const {
        // The default goes through the same parser as a value from the file. A caller thus decides
        // what a missing key means: "0" yields an empty mask, while a default that is not hex
        // makes the read fail.
        std::string value = platform::get_profile_string(section, key, def, m_path, VALUE_BUFFER);
        std::uint32_t number = 0;
        const bool ok = ParseHex(value, number);
        out = static_cast<std::uint16_t>(number);
        return ok;
    }
    // A template: "\n" and then "\t" (backslash and letter) become a line feed and a tab.
    bool code(const std::string& key, std::string& out) const {
        if (!text("Code", key, out)) return false;
        out = replace_all(replace_all(out, "\\n", "\n"), "\\t", "\t");
        return true;
    }

private:
    std::string m_path;
};

// Accepts only a single file title, so that a chip name cannot lead out of the device folder.
bool plain_title(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name != "." && name != "..";
}

// The path of <name>.tsd in the folder, found whatever the case of the name; "" when none.
std::string device_file_path(const std::string& folder, const std::string& name) {
    if (!plain_title(name)) return std::string();
    const std::string wanted = upper(name + ".tsd");
    for (const std::string& file : platform::files_in_folder(folder))
        if (upper(file) == wanted) return folder + "/" + file;
    return std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// Ports and ADC channels

KVPort::KVPort(int count)
    : m_values(static_cast<std::size_t>(std::max(count, 0))), m_driven(static_cast<std::size_t>(std::max(count, 0))) {}

// A port number out of range is ignored by the setters and reads as 0 in the getters, so callers
// need not check it first.
void KVPort::SetPort(int port, std::uint8_t value) {
    if (valid(port)) m_values[static_cast<std::size_t>(port)] = value;
}

void KVPort::SetPortMasked(int port, std::uint8_t value, std::uint8_t mask) {
    if (!valid(port)) return;
    std::uint8_t& v = m_values[static_cast<std::size_t>(port)];
    // Bits outside the mask keep their old state. With the port at 0xF0, value 0x0F and mask 0x3C,
    // the kept part is 0xC0 and the new part 0x0C, which gives 0xCC.
    v = static_cast<std::uint8_t>((v & ~mask) | (value & mask));
}

std::uint8_t KVPort::GetPort(int port) const { return valid(port) ? m_values[static_cast<std::size_t>(port)] : 0; }

// The driven marks stay; clear_driven resets them separately.
void KVPort::ClearValues() { std::fill(m_values.begin(), m_values.end(), 0); }

void KVPort::SetBit(int port, int bit) {
    if (valid(port, bit)) m_values[static_cast<std::size_t>(port)] |= static_cast<std::uint8_t>(1u << bit);
}

void KVPort::ClearBit(int port, int bit) {
    if (valid(port, bit)) m_values[static_cast<std::size_t>(port)] &= static_cast<std::uint8_t>(~(1u << bit));
}

bool KVPort::GetBit(int port, int bit) const {
    return valid(port, bit) && (m_values[static_cast<std::size_t>(port)] >> bit) & 1u;
}

// Driven marks are kept apart from the values, so setting or clearing a bit does not mark it. The
// port B interrupt checks look only at marked bits.
void KVPort::SetDriven(int port, int bit) {
    if (valid(port, bit)) m_driven[static_cast<std::size_t>(port)] |= static_cast<std::uint8_t>(1u << bit);
}

bool KVPort::IsDriven(int port, int bit) const {
    return valid(port, bit) && (m_driven[static_cast<std::size_t>(port)] >> bit) & 1u;
}

void KVPort::clear_driven() { std::fill(m_driven.begin(), m_driven.end(), 0); }

KVAnalogueChannels::KVAnalogueChannels(int count)
    : m_values(static_cast<std::size_t>(std::max(count, 0))), m_in_use(static_cast<std::size_t>(std::max(count, 0))) {}

double KVAnalogueChannels::GetValue(int channel) const {
    return valid(channel) ? m_values[static_cast<std::size_t>(channel)] : 0.0;
}

void KVAnalogueChannels::SetValue(int channel, double value) {
    if (valid(channel)) m_values[static_cast<std::size_t>(channel)] = value;
}

std::uint8_t KVAnalogueChannels::IsInUse(int channel) const {
    return valid(channel) ? m_in_use[static_cast<std::size_t>(channel)] : 0;
}

void KVAnalogueChannels::SetInUse(int channel, std::uint8_t in_use) {
    if (valid(channel)) m_in_use[static_cast<std::size_t>(channel)] = in_use;
}

void KVAnalogueChannels::ClearValues() { std::fill(m_values.begin(), m_values.end(), 0.0); }

// ---------------------------------------------------------------------------
// Loading

void KVDevice::clear() {
    // The name and the simulation state are not reset here. A device whose load failed therefore
    // still carries the name it was asked for.
    m_pin_count = m_port_count = m_adc_count = m_adc_bits = m_max_clock = m_prescaler_bits = 0;
    m_clock_divider = m_timer_overflow = m_timer_interrupt_cycles = 0;
    m_pin_names.clear();
    m_pin_ports.clear();
    m_adc_pins.clear();
    m_port_masks.clear();
    m_oscillator_masks.clear();
    m_input_only_masks.clear();
    m_open_drain_masks.clear();
    m_internal_clock = 0;
    m_definitions.clear();
    for (std::string& t : m_templates) t.clear();
    m_ports = KVPort();
    m_adc = KVAnalogueChannels();
}

// Loads all or nothing: each failure goes through the fail lambda, which empties the device again.
// The counts are read first because they bound the loops over pins, ports and channels below.
bool KVDevice::LoadDeviceDefinition(const std::string& folder, const std::string& chip_name) {
    clear();
    m_name = chip_name;
    const DeviceFile file(device_file_path(folder, chip_name));
    const auto fail = [this] {
        clear();
        return false;
    };
    if (!plain_title(chip_name)) return fail();

    m_pin_count = file.integer("Device", "Pins");
    if (m_pin_count <= 0) return fail();
    m_port_count = file.integer("Device", "Ports");
    if (m_port_count <= 0) return fail();
    m_adc_count = std::max(file.integer("Device", "ADCPins"), 0);
    // The resolution is required only when the chip has channels; otherwise it stays 0.
    if (m_adc_count > 0) {
        m_adc_bits = file.integer("Device", "ADCBits");
        if (m_adc_bits == 0) return fail();
    }
    m_max_clock = file.integer("Device", "MaxClock");
    if (m_max_clock == 0) return fail();
    m_prescaler_bits = file.integer("Device", "PrescalerBits");
    m_clock_divider = file.integer("Device", "ClockDivider");
    m_timer_overflow = file.integer("Device", "TimerOverflow");
    m_timer_interrupt_cycles = std::max(file.integer("Device", "TimerInterruptCycles"), 0);

    // The file counts pins from 1 and the tables from 0, so Pin1 is found at index 0 in both the
    // names and the ports.
    for (int pin = 1; pin <= m_pin_count; ++pin) {
        std::string name;
        if (!file.text("Pins", "Pin" + std::to_string(pin), name)) return fail();
        m_pin_names.push_back(std::move(name));
    }
    for (int pin = 1; pin <= m_pin_count; ++pin) {
        std::uint16_t port = NO_PORT;
        // A missing or unreadable port is no error here: the pin simply belongs to no port.
        if (!file.hex("Ports", "PortPin" + std::to_string(pin), port, "FFFF")) port = NO_PORT;
        m_pin_ports.push_back(port);
    }
    for (int port = 0; port < m_port_count; ++port) {
        std::uint16_t mask = 0;
        std::string value;
        // Unlike a pin's port, a port's mask is required, and a missing or malformed one fails the
        // load.
        if (!file.text("PortMasks", "PortMask" + std::to_string(port), value)) return fail();
        if (!file.hex("PortMasks", "PortMask" + std::to_string(port), mask, NOT_FOUND)) return fail();
        m_port_masks.push_back(mask);
        // The pins the chip's configuration takes from the port (none when
        // the file names none).
        std::uint16_t oscillator = 0;
        std::uint16_t input_only = 0;
        std::uint16_t open_drain = 0;
        if (!file.hex("PinRoles", "OscillatorMask" + std::to_string(port), oscillator, "0")) return fail();
        if (!file.hex("PinRoles", "InputOnlyMask" + std::to_string(port), input_only, "0")) return fail();
        if (!file.hex("PinRoles", "OpenDrainMask" + std::to_string(port), open_drain, "0")) return fail();
        // The role masks are cut to pins the port really has. With a port mask of 0x1F, an
        // oscillator mask of 0xC0 becomes 0.
        m_oscillator_masks.push_back(static_cast<std::uint16_t>(oscillator & mask));
        m_input_only_masks.push_back(static_cast<std::uint16_t>(input_only & mask));
        m_open_drain_masks.push_back(static_cast<std::uint16_t>(open_drain & mask));
    }
    m_internal_clock = std::max(file.integer("PinRoles", "InternalClock"), 0);
    if (m_adc_count > 0) {
        for (int channel = 0; channel < m_adc_count; ++channel) {
            // A channel's pin is kept as the file numbers it, without the shift to 0 used for the
            // pin tables. That leaves 0 free to mean no pin, here and in get_adc_pin.
            const int pin = file.integer("ADCPins", "ADC" + std::to_string(channel));
            if (pin == 0) return fail();
            m_adc_pins.push_back(static_cast<std::uint16_t>(pin));
        }
        m_adc = KVAnalogueChannels(m_adc_count);
    }
    m_ports = KVPort(m_port_count);
    // Definitions are numbered Define01, Define02 and so on without gaps, since the first missing
    // number ends the list. With Define01 and Define03 only the first is read.
    for (int n = 1;; ++n) {
        char key[32];
        std::snprintf(key, sizeof key, "Define%.2d", n);
        std::string definition;
        if (!file.text("Defines", key, definition)) break;
        m_definitions.push_back(std::move(definition));
    }
    const int templates = m_adc_count > 0 ? TEMPLATE_COUNT : TPL_ADC_CAPTURE;
    for (int t = 0; t < templates; ++t)
        if (!file.code(DEVICE_TEMPLATE_KEYS[t], m_templates[t])) return fail();
    return true;
}

const std::string& KVDevice::get_pin_name(int pin) const {
    // The method returns a reference, so the empty name for a pin out of range must outlive the
    // call.
    static const std::string none;
    return pin >= 0 && pin < static_cast<int>(m_pin_names.size()) ? m_pin_names[static_cast<std::size_t>(pin)] : none;
}

std::uint16_t KVDevice::get_pin_port(int pin) const {
    return pin >= 0 && pin < static_cast<int>(m_pin_ports.size()) ? m_pin_ports[static_cast<std::size_t>(pin)]
                                                                  : NO_PORT;
}

int KVDevice::get_adc_pin(int channel) const {
    return channel >= 0 && channel < static_cast<int>(m_adc_pins.size()) ? m_adc_pins[static_cast<std::size_t>(channel)]
                                                                         : 0;
}

int KVDevice::GetPortMask(int port) const {
    return port >= 0 && port < static_cast<int>(m_port_masks.size()) ? m_port_masks[static_cast<std::size_t>(port)] : 0;
}

int KVDevice::GetOscillatorMask(int port, long clock) const {
    if (port < 0 || port >= static_cast<int>(m_oscillator_masks.size())) return 0;
    // When the document's clock equals the internal clock, the oscillator pins are free and
    // nothing is masked. An internal clock of 0 means the chip has none, and the mask then applies
    // at any clock.
    return m_internal_clock != 0 && clock == m_internal_clock ? 0 : m_oscillator_masks[static_cast<std::size_t>(port)];
}

int KVDevice::GetInputOnlyMask(int port) const {
    return port >= 0 && port < static_cast<int>(m_input_only_masks.size())
               ? m_input_only_masks[static_cast<std::size_t>(port)]
               : 0;
}

int KVDevice::GetOpenDrainMask(int port) const {
    return port >= 0 && port < static_cast<int>(m_open_drain_masks.size())
               ? m_open_drain_masks[static_cast<std::size_t>(port)]
               : 0;
}

// Takes the reserved pins away from the port's mask. A port mask of 0xFF, an oscillator mask of
// 0xC0 and an input-only mask of 0x20 leave 0x1F; an open-drain mask of 0x10 then cuts
// GetHighDriveMask to 0x0F.
int KVDevice::GetDriveMask(int port, long clock) const {
    return GetPortMask(port) & ~GetOscillatorMask(port, clock) & ~GetInputOnlyMask(port);
}

int KVDevice::GetHighDriveMask(int port, long clock) const {
    return GetDriveMask(port, clock) & ~GetOpenDrainMask(port);
}

int KVDevice::GetUsableMask(int port, long clock, bool driven) const {
    return driven ? GetHighDriveMask(port, clock) : GetDriveMask(port, clock);
}

double KVDevice::GetTimerFrequency(double clock, double prescale) const {
    // The clock is a double, so no step of the chain truncates. 4000000 with divider 4, prescale 2
    // and overflow 256 gives 1953.125 overflows a second.
    return clock / m_clock_divider / prescale / m_timer_overflow;
}

// ---------------------------------------------------------------------------
// Sections of the C file

void KVDevice::WriteDefines(std::string& out) const {
    // Replaces whatever out held, as the other heading sections do; WriteInterruptHandlers below
    // appends instead.
    out = tessarin_string(IDS_DEFINES_HEADING);
    for (const std::string& definition : m_definitions) out += "char " + definition + ";\n";
    out += "\n";
}

void KVDevice::WriteDirectives(std::string& out, long clock) const {
    out = tessarin_string(IDS_DIRECTIVES_HEADING) +
          replace_all(m_templates[TPL_DIRECTIVES], "%c", std::to_string(clock)) + "\n";
}

void KVDevice::WriteInitialisation(std::string& out) const {
    out = tessarin_string(IDS_INITIALISATION_HEADING) + m_templates[TPL_INITIALISE] + "\n";
}

void KVDevice::WriteInterruptInitialisation(std::string& out) const {
    out = tessarin_string(IDS_INTERRUPT_INIT_HEADING) + m_templates[TPL_INT_INIT];
}

// Joins the handlers of the chosen sources into one else chain in the fixed order timer, INT pin,
// port B. Only a handler that follows another gets the "else", so timer and port B alone give the
// timer's text, "else " and port B's text.
void KVDevice::WriteInterruptHandlers(std::string& out, unsigned source_mask) const {
    bool first = true;
    const struct {
        unsigned source;
        DeviceTemplate handler;
    } handlers[] = {{INT_SOURCE_TIMER, TPL_INT_HANDLER_TIMER},
                    {INT_SOURCE_INT_PIN, TPL_INT_HANDLER_INT_PIN},
                    {INT_SOURCE_PORT_B, TPL_INT_HANDLER_PORT_B}};
    for (const auto& h : handlers) {
        if (!(source_mask & h.source)) continue;
        if (!first) out += "else ";
        out += m_templates[h.handler];
        first = false;
    }
}

// ---------------------------------------------------------------------------
// Icon templates

void KVDevice::MakeInputCode(std::string& out, bool one_bit, bool masked, std::uint32_t mask, int port,
                             const KVOperand& operand, int level) const {
    // A full read ignores the mask it is given and uses 255, which makes %m 0xff and %i 00.
    // Otherwise a mask of 0x0F gives %m 0x0f and %i 0xf0. When both flags are set, masked wins
    // over one_bit.
    const unsigned m = one_bit || masked ? (mask & 255u) : 255u;
    const DeviceTemplate which = masked ? TPL_INPUT_MASK : one_bit ? TPL_INPUT_ONE_BIT : TPL_INPUT_FULL;
    std::string line = replace_all(m_templates[which], "%o", operand.GetCode());
    line = replace_all(line, "%p", std::string(1, static_cast<char>('A' + port)));
    line = replace_all(line, "%m", hex2(m));
    line = replace_all(line, "%i", hex2(~m & 255u));
    out = IndentLines(line + "\n", level);
}

void KVDevice::MakeOutputCode(std::string& out, bool one_bit, bool masked, std::uint32_t mask, int port,
                              const KVOperand& operand, int level) const {
    // For a whole port %i is 00 whatever the mask. In the other two forms it is the complement
    // within 8 bits, so a mask of 0x05 gives 0xfa.
    const bool whole = !one_bit && !masked;
    const DeviceTemplate which = masked ? TPL_OUTPUT_MASK : one_bit ? TPL_OUTPUT_ONE_BIT : TPL_OUTPUT_FULL;
    std::string line = replace_all(m_templates[which], "%o", operand.GetCode());
    line = replace_all(line, "%p", std::string(1, static_cast<char>('A' + port)));
    line = replace_all(line, "%m", hex2(mask));
    line = replace_all(line, "%i", hex2(whole ? 0u : (~mask & 255u)));
    out = IndentLines(line + "\n", level);
}

void KVDevice::MakeDelayCode(std::string& out, bool milliseconds, const KVOperand& amount, int level) const {
    const std::string& tpl = m_templates[milliseconds ? TPL_DELAY_MS : TPL_DELAY_S];
    out.clear();
    // A variable's value is not known when the text is written, so it takes a single call; only a
    // constant can be split.
    if (!amount.is_constant() || amount.GetIntValue() <= 255) {
        out = replace_all(tpl, "%o", amount.GetCode());
    } else {
        // One call takes at most a byte's worth: repeat it.
        const int n = amount.GetIntValue();
        for (int i = 0; i < n / 255; ++i) out += replace_all(tpl, "%o", "255");
        // 600 becomes calls of 255, 255 and 90. For 510 nothing is left over, and the test avoids
        // an extra call with 0.
        if (n % 255) out += replace_all(tpl, "%o", std::to_string(n % 255));
    }
    out = IndentLines(out, level);
}

void KVDevice::MakeInterruptCode(std::string& out, bool enable, int source, std::uint32_t prescaler_option,
                                 int level) const {
    DeviceTemplate which;
    // The source must be exactly one of the three values, not a combination; for anything else out
    // comes back empty.
    switch (source) {
    case INT_SOURCE_TIMER: which = enable ? TPL_INT_ENABLE_TIMER : TPL_INT_DISABLE_TIMER; break;
    case INT_SOURCE_INT_PIN: which = enable ? TPL_INT_ENABLE_INT_PIN : TPL_INT_DISABLE_INT_PIN; break;
    case INT_SOURCE_PORT_B: which = enable ? TPL_INT_ENABLE_PORT_B : TPL_INT_DISABLE_PORT_B; break;
    default: out.clear(); return;
    }
    out = IndentLines(replace_all(m_templates[which], "%s", hex2(prescaler_option)), level);
}

// ---------------------------------------------------------------------------
// Simulation

void KVDevice::SimulationStarted() {
    m_simulating = true;
    m_pin_states_shown = true;
    // The cycle count and the last timer event must restart together, because TimerInterruptDue
    // works on their difference. The interrupt enables start at 0, so no interrupt is due until
    // SetInterruptEnabled turns one on.
    m_cycles = 0;
    m_interrupt_enables = 0;
    m_in_interrupt = false;
    m_prescale = 1;
    m_last_timer_event = 0;
    m_timer_overflows_due = 0;
    m_timer_flag_set_in_interrupt = false;
    m_ports.ClearValues();
    m_ports.clear_driven();
    if (m_adc_count > 0) m_adc.ClearValues();
}

void KVDevice::CopyPortsTo(KVPort& ports) const {
    if (m_simulating) ports = m_ports;
}

void KVDevice::CopyPortsFrom(const KVPort& ports) {
    // Overwrites the old values that PortBChangeDue and IntPinEdgeDue compare against, so those
    // checks have to come before this copy.
    if (m_simulating) m_ports = ports;
}

void KVDevice::CopyADCFrom(const KVAnalogueChannels& channels) { m_adc = channels; }

// Reports at most one timer interrupt per call and uses up one owed overflow when it returns true,
// so it is not a plain query: a caller must ask again to get the rest.
bool KVDevice::TimerInterruptDue() {
    if (!(m_interrupt_enables & INT_SOURCE_TIMER)) return false;
    // The period is in instruction cycles: a prescale of 2 and an overflow of 256 give 512.
    const std::int64_t period = m_prescale * m_timer_overflow;
    if (period > 0 && m_cycles > m_last_timer_event + period) {
        // The timer keeps its phase: each overflow comes one period after the
        // last, however long the icon that passed them took. Every overflow
        // outside the interrupt is served in turn, as the chip serves each
        // when it comes; those inside the interrupt macro set the chip's flag
        // again (the interrupt function clears it before the macro runs), so
        // one more interrupt follows the macro's end, besides those still
        // owed for the icon before it.
        const std::int64_t overflows = (m_cycles - m_last_timer_event - 1) / period;
        // Moving on by whole periods keeps the remainder. With a period of 512, a last event at 0
        // and 1300 cycles, (1300 - 1) / 512 gives 2 overflows, and the last event becomes 1024.
        // The 1 taken off matches the strict comparison above: an overflow counts only once the
        // cycles have passed it.
        m_last_timer_event += overflows * period;
        if (m_in_interrupt)
            m_timer_flag_set_in_interrupt = true;
        else
            m_timer_overflows_due += overflows;
    }
    // This return comes after the counting, so overflows during an interrupt still advance the
    // timer although none is served yet.
    if (m_in_interrupt) return false;
    if (m_timer_flag_set_in_interrupt) {
        m_timer_flag_set_in_interrupt = false;
        ++m_timer_overflows_due;
    }
    if (m_timer_overflows_due == 0) return false;
    --m_timer_overflows_due;
    return true;
}

bool KVDevice::PortBChangeDue(const KVPort& next) const {
    if (!(m_interrupt_enables & INT_SOURCE_PORT_B)) return false;
    // Port index 1 is port B, and only its upper four bits count. The first driven bit that
    // changed settles the answer, which is false while an interrupt is running.
    for (int bit = 4; bit <= 7; ++bit)
        if (next.IsDriven(1, bit) && next.GetBit(1, bit) != m_ports.GetBit(1, bit)) return !m_in_interrupt;
    return false;
}

bool KVDevice::IntPinEdgeDue(const KVPort& next) const {
    // Only a rise of bit 0 of port B from 0 to 1 counts; a fall or an unchanged level does not.
    return (m_interrupt_enables & INT_SOURCE_INT_PIN) && next.IsDriven(1, 0) && !m_ports.GetBit(1, 0) &&
           next.GetBit(1, 0) && !m_in_interrupt;
}

void KVDevice::SetPrescaler(std::uint32_t option) {
    // Option 0 gives a prescale of 2 and option 7 gives 256. With 3 prescaler bits an option of 8
    // or more leaves the old prescale in place. The limit of 31 bits keeps the shift within what
    // the type allows.
    if (m_prescaler_bits >= 0 && m_prescaler_bits < 31 && option < (1u << m_prescaler_bits))
        m_prescale = std::int64_t{1} << (option + 1);
}

void KVDevice::SetInterruptEnabled(unsigned sources, bool on) {
    if (on) {
        m_interrupt_enables |= sources;
        // Enabling the timer starts a fresh period at the current cycle, even if it was already
        // enabled; otherwise the time it spent disabled would count as overflows.
        if (sources & INT_SOURCE_TIMER) m_last_timer_event = m_cycles;
    } else {
        m_interrupt_enables &= ~sources;
        if (sources & INT_SOURCE_TIMER) {
            // Overflows still owed are dropped, so enabling the timer again does not bring up
            // interrupts from before.
            m_timer_overflows_due = 0;
            m_timer_flag_set_in_interrupt = false;
        }
    }
}

// ---------------------------------------------------------------------------
// The device list

std::vector<std::string> BuildDeviceList(const std::string& folder) {
    std::vector<std::string> list;
    for (const std::string& file : platform::files_in_folder(folder)) {
        const std::string name = upper(file);
        // The comparison is on the upper-case name, so the extension's case does not matter. A
        // file named only ".tsd" is left out, as nothing would remain for the chip's name. The
        // names in the list are upper case too.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".TSD") == 0)
            list.push_back(name.substr(0, name.size() - 4));
    }
    return list;
}

std::unique_ptr<KVDevice> CreateDevice(const std::string& folder, const std::string& chip_name) {
    const std::vector<std::string> list = BuildDeviceList(folder);
    // The list holds upper-case names, so the wanted name is converted for the search, while the
    // device keeps it as given. The result is null both for an unlisted chip and for a definition
    // that fails to load.
    if (std::find(list.begin(), list.end(), upper(chip_name)) == list.end()) return nullptr;
    auto device = std::make_unique<KVDevice>();
    if (!device->LoadDeviceDefinition(folder, chip_name)) return nullptr;
    return device;
}

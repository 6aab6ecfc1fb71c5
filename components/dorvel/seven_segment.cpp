/*
 * Implements the display's pins, its ShowDigit macro as generated C, its simulation and its
 * storage. The constructor lays out the pin list, anodes first and then eight segments, and the
 * rest of the code finds pins by that order. Ports and bits arrive through put_Port, put_Bit or
 * Load; until connected() holds, the code generator and the simulated macro stop short. In
 * simulation, SimWritePins and SimMacroCall set pin levels and then call remember_lit_digits,
 * whose record lets shown_segments answer for digits whose anode is off. show_digit_code and
 * SimMacroCall carry out the same macro and have to stay in step.
 */
#include "components/dorvel/seven_segment.h"

#include "components/common/strings.h"
#include "components/common/text.h"

#include <algorithm>
#include <optional>
#include <span>

namespace tessarin {

namespace {

// The string tables of the two builds. They share their texts but not their
// ids: the one-digit display numbers its parameters, pins and not-connected
// text from 112 on without the Digit parameter.
#define SEGMENT_STRINGS(first)                                                            \
    {(first) + 0, "Segment A", "Segment A"}, {(first) + 1, "Segment B", "Segment B"},     \
        {(first) + 2, "Segment C", "Segment C"}, {(first) + 3, "Segment D", "Segment D"}, \
        {(first) + 4, "Segment E", "Segment E"}, {(first) + 5, "Segment F", "Segment F"}, \
        {(first) + 6, "Segment G", "Segment G"}, {                                        \
        (first) + 7, "Segment DP", "Segment PD"                                           \
    }
#define COMMON_STRINGS                                                                                            \
    {103, "Display Properties", "Affiche les propriétés"}, {105, "Display Properties", "Affiche les propriétés"}, \
        {106, "PORT", "PORT"}, {108, "n/c", "NC"}, {109, "Cathodes:", "Cathodes:"}, {                             \
        111, "ShowDigit", "AfficheDigit"                                                                          \
    }

// From 112 the ids must follow the order parameters, anodes, segments without a gap, because the
// constructor counts up to fetch them. The segments take 119 to 126 here.
constexpr LocalString kFourDigitStrings[] = {
    COMMON_STRINGS,
    {107, "Anodes:", "Anodes:"},
    {110, "Halvor 4 digit 7 segment display unit. Common anode.",
     "Afficheur 4 digits 7 segments de Halvor. Anode commune."},
    {112, "Digit", "Digit"},
    {113, "Value", "Valeur"},
    {114, "DecimalPoint", "PointDecimal"},
    {115, "Anode 3", "Anode 3"},
    {116, "Anode 2", "Anode 2"},
    {117, "Anode 1", "Anode 1"},
    {118, "Anode 0", "Anode 0"},
    SEGMENT_STRINGS(119),
    {130, "//7 Segment Display Device not properly connected.\n//Show Digit code unavailable\n",
     "//Périphérique d'affichage 7 Segments mal connecté.\n//Code AfficheDigit indisponible\n"},
};

// The segments take 115 to 122 here, and show_digit_code asks for the not-connected text by its
// id, 123.
constexpr LocalString kOneDigitStrings[] = {
    COMMON_STRINGS,
    {107, "Anode:", "Anode:"},
    {110, "Halvor 1 digit 7 segment display unit. Common anode.",
     "Afficheur 1 digit 7 segments de Halvor. Anode commune."},
    {112, "Value", "Valeur"},
    {113, "DecimalPoint", "PointDecimal"},
    {114, "Anode", "Anode"},
    SEGMENT_STRINGS(115),
    {123, "//7 Segment Display Device (1 Digit) not properly connected.\n//Show Digit code unavailable\n",
     "//périphérique afficheur 7 Segments (1 Digit) mal connecté.\n//Code AfficheDigit indisponible\n"},
};
#undef COMMON_STRINGS
#undef SEGMENT_STRINGS

// The & 7 keeps the shift inside the byte: cleared(0xFF, 2) gives 0xFB. A bit of -1 would count as
// 7, so show_digit_code checks connected() before it gets here.
std::uint8_t cleared(std::uint8_t mask, std::int32_t bit) {
    return static_cast<std::uint8_t>(mask & ~(1u << (bit & 7)));
}

}  // namespace

// m_digits is set before the body runs because text() and first_segment() depend on it. With four
// digits, ids 112 to 114 name the parameters, 115 to 118 the anodes and 119 to 126 the segments;
// with one digit the groups are 112 to 113, 114, and 115 to 122.
SevenSegmentDisplay::SevenSegmentDisplay(int digits)
    : ComponentBase(digits == 1 ? kDorvel1ClassId : kDorvel4ClassId), m_digits(digits == 1 ? 1 : 4) {
    std::int32_t next = 112;
    if (m_digits == 4) m_parameters.push_back(text(next++));
    m_parameters.push_back(text(next++));
    m_parameters.push_back(text(next++));
    const std::size_t anodes = m_digits == 1 ? 1 : 4;
    for (std::size_t i = 0; i < anodes; ++i) {
        const auto k = static_cast<std::int32_t>(i);
        // Pin 0 is Anode 3 and asks for bit 3, pin 3 is Anode 0 and asks for bit 0. The later
        // anodes name pin 0 as the pin whose port they share.
        m_pins.push_back(Pin{text(next++), 0, m_digits == 1 ? 3 : 3 - k, i == 0 ? -1 : 0});
    }
    const auto first = static_cast<std::int32_t>(first_segment());
    // Segment A starts the second port group with -1; the other seven refer to it by its index, 4
    // with four digits and 1 with one.
    for (int j = 0; j < 8; ++j) m_pins.push_back(Pin{text(next++), 1, j, j == 0 ? -1 : first});
}

std::string SevenSegmentDisplay::text(std::int32_t id) const {
    if (m_digits == 1) return load_string(kOneDigitStrings, id);
    return load_string(kFourDigitStrings, id);
}

// A port without a bit, or a bit without a port, counts as not connected, and one such pin is
// enough for false.
bool SevenSegmentDisplay::connected() const {
    for (const Pin& p : m_pins)
        if (p.port == -1 || p.bit == -1) return false;
    return true;
}

HRESULT SevenSegmentDisplay::get_MacroNames(Variant* pVal) { return answer(pVal, Variant::strings({text(111)})); }

HRESULT SevenSegmentDisplay::get_MacroNamesIn(std::int32_t language, Variant* pVal) {
    const std::optional<UiLanguage> in = macro_language(language);
    // A null pVal is reported ahead of an unknown language.
    if (!in) return pVal ? E_INVALIDARG : E_POINTER;
    const auto& table = m_digits == 1 ? std::span<const LocalString>(kOneDigitStrings)
                                      : std::span<const LocalString>(kFourDigitStrings);
    return answer(pVal, Variant::strings({load_string(table, 111, *in)}));
}

HRESULT SevenSegmentDisplay::get_MacroIsFunction(std::int32_t id, std::int32_t* pVal) {
    if (!pVal) return E_POINTER;
    // Id 0 is the one macro. It gives no return value, in line with SimMacroCall, which ignores
    // its return buffer.
    return id == 0 ? answer(pVal, 0) : E_INVALIDARG;
}

HRESULT SevenSegmentDisplay::get_MacroIsPrivate(std::int32_t id, std::int32_t* pVal) {
    return get_MacroIsFunction(id, pVal);
}

HRESULT SevenSegmentDisplay::get_MacroParameters(std::int32_t id, Variant* pVal) {
    if (!pVal) return E_POINTER;
    return id == 0 ? answer(pVal, Variant::strings(m_parameters)) : E_INVALIDARG;
}

HRESULT SevenSegmentDisplay::get_MacroCode(std::int32_t id, std::string* pVal) {
    if (!pVal) return E_POINTER;
    // Generated afresh on each call, so the code follows the current ports and bits.
    return id == 0 ? answer(pVal, show_digit_code()) : E_INVALIDARG;
}

HRESULT SevenSegmentDisplay::get_Description(std::string* pVal) { return answer(pVal, text(110)); }

HRESULT SevenSegmentDisplay::get_PinName(std::int32_t id, std::string* pVal) {
    if (!pVal) return E_POINTER;
    return valid_pin(id) ? answer(pVal, m_pins[static_cast<std::size_t>(id)].name) : E_INVALIDARG;
}

// Defines a getter that reads one value of a pin. The null check comes before the index check, so
// a call with both wrong answers E_POINTER. The attribute is needed because some of the
// expressions are constants that never read p.
#define SEVEN_SEGMENT_PIN_FIELD(member, expression)                            \
    HRESULT SevenSegmentDisplay::member(std::int32_t id, std::int32_t* pVal) { \
        if (!pVal) return E_POINTER;                                           \
        if (!valid_pin(id)) return E_INVALIDARG;                               \
        [[maybe_unused]] const Pin& p = m_pins[static_cast<std::size_t>(id)];  \
        return answer(pVal, expression);                                       \
    }
SEVEN_SEGMENT_PIN_FIELD(get_DesiredPort, p.desired_port)
SEVEN_SEGMENT_PIN_FIELD(get_Direction, ioOutput)
SEVEN_SEGMENT_PIN_FIELD(get_PortMandatory, 1)
SEVEN_SEGMENT_PIN_FIELD(get_SamePortAsID, p.same_port_as)
SEVEN_SEGMENT_PIN_FIELD(get_DesiredBit, p.desired_bit)
SEVEN_SEGMENT_PIN_FIELD(get_BitMandatory, 1)
SEVEN_SEGMENT_PIN_FIELD(get_Port, p.port)
SEVEN_SEGMENT_PIN_FIELD(get_Bit, p.bit)
#undef SEVEN_SEGMENT_PIN_FIELD

HRESULT SevenSegmentDisplay::put_Port(std::int32_t id, std::int32_t value) {
    // -1 is accepted because it disconnects the pin.
    if (!valid_pin(id) || value < -1) return E_INVALIDARG;
    m_pins[static_cast<std::size_t>(id)].port = value;
    set_modified(true);
    // The label under the digits names the ports, and a longer label widens the control, so a new
    // port changes the picture even outside simulation.
    redraw();
    return S_OK;
}

HRESULT SevenSegmentDisplay::put_Bit(std::int32_t id, std::int32_t value) {
    // Bits run from 0 to 7, and -1 disconnects the pin.
    if (!valid_pin(id) || value < -1 || value > 7) return E_INVALIDARG;
    m_pins[static_cast<std::size_t>(id)].bit = value;
    set_modified(true);
    redraw();
    return S_OK;
}

// Records the segment pattern for digits whose anode is high now and leaves the other entries as
// they were. It must run after the pin levels have been set and before the anodes move on, or a
// digit's pattern is lost.
void SevenSegmentDisplay::remember_lit_digits() {
    // Pins can be written before StartSimulation has sized the record; new entries start empty.
    m_seen.resize(static_cast<std::size_t>(m_digits));
    for (int k = 0; k < m_digits; ++k) {
        if (!m_pins[static_cast<std::size_t>(k)].state) continue;
        std::uint8_t segments = 0;
        // The cathodes are active low, so a low pin sets its bit: with segments B and C low and
        // the others high the result is 0x06.
        for (std::size_t j = 0; j < 8; ++j)
            if (!m_pins[first_segment() + j].state) segments = static_cast<std::uint8_t>(segments | (1u << j));
        m_seen[static_cast<std::size_t>(k)] = segments;
    }
}

// Gives the lit segments of a digit, bit j for segment j. A digit whose anode is high is read from
// the live pins; a dark one of several falls back on what remember_lit_digits kept, or 0 if it has
// never been lit.
std::uint8_t SevenSegmentDisplay::shown_segments(int digit) const {
    const auto k = static_cast<std::size_t>(digit);
    if (m_pins[k].state) {
        std::uint8_t segments = 0;
        for (std::size_t j = 0; j < 8; ++j)
            if (!m_pins[first_segment() + j].state) segments = static_cast<std::uint8_t>(segments | (1u << j));
        return segments;
    }
    // One digit needs no multiplexing: its anode off is a dark digit.
    if (m_digits == 1 || k >= m_seen.size() || !m_seen[k]) return 0;
    return *m_seen[k];
}

// Low pins mean all anodes off, and with the record emptied too the display stays dark until the
// first write or macro call.
HRESULT SevenSegmentDisplay::StartSimulation() {
    m_seen.assign(static_cast<std::size_t>(m_digits), std::nullopt);
    for (Pin& p : m_pins) p.state = false;
    m_simulating = true;
    m_has_simulated = true;
    redraw();
    return S_OK;
}

// Pin levels and the record are kept, so Draw goes on showing the last digits after the stop.
HRESULT SevenSegmentDisplay::StopSimulation() {
    m_simulating = false;
    redraw();
    return S_OK;
}

HRESULT SevenSegmentDisplay::SimReadPins(Variant* pVal) {
    if (!pVal) return E_POINTER;
    std::vector<std::int32_t> levels;
    levels.reserve(m_pins.size());
    for (const Pin& p : m_pins) levels.push_back(p.state ? 1 : 0);
    *pVal = Variant::bools(std::move(levels));
    return S_OK;
}

HRESULT SevenSegmentDisplay::SimWritePins(const Variant& newVal) {
    if (!newVal.is_array_of(VT_BOOL)) return E_INVALIDARG;
    const std::vector<std::int32_t>& levels = newVal.as_longs();
    bool changed = false;
    // Extra levels are ignored, and pins beyond the end of a shorter array keep their state.
    for (std::size_t i = 0; i < levels.size() && i < m_pins.size(); ++i) {
        const bool high = levels[i] != 0;
        changed = changed || m_pins[i].state != high;
        m_pins[i].state = high;
    }
    // Has to see the complete set of levels: a record taken inside the loop would pair the new
    // anodes with the old segments.
    remember_lit_digits();
    if (changed) redraw();
    return S_OK;
}

HRESULT SevenSegmentDisplay::SimMacroCall(std::int32_t id, const Variant& vParams, std::uint8_t*, Variant* pvAffected,
                                          std::int32_t* pCycles) {
    // The output pointers are checked first. The parameters come as one byte each and their number
    // must fit the build: Digit, Value, DecimalPoint for four digits, the last two for one.
    if (!pvAffected || !pCycles) return E_POINTER;
    if (!vParams.is_array_of(VT_UI1) || id != 0 || vParams.size() != m_parameters.size()) return E_INVALIDARG;
    const std::vector<std::uint8_t>& bytes = vParams.as_bytes();
    const int digit = m_digits == 1 ? 0 : bytes[0];
    // The generated code takes the value modulo 10 as well, so 12 shows a 2 in both.
    const int value = bytes[m_digits == 1 ? 0 : 1] % 10;
    const bool decimal_point = bytes[m_digits == 1 ? 1 : 2] != 0;
    pvAffected->clear();
    *pCycles = 2;
    // The cycle count grows with the path taken: 2 when not connected, 80 when the digit is out of
    // range, 112 when a digit is shown. The first two leave the affected list empty.
    if (!connected()) return S_OK;
    *pCycles += 78;
    if (digit >= m_digits) return S_OK;
    // The anode that the generated code drives: pin Digit.
    for (int i = 0; i < m_digits; ++i) m_pins[static_cast<std::size_t>(i)].state = i == digit;
    // The code bits go to the pins unchanged because a 0 lights its segment: value 1 has code
    // 0xF9, which pulls only B and C low.
    for (int j = 0; j < 7; ++j)
        m_pins[first_segment() + static_cast<std::size_t>(j)].state = (kSegmentCodes[value] >> j) & 1;
    // Set apart from the loop, as the digit codes keep the point's bit high; a wanted point pulls
    // its pin low.
    m_pins[first_segment() + 7].state = !decimal_point;
    remember_lit_digits();
    // All pins are reported as affected, whether or not their level changed.
    std::vector<std::int32_t> all;
    for (std::int32_t i = 0; i < pin_count(); ++i) all.push_back(i);
    *pvAffected = Variant::longs(std::move(all));
    *pCycles += 32;
    redraw();
    return S_OK;
}

// Writes the C text of ShowDigit: lookup tables, port directions, anodes off, segment patterns,
// and finally the anode of the digit. Statements are emitted once per port that a group uses, so
// pins may be spread over ports in any way.
std::string SevenSegmentDisplay::show_digit_code() const {
    if (!connected()) return text(m_digits == 1 ? 123 : 130);
    const std::size_t first = first_segment();
    // A group of pins port by port: the port of its first pin first (its
    // table and value keep their plain names), then the others, each with
    // the mask that clears the group's bits on it. Pins on one port give the
    // code of the one port.
    struct Share {
        std::int32_t port;
        char letter;
        // Added to the names of tables and values to keep them apart; empty for the group's first
        // port, the port letter for the others.
        std::string suffix;
        // Has a 0 at the group's bits on this port and a 1 elsewhere, so that port & mask spares
        // the pins of other devices.
        std::uint8_t mask;
        // Pin p of the group is on this port.
        bool has(const Pin& p) const { return p.port == port; }
    };
    const auto shares_of = [&](std::size_t from, std::size_t count) {
        // All pins are connected by now, so ports_used leaves none of the group out.
        std::vector<std::int32_t> ports = ports_used(from, count);
        // The ports come in ascending order. If the first pin is on B and another on A, this turns
        // A, B into B, A: B gets the plain names and A the suffix "A".
        std::stable_partition(ports.begin(), ports.end(), [&](std::int32_t port) { return port == m_pins[from].port; });
        std::vector<Share> shares;
        for (const std::int32_t port : ports) {
            const char letter = static_cast<char>('A' + port);
            Share share{port, letter, shares.empty() ? std::string() : std::string(1, letter), 0xFF};
            for (std::size_t i = from; i < from + count; ++i)
                if (share.has(m_pins[i])) share.mask = cleared(share.mask, m_pins[i].bit);
            shares.push_back(std::move(share));
        }
        return shares;
    };
    // The two groups are worked out separately, so one port can appear in both; the last loop
    // below deals with that case.
    const std::vector<Share> anodes = shares_of(0, first);
    const std::vector<Share> segments = shares_of(first, 8);
    const Pin& point_pin = m_pins[first + 7];
    const std::uint8_t point_mask = cleared(0xFF, point_pin.bit);
    // The parameter names as the macro declares them, in the user's language.
    const char* const digit_name = m_parameters.front().c_str();
    // Counted from the back because Digit leads the list only with four digits. In the one-digit
    // build digit_name is really the value's name, and it is not used there.
    const char* const value = m_parameters[m_parameters.size() - 2].c_str();
    const char* const point = m_parameters.back().c_str();
    std::string text;
    if (m_digits == 4) {
        // A digit outside 0 to 3 must not index the anode table, so the whole body stands inside
        // this condition. The one-digit build has no such parameter and opens no block.
        text += format_text("if (%s >= 0 && %s <= 3)\n{\n", digit_name, digit_name);
        // Entry k: the bit of anode pin k on this port, 0 for an anode elsewhere.
        for (const Share& share : anodes) {
            unsigned entries[4];
            for (std::size_t k = 0; k < 4; ++k) entries[k] = share.has(m_pins[k]) ? 1u << (m_pins[k].bit & 7) : 0u;
            text += format_text("\tchar cAnode%s[4]={%#.2x, %#.2x, %#.2x, %#.2x};\n", share.suffix.c_str(), entries[0],
                                entries[1], entries[2], entries[3]);
        }
    }
    // Digit v's pattern on each port: the segments' bits set but those of the
    // lit segments; the bits of other pins stay as the port has them.
    for (const Share& share : segments) {
        unsigned codes[10];
        for (int v = 0; v < 10; ++v) {
            // Starts with the group's bits on this port high, the point's included, so everything
            // is dark. The loop then clears the lit ones: with segments A to DP on bits 0 to 7 of
            // one port, digit 0 goes from 0xFF to 0xC0.
            std::uint8_t code = static_cast<std::uint8_t>(~share.mask);
            for (std::size_t j = 0; j < 7; ++j)
                if (!((kSegmentCodes[v] >> j) & 1) && share.has(m_pins[first + j]))
                    code = cleared(code, m_pins[first + j].bit);
            codes[v] = code;
        }
        text += format_text(
            "\tchar cCathode%s[10]={%#.2x, %#.2x, %#.2x, %#.2x, %#.2x, %#.2x, %#.2x, %#.2x, %#.2x, %#.2x};\n",
            share.suffix.c_str(), codes[0], codes[1], codes[2], codes[3], codes[4], codes[5], codes[6], codes[7],
            codes[8], codes[9]);
    }
    // On a PIC the TRIS registers are in the bank that RP0 selects, so the bit is set around these
    // writes and cleared before the PORT writes. A 0 in TRIS makes the pin an output.
    text += "\tset_bit(STATUS, RP0);\n";
    for (const std::vector<Share>* group : {&anodes, &segments})
        for (const Share& share : *group)
            text += format_text("\tTRIS%c = TRIS%c & %#.2x;\n", share.letter, share.letter, unsigned{share.mask});
    text += "\tclear_bit(STATUS, RP0);\n";
    // The anodes go off before the segments change; otherwise the digit still lit would briefly
    // show the new pattern.
    for (const Share& share : anodes)
        text += format_text("\tPORT%c = PORT%c & %#.2x;\n", share.letter, share.letter, unsigned{share.mask});
    // The doubled percent sign comes out as one, giving an index such as Value % 10 that stays
    // inside the ten entries.
    for (const Share& share : segments)
        text += format_text("\tchar cCatValue%s = cCathode%s[%s %% 10];\n", share.suffix.c_str(), share.suffix.c_str(),
                            value);
    // Just one segment port carries the point's pin, and only its value is changed: the table has
    // that bit high, and the mask clears it to light the point.
    for (const Share& share : segments)
        if (share.has(point_pin))
            text += format_text("\tif (%s) cCatValue%s &= %#.2x;\n", point, share.suffix.c_str(), unsigned{point_mask});
    // In C, & binds tighter than |, so the port is masked before the pattern is added.
    for (const Share& share : segments)
        text += format_text("\tPORT%c = PORT%c & %#.2x | cCatValue%s;\n", share.letter, share.letter,
                            unsigned{share.mask}, share.suffix.c_str());
    // The anodes last. On a port that carries segments as well, their
    // pattern is written again with the anodes rather than read back from
    // the pins: an open-drain pin (RA4) floats, and may read low, while its
    // digit is dark.
    for (const Share& share : anodes) {
        // Starts from the anodes' mask and also drops the segments' bits if they share the port.
        // With anodes on A0 to A3 (0xF0) and one segment on A4 (0xEF), the mask becomes 0xE0.
        std::uint8_t mask = share.mask;
        std::string pattern;
        for (const Share& shared : segments) {
            if (shared.port != share.port) continue;
            mask &= shared.mask;
            pattern = " | cCatValue" + shared.suffix;
        }
        // With one digit there is no table to index, so the anode's bit is written as a constant:
        // bit 3 gives 0x08.
        const std::string anode = m_digits == 4 ? format_text("cAnode%s[%s]", share.suffix.c_str(), digit_name)
                                                : format_text("%#.2x", 1u << (m_pins[0].bit & 7));
        text += format_text("\tPORT%c = PORT%c & %#.2x%s | %s;\n", share.letter, share.letter, unsigned{mask},
                            pattern.c_str(), anode.c_str());
    }
    if (m_digits == 4) text += "}\n";
    return text;
}

namespace {

// The lowest byte goes first: 0x0300 is stored as 00 03 00 00, and -1 as four FF bytes.
void put_word(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

// The word at offset, or false when the stream ends before its fourth byte.
bool get_word(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t& value) {
    if (offset + 4 > bytes.size()) return false;
    // Assembled unsigned so that the top byte can be shifted into place; the cast at the end turns
    // FF FF FF FF back into -1.
    std::uint32_t word = 0;
    for (int k = 0; k < 4; ++k) word |= std::uint32_t{bytes[offset + static_cast<std::size_t>(k)]} << (8 * k);
    value = static_cast<std::int32_t>(word);
    return true;
}

// Pixels at the screen's 96 per inch to HIMETRIC (0.01 mm) and back.
std::int32_t himetric(std::int32_t pixels) { return pixels * 2540 / 96; }

}  // namespace

// Writes 12 bytes of header and 8 per pin, which makes 108 bytes for four digits and 84 for one.
// The order has to match Load.
HRESULT SevenSegmentDisplay::Save(IComponentStorage* storage) {
    if (!storage) return E_POINTER;
    std::int32_t width = 0;
    std::int32_t height = 0;
    GetExtent(&width, &height);
    std::vector<std::uint8_t> bytes;
    put_word(bytes, kSevenSegmentLayoutVersion);
    // The division truncates: 200 pixels are stored as 5291.
    put_word(bytes, static_cast<std::uint32_t>(himetric(width)));
    put_word(bytes, static_cast<std::uint32_t>(himetric(height)));
    for (const Pin& p : m_pins) {
        put_word(bytes, static_cast<std::uint32_t>(p.port));
        put_word(bytes, static_cast<std::uint32_t>(p.bit));
    }
    // A failed write leaves the modified flag alone, so the unsaved change is still known.
    if (!storage->write_stream("Contents", bytes)) return E_UNEXPECTED;
    set_modified(false);
    return S_OK;
}

HRESULT SevenSegmentDisplay::Load(IComponentStorage* storage) {
    if (!storage) return E_POINTER;
    std::vector<std::uint8_t> bytes;
    if (!storage->read_stream("Contents", &bytes)) return E_UNEXPECTED;
    std::int32_t version = 0;
    std::int32_t extent = 0;
    if (!get_word(bytes, 0, version)) return E_UNEXPECTED;
    // Compared as unsigned, so a word with its top bit set counts as a very high version and is
    // refused. Older versions are read with the same layout.
    if (static_cast<std::uint32_t>(version) > kSevenSegmentLayoutVersion) return E_FAIL;
    // The control keeps its own extent; the stored one is read past.
    if (!get_word(bytes, 4, extent) || !get_word(bytes, 8, extent)) return E_UNEXPECTED;
    // The pins follow the three header words. Their number comes from this build's pin list, not
    // from the stream, and bytes after the last pin are not looked at.
    std::size_t offset = 12;
    for (Pin& p : m_pins) {
        if (!get_word(bytes, offset, p.port) || !get_word(bytes, offset + 4, p.bit)) return E_UNEXPECTED;
        p.port = stored_port(p.port);
        p.bit = stored_bit(p.bit);
        offset += 8;
    }
    // Reached only after a complete read; an early return leaves the flag as it was.
    set_modified(false);
    return S_OK;
}

HRESULT SevenSegmentDisplay::get_property_page(PropertyPage* page) const {
    return answer(page, PropertyPage{"Seven Segment Display", "There are no properties for this component", {}});
}

}  // namespace tessarin

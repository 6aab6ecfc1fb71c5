/*
 * Builds a bank of input switches on BankComponent, worked by mouse or keys and read by one macro.
 * Both kinds of input end in press and release, which set SimValue to -1 for closed and 0 for
 * open; SimMacroCall and Draw read it from there. The pointer lookup and the drawing share one
 * geometry in twips, so a change to x0 or y_twips moves both.
 */
#include "components/switches/switch_bank.h"

#include "components/common/strings.h"
#include "components/common/text.h"

namespace tessarin {

namespace {

constexpr LocalString kStrings[] = {
    {102, "ReadState", "Lire_Etat"},
    {103, "WhichSwitch", "Num_Inter"},
    {104, "Switch Bank", "Switch Bank"},
};

std::string text(std::int32_t id) { return load_string(kStrings, id); }

}  // namespace

// Toggle is the highest type a put accepts; PushToMake is the type of a new bank and also the one
// loaded when the bag holds none.
SwitchBank::SwitchBank()
    : BankComponent(kSwitchesClassId,
                    {"SwitchCount", "SwitchType", Toggle, PushToMake, PushToMake, false, "Switch ", ioInput}) {
    m_macros = {make_macro(text(102), {text(103)}, true)};
    name_macros(kStrings, {102});
    m_description = text(104);
}

std::string SwitchBank::macro_text(std::int32_t id) const {
    if (id != 0) return std::string();
    const std::string& W = m_macros[0].MacroParams.as_strings()[0];
    const std::string L(1, port_letter());
    // The closing return 0 lies outside the if block and answers for a switch number out of range.
    return selection_head(W, "SwitchBits") + "\tTRIS" + L + " = TRIS" + L + " | SwitchBits[" + W +
           "];\n\tclear_bit(STATUS, RP0);\n\treturn (PORT" + L + " & SwitchBits[" + W + "] ==  SwitchBits[" + W +
           "]);\n}\nreturn 0;\n";
}

HRESULT SwitchBank::StartSimulation() {
    // Each start opens all the switches, even one that is still held down.
    for (KVPin& p : m_pins) p.SimValue = 0;
    redraw();
    m_simulating = -1;
    return S_OK;
}

HRESULT SwitchBank::StopSimulation() {
    m_simulating = 0;
    redraw();
    return S_OK;
}

HRESULT SwitchBank::SimMacroCall(std::int32_t id, const Variant& vParams, std::uint8_t* pRetVal, Variant* pvAffected,
                                 std::int32_t* pCycles) {
    if (!pRetVal || !pvAffected || !pCycles) return E_POINTER;
    if (id != 0) return S_OK;
    const std::vector<std::uint8_t>& bytes = vParams.as_bytes();
    const std::int32_t w = bytes.empty() ? 0 : bytes[0];
    const std::int32_t n = switch_count();
    *pCycles = 2 * n + 27;
    // With three switches, number 3 answers 0 after 2 * 3 + 27 = 33 cycles; number 2 would take
    // 58.
    if (w >= n) {
        *pRetVal = 0;
        return S_OK;
    }
    *pCycles = 2 * n + 52;
    // 1 for a closed switch, as the generated code's comparison gives on the chip.
    *pRetVal = m_pins[static_cast<std::size_t>(w)].SimValue ? 1 : 0;
    return S_OK;
}

// Needs an index in range, which the callers check. A toggle switch closes on the press itself if
// it was off; if it was on, m_was_on leaves the opening to release, so a full click turns it off.
void SwitchBank::press(std::int32_t s) {
    KVPin& p = m_pins[static_cast<std::size_t>(s)];
    if (m_kind == PushToMake) {
        p.SimValue = -1;
        redraw();
        return;
    }
    m_was_on = p.SimValue != 0;
    if (!m_was_on) {
        p.SimValue = -1;
        redraw();
    }
}

void SwitchBank::release(std::int32_t s) {
    KVPin& p = m_pins[static_cast<std::size_t>(s)];
    if (m_kind == PushToMake) {
        p.SimValue = 0;
        redraw();
        return;
    }
    if (m_was_on) {
        p.SimValue = 0;
        redraw();
    }
}

HRESULT SwitchBank::KeyDown(std::int32_t element) {
    if (element < 0 || element >= switch_count()) return E_SUBSCRIPT_OUT_OF_RANGE;
    press(element);
    return S_OK;
}

HRESULT SwitchBank::KeyUp(std::int32_t element) {
    if (element < 0 || element >= switch_count()) return E_SUBSCRIPT_OUT_OF_RANGE;
    release(element);
    return S_OK;
}

namespace {

// Twips (1/1440 inch) per pixel at 96 pixels an inch.
constexpr double kTwipsPerPixel = 15.0;

double x0() { return static_cast<double>(round_half_even(10 * kTwipsPerPixel)); }
// Half of a twip rounds to even: 17.5 * 15 = 262.5 becomes 262, so switch 0 lies at 262 / 15,
// about 17.47 pixels, and each further one 30 pixels lower.
double y_twips(std::int32_t i) {
    return static_cast<double>(round_half_even(17.5 * kTwipsPerPixel)) + 30 * i * kTwipsPerPixel;
}

}  // namespace

double SwitchBank::lead_x() { return x0() / kTwipsPerPixel; }
double SwitchBank::lead_y(std::int32_t i) { return y_twips(i) / kTwipsPerPixel; }

std::int32_t SwitchBank::switch_at(std::int32_t x, std::int32_t y) const {
    const double tx = x * kTwipsPerPixel;
    const double ty = y * kTwipsPerPixel;
    std::int32_t hit = -1;
    // Switch 0 is hit for x from 27 to 54 and y from -7 to 17. The zones are 25 pixels high and 30
    // apart, so no two overlap and at most one switch matches.
    for (std::int32_t i = 0; i < switch_count(); ++i) {
        const double Y = y_twips(i);
        if (x0() + 16 * kTwipsPerPixel < tx && tx <= x0() + 44 * kTwipsPerPixel && Y - 25 * kTwipsPerPixel < ty &&
            ty <= Y)
            hit = i;
    }
    return hit;
}

void SwitchBank::mouse_down(int, std::int32_t x, std::int32_t y) {
    m_held = switch_at(x, y);
    if (m_held != -1) press(m_held);
}

void SwitchBank::mouse_up(int, std::int32_t, std::int32_t) {
    // Releases the switch that was pressed, wherever the pointer is now. The count may have shrunk
    // in between, hence the second range check.
    if (m_held != -1 && m_held < switch_count()) release(m_held);
    m_held = -1;
}

HRESULT SwitchBank::get_property_page(PropertyPage* page) const {
    return bank_page(page, "Switches", "Number of Switches:", "Switch Type:", {"Push To Make", "Toggle"});
}

}  // namespace tessarin

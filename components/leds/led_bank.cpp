/*
 * Builds a bank of numbered output LEDs on BankComponent, both as generated C and as a simulation.
 * Macro ids index m_macros, so the constructor's order has to match the Macro enum. SimWritePins
 * and SimMacroCall both store levels as -1 or 0 in SimValue, which Draw turns into lit or dim.
 */
#include "components/leds/led_bank.h"

#include "components/common/strings.h"

namespace tessarin {

namespace {

constexpr LocalString kStrings[] = {
    {102, "LEDOn", "Allumer_LED"},
    {103, "LEDOff", "Eteindre_LED"},
    {104, "WhichLED", "Num_LED"},
    {105, "LED Bank", "LED Bank"},
};

std::string text(std::int32_t id) { return load_string(kStrings, id); }

}  // namespace

// Blue is the highest colour a put accepts, Green that of a new bank and Red the one loaded when
// the bag holds none.
LedBank::LedBank() : BankComponent(kLedsClassId, {"LEDCount", "LEDColour", Blue, Green, Red, true, "LED ", ioOutput}) {
    m_macros = {make_macro(text(102), {text(104)}), make_macro(text(103), {text(104)})};
    name_macros(kStrings, {102, 103});
    m_description = text(105);
}

std::string LedBank::macro_text(std::int32_t id) const {
    if (id != LEDOn && id != LEDOff) return std::string();
    const std::string& W = m_macros[static_cast<std::size_t>(id)].MacroParams.as_strings()[0];
    const std::string L(1, port_letter());
    // ORing the mask in lights the LED and ANDing its complement darkens it; the other bits of the
    // port pass through.
    const std::string set = id == LEDOn ? " | LEDBits[" + W + "];" : " & ~LEDBits[" + W + "];";
    return selection_head(W, "LEDBits") + "\tTRIS" + L + " = TRIS" + L + " & ~LEDBits[" + W +
           "];\n\tclear_bit(STATUS, RP0);\n\tPORT" + L + " = PORT" + L + set + "\n}\n";
}

// Leaves the pin levels alone. m_has_simulated stays set after a stop, so LEDs that are lit remain
// lit.
HRESULT LedBank::StartSimulation() {
    m_simulating = -1;
    m_has_simulated = true;
    return S_OK;
}

HRESULT LedBank::StopSimulation() {
    m_simulating = 0;
    redraw();
    return S_OK;
}

HRESULT LedBank::SimWritePins(const Variant& newVal) {
    const std::vector<std::int32_t>& levels = newVal.as_longs();
    // Checked before any pin changes, so a short array leaves the whole bank as it was.
    if (levels.size() < static_cast<std::size_t>(led_count())) return E_SUBSCRIPT_OUT_OF_RANGE;
    bool changed = false;
    for (std::size_t i = 0; i < m_pins.size(); ++i) {
        const std::int32_t level = levels[i] ? -1 : 0;
        changed = changed || m_pins[i].SimValue != level;
        m_pins[i].SimValue = level;
    }
    if (changed) redraw();
    return S_OK;
}

HRESULT LedBank::SimMacroCall(std::int32_t id, const Variant& vParams, std::uint8_t* pRetVal, Variant* pvAffected,
                              std::int32_t* pCycles) {
    if (!pRetVal || !pvAffected || !pCycles) return E_POINTER;
    if (id != LEDOn && id != LEDOff) return S_OK;
    const std::vector<std::uint8_t>& bytes = vParams.as_bytes();
    const std::int32_t w = bytes.empty() ? 0 : bytes[0];
    const std::int32_t n = led_count();
    *pCycles = 2 * n + 26;
    // With eight LEDs, number 8 ends here at 2 * 8 + 26 = 42 cycles, while number 7 goes on to 59.
    if (w >= n) return S_OK;
    m_pins[static_cast<std::size_t>(w)].SimValue = id == LEDOn ? -1 : 0;
    *pCycles = 2 * n + 43;
    *pvAffected = Variant::longs({w});
    redraw();
    return S_OK;
}

HRESULT LedBank::get_property_page(PropertyPage* page) const {
    return bank_page(page, "LED Properties", "Number of LEDs:", "LED Colour:", {"Red", "Green", "Yellow", "Blue"});
}

}  // namespace tessarin

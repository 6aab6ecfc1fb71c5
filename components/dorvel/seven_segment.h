// The common-anode seven-segment displays: Dorvel4 (four multiplexed digits,
// four anode and eight cathode lines) and Dorvel1 (one digit, one anode
// line), one control built for either. Its one macro, ShowDigit, shows a
// decimal digit with an optional decimal point, in the generated C and in
// simulation.
//
// Unlike the table-driven components, a bad pin or macro index or a variant
// of the wrong type answers E_INVALIDARG, and booleans answer 1.
//
// Stored state: one stream "Contents", little-endian 32-bit values: the
// layout version 0x00000300, the control's width and height in HIMETRIC
// units (0.01 mm), then Port and Bit of each pin in pin order (-1 = not
// connected). A newer version is refused; a stream that ends early gives
// E_UNEXPECTED and keeps the pins read before the end.
#pragma once

#include "components/common/component_base.h"
#include "components/interface/component_class_ids.h"

#include <optional>
#include <string>
#include <vector>

namespace tessarin {

inline constexpr std::uint32_t kSevenSegmentLayoutVersion = 0x0300;

class SevenSegmentDisplay final : public ComponentBase {
public:
    // digits: 4 or 1.
    explicit SevenSegmentDisplay(int digits);

    HRESULT get_MultipleAllowed(std::int32_t* pVal) override { return answer(pVal, 0); }
    HRESULT get_MacroNames(Variant* pVal) override;
    HRESULT get_MacroNamesIn(std::int32_t language, Variant* pVal) override;
    HRESULT get_MacroIsFunction(std::int32_t lMacroID, std::int32_t* pVal) override;
    HRESULT get_MacroParameters(std::int32_t lMacroID, Variant* pVal) override;
    HRESULT get_MacroCode(std::int32_t lMacroID, std::string* pVal) override;
    HRESULT get_IsSimulating(std::int32_t* pVal) override { return answer(pVal, m_simulating ? 1 : 0); }
    HRESULT get_PinCount(std::int32_t* pVal) override { return answer(pVal, pin_count()); }
    HRESULT get_HasInitialisation(std::int32_t* pVal) override { return answer(pVal, 0); }
    HRESULT get_HasInterrupts(std::int32_t* pVal) override { return answer(pVal, 0); }
    HRESULT get_InitialisationCode(std::string* pVal) override { return answer(pVal, std::string()); }
    HRESULT get_InterruptCode(std::string* pVal) override { return answer(pVal, std::string()); }
    HRESULT get_PinName(std::int32_t PinID, std::string* pVal) override;
    HRESULT get_DesiredPort(std::int32_t lPinID, std::int32_t* pVal) override;
    HRESULT get_Direction(std::int32_t lPinID, std::int32_t* pVal) override;
    HRESULT get_PortMandatory(std::int32_t lPinID, std::int32_t* pVal) override;
    HRESULT get_SamePortAsID(std::int32_t lPinID, std::int32_t* pVal) override;
    HRESULT get_Description(std::string* pVal) override;
    HRESULT get_DesiredBit(std::int32_t lPinID, std::int32_t* pVal) override;
    HRESULT get_BitMandatory(std::int32_t lPinID, std::int32_t* pVal) override;
    HRESULT get_Port(std::int32_t lPinID, std::int32_t* pVal) override;
    HRESULT put_Port(std::int32_t lPinID, std::int32_t value) override;
    HRESULT get_Bit(std::int32_t lPinID, std::int32_t* pVal) override;
    HRESULT put_Bit(std::int32_t lPinID, std::int32_t value) override;
    HRESULT get_ConnectedOK(std::int32_t* pVal) override { return answer(pVal, connected() ? 1 : 0); }
    HRESULT StartSimulation() override;
    HRESULT StopSimulation() override;
    HRESULT get_SimIODirection(std::int32_t lPinID, std::int32_t* pVal) override { return get_Direction(lPinID, pVal); }
    HRESULT SimReadPins(Variant* pVal) override;
    HRESULT SimWritePins(const Variant& newVal) override;
    HRESULT SimMacroCall(std::int32_t lMacroID, const Variant& vParams, std::uint8_t* pRetVal, Variant* pvAffected,
                         std::int32_t* pCycles) override;
    HRESULT get_MacroIsPrivate(std::int32_t lMacroID, std::int32_t* pVal) override;

    void GetExtent(std::int32_t* width, std::int32_t* height) const override;
    void Draw(QPainter& painter) override;
    HRESULT get_property_page(PropertyPage* page) const override;
    HRESULT Load(IComponentStorage* storage) override;
    HRESULT Save(IComponentStorage* storage) override;

    struct Pin {
        std::string name;
        std::int32_t desired_port;
        std::int32_t desired_bit;
        std::int32_t same_port_as;
        bool state = false;
        std::int32_t port = -1;
        std::int32_t bit = -1;
    };
    const std::vector<Pin>& pins() const { return m_pins; }
    int digits() const { return m_digits; }
    // The lines of text under the digits: the anodes' connection and the
    // cathodes' ("Anodes: PORTA, Cathodes: PORTB" on one line for four
    // digits; "Anode: A3" and "Cathodes: PORTB" for one). A group of pins
    // names every port its connected pins use ("PORTA/PORTB"), and n/c only
    // when none of them is connected.
    std::vector<std::string> label_lines() const;

private:
    std::int32_t pin_count() const { return static_cast<std::int32_t>(m_pins.size()); }
    bool valid_pin(std::int32_t id) const { return id >= 0 && id < pin_count(); }
    bool connected() const;
    std::string show_digit_code() const;
    // The first segment pin (A); the anodes come before it.
    std::size_t first_segment() const { return static_cast<std::size_t>(m_digits); }
    // The ports that the connected pins first to first + count - 1 use, in
    // ascending order.
    std::vector<std::int32_t> ports_used(std::size_t first, std::size_t count) const;
    // "<title> PORTx/PORTy" of those ports, or "<title> n/c".
    std::string connection(std::int32_t title, std::size_t first, std::size_t count) const;
    // String id of this build's table, in the user's language.
    std::string text(std::int32_t id) const;

    // Multiplexed digits: each lit digit's segment pins (bit j: segment j's
    // pin low) are kept until its anode is driven again, as the eye keeps
    // seeing a digit refreshed faster than it can follow.
    void remember_lit_digits();
    std::uint8_t shown_segments(int digit) const;

    int m_digits;
    std::vector<Pin> m_pins;
    std::vector<std::optional<std::uint8_t>> m_seen;
    std::vector<std::string> m_parameters;
    bool m_simulating = false;
    bool m_has_simulated = false;
};

// Standard common-anode codes of the digits 0 to 9 (bit 0 segment A ... bit 6
// segment G, bit 7 the decimal point; a 0 bit lights its segment).
inline constexpr std::uint8_t kSegmentCodes[10] = {0xC0, 0xF9, 0xA4, 0xB0, 0x99, 0x92, 0x82, 0xF8, 0x80, 0x98};

}  // namespace tessarin

// The members that the LCD, switch-bank and LED-bank components answer alike
// from their macro and pin tables. An index outside a table is no error: the
// answer is S_OK with 0, an empty string or an empty variant, and nothing
// changes. Booleans answer -1 for true.
#pragma once

#include "components/common/component_base.h"
#include "components/common/property_bag.h"
#include "components/common/records.h"
#include "components/common/strings.h"

#include <span>
#include <utility>

#include <vector>

namespace tessarin {

class TableComponent : public ComponentBase {
public:
    explicit TableComponent(const char* class_id) : ComponentBase(class_id) {}

    HRESULT get_MultipleAllowed(std::int32_t* pVal) override { return answer(pVal, -1); }
    HRESULT get_MacroNames(Variant* pVal) override;
    HRESULT get_MacroNamesIn(std::int32_t language, Variant* pVal) override;
    HRESULT get_MacroIsFunction(std::int32_t lMacroID, std::int32_t* pVal) override;
    HRESULT get_MacroParameters(std::int32_t lMacroID, Variant* pVal) override;
    HRESULT get_MacroCode(std::int32_t lMacroID, std::string* pVal) override;
    HRESULT get_IsSimulating(std::int32_t* pVal) override { return answer(pVal, m_simulating); }
    HRESULT get_PinCount(std::int32_t* pVal) override { return answer(pVal, pin_count()); }
    HRESULT get_HasInitialisation(std::int32_t* pVal) override {
        return answer(pVal, m_initialisation_code.empty() ? 0 : -1);
    }
    HRESULT get_HasInterrupts(std::int32_t* pVal) override { return answer(pVal, m_interrupt_code.empty() ? 0 : -1); }
    HRESULT get_InitialisationCode(std::string* pVal) override { return answer(pVal, m_initialisation_code); }
    HRESULT get_InterruptCode(std::string* pVal) override { return answer(pVal, m_interrupt_code); }
    HRESULT get_PinName(std::int32_t PinID, std::string* pVal) override;
    HRESULT get_DesiredPort(std::int32_t lPinID, std::int32_t* pVal) override;
    HRESULT get_Direction(std::int32_t lPinID, std::int32_t* pVal) override;
    HRESULT get_PortMandatory(std::int32_t lPinID, std::int32_t* pVal) override;
    HRESULT get_SamePortAsID(std::int32_t lPinID, std::int32_t* pVal) override;
    HRESULT get_Description(std::string* pVal) override { return answer(pVal, m_description); }
    HRESULT get_DesiredBit(std::int32_t lPinID, std::int32_t* pVal) override;
    HRESULT get_BitMandatory(std::int32_t lPinID, std::int32_t* pVal) override;
    HRESULT get_Port(std::int32_t lPinID, std::int32_t* pVal) override;
    HRESULT put_Port(std::int32_t lPinID, std::int32_t value) override;
    HRESULT get_Bit(std::int32_t lPinID, std::int32_t* pVal) override;
    HRESULT put_Bit(std::int32_t lPinID, std::int32_t value) override;
    HRESULT get_ConnectedOK(std::int32_t* pVal) override;
    HRESULT get_SimIODirection(std::int32_t lPinID, std::int32_t* pVal) override { return get_Direction(lPinID, pVal); }
    HRESULT SimReadPins(Variant* pVal) override;
    HRESULT get_MacroIsPrivate(std::int32_t lMacroID, std::int32_t* pVal) override;
    HRESULT SimWritePins(const Variant&) override { return S_OK; }

    // The stored bag (stream "Contents", see property_bag.h). A missing
    // stream is a bag without keys; an unreadable one gives E_UNEXPECTED and
    // changes nothing; a write that fails gives E_UNEXPECTED.
    HRESULT Load(IComponentStorage* storage) override;
    HRESULT Save(IComponentStorage* storage) override;

    // The tables, for the drawing and the tests.
    const std::vector<KVPin>& pins() const { return m_pins; }
    const std::vector<KVMacro>& macros() const { return m_macros; }
    std::int32_t pin_count() const { return static_cast<std::int32_t>(m_pins.size()); }
    bool simulating() const { return m_simulating != 0; }

protected:
    // The C text of macro id, built from the current connections; empty for
    // an id without text.
    virtual std::string macro_text(std::int32_t id) const = 0;
    // Whether a Port or Bit put of the value the pin already has is stored
    // and redrawn again (the switch bank) or changes nothing (LCD, LEDs).
    virtual bool redraw_equal_connection() const { return false; }
    // The control's own keys before the pin keys, on save and load.
    virtual void save_settings(PropertyBag&) const {}
    virtual void load_settings(const PropertyBag&) {}

    // The pin at id, or null outside the table.
    KVPin* pin(std::int32_t id);
    const KVPin* pin(std::int32_t id) const;
    const KVMacro* macro(std::int32_t id) const;
    // The port letter of pin 0: 'A' + its Port.
    char port_letter() const;
    // For each pin, 2 to the power of its Bit in decimal, or "0" for a pin
    // not connected, separated by ", ".
    std::string bit_masks() const;
    // Sets the given pins from the bits of value (pin i from bit i) and lists
    // them as affected.
    void drive_pins(std::uint32_t value, std::int32_t count, Variant* affected);

    // The string table and, in the order of m_macros, the string id of each
    // macro's name, for its name in either language.
    void name_macros(std::span<const LocalString> strings, std::vector<std::int32_t> name_ids) {
        m_strings = strings;
        m_macro_name_ids = std::move(name_ids);
    }

    std::vector<KVMacro> m_macros;
    std::vector<KVPin> m_pins;
    std::string m_description;
    std::string m_initialisation_code;
    std::string m_interrupt_code;
    std::int32_t m_simulating = 0;

private:
    std::span<const LocalString> m_strings;
    std::vector<std::int32_t> m_macro_name_ids;

    HRESULT put_connection(std::int32_t id, std::int32_t KVPin::*field, std::int32_t value);
};

// The label of a pin under a switch or LED: "n/c", or the port letter and
// the bit digit (A3).
std::string pin_label(const KVPin& pin, const char* not_connected);

}  // namespace tessarin

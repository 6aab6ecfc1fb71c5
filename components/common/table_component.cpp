/*
 * Answers the host's questions from the macro and pin tables that a derived component fills, and
 * stores the pin connections in a PropertyBag. The lookups pin() and macro() turn an index outside
 * the table into null, which the getters map to a neutral answer. Changes to a connection go
 * through put_connection(), which sets the modified flag and redraws; a successful load or save
 * clears that flag. Derived classes supply the macro text and their own settings through virtual
 * hooks.
 */
#include "components/common/table_component.h"

namespace tessarin {

KVPin* TableComponent::pin(std::int32_t id) {
    return id >= 0 && id < pin_count() ? &m_pins[static_cast<std::size_t>(id)] : nullptr;
}

const KVPin* TableComponent::pin(std::int32_t id) const {
    return id >= 0 && id < pin_count() ? &m_pins[static_cast<std::size_t>(id)] : nullptr;
}

const KVMacro* TableComponent::macro(std::int32_t id) const {
    return id >= 0 && static_cast<std::size_t>(id) < m_macros.size() ? &m_macros[static_cast<std::size_t>(id)]
                                                                     : nullptr;
}

HRESULT TableComponent::get_MacroNames(Variant* pVal) {
    if (!pVal) return E_POINTER;
    std::vector<std::string> names;
    for (const KVMacro& m : m_macros) names.push_back(m.MacroName);
    *pVal = Variant::strings(std::move(names));
    return S_OK;
}

HRESULT TableComponent::get_MacroNamesIn(std::int32_t language, Variant* pVal) {
    if (!pVal) return E_POINTER;
    const std::optional<UiLanguage> in = macro_language(language);
    if (!in) return E_INVALIDARG;
    std::vector<std::string> names;
    // The names come from the string ids given to name_macros(), not from m_macros, so that list
    // must keep the macros' order and length for an index to mean the same macro in both.
    for (const std::int32_t id : m_macro_name_ids) names.push_back(load_string(m_strings, id, *in));
    *pVal = Variant::strings(std::move(names));
    return S_OK;
}

HRESULT TableComponent::get_MacroIsFunction(std::int32_t id, std::int32_t* pVal) {
    const KVMacro* m = macro(id);
    return answer(pVal, m ? m->IsFunction : 0);
}

HRESULT TableComponent::get_MacroIsPrivate(std::int32_t id, std::int32_t* pVal) {
    const KVMacro* m = macro(id);
    return answer(pVal, m ? m->IsPrivate : 0);
}

HRESULT TableComponent::get_MacroParameters(std::int32_t id, Variant* pVal) {
    const KVMacro* m = macro(id);
    return answer(pVal, m ? m->MacroParams : Variant());
}

HRESULT TableComponent::get_MacroCode(std::int32_t id, std::string* pVal) {
    // The index is checked here, so macro_text() is called only for ids that the macro table
    // holds.
    return answer(pVal, macro(id) ? macro_text(id) : std::string());
}

HRESULT TableComponent::get_PinName(std::int32_t id, std::string* pVal) {
    const KVPin* p = pin(id);
    return answer(pVal, p ? p->PinName : std::string());
}

// Stamps out one getter per integer field of KVPin; each answers 0 for an index outside the table.
#define TABLE_PIN_FIELD(member, field)                                    \
    HRESULT TableComponent::member(std::int32_t id, std::int32_t* pVal) { \
        const KVPin* p = pin(id);                                         \
        return answer(pVal, p ? p->field : 0);                            \
    }
TABLE_PIN_FIELD(get_DesiredPort, DesiredPort)
TABLE_PIN_FIELD(get_Direction, Direction)
TABLE_PIN_FIELD(get_PortMandatory, PortMandatory)
TABLE_PIN_FIELD(get_SamePortAsID, SamePortAsID)
TABLE_PIN_FIELD(get_DesiredBit, DesiredBit)
TABLE_PIN_FIELD(get_BitMandatory, BitMandatory)
TABLE_PIN_FIELD(get_Port, Port)
TABLE_PIN_FIELD(get_Bit, Bit)
#undef TABLE_PIN_FIELD

HRESULT TableComponent::put_connection(std::int32_t id, std::int32_t KVPin::*field, std::int32_t value) {
    KVPin* p = pin(id);
    if (!p) return S_OK;
    // An equal value normally ends here. Where redraw_equal_connection() is true it goes on to
    // redraw, but the next test still keeps the document from being marked modified.
    if (p->*field == value && !redraw_equal_connection()) return S_OK;
    if (p->*field != value) set_modified(true);
    p->*field = value;
    redraw();
    return S_OK;
}

HRESULT TableComponent::put_Port(std::int32_t id, std::int32_t value) {
    return put_connection(id, &KVPin::Port, value);
}

HRESULT TableComponent::put_Bit(std::int32_t id, std::int32_t value) { return put_connection(id, &KVPin::Bit, value); }

HRESULT TableComponent::get_ConnectedOK(std::int32_t* pVal) {
    // Starts as true and one pin lacking a port or a bit makes it 0, so a component without pins
    // counts as connected.
    std::int32_t connected = -1;
    for (const KVPin& p : m_pins)
        if (p.Port == -1 || p.Bit == -1) connected = 0;
    return answer(pVal, connected);
}

HRESULT TableComponent::SimReadPins(Variant* pVal) {
    if (!pVal) return E_POINTER;
    std::vector<std::int32_t> levels;
    levels.reserve(m_pins.size());
    for (const KVPin& p : m_pins) levels.push_back(p.SimValue);
    *pVal = Variant::bools(std::move(levels));
    return S_OK;
}

HRESULT TableComponent::Load(IComponentStorage* storage) {
    if (!storage) return E_POINTER;
    std::vector<std::uint8_t> bytes;
    // Starts as an empty bag, not as nothing, so that a missing stream loads defaults while a
    // failed parse is still recognised below.
    std::optional<PropertyBag> bag = PropertyBag();
    if (storage->read_stream(kContentsStream, &bytes)) bag = PropertyBag::parse(bytes);
    if (!bag) return E_UNEXPECTED;
    // The settings go first because a derived class may resize the pin table from them;
    // pin_count() in the loop then sees the new size. In a bag with LEDCount=2, the loop would
    // read Port0 to Bit1.
    load_settings(*bag);
    for (std::int32_t i = 0; i < pin_count(); ++i) {
        // A key the bag lacks reads as -1, the mark of an unconnected pin.
        m_pins[static_cast<std::size_t>(i)].Port = stored_port(bag->read("Port" + std::to_string(i), -1));
        m_pins[static_cast<std::size_t>(i)].Bit = stored_bit(bag->read("Bit" + std::to_string(i), -1));
    }
    // Loading leaves the control equal to its stored form, so any modified mark set on the way is
    // dropped.
    set_modified(false);
    return S_OK;
}

HRESULT TableComponent::Save(IComponentStorage* storage) {
    if (!storage) return E_POINTER;
    PropertyBag bag;
    save_settings(bag);
    for (std::int32_t i = 0; i < pin_count(); ++i) {
        bag.write("Port" + std::to_string(i), m_pins[static_cast<std::size_t>(i)].Port);
        bag.write("Bit" + std::to_string(i), m_pins[static_cast<std::size_t>(i)].Bit);
    }
    // A failed write returns before the flag is cleared, so the control still counts as unsaved.
    if (!storage->write_stream(kContentsStream, bag.bytes())) return E_UNEXPECTED;
    set_modified(false);
    return S_OK;
}

// With no pins, -1 stands in for the port, giving '@', the character before 'A', just as an
// unconnected pin 0 does.
char TableComponent::port_letter() const { return static_cast<char>('A' + (m_pins.empty() ? -1 : m_pins[0].Port)); }

std::string TableComponent::bit_masks() const {
    std::string out;
    for (const KVPin& p : m_pins) {
        if (!out.empty()) out += ", ";
        // Bits 0 and 3 followed by an unconnected pin give "1, 8, 0". The mask with 31 keeps the
        // shift count between 0 and 31.
        out += p.Port == -1 || p.Bit == -1 ? std::string("0") : std::to_string(1L << (p.Bit & 31));
    }
    return out;
}

void TableComponent::drive_pins(std::uint32_t value, std::int32_t count, Variant* affected) {
    std::vector<std::int32_t> list;
    // A count beyond the table is cut to the pins that exist. Value 5 with count 3 sets pins 0 and
    // 2 to -1 and pin 1 to 0, and lists 0, 1, 2: pins are listed whether or not their level
    // changed.
    for (std::int32_t i = 0; i < count && i < pin_count(); ++i) {
        m_pins[static_cast<std::size_t>(i)].SimValue = (value >> i) & 1 ? -1 : 0;
        list.push_back(i);
    }
    if (affected) *affected = Variant::longs(std::move(list));
}

std::string pin_label(const KVPin& p, const char* not_connected) {
    if (p.Port == -1 || p.Bit == -1) return not_connected;
    // Port 1 and bit 4 give "B4". The bit is a single character, so this suits bits 0 to 9.
    return std::string(1, static_cast<char>('A' + p.Port)) + static_cast<char>('0' + p.Bit);
}

}  // namespace tessarin

/*
 * Keeps the part count as the length of the pin table rather than in a field of its own, while the
 * kind is a plain number. Property calls match the given name against those in m_properties and
 * hand the value to put_count or put_kind, which drop values out of range. Loading sends the count
 * through the same check.
 */
#include "components/common/bank_component.h"

namespace tessarin {

BankComponent::BankComponent(const char* class_id, const Properties& properties)
    : TableComponent(class_id), m_kind(properties.new_kind), m_properties(properties) {
    // Goes past put_count, so a new bank gets its eight pins without being marked modified.
    resize_pins(8);
}

void BankComponent::resize_pins(std::int32_t new_count) {
    while (pin_count() > new_count) m_pins.pop_back();
    while (pin_count() < new_count) {
        const std::int32_t i = pin_count();
        KVPin p;
        p.PinName = m_properties.pin_name + std::to_string(i);
        p.Direction = m_properties.direction;
        p.DesiredPort = 0;
        p.SamePortAsID = i == 0 ? -1 : 0;
        p.DesiredBit = i;
        // Pin 0 exists by now; growing from 3 to 5 gives pins 3 and 4 its current port.
        if (i > 0) p.Port = m_pins[0].Port;
        m_pins.push_back(p);
    }
}

void BankComponent::put_count(std::int32_t new_count) {
    if (new_count < 1 || new_count > 8) return;
    // Must be compared before the resize, since count() follows the pin table.
    const bool changed = new_count != count();
    resize_pins(new_count);
    if (changed) {
        set_modified(true);
        extent_changed();
    }
    redraw();
}

void BankComponent::put_kind(std::int32_t new_kind) {
    if (new_kind < 0 || new_kind > m_properties.kind_limit) return;
    if (new_kind != m_kind) set_modified(true);
    m_kind = new_kind;
    if (m_properties.kind_redraws) redraw();
}

HRESULT BankComponent::get_property(std::string_view name, std::int32_t* value) {
    if (!value) return E_POINTER;
    if (name == m_properties.count_name) return answer(value, count());
    if (name == m_properties.kind_name) return answer(value, m_kind);
    return E_INVALIDARG;
}

// A value out of range still answers S_OK: a count of 9 changes nothing. Only an unknown name
// gives E_INVALIDARG.
HRESULT BankComponent::put_property(std::string_view name, std::int32_t value) {
    if (name == m_properties.count_name) {
        put_count(value);
    } else if (name == m_properties.kind_name) {
        put_kind(value);
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

void BankComponent::save_settings(PropertyBag& bag) const {
    bag.write(m_properties.count_name, count());
    bag.write(m_properties.kind_name, m_kind);
}

void BankComponent::load_settings(const PropertyBag& bag) {
    put_count(bag.read(m_properties.count_name, 1));
    m_kind = bag.read(m_properties.kind_name, m_properties.stored_kind);
}

// The if block is left open for the caller's code to close. With three parts the test admits 0 to
// 2, the valid indexes of the table.
std::string BankComponent::selection_head(const std::string& W, const char* array) const {
    const std::string N = std::to_string(count());
    return "if (" + W + " >= 0 && " + W + " < " + N + ")\n{\n\tchar " + array + "[" + N + "] = {" + bit_masks() +
           "};\n\tset_bit(STATUS, RP0);\n";
}

HRESULT BankComponent::bank_page(PropertyPage* page, const char* caption, const char* count_label,
                                 const char* kind_label, std::vector<std::string> kinds) const {
    return answer(page,
                  PropertyPage{caption,
                               "",
                               {{m_properties.count_name, count_label, {"1", "2", "3", "4", "5", "6", "7", "8"}, 1},
                                {m_properties.kind_name, kind_label, std::move(kinds), 0}}});
}

}  // namespace tessarin

// A bank of one to eight like parts (switches, LEDs), one pin each, with two
// properties of its own: the count of parts and one kind setting (switch
// type, LED colour). Both are stored in the bag before the pin keys.
#pragma once

#include "components/common/table_component.h"

namespace tessarin {

class BankComponent : public TableComponent {
public:
    struct Properties {
        const char* count_name;    // "SwitchCount"
        const char* kind_name;     // "SwitchType"
        std::int32_t kind_limit;   // the largest kind a put accepts
        std::int32_t new_kind;     // the kind of a new control
        std::int32_t stored_kind;  // the kind of a bag without the key
        bool kind_redraws;         // a kind put redraws the control
        const char* pin_name;      // "Switch ": pin i is named this and i
        std::int32_t direction;    // of every pin
    };

    BankComponent(const char* class_id, const Properties& properties);

    HRESULT get_property(std::string_view name, std::int32_t* value) override;
    HRESULT put_property(std::string_view name, std::int32_t value) override;

    std::int32_t count() const { return pin_count(); }
    std::int32_t kind() const { return m_kind; }
    // A count outside 1 to 8 is ignored; otherwise the pins are resized
    // (new ones join pin 0's port), the control resizes when the count
    // changed, and redraws.
    void put_count(std::int32_t count);
    // A kind outside 0 to the limit is ignored.
    void put_kind(std::int32_t kind);

protected:
    void save_settings(PropertyBag& bag) const override;
    // The count through put_count (so a bad count keeps the pins), the kind
    // as stored, without a range check.
    void load_settings(const PropertyBag& bag) override;
    // The first lines of a macro selecting one part by the parameter W:
    // the range test and the table <array>[N] of the parts' bit masks, then
    // the switch to the TRIS bank.
    std::string selection_head(const std::string& W, const char* array) const;
    // The bank's property page: the count of parts (1 to 8) and its kinds,
    // under the bank's property names.
    HRESULT bank_page(PropertyPage* page, const char* caption, const char* count_label, const char* kind_label,
                      std::vector<std::string> kinds) const;

    std::int32_t m_kind;

private:
    // Resizes the pin table, keeping existing pins; pin i is new as the
    // table of the bank's pins says: wanting port A bit i, sharing pin 0's
    // port and taking its current Port, its Bit not connected.
    void resize_pins(std::int32_t new_count);

    Properties m_properties;
};

}  // namespace tessarin

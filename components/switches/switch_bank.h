// The switch bank: one to eight switches wired to input pins, pushed to make
// or toggling, operated with the mouse or with mapped keys; ReadState reads
// one switch in the generated C and in simulation.
#pragma once

#include "components/common/bank_component.h"
#include "components/interface/component_class_ids.h"

namespace tessarin {

class SwitchBank final : public BankComponent {
public:
    enum Type { PushToMake = 0, Toggle = 1 };

    SwitchBank();

    HRESULT StartSimulation() override;
    HRESULT StopSimulation() override;
    HRESULT SimMacroCall(std::int32_t lMacroID, const Variant& vParams, std::uint8_t* pRetVal, Variant* pvAffected,
                         std::int32_t* pCycles) override;
    HRESULT get_SupportsKeys(std::int32_t* pVal) override { return answer(pVal, switch_count()); }
    HRESULT KeyDown(std::int32_t element) override;
    HRESULT KeyUp(std::int32_t element) override;

    void GetExtent(std::int32_t* width, std::int32_t* height) const override;
    void Draw(QPainter& painter) override;
    HRESULT get_property_page(PropertyPage* page) const override;
    void mouse_down(int button, std::int32_t x, std::int32_t y) override;
    void mouse_up(int button, std::int32_t x, std::int32_t y) override;
    // The properties "SwitchCount" (1 to 8) and "SwitchType" (0 push to
    // make, 1 toggle; a type put does not redraw).
    std::int32_t switch_count() const { return count(); }
    std::int32_t switch_type() const { return kind(); }
    void put_SwitchCount(std::int32_t value) { put_count(value); }
    void put_SwitchType(std::int32_t value) { put_kind(value); }
    // The switch under a point in pixels, or -1.
    std::int32_t switch_at(std::int32_t x, std::int32_t y) const;
    // Where switch i's left lead begins, in pixels (computed in twips and
    // rounded as the pointer lookup rounds it).
    static double lead_x();
    static double lead_y(std::int32_t i);

protected:
    std::string macro_text(std::int32_t id) const override;
    bool redraw_equal_connection() const override { return true; }

private:
    void press(std::int32_t s);
    void release(std::int32_t s);

    std::int32_t m_held = -1;
    bool m_was_on = false;
};

}  // namespace tessarin

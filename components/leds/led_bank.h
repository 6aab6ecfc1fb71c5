// The LED bank: one to eight LEDs wired to output pins. In simulation it
// follows the levels the host writes to its pins; LEDOn and LEDOff switch one
// LED by number in the generated C and in simulation.
#pragma once

#include "components/common/bank_component.h"
#include "components/interface/component_class_ids.h"

namespace tessarin {

class LedBank final : public BankComponent {
public:
    enum Colour { Red = 0, Green = 1, Yellow = 2, Blue = 3 };
    enum Macro { LEDOn = 0, LEDOff = 1 };

    LedBank();

    HRESULT StartSimulation() override;
    HRESULT StopSimulation() override;
    HRESULT SimWritePins(const Variant& newVal) override;
    HRESULT SimMacroCall(std::int32_t lMacroID, const Variant& vParams, std::uint8_t* pRetVal, Variant* pvAffected,
                         std::int32_t* pCycles) override;

    void GetExtent(std::int32_t* width, std::int32_t* height) const override;
    void Draw(QPainter& painter) override;
    HRESULT get_property_page(PropertyPage* page) const override;
    // The properties "LEDCount" (1 to 8) and "LEDColour" (0 red, 1 green,
    // 2 yellow, 3 blue; a colour put redraws).
    std::int32_t led_count() const { return count(); }
    std::int32_t led_colour() const { return kind(); }
    void put_LEDCount(std::int32_t value) { put_count(value); }
    void put_LEDColour(std::int32_t value) { put_kind(value); }

protected:
    std::string macro_text(std::int32_t id) const override;

private:
    bool m_has_simulated = false;
};

}  // namespace tessarin

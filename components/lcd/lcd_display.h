// The LCD display: a character module of two rows of 16 visible characters
// (40 stored per row) driven in 4-bit mode through one port: four data
// lines, register select and enable. Its macros' C drives the module; in
// simulation they drive the pins and the display memory, counting the
// instruction cycles of the generated code at the target's clock.
#pragma once

#include "components/common/table_component.h"
#include "components/interface/component_class_ids.h"

#include <array>

namespace tessarin {

class LcdDisplay final : public TableComponent {
public:
    enum Macro { Start, Clear, PrintASCII, Command, RawSend, Cursor, PrintNumber };
    static constexpr int kCells = 80;
    static constexpr int kRowLength = 40;
    static constexpr int kShownColumns = 16;

    LcdDisplay();

    HRESULT StartSimulation() override;
    HRESULT StopSimulation() override;
    HRESULT SimMacroCall(std::int32_t lMacroID, const Variant& vParams, std::uint8_t* pRetVal, Variant* pvAffected,
                         std::int32_t* pCycles) override;
    HRESULT put_ClockSpeed(std::int32_t value) override {
        m_clock = value;
        return S_OK;
    }

    void GetExtent(std::int32_t* width, std::int32_t* height) const override;
    void Draw(QPainter& painter) override;
    HRESULT get_property_page(PropertyPage* page) const override;

    const std::array<std::uint8_t, kCells>& memory() const { return m_memory; }
    std::int32_t cursor() const { return m_cursor; }

protected:
    std::string macro_text(std::int32_t id) const override;

private:
    // Instruction cycles of n milliseconds at the clock.
    double ms(double n) const { return static_cast<double>(m_clock) / 4.0 * n / 1000.0; }
    // The simulated macros; count is the cycle count on entry and on return.
    void raw_send(std::uint8_t in, std::uint8_t mask, std::int32_t& count, Variant* affected);
    void command(std::uint8_t in, std::int32_t& count, Variant* affected);
    void print(std::uint8_t character, std::int32_t& count, Variant* affected);
    // What the display's controller does with a byte the program sends: a
    // character goes into the cell at the cursor; of the instructions, clear,
    // return home and set the cursor's address change what is shown.
    void put_character(std::uint8_t character);
    void obey(std::uint8_t instruction);
    void clear(std::int32_t& count, Variant* affected);
    void clear_memory();

    std::array<std::uint8_t, kCells> m_memory{};
    std::int32_t m_cursor = 0;
    std::int32_t m_clock = 0;
};

}  // namespace tessarin

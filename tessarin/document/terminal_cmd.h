// KVStartStopCmd, the terminal: every flowline begins with a BEGIN terminal
// and ends with an END (or RETURN) terminal. Terminals are made by the
// flowline and are never selected, edited or deleted; those of the branches of
// decisions and loops are nested (a plain line, passed over by single steps).
#pragma once

#include "tessarin/document/command.h"

class KVStartStopCmd : public KVCommand {
public:
    // The terminal cell is only as wide as its body.
    static constexpr std::int32_t TERMINAL_CELL_WIDTH = 250;

    KVStartStopCmd() = default;
    KVStartStopCmd(std::string label, bool is_begin, bool is_nested);

    const char* get_class_name() const override { return "KVStartStopCmd"; }
    // The label, then is begin, is return and is nested as 32-bit flags.
    void Serialize(Archive& ar) override;

    KVRect GetCellRect() const override;
    bool IsSelectable() const override { return false; }
    bool AcceptsInsertPoint() const override { return m_is_begin; }
    bool IsStepPoint() const override { return !m_is_nested; }
    KVCommand* HitTest(std::int32_t, std::int32_t) override { return this; }
    // A terminal produces no C, and the engine's step over it takes no
    // cycles and does nothing.
    void GenerateCode(const KVDevice&, std::string&, const std::string&, int) const override {}
    std::int64_t Simulate(KVSimContext&, KVDevice&, CKelvarDoc&) override { return 0; }

    bool IsBegin() const { return m_is_begin; }
    bool is_return() const { return m_is_return; }
    bool IsNested() const { return m_is_nested; }
    // "BEGIN", "RETURN" or "END"; nothing for a nested terminal.
    std::string get_symbol_text() const;

private:
    bool m_is_begin = false;
    bool m_is_return = false;
    bool m_is_nested = false;
};

/*
 * Gives a flowline's terminals their stored form, cell size and symbol text; the flags, set at
 * construction or read from an archive, choose the text.
 */
#include "tessarin/document/terminal_cmd.h"

#include "tessarin/document/icon_kind.h"

KVStartStopCmd::KVStartStopCmd(std::string label, bool is_begin, bool is_nested)
    : KVCommand(std::move(label)), m_is_begin(is_begin), m_is_nested(is_nested) {}

void KVStartStopCmd::Serialize(Archive& ar) {
    KVCommand::Serialize(ar);
    ar.exchange_flag(m_is_begin);
    ar.exchange_flag(m_is_return);
    ar.exchange_flag(m_is_nested);
}

KVRect KVStartStopCmd::GetCellRect() const { return {0, 0, TERMINAL_CELL_WIDTH, CELL_HEIGHT}; }

std::string KVStartStopCmd::get_symbol_text() const {
    // Tested first, so a nested terminal shows nothing even when its begin or return flag is set.
    if (m_is_nested) {
        return {};
    }
    if (m_is_begin) {
        return "BEGIN";
    }
    return m_is_return ? "RETURN" : "END";
}

// Only the flowlines make terminals.
IconKind terminal_kind() { return kind_of<KVStartStopCmd>(); }

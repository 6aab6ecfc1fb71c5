#include "tessarin/document/delay_cmd.h"

#include "tessarin/document/device.h"
#include "tessarin/document/document.h"
#include "tessarin/document/icon_kind.h"
#include "tessarin/document/sim_context.h"

KVDelayCmd::KVDelayCmd() : KVCommand("Delay") { m_amount.SetOperand("1"); }

void KVDelayCmd::Serialize(Archive& ar) {
    KVCommand::Serialize(ar);
    ar.exchange_flag(m_milliseconds);
    m_amount.Serialize(ar);
    // Each 255 units of a constant become one call in the C text: a damaged
    // amount must not make that text huge.
    if (ar.is_loading() && m_amount.is_constant() && m_amount.GetIntValue() > LARGEST_AMOUNT) {
        ar.fail("delay amount " + m_amount.GetText() + " is beyond " + std::to_string(LARGEST_AMOUNT));
    }
}

KVCommand* KVDelayCmd::HitTest(std::int32_t, std::int32_t) { return this; }

std::string KVDelayCmd::GetDisplayText() const { return m_amount.GetText() + (m_milliseconds ? " ms" : " s"); }

void KVDelayCmd::GenerateCode(const KVDevice& device, std::string& out, const std::string&, int level) const {
    std::string text;
    device.MakeDelayCode(text, m_milliseconds, m_amount, level);
    out += text;
}

void KVDelayCmd::CollectVariableNames(std::vector<std::string>& names) const {
    if (!m_amount.is_constant()) names.push_back(m_amount.GetText());
}

std::int64_t KVDelayCmd::Simulate(KVSimContext& engine, KVDevice&, CKelvarDoc& document) {
    engine.set_delay_running(true);
    const std::int64_t amount =
        m_amount.is_constant() ? m_amount.GetIntValue() : document.get_variables().GetVariableValue(m_amount.GetText());
    // Instruction cycles per millisecond at the document's clock; in 64 bits
    // so that the longest delay at the fastest clock cannot overflow.
    const std::int64_t per_ms = (static_cast<std::int64_t>(document.get_clock()) / 4) / 1000;
    std::int64_t cycles = per_ms * amount;
    const auto wait = static_cast<std::uint32_t>(amount < 0 ? 0 : amount);
    if (m_milliseconds) {
        engine.wait_milliseconds(wait);
    } else {
        cycles *= 1000;
        engine.wait_seconds(wait, !engine.is_break());
    }
    engine.set_delay_running(false);
    return cycles;
}

IconKind delay_kind() {
    return kind_of<KVDelayCmd>({{ID_INSERT_DELAY, "Insert a Delay\nDelay", made_plain<KVDelayCmd>()}});
}

#include "tessarin/document/delay_cmd.h"

#include "tessarin/document/device.h"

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

/*
 * Turns the enable flag, source and prescaler option into a file record, a display text, C text
 * made by the device, and a simulation step that changes the device's state.
 */
#include "tessarin/document/interrupt_cmd.h"

#include "tessarin/document/device.h"
#include "tessarin/document/icon_kind.h"

KVInterruptCmd::KVInterruptCmd() : KVCommand("Interrupt") {}

void KVInterruptCmd::Serialize(Archive& ar) {
    KVCommand::Serialize(ar);
    ar.exchange_flag(m_enable);
    // The unsigned fields pass through signed 32-bit locals for the archive. Copying them back
    // afterwards is what stores the values when loading.
    std::int32_t source = static_cast<std::int32_t>(m_source);
    std::int32_t prescaler = static_cast<std::int32_t>(m_prescaler);
    ar.exchange(source);
    ar.exchange(prescaler);
    m_source = static_cast<std::uint32_t>(source);
    m_prescaler = static_cast<std::uint32_t>(prescaler);
}

KVCommand* KVInterruptCmd::HitTest(std::int32_t, std::int32_t) { return this; }

std::string KVInterruptCmd::GetDisplayText() const {
    std::string text = m_enable ? "Enable " : "Disable ";
    switch (m_source) {
    case INT_SOURCE_TIMER: text += "TMR0 Overflow"; break;
    case INT_SOURCE_INT_PIN: text += "RB0/INT"; break;
    case INT_SOURCE_PORT_B: text += "RB Port Change"; break;
    default: break;
    }
    return text;
}

void KVInterruptCmd::GenerateCode(const KVDevice& device, std::string& out, const std::string&, int level) const {
    std::string text;
    device.MakeInterruptCode(text, m_enable, static_cast<int>(m_source), m_prescaler, level);
    out += text;
}

std::uint32_t KVInterruptCmd::GetInterruptMask() const { return m_source; }

std::int64_t KVInterruptCmd::Simulate(KVSimContext&, KVDevice& device, CKelvarDoc&) {
    std::int64_t cycles = 3;
    // The prescaler reaches the device only when the timer interrupt is being enabled, which takes
    // 10 cycles instead of 3. Disabling it, or choosing another source, leaves the device's
    // prescaler as it was.
    if (m_source == INT_SOURCE_TIMER && m_enable) {
        device.SetPrescaler(m_prescaler);
        cycles = 10;
    }
    device.SetInterruptEnabled(m_source, m_enable);
    return cycles;
}

IconKind interrupt_kind() {
    return kind_of<KVInterruptCmd>(
        {{ID_INSERT_INTERRUPT, "Insert an Interrupt\nInterrupt", made_plain<KVInterruptCmd>()}});
}

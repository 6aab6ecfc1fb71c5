/*
 * Moves bytes between the simulated pins and the document's variables, and has the device write
 * the matching C. The base class keeps the port, the operand and the access mode, a pair of flags
 * plus a mask; its three setters change these together, so that one-bit and masked are not both
 * set. The input and output classes read that state through the getters, both for code generation
 * and for simulation.
 */
#include "tessarin/document/io_cmd.h"

#include "tessarin/document/device.h"
#include "tessarin/document/document.h"
#include "tessarin/document/icon_kind.h"
#include "tessarin/document/sim_context.h"

namespace {

// The port's name in the display texts: "PORT " and a blank before the
// letter.
std::string port_text(char letter) { return std::string("PORT  ") + letter; }

}  // namespace

KVPortCmd::KVPortCmd(std::string label) : KVCommand(std::move(label)) {}

void KVPortCmd::Serialize(Archive& ar) {
    KVCommand::Serialize(ar);
    ar.exchange_flag(m_one_bit);
    ar.exchange(m_port);
    ar.exchange_flag(m_masked);
    std::int32_t mask = static_cast<std::int32_t>(m_mask);
    ar.exchange(mask);
    m_mask = static_cast<std::uint32_t>(mask);
    m_operand.Serialize(ar);
    // Checked only when loading, once the whole record has been exchanged. Port 25 gives the
    // letter Z; a larger or negative number would give port_letter() something other than a
    // letter.
    if (ar.is_loading() && (m_port < 0 || m_port > LAST_PORT)) {
        ar.fail("port number " + std::to_string(m_port) + " is not one of the letters A to Z");
    }
}

void KVPortCmd::set_whole_port() {
    m_one_bit = false;
    m_masked = false;
    m_mask = 0;
}

void KVPortCmd::set_one_bit(int bit) {
    m_one_bit = true;
    m_masked = false;
    // Masking with 31 keeps the shift within the 32-bit width, outside which it is undefined. Bit
    // 3 gives mask 8; bit 33 wraps to bit 1 and gives 2.
    m_mask = 1u << (static_cast<unsigned>(bit) & 31u);
}

void KVPortCmd::set_masked(std::uint32_t mask) {
    m_one_bit = false;
    m_masked = true;
    m_mask = mask;
}

KVCommand* KVPortCmd::HitTest(std::int32_t, std::int32_t) { return this; }

void KVPortCmd::CollectVariableNames(std::vector<std::string>& names) const {
    if (!m_operand.is_constant()) names.push_back(m_operand.GetText());
}

bool KVPortCmd::FitsDevice(const KVDevice& device) const {
    if (m_port < 0 || m_port > device.GetPortCount() - 1) {
        return false;
    }
    if (m_one_bit || m_masked) {
        // Every bit used must exist on the port: mask 12 on a port with mask 7 leaves 4, which
        // differs from 12, so the icon does not fit. A whole-port icon needs only the port itself.
        return (m_mask & static_cast<std::uint32_t>(device.GetPortMask(m_port))) == m_mask;
    }
    return true;
}

KVInputCmd::KVInputCmd() : KVPortCmd("Input") {}

std::string KVInputCmd::GetDisplayText() const {
    if (get_operand().is_constant()) {
        return std::string();
    }
    return get_operand().GetText() + " <- " + port_text(port_letter());
}

void KVInputCmd::GenerateCode(const KVDevice& device, std::string& out, const std::string&, int level) const {
    if (get_operand().is_constant()) {
        return;
    }
    std::string text;
    device.MakeInputCode(text, is_one_bit(), is_masked(), get_mask(), GetPort(), get_operand(), level);
    out += text;
}

KVOutputCmd::KVOutputCmd() : KVPortCmd("Output") {}

std::string KVOutputCmd::GetDisplayText() const { return get_operand().GetText() + " -> " + port_text(port_letter()); }

void KVOutputCmd::GenerateCode(const KVDevice& device, std::string& out, const std::string&, int level) const {
    std::string text;
    device.MakeOutputCode(text, is_one_bit(), is_masked(), get_mask(), GetPort(), get_operand(), level);
    out += text;
}

std::int64_t KVInputCmd::Simulate(KVSimContext& engine, KVDevice& device, CKelvarDoc& document) {
    // The chip reads 0 from the bits its port lacks and from the crystal's
    // pins, whatever was written there; the reset input reads high unless a
    // component drives it.
    const KVPort& pins = engine.get_pins();
    const long clock = document.get_clock();
    std::uint8_t value = static_cast<std::uint8_t>(pins.GetPort(GetPort()) & device.GetPortMask(GetPort()) &
                                                   ~device.GetOscillatorMask(GetPort(), clock));
    const int input_only = device.GetInputOnlyMask(GetPort());
    // An undriven input-only bit is set whatever the pins held. With input-only mask 8 and a value
    // of 1 so far, the result is 9; a driven bit keeps the value computed above.
    for (int bit = 0; bit < 8; ++bit)
        if ((input_only & (1 << bit)) != 0 && !pins.IsDriven(GetPort(), bit))
            value |= static_cast<std::uint8_t>(1 << bit);
    std::int64_t cycles = 7;
    if (is_one_bit() || is_masked()) {
        // The selected bits stay in place and are not shifted down: reading bit 3 while it is high
        // stores 8 in the variable, not 1.
        value = static_cast<std::uint8_t>(value & (get_mask() & 255));
        cycles = is_one_bit() ? 12 : 8;
    }
    if (!get_operand().is_constant()) document.get_variables().SetVariableValue(get_operand().GetText(), value);
    // Called after the variable is set, so that the refresh comes after the new value.
    engine.RefreshVariables();
    return cycles;
}

namespace {

// The operand's byte: a constant's value or the variable's simulated value.
std::uint8_t operand_value(const KVOperand& operand, const CKelvarDoc& document) {
    return operand.is_constant() ? operand.GetByteValue()
                                 : document.get_variables().GetVariableValue(operand.GetText());
}

}  // namespace

std::int64_t KVOutputCmd::Simulate(KVSimContext& engine, KVDevice&, CKelvarDoc& document) {
    const std::uint8_t value = operand_value(get_operand(), document);
    const auto mask = static_cast<std::uint8_t>(get_mask() & 255);
    KVPort& pins = engine.get_pins();
    if (is_one_bit()) {
        // In one-bit mode any nonzero operand sets the bit: for bit 3, an operand of 2 writes 8
        // under mask 8, and 0 writes 0.
        pins.SetPortMasked(GetPort(), value != 0 ? mask : 0, mask);
        return 16;
    }
    if (is_masked()) {
        // Here the operand's own bits go out unshifted: value 5 with mask 4 concerns bit 2 only,
        // and the mask tells the port which bits are meant.
        pins.SetPortMasked(GetPort(), value, mask);
        return 9;
    }
    pins.SetPort(GetPort(), value);
    return 7;
}

IconKind input_kind() {
    return kind_of<KVInputCmd>({{ID_INSERT_INPUT, "Insert an Input\nInput", made_plain<KVInputCmd>()}});
}

IconKind output_kind() {
    return kind_of<KVOutputCmd>({{ID_INSERT_OUTPUT, "Insert an Output\nOutput", made_plain<KVOutputCmd>()}});
}

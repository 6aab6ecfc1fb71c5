// The input icon reads a port of the chip into a variable; the output icon
// writes a variable or a constant to a port. Each works on the whole port,
// on one bit, or on the bits of a mask, and becomes the device's input or
// output template in the C file.
#pragma once

#include "tessarin/document/command.h"
#include "tessarin/document/operands.h"

// What the two icons share: their fields, record and checks.
class KVPortCmd : public KVCommand {
public:
    // Ports are named by letters from A.
    static constexpr int LAST_PORT = 25;

    // Label, one-bit flag, port, masked flag, mask, the operand in place. A
    // port outside A to Z is refused as damage.
    void Serialize(Archive& ar) override;

    std::int32_t GetPort() const { return m_port; }
    void SetPort(std::int32_t port) { m_port = port; }
    bool is_one_bit() const { return m_one_bit; }
    bool is_masked() const { return m_masked; }
    // One bit: 1 shifted left by the bit number; masked: the bits; whole
    // port: 0.
    std::uint32_t get_mask() const { return m_mask; }
    void set_whole_port();
    void set_one_bit(int bit);
    void set_masked(std::uint32_t mask);
    const KVOperand& get_operand() const { return m_operand; }
    void SetOperand(const KVOperand& operand) { m_operand = operand; }
    // 'A' + port.
    char port_letter() const { return static_cast<char>('A' + m_port); }

    KVCommand* HitTest(std::int32_t x, std::int32_t y) override;
    void CollectVariableNames(std::vector<std::string>& names) const override;
    // The port exists on the device and has every bit the icon uses.
    bool FitsDevice(const KVDevice& device) const override;

protected:
    explicit KVPortCmd(std::string label);

private:
    std::int32_t m_port = 0;
    bool m_one_bit = false;
    bool m_masked = false;
    std::uint32_t m_mask = 0;
    KVOperand m_operand;
};

class KVInputCmd : public KVPortCmd {
public:
    KVInputCmd();
    const char* get_class_name() const override { return "KVInputCmd"; }
    // "<variable> <- PORT  <letter>"; "" while the operand is a constant.
    std::string GetDisplayText() const override;
    // Nothing while the operand is a constant.
    void GenerateCode(const KVDevice& device, std::string& out, const std::string& macro, int level) const override;
    std::int64_t Simulate(KVSimContext& engine, KVDevice& device, CKelvarDoc& document) override;
};

class KVOutputCmd : public KVPortCmd {
public:
    KVOutputCmd();
    const char* get_class_name() const override { return "KVOutputCmd"; }
    // "<operand> -> PORT  <letter>".
    std::string GetDisplayText() const override;
    void GenerateCode(const KVDevice& device, std::string& out, const std::string& macro, int level) const override;
    std::int64_t Simulate(KVSimContext& engine, KVDevice& device, CKelvarDoc& document) override;
};

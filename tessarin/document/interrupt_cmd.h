// The interrupt icon: enables or disables one of the chip's interrupt
// sources (timer overflow, RB0/INT pin, port B change) and, for the timer,
// chooses the prescaler. Its source counts in the flowchart's interrupt mask
// whether it enables or disables it.
#pragma once

#include "tessarin/document/command.h"

class KVInterruptCmd : public KVCommand {
public:
    KVInterruptCmd();

    const char* get_class_name() const override { return "KVInterruptCmd"; }
    // Label, enable flag, source, prescaler option.
    void Serialize(Archive& ar) override;

    bool enables() const { return m_enable; }
    void set_enable(bool enable) { m_enable = enable; }
    // 1 timer overflow, 2 RB0/INT pin, 4 port B change.
    std::uint32_t get_source() const { return m_source; }
    void set_source(std::uint32_t source) { m_source = source; }
    // Option k is the ratio 1 : 2^(k + 1). An option beyond the device's
    // prescaler still goes into the C text as it is.
    std::uint32_t get_prescaler_option() const { return m_prescaler; }
    void set_prescaler_option(std::uint32_t option) { m_prescaler = option; }

    KVCommand* HitTest(std::int32_t x, std::int32_t y) override;
    // "Enable" or "Disable", a blank and the source's name.
    std::string GetDisplayText() const override;
    void GenerateCode(const KVDevice& device, std::string& out, const std::string& macro, int level) const override;
    std::uint32_t GetInterruptMask() const override;
    std::int64_t Simulate(KVSimContext& engine, KVDevice& device, CKelvarDoc& document) override;

private:
    std::uint32_t m_prescaler = 0;
    std::uint32_t m_source = 1;
    bool m_enable = true;
};

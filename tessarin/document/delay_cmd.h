// The delay icon: waits a number of milliseconds or seconds, given by a
// constant or a variable. In C it becomes the device's delay template,
// repeated when a constant exceeds what one call can take.
#pragma once

#include "tessarin/document/command.h"
#include "tessarin/document/operands.h"

class KVDelayCmd : public KVCommand {
public:
    // The largest constant amount a delay takes (the properties dialog's
    // limit); a record with a larger one is refused.
    static constexpr int LARGEST_AMOUNT = 1000;

    KVDelayCmd();

    const char* get_class_name() const override { return "KVDelayCmd"; }
    // Label, milliseconds flag, the amount in place.
    void Serialize(Archive& ar) override;

    bool in_milliseconds() const { return m_milliseconds; }
    void set_milliseconds(bool milliseconds) { m_milliseconds = milliseconds; }
    const KVOperand& get_amount() const { return m_amount; }
    void set_amount(const KVOperand& amount) { m_amount = amount; }

    KVCommand* HitTest(std::int32_t x, std::int32_t y) override;
    // The amount and " ms" or " s".
    std::string GetDisplayText() const override;
    void GenerateCode(const KVDevice& device, std::string& out, const std::string& macro, int level) const override;
    void CollectVariableNames(std::vector<std::string>& names) const override;
    // Waits (milliseconds in real time, seconds with the countdown) and
    // charges the delay's instruction cycles at the document's clock.
    std::int64_t Simulate(KVSimContext& engine, KVDevice& device, CKelvarDoc& document) override;

private:
    bool m_milliseconds = true;
    KVOperand m_amount;
};

// The decision icon: a condition with two branches. The lower branch hangs
// below the diamond, the right one starts to its right; the right branch runs
// when the condition is true unless the swap flag says the lower one does.
// In C it is an if statement with an else part when the other branch holds
// icons.
#pragma once

#include "tessarin/document/branching_cmd.h"

class KVDecisionCmd : public KVBranchingCmd {
public:
    static constexpr int LOWER = 0;
    static constexpr int RIGHT = 1;

    KVDecisionCmd();

    const char* get_class_name() const override { return "KVDecisionCmd"; }
    // Label, condition, swap, the lower branch, the right branch.
    void Serialize(Archive& ar) override;

    bool is_swapped() const { return m_swap; }
    void set_swapped(bool swap) { m_swap = swap; }
    KVFlowline& lower_branch() { return Branch(LOWER); }
    KVFlowline& right_branch() { return Branch(RIGHT); }
    // The branch that runs when the condition is true, and the other one.
    int true_branch() const { return m_swap ? LOWER : RIGHT; }

    KVRect GetCellRect() const override;
    KVPoint GetInPoint() const override;
    KVPoint GetLabelOffset() const override;
    KVPoint branch_origin(int index) const override;

    // The condition and "?", cut to 22 characters and "..?" from 23 on.
    std::string GetDisplayText() const override;
    // Evaluates the condition and enters the chosen branch when it has icons.
    std::int64_t Simulate(KVSimContext& engine, KVDevice& device, CKelvarDoc& document) override;
    void GenerateCode(const KVDevice& device, std::string& out, const std::string& macro, int level) const override;

protected:
    int column_at(std::int32_t x) const override;
    bool own_hit(std::int32_t x, std::int32_t y) const override;
    std::string delete_question() const override;

private:
    bool m_swap = false;
};

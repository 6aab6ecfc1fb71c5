// The loop icon: a condition and one body. The condition is tested before
// each pass (a while loop) or after each pass, so that the body runs once
// before the first test. It is drawn as a start shape above the body and an
// end shape below it.
#pragma once

#include "tessarin/document/branching_cmd.h"

class KVLoopCmd : public KVBranchingCmd {
public:
    KVLoopCmd();

    const char* get_class_name() const override { return "KVLoopCmd"; }
    // Label, condition, test at start, the body.
    void Serialize(Archive& ar) override;

    bool tests_at_start() const { return m_test_at_start; }
    void set_test_at_start(bool at_start) { m_test_at_start = at_start; }
    KVFlowline& Body() { return Branch(0); }

    KVRect GetCellRect() const override;
    KVPoint GetLabelOffset() const override;
    KVPoint branch_origin(int index) const override;

    // "While " and the condition, cut to 22 characters and "..." when longer.
    std::string GetDisplayText() const override;
    // One run of the loop icon: a test, a repeat or entering the body.
    std::int64_t Simulate(KVSimContext& engine, KVDevice& device, CKelvarDoc& document) override;
    // The body has ended: the loop icon runs again.
    bool OnBranchEnd(KVSimContext& engine, KVDevice& device, CKelvarDoc& document) override;
    void ResetSimulation() override;
    bool is_ready_to_test() const { return m_ready_to_test; }
    void GenerateCode(const KVDevice& device, std::string& out, const std::string& macro, int level) const override;

protected:
    int column_at(std::int32_t x) const override;
    bool own_hit(std::int32_t x, std::int32_t y) const override;
    bool own_shapes_meet(const KVRect& rect) const override;
    std::string delete_question() const override;

private:
    // From the start shape down to the end shape.
    std::int32_t end_shape_offset() const { return -(Branch(0).GetExtent().height() + 100); }

    bool m_test_at_start = true;
    // True when the next run is the loop's first or a test; false after the
    // body has run. Not stored.
    bool m_ready_to_test = true;
};

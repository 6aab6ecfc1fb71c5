// The common part of the two icons that hold flowlines of their own, the
// decision (two branches) and the loop (one body): a condition, the nested
// flowlines, and every recursive operation passed on to them, so that
// selection, hit testing, insertion, deletion, the checks and the C text
// reach icons nested to any depth.
#pragma once

#include "tessarin/document/command.h"
#include "tessarin/document/flowline.h"

#include <memory>
#include <string>
#include <vector>

class KVBranchingCmd : public KVCommand {
public:
    ~KVBranchingCmd() override;

    const std::string& get_condition() const { return m_condition; }
    void set_condition(std::string condition) { m_condition = std::move(condition); }

    int BranchCount() const { return static_cast<int>(m_branches.size()); }
    KVFlowline& Branch(int index) { return *m_branches[static_cast<std::size_t>(index)]; }
    const KVFlowline& Branch(int index) const { return *m_branches[static_cast<std::size_t>(index)]; }
    // A branch holds icons beyond its two terminals.
    bool branch_has_icons(int index) const { return Branch(index).icons().size() > 2; }
    // Gives every branch its nested begin and end terminals, named after the
    // macro the icon lies in (a new icon; one read from an archive gets its
    // branches from the record).
    void init_branches(std::string_view macro);

    // Where the branch's in points lie, relative to the icon's origin.
    virtual KVPoint branch_origin(int index) const = 0;

    void place_at(std::int32_t x, std::int32_t y) override;
    KVPoint GetInsertMarkPoint() const override;
    KVCommand* HitTest(std::int32_t x, std::int32_t y) override;
    void CollectInRect(IconList& list, const KVRect& rect) override;
    bool RemoveNested(KVCommand* icon) override;
    std::unique_ptr<KVCommand> detach_nested(KVCommand* icon) override;
    void CollectSelected(IconList& list) override;
    bool ContainsIcon(const KVCommand* icon) const override;
    bool FindLabelRect(const KVCommand* icon, KVRect& rect) const override;
    KVFlowline* FindOwnerFlowline(const KVCommand* icon) override;
    KVCommand* FindNestedInsertPoint(std::int32_t x, std::int32_t y) override;
    bool InsertNested(std::unique_ptr<KVCommand>& icon, std::int32_t x, std::int32_t y) override;
    void ClearBreakpoints() override;
    bool CanDelete(bool ask, const KVFlowline& edited) override;

    std::uint32_t GetInterruptMask() const override;
    bool CallsMacro(std::string_view macro, const std::string* instance) const override;
    // The icons of the branches, and the icon's own condition: a variable
    // that only the condition names is still in use.
    bool UsesVariable(std::string_view name) const override;
    void CollectVariableNames(std::vector<std::string>& names) const override;
    // The condition, then the branches' icons.
    bool find_compile_problem(KVCompileProblem& problem) const override;
    void CountDefinitions(ConnectionCounts& counts) const override;
    bool JumpsTo(int letter) const override;
    bool FindConnectionDefinition(int letter, KVCommand*& icon) override;
    bool FitsDevice(const KVDevice& device) const override;
    void ResetSimulation() override;
    void FinishSimulation() override;

protected:
    KVBranchingCmd(std::string label, std::string condition, int branch_count);

    // The record after the label: the condition, the icon's flag, then every
    // branch in place (each then records the icon as its owner).
    void serialize_branching(Archive& ar, bool& flag);
    // The branch whose column holds x (between the icon's cell edges), or -1.
    virtual int column_at(std::int32_t x) const = 0;
    // Whether a point relative to the icon's origin lies on the icon's own
    // shapes.
    virtual bool own_hit(std::int32_t x, std::int32_t y) const = 0;
    // Whether the icon's own shapes (absolute) meet the rectangle.
    virtual bool own_shapes_meet(const KVRect& rect) const;
    // The question asked before the icon and its branch icons are deleted.
    virtual std::string delete_question() const = 0;
    // The condition as C.
    std::string condition_code() const;

private:
    // The column of the point and its distance below the icon's top, when a
    // point lies in a branch's column without being in one of its cells.
    int column_below(std::int32_t x, std::int32_t y, std::int32_t& depth) const;

    std::string m_condition;
    std::vector<std::unique_ptr<KVFlowline>> m_branches;
};

// An insert command's decision or loop, its branches in the macro of the
// flowline it goes into.
template <class Icon>
IconFactory made_with_branches() {
    return [](KVFlowline& flowline) {
        auto icon = std::make_unique<Icon>();
        icon->init_branches(flowline.GetName());
        return icon;
    };
}


// Calls visit with every icon of the flowline in list order, the icons of a
// decision's or loop's branches right after it.
template <class Visit>
void for_each_icon(const KVFlowline& flowline, const Visit& visit) {
    for (const auto& icon : flowline.icons()) {
        visit(*icon);
        if (const auto* owner = dynamic_cast<const KVBranchingCmd*>(icon.get()))
            for (int i = 0; i < owner->BranchCount(); ++i) for_each_icon(owner->Branch(i), visit);
    }
}

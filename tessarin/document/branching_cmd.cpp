/*
 * Implements an icon that owns nested flowlines by turning each KVCommand operation into the same
 * operation on its branches. Points arrive relative to the icon's origin and are shifted by
 * branch_origin before a branch sees them, while rectangles for selection are passed on unshifted.
 * Searches and removals stop at the first branch that answers; masks, collections and counts go
 * through every branch. Insertion first offers the point to the branches' own cells and falls back
 * to the column the point lies in.
 */
#include "tessarin/document/branching_cmd.h"

#include "tessarin/document/calculation.h"
#include "tessarin/document/expr_parser.h"
#include "tessarin/document/requests.h"

// The number of branches is fixed here, and serialize_branching reads into these flowlines without
// creating more. They have the icon as owner from the start but get their terminals only from
// init_branches or a record.
KVBranchingCmd::KVBranchingCmd(std::string label, std::string condition, int branch_count)
    : KVCommand(std::move(label)), m_condition(std::move(condition)) {
    for (int i = 0; i < branch_count; ++i) {
        m_branches.push_back(std::make_unique<KVFlowline>());
        m_branches.back()->set_owner(this);
    }
}

KVBranchingCmd::~KVBranchingCmd() = default;

void KVBranchingCmd::init_branches(std::string_view macro) {
    for (auto& branch : m_branches) {
        branch->InitBranch(macro);
    }
}

void KVBranchingCmd::serialize_branching(Archive& ar, bool& flag) {
    // The order of these exchanges is the layout of the record, so reordering them would make
    // saved flowcharts unreadable. The flag belongs to the caller, which passes it in because it
    // sits between the condition and the branches.
    KVCommand::Serialize(ar);
    ar.exchange(m_condition);
    ar.exchange_flag(flag);
    for (auto& branch : m_branches) {
        branch->Serialize(ar);
        branch->set_owner(this);
    }
}

std::string KVBranchingCmd::condition_code() const {
    KVExprParser parser;
    return parser.generate_condition_c(m_condition);
}

void KVBranchingCmd::place_at(std::int32_t x, std::int32_t y) {
    KVCommand::place_at(x, y);
    // Nested flowlines keep absolute positions, so they have to move with the icon. With the icon
    // at (100, -50) and a branch origin of (30, -75), the branch goes to (130, -125).
    for (int i = 0; i < BranchCount(); ++i) {
        const KVPoint origin = branch_origin(i);
        Branch(i).place(x + origin.x, y + origin.y);
    }
}

// y falls towards the bottom, so the mark lies 25 units above the lower edge of the cell: a cell
// 200 high gives y = -175.
KVPoint KVBranchingCmd::GetInsertMarkPoint() const { return {0, 25 - GetCellRect().height()}; }

KVCommand* KVBranchingCmd::HitTest(std::int32_t x, std::int32_t y) {
    // Branches are asked before the icon's own shapes, so a click on a nested icon finds that icon
    // and not the one around it.
    for (int i = 0; i < BranchCount(); ++i) {
        const KVPoint origin = branch_origin(i);
        if (KVCommand* icon = Branch(i).IconAt(x - origin.x, y - origin.y)) {
            return icon;
        }
    }
    return own_hit(x, y) ? this : nullptr;
}

bool KVBranchingCmd::own_shapes_meet(const KVRect& rect) const { return rects_intersect(GetIconRect(), rect); }

void KVBranchingCmd::CollectInRect(IconList& list, const KVRect& rect) {
    for (auto& branch : m_branches) {
        branch->CollectInRect(list, rect);
    }
    if (IsSelectable() && own_shapes_meet(rect)) {
        // Goes in front of everything already in the list, so the icon comes before the nested
        // icons collected just above.
        list.insert(list.begin(), this);
    }
}

bool KVBranchingCmd::RemoveNested(KVCommand* icon) {
    for (auto& branch : m_branches) {
        if (branch->RemoveIcon(icon)) {
            return true;
        }
    }
    return false;
}

std::unique_ptr<KVCommand> KVBranchingCmd::detach_nested(KVCommand* icon) {
    for (auto& branch : m_branches) {
        // Ownership passes to the caller with the first non-null result; null at the end means
        // that no branch held the icon.
        if (std::unique_ptr<KVCommand> taken = branch->detach_icon(icon)) {
            return taken;
        }
    }
    return nullptr;
}

void KVBranchingCmd::CollectSelected(IconList& list) {
    for (auto& branch : m_branches) {
        branch->CollectSelected(list);
    }
}

bool KVBranchingCmd::ContainsIcon(const KVCommand* icon) const {
    for (const auto& branch : m_branches) {
        if (branch->ContainsIcon(icon)) {
            return true;
        }
    }
    return false;
}

bool KVBranchingCmd::FindLabelRect(const KVCommand* icon, KVRect& rect) const {
    // The branch answers relative to its origin; the owner's flowline wants
    // it relative to the owner's in point.
    const KVPoint in = GetInPoint();
    for (int i = 0; i < BranchCount(); ++i) {
        if (Branch(i).FindLabelRect(icon, rect)) {
            const KVPoint origin = branch_origin(i);
            // For a branch origin of (40, -75) and an in point of (10, 0), the shift is (30, -75),
            // so a label whose left edge is 5 in the branch gets 35. Each level of nesting adds
            // its own shift this way.
            const std::int32_t dx = origin.x - in.x;
            const std::int32_t dy = origin.y - in.y;
            rect = {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
            return true;
        }
    }
    return false;
}

KVFlowline* KVBranchingCmd::FindOwnerFlowline(const KVCommand* icon) {
    for (auto& branch : m_branches) {
        if (KVFlowline* owner = branch->FindOwnerFlowline(icon)) {
            return owner;
        }
    }
    return nullptr;
}

int KVBranchingCmd::column_below(std::int32_t x, std::int32_t y, std::int32_t& depth) const {
    // The depth is written even when -1 is returned. A cell 400 high accepts depths from 0 to 349;
    // a point above the icon's top or in the lowest 50 units belongs to no column.
    depth = -y;
    if (depth < 0 || depth >= GetCellRect().height() - 50) {
        return -1;
    }
    return column_at(x);
}

// An insertion in the upper part of a column goes to the branch's start,
// one further down to its end.
static constexpr std::int32_t UPPER_COLUMN_DEPTH = 250;

KVCommand* KVBranchingCmd::FindNestedInsertPoint(std::int32_t x, std::int32_t y) {
    // This search has to follow the same steps as InsertNested, so that the place found here is
    // the one where the icon then goes.
    for (int i = 0; i < BranchCount(); ++i) {
        const KVPoint origin = branch_origin(i);
        if (KVCommand* icon = Branch(i).FindInsertPoint(x - origin.x, y - origin.y)) {
            return icon;
        }
    }
    std::int32_t depth = 0;
    const int column = column_below(x, y, depth);
    if (column < 0) {
        return nullptr;
    }
    // A depth of exactly 250 still counts as the upper part. FirstIcon pairs with InsertAtStart
    // and LastIconBeforeEnd with InsertAtEnd.
    return depth <= UPPER_COLUMN_DEPTH ? Branch(column).FirstIcon() : Branch(column).LastIconBeforeEnd();
}

bool KVBranchingCmd::InsertNested(std::unique_ptr<KVCommand>& icon, std::int32_t x, std::int32_t y) {
    // The icon is passed by reference and offered to one branch after another, which relies on a
    // branch that returns false leaving it with the caller. When no column matches either, the
    // caller still owns it.
    for (int i = 0; i < BranchCount(); ++i) {
        const KVPoint origin = branch_origin(i);
        if (Branch(i).InsertIconAt(icon, x - origin.x, y - origin.y)) {
            return true;
        }
    }
    std::int32_t depth = 0;
    const int column = column_below(x, y, depth);
    if (column < 0) {
        return false;
    }
    if (depth <= UPPER_COLUMN_DEPTH) {
        Branch(column).InsertAtStart(std::move(icon));
    } else {
        Branch(column).InsertAtEnd(std::move(icon));
    }
    return true;
}

void KVBranchingCmd::ClearBreakpoints() {
    KVCommand::ClearBreakpoints();
    for (auto& branch : m_branches) {
        branch->ClearBreakpoints();
    }
}

bool KVBranchingCmd::CanDelete(bool ask, const KVFlowline& edited) {
    bool has_icons = false;
    for (int i = 0; i < BranchCount(); ++i) {
        // Once one branch is found to have icons, the short circuit skips the remaining ones.
        has_icons = has_icons || branch_has_icons(i);
    }
    // The question is asked once for the whole icon, and only if a branch holds more than its
    // terminals.
    if (ask && has_icons && !Requests().YesNo(delete_question(), RequestIcon::Exclamation)) {
        return false;
    }
    for (auto& branch : m_branches) {
        // Passing false keeps the nested icons from asking again. A branch can still refuse here
        // after the user has agreed, and then the whole deletion is refused.
        if (!branch->CanDeleteAll(false, &edited)) {
            return false;
        }
    }
    return true;
}

std::uint32_t KVBranchingCmd::GetInterruptMask() const {
    std::uint32_t mask = 0;
    for (const auto& branch : m_branches) {
        mask |= branch->GetInterruptMask();
    }
    return mask;
}

namespace {

// Whether any icon of the branches answers the question.
template <class Branches, class Question>
bool any_nested_icon(const Branches& branches, Question question) {
    // Only the direct icons of each branch are visited. Deeper ones are reached because a nested
    // decision or loop answers the question by calling this helper on its own branches. The walk
    // ends at the first yes.
    for (const auto& branch : branches) {
        for (const auto& icon : branch->icons()) {
            if (question(*icon)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

bool KVBranchingCmd::CallsMacro(std::string_view macro, const std::string* instance) const {
    return any_nested_icon(m_branches, [&](const KVCommand& icon) { return icon.CallsMacro(macro, instance); });
}

bool KVBranchingCmd::UsesVariable(std::string_view name) const {
    KVExprParser parser;
    if (parser.UsesName(m_condition, name)) {
        return true;
    }
    return any_nested_icon(m_branches, [&](const KVCommand& icon) { return icon.UsesVariable(name); });
}

void KVBranchingCmd::CollectVariableNames(std::vector<std::string>& names) const {
    KVExprParser parser;
    // Only the icon's own condition is read, unlike in UsesVariable. for_each_icon visits the
    // nested icons separately, so adding their names here would blame this icon for a variable
    // that an inner one uses.
    parser.CollectNames(m_condition, names);
}

bool KVBranchingCmd::find_compile_problem(KVCompileProblem& problem) const {
    KVExprParser parser;
    std::string reason = parser.compile_problem(m_condition);
    // An empty reason means that the condition can be compiled. Because the walk stops at the
    // first hit, problem describes the first one in order, with the condition ahead of the
    // branches.
    if (!reason.empty()) {
        problem = {this, m_condition, std::move(reason)};
        return true;
    }
    return any_nested_icon(m_branches, [&](const KVCommand& icon) { return icon.find_compile_problem(problem); });
}

void KVBranchingCmd::CountDefinitions(ConnectionCounts& counts) const {
    for (const auto& branch : m_branches) {
        branch->CountDefinitions(counts);
    }
}

bool KVBranchingCmd::JumpsTo(int letter) const {
    return any_nested_icon(m_branches, [&](const KVCommand& icon) { return icon.JumpsTo(letter); });
}

bool KVBranchingCmd::FindConnectionDefinition(int letter, KVCommand*& icon) {
    for (auto& branch : m_branches) {
        if (branch->FindConnectionDefinition(letter, icon)) {
            return true;
        }
    }
    return false;
}

bool KVBranchingCmd::FitsDevice(const KVDevice& device) const {
    // The double negation asks whether no nested icon fails to fit, so branches without icons fit
    // every device.
    return !any_nested_icon(m_branches, [&](const KVCommand& icon) { return !icon.FitsDevice(device); });
}

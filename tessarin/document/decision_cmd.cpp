/*
 * Lays out, writes and simulates a two-way branch. The width of the lower branch drives the
 * geometry: the right branch's origin, the cell's size and the column under a point all follow
 * from it. GenerateCode and Simulate both take the branch for a true condition from true_branch(),
 * so the C text and the simulation agree on the swap flag.
 */
#include "tessarin/document/decision_cmd.h"

#include "tessarin/document/calculation.h"
#include "tessarin/document/document.h"
#include "tessarin/document/icon_kind.h"
#include "tessarin/document/sim_context.h"
#include "platform/message_format.h"

#include <algorithm>

namespace {

// The diamond is 200 wide; the right branch's column starts 200 units right
// of the lower branch's.
constexpr std::int32_t DIAMOND_WIDTH = 200;
constexpr std::int32_t OWN_HIT_WIDTH = 500;
constexpr std::size_t SHOWN_CONDITION = 22;

}  // namespace

KVDecisionCmd::KVDecisionCmd() : KVBranchingCmd("Decision", "0", 2) {}

void KVDecisionCmd::Serialize(Archive& ar) { serialize_branching(ar, m_swap); }

KVRect KVDecisionCmd::GetCellRect() const {
    const KVRect lower = Branch(LOWER).GetExtent();
    const KVRect right = Branch(RIGHT).GetExtent();
    // Branches 300 and 200 wide give a cell 700 wide; the height is that of the taller branch plus
    // 150.
    return {0, 0, lower.width() + right.width() + DIAMOND_WIDTH, std::max(lower.height(), right.height()) + 150};
}

KVPoint KVDecisionCmd::GetInPoint() const { return {100, 0}; }

KVPoint KVDecisionCmd::GetLabelOffset() const { return {250, 0}; }

KVPoint KVDecisionCmd::branch_origin(int index) const {
    if (index == LOWER) {
        return {100, -100};
    }
    return {Branch(LOWER).GetExtent().width() + DIAMOND_WIDTH, -100};
}

// Splits the cell at the lower branch's width, not at the right branch's origin. With branches 300
// and 200 wide, x from 0 to 299 is the lower column, 300 to 699 the right one, and 700 gives -1.
int KVDecisionCmd::column_at(std::int32_t x) const {
    const std::int32_t lower_width = Branch(LOWER).GetExtent().width();
    if (x >= 0 && x < lower_width) {
        return LOWER;
    }
    if (x >= lower_width && x < GetCellRect().width()) {
        return RIGHT;
    }
    return -1;
}

bool KVDecisionCmd::own_hit(std::int32_t x, std::int32_t y) const {
    // Bounds as the flowline's cells have them: the bottom edge belongs to
    // the area, the top edge to the icon above.
    return x >= 0 && x < OWN_HIT_WIDTH && y < 0 && y >= -CELL_HEIGHT;
}

std::string KVDecisionCmd::delete_question() const {
    return platform::format_message(
        "Deleting decision icon %1!s! will also remove all icons in each of the decision branches. Are you sure "
        "you wish to proceed?",
        {GetLabel()});
}

std::string KVDecisionCmd::GetDisplayText() const {
    const std::string& condition = get_condition();
    if (condition.size() > SHOWN_CONDITION) {
        return condition.substr(0, SHOWN_CONDITION) + "..?";
    }
    return condition + "?";
}

void KVDecisionCmd::GenerateCode(const KVDevice& device, std::string& out, const std::string&, int level) const {
    const std::string tabs = Indent(level);
    out += tabs + "if(" + condition_code() + ")\n" + tabs + "{\n";
    // The true branch must come first, as it is the body of the if. That body is written even when
    // it is empty, because only the else part can be left out.
    const int when_true = true_branch();
    const int when_false = when_true == LOWER ? RIGHT : LOWER;
    Branch(when_true).GenerateCode(device, out, level + 1);
    if (branch_has_icons(when_false)) {
        out += tabs + "}\n" + tabs + "else\n" + tabs + "{\n";
        Branch(when_false).GenerateCode(device, out, level + 1);
    }
    out += tabs + "}\n";
}

std::int64_t KVDecisionCmd::Simulate(KVSimContext& engine, KVDevice&, CKelvarDoc& document) {
    std::uint8_t value = 0;
    const std::int64_t cycles = Calculation::EvaluateExpression(get_condition(), value, document.get_variables());
    // 1 - true_branch() gives the other branch only because LOWER is 0 and RIGHT is 1. An empty
    // branch is not entered, and the cycles returned are those of the condition alone.
    const int chosen = value != 0 ? true_branch() : 1 - true_branch();
    if (branch_has_icons(chosen)) enter_branch(engine, Branch(chosen));
    return cycles;
}

IconKind decision_kind() {
    return kind_of<KVDecisionCmd>(
        {{ID_INSERT_DECISION, "Insert a Decision\nDecision", made_with_branches<KVDecisionCmd>()}});
}

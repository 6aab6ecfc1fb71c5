/*
 * Lays out, writes as C and simulates a loop around branch 0, the body. Vertical offsets grow more
 * negative downwards and follow the body's height, so the end shape, its label and its hit area
 * move as the body grows. In simulation a loop takes several runs of Simulate, with
 * m_ready_to_test carrying the state between them: entering the body leaves it true, and
 * OnBranchEnd clears it. ResetSimulation must set it again before a new simulation.
 */
#include "tessarin/document/loop_cmd.h"

#include "tessarin/document/calculation.h"
#include "tessarin/document/document.h"
#include "tessarin/document/icon_kind.h"
#include "tessarin/document/sim_context.h"
#include "platform/message_format.h"

namespace {

constexpr std::size_t SHOWN_TEXT = 22;

}  // namespace

KVLoopCmd::KVLoopCmd() : KVBranchingCmd("Loop", "1", 1) {}

void KVLoopCmd::Serialize(Archive& ar) { serialize_branching(ar, m_test_at_start); }

KVRect KVLoopCmd::GetCellRect() const {
    const KVRect body = Branch(0).GetExtent();
    return {0, 0, body.width() + 250, body.height() + 250};
}

KVPoint KVLoopCmd::GetLabelOffset() const {
    // The label stands at the shape where the condition is tested.
    if (m_test_at_start) {
        return {300, -50};
    }
    // This is 50 below the top of the end shape, as the other label is 50 below the start shape. A
    // body 200 high puts the end shape at -300 and the label at -350.
    return {300, -(Branch(0).GetExtent().height() + 150)};
}

KVPoint KVLoopCmd::branch_origin(int) const { return {125, -100}; }

int KVLoopCmd::column_at(std::int32_t x) const { return x >= 0 && x < GetCellRect().width() ? 0 : -1; }

bool KVLoopCmd::own_hit(std::int32_t x, std::int32_t y) const {
    if (x < 0 || x >= CELL_WIDTH) {
        return false;
    }
    const std::int32_t end = end_shape_offset();
    // Two separate bands count as hits, one for each shape; the space between them belongs to the
    // body.
    return (y < 0 && y >= -BODY_HEIGHT) || (y < end && y >= end - BODY_HEIGHT);
}

bool KVLoopCmd::own_shapes_meet(const KVRect& rect) const {
    KVRect end = GetIconRect();
    end.top += end_shape_offset();
    end.bottom += end_shape_offset();
    return KVBranchingCmd::own_shapes_meet(rect) || rects_intersect(end, rect);
}

std::string KVLoopCmd::delete_question() const {
    return platform::format_message(
        "Deleting loop icon %1!s! will also remove all icons within the loop. Are you sure you wish to proceed?",
        {GetLabel()});
}

std::string KVLoopCmd::GetDisplayText() const {
    const std::string whole = "While " + get_condition();
    // The limit includes "While " with its blank, so 16 characters of the condition remain before
    // the dots.
    if (whole.size() > SHOWN_TEXT) {
        return whole.substr(0, SHOWN_TEXT) + "...";
    }
    return whole;
}

void KVLoopCmd::GenerateCode(const KVDevice& device, std::string& out, const std::string&, int level) const {
    const std::string tabs = Indent(level);
    const std::string condition = condition_code();
    out += tabs + (m_test_at_start ? "while(" + condition + ")\n" : std::string("while(1)\n")) + tabs + "{\n";
    Branch(0).GenerateCode(device, out, level + 1);
    if (!m_test_at_start) {
        // The test is negated and comes after the body's code, so the body runs once before the
        // condition can end the endless while.
        out += tabs + "\tif (!(" + condition + ")) break;\n";
    }
    out += tabs + "}\n";
}

std::int64_t KVLoopCmd::Simulate(KVSimContext& engine, KVDevice&, CKelvarDoc& document) {
    const bool has_body = branch_has_icons(0);
    auto repeat = [&] {
        int position = -1;
        // The holder is looked up because the engine needs the flowline and index of this icon to
        // run it again; without a holder the position stays unchanged.
        if (KVFlowline* holder = engine.holder_of(this, position)) engine.SetPosition(holder, this, position);
    };
    auto evaluate = [&](std::uint8_t& value) {
        return std::int64_t{Calculation::EvaluateExpression(get_condition(), value, document.get_variables())};
    };
    std::uint8_t value = 0;
    if (m_test_at_start) {
        // The body has just ended: this run only jumps back, for 2 cycles, and the next one tests.
        if (!m_ready_to_test) {
            m_ready_to_test = true;
            repeat();
            return 2;
        }
        const std::int64_t cycles = evaluate(value);
        if (value == 0) return cycles;
        // enter_branch takes the branch's first icon, so an empty body must not be entered. It is
        // treated as a pass that has already ended.
        if (has_body) {
            enter_branch(engine, Body());
        } else {
            m_ready_to_test = false;
            repeat();
        }
        return cycles;
    }
    // With the test at the end, true means a pass is due: the body is entered untested, at no
    // cost.
    if (m_ready_to_test) {
        if (has_body) {
            enter_branch(engine, Body());
        } else {
            m_ready_to_test = false;
            repeat();
        }
        return 0;
    }
    const std::int64_t cycles = evaluate(value);
    // Set before the result is looked at, so that a loop left here starts with its body when it is
    // next reached.
    m_ready_to_test = true;
    if (value == 0) return cycles;
    repeat();
    return cycles + 2;
}

bool KVLoopCmd::OnBranchEnd(KVSimContext&, KVDevice&, CKelvarDoc&) {
    m_ready_to_test = false;
    return false;
}

void KVLoopCmd::ResetSimulation() {
    m_ready_to_test = true;
    KVBranchingCmd::ResetSimulation();
}

IconKind loop_kind() {
    return kind_of<KVLoopCmd>({{ID_INSERT_LOOP, "Insert a Loop\nLoop", made_with_branches<KVLoopCmd>()}});
}

#include "tessarin/document/loop_cmd.h"

#include "platform/message_format.h"

namespace {

constexpr std::size_t SHOWN_TEXT = 22;

}  // namespace

KVLoopCmd::KVLoopCmd() : KVBranchingCmd("Loop", "1", 1) {}

void KVLoopCmd::Serialize(Archive& ar) {
    SerializeBranching(ar, m_test_at_start);
}

KVRect KVLoopCmd::GetCellRect() const {
    const KVRect body = Branch(0).GetExtent();
    return {0, 0, body.Width() + 250, body.Height() + 250};
}

KVPoint KVLoopCmd::GetLabelOffset() const {
    // The label stands at the shape where the condition is tested.
    if (m_test_at_start) {
        return {300, -50};
    }
    return {300, -(Branch(0).GetExtent().Height() + 150)};
}

KVPoint KVLoopCmd::BranchOrigin(int) const {
    return {125, -100};
}

int KVLoopCmd::ColumnAt(std::int32_t x) const {
    return x >= 0 && x < GetCellRect().Width() ? 0 : -1;
}

bool KVLoopCmd::OwnHit(std::int32_t x, std::int32_t y) const {
    if (x < 0 || x >= CELL_WIDTH) {
        return false;
    }
    const std::int32_t end = EndShapeOffset();
    return (y < 0 && y >= -BODY_HEIGHT) || (y < end && y >= end - BODY_HEIGHT);
}

bool KVLoopCmd::OwnShapesMeet(const KVRect& rect) const {
    KVRect end = GetIconRect();
    end.top += EndShapeOffset();
    end.bottom += EndShapeOffset();
    return KVBranchingCmd::OwnShapesMeet(rect) || RectsIntersect(end, rect);
}

std::string KVLoopCmd::DeleteQuestion() const {
    return platform::format_message(
        "Deleting loop icon %1!s! will also remove all icons within the loop. Are you sure you wish to proceed?",
        {GetLabel()});
}

std::string KVLoopCmd::GetDisplayText() const {
    const std::string whole = "While " + GetCondition();
    if (whole.size() > SHOWN_TEXT) {
        return whole.substr(0, SHOWN_TEXT) + "...";
    }
    return whole;
}

void KVLoopCmd::GenerateCode(const KVDevice& device, std::string& out, const std::string&, int level) const {
    const std::string tabs = Indent(level);
    const std::string condition = ConditionCode();
    out += tabs + (m_test_at_start ? "while(" + condition + ")\n" : std::string("while(1)\n")) + tabs + "{\n";
    Branch(0).GenerateCode(device, out, level + 1);
    if (!m_test_at_start) {
        out += tabs + "\tif (!(" + condition + ")) break;\n";
    }
    out += tabs + "}\n";
}

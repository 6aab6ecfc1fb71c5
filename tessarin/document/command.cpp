/*
 * Gives flowchart icons their shared geometry, placement and default answers, those of a plain
 * icon without nested flowlines. Queries about nested icons answer false, null or nothing, so a
 * kind that owns branches has to override them. place_at stores the position from which
 * GetIconRect and then CollectInRect work. Outside the class, one installed editor opens icon
 * properties and a map holds the factories by insert command.
 */
#include "tessarin/document/command.h"

#include "tessarin/document/indent.h"
#include "tessarin/document/programming_error.h"

#include <algorithm>
#include <map>

// minmax puts the corners in order, needed because an icon's bottom is less than its top: placed
// at (0, 0) it spans y from -100 to 0. Rectangles that only touch do not meet, yet one of no width
// strictly inside another does.
bool rects_intersect(const KVRect& a, const KVRect& b) {
    const auto [a_left, a_right] = std::minmax(a.left, a.right);
    const auto [a_low, a_high] = std::minmax(a.top, a.bottom);
    const auto [b_left, b_right] = std::minmax(b.left, b.right);
    const auto [b_low, b_high] = std::minmax(b.top, b.bottom);
    return a_left < b_right && b_left < a_right && a_low < b_high && b_low < a_high;
}

KVCommand::KVCommand() : m_label("Untitled") {}

KVCommand::KVCommand(std::string label) : m_label(std::move(label)) {}

KVCommand::~KVCommand() = default;

void KVCommand::Serialize(Archive& ar) { ar.exchange(m_label); }

KVRect KVCommand::GetCellRect() const { return {0, 0, CELL_WIDTH, CELL_HEIGHT}; }

KVPoint KVCommand::GetInPoint() const { return IN_POINT; }

KVPoint KVCommand::GetInsertMarkPoint() const { return INSERT_MARK_POINT; }

// The virtual in point is used, so a kind that moves it moves its label along; by default this
// gives (300, -50).
KVPoint KVCommand::GetLabelOffset() const { return {GetInPoint().x + 175, -50}; }

void KVCommand::place_at(std::int32_t x, std::int32_t y) {
    m_x = x;
    m_y = y;
}

KVRect KVCommand::GetIconRect() const { return {m_x, m_y, m_x + BODY_WIDTH, m_y - BODY_HEIGHT}; }

bool KVCommand::IsSelectable() const { return true; }

void KVCommand::ClearBreakpoints() { m_breakpoint = false; }

bool KVCommand::CanDelete(bool, const KVFlowline&) { return true; }

bool KVCommand::CanPaste(const KVFlowline&) { return true; }

bool KVCommand::AcceptsInsertPoint() const { return true; }

bool KVCommand::IsStepPoint() const { return true; }

KVCommand* KVCommand::HitTest(std::int32_t, std::int32_t) { return nullptr; }

void KVCommand::CollectInRect(IconList& list, const KVRect& rect) {
    if (IsSelectable() && rects_intersect(GetIconRect(), rect)) {
        // Insertion at the head leaves the icons in the reverse of the order in which they were
        // visited.
        list.insert(list.begin(), this);
    }
}

bool KVCommand::RemoveNested(KVCommand*) { return false; }

std::unique_ptr<KVCommand> KVCommand::detach_nested(KVCommand*) { return nullptr; }

void KVCommand::CollectSelected(IconList&) {}

bool KVCommand::ContainsIcon(const KVCommand*) const { return false; }

bool KVCommand::FindLabelRect(const KVCommand*, KVRect&) const { return false; }

KVFlowline* KVCommand::FindOwnerFlowline(const KVCommand*) { return nullptr; }

KVCommand* KVCommand::FindNestedInsertPoint(std::int32_t, std::int32_t) { return nullptr; }

bool KVCommand::InsertNested(std::unique_ptr<KVCommand>&, std::int32_t, std::int32_t) { return false; }

std::string KVCommand::GetDisplayText() const { return GetLabel(); }

// The limit does not count the dots: 25 characters pass whole, 26 become 25 plus "...", 28 in all.
std::string KVCommand::cut_text(std::string_view text) {
    if (text.size() <= TEXT_LIMIT) {
        return std::string(text);
    }
    return std::string(text.substr(0, TEXT_LIMIT)) + "...";
}

namespace {

IconPropertyEditor* g_property_editor = nullptr;

}  // namespace

void install_property_editor(IconPropertyEditor* editor) { g_property_editor = editor; }

bool KVCommand::EditProperties(CKelvarDoc& document) {
    return required(g_property_editor, "an icon's properties were asked for with no property editor installed")
        .EditProperties(*this, document);
}

std::uint32_t KVCommand::GetInterruptMask() const { return 0; }

bool KVCommand::CallsMacro(std::string_view, const std::string*) const { return false; }

// Searches what the virtual CollectVariableNames gives, so a kind that names its variables there
// needs no code of its own here.
bool KVCommand::UsesVariable(std::string_view name) const {
    std::vector<std::string> names;
    CollectVariableNames(names);
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool KVCommand::find_compile_problem(KVCompileProblem&) const { return false; }

void KVCommand::CollectVariableNames(std::vector<std::string>&) const {}

void KVCommand::CountDefinitions(ConnectionCounts&) const {}

bool KVCommand::JumpsTo(int) const { return false; }

bool KVCommand::FindConnectionDefinition(int, KVCommand*&) { return false; }

bool KVCommand::FitsDevice(const KVDevice&) const { return true; }

// The :: is needed: a plain Indent here would find this member and call itself without end.
std::string KVCommand::Indent(int level) { return ::Indent(level); }

std::string KVCommand::IndentLines(std::string_view text, int level) { return ::IndentLines(text, level); }

namespace {

std::map<int, IconFactory>& icon_factories() {
    // Built at the first call, so a registration during static initialization works whatever the
    // order of the source files.
    static std::map<int, IconFactory> factories;
    return factories;
}

}  // namespace

void register_icon_factory(int command_id, IconFactory factory) { icon_factories()[command_id] = std::move(factory); }

const IconFactory* find_icon_factory(int command_id) {
    // The icon classes register their factories with the archive's classes.
    model_classes();
    // An empty factory keeps its row in the map, so the test below treats it like a missing id.
    auto it = icon_factories().find(command_id);
    return it == icon_factories().end() || !it->second ? nullptr : &it->second;
}

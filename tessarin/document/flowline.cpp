/*
 * Holds a flowchart as a list of owned icons running from a begin to an end terminal, and lays it
 * out, hit-tests it, edits it, searches it and writes it as C. Decisions and loops own further
 * flowlines as branches, so most operations handle the icons of this list and pass the rest on to
 * the icons, which go into their branches. Positions are relative to the flowline's origin, with y
 * falling downwards from 0. The selection, insert point, range anchor and position cache are plain
 * pointers to icons that the lists own, so an edit has to drop them before the icons they point to
 * are destroyed.
 */
#include "tessarin/document/flowline.h"

#include "tessarin/document/branching_cmd.h"
#include "tessarin/document/programming_error.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/terminal_cmd.h"

#include "platform/message_format.h"

#include <algorithm>
#include <climits>

namespace {

// The insert %1!d! is an integer argument; CreateIcon passes CONNECTION_LETTERS, so the text
// follows the limit that FreeConnectionId counts against.
constexpr const char* TOO_MANY_CONNECTION_POINTS =
    "Unable to define a new connection point as a maximum of %1!d! connection points are allowed.";

// The first version whose flowline records carry a description.
constexpr int DESCRIPTION_VERSION = 8;

// The icons of the list that no other icon of the list holds, in list order.
IconList outermost(const IconList& icons) {
    // Deleting or detaching a decision takes its branch icons along, so handling a selected icon
    // inside it as well would touch it twice. For a selection of loop L, icon X inside L and icon
    // Y, the result is L and Y. A pointer listed twice comes out once.
    IconList result;
    for (KVCommand* icon : icons) {
        const bool nested = std::any_of(icons.begin(), icons.end(), [icon](const KVCommand* other) {
            return other != icon && other->ContainsIcon(icon);
        });
        if (!nested && std::find(result.begin(), result.end(), icon) == result.end()) {
            result.push_back(icon);
        }
    }
    return result;
}

}  // namespace

KVFlowline::KVFlowline() = default;

KVFlowline::~KVFlowline() = default;

// Reading follows the order of writing exactly; a field added on one side has to be added at the
// same place on the other, with a version test for older records as the description has.
void KVFlowline::Serialize(Archive& ar) {
    if (ar.is_storing()) {
        ar.write_string(m_name);
        ar.write_i32(m_width);
        ar.write_i32(m_height);
        ar.write_string(m_description);
        ar.write_object_list(m_icons);
        return;
    }
    // The selection and the insert point refer to icons of the list, so they are dropped before
    // clearing it destroys those icons.
    m_selection.clear();
    m_insert_point = nullptr;
    m_icons.clear();
    m_positions.clear();
    m_name = ar.read_string();
    m_width = ar.read_i32();
    m_height = ar.read_i32();
    m_description = ar.version() >= DESCRIPTION_VERSION ? ar.read_string() : std::string();
    ar.read_object_list<KVCommand>(m_icons);
    // Every operation on a flowline relies on its two terminals.
    const auto terminal = [](const std::unique_ptr<KVCommand>& icon) {
        return dynamic_cast<const KVStartStopCmd*>(icon.get());
    };
    // The size test comes first: front, back, next and prev below need at least two icons. A
    // terminal between the two ends is refused as well, since the edits treat just the first and
    // last entries as the frame.
    const bool framed = m_icons.size() >= 2 && terminal(m_icons.front()) && terminal(m_icons.front())->IsBegin() &&
                        terminal(m_icons.back()) && !terminal(m_icons.back())->IsBegin() &&
                        std::none_of(std::next(m_icons.begin()), std::prev(m_icons.end()), terminal);
    if (!framed) {
        ar.fail("the icons of flowline \"" + m_name + "\" do not run from one begin to one end terminal");
    }
}

// Starts the flowline as the smallest valid one, a begin and an end terminal. The nested flag
// tells both terminals whether they frame a branch or a macro.
void KVFlowline::init(std::string_view name, bool nested) {
    m_name = std::string(name);
    m_icons.clear();
    m_positions.clear();
    m_icons.push_back(std::make_unique<KVStartStopCmd>(m_name, true, nested));
    m_icons.push_back(std::make_unique<KVStartStopCmd>(m_name, false, nested));
}

// A null description keeps the one the flowline already has; an empty string clears it.
void KVFlowline::InitMacro(std::string_view name, const std::string* description) {
    if (description != nullptr) {
        m_description = *description;
    }
    init(name, false);
}

void KVFlowline::InitBranch(std::string_view name) { init(name, true); }

namespace {

void rename_icon_branches(KVCommand& icon, std::string_view name) {
    if (auto* owner = dynamic_cast<KVBranchingCmd*>(&icon)) {
        // Each branch takes the name and then passes it on to the decisions and loops inside it,
        // so the renaming reaches every depth.
        for (int i = 0; i < owner->BranchCount(); ++i) {
            owner->Branch(i).SetName(std::string(name));
            owner->Branch(i).rename_branches(name);
        }
    }
}

}  // namespace

// The flowline's own name stays as it is; the branches below it change.
void KVFlowline::rename_branches(std::string_view name) {
    for (const auto& icon : m_icons) {
        rename_icon_branches(*icon, name);
    }
}

// ---- Geometry -------------------------------------------------------------

KVRect KVFlowline::GetExtent() const {
    // Icons stand one below the other, so the widest cell gives the width and the heights add up:
    // cells of 100 by 40 and 160 by 60 give 160 by 100.
    KVRect extent;
    for (const auto& icon : m_icons) {
        const KVRect cell = icon->GetCellRect();
        extent.right = std::max(extent.right, cell.right);
        extent.bottom += cell.bottom;
    }
    return extent;
}

// Grows or shrinks the scroll size in whole steps to what the icons need. The origin's y is
// subtracted because y falls downwards: an origin lying 50 below the top is -50 and adds 50 to the
// height needed.
KVSize KVFlowline::FitScrollSize(std::int32_t origin_x, std::int32_t origin_y) {
    const KVRect extent = GetExtent();
    // In 64 bits: a size read from a file may lie anywhere in 32 bits.
    const auto fit = [](std::int32_t& size, std::int64_t need, std::int64_t step) {
        std::int64_t fitted = size;
        if (fitted < need) {
            // Rounds the shortfall up to whole steps: with size 1000, need 1250 and step 100, (250
            // + 99) / 100 gives 3 steps and a size of 1300.
            fitted += (need - fitted + step - 1) / step * step;
        } else if (need < fitted - step) {
            // Shrink while one step less still holds more than needed.
            fitted -= (fitted - need - 1) / step * step;
        }
        size = static_cast<std::int32_t>(std::clamp<std::int64_t>(fitted, INT32_MIN, INT32_MAX));
    };
    fit(m_height, std::int64_t{extent.bottom} - origin_y, HEIGHT_STEP);
    fit(m_width, std::int64_t{extent.right} + origin_x, WIDTH_STEP);
    return get_size();
}

// Sets each icon so that its entry point falls on the vertical line through the origin, which
// makes the connecting line run straight through icons of different widths. The offset a is where
// the next cell starts and falls by each cell's height.
void KVFlowline::place(std::int32_t origin_x, std::int32_t origin_y) {
    std::int32_t a = 0;
    for (const auto& icon : m_icons) {
        const KVPoint in = icon->GetInPoint();
        icon->place_at(origin_x - in.x, origin_y + a - in.y);
        a -= icon->GetCellRect().bottom;
    }
}

// Finds the cell under a point given relative to the origin, then lets that icon decide in its own
// coordinates, so the answer may be an icon in one of its branches or null.
KVCommand* KVFlowline::IconAt(std::int32_t x, std::int32_t y) {
    std::int32_t a = 0;
    for (const auto& icon : m_icons) {
        const KVRect cell = icon->GetCellRect();
        const KVPoint in = icon->GetInPoint();
        // The bounds are half open, so neighbouring cells do not both claim their common border.
        // With entry points at y 0 and heights 100 and 60, the first cell takes -100 to just below
        // 0 and the second -160 to just below -100; y = -100 belongs to the first.
        if (a - cell.bottom + in.y <= y && y < a + in.y && -in.x <= x && x < cell.right - in.x) {
            return icon->HitTest(x + in.x, y + in.y - a);
        }
        a -= cell.bottom;
    }
    return nullptr;
}

KVCommand* KVFlowline::insert_cell_at(std::int32_t x, std::int32_t y, KVPoint& relative) {
    std::int32_t a = 0;
    // The last icon is left out, as nothing may be inserted after the end terminal. An empty list
    // ends the loop before std::next is reached.
    for (auto it = m_icons.begin(); it != m_icons.end() && std::next(it) != m_icons.end(); ++it) {
        KVCommand* icon = it->get();
        const KVRect cell = icon->GetCellRect();
        const KVPoint in = icon->GetInPoint();
        // Unlike in IconAt, both borders count as inside; on a common border the upper icon wins
        // because it is tested first.
        if (a - cell.bottom + in.y <= y && y <= a + in.y && -in.x <= x && x <= cell.right - in.x) {
            // The point as seen from the icon's own cell, which is what its nested search and
            // InsertNested take. It is written on a hit alone.
            relative = {x + in.x, y + in.y - a};
            return icon;
        }
        a -= cell.bottom;
    }
    return nullptr;
}

KVCommand* KVFlowline::FindInsertPoint(std::int32_t x, std::int32_t y) {
    KVPoint relative;
    KVCommand* icon = insert_cell_at(x, y, relative);
    if (icon == nullptr) {
        return nullptr;
    }
    // A place inside a branch goes before the icon that holds the branch; without one, the
    // insertion point is behind the icon itself.
    KVCommand* nested = icon->FindNestedInsertPoint(relative.x, relative.y);
    return nested != nullptr ? nested : icon;
}

// Works out the label's rectangle relative to this flowline's origin, going into the icons when
// the target is not in this list.
bool KVFlowline::FindLabelRect(const KVCommand* target, KVRect& rect) const {
    std::int32_t a = 0;
    for (const auto& icon : m_icons) {
        const KVPoint in = icon->GetInPoint();
        if (icon.get() == target) {
            const KVPoint anchor = icon->GetLabelAnchor();
            rect.left = anchor.x - in.x;
            rect.right = rect.left + KVCommand::BODY_WIDTH;
            rect.top = a - in.y + anchor.y;
            // The bottom lies below the top and y falls downwards, hence the subtraction.
            rect.bottom = rect.top - KVCommand::TEXT_HEIGHT;
            return true;
        }
        if (icon->FindLabelRect(target, rect)) {
            // The nested answer counts from the holding icon's position, so it is moved down by
            // that icon's offset in this list. Left and right are taken as they come.
            rect.top += a;
            rect.bottom += a;
            return true;
        }
        a -= icon->GetCellRect().bottom;
    }
    return false;
}

// ---- Insertion ------------------------------------------------------------

std::unique_ptr<KVCommand> KVFlowline::CreateIcon(int command_id) {
    // Checked before the icon is made, so that a new definition can count on a free letter.
    // FreeConnectionId gives -1 when all letters are taken; the user is told and the caller gets
    // null.
    if (command_id == ID_INSERT_CONNECTION_DEFINITION && FreeConnectionId() < 0) {
        Requests().Message(platform::format_message(TOO_MANY_CONNECTION_POINTS, {CONNECTION_LETTERS}),
                           RequestIcon::Exclamation);
        return nullptr;
    }
    const IconFactory* factory = find_icon_factory(command_id);
    if (factory == nullptr) {
        // Every insert command's icon class registers its factory: a command
        // without one is no insert command, or its class was left out.
        const std::string what =
            "an icon was asked for with command " + std::to_string(command_id) + ", which no icon class makes";
        // The dereference below relies on this call not returning.
        tessarin_programming_error(what.c_str());
    }
    return (*factory)(*this);
}

// The icon comes by reference so that the caller still owns it when no cell lies under the point.
// On success it has moved into this list or into a branch.
bool KVFlowline::InsertIconAt(std::unique_ptr<KVCommand>& icon, std::int32_t x, std::int32_t y) {
    KVPoint relative;
    KVCommand* cell = insert_cell_at(x, y, relative);
    if (cell == nullptr || !icon) {
        return false;
    }
    // A branch under the point gets the first chance; the icon is still held here when it
    // declines, and then goes behind the cell's own icon.
    if (cell->InsertNested(icon, relative.x, relative.y)) {
        return true;
    }
    insert_after(cell, std::move(icon));
    return true;
}

// The point and the origin are in the same coordinates, and their difference is the position in
// the flowline. The scroll size is fitted after the insertion because the new icon changes the
// extent. An icon that finds no place is destroyed on return.
bool KVFlowline::DropNewIcon(int command_id, std::int32_t x, std::int32_t y, std::int32_t origin_x,
                             std::int32_t origin_y) {
    std::unique_ptr<KVCommand> icon = CreateIcon(command_id);
    if (!icon || !InsertIconAt(icon, x - origin_x, y - origin_y)) {
        return false;
    }
    FitScrollSize(origin_x, origin_y);
    return true;
}

// Gives access by position without walking the list each time: the pointers are copied into a
// vector on the first call after a change.
KVCommand* KVFlowline::icon_at(int position) const {
    if (position < 0 || position >= static_cast<int>(m_icons.size())) return nullptr;
    // Just the sizes are compared, so every change of the list has to clear m_positions itself.
    // Removing one icon and inserting another leaves the size equal, and the cache would still
    // point to the destroyed one.
    if (m_positions.size() != m_icons.size()) {
        m_positions.clear();
        for (const auto& icon : m_icons) m_positions.push_back(icon.get());
    }
    return m_positions[static_cast<std::size_t>(position)];
}

// Looks in this list alone; an icon in a branch gives end().
KVFlowline::Icons::iterator KVFlowline::iterator_of(const KVCommand* icon) {
    return std::find_if(m_icons.begin(), m_icons.end(),
                        [icon](const std::unique_ptr<KVCommand>& entry) { return entry.get() == icon; });
}

// Inserts behind the given icon, or behind the begin terminal for null. When the icon is not in
// this list the result is null, and the new icon, passed by value, is destroyed.
KVCommand* KVFlowline::insert_after(const KVCommand* after, std::unique_ptr<KVCommand> icon) {
    if (!icon || m_icons.empty()) {
        return nullptr;
    }
    auto it = after != nullptr ? iterator_of(after) : m_icons.begin();
    if (it == m_icons.end()) {
        return nullptr;
    }
    // Nothing goes below the end terminal.
    auto before = std::next(it);
    if (before == m_icons.end()) {
        // Asked to insert behind the end terminal, it inserts in front of it: begin, A, end
        // becomes begin, A, new, end, the same as inserting behind A.
        before = it;
    }
    m_positions.clear();
    return m_icons.insert(before, std::move(icon))->get();
}

KVCommand* KVFlowline::InsertAtStart(std::unique_ptr<KVCommand> icon) { return insert_after(nullptr, std::move(icon)); }

KVCommand* KVFlowline::InsertAtEnd(std::unique_ptr<KVCommand> icon) {
    if (!icon || m_icons.empty()) {
        return nullptr;
    }
    m_positions.clear();
    return m_icons.insert(std::prev(m_icons.end()), std::move(icon))->get();
}

KVCommand* KVFlowline::FirstIcon() const { return m_icons.empty() ? nullptr : m_icons.front().get(); }

// In a flowline without icons between its terminals this is the begin terminal.
KVCommand* KVFlowline::LastIconBeforeEnd() const {
    return m_icons.size() < 2 ? nullptr : std::prev(m_icons.end(), 2)->get();
}

// The old mark is taken off before the new one is set, so one icon at a time carries it through
// this method, and passing the present icon again leaves it marked. The old icon must still exist
// here.
void KVFlowline::SetInsertPoint(KVCommand* icon) {
    if (m_insert_point != nullptr) {
        m_insert_point->SetInsertMark(false);
    }
    m_insert_point = icon;
    if (m_insert_point != nullptr) {
        m_insert_point->SetInsertMark(true);
    }
}

// Moves the insert point without touching marks, unlike SetInsertPoint; a mark still shown on the
// previous icon has to be switched off through ShowInsertMark before this call, as afterwards that
// pointer is gone. Finding no place leaves the insert point null.
bool KVFlowline::SetInsertPointAt(std::int32_t origin_x, std::int32_t origin_y, std::int32_t x, std::int32_t y,
                                  KVPoint& point) {
    m_insert_point = FindInsertPoint(x - origin_x, y - origin_y);
    if (m_insert_point == nullptr) {
        return false;
    }
    const KVRect rect = m_insert_point->GetIconRect();
    const KVPoint mark = m_insert_point->GetInsertMarkPoint();
    point = {rect.left + mark.x, rect.top + mark.y};
    return true;
}

void KVFlowline::ShowInsertMark(bool show) {
    if (m_insert_point != nullptr) {
        m_insert_point->SetInsertMark(show);
    }
}

// ---- Selection ------------------------------------------------------------

void KVFlowline::ClearSelection() {
    // Writes to every selected icon, so it has to run while they all still exist.
    for (KVCommand* icon : m_selection) {
        icon->SetSelected(false);
    }
    m_selection.clear();
}

// Also makes the icon the insert point, so that a following paste goes behind it.
void KVFlowline::SelectOnly(KVCommand* icon) {
    ClearSelection();
    icon->SetSelected(true);
    m_selection.push_back(icon);
    SetInsertPoint(icon);
}

// The first icon goes through SelectOnly and so sets the insert point; further ones leave it where
// it is.
void KVFlowline::AddToSelection(KVCommand* icon) {
    if (m_selection.empty()) {
        SelectOnly(icon);
        return;
    }
    if (std::find(m_selection.begin(), m_selection.end(), icon) != m_selection.end()) {
        return;
    }
    icon->SetSelected(true);
    // New icons go to the front, so FirstSelected gives the one added last.
    m_selection.insert(m_selection.begin(), icon);
}

void KVFlowline::RemoveFromSelection(KVCommand* icon) {
    icon->SetSelected(false);
    std::erase(m_selection, icon);
}

KVCommand* KVFlowline::FirstSelected() const { return m_selection.empty() ? nullptr : m_selection.front(); }

// Lists the selected icons in flowchart order, whatever order they were clicked in. A selected
// decision or loop stands for its contents, so its branches are not searched and nothing is listed
// twice.
void KVFlowline::CollectSelected(IconList& list) {
    for (const auto& icon : m_icons) {
        if (icon->IsSelected()) {
            list.push_back(icon.get());
        } else {
            icon->CollectSelected(list);
        }
    }
}

void KVFlowline::CollectInRect(IconList& list, const KVRect& rect) {
    for (const auto& icon : m_icons) {
        icon->CollectInRect(list, rect);
    }
}

// Adds to the present selection instead of replacing it, so the result can be true although the
// rectangle holds no icon.
bool KVFlowline::SelectInRect(const KVRect& rect) {
    IconList found;
    CollectInRect(found, rect);
    for (KVCommand* icon : found) {
        AddToSelection(icon);
    }
    return !m_selection.empty();
}

// Control toggles one icon, Shift selects from the anchor to the icon, a plain click selects it
// alone, and a click on nothing selectable clears the selection. The result tells whether the view
// has to be drawn again.
bool KVFlowline::ClickAt(std::int32_t origin_x, std::int32_t origin_y, std::int32_t x, std::int32_t y,
                         unsigned key_flags) {
    const KVPoint at{x - origin_x, y - origin_y};
    KVCommand* icon = IconAt(at.x, at.y);
    const bool selectable = icon != nullptr && icon->IsSelectable();
    bool redraw = false;
    if ((key_flags & KEY_CONTROL) != 0) {
        if (selectable) {
            if (icon->IsSelected()) {
                RemoveFromSelection(icon);
            } else {
                AddToSelection(icon);
            }
            // Toggling an icon off makes it the anchor too, so a later Shift click counts from the
            // icon clicked last.
            m_anchor = icon;
            redraw = true;
        }
    } else if (selectable && (key_flags & KEY_SHIFT) != 0 && m_anchor != nullptr && ContainsIcon(m_anchor)) {
        // The anchor itself stays, so further Shift clicks stretch or shrink the range from the
        // same icon.
        select_range(icon);
        m_pressed_on_icon = true;
        redraw = true;
    } else if (selectable) {
        // A click on an icon that is already selected leaves a multiple selection whole, so the
        // press can act on all of it.
        if (!icon->IsSelected()) {
            ClearSelection();
            SelectOnly(icon);
            redraw = true;
        }
        m_anchor = icon;
        m_pressed_on_icon = true;
    } else {
        redraw = !m_selection.empty();
        ClearSelection();
        m_pressed_on_background = true;
    }
    // Runs after the selection has changed, because SelectOnly moves the insert point as well and
    // the clicked icon should have the last word.
    if (icon != nullptr && icon->AcceptsInsertPoint()) {
        SetInsertPoint(icon);
        redraw = true;
    } else if (KVCommand* insert = FindInsertPoint(at.x, at.y); insert != nullptr && !selectable) {
        // A line (an empty branch's, or one between icons): where an icon
        // dropped there would go.
        SetInsertPoint(insert);
        redraw = true;
    }
    m_last_press = at;
    return redraw;
}

namespace {

// The icon and the decisions and loops that hold it, each with the flowline
// it lies in, innermost first, up to the macro's flowline.
std::vector<std::pair<KVFlowline*, KVCommand*>> holders(KVFlowline& macro, KVCommand* icon) {
    // For icon X in a branch of loop L in the macro, the chain is (branch, X), (macro flowline,
    // L). It ends when a flowline has no owner or the icon is not found.
    std::vector<std::pair<KVFlowline*, KVCommand*>> chain;
    while (icon != nullptr) {
        KVFlowline* flowline = macro.FindOwnerFlowline(icon);
        if (flowline == nullptr) break;
        chain.emplace_back(flowline, icon);
        icon = flowline->get_owner();
    }
    return chain;
}

}  // namespace

// Selects from the anchor to the clicked icon at the level they share. When they lie in different
// branches of one decision, both stand for that decision there, and it is selected alone.
void KVFlowline::select_range(KVCommand* icon) {
    const auto from = holders(*this, m_anchor);
    const auto to = holders(*this, icon);
    // The innermost flowline that holds both, and the icon of each there.
    for (const auto& [flowline, first] : from) {
        // A plain copy, as the lambda below cannot portably capture a structured binding.
        KVFlowline* const holder = flowline;
        const auto same =
            std::find_if(to.begin(), to.end(), [holder](const auto& entry) { return entry.first == holder; });
        if (same == to.end()) continue;
        const int a = flowline->Find(first);
        const int b = flowline->Find(same->second);
        // Emptied first, so that the first AddToSelection below starts afresh and puts the insert
        // point on the range's first icon.
        ClearSelection();
        int index = 0;
        // The end the user clicked last is the newest.
        IconList range;
        for (const auto& entry : flowline->icons()) {
            if (index >= std::min(a, b) && index <= std::max(a, b) && entry->IsSelectable())
                range.push_back(entry.get());
            ++index;
        }
        // AddToSelection puts each icon in front, so the clicked end must be added last. With the
        // anchor at 4 and the click at 1, the icons are added as 4, 3, 2, 1 and FirstSelected
        // gives 1.
        if (b < a) std::reverse(range.begin(), range.end());
        for (KVCommand* selected : range) AddToSelection(selected);
        return;
    }
}

void KVFlowline::ReleaseAt() {
    m_pressed_on_icon = false;
    m_pressed_on_background = false;
}

// Keeps a single selection wherever the point lies; with none or several, the icon under the point
// takes over.
void KVFlowline::PickAt(std::int32_t origin_x, std::int32_t origin_y, std::int32_t x, std::int32_t y) {
    if (HasSingleSelection()) {
        return;
    }
    KVCommand* icon = IconAt(x - origin_x, y - origin_y);
    if (icon == nullptr) {
        return;
    }
    if (icon->IsSelectable()) {
        SelectOnly(icon);
    } else if (icon->AcceptsInsertPoint()) {
        SetInsertPoint(icon);
    }
}

// Returns whether a menu is to be shown; the state is reset to its defaults first, so nothing is
// left from an earlier call.
bool KVFlowline::UpdateContextMenu(std::int32_t origin_x, std::int32_t origin_y, std::int32_t x, std::int32_t y,
                                   IconMenuState& menu) {
    menu = IconMenuState{};
    // The pair (-1, -1) means no position under the pointer, and the menu then goes by the
    // selection alone.
    if (x != -1 || y != -1) {
        KVCommand* icon = IconAt(x - origin_x, y - origin_y);
        if (icon == nullptr || !icon->AcceptsInsertPoint()) {
            return false;
        }
        if (!icon->IsSelectable()) {
            menu.icon_commands = false;
            menu.properties = false;
        }
    }
    if (!HasSingleSelection()) {
        menu.properties = false;
    }
    return true;
}

// ---- Editing --------------------------------------------------------------

bool KVFlowline::DeleteSelected() {
    if (m_selection.empty()) {
        return false;
    }
    const IconList doomed = outermost(m_selection);
    // Every icon is asked before the first is removed, so one refusal leaves the flowline and the
    // selection untouched.
    for (KVCommand* icon : doomed) {
        if (!icon->CanDelete(true, *this)) {
            return false;
        }
    }
    // Selection and insert point are released while the icons still exist, since both write to the
    // icons they let go.
    ClearSelection();
    for (KVCommand* icon : doomed) {
        if (m_insert_point == icon || icon->ContainsIcon(m_insert_point)) {
            SetInsertPoint(nullptr);
        }
    }
    for (KVCommand* icon : doomed) {
        RemoveIcon(icon);
    }
    return true;
}

// Takes an icon out of this list or a branch and hands its ownership to the caller, with its
// contents intact. Null means it was not found or is a terminal of this flowline.
std::unique_ptr<KVCommand> KVFlowline::detach_icon(KVCommand* icon) {
    auto it = iterator_of(icon);
    if (it != m_icons.end()) {
        // The terminals stay: they frame every flowline.
        if (it == m_icons.begin() || std::next(it) == m_icons.end()) {
            return nullptr;
        }
        if (m_insert_point == icon || icon->ContainsIcon(m_insert_point)) {
            SetInsertPoint(nullptr);
        }
        // Selected icons inside the detached one go too, as its new owner may destroy them all.
        std::erase_if(m_selection,
                      [icon](const KVCommand* selected) { return selected == icon || icon->ContainsIcon(selected); });
        std::unique_ptr<KVCommand> detached = std::move(*it);
        m_icons.erase(it);
        m_positions.clear();
        return detached;
    }
    for (const auto& entry : m_icons) {
        if (std::unique_ptr<KVCommand> detached = entry->detach_nested(icon)) {
            // The insert point can be tested after the nested detach because the detached icon
            // still owns what it contains, so clearing the mark reaches a live icon.
            if (m_insert_point == icon || detached->ContainsIcon(m_insert_point)) {
                SetInsertPoint(nullptr);
            }
            return detached;
        }
    }
    return nullptr;
}

bool KVFlowline::RemoveIcon(KVCommand* icon) {
    // The anchor is compared while the icon exists; once removed it could not be asked what it
    // contains.
    if (icon != nullptr && (m_anchor == icon || icon->ContainsIcon(m_anchor))) {
        m_anchor = nullptr;
    }
    // The detached icon is a temporary, destroyed at the end of this condition, so the caller's
    // pointer is no longer valid afterwards.
    if (detach_icon(icon)) {
        return true;
    }
    return std::any_of(m_icons.begin(), m_icons.end(),
                       [icon](const std::unique_ptr<KVCommand>& entry) { return entry->RemoveNested(icon); });
}

// Inserts behind the insert point, in whichever flowline holds it, branches included. Without a
// usable insert point the block goes behind the begin terminal.
void KVFlowline::insert_block(std::vector<std::unique_ptr<KVCommand>> block) {
    KVCommand* after = m_insert_point != nullptr ? m_insert_point : FirstIcon();
    KVFlowline* holder = FindOwnerFlowline(after);
    if (holder == nullptr) {
        holder = this;
        after = FirstIcon();
    }
    // Each icon is inserted behind the same one, so the block is walked backwards to keep its
    // order: for A, B behind P, first P, B and then P, A, B.
    for (auto it = block.rbegin(); it != block.rend(); ++it) {
        // Icons copied from another macro bring branches named after it.
        rename_icon_branches(**it, holder->GetName());
        holder->insert_after(after, std::move(*it));
    }
}

bool KVFlowline::MoveSelectedToInsertPoint() {
    if (m_insert_point == nullptr) {
        return false;
    }
    // An insert point inside a moved icon would leave the flowline together with it, so the move
    // is refused before anything is detached.
    for (const KVCommand* icon : m_selection) {
        if (icon == m_insert_point || icon->ContainsIcon(m_insert_point)) {
            return false;
        }
    }
    // The icons survive the move: the selection stays as it was.
    const IconList selection = m_selection;
    std::vector<std::unique_ptr<KVCommand>> block;
    for (KVCommand* icon : outermost(selection)) {
        if (std::unique_ptr<KVCommand> detached = detach_icon(icon)) {
            block.push_back(std::move(detached));
        }
    }
    insert_block(std::move(block));
    m_selection = selection;
    return true;
}

std::vector<std::uint8_t> KVFlowline::copy_selection() {
    IconList selected;
    CollectSelected(selected);
    Archive ar = Archive::for_writing();
    // A count followed by the objects is the layout that read_object_list expects in
    // read_icon_block.
    ar.write_count(selected.size());
    for (const KVCommand* icon : selected) {
        ar.WriteObject(icon);
    }
    return ar.take_bytes();
}

std::vector<std::unique_ptr<KVCommand>> read_icon_block(const std::vector<std::uint8_t>& block) {
    // The block is read as the current format version, so it has to come from a program that
    // writes the same format.
    Archive ar = Archive::for_reading(block, CURRENT_FORMAT_VERSION);
    std::vector<std::unique_ptr<KVCommand>> icons;
    ar.read_object_list<KVCommand>(icons);
    for (const auto& icon : icons) {
        // Looks at the block's top-level icons; what lies in their branches is not examined here.
        if (!icon->IsSelectable()) {
            ar.fail(std::string("a block of icons holding a ") + icon->get_class_name());
        }
    }
    return icons;
}

void KVFlowline::paste_block(const std::vector<std::uint8_t>& block) {
    std::vector<std::unique_ptr<KVCommand>> icons = read_icon_block(block);
    // Icons that may not go into this flowline are left out and the others still pasted. All are
    // asked before the first is inserted, so the icons of one block do not see each other in the
    // flowline.
    std::erase_if(icons, [this](const std::unique_ptr<KVCommand>& icon) { return !icon->CanPaste(*this); });
    insert_block(std::move(icons));
}

// With nothing selected, a block with a count of 0 is handed to the clipboard.
void KVFlowline::CopyToClipboard(IconClipboard& clipboard) { clipboard.set_icons(copy_selection()); }

void KVFlowline::PasteFromClipboard(const IconClipboard& clipboard) {
    if (std::optional<std::vector<std::uint8_t>> block = clipboard.get_icons()) {
        paste_block(*block);
    }
}

void KVFlowline::ToggleBreakpoints() {
    for (KVCommand* icon : m_selection) {
        // Each icon flips its own state, so a mixed selection stays mixed.
        icon->SetBreakpoint(!icon->HasBreakpoint());
    }
}

void KVFlowline::ClearBreakpoints() {
    for (const auto& icon : m_icons) {
        icon->ClearBreakpoints();
    }
}

bool KVFlowline::CanDeleteAll(bool ask, const KVFlowline* edited) {
    // Icons are asked with the flowline being edited, or with this one when none is given. The
    // first refusal ends the round, so no further icon is asked.
    const KVFlowline& in = edited != nullptr ? *edited : *this;
    return std::all_of(m_icons.begin(), m_icons.end(),
                       [&](const std::unique_ptr<KVCommand>& icon) { return icon->CanDelete(ask, in); });
}

// ---- Queries --------------------------------------------------------------

int KVFlowline::Find(const KVCommand* icon) const {
    int index = 0;
    for (const auto& entry : m_icons) {
        if (entry.get() == icon) {
            return index;
        }
        ++index;
    }
    return -1;
}

// Searches the branches too. This flowline compares pointers without following the one given.
bool KVFlowline::ContainsIcon(const KVCommand* icon) const {
    return icon != nullptr && (Find(icon) >= 0 || std::any_of(m_icons.begin(), m_icons.end(),
                                                              [icon](const std::unique_ptr<KVCommand>& entry) {
                                                                  return entry->ContainsIcon(icon);
                                                              }));
}

// Gives the flowline whose own list has the icon, which may be a branch deep inside this one;
// insert_after needs exactly that one.
KVFlowline* KVFlowline::FindOwnerFlowline(const KVCommand* icon) {
    if (icon == nullptr) {
        return nullptr;
    }
    if (Find(icon) >= 0) {
        return this;
    }
    for (const auto& entry : m_icons) {
        if (KVFlowline* owner = entry->FindOwnerFlowline(icon)) {
            return owner;
        }
    }
    return nullptr;
}

// Joins the bits of all icons, so interrupts used by several icons appear once.
std::uint32_t KVFlowline::GetInterruptMask() const {
    std::uint32_t mask = 0;
    for (const auto& icon : m_icons) {
        mask |= icon->GetInterruptMask();
    }
    return mask;
}

namespace {

// The first icon, in list order, that answers the question, reported through
// the optional out-parameters with the flowline that holds it. A decision or
// loop answers for the icons of its branches, so the search goes on into them
// and reports the icon inside and its branch (what messages name and views
// show); the decision or loop stands for itself only when none of its branch
// icons answers (its own condition).
template <class Question>
bool find_first(KVFlowline& flowline, KVFlowline** flowline_out, KVCommand** icon_out, const Question& question) {
    for (const auto& icon : flowline.icons()) {
        // A decision or loop that answers no is skipped with all its branches, so its answer has
        // to cover them.
        if (!question(*icon)) {
            continue;
        }
        if (auto* owner = dynamic_cast<KVBranchingCmd*>(icon.get())) {
            for (int i = 0; i < owner->BranchCount(); ++i) {
                // The recursion fills the out-parameters at the innermost level, so they are not
                // overwritten on the way out.
                if (find_first(owner->Branch(i), flowline_out, icon_out, question)) {
                    return true;
                }
            }
        }
        if (flowline_out != nullptr) {
            *flowline_out = &flowline;
        }
        if (icon_out != nullptr) {
            *icon_out = icon.get();
        }
        return true;
    }
    return false;
}

}  // namespace

bool KVFlowline::FindMacroCall(std::string_view macro, const std::string* instance, KVFlowline** flowline,
                               KVCommand** icon) {
    return find_first(*this, flowline, icon, [&](const KVCommand& entry) { return entry.CallsMacro(macro, instance); });
}

bool KVFlowline::FindVariableUse(std::string_view name, KVFlowline** flowline, KVCommand** icon) {
    return find_first(*this, flowline, icon, [&](const KVCommand& entry) { return entry.UsesVariable(name); });
}

// True means that everything fits; the search looks for the first icon that does not, and the
// out-parameters are set just in that case.
bool KVFlowline::CheckDevice(const KVDevice& device, KVFlowline** flowline, KVCommand** icon) {
    return !find_first(*this, flowline, icon, [&](const KVCommand& entry) { return !entry.FitsDevice(device); });
}

// Stops at the first icon that reports a problem, which is the one left in the argument.
bool KVFlowline::find_compile_problem(KVCompileProblem& problem) const {
    return std::any_of(m_icons.begin(), m_icons.end(),
                       [&](const std::unique_ptr<KVCommand>& icon) { return icon->find_compile_problem(problem); });
}

bool KVFlowline::FindConnectionDefinition(int letter, KVCommand*& icon) {
    return std::any_of(m_icons.begin(), m_icons.end(), [&](const std::unique_ptr<KVCommand>& entry) {
        return entry->FindConnectionDefinition(letter, icon);
    });
}

bool KVFlowline::JumpsTo(int letter) const {
    return std::any_of(m_icons.begin(), m_icons.end(),
                       [letter](const std::unique_ptr<KVCommand>& entry) { return entry->JumpsTo(letter); });
}

void KVFlowline::CountDefinitions(ConnectionCounts& counts) const {
    for (const auto& icon : m_icons) {
        icon->CountDefinitions(counts);
    }
}

// Gives the lowest letter without a definition, counting A as 0: with A and C defined it is 1, for
// B. All letters taken gives -1.
int KVFlowline::FreeConnectionId() const {
    ConnectionCounts counts{};
    CountDefinitions(counts);
    for (int letter = 0; letter < CONNECTION_LETTERS; ++letter) {
        if (counts[static_cast<std::size_t>(letter)] == 0) {
            return letter;
        }
    }
    return -1;
}

// Searches from the top, so gaps do not matter: with A and C defined it is 2.
int KVFlowline::LastDefinedConnectionId() const {
    ConnectionCounts counts{};
    CountDefinitions(counts);
    for (int letter = CONNECTION_LETTERS - 1; letter >= 0; --letter) {
        if (counts[static_cast<std::size_t>(letter)] > 0) {
            return letter;
        }
    }
    return -1;
}

// Appends to both strings and judges by whether they are empty, so the caller passes them in
// empty. With A defined twice and a jump to an undefined C, they become "A" and "C" and the result
// is false. A definition without a jump is no error.
bool KVFlowline::FindConnectionErrors(std::string& duplicates, std::string& undefined) const {
    ConnectionCounts counts{};
    CountDefinitions(counts);
    for (int letter = 0; letter < CONNECTION_LETTERS; ++letter) {
        const int defined = counts[static_cast<std::size_t>(letter)];
        const char name = static_cast<char>('A' + letter);
        if (defined > 1) {
            duplicates += name;
        }
        if (defined == 0 && JumpsTo(letter)) {
            undefined += name;
        }
    }
    return duplicates.empty() && undefined.empty();
}

// ---- C text ---------------------------------------------------------------

void KVFlowline::GenerateCode(const KVDevice& device, std::string& out, int level) const {
    for (const auto& icon : m_icons) {
        icon->GenerateCode(device, out, m_name, level);
    }
}

// Shared by declaration and definition so that the two agree. The name goes in unchanged, so it
// has to consist of characters C allows in an identifier.
std::string KVFlowline::GetMacroHead() const { return "void TSM_" + m_name + "()"; }

// Written ahead of the bodies, a declaration lets a macro call one that is defined further down:
// Main gives "void TSM_Main();".
std::string KVFlowline::generate_declaration() const { return GetMacroHead() + ";\n"; }

void KVFlowline::generate_body(const KVDevice& device, std::string& out) const {
    out += GetMacroHead() + "\n{\n";
    // Level 1, as the icons' statements stand inside the function's braces.
    GenerateCode(device, out, 1);
    out += "}\n\n";
}

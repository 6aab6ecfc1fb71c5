// KVFlowline: the ordered icons of one macro, or of one branch of a decision
// or loop, always from a begin terminal to an end terminal.
//
// The flowline stacks its icons downward from its origin at their in points:
// icon i lies at (X - in.x, Y + a_i - in.y), a_i being minus the sum of the
// cell heights above it. It keeps the selection and insertion point of the
// view that shows it, inserts, moves, deletes, copies and pastes icons, and
// walks them for the checks, the queries and the C text.
#pragma once

#include "tessarin/document/command.h"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The icon clipboard ("Tessarin Icons"): a block of bytes in the archive
// encoding. A program with windows puts it on the system clipboard; tests and
// console programs keep it in memory.
class IconClipboard {
public:
    virtual ~IconClipboard() = default;
    virtual void set_icons(std::vector<std::uint8_t> block) = 0;
    // None when the clipboard holds no icons.
    virtual std::optional<std::vector<std::uint8_t>> get_icons() const = 0;
};

class MemoryClipboard : public IconClipboard {
public:
    void set_icons(std::vector<std::uint8_t> block) override { m_block = std::move(block); }
    std::optional<std::vector<std::uint8_t>> get_icons() const override { return m_block; }
    void Clear() { m_block.reset(); }

private:
    std::optional<std::vector<std::uint8_t>> m_block;
};

// What the icons' context menu offers at a point.
struct IconMenuState {
    // Cut, Copy, Delete, Toggle Breakpoint and Properties.
    bool icon_commands = true;
    bool properties = true;
};

class KVFlowline : public KVObject {
public:
    static constexpr std::int32_t INITIAL_WIDTH = 1800;
    static constexpr std::int32_t INITIAL_HEIGHT = 2700;
    static constexpr std::int32_t WIDTH_STEP = 900;
    static constexpr std::int32_t HEIGHT_STEP = 1350;
    // Where a view shows a macro's flowline.
    static constexpr KVPoint VIEW_ORIGIN{450, -150};
    // The Shift and Control keys in ClickAt's key flags.
    static constexpr unsigned KEY_SHIFT = 4;
    static constexpr unsigned KEY_CONTROL = 8;

    using Icons = std::list<std::unique_ptr<KVCommand>>;

    KVFlowline();
    ~KVFlowline() override;
    KVFlowline(const KVFlowline&) = delete;
    KVFlowline& operator=(const KVFlowline&) = delete;

    const char* get_class_name() const override { return "KVFlowline"; }
    // Name, extent, description (read from version 8 on), icons.
    void Serialize(Archive& ar) override;

    // A macro: the name, the description when given, and a begin and an end
    // terminal labelled with the name (into an empty list).
    void InitMacro(std::string_view name, const std::string* description = nullptr);
    // A branch of a decision or loop: the same with nested terminals.
    void InitBranch(std::string_view name);

    const std::string& GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    // Names the branches of every decision and loop in this flowline, nested
    // ones included, after the macro they now lie in: their connection
    // points' C labels and gotos carry it.
    void rename_branches(std::string_view name);
    const std::string& get_description() const { return m_description; }
    void set_description(std::string description) { m_description = std::move(description); }
    KVCommand* get_owner() const { return m_owner; }
    void set_owner(KVCommand* owner) { m_owner = owner; }
    KVSize get_size() const { return {m_width, m_height}; }
    void set_size(KVSize size) {
        m_width = size.cx;
        m_height = size.cy;
    }
    const Icons& icons() const { return m_icons; }
    // The icon at the position (0 is the begin terminal), null outside the
    // flowline: at once, the positions being counted once after each change
    // of the icons (a simulation steps through them one by one).
    KVCommand* icon_at(int position) const;

    // Geometry. All points are relative to the flowline's origin.
    // (0, 0, largest cell width, sum of the cell heights).
    KVRect GetExtent() const;
    // Grows or shrinks the drawing area in steps to hold the extent at the
    // origin; the new (width, height).
    KVSize FitScrollSize(std::int32_t origin_x, std::int32_t origin_y);
    // Places every icon (and nested icon) where a drawing at the origin puts it.
    void place(std::int32_t origin_x, std::int32_t origin_y);
    KVCommand* IconAt(std::int32_t x, std::int32_t y);
    KVCommand* FindInsertPoint(std::int32_t x, std::int32_t y);
    bool FindLabelRect(const KVCommand* icon, KVRect& rect) const;

    // Insertion.
    // A new icon for an insert command (a terminal for an unknown id); null
    // when it cannot be made (the 27th connection point, an id whose class is
    // not registered).
    std::unique_ptr<KVCommand> CreateIcon(int command_id);
    // On success the icon is taken from the pointer.
    bool InsertIconAt(std::unique_ptr<KVCommand>& icon, std::int32_t x, std::int32_t y);
    bool DropNewIcon(int command_id, std::int32_t x, std::int32_t y, std::int32_t origin_x, std::int32_t origin_y);
    KVCommand* InsertAtStart(std::unique_ptr<KVCommand> icon);
    KVCommand* InsertAtEnd(std::unique_ptr<KVCommand> icon);
    // Right after the icon of this list (after the begin terminal for null).
    KVCommand* insert_after(const KVCommand* after, std::unique_ptr<KVCommand> icon);
    KVCommand* FirstIcon() const;
    KVCommand* LastIconBeforeEnd() const;
    KVCommand* get_insert_point() const { return m_insert_point; }
    void SetInsertPoint(KVCommand* icon);
    bool SetInsertPointAt(std::int32_t origin_x, std::int32_t origin_y, std::int32_t x, std::int32_t y, KVPoint& point);
    void ShowInsertMark(bool show);

    // Selection (of selectable icons, also nested ones), newest first.
    const IconList& selection() const { return m_selection; }
    void ClearSelection();
    void SelectOnly(KVCommand* icon);
    void AddToSelection(KVCommand* icon);
    void RemoveFromSelection(KVCommand* icon);
    KVCommand* FirstSelected() const;
    bool HasSingleSelection() const { return m_selection.size() == 1; }
    void CollectSelected(IconList& list);
    void CollectInRect(IconList& list, const KVRect& rect);
    bool SelectInRect(const KVRect& rect);
    // A press at (x, y) with the view's origin; true when the view must redraw.
    // With Control the icon joins or leaves the selection; with Shift the
    // selection becomes the icons from the one last clicked to this one. A
    // press on a line or a terminal puts the insertion point where an icon
    // dropped there would go.
    bool ClickAt(std::int32_t origin_x, std::int32_t origin_y, std::int32_t x, std::int32_t y, unsigned key_flags);
    void ReleaseAt();
    void PickAt(std::int32_t origin_x, std::int32_t origin_y, std::int32_t x, std::int32_t y);
    bool pressed_on_icon() const { return m_pressed_on_icon; }
    bool pressed_on_background() const { return m_pressed_on_background; }
    KVPoint last_press() const { return m_last_press; }
    // False when the menu has nothing to offer at the point (-1, -1: no point).
    bool UpdateContextMenu(std::int32_t origin_x, std::int32_t origin_y, std::int32_t x, std::int32_t y,
                           IconMenuState& menu);

    // Editing.
    // Deletes the selected icons when every one consents (CanDelete); false
    // when nothing is selected or an icon refused (nothing is deleted then).
    bool DeleteSelected();
    // Removes and deletes the icon, here or nested; true when found.
    bool RemoveIcon(KVCommand* icon);
    // Takes the icon out of this list or a nested one without deleting it.
    std::unique_ptr<KVCommand> detach_icon(KVCommand* icon);
    bool MoveSelectedToInsertPoint();
    // The selected icons as a clipboard block (the current format).
    std::vector<std::uint8_t> copy_selection();
    // Inserts the icons of a block (read as the current format) after the
    // insertion point or the begin terminal, keeping their order; an icon
    // that refuses (CanPaste) is left out. Raises
    // ArchiveError for a damaged block; nothing is inserted then.
    void paste_block(const std::vector<std::uint8_t>& block);
    void CopyToClipboard(IconClipboard& clipboard);
    // Nothing happens when the clipboard holds no icons.
    void PasteFromClipboard(const IconClipboard& clipboard);
    void ToggleBreakpoints();
    void ClearBreakpoints();
    // Every icon's consent, asked in order up to the first refusal; edited is
    // the flowline the deletion happens in (this one when null).
    bool CanDeleteAll(bool ask, const KVFlowline* edited = nullptr);

    // Queries (nested icons included).
    bool ContainsIcon(const KVCommand* icon) const;
    // The position of the icon in this list, or -1.
    int Find(const KVCommand* icon) const;
    KVFlowline* FindOwnerFlowline(const KVCommand* icon);
    std::uint32_t GetInterruptMask() const;
    bool FindMacroCall(std::string_view macro, const std::string* instance, KVFlowline** flowline = nullptr,
                       KVCommand** icon = nullptr);
    bool FindVariableUse(std::string_view name, KVFlowline** flowline = nullptr, KVCommand** icon = nullptr);
    bool CheckDevice(const KVDevice& device, KVFlowline** flowline = nullptr, KVCommand** icon = nullptr);
    // The first line, in the order of the icons, that the C compiler would refuse.
    bool find_compile_problem(KVCompileProblem& problem) const;
    bool FindConnectionDefinition(int letter, KVCommand*& icon);
    bool JumpsTo(int letter) const;
    void CountDefinitions(ConnectionCounts& counts) const;
    int FreeConnectionId() const;
    int LastDefinedConnectionId() const;
    // Appends the letters defined more than once and those jumped to but not
    // defined; true when both stay empty.
    bool FindConnectionErrors(std::string& duplicates, std::string& undefined) const;

    // C text.
    // Every icon's operation of the same name, as a simulation starts and ends.
    void ResetSimulation();
    void FinishSimulation();
    void GenerateCode(const KVDevice& device, std::string& out, int level) const;
    // "void TSM_<name>()".
    std::string GetMacroHead() const;
    // The declaration line and the whole function of the macro.
    std::string generate_declaration() const;
    void generate_body(const KVDevice& device, std::string& out) const;

private:
    Icons::iterator iterator_of(const KVCommand* icon);
    // The icon of the cell holding the point (bounds inclusive, end terminal
    // excluded) and the point relative to that icon's origin.
    KVCommand* insert_cell_at(std::int32_t x, std::int32_t y, KVPoint& relative);
    // Places the icons, taken from the list's tail, after the insertion point.
    void insert_block(std::vector<std::unique_ptr<KVCommand>> block);
    void init(std::string_view name, bool nested);
    // Selects the icons from the anchor to the icon: the two, or the
    // decisions and loops that hold them, and those between them in the
    // flowline that holds both.
    void select_range(KVCommand* icon);

    std::string m_name;
    std::string m_description;
    KVCommand* m_insert_point = nullptr;
    Icons m_icons;
    // The icons by position; empty until asked for after a change.
    mutable std::vector<KVCommand*> m_positions;
    std::int32_t m_width = INITIAL_WIDTH;
    std::int32_t m_height = INITIAL_HEIGHT;
    KVCommand* m_owner = nullptr;
    IconList m_selection;
    bool m_pressed_on_icon = false;
    bool m_pressed_on_background = false;
    KVPoint m_last_press;
    // Where a Shift-click's range starts: the icon last clicked without Shift.
    KVCommand* m_anchor = nullptr;
};

// Reads the icons of a clipboard block or a list record in the current format.
std::vector<std::unique_ptr<KVCommand>> read_icon_block(const std::vector<std::uint8_t>& block);

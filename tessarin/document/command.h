// KVCommand, the base of every flowchart icon, and the table through which a
// flowline makes a new icon for an insert command. Each icon kind is a class
// derived from it and a row of the kinds' list (icon_kind_list.h).
//
// Icons are stacked on a flowline in logical units in which y grows upward,
// so a flowline grows toward negative y. Every icon operation takes and gives
// positions relative to the icon's origin, the top-left corner of its body.
// A flowline positions each icon by its in point.
#pragma once

#include "tessarin/document/archive.h"
#include "tessarin/document/icon_kind_list.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class KVCommand;
class KVDevice;
class KVFlowline;
class CKelvarDoc;
class KVSimContext;

struct KVPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const KVPoint&, const KVPoint&) = default;
};

struct KVSize {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    friend bool operator==(const KVSize&, const KVSize&) = default;
};

// left, top, right, bottom. Cell and body rectangles are (0, 0, width, height)
// with a positive height although they extend downward; absolute icon
// rectangles have bottom = top - height.
struct KVRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    friend bool operator==(const KVRect&, const KVRect&) = default;
};

// Whether two rectangles of the flowline's coordinates overlap; either may be
// given with its corners in any order.
bool rects_intersect(const KVRect& a, const KVRect& b);

using IconList = std::vector<KVCommand*>;

// One counter per connection-point letter A to Z.
inline constexpr int CONNECTION_LETTERS = 26;
using ConnectionCounts = std::array<int, CONNECTION_LETTERS>;

// A line of an icon that the C compiler would refuse: the icon, the line as
// the user sees it and why.
struct KVCompileProblem {
    const KVCommand* icon = nullptr;
    std::string line;
    std::string reason;
};

class KVCommand : public KVObject {
public:
    // Geometry shared by all icons (decisions, loops and terminals replace some).
    static constexpr std::int32_t BODY_WIDTH = 250;
    static constexpr std::int32_t BODY_HEIGHT = 100;
    static constexpr std::int32_t CELL_WIDTH = 550;
    static constexpr std::int32_t CELL_HEIGHT = 150;
    static constexpr KVPoint IN_POINT{125, 0};
    static constexpr KVPoint INSERT_MARK_POINT{0, -125};
    static constexpr KVPoint LABEL_OFFSET{IN_POINT.x + 175, -50};
    static constexpr int LINE_WIDTH = 3;
    static constexpr int TEXT_HEIGHT = 45;
    static constexpr int HIGHLIGHT_MARGIN = 10;
    static constexpr int BREAKPOINT_RADIUS = 15;
    // Labels and display texts longer than this are shown cut, with "...".
    static constexpr std::size_t TEXT_LIMIT = 25;

    KVCommand();
    explicit KVCommand(std::string label);
    ~KVCommand() override;
    KVCommand(const KVCommand&) = delete;
    KVCommand& operator=(const KVCommand&) = delete;

    // The kind's record. Every kind gives its own, which writes the label
    // (this one) first and its own fields after it.
    void Serialize(Archive& ar) override = 0;

    // Geometry, relative to the icon's origin.
    virtual KVRect GetCellRect() const;
    KVRect GetBodyRect() const { return {0, 0, BODY_WIDTH, BODY_HEIGHT}; }
    virtual KVPoint GetInPoint() const;
    KVPoint GetLabelAnchor() const { return GetLabelOffset(); }
    virtual KVPoint GetInsertMarkPoint() const;
    virtual KVPoint GetLabelOffset() const;

    // Where the icon lies (the view's drawing calls this for every icon, and
    // so does the flowline's Place); owners also place their branches.
    virtual void place_at(std::int32_t x, std::int32_t y);
    KVPoint get_position() const { return {m_x, m_y}; }
    // The body at the last placed position: left x, top y, right x + 250,
    // bottom y - 100.
    KVRect GetIconRect() const;

    // Selection and marks.
    virtual bool IsSelectable() const;
    void SetSelected(bool selected) { m_selected = selected; }
    bool IsSelected() const { return m_selected; }
    void SetMark(bool mark) { m_mark = mark; }
    bool IsMarked() const { return m_mark; }
    void SetInsertMark(bool mark) { m_insert_mark = mark; }
    bool has_insert_mark() const { return m_insert_mark; }
    void SetCurrent(bool current) { m_current = current; }
    bool is_current() const { return m_current; }
    bool HasBreakpoint() const { return m_breakpoint; }
    void SetBreakpoint(bool breakpoint) { m_breakpoint = breakpoint; }
    virtual void ClearBreakpoints();

    // Consent to being deleted from the flowline being edited (the macro the
    // user works on); with ask an owner of icons may ask the user first
    // (through Requests()).
    virtual bool CanDelete(bool ask, const KVFlowline& edited);
    // Consent to being pasted into the flowline being edited.
    virtual bool CanPaste(const KVFlowline& edited);
    virtual bool AcceptsInsertPoint() const;
    // Whether a single step of the simulation stops on the icon.
    virtual bool IsStepPoint() const;

    // The icon (or nested icon) under a point the flowline found in the cell.
    virtual KVCommand* HitTest(std::int32_t x, std::int32_t y);
    // Adds the icon at the head of the list when it is selectable and its
    // icon rectangle meets the rectangle (absolute); owners add nested icons.
    virtual void CollectInRect(IconList& list, const KVRect& rect);
    // Removes and deletes a nested icon; true when found.
    virtual bool RemoveNested(KVCommand* icon);
    // Takes a nested icon out of the branch holding it without deleting it.
    virtual std::unique_ptr<KVCommand> detach_nested(KVCommand* icon);
    // Appends the selected icons of the nested flowlines.
    virtual void CollectSelected(IconList& list);
    virtual bool ContainsIcon(const KVCommand* icon) const;
    // The label rectangle of a nested icon, moved by the branch's offset.
    virtual bool FindLabelRect(const KVCommand* icon, KVRect& rect) const;
    // The nested flowline that holds the icon.
    virtual KVFlowline* FindOwnerFlowline(const KVCommand* icon);
    // The icon after which an insertion at the point would go when the point
    // lies inside a nested flowline.
    virtual KVCommand* FindNestedInsertPoint(std::int32_t x, std::int32_t y);
    // Inserts the icon into a nested flowline at the point; on success the
    // icon is taken from the pointer.
    virtual bool InsertNested(std::unique_ptr<KVCommand>& icon, std::int32_t x, std::int32_t y);

    // Texts.
    const std::string& GetLabel() const { return m_label; }
    void SetLabel(std::string label) { m_label = std::move(label); }
    std::string GetName() const { return GetLabel(); }
    void SetName(std::string name) { SetLabel(std::move(name)); }
    // What the icon shows below its label: the label unless replaced.
    virtual std::string GetDisplayText() const;
    // The text as drawn: its first 25 characters and "..." when longer.
    static std::string cut_text(std::string_view text);

    // Opens the icon's properties for the document through the editor
    // installed for its class; true when confirmed. Without an editor (a
    // program without windows) nothing opens and the answer is false.
    virtual bool EditProperties(CKelvarDoc& document);

    // The icon's C text at the indentation level; macro is the name of the
    // flowline's macro (connection-point labels use it). Every kind gives its
    // own, the terminal one that writes nothing.
    virtual void GenerateCode(const KVDevice& device, std::string& out, const std::string& macro, int level) const = 0;

    // Queries; owners answer for their branches too.
    virtual std::uint32_t GetInterruptMask() const;
    // instance null: a flowchart macro; otherwise a component's display name.
    virtual bool CallsMacro(std::string_view macro, const std::string* instance) const;
    // By default, whether CollectVariableNames names it.
    virtual bool UsesVariable(std::string_view name) const;
    // Adds the names of the variables the icon itself uses (not those of its
    // branches), in the order it names them.
    virtual void CollectVariableNames(std::vector<std::string>& names) const;
    // The first line of the icon (then of its branches) whose C the compiler
    // would refuse; false when there is none.
    virtual bool find_compile_problem(KVCompileProblem& problem) const;
    virtual void CountDefinitions(ConnectionCounts& counts) const;
    virtual bool JumpsTo(int letter) const;
    virtual bool FindConnectionDefinition(int letter, KVCommand*& icon);
    virtual bool FitsDevice(const KVDevice& device) const;

    // Simulation. Simulate runs the icon once on the simulated chip and gives
    // the instruction cycles of the step; it may move the engine into a
    // branch or elsewhere. Every kind gives its own step (the terminal's and
    // the C code's take no cycles and do nothing). OnBranchEnd is asked of
    // the owner of a branch when the engine reaches the branch's end: true
    // carries on after the owner, false runs the owner again.
    // ResetSimulation and FinishSimulation are called on every icon as a
    // simulation starts and ends.
    virtual std::int64_t Simulate(KVSimContext& engine, KVDevice& device, CKelvarDoc& document) = 0;
    virtual bool OnBranchEnd(KVSimContext& engine, KVDevice& device, CKelvarDoc& document);
    virtual void ResetSimulation();
    virtual void FinishSimulation();

    // Indentation of the generated C.
    static std::string Indent(int level);
    static std::string IndentLines(std::string_view text, int level);

private:
    bool m_selected = false;
    bool m_mark = false;
    bool m_current = false;
    bool m_insert_mark = false;
    bool m_breakpoint = false;
    std::string m_label;
    std::int32_t m_x = 0;
    std::int32_t m_y = 0;
};

// Makes a new icon for a flowline (branches are named after it; connection
// points take its free letters). Null when the icon cannot be made.
using IconFactory = std::function<std::unique_ptr<KVCommand>(KVFlowline& flowline)>;

// The factory of an insert command; registering an id again replaces it, an
// empty factory removes it.
void register_icon_factory(int command_id, IconFactory factory);
// Null for an id without a factory.
const IconFactory* find_icon_factory(int command_id);

// The icons' properties dialogs, which need windows that the model does not
// have: the application installs one at start-up.
class IconPropertyEditor {
public:
    virtual ~IconPropertyEditor() = default;
    // Runs the dialog of the icon's class: true when the user confirmed and
    // the icon took the edited fields; false when the user cancelled or the
    // class has no dialog.
    virtual bool EditProperties(KVCommand& icon, CKelvarDoc& document) = 0;
};
// Installs the editor that every icon's EditProperties asks (null takes it
// away); the caller keeps it alive while it is installed. Asking with none
// installed is a programming error.
void install_property_editor(IconPropertyEditor* editor);

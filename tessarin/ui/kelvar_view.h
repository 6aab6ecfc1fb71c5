// CKelvarView: the flowchart window's view of one macro (or one branch's
// flowline) of a document. It draws the flowline with its description at
// three zoom levels, prints it across pages, and is where the user edits it:
// click, Ctrl-click and rubber band selection, moving the selected icons by
// dragging them to an insertion point, new icons dragged from the command
// toolbox, the Edit commands (cut, copy, paste, delete, properties,
// breakpoints) and the icons' context menu.
//
// Commands arrive by id (on_command) from menus, keys and the context menu;
// update_command answers whether an id is enabled and checked, so a frame can
// set its menus and toolbar from the same rules.
#pragma once

#include "tessarin/ui/view_commands.h"
#include "tessarin/ui/zoom_view.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>
#include <string>

class CKelvarDoc;
class KVCommand;
class KVFlowline;
class QLabel;
class QMenu;
class QPainter;
class QPagedPaintDevice;
class QRubberBand;

struct CommandState {
    bool enabled = false;
    bool checked = false;
};

// What the view needs to know of a running simulation.
class ViewSimulation {
public:
    virtual ~ViewSimulation() = default;
    virtual bool is_running() const = 0;
    virtual bool is_paused() const = 0;
    // The icon the simulation stands on, or null.
    virtual KVCommand* current_icon() const = 0;
};

// How a flowline is cut into printed pages.
struct PrintLayout {
    int pages_across = 1;
    int pages_down = 1;
    int page_count() const { return pages_across * pages_down; }
};
PrintLayout lay_out_pages(KVSize flowline, KVSize page);
// The layout without the rows of pages below drawn_height (the depth the
// icons reach below the top of the first page), which would print blank.
PrintLayout without_blank_rows(PrintLayout layout, std::int32_t drawn_height, std::int32_t page_height);

class CKelvarView : public CZoomView {
public:
    explicit CKelvarView(CKelvarDoc& document, QWidget* parent = nullptr);
    ~CKelvarView() override;

    CKelvarDoc& GetDocument() const { return m_document; }
    void SetFlowline(KVFlowline* flowline) { m_flowline = flowline; }
    KVFlowline* GetFlowline() const { return m_flowline; }
    // null: no simulation (editing allowed).
    void set_simulation(const ViewSimulation* simulation) { m_simulation = simulation; }

    // The first update: the main macro unless a flowline was set, the extent
    // and the zoom.
    void OnInitialUpdate();
    // A document update: the extent from the flowline's size, and a redraw.
    void on_update();
    // "<document title> - Main" for the main macro, else "Macro - <name>".
    std::string GetViewTitle(const std::string& document_title) const;
    // The part of the flowchart in the window, in logical units.
    KVRect GetVisibleRect() const;
    // Where the flowline's icons and their labels are drawn within the area,
    // in viewport pixels (empty without a flowline).
    QRect drawn_rect(const QRect& within);
    void SetExtent(std::int32_t width, std::int32_t height);
    // Centres the icon in the window unless it is in sight already (whole,
    // with fully_visible; in part, without); redraws either way.
    void show_icon(const KVCommand& icon, bool fully_visible);
    // Draws the flowline again.
    void redraw();

    // Commands by id; false for an id the view does not handle.
    bool on_command(int id);
    // None for an id the view does not handle.
    std::optional<CommandState> update_command(int id) const;
    // 4 (100%), 2 (50%) or 1 (25%).
    int get_zoom_level() const { return m_zoom_level; }

    // The toolbox's drag, relayed by the frame: screen coordinates.
    void BeginToolboxDrag();
    void ShowDragFeedback(bool continuing, QPoint screen);
    bool DropNewIcon(int command_id, QPoint screen);

    // The insertion arrow that follows the pointer while icons are dragged.
    const QLabel& insertion_arrow() const { return *m_arrow; }
    bool is_moving() const { return m_moving; }
    // The resource number of the view's cursor while moving icons (0 else).
    int cursor_id() const { return m_cursor_id; }

    // The icons' context menu at a screen point; (-1, -1) asks for it from
    // the keyboard, at the newest selected icon. Opens without waiting; the
    // menu stays reachable through last_context_menu until the next one.
    void open_context_menu(QPoint screen);
    QMenu* last_context_menu() const { return m_menu.get(); }

    // Prints every page of the flowline into a PDF file on a page of the
    // given size in millimetres (the whole page printable). False with a
    // message when the file cannot be written; no file is left then.
    bool print_to_pdf(const QString& path, QSizeF page_mm = QSizeF(190, 270));
    // Prints every page of the flowline on a printer (or any paged device);
    // false when the device cannot be painted on.
    bool Print(QPagedPaintDevice& printer);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void print_pages(QPagedPaintDevice& printer, QPainter& painter);
    bool simulation_running() const;
    bool selection_empty() const;
    KVPoint to_logical(QPoint device) const;
    // After an edit that changed the flowline: fit, extent, modified, redraw.
    void flowline_changed();
    void follow_insert_point(QPoint device);
    void start_moving();
    void finish_moving();
    void finish_rubber_band(QPoint device);

    void OnZoom(int id);
    void OnEditCut();
    void OnEditCopy();
    void OnEditPaste();
    void OnEditDelete();
    // Selects every selectable icon of the macro (the nested ones come with
    // the icons that hold them).
    void OnEditSelectAll();
    void OnIconProperties();
    void OnToggleBreakpoint();

    CKelvarDoc& m_document;
    KVFlowline* m_flowline = nullptr;
    const ViewSimulation* m_simulation = nullptr;
    QLabel* m_arrow;
    bool m_toolbox_drag_started = false;
    QRubberBand* m_rubber_band;
    bool m_rubber_banding = false;
    QPoint m_press;
    bool m_moving = false;
    int m_cursor_id = 0;
    int m_zoom_level = 4;
    std::unique_ptr<QMenu> m_menu;
};

/*
 * Shows one flowline in a scrolling, zooming window and turns mouse, key, menu and toolbox input
 * into changes of it. Device positions are converted to logical units and handed, with ORIGIN, to
 * the flowline, which does the hit testing, selecting and moving; the view itself keeps the state
 * of the gesture, such as the press point and whether icons are being moved. Keys and context menu
 * items go through on_command, which asks update_command whether the command may run. Changes to
 * the icons end in a new scroll extent, a modified document and a redraw. Painting and printing
 * share the same drawing of placed contents.
 */
#include "tessarin/ui/kelvar_view.h"

#include "platform/file.h"

#include "tessarin/document/archive.h"
#include "tessarin/document/document.h"
#include "tessarin/document/flowline.h"
#include "tessarin/document/requests.h"
#include "tessarin/ui/cursors.h"
#include "tessarin/ui/icon_clipboard.h"
#include "tessarin/ui/icon_drawing.h"

#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRubberBand>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Placing, hit testing and fitting must all use this one origin; with different ones, clicks would
// miss the icons as drawn.
constexpr KVPoint ORIGIN = KVFlowline::VIEW_ORIGIN;
// Below the lowest icon's cell: room for the lines that reach past it.
constexpr std::int32_t PRINT_BOTTOM_MARGIN = 100;
// A press must be followed by more than this many pixels of movement before
// it moves icons or opens a rubber band.
constexpr int DRAG_THRESHOLD = 5;

// The icons' context menu: item id, text; 0 stands for a separator.
struct MenuItem {
    int id;
    const char* text;
};
constexpr MenuItem ICON_MENU[] = {
    {ID_POPUP_CUT, "&Cut"},
    {ID_POPUP_COPY, "Co&py"},
    {ID_POPUP_PASTE, "&Paste"},
    {ID_POPUP_DELETE, "&Delete"},
    {0, ""},
    {ID_POPUP_BREAKPOINT, "Toggle Breakpoint"},
    {0, ""},
    {ID_POPUP_PROPERTIES, "Pr&operties..."},
};

// The keys of the view's commands.
struct KeyCommand {
    int key;
    Qt::KeyboardModifiers modifiers;
    int id;
};
// Modifiers are compared exactly, so Delete alone deletes, Shift+Delete cuts and Ctrl+Delete
// matches nothing here.
const KeyCommand KEY_COMMANDS[] = {
    {Qt::Key_X, Qt::ControlModifier, ID_EDIT_CUT},    {Qt::Key_Delete, Qt::ShiftModifier, ID_EDIT_CUT},
    {Qt::Key_C, Qt::ControlModifier, ID_EDIT_COPY},   {Qt::Key_Insert, Qt::ControlModifier, ID_EDIT_COPY},
    {Qt::Key_V, Qt::ControlModifier, ID_EDIT_PASTE},  {Qt::Key_Insert, Qt::ShiftModifier, ID_EDIT_PASTE},
    {Qt::Key_Delete, Qt::NoModifier, ID_EDIT_DELETE}, {Qt::Key_F9, Qt::NoModifier, ID_TOGGLE_BREAKPOINT},
    {Qt::Key_F4, Qt::NoModifier, ID_ZOOM_100},        {Qt::Key_F3, Qt::NoModifier, ID_ZOOM_50},
    {Qt::Key_F2, Qt::NoModifier, ID_ZOOM_25},
};

// The context menu's ids reach the handlers of the Edit menu's.
int main_command(int id) {
    // Ids that are not from the context menu pass through unchanged, so callers can translate any
    // id without checking its origin.
    switch (id) {
    case ID_POPUP_CUT: return ID_EDIT_CUT;
    case ID_POPUP_COPY: return ID_EDIT_COPY;
    case ID_POPUP_DELETE: return ID_EDIT_DELETE;
    case ID_POPUP_PROPERTIES: return ID_ICON_PROPERTIES;
    case ID_POPUP_PASTE: return ID_EDIT_PASTE;
    case ID_POPUP_BREAKPOINT: return ID_TOGGLE_BREAKPOINT;
    default: return id;
    }
}

// A level is the zoom factor in tenths: 4 becomes 0.4, 2 becomes 0.2 and 1 becomes 0.1 where the
// callers multiply it. The default case serves ID_ZOOM_100.
int zoom_level_of(int id) {
    switch (id) {
    case ID_ZOOM_50: return 2;
    case ID_ZOOM_25: return 1;
    default: return 4;
    }
}

// The flowline's icons where they were last placed, and its description.
void draw_placed_contents(QPainter& painter, const KVFlowline& flowline) {
    draw_description(painter, flowline.get_description(), {ORIGIN.x - 125, ORIGIN.y / 2});
    draw_placed_icons(painter, flowline);
}

void draw_contents(QPainter& painter, KVFlowline& flowline) {
    // Positions are set anew before drawing, so an edit since the last paint needs no separate
    // placing step.
    flowline.place(ORIGIN.x, ORIGIN.y);
    draw_placed_contents(painter, flowline);
}

}  // namespace

PrintLayout lay_out_pages(KVSize flowline, KVSize page) {
    const auto count = [](std::int32_t length, std::int32_t step) {
        // Division rounded up, with at least one page. A length of 2970 on a step of 2970 gives
        // 5939 / 2970 = 1, a length of 4500 gives 7469 / 2970 = 2, and an empty flowline still
        // gets 1. A step of zero or less also gives 1 instead of dividing by it.
        return step <= 0 ? 1 : std::max(1, (length + step - 1) / step);
    };
    return {count(flowline.cx, page.cx), count(flowline.cy, page.cy)};
}

// Can lower the number of rows but not raise it. A drawn height of 3000 on pages of 2970 needs
// 5969 / 2970 = 2 rows, so a layout of 3 down becomes 2. The layout must have at least one row, as
// lay_out_pages ensures, or the bounds of the clamp would be reversed.
PrintLayout without_blank_rows(PrintLayout layout, std::int32_t drawn_height, std::int32_t page_height) {
    if (page_height > 0) {
        // Computed in 64 bits so that adding the page height to a large drawn height cannot
        // overflow.
        const std::int64_t rows = (std::max<std::int64_t>(drawn_height, 1) + page_height - 1) / page_height;
        layout.pages_down = static_cast<int>(std::clamp<std::int64_t>(rows, 1, layout.pages_down));
    }
    return layout;
}

// The arrow and the rubber band are children of the viewport: they are positioned in its
// coordinates, and Qt deletes them with it.
CKelvarView::CKelvarView(CKelvarDoc& document, QWidget* parent)
    : CZoomView(parent), m_document(document), m_arrow(new QLabel(viewport())),
      m_rubber_band(new QRubberBand(QRubberBand::Rectangle, viewport())) {
    m_arrow->setPixmap(cursor_picture(INSERTION_ARROW_CURSOR));
    m_arrow->setGeometry(0, 0, 32, 32);
    // The arrow lies inside the viewport where the pointer moves; without this attribute it would
    // catch mouse events meant for the view.
    m_arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_arrow->hide();
    m_rubber_band->hide();
    viewport()->setBackgroundRole(QPalette::Base);
    // The paint event covers the viewport itself: no background fill first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

CKelvarView::~CKelvarView() = default;

void CKelvarView::OnInitialUpdate() {
    // A view that was given a macro's flowline beforehand keeps it; the others show the document's
    // main flowline.
    if (m_flowline == nullptr) {
        m_flowline = m_document.GetMainMacro();
    }
    m_arrow->hide();
    SetZoomFactor(m_zoom_level * 0.1);
    if (m_flowline != nullptr) {
        // A stored size too small for the icons (a file written without
        // fitting it) would keep the lower icons out of the scroll range: it
        // grows to hold them; a larger one stays as stored.
        const KVSize stored = m_flowline->get_size();
        const KVSize fitted = m_flowline->FitScrollSize(ORIGIN.x, ORIGIN.y);
        // The larger value is taken for each dimension on its own: stored 2000 x 3000 and fitted
        // 1500 x 4000 give 2000 x 4000. The stored size is read before the fitting.
        m_flowline->set_size({std::max(stored.cx, fitted.cx), std::max(stored.cy, fitted.cy)});
    }
    on_update();
}

void CKelvarView::on_update() {
    if (m_flowline != nullptr) {
        // Takes the flowline's size as it stands, without fitting it to the icons;
        // flowline_changed does the fitting after an edit.
        const KVSize size = m_flowline->get_size();
        SetExtent(size.cx, size.cy);
    }
    redraw();
}

std::string CKelvarView::GetViewTitle(const std::string& document_title) const {
    // The main flowline is recognised by identity, not by its name, so a macro of any name gets
    // the macro title.
    if (m_flowline != nullptr && m_flowline == m_document.GetMainMacro()) {
        return document_title + " - Main";
    }
    return "Macro - " + (m_flowline != nullptr ? m_flowline->GetName() : std::string());
}

KVRect CKelvarView::GetVisibleRect() const {
    const QRect client = viewport()->rect();
    const KVPoint top_left = DeviceToLogical(client.topLeft());
    const KVPoint bottom_right = DeviceToLogical(client.bottomRight());
    // Since y grows upward, top is the larger y and bottom the smaller; code comparing edges must
    // order them first, as show_icon does.
    return {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
}

// Gives the device rectangle that the icons cover within the given area, as the union of their
// cells widened by their texts. It places the icons first so that the positions match what
// painting will use.
QRect CKelvarView::drawn_rect(const QRect& within) {
    if (m_flowline == nullptr) return {};
    m_flowline->place(ORIGIN.x, ORIGIN.y);
    // The font is measured without a painter, so the widths are in logical units and can be added
    // to logical positions.
    const QFontMetrics metrics(flowchart_font());
    QRect drawn;
    for (const auto& icon : m_flowline->icons()) {
        const KVPoint at = icon->get_position();
        const KVRect cell = icon->GetCellRect();
        // An icon's label and text lie in its rows: an icon whose rows miss
        // the area draws nothing there, and its texts are not measured.
        const QRect rows =
            QRect(LogicalToDevice(at), LogicalToDevice({at.x + cell.right, at.y - cell.bottom})).normalized();
        // This cheap test comes before the text measuring, which is the costly part for a long
        // flowline.
        if (rows.bottom() < within.top() || rows.top() > within.bottom()) continue;
        // A long label or text reaches past the cell; a text's height of room
        // is kept after it.
        const int text =
            std::max(metrics.horizontalAdvance(QString::fromStdString(KVCommand::cut_text(icon->GetLabel()))),
                     metrics.horizontalAdvance(QString::fromStdString(KVCommand::cut_text(icon->GetDisplayText()))));
        // For example, a cell 400 wide with the label starting at 280 and a text of 300 reaches
        // 280 + 300 + 45 = 625, so 625 is used instead of 400.
        const std::int32_t right = std::max(cell.right, icon->GetLabelOffset().x + text + KVCommand::TEXT_HEIGHT);
        drawn |= QRect(LogicalToDevice(at), LogicalToDevice({at.x + right, at.y - cell.bottom})).normalized();
    }
    // The union may reach far past the area asked about, so it is cut back to it.
    return drawn & within;
}

void CKelvarView::SetExtent(std::int32_t width, std::int32_t height) { SetZoomSizes({width, height}); }

bool CKelvarView::simulation_running() const { return m_simulation != nullptr && m_simulation->is_running(); }

bool CKelvarView::selection_empty() const { return m_flowline == nullptr || m_flowline->selection().empty(); }

KVPoint CKelvarView::to_logical(QPoint device) const { return DeviceToLogical(device); }

namespace {

// Orders the edges by number, so that top becomes the smaller y whatever the direction of the
// axis. Both rectangles of an overlap test need this before their edges can be compared with min
// and max.
KVRect normalised(KVRect rect) {
    if (rect.left > rect.right) std::swap(rect.left, rect.right);
    if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
    return rect;
}

}  // namespace

void CKelvarView::show_icon(const KVCommand& icon, bool fully_visible) {
    // The icon's rectangle follows from its position, which may be out of date after an edit, so
    // the flowline is placed before it is read.
    if (m_flowline != nullptr) m_flowline->place(ORIGIN.x, ORIGIN.y);
    const KVRect rect = normalised(icon.GetIconRect());
    const KVRect visible = normalised(GetVisibleRect());
    const KVRect common{std::max(rect.left, visible.left), std::max(rect.top, visible.top),
                        std::min(rect.right, visible.right), std::min(rect.bottom, visible.bottom)};
    // The strict comparison means that rectangles which merely touch at an edge do not meet.
    const bool meets = common.left < common.right && common.top < common.bottom;
    // An icon from x 0 to 250 in a view from 100 to 1000 shares 100 to 250 with it: that is enough
    // in the plain case, but with fully_visible the shared part differs from the icon and the view
    // is centred on it.
    const bool in_sight = fully_visible ? meets && common == rect : meets;
    if (!in_sight) CentreOnLogical((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    redraw();
}

// Only schedules a paint event; Qt merges several requests into one, so calling this more than
// once in a handler costs little.
void CKelvarView::redraw() { viewport()->update(); }

// Called after an edit that may have added, removed or moved icons. It needs a flowline, and fits
// its size so that the scroll range covers the icons in their new places.
void CKelvarView::flowline_changed() {
    const KVSize size = m_flowline->FitScrollSize(ORIGIN.x, ORIGIN.y);
    SetExtent(size.cx, size.cy);
    m_document.SetModifiedFlag(true);
    redraw();
}

// ---- commands ---------------------------------------------------------------

std::optional<CommandState> CKelvarView::update_command(int id) const {
    const int command = main_command(id);
    // A paused simulation still counts as running, so editing stays off until it is stopped.
    const bool editing = m_flowline != nullptr && !simulation_running();
    switch (command) {
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
    case ID_EDIT_DELETE: return CommandState{editing && !selection_empty(), false};
    case ID_EDIT_PASTE: return CommandState{editing && QtIconClipboard::has_icons(), false};
    case ID_EDIT_SELECT_ALL: return CommandState{editing, false};
    // The flowline can be used without a test of its own here, because editing is false when there
    // is none.
    case ID_ICON_PROPERTIES: return CommandState{editing && m_flowline->HasSingleSelection(), false};
    case ID_TOGGLE_BREAKPOINT: {
        // The breakpoint is the one icon command that is available during a simulation, and then
        // just while it is paused.
        if (simulation_running()) {
            // Paused: the icons the user picked, else the one the
            // simulation stands on.
            const KVCommand* current = m_simulation->current_icon();
            const bool current_icon = current != nullptr && current->IsSelectable();
            return CommandState{m_simulation->is_paused() && (!selection_empty() || current_icon), false};
        }
        return CommandState{editing && !selection_empty(), false};
    }
    case ID_ZOOM_100:
    case ID_ZOOM_50:
    case ID_ZOOM_25: return CommandState{true, zoom_level_of(command) == m_zoom_level};
    // No value means that the command is not one of this view's, which on_command reports by
    // returning false so that the caller can offer it elsewhere.
    default: return std::nullopt;
    }
}

bool CKelvarView::on_command(int id) {
    // The state is asked for at the moment of running, whichever way the command came in. The
    // handlers below use m_flowline without testing it and rely on this check, since their
    // commands are disabled when no flowline is there to work on.
    const std::optional<CommandState> state = update_command(id);
    if (!state) {
        return false;
    }
    if (!state->enabled) {
        return true;  // a key of a disabled command does nothing
    }
    switch (const int command = main_command(id)) {
    case ID_EDIT_CUT: OnEditCut(); break;
    case ID_EDIT_COPY: OnEditCopy(); break;
    case ID_EDIT_PASTE: OnEditPaste(); break;
    case ID_EDIT_DELETE: OnEditDelete(); break;
    case ID_EDIT_SELECT_ALL: OnEditSelectAll(); break;
    case ID_ICON_PROPERTIES: OnIconProperties(); break;
    case ID_TOGGLE_BREAKPOINT: OnToggleBreakpoint(); break;
    // Just the three zoom commands get here, as update_command gives no state for unknown ids.
    default: OnZoom(command); break;
    }
    return true;
}

void CKelvarView::OnZoom(int id) {
    const int level = zoom_level_of(id);
    // Choosing the current level again leaves the view as it is.
    if (level != m_zoom_level) {
        m_zoom_level = level;
        SetZoom(level * 0.1);
    }
}

void CKelvarView::OnEditCopy() {
    QtIconClipboard clipboard;
    m_flowline->CopyToClipboard(clipboard);
}

void CKelvarView::OnEditSelectAll() {
    m_flowline->ClearSelection();
    for (const auto& icon : m_flowline->icons())
        if (icon->IsSelectable()) m_flowline->AddToSelection(icon.get());
    redraw();
}

void CKelvarView::OnEditCut() {
    // The copy must come first: it takes the selected icons, which the next step removes.
    OnEditCopy();
    m_flowline->DeleteSelected();
    flowline_changed();
}

void CKelvarView::OnEditPaste() {
    // The old selection is dropped before the clipboard is read, so it is gone even if the paste
    // fails; that is why the error path below redraws as well.
    m_flowline->ClearSelection();
    try {
        m_flowline->PasteFromClipboard(QtIconClipboard());
    } catch (const ArchiveError& error) {
        Requests().Message(std::string("The icons on the clipboard cannot be pasted: they are damaged (") +
                               error.what() + ").",
                           RequestIcon::Exclamation);
        redraw();
        // A failed paste returns before the document is marked as modified.
        return;
    }
    // Runs after a successful paste and before flowline_changed, so that the pasted icons are
    // resolved by the time they are fitted and drawn.
    m_document.ResolveComponentCalls();
    flowline_changed();
}

void CKelvarView::OnEditDelete() {
    m_flowline->DeleteSelected();
    flowline_changed();
}

void CKelvarView::OnIconProperties() {
    // The document counts as modified only when EditProperties reports true; the redraw happens
    // either way.
    if (KVCommand* icon = m_flowline->FirstSelected(); icon != nullptr && icon->EditProperties(m_document)) {
        m_document.SetModifiedFlag(true);
    }
    redraw();
}

void CKelvarView::OnToggleBreakpoint() {
    // With nothing picked during a simulation, the icon it stands on is toggled directly. In the
    // other cases the flowline toggles the breakpoints of the selection.
    if (simulation_running() && selection_empty()) {
        if (KVCommand* current = m_simulation->current_icon()) {
            current->SetBreakpoint(!current->HasBreakpoint());
        }
    } else {
        m_flowline->ToggleBreakpoints();
    }
    redraw();
}

// ---- drawing and printing ---------------------------------------------------

void CKelvarView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    // The viewport is marked as painted opaquely, so Qt does not clear it; this fill must come
    // before the early return, or a view without a flowline would show leftover pixels.
    painter.fillRect(viewport()->rect(), Qt::white);
    if (m_flowline == nullptr) {
        return;
    }
    // Only the icons near the part to paint are drawn: long flowcharts
    // scroll and zoom without drawing what lies outside the window.
    painter.setClipRect(event->rect());
    // Set after the clip, which is given in device pixels and would be read as logical units under
    // this transform.
    painter.setTransform(logical_transform());
    draw_contents(painter, *m_flowline);
}

bool CKelvarView::Print(QPagedPaintDevice& printer) {
    // Nothing to print counts as success, so the caller reports no error.
    if (m_flowline == nullptr) {
        return true;
    }
    // Pages show no inverted icons and no insertion mark.
    m_flowline->ClearSelection();
    KVCommand* const marked = m_flowline->get_insert_point();
    // Remembered so that the mark comes back after printing only if it was shown before. The
    // selection is not restored.
    const bool mark_shown = marked != nullptr && marked->has_insert_mark();
    m_flowline->ShowInsertMark(false);
    redraw();
    QPainter painter;
    bool printed = painter.begin(&printer);
    if (printed) {
        print_pages(printer, painter);
        // Ending the painter is part of the result, because output is completed there and may
        // still fail.
        printed = painter.end();
    }
    if (mark_shown) {
        m_flowline->ShowInsertMark(true);
        redraw();
    }
    return printed;
}

void CKelvarView::print_pages(QPagedPaintDevice& printer, QPainter& painter) {
    // The page in logical units, from the page's size in millimetres: a
    // printer may round the paper to its own units (PDF to whole points),
    // which must not cost a row of pages.
    const QRectF page_mm = printer.pageLayout().paintRect(QPageLayout::Millimeter);
    // Device dots per 0.1 mm: at 1200 dpi this is about 4.724, so a page 210 mm wide is 2100 units
    // and lround(9921.26) = 9921 dots.
    const double per_unit = printer.logicalDpiX() / 254.0;
    const KVSize page{static_cast<std::int32_t>(std::lround(page_mm.width() * 10)),
                      static_cast<std::int32_t>(std::lround(page_mm.height() * 10))};
    const int horzres = static_cast<int>(std::lround(page.cx * per_unit));
    const int vertres = static_cast<int>(std::lround(page.cy * per_unit));
    // The flowline's height is fitted in steps and may reach a page further
    // down than its icons do: such a page would come out blank.
    m_flowline->place(ORIGIN.x, ORIGIN.y);
    // Positions go negative downward, so the lowest edge is a minimum. An icon at y -2900 with a
    // cell 150 high gives -3050; with the margin the drawn height is 3150, which needs two rows of
    // 2970.
    std::int32_t lowest = 0;
    for (const auto& icon : m_flowline->icons())
        lowest = std::min(lowest, icon->get_position().y - icon->GetCellRect().height());
    const PrintLayout layout =
        without_blank_rows(lay_out_pages(m_flowline->get_size(), page), -lowest + PRINT_BOTTOM_MARGIN, page.cy);
    for (int n = 0; n < layout.page_count(); ++n) {
        // Beginning the painter already opened the first page, so a new one is started only
        // between pages.
        if (n > 0) {
            printer.newPage();
        }
        // Pages run left to right and then down: with two across, page 3 (counted from 0) is
        // column 1 of row 1.
        const int column = n % layout.pages_across;
        const int row = n / layout.pages_across;
        // Each page draws only the icons that fall on it, where they were
        // placed above (placing them again for each page of a long flowchart
        // would cost as much as drawing it).
        painter.setTransform(QTransform());
        // The clip is set under the identity transform to cover exactly one page in device dots;
        // under the previous page's transform it would be scaled and shifted.
        painter.setClipRect(QRect(0, 0, horzres, vertres));
        // The negative y scale turns the upward axis into the page's downward one, and the offsets
        // move the wanted page to the device's origin. On row 1 of pages 2970 high, logical y
        // -2970 lands at the top of the sheet.
        painter.setTransform(QTransform(per_unit, 0, 0, -per_unit, -column * horzres, -row * vertres));
        draw_placed_contents(painter, *m_flowline);
    }
}

bool CKelvarView::print_to_pdf(const QString& path, QSizeF page_mm) {
    // The pages go to a new file beside the target, which replaces it only
    // when the whole document has been written.
    const QString partial = QString::fromStdString(platform::create_save_temporary(path.toStdString()));
    // A printer's high resolution; the whole page is printable.
    QPdfWriter printer(partial);
    printer.setResolution(1200);
    printer.setPageLayout(QPageLayout(QPageSize(page_mm, QPageSize::Millimeter), QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    // An empty name means that the temporary file could not be created; the target's directory
    // must exist too.
    bool written = !partial.isEmpty() && QFileInfo(path).dir().exists();
    if (written) {
        // A trial start and end of the writer shows whether the file can be written before Print
        // clears the selection and hides the insert mark.
        QPainter probe;
        written = probe.begin(&printer) && probe.end();
    }
    if (written) {
        // The order of the conditions matters: the target is replaced only after printing
        // succeeded and the new file is there. Until then an existing target is left alone.
        written = Print(printer) && QFile::exists(partial) &&
                  platform::replace_with_temporary(partial.toStdString(), path.toStdString());
    }
    if (!written) {
        // Every failure passes here, including a failed replacement, so the temporary file is not
        // left beside the target.
        if (!partial.isEmpty()) platform::discard_save_temporary(partial.toStdString());
        Requests().Message("The flowchart cannot be printed to " + path.toStdString() + ": the file cannot be written.",
                           RequestIcon::Exclamation);
    }
    return written;
}

// ---- mouse ------------------------------------------------------------------

void CKelvarView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_flowline != nullptr) {
        // Kept in device pixels: it is the start for the drag threshold and the fixed corner of
        // the rubber band.
        m_press = event->position().toPoint();
        // A paused simulation lets the user pick icons (for a breakpoint),
        // but not move them.
        const bool paused = simulation_running() && m_simulation->is_paused();
        if (!simulation_running() || paused) {
            const KVPoint at = to_logical(m_press);
            unsigned flags = 0;
            if (event->modifiers() & Qt::ControlModifier) flags |= KVFlowline::KEY_CONTROL;
            if (event->modifiers() & Qt::ShiftModifier) flags |= KVFlowline::KEY_SHIFT;
            // The click changes the selection and records whether the press was on an icon or on
            // the background, which mouseMoveEvent asks for later.
            if (m_flowline->ClickAt(ORIGIN.x, ORIGIN.y, at.x, at.y, flags)) {
                redraw();
            }
            // The release is done at once because mouseReleaseEvent does nothing to the flowline
            // during a simulation; the press would otherwise remain recorded after the simulation
            // stops and could start a drag.
            if (paused) m_flowline->ReleaseAt();
        }
    }
    CZoomView::mousePressEvent(event);
}

void CKelvarView::follow_insert_point(QPoint device) {
    // While icons are moved the mouse is grabbed, so positions outside the window arrive too; they
    // leave the last insert point and the arrow as they were.
    if (!viewport()->rect().contains(device)) {
        return;
    }
    const KVPoint at = to_logical(device);
    KVPoint mark;
    if (m_flowline->SetInsertPointAt(ORIGIN.x, ORIGIN.y, at.x, at.y, mark)) {
        // The flowline answers in logical units, while the arrow is a widget placed in viewport
        // pixels.
        m_arrow->move(LogicalToDevice(mark));
        m_arrow->show();
    } else {
        m_arrow->hide();
    }
}

// Begins the move of the selected icons, and finish_moving undoes each step. The grab keeps the
// moves and the release coming when the pointer leaves the window, and the insert mark is hidden
// because the arrow shows the target meanwhile.
void CKelvarView::start_moving() {
    m_moving = true;
    viewport()->grabMouse();
    m_cursor_id = MOVE_CURSOR;
    viewport()->setCursor(tessarin_cursor(MOVE_CURSOR));
    m_flowline->ShowInsertMark(false);
    redraw();
}

void CKelvarView::mouseMoveEvent(QMouseEvent* event) {
    if (m_flowline != nullptr && !simulation_running()) {
        const QPoint at = event->position().toPoint();
        // More than the threshold on either axis is enough: 6 pixels sideways start a drag, 5 in
        // both directions do not.
        const bool far =
            std::abs(at.x() - m_press.x()) > DRAG_THRESHOLD || std::abs(at.y() - m_press.y()) > DRAG_THRESHOLD;
        // A drag already under way is handled first; the press tests below only decide which kind
        // of drag begins.
        if (m_moving) {
            follow_insert_point(at);
        } else if (m_rubber_banding) {
            m_rubber_band->setGeometry(QRect(m_press, at).normalized());
        } else if (m_flowline->pressed_on_icon() && far) {
            // Ends the recorded press, since from here on m_moving carries the state of the drag.
            m_flowline->ReleaseAt();
            start_moving();
        } else if (m_flowline->pressed_on_background() && far) {
            m_flowline->ReleaseAt();
            m_rubber_banding = true;
            m_rubber_band->setGeometry(QRect(m_press, at).normalized());
            m_rubber_band->show();
        }
    }
    CZoomView::mouseMoveEvent(event);
}

void CKelvarView::finish_moving() {
    viewport()->releaseMouse();
    m_moving = false;
    m_cursor_id = 0;
    viewport()->unsetCursor();
    m_arrow->hide();
    // The mark is switched on again before the move, so it also returns when the icons stay where
    // they were.
    m_flowline->ShowInsertMark(true);
    // False means that nothing was moved, so the document is not marked as modified.
    if (m_flowline->MoveSelectedToInsertPoint()) {
        flowline_changed();
    }
    redraw();
}

void CKelvarView::finish_rubber_band(QPoint device) {
    m_rubber_banding = false;
    m_rubber_band->hide();
    const KVPoint a = to_logical(m_press);
    const KVPoint b = to_logical(device);
    // The two corners may come in any order. As y grows upward, top takes the larger y: (100,
    // -200) and (400, -50) give left 100, top -50, right 400, bottom -200.
    const KVRect rect{std::min(a.x, b.x), std::max(a.y, b.y), std::max(a.x, b.x), std::min(a.y, b.y)};
    if (m_flowline->SelectInRect(rect)) {
        redraw();
    }
}

void CKelvarView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_flowline != nullptr && !simulation_running()) {
        if (m_rubber_banding) {
            finish_rubber_band(event->position().toPoint());
        }
        if (m_moving) {
            finish_moving();
        }
        // Also ends a press that never passed the drag threshold and was a plain click.
        m_flowline->ReleaseAt();
    }
    CZoomView::mouseReleaseEvent(event);
}

void CKelvarView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_flowline == nullptr) {
        CZoomView::mouseDoubleClickEvent(event);
        return;
    }
    // A paused simulation refuses this too, although it allows single clicks for picking icons.
    if (simulation_running()) {
        Requests().Message("Simulation must be stopped before icons can be edited.", RequestIcon::Exclamation);
        return;
    }
    const KVPoint at = to_logical(event->position().toPoint());
    // Selects what lies under the pointer first, so that the properties opened below belong to the
    // icon that was double-clicked.
    m_flowline->PickAt(ORIGIN.x, ORIGIN.y, at.x, at.y);
    redraw();
    // The handler is called directly and not through on_command; the tests above have already
    // ruled out a missing flowline and a running simulation.
    if (m_flowline->HasSingleSelection()) {
        OnIconProperties();
    }
}

// ---- context menu and keys --------------------------------------------------

void CKelvarView::contextMenuEvent(QContextMenuEvent* event) {
    // A menu asked for by keyboard has no useful pointer position, so (-1, -1) is passed to mean
    // the selected icon.
    open_context_menu(event->reason() == QContextMenuEvent::Keyboard ? QPoint(-1, -1) : event->globalPos());
}

void CKelvarView::open_context_menu(QPoint screen) {
    // Any earlier menu is destroyed first, even when no new one is opened.
    m_menu.reset();
    if (m_flowline == nullptr || simulation_running()) {
        return;
    }
    // Stays at (-1, -1) for the keyboard case and is passed on to UpdateContextMenu like that.
    KVPoint point{-1, -1};
    QPoint position = screen;
    if (screen == QPoint(-1, -1)) {
        KVCommand* icon = m_flowline->FirstSelected();
        if (icon == nullptr) {
            return;
        }
        const KVRect rect = icon->GetIconRect();
        if (!rects_intersect(rect, GetVisibleRect())) {
            CentreOnLogical((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        }
        // Worked out after the possible centring, because scrolling changes where the icon lies on
        // the screen.
        position = viewport()->mapToGlobal(LogicalToDevice({rect.right, rect.bottom}));
    } else {
        point = to_logical(viewport()->mapFromGlobal(screen));
        // A right click selects like a left click without modifier keys, so the menu's commands
        // act on what was clicked. The release follows at once, so that no drag can grow out of
        // it.
        if (m_flowline->ClickAt(ORIGIN.x, ORIGIN.y, point.x, point.y, 0)) {
            redraw();
        }
        m_flowline->ReleaseAt();
    }
    IconMenuState state;
    // The flowline decides whether a menu is wanted at this point and which groups of items are
    // available.
    if (!m_flowline->UpdateContextMenu(ORIGIN.x, ORIGIN.y, point.x, point.y, state)) {
        return;
    }
    m_menu = std::make_unique<QMenu>(this);
    for (const MenuItem& item : ICON_MENU) {
        if (item.id == 0) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action = m_menu->addAction(QString::fromLatin1(item.text));
        action->setData(item.id);
        const int id = item.id;
        // Goes through on_command, so the state is checked again when the item is chosen, not just
        // when the menu was opened.
        connect(action, &QAction::triggered, this, [this, id] { on_command(id); });
        switch (id) {
        case ID_POPUP_PASTE: action->setEnabled(QtIconClipboard::has_icons()); break;
        case ID_POPUP_PROPERTIES:
            m_menu->setDefaultAction(action);
            action->setEnabled(state.properties);
            break;
        default: action->setEnabled(state.icon_commands); break;
        }
    }
    // popup returns at once while the menu is still open, which is why the menu is a member and
    // not a local variable.
    m_menu->popup(position);
}

void CKelvarView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Menu) {
        open_context_menu(QPoint(-1, -1));
        return;
    }
    // Other modifier flags are masked out: Qt marks keys of the numeric keypad with one, and the
    // exact comparison below would otherwise miss its Delete key.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
    for (const KeyCommand& entry : KEY_COMMANDS) {
        if (entry.key == event->key() && entry.modifiers == modifiers) {
            on_command(entry.id);
            return;
        }
    }
    // Keys that match no entry go to the base class.
    CZoomView::keyPressEvent(event);
}

// ---- the toolbox's drag -----------------------------------------------------

void CKelvarView::BeginToolboxDrag() { m_toolbox_drag_started = true; }

void CKelvarView::ShowDragFeedback(bool continuing, QPoint screen) {
    if (m_flowline == nullptr) {
        return;
    }
    // The last call of a drag, with continuing false, shows the insert mark again and hides the
    // arrow, wherever the pointer is.
    if (!continuing) {
        m_flowline->ShowInsertMark(true);
        m_arrow->hide();
        m_toolbox_drag_started = false;
        redraw();
        return;
    }
    const QPoint client = viewport()->mapFromGlobal(screen);
    if (!viewport()->rect().contains(client)) {
        return;
    }
    // The mark is hidden at the first position inside this view, not when the drag begins, so a
    // drag that never enters the view leaves it shown.
    if (m_toolbox_drag_started) {
        m_toolbox_drag_started = false;
        m_flowline->ShowInsertMark(false);
        redraw();
    }
    follow_insert_point(client);
}

bool CKelvarView::DropNewIcon(int command_id, QPoint screen) {
    // The drop position is in screen coordinates; a drop outside the viewport returns false and
    // changes nothing.
    const QPoint client = viewport()->mapFromGlobal(screen);
    if (m_flowline == nullptr || !viewport()->rect().contains(client)) {
        return false;
    }
    const KVPoint at = to_logical(client);
    // Here the point comes before the origin, the reverse of ClickAt and PickAt.
    if (m_flowline->DropNewIcon(command_id, at.x, at.y, ORIGIN.x, ORIGIN.y)) {
        m_document.SetModifiedFlag(true);
        const KVSize size = m_flowline->get_size();
        SetExtent(size.cx, size.cy);
        redraw();
    }
    // True says that the drop fell on this view, even if the flowline took no icon; the document
    // is marked as modified only when it did.
    return true;
}

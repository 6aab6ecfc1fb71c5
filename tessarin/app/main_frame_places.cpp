// Where the main frame puts its windows: the corners of its client area, the
// window manager's frames, a free place clear of the other floating windows,
// the default layout of the simulation windows, and the saved placements.
#include "tessarin/app/main_frame.h"

#include "platform/registry.h"

#include <QCoreApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace tessarin {

// ---- places ----

QRect CMainFrame::client_area() const {
    const QSize size = m_mdi->size();
    return QRect(m_mdi->mapToGlobal(QPoint(0, 0)),
                 QSize(std::max(size.width() - scroll_bar_strip(), 0), size.height()));
}

int CMainFrame::scroll_bar_strip() const {
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
}

void CMainFrame::PositionWindow(QWidget& window, int corner, int dx, int dy) {
    move_frame_to(window, corner_place(window, corner, dx, dy).topLeft());
}

namespace {

// Where the frame places a window: the top left corner of its frame.
const char* const PLACED_AT = "tessarinPlacedAt";
// Placed before the window manager had framed it: the frame is checked once
// it is there.
const char* const FRAME_AWAITED = "tessarinFrameAwaited";
// How often, and how many times, the windows waiting for their frames are
// looked at.
constexpr int FRAME_WATCH_MS = 20;
constexpr int FRAME_WATCH_TICKS = 250;
// How long a window to be placed waits for the first floating window's
// frame at most.
constexpr int FLOATING_FRAME_WAIT_MS = 2000;

// The frame the window manager drew around a shown window, as the window
// system tells it now: the widget's own copy is brought up to date only by
// the window's next move or resize, which may not come.
QMargins drawn_frame(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle != nullptr && window.isVisible() ? handle->frameMargins() : QMargins();
}

bool is_framed(const QWidget& window) { return !drawn_frame(window).isNull(); }

// The window manager's whole frame, title bar and all: the window system
// may tell a frame's sides a moment before its title bar.
bool frame_whole(const QWidget& window) { return drawn_frame(window).top() > 0; }

QMargins larger_of(const QMargins& a, const QMargins& b) {
    return {std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::max(a.right(), b.right()),
            std::max(a.bottom(), b.bottom())};
}

QRect frame_of(const QWidget& window) { return window.geometry().marginsAdded(drawn_frame(window)); }

// Moves the window's inside to the place, whatever frame the widget still
// counts around it.
void move_inside_to(QWidget& window, QPoint place) { window.move(place + window.pos() - window.geometry().topLeft()); }

}  // namespace

QMargins CMainFrame::decoration() const {
    // The window manager tells a window's frame only some time after it
    // first shows the window; until then the largest whole frame seen around
    // a floating window stands in (a frame taken too small would let windows
    // overlap). The frame's own comes last: a window manager draws no
    // borders around a maximised window. A screen without window manager has
    // none.
    for (const QWidget* window : floating_window_list()) {
        if (window == nullptr || !window->isVisible() || !frame_whole(*window)) continue;
        m_floating_decoration = larger_of(m_floating_decoration.value_or(QMargins()), drawn_frame(*window));
    }
    if (m_floating_decoration) return *m_floating_decoration;
    if (frame_whole(*this)) return drawn_frame(*this);
    // None framed yet: room for a caption above each window all the same.
    return m_assumed_decoration.value_or(QMargins(0, style()->pixelMetric(QStyle::PM_TitleBarHeight), 0, 0));
}

std::vector<QWidget*> CMainFrame::floating_window_list() const {
    std::vector<QWidget*> windows = {m_pic};
    if (m_simulation_windows) {
        windows.insert(windows.end(), {m_simulation_windows->variables, m_simulation_windows->call_stack,
                                       m_simulation_windows->analogue});
    }
    windows.insert(windows.end(), m_component_windows.begin(), m_component_windows.end());
    return windows;
}

void CMainFrame::move_frame_to(QWidget& window, QPoint place) {
    window.setProperty(PLACED_AT, place);
    if (frame_whole(window)) {
        window.setProperty(FRAME_AWAITED, QVariant());
        const QMargins margins = drawn_frame(window);
        move_inside_to(window, place + QPoint(margins.left(), margins.top()));
        return;
    }
    // A window not framed yet is put where it is asked, and its frame drawn
    // around it later: it goes inside the frame it is to get.
    const QMargins margins = decoration();
    window.setProperty(FRAME_AWAITED, true);
    move_inside_to(window, place + QPoint(margins.left(), margins.top()));
    if (window.isVisible()) watch_for_frames();
}

void CMainFrame::settle_frame(QWidget& window) {
    if (!window.property(FRAME_AWAITED).toBool()) return;
    if (!frame_whole(window)) {
        if (window.isVisible()) watch_for_frames();
        return;
    }
    window.setProperty(FRAME_AWAITED, QVariant());
    // The frame is known now: where the assumed one differs, the window
    // moves to where its frame was to lie, and into the area when its frame
    // is larger than assumed.
    const QVariant placed = window.property(PLACED_AT);
    const QMargins margins = drawn_frame(window);
    QPoint at = placed.toPoint();
    // Placed inside the client area, it stays inside with the frame it got:
    // a frame wider than assumed would reach over the strip on the right,
    // the flowchart's scroll bar.
    const QRect client = client_area();
    if (placed.isValid() && client.contains(at)) {
        const QRect frame(at, window.size().grownBy(margins));
        if (frame.width() <= client.width()) at.rx() += std::min(0, client.right() - frame.right());
        if (frame.height() <= client.height()) at.ry() += std::min(0, client.bottom() - frame.bottom());
        if (at != placed.toPoint()) window.setProperty(PLACED_AT, at);
    }
    if (placed.isValid() && frame_of(window).topLeft() != at)
        move_inside_to(window, at + QPoint(margins.left(), margins.top()));
    fit_window_into(*this, window);
    clear_after_settling(window);
}

void CMainFrame::clear_after_settling(QWidget& window) {
    // Windows placed beside this one while its frame was still to come were
    // placed against the frame assumed: the frame it got, or the step into
    // the client area it took, may reach over them now. The chip's window
    // keeps its corner and the others move; any other window moves itself.
    if (!window.isVisible()) return;
    const QRect settled = outer_geometry(window);
    std::vector<QWidget*> covered;
    for (QWidget* other : floating_window_list()) {
        if (other != nullptr && other != &window && other->isVisible() && outer_geometry(*other).intersects(settled))
            covered.push_back(other);
    }
    if (covered.empty()) return;
    const QRect client = client_area();
    if (&window != m_pic) {
        keep_clear(window, client.contains(settled), {});
        return;
    }
    for (QWidget* other : covered) keep_clear(*other, client.contains(outer_geometry(*other)), {});
}

void CMainFrame::settle_awaited_frames() {
    for (QWidget* window : floating_window_list()) {
        if (window != nullptr && window->isVisible()) settle_frame(*window);
    }
}

void CMainFrame::watch_for_frames() {
    if (m_frame_watch == nullptr) {
        m_frame_watch = new QTimer(this);
        m_frame_watch->setInterval(FRAME_WATCH_MS);
        connect(m_frame_watch, &QTimer::timeout, this, [this] { look_for_frames(); });
    }
    if (m_frame_watch->isActive()) return;
    m_frame_watch_ticks = 0;
    m_frame_watch->start();
}

void CMainFrame::look_for_frames() {
    // The window system tells of a frame drawn with no event to the window
    // itself: the shown windows still waiting for theirs are looked at in
    // turn, and a framed window not (yet) where it was put is moved there
    // again: the window manager may take a move asked for while it frames
    // the window as its own. A screen without window manager frames none,
    // and the look ends after a while without progress.
    bool awaited = false;
    for (QWidget* window : floating_window_list()) {
        if (window == nullptr || !window->isVisible()) continue;
        const QVariant placed = window->property(PLACED_AT);
        if (placed.isValid() && frame_whole(*window) && frame_of(*window).topLeft() != placed.toPoint())
            window->setProperty(FRAME_AWAITED, true);
        if (!window->property(FRAME_AWAITED).toBool()) continue;
        settle_frame(*window);
        if (!window->property(FRAME_AWAITED).toBool()) m_frame_watch_ticks = 0;
        awaited = true;
    }
    if (!awaited || ++m_frame_watch_ticks >= FRAME_WATCH_TICKS) m_frame_watch->stop();
}

bool CMainFrame::places_settled() const {
    for (const QWidget* window : floating_window_list()) {
        if (window == nullptr || !window->isVisible()) continue;
        if (window->property(FRAME_AWAITED).toBool()) return false;
        const QVariant placed = window->property(PLACED_AT);
        if (placed.isValid() && frame_of(*window).topLeft() != placed.toPoint()) return false;
    }
    return true;
}

void CMainFrame::forget_place(QWidget& window) {
    window.setProperty(PLACED_AT, QVariant());
    window.setProperty(FRAME_AWAITED, QVariant());
}

std::optional<QPoint> CMainFrame::place_still_held(const QWidget& window, QRect frame) const {
    // The window system tells where a placed window went some time later;
    // until then the place asked for stands, unless the window has moved
    // further since (the user took it elsewhere).
    const QVariant placed = window.property(PLACED_AT);
    if (!placed.isValid()) return std::nullopt;
    const QMargins margins = decoration();
    const QPoint at = placed.toPoint();
    const QPoint off = frame.topLeft() - at;
    if (std::abs(off.x()) <= margins.left() + margins.right() + 1 &&
        std::abs(off.y()) <= margins.top() + margins.bottom() + 1)
        return at;
    return std::nullopt;
}

QRect CMainFrame::outer_geometry(const QWidget& window) const {
    const QMargins margins = decoration();
    // Not framed yet: the frame will lie around the window, as large as the
    // others' frames.
    const QRect frame = is_framed(window) ? frame_of(window) : window.geometry().marginsAdded(margins);
    if (const std::optional<QPoint> at = place_still_held(window, frame)) return {*at, window.size().grownBy(margins)};
    return frame;
}

bool CMainFrame::moved_by_user(QWidget& window) {
    const QMargins margins = decoration();
    const QRect frame = is_framed(window) ? frame_of(window) : window.geometry().marginsAdded(margins);
    // The window system framing or shifting a window where this frame put
    // it is no move of the user's.
    if (place_still_held(window, frame)) return false;
    forget_place(window);
    return true;
}

QRect CMainFrame::corner_place(QWidget& window, int corner, int dx, int dy) const {
    const QRect client = client_area();
    // The window's frame is known once the window exists. Made native alone:
    // by default the toolkit would make the frame's bars, toolboxes and
    // document area native windows too, each then drawn and moved apart.
    if (window.isWindow() && window.internalWinId() == 0) {
        const bool siblings_stay = QCoreApplication::testAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
        QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
        window.winId();
        QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, siblings_stay);
    }
    const QSize outer = outer_geometry(window).size();
    const int width = outer.width();
    const int height = outer.height();
    int x = client.left();
    int y = client.top();
    if (corner == 1 || corner == 3) x = client.left() + client.width() - width;
    if (corner == 2 || corner == 3) y = client.top() + client.height() - height;
    x += dx;
    y += dy;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize full = screen != nullptr ? screen->geometry().size() : QSize(640, 480);
    if (x >= full.width()) x = full.width() - width;
    if (y >= full.height()) y = full.height() - height;
    if (x + width < 0) x = 0;
    if (y + height < 0) y = 0;
    return {x, y, width, height};
}

void CMainFrame::wait_until_shown(int limit_ms) {
    QWindow* window = windowHandle();
    QElapsedTimer waited;
    waited.start();
    // Wakes the wait for the window system's events now and then.
    QTimer wake;
    wake.start(20);
    while (window != nullptr && !window->isExposed() && waited.elapsed() < limit_ms) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
}

void CMainFrame::place_simulation_windows() {
    const SimulationWindows& windows = simulation_windows();
    if (!m_variables_placement.RestorePlacement(true, false)) PositionWindow(*windows.variables, 2, 0, 0);
    if (!m_call_stack_placement.RestorePlacement(true, false)) {
        PositionWindow(*windows.call_stack, 2, outer_geometry(*windows.variables).width() + 1, 0);
    }
    if (!m_analogue_placement.RestorePlacement(true, false)) PositionWindow(*windows.analogue, 3, 0, 0);
    for (QWidget* window : std::initializer_list<QWidget*>{windows.variables, windows.call_stack, windows.analogue}) {
        fit_window_into(*this, *window);
    }
}

PlacementRect CMainFrame::window_area() const {
    PlacementRect area = screen_area(*this);
    // A window over the menu bar would hide the menus it is used with.
    if (menuBar()->isVisible()) {
        area.top = std::max(area.top, menuBar()->mapToGlobal(QPoint(0, menuBar()->height())).y());
    }
    return area;
}

std::vector<QRect> CMainFrame::floating_windows() const {
    std::vector<QRect> windows;
    for (const QWidget* window : floating_window_list()) {
        if (window != nullptr && window->isVisible()) windows.push_back(outer_geometry(*window));
    }
    return windows;
}

void CMainFrame::await_floating_frame() {
    if (m_floating_decoration || m_pic == nullptr || !m_pic->isVisible() || !is_framed(*this)) return;
    // A window manager frames the chip's window soon after the frame: its
    // frame, not the frame's own (a maximised window has no borders), is the
    // one a floating window gets.
    QElapsedTimer waited;
    waited.start();
    QTimer wake;
    wake.start(FRAME_WATCH_MS);
    while (!frame_whole(*m_pic) && waited.elapsed() < FLOATING_FRAME_WAIT_MS && m_pic->isVisible()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (frame_whole(*m_pic)) m_floating_decoration = drawn_frame(*m_pic);
}

void CMainFrame::place_clear_of_others(QWidget& window, QRect place) {
    // The windows whose frames have come since they were placed stand where
    // those frames leave them before this one is placed beside them.
    settle_awaited_frames();
    std::vector<QRect> others;
    const auto note = [&](const QWidget* other, bool shown) {
        if (other != nullptr && other != &window && shown) others.push_back(outer_geometry(*other));
    };
    note(m_pic, IsPicWindowVisible());
    // The simulation windows take their places when a simulation starts.
    const CKelvarDoc* document = m_owner.GetDocument();
    const bool analogue_inputs =
        document != nullptr && document->GetDevice() != nullptr && document->GetDevice()->GetADCCount() > 0;
    const SimulationWindows& simulation = simulation_windows();
    note(simulation.variables, simulation.variables->isVisible() || m_variables_visible);
    note(simulation.call_stack, simulation.call_stack->isVisible() || m_call_stack_visible);
    note(simulation.analogue, simulation.analogue->isVisible() || (m_analogue_visible && analogue_inputs));
    for (const ::CComponentWnd* other : m_component_windows) note(other, other->isVisible());
    // The window is moved once, to a place worked out whole: a window system
    // reports a move back later, so the window's own geometry may still show
    // where it was.
    move_frame_to(window, free_place(place, others).value_or(place.topLeft()));
}

std::optional<QPoint> CMainFrame::free_place(QRect place, const std::vector<QRect>& others) const {
    const QRect client = client_area();
    // The places tried: against an edge of the client area or against a side
    // of another window, at the wanted place's column and row too. The one
    // nearest to the wanted place that lies inside the client area and
    // covers no other window is taken.
    std::vector<int> lefts = {place.left(), client.left(), client.right() + 1 - place.width()};
    std::vector<int> tops = {place.top(), client.top(), client.bottom() + 1 - place.height()};
    for (const QRect& other : others) {
        lefts.push_back(other.left() - place.width());
        lefts.push_back(other.right() + 1);
        tops.push_back(other.top() - place.height());
        tops.push_back(other.bottom() + 1);
    }
    std::optional<QPoint> best;
    int best_distance = 0;
    for (const int left : lefts) {
        for (const int top : tops) {
            const QRect candidate(QPoint(left, top), place.size());
            if (!client.contains(candidate)) continue;
            const int distance = std::abs(left - place.left()) + std::abs(top - place.top());
            if (best && distance >= best_distance) continue;
            const bool covers = std::any_of(others.begin(), others.end(),
                                            [&](const QRect& other) { return other.intersects(candidate); });
            if (covers) continue;
            best = candidate.topLeft();
            best_distance = distance;
        }
    }
    return best;
}

void CMainFrame::keep_clear(QWidget& window, bool inside_client_area, QRect also) {
    if (!window.isVisible()) return;
    settle_awaited_frames();
    std::vector<QRect> others = floating_windows();
    const QRect place = outer_geometry(window);
    others.erase(std::remove(others.begin(), others.end(), place), others.end());
    const auto covers = [&place](const std::vector<QRect>& rects) {
        return std::any_of(rects.begin(), rects.end(), [&](const QRect& other) { return other.intersects(place); });
    };
    std::vector<QRect> all = others;
    if (!also.isEmpty()) all.push_back(also);
    if (!covers(all) && (!inside_client_area || client_area().contains(place))) return;
    // Clear of the also rectangle where there is room, else of the windows.
    std::optional<QPoint> free = free_place(place, all);
    if (!free && !also.isEmpty() && (covers(others) || (inside_client_area && !client_area().contains(place)))) {
        free = free_place(place, others);
    }
    if (free) move_frame_to(window, *free);
}

void CMainFrame::keep_shown_window_clear(QWidget& window) { keep_clear(window, true, {}); }

void CMainFrame::keep_simulation_window_clear(QWidget& window) { keep_clear(window, true, drawn_flowchart()); }

void CMainFrame::keep_loaded_window_clear(QWidget& window) { keep_clear(window, false, {}); }

void CMainFrame::ArrangeSimulationWindows() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize full = screen != nullptr ? screen->geometry().size() : QSize(640, 480);
    QRect area = frameGeometry();
    const auto global = [](const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); };
    area.setLeft(std::max(area.left(), 0));
    area.setTop(std::max(area.top(), 0));
    area.setRight(std::min(area.right(), full.width() - 1));
    if (statusBar()->isVisible()) area.setBottom(std::min(area.bottom(), global(statusBar()).top() - 1));
    if (m_toolbar->isVisible()) area.setTop(std::max(area.top(), global(m_toolbar).bottom() + 1));
    for (const QDockWidget* dock : {m_command_dock, m_components_dock}) {
        if (dock->isVisible() && !dock->isFloating()) area.setLeft(std::max(area.left(), global(dock).right() + 1));
    }
    const int frame_width = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    area.setRight(area.right() - scroll_bar_strip());
    if (m_pic != nullptr) move_frame_to(*m_pic, {area.right() + 1 - outer_geometry(*m_pic).width(), area.top()});
    const int status_height = statusBar()->isVisible() ? statusBar()->height() : 0;
    const auto bottom_y = [&](const QWidget& window) {
        return area.bottom() + 1 - outer_geometry(window).height() - status_height - frame_width - 1;
    };
    const SimulationWindows& simulation = simulation_windows();
    const int variables_width = outer_geometry(*simulation.variables).width();
    move_frame_to(*simulation.variables, {area.left(), bottom_y(*simulation.variables)});
    move_frame_to(*simulation.call_stack, {area.left() + variables_width + 1, bottom_y(*simulation.call_stack)});
    int analogue_x = area.left() + variables_width + outer_geometry(*simulation.call_stack).width() + 1;
    analogue_x = std::min(analogue_x, area.right() + 1 - outer_geometry(*simulation.analogue).width());
    move_frame_to(*simulation.analogue, {analogue_x, bottom_y(*simulation.analogue)});
}

void CMainFrame::SaveAllPlacements() {
    // The windows' places are one group: one save.
    platform::RegistryChanges changes(platform::RegistryRoot::CurrentUser);
    m_placement.SavePlacement(changes);
    m_analogue_placement.SavePlacement(changes);
    m_call_stack_placement.SavePlacement(changes);
    m_variables_placement.SavePlacement(changes);
    if (m_pic != nullptr) m_pic_placement.SavePlacement(changes);
    std::string problem;
    if (!changes.commit(&problem)) m_owner.TellSettingsNotWritten();
}

}  // namespace tessarin

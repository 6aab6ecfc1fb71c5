/*
 * Turns a window's place and show state into ten numbers and back, as text in the per-user
 * settings or as a record held by a component. Saving runs from get_window_placement to
 * format_placement or to_record; restoring runs through ParsePlacement or from_record, then
 * FitToScreen, then apply_window_placement, so a place saved on a larger screen comes up inside
 * the present one. WindowKeeper uses no saved values: it moves watched windows back into the area
 * given by WindowPlaces when they are shown or resized.
 */
#include "tessarin/app/saved_placement.h"

#include "platform/registry.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <charconv>
#include <cstdio>
#include <vector>

namespace tessarin {

const char* const PLACEMENT_SETTINGS_KEY = "Software\\Tessarin\\Tessarin\\WindowPlacement";

std::string format_placement(const WindowPlacement& p) {
    // Ten 32-bit values and nine commas take at most 117 characters, so the text is not cut short.
    char text[200];
    std::snprintf(text, sizeof text, "%u,%u,%ld,%ld,%ld,%ld,%ld,%ld,%ld,%ld", unsigned(p.flags), unsigned(p.show),
                  long(p.min_x), long(p.min_y), long(p.max_x), long(p.max_y), long(p.normal.left), long(p.normal.top),
                  long(p.normal.right), long(p.normal.bottom));
    return text;
}

// Accepts exactly ten whole numbers with optional spaces around them. An empty text, a trailing
// comma or a number out of range gives nullopt, not a partly filled placement.
std::optional<WindowPlacement> ParsePlacement(const std::string& text) {
    std::vector<std::int64_t> numbers;
    std::size_t at = 0;
    while (true) {
        while (at < text.size() && text[at] == ' ') ++at;
        std::int64_t value = 0;
        const char* begin = text.data() + at;
        const auto [end, error] = std::from_chars(begin, text.data() + text.size(), value);
        if (error != std::errc() || value < INT32_MIN || value > UINT32_MAX) return std::nullopt;
        numbers.push_back(value);
        at = std::size_t(end - text.data());
        while (at < text.size() && text[at] == ' ') ++at;
        if (at == text.size()) break;
        if (text[at] != ',') return std::nullopt;
        ++at;
    }
    if (numbers.size() != 10 || numbers[0] < 0 || numbers[1] < 0) return std::nullopt;
    for (std::size_t i = 2; i < 10; ++i) {
        if (numbers[i] > INT32_MAX) return std::nullopt;
    }
    WindowPlacementRecord record{};
    // The text and the record share one order of fields. Flags and show may use the full unsigned
    // range and pass through as bits: 4294967295 is held as -1, and from_record turns it back.
    for (std::size_t i = 0; i < 10; ++i) record[i] = std::int32_t(std::uint32_t(numbers[i]));
    return from_record(record);
}

WindowPlacementRecord to_record(const WindowPlacement& p) {
    return {std::int32_t(p.flags), std::int32_t(p.show), p.min_x,        p.min_y,        p.max_x, p.max_y,
            p.normal.left,         p.normal.top,         p.normal.right, p.normal.bottom};
}

WindowPlacement from_record(const WindowPlacementRecord& r) {
    WindowPlacement p;
    p.flags = std::uint32_t(r[0]);
    p.show = std::uint32_t(r[1]);
    p.min_x = r[2];
    p.min_y = r[3];
    p.max_x = r[4];
    p.max_y = r[5];
    p.normal = {r[6], r[7], r[8], r[9]};
    return p;
}

// Shifts the rectangle inside the screen, cutting it down only in a direction where it is too
// large. On a screen from 0 to 1000, 900 to 1200 becomes 700 to 1000, and -100 to 1100 becomes 0
// to 1000. Because the cut comes first, the shift from the right or bottom cannot push the
// opposite edge out again.
PlacementRect FitToScreen(PlacementRect rect, const PlacementRect& screen) {
    if (rect.width() > screen.width()) {
        rect.left = screen.left;
        rect.right = screen.right;
    }
    if (rect.height() > screen.height()) {
        rect.top = screen.top;
        rect.bottom = screen.bottom;
    }
    const auto shift = [&rect](std::int32_t dx, std::int32_t dy) {
        rect.left += dx;
        rect.right += dx;
        rect.top += dy;
        rect.bottom += dy;
    };
    if (rect.left < screen.left) shift(screen.left - rect.left, 0);
    if (rect.top < screen.top) shift(0, screen.top - rect.top);
    if (rect.right > screen.right) shift(screen.right - rect.right, 0);
    if (rect.bottom > screen.bottom) shift(0, screen.bottom - rect.bottom);
    return rect;
}

namespace {

// Right and bottom lie one past the last pixel, unlike QRect::right(): left 10 and width 100 give
// 110, not 109.
PlacementRect to_placement_rect(const QRect& r) {
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

}  // namespace

WindowPlacement get_window_placement(const QWidget& window) {
    WindowPlacement p;
    const QRect normal =
        window.isWindow() && !window.normalGeometry().isEmpty() ? window.normalGeometry() : window.geometry();
    p.normal = to_placement_rect(normal);
    // Hidden is tested first, so a hidden window that was maximised is saved as hidden only.
    if (!window.isVisible()) {
        p.show = SHOW_HIDDEN;
    } else if (window.isMinimized()) {
        p.show = SHOW_MINIMISED;
    } else if (window.isMaximized()) {
        p.show = SHOW_MAXIMISED;
    } else {
        p.show = SHOW_NORMAL;
    }
    return p;
}

void apply_window_placement(QWidget& window, const WindowPlacement& p) {
    // Set before the state, so that a maximised or minimised window has this rectangle to return
    // to.
    window.setGeometry(p.normal.left, p.normal.top, p.normal.width(), p.normal.height());
    switch (p.show) {
    case SHOW_HIDDEN: window.hide(); break;
    case SHOW_MINIMISED: window.showMinimized(); break;
    case SHOW_MAXIMISED: window.showMaximized(); break;
    default: window.show(); break;
    }
}

PlacementRect screen_area(const QWidget& window) {
    const QScreen* screen = window.screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {0, 0, 640, 480};
    return to_placement_rect(screen->availableGeometry());
}

// Only the position is applied: a window larger than the area keeps its size and lines up with the
// area's left or top edge.
void fit_window_into(WindowPlaces& places, QWidget& window) {
    const QRect outer = places.outer_geometry(window);
    const PlacementRect fitted = FitToScreen(to_placement_rect(outer), places.window_area());
    if (fitted.left != outer.left() || fitted.top != outer.top())
        places.move_frame_to(window, {fitted.left, fitted.top});
}

WindowKeeper::WindowKeeper(WindowPlaces& places, QObject* parent) : QObject(parent), m_places(places) {}

void WindowKeeper::watch(QWidget& window) { window.installEventFilter(this); }

bool WindowKeeper::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Show || type == QEvent::Resize || type == QEvent::Move || type == QEvent::Paint) {
        auto* window = qobject_cast<QWidget*>(watched);
        if (window != nullptr && window->isWindow() && window->isVisible()) {
            m_places.settle_frame(*window);
            // A move alone is not fitted here, so dragging a window partly out of the area does
            // not make this step pull it back.
            if (type == QEvent::Show || type == QEvent::Resize) fit_window_into(m_places, *window);
        }
    }
    return QObject::eventFilter(watched, event);
}

std::optional<std::string> CSavedPlacement::read_text() const {
    return platform::registry_get_string(platform::RegistryRoot::CurrentUser, PLACEMENT_SETTINGS_KEY, m_key);
}

void CSavedPlacement::SavePlacement(platform::RegistryChanges& changes) const {
    if (m_window == nullptr) return;
    changes.set_string(PLACEMENT_SETTINGS_KEY, m_key, format_placement(get_window_placement(*m_window)));
}

bool CSavedPlacement::SavePlacement() const {
    if (m_window == nullptr) return false;
    return platform::registry_set_string(platform::RegistryRoot::CurrentUser, PLACEMENT_SETTINGS_KEY, m_key,
                                         format_placement(get_window_placement(*m_window)));
}

// False means the window was left untouched, so the caller has to place and show it itself.
bool CSavedPlacement::RestorePlacement(bool hide, bool keep_size) const {
    if (m_window == nullptr) return false;
    const std::optional<std::string> text = read_text();
    if (!text || text->empty()) return false;
    std::optional<WindowPlacement> placement = ParsePlacement(*text);
    if (!placement) return false;
    if (hide) placement->show = SHOW_HIDDEN;
    // The stored corner is joined to the present size before the fit, which has to work with the
    // size the window will really have.
    if (keep_size) {
        placement->normal.right = placement->normal.left + m_window->width();
        placement->normal.bottom = placement->normal.top + m_window->height();
    }
    placement->normal = FitToScreen(placement->normal, screen_area(*m_window));
    apply_window_placement(*m_window, *placement);
    return true;
}

void WritePlacement(const QWidget& window, KVComponent& component) {
    component.set_placement(to_record(get_window_placement(window)));
}

void ReadPlacement(QWidget& window, const KVComponent& component, int format_version) {
    if (format_version < FIRST_VERSION_WITH_PLACEMENTS) return;
    WindowPlacement placement = from_record(component.get_placement());
    placement.normal = FitToScreen(placement.normal, screen_area(window));
    apply_window_placement(window, placement);
}

}  // namespace tessarin

// Where Tessarin's windows were: the ten-number placement of a window, its text
// form in the per-user settings ("WindowPlacement", one value per window), the
// fitting of a stored rectangle into the screen, and the keeper object that a
// remembering window embeds.
#pragma once

#include "tessarin/document/document.h"

#include <QObject>
#include <QPoint>
#include <QRect>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace platform {
class RegistryChanges;
}

namespace tessarin {

// Show states as the placement stores them.
enum ShowState : std::uint32_t { SHOW_HIDDEN = 0, SHOW_NORMAL = 1, SHOW_MINIMISED = 2, SHOW_MAXIMISED = 3 };

// A rectangle of screen pixels (y downwards) whose right and bottom edges lie
// just outside it.
using PlacementRect = KVRect;

// The placement of a window. The window system has no minimised or maximised
// position of its own: they are written as -1 and never used.
struct WindowPlacement {
    std::uint32_t flags = 0;
    std::uint32_t show = SHOW_NORMAL;
    std::int32_t min_x = -1;
    std::int32_t min_y = -1;
    std::int32_t max_x = -1;
    std::int32_t max_y = -1;
    PlacementRect normal;
    bool operator==(const WindowPlacement&) const = default;
};

// The settings key of the placements.
extern const char* const PLACEMENT_SETTINGS_KEY;

// "flags,show,minx,miny,maxx,maxy,left,top,right,bottom".
std::string format_placement(const WindowPlacement& placement);
// Exactly ten comma-separated whole numbers (blanks around them allowed);
// anything else gives nothing.
std::optional<WindowPlacement> ParsePlacement(const std::string& text);

// The ten numbers of a component window's record in a document, and back.
WindowPlacementRecord to_record(const WindowPlacement& placement);
WindowPlacement from_record(const WindowPlacementRecord& record);

// Fits a stored rectangle into the screen area: a rectangle wider than the
// area takes its left and right, one higher than it its top and bottom; what
// still lies outside is shifted in (right, down, then left, up).
PlacementRect FitToScreen(PlacementRect rect, const PlacementRect& screen);

// The window's placement now (hidden when it is not visible) and applying one.
WindowPlacement get_window_placement(const QWidget& window);
void apply_window_placement(QWidget& window, const WindowPlacement& placement);
// The available area of the screen that the window is on (or the primary one).
PlacementRect screen_area(const QWidget& window);
// What the keeper asks of the frame whose windows it keeps.
class WindowPlaces {
public:
    virtual ~WindowPlaces() = default;
    // Where the windows may lie, in screen coordinates.
    virtual PlacementRect window_area() const = 0;
    // The window's place with the frame the window manager draws around it.
    virtual QRect outer_geometry(const QWidget& window) const = 0;
    // Moves the window so that its frame's top left corner lies at the place.
    virtual void move_frame_to(QWidget& window, QPoint place) = 0;
    // Called as the window shows and draws: once the window manager has
    // framed a window placed before it knew the frame, the frame goes where
    // it was asked to.
    virtual void settle_frame(QWidget& window) = 0;
};

// Moves the window (its frame) into the frame's area as a stored place is
// fitted; a window inside it stays where it is.
void fit_window_into(WindowPlaces& places, QWidget& window);

// Keeps the windows it watches inside the area as they change: a window that
// shows, or grows while shown, past the area's edge is fitted into it again
// (a window that sizes itself to its content after it was placed); and lets
// the frame settle a window once the window manager has framed it.
class WindowKeeper : public QObject {
public:
    WindowKeeper(WindowPlaces& places, QObject* parent);
    void watch(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowPlaces& m_places;
};

// The keeper of one window's placement under its settings key.
class CSavedPlacement {
public:
    explicit CSavedPlacement(std::string key, QWidget* window = nullptr) : m_key(std::move(key)), m_window(window) {}
    void set_window(QWidget* window) { m_window = window; }

    // Writes the window's placement; false when there is no window or the
    // settings cannot be written.
    bool SavePlacement() const;
    // Adds the window's placement to a group of settings saved together.
    void SavePlacement(platform::RegistryChanges& changes) const;
    // Reads the stored placement; false when it is missing or malformed. With
    // hide the window stays hidden; with keep_size the stored top-left corner
    // takes the window's current size. The rectangle is fitted to the screen
    // and applied.
    bool RestorePlacement(bool hide, bool keep_size) const;

    // The stored text, or nothing.
    std::optional<std::string> read_text() const;

private:
    std::string m_key;
    QWidget* m_window;
};

// A component window's record in the document: written from the window's
// placement, and applied to the window (fitted to the screen) when the
// document's format has it.
void WritePlacement(const QWidget& window, KVComponent& component);
void ReadPlacement(QWidget& window, const KVComponent& component, int format_version);
// The first format version that stores component window placements.
inline constexpr int FIRST_VERSION_WITH_PLACEMENTS = 10;

}  // namespace tessarin

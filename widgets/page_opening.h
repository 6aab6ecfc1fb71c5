// Opening a page (a help page, a start page) with the desktop's opener from a
// window: the window goes on at once, and what became of the opening comes
// back to it later, on its own thread.
#pragma once

#include <functional>
#include <string>

class QObject;

namespace widgets {

// The object name of the child that an owner has while its opening is watched.
inline constexpr const char* PAGE_OPENING = "widgets::PageOpening";

// Opens the page (a path or URL) with platform::open_with_desktop. When the
// opener cannot start (none installed, the page missing) failed is called at
// once with the cause; otherwise the opener is watched, and on the user
// interface thread failed gets the cause of an early failure, or opened is
// called once the page has been opened. Neither is called once owner is gone.
void open_page(const std::string& page, QObject& owner, std::function<void(const std::string& problem)> failed,
               std::function<void()> opened = {});

// Opens a help page (a path, or a file:// URL whose anchor is the topic) as
// open_page does. A page that is missing, or that nothing could show, is told
// in a stop box captioned "Help error" that names it and the cause.
void open_help_page(const std::string& address, QObject& owner);

}  // namespace widgets

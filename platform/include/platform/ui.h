// Message boxes. A program with windows installs a handler that shows a real
// dialog; without one (a command-line compile, a console program) a message box
// becomes one line on standard error and never waits for an answer.
#pragma once

#include <functional>
#include <string>

namespace platform {

enum class MessageIcon { None, Information, Warning, Question, Stop };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };

// Answers, with the fixed values that settings files and callers store and compare.
enum MessageAnswer {
    ANSWER_OK = 1,
    ANSWER_CANCEL = 2,
    ANSWER_ABORT = 3,
    ANSWER_RETRY = 4,
    ANSWER_IGNORE = 5,
    ANSWER_YES = 6,
    ANSWER_NO = 7,
};

// The caption shown when the caller gives none.
inline constexpr const char* DEFAULT_MESSAGE_CAPTION = "Error";

using MessageBoxHandler =
    std::function<int(const std::string& text, const std::string& caption, MessageIcon icon, MessageButtons buttons)>;

// Installs the handler for this process; an empty one restores the console form.
void set_message_box_handler(MessageBoxHandler handler);

// Shows the message and returns the answer. The console form writes
// "<caption>: <text>" (line breaks inside the text become blanks) on standard
// error and answers with the first button (OK, Yes, Retry or Abort).
int message_box(const std::string& text, const std::string& caption = {}, MessageIcon icon = MessageIcon::None,
                MessageButtons buttons = MessageButtons::Ok);

// The one line the console form writes for a message box (for tests and logs).
std::string console_message_line(const std::string& text, const std::string& caption);

// Writes the console form of a message on standard error whatever handler is
// installed: what a program started by another reports to its caller.
void console_message(const std::string& text, const std::string& caption);

// True when windows of this process can reach a person: a display to show
// them on ($DISPLAY or $WAYLAND_DISPLAY), and not Qt's offscreen or minimal
// platform, which draws for no one.
bool has_display();

// True when the toolkit can open windows at all: a display, or a toolkit
// platform named for the process (offscreen, in tests). Without either, a
// windowed program says so and ends with exit code 1 instead of starting the
// toolkit, which would abort.
bool can_open_windows();
// What such a program says: "<program>: " + what it needs + " needs a display
// (DISPLAY and WAYLAND_DISPLAY are not set)".
std::string no_display_message(const std::string& program, const std::string& what);

}  // namespace platform

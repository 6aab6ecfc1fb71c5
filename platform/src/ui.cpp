// Message boxes: the handler a windowed program installs, else one line on
// standard error.
#include "platform/ui.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace platform {

namespace {

std::mutex g_handler_mutex;
MessageBoxHandler g_handler;

MessageBoxHandler current_handler() {
    std::lock_guard lock(g_handler_mutex);
    return g_handler;
}

// Length of the line break starting at s[i], or 0. Line breaks are LF, CR, CR LF,
// VT, FF, and the UTF-8 forms of NEL (U+0085), LS (U+2028) and PS (U+2029).
std::size_t line_break_at(std::string_view s, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '\r') return (i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f') return 1;
    std::string_view rest = s.substr(i);
    if (rest.substr(0, 2) == "\xC2\x85") return 2;
    if (rest.substr(0, 3) == "\xE2\x80\xA8" || rest.substr(0, 3) == "\xE2\x80\xA9") return 3;
    return 0;
}

// The text on one line: every run of line breaks between other characters
// becomes a single blank; line breaks at the start or the end are dropped.
std::string one_line(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool pending_blank = false;
    for (std::size_t i = 0; i < s.size();) {
        if (std::size_t n = line_break_at(s, i)) {
            pending_blank = !out.empty();
            i += n;
            continue;
        }
        if (pending_blank) out.push_back(' ');
        pending_blank = false;
        out.push_back(s[i++]);
    }
    return out;
}

int first_button_answer(MessageButtons buttons) {
    switch (buttons) {
    case MessageButtons::Ok:
    case MessageButtons::OkCancel: return ANSWER_OK;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel: return ANSWER_YES;
    case MessageButtons::RetryCancel: return ANSWER_RETRY;
    case MessageButtons::AbortRetryIgnore: return ANSWER_ABORT;
    }
    return ANSWER_OK;
}

}  // namespace

void set_message_box_handler(MessageBoxHandler handler) {
    std::lock_guard lock(g_handler_mutex);
    g_handler = std::move(handler);
}

std::string console_message_line(const std::string& text, const std::string& caption) {
    std::string line = one_line(caption);
    if (line.empty()) line = DEFAULT_MESSAGE_CAPTION;
    line += ": ";
    line += one_line(text);
    return line;
}

int message_box(const std::string& text, const std::string& caption, MessageIcon icon, MessageButtons buttons) {
    // The handler runs outside the lock: it may itself show a message or replace
    // the handler.
    if (MessageBoxHandler handler = current_handler()) return handler(text, caption, icon, buttons);
    console_message(text, caption);
    return first_button_answer(buttons);
}

void console_message(const std::string& text, const std::string& caption) {
    std::string line = console_message_line(text, caption);
    line += '\n';
    // One write, so that lines of several threads do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

bool has_display() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (const char* platform_name = std::getenv("QT_QPA_PLATFORM")) {
        const std::string_view qpa = platform_name;
        if (qpa.rfind("offscreen", 0) == 0 || qpa.rfind("minimal", 0) == 0) return false;
    }
    return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

bool can_open_windows() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

std::string no_display_message(const std::string& program, const std::string& what) {
    return program + ": " + what + " needs a display (DISPLAY and WAYLAND_DISPLAY are not set)";
}

}  // namespace platform

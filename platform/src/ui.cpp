// Message boxes: the handler a windowed program installs, else one line on
// standard error.
#include "platform/ui.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

namespace {

// True when a stream socket at the address accepts a connection within a
// short time.
bool accepts_connection(const sockaddr* address, socklen_t length, int family) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    bool connected = ::connect(fd, address, length) == 0;
    if (!connected && errno == EINPROGRESS) {
        pollfd waiting{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        connected =
            ::poll(&waiting, 1, 2000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    ::close(fd);
    return connected;
}

bool local_socket_answers(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const auto length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    return accepts_connection(reinterpret_cast<const sockaddr*>(&address), length, AF_UNIX);
}

// Whether the X server that DISPLAY names ([host]:number[.screen]) answers.
bool x_display_answers(const std::string& display) {
    if (!display.empty() && display[0] == '/') return local_socket_answers(display, false);
    const std::size_t colon = display.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string host = display.substr(0, colon);
    std::string number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 5)
        return false;
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + number;
        return local_socket_answers(path, true) || local_socket_answers(path, false);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(6000 + std::stoi(number));
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return false;
    bool answers = false;
    for (addrinfo* a = found; a && !answers; a = a->ai_next)
        answers = accepts_connection(a->ai_addr, a->ai_addrlen, a->ai_family);
    ::freeaddrinfo(found);
    return answers;
}

bool wayland_display_answers(const std::string& display) {
    if (!display.empty() && display[0] == '/') return local_socket_answers(display, false);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && *runtime && local_socket_answers(std::string(runtime) + "/" + display, false);
}

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

bool has_display() {
    const std::string qpa = variable("QT_QPA_PLATFORM");
    if (qpa.rfind("offscreen", 0) == 0 || qpa.rfind("minimal", 0) == 0) return false;
    // A display that is named but not there reaches no one either.
    return (!variable("WAYLAND_DISPLAY").empty() && wayland_display_answers(variable("WAYLAND_DISPLAY"))) ||
           (!variable("DISPLAY").empty() && x_display_answers(variable("DISPLAY")));
}

bool can_open_windows() {
    // A toolkit platform named for the process that needs no display server
    // (offscreen, in tests) opens its windows anywhere.
    const std::string qpa = variable("QT_QPA_PLATFORM");
    if (!qpa.empty() && qpa.rfind("xcb", 0) != 0 && qpa.rfind("wayland", 0) != 0) return true;
    // A display that is named but not there would make the toolkit abort.
    if (!variable("WAYLAND_DISPLAY").empty() && qpa.rfind("xcb", 0) != 0 &&
        wayland_display_answers(variable("WAYLAND_DISPLAY")))
        return true;
    return !variable("DISPLAY").empty() && qpa.rfind("wayland", 0) != 0 && x_display_answers(variable("DISPLAY"));
}

std::string no_display_message(const std::string& program, const std::string& what) {
    if (variable("DISPLAY").empty() && variable("WAYLAND_DISPLAY").empty())
        return program + ": " + what + " needs a display (DISPLAY and WAYLAND_DISPLAY are not set)";
    std::string named;
    if (!variable("DISPLAY").empty()) named = "DISPLAY \"" + variable("DISPLAY") + "\"";
    if (!variable("WAYLAND_DISPLAY").empty())
        named +=
            (named.empty() ? "" : " and ") + std::string("WAYLAND_DISPLAY \"") + variable("WAYLAND_DISPLAY") + "\"";
    return program + ": " + what + " needs a display (" + named + " cannot be reached)";
}

}  // namespace platform

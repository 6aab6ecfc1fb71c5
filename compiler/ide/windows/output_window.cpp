#include "compiler/ide/windows/output_window.h"

#include <QScreen>
#include <QThread>
#include <algorithm>
#include <cctype>

#include "compiler/ide/editor/text_encoding.h"
#include "compiler/ide/windows/frame_window.h"
#include "platform/file.h"
#include "platform/text.h"

namespace {

constexpr const char ERROR_PREFIX[] = "line";
constexpr const char WARNING_PREFIX[] = "Warning in line";
// Shorter lines carry no report with a line number.
constexpr std::size_t MIN_REPORT_LENGTH = 9;

bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }


}  // namespace

bool is_line_report(const std::string& line) {
    return starts_with(line, ERROR_PREFIX) || starts_with(line, WARNING_PREFIX);
}

int report_line_number(const std::string& line) {
    if (line.size() < MIN_REPORT_LENGTH) return 0;
    long long number = 0;
    auto add_digit = [&number](char c) {
        if (number < 100000000) number = number * 10 + (c - '0');
    };
    if (starts_with(line, WARNING_PREFIX)) {
        // "Warning in line N: text": the digits before the ':' (the number is
        // not padded, and the text may begin with digits).
        const std::size_t colon = line.find(':', sizeof WARNING_PREFIX);
        if (colon == std::string::npos) return 0;
        for (std::size_t i = sizeof WARNING_PREFIX; i < colon; ++i)
            if (std::isdigit(static_cast<unsigned char>(line[i]))) add_digit(line[i]);
    } else if (starts_with(line, ERROR_PREFIX)) {
        // "line NNNN: text": the number right-aligned in four places at
        // least; a longer one widens the field, so read every digit of it.
        std::size_t i = sizeof ERROR_PREFIX;
        while (i < line.size() && line[i] == ' ') ++i;
        for (; i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])); ++i) add_digit(line[i]);
    }
    return static_cast<int>(number);
}

COutputWindow::COutputWindow(CFrameWindow& frame, CChildWindow* owner)
    : CChildWindow(frame, KIND_TEXT, frame.state().small_font(), true), m_owner(owner) {
    set_title("Output");
    edit().on_double_click([this](int line) { goto_error_line(line); });
}

COutputWindow::~COutputWindow() { m_frame.output_window_closing(this); }

// Reports are UTF-8 (file names among them); the control holds one byte per character.
void COutputWindow::append_report(const std::string& line) { edit().append_line(utf8_to_single_bytes(line)); }

void COutputWindow::append_reports(const std::vector<std::string>& lines) {
    // Each line as append_report holds it, whether it came alone or in a batch.
    std::vector<std::string> held;
    held.reserve(lines.size());
    for (const std::string& line : lines) held.push_back(utf8_to_single_bytes(line));
    edit().append_lines(held);
}

void COutputWindow::clear() { edit().clear(); }

bool COutputWindow::on_command(int id) { return CChildWindow::on_command(id); }

bool COutputWindow::goto_error_line(int line_index) {
    const int number = report_line_number(edit().line(line_index));
    if (number <= 0) return false;

    // The build writes a file's name on the line before that file's reports.
    std::string file;
    for (int i = line_index - 1; i >= 0; --i) {
        std::string above = edit().line(i);
        if (is_line_report(above)) continue;
        // The name as the report gave it.
        const std::string named = single_bytes_to_utf8(above);
        file = !platform::file_exists(named) && platform::file_exists(above) ? above : named;
        break;
    }
    CChildWindow* target = nullptr;
    auto find_open = [&] {
        for (CChildWindow* child : m_frame.children())
            if (child->kind() != KIND_TEXT && platform::equal_ignoring_case(child->title(), file)) return child;
        return static_cast<CChildWindow*>(nullptr);
    };
    if (!file.empty()) {
        target = find_open();
        // A line above that names no file (a notice of the build) leaves the owner's window.
        if (!target && platform::file_exists(file)) {
            target = m_frame.open_file(file);
            m_frame.remember_recent_file(file);
        }
    }
    if (!target) target = m_owner;
    if (!target) return false;
    m_frame.activate(target);
    target->edit().select_line(number - 1);
    return true;
}

COutputWindowSink::COutputWindowSink(QObject* parent) : QObject(parent) {
    m_next_frame.setSingleShot(true);
    connect(&m_next_frame, &QTimer::timeout, this, [this] { flush(); });
}

void COutputWindowSink::append_report_line(const std::string& line) {
    if (QThread::currentThread() == thread()) {
        // After the reports of other threads made before it.
        flush();
        if (m_window) m_window->append_report(line);
        return;
    }
    {
        // A call is on its way when reports are pending: it takes this one too.
        std::lock_guard lock(m_pending_mutex);
        m_pending.push_back(line);
        if (m_pending.size() > 1) return;
    }
    m_calls.post([this] { deliver(); });
}

int COutputWindowSink::frame_ms() const {
    const QScreen* screen = m_window ? m_window->screen() : nullptr;
    const double rate = screen ? screen->refreshRate() : 0.0;
    // A screen that reports no rate is taken as 60 frames a second.
    return rate >= 1.0 ? std::max(1, static_cast<int>(1000.0 / rate)) : 16;
}

void COutputWindowSink::deliver() {
    if (m_next_frame.isActive()) return;
    const qint64 since = m_since_append.isValid() ? m_since_append.elapsed() : -1;
    const int frame = frame_ms();
    if (since >= 0 && since < frame)
        m_next_frame.start(static_cast<int>(frame - since));
    else
        flush();
}

void COutputWindowSink::flush() {
    m_next_frame.stop();
    std::vector<std::string> lines;
    {
        std::lock_guard lock(m_pending_mutex);
        lines.swap(m_pending);
    }
    if (lines.empty()) return;
    m_since_append.start();
    if (m_window) m_window->append_reports(lines);
}

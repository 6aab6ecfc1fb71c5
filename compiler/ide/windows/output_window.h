// The Output window: every report of a compile becomes one line of it, in the
// order the reports were made, whichever thread made them; a double click on a
// report line shows that line of its source file.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <mutex>
#include <string>
#include <vector>

#include "compiler/ide/windows/child_windows.h"
#include "compiler/ide/windows/ui_call_queue.h"
#include "compiler/support/diagnostics.h"

class COutputWindow : public CChildWindow {
public:
    // owner: the C source window whose build fills it, or null.
    COutputWindow(CFrameWindow& frame, CChildWindow* owner);
    ~COutputWindow() override;

    CChildWindow* owner() const { return m_owner; }
    void set_owner(CChildWindow* owner) { m_owner = owner; }
    // Appends one report line at the end; the lines before it stay as they are.
    void append_report(const std::string& line);
    // Appends the report lines in one update (the window scrolls once). Like
    // append_report, each line is shown as its text.
    void append_reports(const std::vector<std::string>& lines);
    void clear();
    // Shows the source line that the report on Output line line_index names:
    // in the file named by the nearest file-name line above it, else in the
    // owner's window; a named file that is not open yet is opened. False when
    // the line is no report with a line number or no window can show it.
    bool goto_error_line(int line_index);

    bool on_command(int id) override;
    std::vector<int> context_commands() const override { return {CMD_BUILD, CMD_COMPILE, CMD_ASSEMBLE, CMD_PROGRAM}; }

private:
    QPointer<CChildWindow> m_owner;
};

// The source line number (from 1) that a report line carries: an error report
// ("line" and the number right-aligned in four places) by the digits among
// those four characters, a warning ("Warning in line" and the number) by the
// digits before its ':'. 0 when the line carries none (also "line ???").
int report_line_number(const std::string& line);
// A report line that carries a line field ("line ..." or "Warning in line ...").
bool is_line_report(const std::string& line);

// The reporters' sink of the environment. Reports may come from any thread;
// they reach the Output window on its own thread, in the order they were made.
// While there is no Output window, reports show nothing. The reports of
// other threads are appended together, at most once per frame the screen
// shows: a compile that reports thousands of lines makes the window draw
// once per frame, not once per line or per batch.
class COutputWindowSink : public QObject, public COutputSink {
public:
    explicit COutputWindowSink(QObject* parent = nullptr);
    void set_window(COutputWindow* window) { m_window = window; }
    COutputWindow* window() const { return m_window; }
    void append_report_line(const std::string& line) override;
    // On the window's thread: the reports of other threads that wait for the
    // next frame are appended now (a build's end shows all its reports).
    void flush();

private:
    // On the window's thread, when reports of other threads wait: appends
    // them now, or at the next frame when the last append was within this one.
    void deliver();
    int frame_ms() const;

    QPointer<COutputWindow> m_window;
    CUiCallQueue m_calls;  // the reports of other threads
    std::mutex m_pending_mutex;
    std::vector<std::string> m_pending;  // reports of other threads not appended yet
    QElapsedTimer m_since_append;        // since reports of other threads were last appended
    QTimer m_next_frame;
};

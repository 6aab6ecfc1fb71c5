// "Compile to ASM" and "Compile to PIC" in the program: the document's C file
// is written, then the compiler, the assembler and the programmer run as
// child processes while the windows go on painting. A tool's end is noticed on
// the thread that watches it and handed to the user-interface thread as a
// queued call; the run's messages are the document's message boxes. While a
// run goes on, the commands that need an idle document are disabled, and a
// close of the frame or of the document waits until the run has ended.
#pragma once

#include "tessarin/app/command_router.h"
#include "tessarin/document/tool_runs.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CKelvarDoc;

namespace tessarin {

struct ToolDefaults;

class FrameToolRun : public QObject, public IToolRunHost {
public:
    // changed: called on the user-interface thread when a run starts and
    // when it ends, so that the frame can update its commands.
    explicit FrameToolRun(std::function<void()> changed);
    // A run still going is cancelled: its tool is ended.
    ~FrameToolRun() override;
    FrameToolRun(const FrameToolRun&) = delete;
    FrameToolRun& operator=(const FrameToolRun&) = delete;

    // Writes the document's C file and starts the run. False when nothing
    // was started (the C file could not be written: its message has been
    // given) or a run is going on already.
    bool Start(ToolRunRequest::Goal goal, CKelvarDoc& document, const ToolDefaults& defaults);
    // From the start of a run until what waited for its end has been done.
    bool is_running() const { return m_busy; }
    // How the last run ended; nothing before the first one has ended.
    std::optional<ToolRun::End> last_end() const { return m_last_end; }

    // Runs the action now when no run goes on, otherwise after the run has
    // ended (in the order they were asked for).
    void when_idle(std::function<void()> action);
    // IToolRunHost: a queued call to this object.
    void post_to_ui(std::function<void()> step) override;

    // A close of a watched window (the main frame) during a run is put off
    // until the run has ended.
    bool eventFilter(QObject* watched, QEvent* event) override;

    // Puts the two compile commands on the table: the document current()
    // gives (null: none) is compiled with the defaults defaults() gives, once
    // named() has given it a file name (false: the user gave none).
    void register_commands(CommandTable& table, std::function<CKelvarDoc*()> current,
                           std::function<const ToolDefaults&()> defaults, std::function<bool()> named);

private:
    void Finished(ToolRun::End how);

    std::function<void()> m_changed;
    std::shared_ptr<ToolRun> m_run;
    bool m_busy = false;
    ToolRunRequest::Goal m_goal = ToolRunRequest::Goal::Asm;
    bool m_destroying = false;
    std::optional<ToolRun::End> m_last_end;
    std::vector<std::function<void()>> m_after_run;
};

}  // namespace tessarin

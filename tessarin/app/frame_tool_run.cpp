#include "tessarin/app/frame_tool_run.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/document/device.h"
#include "tessarin/document/document.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/tool_settings.h"
#include "tessarin/sim/sim_control.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace tessarin {

namespace {

const char PROGRAMMED[] = "The flowchart has been compiled, and the programmer has programmed and verified the chip.";

}  // namespace

FrameToolRun::FrameToolRun(std::function<void()> changed) : m_changed(std::move(changed)) {}

FrameToolRun::~FrameToolRun() {
    m_destroying = true;
    // Ending the run joins the thread that watches its tool; what that thread
    // posts afterwards dies with this object.
    if (m_run) m_run->cancel();
    m_run.reset();
}

bool FrameToolRun::Start(ToolRunRequest::Goal goal, CKelvarDoc& document, const ToolDefaults& defaults) {
    if (m_busy) return false;
    if (!document.GenerateCFile()) return false;
    // GenerateCFile refuses a document without a chip, so the device is there.
    const std::string device = document.GetDevice()->GetName();
    m_busy = true;
    m_goal = goal;
    if (m_changed) m_changed();
    const auto finished = [this](ToolRun::End how) { Finished(how); };
    // A run that cannot start a tool ends before it is returned; it is kept
    // all the same until its end has been handled.
    m_run =
        goal == ToolRunRequest::Goal::Pic
            ? CompileToPic(document.GetCFilePath(), device, document.get_configuration(), defaults, *this, finished)
            : CompileToAsm(document.GetCFilePath(), device, document.get_configuration(), defaults, *this, finished);
    return true;
}

void FrameToolRun::Finished(ToolRun::End how) {
    m_last_end = how;
    if (m_destroying) return;
    // The run is inside its own call here: it is let go, and what waited for
    // it is done, once that call has returned.
    QMetaObject::invokeMethod(
        this,
        [this, how] {
            m_run.reset();
            m_busy = false;
            // A failure has been told by the run; a programmed chip is told here.
            if (how == ToolRun::End::Done && m_goal == ToolRunRequest::Goal::Pic)
                Requests().Message(PROGRAMMED, RequestIcon::Information);
            std::vector<std::function<void()>> waiting;
            waiting.swap(m_after_run);
            if (m_changed) m_changed();
            for (std::function<void()>& action : waiting) {
                // An action may start a new run; the rest wait for that one.
                if (m_busy) {
                    m_after_run.push_back(std::move(action));
                } else {
                    action();
                }
            }
        },
        Qt::QueuedConnection);
}

void FrameToolRun::when_idle(std::function<void()> action) {
    if (m_busy) {
        m_after_run.push_back(std::move(action));
    } else {
        action();
    }
}

void FrameToolRun::post_to_ui(std::function<void()> step) {
    QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
}

bool FrameToolRun::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close || !m_busy || !watched->isWidgetType()) {
        return QObject::eventFilter(watched, event);
    }
    event->ignore();
    QPointer<QWidget> window = static_cast<QWidget*>(watched);
    m_after_run.push_back([window] {
        if (window) window->close();
    });
    return true;
}

void FrameToolRun::register_commands(CommandTable& table, std::function<CKelvarDoc*()> current,
                                     std::function<const ToolDefaults&()> defaults, std::function<bool()> named) {
    for (const auto& [id, goal] : {std::pair{int(ID_COMPILE_TO_ASM), ToolRunRequest::Goal::Asm},
                                   std::pair{int(ID_COMPILE_TO_PIC), ToolRunRequest::Goal::Pic}}) {
        table.on(id, [this, current, defaults, named, goal = goal](int) {
            // The C, assembly and HEX files are named after the flowchart's
            // file: an untitled flowchart would scatter nameless files.
            if (current() == nullptr || !named()) return;
            if (CKelvarDoc* document = current()) Start(goal, *document, defaults());
        });
        // Not while simulating or while a run lasts: the command table's rule.
        table.on_update(id, [current](int, CommandState& state) { state.enabled = current() != nullptr; });
    }
}

}  // namespace tessarin

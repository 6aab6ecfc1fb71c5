// A frame of the development environment for the window tests: offscreen,
// with its settings in a temporary folder, questions answered from a script
// and recorded, and file dialogs that return what the test hands in.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compiler/ide/windows/child_windows.h"
#include "compiler/ide/windows/frame_window.h"
#include "compiler/ide/windows/output_window.h"
#include "compiler/support/str.h"
#include "platform/ui.h"
#include "test_support.h"

namespace zek_test {

// The one application object of the test program (offscreen).
QApplication& test_application();

// Runs the windows' thread's events until done() or the time limit; false
// when the limit came first.
bool turn_events_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30));

struct AskedQuestion {
    std::string text;
    std::string caption;
    platform::MessageButtons buttons;
};

class FrameFixture : public ReporterFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the posted commands and other queued events.
    static void settle();
    // Writes a file below dir() and answers its path.
    std::string make_file(const std::string& name, const std::string& content);
    // The file dialog's next answer (empty: cancelled).
    void choose(const std::string& path) { chosen.push_back(path); }
    // The next answers to questions, in order; without one, OK/Yes.
    void answer(int reply) { replies.push_back(reply); }
    CChildWindow* child_titled(const std::string& title) const;
    // The next modal dialog that comes up (a file chooser, the Colors
    // dialog, a dialog opened from another one) is answered by this, in order.
    void when_modal(std::function<void(QDialog&)> answer) { modal_answers.push_back(std::move(answer)); }
    // Right-clicks the window's edit control at a point of it with the real
    // mouse; the context menu that opened (its items' texts without '&'
    // from context_items), or null when none did.
    QMenu* right_click(CChildWindow& window, QPoint point = QPoint(20, 10));
    static std::vector<std::string> context_items(QMenu* menu);
    // What the walks of every command start from: a C window on walk.c, an
    // assembly window on other.asm and the project walk.zek of walk.c, open.
    struct WalkWindows {
        CChildWindow* c_window = nullptr;
        CChildWindow* asm_window = nullptr;
    };
    WalkWindows open_walk_windows_and_project();
    // Saves the frame (or a widget) as a PNG in the build folder for people to look at.
    static void save_screenshot(QWidget& widget, const std::string& name);

    CIdeState state;
    std::unique_ptr<CFrameWindow> frame;
    std::vector<AskedQuestion> asked;
    std::deque<int> replies;
    std::deque<std::string> chosen;
    std::deque<std::function<void(QDialog&)>> modal_answers;

private:
    QTimer* m_modal_watch = nullptr;
    QPointer<QWidget> m_last_modal;
};

}  // namespace zek_test

// The application tests' fixture: settings and registry in a fresh folder,
// message boxes answered from a script and recorded, dialogs answered by the
// test, help requests recorded, and PNGs of windows saved in the build folder.
#pragma once

#include "tessarin/app/kelvar_app.h"

#include "test_support.h"

#include "platform/registry.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <QDialog>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace app_test {

struct ShownMessage {
    std::string text;
    std::string caption;
    platform::MessageIcon icon;
    platform::MessageButtons buttons;
};

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    const std::string& dir() const { return m_dir.path(); }
    // Answers of the coming message boxes, used front first (OK when none).
    std::deque<int> answers;
    std::vector<ShownMessage> shown;
    // Dialogs answered in turn; a dialog without an answerer is cancelled.
    std::deque<std::function<void(QDialog&)>> dialog_answers;
    std::vector<std::string> dialogs_run;  // their object names
    std::vector<int> help_shown;

    // An application over the build's program folder (chips beside the
    // programs), its files chosen by the script below.
    std::unique_ptr<tessarin::CKelvarApp> make_app();
    std::deque<std::optional<std::string>> chosen_files;
    int files_asked = 0;  // how often the program asked for a file
    // The components the build registered, as the program finds them.
    void use_build_components();
    // Starts the program and makes a new flowchart on the chip.
    void start_new_flowchart(tessarin::CKelvarApp& app, const std::string& chip);

    // Writes a PNG of the window beside the test programs for a person to see.
    static void save_picture(QWidget& window, const std::string& name);
    // Lets queued calls run.
    static void settle();

private:
    zek_test::TempFolder m_dir;
};

// The program started with the build's components on a new 16F84 flowchart;
// at the end a running simulation or tool stops and the changes are dropped.
class FlowchartFixture : public AppFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    tessarin::CMainFrame& frame() { return *app->get_main_frame(); }
    CKelvarDoc& doc() { return *app->GetDocument(); }
    // Adds the component whose toolbox button has the tip, through its
    // button's command; the button's index.
    int AddComponent(const std::string& tooltip);
    // Opens the new variable dialog as a user does, from the Variable
    // Manager's "Add New Variable..." button; queue_answer, called as the
    // manager opens, queues the dialog's answer.
    void run_new_variable_dialog(const std::function<void()>& queue_answer);
    std::unique_ptr<tessarin::CKelvarApp> app;
};

// Handles events as the program's loop does until the condition holds; false
// when it did not within the time.
bool RunUntil(const std::function<bool()>& condition, int limit_ms = 10000);

// Answers a dialog by the object name of a control: clicks a radio button,
// selects a list row (by its text), then accepts.
std::function<void(QDialog&)> ChooseRadio(int control);
std::function<void(QDialog&)> choose_radio_and_row(int control, int list, int row);
std::function<void(QDialog&)> ChooseListText(int list, const std::string& text);

// Where the window manager draws the frame of one of the frame's floating
// windows: around the window, as large as the frame takes the frames of its
// windows to be (the offscreen screen frames no window).
QRect framed(tessarin::CMainFrame& frame, const QWidget& window);

// The text of the help page installed beside the program; empty when it is
// not there.
std::string installed_help_page();

}  // namespace app_test

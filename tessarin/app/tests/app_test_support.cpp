/*
 * Gives the tests one QApplication, separate settings for each test, and scripted answers in place
 * of a user. The fixture's hooks record message boxes, dialogs and help requests, and take the
 * answers from queues in order. They run inside the action that asks, so a test queues its answers
 * before it starts that action. The hooks capture the fixture and must be removed before it goes.
 */
#include "app_test_support.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/dialog_runner.h"
#include "tessarin/app/help.h"
#include "tessarin/app/main_frame.h"
#include "widgets/tests/run_until.h"

#include "platform/ui.h"

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace app_test {

namespace {

// One application object for the whole test program, on the offscreen screen.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        // These are static because QApplication refers to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "tessarin_app_tests";
        static char platform_option[] = "-platform";
        static std::string platform;
        static char* argv[] = {name, nullptr, nullptr, nullptr};
        // The setenv above does not overwrite, so a platform chosen in the environment wins, and
        // the screen file is then written only if that is exactly "offscreen".
        const char* chosen = std::getenv("QT_QPA_PLATFORM");
        if (chosen != nullptr && std::string(chosen) == "offscreen") {
            // The offscreen screen as large as a usual laptop's, so that the
            // frame has room for its windows as a user's has. No window is
            // told its frame: the program places its windows as it must
            // before a window manager has framed them.
            const std::string configuration = m_screen.path() + "/screen.json";
            // The temporary stream closes at the end of this statement, so the file is complete
            // before Qt reads it.
            std::ofstream(configuration)
                << R"({"windowFrameMargins": false, )"
                << R"("screens": [{"name": "screen", "x": 0, "y": 0, "width": 1366, "height": 768}]})";
            platform = "offscreen:configfile=" + configuration;
            argv[1] = platform_option;
            // Points into the static string's own buffer, so platform must not be changed after
            // this. The arguments are then name, option and value, with argv[3] left null as the
            // terminator.
            argv[2] = platform.data();
            argc = 3;
        }
        m_application = std::make_unique<QApplication>(argc, argv);
    }
    // Ends the application while the folder with the screen file still exists.
    void TearDown() override { m_application.reset(); }

private:
    zek_test::TempFolder m_screen;
    std::unique_ptr<QApplication> m_application;
};

// Static initialisation registers the environment before the tests run; googletest owns the
// object.
[[maybe_unused]] ::testing::Environment* const qt_environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

void AppFixture::SetUp() {
    ::setenv("XDG_CONFIG_HOME", (dir() + "/config").c_str(), 1);
    ::setenv("ZEK_REGISTRY_USER", (dir() + "/user.reg").c_str(), 1);
    ::setenv("ZEK_REGISTRY_MACHINE", (dir() + "/machine.reg").c_str(), 1);
    ::setenv("ZEK_REGISTRY_CLASSES", (dir() + "/classes.reg").c_str(), 1);
    platform::set_message_box_handler([this](const std::string& text, const std::string& caption,
                                             platform::MessageIcon icon, platform::MessageButtons buttons) {
        shown.push_back({text, caption, icon, buttons});
        // With nothing queued the box is answered OK, so an unexpected message does not block the
        // test but can be found in shown.
        if (answers.empty()) return int(platform::ANSWER_OK);
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    });
    tessarin::set_dialog_answerer([this](QDialog& dialog) {
        // Dialogs carry their number as object name, so the startup dialog is recorded as the text
        // of IDD_STARTUP.
        dialogs_run.push_back(dialog.objectName().toStdString());
        if (dialog_answers.empty()) {
            // A dialog nobody scripted is cancelled instead of waiting for a user.
            dialog.reject();
            return;
        }
        // The answer is moved out and its entry removed before it runs: it may open a further
        // dialog, which must find the next answer at the front.
        auto answer = std::move(dialog_answers.front());
        dialog_answers.pop_front();
        answer(dialog);
    });
    tessarin::set_help_opener([this](int context) { help_shown.push_back(context); });
}

void AppFixture::TearDown() {
    // Pending events are handled while the hooks are still in place, since they may open boxes or
    // dialogs.
    settle();
    platform::set_message_box_handler({});
    tessarin::set_dialog_answerer({});
    tessarin::set_help_opener({});
    for (const char* name : {"XDG_CONFIG_HOME", "ZEK_REGISTRY_USER", "ZEK_REGISTRY_MACHINE", "ZEK_REGISTRY_CLASSES"}) {
        ::unsetenv(name);
    }
}

std::unique_ptr<tessarin::CKelvarApp> AppFixture::make_app() {
    auto app = std::make_unique<tessarin::CKelvarApp>();
    app->set_program_folder(std::string(ZEK_BIN_DIR) + "/");
    app->set_file_chooser([this](bool, const std::string&) -> std::optional<std::string> {
        ++files_asked;
        // An empty queue acts as a cancelled file dialog, but the request has been counted.
        if (chosen_files.empty()) return std::nullopt;
        std::optional<std::string> path = chosen_files.front();
        chosen_files.pop_front();
        return path;
    });
    return app;
}

void AppFixture::use_build_components() {
    // The target is the file that SetUp named in ZEK_REGISTRY_CLASSES. copy_file throws when it
    // already exists, so this can be called once per test.
    std::filesystem::copy_file(std::string(ZEK_BIN_DIR) + "/../etc/registry-classes.txt", dir() + "/classes.reg");
}

void AppFixture::start_new_flowchart(tessarin::CKelvarApp& app, const std::string& chip) {
    ASSERT_TRUE(app.init_instance({}));
    // Assigning replaces whatever is still queued after the start. 1057 is the target dialog's
    // device list. A failed ASSERT leaves only this helper, and the caller carries on.
    dialog_answers = {ChooseListText(1057, chip)};
    ASSERT_TRUE(app.on_file_new());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(app.get_main_frame()));
}

void FlowchartFixture::SetUp() {
    AppFixture::SetUp();
    // The component classes are put in place before the app is made and initialised.
    use_build_components();
    app = make_app();
    start_new_flowchart(*app, "16F84");
}

// Winds down in order: the simulation is stopped, a running tool is waited for, and the document's
// modified mark is cleared. The app is destroyed before the base TearDown removes the hooks, so
// anything it asks while closing still gets a scripted answer.
void FlowchartFixture::TearDown() {
    if (app && app->GetDocument() != nullptr) {
        if (app->IsSimulating()) frame().Execute(tessarin::ID_SIM_STOP);
        RunUntil([this] { return !app->get_tool_run().is_running(); });
        app->GetDocument()->SetModifiedFlag(false);
    }
    app.reset();
    AppFixture::TearDown();
}

int FlowchartFixture::AddComponent(const std::string& tooltip) {
    const auto& entries = app->toolbox_entries().Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].tooltip == tooltip) {
            // The position in the toolbox is also the command offset: the entry at index 2 is
            // added by ID_ADD_COMPONENT_FIRST + 2.
            EXPECT_TRUE(frame().Execute(tessarin::ID_ADD_COMPONENT_FIRST + int(i)));
            return int(i);
        }
    }
    ADD_FAILURE() << "no component " << tooltip;
    return -1;
}

void FlowchartFixture::run_new_variable_dialog(const std::function<void()>& queue_answer) {
    // Two dialogs are nested here. The manager's own answer has left the queue when this runs, so
    // what queue_answer adds is next in line if nothing else is waiting. The click returns once
    // the inner dialog has closed, and then the manager is dismissed.
    dialog_answers.push_back([queue_answer](QDialog& manager) {
        queue_answer();
        for (QPushButton* button : manager.findChildren<QPushButton*>()) {
            if (button->text() == "&Add New Variable...") button->click();
        }
        manager.reject();
    });
    frame().Execute(tessarin::ID_EDIT_VARIABLES);
}

void AppFixture::save_picture(QWidget& window, const std::string& name) {
    // The pictures go beside the build's program folder, not into the test's own folder; a
    // repeated name overwrites the earlier picture.
    const std::string folder = std::string(ZEK_BIN_DIR) + "/../tessarin_app_pictures";
    std::filesystem::create_directories(folder);
    window.grab().save(QString::fromStdString(folder + "/" + name + ".png"));
}

void AppFixture::settle() {
    // Handling one event can post others, hence several passes. Objects given to deleteLater are
    // not reliably deleted by processEvents outside a running loop, so their deletion is sent
    // explicitly.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool RunUntil(const std::function<bool()>& condition, int limit_ms) {
    return widgets_test::run_until(condition, limit_ms);
}

// The returned answer finds its control by number, the object name the dialogs give it, so the
// dialog must contain such a radio button.
std::function<void(QDialog&)> ChooseRadio(int control) {
    return [control](QDialog& dialog) {
        dialog.findChild<QRadioButton*>(QString::number(control))->setChecked(true);
        dialog.accept();
    };
}

std::function<void(QDialog&)> choose_radio_and_row(int control, int list, int row) {
    return [control, list, row](QDialog& dialog) {
        dialog.findChild<QRadioButton*>(QString::number(control))->setChecked(true);
        // Setting the row does not move the focus, so the radio button has to be checked
        // separately. With controls 1001 and 1002 and row 1, the startup dialog opens its first
        // recent file.
        dialog.findChild<QListWidget*>(QString::number(list))->setCurrentRow(row);
        dialog.accept();
    };
}

std::function<void(QDialog&)> ChooseListText(int list, const std::string& text) {
    return [list, text](QDialog& dialog) {
        auto* widget = dialog.findChild<QListWidget*>(QString::number(list));
        const auto found = widget->findItems(QString::fromStdString(text), Qt::MatchExactly);
        // The match is case-sensitive. A text that is not found leaves the dialog's own selection,
        // which is then accepted.
        if (!found.isEmpty()) widget->setCurrentItem(found.front());
        dialog.accept();
    };
}

QRect framed(tessarin::CMainFrame& frame, const QWidget& window) {
    // geometry() leaves out the window manager's frame. A window at (10, 30) of 100 by 50, with
    // margins of 2 and 20 at the top, becomes (8, 10) and 104 by 72.
    return window.geometry().marginsAdded(frame.decoration());
}

std::string installed_help_page() {
    std::ifstream file(std::string(ZEK_BIN_DIR) + "/Tessarin Help.htm");
    std::stringstream text;
    // A page that cannot be opened yields an empty string, not an exception.
    text << file.rdbuf();
    return text.str();
}

}  // namespace app_test

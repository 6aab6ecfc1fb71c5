/*
 * Gives each window test a live CFrameWindow under Qt's offscreen platform and scripts what a user
 * would do. SetUp hooks message boxes, the frame's file chooser and modal dialogs to queues that
 * the test fills; each hook takes from the front of its queue, so answers must be queued before
 * the command that needs them. The application object is shared by the tests, while the frame is
 * made and destroyed around each one. Many helpers end in settle(), because commands and window
 * changes arrive as queued events.
 */
#include "frame_fixture.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "compiler/ide/project/project.h"
#include "compiler/ide/windows/build_controller.h"
#include "compiler/support/diagnostics.h"
#include "platform/ui.h"
#include "widgets/tests/run_until.h"

namespace zek_test {

namespace {

// The application object lives from the first window test to the end of the
// run and goes before the program's static objects do.
class CApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override { delete application; }
    QApplication* application = nullptr;
};
// Registered during static initialisation, before the tests run; googletest takes ownership of the
// environment and deletes it itself.
CApplicationEnvironment* const g_environment =
    static_cast<CApplicationEnvironment*>(::testing::AddGlobalTestEnvironment(new CApplicationEnvironment));

}  // namespace

QApplication& test_application() {
    // An application made elsewhere is returned but not stored, so TearDown deletes only one
    // created below.
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps references to argc and argv for its whole life, hence the statics.
    static int argc = 1;
    static char name[] = "zek_ide_windows_tests";
    static char* argv[] = {name, nullptr};
    g_environment->application = new QApplication(argc, argv);
    return *g_environment->application;
}

void FrameFixture::SetUp() {
    ReporterFixture::SetUp();
    test_application();
    report_state().command_line_mode = 0;
    platform::set_message_box_handler([this](const std::string& text, const std::string& caption, platform::MessageIcon,
                                             platform::MessageButtons buttons) {
        asked.push_back({text, caption, buttons});
        if (replies.empty())
            return static_cast<int>(buttons == platform::MessageButtons::YesNo ||
                                            buttons == platform::MessageButtons::YesNoCancel
                                        ? platform::ANSWER_YES
                                        : platform::ANSWER_OK);
        const int reply = replies.front();
        replies.pop_front();
        return reply;
    });
    state.load_from_settings();
    // Set after the load, which could otherwise put back a folder from the settings.
    state.last_folder = dir() + "/";
    frame = std::make_unique<CFrameWindow>(state);
    // Both arguments are ignored, so open and save requests draw on the same queue.
    frame->choose_file = [this](bool, const QStringList&) {
        if (chosen.empty()) return std::string();
        std::string path = chosen.front();
        chosen.pop_front();
        return path;
    };
    // Owned by the frame, so frame.reset() in TearDown also ends the polling.
    m_modal_watch = new QTimer(frame.get());
    m_modal_watch->setInterval(10);
    QObject::connect(m_modal_watch, &QTimer::timeout, [this] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Each dialog uses up one answer, however many 10 ms ticks it stays open. The QPointer
        // clears itself when the dialog is destroyed, so a later dialog at the same address still
        // counts as new.
        if (!dialog || dialog == m_last_modal || modal_answers.empty()) return;
        m_last_modal = dialog;
        auto answer = std::move(modal_answers.front());
        modal_answers.pop_front();
        // Outside the timer's own call, so that a dialog the answer opens is answered too.
        QTimer::singleShot(0, dialog, [dialog, answer = std::move(answer)] { answer(*dialog); });
    });
    m_modal_watch->start();
    frame->resize(900, 650);
    frame->show();
    std::filesystem::create_directories(dir() + "/bin");
    frame->start(dir() + "/bin");
    settle();
}

void FrameFixture::TearDown() {
    report_state().output_window = nullptr;
    if (frame) {
        // Unsaved edits would otherwise raise the save question while the frame goes away.
        for (CChildWindow* child : frame->children()) child->set_modified(false);
        frame.reset();
    }
    settle();
    ReporterFixture::TearDown();
}

bool turn_events_until(const std::function<bool()>& done, std::chrono::seconds limit) {
    return widgets_test::run_until(done, static_cast<int>(std::chrono::milliseconds(limit).count()));
}

void FrameFixture::settle() {
    // Several passes, since handling one event may queue another. It never waits, so a timer not
    // yet due needs turn_events_until.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::string FrameFixture::make_file(const std::string& name, const std::string& content) {
    const std::string path = dir() + "/" + name;
    // The name may hold folders: "src/main.c" creates src first.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, content);
    return path;
}

CChildWindow* FrameFixture::child_titled(const std::string& title) const {
    for (CChildWindow* child : frame->children())
        if (child->title() == title) return child;
    return nullptr;
}

QMenu* FrameFixture::right_click(CChildWindow& window, QPoint point) {
    // Any menu still open from before goes first.
    while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    settle();
    QWidget* viewport = static_cast<QAbstractScrollArea*>(window.edit().widget())->viewport();
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, point);
    settle();
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

std::vector<std::string> FrameFixture::context_items(QMenu* menu) {
    std::vector<std::string> items;
    if (menu)
        for (QAction* a : menu->actions()) items.push_back(a->text().remove('&').toStdString());
    return items;
}

FrameFixture::WalkWindows FrameFixture::open_walk_windows_and_project() {
    const std::string c_path = make_file("walk.c", "char x;\nvoid main(void)\n{\n x = 1;\n}\n");
    // Braces evaluate left to right, so the assembly window opens last.
    WalkWindows windows{frame->open_file(c_path), frame->open_file(make_file("other.asm", "\tnop\n\tend\n"))};
    auto project = std::make_unique<CProject>(dir() + "/walk.zek", false);
    project->add_project_file(c_path);
    project->set_output_name(dir() + "/walk.asm");
    project->confirm();
    project->save_project();
    // The build controller owns the project from here on.
    frame->builds().set_project(std::move(project));
    return windows;
}

void FrameFixture::save_screenshot(QWidget& widget, const std::string& name) {
    const QString folder = QString(ZEK_BIN_DIR) + "/../screenshots";
    QDir().mkpath(folder);
    // A failed assertion leaves only this function; the calling test is marked failed but runs on.
    ASSERT_TRUE(widget.grab().save(folder + "/" + QString::fromStdString(name) + ".png"));
}

}  // namespace zek_test

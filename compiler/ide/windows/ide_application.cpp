#include "compiler/ide/windows/ide_application.h"

#include <QApplication>
#include <QMessageBox>

#include <optional>

#include "compiler/driver/compile_context.h"
#include "compiler/ide/settings/ide_settings.h"
#include "compiler/ide/wizard/wizard_settings.h"
#include "compiler/ide/windows/frame_window.h"
#include "compiler/ide/windows/ui_call_queue.h"
#include "compiler/support/diagnostics.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/ui.h"

namespace {

// On the windows' own thread.
int show_message_box(const std::string& text, const std::string& caption, platform::MessageIcon icon,
                     platform::MessageButtons buttons) {
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(caption.empty() ? platform::DEFAULT_MESSAGE_CAPTION : caption));
    box.setText(QString::fromStdString(text));
    switch (icon) {
    case platform::MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case platform::MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case platform::MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    case platform::MessageIcon::Stop: box.setIcon(QMessageBox::Critical); break;
    case platform::MessageIcon::None: break;
    }
    using B = QMessageBox::StandardButton;
    switch (buttons) {
    case platform::MessageButtons::OkCancel: box.setStandardButtons(B::Ok | B::Cancel); break;
    case platform::MessageButtons::YesNo: box.setStandardButtons(B::Yes | B::No); break;
    case platform::MessageButtons::YesNoCancel: box.setStandardButtons(B::Yes | B::No | B::Cancel); break;
    case platform::MessageButtons::RetryCancel: box.setStandardButtons(B::Retry | B::Cancel); break;
    case platform::MessageButtons::AbortRetryIgnore: box.setStandardButtons(B::Abort | B::Retry | B::Ignore); break;
    case platform::MessageButtons::Ok: box.setStandardButtons(B::Ok); break;
    }
    switch (box.exec()) {
    case B::Cancel: return platform::ANSWER_CANCEL;
    case B::Yes: return platform::ANSWER_YES;
    case B::No: return platform::ANSWER_NO;
    case B::Retry: return platform::ANSWER_RETRY;
    case B::Abort: return platform::ANSWER_ABORT;
    case B::Ignore: return platform::ANSWER_IGNORE;
    default: return platform::ANSWER_OK;
    }
}

}  // namespace

platform::MessageBoxHandler ask_on_windows_thread(CUiCallQueue& queue, platform::MessageBoxHandler show) {
    return [&queue, show = std::move(show)](const std::string& text, const std::string& caption,
                                            platform::MessageIcon icon, platform::MessageButtons buttons) {
        int answer = platform::ANSWER_CANCEL;
        queue.run_and_wait([&] { answer = show(text, caption, icon, buttons); });
        return answer;
    };
}

int run_development_environment(int& argc, char** argv, const std::string& start_file) {
    QApplication app(argc, argv);
    // The reporters, the message ring and the chosen chip of the windows'
    // thread, between and around the builds.
    CSessionContext session;
    CUiCallQueue message_calls;
    platform::set_message_box_handler(ask_on_windows_thread(message_calls, show_message_box));
    // The handler goes with the queue it uses, on every way out.
    struct CHandlerReset {
        ~CHandlerReset() { platform::set_message_box_handler({}); }
    } handler_reset;
    // The code wizard's choices last from one run of the environment to the next.
    std::optional<CWizardSettingsScope> wizard_choices(std::in_place);

    CIdeState state;
    // The window title and the recent-file list name the file wherever the
    // environment runs later.
    if (!start_file.empty()) state.start_file = platform::absolute_path(start_file);
    state.load_from_settings();
    if (!state.current_chip) {
        platform::message_box("Compiler internal error", {}, platform::MessageIcon::Stop);
        return 0;
    }
    int code = 0;
    {
        CFrameWindow frame(state);
        frame.restore_placement();
        frame.show();
        // Reports made on this thread (assembling) go to the Output window;
        // each build thread installs the same sink in its own reporting state.
        report_state().output_window = frame.output_sink();
        frame.start(platform::program_folder());
        code = app.exec();
        report_state().output_window = nullptr;
    }
    state.save_to_settings();
    wizard_choices.reset();
    return code;
}

#include "compiler/ide/windows/ide_application.h"

#include <QApplication>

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
#include "widgets/message_box.h"

std::string environment_message_title(const std::string& caption) {
    if (caption.empty() || caption == "Zek" || caption == "ZEKW Message" || caption == ENVIRONMENT_NAME)
        return ENVIRONMENT_NAME;
    return std::string(ENVIRONMENT_NAME) + " - " + caption;
}

platform::MessageBoxHandler titled_by_environment(platform::MessageBoxHandler show) {
    return [show = std::move(show)](const std::string& text, const std::string& caption, platform::MessageIcon icon,
                                    platform::MessageButtons buttons) {
        return show(text, environment_message_title(caption), icon, buttons);
    };
}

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
    platform::set_message_box_handler(
        ask_on_windows_thread(message_calls, titled_by_environment(widgets::show_message_box)));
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

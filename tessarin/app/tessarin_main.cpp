// Tessarin, the flowchart environment: the program.
#include "tessarin/app/kelvar_app.h"

#include "platform/switches.h"
#include "platform/ui.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

namespace {

// Routes the platform layer's message boxes to QMessageBox: icon and button set are translated on
// the way in, the pressed button on the way out. The handler creates a widget whenever it is
// called, so the application object must exist by then.
void InstallMessageBoxes() {
    platform::set_message_box_handler([](const std::string& text, const std::string& caption,
                                         platform::MessageIcon icon, platform::MessageButtons buttons) {
        // An icon that is not named here is shown as Information.
        const QMessageBox::Icon shown = icon == platform::MessageIcon::Stop       ? QMessageBox::Critical
                                        : icon == platform::MessageIcon::Warning  ? QMessageBox::Warning
                                        : icon == platform::MessageIcon::Question ? QMessageBox::Question
                                        : icon == platform::MessageIcon::None     ? QMessageBox::NoIcon
                                                                                  : QMessageBox::Information;
        QMessageBox::StandardButtons choices = QMessageBox::Ok;
        switch (buttons) {
        case platform::MessageButtons::OkCancel: choices = QMessageBox::Ok | QMessageBox::Cancel; break;
        case platform::MessageButtons::YesNo: choices = QMessageBox::Yes | QMessageBox::No; break;
        case platform::MessageButtons::YesNoCancel:
            choices = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
        case platform::MessageButtons::RetryCancel: choices = QMessageBox::Retry | QMessageBox::Cancel; break;
        case platform::MessageButtons::AbortRetryIgnore:
            choices = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
            break;
        case platform::MessageButtons::Ok: break;
        }
        QMessageBox box(shown, QString::fromStdString(caption.empty() ? "Tessarin" : caption),
                        QString::fromStdString(text), choices);
        // Blocks until the box closes; Escape counts as Cancel where that button is offered. The
        // int casts give every return one type, which the lambda's deduced return type needs.
        switch (box.exec()) {
        case QMessageBox::Cancel: return int(platform::ANSWER_CANCEL);
        case QMessageBox::Yes: return int(platform::ANSWER_YES);
        case QMessageBox::No: return int(platform::ANSWER_NO);
        case QMessageBox::Retry: return int(platform::ANSWER_RETRY);
        case QMessageBox::Abort: return int(platform::ANSWER_ABORT);
        case QMessageBox::Ignore: return int(platform::ANSWER_IGNORE);
        default: return int(platform::ANSWER_OK);
        }
    });
}

const char USAGE[] =
    "usage: tessarin [FLOWCHART.tsf]\n"
    "  opens the flowchart environment, with the flowchart when one is named";

// Runs the program's event loop; an exception that escapes a handler is
// reported and the program goes on.
class TessarinApplication : public QApplication {
public:
    using QApplication::QApplication;
    // Qt delivers events through this call, so one try block covers the handlers, including those
    // run by nested dialog loops. An exception must not travel on through Qt's event loop; false
    // reports the event as not handled.
    bool notify(QObject* receiver, QEvent* event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            tessarin::report_unexpected_problem();
            return false;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Answered before the toolkit starts: no window opens for them.
    for (int i = 1; i < argc; ++i)
        if (platform::is_help_switch(argv[i])) return platform::print_usage(USAGE);
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] == '-')
            return platform::refuse_command_line("tessarin", platform::unknown_switch(argv[i]), USAGE);
    // Without a display the toolkit would abort: say so and end.
    if (!platform::can_open_windows()) {
        std::fprintf(stderr, "%s\n", platform::no_display_message("tessarin", "the flowchart environment").c_str());
        return 1;
    }
    // QApplication keeps a reference to argc and argv, which therefore have to outlive it.
    TessarinApplication application(argc, argv);
    InstallMessageBoxes();
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) files.emplace_back(argv[i]);
    // This failure code stands when init_instance returns false and the event loop never starts.
    int code = 1;
    {
        // The inner block destroys the app while the QApplication still exists, as Qt widgets
        // require.
        tessarin::CKelvarApp app;
        if (app.init_instance(files)) code = application.exec();
        // Runs after a failed start as well, so it has to cope with a partly initialised app.
        app.exit_instance();
    }
    return code;
}

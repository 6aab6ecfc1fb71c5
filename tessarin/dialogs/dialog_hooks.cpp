/*
 * Keeps the one set of functions through which dialogs run nested dialogs, choose files, start
 * programs and show help. dialog_hooks builds it on first use and returns a reference, so a
 * function replaced there serves later callers too. show_help starts out empty and has to be set
 * before show_dialog_help is called.
 */
#include "tessarin/dialogs/dialog_hooks.h"

#include "platform/process.h"
#include "tessarin/dialogs/dialog_texts.h"
#include "tessarin/document/programming_error.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>

#include <memory>
#include <mutex>

namespace {

// Programs started without waiting: kept here so that they run on after the
// dialog that started them has closed.
void start_without_waiting(const std::vector<std::string>& argv, std::string& problem, bool& started) {
    // Both statics are shared by all calls. Entries are added and not taken out, so a started run
    // object lives until the program ends; the mutex covers the list when calls come from several
    // threads.
    static std::mutex mutex;
    static std::vector<std::unique_ptr<platform::ProcessRun>> runs;
    auto run = std::make_unique<platform::ProcessRun>(argv, platform::ProcessOptions{}, std::string());
    started = run->started();
    if (!started) {
        // Without a result to ask, the reason stays empty and only the false in started tells of
        // the failure.
        problem = run->result() ? run->result()->problem : std::string();
        return;
    }
    const std::lock_guard<std::mutex> lock(mutex);
    runs.push_back(std::move(run));
}

}  // namespace

DialogHooks& dialog_hooks() {
    static DialogHooks hooks{
        [](QDialog& dialog) { return dialog.exec(); },
        [](QWidget* parent, bool executables) -> std::optional<std::string> {
            QFileDialog dialog(parent);
            dialog.setFileMode(QFileDialog::ExistingFile);
            if (executables) {
                // Programs here carry no extension: every executable file is
                // offered, whatever its name.
                dialog.setNameFilter(QStringLiteral("Executable Files (*)"));
                // AllDirs lists folders without applying the name filter, so the user can still
                // move through them.
                dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
            } else {
                dialog.setNameFilter(QStringLiteral("All Files (*)"));
            }
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
                return std::nullopt;
            }
            return from_qt(dialog.selectedFiles().front());
        },
        [](const std::vector<std::string>& argv, std::string& problem) {
            bool started = false;
            start_without_waiting(argv, problem, started);
            return started;
        },
    };
    return hooks;
}

void show_dialog_help(int resource) {
    if (!dialog_hooks().show_help) {
        tessarin_programming_error("a dialog's help was asked for with no help installed");
    }
    // The dialog with resource number 135 opens topic 131072 + 135 = 131207.
    dialog_hooks().show_help(HELP_DIALOG_TOPIC_BASE + resource);
}

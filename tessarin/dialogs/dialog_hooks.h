// What the Tessarin dialogs reach beyond themselves (a nested dialog, a file
// choice, a program, the help), replaceable by tests.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QWidget;

// What the dialogs reach beyond themselves, replaceable by tests.
struct DialogHooks {
    // Runs a nested dialog modally; QDialog::Accepted or Rejected.
    std::function<int(QDialog&)> run;
    // The open-file choice of a Browse button: executables (whatever their
    // names) or any file; none when the user cancelled.
    std::function<std::optional<std::string>(QWidget* parent, bool executables)> choose_file;
    // Starts a program from its words without waiting for it; false with the
    // reason when it cannot be started.
    std::function<bool(const std::vector<std::string>& argv, std::string& problem)> start_program;
    // Shows a help topic (the program's help page at the context's anchor).
    // The application installs it at start-up; a "?" button pressed without
    // it is a programming error.
    std::function<void(int context)> show_help;
};
DialogHooks& dialog_hooks();

// The help topic of a dialog is this base plus the dialog's resource number.
inline constexpr int HELP_DIALOG_TOPIC_BASE = 131072;
// Shows the help topic of the dialog with that resource number.
void show_dialog_help(int resource);

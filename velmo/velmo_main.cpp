// velmo: programs a 14-bit PICmicro from a HEX file through a parallel-port
// cable. `velmo prog.hex` programs unattended and ends with the exit code (0
// after a verified run, 255 after a failure or a refused run; its reasons go
// to standard error, and the operator's steps wait in windows, or end the run
// before the chip is touched when there is no display); `velmo -dev 16F877
// prog.hex` programs the chip the program was compiled for; `velmo -config`
// opens the configuration dialog alone; without a file the main window opens.
// A run started with a file is unattended: it always reads the chip back. A
// command line or settings velmo cannot read (a number beyond its field
// among them), and what needs a window when there is no display, end with
// exit code 1 before anything is sent.
#include "velmo/engine/config_word.h"
#include "velmo/engine/programmer.h"
#include "velmo/engine/startup.h"
#include "velmo/ui/forms.h"

#include "platform/paths.h"
#include "platform/portio.h"
#include "platform/switches.h"
#include "platform/ui.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    // The help needs no settings, no port and no window.
    for (const std::string& word : words)
        if (platform::is_help_switch(word)) return platform::print_usage(velmo::COMMAND_LINE_USAGE);
    velmo::Settings settings;
    settings.exeFolder = platform::program_folder() + "/";
    // Settings that cannot be read start nothing, as a command line that
    // cannot be read does not.
    const std::string error = velmo::ReadINIValues(settings);
    if (!error.empty()) {
        platform::message_box(error, "VELMO");
        return 1;
    }
    const velmo::CommandLine command_line = velmo::read_command_line(words, settings);
    if (!command_line.error.empty()) {
        // Told to whoever typed or wrote the command line, never in a window;
        // a set of settings named by -cs that cannot be used is told without
        // the command line's form.
        if (command_line.settings_error) {
            platform::message_box(command_line.error, "VELMO");
            return 1;
        }
        return platform::refuse_command_line("velmo", command_line.error, velmo::COMMAND_LINE_USAGE);
    }
    if (!command_line.device.empty()) {
        // The chip the program was compiled for, before the port is opened.
        const std::string refusal =
            velmo::take_program_device(settings, command_line.device, velmo::run_device_list(settings.exeFolder));
        if (!refusal.empty()) {
            platform::message_box(refusal, "VELMO");
            return 255;
        }
    }
    // A -cfg word is checked against the chip it is for, now that it is known.
    const std::string config_refusal = velmo::config_option_refusal(settings);
    if (!config_refusal.empty())
        return platform::refuse_command_line("velmo", config_refusal, velmo::COMMAND_LINE_USAGE);

    settings.unattended = !command_line.file.empty();
    auto port = platform::open_programmer_port(settings.portVal);
    std::string port_error;
    settings.runResult = port->error_state(port_error);
    if (settings.runResult != 0) platform::message_box(port_error, "VELMO");

    const bool run_alone = !command_line.file.empty() && !command_line.config && !platform::has_display();
    if (!run_alone && !platform::can_open_windows()) {
        const char* what = command_line.config ? "the configuration dialog" : "the main window";
        std::fprintf(stderr, "%s\n", platform::no_display_message("velmo", what).c_str());
        return 1;
    }
    if (run_alone && settings.Version1) {
        // Version-1 hardware waits for the operator to set its switches.
        const std::string why =
            platform::no_display_message("velmo", "a run on version-1 hardware (the operator sets its switches)");
        std::fprintf(stderr, "%s: nothing has been sent.\n", why.c_str());
        return 1;
    }
    if (run_alone) {
        // Without a display the unattended run has no window: it reports on
        // standard error, and refuses a run that needs the operator.
        velmo::ConsoleView console;
        velmo::Programmer programmer(settings, *port, console);
        programmer.calibrateDelay();
        programmer.Send(command_line.file);
        return settings.runResult & 0xFF;
    }
    return velmo::ui::run_windows(argc, argv, settings, *port, command_line);
}

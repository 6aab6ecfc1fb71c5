// velmo: programs a 14-bit PICmicro from a HEX file through a parallel-port
// cable. `velmo prog.hex` programs unattended and ends with the exit code (0
// after a verified run, 255 after a failure; its reasons go to standard error,
// and the operator's steps wait in windows, or end the run before the chip is
// touched when there is no display); `velmo -config` opens the
// configuration dialog alone; without a file the main window opens.
#include "velmo/engine/programmer.h"
#include "velmo/engine/startup.h"
#include "velmo/ui/forms.h"

#include "platform/paths.h"
#include "platform/portio.h"
#include "platform/ui.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    velmo::Settings settings;
    settings.exeFolder = platform::program_folder() + "/";
    std::string error = velmo::ReadINIValues(settings);
    velmo::CommandLine command_line;
    if (error.empty()) {
        command_line = velmo::read_command_line(std::vector<std::string>(argv + 1, argv + argc), settings);
        error = command_line.error;
    }
    if (!error.empty()) {
        platform::message_box(error, "VELMO");
        return 255;
    }

    auto port = platform::open_programmer_port(settings.portVal);
    std::string port_error;
    settings.runResult = port->error_state(port_error);
    if (settings.runResult != 0) platform::message_box(port_error, "VELMO");

    if (!command_line.file.empty() && !command_line.config && !platform::has_display()) {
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

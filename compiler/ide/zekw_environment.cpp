// The development environment as the library zekw loads when it opens a
// window (see ide_start.h): its one export runs the environment.
#include "compiler/ide/settings/ide_start.h"
#include "compiler/ide/windows/ide_application.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) int zekw_run_environment(int* argc, char** argv,
                                                                           const char* start_file) {
    return run_development_environment(*argc, argv, start_file);
}

// The export keeps the type zekw calls it through.
static_assert(std::is_same_v<decltype(&zekw_run_environment), EnvironmentEntry>);

// The libraries that the development environment loads from the program
// folder run on one platform layer: the environment's library (its message
// boxes go to the windows it installs as handler) and the programmer plug-in
// it loads share the layer with the program that loads them.
#include "compiler/ide/settings/ide_start.h"
#include "platform/tests/loaded_library_platform.h"

#include <gtest/gtest.h>

namespace {

using namespace loaded_library_platform;

TEST(SharedPlatform, TheEnvironmentAndTheProgrammerPlugInShowMessagesThroughTheLoadersHandler) {
    ShownMessages shown;
    const std::vector<std::string> libraries = {ENVIRONMENT_LIBRARY, "libzekquillet.so"};
    for (const std::string& file : libraries) {
        // Loaded as zekw loads the environment: the window toolkit under it stays.
        const Asked asked = ask_as_library(file, ZEK_BIN_DIR, file, platform::PluginLibrary::Unload::AtExit);
        EXPECT_EQ(asked.problem, "");
        EXPECT_EQ(asked.answer, platform::ANSWER_NO) << file;
    }
    EXPECT_EQ(shown.texts, libraries);
}

}  // namespace

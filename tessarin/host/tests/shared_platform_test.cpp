// The components run on their host's platform layer, not on a copy of their
// own: a message box of a component goes to the handler that Tessarin
// installed (its window), and so it is with every state of the layer, such
// as the lock on the settings files' writes.
#include "platform/tests/loaded_library_platform.h"
#include "tessarin/host/tests/library_fixture.h"

#include <iterator>

namespace {

using namespace host_test;
using namespace loaded_library_platform;

TEST_F(LibraryHostFixture, AComponentsMessageBoxGoesToTheHandlerItsHostInstalled) {
    ShownMessages shown;
    for (const RealClass& c : REAL_CLASSES) Attach(c.name);
    const std::vector<std::string> loaded = factory.loaded_libraries();
    ASSERT_EQ(loaded.size(), std::size(REAL_CLASSES));
    for (const std::string& path : loaded) {
        const Asked asked = ask_as_library(path.substr(path.rfind('/') + 1), ZEK_BIN_DIR, path);
        EXPECT_EQ(asked.problem, "");
        EXPECT_EQ(asked.answer, platform::ANSWER_NO) << path;
    }
    EXPECT_EQ(shown.texts, loaded);
}

}  // namespace

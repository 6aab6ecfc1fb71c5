// Tessarin opening a flowchart and saving it, walked through every case of an
// output (platform/tests/output_walk.h): the flowchart file and the settings
// the program writes meanwhile (its recent files, as one save, and its
// windows' places). A file its owner made read-only is refused and kept, a
// private one stays private, a planted link is not followed, a link of the
// user's is written through, and a file size limit leaves the old files or
// whole new ones.
#include "app_test_support.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/main_frame.h"

#include "platform/tests/output_walk.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class SaveOutputs : public app_test::AppFixture {};

TEST_F(SaveOutputs, OpenAndSaveWriteWholeFilesThroughTheUsersLinksOnly) {
    const std::string folder = dir() + "/walk";
    std::filesystem::create_directories(folder);
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    ::setenv("ZEK_REGISTRY_USER", (folder + "/config/user.reg").c_str(), 1);
    zek_test::OutputRoad road;
    road.name = "Tessarin Open and Save";
    road.seed = [](const std::string& f) {
        zek_test::output_walk::write(f + "/flash.tsf",
                                     zek_test::output_walk::read(ZEK_SOURCE_DIR "/examples/flash.tsf"));
        zek_test::output_walk::write(f + "/config/user.reg", "[Software\\Other]\n\"kept\"=\"yes\"\n\n");
    };
    road.run = [&](const std::string& f) {
        shown.clear();
        zek_test::RoadEnd end;
        {
            auto app = make_app();
            if (app->init_instance({f + "/flash.tsf"}) && app->GetDocument() != nullptr) {
                app->get_main_frame()->Execute(tessarin::ID_FILE_SAVE);
                settle();
                app->GetDocument()->SetModifiedFlag(false);
            }
            app->exit_instance();
        }
        settle();
        end.succeeded = shown.empty();
        for (const app_test::ShownMessage& m : shown) end.said += m.text + "\n";
        if (end.said.empty() && !end.succeeded) end.said = "not opened";
        return end;
    };
    road.users_file = [](const std::string&) { return true; };
    zek_test::walk_outputs(road, folder);
}

}  // namespace

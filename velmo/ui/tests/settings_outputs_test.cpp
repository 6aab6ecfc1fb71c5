// The configuration dialog's OK, which writes the programmer's settings,
// walked through every case of an output (platform/tests/output_walk.h): a
// settings file its owner made read-only is refused and kept and the
// dialog says so, a private one stays private, a planted link is not
// followed, a link of the user's (a dotfile manager's) is written through,
// and a file size limit leaves the old file or a whole new one.
#include "velmo/ui/forms.h"

#include "platform/file.h"
#include "platform/simulated_pic.h"
#include "platform/tests/output_walk.h"
#include "platform/ui.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

TEST(VelmoSettingsOutputs, TheDialogsOkWritesTheSettingsWholeThroughTheUsersLinkOnly) {
    static int argc = 1;
    static char name[] = "velmo_ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        new QApplication(argc, argv);
    }
    const std::string root = platform::make_temporary_folder("velmo_settings_outputs");
    ASSERT_FALSE(root.empty());
    const std::string folder = root + "/walk";
    std::filesystem::create_directories(folder);
    ::setenv("ZEK_REGISTRY_USER", (folder + "/config/user.txt").c_str(), 1);
    ::setenv("ZEK_REGISTRY_MACHINE", (folder + "/etc/machine.txt").c_str(), 1);
    std::vector<std::string> messages;
    platform::set_message_box_handler(
        [&](const std::string& text, const std::string&, platform::MessageIcon, platform::MessageButtons) {
            messages.push_back(text);
            return int(platform::ANSWER_OK);
        });
    zek_test::OutputRoad road;
    road.name = "velmo's configuration dialog";
    road.seed = [](const std::string& f) {
        zek_test::output_walk::write(f + "/config/user.txt", "[Software\\Other]\n\"kept\"=\"yes\"\n\n");
    };
    road.run = [&](const std::string&) {
        messages.clear();
        velmo::Settings settings;
        settings.exeFolder = std::string(ZEK_BIN_DIR) + "/";
        platform::SimulatedPic chip{0x378};
        velmo::ui::MainWindow window(settings, chip);
        auto& options = window.options();
        options.load_settings();
        options.prepare();
        options.port_box()->setText("0x278");
        zek_test::RoadEnd end;
        end.succeeded = options.accept_settings() && messages.empty();
        for (const std::string& m : messages) end.said += m + "\n";
        return end;
    };
    road.users_file = [](const std::string&) { return true; };
    zek_test::walk_outputs(road, folder);
    platform::set_message_box_handler({});
    ::unsetenv("ZEK_REGISTRY_USER");
    ::unsetenv("ZEK_REGISTRY_MACHINE");
    platform::remove_folder_tree(root);
}

}  // namespace

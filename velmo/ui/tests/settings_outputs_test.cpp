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

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void make_application() {
    static int argc = 1;
    static char name[] = "velmo_ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        new QApplication(argc, argv);
    }
}

// The configuration dialog's OK with the port given; what its message boxes said.
bool accept_port(const std::string& port, std::vector<std::string>& messages) {
    messages.clear();
    velmo::Settings settings;
    settings.exeFolder = std::string(ZEK_BIN_DIR) + "/";
    platform::SimulatedPic chip{0x378};
    velmo::ui::MainWindow window(settings, chip);
    auto& options = window.options();
    options.load_settings();
    options.prepare();
    options.port_box()->setText(QString::fromStdString(port));
    return options.accept_settings();
}

TEST(VelmoSettingsOutputs, TheDialogsOkWritesTheSettingsWholeThroughTheUsersLinkOnly) {
    make_application();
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
        zek_test::RoadEnd end;
        end.succeeded = accept_port("0x278", messages) && messages.empty();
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

// What stands at the settings file and is no file the dialog may replace (a
// folder, a file its owner made read-only that the OK would not change, a
// folder the settings cannot be put in) keeps its mode and its contents: the
// OK that cannot save says so, naming the file and the reason.
TEST(VelmoSettingsOutputs, WhatStandsAtTheSettingsFileKeepsItsModeAndTheOkSaysWhy) {
    make_application();
    namespace fs = std::filesystem;
    using zek_test::output_walk::mode_of;
    using zek_test::output_walk::read;
    const std::string root = platform::make_temporary_folder("velmo_settings_standing");
    ASSERT_FALSE(root.empty());
    const std::string folder = root + "/config";
    const std::string file = folder + "/user.txt";
    ::setenv("ZEK_REGISTRY_USER", file.c_str(), 1);
    ::setenv("ZEK_REGISTRY_MACHINE", (root + "/machine.txt").c_str(), 1);
    std::vector<std::string> messages;
    platform::set_message_box_handler(
        [&](const std::string& text, const std::string&, platform::MessageIcon, platform::MessageButtons) {
            messages.push_back(text);
            return int(platform::ANSWER_OK);
        });
    const auto said = [&] {
        std::string all;
        for (const std::string& m : messages) all += m + "\n";
        return all;
    };
    // A folder at the settings file: refused, and the folder keeps its mode.
    fs::create_directories(file);
    ::chmod(file.c_str(), 0755);
    // The dialog closes: the settings hold for this run, and the box says why
    // they are not kept.
    EXPECT_TRUE(accept_port("0x278", messages));
    EXPECT_NE(said().find("The settings could not be written: cannot write " + file +
                          ": Is a directory. They hold until velmo ends."),
              std::string::npos)
        << said();
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(mode_of(file), 0755u);
    fs::remove_all(file);

    // A read-only file that the OK would change: refused and kept.
    ASSERT_TRUE(accept_port("0x378", messages)) << said();
    const std::string saved = read(file);
    ::chmod(file.c_str(), 0444);
    EXPECT_TRUE(accept_port("0x278", messages));
    EXPECT_NE(said().find("The settings could not be written: cannot write " + file +
                          ": Permission denied. They hold until velmo ends."),
              std::string::npos)
        << said();
    EXPECT_EQ(read(file), saved);
    EXPECT_EQ(mode_of(file), 0444u);
    // One that it leaves as it is: nothing is written, nor its mode set.
    EXPECT_TRUE(accept_port("0x378", messages)) << said();
    EXPECT_TRUE(messages.empty()) << said();
    EXPECT_EQ(read(file), saved);
    EXPECT_EQ(mode_of(file), 0444u);

    // A folder the settings cannot be put in: refused, nothing left in it.
    ::chmod(file.c_str(), 0644);
    ::chmod(folder.c_str(), 0555);
    if (::geteuid() != 0) {
        EXPECT_TRUE(accept_port("0x278", messages));
        EXPECT_EQ(said().rfind("The settings could not be written: ", 0), 0u) << said();
        EXPECT_NE(said().find(file), std::string::npos) << said();
        EXPECT_EQ(read(file), saved);
        EXPECT_EQ(mode_of(folder), 0555u);
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
        EXPECT_EQ(entries, 1u) << "a temporary or a lock is left beside the settings";
    }
    ::chmod(folder.c_str(), 0755);

    platform::set_message_box_handler({});
    ::unsetenv("ZEK_REGISTRY_USER");
    ::unsetenv("ZEK_REGISTRY_MACHINE");
    platform::remove_folder_tree(root);
}

}  // namespace

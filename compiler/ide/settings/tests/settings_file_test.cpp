// zekw.ini: its sections after a first start and exit, the colour and font
// keys with their defaults, placements, the recent-file list, the file's
// permissions and a write that fails.
#include <sys/stat.h>

#include <filesystem>

#include <string>
#include <vector>

#include "compiler/ide/settings/ide_settings.h"
#include "compiler/ide/settings/plugin_discovery.h"
#include "compiler/ide/settings/settings_file.h"
#include "platform/tests/output_walk.h"
#include "test_support.h"

#include <cstdlib>

namespace {

class SettingsFile : public zek_test::ReporterFixture {
protected:
    void SetUp() override {
        ReporterFixture::SetUp();
        // The flag lives as long as the process, so without this a failure shown in one test would
        // silence the message that another test counts.
        reset_settings_write_notice();
    }
    std::string ini() const { return zek_test::read_file(settings_file_path()); }
    void put(const std::string& text) {
        // The folder is made here because a test may put its text before any save has created it.
        std::filesystem::create_directories(dir() + "/Halvorco");
        zek_test::write_file(settings_file_path(), text);
    }
};

TEST_F(SettingsFile, LivesInTheUsersConfigurationFolder) {
    EXPECT_EQ(settings_file_path(), dir() + "/Halvorco/zekw.ini");
}

// Runs the writers in the order of a first start and exit, beginning without a settings file, and
// then checks what they stored.
TEST_F(SettingsFile, FirstStartAndExitWriteEverySectionOfTheEnvironment) {
    CFontSettings font = read_font_settings();
    write_start_settings(font);
    // dir() holds no library that qualifies, so this leaves Internal = 0, as checked below.
    discover_programmer_plugin(dir());
    // The rectangle is given by its edges: 410 - 10 makes the width 400 and 320 - 20 the height
    // 300 that are expected below.
    save_window_placement("Appearance", {10, 20, 410, 320}, false);
    write_exit_settings({"/home/u/src/", read_colour_settings(), font, 5});

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Zek", "Version"},      {"Zek", "Path"},         {"Colors", "Text"},          {"Colors", "CKeyWord"},
        {"Colors", "Comment"},   {"Colors", "BuiltIn"},   {"Colors", "Background"},    {"Colors", "SynCol"},
        {"Font", "Size"},        {"Font", "Bold"},        {"Font", "Italic"},          {"Font", "CharSet"},
        {"Font", "Face"},        {"Font", "SmallSize"},   {"Target", "CurTargetType"}, {"Appearance", "Left"},
        {"Appearance", "Width"}, {"Appearance", "Style"}, {"SXTools", "Internal"},
    };
    // The default "<absent>" is a text none of the writers stores, so getting it back means the
    // key was not written.
    for (const auto& [section, key] : expected)
        EXPECT_NE(read_setting(section, key, "<absent>"), "<absent>") << "[" << section << "] " << key;
    EXPECT_EQ(read_setting("Zek", "Version", ""), "328B");
    EXPECT_EQ(read_setting("Zek", "Path", ""), "/home/u/src/");
    EXPECT_EQ(read_setting("Font", "Face", ""), "Courier");
    EXPECT_EQ(read_setting("Font", "SmallSize", ""), "10");
    EXPECT_EQ(read_setting("Target", "CurTargetType", ""), "5");
    EXPECT_EQ(read_setting("Appearance", "Width", ""), "400");
    EXPECT_EQ(read_setting("Appearance", "Height", ""), "300");
    EXPECT_EQ(read_setting("SXTools", "Internal", ""), "0");
    // CenterDlg is written empty when absent, so it reads as 0 afterwards.
    EXPECT_NE(ini().find("CenterDlg=\n"), std::string::npos) << ini();
}

TEST_F(SettingsFile, ExitKeepsAStoredCenterDlgAndSmallSize) {
    // Both keys are stored before the start and exit writers run and must survive them. The size
    // must also reach the font that was read: 7, not the 10 a fresh file gets.
    put("[Appearance]\nCenterDlg=1\n[Font]\nSmallSize=7\n");
    CFontSettings font = read_font_settings();
    write_start_settings(font);
    write_exit_settings({"", {}, font, 0});
    EXPECT_EQ(read_setting_int("Appearance", "CenterDlg", -1), 1);
    EXPECT_EQ(read_setting_int("Font", "SmallSize", -1), 7);
    EXPECT_EQ(font.small_size, 7);
}

TEST_F(SettingsFile, ColourIndexesOutsideThePaletteReadAsTheirDefaults) {
    struct Case {
        const char* stored;  // value of every colour key; null: absent
        CColourSettings expected;
    };
    // 15 is the highest index taken; 16 and -1 lie just outside on either side, and 4000000000
    // does not even fit a 32-bit int. The last member of expected stays 0 throughout, because the
    // loop below never writes SynCol.
    const Case cases[] = {
        {nullptr, {0, 5, 6, 10, 2, 0}}, {"3", {3, 3, 3, 3, 3, 0}},   {"15", {15, 15, 15, 15, 15, 0}},
        {"16", {0, 5, 6, 10, 2, 0}},    {"-1", {0, 5, 6, 10, 2, 0}}, {"4000000000", {0, 5, 6, 10, 2, 0}},
        {"x", {0, 0, 0, 0, 0, 0}},  // not a number reads as 0, which is in the palette
    };
    // A null stored value leaves the section without keys, which is how the defaults for absent
    // keys are tested.
    for (const Case& c : cases) {
        std::string text = "[Colors]\n";
        if (c.stored)
            for (const char* key : {"Text", "CKeyWord", "Comment", "BuiltIn", "Background"})
                text += std::string(key) + "=" + c.stored + "\n";
        put(text);
        EXPECT_EQ(read_colour_settings(), c.expected) << (c.stored ? c.stored : "absent");
    }
}

TEST_F(SettingsFile, ColoursAreWrittenAsIndexesAndAnUnknownOneAsItsDefault) {
    // The members stand in the order Text, CKeyWord, Comment, BuiltIn, Background, SynCol. -1 and
    // 99 are no palette indexes, so CKeyWord and BuiltIn must be stored as 5 and 10, the values
    // that absent keys read as.
    write_colour_settings({11, -1, 6, 99, 9, 1});
    EXPECT_EQ(read_setting("Colors", "Text", ""), "11");
    EXPECT_EQ(read_setting("Colors", "CKeyWord", ""), "5");
    EXPECT_EQ(read_setting("Colors", "BuiltIn", ""), "10");
    EXPECT_EQ(read_setting("Colors", "Background", ""), "9");
    EXPECT_EQ(read_setting("Colors", "SynCol", ""), "1");
}

TEST_F(SettingsFile, PaletteIndexFindsTheFirstEqualColour) {
    // The last colour is not in the palette and must give -1, an index that the test above shows
    // being stored as a default.
    const std::pair<CRgb, int> cases[] = {
        {{0, 0, 0}, 0}, {{192, 192, 192}, 3}, {{255, 255, 0}, 15}, {{128, 0, 0}, 10}, {{1, 2, 3}, -1},
    };
    for (const auto& [colour, index] : cases) EXPECT_EQ(palette_index(colour), index);
}

TEST_F(SettingsFile, FontKeysRoundTrip) {
    // The size is negative on purpose here: the sign must survive being written as text and read
    // back.
    write_font_settings({-13, 1, 1, 0, "DejaVu Sans Mono", 0});
    CFontSettings font = read_font_settings();
    EXPECT_EQ(font.size, -13);
    EXPECT_EQ(font.bold, 1);
    EXPECT_EQ(font.italic, 1);
    EXPECT_EQ(font.charset, 0);
    EXPECT_EQ(font.face, "DejaVu Sans Mono");
    // A name of 100 characters must come back cut to 63, which is what read_setting leaves for a
    // buffer_size of 64.
    put("[Font]\nFace=" + std::string(100, 'F') + "\n");
    EXPECT_EQ(read_font_settings().face, std::string(63, 'F'));
}

TEST_F(SettingsFile, PlacementsRoundTripAndAZoomedWindowWritesOnlyItsStyle) {
    // Nothing has been saved for this window yet, so its position and size must read as
    // USE_DEFAULT and not as 0.
    CWindowPlacement absent = load_window_placement("Output");
    EXPECT_EQ(absent.left, USE_DEFAULT);
    EXPECT_EQ(absent.height, USE_DEFAULT);
    EXPECT_FALSE(absent.maximised);

    // The left edge is negative, so the width is 300 - (-5) = 305; the height is 207 - 7 = 200.
    save_window_placement("Output", {-5, 7, 300, 207}, false);
    CWindowPlacement p = load_window_placement("Output");
    EXPECT_EQ(p.left, -5);
    EXPECT_EQ(p.top, 7);
    EXPECT_EQ(p.width, 305);
    EXPECT_EQ(p.height, 200);
    EXPECT_FALSE(p.maximised);

    // The rectangle passed for a zoomed window must not be stored: the width stays 305 and does
    // not become 1, so the normal size is still there afterwards.
    save_window_placement("Output", {0, 0, 1, 1}, true);
    p = load_window_placement("Output");
    EXPECT_TRUE(p.maximised);
    EXPECT_EQ(p.width, 305);
}

TEST_F(SettingsFile, RecentFilesKeepFourNewestFirstWithoutDuplicates) {
    struct Step {
        const char* opened;
        std::vector<std::string> list;
    };
    // Each step builds on the list the one before it left. Opening /p/a.c again moves it to the
    // front without a second entry, /p/e.c as the fifth file pushes out /p/b.c, and an empty path
    // changes nothing.
    const Step steps[] = {
        {"/p/a.c", {"/p/a.c"}},
        {"/p/b.c", {"/p/b.c", "/p/a.c"}},
        {"/p/c.asm", {"/p/c.asm", "/p/b.c", "/p/a.c"}},
        {"/p/a.c", {"/p/a.c", "/p/c.asm", "/p/b.c"}},
        {"/p/d.c", {"/p/d.c", "/p/a.c", "/p/c.asm", "/p/b.c"}},
        {"/p/e.c", {"/p/e.c", "/p/d.c", "/p/a.c", "/p/c.asm"}},
        {"", {"/p/e.c", "/p/d.c", "/p/a.c", "/p/c.asm"}},
    };
    for (const Step& s : steps) {
        const std::string path = s.opened;
        EXPECT_EQ(update_recent_files(&path), s.list) << s.opened;
        // recent_file counts from 1, so element i of the list is entry i + 1.
        for (std::size_t i = 0; i < s.list.size(); ++i) EXPECT_EQ(recent_file(static_cast<int>(i) + 1), s.list[i]);
    }
    // A null pointer only asks for the list. steps[5] is the opening of /p/e.c, the last step that
    // changed it.
    EXPECT_EQ(update_recent_files(nullptr), steps[5].list);
}

TEST_F(SettingsFile, OnlyItsOwnerMayReadOrWriteIt) {
    put("[Zek]\nDirectory=/opt/zek\n");
    ::chmod(settings_file_path().c_str(), 0666);
    // The first round starts from mode 0666 and must narrow it; the second stores the value that
    // is already there, after which the mode must still be 0600.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(write_setting("Tools", "Simulator", "gpsim"));
        struct stat st {};
        ASSERT_EQ(::stat(settings_file_path().c_str(), &st), 0);
        // The mask drops the file type, which st_mode holds along with the permission bits.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "write " << round;
    }
    // A key of another section must come through both saves unchanged.
    EXPECT_EQ(read_setting("Zek", "Directory", ""), "/opt/zek");
}

unsigned mode_of(const std::string& path) {
    // lstat looks at a link itself and does not follow it. A path that cannot be looked up gives
    // 0, which is none of the modes expected below, so a vanished file fails the comparison.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What stands at zekw.ini decides what a save may do, and the mode is set only
// on the file the save writes: a file its owner made read-only is refused and
// kept (a save that changes nothing writes nothing and changes no mode), a
// folder is left alone, and the file a link leads to keeps its mode.
TEST_F(SettingsFile, ASaveChangesTheModeOfNothingButTheFileItWrites) {
    const std::string elsewhere = dir() + "/elsewhere/theirs.ini";
    struct Case {
        const char* what;
        // Called after both folders were removed and only the one elsewhere was made again, so it
        // has to create whatever else the case needs.
        std::function<void()> place;
        const char* value;    // the value saved; none: a group with nothing in it
        bool written;         // the save succeeds
        std::string checked;  // the file or folder whose mode must stay
        unsigned mode;        // its mode before and after
        std::string text;     // what the file holds afterwards ("": not checked)
    };
    const std::string ini_path = dir() + "/Halvorco/zekw.ini";
    // Saving "gpsim" over this text changes nothing, while "other" is a real change; the cases
    // differ in their outcome by just that.
    const std::string old = "[Tools]\nSimulator=gpsim\n";
    const Case cases[] = {
        {"a read-only file, a change",
         [&] {
             put(old);
             ::chmod(ini_path.c_str(), 0444);
         },
         "other", false, ini_path, 0444, old},
        {"a read-only file, nothing changed",
         [&] {
             put(old);
             ::chmod(ini_path.c_str(), 0444);
         },
         "gpsim", true, ini_path, 0444, old},
        {"a folder",
         [&] {
             std::filesystem::create_directories(ini_path);
             ::chmod(ini_path.c_str(), 0755);
         },
         "other", false, ini_path, 0755, ""},
        {"a folder, nothing to save",
         [&] {
             std::filesystem::create_directories(ini_path);
             ::chmod(ini_path.c_str(), 0755);
         },
         nullptr, true, ini_path, 0755, ""},
        {"a link to a file in another folder, a change",
         [&] {
             // The new text must arrive in the file the link leads to, and that file keeps its
             // 0644, whereas a file standing at the settings path itself is narrowed to 0600.
             std::filesystem::create_directories(dir() + "/Halvorco");
             zek_test::write_file(elsewhere, old);
             ::chmod(elsewhere.c_str(), 0644);
             ::symlink(elsewhere.c_str(), ini_path.c_str());
         },
         "other", true, elsewhere, 0644, "[Tools]\nSimulator=other\n"},
        {"a link to a file in another folder, nothing changed",
         [&] {
             std::filesystem::create_directories(dir() + "/Halvorco");
             zek_test::write_file(elsewhere, old);
             ::chmod(elsewhere.c_str(), 0644);
             ::symlink(elsewhere.c_str(), ini_path.c_str());
         },
         "gpsim", true, elsewhere, 0644, old},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears both folders first, so that no file, link or mode of the previous case carries
        // over.
        std::filesystem::remove_all(dir() + "/Halvorco");
        std::filesystem::remove_all(dir() + "/elsewhere");
        std::filesystem::create_directories(dir() + "/elsewhere");
        // Two of the cases are refused and each must be reported; without the reset only the first
        // of them would show a message.
        reset_settings_write_notice();
        c.place();
        // messages() keeps those of earlier cases, so only its growth counts: none for a save that
        // succeeds, one for a refused save.
        const std::size_t told = messages().size();
        SettingsChanges changes;
        // Without a value the group stays empty, and saving it must succeed even with a folder
        // standing where the file belongs.
        if (c.value) changes.set("Tools", "Simulator", c.value);
        EXPECT_EQ(changes.save(), c.written);
        if (c.written) {
            EXPECT_EQ(messages().size(), told);
        } else {
            ASSERT_EQ(messages().size(), told + 1) << "a refused save is reported";
            EXPECT_NE(messages().back().find("Can not write the settings file '" + ini_path + "'"), std::string::npos)
                << messages().back();
        }
        EXPECT_EQ(mode_of(c.checked), c.mode);
        if (!c.text.empty()) {
            EXPECT_EQ(zek_test::read_file(c.checked), c.text);
        }
    }
    ::chmod(ini_path.c_str(), 0644);
}

// The settings saves walked through every case of an output: read-only,
// private, a link to nothing, the user's own link, file size limits.
TEST_F(SettingsFile, ASaveWritesTheFileWholeThroughTheUsersLinkAndNeverElse) {
    const std::string folder = dir() + "/walk";
    std::filesystem::create_directories(folder);
    // Copied into a string, because the setenv calls below may overwrite or free the text that
    // getenv returned. The run puts this value back after its save.
    const std::string xdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    zek_test::OutputRoad road;
    road.name = "settings save";
    road.seed = [](const std::string& f) {
        zek_test::output_walk::write(f + "/Halvorco/zekw.ini", "[Zek]\nDirectory=/opt/zek\n");
    };
    // Makes one save with the configuration folder moved to f and puts the variable back before
    // returning, so that the code after it finds the former folder again.
    road.run = [&](const std::string& f) {
        ::setenv("XDG_CONFIG_HOME", f.c_str(), 1);
        // Each run has to be able to report its own failure, whatever an earlier one has already
        // shown.
        reset_settings_write_notice();
        const std::size_t told = messages().size();
        SettingsChanges changes;
        changes.set("Tools", "Simulator", "gpsim");
        changes.set_int("Colors", "Text", 3);
        zek_test::RoadEnd end;
        end.succeeded = changes.save();
        // Collects only the messages added since told, so the text of earlier runs is not taken
        // for this one's.
        for (std::size_t i = told; i < messages().size(); ++i) end.said += messages()[i] + "\n";
        ::setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
        return end;
    };
    road.users_file = [](const std::string&) { return true; };
    road.kept_from_others = [](const std::string&) { return true; };
    zek_test::walk_outputs(road, folder);
}

TEST_F(SettingsFile, AFailedWriteIsShownOnceAndTheDefaultsStillApply) {
    // A file where the configuration folder should be: nothing can be written.
    zek_test::write_file(dir() + "/Halvorco", "in the way");
    CFontSettings font = read_font_settings();
    // However many of the writes from here on fail, only the first is shown: the flag it sets
    // silences the others, and exactly one message is expected below.
    write_start_settings(font);
    write_exit_settings({"/x/", read_colour_settings(), font, 0});
    EXPECT_FALSE(write_setting("Zek", "Path", "/y/"));
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].find("Can not write the settings file '" + dir() + "/Halvorco/zekw.ini'"),
              std::string::npos)
        << messages()[0];
    // Reading must still work when the folder cannot exist: the colours equal a default-built
    // CColourSettings, and the font has its default face.
    EXPECT_EQ(read_colour_settings(), CColourSettings{});
    EXPECT_EQ(font.face, "Courier");
    // The file in the way must keep its text; a save may not clear it away to make room for the
    // folder.
    EXPECT_EQ(zek_test::read_file(dir() + "/Halvorco"), "in the way");
}

}  // namespace

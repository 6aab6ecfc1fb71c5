// The components toolbox's entries read from the classes root, the toolbox
// picture values, type names and tips, and the attached-components menu.
#include "tessarin/host/attached_menu.h"
#include "tessarin/host/tests/host_fixture.h"
#include "tessarin/host/toolbox.h"

#include <cstdio>

namespace {

using namespace host_test;
using platform::RegistryRoot;
using tessarin_host::ComponentsToolboxEntries;

// A class id numbered n.
std::string numbered(int n) {
    // The id takes 38 characters, so 64 bytes leave room for the terminator. The number is written
    // in upper-case hex: 0xabc ends the id in 000000000ABC.
    char text[64];
    std::snprintf(text, sizeof text, "{00000000-0000-0000-0000-%012X}", n);
    return text;
}

// Gives each test its own classes root and one readable picture file. The file name holds a space,
// so an unquoted registry value has to be taken whole, not cut at the space.
class ToolboxFixture : public ::testing::Test {
protected:
    ToolboxFixture() {
        picture = classes.Folder() + "/picture one.xpm";
        // A constructor cannot use the ASSERT macros, which return from the function they stand
        // in, so a failed write is recorded and the test body still runs.
        EXPECT_TRUE(platform::write_whole_file(picture, "/* XPM */ picture"));
    }
    void SetValue(const std::string& clsid, const char* subkey, const std::string& value) {
        ASSERT_TRUE(
            platform::registry_set_string(RegistryRoot::ClassesRoot, "CLSID\\" + clsid + "\\" + subkey, "", value));
    }

    TemporaryClassesRoot classes;
    std::string picture;
};

// A value counts only if it names a readable file and the number after it, where there is one, is
// acceptable: 101 and 7 pass, while 0 and the word "one" are refused. Empty fields between commas
// are passed over, so a leading comma does no harm, but commas alone name nothing.
TEST_F(ToolboxFixture, PictureValuesNameAnImageFileReadAsData) {
    const std::string missing = classes.Folder() + "/missing.xpm";
    const struct {
        const char* subkey;
        std::string value;
        bool has_picture;
    } cases[] = {
        {"ToolboxBitmap32", picture, true},
        {"ToolboxBitmap32", "\"" + picture + "\", 101", true},
        {"ToolboxBitmap32", ",\"" + picture + "\",,  7", true},
        {"ToolboxBitmap", "\"" + picture + "\",101", true},
        {"ToolboxBitmap32", "\"" + picture + "\", 0", false},
        {"ToolboxBitmap32", "\"" + picture + "\", one", false},
        {"ToolboxBitmap32", missing, false},
        {"ToolboxBitmap32", classes.Folder(), false},
        {"ToolboxBitmap32", "", false},
        {"ToolboxBitmap32", ",,,", false},
    };
    int n = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.subkey) + " = " + c.value);
        // A fresh id for each row keeps one row's value from deciding another. The ten rows use 1
        // to 10, leaving 11 for the class without values after the loop.
        const std::string clsid = numbered(n++);
        SetValue(clsid, c.subkey, c.value);
        const auto found = tessarin_host::GetToolboxBitmap(id(clsid.c_str()));
        ASSERT_EQ(found.has_value(), c.has_picture);
        if (found) {
            EXPECT_EQ(found->path, picture);
            EXPECT_EQ(found->bytes, "/* XPM */ picture");
        }
    }
    // Without either value there is no picture.
    EXPECT_FALSE(tessarin_host::GetToolboxBitmap(id(numbered(n).c_str())).has_value());
}

TEST(ProgIdNames, TypeNamesAndTips) {
    const struct {
        const char* prog_id;
        const char* type_name;
        const char* tip;
    } cases[] = {
        {"Tessarin.Dorvel4.1", "Dorvel4", "Dorvel4"},
        {"A.B.C", "B", "B"},
        {"Tessarin.LEDs", "LEDs", "LEDs"},
        {"NoDots", "", "NoDots"},
        {"", "", ""},
        {"A..C", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tessarin_host::type_name_of_prog_id(c.prog_id), c.type_name) << c.prog_id;
        EXPECT_EQ(tessarin_host::tooltip_of_prog_id(c.prog_id), c.tip) << c.prog_id;
    }
}

// Of the five classes written, three get buttons: number 2 has no picture and number 4 is outside
// the category. Skipped classes use up no command, so number 3 takes 32826, directly after number
// 1.
TEST_F(ToolboxFixture, ButtonsForClassesOfTheCategoryWithPictures) {
    classes.add_class(numbered(1), "Maker.First.1", picture);
    classes.add_class(numbered(2), "Maker.NoPicture.1");
    classes.add_class(numbered(3), "Third");
    SetValue(numbered(3), "ToolboxBitmap", picture);  // only the older value
    // Registered, with a picture, but not a member of the category.
    SetValue(numbered(4), "ProgID", "Maker.Outsider.1");
    SetValue(numbered(4), "ToolboxBitmap32", picture);
    // A member written in lower case.
    std::string lower = numbered(0xabc);
    // The cast is needed because tolower is undefined for negative char values other than EOF.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    classes.add_class(lower, "Maker.Lower", picture);

    ComponentsToolboxEntries toolbox;
    toolbox.FillToolbox();
    ASSERT_EQ(toolbox.GetButtonCount(), 3);
    const struct {
        int command;
        std::string clsid;
        const char* tip;
    } buttons[] = {{32825, numbered(1), "First"}, {32826, numbered(3), "Third"}, {32827, numbered(0xabc), "Lower"}};
    for (const auto& b : buttons) {
        tessarin::ClassId clsid;
        std::string tip;
        ASSERT_TRUE(toolbox.GetClsidForCommand(b.command, &clsid)) << b.command;
        EXPECT_EQ(clsid, id(b.clsid.c_str())) << b.command;
        ASSERT_TRUE(toolbox.GetTooltipForCommand(b.command, &tip));
        EXPECT_EQ(tip, b.tip);
    }
    tessarin::ClassId clsid;
    std::string tip;
    EXPECT_FALSE(toolbox.GetClsidForCommand(32828, &clsid));
    EXPECT_FALSE(toolbox.GetClsidForCommand(32824, &clsid));
    EXPECT_FALSE(toolbox.GetTooltipForCommand(32828, &tip));
}

// Fifty buttons take commands 32825 to 32874, as 32825 + 49 = 32874. With 52 classes registered,
// filling has to stop at the limit and not merely run out of classes.
TEST_F(ToolboxFixture, TheFiftyFirstComponentGetsNoButton) {
    for (int n = 1; n <= 52; ++n) classes.add_class(numbered(n), "Maker.C" + std::to_string(n), picture);
    ComponentsToolboxEntries toolbox;
    toolbox.FillToolbox();
    EXPECT_EQ(toolbox.GetButtonCount(), 50);
    tessarin::ClassId clsid;
    ASSERT_TRUE(toolbox.GetClsidForCommand(32874, &clsid));
    EXPECT_EQ(clsid, id(numbered(50).c_str()));
    EXPECT_FALSE(toolbox.GetClsidForCommand(32875, &clsid));
    EXPECT_FALSE(toolbox.AddComponentButton(id(numbered(51).c_str())));
}

// Follows a command from its toolbox button to a component in the document. 32826 has no button,
// so it yields null and must leave the document with the one component added before.
TEST_F(HostFixture, TheToolboxButtonsCommandAddsItsClass) {
    new_document();
    const std::string picture = classes.Folder() + "/b.xpm";
    ASSERT_TRUE(platform::write_whole_file(picture, "picture"));
    classes.add_class(CLASS_B, "Test.B", picture);
    define(CLASS_B, "B", digital({}));
    toolbox.FillToolbox();
    ASSERT_EQ(toolbox.GetButtonCount(), 1);
    KVComponent* added = host.OnAddComponent(32825);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->get_display_name(), "B0");
    EXPECT_EQ(added->get_class_id(), id(CLASS_B));
    EXPECT_EQ(host.OnAddComponent(32826), nullptr);
    EXPECT_EQ(document.get_components().size(), 1u);
}

TEST(AttachedComponentsMenu, EntriesAreRenumberedAfterRemoval) {
    // Declared before the menu, so that the components outlive the raw pointers given to it.
    std::vector<std::unique_ptr<KVComponent>> components;
    tessarin_host::CAttachedComponentsMenu menu;
    EXPECT_FALSE(menu.update_attached_components());
    for (int i = 0; i < 3; ++i) {
        components.push_back(std::make_unique<KVComponent>("LEDs", i));
        menu.Add(components.back().get());
    }
    EXPECT_TRUE(menu.update_attached_components());
    EXPECT_TRUE(menu.is_attached());
    // Commands follow positions: once LEDs1 goes, LEDs2 moves from 32877 to 32876, while its text
    // keeps its own number.
    menu.Remove(components[1].get());
    ASSERT_EQ(menu.Items().size(), 2u);
    EXPECT_EQ(menu.Items()[0].text, "LEDs0");
    EXPECT_EQ(menu.Items()[0].command, 32875);
    EXPECT_EQ(menu.Items()[1].text, "LEDs2");
    EXPECT_EQ(menu.Items()[1].command, 32876);
    EXPECT_EQ(menu.for_command(32876), components[2].get());
    EXPECT_EQ(menu.IndexOf(components[1].get()), -1);
    EXPECT_EQ(menu.At(2), nullptr);
    menu.Remove(components[0].get());
    menu.Remove(components[2].get());
    EXPECT_TRUE(menu.Items().empty());
    EXPECT_FALSE(menu.is_attached());
    EXPECT_FALSE(menu.update_attached_components());
}

// Entry 50, counted from 0, has the last command, 32875 + 50 = 32925; the 52nd component gets
// none. 32874 is the toolbox's last button, so the two ranges meet without overlapping.
TEST(AttachedComponentsMenu, CommandsExistForTheFirstFiftyOneEntries) {
    std::vector<std::unique_ptr<KVComponent>> components;
    tessarin_host::CAttachedComponentsMenu menu;
    for (int i = 0; i < 52; ++i) {
        components.push_back(std::make_unique<KVComponent>("A", i));
        menu.Add(components.back().get());
    }
    EXPECT_EQ(menu.for_command(32925), components[50].get());
    EXPECT_EQ(menu.for_command(32926), nullptr);
    EXPECT_EQ(menu.for_command(32874), nullptr);
}

}  // namespace

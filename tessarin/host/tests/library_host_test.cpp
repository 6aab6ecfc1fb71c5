// The host with the five real components: the toolbox from the build's
// registration, automatic pin connection on a 16F84, refusing classes
// outside the category and libraries outside the program folder, class ids
// in any case, and a document with all five saved and read back.
#include "platform/registry.h"
#include "platform/tests/compound_file_tools.h"
#include "tessarin/host/component_classes.h"
#include "tessarin/host/tests/library_fixture.h"

#include <fstream>
#include <set>

namespace {

using namespace host_test;

// Whether a file of the path is mapped into this process.
bool is_mapped(const std::string& path) {
    // On Linux this file lists the process's mapped files with their paths, so a library shows up
    // here while it is loaded. The search is for a part of the line, so a full path should be
    // passed, not a bare file name.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(path) != std::string::npos) return true;
    return false;
}

// Reads the connections through the component's own interface as (port, bit) pairs in pin order.
// Port 0 is A and port 1 is B, so {1, 7} is RB7; {-1, -1} is an unconnected pin.
std::vector<std::pair<std::int32_t, std::int32_t>> pins_of(KVComponent& c) {
    std::vector<std::pair<std::int32_t, std::int32_t>> pins;
    std::int32_t count = 0;
    c.get_component()->get_PinCount(&count);
    for (std::int32_t p = 0; p < count; ++p) {
        std::int32_t port = 0;
        std::int32_t bit = 0;
        c.get_component()->get_Port(p, &port);
        c.get_component()->get_Bit(p, &bit);
        pins.emplace_back(port, bit);
    }
    return pins;
}

// Filling the toolbox and asking for type names must work from the registration alone, so no
// component is attached here: that would load its library and spoil the check on the empty list.
TEST_F(LibraryHostFixture, TheToolboxShowsTheFiveWithoutLoadingALibrary) {
    toolbox.FillToolbox();
    std::set<std::string> tips;
    for (const auto& entry : toolbox.Entries()) {
        tips.insert(entry.tooltip);
        // Searching backwards from position 0 can match at the very start alone, so this tests a
        // prefix.
        EXPECT_EQ(entry.picture.bytes.rfind("/* XPM */", 0), 0u) << entry.picture.path;
    }
    // Comparing sets keeps the test independent of the order in which the registration lists the
    // classes.
    EXPECT_EQ(tips, (std::set<std::string>{"Dorvel4", "Dorvel1", "LCDDisplay", "Switches", "LEDs"}));
    EXPECT_TRUE(factory.loaded_libraries().empty());
    for (const RealClass& c : REAL_CLASSES)
        EXPECT_EQ(tessarin_host::GetComponentTypeName(tessarin::ClassId::parse(c.class_id).value()), c.name);
}

// The order of attaching matters. The 16F84 has 13 I/O pins, RA0..RA4 and RB0..RB7; the display
// goes first and takes 12 of them, so the LEDs find one left. Attached alone, the LEDs get port B,
// as the next test shows.
TEST_F(LibraryHostFixture, DorvelAndLedsConnectThemselvesOnThe16F84) {
    KVComponent* display = Attach("Dorvel4");
    ASSERT_NE(display, nullptr);
    // Anodes on RA3..RA0 (the later three follow the first one's port),
    // segments on RB0..RB7.
    EXPECT_EQ(pins_of(*display),
              (std::vector<std::pair<std::int32_t, std::int32_t>>{
                  {0, 3}, {0, 2}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}}));
    // The LEDs want RA0..RA7 on one port: the display holds RA0..RA3 and all
    // of port B, and the one free pin, RA4, is an open-drain output that
    // cannot light an LED: every LED is left unconnected, named in a message.
    KVComponent* leds = Attach("LEDs");
    ASSERT_NE(leds, nullptr);
    // The round brackets choose the constructor with a count: eight copies of the unconnected
    // pair, one for each LED.
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected(8, {-1, -1});
    EXPECT_EQ(pins_of(*leds), expected);
    // One message covers the eight LEDs together, and the display, which got its pins, added none.
    ASSERT_EQ(requests.messages.size(), 1u);
    EXPECT_EQ(requests.messages[0],
              "Component LEDs0 is added, but the 16F84 has no free pins left for LED 0, LED 1, LED 2, LED 3, LED 4, "
              "LED 5, LED 6 and LED 7, which stay unconnected. Connect them with Component Connections... once pins "
              "are free, or remove a component.");
}

TEST_F(LibraryHostFixture, LedsAloneTakePortBWhosePinsAreThereAll) {
    KVComponent* leds = Attach("LEDs");
    ASSERT_NE(leds, nullptr);
    const auto pins = pins_of(*leds);
    // RA5..RA7 do not exist on the 16F84: the eight go to port B.
    for (std::int32_t p = 0; p < 8; ++p) EXPECT_EQ(pins[static_cast<std::size_t>(p)], std::make_pair(1, p));
    EXPECT_TRUE(requests.messages.empty());
}

// A classes root copied from the build's, changed by the test.
class ChangedClassesRoot {
public:
    // Works on a copy because the registry calls in these tests write to the file that the classes
    // root names, and the build's own file serves the other tests too. The checks are EXPECT,
    // since googletest's ASSERT macros cannot be used in a constructor.
    ChangedClassesRoot() : m_folder(platform::make_temporary_folder("host_classes")) {
        std::string text;
        EXPECT_TRUE(platform::read_whole_file(BUILD_CLASSES_ROOT, text));
        m_file = m_folder + "/classes.txt";
        EXPECT_TRUE(platform::write_whole_file(m_file, text));
    }
    // Takes everything in the folder with it, including the documents and library copies that
    // tests put beside the classes file.
    ~ChangedClassesRoot() { platform::remove_folder_tree(m_folder); }
    // A copy would remove the same folder a second time when it is destroyed.
    ChangedClassesRoot(const ChangedClassesRoot&) = delete;
    ChangedClassesRoot& operator=(const ChangedClassesRoot&) = delete;
    const std::string& File() const { return m_file; }
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
    std::string m_file;
};

// Saves LEDs and Dorvel1 in that order, then opens the file once per case with the registration of
// Dorvel1 spoilt in a different way. LEDs stays intact throughout, which shows that one refused
// component does not stop the others from loading.
TEST_F(LibraryHostFixture, FilesNamingForeignClassesOrLibrariesLoadNothing) {
    ASSERT_NE(Attach("LEDs"), nullptr);
    ASSERT_NE(Attach("Dorvel1"), nullptr);
    ChangedClassesRoot changed;
    const std::string file = changed.Folder() + "/two.tsf";
    ASSERT_TRUE(document.OnSaveDocument(file));
    // A byte-for-byte copy of the real library, so its place is the one thing that can get it
    // refused.
    const std::string copied_library = changed.Folder() + "/Dorvel1.so";
    {
        std::string bytes;
        ASSERT_TRUE(platform::read_whole_file(std::string(ZEK_BIN_DIR) + "/Dorvel1.so", bytes));
        ASSERT_TRUE(platform::write_whole_file(copied_library, bytes));
    }
    const std::string dorvel1_key = "CLSID\\" + std::string(real("Dorvel1").class_id);
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"the class left the category",
         [&] {
             // The class keeps its key and its library here; what goes is its membership of the
             // category.
             ASSERT_TRUE(platform::registry_delete_tree(platform::RegistryRoot::ClassesRoot,
                                                        dorvel1_key + "\\Implemented Categories"));
         }},
        {"the class is not registered",
         [&] { ASSERT_TRUE(platform::registry_delete_tree(platform::RegistryRoot::ClassesRoot, dorvel1_key)); }},
        {"the library lies outside the program folder",
         [&] {
             ASSERT_TRUE(platform::registry_set_string(platform::RegistryRoot::ClassesRoot,
                                                       dorvel1_key + "\\InprocServer32", "", copied_library));
         }},
        {"the library is named without its folder",
         [&] {
             // A library of this name does lie in the program folder, yet the bare name must not
             // be enough to load it.
             ASSERT_TRUE(platform::registry_set_string(platform::RegistryRoot::ClassesRoot,
                                                       dorvel1_key + "\\InprocServer32", "", "Dorvel1.so"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new copy for each case keeps the changes apart: the key deleted in the second case is
        // there again in the third. It is declared before the object that points the classes root
        // at it, so the root is set back before the folder is removed.
        ChangedClassesRoot root_copy;
        ClassesRootFile use(root_copy.File());
        // Must come after the classes root points at the copy, or the change would land in the
        // file that was current before.
        c.change();
        RecordingRequests answers;
        // The fixture's factory has already loaded both libraries from the program folder. A new
        // one starts with an empty list, so what it holds afterwards comes from this document. It
        // is declared before the document because the libraries must outlive the components.
        tessarin_host::LibraryComponentFactory fresh(ZEK_BIN_DIR);
        {
            CKelvarDoc loaded(ZEK_BIN_DIR, &fresh);
            ASSERT_TRUE(loaded.OnOpenDocument(file));
            EXPECT_EQ(answers.messages,
                      std::vector<std::string>{
                          "Tessarin could not load one of the components in the file because it is not registered on "
                          "this machine. Install the necessary component before opening this file."});
            // The refused component keeps its place in the document as an unavailable one, so the
            // positions match the order of attaching.
            ASSERT_EQ(loaded.get_components().size(), 2u);
            EXPECT_TRUE(loaded.get_components()[0]->is_available());
            EXPECT_FALSE(loaded.get_components()[1]->is_available());
            EXPECT_EQ(fresh.loaded_libraries(), std::vector<std::string>{std::string(ZEK_BIN_DIR) + "/LEDs.so"});
            // Looks past the factory's own list: a library that was opened and then turned down
            // without being listed would still be mapped. The full path matters, since the fixture
            // holds the Dorvel1.so of the program folder.
            EXPECT_FALSE(is_mapped(copied_library));
        }
    }
}

TEST_F(LibraryHostFixture, AClassWhoseLibraryCannotBeMadeIsNamedInTheMessage) {
    // Both paths lie in the program folder, so the rule about the folder is not what makes them
    // fail.
    const std::string missing = std::string(ZEK_BIN_DIR) + "/Missing.so";
    const std::string not_a_library = std::string(ZEK_BIN_DIR) + "/LEDs.xpm";
    for (const std::string& library : {missing, not_a_library}) {
        SCOPED_TRACE(library);
        ChangedClassesRoot changed;
        ClassesRootFile use(changed.File());
        ASSERT_TRUE(platform::registry_set_string(platform::RegistryRoot::ClassesRoot,
                                                  "CLSID\\" + std::string(real("LEDs").class_id) + "\\InprocServer32",
                                                  "", library));
        EXPECT_EQ(host.add_component_of_class(tessarin::ClassId::parse(real("LEDs").class_id).value()), nullptr);
        ASSERT_EQ(requests.messages.size(), 1u);
        EXPECT_EQ(requests.messages[0].rfind("Failed to add component LEDs: ", 0), 0u) << requests.messages[0];
        EXPECT_NE(requests.messages[0].find(library), std::string::npos) << requests.messages[0];
        // A failed addition must leave nothing half added in the document.
        EXPECT_TRUE(document.get_components().empty());
        // Both turns share the fixture's requests, so without this the second would count two
        // messages.
        requests.messages.clear();
    }
}

TEST_F(LibraryHostFixture, ClassIdsAreFoundInAnyCase) {
    ChangedClassesRoot changed;
    std::string text;
    ASSERT_TRUE(platform::read_whole_file(changed.File(), text));
    const std::string upper = real("Dorvel4").class_id;
    std::string lower = upper;
    // The detour through unsigned char is needed because tolower is undefined for negative values
    // other than EOF. Digits, hyphens and braces pass unchanged.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // Searching on from the same position is enough: the id put there is in lower case and no
    // longer matches, so each turn moves forward to the next occurrence.
    for (std::size_t at = text.find(upper); at != std::string::npos; at = text.find(upper, at))
        text.replace(at, upper.size(), lower);
    ASSERT_TRUE(platform::write_whole_file(changed.File(), text));
    ClassesRootFile use(changed.File());
    // Attach asks with the upper-case id while the file now has it in lower case.
    EXPECT_NE(Attach("Dorvel4"), nullptr);
}

TEST_F(LibraryHostFixture, AllFiveAreSavedIntoSubStoragesAndReadBack) {
    // Attaching in table order ties the three numberings together: REAL_CLASSES[n], component n of
    // the document and sub-storage n + 1.
    for (const RealClass& c : REAL_CLASSES) ASSERT_NE(Attach(c.name), nullptr) << c.name;
    // A setting that differs from a new component's, to see it come back.
    ASSERT_EQ(document.get_components()[4]->get_component()->Control()->put_property("LEDCount", 4), tessarin::S_OK);
    // Used for its folder alone; the classes root stays the build's.
    ChangedClassesRoot scratch;
    const std::string file = scratch.Folder() + "/five.tsf";
    ASSERT_TRUE(document.OnSaveDocument(file));

    // Looks into the file without the document's own reading, so a mistake shared by saving and
    // loading would still show.
    const std::vector<std::string> listed = compound_file_tools::gsf_list(file);
    // Storages count from 1 and the table from 0: KVCOMPSTG3 must carry the class id of
    // REAL_CLASSES[2], LCDDisplay.
    for (std::size_t n = 1; n <= 5; ++n) {
        const std::string name = "KVCOMPSTG" + std::to_string(n);
        EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
        const auto stored = compound_file_tools::raw_class_id(file, name);
        ASSERT_TRUE(stored) << name;
        EXPECT_EQ(stored->text(), REAL_CLASSES[n - 1].class_id) << name;
    }

    // The 16F84 has no room for all five: the pins left unconnected were
    // named as their components were added. Reading says nothing.
    requests.messages.clear();
    tessarin_host::LibraryComponentFactory fresh(ZEK_BIN_DIR);
    CKelvarDoc loaded(ZEK_BIN_DIR, &fresh);
    ASSERT_TRUE(loaded.OnOpenDocument(file));
    EXPECT_TRUE(requests.messages.empty());
    ASSERT_EQ(loaded.get_components().size(), 5u);
    for (std::size_t n = 0; n < 5; ++n) {
        // The saved document is still open, so the loaded one is compared with the live original,
        // unconnected pins included.
        KVComponent& was = *document.get_components()[n];
        KVComponent& is = *loaded.get_components()[n];
        ASSERT_TRUE(is.is_available()) << n;
        EXPECT_EQ(is.get_display_name(), was.get_display_name());
        EXPECT_EQ(is.get_class_id(), was.get_class_id());
        EXPECT_EQ(pins_of(is), pins_of(was)) << is.get_display_name();
    }
    // Starts at a value other than the expected 4, so a call that leaves it alone cannot pass.
    std::int32_t leds = 0;
    EXPECT_EQ(loaded.get_components()[4]->get_component()->Control()->get_property("LEDCount", &leds), tessarin::S_OK);
    EXPECT_EQ(leds, 4);
    // A second host on the loaded document shows that the component menu is built from what was
    // read: five items in document order, the third being the first LCDDisplay, numbered 0.
    tessarin_host::KVComponentHost reader(loaded, fresh, toolbox);
    reader.on_document_loaded();
    ASSERT_EQ(reader.menu().Items().size(), 5u);
    EXPECT_EQ(reader.menu().Items()[2].text, "LCDDisplay0");
}

}  // namespace

// The generated C file: its sections in order, where it is written and how
// (CR LF, whole or not at all), and what components contribute.
#include "tessarin/document/document.h"

#include "platform/file.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/tests/fake_component.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

const std::string kDevices = ZEK_BIN_DIR;
constexpr const char* kClass = "{06402979-589A-4DD3-8E06-6CCBAD7A72BC}";

// The whole C text of a new 16F84 flowchart.
const char* const kEmpty16F84 =
    "//Defines for microcontroller\n"
    "\n"
    "//PIC Functions\n"
    "#pragma CLOCK_FREQ 4000000\n"
    "\n"
    "//Macro function declarations\n"
    "\n"
    "\n"
    "//Variable declarations\n"
    "\n"
    "//Macro implementations\n"
    "\n"
    "\n"
    "void main()\n"
    "{\n"
    "//PIC Initialisation\n"
    "\n"
    "//Interrupt initialisation code\n"
    "mainendloop: goto mainendloop;\n"
    "}\n"
    "\n";

// Gives each test a temporary folder of its own and a new document, and records the messages the
// document asks to show. Tests that write files first set a path inside that folder.
class CFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = platform::make_temporary_folder("tessarin-cfile-");
        ASSERT_FALSE(m_dir.empty());
        doc = std::make_unique<CKelvarDoc>(kDevices);
        ASSERT_TRUE(doc->OnNewDocument());
        // Making the new document may leave entries in the log; from here on it holds only what
        // the test itself causes.
        requests.log.clear();
    }
    // The access rights are restored first, because a test that stops at a failed ASSERT may leave
    // the folder read-only, and its files could then not be removed.
    void TearDown() override {
        ::chmod(m_dir.c_str(), 0700);
        platform::remove_folder_tree(m_dir);
    }

    fake::Component* attach(const std::string& type, int instance, std::vector<fake::Pin> pins) {
        auto component = std::make_unique<fake::Component>(fake::id(kClass));
        component->pins = std::move(pins);
        // Taken before the pointer is moved away, so that a test can still set the component's
        // code and read its settings. The caller must not delete it.
        fake::Component* raw = component.get();
        fake::attach(*doc, std::move(component), type, instance);
        return raw;
    }

    // Declared before doc, so it is destroyed after it and is there for as long as the document
    // exists.
    RecordingRequests requests;
    std::unique_ptr<CKelvarDoc> doc;
    std::string m_dir;
};

TEST_F(CFileTest, NewFlowchartHasEverySectionAndNoInterruptFunction) {
    auto text = doc->generate_c_text();
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, kEmpty16F84);
    EXPECT_TRUE(requests.log.empty());
}

// Byte order puts capitals before the underscore and the underscore before small letters (Z is 5A,
// _ is 5F, a is 61), and a name before its longer forms, so a comes before a1. The names are added
// in another order to show the sorting.
TEST_F(CFileTest, VariablesAreDeclaredInTheByteOrderOfTheirNamesStartingAtZero) {
    for (const char* name : {"zebra", "Zebra", "_x", "a1", "a"}) doc->get_variables().AddVariable(name);
    auto text = doc->generate_c_text();
    ASSERT_TRUE(text.has_value());
    // The searched text runs from one heading to the next, so an extra or missing declaration
    // fails as well as a wrong order.
    EXPECT_NE(text->find("//Variable declarations\n"
                         "char TSV_Zebra = 0;\n"
                         "char TSV__x = 0;\n"
                         "char TSV_a = 0;\n"
                         "char TSV_a1 = 0;\n"
                         "char TSV_zebra = 0;\n"
                         "\n//Macro implementations\n"),
              std::string::npos)
        << *text;
}

TEST_F(CFileTest, TheFileBesideTheDocumentIsReplacedWholeWithCrLf) {
    // Only an extension of the last path part is replaced: two.dots.tsf keeps its first dot, and
    // the dot in folder.d does not count as the start of an extension.
    const struct {
        std::string document;
        std::string c_file;
    } paths[] = {
        {m_dir + "/flow.tsf", m_dir + "/flow.c"},
        {m_dir + "/flow", m_dir + "/flow.c"},
        {m_dir + "/two.dots.tsf", m_dir + "/two.dots.c"},
        {m_dir + "/folder.d/flow", m_dir + "/folder.d/flow.c"},
    };
    ASSERT_TRUE(platform::make_folders(m_dir + "/folder.d"));
    for (const auto& p : paths) {
        doc->set_path_name(p.document);
        EXPECT_EQ(doc->GetCFilePath(), p.c_file);
    }

    doc->set_path_name(m_dir + "/flow.tsf");
    // More than 2000 characters, well beyond the new text, so that writing over the old file
    // without shortening it would leave a visible tail.
    ASSERT_TRUE(platform::write_whole_file(m_dir + "/flow.c",
                                           "an older file that is longer than the new one " + std::string(2000, 'x')));
    ASSERT_TRUE(doc->GenerateCFile());
    std::string written;
    ASSERT_TRUE(platform::read_whole_file(m_dir + "/flow.c", written));
    std::string want;
    for (const char* c = kEmpty16F84; *c; ++c) {
        // The text is made with LF alone and gets its CR when written, so the expected file is the
        // same text with a CR before each LF.
        if (*c == '\n') want += '\r';
        want += *c;
    }
    EXPECT_EQ(written, want);

    // A folder that cannot be written: 149 with the path, the old file stays.
    ASSERT_EQ(::chmod(m_dir.c_str(), 0500), 0);
    // A privileged user can write here in spite of the mode, and the refusal would not happen; the
    // check skips this part then.
    if (::access((m_dir + "/.").c_str(), W_OK) != 0) {
        // Changes the text to be generated, so that a write which went through after all would
        // show in the comparison with the old file.
        doc->get_variables().AddVariable("changed");
        EXPECT_FALSE(doc->GenerateCFile());
        EXPECT_EQ(requests.messages,
                  std::vector<std::string>{"Unable to create C file " + m_dir + "/flow.c.\n\nPermission denied."});
        std::string after;
        ASSERT_TRUE(platform::read_whole_file(m_dir + "/flow.c", after));
        EXPECT_EQ(after, want);
    }
    ::chmod(m_dir.c_str(), 0700);
    requests.messages.clear();
    doc->set_path_name(m_dir + "/no/such/folder/flow.tsf");
    EXPECT_FALSE(doc->GenerateCFile());
    EXPECT_EQ(requests.messages, std::vector<std::string>{"Unable to create C file " + m_dir +
                                                          "/no/such/folder/flow.c.\n\nNo such file or directory."});
    // A pipe under the C file's name is refused before the text is made.
    requests.messages.clear();
    doc->set_path_name(m_dir + "/piped.tsf");
    ASSERT_EQ(::mkfifo((m_dir + "/piped.c").c_str(), 0600), 0);
    EXPECT_FALSE(doc->GenerateCFile());
    EXPECT_EQ(requests.messages,
              std::vector<std::string>{"Unable to create C file " + m_dir + "/piped.c.\n\nIt is not a regular file."});
}

TEST_F(CFileTest, ComponentsGiveInitialisationAndInterruptCodeAndGetTheSettings) {
    fake::Component* first = attach("Timer", 1, {{1, 0}});
    // Several lines with line ends but no indent: the generator has to indent each line, not just
    // the first.
    first->initialisation = "trisb = 0;\nportb = 1;\n";
    first->interrupt = "if (intcon & 4)\n{\n\tportb = 0;\n}\n";
    fake::Component* second = attach("Quiet", 2, {{1, 1}});
    second->initialisation = "porta = 0;\n";
    auto text = doc->generate_c_text();
    ASSERT_TRUE(text.has_value());
    // Each line gets one tab, and the components follow each other in the order they were
    // attached.
    EXPECT_NE(text->find("//PIC Initialisation\n\n\ttrisb = 0;\n\tportb = 1;\n\tporta = 0;\n"
                         "//Interrupt initialisation code\n"),
              std::string::npos)
        << *text;
    // The interrupt function appears because one component supplies code for it; the second, which
    // has none, adds nothing. Tabs already in the code are kept, so the inner line ends up with
    // two.
    EXPECT_TRUE(
        text->ends_with("mainendloop: goto mainendloop;\n}\n\n"
                        "void interrupt(void)\n{\n\tif (intcon & 4)\n\t{\n\t\tportb = 0;\n\t}\n}\n"))
        << *text;
    // The same clock value as in the CLOCK_FREQ line of the generated text.
    EXPECT_EQ(first->clock, 4000000);
    EXPECT_EQ(first->target, "16F84");
    // Attached but never called: no functions of its macros.
    EXPECT_EQ(text->find("TSD_"), std::string::npos);
    EXPECT_TRUE(requests.messages.empty());
}

TEST_F(CFileTest, UnconnectedPinsWarnAndTheFileIsStillWritten) {
    // The first pin is connected, the pair of -1 is not; one such pin is enough for the warning.
    // Type and instance are joined into the name LED4.
    attach("LED", 4, {{1, 0}, {-1, -1}});
    doc->set_path_name(m_dir + "/warn.tsf");
    // The missing connection is only a warning: the message is shown, yet the result is true and
    // the file exists.
    EXPECT_TRUE(doc->GenerateCFile());
    EXPECT_EQ(requests.messages,
              std::vector<std::string>{"One or more pins of component LED4 are not connected to the microcontroller. "
                                       "Simulation and compilation may not behave as expected. Either ensure that all "
                                       "component connections are made or remove the component from the flowchart."});
    EXPECT_TRUE(platform::file_exists(m_dir + "/warn.c"));
}

}  // namespace

// The document's life, its target chip with the refitting of component pins,
// macro management and the exported macro files.
#include "tessarin/document/document.h"

#include "platform/file.h"
#include "platform/ui.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/tests/fake_component.h"
#include "tessarin/document/tests/icon_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

const std::string kShippedDevices = ZEK_BIN_DIR;
constexpr const char* kClass = "{06402979-589A-4DD3-8E06-6CCBAD7A72BC}";

// Fixture for the tests below. A test queues answers in requests before the call that will ask for
// them, and afterwards reads the texts the document produced from log and messages. The chip files
// are copied into a folder made for that test, so an altered chip can sit beside the real ones
// without touching the shipped folder.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = platform::make_temporary_folder("tessarin-document-");
        // A fatal failure here stops the set-up, so the copies below are not written to paths like
        // "/16F84.tsd" with no folder in front.
        ASSERT_FALSE(m_dir.empty());
        // The shipped chips, and one with four ADC channels made from the 16F877.
        for (const char* chip : {"16F84", "16F877"}) {
            std::string text;
            ASSERT_TRUE(platform::read_whole_file(kShippedDevices + "/" + chip + ".tsd", text));
            ASSERT_TRUE(platform::write_whole_file(m_dir + "/" + chip + ".tsd", text));
            // The unchanged 16F877 is already on disk at this point, so text can be edited in
            // place for the third chip. ADCPins falls to 4 and the entries ADC4 to ADC7 go, which
            // leaves ADC0 to ADC3 in step with the new count.
            if (std::string(chip) == "16F877") {
                text = std::regex_replace(text, std::regex("ADCPins=8"), "ADCPins=4");
                // The leading newline ties the match to the start of a line and is removed with
                // it, so no blank line stays behind.
                text = std::regex_replace(text, std::regex("\nADC[4-7]=[0-9]+"), "");
                ASSERT_TRUE(platform::write_whole_file(m_dir + "/FOURADC.tsd", text));
            }
        }
    }
    void TearDown() override { platform::remove_folder_tree(m_dir); }

    // Makes a new document on the given chip. The chip name is queued first because OnNewDocument
    // asks for the target. Log and messages are emptied at the end, so a test sees only what its
    // own steps cause. The document may still be flagged as modified, so tests that check the flag
    // clear it themselves.
    std::unique_ptr<CKelvarDoc> document(const char* chip) {
        requests.target_answers.push_back(std::string(chip));
        auto doc = std::make_unique<CKelvarDoc>(m_dir, &factory);
        // EXPECT is used since the ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(doc->OnNewDocument());
        EXPECT_EQ(doc->GetDevice()->GetName(), chip);
        requests.log.clear();
        requests.messages.clear();
        return doc;
    }

    // Puts a fake component with the given pins into the document and returns a plain pointer to
    // it, through which a test can read the pins after the document has changed them. Type and
    // instance together make the name seen in messages: "LED" and 1 give LED1.
    fake::Component* attach(CKelvarDoc& doc, const std::string& type, int instance, std::vector<fake::Pin> pins,
                            bool analogue = false) {
        auto component = std::make_unique<fake::Component>(fake::id(kClass));
        component->pins = std::move(pins);
        component->analogue = analogue;
        // Taken before the move below, which leaves the unique_ptr empty.
        fake::Component* raw = component.get();
        fake::attach(doc, std::move(component), type, instance);
        return raw;
    }

    // These members outlive the documents, which are locals of the test bodies; each document from
    // document() was given the address of factory.
    RecordingRequests requests;
    fake::Factory factory;
    std::string m_dir;
};

TEST_F(DocumentTest, NewDocumentNeedsAChip) {
    struct Case {
        std::optional<std::string> answer;
        bool created;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {std::string("16F877"), true, {}},
        {std::nullopt, false, {}},
        {std::string("16F99"),
         false,
         {"Unable to create microcontroller 16F99 as the definition file 16F99.TSD is missing or corrupt."}},
    };
    for (const Case& c : cases) {
        requests.messages.clear();
        // Assigning replaces the whole queue, so an answer left over from one case cannot be used
        // by the next.
        requests.target_answers = {c.answer};
        CKelvarDoc doc(m_dir);
        EXPECT_EQ(doc.OnNewDocument(), c.created);
        EXPECT_EQ(requests.messages, c.messages);
        EXPECT_EQ(doc.GetDevice() != nullptr, c.created);
        // The four macros are there even when no chip could be made, so code may rely on a main
        // macro while GetDevice returns null. ASSERT protects the index 3 below.
        ASSERT_EQ(doc.get_macros().size(), 4u);
        EXPECT_EQ(doc.GetMainMacro()->GetName(), "Main");
        EXPECT_EQ(doc.get_macros()[3]->GetName(), "INTERRUPT_PORTB");
        if (c.created) {
            EXPECT_EQ(doc.get_clock(), 20000000) << "the chip's largest clock";
        }
    }
}

// Moves a component from the 16F877 to the smaller 16F84. The port is judged first and the bit
// second: a missing port sets only the port to -1 and keeps the bit number, while a missing bit on
// an existing port sets only the bit to -1.
TEST_F(DocumentTest, TargetChangeRefitsThePinsAndNamesEveryDisconnectedOne) {
    auto doc = document("16F877");
    fake::Component* led = attach(*doc, "LED", 1,
                                  {{1, 3},      // port B bit 3: B has bit 3 on the 16F84, kept
                                   {2, 0},      // port C: not on the 16F84, port becomes -1
                                   {0, 5},      // port A bit 5: A has bits 0-4 there, bit becomes -1
                                   {-1, 4},     // no port but a bit: port -1 has no bits, bit becomes -1
                                   {-1, -1}});  // not connected: left alone
    // Attaching may have set the flag, so it is cleared to make sure that the later check sees the
    // target change alone.
    doc->SetModifiedFlag(false);
    requests.target_answers.push_back(std::string("16F84"));
    EXPECT_TRUE(doc->OnTargetPic());
    EXPECT_EQ(doc->GetDevice()->GetName(), "16F84");
    EXPECT_TRUE(doc->IsModified());
    // Port numbers start at 0 for A. The pin {2, 0} on port C becomes {-1, 0}, and {0, 5} becomes
    // {0, -1}.
    const std::vector<std::pair<int, int>> want{{1, 3}, {-1, 0}, {0, -1}, {-1, -1}, {-1, -1}};
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(led->pins[i].port, want[i].first) << "pin " << i;
        EXPECT_EQ(led->pins[i].bit, want[i].second) << "pin " << i;
    }
    // All lost connections come in one message, joined by newlines with none at the end. Pins are
    // counted from 0, and the port letter is 'A' plus the port number, so port -1 prints as '@',
    // the character before 'A'. The pin {-1, -1} gets no line.
    ASSERT_EQ(requests.messages.size(), 1u);
    EXPECT_EQ(requests.messages[0],
              "Pin 1 of component LED1 is connected to bit 0 of port C but this port/bit does not exist on the new "
              "microcontroller.\n"
              "Pin 2 of component LED1 is connected to bit 5 of port A but this port/bit does not exist on the new "
              "microcontroller.\n"
              "Pin 3 of component LED1 is connected to bit 4 of port @ but this port/bit does not exist on the new "
              "microcontroller.");

    // The same chip again: nothing happens.
    doc->SetModifiedFlag(false);
    requests.messages.clear();
    requests.target_answers.push_back(std::string("16F84"));
    EXPECT_TRUE(doc->OnTargetPic());
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(requests.messages.empty());

    // A chip that cannot be made, and a cancelled choice, keep the chip.
    requests.target_answers.push_back(std::string("16F99"));
    // Two answers are queued for the two calls below, which use them in order: first the unknown
    // chip, then the cancel.
    requests.target_answers.push_back(std::nullopt);
    // OnTargetPic returns true even when the chip stays as it was, so its result does not tell
    // whether the target changed; the device name does.
    EXPECT_TRUE(doc->OnTargetPic());
    EXPECT_TRUE(doc->OnTargetPic());
    EXPECT_EQ(doc->GetDevice()->GetName(), "16F84");
    // Only the unknown chip gives a message; the cancel is silent.
    EXPECT_EQ(requests.messages,
              std::vector<std::string>{
                  "Unable to create microcontroller 16F99 as the definition file 16F99.TSD is missing or corrupt."});
    EXPECT_FALSE(doc->IsModified());
}

// The icons are checked before the pins are fitted. If one cannot run on the new chip, the user is
// asked whether to see it, and either answer leaves chip, pins and modified flag alone.
TEST_F(DocumentTest, IconsThatTheNewChipCannotRunKeepTheTarget) {
    auto doc = document("16F877");
    KVFlowline* macro = doc->AddMacro("PortD", "");
    auto branch = icon_fixture::decision("1", false, "PortD");
    // The output uses port 3, which is D, and lies in a branch of a decision, so the check has to
    // go down into branches to find it. The pointer is kept to compare with the icon reported
    // later.
    KVCommand* on_port_d = branch->right_branch().InsertAtEnd(icon_fixture::output(3, icon_fixture::WHOLE, "7"));
    macro->InsertAtEnd(std::move(branch));
    // Port C is missing on the 16F84 too, so this pin would lose its port if fitting ran before
    // the icon check.
    fake::Component* led = attach(*doc, "LED", 1, {{2, 0}});
    doc->SetModifiedFlag(false);
    const std::string question =
        "Tessarin is unable to run one or more commands in this flowchart on the PIC you specified. By removing the "
        "commands, it may be possible to target the PIC. Would you like to view the first offending command? ";
    // "No" goes first, so that the empty selection is checked before the "yes" round selects an
    // icon.
    for (bool show : {false, true}) {
        requests.log.clear();
        requests.target_answers.push_back(std::string("16F84"));
        requests.yes_no_answers.push_back(show);
        EXPECT_TRUE(doc->OnTargetPic());
        // The log fixes the order: the chip request, which carries the current chip, and then a
        // single question.
        EXPECT_EQ(requests.log, (std::vector<std::string>{"target: 16F877", "yesno: " + question}));
        EXPECT_EQ(doc->GetDevice()->GetName(), "16F877");
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(led->pins[0].port, 2) << "the pins are not touched";
        EXPECT_EQ(macro->selection(), show ? IconList{on_port_d} : IconList{});
    }
    KVFlowline* where = nullptr;
    KVCommand* which = nullptr;
    auto small = doc->CreateDevice("16F84");
    EXPECT_FALSE(doc->CheckMacrosFitDevice(*small, &where, &which));
    // The macro itself is reported here, not the branch that directly holds the icon.
    EXPECT_EQ(where, macro);
    EXPECT_EQ(which, on_port_d) << "the icon inside the decision";
}

// For an analogue component the port field of a pin holds the ADC channel and the bit is not used.
// Losing some channels disconnects pins, whereas having no channels at all refuses the change.
TEST_F(DocumentTest, AnalogueComponentsAndFewerChannels) {
    // Channel 5 on a chip with four channels is disconnected.
    {
        auto doc = document("16F877");
        fake::Component* pot = attach(*doc, "Pot", 1, {{5, -1}, {3, -1}}, true);
        std::string text;
        auto four = doc->CreateDevice("FOURADC");
        ASSERT_NE(four, nullptr);
        ASSERT_EQ(four->GetADCCount(), 4);
        // The result is true although a pin was disconnected: it tells whether the change can go
        // ahead, and the text tells what was lost. With four channels, 0 to 3, channel 3 is the
        // last one kept and 5 becomes -1.
        EXPECT_TRUE(doc->FitComponentPins(*four, text));
        EXPECT_EQ(pot->pins[0].port, -1);
        EXPECT_EQ(pot->pins[1].port, 3);
        EXPECT_EQ(text,
                  "Pin 0 of component Pot1 is connected to ADC5 but the new microcontroller only has 4 "
                  "channel(s).");
    }
    // No channels at all: the change is refused and no pin of any component changes.
    {
        auto doc = document("16F877");
        // The LED comes before the Pot and its port C does not exist on the 16F84. Were pins
        // changed while walking through the components, it would already be disconnected when the
        // Pot causes the refusal.
        fake::Component* led = attach(*doc, "LED", 1, {{2, 0}});
        attach(*doc, "Pot", 2, {{5, -1}}, true);
        doc->SetModifiedFlag(false);
        requests.target_answers.push_back(std::string("16F84"));
        EXPECT_TRUE(doc->OnTargetPic());
        EXPECT_EQ(doc->GetDevice()->GetName(), "16F877");
        EXPECT_FALSE(doc->IsModified());
        EXPECT_EQ(led->pins[0].port, 2);
        EXPECT_EQ(requests.messages,
                  std::vector<std::string>{"Component Pot2 is an analogue component but the new microcontroller has "
                                           "no ADC channels. Delete the component before targetting this "
                                           "microcontroller."});
    }
}

// A digital pin needs both port and bit, an analogue one only its port field, the channel. A
// component without pins passes.
TEST_F(DocumentTest, ComponentPinCheck) {
    struct Case {
        const char* what;
        std::vector<fake::Pin> pins;
        bool analogue;
        bool ok;
    };
    const Case cases[] = {
        {"no pins", {}, false, true},
        {"all connected", {{0, 1}, {1, 7}}, false, true},
        {"a pin without a bit", {{0, 1}, {1, -1}}, false, false},
        {"a pin without a port", {{-1, 2}}, false, false},
        {"an analogue pin needs only its channel", {{3, -1}}, true, true},
        {"an analogue pin without its channel", {{-1, 4}}, true, false},
    };
    for (const Case& c : cases) {
        // A new document for each case keeps the faulty components of earlier cases out of the
        // check.
        auto doc = document("16F877");
        // A fully connected component goes first, so the message has to name the faulty Part7 and
        // not simply the first component.
        attach(*doc, "Fine", 1, {{0, 0}});
        attach(*doc, "Part", 7, c.pins, c.analogue);
        std::string text;
        EXPECT_EQ(doc->CheckComponentPins(text), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(text, "") << c.what;
        } else {
            EXPECT_EQ(text,
                      "One or more pins of component Part7 are not connected to the microcontroller. "
                      "Simulation and compilation may not behave as expected. Either ensure that all component "
                      "connections are made or remove the component from the flowchart.")
                << c.what;
        }
    }
}

TEST_F(DocumentTest, MacrosAreAddedFoundAndDeleted) {
    auto doc = document("16F84");
    doc->SetModifiedFlag(false);
    KVFlowline* added = doc->AddMacro("DELAY_LOOP", "waits a while");
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->get_macros().back().get(), added);
    EXPECT_EQ(added->get_description(), "waits a while");
    // A new macro is not empty: it already has its two end icons, and the first is labelled with
    // the macro's name.
    ASSERT_EQ(added->icons().size(), 2u);
    EXPECT_EQ(added->icons().front()->GetLabel(), "DELAY_LOOP");
    EXPECT_EQ(doc->FindMacro("DELAY_LOOP"), added);
    EXPECT_EQ(doc->FindMacro("delay_loop"), nullptr) << "names are compared exactly";
    EXPECT_EQ(doc->FindMacroOfIcon(added->icons().back().get()), added);

    struct Case {
        const char* name;
        bool deleted;
    };
    const Case cases[] = {
        {"NO_SUCH_MACRO", false}, {"Main", false},  // the main macro is never deleted
        {"main", false},          {"DELAY_LOOP", true}, {"INTERRUPT_TMR0", true},
    };
    // The cases share one document, so each works on what the earlier ones left. "main" fails
    // because the lookup is exact, not because the main macro is protected. An interrupt macro can
    // be deleted like one the user added.
    for (const Case& c : cases) {
        doc->SetModifiedFlag(false);
        const std::size_t before = doc->get_macros().size();
        EXPECT_EQ(doc->DeleteMacro(c.name), c.deleted) << c.name;
        // A refused deletion must not mark the document as modified.
        EXPECT_EQ(doc->IsModified(), c.deleted) << c.name;
        EXPECT_EQ(doc->get_macros().size(), before - (c.deleted ? 1 : 0)) << c.name;
        // After the loop's call only "Main" can still exist: the other names were either deleted
        // just now or never there.
        EXPECT_EQ(doc->MacroExists(c.name), !c.deleted && std::string(c.name) == "Main") << c.name;
    }
    EXPECT_EQ(doc->GetMainMacro()->GetName(), "Main");
}

// Builds a loop in Second that holds a component call, and a call of Second in the main macro,
// then searches for them. The searches return the icon and the flowline that holds it through
// their last two arguments.
TEST_F(DocumentTest, QueriesSearchEveryMacroAndBranch) {
    auto doc = document("16F84");
    for (const char* name : {"count", "x", "y", "z", "v", "d", "r"}) doc->get_variables().AddVariable(name);
    KVFlowline* second = doc->AddMacro("Second", "");
    auto loop = icon_fixture::loop("count < 9", true, "Second");
    KVCommand* call = loop->Body().InsertAtEnd(icon_fixture::component_call("LED1", "LEDOn", {"x"}, "r"));
    KVCommand* loop_icon = second->InsertAtEnd(std::move(loop));
    KVCommand* own_call = doc->GetMainMacro()->InsertAtEnd(icon_fixture::macro_call("Second"));

    KVFlowline* flowline = nullptr;
    KVCommand* icon = nullptr;
    const std::string led = "LED1", on = "LEDOn", off = "LEDOff", second_name = "Second";
    // The first argument is the macro name and the second the component name. A null macro name
    // matches any macro of that component; a null component name means calls of the flowchart's
    // own macros.
    EXPECT_TRUE(doc->FindMacroCall(&on, &led, &flowline, &icon));
    EXPECT_EQ(icon, call);
    // The flowline reported is the one that directly holds the icon, here inside the loop, unlike
    // CheckMacrosFitDevice, which reports the macro.
    EXPECT_EQ(flowline, second->FindOwnerFlowline(call));
    EXPECT_TRUE(doc->IsMacroCalled(nullptr, &led));
    EXPECT_FALSE(doc->IsMacroCalled(&off, &led));
    EXPECT_TRUE(doc->FindMacroCall(&second_name, nullptr, &flowline, &icon));
    EXPECT_EQ(icon, own_call);
    EXPECT_EQ(flowline, doc->GetMainMacro());
    EXPECT_FALSE(doc->IsMacroCalled(&on, nullptr)) << "a component's macro is no flowchart macro";

    EXPECT_TRUE(doc->FindVariableUse("count", &flowline, &icon)) << "the loop's own condition";
    EXPECT_EQ(flowline, second);
    EXPECT_EQ(icon, loop_icon) << "the loop icon itself";
    // A variable counts as used when it only receives the result of a call.
    EXPECT_TRUE(doc->FindVariableUse("r", &flowline, &icon));
    EXPECT_EQ(icon, call);
    // z is declared but no icon mentions it, so a declaration alone is not a use.
    EXPECT_FALSE(doc->FindVariableUse("z", &flowline, &icon));
    EXPECT_EQ(doc->FindMacroOfIcon(call), second);
    EXPECT_EQ(doc->FindVariable("v")->GetName(), "v");
    EXPECT_EQ(doc->FindVariable("w"), nullptr);

    // A macro holds at most 26 connection point definitions.
    for (int i = 0; i < CONNECTION_LETTERS; ++i) {
        auto point = second->CreateIcon(ID_INSERT_CONNECTION_DEFINITION);
        ASSERT_NE(point, nullptr) << i;
        // The points are really inserted, so that the macro holds the full number when the next
        // one is asked for.
        second->InsertAtEnd(std::move(point));
    }
    requests.messages.clear();
    // The 27th is refused when it is created, with a null pointer and one message, so callers must
    // check for null before inserting.
    EXPECT_EQ(second->CreateIcon(ID_INSERT_CONNECTION_DEFINITION), nullptr);
    EXPECT_EQ(requests.messages.size(), 1u);
    EXPECT_TRUE(doc->CheckConnectionPoints());
}

// An empty message means that the name is acceptable. The length limit is inclusive: 32 characters
// pass and 33 do not. "_1" passes while "123" does not.
TEST_F(DocumentTest, NewMacroNameCheck) {
    auto doc = document("16F84");
    const std::string bad =
        "The macro name supplied is invalid. Macro names can be a maximum of 32 alpha numeric characters including "
        "underscore characters but not spaces.";
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {"COPY", ""},
        {"_1", ""},
        {std::string(32, 'M'), ""},
        {std::string(33, 'M'), bad},
        {"123", bad},
        {"TWO WORDS", bad},
        {"", bad},
        {"INTERRUPT_TMR0", "The macro name INTERRUPT_TMR0 already exists. Please choose a unique name."},
        {"MAIN", "The macro name MAIN already exists. Please choose a unique name."},
    };
    // "MAIN" clashes with "Main", so this check ignores case although FindMacro and MacroExists
    // compare exactly.
    for (const auto& c : cases) EXPECT_EQ(doc->check_new_macro_name(c.name), c.message) << c.name;
}

TEST_F(DocumentTest, ExportedMacroFilesRoundTripAndClashesAskForAName) {
    auto doc = document("16F84");
    KVFlowline* macro = doc->AddMacro("BLINK", "turns the light on and off");
    std::string file = m_dir + "/blink.tsm";
    ASSERT_TRUE(doc->export_macro("BLINK", file));
    std::string bytes;
    ASSERT_TRUE(platform::read_whole_file(file, bytes));
    // Exactly the flowline's record: no tag before it, nothing after it.
    std::vector<std::uint8_t> record = doc->export_macro_bytes(*macro);
    EXPECT_EQ(bytes, std::string(record.begin(), record.end()));
    // The record opens with the name, preceded by its length in one byte: 5, then BLINK. The
    // literal is split because B is a hexadecimal digit and would otherwise be read as part of the
    // \x05 escape.
    EXPECT_EQ(bytes.substr(0, 6), std::string("\x05"
                                              "BLINK",
                                              6));

    // Into another flowchart: no clash.
    auto other = document("16F877");
    other->SetModifiedFlag(false);
    ASSERT_TRUE(other->import_macro(file));
    EXPECT_TRUE(other->IsModified());
    KVFlowline* imported = other->FindMacro("BLINK");
    ASSERT_NE(imported, nullptr);
    EXPECT_EQ(imported->get_description(), "turns the light on and off");
    // Exporting the imported macro again must give the same bytes, which covers everything in the
    // record and not just the name and description checked above.
    EXPECT_TRUE(other->export_macro_bytes(*imported) == record);

    // Into the same flowchart: 160, then names until one is acceptable.
    requests.macro_name_answers = {std::string("INTERRUPT_TMR0"), std::string("bad name"), std::string("BLINK2")};
    ASSERT_TRUE(doc->import_macro(file));
    EXPECT_EQ(requests.messages,
              (std::vector<std::string>{
                  "The macro name BLINK already exists. Please choose a unique name.",
                  "The macro name INTERRUPT_TMR0 already exists. Please choose a unique name.",
                  "The macro name supplied is invalid. Macro names can be a maximum of 32 alpha numeric characters "
                  "including underscore characters but not spaces."}));
    ASSERT_NE(doc->FindMacro("BLINK2"), nullptr);
    EXPECT_EQ(doc->FindMacro("BLINK2")->get_description(), "turns the light on and off");

    // "Main" into a flowchart that has its own: asked, and a cancel adds nothing.
    ASSERT_TRUE(doc->export_macro("Main", m_dir + "/main.tsm"));
    requests.messages.clear();
    // An answer without a value stands for cancelling the name request.
    requests.macro_name_answers = {std::nullopt};
    const std::size_t before = other->get_macros().size();
    EXPECT_FALSE(other->import_macro(m_dir + "/main.tsm"));
    EXPECT_EQ(requests.messages,
              std::vector<std::string>{"The macro name Main already exists. Please choose a unique name."});
    EXPECT_EQ(other->get_macros().size(), before);
}

// Without windows no one can type another name: a clashing import is not
// added, and never asks again and again.
TEST_F(DocumentTest, AClashingImportWithoutWindowsIsCancelled) {
    auto doc = document("16F84");
    // The main macro is imported back into its own document, so a clash is certain.
    const std::vector<std::uint8_t> main = doc->export_macro_bytes(*doc->GetMainMacro());
    MessageBoxRequests console;
    // The handler answers every message box with OK, so the test runs without a user. If the
    // import kept asking for a name, this test would never end.
    platform::set_message_box_handler([](const std::string&, const std::string&, platform::MessageIcon,
                                         platform::MessageButtons) { return int(platform::ANSWER_OK); });
    set_requests(&console);
    const std::size_t before = doc->get_macros().size();
    // EXPECT, not ASSERT, so that a failure still reaches the two lines that restore the global
    // settings.
    EXPECT_FALSE(doc->import_macro_bytes(main));
    // console is a local object; the recording requests must be back in place before it is
    // destroyed at the end of the test.
    set_requests(&requests);
    platform::set_message_box_handler({});
    EXPECT_EQ(doc->get_macros().size(), before);
}

// Each damaged file must give the same single message and leave the list of macros as it was, so a
// record has to be read completely before its macro is added.
TEST_F(DocumentTest, DamagedMacroFilesAreRefusedWith227) {
    auto doc = document("16F84");
    std::vector<std::uint8_t> good = doc->export_macro_bytes(*doc->GetMainMacro());
    auto cut = [&](std::size_t n) { return std::string(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)); };
    std::string whole(good.begin(), good.end());
    std::string unknown_class = whole;
    // One letter is replaced and the length stays the same, so only the class lookup can fail.
    unknown_class[whole.find("KVStartStopCmd")] = 'X';
    std::string schema = whole;
    // Two fields of two bytes stand before the class name, the schema and then the name's length,
    // so four bytes back is the low byte of the schema.
    schema[whole.find("KVStartStopCmd") - 4] = 2;
    // Keeps the 14 bytes before the icon count: five for "Main" with its length byte and nine
    // more. The count is then written as zero in two bytes. The explicit size 2 is needed because
    // a plain C string would end at the first zero.
    std::string no_terminals = cut(4 + 1 + 8 + 1) + std::string("\x00\x00", 2);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "not a macro at all"},
        {"cut in the name", cut(3)},
        {"cut in the icons", cut(good.size() / 2)},
        {"cut by one byte", cut(good.size() - 1)},
        {"a byte after the record", whole + "x"},
        {"unknown class", unknown_class},
        {"schema 2", schema},
        {"a flowline without terminals", no_terminals},
    };
    // The cases run from an empty file to a whole record with one byte too many. cut(3) leaves the
    // length byte and "Ma", and so stops inside the name. The extra byte shows that reading must
    // end exactly at the end of the file.
    for (const auto& c : cases) {
        std::string file = m_dir + "/bad.tsm";
        ASSERT_TRUE(platform::write_whole_file(file, c.bytes));
        requests.messages.clear();
        const std::size_t before = doc->get_macros().size();
        EXPECT_FALSE(doc->import_macro(file)) << c.what;
        EXPECT_EQ(requests.messages,
                  std::vector<std::string>{"Unable to import macro as the file is in the wrong format or corrupt."})
            << c.what;
        EXPECT_EQ(doc->get_macros().size(), before) << c.what;
    }
    requests.messages.clear();
    // A file that cannot be opened is reported differently from a damaged one: the message must
    // contain the file's name, and the rest of its wording is left open.
    EXPECT_FALSE(doc->import_macro(m_dir + "/missing.tsm"));
    ASSERT_EQ(requests.messages.size(), 1u);
    EXPECT_NE(requests.messages[0].find("missing.tsm"), std::string::npos);
}

}  // namespace

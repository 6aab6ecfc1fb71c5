// The dialogs over attached components: the macro call's component macros,
// the key mappings and the pin connections, with the real component
// libraries of the build and components of the tests.
#include "dialog_fixture.h"

#include "components/tests/loaded_component.h"
#include "tessarin/dialogs/component_dialogs.h"
#include "tessarin/dialogs/icon_editors.h"
#include "tessarin/dialogs/macro_call_dialog.h"
#include "tessarin/document/macro_call_cmd.h"
#include "tessarin/document/tests/fake_component.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

namespace {

using dialog_test::DialogTest;
using dialog_test::save_picture;
using Messages = std::vector<std::string>;

// Shared by the TestComponents, which the tests tell apart by type and instance number, as in
// "FAKE1" or "KEYPAD1".
constexpr const char* FAKE_CLASS = "{0F0F0F0F-1111-2222-3333-444455556666}";

// A test component with key elements, pins tied to a first pin, and members
// that can be made to fail.
class TestComponent : public fake::Component {
public:
    TestComponent() : fake::Component(fake::id(FAKE_CLASS)) {}
    // The count get_SupportsKeys reports; the keypad's 3 gives its element box three entries.
    std::int32_t keys = 0;
    std::vector<std::int32_t> same_port;  // per pin; missing: -1
    bool fail_keys = false;
    bool fail_put_bit = false;
    bool fail_macro_names = false;
    // On failure the output is left unwritten, so a caller has to look at the result before using
    // the value.
    tessarin::HRESULT get_SupportsKeys(std::int32_t* v) override {
        if (fail_keys) return tessarin::E_FAIL;
        *v = keys;
        return tessarin::S_OK;
    }
    // The range check comes before the casts to size_t, which would turn a negative id into a huge
    // index. With two pins and same_port left empty, id 1 gives -1 and id 2 is refused.
    tessarin::HRESULT get_SamePortAsID(std::int32_t id, std::int32_t* v) override {
        if (id < 0 || id >= static_cast<std::int32_t>(pins.size())) return tessarin::E_INVALIDARG;
        *v = static_cast<std::size_t>(id) < same_port.size() ? same_port[static_cast<std::size_t>(id)] : -1;
        return tessarin::S_OK;
    }
    // The failure returns before the base class stores the bit. put_Port is not overridden here
    // and still works, so a choice of port can fail halfway, with the port stored and the bit not.
    tessarin::HRESULT put_Bit(std::int32_t id, std::int32_t value) override {
        return fail_put_bit ? tessarin::E_UNEXPECTED : fake::Component::put_Bit(id, value);
    }
    tessarin::HRESULT get_MacroNames(tessarin::Variant* v) override {
        return fail_macro_names ? tessarin::E_FAIL : fake::Component::get_MacroNames(v);
    }
};

// Lets a test attach fake or library-made components to one document and open the dialogs over it.
// Tests queue functions in nested that play the user in the next dialog to open, then compare the
// texts from take_messages() with what should have been shown.
class ComponentDialogTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // KVMacroCallCmd::EditProperties() reaches its dialog through this editor. The pointer
        // leads to a member of the fixture, so TearDown() has to remove it before the fixture is
        // destroyed.
        install_property_editor(&property_dialogs);
    }
    void TearDown() override {
        // The document goes first, while the editor and the base fixture it was made under are
        // still in place.
        document.reset();
        install_property_editor(nullptr);
        DialogTest::TearDown();
    }
    IconPropertyDialogs property_dialogs;

    // Ownership passes to attach(); the raw pointer lets the test alter the component afterwards
    // and is valid only as long as the component stays attached. Type and instance form the name,
    // so "FAKE" and 1 are found as "FAKE1".
    TestComponent* attach_test(const std::string& type, int instance, int pins = 2) {
        auto component = std::make_unique<TestComponent>();
        component->pins.assign(static_cast<std::size_t>(pins), fake::Pin{});
        TestComponent* raw = component.get();
        fake::attach(*document, std::move(component), type, instance);
        return raw;
    }
    // A component made by its library in the program folder.
    tessarin::ITessarinComponent* attach_library(const char* file, const std::string& type) {
        // Static, so a library is opened once and stays loaded across tests. A component's code
        // lives in its library, which must therefore outlast the document that holds the
        // component; TearDown() drops the document long before statics are destroyed.
        static std::map<std::string, std::unique_ptr<component_test::LoadedLibrary>> libraries;
        auto& library = libraries[file];
        if (!library) {
            library = std::make_unique<component_test::LoadedLibrary>();
            // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in
            // a function that returns a pointer.
            EXPECT_TRUE(library->open(file)) << library->problem();
        }
        for (const auto& kind : component_test::kComponentKinds) {
            if (std::string(kind.library) == file) {
                auto component = library->create(kind.class_id);
                EXPECT_NE(component, nullptr) << file;
                // The component is initialised before it is attached, so the document never holds
                // one without its starting state.
                component->Control()->init_new();
                tessarin::ITessarinComponent* raw = component.get();
                fake::attach(*document, std::move(component), type, 1);
                return raw;
            }
        }
        // Reached when no known component kind names this library file.
        ADD_FAILURE() << file;
        return nullptr;
    }
    // Ports count from 0 for port A, so port 1 with bit 0 is B0. A port and bit of -1 leave the
    // pin unconnected.
    static void connect(tessarin::ITessarinComponent* component, std::int32_t pin, std::int32_t port,
                        std::int32_t bit) {
        component->put_Port(pin, port);
        component->put_Bit(pin, bit);
    }

    std::unique_ptr<CKelvarDoc> document;
};

// One icon goes through the whole table, so the order of the cases matters: a refused case must
// leave what the last accepted one stored. That is why the refused calls of Get still expect "3"
// and "RESULT", the parameters of the Set call before them.
TEST_F(ComponentDialogTest, AComponentCallIsCheckedPartByPart) {
    document = new_document();
    document->get_variables().AddVariable("RESULT");
    document->AddMacro("SUB", "");
    TestComponent* device = attach_test("FAKE", 1);
    // Set wants two parameters and Get none. Hidden, like Inner below, is marked private by its
    // last field and must not be listed.
    device->macros = {
        {"Set", false, {"Where", "What"}, "", false}, {"Hidden", false, {}, "", true}, {"Get", true, {}, "", false}};
    TestComponent* quiet = attach_test("QUIET", 1);
    quiet->macros = {{"Inner", false, {}, "", true}};

    // The same text serves parameters and the return value; for a parameter the dialog puts its
    // number in front, as in "Parameter 2: ".
    const std::string illegal =
        "The variable or value specified is illegal.\n Values must be in the range 0 to 255.\nVariables can be a "
        "maximum of 32 alpha numeric characters.";
    const std::string unknown =
        "The variable name you have entered does not exist. Please choose an existing variable or use the Variables "
        "button to define a new one.";
    struct Case {
        const char* macro;
        const char* parameters;
        const char* result;
        std::string message;              // empty: stored
        std::vector<std::string> stored;  // the icon's parameters afterwards
        const char* stored_result;
    };
    // Blanks around a parameter are trimmed and empty parts dropped, so "1,,2" counts as two and a
    // trailing comma adds none. For the return value, "5" and "NOPE" are refused as no existing
    // variable, while "256" gets the general message on illegal values. An empty return value is
    // stored as "0".
    const Case cases[] = {
        {"Set", "1", "", "Incorrect number of parameters supplied. This macro requires 2 parameter(s).", {}, "0"},
        {"Set", "1, 256", "", "Parameter 2: \n" + illegal, {}, "0"},
        {"Set", " 1 , NOPE", "", "Parameter 2: \n" + unknown, {}, "0"},
        {"Set", "1,,2", "", "", {"1", "2"}, "0"},
        {"Set", " 3 , RESULT ,", "", "", {"3", "RESULT"}, "0"},
        {"Get",
         "",
         "5",
         "You must either enter an existing variable to assign the macro return value to or leave the field empty to "
         "ignore the return value.",
         {"3", "RESULT"},
         "0"},
        {"Get",
         "",
         "NOPE",
         "You must either enter an existing variable to assign the macro return value to or leave the field empty to "
         "ignore the return value.",
         {"3", "RESULT"},
         "0"},
        {"Get", "", "256", illegal, {"3", "RESULT"}, "0"},
        {"Get", "", "RESULT", "", {}, "RESULT"},
        {"Get", "", "", "", {}, "0"},
    };
    KVMacroCallCmd icon;
    for (const Case& c : cases) {
        // Queued before EditProperties() opens the dialog, and run while it is open. A refused
        // accept() does not close the dialog, so result() is still Rejected and EditProperties()
        // returns false.
        nested.push_back([&](QDialog& dialog) {
            auto& call = static_cast<CMacroCallDialog&>(dialog);
            // The order follows the dialog: the radio button turns to components, the device row
            // fills the macro list, and only then can a macro be picked.
            call.component_radio->click();
            call.device_list->setCurrentRow(0);
            QStringList listed;
            for (int row = 0; row < call.macro_list->count(); ++row) listed << call.macro_list->item(row)->text();
            EXPECT_EQ(listed, (QStringList{"Set", "Get"})) << "private macros are not offered";
            call.macro_list->setCurrentItem(call.macro_list->findItems(c.macro, Qt::MatchExactly).front());
            call.parameters_edit->setText(c.parameters);
            call.return_box->setEditText(c.result);
            if (std::string(c.parameters) == "1,,2") save_picture(call, "macro_call_component");
            call.accept();
            return call.result();
        });
        const bool stored = icon.EditProperties(*document);
        EXPECT_EQ(stored, c.message.empty()) << c.parameters << c.result;
        // The messages are compared as a whole list, so an extra message fails the case just as a
        // missing one does.
        EXPECT_EQ(take_messages(), c.message.empty() ? Messages{} : Messages{c.message}) << c.parameters << c.result;
        std::vector<std::string> parameters;
        for (const auto& p : icon.get_parameters()) parameters.push_back(p->GetText());
        EXPECT_EQ(parameters, c.stored) << c.parameters << c.result;
        EXPECT_EQ(icon.get_return_variable().GetText(), c.stored_result) << c.parameters << c.result;
        if (stored) {
            EXPECT_TRUE(icon.is_component_macro());
            EXPECT_EQ(icon.GetInstanceName(), "FAKE1");
            EXPECT_EQ(icon.get_macro_name(), c.macro);
        }
    }

    // Back to a flowchart macro: the component call's parameters stay in the icon.
    icon.get_parameters().push_back(std::make_unique<KVOperand>());
    // The last accepted call was Get, which has no parameters; the operand pushed above gives the
    // icon one to lose. The dialog must open on that stored call, and the size of 1 after OK shows
    // that choosing SUB did not touch the list.
    nested.push_back([&](QDialog& dialog) {
        auto& call = static_cast<CMacroCallDialog&>(dialog);
        EXPECT_TRUE(call.component_radio->isChecked());
        EXPECT_EQ(call.macro_list->currentItem()->text(), "Get");
        EXPECT_EQ(call.parameter_names_label->text(), "No parameters are required to call this macro.");
        call.flowchart_radio->click();
        EXPECT_FALSE(call.device_list->isEnabled());
        call.flowchart_list->setCurrentItem(call.flowchart_list->findItems("SUB", Qt::MatchExactly).front());
        save_picture(call, "macro_call");
        call.accept();
        return call.result();
    });
    ASSERT_TRUE(icon.EditProperties(*document));
    EXPECT_FALSE(icon.is_component_macro());
    EXPECT_EQ(icon.get_macro_name(), "SUB");
    EXPECT_EQ(icon.get_parameters().size(), 1u);

    // A component with only private macros offers none, and OK waits for a macro.
    nested.push_back([&](QDialog& dialog) {
        // Row 1 is QUIET, the second component attached. Going back to FAKE and picking a macro
        // must enable OK again, which shows that the button follows the selection.
        auto& call = static_cast<CMacroCallDialog&>(dialog);
        call.component_radio->click();
        call.device_list->setCurrentRow(1);
        EXPECT_EQ(call.macro_list->count(), 0);
        EXPECT_FALSE(call.ok_button->isEnabled());
        call.device_list->setCurrentRow(0);
        call.macro_list->setCurrentRow(0);
        EXPECT_TRUE(call.ok_button->isEnabled());
        call.reject();
        return call.result();
    });
    EXPECT_FALSE(icon.EditProperties(*document));

    // A failing component gives one message naming it and lists nothing.
    device->fail_macro_names = true;
    // The failure is switched on only now, since the dialogs above needed the names of the same
    // component.
    nested.push_back([&](QDialog& dialog) {
        auto& call = static_cast<CMacroCallDialog&>(dialog);
        call.component_radio->click();
        call.device_list->setCurrentRow(0);
        EXPECT_EQ(call.macro_list->count(), 0);
        call.reject();
        return call.result();
    });
    EXPECT_FALSE(icon.EditProperties(*document));
    const Messages messages = take_messages();
    // ASSERT, because the lines below index the first message. They look for the component and the
    // failing member, not for the full wording.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("FAKE1"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("MacroNames"), std::string::npos) << messages[0];
}

// Elements are stored counting from 1, and 0 with an empty name means the key is not mapped. The
// test starts from stored mappings that are good, orphaned and out of range, and checks both how
// they are shown and what OK writes back.
TEST_F(ComponentDialogTest, KeyMappingsStoreTheElementIndexPlusOne) {
    document = new_document();
    attach_library("LEDs.so", "LEDs");
    // With just the LEDs attached the call must end in a message without opening a dialog, so
    // nothing is queued for it.
    EXPECT_FALSE(EditKeyMappings(*document, nullptr));
    EXPECT_EQ(take_messages(), Messages{"Unable to edit key mappings as none of the components attached to the "
                                        "microcontroller use them."});

    attach_library("TSSwitches.so", "Switches");
    TestComponent* keypad = attach_test("KEYPAD", 1);
    keypad->keys = 3;
    KVKeyMap& map = document->get_key_map();
    // Written in lower case on purpose: the lookup must still find Switches1, and OK elsewhere
    // stores the name as the component spells it.
    map.SetKeyInstance(2, "switches1");
    map.SetKeyElement(2, 4);
    map.SetKeyInstance(5, "GONE1");
    map.SetKeyElement(5, 2);
    map.SetKeyInstance(6, "KEYPAD1");
    map.SetKeyElement(6, 9);  // beyond the keypad's elements

    nested.push_back([](QDialog& dialog) {
        auto& keys = static_cast<CKeyMappingsDialog&>(dialog);
        save_picture(keys, "key_mappings");
        QStringList offered;
        for (int i = 0; i < keys.component_boxes[0]->count(); ++i) offered << keys.component_boxes[0]->itemText(i);
        EXPECT_EQ(offered, (QStringList{"None", "Switches1", "KEYPAD1"})) << "components without keys are not offered";
        EXPECT_FALSE(keys.element_boxes[0]->isEnabled());
        EXPECT_EQ(keys.component_boxes[2]->currentText(), "Switches1");
        EXPECT_EQ(keys.element_boxes[2]->count(), 8);
        // Stored element 4 is index 3 in the box.
        EXPECT_EQ(keys.element_boxes[2]->currentIndex(), 3);
        // No selection differs from "None", which is index 0.
        EXPECT_EQ(keys.component_boxes[5]->currentIndex(), -1) << "a component gone shows no selection";
        // Stored element 9 does not exist among the keypad's three, so the box falls back to its
        // first entry.
        EXPECT_EQ(keys.element_boxes[6]->currentIndex(), 0);

        // Index 2 is KEYPAD1 in the list checked above. Its element box is filled at once and left
        // on the first entry, which is stored as element 1.
        keys.component_boxes[1]->setCurrentIndex(2);
        EXPECT_TRUE(keys.element_boxes[1]->isEnabled());
        EXPECT_EQ(keys.element_boxes[1]->count(), 3);
        keys.component_boxes[2]->setCurrentIndex(0);
        EXPECT_FALSE(keys.element_boxes[2]->isEnabled());
        EXPECT_EQ(keys.element_boxes[2]->count(), 0);
        // The last of the eight switches, index 7, is expected back as element 8.
        keys.component_boxes[9]->setCurrentIndex(1);
        keys.element_boxes[9]->setCurrentIndex(7);
        keys.accept();
        return keys.result();
    });
    // Cleared first, so that the flag found afterwards can only come from the edit.
    document->SetModifiedFlag(false);
    ASSERT_TRUE(EditKeyMappings(*document, nullptr));
    EXPECT_TRUE(document->IsModified());
    struct Stored {
        int key;
        const char* name;
        std::int32_t element;
    };
    // Keys 5 and 6 were not touched in the dialog, yet OK rewrites them from what it showed: the
    // orphaned mapping is emptied, and element 9 becomes 1.
    const Stored stored[] = {{0, "", 0}, {1, "KEYPAD1", 1}, {2, "", 0},
                             {5, "", 0}, {6, "KEYPAD1", 1}, {9, "Switches1", 8}};
    for (const Stored& s : stored) {
        EXPECT_EQ(map.GetKeyInstance(s.key), s.name) << s.key;
        EXPECT_EQ(map.GetKeyElement(s.key), s.element) << s.key;
    }

    // A component that cannot tell whether it has keys stops the command before a dialog opens,
    // with one message that names it.
    keypad->fail_keys = true;
    EXPECT_FALSE(EditKeyMappings(*document, nullptr));
    const Messages messages = take_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("KEYPAD1"), std::string::npos) << messages[0];
}

// Joins the columns of a pin's row, as in "LED 0|PORT B|0", so that one comparison covers them
// all. An analogue component's list has two columns and gives "Pin0|ADC2". pin must be an existing
// row, as topLevelItem() gives null for others.
std::string row(const CPinConnectionsDialog& dialog, int pin) {
    const QTreeWidgetItem* item = dialog.pin_list->topLevelItem(pin);
    std::string text;
    for (int column = 0; column < dialog.pin_list->columnCount(); ++column) {
        text += (column ? "|" : "") + item->text(column).toStdString();
    }
    return text;
}

// Checks the status text for unconnected, connected and shared pins, with the same-port rule added
// where it applies. Two library components are used because a pin can be shared within one
// component or between two, and the text differs.
TEST_F(ComponentDialogTest, PinStatusesNameTheSharedPinAndTheSamePortRule) {
    document = new_document("16F877");
    tessarin::ITessarinComponent* leds = attach_library("LEDs.so", "LEDs");
    tessarin::ITessarinComponent* display = attach_library("Dorvel4.so", "Dorvel4");
    // Both components are cleared first, so that the single connection made below is the only one
    // the dialogs find.
    for (std::int32_t pin = 0; pin < 8; ++pin) connect(leds, pin, -1, -1);
    for (std::int32_t pin = 0; pin < 12; ++pin) connect(display, pin, -1, -1);
    connect(display, 4, 1, 0);  // Segment A on B0

    const std::string unconnected =
        " is currently unconnected but must be connected for the device to function properly.";
    CPinConnectionsDialog led_dialog(*document, *document->find_component("LEDs1"));
    EXPECT_EQ(led_dialog.status_label->text().toStdString(), "Pin LED 0" + unconnected);
    EXPECT_EQ(row(led_dialog, 0), "LED 0|Unconnected|Unconnected");
    EXPECT_EQ(led_dialog.bit_box->count(), 9) << "Unconnected and 0 to 7 while the port is unconnected";
    led_dialog.select_pin(3);
    EXPECT_EQ(led_dialog.status_label->text().toStdString(),
              "Pin LED 3" + unconnected + " This pin must connect to the same port as LED 0.");

    // Port B for LED 0 takes its whole same-port group to their desired bits.
    led_dialog.select_pin(0);
    // Index 0 is Unconnected, so index 2 is port B. LED 5 must follow to B5 although it was never
    // selected, and LED 0 lands on B0, where Segment A already is.
    led_dialog.port_box->setCurrentIndex(2);
    save_picture(led_dialog, "pin_connections");
    EXPECT_EQ(row(led_dialog, 0), "LED 0|PORT B|0");
    EXPECT_EQ(led_dialog.bit_box->currentText(), "0");
    EXPECT_EQ(row(led_dialog, 5), "LED 5|PORT B|5");
    EXPECT_EQ(led_dialog.row_image(5), CPinConnectionsDialog::IMAGE_CONNECTED);

    // act may be empty; status is what the dialog shows for the pin once act has run.
    struct Case {
        const char* component;
        int pin;
        std::function<void(CPinConnectionsDialog&)> act;
        std::string status;
    };
    // Each case opens a new dialog over the same document, and changes reach the component at once
    // without OK, so the cases build on one another. Bit index 1 is bit 0, which puts LED 1 on the
    // pin of LED 0; a pin of the same component is named without "of". Once LED 0 is disconnected
    // its group goes with it, and Segment A has B0 to itself in the last case.
    const Case cases[] = {
        {"LEDs1", 2, {}, "Pin LED 2 is connected OK. This pin must connect to the same port as LED 0."},
        {"Dorvel41", 4, {}, "Pin Segment A is connected to the same PIC pin as LED 0 of LEDs1."},
        {"Dorvel41", 5, {}, "Pin Segment B" + unconnected + " This pin must connect to the same port as Segment A."},
        {"LEDs1", 1, [](CPinConnectionsDialog& d) { d.bit_box->setCurrentIndex(1); },
         "Pin LED 1 is connected to the same PIC pin as LED 0. This pin must connect to the same port as LED 0."},
        // Port A of this chip has bits 0 to 5; port E 0 to 2.
        {"LEDs1", 7,
         [](CPinConnectionsDialog& d) {
             // Six bits plus Unconnected make seven entries. Port A has no bit 7 for LED 7 to
             // take, so the pin counts as unconnected even with a port chosen.
             d.port_box->setCurrentIndex(1);
             EXPECT_EQ(d.bit_box->count(), 7);
         },
         "Pin LED 7" + unconnected + " This pin must connect to the same port as LED 0."},
        {"LEDs1", 0,
         [](CPinConnectionsDialog& d) {
             d.port_box->setCurrentIndex(0);
             EXPECT_EQ(row(d, 1), "LED 1|Unconnected|Unconnected");
             EXPECT_EQ(d.row_image(1), CPinConnectionsDialog::IMAGE_UNCONNECTED);
         },
         "Pin LED 0" + unconnected},
        {"Dorvel41", 4, {}, "Pin Segment A is connected OK."},
    };
    for (const Case& c : cases) {
        CPinConnectionsDialog dialog(*document, *document->find_component(c.component));
        dialog.select_pin(c.pin);
        // Calling an empty std::function would throw.
        if (c.act) c.act(dialog);
        EXPECT_EQ(dialog.status_label->text().toStdString(), c.status) << c.component << " " << c.pin;
    }
    EXPECT_EQ(take_messages(), Messages{});
}

// For an analogue component the port holds the ADC channel and the bit stays -1, so {2, -1} is
// ADC2. The dialog then has no bit to choose and shows a single connection column.
TEST_F(ComponentDialogTest, AnaloguePinsGoToAdcChannels) {
    document = new_document("16F877");
    TestComponent* first = attach_test("ANALOGUE", 1);
    TestComponent* second = attach_test("ANALOGUE", 2, 1);
    first->analogue = second->analogue = true;
    first->pins = {{2, -1}, {2, -1}};
    second->pins = {{-1, -1}};

    CPinConnectionsDialog dialog(*document, *document->find_component("ANALOGUE1"));
    save_picture(dialog, "pin_connections_analogue");
    EXPECT_EQ(dialog.pin_list->columnCount(), 2);
    EXPECT_EQ(row(dialog, 0), "Pin0|ADC2");
    EXPECT_EQ(dialog.row_image(0), CPinConnectionsDialog::IMAGE_ANALOGUE);
    EXPECT_EQ(dialog.port_label->text(), "ADC:");
    EXPECT_TRUE(dialog.bit_box->isHidden());
    // Unconnected and the channels ADC0 to ADC7.
    EXPECT_EQ(dialog.port_box->count(), 9);
    EXPECT_EQ(dialog.port_box->itemText(8), "ADC7");
    EXPECT_EQ(dialog.status_label->text(), "Pin Pin0 is connected to the same PIC pin as Pin1.");

    CPinConnectionsDialog other(*document, *document->find_component("ANALOGUE2"));
    EXPECT_EQ(other.status_label->text(),
              "Pin Pin0 is currently unconnected but must be connected for the device to function properly.");
    // Index 3 is channel 2, as Unconnected takes index 0. Both pins of ANALOGUE1 are on that
    // channel, and the status names the first of them; index 5 is channel 4, which nobody uses.
    other.port_box->setCurrentIndex(3);
    EXPECT_EQ(second->pins[0].port, 2);
    EXPECT_EQ(other.status_label->text(), "Pin Pin0 is connected to the same PIC pin as Pin0 of ANALOGUE1.");
    other.port_box->setCurrentIndex(5);
    EXPECT_EQ(other.status_label->text(), "Pin Pin0 is connected OK.");

    // Declared before the dialog that refers to it, so it is destroyed after it. The 16F84 offers
    // no ADC channels, which leaves Unconnected as the only entry.
    auto small = new_document("16F84");
    auto component = std::make_unique<TestComponent>();
    component->analogue = true;
    component->pins = {{-1, -1}};
    fake::attach(*small, std::move(component), "ANALOGUE", 1);
    CPinConnectionsDialog without_adc(*small, *small->find_component("ANALOGUE1"));
    EXPECT_EQ(without_adc.port_box->count(), 1);
    EXPECT_EQ(without_adc.port_box->itemText(0), "Unconnected");
}

// Choosing a port is several separate calls on the component with no undo between them. A failure
// stops at that call and shows one message.
TEST_F(ComponentDialogTest, AFailingComponentEndsTheChoiceAndKeepsWhatWasApplied) {
    document = new_document("16F84");
    TestComponent* bad = attach_test("BAD", 1);
    bad->fail_put_bit = true;
    CPinConnectionsDialog dialog(*document, *document->find_component("BAD1"));
    // Port B is stored as 1. The port is put before the bit, so pin 0 keeps its new port when
    // put_Bit fails.
    dialog.port_box->setCurrentIndex(2);
    const Messages messages = take_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("BAD1"), std::string::npos) << messages[0];
    EXPECT_EQ(bad->pins[0].port, 1) << "the port put before the failure stays";
    EXPECT_EQ(bad->pins[1].port, -1) << "the rest of the choice was not made";

    document->SetModifiedFlag(false);
    // Closes the dialog without touching a pin. Pin 0 still has the port from the failed choice,
    // but the comparison is with the state at opening, so the document stays unmodified.
    nested.push_back([](QDialog& d) {
        d.accept();
        return d.result();
    });
    run_pin_connections(*document, *document->find_component("BAD1"), nullptr);
    EXPECT_FALSE(document->IsModified()) << "closed with every pin where it was";
}

}  // namespace

// The host's operations on attached components, watched through the calls
// that logging components receive: the order of calls when a component is
// attached, automatic pin connection, the pin searches, instance numbers,
// refusals, undoing an abandoned addition, deleting, keys and settings.
#include "tessarin/document/macro_call_cmd.h"
#include "tessarin/host/tests/host_fixture.h"

namespace {

using namespace host_test;
using Log = std::vector<std::string>;

// Compares whole logs, so an extra, missing or reordered call fails the test. The number after #
// counts the components made by the factory, not the instances of a class.
TEST_F(HostFixture, AttachingAsksInTheOrderOfTheHostsCallList) {
    new_document();
    define(CLASS_A, "A", digital({{1, 0}}));
    // Pin 0 wants RB4; pin 1 shares its port, wanting bit 5.
    define(CLASS_B, "B", digital({{1, 4}, {0, 5, 0}}));
    ASSERT_NE(Add(CLASS_A), nullptr);
    // With nothing attached yet, no other component is asked for its pins; A's wish for port 1,
    // bit 0 is granted at once.
    EXPECT_EQ(take_log(),
              (Log{"create " + std::string(CLASS_A), "A#0.Extent", "A#0.IsAnalogue", "A#0.PinCount", "A#0.IsAnalogue",
                   "A#0.DesiredBit(0)", "A#0.DesiredPort(0)", "A#0.SamePortAsID(0)", "A#0.BitMandatory(0)",
                   "A#0.Direction(0)", "A#0.Port(0)=1", "A#0.Bit(0)=0", "A#0.ConnectedOK"}));
    // Now A is attached, so its position is read before B's pins are asked for their wishes. Pin 1
    // of B names port 0 but shares the port of pin 0, so it ends on port 1 with its own bit 5.
    KVComponent* b = Add(CLASS_B);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(take_log(),
              (Log{"create " + std::string(CLASS_B), "B#1.Extent", "B#1.IsAnalogue", "B#1.PinCount", "B#1.IsAnalogue",
                   // the pins the attached components hold
                   "A#0.IsAnalogue", "A#0.PinCount", "A#0.Port(0)", "A#0.Bit(0)",
                   // what each pin asks for
                   "B#1.DesiredBit(0)", "B#1.DesiredPort(0)", "B#1.SamePortAsID(0)", "B#1.BitMandatory(0)",
                   "B#1.Direction(0)", "B#1.DesiredBit(1)", "B#1.DesiredPort(1)", "B#1.SamePortAsID(1)",
                   "B#1.BitMandatory(1)", "B#1.Direction(1)",
                   // both on port B, as their group asks
                   "B#1.Port(0)=1", "B#1.Bit(0)=4", "B#1.Port(1)=1", "B#1.Bit(1)=5", "B#1.ConnectedOK"}));
    // Instance numbers run per class: B is the second component made, B#1 in the log, but the
    // first of its class, hence B0.
    EXPECT_EQ(b->get_display_name(), "B0");
    ASSERT_EQ(document.get_components().size(), 2u);
    EXPECT_EQ(document.get_components()[1].get(), b);
    EXPECT_TRUE(document.IsModified());
    EXPECT_TRUE(requests.messages.empty());
}

// Loading must take the pins as they were stored; asking for wishes or connecting again could move
// them.
TEST_F(HostFixture, LoadingCreatesAndLoadsWithoutPinQuestions) {
    new_document();
    define(CLASS_A, "A", digital({{1, 0}}));
    ASSERT_NE(Add(CLASS_A), nullptr);
    const platform::Storage tree = document.store_to_tree();
    // Empties the log of the calls made by adding and storing, so that only those of the load are
    // compared below.
    take_log();
    CKelvarDoc loaded(ZEK_BIN_DIR, &factory);
    ASSERT_TRUE(loaded.load_from_tree(tree, "test.tsf"));
    // The number is 1 because the same factory already made A#0 for the first document.
    EXPECT_EQ(take_log(), (Log{"create " + std::string(CLASS_A), "A#1.Load"}));
}

// One row of the connection table. Positions are pairs of port and bit, with port 0 for A and 1
// for B; -1, -1 stands for a pin that stays unconnected.
struct PinCase {
    const char* name;
    std::vector<FakePin> first;                                   // the component already attached
    std::vector<FakePin> second;                                  // the one being attached
    std::vector<std::pair<std::int32_t, std::int32_t>> expected;  // port and bit of each of its pins
    bool connected;
};

// The 16F84 has port A with bits 0 to 4 and port B with bits 0 to 7; RA4 is
// an open-drain output. A new component's pins go only where the chip has a
// free pin that can serve them: pins that share a port move to another port
// together when theirs is short or taken, keeping their bits where they can;
// a pin the chip drives (an LED) is never given RA4, a pin it reads is.
TEST_F(HostFixture, AutomaticPinConnectionOnThe16F84) {
    // Port A ends at bit 4, so this pin can go only to RB7, and it draws the port of pin 0 into
    // its group. Once RB7 is taken, no port serves both pins: A and B would each connect just pin
    // 0, and A, the first of them, wins.
    const FakePin fixed_a7{.desired_port = 0, .desired_bit = 7, .same_port_as = 0, .bit_mandatory = 1};
    const FakePin read_a4{.desired_port = 0, .desired_bit = 4, .direction = tessarin::ioInput};
    // Two rows traced. With RB6 taken, the group of bits 0 and 6 fits neither port: A has no bit 6
    // and B's is held. It stays on A, where pin 0 gets bit 0 and pin 1 the next free bit, 1. In
    // the full chip, the first component holds 5 pins of port A and 8 of port B, 13 in all; its
    // pin on RA4 has to be one that the chip reads, as a driven one would be refused there.
    const PinCase cases[] = {
        {"free wishes are granted", {}, {{1, 0}, {0, 3}}, {{1, 0}, {0, 3}}, true},
        {"a pin the chip reads is given the open-drain RA4", {}, {{1, 0}, read_a4}, {{1, 0}, {0, 4}}, true},
        {"a pin the chip drives is not given the open-drain RA4", {}, {{1, 0}, {0, 4}}, {{1, 0}, {1, 4}}, true},
        {"a taken position moves to another port", {{1, 3}}, {{1, 3}, {1, 4}}, {{0, 3}, {1, 4}}, true},
        {"a port beyond the chip becomes one of the chip's", {}, {{5, 2}}, {{0, 2}}, true},
        {"a bit the port lacks is looked for on the next port", {}, {{0, 6}}, {{1, 6}}, true},
        {"a follower takes its reference's port", {}, {{1, 1}, {0, 2, 0}}, {{1, 1}, {1, 2}}, true},
        {"a group whose port is partly taken moves together", {{1, 1}}, {{1, 1}, {0, 2, 0}}, {{0, 1}, {0, 2}}, true},
        {"a group's bit missing on its port moves the group", {}, {{0, 1}, {1, 6, 0}}, {{1, 1}, {1, 6}}, true},
        {"a group of a port beyond the chip takes the first that holds it",
         {},
         {{4, 1}, {0, 6, 0}},
         {{1, 1}, {1, 6}},
         true},
        {"with no port holding the bits, a pin takes another free bit",
         {{1, 6}},
         {{0, 0}, {0, 6, 0}},
         {{0, 0}, {0, 1}},
         true},
        {"a mandatory bit is never changed", {{1, 7}}, {{0, 0}, fixed_a7}, {{0, 0}, {-1, -1}}, false},
        {"a full chip leaves the pins unconnected",
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, read_a4, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}},
         {{1, 0}, {0, 4}},
         {{-1, -1}, {-1, -1}},
         false},
    };
    for (const PinCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each row, so no pin stays taken from the row before.
        new_document();
        if (!c.first.empty()) {
            define(CLASS_A, "A", digital(c.first));
            ASSERT_NE(Add(CLASS_A), nullptr);
        }
        // Defined after the first component was added, so that component has its positions before
        // the second one asks.
        define(CLASS_B, "B", digital(c.second));
        KVComponent* b = Add(CLASS_B);
        ASSERT_NE(b, nullptr);
        auto* fake = static_cast<LoggingComponent*>(b->get_component());
        for (std::size_t p = 0; p < c.expected.size(); ++p) {
            EXPECT_EQ(fake->Settings().pins[p].port, c.expected[p].first) << "pin " << p;
            EXPECT_EQ(fake->Settings().pins[p].bit, c.expected[p].second) << "pin " << p;
        }
        // This call connects the pins again, so it comes after the positions from the addition
        // have been checked.
        EXPECT_EQ(host.AutoConnectPins(*b), c.connected);
    }
}

// For an analogue component the port field of a pin holds an ADC channel. A pin whose channel is
// held by another gets no substitute, unlike a digital pin, which may move.
TEST_F(HostFixture, AnalogueChannelsAreSharedByNoOne) {
    new_document("16F877");
    FakeSettings analogue = digital({{1}, {40}});
    analogue.analogue = true;
    define(CLASS_ANALOGUE, "N", analogue);
    KVComponent* first = Add(CLASS_ANALOGUE);
    KVComponent* second = Add(CLASS_ANALOGUE);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const auto pins = [](KVComponent* c) {
        return static_cast<LoggingComponent*>(c->get_component())->Settings().pins;
    };
    // Channel 40 is none of the chip's, so no one is ever found on it.
    EXPECT_EQ(pins(first)[0].port, 1);
    EXPECT_EQ(pins(first)[1].port, 40);
    EXPECT_EQ(pins(second)[0].port, -1);
    EXPECT_EQ(pins(second)[1].port, 40);
    std::int32_t pin = -1;
    EXPECT_EQ(host.FindAnalogueChannelUser(1, &pin, nullptr, -1), first);
    EXPECT_EQ(pin, 0);
    // Leaving out the only holder, pin 0 of the first component, must give null.
    EXPECT_EQ(host.FindAnalogueChannelUser(1, &pin, first, 0), nullptr);
    EXPECT_EQ(host.FindAnalogueChannelUser(40, &pin, nullptr, -1), nullptr);
    // The second component's pin 0 does hold -1 now, so this shows that unconnected pins are not
    // reported as users of a channel.
    EXPECT_EQ(host.FindAnalogueChannelUser(-1, &pin, nullptr, -1), nullptr);
}

// Checks the search over positions that are held, free or not on the chip, and the exclusion of a
// single pin.
TEST_F(HostFixture, PinSearchFindsOnlyDigitalPinsOfTheChip) {
    new_document();
    // A pin the chip drives on RB2 and one it reads on RA4.
    define(CLASS_A, "A", digital({{1, 2}, {.desired_port = 0, .desired_bit = 4, .direction = tessarin::ioInput}}));
    KVComponent* a = Add(CLASS_A);
    ASSERT_NE(a, nullptr);
    struct Search {
        std::int32_t port, bit;
        const KVComponent* excluded;
        std::int32_t excluded_pin;
        bool found;
        std::int32_t pin, direction;
    };
    // The exclusion covers one pin, not its whole component: with pin 0 of a left out, RB2 has no
    // user, but with pin 1 left out, pin 0 is still found there. RB3 exists but is free, while
    // RA5, RB8, port 2 and port -1 are not on the chip.
    const Search searches[] = {
        {1, 2, nullptr, -1, true, 0, tessarin::ioOutput},
        {0, 4, nullptr, -1, true, 1, tessarin::ioInput},
        {1, 2, a, 0, false, 0, 0},
        {1, 2, a, 1, true, 0, tessarin::ioOutput},
        {1, 3, nullptr, -1, false, 0, 0},
        {0, 5, nullptr, -1, false, 0, 0},
        {1, 8, nullptr, -1, false, 0, 0},
        {2, 2, nullptr, -1, false, 0, 0},
        {-1, 2, nullptr, -1, false, 0, 0},
    };
    for (const Search& s : searches) {
        SCOPED_TRACE(testing::Message() << "port " << s.port << " bit " << s.bit);
        // Set anew in each round, so an answer left from the round before cannot pass for a found
        // pin.
        std::int32_t pin = -1;
        std::int32_t direction = 0;
        KVComponent* user = host.FindPinUser(s.port, s.bit, &pin, &direction, s.excluded, s.excluded_pin);
        EXPECT_EQ(user != nullptr, s.found);
        if (user) {
            EXPECT_EQ(pin, s.pin);
            EXPECT_EQ(direction, s.direction);
        }
    }
}

// The next number is that of the last remaining component of the class plus one, so gaps are not
// filled. Of 0, 1 and 2, deleting 2 leaves 1 as the last and gives 2 again; deleting 1 leaves 2 as
// the last and gives 3.
TEST_F(HostFixture, InstanceNumbersFollowTheLastOfTheClass) {
    define(CLASS_A, "A", digital({}));
    for (const auto& [deleted, next] : {std::pair{2, 2}, std::pair{1, 3}}) {
        new_document();
        // The host outlives the document's contents, so its menu has to be filled again from the
        // new, empty list.
        host.on_document_loaded();
        std::vector<KVComponent*> added;
        for (int i = 0; i < 3; ++i) added.push_back(Add(CLASS_A));
        EXPECT_EQ(added[0]->get_display_name(), "A0");
        EXPECT_EQ(added[2]->get_display_name(), "A2");
        host.set_selected_component(added[static_cast<std::size_t>(deleted)]);
        ASSERT_TRUE(host.DeleteSelectedComponent());
        KVComponent* again = Add(CLASS_A);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->get_instance(), next) << "after deleting " << deleted;
    }
}

// Covers two refusals: a second component of a class that allows only one, and an analogue
// component on a chip without an ADC channel.
TEST_F(HostFixture, RefusedAdditionsLeaveTheDocumentAsItWas) {
    new_document();
    FakeSettings single = digital({});
    single.multiple_allowed = false;
    define(CLASS_A, "A", single);
    FakeSettings analogue = digital({{0}});
    analogue.analogue = true;
    define(CLASS_ANALOGUE, "N", analogue);
    ASSERT_NE(Add(CLASS_A), nullptr);
    // The successful addition has set the flag; clearing it lets the last check show that a
    // refusal does not set it.
    document.SetModifiedFlag(false);

    EXPECT_EQ(Add(CLASS_A), nullptr);
    EXPECT_EQ(Add(CLASS_ANALOGUE), nullptr);
    EXPECT_EQ(requests.messages,
              (Log{"Failed to add component. Only one of the A components may be added to the PIC.",
                   "Unable to add this component as it requires a microcontroller that has at least one ADC port."}));
    EXPECT_EQ(document.get_components().size(), 1u);
    // The menu must keep in step with the component list, so a refused component may not leave an
    // entry behind.
    EXPECT_EQ(host.menu().Items().size(), 1u);
    EXPECT_FALSE(document.IsModified());
}

// The limit comes from the command ids: 32925 - 32875 + 1 = 51 entries, so the last component gets
// 32875 + 50 = 32925.
TEST_F(HostFixture, TheFiftySecondComponentIsRefused) {
    new_document();
    // Without pins, the components cannot run out of places on the chip before the limit is
    // reached.
    define(CLASS_A, "A", digital({}));
    for (int i = 0; i < tessarin_host::MAX_ATTACHED_COMPONENTS; ++i) ASSERT_NE(Add(CLASS_A), nullptr) << i;
    EXPECT_EQ(host.menu().Items().back().command, tessarin_host::ID_ATTACHED_COMPONENT_LAST);
    const std::size_t made = factory.made.size();
    EXPECT_EQ(Add(CLASS_A), nullptr);
    // The limit is checked before the factory is asked, so no component is made only to be thrown
    // away.
    EXPECT_EQ(factory.made.size(), made);
    EXPECT_EQ(document.get_components().size(), 51u);
    ASSERT_EQ(requests.messages.size(), 1u);
    EXPECT_NE(requests.messages[0].find("at most 51"), std::string::npos) << requests.messages[0];
}

// Lets one call at a time fail, at different stages of an addition, and expects the same outcome
// each time: null, the first component alone in list and menu, and one message naming the failed
// member.
TEST_F(HostFixture, AFailingCallUndoesTheAdditionAndIsReportedOnce) {
    const struct {
        // The attached component also takes part in an addition: it is asked whether its class may
        // be added again, and for the ports its pins hold.
        const char* member;
        bool on_attached;  // the component already attached fails
    } failures[] = {{"MultipleAllowed", true},
                    {"IsAnalogue", false},
                    {"PinCount", false},
                    {"DesiredBit", false},
                    {"SamePortAsID", false},
                    {"Port", false},
                    {"Bit", false},
                    {"ConnectedOK", false},
                    {"Port", true}};
    for (const auto& f : failures) {
        SCOPED_TRACE(std::string(f.member) + (f.on_attached ? " of the attached one" : ""));
        new_document();
        host.on_document_loaded();
        define(CLASS_A, "A", digital({{1, 0}}));
        KVComponent* first = Add(CLASS_A);
        ASSERT_NE(first, nullptr);
        if (f.on_attached) {
            static_cast<LoggingComponent*>(first->get_component())->Settings().failing_member = f.member;
        } else {
            // The failing component wants RB1 and the attached one holds RB0, so a clash of pins
            // cannot be what stops the addition.
            FakeSettings failing = digital({{1, 1}});
            failing.failing_member = f.member;
            // Redefined only now, because the first component had to be added without a failure.
            define(CLASS_A, "A", failing);
        }
        EXPECT_EQ(Add(CLASS_A), nullptr);
        ASSERT_EQ(document.get_components().size(), 1u);
        EXPECT_EQ(document.get_components()[0].get(), first);
        EXPECT_EQ(host.menu().Items().size(), 1u);
        ASSERT_EQ(requests.messages.size(), 1u);
        EXPECT_NE(requests.messages[0].find(f.member), std::string::npos) << requests.messages[0];
        // The messages are kept across rounds, so they are cleared to let the next round count its
        // own.
        requests.messages.clear();
    }
}

// A macro call refers to its component by instance name and blocks the deletion; a key mapping
// does not block it but is removed together with the component.
TEST_F(HostFixture, DeletingACalledComponentIsRefused) {
    new_document();
    define(CLASS_A, "A", digital({}));
    define(CLASS_KEYS, "K", digital({}));
    KVComponent* a = Add(CLASS_A);
    KVComponent* k = Add(CLASS_KEYS);
    ASSERT_TRUE(a && k);
    auto call = std::make_unique<KVMacroCallCmd>();
    call->SetLabel("Light");
    call->set_macro_name("On");
    call->set_component_macro(true);
    // This name ties the call to component a, whose display name is A0; the label Light is what
    // the refusal shows to the user.
    call->set_instance_name("A0");
    document.GetMainMacro()->InsertAtEnd(std::move(call));
    document.get_key_map().SetKeyInstance(3, "K0");
    document.get_key_map().SetKeyElement(3, 1);

    host.set_selected_component(a);
    EXPECT_FALSE(host.DeleteSelectedComponent());
    EXPECT_EQ(requests.messages,
              Log{"Cannot delete this component because one of its macros is called in flowline Main by icon Light. "
                  "Please delete any macro calls to the component before deleting it."});
    EXPECT_EQ(document.get_components().size(), 2u);

    host.set_selected_component(k);
    // Cleared so that the last check shows that the deletion itself marks the document modified.
    document.SetModifiedFlag(false);
    EXPECT_TRUE(host.DeleteSelectedComponent());
    // The selection is a plain pointer to the component, so it must be reset once that component
    // is gone.
    EXPECT_EQ(host.get_selected_component(), nullptr);
    // The mapping of key 3 has to go too: a later component could be given the name K0 again and
    // would inherit it.
    EXPECT_EQ(document.get_key_map().GetKeyInstance(3), "");
    ASSERT_EQ(document.get_components().size(), 1u);
    ASSERT_EQ(host.menu().Items().size(), 1u);
    EXPECT_EQ(host.menu().Items()[0].text, "A0");
    EXPECT_TRUE(document.IsModified());
}

// Key 1 is the one mapping that reaches an element; the others each break one condition for
// forwarding.
TEST_F(HostFixture, DigitKeysReachTheMappedElementWhileSimulating) {
    new_document();
    FakeSettings keys = digital({});
    // The number of elements the component has, so elements 1 to 4 can be mapped.
    keys.supports_keys = 4;
    define(CLASS_KEYS, "K", keys);
    ASSERT_NE(Add(CLASS_KEYS), nullptr);
    KVKeyMap& map = document.get_key_map();
    map.SetKeyInstance(1, "K0");
    // The component counts its elements from 0, so element 2 arrives as KeyDown(1).
    map.SetKeyElement(1, 2);  // element numbers count from 1
    map.SetKeyInstance(2, "K0");
    map.SetKeyElement(2, 5);  // beyond the four elements
    map.SetKeyInstance(3, "Gone0");
    map.SetKeyElement(3, 1);
    map.SetKeyInstance(4, "k0");  // names compare exactly
    map.SetKeyElement(4, 1);
    map.SetKeyInstance(6, "K0");
    map.SetKeyElement(6, 0);  // no element
    struct KeyCase {
        bool simulating;
        int key;
        std::uint32_t flags;
        bool down;
        Log expected;
    };
    // The logs also show how far each key gets. Key 2 is mapped to element 5 of 4, which shows
    // only after SupportsKeys was asked. Keys 3, 4 and 6 end before any component is called: no
    // component has the name, or the element is 0. Key 5 has no mapping, and an auto-repeat or a
    // key outside a simulation asks nothing either.
    const KeyCase cases[] = {
        {true, '1', 0, true, {"K#0.SupportsKeys", "K#0.KeyDown(1)"}},
        {true, '1', 0, false, {"K#0.SupportsKeys", "K#0.KeyUp(1)"}},
        {true, tessarin_host::VK_NUMPAD0 + 1, 0, true, {"K#0.SupportsKeys", "K#0.KeyDown(1)"}},
        {true, '1', tessarin_host::KEY_WAS_DOWN, true, {}},
        {false, '1', 0, true, {}},
        {true, '2', 0, true, {"K#0.SupportsKeys"}},
        {true, '3', 0, true, {}},
        {true, '4', 0, true, {}},
        {true, '5', 0, true, {}},
        {true, '6', 0, true, {}},
        {true, 'A', 0, true, {}},
    };
    take_log();
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << (c.down ? " down" : " up"));
        host.set_simulating(c.simulating);
        if (c.down)
            host.ForwardKeyDown(c.key, c.flags);
        else
            host.ForwardKeyUp(c.key, c.flags);
        EXPECT_EQ(take_log(), c.expected);
    }
    // A key that leads nowhere is ignored without a message, since it would otherwise interrupt
    // the simulation.
    EXPECT_TRUE(requests.messages.empty());
}

// The dialog opens only if at least one attached component reports keys; A alone is not enough, A
// together with K is.
TEST_F(HostFixture, KeyMappingsNeedAComponentThatUsesKeys) {
    new_document();
    define(CLASS_A, "A", digital({}));
    FakeSettings keys = digital({});
    keys.supports_keys = 8;
    define(CLASS_KEYS, "K", keys);
    ASSERT_NE(Add(CLASS_A), nullptr);
    int dialogs = 0;
    // Counts its runs and answers true, which stands for the user's OK.
    const auto dialog = [&] { return ++dialogs, true; };
    host.EditKeyMappings(dialog);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(requests.messages,
              Log{"Unable to edit key mappings as none of the components attached to the microcontroller use them."});
    ASSERT_NE(Add(CLASS_KEYS), nullptr);
    document.SetModifiedFlag(false);
    host.EditKeyMappings(dialog);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(document.IsModified());
}

// Each component gets all its settings before the next one is served. Both get the clock and the
// controller; the converter's bits and its three pieces of code go only to the one that answers
// that it is analogue.
TEST_F(HostFixture, SettingsReachAnalogueComponentsWithTheConverterOnly) {
    new_document("16F877");
    define(CLASS_A, "A", digital({}));
    FakeSettings analogue = digital({});
    analogue.analogue = true;
    define(CLASS_ANALOGUE, "N", analogue);
    ASSERT_NE(Add(CLASS_A), nullptr);
    ASSERT_NE(Add(CLASS_ANALOGUE), nullptr);
    document.set_clock(4000000);
    take_log();
    ASSERT_TRUE(host.PushComponentSettings());
    EXPECT_EQ(take_log(),
              (Log{"A#0.ClockSpeed=4000000", "A#0.IsAnalogue", "A#0.TargetController=16F877", "N#1.ClockSpeed=4000000",
                   "N#1.IsAnalogue", "N#1.PICAnalogueBits=10", "N#1.ADCCaptureCode", "N#1.ADCReadHighCode",
                   "N#1.ADCReadLowCode", "N#1.TargetController=16F877"}));
    // Component 1 is N, so A is served before the failure. The push then answers false, and the
    // single message also shows that the successful push before it reported nothing.
    static_cast<LoggingComponent*>(document.get_components()[1]->get_component())->Settings().failing_member =
        "ClockSpeed";
    EXPECT_FALSE(host.PushComponentSettings());
    EXPECT_EQ(requests.messages.size(), 1u);
}

}  // namespace

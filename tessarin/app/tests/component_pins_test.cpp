// The pins a component added from the components toolbox is given: on every
// chip the program ships, whatever the order in which the five components are
// added, each pin goes to a pin the chip has that no other component holds,
// pins that must share a port share one, a pin whose bit the component's
// code needs keeps it, and the pins that find no place are named to the user.
#include "app_test_support.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/dialogs/component_dialogs.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct PinState {
    std::string name;
    std::int32_t port = -1;
    std::int32_t bit = -1;
    std::int32_t follows = -1;
    std::int32_t desired_bit = -1;
    bool bit_fixed = false;
    bool driven = false;  // the chip drives it
    bool connected() const { return port != -1 && bit != -1; }
};

std::vector<PinState> pins_of(const KVComponent& entry) {
    tessarin::ITessarinComponent& c = *entry.get_component();
    std::int32_t count = 0;
    EXPECT_EQ(c.get_PinCount(&count), tessarin::S_OK);
    std::vector<PinState> pins(static_cast<std::size_t>(count));
    for (std::int32_t p = 0; p < count; ++p) {
        PinState& pin = pins[static_cast<std::size_t>(p)];
        std::int32_t fixed = 0;
        EXPECT_EQ(c.get_PinName(p, &pin.name), tessarin::S_OK);
        EXPECT_EQ(c.get_Port(p, &pin.port), tessarin::S_OK);
        EXPECT_EQ(c.get_Bit(p, &pin.bit), tessarin::S_OK);
        EXPECT_EQ(c.get_SamePortAsID(p, &pin.follows), tessarin::S_OK);
        EXPECT_EQ(c.get_DesiredBit(p, &pin.desired_bit), tessarin::S_OK);
        EXPECT_EQ(c.get_BitMandatory(p, &fixed), tessarin::S_OK);
        pin.bit_fixed = fixed != 0;
        std::int32_t direction = 0;
        EXPECT_EQ(c.get_Direction(p, &direction), tessarin::S_OK);
        pin.driven = direction == tessarin::ioOutput;
    }
    return pins;
}

class ComponentPins : public app_test::FlowchartFixture {
protected:
    // Every pin of every component sits on a pin of the chip, no two on the
    // same one; followers share their reference's port; fixed bits are kept.
    void expect_pins_the_chip_has(const std::string& what) {
        const KVDevice& chip = *doc().GetDevice();
        std::map<std::pair<std::int32_t, std::int32_t>, std::string> holders;
        for (const auto& entry : doc().get_components()) {
            const std::vector<PinState> pins = pins_of(*entry);
            for (const PinState& pin : pins) {
                const std::string who = what + ", " + entry->get_display_name() + " " + pin.name;
                if (!pin.connected()) continue;
                EXPECT_LT(pin.port, chip.GetPortCount()) << who << ": no such port";
                EXPECT_TRUE(pin.bit >= 0 && pin.bit <= 7 && (chip.GetPortMask(pin.port) & (1 << pin.bit)) != 0)
                    << who << ": port " << char('A' + pin.port) << " has no bit " << pin.bit;
                // Under the configuration of the flowchart's clock: no pin of
                // the crystal, not the reset input, and for a pin the chip
                // drives no open-drain output.
                const int usable = chip.GetUsableMask(pin.port, doc().get_clock(), pin.driven);
                EXPECT_TRUE(pin.bit >= 0 && pin.bit <= 7 && (usable & (1 << pin.bit)) != 0)
                    << who << ": the " << chip.GetName() << " cannot " << (pin.driven ? "drive " : "use ") << "R"
                    << char('A' + pin.port) << pin.bit << " at " << doc().get_clock() << " Hz";
                const auto [held, fresh] = holders.emplace(std::make_pair(pin.port, pin.bit), who);
                EXPECT_TRUE(fresh) << who << " sits on the pin of " << held->second;
                if (pin.bit_fixed) {
                    EXPECT_EQ(pin.bit, pin.desired_bit) << who << ": its code needs its own bit";
                }
                if (pin.follows >= 0 && pins[static_cast<std::size_t>(pin.follows)].connected()) {
                    EXPECT_EQ(pin.port, pins[static_cast<std::size_t>(pin.follows)].port)
                        << who << " must share the port of " << pins[static_cast<std::size_t>(pin.follows)].name;
                }
            }
        }
    }
    // Adds the component; its unconnected pins, each named in the one
    // message the addition gave, or no message when there are none.
    std::vector<std::string> add_and_check(const std::string& tip, const std::string& what) {
        shown.clear();
        const std::size_t before = doc().get_components().size();
        AddComponent(tip);
        EXPECT_EQ(doc().get_components().size(), before + 1) << what;
        std::vector<std::string> unconnected;
        if (doc().get_components().size() != before + 1) return unconnected;
        const KVComponent& added = *doc().get_components().back();
        for (const PinState& pin : pins_of(added))
            if (!pin.connected()) unconnected.push_back(pin.name);
        if (unconnected.empty()) {
            EXPECT_TRUE(shown.empty()) << what << ": " << shown.front().text;
        } else {
            EXPECT_EQ(shown.size(), 1u) << what << ": unconnected pins and no message";
            for (const std::string& name : unconnected) {
                if (!shown.empty()) {
                    EXPECT_NE(shown.front().text.find(name), std::string::npos) << what << ": " << name;
                }
            }
        }
        expect_pins_the_chip_has(what);
        return unconnected;
    }
    void remove_all() {
        while (!doc().get_components().empty()) {
            app->select_component(doc().get_components().back().get());
            ASSERT_TRUE(frame().Execute(tessarin::ID_COMPONENT_DELETE));
        }
        settle();
    }
};

TEST_F(ComponentPins, EveryComponentOnEveryShippedChipInEveryOrderGetsFreePinsTheChipHas) {
    std::array<std::string, 5> tips = {"Dorvel1", "Dorvel4", "LCDDisplay", "LEDs", "Switches"};
    std::vector<std::string> chips = app->get_device_list();
    std::sort(chips.begin(), chips.end());
    ASSERT_GE(chips.size(), 3u);
    for (const std::string& chip : chips) {
        dialog_answers = {app_test::ChooseListText(1057, chip)};
        ASSERT_TRUE(frame().Execute(tessarin::ID_TARGET_PIC));
        ASSERT_EQ(doc().GetDevice()->GetName(), chip);
        std::sort(tips.begin(), tips.end());
        do {
            std::string order = chip + ":";
            for (const std::string& tip : tips) order += " " + tip;
            for (std::size_t i = 0; i < tips.size(); ++i) {
                const std::vector<std::string> unconnected = add_and_check(tips[i], order + ", adding " + tips[i]);
                // Alone on the chip, every component finds its pins.
                if (i == 0) {
                    EXPECT_TRUE(unconnected.empty()) << order;
                }
            }
            remove_all();
        } while (std::next_permutation(tips.begin(), tips.end()));
    }
}

// The cases users met: eight LEDs on a 16F84, whose port A has five pins, go
// to port B; eight switches on a 16F877, whose port A has six, go to port B;
// LEDs added to a 16F877 after the LCD and the switches take a port of their
// own.
TEST_F(ComponentPins, ComponentsGoToAPortThatHoldsThemWhenTheirOwnIsShortOrTaken) {
    const auto ports_of = [](const KVComponent& entry) {
        std::set<std::int32_t> ports;
        for (const PinState& pin : pins_of(entry)) ports.insert(pin.port);
        return ports;
    };
    EXPECT_TRUE(add_and_check("LEDs", "LEDs on the 16F84").empty());
    EXPECT_EQ(ports_of(*doc().get_components().back()), std::set<std::int32_t>{1});
    remove_all();
    dialog_answers = {app_test::ChooseListText(1057, "16F877")};
    ASSERT_TRUE(frame().Execute(tessarin::ID_TARGET_PIC));
    EXPECT_TRUE(add_and_check("LCDDisplay", "the LCD").empty());
    EXPECT_TRUE(add_and_check("Switches", "switches after the LCD").empty());
    EXPECT_TRUE(add_and_check("LEDs", "LEDs after the LCD and the switches").empty());
    std::set<std::int32_t> used;
    for (const auto& entry : doc().get_components()) {
        const std::set<std::int32_t> ports = ports_of(*entry);
        EXPECT_EQ(ports.size(), 1u) << entry->get_display_name();
        used.insert(ports.begin(), ports.end());
    }
    EXPECT_EQ(used.size(), 3u) << "a port each";
    save_picture(frame(), "components_on_their_own_ports");
}

// The LCD on port B of a 16F628 and the LEDs after it: at a crystal's clock
// port A lends them RA0 to RA3 (RA6 and RA7 are the crystal's, RA5 the reset
// input, RA4 an open-drain output that cannot light an LED) and the other
// four are named; at the internal oscillator's clock RA6 and RA7 are port
// pins and are given too.
TEST_F(ComponentPins, OnA16F628TheCrystalsPinsAndTheResetInputAreGivenToNoComponent) {
    dialog_answers = {app_test::ChooseListText(1057, "16F628")};
    ASSERT_TRUE(frame().Execute(tessarin::ID_TARGET_PIC));
    for (const std::int32_t clock : {20000000, 4000000}) {
        SCOPED_TRACE(clock);
        doc().set_clock(clock);
        EXPECT_TRUE(add_and_check("LCDDisplay", "the LCD").empty());
        const std::vector<std::string> unconnected = add_and_check("LEDs", "LEDs after the LCD");
        std::set<std::int32_t> bits;
        for (const PinState& pin : pins_of(*doc().get_components().back())) {
            if (!pin.connected()) continue;
            EXPECT_EQ(pin.port, 0) << pin.name;
            bits.insert(pin.bit);
        }
        const std::set<std::int32_t> drivable =
            clock == 4000000 ? std::set<std::int32_t>{0, 1, 2, 3, 6, 7} : std::set<std::int32_t>{0, 1, 2, 3};
        EXPECT_EQ(bits, drivable);
        EXPECT_EQ(unconnected.size(), clock == 4000000 ? 2u : 4u);
        if (clock == 4000000) {
            // The clock changed to a crystal's afterwards: the pins on RA6
            // and RA7 are named before a simulation.
            doc().set_clock(20000000);
            // The pins on RA6 and RA7 are named, each, and Component
            // Connections says the same of each in its own words.
            const KVComponent& leds = *doc().get_components().back();
            const std::vector<PinState> pins = pins_of(leds);
            std::map<std::int32_t, std::string> on_bit;
            for (const PinState& pin : pins)
                if (pin.connected()) on_bit[pin.bit] = pin.name;
            ASSERT_TRUE(on_bit.count(6) && on_bit.count(7) && on_bit.count(0));
            const auto why = [](int bit) {
                return "RA" + std::to_string(bit) +
                       ", which the PIC16F628 cannot use at 20000000 Hz: it is a pin of the crystal at every clock "
                       "but that of the internal oscillator, 4000000 Hz.";
            };
            std::string text;
            EXPECT_FALSE(doc().CheckComponentPins(text));
            EXPECT_EQ(text, "Pin " + on_bit[6] + " of component LEDs0 is connected to " + why(6) + " Pin " + on_bit[7] +
                                " of component LEDs0 is connected to " + why(7) +
                                " Simulation and compilation may not behave as expected. Connect the pins elsewhere "
                                "with Component Connections...");
            std::map<std::int32_t, std::string> status;
            dialog_answers = {[&](QDialog& dialog) {
                auto* connections = dynamic_cast<CPinConnectionsDialog*>(&dialog);
                ASSERT_NE(connections, nullptr);
                for (std::size_t i = 0; i < pins.size(); ++i) {
                    if (!pins[i].connected()) continue;
                    connections->select_pin(int(i));
                    status[pins[i].bit] = connections->status_label->text().toStdString();
                }
                dialog.reject();
            }};
            app->select_component(const_cast<KVComponent*>(&leds));
            EXPECT_TRUE(frame().Execute(tessarin::ID_COMPONENT_CONNECTIONS));
            EXPECT_TRUE(dialog_answers.empty()) << "Component Connections ran";
            EXPECT_EQ(status[0].rfind("Pin " + on_bit[0] + " is connected OK.", 0), 0u) << status[0];
            for (const int bit : {6, 7}) {
                EXPECT_EQ(status[bit], "Pin " + on_bit[bit] + " is connected to " + why(bit) +
                                           " This pin must connect to the same port as " + pins[0].name + ".");
            }
            shown.clear();
            EXPECT_TRUE(frame().Execute(tessarin::ID_SIM_RUN));
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.front().text, text);
            ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
        }
        remove_all();
    }
}

// LEDs moved to port A, on RA0 to RA4, on every chip the program ships: RA4
// is an open-drain output that cannot light its LED, so the warning before a
// simulation names it, and Component Connections says so of it in the same
// words and marks its row apart from those of the pins that serve; switches
// on RA4 (read, not driven) are not named.
TEST_F(ComponentPins, AnLedOnTheOpenDrainRa4IsNamedOnEveryChipAndMarkedInComponentConnections) {
    for (const std::string chip : {"16F84", "16F628", "16F877"}) {
        SCOPED_TRACE(chip);
        dialog_answers = {app_test::ChooseListText(1057, chip)};
        ASSERT_TRUE(frame().Execute(tessarin::ID_TARGET_PIC));
        doc().set_clock(4000000);
        EXPECT_TRUE(add_and_check("LEDs", "LEDs").empty());
        KVComponent& leds = *doc().get_components().back();
        // Component Connections: LED 0 to port A (the others follow it, each
        // on its own bit where port A has it).
        std::map<std::int32_t, std::string> status;
        std::map<std::int32_t, int> image;
        dialog_answers = {[&](QDialog& dialog) {
            auto* connections = dynamic_cast<CPinConnectionsDialog*>(&dialog);
            ASSERT_NE(connections, nullptr);
            connections->select_pin(0);
            connections->port_box->setCurrentIndex(1);
            const std::vector<PinState> pins = pins_of(leds);
            for (std::size_t i = 0; i < pins.size(); ++i) {
                if (!pins[i].connected() || pins[i].port != 0 || pins[i].bit > 4) continue;
                connections->select_pin(int(i));
                status[pins[i].bit] = connections->status_label->text().toStdString();
                image[pins[i].bit] = connections->row_image(int(i));
            }
            connections->select_pin(4);
            save_picture(dialog, "open_drain_ra4_in_component_connections_" + chip);
            dialog.reject();
        }};
        app->select_component(&leds);
        EXPECT_TRUE(frame().Execute(tessarin::ID_COMPONENT_CONNECTIONS));
        EXPECT_TRUE(dialog_answers.empty()) << "Component Connections ran";
        const std::vector<PinState> pins = pins_of(leds);
        std::map<std::int32_t, std::string> on_bit;
        for (const PinState& pin : pins)
            if (pin.connected() && pin.port == 0) on_bit[pin.bit] = pin.name;
        ASSERT_EQ(on_bit.count(4), 1u);
        const std::string why = "RA4, which the PIC" + chip +
                                " cannot drive high: it is an open-drain output, which only pulls the pin low.";
        for (int bit = 0; bit <= 3; ++bit) {
            EXPECT_EQ(status[bit].rfind("Pin " + on_bit[bit] + " is connected OK.", 0), 0u) << status[bit];
            EXPECT_EQ(image[bit], CPinConnectionsDialog::IMAGE_CONNECTED) << bit;
        }
        EXPECT_EQ(status[4], "Pin " + on_bit[4] + " is connected to " + why +
                                 " This pin must connect to the same port as " + pins[0].name + ".");
        EXPECT_EQ(image[4], CPinConnectionsDialog::IMAGE_UNUSABLE);

        // The warning before a simulation: RA4 is named first (on the 16F628
        // the reset input RA5 after it).
        shown.clear();
        EXPECT_TRUE(frame().Execute(tessarin::ID_SIM_RUN));
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown.front().text.rfind("Pin " + on_bit[4] + " of component LEDs0 is connected to " + why, 0), 0u)
            << shown.front().text;
        EXPECT_NE(shown.front().text.find(" Simulation and compilation may not behave as expected."), std::string::npos)
            << shown.front().text;
        ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
        remove_all();

        // Switches on RA4 read it: nothing is named.
        EXPECT_TRUE(add_and_check("Switches", "switches").empty());
        KVComponent& switches = *doc().get_components().back();
        dialog_answers = {[&](QDialog& dialog) {
            auto* connections = dynamic_cast<CPinConnectionsDialog*>(&dialog);
            ASSERT_NE(connections, nullptr);
            connections->select_pin(0);
            connections->port_box->setCurrentIndex(1);
            connections->select_pin(4);
            EXPECT_EQ(connections->row_image(4), CPinConnectionsDialog::IMAGE_CONNECTED);
            EXPECT_NE(connections->status_label->text().toStdString().find("is connected OK."), std::string::npos)
                << connections->status_label->text().toStdString();
            dialog.reject();
        }};
        app->select_component(&switches);
        EXPECT_TRUE(frame().Execute(tessarin::ID_COMPONENT_CONNECTIONS));
        ASSERT_EQ(pins_of(switches)[4].port, 0);
        ASSERT_EQ(pins_of(switches)[4].bit, 4);
        std::string text;
        doc().CheckComponentPins(text);
        EXPECT_EQ(text.find("RA4"), std::string::npos) << text;
        remove_all();
    }
}

}  // namespace

/*
 * Attaches components to a flowchart, wires their pins to free pins of the chip, and passes keys
 * and settings on to them. A new component is created, questioned and connected while it still
 * belongs to the operation; only then does the document take it and the menu list it. The helpers
 * ask, ask_pin and set_pin turn a failing result into a ComponentError, which guarded shows as a
 * message. Pins in use are asked of the live components each time, not kept in a table. The menu
 * and the selection hold plain pointers, so deletion and loading must update them.
 */
#include "tessarin/host/component_host.h"

#include "platform/message_format.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/strings.h"
#include "tessarin/host/component_classes.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace tessarin_host {

namespace {

struct HostString {
    int id;
    const char* text;
};

constexpr HostString HOST_STRINGS[] = {
    {IDS_ONLY_ONE_COMPONENT, "Failed to add component. Only one of the %1!s! components may be added to the PIC."},
    {IDS_COMPONENTS_TOOLBOX, "Components"},
    {IDS_COMPONENT_MACRO_CALLED,
     "Cannot delete this component because one of its macros is called in flowline %1!s! by icon %2!s!. Please delete "
     "any macro calls to the component before deleting it."},
    {IDS_NO_COMPONENT_PROPERTIES, "There are no properties for this component."},
    {IDS_EDIT_COMPONENT, "Edit Component"},
    {IDS_NO_KEY_COMPONENTS,
     "Unable to edit key mappings as none of the components attached to the microcontroller use them."},
    {IDS_NEEDS_ADC, "Unable to add this component as it requires a microcontroller that has at least one ADC port."},
};

using Component = tessarin::ITessarinComponent;

// A call on a component whose failure abandons the current operation.
void check(tessarin::HRESULT hr, const std::string& name, const char* member) {
    // Outside guarded the exception reaches the caller, which is the case for FindPinUser,
    // FindAnalogueChannelUser and unconnected_pins when they are called directly.
    if (tessarin::succeeded(hr)) return;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    throw ComponentError("Component " + name + " failed in " + member + " (" + code + ").");
}

// The live component of an entry that has one.
Component& live(const KVComponent& entry) { return *entry.get_component(); }

// The member pointer chooses the getter, and name only labels it in the error text. The entry must
// be available, as live dereferences its component without a test.
std::int32_t ask(const KVComponent& entry, tessarin::HRESULT (Component::*member)(std::int32_t*), const char* name) {
    std::int32_t value = 0;
    check((live(entry).*member)(&value), entry.get_display_name(), name);
    return value;
}

std::int32_t ask_pin(const KVComponent& entry, tessarin::HRESULT (Component::*member)(std::int32_t, std::int32_t*),
                     std::int32_t pin, const char* name) {
    std::int32_t value = 0;
    check((live(entry).*member)(pin, &value), entry.get_display_name(), name);
    return value;
}

void set_pin(const KVComponent& entry, tessarin::HRESULT (Component::*member)(std::int32_t, std::int32_t),
             std::int32_t pin, std::int32_t value, const char* name) {
    check((live(entry).*member)(pin, value), entry.get_display_name(), name);
}

}  // namespace

const char* host_string(int id) {
    for (const HostString& s : HOST_STRINGS)
        if (s.id == id) return s.text;
    return "";
}

KVComponentHost::KVComponentHost(CKelvarDoc& document, ComponentFactory& factory,
                                 const ComponentsToolboxEntries& toolbox)
    : m_document(document), m_factory(factory), m_toolbox(toolbox) {}

// Only ComponentError is caught; other exceptions pass through. Nothing is rolled back, so what
// the operation changed before the throw stays changed unless its own locals clean it up.
template <class T>
T KVComponentHost::guarded(T fallback, const std::function<T()>& operation) {
    try {
        return operation();
    } catch (const ComponentError& e) {
        Requests().Message(e.what(), RequestIcon::Stop);
        return fallback;
    }
}

KVComponent* KVComponentHost::OnAddComponent(int command) {
    tessarin::ClassId clsid;
    if (!m_toolbox.GetClsidForCommand(command, &clsid)) return nullptr;
    return add_component_of_class(clsid);
}

KVComponent* KVComponentHost::add_component_of_class(const tessarin::ClassId& clsid) {
    const std::string type_name = GetComponentTypeName(clsid);
    if (static_cast<int>(m_document.get_components().size()) >= MAX_ATTACHED_COMPONENTS) {
        Requests().Message("Failed to add component " + type_name + ". A flowchart holds at most " +
                               std::to_string(MAX_ATTACHED_COMPONENTS) + " attached components.",
                           RequestIcon::Exclamation);
        return nullptr;
    }
    return guarded<KVComponent*>(nullptr, [&]() -> KVComponent* {
        const KVComponent* last = nullptr;
        for (const auto& entry : m_document.get_components())
            if (entry->get_class_id() == clsid) last = entry.get();
        std::int32_t instance = 0;
        if (last) {
            // The number follows the last entry of the class in the list and gaps are not reused:
            // with instances 0 and 2 left in that order, the new one gets 2 + 1 = 3.
            instance = last->get_instance() + 1;
            // An entry whose component is not available here cannot be asked;
            // it does not stand in the way.
            if (last->is_available() && ask(*last, &Component::get_MultipleAllowed, "MultipleAllowed") == 0) {
                Requests().Message(platform::format_message(host_string(IDS_ONLY_ONE_COMPONENT), {type_name}),
                                   RequestIcon::Exclamation);
                return nullptr;
            }
        }
        std::unique_ptr<Component> object = m_factory.Create(clsid);
        if (!object) {
            const std::string why = m_factory.problem();
            Requests().Message("Failed to add component " + type_name + ": its class " + clsid.text() +
                                   " could not be made" + (why.empty() ? std::string(".") : " (" + why + ")."),
                               RequestIcon::Stop);
            return nullptr;
        }
        // Until it joins the list the new entry belongs to this operation, so
        // a failing call below leaves the document as it was.
        auto entry = std::make_unique<KVComponent>(type_name, instance);
        entry->set_class_id(clsid);
        entry->set_component(std::move(object));
        if (tessarin::ITessarinControl* control = live(*entry).Control()) {
            std::int32_t width = 0;
            std::int32_t height = 0;
            control->GetExtent(&width, &height);
        }
        const KVDevice* device = m_document.GetDevice();
        // Only the live object can say whether it is analogue, so this test has to follow its
        // creation. A document without a device counts as having no ADC.
        if (ask(*entry, &Component::get_IsAnalogue, "IsAnalogue") != 0 && (!device || device->GetADCCount() == 0)) {
            Requests().Message(host_string(IDS_NEEDS_ADC), RequestIcon::Exclamation);
            return nullptr;
        }
        // Pins are connected before the entry joins the document: the searches for used pins walk
        // the document's components and would otherwise meet the new component's own pins.
        const bool connected = AutoConnectPins(*entry);
        KVComponent* added = m_document.attach_component(std::move(entry));
        m_menu.Add(added);
        if (!connected) say_unconnected(*added);
        return added;
    });
}

bool KVComponentHost::AutoConnectPins(KVComponent& component) {
    const std::int32_t pins = ask(component, &Component::get_PinCount, "PinCount");
    const bool analogue = ask(component, &Component::get_IsAnalogue, "IsAnalogue") != 0;
    if (analogue) {
        for (std::int32_t p = 0; p < pins; ++p) {
            // For an analogue component Port carries an ADC channel, not a port number. A channel
            // in use is not replaced by another: the pin is left as the component has it.
            const std::int32_t channel = ask_pin(component, &Component::get_DesiredPort, p, "DesiredPort");
            std::int32_t user_pin = 0;
            if (!FindAnalogueChannelUser(channel, &user_pin, nullptr, -1))
                set_pin(component, &Component::put_Port, p, channel, "Port");
        }
    } else {
        connect_digital_pins(component, pins);
    }
    // The component itself judges whether its connections suffice; a no makes
    // add_component_of_class look for pins to report.
    return ask(component, &Component::get_ConnectedOK, "ConnectedOK") != 0;
}

namespace {

// What a digital pin of a new component asks for.
struct PinWish {
    // A value of -1 in port, bit or follows fails the range tests below and so means no wish.
    std::int32_t port = -1;
    std::int32_t bit = -1;
    std::int32_t follows = -1;  // the pin whose port it must share
    bool bit_fixed = false;     // its component's code needs that bit
    bool driven = false;        // the chip drives it (an LED, a display's line)
};

// Where the pins of one port group go on one port: a bit per pin, -1 for a
// pin left unconnected.
struct GroupPlan {
    // Stays -1 until a first candidate port has been weighed, which is how the code below tells
    // that there was none.
    std::int32_t port = -1;
    std::vector<std::int32_t> bits;
    int connected = 0;
    int as_wished = 0;
};

}  // namespace

// Works in stages: collect the pins already held, read the new component's wishes, group the pins
// that must share a port, then plan each group on the candidate ports and write the best plan. A
// plan touches no component until it has won, so rejected ports leave no trace.
void KVComponentHost::connect_digital_pins(KVComponent& component, std::int32_t pins) {
    const KVDevice* device = m_document.GetDevice();
    // Without a device there are no ports, so no candidates arise and every pin stays as it is. It
    // also keeps exists from using a null device.
    const std::int32_t ports = device != nullptr ? device->GetPortCount() : 0;
    // A pin the chip has and can drive and read at the flowchart's clock: not
    // a crystal's pin or the reset input, and for a pin the chip is to drive
    // high no open-drain output.
    const auto exists = [&](std::int32_t port, std::int32_t bit, bool driven) {
        return port >= 0 && port < ports && bit >= 0 && bit <= 7 &&
               (device->GetUsableMask(port, m_document.get_clock(), driven) & (1 << bit)) != 0;
    };
    // The chip's pins the attached components hold already.
    std::set<std::pair<std::int32_t, std::int32_t>> taken;
    for (const auto& entry : m_document.get_components()) {
        // Analogue components are passed over because their Port is a channel: channel 0 must not
        // look like a pin of port 0.
        if (!entry->is_available() || ask(*entry, &Component::get_IsAnalogue, "IsAnalogue") != 0) continue;
        const std::int32_t count = ask(*entry, &Component::get_PinCount, "PinCount");
        for (std::int32_t p = 0; p < count; ++p) {
            const std::int32_t port = ask_pin(*entry, &Component::get_Port, p, "Port");
            // An unconnected pin puts a -1 into the set, which blocks nothing since exists has
            // already refused -1 as port or bit.
            taken.emplace(port, ask_pin(*entry, &Component::get_Bit, p, "Bit"));
        }
    }
    std::vector<PinWish> wishes(static_cast<std::size_t>(std::max(pins, 0)));
    for (std::int32_t p = 0; p < pins; ++p) {
        PinWish& wish = wishes[static_cast<std::size_t>(p)];
        wish.bit = ask_pin(component, &Component::get_DesiredBit, p, "DesiredBit");
        wish.port = ask_pin(component, &Component::get_DesiredPort, p, "DesiredPort");
        wish.follows = ask_pin(component, &Component::get_SamePortAsID, p, "SamePortAsID");
        wish.bit_fixed = ask_pin(component, &Component::get_BitMandatory, p, "BitMandatory") != 0;
        wish.driven = ask_pin(component, &Component::get_Direction, p, "Direction") == tessarin::ioOutput;
    }
    // Each pin belongs to the group of the pin at the end of its chain of
    // pins to share a port with (a chain that loops or leaves the pins ends
    // at the last pin reached).
    const auto leader_of = [&](std::int32_t p) {
        // No chain without a loop has more than pins - 1 links, so this bound cuts off only loops.
        // With pin 2 following 1 and pin 1 following 0, all three get leader 0.
        for (std::int32_t step = 0; step < pins; ++step) {
            const std::int32_t next = wishes[static_cast<std::size_t>(p)].follows;
            if (next < 0 || next >= pins || next == p) break;
            p = next;
        }
        return p;
    };
    // The map is walked from the lowest leader up, so groups with low-numbered leaders choose
    // first and later ones get what is left.
    std::map<std::int32_t, std::vector<std::int32_t>> groups;  // by leader, in pin order
    for (std::int32_t p = 0; p < pins; ++p) groups[leader_of(p)].push_back(p);

    for (const auto& group : groups) {
        const std::int32_t leader = group.first;
        const std::vector<std::int32_t>& members = group.second;
        // The group's own port first, then the others in order: the first
        // where every pin has its bit wins; else the first where every pin
        // has one; else the one that connects the most.
        std::vector<std::int32_t> candidates;
        // Only the leader's port wish counts for the group; the other members' port wishes are
        // ignored.
        const std::int32_t wished = wishes[static_cast<std::size_t>(leader)].port;
        if (wished >= 0 && wished < ports) candidates.push_back(wished);
        for (std::int32_t port = 0; port < ports; ++port)
            if (port != wished) candidates.push_back(port);
        GroupPlan best;
        for (const std::int32_t port : candidates) {
            GroupPlan plan{port, std::vector<std::int32_t>(members.size(), -1), 0, 0};
            // Holds the plan by reference, so bits given out earlier in the same plan count as
            // used although they are not in taken yet.
            const auto free = [&](std::size_t member, std::int32_t bit) {
                return exists(port, bit, wishes[static_cast<std::size_t>(members[member])].driven) &&
                       !taken.count({port, bit}) &&
                       std::find(plan.bits.begin(), plan.bits.end(), bit) == plan.bits.end();
            };
            // Wished bits go out before spare ones. With wishes 0, 0 and 1, this pass gives bits
            // 0, none and 1, and the next gives the second pin bit 2; a single pass would have
            // handed it bit 1 and displaced the third pin.
            for (std::size_t i = 0; i < members.size(); ++i) {
                const std::int32_t bit = wishes[static_cast<std::size_t>(members[i])].bit;
                if (!free(i, bit)) continue;
                plan.bits[i] = bit;
                ++plan.as_wished;
            }
            // A pin whose code takes any bit gets the lowest one left.
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (plan.bits[i] != -1 || wishes[static_cast<std::size_t>(members[i])].bit_fixed) continue;
                for (std::int32_t bit = 0; bit <= 7; ++bit) {
                    if (!free(i, bit)) continue;
                    plan.bits[i] = bit;
                    break;
                }
            }
            plan.connected = static_cast<int>(
                std::count_if(plan.bits.begin(), plan.bits.end(), [](std::int32_t bit) { return bit != -1; }));
            const int whole = static_cast<int>(members.size());
            // Comparisons are strict, so of equal plans the earlier candidate stays. For a group
            // of 4, a port with 3 connected gives way to one with 4 connected, and that one only
            // to a port with all 4 bits as wished.
            const bool better = best.port == -1 || (plan.as_wished == whole && best.as_wished != whole) ||
                                (best.as_wished != whole && plan.connected == whole && best.connected != whole) ||
                                (best.connected != whole && plan.connected > best.connected);
            if (better) best = std::move(plan);
            if (best.as_wished == whole) break;
        }
        for (std::size_t i = 0; i < members.size() && best.port != -1; ++i) {
            // Such a pin is not written to at all, so it keeps the values the component started
            // with.
            if (best.bits[i] == -1) continue;
            set_pin(component, &Component::put_Port, members[i], best.port, "Port");
            set_pin(component, &Component::put_Bit, members[i], best.bits[i], "Bit");
            // The new component is not in the document yet, so its later groups learn of these
            // pins only through this set.
            taken.emplace(best.port, best.bits[i]);
        }
    }
}

std::vector<std::string> KVComponentHost::unconnected_pins(const KVComponent& component) const {
    std::vector<std::string> names;
    const std::int32_t pins = ask(component, &Component::get_PinCount, "PinCount");
    for (std::int32_t p = 0; p < pins; ++p) {
        if (ask_pin(component, &Component::get_Port, p, "Port") != -1 &&
            ask_pin(component, &Component::get_Bit, p, "Bit") != -1)
            continue;
        std::string name;
        check(live(component).get_PinName(p, &name), component.get_display_name(), "PinName");
        names.push_back(name);
    }
    return names;
}

void KVComponentHost::say_unconnected(const KVComponent& component) const {
    const std::vector<std::string> names = unconnected_pins(component);
    // The component may report its connections as not in order while every pin has a port and a
    // bit; there is then nothing to list and no message.
    if (names.empty()) return;
    std::string list;
    // One name stands alone, two read "A and B", three read "A, B and C".
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    const KVDevice* device = m_document.GetDevice();
    Requests().Message("Component " + component.get_display_name() + " is added, but the " +
                           (device != nullptr ? device->GetName() : std::string("microcontroller")) +
                           " has no free pins left for " + list +
                           (names.size() == 1 ? ", which stays" : ", which stay") + " unconnected. Connect " +
                           (names.size() == 1 ? "it" : "them") +
                           " with Component Connections... once pins are free, or remove a component.",
                       RequestIcon::Exclamation);
}

KVComponent* KVComponentHost::FindAnalogueChannelUser(std::int32_t channel, std::int32_t* pin,
                                                      const KVComponent* excluded, std::int32_t excluded_pin) const {
    const KVDevice* device = m_document.GetDevice();
    // Null means that no pin holds the channel, which includes a channel the chip does not have.
    if (!device || channel < 0 || channel >= device->GetADCCount()) return nullptr;
    for (const auto& entry : m_document.get_components()) {
        if (!entry->is_available() || ask(*entry, &Component::get_IsAnalogue, "IsAnalogue") == 0) continue;
        const std::int32_t pins = ask(*entry, &Component::get_PinCount, "PinCount");
        for (std::int32_t p = 0; p < pins; ++p) {
            // Only this one pin is passed over; another pin of the same component on the channel
            // is still reported.
            if (entry.get() == excluded && p == excluded_pin) continue;
            if (ask_pin(*entry, &Component::get_Port, p, "Port") != channel) continue;
            if (pin) *pin = p;
            return entry.get();
        }
    }
    return nullptr;
}

KVComponent* KVComponentHost::FindPinUser(std::int32_t port, std::int32_t bit, std::int32_t* pin,
                                          std::int32_t* direction, const KVComponent* excluded,
                                          std::int32_t excluded_pin) const {
    const KVDevice* device = m_document.GetDevice();
    // Ports have eight bits: a ninth never names a pin.
    if (!device || port < 0 || port >= device->GetPortCount() || bit < 0 || bit > 7 ||
        !(device->GetPortMask(port) & (1 << bit)))
        return nullptr;
    for (const auto& entry : m_document.get_components()) {
        if (!entry->is_available() || ask(*entry, &Component::get_IsAnalogue, "IsAnalogue") != 0) continue;
        const std::int32_t pins = ask(*entry, &Component::get_PinCount, "PinCount");
        for (std::int32_t p = 0; p < pins; ++p) {
            if (entry.get() == excluded && p == excluded_pin) continue;
            if (ask_pin(*entry, &Component::get_Port, p, "Port") != port) continue;
            if (ask_pin(*entry, &Component::get_Bit, p, "Bit") != bit) continue;
            if (pin) *pin = p;
            const std::int32_t d = ask_pin(*entry, &Component::get_Direction, p, "Direction");
            if (direction) *direction = d;
            return entry.get();
        }
    }
    return nullptr;
}

bool KVComponentHost::DeleteSelectedComponent() {
    KVComponent* component = m_selected;
    if (!component) return false;
    const std::string name = component->get_display_name();
    KVFlowline* flowline = nullptr;
    KVCommand* icon = nullptr;
    // The test comes before any change, so a refusal leaves menu, key map and document untouched.
    if (m_document.FindMacroCall(nullptr, &name, &flowline, &icon)) {
        Requests().Message(platform::format_message(host_string(IDS_COMPONENT_MACRO_CALLED),
                                                    {flowline ? flowline->GetName() : std::string(),
                                                     icon ? icon->GetLabel() : std::string()}),
                           RequestIcon::Exclamation);
        return false;
    }
    // The menu, the key map and the selection let go before the document drops the entry, so that
    // none of them refers to a component that is gone.
    m_menu.Remove(component);
    m_document.get_key_map().RemoveKeyInstance(name);
    m_selected = nullptr;
    m_document.remove_component(component);
    m_document.SetModifiedFlag(true);
    return true;
}

void KVComponentHost::EditKeyMappings(const std::function<bool()>& run_dialog) {
    const bool uses_keys = guarded<bool>(false, [&] {
        // The first component with keys settles it; the message appears only when the loop finds
        // none. Unavailable entries cannot be asked and count as having no keys.
        for (const auto& entry : m_document.get_components())
            if (entry->is_available() && ask(*entry, &Component::get_SupportsKeys, "SupportsKeys") != 0) return true;
        Requests().Message(host_string(IDS_NO_KEY_COMPONENTS), RequestIcon::Exclamation);
        return false;
    });
    // The dialog runs outside guarded, and the document counts as modified only when the dialog
    // returns true.
    if (uses_keys && run_dialog && run_dialog()) m_document.SetModifiedFlag(true);
}

void KVComponentHost::ForwardKeyDown(int virtual_key, std::uint32_t flags) {
    // Holding a key down repeats its key-down: the component sees one press.
    if (flags & KEY_WAS_DOWN) return;
    forward_key(virtual_key, true);
}

void KVComponentHost::ForwardKeyUp(int virtual_key, std::uint32_t) { forward_key(virtual_key, false); }

void KVComponentHost::forward_key(int virtual_key, bool down) {
    if (!m_simulating) return;
    int key = -1;
    // Digit keys and the number pad lead to the same mapping: '7' and VK_NUMPAD0 + 7 both give 7.
    // Other keys leave -1 and are ignored.
    if (virtual_key >= '0' && virtual_key <= '9')
        key = virtual_key - '0';
    else if (virtual_key >= VK_NUMPAD0 && virtual_key <= VK_NUMPAD0 + 9)
        key = virtual_key - VK_NUMPAD0;
    if (key < 0) return;
    const KVKeyMap& keys = m_document.get_key_map();
    const std::string instance = keys.GetKeyInstance(key);
    if (instance.empty()) return;
    // Stored elements count from 1 and the component's from 0: a stored 1 becomes 0, and a stored
    // 0 becomes -1, which the range test refuses.
    const std::int32_t element = keys.GetKeyElement(key) - 1;
    guarded<bool>(false, [&] {
        for (const auto& entry : m_document.get_components()) {
            if (entry->get_display_name() != instance) continue;
            if (!entry->is_available()) return false;
            // A stored mapping may name an element that the component (or its
            // present settings) no longer has.
            if (element < 0 || element >= ask(*entry, &Component::get_SupportsKeys, "SupportsKeys")) return false;
            Component& c = live(*entry);
            check(down ? c.KeyDown(element) : c.KeyUp(element), instance, down ? "KeyDown" : "KeyUp");
            return true;
        }
        return false;
    });
}

bool KVComponentHost::PushComponentSettings() {
    return guarded<bool>(false, [&] {
        m_document.pass_settings_to_components();
        return true;
    });
}

void KVComponentHost::on_document_loaded() {
    // The old pointers go first, as they belong to entries from before the load; the menu is then
    // rebuilt in the document's order and, if it has entries, is attached again at the next
    // update.
    m_menu.Clear();
    m_selected = nullptr;
    for (const auto& entry : m_document.get_components()) m_menu.Add(entry.get());
}

}  // namespace tessarin_host

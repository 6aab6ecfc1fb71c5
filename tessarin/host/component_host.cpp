#include "tessarin/host/component_host.h"

#include "platform/message_format.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/strings.h"
#include "tessarin/host/component_classes.h"

#include <cstdio>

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
    if (tessarin::succeeded(hr)) return;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    throw ComponentError("Component " + name + " failed in " + member + " (" + code + ").");
}

// The live component of an entry that has one.
Component& live(const KVComponent& entry) { return *entry.get_component(); }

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
        if (ask(*entry, &Component::get_IsAnalogue, "IsAnalogue") != 0 && (!device || device->GetADCCount() == 0)) {
            Requests().Message(host_string(IDS_NEEDS_ADC), RequestIcon::Exclamation);
            return nullptr;
        }
        AutoConnectPins(*entry);
        KVComponent* added = m_document.attach_component(std::move(entry));
        m_menu.Add(added);
        return added;
    });
}

bool KVComponentHost::AutoConnectPins(KVComponent& component) {
    const KVDevice* device = m_document.GetDevice();
    const std::int32_t pins = ask(component, &Component::get_PinCount, "PinCount");
    const bool analogue = ask(component, &Component::get_IsAnalogue, "IsAnalogue") != 0;
    if (analogue) {
        for (std::int32_t p = 0; p < pins; ++p) {
            const std::int32_t channel = ask_pin(component, &Component::get_DesiredPort, p, "DesiredPort");
            std::int32_t user_pin = 0;
            if (!FindAnalogueChannelUser(channel, &user_pin, nullptr, -1))
                set_pin(component, &Component::put_Port, p, channel, "Port");
        }
    } else {
        std::int32_t user_pin = 0;
        std::int32_t direction = 0;
        for (std::int32_t p = 0; p < pins; ++p) {
            const std::int32_t bit = ask_pin(component, &Component::get_DesiredBit, p, "DesiredBit");
            const std::int32_t port = ask_pin(component, &Component::get_DesiredPort, p, "DesiredPort");
            if (FindPinUser(port, bit, &user_pin, &direction, nullptr, -1)) continue;
            if (ask_pin(component, &Component::get_SamePortAsID, p, "SamePortAsID") != -1) continue;
            set_pin(component, &Component::put_Port, p, port, "Port");
            set_pin(component, &Component::put_Bit, p, bit, "Bit");
        }
        // A pin that must share another pin's port follows that pin with its
        // own bit, when the bit exists there (a port beyond the device's is
        // copied as it is, as no pin can be checked there).
        for (std::int32_t p = 0; p < pins; ++p) {
            const std::int32_t bit = ask_pin(component, &Component::get_DesiredBit, p, "DesiredBit");
            const std::int32_t port = ask_pin(component, &Component::get_DesiredPort, p, "DesiredPort");
            if (FindPinUser(port, bit, &user_pin, &direction, nullptr, -1)) continue;
            const std::int32_t reference = ask_pin(component, &Component::get_SamePortAsID, p, "SamePortAsID");
            if (reference == -1) continue;
            const std::int32_t shared = ask_pin(component, &Component::get_Port, reference, "Port");
            if (shared == -1) continue;
            if (device && shared < device->GetPortCount() &&
                (bit < 0 || bit > 7 || !(device->GetPortMask(shared) & (1 << bit))))
                continue;
            set_pin(component, &Component::put_Port, p, shared, "Port");
            set_pin(component, &Component::put_Bit, p, bit, "Bit");
        }
    }
    return ask(component, &Component::get_ConnectedOK, "ConnectedOK") != 0;
}

KVComponent* KVComponentHost::FindAnalogueChannelUser(std::int32_t channel, std::int32_t* pin,
                                                      const KVComponent* excluded, std::int32_t excluded_pin) const {
    const KVDevice* device = m_document.GetDevice();
    if (!device || channel < 0 || channel >= device->GetADCCount()) return nullptr;
    for (const auto& entry : m_document.get_components()) {
        if (!entry->is_available() || ask(*entry, &Component::get_IsAnalogue, "IsAnalogue") == 0) continue;
        const std::int32_t pins = ask(*entry, &Component::get_PinCount, "PinCount");
        for (std::int32_t p = 0; p < pins; ++p) {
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
    if (m_document.FindMacroCall(nullptr, &name, &flowline, &icon)) {
        Requests().Message(platform::format_message(host_string(IDS_COMPONENT_MACRO_CALLED),
                                                    {flowline ? flowline->GetName() : std::string(),
                                                     icon ? icon->GetLabel() : std::string()}),
                           RequestIcon::Exclamation);
        return false;
    }
    m_menu.Remove(component);
    m_document.get_key_map().RemoveKeyInstance(name);
    m_selected = nullptr;
    m_document.remove_component(component);
    m_document.SetModifiedFlag(true);
    return true;
}

void KVComponentHost::EditKeyMappings(const std::function<bool()>& run_dialog) {
    const bool uses_keys = guarded<bool>(false, [&] {
        for (const auto& entry : m_document.get_components())
            if (entry->is_available() && ask(*entry, &Component::get_SupportsKeys, "SupportsKeys") != 0) return true;
        Requests().Message(host_string(IDS_NO_KEY_COMPONENTS), RequestIcon::Exclamation);
        return false;
    });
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
    if (virtual_key >= '0' && virtual_key <= '9')
        key = virtual_key - '0';
    else if (virtual_key >= VK_NUMPAD0 && virtual_key <= VK_NUMPAD0 + 9)
        key = virtual_key - VK_NUMPAD0;
    if (key < 0) return;
    const KVKeyMap& keys = m_document.get_key_map();
    const std::string instance = keys.GetKeyInstance(key);
    if (instance.empty()) return;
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
    m_menu.Clear();
    m_selected = nullptr;
    for (const auto& entry : m_document.get_components()) m_menu.Add(entry.get());
}

}  // namespace tessarin_host

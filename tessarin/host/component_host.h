// The document's operations on its attached components, as the flowchart
// program's commands use them: adding a component of a toolbox button's class
// with its pins connected automatically, the pin searches, deleting, the key
// mappings check and the forwarding of the digit keys while simulating. Every
// call on a component checks its result; a failing call abandons the
// operation, which is undone (a half-made addition is removed) and reported
// once through the document's requests.
#pragma once

#include "tessarin/document/document.h"
#include "tessarin/host/attached_menu.h"
#include "tessarin/host/toolbox.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tessarin_host {

// A document holds at most this many components: one attached-components
// entry each, 32875 to 32925.
inline constexpr int MAX_ATTACHED_COMPONENTS = ID_ATTACHED_COMPONENT_LAST - ID_ATTACHED_COMPONENT_FIRST + 1;

// Key flags bit of a key that was already down (an auto-repeat).
inline constexpr std::uint32_t KEY_WAS_DOWN = 1u << 30;
inline constexpr int VK_NUMPAD0 = 0x60;

// The host's own messages, by the ids of the program's string table.
enum HostStringId {
    IDS_ONLY_ONE_COMPONENT = 192,
    IDS_COMPONENTS_TOOLBOX = 194,
    IDS_COMPONENT_MACRO_CALLED = 200,
    IDS_NO_COMPONENT_PROPERTIES = 216,
    IDS_EDIT_COMPONENT = 217,
    IDS_NO_KEY_COMPONENTS = 265,
    IDS_NEEDS_ADC = 267,
};
const char* host_string(int id);

class KVComponentHost {
public:
    // The host works on the document's component list with components made by
    // the factory, for the classes of the toolbox's buttons.
    KVComponentHost(CKelvarDoc& document, ComponentFactory& factory, const ComponentsToolboxEntries& toolbox);

    // The add-component command of toolbox button 32825 + n. The component
    // attached, or null when nothing was (the reason has been given).
    KVComponent* OnAddComponent(int command);
    KVComponent* add_component_of_class(const tessarin::ClassId& clsid);

    // Connects the pins of a new component that is not yet in the document's
    // list; the component's ConnectedOK answer. A digital component's pins
    // that share a port go to one port together: their own port when each
    // finds its bit there existing and free, else the first other port where
    // they do; else the first port where each finds a free bit (a pin whose
    // bit is mandatory keeps its own); else the port that connects the most
    // of them. Pins that find no place stay unconnected. An analogue pin
    // takes its channel when no other analogue pin holds it.
    bool AutoConnectPins(KVComponent& component);
    // The names of the component's pins that have no port or no bit.
    std::vector<std::string> unconnected_pins(const KVComponent& component) const;
    // The analogue component with a pin on ADC channel c (the pin's index in
    // *pin), other than the excluded pin; null when none, or when c is not one
    // of the device's channels.
    KVComponent* FindAnalogueChannelUser(std::int32_t channel, std::int32_t* pin, const KVComponent* excluded,
                                         std::int32_t excluded_pin) const;
    // The digital component with a pin at port q, bit b (index and direction
    // stored), other than the excluded pin; null when none, or when the
    // position is not one of the device's pins.
    KVComponent* FindPinUser(std::int32_t port, std::int32_t bit, std::int32_t* pin, std::int32_t* direction,
                             const KVComponent* excluded, std::int32_t excluded_pin) const;

    // The component the ">" menu was opened for; null when none is.
    KVComponent* get_selected_component() const { return m_selected; }
    void set_selected_component(KVComponent* component) { m_selected = component; }
    // Deletes the selected component unless one of its macros is called
    // (IDS_COMPONENT_MACRO_CALLED); true when it was deleted.
    bool DeleteSelectedComponent();

    // Runs the key mappings dialog when a component uses keys (IDS_NO_KEY_COMPONENTS
    // when none does); an OK marks the document modified.
    void EditKeyMappings(const std::function<bool()>& run_dialog);

    // The digit keys while simulating: the mapped element of the mapped
    // component goes down or up. Other keys, unmapped keys, gone components,
    // elements the component does not have and auto-repeats do nothing.
    void set_simulating(bool simulating) { m_simulating = simulating; }
    bool IsSimulating() const { return m_simulating; }
    void ForwardKeyDown(int virtual_key, std::uint32_t flags);
    void ForwardKeyUp(int virtual_key, std::uint32_t flags);

    // The settings push before compiling and simulating; false when a
    // component failed (reported).
    bool PushComponentSettings();

    // The attached-components menu; filled again from the document's list
    // after a document was read.
    CAttachedComponentsMenu& menu() { return m_menu; }
    void on_document_loaded();

private:
    void connect_digital_pins(KVComponent& component, std::int32_t pins);
    // Tells the user which pins of a newly added component found no place.
    void say_unconnected(const KVComponent& component) const;

    void forward_key(int virtual_key, bool down);
    // Runs an operation; a failing component call is reported once and the
    // operation's answer is then the fallback.
    template <class T>
    T guarded(T fallback, const std::function<T()>& operation);

    CKelvarDoc& m_document;
    ComponentFactory& m_factory;
    const ComponentsToolboxEntries& m_toolbox;
    CAttachedComponentsMenu m_menu;
    KVComponent* m_selected = nullptr;
    bool m_simulating = false;
};

}  // namespace tessarin_host

// The document's life, its target chip, its components' pins and the
// management of its macros and variables.
#include "tessarin/document/document.h"

#include "components/interface/component_class_ids.h"
#include "platform/message_format.h"
#include "tessarin/document/branching_cmd.h"
#include "tessarin/document/macro_call_cmd.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/strings.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

// Looks up the string by its id and fills its placeholders with the arguments, so user messages
// here keep their wording in the string table.
std::string text_of(int id, std::initializer_list<platform::MessageArgument> arguments = {}) {
    return platform::format_message(tessarin_string(id), arguments);
}

// A component member's result; a failure ends the operation that called it.
void check(tessarin::HRESULT hr, const KVComponent& entry, const char* member) {
    // The exception names the instance, the member and the code as eight hex digits, such as "LED0
    // failed in Port (0x80004005)". That code takes 11 characters with its terminator, which the
    // 16-byte buffer holds.
    if (tessarin::Failed(hr)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        throw ComponentError("Component " + entry.get_display_name() + " failed in " + member + " (" + code + ").");
    }
}

// Calls the getter through a member pointer and returns its value, throwing ComponentError on
// failure. The entry's component is dereferenced without a test, so callers skip entries that are
// not available first.
std::int32_t get_long(const KVComponent& entry,
                      tessarin::HRESULT (tessarin::ITessarinComponent::*member)(std::int32_t*), const char* name) {
    std::int32_t value = 0;
    check((entry.get_component()->*member)(&value), entry, name);
    return value;
}

// The same for the properties that a component keeps per pin, such as Port, Bit and Direction;
// pins count from 0.
std::int32_t get_pin_long(const KVComponent& entry,
                          tessarin::HRESULT (tessarin::ITessarinComponent::*member)(std::int32_t, std::int32_t*),
                          std::int32_t pin, const char* name) {
    std::int32_t value = 0;
    check((entry.get_component()->*member)(pin, &value), entry, name);
    return value;
}

// Whether the bit is one of the port's pins on the device (a port outside the
// device's ports has none, and so has a bit outside 0..7).
bool bit_on_port(const KVDevice& device, std::int32_t port, std::int32_t bit) {
    // The range test comes before the shift: a negative bit must not reach it, and a bit above 7
    // lies outside an 8-pin port.
    if (bit < 0 || bit > 7) return false;
    return (device.GetPortMask(port) & (1 << bit)) != 0;
}

}  // namespace

const ClassIdReplacement OLD_COMPONENT_CLASS_IDS[3] = {
    {"{4CF56904-4EBB-11D5-894E-0002E3044BA9}", tessarin::kLedsClassId},
    {"{C7032FE8-616A-11D5-894E-0002E3044BA9}", tessarin::kSwitchesClassId},
    {"{09A815CC-866F-11D5-894F-0002E3044BA9}", "{97BEA436-9E34-4598-8B99-CC83818E50D3}"},
};

// ---- KVComponent ----

void KVComponent::Serialize(Archive& ar) {
    // The type name goes before the instance number. This order is the stored layout, so changing
    // it would misread documents already saved.
    ar.exchange(m_type_name);
    ar.exchange(m_instance);
}

// The type name and number joined, so "LED" and 2 give "LED2". find_component and the macro call
// icons identify a component by this text, so it has to be unique in the document.
std::string KVComponent::get_display_name() const { return m_type_name + std::to_string(m_instance); }

// ---- life ----

CKelvarDoc::CKelvarDoc(std::string device_folder, ComponentFactory* factory)
    : m_device_folder(std::move(device_folder)), m_factory(factory) {
    // Registers how to create a KVComponent under its class name, so that one can be made from the
    // name alone.
    model_classes().Register("KVComponent", [] { return std::make_unique<KVComponent>(); });
}

CKelvarDoc::~CKelvarDoc() = default;

// Replaces all macros with the main macro and the three interrupt macros. The main macro must come
// first, because DeleteMacro protects whatever stands at the front. Pointers to the former macros
// are invalid afterwards.
void CKelvarDoc::set_default_macros() {
    m_macros.clear();
    for (const char* name : {MAIN_MACRO_NAME, TIMER_INTERRUPT_MACRO, INT_PIN_INTERRUPT_MACRO, PORT_B_INTERRUPT_MACRO}) {
        auto macro = std::make_unique<KVFlowline>();
        macro->InitMacro(name);
        m_macros.push_back(std::move(macro));
    }
}

// Empties the document, then asks for the target chip. The result is false when there is no device
// at the end, either because the choice was cancelled or because the chip's file failed to load.
bool CKelvarDoc::OnNewDocument() {
    m_path.clear();
    m_components.clear();
    // With no device, OnTargetPic takes the first valid choice as it is, without the macro and pin
    // checks of a chip change.
    m_device.reset();
    m_variables = VarManager();
    m_key_map = KVKeyMap();
    m_configuration.clear();
    m_speed = 0;
    m_loaded_version = CURRENT_FORMAT_VERSION;
    set_default_macros();
    SetModifiedFlag(true);
    OnTargetPic();
    if (!m_device) return false;
    // The clock starts at the chip's maximum, so it can only be set once the device is loaded.
    m_clock = m_device->GetMaxClock();
    return true;
}

// Takes ownership and returns a plain pointer. It stays valid while the vector grows, since the
// vector moves only the owning pointers, and ends when the component is removed or a new document
// starts.
KVComponent* CKelvarDoc::attach_component(std::unique_ptr<KVComponent> entry) {
    m_components.push_back(std::move(entry));
    SetModifiedFlag(true);
    return m_components.back().get();
}

KVComponent* CKelvarDoc::find_component(std::string_view display_name) const {
    for (const auto& entry : m_components)
        if (entry->get_display_name() == display_name) return entry.get();
    return nullptr;
}

// Hands the component back to the caller, who then owns it; null when it is not in this document.
// The argument is only compared, not dereferenced.
std::unique_ptr<KVComponent> CKelvarDoc::remove_component(const KVComponent* component) {
    const auto it = std::find_if(m_components.begin(), m_components.end(),
                                 [&](const auto& entry) { return entry.get() == component; });
    if (it == m_components.end()) return nullptr;
    // Moved out before the erase, which would otherwise destroy the component along with its slot.
    std::unique_ptr<KVComponent> removed = std::move(*it);
    m_components.erase(it);
    return removed;
}

// ---- target chip ----

std::unique_ptr<KVDevice> CKelvarDoc::CreateDevice(const std::string& name) const {
    // The leading :: selects the free function; without it the name would find this member itself,
    // which takes no folder.
    return ::CreateDevice(m_device_folder, name);
}

// Stops at the first macro with an icon that the device cannot support. The macro is written only
// on failure and only if the caller passed a place for it; the icon pointer goes straight to the
// flowline's own check.
bool CKelvarDoc::CheckMacrosFitDevice(const KVDevice& device, KVFlowline** macro, KVCommand** icon) const {
    for (const auto& flowline : m_macros) {
        if (!flowline->CheckDevice(device, nullptr, icon)) {
            if (macro) *macro = flowline.get();
            return false;
        }
    }
    return true;
}

// The result says whether the document has a device at the end, not whether the chip changed: a
// cancelled or refused change still returns true if there was a device before. A caller that needs
// to know about a change reads "changed", which is set only when a new device is installed.
bool CKelvarDoc::OnTargetPic(bool* changed) {
    if (changed) *changed = false;
    std::optional<std::string> chosen = Requests().Target(m_device ? m_device->GetName() : DEFAULT_CHIP);
    if (!chosen) return m_device != nullptr;
    if (m_device && m_device->GetName() == *chosen) return true;
    std::unique_ptr<KVDevice> device = CreateDevice(*chosen);
    if (!device) {
        Requests().Message(text_of(IDS_DEVICE_FILE_FAILED, {*chosen}), RequestIcon::Stop);
        return m_device != nullptr;
    }
    if (!m_device) {
        m_device = std::move(device);
        if (changed) *changed = true;
        return true;
    }
    // The macros are checked before the pins because FitComponentPins disconnects pins as it goes.
    // In the other order, a chip refused for an icon would already have cost the components their
    // connections.
    KVFlowline* macro = nullptr;
    KVCommand* icon = nullptr;
    if (!CheckMacrosFitDevice(*device, &macro, &icon)) {
        if (Requests().YesNo(tessarin_string(IDS_NOT_ON_TARGET), RequestIcon::Exclamation) && macro && icon) {
            ShowMacro(macro, true);
            SelectAndShowIcon(icon, macro, true);
            macro->SelectOnly(icon);
            redraw_all_views();
        }
        return true;
    }
    // The text has two meanings: the reason for the refusal when FitComponentPins returns false,
    // and the list of lost connections when it returns true.
    std::string text;
    if (!FitComponentPins(*device, text)) {
        Requests().Message(text, RequestIcon::None);
        return true;
    }
    // The former device is destroyed here, after the new one has passed both checks, so pointers
    // and references into it must not be kept across a chip change.
    m_device = std::move(device);
    SetModifiedFlag(true);
    if (changed) *changed = true;
    // Every pin that lost its connection is named, so the user can wire it again.
    if (!text.empty()) Requests().Message(text, RequestIcon::Exclamation);
    return true;
}

// Disconnects the component pins that the given device lacks and lists them in the text. The
// device is the candidate, not yet m_device, so everything here must be asked of the parameter.
bool CKelvarDoc::FitComponentPins(const KVDevice& device, std::string& text) {
    text.clear();
    // An analogue component cannot move to a chip without ADC channels; that
    // is found before any pin is changed, so a refused change changes nothing.
    if (device.GetADCCount() == 0) {
        for (const auto& entry : m_components) {
            if (!entry->is_available()) continue;
            if (get_long(*entry, &tessarin::ITessarinComponent::get_IsAnalogue, "IsAnalogue") != 0) {
                text = text_of(IDS_ANALOGUE_WITHOUT_ADC, {entry->get_display_name()});
                return false;
            }
        }
    }
    // The newline goes only between lines, so the text stays empty when no pin was lost, which
    // OnTargetPic tests to decide whether to show a message.
    auto add_line = [&](std::string line) {
        if (!text.empty()) text += "\n";
        text += line;
    };
    for (const auto& entry : m_components) {
        if (!entry->is_available()) continue;
        tessarin::ITessarinComponent& component = *entry->get_component();
        const std::string name = entry->get_display_name();
        const bool analogue = get_long(*entry, &tessarin::ITessarinComponent::get_IsAnalogue, "IsAnalogue") != 0;
        const std::int32_t pins = get_long(*entry, &tessarin::ITessarinComponent::get_PinCount, "PinCount");
        for (std::int32_t pin = 0; pin < pins; ++pin) {
            const std::int32_t port = get_pin_long(*entry, &tessarin::ITessarinComponent::get_Port, pin, "Port");
            if (analogue) {
                // An analogue component's Port holds an ADC channel and its Bit is not used. With
                // 5 channels, 0 to 4 stay; 5 is set to -1, which means not connected.
                const int channels = device.GetADCCount();
                if (port != -1 && port > channels - 1) {
                    check(component.put_Port(pin, -1), *entry, "Port");
                    add_line(text_of(IDS_ADC_CHANNEL_GONE, {pin, name, port, channels}));
                }
                continue;
            }
            const std::int32_t bit = get_pin_long(*entry, &tessarin::ITessarinComponent::get_Bit, pin, "Bit");
            if (port == -1 && bit == -1) continue;
            // A missing port clears Port, while a missing pin on an existing port clears only Bit.
            // Either -1 is enough for CheckComponentPins to count the pin as not connected.
            if (port >= device.GetPortCount()) {
                check(component.put_Port(pin, -1), *entry, "Port");
            } else if (!bit_on_port(device, port, bit)) {
                check(component.put_Bit(pin, -1), *entry, "Bit");
            } else {
                continue;
            }
            // Port and bit are the values read before the change, so the message names the old
            // connection: port 2, bit 3 on a chip with two ports is reported as port C, bit 3.
            add_line(text_of(IDS_PORT_BIT_GONE, {pin, name, bit, std::string(1, static_cast<char>('A' + port))}));
        }
    }
    return true;
}

// Stores the three settings together and marks the document modified, even if the values are the
// same. The clock also decides which pins undrivable_pin reports, so a change here can alter the
// result of CheckComponentPins.
void CKelvarDoc::change_clock_settings(std::int32_t clock, std::int32_t speed, std::string configuration) {
    m_clock = clock;
    m_speed = speed;
    m_configuration = std::move(configuration);
    SetModifiedFlag(true);
}

// ---- macros and variables ----

KVFlowline* CKelvarDoc::FindMacro(std::string_view name) const {
    for (const auto& macro : m_macros)
        if (macro->GetName() == name) return macro.get();
    return nullptr;
}

// The name must be new, because FindMacro and DeleteMacro reach only the first macro of a name.
// The returned pointer stays valid until that macro is deleted or the macros are reset.
KVFlowline* CKelvarDoc::AddMacro(const std::string& name, const std::string& description) {
    auto macro = std::make_unique<KVFlowline>();
    macro->InitMacro(name, &description);
    m_macros.push_back(std::move(macro));
    SetModifiedFlag(true);
    return m_macros.back().get();
}

// False when the name is unknown or belongs to the first macro. Icons that call the macro are not
// looked for here; IsMacroCalled answers that beforehand.
bool CKelvarDoc::DeleteMacro(std::string_view name) {
    auto it = std::find_if(m_macros.begin(), m_macros.end(), [&](const auto& m) { return m->GetName() == name; });
    // The first macro is the body of main(): a flowchart never loses it.
    if (it == m_macros.end() || it == m_macros.begin()) return false;
    // Its window shows the flowline about to go: it closes first.
    ShowMacro(it->get(), false);
    // The iterator was found before the call to ShowMacro, so the views must not add or remove
    // macros while they handle it.
    m_macros.erase(it);
    SetModifiedFlag(true);
    return true;
}

// Does nothing without a macro or without attached views, so the document's operations also work
// when no window exists.
void CKelvarDoc::ShowMacro(KVFlowline* macro, bool activate) {
    if (macro != nullptr && m_views != nullptr) m_views->ShowMacro(*macro, activate);
}

void CKelvarDoc::SelectAndShowIcon(const KVCommand* icon, KVFlowline* flowline, bool fully_visible) {
    if (icon != nullptr && flowline != nullptr && m_views != nullptr)
        m_views->SelectAndShowIcon(*icon, *flowline, fully_visible);
}

void CKelvarDoc::redraw_all_views() {
    if (m_views != nullptr) m_views->redraw_all();
}

// Searches the macros in document order and stops at the first call. A null macro name is passed
// down as an empty view, whereas a null component stays null.
bool CKelvarDoc::FindMacroCall(const std::string* macro, const std::string* component, KVFlowline** flowline,
                               KVCommand** icon) const {
    const std::string_view macro_name = macro ? std::string_view(*macro) : std::string_view();
    for (const auto& m : m_macros)
        if (m->FindMacroCall(macro_name, component, flowline, icon)) return true;
    return false;
}

bool CKelvarDoc::IsMacroCalled(const std::string* macro, const std::string* component) const {
    KVFlowline* flowline = nullptr;
    KVCommand* icon = nullptr;
    return FindMacroCall(macro, component, &flowline, &icon);
}

namespace {

// The component's macro names, in the given language or, without one, in its current language. A
// failed call gives nullopt, which callers can tell from an empty list.
std::optional<std::vector<std::string>> macro_names(tessarin::ITessarinComponent& component,
                                                    std::optional<std::int32_t> language) {
    tessarin::Variant names;
    const tessarin::HRESULT hr =
        language ? component.get_MacroNamesIn(*language, &names) : component.get_MacroNames(&names);
    if (tessarin::Failed(hr)) return std::nullopt;
    return names.as_strings();
}

}  // namespace

// Translates a component macro's name into the component's current language by its position in the
// lists. If language 0 lists "On", "Off" and the current list is "Ein", "Aus", then "Off" is found
// at index 1 and becomes "Aus". The name comes back unchanged when the component is absent or
// unavailable, or no list contains it.
std::string CKelvarDoc::LocalComponentMacroName(const std::string& instance, const std::string& macro) const {
    const KVComponent* entry = find_component(instance);
    if (entry == nullptr || !entry->is_available()) return macro;
    tessarin::ITessarinComponent& component = *entry->get_component();
    const std::optional<std::vector<std::string>> local = macro_names(component, std::nullopt);
    // A name already in the current list is kept before other languages are tried, since the same
    // word could stand at another position there.
    if (!local || std::find(local->begin(), local->end(), macro) != local->end()) return macro;
    for (std::int32_t language = 0; language < tessarin::kMacroLanguageCount; ++language) {
        const std::optional<std::vector<std::string>> names = macro_names(component, language);
        if (!names) continue;
        const auto found = std::find(names->begin(), names->end(), macro);
        // For a name not found, the index equals the list's size and means nothing, hence the test
        // of the iterator below. The size test covers a current list shorter than the other
        // language's.
        const auto index = static_cast<std::size_t>(found - names->begin());
        if (found != names->end() && index < local->size()) return (*local)[index];
    }
    return macro;
}

// Renames the calls to component macros; calls to the flowchart's own macros are left alone. The
// components must be attached before this runs, because a call whose instance is not found keeps
// its name.
void CKelvarDoc::ResolveComponentCalls() {
    for (const auto& macro : m_macros) {
        for_each_icon(*macro, [this](KVCommand& icon) {
            auto* call = dynamic_cast<KVMacroCallCmd*>(&icon);
            if (call == nullptr || !call->is_component_macro()) return;
            call->set_called_name(LocalComponentMacroName(call->GetInstanceName(), call->get_macro_name()));
        });
    }
}

bool CKelvarDoc::FindVariableUse(std::string_view name, KVFlowline** flowline, KVCommand** icon) const {
    for (const auto& m : m_macros)
        if (m->FindVariableUse(name, flowline, icon)) return true;
    return false;
}

// Only a variable that was really removed marks the document modified. Icons that use it are not
// checked here; FindVariableUse finds them.
bool CKelvarDoc::delete_variable(std::string_view name) {
    if (!m_variables.RemoveVariable(name)) return false;
    SetModifiedFlag();
    return true;
}

// Returns the macro itself, not the flowline that FindOwnerFlowline found for the icon; null when
// no macro holds the icon.
KVFlowline* CKelvarDoc::FindMacroOfIcon(const KVCommand* icon) const {
    for (const auto& m : m_macros)
        if (m->FindOwnerFlowline(icon) != nullptr) return m.get();
    return nullptr;
}

void CKelvarDoc::ClearMacroSelections() {
    for (const auto& m : m_macros) m->ClearSelection();
}

// Stops at the first macro with an error, after at most one message for duplicates and one for
// undefined points. Each message names only the last character collected: duplicates "AC" report
// C.
bool CKelvarDoc::CheckConnectionPoints() const {
    for (const auto& m : m_macros) {
        std::string duplicates;
        std::string undefined;
        if (m->FindConnectionErrors(duplicates, undefined)) continue;
        if (!duplicates.empty())
            Requests().Message(text_of(IDS_CONNECTION_DEFINED_TWICE, {std::string(1, duplicates.back()), m->GetName()}),
                               RequestIcon::Exclamation);
        if (!undefined.empty())
            Requests().Message(text_of(IDS_CONNECTION_NOT_DEFINED, {std::string(1, undefined.back()), m->GetName()}),
                               RequestIcon::Exclamation);
        return false;
    }
    return true;
}

// Returns the end of a sentence that starts "is connected to", or an empty string when there is
// nothing to report. No device, a position outside the ports and a bit that is no port pin all
// count as nothing to report.
std::string CKelvarDoc::undrivable_pin(std::int32_t port, std::int32_t bit, std::int32_t direction) const {
    // A pin the configuration takes at this clock (the crystal's, the reset
    // input), or an open-drain output where the chip is to drive the
    // component.
    if (!m_device || port < 0 || port >= m_device->GetPortCount() || bit < 0 || bit > 7 ||
        (m_device->GetPortMask(port) & (1 << bit)) == 0 ||
        (m_device->GetUsableMask(port, m_clock, direction == tessarin::ioOutput) & (1 << bit)) != 0)
        return {};
    // Port 0 and bit 4 give "RA4".
    const std::string pin = "R" + std::string(1, static_cast<char>('A' + port)) + std::to_string(bit);
    // A pin in the drive mask that is still not usable can only lack the high level, so this is
    // the open-drain case. It arises for outputs only; a switch on the same pin passes the usable
    // test above.
    if ((m_device->GetDriveMask(port, m_clock) & (1 << bit)) != 0)
        return pin + ", which the PIC" + m_device->GetName() +
               " cannot drive high: it is an open-drain output, which only pulls the pin low";
    // Outside the drive mask, the pin belongs to the crystal or is the reset input, so one test
    // tells them apart.
    const bool oscillator = (m_device->GetOscillatorMask(port, m_clock) & (1 << bit)) != 0;
    return pin + ", which the PIC" + m_device->GetName() + " cannot use at " + std::to_string(m_clock) + " Hz: " +
           (oscillator
                ? "it is a pin of the crystal" + (m_device->get_internal_clock() != 0
                                                      ? " at every clock but that of the internal oscillator, " +
                                                            std::to_string(m_device->get_internal_clock()) + " Hz"
                                                      : std::string())
                : std::string("it is the reset input, which only reads"));
}

// Returns true with an empty text when all is well. Otherwise the text holds either all the
// unusable pins or, if there are none, the first component with an unconnected pin. Components
// that are not available are passed over.
bool CKelvarDoc::CheckComponentPins(std::string& text) const {
    text.clear();
    // Every pin on a pin the chip cannot use is named, before any component
    // with an unconnected pin.
    std::string unconnected;
    std::string undrivable;
    int undrivable_pins = 0;
    for (const auto& entry : m_components) {
        if (!entry->is_available()) continue;
        const bool analogue = get_long(*entry, &tessarin::ITessarinComponent::get_IsAnalogue, "IsAnalogue") != 0;
        const std::int32_t pins = get_long(*entry, &tessarin::ITessarinComponent::get_PinCount, "PinCount");
        for (std::int32_t pin = 0; pin < pins; ++pin) {
            const std::int32_t port = get_pin_long(*entry, &tessarin::ITessarinComponent::get_Port, pin, "Port");
            // A channel alone connects an analogue pin; a digital one needs both port and bit.
            bool connected = port != -1;
            if (connected && !analogue)
                connected = get_pin_long(*entry, &tessarin::ITessarinComponent::get_Bit, pin, "Bit") != -1;
            if (!connected) {
                if (unconnected.empty()) unconnected = text_of(IDS_PINS_NOT_CONNECTED, {entry->get_display_name()});
                continue;
            }
            // An analogue Port is a channel number, which undrivable_pin would misread as a port.
            if (analogue) continue;
            const std::string why =
                undrivable_pin(port, get_pin_long(*entry, &tessarin::ITessarinComponent::get_Bit, pin, "Bit"),
                               get_pin_long(*entry, &tessarin::ITessarinComponent::get_Direction, pin, "Direction"));
            if (why.empty()) continue;
            std::string name;
            // The name only serves the message, so a failure to get it does not throw as the other
            // calls do.
            if (entry->get_component() != nullptr) entry->get_component()->get_PinName(pin, &name);
            undrivable +=
                "Pin " + name + " of component " + entry->get_display_name() + " is connected to " + why + ". ";
            ++undrivable_pins;
        }
    }
    if (!undrivable.empty()) {
        // Each entry already ends with a full stop and a space, so the advice follows directly.
        // The count only chooses between "pin" and "pins".
        text = undrivable + "Simulation and compilation may not behave as expected. Connect the " +
               (undrivable_pins == 1 ? "pin" : "pins") + " elsewhere with Component Connections...";
        return false;
    }
    text = unconnected;
    return unconnected.empty();
}

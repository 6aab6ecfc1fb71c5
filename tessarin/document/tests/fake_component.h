// A component for the document's tests: pins, macros and code as a test sets
// them, its pins kept in a stream "Contents" of its storage, and a factory
// that makes the classes a test names. Its macro bodies call none of its own
// macros.
#pragma once

#include "components/interface/component.h"
#include "tessarin/document/document.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fake {

// A value of -1 in either field means the pin is not connected, which is how each new pin starts.
// Save keeps each field in one signed byte, so values from -128 to 127 come back from Load as they
// were.
struct Pin {
    std::int32_t port = -1;
    std::int32_t bit = -1;
};

// A macro has no id of its own: its index in Component::macros is the id the macro getters take,
// so inserting or removing one renumbers those behind it.
struct Macro {
    std::string name;
    bool is_function = false;
    std::vector<std::string> parameters;
    std::string code;
    bool is_private = false;
    // The name in the other language (French); empty: the same as name.
    std::string french;
};

// The text must be a well-formed class id, since value() is taken without looking at whether the
// parse succeeded.
inline tessarin::ClassId id(const char* text) { return tessarin::ClassId::parse(text).value(); }

// Attaches a component object to the document as the program's host does once
// its checks have passed: an entry with the type name and instance number of
// its display name and the object's class id, taken over by the document.
inline KVComponent* attach(CKelvarDoc& document, std::unique_ptr<tessarin::ITessarinComponent> component,
                           std::string type_name, std::int32_t instance) {
    auto entry = std::make_unique<KVComponent>(std::move(type_name), instance);
    // The class id has to be read here, before the next line moves the component away and leaves
    // the pointer null. Without a component the entry is still attached, with no class id set.
    if (component) entry->set_class_id(component->get_class_id());
    entry->set_component(std::move(component));
    return document.attach_component(std::move(entry));
}

// One object plays both the component and its control. The public fields are read afresh on each
// call, so a test may change them after the component is attached and the next call answers
// accordingly. Answers go out through the helpers at the end: a null result pointer gives
// E_POINTER, and an id outside the list gives E_INVALIDARG.
class Component : public tessarin::ITessarinComponent, public tessarin::ITessarinControl {
public:
    explicit Component(tessarin::ClassId clsid) : m_clsid(clsid) {}

    std::vector<Pin> pins;
    std::vector<Macro> macros;
    bool analogue = false;
    std::string initialisation;
    std::string interrupt;
    // Makes Save or Load fail, as a component with a full disk or a damaged
    // stream would.
    bool fail_save = false;
    // Looked at before the storage is touched, so a Load made to fail leaves the pins as they
    // were.
    bool fail_load = false;
    // Settings the host passed before generating code.
    std::int32_t clock = 0;
    std::string target;

    // ---- members ----
    tessarin::HRESULT get_MultipleAllowed(std::int32_t* v) override { return put(v, 1); }
    // The names go out in the order of the list, so a name's position is the id the other macro
    // getters expect.
    tessarin::HRESULT get_MacroNames(tessarin::Variant* v) override {
        if (!v) return tessarin::E_POINTER;
        std::vector<std::string> names;
        for (const Macro& m : macros) names.push_back(m.name);
        *v = tessarin::Variant::strings(names);
        return tessarin::S_OK;
    }
    // The id is judged before the pointer: a bad id together with a null pointer gives
    // E_INVALIDARG, not E_POINTER.
    tessarin::HRESULT get_MacroIsFunction(std::int32_t id, std::int32_t* v) override {
        return macro(id) ? put(v, macro(id)->is_function ? 1 : 0) : tessarin::E_INVALIDARG;
    }
    tessarin::HRESULT get_MacroParameters(std::int32_t id, tessarin::Variant* v) override {
        if (!macro(id)) return tessarin::E_INVALIDARG;
        if (!v) return tessarin::E_POINTER;
        *v = tessarin::Variant::strings(macro(id)->parameters);
        return tessarin::S_OK;
    }
    tessarin::HRESULT get_MacroCode(std::int32_t id, std::string* v) override {
        if (!macro(id)) return tessarin::E_INVALIDARG;
        return put_text(v, macro(id)->code);
    }
    tessarin::HRESULT get_IsSimulating(std::int32_t* v) override { return put(v, 0); }
    tessarin::HRESULT get_PinCount(std::int32_t* v) override { return put(v, static_cast<std::int32_t>(pins.size())); }
    // Derived from the text itself, so the flag and get_InitialisationCode cannot disagree; a test
    // only sets the text. The interrupt pair works the same way.
    tessarin::HRESULT get_HasInitialisation(std::int32_t* v) override { return put(v, initialisation.empty() ? 0 : 1); }
    tessarin::HRESULT get_HasInterrupts(std::int32_t* v) override { return put(v, interrupt.empty() ? 0 : 1); }
    tessarin::HRESULT get_HasExclusiveInts(std::int32_t* v) override { return put(v, 0); }
    tessarin::HRESULT get_InitialisationCode(std::string* v) override { return put_text(v, initialisation); }
    tessarin::HRESULT get_InterruptCode(std::string* v) override { return put_text(v, interrupt); }
    // An empty list, in keeping with the 0 that get_HasExclusiveInts answers.
    tessarin::HRESULT get_ExclusiveInterrupts(tessarin::Variant* v) override {
        if (!v) return tessarin::E_POINTER;
        *v = tessarin::Variant::longs({});
        return tessarin::S_OK;
    }
    tessarin::HRESULT get_PinName(std::int32_t id, std::string* v) override {
        return pin(id) ? put_text(v, "Pin" + std::to_string(id)) : tessarin::E_INVALIDARG;
    }
    tessarin::HRESULT get_DesiredPort(std::int32_t id, std::int32_t* v) override { return pin_value(id, v, 1); }
    tessarin::HRESULT get_Direction(std::int32_t id, std::int32_t* v) override {
        return pin_value(id, v, tessarin::ioOutput);
    }
    tessarin::HRESULT get_PortMandatory(std::int32_t id, std::int32_t* v) override { return pin_value(id, v, 0); }
    // Ids start at 0, so -1 names no pin of the component.
    tessarin::HRESULT get_SamePortAsID(std::int32_t id, std::int32_t* v) override { return pin_value(id, v, -1); }
    tessarin::HRESULT get_Description(std::string* v) override { return put_text(v, "A component of the tests"); }
    // Wishes wrap round after eight pins: pin 9 asks for bit 1, as pin 1 does, and both ask for
    // port 1. Neither the port nor the bit is mandatory.
    tessarin::HRESULT get_DesiredBit(std::int32_t id, std::int32_t* v) override { return pin_value(id, v, id % 8); }
    tessarin::HRESULT get_BitMandatory(std::int32_t id, std::int32_t* v) override { return pin_value(id, v, 0); }
    tessarin::HRESULT get_Port(std::int32_t id, std::int32_t* v) override {
        return pin(id) ? put(v, pin(id)->port) : tessarin::E_INVALIDARG;
    }
    // The value is stored without a range check, and -1 disconnects the pin again.
    tessarin::HRESULT put_Port(std::int32_t id, std::int32_t value) override {
        if (!pin(id)) return tessarin::E_INVALIDARG;
        pin(id)->port = value;
        return tessarin::S_OK;
    }
    tessarin::HRESULT get_Bit(std::int32_t id, std::int32_t* v) override {
        return pin(id) ? put(v, pin(id)->bit) : tessarin::E_INVALIDARG;
    }
    tessarin::HRESULT put_Bit(std::int32_t id, std::int32_t value) override {
        if (!pin(id)) return tessarin::E_INVALIDARG;
        pin(id)->bit = value;
        return tessarin::S_OK;
    }
    // Both halves of each connection must be set: a pin with port 1 and bit -1 still gives 0. A
    // component without pins counts as connected, as the loop finds nothing to object to.
    tessarin::HRESULT get_ConnectedOK(std::int32_t* v) override {
        for (const Pin& p : pins)
            if (p.port == -1 || p.bit == -1) return put(v, 0);
        return put(v, 1);
    }
    tessarin::HRESULT StartSimulation() override { return tessarin::S_OK; }
    tessarin::HRESULT StopSimulation() override { return tessarin::S_OK; }
    tessarin::HRESULT get_SimIODirection(std::int32_t id, std::int32_t* v) override {
        return pin_value(id, v, tessarin::ioOutput);
    }
    // One zero for each pin, so the length follows the list as it stands at the call.
    tessarin::HRESULT SimReadPins(tessarin::Variant* v) override {
        if (!v) return tessarin::E_POINTER;
        *v = tessarin::Variant::bools(std::vector<std::int32_t>(pins.size(), 0));
        return tessarin::S_OK;
    }
    tessarin::HRESULT SimWritePins(const tessarin::Variant&) override { return tessarin::S_OK; }
    // Only the cycle count is written, always 1; the buffer and the variant for results stay as
    // the caller left them.
    tessarin::HRESULT SimMacroCall(std::int32_t, const tessarin::Variant&, std::uint8_t*, tessarin::Variant*,
                                   std::int32_t* cycles) override {
        return put(cycles, 1);
    }
    tessarin::HRESULT KeyDown(std::int32_t) override { return tessarin::S_OK; }
    tessarin::HRESULT KeyUp(std::int32_t) override { return tessarin::S_OK; }
    tessarin::HRESULT get_SupportsKeys(std::int32_t* v) override { return put(v, 0); }
    tessarin::HRESULT get_IsAnalogue(std::int32_t* v) override { return put(v, analogue ? 1 : 0); }
    tessarin::HRESULT get_MacroIsPrivate(std::int32_t id, std::int32_t* v) override {
        return macro(id) ? put(v, macro(id)->is_private ? 1 : 0) : tessarin::E_INVALIDARG;
    }
    tessarin::HRESULT put_ClockSpeed(std::int32_t value) override {
        clock = value;
        return tessarin::S_OK;
    }
    tessarin::HRESULT put_PICAnalogueBits(std::int32_t) override { return tessarin::S_OK; }
    tessarin::HRESULT put_ADCCaptureCode(const std::string&) override { return tessarin::S_OK; }
    tessarin::HRESULT put_ADCReadHighCode(const std::string&) override { return tessarin::S_OK; }
    tessarin::HRESULT put_ADCReadLowCode(const std::string&) override { return tessarin::S_OK; }
    tessarin::HRESULT put_TargetController(const std::string& value) override {
        target = value;
        return tessarin::S_OK;
    }
    tessarin::HRESULT Refresh() override { return tessarin::S_OK; }
    // The same object under its other interface: the pointer carries no ownership and lasts only
    // as long as the component.
    tessarin::ITessarinControl* Control() override { return this; }
    tessarin::ClassId get_class_id() const override { return m_clsid; }
    // Falls back macro by macro, so the list keeps the length and order of get_MacroNames and the
    // ids hold in either language. With "Start" (French "Demarrer") and "Stop" (no French name),
    // French gives "Demarrer", "Stop".
    tessarin::HRESULT get_MacroNamesIn(std::int32_t language, tessarin::Variant* v) override {
        if (!v) return tessarin::E_POINTER;
        if (language < 0 || language >= tessarin::kMacroLanguageCount) return tessarin::E_INVALIDARG;
        std::vector<std::string> names;
        for (const Macro& m : macros)
            names.push_back(language == tessarin::kMacroLanguageFrench && !m.french.empty() ? m.french : m.name);
        *v = tessarin::Variant::strings(names);
        return tessarin::S_OK;
    }

    // ---- control ----
    void set_site(tessarin::IControlSite*) override {}
    void GetExtent(std::int32_t* w, std::int32_t* h) const override {
        *w = 10;
        *h = 10;
    }
    void Draw(QPainter&) override {}
    void mouse_down(int, std::int32_t, std::int32_t) override {}
    void mouse_up(int, std::int32_t, std::int32_t) override {}
    tessarin::HRESULT key_pressed(int, bool) override { return tessarin::S_FALSE; }
    tessarin::HRESULT init_new() override { return tessarin::S_OK; }
    // "Contents": one byte per pin count, then port and bit of each pin as
    // signed bytes.
    tessarin::HRESULT Load(tessarin::IComponentStorage* storage) override {
        std::vector<std::uint8_t> bytes;
        // The order of the tests matters: the storage is used only once it is known not to be
        // null, and the emptiness test protects the reading of bytes[0] below.
        if (fail_load || !storage || !storage->read_stream("Contents", &bytes) || bytes.empty())
            return tessarin::E_UNEXPECTED;
        // The length must match the count exactly, for example 5 bytes for 2 pins; the loop below
        // relies on this for its indexes. Up to here the pins are untouched, so a refused stream
        // changes nothing.
        if (bytes.size() != 1 + 2 * std::size_t{bytes[0]}) return tessarin::E_UNEXPECTED;
        pins.assign(bytes[0], Pin{});
        for (std::size_t i = 0; i < pins.size(); ++i) {
            // The signed cast turns a stored 255 back into -1, not connected. Pin 1 is read from
            // bytes 3 and 4.
            pins[i].port = static_cast<std::int8_t>(bytes[1 + 2 * i]);
            pins[i].bit = static_cast<std::int8_t>(bytes[2 + 2 * i]);
        }
        return tessarin::S_OK;
    }
    tessarin::HRESULT Save(tessarin::IComponentStorage* storage) override {
        if (fail_save || !storage) return tessarin::E_FAIL;
        // The braces make a vector holding one element, the pin count; parentheses would make a
        // vector of that many zeros. The count has a single byte, so the format holds up to 255
        // pins.
        std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(pins.size())};
        for (const Pin& p : pins) {
            bytes.push_back(static_cast<std::uint8_t>(p.port));
            bytes.push_back(static_cast<std::uint8_t>(p.bit));
        }
        return storage->write_stream("Contents", bytes) ? tessarin::S_OK : tessarin::E_FAIL;
    }
    // A constant answer: changes made by put_Port or put_Bit do not show here.
    tessarin::HRESULT IsDirty() override { return tessarin::S_FALSE; }

private:
    static tessarin::HRESULT put(std::int32_t* v, std::int32_t value) {
        if (!v) return tessarin::E_POINTER;
        *v = value;
        return tessarin::S_OK;
    }
    static tessarin::HRESULT put_text(std::string* v, const std::string& value) {
        if (!v) return tessarin::E_POINTER;
        *v = value;
        return tessarin::S_OK;
    }
    // Gives null for a negative id or one past the end, which callers test before use. The pointer
    // leads into the vector, so it must not be kept across a change to the list.
    Macro* macro(std::int32_t id) {
        return id >= 0 && id < static_cast<std::int32_t>(macros.size()) ? &macros[static_cast<std::size_t>(id)]
                                                                        : nullptr;
    }
    Pin* pin(std::int32_t id) {
        return id >= 0 && id < static_cast<std::int32_t>(pins.size()) ? &pins[static_cast<std::size_t>(id)] : nullptr;
    }
    // For answers that are the same whatever the pin holds: the id only has to exist.
    tessarin::HRESULT pin_value(std::int32_t id, std::int32_t* v, std::int32_t value) {
        return pin(id) ? put(v, value) : tessarin::E_INVALIDARG;
    }

    tessarin::ClassId m_clsid;
};

// Makes the classes it knows; every component it made is listed in order.
class Factory : public ComponentFactory {
public:
    std::map<std::string, std::function<void(Component&)>> classes;  // class id text -> set-up
    // These pointers do not own: whoever called Create does, and an entry dangles once its
    // component is destroyed.
    std::vector<Component*> made;

    // A class not in the map gives null and leaves the list of made components alone. The key must
    // be spelled exactly as ClassId::text() writes it.
    std::unique_ptr<tessarin::ITessarinComponent> Create(const tessarin::ClassId& clsid) override {
        auto it = classes.find(clsid.text());
        if (it == classes.end()) return nullptr;
        auto component = std::make_unique<Component>(clsid);
        // The set-up runs anew for each component, before the caller sees it. A later Load
        // therefore replaces the pins set here, while macros and code stay.
        it->second(*component);
        // The address is noted while this function still holds the component; the return then
        // hands ownership to the caller.
        made.push_back(component.get());
        return component;
    }
};

}  // namespace fake

// A component for the host's tests that writes every call the host makes on
// it into a log shared by all components of a test ("LED0.PinCount",
// "LED0.Port(2)=1"), answers from a pin table that the test sets, and fails
// any member that the test names, as a broken component would.
#pragma once

#include "components/interface/component.h"
#include "tessarin/document/document.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace host_test {

using tessarin::HRESULT;

// One row of the pin table. The first three fields, direction and bit_mandatory are what the
// component answers about its wishes; port and bit are the connection, which put_Port and put_Bit
// change. A connection of -1 means none, so a new pin starts unconnected.
struct FakePin {
    std::int32_t desired_port = 1;
    std::int32_t desired_bit = 0;
    std::int32_t same_port_as = -1;
    std::int32_t direction = tessarin::ioOutput;
    std::int32_t port = -1;
    std::int32_t bit = -1;
    std::int32_t bit_mandatory = 0;
};

// What a test decides about one component. With failing_member left empty nothing fails, since no
// member is logged under an empty name.
struct FakeSettings {
    std::vector<FakePin> pins;
    bool analogue = false;
    bool multiple_allowed = true;
    std::int32_t supports_keys = 0;
    // The member (as logged, without arguments) that answers E_FAIL.
    std::string failing_member;
};

// One object serves both interfaces. Most members pass through note(), which writes the log line
// first and then decides on failure, so a failing call is still seen in the log. The painting,
// mouse, site and dirty members stay out of the log.
class LoggingComponent : public tessarin::ITessarinComponent, public tessarin::ITessarinControl {
public:
    // The settings become the component's own, while the log is borrowed and must outlive the
    // component.
    LoggingComponent(tessarin::ClassId clsid, std::string tag, FakeSettings settings, std::vector<std::string>* log)
        : m_clsid(clsid), m_tag(std::move(tag)), s(std::move(settings)), m_log(log) {}

    // Gives the live settings, so a test can change pins or name a failing member after the
    // component was made.
    FakeSettings& Settings() { return s; }

    HRESULT get_MultipleAllowed(std::int32_t* v) override {
        // The bool reaches the caller as 1 or 0.
        return answer("MultipleAllowed", "", v, s.multiple_allowed);
    }
    // Leaves no line in the log, yet can still be made to fail by its name.
    HRESULT get_MacroNames(tessarin::Variant* v) override {
        if (failing("MacroNames")) return tessarin::E_FAIL;
        *v = tessarin::Variant::strings({});
        return tessarin::S_OK;
    }
    HRESULT get_MacroIsFunction(std::int32_t, std::int32_t* v) override { return answer("MacroIsFunction", "", v, 0); }
    // Members that just call note() leave their output parameter untouched even when they answer
    // S_OK.
    HRESULT get_MacroParameters(std::int32_t, tessarin::Variant*) override { return note("MacroParameters"); }
    HRESULT get_MacroCode(std::int32_t, std::string*) override { return note("MacroCode"); }
    HRESULT get_IsSimulating(std::int32_t* v) override { return answer("IsSimulating", "", v, 0); }
    HRESULT get_PinCount(std::int32_t* v) override {
        // Counted from the table at each call, so pins added through Settings() show at once.
        return answer("PinCount", "", v, static_cast<std::int32_t>(s.pins.size()));
    }
    HRESULT get_HasInitialisation(std::int32_t* v) override { return answer("HasInitialisation", "", v, 0); }
    HRESULT get_HasInterrupts(std::int32_t* v) override { return answer("HasInterrupts", "", v, 0); }
    HRESULT get_HasExclusiveInts(std::int32_t* v) override { return answer("HasExclusiveInts", "", v, 0); }
    HRESULT get_InitialisationCode(std::string*) override { return note("InitialisationCode"); }
    HRESULT get_InterruptCode(std::string*) override { return note("InterruptCode"); }
    HRESULT get_ExclusiveInterrupts(tessarin::Variant*) override { return note("ExclusiveInterrupts"); }
    HRESULT get_PinName(std::int32_t, std::string*) override { return note("PinName"); }
    HRESULT get_DesiredPort(std::int32_t p, std::int32_t* v) override {
        return pin_answer("DesiredPort", p, v, &FakePin::desired_port);
    }
    HRESULT get_Direction(std::int32_t p, std::int32_t* v) override {
        return pin_answer("Direction", p, v, &FakePin::direction);
    }
    // Neither checks nor logs the pin number: the line reads "LED0.PortMandatory" for any pin.
    HRESULT get_PortMandatory(std::int32_t, std::int32_t* v) override { return answer("PortMandatory", "", v, 0); }
    HRESULT get_SamePortAsID(std::int32_t p, std::int32_t* v) override {
        return pin_answer("SamePortAsID", p, v, &FakePin::same_port_as);
    }
    HRESULT get_Description(std::string*) override { return note("Description"); }
    HRESULT get_DesiredBit(std::int32_t p, std::int32_t* v) override {
        return pin_answer("DesiredBit", p, v, &FakePin::desired_bit);
    }
    HRESULT get_BitMandatory(std::int32_t p, std::int32_t* v) override {
        return pin_answer("BitMandatory", p, v, &FakePin::bit_mandatory);
    }
    // Reading and writing share the name "Port": a read logs "LED0.Port(2)", a write
    // "LED0.Port(2)=1". Naming "Port" as the failing member therefore fails both; the same holds
    // for "Bit".
    HRESULT get_Port(std::int32_t p, std::int32_t* v) override { return pin_answer("Port", p, v, &FakePin::port); }
    HRESULT put_Port(std::int32_t p, std::int32_t value) override { return pin_put("Port", p, value, &FakePin::port); }
    HRESULT get_Bit(std::int32_t p, std::int32_t* v) override { return pin_answer("Bit", p, v, &FakePin::bit); }
    HRESULT put_Bit(std::int32_t p, std::int32_t value) override { return pin_put("Bit", p, value, &FakePin::bit); }
    HRESULT get_ConnectedOK(std::int32_t* v) override {
        // An analogue component needs just a port for each pin, others a bit as well. A pin with
        // port 1 and bit -1 thus gives -1 (true) when analogue and 0 otherwise. Without pins the
        // answer is true.
        bool ok = true;
        for (const FakePin& pin : s.pins) ok = ok && pin.port != -1 && (s.analogue || pin.bit != -1);
        return answer("ConnectedOK", "", v, ok ? -1 : 0);
    }
    HRESULT StartSimulation() override { return note("StartSimulation"); }
    HRESULT StopSimulation() override { return note("StopSimulation"); }
    HRESULT get_SimIODirection(std::int32_t, std::int32_t* v) override { return answer("SimIODirection", "", v, 1); }
    HRESULT SimReadPins(tessarin::Variant*) override { return note("SimReadPins"); }
    HRESULT SimWritePins(const tessarin::Variant&) override { return note("SimWritePins"); }
    HRESULT SimMacroCall(std::int32_t, const tessarin::Variant&, std::uint8_t*, tessarin::Variant*,
                         std::int32_t*) override {
        return note("SimMacroCall");
    }
    HRESULT KeyDown(std::int32_t e) override { return note("KeyDown", "(" + std::to_string(e) + ")"); }
    HRESULT KeyUp(std::int32_t e) override { return note("KeyUp", "(" + std::to_string(e) + ")"); }
    HRESULT get_SupportsKeys(std::int32_t* v) override { return answer("SupportsKeys", "", v, s.supports_keys); }
    HRESULT get_IsAnalogue(std::int32_t* v) override { return answer("IsAnalogue", "", v, s.analogue ? 1 : 0); }
    HRESULT get_MacroIsPrivate(std::int32_t, std::int32_t* v) override { return answer("MacroIsPrivate", "", v, 0); }
    // The value is part of the logged detail, as in "LED0.ClockSpeed=4000000", but a test names
    // the failing member without it, as "ClockSpeed".
    HRESULT put_ClockSpeed(std::int32_t v) override { return note("ClockSpeed", "=" + std::to_string(v)); }
    HRESULT put_PICAnalogueBits(std::int32_t v) override { return note("PICAnalogueBits", "=" + std::to_string(v)); }
    HRESULT put_ADCCaptureCode(const std::string&) override { return note("ADCCaptureCode"); }
    HRESULT put_ADCReadHighCode(const std::string&) override { return note("ADCReadHighCode"); }
    HRESULT put_ADCReadLowCode(const std::string&) override { return note("ADCReadLowCode"); }
    HRESULT put_TargetController(const std::string& v) override { return note("TargetController", "=" + v); }
    HRESULT Refresh() override { return note("Refresh"); }
    // Both interfaces are the same object, so calls through either end up in one log under one
    // tag.
    tessarin::ITessarinControl* Control() override { return this; }
    tessarin::ClassId get_class_id() const override { return m_clsid; }
    // Gives the same empty list whatever the first argument is.
    HRESULT get_MacroNamesIn(std::int32_t, tessarin::Variant* v) override { return get_MacroNames(v); }

    void set_site(tessarin::IControlSite*) override {}
    // Returns nothing, so it cannot be made to fail; it logs as "Extent", not under its own name.
    void GetExtent(std::int32_t* w, std::int32_t* h) const override {
        m_log->push_back(m_tag + ".Extent");
        *w = 20;
        *h = 20;
    }
    void Draw(QPainter&) override {}
    void mouse_down(int, std::int32_t, std::int32_t) override {}
    void mouse_up(int, std::int32_t, std::int32_t) override {}
    HRESULT key_pressed(int, bool) override { return tessarin::S_FALSE; }
    // The logged name is "InitNew", and that is the spelling failing_member needs.
    HRESULT init_new() override { return note("InitNew"); }
    // Load and Save never touch the storage: after a load the pins are still those of the settings
    // given at construction or changed since.
    HRESULT Load(tessarin::IComponentStorage*) override { return note("Load"); }
    HRESULT Save(tessarin::IComponentStorage*) override { return note("Save"); }
    HRESULT IsDirty() override { return tessarin::S_FALSE; }

private:
    bool failing(const std::string& member) const { return member == s.failing_member; }
    // The detail goes into the log but not into the comparison, so a member fails for every pin or
    // value alike.
    HRESULT note(const std::string& member, const std::string& detail = std::string()) {
        m_log->push_back(m_tag + "." + member + detail);
        return failing(member) ? tessarin::E_FAIL : tessarin::S_OK;
    }
    HRESULT answer(const std::string& member, const std::string& detail, std::int32_t* v, std::int32_t value) {
        const HRESULT hr = note(member, detail);
        // On failure the caller's variable keeps its old value, which lets a test see whether the
        // host looks at the result.
        if (hr == tessarin::S_OK) *v = value;
        return hr;
    }
    // Null for a number outside the table, including 0 when there are no pins. The pointer holds
    // until the table is resized.
    FakePin* pin(std::int32_t p) {
        return p >= 0 && p < static_cast<std::int32_t>(s.pins.size()) ? &s.pins[static_cast<std::size_t>(p)] : nullptr;
    }
    // The pointer to member picks the column of the pin table, so one function serves all the
    // per-pin reads.
    HRESULT pin_answer(const std::string& member, std::int32_t p, std::int32_t* v, std::int32_t FakePin::*field) {
        if (!pin(p)) return tessarin::E_INVALIDARG;
        return answer(member, "(" + std::to_string(p) + ")", v, pin(p)->*field);
    }
    HRESULT pin_put(const std::string& member, std::int32_t p, std::int32_t value, std::int32_t FakePin::*field) {
        // A pin outside the table is refused before note(), so such a call leaves no line in the
        // log.
        if (!pin(p)) return tessarin::E_INVALIDARG;
        const HRESULT hr = note(member, "(" + std::to_string(p) + ")=" + std::to_string(value));
        // Stored after note() agreed: a failing put is logged, but the pin keeps its former
        // connection.
        if (hr == tessarin::S_OK) pin(p)->*field = value;
        return hr;
    }

    tessarin::ClassId m_clsid;
    std::string m_tag;
    FakeSettings s;
    std::vector<std::string>* m_log;
};

// Makes the classes a test describes; each object is tagged with its class's
// tag and a running number ("LED#0", "LED#1") and kept in made.
class LoggingFactory : public ComponentFactory {
public:
    std::map<std::string, std::pair<std::string, FakeSettings>> classes;  // class id text -> tag, settings
    std::vector<std::string> log;
    // Plain pointers for the test's use; the caller of Create owns the objects. An entry dangles
    // once its component is destroyed, but stays in the list because its length gives the next
    // number.
    std::vector<LoggingComponent*> made;

    std::unique_ptr<tessarin::ITessarinComponent> Create(const tessarin::ClassId& clsid) override {
        // Logged before the lookup, so asking for an unknown class is seen too, although it
        // answers null and uses up no number.
        log.push_back("create " + clsid.text());
        const auto it = classes.find(clsid.text());
        if (it == classes.end()) return nullptr;
        // The number counts the objects of all classes together: an LED made after one component
        // of another class is "LED#1". The settings are copied, so a later change in classes
        // affects new objects only. The components write into this factory's log, so the factory
        // must outlive them.
        auto c = std::make_unique<LoggingComponent>(clsid, it->second.first + "#" + std::to_string(made.size()),
                                                    it->second.second, &log);
        made.push_back(c.get());
        return c;
    }
};

}  // namespace host_test

/*
 * Carries pin levels and analogue values between the attached components and the simulated ports
 * and channels. Each exchange walks the components of one kind, asks each pin where it is
 * connected, and copies values one way. Every component call is checked, and a failure leaves by
 * exception, so values copied before it stay in place. Reading marks the bits that components
 * drive, and writing relies on those marks to decide which pins are high.
 */
#include "tessarin/sim/pin_exchange.h"

#include "tessarin/document/document.h"

#include <cstdio>

namespace {

using tessarin::ITessarinComponent;

using PinMember = tessarin::HRESULT (ITessarinComponent::*)(std::int32_t, std::int32_t*);

// The member pointer lets Port, Bit and SimIODirection share one checked call; the name serves
// only the error text. The value is returned only when the call succeeded.
std::int32_t pin_value(const KVComponent& entry, PinMember member, std::int32_t pin, const char* name) {
    std::int32_t value = 0;
    check_component_result((entry.get_component()->*member)(pin, &value), entry, name);
    return value;
}

std::int32_t component_value(const KVComponent& entry, tessarin::HRESULT (ITessarinComponent::*member)(std::int32_t*),
                             const char* name) {
    std::int32_t value = 0;
    check_component_result((entry.get_component()->*member)(&value), entry, name);
    return value;
}

bool is_analogue(const KVComponent& entry) {
    return component_value(entry, &ITessarinComponent::get_IsAnalogue, "IsAnalogue") != 0;
}

// Calls the visit for every available component of the kind asked for.
template <class Visit>
void for_components(const CKelvarDoc& document, bool analogue, Visit visit) {
    // Availability is tested first, because asking for the kind already calls into the component,
    // which an unavailable entry does not have.
    for (const auto& entry : document.get_components()) {
        if (!entry->is_available() || is_analogue(*entry) != analogue) continue;
        visit(*entry, *entry->get_component());
    }
}

}  // namespace

// The cast makes a negative result print as eight hex digits, for example 0x80004005, which with
// its terminator fits the 16 bytes. The simulation control catches the exception and shows its
// text to the user.
void check_component_result(tessarin::HRESULT result, const KVComponent& entry, const char* member) {
    if (tessarin::succeeded(result)) return;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
    throw ComponentError("The component " + entry.get_display_name() + " failed in " + member + " (" + code +
                         "); the simulation has halted.");
}

// For an analogue component the Port of a pin holds its ADC channel, and -1 means that the pin is
// not connected.
void MarkAnalogueChannels(const CKelvarDoc& document, KVAnalogueChannels& channels) {
    for_components(document, true, [&](const KVComponent& entry, ITessarinComponent&) {
        const std::int32_t count = component_value(entry, &ITessarinComponent::get_PinCount, "PinCount");
        for (std::int32_t pin = 0; pin < count; ++pin) {
            const std::int32_t channel = pin_value(entry, &ITessarinComponent::get_Port, pin, "Port");
            if (channel != -1) channels.SetInUse(channel, 1);
        }
    });
}

void ReadAnalogueInputs(const CKelvarDoc& document, KVAnalogueChannels& channels) {
    for_components(document, true, [&](const KVComponent& entry, ITessarinComponent& component) {
        tessarin::Variant values;
        check_component_result(component.SimReadPins(&values), entry, "SimReadPins");
        const std::vector<double>& reals = values.as_reals();
        // The returned array sets the number of pins visited here, not PinCount.
        for (std::size_t pin = 0; pin < reals.size(); ++pin) {
            const std::int32_t channel =
                pin_value(entry, &ITessarinComponent::get_Port, static_cast<std::int32_t>(pin), "Port");
            channels.SetValue(channel, reals[pin]);
        }
    });
}

void ReadComponentPins(const CKelvarDoc& document, KVPort& ports) {
    for_components(document, false, [&](const KVComponent& entry, ITessarinComponent& component) {
        tessarin::Variant levels;
        check_component_result(component.SimReadPins(&levels), entry, "SimReadPins");
        const std::vector<std::int32_t>& bools = levels.as_longs();
        for (std::size_t i = 0; i < bools.size(); ++i) {
            const auto pin = static_cast<std::int32_t>(i);
            // Pins of another direction are skipped before any port access, so their bits keep the
            // level they had and are not marked as driven.
            if (pin_value(entry, &ITessarinComponent::get_SimIODirection, pin, "SimIODirection") != tessarin::ioInput)
                continue;
            const std::int32_t port = pin_value(entry, &ITessarinComponent::get_Port, pin, "Port");
            const std::int32_t bit = pin_value(entry, &ITessarinComponent::get_Bit, pin, "Bit");
            if (port == -1 || bit == -1) continue;
            // A low level is written too; otherwise a bit set in an earlier step would stay high
            // after the component let it fall.
            if (bools[i] != 0)
                ports.SetBit(port, bit);
            else
                ports.ClearBit(port, bit);
            ports.SetDriven(port, bit);
        }
    });
}

void WriteComponentPins(const CKelvarDoc& document, const KVPort& ports) {
    // A pin the chip cannot drive high under its configuration (a crystal's
    // pin, the reset input, an open-drain output) is high only where a
    // component drives it.
    const KVDevice* device = document.GetDevice();
    // A set port bit is not enough. An open-drain output with its bit at 1 is missing from the
    // chip's mask and reads low until a component drives that bit high. Without a device, only
    // driven bits can be high.
    const auto high = [&](std::int32_t port, std::int32_t bit) {
        if (!ports.GetBit(port, bit)) return false;
        return ports.IsDriven(port, bit) ||
               (device != nullptr && (device->GetHighDriveMask(port, document.get_clock()) & (1 << bit)) != 0);
    };
    for_components(document, false, [&](const KVComponent& entry, ITessarinComponent& component) {
        const std::int32_t count = component_value(entry, &ITessarinComponent::get_PinCount, "PinCount");
        // A negative count gives an empty array instead of a huge size. Entries start at 0, so
        // unconnected pins need no further step.
        std::vector<std::int32_t> levels(static_cast<std::size_t>(count < 0 ? 0 : count), 0);
        for (std::int32_t pin = 0; pin < count; ++pin) {
            const std::int32_t port = pin_value(entry, &ITessarinComponent::get_Port, pin, "Port");
            const std::int32_t bit = pin_value(entry, &ITessarinComponent::get_Bit, pin, "Bit");
            // The test for -1 comes first, so the mask is never shifted by a negative bit number.
            // True is stored as -1, the automation convention for booleans.
            if (port != -1 && bit != -1 && high(port, bit)) levels[static_cast<std::size_t>(pin)] = -1;
        }
        const tessarin::Variant pins = tessarin::Variant::bools(std::move(levels));
        check_component_result(component.SimWritePins(pins), entry, "SimWritePins");
    });
}

// The five simulation components' stored state: the "Contents" stream of a
// component's sub-storage (KVCOMPSTGn) in a user's flowchart, read by the
// component's Load. The first byte picks the component, the rest is the
// stream. What was read must save again and answer for its pins and macros.
#include "fuzz/fuzz_target.h"

#include "components/dorvel/seven_segment.h"
#include "components/interface/memory_storage.h"
#include "components/lcd/lcd_display.h"
#include "components/leds/led_bank.h"
#include "components/switches/switch_bank.h"

#include <cstdlib>
#include <memory>

namespace {

constexpr int KINDS = 5;

std::unique_ptr<tessarin::ComponentBase> make_component(int kind) {
    switch (kind) {
    case 0: return std::make_unique<tessarin::SevenSegmentDisplay>(4);
    case 1: return std::make_unique<tessarin::SevenSegmentDisplay>(1);
    case 2: return std::make_unique<tessarin::LcdDisplay>();
    case 3: return std::make_unique<tessarin::SwitchBank>();
    default: return std::make_unique<tessarin::LedBank>();
    }
}

}  // namespace

void zek_fuzz_seeds(std::vector<std::string>& seeds) {
    // Each component's own saved state, behind the byte that picks it.
    for (int kind = 0; kind < KINDS; ++kind) {
        auto component = make_component(kind);
        tessarin::MemoryStorage storage;
        if (component->Save(&storage) != tessarin::S_OK) continue;
        for (const auto& [name, bytes] : storage.streams)
            if (name == "Contents")
                seeds.push_back(std::string(1, static_cast<char>(kind)) + std::string(bytes.begin(), bytes.end()));
    }
}

void zek_fuzz_dictionary(std::vector<std::string>& words) {
    for (const char* w : {"LEDCount", "SwitchType", "Port", "Bit", "\xFF\xFF\xFF\xFF", "\x00\x03\x00\x00"})
        words.push_back(w);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto component = make_component(data[0] % KINDS);
    tessarin::MemoryStorage storage;
    storage.streams["Contents"].assign(data + 1, data + size);
    if (component->Load(&storage) != tessarin::S_OK) return 0;
    tessarin::MemoryStorage saved;
    if (component->Save(&saved) != tessarin::S_OK) std::abort();
    std::int32_t width = 0, height = 0, pins = 0;
    component->GetExtent(&width, &height);
    if (width < 0 || height < 0) std::abort();
    component->get_PinCount(&pins);
    for (std::int32_t pin = 0; pin < pins; ++pin) {
        std::int32_t port = 0, bit = 0;
        std::string name;
        component->get_PinName(pin, &name);
        component->get_Port(pin, &port);
        component->get_Bit(pin, &bit);
    }
    tessarin::Variant names;
    component->get_MacroNames(&names);
    std::string code;
    for (std::int32_t macro = 0; macro < 8; ++macro) component->get_MacroCode(macro, &code);
    std::string initialisation;
    component->get_InitialisationCode(&initialisation);
    return 0;
}

// What one simulation step's pin exchange costs the host with all five
// components attached to a 16F84 document through their libraries, found in
// the build's registry: every component's pins read into the chip's ports
// (the pins the component drives) and the chip's levels written back to every
// component. The engine aims at 100,000 steps a second, so a pass here must
// stay well under 10 microseconds (see items_per_second).
#include "tessarin/document/requests.h"
#include "tessarin/host/component_host.h"
#include "tessarin/host/library_factory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

const char* const FIVE[] = {
    "{554807D5-0190-11D5-894E-0002E3044BA9}", "{E8E73B1D-29FE-4D69-BF0E-F72DB2EDC0C9}",
    "{C70330A4-616A-11D5-894E-0002E3044BA9}", "{E22D11BE-A511-4F22-A429-989B07C162D7}",
    "{06402979-589A-4DD3-8E06-6CCBAD7A72BC}",
};

// Where each pin of a component meets the chip, read once when the
// simulation starts.
struct PinLink {
    std::int32_t port = -1;
    std::int32_t bit = -1;
    bool drives_chip = false;
};

void HostPinExchangeAllFive(benchmark::State& state) {
    ::setenv("ZEK_REGISTRY_CLASSES", ZEK_BIN_DIR "/../etc/registry-classes.txt", 1);
    RecordingRequests requests;
    tessarin_host::LibraryComponentFactory factory(ZEK_BIN_DIR);
    tessarin_host::ComponentsToolboxEntries toolbox;
    CKelvarDoc document(ZEK_BIN_DIR, &factory);
    tessarin_host::KVComponentHost host(document, factory, toolbox);
    requests.target_answers.push_back(std::string("16F84"));
    if (!document.OnNewDocument()) {
        state.SkipWithError("no 16F84 document");
        return;
    }
    for (const char* id : FIVE) {
        if (!host.AddComponentOfClass(tessarin::ClassId::parse(id).value())) {
            state.SkipWithError(("cannot attach " + std::string(id) + ": " + factory.Problem()).c_str());
            return;
        }
    }
    host.PushComponentSettings();
    std::vector<tessarin::ITessarinComponent*> components;
    std::vector<std::vector<PinLink>> links;
    for (const auto& entry : document.GetComponents()) {
        tessarin::ITessarinComponent& c = *entry->GetComponent();
        c.StartSimulation();
        std::int32_t pins = 0;
        c.get_PinCount(&pins);
        std::vector<PinLink> pin_links(static_cast<std::size_t>(pins));
        for (std::int32_t p = 0; p < pins; ++p) {
            PinLink& link = pin_links[static_cast<std::size_t>(p)];
            std::int32_t direction = 0;
            c.get_Port(p, &link.port);
            c.get_Bit(p, &link.bit);
            c.get_SimIODirection(p, &direction);
            link.drives_chip = direction == tessarin::ioInput;
        }
        components.push_back(&c);
        links.push_back(std::move(pin_links));
    }
    std::uint8_t ports[2] = {0, 0};
    std::vector<std::int32_t> chip_levels;
    std::uint8_t step = 0;
    for (auto _ : state) {
        ports[1] = step++;  // the program moves port B
        for (std::size_t k = 0; k < components.size(); ++k) {
            tessarin::Variant levels;
            components[k]->SimReadPins(&levels);
            const std::vector<std::int32_t>& read = levels.as_longs();
            for (std::size_t p = 0; p < links[k].size() && p < read.size(); ++p) {
                const PinLink& link = links[k][p];
                if (!link.drives_chip || link.port < 0 || link.port > 1 || link.bit < 0 || link.bit > 7) continue;
                const auto mask = static_cast<std::uint8_t>(1u << link.bit);
                ports[link.port] = static_cast<std::uint8_t>(read[p] ? ports[link.port] | mask : ports[link.port] & ~mask);
            }
        }
        for (std::size_t k = 0; k < components.size(); ++k) {
            chip_levels.assign(links[k].size(), 0);
            for (std::size_t p = 0; p < links[k].size(); ++p) {
                const PinLink& link = links[k][p];
                if (link.port >= 0 && link.port <= 1 && link.bit >= 0 && link.bit <= 7)
                    chip_levels[p] = (ports[link.port] >> link.bit) & 1 ? -1 : 0;
            }
            components[k]->SimWritePins(tessarin::Variant::bools(chip_levels));
        }
        benchmark::DoNotOptimize(ports);
    }
    state.SetItemsProcessed(state.iterations());
    for (tessarin::ITessarinComponent* c : components) c->StopSimulation();
}
BENCHMARK(HostPinExchangeAllFive);

}  // namespace

BENCHMARK_MAIN();

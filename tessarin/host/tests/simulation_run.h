// Runs a flowchart's Main in the simulation engine as the simulation control
// starts it (device and icons reset, the components told the settings and
// started, the keys held down), until Main ends.
#pragma once

#include "components/interface/component.h"
#include "tessarin/document/document.h"
#include "tessarin/sim/sim_engine.h"

#include <gtest/gtest.h>

#include <vector>

namespace host_test {

// The step limit stands for a flowchart that does not end.
inline void simulate_main(CKelvarDoc& document, tessarin::ITessarinComponent& component,
                          const std::vector<std::int32_t>& keys = {}) {
    KVDevice& device = *document.GetDevice();
    device.SimulationStarted();
    for (const auto& macro : document.get_macros()) macro->ResetSimulation();
    KVSimEngine engine(document);
    document.pass_settings_to_components();
    ASSERT_EQ(component.StartSimulation(), tessarin::S_OK);
    for (std::int32_t key : keys) component.KeyDown(key);
    engine.set_running_free(true);
    engine.set_break(false);
    int steps = 0;
    while (engine.EngineStep() && ++steps < 1000) {
    }
    EXPECT_LT(steps, 1000) << "Main ended";
    component.StopSimulation();
}

// The bits of ports A and B that the component's pins connect to.
inline std::vector<unsigned> connected_bits(tessarin::ITessarinComponent& component) {
    std::vector<unsigned> mask(2, 0);
    std::int32_t pins = 0;
    component.get_PinCount(&pins);
    for (std::int32_t pin = 0; pin < pins; ++pin) {
        std::int32_t port = -1;
        std::int32_t bit = -1;
        component.get_Port(pin, &port);
        component.get_Bit(pin, &bit);
        if (port >= 0 && port <= 1 && bit >= 0 && bit <= 7) mask[static_cast<std::size_t>(port)] |= 1u << bit;
    }
    return mask;
}

}  // namespace host_test

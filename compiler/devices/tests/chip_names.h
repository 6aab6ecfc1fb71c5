// What the catalogue's tests share: an id that no chip has, and a chip (or
// the lack of one) told by its name.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "compiler/devices/catalogue.h"

// One past the largest id of the catalogue: an id no chip has, however many
// rows the catalogue gets.
inline std::uint32_t id_of_no_chip() {
    std::uint32_t largest = 0;
    for (const CDeviceInfo& device : g_device_table) largest = std::max(largest, device.id);
    return largest + 1;
}

// The chip's name, or "no chip" for null: what a failed expectation prints.
inline std::string name_of(const CDeviceInfo* device) { return device != nullptr ? device->name : "no chip"; }

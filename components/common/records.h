// The pin and macro records through which the LCD, switch-bank and LED-bank
// components describe themselves to the host. Plain data; booleans hold -1
// for true and 0 for false and go to the host unchanged.
#pragma once

#include "components/interface/component.h"

#include <cstdint>
#include <string>

namespace tessarin {

struct KVMacro {
    std::string MacroName;
    std::int32_t IsFunction = 0;
    std::int32_t IsPrivate = 0;
    // The parameter names (VT_ARRAY of VT_BSTR), or an array of variants
    // with no elements for a macro without parameters.
    Variant MacroParams = Variant::empty_variants();
};

struct KVPin {
    std::string PinName;
    std::int32_t Direction = ioOutput;
    std::int32_t DesiredPort = 0;
    std::int32_t PortMandatory = 0;
    std::int32_t SamePortAsID = -1;
    std::int32_t DesiredBit = 0;
    std::int32_t BitMandatory = 0;
    std::int32_t SimValue = 0;
    // Kept for analogue components; none of ours reads or writes it.
    double AnalogueSim = 0;
    std::int32_t Port = -1;
    std::int32_t Bit = -1;
};

// A macro record with its parameter names (none gives the empty array).
KVMacro make_macro(std::string name, std::vector<std::string> parameters, bool is_function = false,
                   bool is_private = false);

}  // namespace tessarin

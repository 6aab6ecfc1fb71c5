// Pattern scripts shared by the optimiser's tests.
#pragma once

namespace pattern_script_examples {

// The worked example: a store of W into a variable followed by a load of the
// same variable into W; the load goes. Debug output on, under the name w.
inline constexpr char kStoreLoad[] =
    "// a store, then a load of what was stored\n"
    "Name: \"w\"\n"
    "Debug: on\n"
    "Pattern:\n"
    "1. movwf %v0%\n"
    "2. movf %v0%, W\n"
    "Action:\n"
    "delete 1\n";

}  // namespace pattern_script_examples

// What the SX programmer plug-in's result codes say to the user.
#pragma once

#include <cstdint>

// For the failure codes 2 to 8 their text, after a box "Programming error"
// shows it; null (and no box) for 0 (programmed), 1 (cancelled by the user)
// and every other code.
const char* sxprg_result_text(std::int32_t code);

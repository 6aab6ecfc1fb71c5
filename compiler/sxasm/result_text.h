// What the SX programmer plug-in's result codes say to the user.
#pragma once

#include <cstdint>
#include <string>

// For the failure codes 2 to 8 their text, after a box "Programming error"
// shows it; null (and no box) for 0 (programmed), 1 (cancelled by the user)
// and every other code. A detail the plug-in gave (the device it could not
// open) is shown on a line of its own below the text.
const char* sxprg_result_text(std::int32_t code, const std::string& detail = std::string());

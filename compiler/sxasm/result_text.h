// What the SX programmer plug-in's result codes say to the user.
#pragma once

#include <cstdint>
#include <string>

// For the failure codes 2 to 8 their text, after a box "Programming error"
// shows sxprg_result_message; null (and no box) for 0 (programmed), 1
// (cancelled by the user) and every other code.
const char* sxprg_result_text(std::int32_t code, const std::string& detail = std::string());
// The whole message of a failure code: its text, followed by the detail the
// plug-in gave, which names the device it could not open ("Can't open or
// init port COM1 (/dev/ttyS0): No such file or directory"). One line, the
// same in the box, the error file and the Output window. Empty for a code
// without a text.
std::string sxprg_result_message(std::int32_t code, const std::string& detail = std::string());

// What the plug-in's tests share: a private configuration folder whose
// serial.ini points COM1 at a simulated programmer, and the settings file.
#pragma once

#include "zekquillet/tests/fake_quillet.h"

#include <string>

namespace quillet_test {

// Makes a fresh configuration folder, maps COM1 to device and writes the
// given times into zekw.ini's section (a negative time is left out).
void use_settings(const std::string& device, int erase_time = -1, int programming_time = -1);

// A QApplication on the offscreen platform, made once for the test program.
void ensure_application();

}  // namespace quillet_test

/*
 * Looks up a chip's program memory size in its catalogue record.
 */
#include "compiler/devices/program_memory.h"

#include "compiler/devices/catalogue.h"

std::uint32_t program_memory_words(const CDeviceInfo* device) { return device ? device->words : 0; }

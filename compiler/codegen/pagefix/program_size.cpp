/*
 * Checks a program's word count against the chip's program memory and turns an excess into a
 * reported, failed compile.
 */
#include "compiler/codegen/pagefix/program_size.h"

#include <string>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/program_memory.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

bool program_fits(std::int32_t words, const CDeviceInfo* device) {
    const std::uint32_t limit = program_memory_words(device);
    // With a limit of 512, 512 words pass and 513 are refused; a limit of 0 refuses nothing.
    if (limit == 0 || words <= static_cast<std::int32_t>(limit)) return true;
    const std::string text = "The program needs " + std::to_string(words) + " words of program memory; the " +
                             device->name + " has " + std::to_string(limit);
    report_error(-1, message_ring().put_text(text.c_str()));
    report_state().had_errors = 1;
    return false;
}

/*
 * Maps a result code to a fixed text; both public functions look it up first and stop early when
 * there is none.
 */
#include "compiler/sxasm/result_text.h"

#include "platform/ui.h"

namespace {

const char* known_text(std::int32_t code) {
    static const char* const TEXTS[] = {
        "Vpp generation failed",     "Chip connection failed",  "Programming failed",
        "Programmer is busy",        "Can't open or init port", "Can't initialize SX-Quillet hardware",
        "General programming error",
    };
    // Keeps the index code - 2 within 0 to 6; another text needs the upper bound raised too.
    if (code < 2 || code > 8) return nullptr;
    return TEXTS[code - 2];
}

}  // namespace

std::string sxprg_result_message(std::int32_t code, const std::string& detail) {
    const char* text = known_text(code);
    if (!text) return {};
    // The parentheses make " " + detail a string first, since two char pointers cannot be added.
    return detail.empty() ? std::string(text) : text + (" " + detail);
}

const char* sxprg_result_text(std::int32_t code, const std::string& detail) {
    const char* text = known_text(code);
    if (!text) return nullptr;
    platform::message_box(sxprg_result_message(code, detail), "Programming error", platform::MessageIcon::Stop);
    return text;
}

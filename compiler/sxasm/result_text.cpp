#include "compiler/sxasm/result_text.h"

#include "platform/ui.h"

const char* sxprg_result_text(std::int32_t code, const std::string& detail) {
    static const char* const TEXTS[] = {
        "Vpp generation failed",     "Chip connection failed",  "Programming failed",
        "Programmer is busy",        "Can't open or init port", "Can't initialize SX-Quillet hardware",
        "General programming error",
    };
    if (code < 2 || code > 8) return nullptr;
    const char* text = TEXTS[code - 2];
    platform::message_box(detail.empty() ? std::string(text) : text + std::string("\n") + detail, "Programming error",
                          platform::MessageIcon::Stop);
    return text;
}

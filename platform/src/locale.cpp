/*
 * Takes the first non-empty of LC_ALL, LC_MESSAGES and LANG, or an empty string.
 */
#include "platform/locale.h"

#include <cstdlib>

namespace platform {

std::string message_locale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value) return value;
    return std::string();
}

}  // namespace platform

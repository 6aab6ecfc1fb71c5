// The user's locale, as the C library would choose its message language.
#pragma once

#include <string>

namespace platform {

// The locale named for messages: LC_ALL, else LC_MESSAGES, else LANG (a
// variable set to an empty value counts as unset); empty when none is set.
std::string message_locale();

}  // namespace platform

// The components' string tables. Each component carries its texts in English
// and in French, and shows the one of the user's language everywhere: in the
// toolbox, the dialogs, its drawing and the C it writes into a flowchart's
// program.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessarin {

enum class UiLanguage { English, French };

// French for a locale whose name begins with "fr" (fr_FR.UTF-8, fr_CA, fr),
// English for any other, the C locale and none.
UiLanguage language_of_locale(std::string_view locale);

// The user's language, read from the environment once per process.
UiLanguage ui_language();

struct LocalString {
    std::int32_t id;
    const char* english;
    const char* french;
};

// The language of a macro language number of the component interface;
// nothing for a number outside its list.
std::optional<UiLanguage> macro_language(std::int32_t language);

// String id of the table in the language given (or the user's); empty for
// an id the table does not hold.
std::string load_string(std::span<const LocalString> table, std::int32_t id, UiLanguage language);
std::string load_string(std::span<const LocalString> table, std::int32_t id);

}  // namespace tessarin

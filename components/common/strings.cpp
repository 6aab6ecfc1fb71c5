/*
 * Chooses between English and French and looks texts up by id. The choice comes from the message
 * locale or from a macro language number, and a table search then returns that language's text.
 */
#include "components/common/strings.h"

#include "components/interface/component.h"
#include "platform/locale.h"

namespace tessarin {

UiLanguage language_of_locale(std::string_view locale) {
    return locale.starts_with("fr") ? UiLanguage::French : UiLanguage::English;
}

UiLanguage ui_language() {
    // A function-local static is initialised once, even with several threads calling, so a later
    // change of locale has no effect in this process.
    static const UiLanguage language = language_of_locale(platform::message_locale());
    return language;
}

std::optional<UiLanguage> macro_language(std::int32_t language) {
    switch (language) {
    case kMacroLanguageEnglish: return UiLanguage::English;
    case kMacroLanguageFrench: return UiLanguage::French;
    default: return std::nullopt;
    }
}

std::string load_string(std::span<const LocalString> table, std::int32_t id, UiLanguage language) {
    // The search runs in table order, so the first entry with the id wins if an id is repeated.
    for (const LocalString& s : table)
        if (s.id == id) return language == UiLanguage::French ? s.french : s.english;
    return std::string();
}

std::string load_string(std::span<const LocalString> table, std::int32_t id) {
    return load_string(table, id, ui_language());
}

}  // namespace tessarin

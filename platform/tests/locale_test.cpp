/*
 * Checks which variable platform::message_locale() takes its answer from when several are set, and
 * that it returns an empty string when none is. Each table row is written to the process
 * environment and the result is compared with the row's last column. A scoped object saves the
 * variables beforehand, so rows can overwrite them freely.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets the three locale variables for one case and puts them back after.
class LocaleVariables {
public:
    LocaleVariables() {
        for (int i = 0; i < 3; ++i)
            if (const char* v = std::getenv(kNames[i])) m_saved[i] = v;
    }
    ~LocaleVariables() {
        for (int i = 0; i < 3; ++i) set(kNames[i], m_saved[i] ? m_saved[i]->c_str() : nullptr);
    }
    // Null removes the variable, so a row can tell unset from set but empty.
    static void set(const char* name, const char* value) {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    static constexpr const char* kNames[3] = {"LC_ALL", "LC_MESSAGES", "LANG"};

private:
    // No value means the variable was unset, so the destructor unsets it again instead of leaving
    // it empty.
    std::optional<std::string> m_saved[3];
};

TEST(MessageLocale, LcAllThenLcMessagesThenLang) {
    const struct {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        const char* wanted;
    } cases[] = {
        {"fr_FR.UTF-8", "de_DE", "en_US", "fr_FR.UTF-8"},
        {nullptr, "de_DE", "fr_FR", "de_DE"},
        {"", "", "fr_CA", "fr_CA"},  // set but empty counts as unset
        {nullptr, nullptr, "C", "C"},
        {nullptr, nullptr, nullptr, ""},
    };
    LocaleVariables keep;
    for (const auto& k : cases) {
        LocaleVariables::set("LC_ALL", k.lc_all);
        LocaleVariables::set("LC_MESSAGES", k.lc_messages);
        LocaleVariables::set("LANG", k.lang);
        EXPECT_EQ(platform::message_locale(), k.wanted);
    }
}

}  // namespace

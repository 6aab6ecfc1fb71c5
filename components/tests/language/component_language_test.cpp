// The components' texts follow the user's language. This program runs twice
// (see the build file): under LANG=C, where every text is English, and under
// LANG=fr_FR.UTF-8, where the texts that have a French form are French; the
// component libraries read the language once, as the host loads them.
#include "components/common/strings.h"
#include "components/common/tests/component_test_support.h"
#include "components/tests/loaded_component.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace component_test;
using tessarin::Variant;

// Tells the test which of the two runs it is in. It looks only at the first two letters of LANG,
// so fr_FR.UTF-8 counts as French; C, or no LANG at all, counts as English.
bool french_run() {
    const char* lang = std::getenv("LANG");
    return lang && std::string(lang).starts_with("fr");
}

// An English text and its French form.
struct Texts {
    std::string english;
    std::string french;
    // Returns a reference into this object, so the result must not outlive it.
    const std::string& wanted() const { return french_run() ? french : english; }
};

// The parameters stand in the order in which the macro declares them, because the test compares
// the whole list at once.
struct MacroTexts {
    Texts name;
    std::vector<Texts> parameters;
};

// What one component should say in both languages. A macro's position in the list is its id and
// the list must be complete, whereas pins carry their own index and may be a selection.
struct LanguageCase {
    const char* library;
    const char* class_id;
    Texts description;
    std::vector<MacroTexts> macros;
    // Pins by index whose names have a French form, or are built from one.
    std::vector<std::pair<std::int32_t, Texts>> pins;
    // The macro text of a new, not connected control (empty: not checked).
    Texts not_connected;
};

// For texts that read the same in both languages; both forms are still checked, one in each run.
const Texts k_same(const char* text) { return {text, text}; }

// The pin indexes follow each display's layout. On the 4 digit unit the anodes come first and
// count down, so pin 0 is Anode 3 and pin 3 is Anode 0; the eight segments follow from pin 4,
// which puts the decimal point at 4 + 7 = 11. With a single anode the segments start at pin 1 and
// the point is pin 8.
const LanguageCase kCases[] = {
    {kComponentKinds[0].library,
     kComponentKinds[0].class_id,
     {"Halvor 4 digit 7 segment display unit. Common anode.",
      "Afficheur 4 digits 7 segments de Halvor. Anode commune."},
     {{{"ShowDigit", "AfficheDigit"}, {k_same("Digit"), {"Value", "Valeur"}, {"DecimalPoint", "PointDecimal"}}}},
     {{0, k_same("Anode 3")}, {3, k_same("Anode 0")}, {4, k_same("Segment A")}, {11, {"Segment DP", "Segment PD"}}},
     {"//7 Segment Display Device not properly connected.\n//Show Digit code unavailable\n",
      "//Périphérique d'affichage 7 Segments mal connecté.\n//Code AfficheDigit indisponible\n"}},
    {kComponentKinds[1].library,
     kComponentKinds[1].class_id,
     {"Halvor 1 digit 7 segment display unit. Common anode.", "Afficheur 1 digit 7 segments de Halvor. Anode commune."},
     {{{"ShowDigit", "AfficheDigit"}, {{"Value", "Valeur"}, {"DecimalPoint", "PointDecimal"}}}},
     {{0, k_same("Anode")}, {1, k_same("Segment A")}, {8, {"Segment DP", "Segment PD"}}},
     {"//7 Segment Display Device (1 Digit) not properly connected.\n//Show Digit code unavailable\n",
      "//périphérique afficheur 7 Segments (1 Digit) mal connecté.\n//Code AfficheDigit indisponible\n"}},
    {kComponentKinds[2].library,
     kComponentKinds[2].class_id,
     {"LCD Display", "Afficheur LCD"},
     {{{"Start", "Init"}, {}},
      {{"Clear", "Efface"}, {}},
      {{"PrintASCII", "Ecrit_car"}, {{"Character", "Lettre"}}},
      {k_same("Command"), {k_same("in")}},
      {k_same("RawSend"), {k_same("in"), k_same("mask")}},
      {{"Cursor", "Curseur"}, {k_same("x"), k_same("y")}},
      {{"PrintNumber", "Ecrit_Num"}, {{"Number", "Nombre"}}}},
     {{0, k_same("Data1")}, {3, k_same("Data4")}, {4, k_same("RS")}, {5, k_same("Enable")}},
     {}},
    {kComponentKinds[3].library,
     kComponentKinds[3].class_id,
     k_same("Switch Bank"),
     {{{"ReadState", "Lire_Etat"}, {{"WhichSwitch", "Num_Inter"}}}},
     {{0, k_same("Switch 0")}},
     {}},
    {kComponentKinds[4].library,
     kComponentKinds[4].class_id,
     k_same("LED Bank"),
     {{{"LEDOn", "Allumer_LED"}, {{"WhichLED", "Num_LED"}}}, {{"LEDOff", "Eteindre_LED"}, {{"WhichLED", "Num_LED"}}}},
     {{0, k_same("LED 0")}},
     {}},
};

// Goes through the cases with a newly made component each time and never connects it, which is the
// state the not_connected texts need.
TEST(ComponentLanguage, TextsFollowTheUserLanguage) {
    ensure_application();
    for (const LanguageCase& k : kCases) {
        SCOPED_TRACE(k.library);
        LoadedLibrary library;
        ASSERT_TRUE(library.open(k.library)) << library.problem();
        auto c = library.create(k.class_id);
        ASSERT_TRUE(c);

        std::string description;
        ASSERT_EQ(c->get_Description(&description), tessarin::S_OK);
        EXPECT_EQ(description, k.description.wanted());

        Variant names;
        ASSERT_EQ(c->get_MacroNames(&names), tessarin::S_OK);
        // Asserted because the loop below indexes the names by the expected count; a component
        // with fewer macros would otherwise be read past its end.
        ASSERT_EQ(names.as_strings().size(), k.macros.size());
        for (std::size_t id = 0; id < k.macros.size(); ++id) {
            const MacroTexts& m = k.macros[id];
            EXPECT_EQ(names.as_strings()[id], m.name.wanted());
            Variant parameters;
            ASSERT_EQ(c->get_MacroParameters(static_cast<std::int32_t>(id), &parameters), tessarin::S_OK);
            // Comparing whole vectors checks number, order and wording together. For a macro
            // without parameters the wanted list is empty, so the component must report none.
            std::vector<std::string> wanted;
            for (const Texts& p : m.parameters) wanted.push_back(p.wanted());
            EXPECT_EQ(parameters.as_strings(), wanted) << m.name.english;
        }
        for (const auto& [pin, texts] : k.pins) {
            std::string name;
            ASSERT_EQ(c->get_PinName(pin, &name), tessarin::S_OK);
            EXPECT_EQ(name, texts.wanted()) << "pin " << pin;
        }
        // The English text stands for both here: a case that leaves not_connected empty skips the
        // check.
        if (!k.not_connected.english.empty()) {
            EXPECT_EQ(macro_code(*c, 0), k.not_connected.wanted());
        }
    }
}

// The C a connected display writes names the macro's parameters as the macro
// declares them.
TEST(ComponentLanguage, GeneratedCodeUsesTheDeclaredParameterNames) {
    ensure_application();
    // Only the two displays are tried, as their first macro, ShowDigit, is the one with a Value
    // parameter that has a different name in French.
    for (const ComponentKind& kind : {kComponentKinds[0], kComponentKinds[1]}) {
        SCOPED_TRACE(kind.library);
        LoadedLibrary library;
        ASSERT_TRUE(library.open(kind.library)) << library.problem();
        auto c = library.create(kind.class_id);
        ASSERT_TRUE(c);
        // Without its wiring a display answers with the comment that its code is unavailable, and
        // there would be no parameter names to find.
        connect_as_desired(*c);
        Variant parameters;
        c->get_MacroParameters(0, &parameters);
        const std::string code = macro_code(*c, 0);
        for (const std::string& p : parameters.as_strings()) EXPECT_NE(code.find(p), std::string::npos) << p;
        // The other language's name must be absent as well, which catches code that mixes the two.
        // Neither word contains the other, so a plain substring search can tell them apart.
        const char* other = french_run() ? "Value" : "Valeur";
        EXPECT_EQ(code.find(other), std::string::npos) << code;
    }
}

// The locale name is passed in, so the outcome is the same in both runs of the program. The
// language part decides and the territory does not: fr_CA is French but de_FR is not. Every other
// name here, the empty one included, falls back to English.
TEST(ComponentLanguage, LanguageOfALocaleName) {
    const struct {
        const char* locale;
        tessarin::UiLanguage language;
    } cases[] = {
        {"fr_FR.UTF-8", tessarin::UiLanguage::French},  {"fr_CA", tessarin::UiLanguage::French},
        {"fr", tessarin::UiLanguage::French},           {"C", tessarin::UiLanguage::English},
        {"en_GB.UTF-8", tessarin::UiLanguage::English}, {"", tessarin::UiLanguage::English},
        {"de_FR", tessarin::UiLanguage::English},       {"POSIX", tessarin::UiLanguage::English},
    };
    for (const auto& k : cases) EXPECT_EQ(tessarin::language_of_locale(k.locale), k.language) << k.locale;
}

}  // namespace

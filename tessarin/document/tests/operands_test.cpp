/*
 * Checks operand parsing, the variable table, the key map and the string helpers through their
 * public calls alone. Operands are covered from two sides: text passed to SetOperand with an upper
 * limit, and bytes read back through an Archive, where the accepted spellings differ. The parsing
 * tests run tables of cases and stream the input text into each failure, so a broken row can be
 * told from its neighbours. Each test builds its own objects, so none depends on another having
 * run.
 */
#include "tessarin/document/operands.h"

#include "platform/message_format.h"
#include "tessarin/document/archive.h"
#include "tessarin/document/strings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string_view>
#include <vector>

namespace {

TEST(Operand, SetOperandTakesNumbersCharactersAndNames) {
    const struct {
        const char* text;
        // Inclusive upper limit: with 255, the text "255" passes and "256" is refused.
        int largest;
        bool ok;
        bool constant;
        int value;
        // Names gain the prefix TSV_, so even "1a", which starts with a digit, becomes a valid C
        // identifier.
        const char* code;
    } cases[] = {
        {"255", 255, true, true, 255, "255"},
        {"256", 255, false, true, 0, "0"},
        {"1000", 1000, true, true, 1000, "1000"},
        {"'A'", 255, true, true, 65, "'A'"},
        {"' '", 255, true, true, 32, "' '"},
        {"'AB'", 255, false, true, 0, "0"},
        {"'\\'", 255, false, true, 0, "0"},
        {"'''", 255, false, true, 0, "0"},
        {"count_1", 255, true, false, 0, "TSV_count_1"},
        {"1a", 255, true, false, 0, "TSV_1a"},
        {"0x10", 255, true, false, 0, "TSV_0x10"},  // a name, not a number
        // Decimal digits whatever zeros lead them; the C text is the value,
        // which the C compiler cannot take for octal.
        {"010", 255, true, true, 10, "10"},
        {"0255", 255, true, true, 255, "255"},
        {"0256", 255, false, true, 0, "0"},
        {"09", 255, true, true, 9, "9"},
        {"00", 255, true, true, 0, "0"},
        {"-1", 255, false, true, 0, "0"},
        {"", 255, false, true, 0, "0"},
        {"abcdefghijabcdefghijabcdefghij123", 255, false, true, 0, "0"},
    };
    for (const auto& c : cases) {
        // A fresh operand per row keeps one result from leaking into the next. Refused text must
        // leave it a constant 0 with code "0".
        KVOperand operand;
        EXPECT_EQ(operand.SetOperand(c.text, c.largest), c.ok) << c.text;
        EXPECT_EQ(operand.is_constant(), c.constant) << c.text;
        EXPECT_EQ(operand.GetIntValue(), c.value) << c.text;
        EXPECT_EQ(operand.GetCode(), c.code) << c.text;
    }
    KVOperand thousand;
    ASSERT_TRUE(thousand.SetOperand("1000", 1000));
    // The byte value keeps only the low eight bits: 1000 is 3 * 256 + 232, so 232 is expected.
    EXPECT_EQ(thousand.GetByteValue(), 1000 & 255);
    // The arguments fill the message in order: lowest value, highest value, longest name. The
    // 33-character name in the table is one over that last limit.
    EXPECT_EQ(platform::format_message(tessarin_string(IDS_ILLEGAL_OPERAND), {0LL, 1000LL, 32LL}),
              "The variable or value specified is illegal.\n Values must be in the range 0 to 1000.\nVariables can "
              "be a maximum of 32 alpha numeric characters.");
}

// A file may hold constants the operand check never makes: "0x" and
// hexadecimal digits are read as such; the C text is the decimal value; a
// constant that is neither a number nor a character is refused.
TEST(Operand, StoredConstantsAreReadAndWrittenAsTheirValues) {
    const struct {
        const char* text;
        int value;  // -1: refused
    } cases[] = {
        {"0x10", 16}, {"0x1F", 31}, {"0xff", 255}, {"012", 12}, {"77", 77},  {"'A'", 65}, {"0", 0},
        {"0X10", -1}, {"09", 9},    {"0x", -1},    {"abc", -1}, {"1 2", -1}, {"", -1},    {"'\\'", -1},
    };
    for (const auto& c : cases) {
        // The record is a length byte, the text, then a four-byte flag with its low byte first.
        // "0x10" gives 4, the four characters, then 1, 0, 0, 0.
        std::vector<std::uint8_t> record{static_cast<std::uint8_t>(std::string_view(c.text).size())};
        record.insert(record.end(), c.text, c.text + record[0]);
        record.insert(record.end(), {1, 0, 0, 0});  // constant
        Archive ar = Archive::for_reading(record, CURRENT_FORMAT_VERSION);
        KVOperand operand;
        if (c.value < 0) {
            EXPECT_THROW(operand.Serialize(ar), ArchiveError) << c.text;
            continue;
        }
        operand.Serialize(ar);
        EXPECT_TRUE(operand.is_constant()) << c.text;
        EXPECT_EQ(operand.GetIntValue(), c.value) << c.text;
        // Characters keep their quoted spelling, while numbers are rewritten in decimal: "0x1F"
        // becomes "31" and "012" becomes "12".
        EXPECT_EQ(operand.GetCode(), c.text[0] == '\'' ? std::string(c.text) : std::to_string(c.value)) << c.text;
    }
}

TEST(Variables, AddRemoveAndSimulatedValues) {
    VarManager v;
    EXPECT_TRUE(v.AddVariable("count"));
    EXPECT_FALSE(v.AddVariable("count"));
    EXPECT_TRUE(v.AddVariable("Count"));  // names are case-sensitive
    v.SetVariableValue("count", 7);
    // Setting a name that was never added must not throw or disturb the values of the others.
    v.SetVariableValue("missing", 9);
    EXPECT_EQ(v.GetVariableValue("count"), 7);
    EXPECT_EQ(v.GetVariableValue("Count"), 0);
    // Resetting clears values but keeps the names, which is why the first removal below still
    // succeeds.
    v.ResetValues();
    EXPECT_EQ(v.GetVariableValue("count"), 0);
    EXPECT_TRUE(v.RemoveVariable("count"));
    EXPECT_FALSE(v.RemoveVariable("count"));
    EXPECT_FALSE(v.HasVariable("count"));
    EXPECT_TRUE(v.HasVariable("Count"));
}

TEST(KeyMap, KeysOutsideTheDigitsAreIgnoredAndRemovalIgnoresCase) {
    KVKeyMap keys;
    keys.SetKeyInstance(3, "LED1");
    keys.SetKeyElement(3, 5);
    keys.SetKeyInstance(4, "Switches1");
    keys.SetKeyInstance(10, "LED1");
    keys.SetKeyElement(-1, 2);
    EXPECT_EQ(keys.GetKeyInstance(10), "");
    EXPECT_EQ(keys.GetKeyElement(-1), 0);
    // Removing an instance also clears the element stored with it, so key 3 drops from 5 to 0
    // while key 4 keeps its instance.
    keys.RemoveKeyInstance("led1");
    EXPECT_EQ(keys.GetKeyInstance(3), "");
    EXPECT_EQ(keys.GetKeyElement(3), 0);
    EXPECT_EQ(keys.GetKeyInstance(4), "Switches1");
}

TEST(StringHelpers, SplitSortAndLetters) {
    // The old entry shows that SplitString replaces the contents of the output vector instead of
    // appending.
    std::vector<std::string> parts{"stale"};
    // Each character of the second argument is a separator by itself, and leading, trailing or
    // repeated ones yield no empty parts.
    SplitString(",a,,b c,", ", ", parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", "c"}));
    SplitString("", ",", parts);
    EXPECT_TRUE(parts.empty());
    std::vector<std::string> names{"b", "B", "a"};
    // The default order is by character code: 'B' is 66, 'a' 97 and 'b' 98.
    SortStrings(names);
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "b"}));
    // With a comparison that ignores case, names equal under it keep the
    // order they came in.
    const auto ignoring_case = [](const std::string& a, const std::string& b) {
        const auto lower = [](std::string text) {
            // The cast to unsigned char is needed because tolower is undefined for negative values
            // other than EOF, which a plain char can hold.
            for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return text;
        };
        return CompareStrings(lower(a), lower(b));
    };
    names = {"b", "a", "B", "A", "c"};
    SortStrings(names, ignoring_case);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "A", "b", "B", "c"}));
    EXPECT_TRUE(IsAllLetters("Abc"));
    EXPECT_FALSE(IsAllLetters(""));
    EXPECT_FALSE(IsAllLetters("a1"));
}

}  // namespace

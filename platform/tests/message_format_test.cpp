/*
 * Pins down how platform::format_message expands a text: %n picks the nth argument, counted from
 * 1, and a letter between exclamation marks picks its format. One test covers inserts that can be
 * filled, the other those left in the text as written.
 */
#include "platform/message_format.h"

#include <gtest/gtest.h>

namespace {

using platform::format_message;

TEST(MessageFormat, InsertsByNumberAndFormat) {
    EXPECT_EQ(format_message("Unable to create microcontroller %1!s! as the definition file %1!s!.TSD is missing "
                             "or corrupt.",
                             {std::string("16F84")}),
              "Unable to create microcontroller 16F84 as the definition file 16F84.TSD is missing or corrupt.");
    EXPECT_EQ(format_message("Pin %1!d! of component %2!s! is connected to ADC%3!d!", {3LL, std::string("LEDs1"), 0LL}),
              "Pin 3 of component LEDs1 is connected to ADC0");
    EXPECT_EQ(format_message("range %1!d! to %2!d!, at most %3!d!", {0LL, 1000LL, 32LL}),
              "range 0 to 1000, at most 32");
    // The number decides, not the order of appearance: %2 is "a", so it comes first.
    EXPECT_EQ(format_message("%2 before %1", {std::string("b"), std::string("a")}), "a before b");
    EXPECT_EQ(format_message("%1!x! %1!X! %1!u!", {255LL}), "ff FF 255");
    EXPECT_EQ(format_message("100%% of %1!d!%", {7LL}), "100% of 7%");
}

TEST(MessageFormat, KeepsAnInsertItCannotFill) {
    // No second argument, a number asked of a text, an unknown format letter.
    EXPECT_EQ(format_message("%1!s! and %2!s!", {std::string("one")}), "one and %2!s!");
    EXPECT_EQ(format_message("%1!d!", {std::string("text")}), "%1!d!");
    EXPECT_EQ(format_message("%1!q!", {1LL}), "%1!q!");
    // Numbering starts at 1, so %0 names no argument, and %x has no number.
    EXPECT_EQ(format_message("%0 %x", {1LL}), "%0 %x");
}

}  // namespace

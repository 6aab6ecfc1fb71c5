// The code generator's own formatter gives every line exactly as the C
// library's formatter would, for the formats the generators pass and for
// the ones it hands on.
#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "compiler/codegen/target/gen_lines.h"

namespace {

std::string c_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string c_format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char text[512];
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    EXPECT_LT(length, static_cast<int>(sizeof text));
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

#define EXPECT_AS_C(...) EXPECT_EQ(gen_lines::format(__VA_ARGS__), c_format(__VA_ARGS__))

const int SIGNED[] = {0, 1, -1, 7, 42, 255, -255, 1000, 65535, -32768, INT_MAX, INT_MIN};
const unsigned UNSIGNED[] = {0u, 1u, 9u, 10u, 255u, 256u, 4095u, 65535u, 0x80000000u, UINT_MAX};
const char* const TEXTS[] = {"", "W", "_code_tmp_T----", "main__code", "100%", "a long name with blanks\tand a tab"};

// Each of the generators' formats (one of every kind of conversions they
// combine, and each with a width or another conversion), with the values at
// the ends of each type's range.
TEST(GenLinesFormat, TheGeneratorsFormatsGiveWhatTheCLibraryGives) {
    for (const char* s : TEXTS) {
        SCOPED_TRACE(s);
        EXPECT_AS_C("\t%s _code_tmp_T====", s);
        EXPECT_AS_C("\t%s w, #0", s);
        EXPECT_AS_C("\t%s %s", s, "x");
        EXPECT_AS_C("\t%s %s+1, w", "movf", s);
        EXPECT_AS_C("\t%s %s, %s", s, s, "F");
        for (int d : SIGNED) {
            EXPECT_AS_C("%s+%d", s, d);
            EXPECT_AS_C("%s+D'%d'", s, d);
            EXPECT_AS_C("\tbtfss %s, %d", s, d);
            EXPECT_AS_C("org $%d%s", d, s);
        }
        for (unsigned u : UNSIGNED) {
            EXPECT_AS_C("%s+D'%u'", s, u);
            EXPECT_AS_C("\t%s D'%u'", s, u);
            EXPECT_AS_C("\t%s w, #%u", s, u);
            EXPECT_AS_C("The routine '%s' starts at word 0x%X, beyond the first 256 words of its code ", s, u);
            EXPECT_AS_C("\tORG 0x%lX%s", static_cast<unsigned long>(u) * 3, s);
        }
    }
    for (int d : SIGNED) {
        SCOPED_TRACE(d);
        EXPECT_AS_C("D'%d'", d);
        EXPECT_AS_C("\tmovlw D'%d'", d);
        EXPECT_AS_C("\tor w, #%d", d);
        EXPECT_AS_C("\tmov w, #arr%03d_/256+1\r\n", d);
        EXPECT_AS_C("The constant table of %d entries at word 0x%X runs over a code page boundary", d,
                    static_cast<unsigned>(d));
    }
    for (unsigned u : UNSIGNED) {
        SCOPED_TRACE(u);
        EXPECT_AS_C("  ;bank %u", u);
        EXPECT_AS_C("\taddlw D'%u'", u);
        EXPECT_AS_C("\tand w, #%u", u);
        EXPECT_AS_C(" equ %02u", u);
        EXPECT_AS_C(" equ 0x%02x", u);
        EXPECT_AS_C("The constant table at words 0x%X to 0x%X does not lie in the first 256 words", u, u + 1);
    }
}

// What the generators do not pass today comes out as the C library writes
// it too: flags, widths, precisions, other conversions, a null text.
TEST(GenLinesFormat, EveryOtherFormatGoesToTheCLibrary) {
    const char* volatile none = nullptr;
    const char* null_text = none;
    EXPECT_AS_C("%%");
    EXPECT_AS_C("100%% of %d%%", INT_MIN);
    EXPECT_AS_C("no conversion\r\n");
    EXPECT_AS_C("%s|%d", null_text, 5);
    EXPECT_AS_C("%5d|%-5d|%+d|% d|%05d", -42, -42, 42, 42, -42);
    EXPECT_AS_C("%.3s|%10s|%-4s|", "abcdef", "ab", "ab");
    EXPECT_AS_C("%x|%X|%#x|%o|%c|%ld|%lu", 0xBEEFu, 0xBEEFu, 255u, 8u, 'Z', LONG_MIN, ULONG_MAX);
    EXPECT_AS_C("%s %s then %x", "first", "second", 0xA5u);
    EXPECT_AS_C("%d then %5u", INT_MAX, 7u);
}

}  // namespace

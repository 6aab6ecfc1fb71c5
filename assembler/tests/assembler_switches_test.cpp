/*
 * Checks how a list of command words becomes an assembler request or a list of refusals. The first
 * test takes words that must be accepted and compares the fields of the request; the second takes
 * words that must be refused and compares the problem texts. Both pass the parser the same small
 * lookup of existing paths, so the choice between switch and source path does not depend on the
 * machine's files.
 */
#include "assembler/assembler_switches.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using assembler::CAssemblerRequest;
using assembler::parse_assembler_switches;
using Words = std::vector<std::string>;

// Only these paths exist.
bool existing(const std::string& path) {
    // "/q" is listed so that one word is both a switch and an existing file. "/home/u/new.asm" is
    // absent, which gives the case of an absolute path that names nothing.
    static const std::set<std::string> files{"/home/u/prog.asm", "/q"};
    return files.count(path) != 0;
}

TEST(AssemblerSwitches, ReadsWhatTheCommandAsksOfTheAssembler) {
    struct Case {
        Words words;
        CAssemblerRequest expected;
    };
    // Each expected request starts from the defaults of CAssemblerRequest with the source
    // "prog.asm". A case whose words name another source must set it, and a field the case leaves
    // alone is expected at its default.
    auto request = [](auto&& change) {
        CAssemblerRequest r;
        r.source = "prog.asm";
        change(r);
        return r;
    };
    const Case cases[] = {
        {{"/aINHX8M", "/p16F877", "/rHEX", "/w2", "/q", "prog.asm"}, request([](CAssemblerRequest& r) {
             // hex_format and radix are not set here: /aINHX8M and /rHEX must give the values a
             // fresh request already holds.
             r.processor = "16f877";
             r.warning_level = 2;
             r.quiet = true;
         })},
        {{"prog.asm"}, request([](CAssemblerRequest&) {})},
        {{"-ainhx32", "-P16c505", "-rdec", "-W1", "prog.asm"}, request([](CAssemblerRequest& r) {
             r.hex_format = "inhx32";
             r.processor = "16c505";
             r.radix = "dec";
             r.warning_level = 1;
         })},
        {{"/AINHX8S", "/ROct", "/w0", "/q+", "/q-", "prog.asm"}, request([](CAssemblerRequest& r) {
             // Switch letters and values are read in either case, and the values come out in lower
             // case: "/ROct" gives "oct". /w0 must leave the default warning level.
             r.hex_format = "inhx8s";
             r.radix = "oct";
         })},
        {{"/e-", "/l-", "prog.asm"}, request([](CAssemblerRequest& r) {
             r.error_file.enabled = false;
             r.listing_file.enabled = false;
         })},
        {{"/e-", "/e+", "/lout/p.lst", "/eerrors.txt", "prog.asm"}, request([](CAssemblerRequest& r) {
             // The path is the whole rest of the word after the letter, so "/lout/p.lst" gives
             // "out/p.lst" with its inner slash kept.
             r.listing_file.path = "out/p.lst";
             r.error_file.path = "errors.txt";
         })},
        // An absolute path that names a file is the source, not a switch.
        {{"/p16F84", "/home/u/prog.asm"}, request([](CAssemblerRequest& r) {
             r.processor = "16f84";
             r.source = "/home/u/prog.asm";
         })},
        // A file at the top folder does not hide the switch of its name.
        {{"/q", "/home/u/prog.asm"}, request([](CAssemblerRequest& r) {
             r.quiet = true;
             r.source = "/home/u/prog.asm";
         })},
        // One that names no file yet is still no switch: the run says it is missing.
        {{"/home/u/new.asm"}, request([](CAssemblerRequest& r) { r.source = "/home/u/new.asm"; })},
        {{"my prog.asm", "/p16F84"}, request([](CAssemblerRequest& r) {
             r.processor = "16f84";
             r.source = "my prog.asm";
         })},
    };
    for (const Case& c : cases) {
        const auto result = parse_assembler_switches(c.words, existing);
        const std::string what = ::testing::PrintToString(c.words);
        // A source that does not exist is no problem at this stage: "prog.asm" is not among the
        // existing paths, yet the list must stay empty.
        EXPECT_TRUE(result.problems.empty()) << what << ": " << ::testing::PrintToString(result.problems);
        // The fields are compared one by one, so a field added to the request goes unchecked until
        // it gets its own line here.
        const CAssemblerRequest& r = result.request;
        const CAssemblerRequest& e = c.expected;
        EXPECT_EQ(r.processor, e.processor) << what;
        EXPECT_EQ(r.hex_format, e.hex_format) << what;
        EXPECT_EQ(r.radix, e.radix) << what;
        EXPECT_EQ(r.warning_level, e.warning_level) << what;
        EXPECT_EQ(r.quiet, e.quiet) << what;
        EXPECT_EQ(r.error_file.enabled, e.error_file.enabled) << what;
        EXPECT_EQ(r.error_file.path, e.error_file.path) << what;
        EXPECT_EQ(r.listing_file.enabled, e.listing_file.enabled) << what;
        EXPECT_EQ(r.listing_file.path, e.listing_file.path) << what;
        EXPECT_EQ(r.source, e.source) << what;
    }
}

TEST(AssemblerSwitches, NamesEveryWordItRefuses) {
    struct Case {
        Words words;
        Words problems;
    };
    // A refused word does not stop the reading: the case that starts with "/p" gives five problems
    // in the order of its words. A value is judged whole, so "/w12" is refused although 1 and 2
    // are levels.
    const Case cases[] = {
        // In the words of the package's other programs: the switch, the
        // field it takes and why the value is none of it.
        {{"/aBIN", "x.asm"}, {"/a takes the HEX format, INHX8M, INHX8S or INHX32: 'BIN' is none of them"}},
        {{"/a", "x.asm"}, {"/a takes the HEX format, INHX8M, INHX8S or INHX32: the value is missing"}},
        {{"/p", "/rBIN", "/w3", "/w12", "/q?", "x.asm"},
         {"/p takes the processor, as /p16F84: the value is missing",
          "/r takes the default radix, HEX, DEC or OCT: 'BIN' is none of them",
          "/w takes the warning level, 0, 1 or 2: '3' is none of them",
          "/w takes the warning level, 0, 1 or 2: '12' is none of them",
          "/q takes +, - or nothing: '?' is none of them"}},
        {{"/x", "-o", "x.asm"}, {"unknown switch \"/x\"", "unknown switch \"-o\""}},
        {{"-hx", "/?x", "x.asm"}, {"unknown switch \"-hx\"", "unknown switch \"/?x\""}},
        {{"a.asm", "b.asm"}, {"More than one source file: 'a.asm' and 'b.asm'"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_assembler_switches(c.words, existing).problems, c.problems)
            << ::testing::PrintToString(c.words);
    // Only the exact words ask for help; with a letter added, as in "-hx" and "/?x" above, they
    // are unknown switches.
    EXPECT_TRUE(parse_assembler_switches({"/?"}, existing).help);
    EXPECT_TRUE(parse_assembler_switches({"-h"}, existing).help);
}

}  // namespace

// Reading libraries into a compiler object: every code record compiled as a
// unit, the version check, the record limit, records of unknown kinds, code
// records copied into an output library, damaged files of every kind refused
// without a crash, and the reports in the library's form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compile_test_support.h"
#include "compiler/frontend/library/library_file.h"
#include "library_test_support.h"

namespace {

using namespace zek_test::lib;

class LibraryImport : public zek_test::CompilerFixture {
protected:
    // Writes the bytes as a library and reads it with the development
    // environment's reading (no output library).
    int import_bytes(const std::string& bytes, LibraryReader reader = LibraryReader::Environment) {
        zek_test::write_file("in.lib", bytes);
        return import("in.lib", nullptr, reader);
    }
    int import(const char* path, const char* output, LibraryReader reader = LibraryReader::Environment) {
        return import_library(output, path, compiler(), &m_options, &m_counters, reader);
    }
    bool has_function(const std::string& name) { return function(name.c_str()) != nullptr; }
};

// "void fN(void) { }" in one code record for every N from 1 to count.
std::string numbered_functions_library(int count) {
    std::vector<std::string> records;
    for (int i = 1; i <= count; ++i) records.push_back(code_record(empty_function("f" + std::to_string(i))));
    return library(records);
}

TEST_F(LibraryImport, EveryCodeRecordIsCompiledAsOneUnitOfTheProgram) {
    // The second unit calls the function of the first; a global of a unit
    // joins the program's variables.
    const std::vector<Tok> caller = {punct(12), ident("g"), punct(4),   punct(13), ident("h"), punct(6), punct(13),
                                     punct(7),  punct(8),   ident("f"), punct(6),  punct(7),   punct(4), punct(9)};
    EXPECT_EQ(import_bytes(library({code_record(empty_function("f")), code_record(caller)})), LIBRARY_IMPORTED);
    EXPECT_TRUE(has_function("f"));
    EXPECT_TRUE(has_function("h"));
    EXPECT_NE(global("g"), nullptr);
    EXPECT_EQ(reports(), std::vector<std::string>{"in.lib"});
    EXPECT_EQ(report_state().had_errors, 0);
    EXPECT_EQ(report_state().in_library, 0);
}

TEST_F(LibraryImport, TheLibrarysMacrosAndConditionsTakeEffectAndItsPragmasAreSkipped) {
    // #define N 5 / #ifdef N / char yes; / #else / char no; / #endif /
    // #pragma CLOCK_FREQ 4000000 / char v[N]; with an #include of a file that
    // is not there, which a library never reads.
    const std::vector<Tok> tokens = {{51, 0, {"N", "5"}},
                                     {53, 0, {"N"}},
                                     punct(12),
                                     ident("yes"),
                                     punct(4),
                                     punct(55),
                                     punct(12),
                                     ident("no"),
                                     punct(4),
                                     punct(56),
                                     {93, 0, {"CLOCK_FREQ", "4000000"}},
                                     {95, 0, {"OTHER", "1"}},
                                     {50, 0, {"missing.h"}},
                                     punct(12),
                                     ident("v"),
                                     punct(10),
                                     ident("N"),
                                     punct(11),
                                     punct(4)};
    EXPECT_EQ(import_bytes(library({code_record(tokens)})), LIBRARY_IMPORTED);
    EXPECT_EQ(reports(), std::vector<std::string>{"in.lib"});
    EXPECT_EQ(report_state().had_errors, 0);
    EXPECT_NE(global("yes"), nullptr);
    EXPECT_EQ(global("no"), nullptr);
    ASSERT_NE(global("v"), nullptr);
}

TEST_F(LibraryImport, ErrorsInTheLibrarysCodeNameTheLibraryAndFailTheCompile) {
    // "void f(char) { }": a parameter without a name.
    const std::vector<Tok> tokens = {punct(13), ident("f"), punct(6), punct(12), punct(7), punct(8), punct(9)};
    EXPECT_EQ(import_bytes(library({code_record(tokens)})), LIBRARY_IMPORTED);
    EXPECT_EQ(reports(), (std::vector<std::string>{"in.lib", "line (library): Parameter name was not given"}));
    EXPECT_EQ(report_state().had_errors, 1);
    EXPECT_EQ(report_state().in_library, 0);
}

TEST_F(LibraryImport, ANewerVersionIsRefusedWithBothLinesBeforeItsCode) {
    const std::string bytes = "Zek" + version_record(3) + code_record(empty_function("f")) + END_MARKER;
    EXPECT_EQ(import_bytes(bytes), LIBRARY_TOO_NEW);
    EXPECT_EQ(reports(), (std::vector<std::string>{"in.lib", "The input library has library format version 3",
                                                   "The maximum recognisable version number is 2"}));
    EXPECT_FALSE(has_function("f"));

    // Older versions are read.
    for (std::uint32_t version : {0u, 1u, 2u}) {
        make_compiler();
        EXPECT_EQ(import_bytes("Zek" + version_record(version) + code_record(empty_function("f")) + END_MARKER),
                  LIBRARY_IMPORTED);
        EXPECT_TRUE(has_function("f")) << version;
    }
}

TEST_F(LibraryImport, ACommandLineReadingGoesOnPastANewerVersion) {
    const std::string bytes = "Zek" + version_record(0x80000001u) + code_record(empty_function("f")) + END_MARKER;
    EXPECT_EQ(import_bytes(bytes, LibraryReader::CommandLine), LIBRARY_IMPORTED);
    EXPECT_TRUE(has_function("f"));
    EXPECT_EQ(reports().size(), 3u);
}

TEST_F(LibraryImport, FiveHundredAndThirteenCodeRecordsAreReadAndTheNextIsTheLast) {
    EXPECT_EQ(import_bytes(numbered_functions_library(513)), LIBRARY_IMPORTED);
    EXPECT_TRUE(has_function("f1"));
    EXPECT_TRUE(has_function("f513"));

    make_compiler();
    EXPECT_EQ(import_bytes(numbered_functions_library(514)), LIBRARY_DAMAGED);
    // The 514th was compiled before the read failed.
    EXPECT_TRUE(has_function("f514"));

    // Records of unknown kinds count as well.
    make_compiler();
    std::vector<std::string> records;
    for (int i = 0; i < 513; ++i) records.push_back(record(4, "x"));
    records.push_back(code_record(empty_function("last")));
    EXPECT_EQ(import_bytes(library(records)), LIBRARY_DAMAGED);
    EXPECT_TRUE(has_function("last"));
}

TEST_F(LibraryImport, ARecordOfAnUnknownKindIsPassedOverWithAWarning) {
    const std::string bytes = library({record(4, std::string("out.asm\0", 8)), code_record(empty_function("f"))});
    EXPECT_EQ(import_bytes(bytes), LIBRARY_IMPORTED);
    EXPECT_TRUE(has_function("f"));
    EXPECT_EQ(reports(), (std::vector<std::string>{"in.lib", "Warning: The library may be corrupted"}));
    EXPECT_EQ(report_state().had_errors, 0);

    // The command line reports the line without the warning's prefix.
    make_compiler();
    zek_test::write_file("test.err", "");
    EXPECT_EQ(import_bytes(bytes, LibraryReader::CommandLine), LIBRARY_IMPORTED);
    EXPECT_EQ(reports(), (std::vector<std::string>{"in.lib", "The library may be corrupted"}));
}

TEST_F(LibraryImport, FilesThatCannotBeOpenedOrAreNoLibrary) {
    EXPECT_EQ(import("missing.lib", nullptr), LIBRARY_UNOPENABLE);
    EXPECT_EQ(import_bytes("MZ\x90\x00 a program", LibraryReader::Environment), LIBRARY_DAMAGED);
    // The development environment words the results itself.
    EXPECT_EQ(reports(), (std::vector<std::string>{"missing.lib", "in.lib"}));

    zek_test::write_file("test.err", "");
    EXPECT_EQ(import("missing.lib", nullptr, LibraryReader::CommandLine), LIBRARY_UNOPENABLE);
    EXPECT_EQ(import_bytes("zek", LibraryReader::CommandLine), LIBRARY_DAMAGED);
    EXPECT_EQ(reports(), (std::vector<std::string>{"missing.lib", "Can not open input file 'missing.lib'", "in.lib",
                                                   "This is not a library file or it is corrupted (in.lib)"}));
    EXPECT_EQ(report_state().had_errors, 0);
}

TEST_F(LibraryImport, EveryCutOfALibraryIsRefusedAsDamaged) {
    const std::vector<Tok> tokens = {
        {51, 0, {"N", "5"}}, {45, 0, {"\tnop\r\n", "\tclrw\r\n"}}, number(0x1234), punct(12), ident("c"), punct(4)};
    const std::string whole = library({code_record(tokens), code_record(empty_function("f"))});
    for (std::size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        make_compiler();
        EXPECT_EQ(import_bytes(whole.substr(0, n)), LIBRARY_DAMAGED);
    }
    make_compiler();
    EXPECT_EQ(import_bytes(whole), LIBRARY_IMPORTED);
}

TEST_F(LibraryImport, EveryChangedByteIsReadOrRefusedNeverMisread) {
    const std::vector<Tok> tokens = {{51, 0, {"N", "5"}},
                                     {45, 0, {"\tnop\r\n"}},
                                     number(0x1234),
                                     {93, 0, {"K", "1"}},
                                     punct(12),
                                     ident("c"),
                                     punct(4)};
    const std::string image = token_image(tokens);
    const std::string head = "Zek" + version_record(2);
    const std::string whole = head + record(6, image) + END_MARKER;
    for (std::size_t at = 0; at < whole.size(); ++at) {
        for (unsigned char change : {0x01, 0x80, 0xFF}) {
            SCOPED_TRACE(std::to_string(at) + " ^ " + std::to_string(change));
            std::string bytes = whole;
            bytes[at] = static_cast<char>(bytes[at] ^ change);
            make_compiler();
            const int result = import_bytes(bytes);
            EXPECT_TRUE(result == LIBRARY_IMPORTED || result == LIBRARY_DAMAGED || result == LIBRARY_TOO_NEW) << result;
            EXPECT_EQ(report_state().in_library, 0);
        }
    }
    // The same changes inside the token list, with the record's checksum made
    // to fit: the token reader itself must refuse what it cannot read.
    for (std::size_t at = 0; at < image.size(); ++at) {
        for (unsigned char change : {0x01, 0x80, 0xFF}) {
            SCOPED_TRACE("image " + std::to_string(at) + " ^ " + std::to_string(change));
            std::string changed = image;
            changed[at] = static_cast<char>(changed[at] ^ change);
            make_compiler();
            const int result = import_bytes(head + record(6, changed) + END_MARKER);
            EXPECT_TRUE(result == LIBRARY_IMPORTED || result == LIBRARY_DAMAGED) << result;
            // What is read is what the tests' own reader reads.
            std::vector<Tok> expected;
            EXPECT_EQ(result == LIBRARY_IMPORTED, read_tokens(changed, &expected));
        }
    }
}

struct Damage {
    const char* what;
    std::string bytes;
};

void PrintTo(const Damage& d, std::ostream* out) { *out << d.what; }

std::vector<Damage> damaged_libraries() {
    const std::string image = token_image(empty_function("f"));
    std::string wrong_sum = code_record(empty_function("f"));
    wrong_sum[8] = static_cast<char>(wrong_sum[8] + 1);
    std::string too_long = code_record(empty_function("f"));
    too_long[4] = static_cast<char>(0xFF);
    too_long[5] = static_cast<char>(0xFF);
    // The count of tokens says more than the image holds.
    std::string more_tokens = image;
    more_tokens[3] = 9;
    // A text without its NUL at the end of the record.
    const std::string no_nul = be32(1) + be32(1) + "abc";
    // An asm token whose line count runs past the image.
    const std::string asm_lines = be32(1) + be32(45) + be16(3) + std::string("\tnop\r\n") + '\0';
    return {
        {"empty file", ""},
        {"magic alone", "Zek"},
        {"other magic", "ZEK" + version_record(2) + END_MARKER},
        {"no end marker", "Zek" + version_record(2) + code_record(empty_function("f"))},
        {"wrong checksum", "Zek" + version_record(2) + wrong_sum + END_MARKER},
        {"record longer than the file", "Zek" + version_record(2) + too_long + END_MARKER},
        {"version record cut short", "Zek" + record(2, "\x02") + END_MARKER},
        {"token count too large", library({record(6, more_tokens)})},
        {"bytes after the token list", library({record(6, image + "xx")})},
        {"code record without data", library({record(6, "")})},
        {"text without its end", library({record(6, no_nul)})},
        {"asm lines past the image", library({record(6, asm_lines)})},
        {"garbage", "Zek" + std::string(200, '\xA5')},
    };
}

class DamagedLibrary : public LibraryImport, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedLibrary, IsRefusedAsNoLibrary) {
    EXPECT_EQ(import_bytes(GetParam().bytes), LIBRARY_DAMAGED);
    EXPECT_EQ(report_state().in_library, 0);
}

INSTANTIATE_TEST_SUITE_P(Libraries, DamagedLibrary, ::testing::ValuesIn(damaged_libraries()));

TEST_F(LibraryImport, CodeRecordsAreCopiedIntoTheOutputLibraryAsTheyStand) {
    const std::string first = code_record({{51, 0, {"N", "5"}}, punct(12), ident("a"), punct(4)});
    const std::string second = code_record(empty_function("f"));
    zek_test::write_file("in.lib", library({first, record(4, "x"), second}));
    ASSERT_TRUE(write_library_header("out.lib"));
    EXPECT_EQ(import("in.lib", "out.lib"), LIBRARY_IMPORTED);
    // Copied, not ended: the writer ends the library after its last input.
    EXPECT_EQ(zek_test::read_file("out.lib"), "Zek" + version_record(2) + first + second);

    // An output that cannot be opened stops the reading at the first code record.
    make_compiler();
    EXPECT_EQ(import("in.lib", "no/such/folder/out.lib"), LIBRARY_APPEND_FAILED);
    EXPECT_FALSE(has_function("f"));
    EXPECT_EQ(reports().back(), "Can not open file 'no/such/folder/out.lib'");
}

TEST_F(LibraryImport, AppendedRecordsHoldTheListsImageAndTooLargeListsAreRefused) {
    ASSERT_TRUE(write_library_header("out.lib"));
    CTokenList list;
    auto* t = new CToken;
    t->m_kind = 1;
    t->m_text.assign("x");
    list.append_token(t);
    EXPECT_EQ(append_library_record("out.lib", list), 1);
    const std::string one = "Zek" + version_record(2) + code_record({ident("x")});
    EXPECT_EQ(zek_test::read_file("out.lib"), one);

    // 65535 bytes fit a record; one more does not, and the file stays as it was.
    CTokenList large;
    auto* a = new CAsmToken;
    // Image: count 4, kind 4, line count 2, then the lines with their NULs.
    const std::size_t room = 65535 - 10;
    a->m_kind = 45;
    for (std::size_t left = room; left > 0;) {
        const std::size_t n = std::min<std::size_t>(left, 200);
        a->add_line(std::string(n - 1, 'n').c_str());
        left -= n;
    }
    large.append_token(a);
    EXPECT_EQ(library_image_size(large), 65535u);
    EXPECT_EQ(append_library_record("out.lib", large), 1);
    const std::string two = zek_test::read_file("out.lib");
    EXPECT_EQ(two.size(), one.size() + 9 + 65535);
    a->add_line("");
    EXPECT_EQ(append_library_record("out.lib", large), 0);
    EXPECT_EQ(zek_test::read_file("out.lib"), two);
    EXPECT_EQ(reports().back(), "A unit is too large for the library 'out.lib'");

    EXPECT_EQ(append_library_record("missing/out.lib", list), 0);
    EXPECT_EQ(reports().back(), "Can not open file 'missing/out.lib'");
}

}  // namespace

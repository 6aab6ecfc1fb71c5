// Libraries on the command line: writing one in library mode from C sources
// and input libraries, and compiling a program against a library named among
// the inputs. The files are checked byte by byte and read back by a reader of
// the tests' own; damaged libraries end the compile with a message and leave
// no output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "compiler/frontend/tests/library_test_support.h"
#include "driver_fixture.h"
#include "platform/file.h"

namespace {

using namespace zek_test::lib;

class LibraryDriver : public zek_test::DriverFixture {
protected:
    // The report takes the stem of the output name, so "-oout.lib" leaves out.err. Without -o it
    // takes the stem of the first source, as in a.err for "a.c b.c".
    static std::string err(const std::string& name) { return zek_test::read_file(name + ".err"); }
};

// The two sources of the byte-exact library.
const char A_C[] = "char a;\n";
// Unlike A_C this unit has a directive, so its record must hold a token with two texts ahead of
// the declaration.
const char B_C[] = "#define N 5\nchar b;\n";

// Their library, written out byte by byte.
std::string two_source_library() {
    // An image starts with its number of tokens, here 3, and each token starts with its kind, all
    // as 4-byte words with the high byte first. A name follows its kind as text ended by a zero
    // byte. The explicit lengths are needed because the bytes contain zeros, at which a plain
    // string constructor would stop. The literal is split before "a" because a is a hex digit and
    // "\x01a" would be read as one escape.
    const std::string a_image = std::string("\0\0\0\x03", 4) + std::string("\0\0\0\x0c", 4) +
                                std::string(
                                    "\0\0\0\x01"
                                    "a\0",
                                    6) +
                                std::string("\0\0\0\x04", 4);
    // Four tokens: the #define with its two texts, then the three of the declaration. "N\0" and
    // "5\0" are separate literals because "\05" would be read as a single octal escape.
    const std::string b_image = std::string("\0\0\0\x04", 4) +
                                std::string(
                                    "\0\0\0\x33"
                                    "N\0"
                                    "5\0",
                                    8) +
                                std::string("\0\0\0\x0c", 4) +
                                std::string(
                                    "\0\0\0\x01"
                                    "b\0",
                                    6) +
                                std::string("\0\0\0\x04", 4);
    // The numbers of the record headers have the low byte first, unlike those inside the images. A
    // header is 9 bytes: kind, length and a checksum, which is the sum of the data bytes cut to 8
    // bits. The header of a.c therefore starts at offset 16 and its image at 25, and the whole
    // file is 82 bytes. bad_libraries() patches and cuts this string at fixed offsets, so a change
    // to the layout here must be followed there.
    return std::string("Zek", 3) +
           // Version record: kind 2, length 4, checksum 2, the number 2.
           std::string(
               "\x02\0\0\0"
               "\x04\0\0\0"
               "\x02"
               "\x02\0\0\0",
               13) +
           // Code record of a.c: kind 6, length 18, checksum 0x75 (3+12+1+'a'+4).
           std::string(
               "\x06\0\0\0"
               "\x12\0\0\0"
               "\x75",
               9) +
           a_image +
           // Code record of b.c: kind 6, length 26, checksum 0x2D (4+0x33+'N'+'5'+12+1+'b'+4, 8 bits).
           std::string(
               "\x06\0\0\0"
               "\x1a\0\0\0"
               "\x2d",
               9) +
           b_image +
           // End marker.
           std::string("\x01\0\0\0", 4);
}

TEST_F(LibraryDriver, TwoSourcesGiveTheVersionRecordTwoCodeRecordsAndTheEndMarker) {
    zek_test::write_file("a.c", A_C);
    zek_test::write_file("b.c", B_C);
    // With no -o the library is named after the first source, a.lib.
    EXPECT_EQ(run("-PPIC16F84 -lib a.c b.c"), 0);
    EXPECT_EQ(err("a"), "\r\na.c\r\nb.c");
    const std::string lib = zek_test::read_file("a.lib");
    EXPECT_EQ(lib, two_source_library());

    // The tests' own reader finds the same.
    const ReadLibrary read = read_library(lib);
    // These two must be ASSERTs, since the lines after them index into the records.
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.records.size(), 3u);
    EXPECT_EQ(read.records[0].kind, 2u);
    EXPECT_EQ(read.records[0].data, le32(2));
    EXPECT_EQ(read.records[1].tokens, (std::vector<Tok>{punct(12), ident("a"), punct(4)}));
    // Kind 51 is the 0x33 of the byte image, and its texts are the name and the value of the
    // macro.
    EXPECT_EQ(read.records[2].tokens, (std::vector<Tok>{{51, 0, {"N", "5"}}, punct(12), ident("b"), punct(4)}));
}

TEST_F(LibraryDriver, TheLibraryFormKeepsDirectivesAsTokensForTheTestsOwnReader) {
    zek_test::write_file("inc.h", "char from_header;\n");
    zek_test::write_file("lib.c",
                         "#include \"inc.h\"\n"
                         "#pragma CLOCK_FREQ 4000000\n"
                         "#define LIMIT 0x1234\n"
                         "#ifdef LIMIT\n"
                         "char on;\n"
                         "#else\n"
                         "char off;\n"
                         "#endif\n"
                         "#ifndef LIMIT\n"
                         "char never;\n"
                         "#endif\n"
                         "#undef LIMIT\n"
                         "void f(void)\n{\n asm\n {\n  nop\n  clrw\n }\n}\n");
    ASSERT_EQ(run("-PPIC16F84 -lib -oout.lib lib.c"), 0) << err("out");
    const ReadLibrary read = read_library(zek_test::read_file("out.lib"));
    ASSERT_EQ(read.error, "");
    // The version record and one code record: the header brings no record of its own.
    ASSERT_EQ(read.records.size(), 2u);
    const std::vector<Tok>& t = read.records[1].tokens;
    ASSERT_GE(t.size(), 19u);
    EXPECT_EQ(t[0], (Tok{50, 0, {"inc.h"}}));
    EXPECT_EQ(t[1], (Tok{93, 0, {"CLOCK_FREQ", "4000000"}}));
    // The value keeps its spelling, 0x1234, and is not turned into a number.
    EXPECT_EQ(t[2], (Tok{51, 0, {"LIMIT", "0x1234"}}));
    // The condition is stored undecided: the tokens of both branches follow, "on" at 5 and "off"
    // at 9, although LIMIT is defined at this point. The choice is made when the library is
    // compiled into a program.
    EXPECT_EQ(t[3], (Tok{53, 0, {"LIMIT"}}));
    EXPECT_EQ(t[4], punct(12));
    EXPECT_EQ(t[5], ident("on"));
    EXPECT_EQ(t[7], punct(55));
    EXPECT_EQ(t[9], ident("off"));
    EXPECT_EQ(t[11], punct(56));
    EXPECT_EQ(t[12], (Tok{54, 0, {"LIMIT"}}));
    // The #undef is kept without its name.
    EXPECT_EQ(t[17], punct(52));
    EXPECT_EQ(t.back().kind, 9u);
    bool asm_seen = false;
    for (const Tok& tok : t)
        if (tok.kind == 45) {
            asm_seen = true;
            // A line of assembly is stored as text, its leading blanks replaced by one tab and its
            // end written as CR LF.
            EXPECT_EQ(tok.texts, (std::vector<std::string>{"\tnop\r\n", "\tclrw\r\n"}));
        }
    EXPECT_TRUE(asm_seen);
}

TEST_F(LibraryDriver, AProgramCompilesAgainstALibraryNamedAmongTheInputs) {
    zek_test::write_file("lib.c",
                         "#define STEP 3\n"
                         "char total;\n"
                         "void add_step(void)\n{\n total = total + STEP;\n}\n"
                         "void unused(void)\n{\n total = 0;\n}\n");
    ASSERT_EQ(run("-PPIC16F84 -lib -ofoo.lib lib.c"), 0) << err("foo");
    zek_test::write_file("prog.c", "void main(void)\n{\n add_step();\n add_step();\n}\n");
    ASSERT_EQ(run("-PPIC16F84 -oprog.asm foo.lib prog.c"), 0) << err("prog");
    // Warnings in the library's code name the library, not a line.
    EXPECT_EQ(err("prog"),
              "\r\nfoo.lib\r\nline (library): Warning in a library: Possible truncation to 8-bit\r\nprog.c\r\n"
              "Warning: The function 'unused' was not called. Code generation skipped\r\nOptimized 1 instruction\r\n");
    const std::string program = zek_test::read_file("prog.asm");
    EXPECT_NE(program.find("add_step"), std::string::npos);
    // STEP was replaced by its value while the library's own code was compiled.
    EXPECT_NE(program.find("D'3'"), std::string::npos);
    // Functions the program never calls are left out.
    EXPECT_EQ(program.find("unused"), std::string::npos);
    // The inputs are compiled in their order: a source sees the functions of
    // a library named before it, not of one named after it.
    EXPECT_EQ(run("-PPIC16F84 -oafter.asm prog.c foo.lib"), 1);
    EXPECT_NE(err("after").find("line    3: Unexpected identifier 'add_step'"), std::string::npos) << err("after");
    // The library's macros stay in the library.
    zek_test::write_file("uses_macro.c", "char x;\nvoid main(void)\n{\n x = STEP;\n}\n");
    // The same name that worked inside add_step() is unknown in the program, so this compile
    // fails.
    EXPECT_EQ(run("-PPIC16F84 -ouses.asm foo.lib uses_macro.c"), 1);
    EXPECT_FALSE(platform::file_exists("uses.asm"));
}

TEST_F(LibraryDriver, LibrariesAndSourcesShareOneLabelNumbering) {
    // The if here and the one in main() each need a label, so two units that both counted from 0
    // would define label_0000 twice.
    zek_test::write_file("lib.c", "char g;\nvoid f(char x)\n{\n if (x)\n  g = 1;\n}\n");
    ASSERT_EQ(run("-PPIC16F84 -lib -ofoo.lib lib.c"), 0) << err("foo");
    zek_test::write_file("prog.c", "extern char g;\nvoid main(void)\n{\n if (g)\n  f(2);\n f(g);\n}\n");
    ASSERT_EQ(run("-PPIC16F84 -oprog.asm foo.lib prog.c"), 0) << err("prog");
    // Each label is defined once: the program's units go on from the library's numbers.
    const std::string program = zek_test::read_file("prog.asm");
    // The line break in front restricts the match to a label at the start of a line, its
    // definition, and passes over jumps that name it as an operand.
    for (const char* label : {"\r\nlabel_0000", "\r\nlabel_0001"}) {
        const std::size_t at = program.find(label);
        EXPECT_NE(at, std::string::npos) << label;
        // EXPECT_NE does not end the test, so the search for a second definition runs only when
        // there was a first.
        if (at != std::string::npos) {
            EXPECT_EQ(program.find(label, at + 1), std::string::npos) << label;
        }
    }
}

TEST_F(LibraryDriver, ErrorsInsideALibraryAreReportedInTheLibraryForm) {
    // The faulty branch is skipped while the library is made, so it is written without an error.
    // Defining BROKEN when the program is compiled selects that branch and brings out the error
    // inside the library.
    zek_test::write_file("lib.c", "#ifdef BROKEN\nvoid f(char)\n{\n}\n#else\nvoid f(void)\n{\n}\n#endif\n");
    ASSERT_EQ(run("-PPIC16F84 -lib -ofoo.lib lib.c"), 0) << err("foo");
    zek_test::write_file("prog.c", "void main(void)\n{\n f();\n}\n");
    // An output from an earlier run is put in place, so that the check at the end proves it is
    // removed and not merely never written.
    zek_test::write_file("prog.asm", "an older program");
    EXPECT_EQ(run("-PPIC16F84 -DBROKEN -oprog.asm foo.lib prog.c"), 1);
    // An error in the library's code does not end the compile: prog.c is still read, and there f
    // is unknown because its definition failed.
    EXPECT_EQ(err("prog"),
              "\r\nfoo.lib\r\nline (library): Parameter name was not given\r\nprog.c\r\n"
              "line    3: Unexpected identifier 'f'");
    EXPECT_FALSE(platform::file_exists("prog.asm"));
}

TEST_F(LibraryDriver, ANewerVersionIsReportedAndItsCodeStillCompiled) {
    zek_test::write_file("v3.lib", "Zek" + version_record(3) + code_record(empty_function("f")) + END_MARKER);
    zek_test::write_file("prog.c", "void main(void)\n{\n f();\n}\n");
    // The version is reported without counting as an error, so the exit code stays 0.
    EXPECT_EQ(run("-PPIC16F84 -oprog.asm v3.lib prog.c"), 0);
    EXPECT_EQ(err("prog"),
              "\r\nv3.lib\r\nThe input library has library format version 3\r\nThe maximum recognisable version "
              "number is 2\r\nprog.c\r\nOptimized 0 instruction\r\n");
    EXPECT_TRUE(platform::file_exists("prog.asm"));
}

TEST_F(LibraryDriver, ARecordOfAnUnknownKindIsReportedAndReadingGoesOn) {
    // The unknown record stands before the code record, so the call of f() compiles only if
    // reading goes on past it.
    zek_test::write_file("k4.lib", library({record(4, std::string("x.asm\0", 6)), code_record(empty_function("f"))}));
    zek_test::write_file("prog.c", "void main(void)\n{\n f();\n}\n");
    EXPECT_EQ(run("-PPIC16F84 -oprog.asm k4.lib prog.c"), 0);
    EXPECT_EQ(err("prog"), "\r\nk4.lib\r\nThe library may be corrupted\r\nprog.c\r\nOptimized 0 instruction\r\n");
}

TEST_F(LibraryDriver, TheRecordLimitEndsTheCompileAfterTheFiveHundredAndFourteenth) {
    std::vector<std::string> records;
    for (int i = 1; i <= 513; ++i) records.push_back(code_record(empty_function("f" + std::to_string(i))));
    // Calling the function of the last record shows that the full library was read to its end.
    zek_test::write_file("prog.c", "void main(void)\n{\n f513();\n}\n");
    zek_test::write_file("full.lib", library(records));
    EXPECT_EQ(run("-PPIC16F84 -oprog.asm full.lib prog.c"), 0) << err("prog");

    // One code record more than the library that was just accepted.
    records.push_back(code_record(empty_function("f514")));
    zek_test::write_file("over.lib", library(records));
    EXPECT_EQ(run("-PPIC16F84 -oprog.asm over.lib prog.c"), 1);
    // The message is the one for a damaged file, and prog.c is not listed because the compile ends
    // at the library.
    EXPECT_EQ(err("prog"), "\r\nover.lib\r\nThis is not a library file or it is corrupted (over.lib)");
    EXPECT_FALSE(platform::file_exists("prog.asm"));
}

struct BadLibrary {
    const char* what;
    std::string bytes;
};

// GoogleTest finds this by the type of its argument and prints the name of the case in place of
// the raw bytes.
void PrintTo(const BadLibrary& b, std::ostream* out) { *out << b.what; }

std::vector<BadLibrary> bad_libraries() {
    const std::string good = two_source_library();
    // Offset 0x14 is the low byte of the length. 0x12 becomes 0xF0, so the record claims 240 bytes
    // in a file of 82.
    std::string long_record = good;
    long_record[0x14] = static_cast<char>(0xF0);  // the length of the first code record
    // Offset 0x18 is the checksum of the first code record. It is lowered from 0x75 to 0x74 while
    // the data stays as it was.
    std::string checksum = good;
    checksum[0x18] = 0x74;
    // The cut at 40 leaves 15 of the 18 image bytes of a.c. Dropping 4 bytes ends the file cleanly
    // after its last record, so only the lack of the end marker tells that it is cut short.
    return {
        {"truncated in a record", good.substr(0, 40)},
        {"truncated before the end marker", good.substr(0, good.size() - 4)},
        {"truncated in the end marker", good.substr(0, good.size() - 1)},
        {"garbage", std::string(300, '\x5A')},
        {"an assembly file", "\tlist p=16F84\r\n\tend\r\n"},
        {"a record longer than the file", long_record},
        {"a wrong checksum", checksum},
        {"empty", ""},
    };
}

class BadLibraryInput : public LibraryDriver, public ::testing::WithParamInterface<BadLibrary> {};

TEST_P(BadLibraryInput, EndsTheCompileWithAMessageAndNoOutput) {
    zek_test::write_file("bad.lib", GetParam().bytes);
    zek_test::write_file("prog.c", "void main(void)\n{\n}\n");
    zek_test::write_file("prog.asm", "an older program");
    EXPECT_EQ(run("-PPIC16F84 -oprog.asm bad.lib prog.c"), 1);
    // prog.c is not read: the compile ends at the library.
    EXPECT_EQ(err("prog"), "\r\nbad.lib\r\nThis is not a library file or it is corrupted (bad.lib)");
    EXPECT_FALSE(platform::file_exists("prog.asm"));

    // In library mode the library begun is not left either.
    EXPECT_EQ(run("-PPIC16F84 -lib -oout.lib prog.c bad.lib"), 1);
    // prog.c comes first and is read without an error, so a library was already begun when the bad
    // input was met.
    EXPECT_EQ(err("out"), "\r\nprog.c\r\nbad.lib\r\nThis is not a library file or it is corrupted (bad.lib)");
    EXPECT_FALSE(platform::file_exists("out.lib"));
}

INSTANTIATE_TEST_SUITE_P(Libraries, BadLibraryInput, ::testing::ValuesIn(bad_libraries()));

TEST_F(LibraryDriver, LibrariesThatAreMissingOrCannotBeRead) {
    zek_test::write_file("prog.c", "void main(void)\n{\n}\n");
    EXPECT_EQ(run("-PPIC16F84 -oprog.asm none.lib prog.c"), 1);
    // A missing library is reported like a missing source and the compile goes on to prog.c, while
    // an input that exists but is unusable ends it at once.
    EXPECT_EQ(err("prog"), "\r\nline    1: Can not find input file 'none.lib'\r\nprog.c");
    EXPECT_FALSE(platform::file_exists("prog.asm"));

    // A pipe is never opened: nothing would ever be written into it.
    ASSERT_EQ(::mkfifo("pipe.lib", 0600), 0);
    EXPECT_EQ(run("-PPIC16F84 -oprog.asm pipe.lib prog.c"), 1);
    // Opening a pipe for reading would wait for a writer, and the test would hang instead of
    // failing.
    EXPECT_EQ(err("prog"), "\r\npipe.lib\r\nCan not open input file 'pipe.lib'");
    EXPECT_FALSE(platform::file_exists("prog.asm"));
}

TEST_F(LibraryDriver, ALibraryMadeWithAnInputLibraryHoldsItsRecordsFirst) {
    zek_test::write_file("a.c", A_C);
    zek_test::write_file("b.c", B_C);
    ASSERT_EQ(run("-PPIC16F84 -lib -ofirst.lib a.c"), 0);
    ASSERT_EQ(run("-PPIC16F84 -lib -osecond.lib first.lib b.c"), 0) << err("second");
    EXPECT_EQ(err("second"), "\r\nfirst.lib\r\nb.c");
    // The same file as from both sources at once.
    EXPECT_EQ(zek_test::read_file("second.lib"), two_source_library());

    // A library after a source follows it.
    ASSERT_EQ(run("-PPIC16F84 -lib -othird.lib b.c first.lib"), 0) << err("third");
    const ReadLibrary third = read_library(zek_test::read_file("third.lib"));
    ASSERT_EQ(third.error, "");
    // One version record and two code records, now with b.c ahead of a.c because the records
    // follow the order of the inputs.
    ASSERT_EQ(third.records.size(), 3u);
    EXPECT_EQ(third.records[1].tokens.front(), (Tok{51, 0, {"N", "5"}}));
    EXPECT_EQ(third.records[2].tokens, (std::vector<Tok>{punct(12), ident("a"), punct(4)}));
}

TEST_F(LibraryDriver, AUnitTooLargeForARecordIsRefusedAndNoLibraryIsLeft) {
    // One asm block of 10000 lines: an image of far more than 65535 bytes.
    std::string big = "void f(void)\n{\n asm\n {\n";
    for (int i = 0; i < 10000; ++i) big += "  nop\n";
    big += " }\n}\n";
    zek_test::write_file("big.c", big);
    zek_test::write_file("small.c", A_C);
    zek_test::write_file("out.lib", "an older library");
    EXPECT_EQ(run("-PPIC16F84 -lib -oout.lib big.c small.c"), 1);
    // The refusal does not stop the run: small.c is still read, yet no library holding it alone is
    // left, and the older one is gone.
    EXPECT_EQ(err("out"), "\r\nbig.c\r\nThe unit 'big.c' is too large for a library\r\nsmall.c");
    EXPECT_FALSE(platform::file_exists("out.lib"));
}

TEST_F(LibraryDriver, ALibraryWithErrorsInALaterSourceIsNotLeft) {
    zek_test::write_file("a.c", A_C);
    // The missing semicolon makes the second source fail after a.c was read without an error.
    zek_test::write_file("bad.c", "char x\n");
    EXPECT_EQ(run("-PPIC16F84 -lib -oout.lib a.c bad.c"), 1);
    EXPECT_FALSE(platform::file_exists("out.lib"));
}

}  // namespace

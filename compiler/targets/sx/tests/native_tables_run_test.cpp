// Constant arrays and strings read with the SX's own table read ("iread")
// when the settings ask for native look-up code: compiled, assembled by the
// internal assembler (and by gpasm for the labels), and run on the SX model
// on every SX chip at every optimisation level.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pic_harness.h"
#include "sx_compiled_run.h"

namespace {

using zek_test::Expected;
using zek_test::main_with;
using zek_test::read_file;
using zek_test::write_file;
using Results = std::vector<Expected>;

const char* const kSxChips[] = {"SX18AC", "SX28AC", "SX48BD", "SX52BD"};
const char* const kLevels[] = {"-O0", "-O1", "-O2"};

class NativeTablesRun : public zek_test::SxCompiledRun {
protected:
    void SetUp() override {
        SxCompiledRun::SetUp();
        m_native_constants = true;
    }

    // The word address of a label of the last compile (gpasm's value).
    long label(const std::string& name) {
        const auto it = m_labels.find(name);
        EXPECT_NE(it, m_labels.end()) << "no label " << name;
        return it == m_labels.end() ? -1 : static_cast<long>(it->second);
    }
};

struct Program {
    const char* what;
    std::string source;
    Results results;
};

// A constant array read in a loop, one whose dimension is longer than its
// list, a string through a constant pointer with a constant and a variable
// index, and a string and an array handed to a function as its const char*.
const std::vector<Program>& programs() {
    static const std::vector<Program> list = {
        {"array of char read in a loop",
         "const char table[4] = {1, 2, 4, 8};\nchar r0, r1, r2, r3;\n" +
             main_with(" char i;\n for (i = 0; i < 4; i++) {\n"
                       "  if (i == 0) r0 = table[i];\n  if (i == 1) r1 = table[i];\n"
                       "  if (i == 2) r2 = table[i];\n  if (i == 3) r3 = table[i];\n }\n"),
         {{"_r0", false, 1}, {"_r1", false, 2}, {"_r2", false, 4}, {"_r3", false, 8}}},
        {"array longer than its list",
         "const char pad[6] = {200, 255};\nchar a, b, c;\n" +
             main_with(" char i;\n i = 1;\n a = pad[i];\n i = 5;\n b = pad[i];\n i = 0;\n c = pad[i] + 1;\n"),
         {{"_a", false, 255}, {"_b", false, 0}, {"_c", false, 201}}},
        {"string through a const char pointer",
         "const char *s = \"AB\";\nchar s0, s1, s2;\n" +
             main_with(" char i;\n i = 1;\n s0 = s[0];\n s1 = s[i];\n i = 2;\n s2 = s[i];\n"),
         {{"_s0", false, 'A'}, {"_s1", false, 'B'}, {"_s2", false, 0}}},
        {"string and array as a const char* parameter",
         "const char table[4] = {1, 2, 4, 8};\nchar c0, c1;\n"
         "char at(char i, const char *t) { return t[i]; }\n" +
             main_with(" char i;\n i = 1;\n c0 = at(i, \"xyz\");\n c1 = at(3, table);\n"),
         {{"_c0", false, 'y'}, {"_c1", false, 8}}},
    };
    return list;
}

TEST_F(NativeTablesRun, TablesAreReadFromProgramMemoryOnEveryChip) {
    ZEK_REQUIRE_GPUTILS();
    for (const Program& p : programs()) {
        SCOPED_TRACE(p.what);
        for (const char* chip : kSxChips)
            for (const char* level : kLevels) {
                expect_sx(chip, level, p.source, p.results);
                // The table's code reads the data: no computed jump into
                // return instructions is left.
                EXPECT_EQ(m_scn.find("\tretw "), std::string::npos) << m_scn;
                EXPECT_NE(m_scn.find("\tiread\r\n"), std::string::npos);
            }
    }
}

// With the global registers all taken by fixed variables the register the
// table's code keeps its index in lies in a bank, which the code selects.
TEST_F(NativeTablesRun, TheIndexRegisterInABankIsSelected) {
    ZEK_REQUIRE_GPUTILS();
    for (const char* chip : kSxChips) {
        const bool sx52 = std::string(chip) == "SX48BD" || std::string(chip) == "SX52BD";
        std::string globals;
        for (int a = sx52 ? 10 : 8; a < 16; ++a)
            globals += "char g" + std::to_string(a) + " @ " + std::to_string(a) + ";\n";
        const std::string source =
            globals + "const char table[3] = {5, 6, 7};\nchar r, q;\n" +
            main_with(" char i;\n i = 2;\n r = table[i];\n q = 9;\n i = 1;\n r = r + table[i];\n");
        for (const char* level : kLevels) {
            expect_sx(chip, level, source, {{"_r", false, 13}, {"_q", false, 9}});
            const auto index = m_address.find("__const_ptr__param00");
            ASSERT_NE(index, m_address.end());
            EXPECT_GE(index->second % 32, 16u) << chip;
        }
    }
}

// Data that runs over the end of a 256-word block (the table's code carries
// into the high bits) and over a page boundary: the program is padded until
// its data begins three words before the boundary.
TEST_F(NativeTablesRun, DataAcrossABlockOrPageBoundaryIsReadWhole) {
    ZEK_REQUIRE_GPUTILS();
    const unsigned values[6] = {11, 22, 33, 44, 55, 66};
    const auto source = [](int pad) {
        std::string nops;
        for (int i = 0; i < pad; ++i) nops += " nop\n";
        std::string body = " char i;\n";
        if (pad > 0) body += " asm {\n" + nops + " }\n";
        for (int i = 0; i < 6; ++i) body += " i = " + std::to_string(i) + ";\n r" + std::to_string(i) + " = t[i];\n";
        return "const char t[6] = {11, 22, 33, 44, 55, 66};\nchar r0, r1, r2, r3, r4, r5;\n" + main_with(body);
    };
    Results results;
    for (int i = 0; i < 6; ++i) results.push_back({"_r" + std::to_string(i), false, values[i]});
    for (const long boundary : {256L, 512L})
        for (const char* chip : kSxChips)
            for (const char* level : kLevels) {
                SCOPED_TRACE(std::string(chip) + " " + level + " boundary " + std::to_string(boundary));
                // Page lines come and go with the padding: a few rounds find it.
                int pad = 0;
                long data = -1;
                for (int round = 0; round < 5 && data != boundary - 3; ++round) {
                    ASSERT_TRUE(compile_and_load(level, source(pad), chip)) << m_err;
                    data = label("arr000_");
                    pad += static_cast<int>(boundary - 3 - data);
                    ASSERT_GE(pad, 0);
                }
                ASSERT_EQ(data, boundary - 3) << m_scn;
                ASSERT_TRUE(run_to("end_of_test"));
                for (const Expected& r : results) EXPECT_EQ(value(r.name, r.wide), r.value) << r.name;
            }
}

// A table whose data is longer than one data line may be (three-digit values
// fill one at about a hundred) is written on several, each within the
// limit, and read back whole: tables of 1, 100 and 256 words with values of
// one to three digits, a string whose escaped quotes fill more than a line,
// and one of tabs, which fill a line only as the post pass rewrites it. Each
// table is summed in order twice over (a sum, and a sum of the running sums,
// which a word out of place changes), computed here.
TEST_F(NativeTablesRun, TablesLongerThanADataLineAreSplitAndReadWhole) {
    ZEK_REQUIRE_GPUTILS();
    struct Table {
        const char* name;
        std::vector<unsigned> words;
    };
    std::vector<Table> tables = {{"one", {7}}, {"hundred", {}}, {"full", {}}, {"quotes", {}}, {"tabs", {}}};
    for (unsigned i = 0; i < 100; ++i) tables[1].words.push_back(100 + (i * 37) % 156);
    for (unsigned i = 0; i < 256; ++i) tables[2].words.push_back((i * 97 + 3) % 256);
    for (int i = 0; i < 255; ++i) tables[3].words.push_back('\'');
    tables[3].words.push_back(0);
    // Tabs as written in the string: one character each in the line, a code
    // of "9," when rewritten, where a line fills first.
    for (int i = 0; i < 255; ++i) tables[4].words.push_back('\t');
    tables[4].words.push_back(0);

    std::string source;
    std::string body = " char i, v;\n";
    Results results;
    for (const Table& t : tables) {
        const std::string name = t.name;
        if (name == "quotes" || name == "tabs") {
            source += "const char *" + name + " = \"";
            for (std::size_t i = 0; i + 1 < t.words.size(); ++i) source += name == "quotes" ? "\\'" : "\t";
            source += "\";\n";
        } else {
            source += "const char " + name + "[" + std::to_string(t.words.size()) + "] = {";
            for (std::size_t i = 0; i < t.words.size(); ++i) source += (i ? ", " : "") + std::to_string(t.words[i]);
            source += "};\n";
        }
        source += "int s_" + name + ", f_" + name + ";\n";
        body += " s_" + name + " = 0;\n f_" + name + " = 0;\n i = 0;\n while (1) {\n  v = " + name + "[i];\n  s_" +
                name + " = s_" + name + " + v;\n  f_" + name + " = f_" + name + " + s_" + name +
                ";\n  if (i == " + std::to_string(t.words.size() - 1) + ") break;\n  i++;\n }\n";
        std::uint16_t sum = 0, sums = 0;
        for (unsigned w : t.words) {
            sum = static_cast<std::uint16_t>(sum + w);
            sums = static_cast<std::uint16_t>(sums + sum);
        }
        results.push_back({"_s_" + name, true, sum});
        results.push_back({"_f_" + name, true, sums});
    }
    source += main_with(body);

    for (const char* chip : kSxChips)
        for (const char* level : kLevels) {
            expect_sx(chip, level, source, results);
            // Each data line within the limit; the longer tables on several.
            std::size_t lines = 0;
            for (std::size_t at = m_scn.find("\r\narr"); at != std::string::npos; at = m_scn.find("\r\narr", at + 2)) {
                const std::size_t end = m_scn.find("\r\n", at + 2);
                EXPECT_LE(end - (at + 2), 509u) << m_scn.substr(at + 2, end - at - 2);
                ++lines;
            }
            EXPECT_GE(lines, 8u) << m_scn;
            EXPECT_NE(m_scn.find("\r\narr002_1 "), std::string::npos) << m_scn;
            EXPECT_NE(m_scn.find("\r\narr004_1 "), std::string::npos) << m_scn;
        }
}

// The table's code adds an 8-bit index to the data's address: a table of 256
// words is read to its last word, a longer string or array is refused by name
// rather than read wrong past its 256th word.
TEST_F(NativeTablesRun, TablesOfMoreThan256WordsAreRefused) {
    ZEK_REQUIRE_GPUTILS();
    const auto text = [](int length) {
        std::string s;
        for (int i = 0; i < length; ++i) s += static_cast<char>('a' + i % 26);
        return s;
    };
    // 255 characters and the terminating 0.
    expect_sx("SX28AC", "-O1",
              "const char *t = \"" + text(255) + "\";\nchar first, before_end, end;\n" +
                  main_with(" char i;\n i = 0;\n first = t[i];\n i = 254;\n before_end = t[i];\n i = 255;\n"
                            " end = t[i] + 1;\n"),
              {{"_first", false, 'a'}, {"_before_end", false, 'a' + 254 % 26}, {"_end", false, 1}});

    std::string array = "const char t[257] = {";
    for (int i = 0; i < 257; ++i) array += (i ? ", " : "") + std::to_string(i & 0xFF);
    array += "};\n";
    struct Refused {
        const char* what;
        std::string source;
        const char* message;
    };
    const std::string read = "char r;\n" + main_with(" char i;\n i = 1;\n r = t[i];\n");
    const std::vector<Refused> cases = {
        {"array", array + read, "the constant table arr000 has 257 words, more than the 256"},
        {"string", "const char *t = \"" + text(256) + "\";\n" + read,
         "the constant table arr000 has 257 words, more than the 256"},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("prog.c", c.source);
        EXPECT_EQ(run_with_native_constants("-PSX28AC -O1 -oprog.scn prog.c"), 1);
        const std::string err = read_file("prog.err");
        EXPECT_NE(err.find(std::string("assembler error: Too much const data: ") + c.message), std::string::npos)
            << err;
        EXPECT_FALSE(std::filesystem::exists("prog.scn")) << "assembly left behind";
    }
}

}  // namespace

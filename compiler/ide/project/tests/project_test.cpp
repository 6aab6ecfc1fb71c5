// Projects: the names a project takes, its file byte for byte and read back
// by a reader of the test's own, and the files a failed load must leave alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/ide/project/project.h"
#include "platform/file.h"
#include "platform/ui.h"
#include "test_support.h"

namespace {

// A record as the test reads it, without the project code.
struct RawRecord {
    std::uint32_t kind = 0;
    std::string data;
};

std::uint32_t le32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// Reads "Zek", then records of kind, length, checksum and data up to the
// bare end marker; checks each checksum by the file format's rule (the data
// bytes summed in 8 bits, taken as a signed byte, its magnitude).
std::vector<RawRecord> read_records(const std::string& bytes, std::string& problem) {
    std::vector<RawRecord> records;
    if (bytes.compare(0, 3, "Zek") != 0) {
        problem = "no magic";
        return records;
    }
    std::size_t at = 3;
    while (at + 4 <= bytes.size()) {
        RawRecord r;
        r.kind = le32(bytes, at);
        at += 4;
        if (r.kind == 1) {
            if (at != bytes.size()) problem = "bytes after the end marker";
            return records;
        }
        if (at + 5 > bytes.size()) break;
        const std::uint32_t length = le32(bytes, at);
        const unsigned checksum = static_cast<unsigned char>(bytes[at + 4]);
        at += 5;
        if (at + length > bytes.size()) break;
        r.data = bytes.substr(at, length);
        at += length;
        unsigned sum = 0;
        for (char c : r.data) sum = (sum + static_cast<unsigned char>(c)) & 0xFF;
        const int signed_sum = sum >= 128 ? static_cast<int>(sum) - 256 : static_cast<int>(sum);
        if (static_cast<unsigned>(signed_sum < 0 ? -signed_sum : signed_sum) != checksum) {
            problem = "bad checksum";
            return records;
        }
        records.push_back(r);
    }
    problem = "no end marker";
    return records;
}

struct Box {
    std::string text, caption;
};

class ProjectTest : public zek_test::ReporterFixture {
protected:
    void SetUp() override {
        zek_test::ReporterFixture::SetUp();
        platform::set_message_box_handler([this](const std::string& text, const std::string& caption,
                                                 platform::MessageIcon, platform::MessageButtons) {
            boxes.push_back({text, caption});
            return platform::ANSWER_OK;
        });
    }
    std::string path(const std::string& name) const { return dir() + "/" + name; }
    std::vector<Box> boxes;
};

TEST_F(ProjectTest, Names) {
    struct Case {
        const char* given;
        const char* project;
        const char* output;  // PIC family
    };
    const Case cases[] = {
        {"p", "p.Zek", "p.ASM"},
        {"p.x", "p.Zek", "p.ASM"},
        {"test.txt", "test.Zek", "test.ASM"},
        {"p.abcd", "p.abcd.Zek", "p.abcd.ASM"},
        {"a.ZEK", "a.ZEK", "a.ASM"},
        {"a.zek", "a.zek", "a.ASM"},
        {"old.v1/p", "old.v1/p.Zek", "old.v1/p.ASM"},
        {"p.", "p.Zek", "p.ASM"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(project_file_path(c.given), c.project) << c.given;
        EXPECT_EQ(project_output_name(project_file_path(c.given), false), c.output) << c.given;
    }
    EXPECT_EQ(project_output_name("x.Zek", true), "x.SCN");
    EXPECT_EQ(CProject("q.c", true).output_name(), "q.SCN");
    EXPECT_EQ(project_frame_title("/home/u/work/test.Zek"), "Zek IDE   test.Zek");
}

TEST_F(ProjectTest, TwoFileProjectByteForByte) {
    {
        CProject project(path("two"), false);
        EXPECT_TRUE(project.add_project_file("a.c"));
        EXPECT_TRUE(project.add_project_file("b.lib"));
        EXPECT_TRUE(project.set_output_name("a.ASM"));
        project.confirm();
    }
    const std::string expected = std::string("Zek", 3) +
                                 std::string("\x02\0\0\0\x04\0\0\0\x01\x01\0\0\0", 13) +  // version 1
                                 std::string(
                                     "\x03\0\0\0\x04\0\0\0\x0E"
                                     "a.c\0",
                                     13) +  // source
                                 std::string(
                                     "\x03\0\0\0\x06\0\0\0\x39"
                                     "b.lib\0",
                                     15) +  // source
                                 std::string(
                                     "\x04\0\0\0\x06\0\0\0\x70"
                                     "a.ASM\0",
                                     15) +                                                // output
                                 std::string("\x05\0\0\0\x04\0\0\0\x01\x01\0\0\0", 13) +  // program
                                 std::string("\x01\0\0\0", 4);                            // end
    const std::string bytes = zek_test::read_file(path("two.Zek"));
    EXPECT_EQ(bytes, expected);

    std::string problem;
    const std::vector<RawRecord> records = read_records(bytes, problem);
    EXPECT_EQ(problem, "");
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].kind, 2u);
    EXPECT_EQ(le32(records[0].data, 0), 1u);
    EXPECT_EQ(records[1].data, std::string("a.c", 4));
    EXPECT_EQ(records[2].data, std::string("b.lib", 6));
    EXPECT_EQ(records[3].kind, 4u);
    EXPECT_EQ(records[4].kind, 5u);
    EXPECT_EQ(le32(records[4].data, 0), 1u);

    CProject back(path("two.Zek"), false);
    ASSERT_TRUE(back.load_project());
    EXPECT_EQ(back.sources(), (std::vector<std::string>{"a.c", "b.lib"}));
    EXPECT_EQ(back.output_name(), "a.ASM");
    EXPECT_EQ(back.type_code(), PROJECT_PROGRAM);
    EXPECT_TRUE(back.find_project_file("B.LIB"));
    EXPECT_FALSE(back.find_project_file("b.li"));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ProjectTest, AGoodLoadIsWrittenBackThroughATemporaryFile) {
    {
        CProject project(path("lib"), false);
        project.set_project_type(PROJECT_LIBRARY);
        project.set_output_name("x.lib");
        project.confirm();
    }
    {
        CProject project(path("lib.Zek"), false);
        ASSERT_TRUE(project.load_project());
        EXPECT_EQ(project.type_code(), PROJECT_LIBRARY);
        project.add_project_file("more.c");
    }
    CProject again(path("lib.Zek"), false);
    ASSERT_TRUE(again.load_project());
    EXPECT_EQ(again.sources(), std::vector<std::string>{"more.c"});
    EXPECT_EQ(again.output_name(), "x.lib");
    EXPECT_EQ(platform::files_in_folder(dir()), std::vector<std::string>{"lib.Zek"});
}

TEST_F(ProjectTest, AProjectNeverConfirmedOrLoadedIsNotWritten) {
    { CProject cancelled(path("cancelled"), false); }
    EXPECT_FALSE(platform::file_exists(path("cancelled.Zek")));
}

TEST_F(ProjectTest, OpenProjectCreatesAMissingFileAndLoadsAnExistingOne) {
    {
        std::unique_ptr<CProject> p = open_project_file(path("fresh.txt"), false);
        EXPECT_EQ(p->project_path(), path("fresh.Zek"));
        EXPECT_TRUE(platform::file_exists(path("fresh.Zek")));
        p->add_project_file("main.c");
    }
    std::unique_ptr<CProject> p = open_project_file(path("fresh.Zek"), false);
    EXPECT_EQ(p->sources(), std::vector<std::string>{"main.c"});
}

// A version record above 1: the two-line message, nothing read further, and
// the file is never written back.
TEST_F(ProjectTest, NewerVersionIsRefused) {
    std::string bytes =
        std::string("Zek", 3) + std::string("\x02\0\0\0\x04\0\0\0\x02\x02\0\0\0", 13) + std::string("\x01\0\0\0", 4);
    zek_test::write_file(path("v2.Zek"), bytes);
    {
        CProject project(path("v2.Zek"), false);
        EXPECT_FALSE(project.load_project());
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "The project has format version 2\r\nThe maximum recognisable version number is 1");
    EXPECT_EQ(boxes[0].caption, "Project file error");
    EXPECT_EQ(zek_test::read_file(path("v2.Zek")), bytes);
}

std::string text_record(const std::string& text, char kind = 3) {
    const std::string data = text + '\0';
    unsigned sum = 0;
    for (char c : data) sum = (sum + static_cast<unsigned char>(c)) & 0xFF;
    const unsigned checksum = sum >= 128 ? 256 - sum : sum;
    std::string r(1, kind);
    r += std::string(3, '\0');
    r += static_cast<char>(data.size());
    r += std::string(3, '\0');
    r += static_cast<char>(checksum);
    return r + data;
}

TEST_F(ProjectTest, SixHundredRecordsStopTheLoadSilently) {
    std::string bytes("Zek", 3);
    for (int i = 0; i < 600; ++i) bytes += text_record("f" + std::to_string(i) + ".c");
    bytes += std::string("\x01\0\0\0", 4);
    zek_test::write_file(path("many.Zek"), bytes);
    {
        CProject project(path("many.Zek"), false);
        EXPECT_FALSE(project.load_project());
        EXPECT_EQ(project.sources().size(), 514u);  // 513 before the limit and the one that broke it
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(zek_test::read_file(path("many.Zek")), bytes);

    // 513 records before the end marker are still fine.
    std::string most("Zek", 3);
    for (int i = 0; i < 513; ++i) most += text_record("g.c");
    most += std::string("\x01\0\0\0", 4);
    zek_test::write_file(path("most.Zek"), most);
    CProject project(path("most.Zek"), false);
    EXPECT_TRUE(project.load_project());
}

// Every cut of a good file, and files with a damaged byte: the load fails
// and the file stays byte for byte as it was after the project is gone.
TEST_F(ProjectTest, TruncatedOrCorruptFilesStayAsTheyWere) {
    {
        CProject project(path("good"), false);
        project.add_project_file("one.c");
        project.add_project_file("two.c");
        project.confirm();
    }
    const std::string good = zek_test::read_file(path("good.Zek"));
    std::vector<std::pair<std::string, std::string>> damaged;
    for (std::size_t n = 0; n < good.size(); ++n) damaged.push_back({"cut at " + std::to_string(n), good.substr(0, n)});
    std::string bad_checksum = good;
    bad_checksum[3 + 13 + 8] ^= 0x01;  // the first source's checksum
    damaged.push_back({"bad checksum", bad_checksum});
    std::string bad_magic = good;
    bad_magic[0] = 'z';
    damaged.push_back({"bad magic", bad_magic});
    std::string long_length = good;
    long_length[3 + 13 + 4] = '\x7F';  // a length past the end of the file
    damaged.push_back({"length past the end", long_length});
    std::string short_type =
        std::string("Zek", 3) + std::string("\x05\0\0\0\x01\0\0\0\x01\x01", 10) + std::string("\x01\0\0\0", 4);
    damaged.push_back({"short type record", short_type});

    for (const auto& [what, bytes] : damaged) {
        zek_test::write_file(path("bad.Zek"), bytes);
        {
            CProject project(path("bad.Zek"), false);
            EXPECT_FALSE(project.load_project()) << what;
            EXPECT_FALSE(project.may_save()) << what;
        }
        EXPECT_EQ(zek_test::read_file(path("bad.Zek")), bytes) << what;
    }
    // Files too short for the magic or with another one say so; the others
    // fail silently.
    for (const Box& box : boxes)
        EXPECT_EQ(box.text, "It is not a project file or it is corrupted (" + path("bad.Zek") + ")");
    EXPECT_EQ(boxes.size(), 4u);  // cuts at 0, 1 and 2, and the bad magic
}

TEST_F(ProjectTest, FailuresToOpenOrWriteAreReported) {
    {
        CProject missing(path("missing.Zek"), false);
        EXPECT_FALSE(missing.load_project());
    }
    EXPECT_FALSE(platform::file_exists(path("missing.Zek")));
    CProject nowhere(path("no folder/p.Zek"), false);
    EXPECT_FALSE(nowhere.save_project());
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "Can not open project file " + path("missing.Zek"));
    EXPECT_EQ(boxes[1].text, "Can not open project file " + path("no folder/p.Zek"));
}

TEST_F(ProjectTest, PathsLongerThanTheFieldAreRefused) {
    CProject project(path("p"), false);
    EXPECT_FALSE(project.add_project_file(std::string(256, 'x')));
    EXPECT_TRUE(project.add_project_file(std::string(255, 'x')));
    EXPECT_FALSE(project.set_output_name(std::string(256, 'y')));
    EXPECT_EQ(project.sources().size(), 1u);
    EXPECT_EQ(project.output_name(), path("p.ASM"));
}

TEST_F(ProjectTest, UnknownRecordsAreSkipped) {
    std::string bytes = std::string("Zek", 3) + std::string("\x09\0\0\0\x02\0\0\0\x03\x01\x02", 11) +
                        text_record("kept.c") + std::string("\x01\0\0\0", 4);
    zek_test::write_file(path("odd.Zek"), bytes);
    CProject project(path("odd.Zek"), false);
    EXPECT_TRUE(project.load_project());
    EXPECT_EQ(project.sources(), std::vector<std::string>{"kept.c"});
}

}  // namespace

namespace {

// The chip goes into a record of its own after the type record; a reader that
// knows only the records of sources, output and type passes over it (as it
// passes over any other kind) and reads the same project. A file without it
// (made before projects kept their chip), or with a name too long for a chip,
// leaves the project without a chip.
TEST_F(ProjectTest, TheChipIsARecordThatOtherReadersPassOver) {
    {
        CProject project(path("chip"), false);
        EXPECT_TRUE(project.add_project_file("main.c"));
        EXPECT_TRUE(project.set_chip_name("PIC16F877"));
        EXPECT_FALSE(project.set_chip_name(std::string(PROJECT_CHIP_NAME_MAX + 1, 'P')));
        project.confirm();
    }
    const std::string bytes = zek_test::read_file(path("chip.Zek"));
    std::string problem;
    const std::vector<RawRecord> records = read_records(bytes, problem);
    EXPECT_EQ(problem, "");
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[4].kind, PROJECT_CHIP_RECORD);
    EXPECT_EQ(records[4].data, std::string("PIC16F877", 10));
    // What a reader of sources, output and type alone sees: the records it
    // knows, each as it was, and nothing it would refuse.
    std::vector<std::uint32_t> kinds;
    for (const RawRecord& r : records) kinds.push_back(r.kind);
    EXPECT_EQ(kinds, (std::vector<std::uint32_t>{2, 3, 4, 5, PROJECT_CHIP_RECORD}));

    CProject back(path("chip.Zek"), false);
    ASSERT_TRUE(back.load_project());
    EXPECT_EQ(back.chip_name(), "PIC16F877");
    EXPECT_EQ(back.sources(), std::vector<std::string>{"main.c"});

    struct Case {
        const char* what;
        std::string records;
        std::string chip;
    };
    const Case cases[] = {
        {"no chip record", text_record("old.c"), ""},
        {"a name too long for a chip", text_record(std::string(PROJECT_CHIP_NAME_MAX + 1, 'P'), 7), ""},
        {"a chip record", text_record("SX28AC", 7), "SX28AC"},
    };
    for (const Case& c : cases) {
        zek_test::write_file(path("other.Zek"), std::string("Zek", 3) + c.records + std::string("\x01\0\0\0", 4));
        CProject other(path("other.Zek"), false);
        EXPECT_TRUE(other.load_project()) << c.what;
        EXPECT_EQ(other.chip_name(), c.chip) << c.what;
    }
}

}  // namespace

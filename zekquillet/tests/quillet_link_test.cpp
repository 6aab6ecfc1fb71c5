// The protocol against a simulated programmer on a pseudo terminal: the step
// machines run as the progress dialog runs them, tick by tick.
#include "zekquillet/link/quillet_link.h"
#include "zekquillet/link/quillet_machine.h"
#include "zekquillet/tests/fake_quillet.h"
#include "zekquillet/tests/quillet_test_support.h"
#include "platform/file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using quillet::QuilletMachine;
using quillet_test::FakeFaults;
using quillet_test::FakeQuillet;
using Words = std::vector<std::uint16_t>;
using Events = std::vector<std::string>;

constexpr int IMAGE_WORDS = quillet::IMAGE_PROGRAM + 4096;

// A 512-word image (FUSEX 0x0F0: two low bits 0) with a pattern in every word.
Words small_image() {
    Words image(IMAGE_WORDS, 0xFFFF);
    image[quillet::IMAGE_FUSEX] = 0x0F0;
    image[quillet::IMAGE_FUSE] = 0x0A5;
    for (int i = 0; i < 16; ++i) image[quillet::IMAGE_ID + i] = static_cast<std::uint16_t>(0x100 + i);
    for (int i = 0; i < 512; ++i) image[quillet::IMAGE_PROGRAM + i] = static_cast<std::uint16_t>((i * 7 + 3) & 0xFFF);
    return image;
}

std::int32_t run(std::int32_t mode, Words& image) {
    QuilletMachine machine(mode, image.data(), "zekw.ini");
    for (int next = machine.start(); next >= 0; next = machine.tick()) {
    }
    machine.finish();
    return machine.result();
}

bool contains(const Events& events, const std::string& event) {
    return std::find(events.begin(), events.end(), event) != events.end();
}

// The reset jump that the assembler writes at the last word of its part's
// memory is always among the words sent, for the first parts and the later
// ones, whose sizes differ for two FUSEX settings.
TEST(QuilletLink, TheWordsSentReachTheResetJump) {
    const struct {
        std::uint16_t fusex;
        int jump_at;  // -1: none
        int words;
    } cases[] = {
        {0x0F2, 4095, 4096},  // a later part (SX48BD, SX52BD): 4096 words
        {0x0F2, 2047, 2048},  // a first part: 2048
        {0x0F2, -1, 2048},    // no jump: the programmer's own table
        {0x0F1, 511, 512},   {0x0F1, 1023, 1024}, {0x0F0, 511, 512}, {0x0F3, 4095, 4096},
    };
    for (const auto& c : cases) {
        Words image(IMAGE_WORDS, 0x0FFF);
        image[quillet::IMAGE_FUSEX] = c.fusex;
        if (c.jump_at >= 0) image[quillet::IMAGE_PROGRAM + c.jump_at] = 0xA05;  // jmp to the start
        EXPECT_EQ(quillet::quillet_image_memory_words(image.data()), c.words) << c.fusex << " " << c.jump_at;
    }
}

TEST(QuilletLink, ProgramsA512WordChipAndReadsItBack) {
    FakeQuillet fake;
    quillet_test::use_settings(fake.device());
    Words image = small_image();
    ASSERT_EQ(run(quillet::MODE_PROGRAM, image), 0);

    // The chip's FUSEX 0xF83 keeps its bits 7 to 11; bits 0 to 6 come from
    // the image; the image tells the caller what was programmed.
    EXPECT_EQ(image[quillet::IMAGE_FUSEX], 0xFF0);
    const Words chip = fake.chip();
    EXPECT_EQ(chip[quillet::IMAGE_FUSEX], 0xFF0);
    EXPECT_TRUE(std::equal(image.begin() + 1, image.begin() + quillet::IMAGE_PROGRAM + 512, chip.begin() + 1));

    // The echo of the closing byte comes after the port closed; the next run
    // starts once it has (a person is slower than that).
    fake.events();
    Words back(IMAGE_WORDS, 0);
    ASSERT_EQ(run(quillet::MODE_READ, back), 0);
    EXPECT_EQ(back[quillet::IMAGE_CONFIG], 0x0123);
    EXPECT_TRUE(std::equal(image.begin() + 1, image.begin() + quillet::IMAGE_PROGRAM + 512, back.begin() + 1));
    // Nothing is read past the chip's memory.
    EXPECT_EQ(back[quillet::IMAGE_PROGRAM + 512], 0);
}

TEST(QuilletLink, SendsTheTimesAndEndsTheLinkOnlyAfterASuccess) {
    FakeQuillet fake;
    // A stored erase time over one byte is sent as the longest one.
    quillet_test::use_settings(fake.device(), 300, 60);
    Words image = small_image();
    ASSERT_EQ(run(quillet::MODE_PROGRAM, image), 0);
    const Events events = fake.events();
    const Events head(events.begin(), events.begin() + 7);
    EXPECT_EQ(head, (Events{"hello", "read", "read 3", "blocks end", "erase 255", "program", "block 1 255"}));
    EXPECT_EQ(events[7], "block 1 255");
    EXPECT_EQ(events[8], "block 32 60");
    EXPECT_EQ(std::count(events.begin(), events.end(), "block 32 60"), 512 / 32);
    const Events tail(events.end() - 5, events.end());
    EXPECT_EQ(tail, (Events{"block 16 60", "blocks end", "end", "zero", "zero"}));
}

TEST(QuilletLink, ACancelledRunSendsNoEndCommand) {
    FakeQuillet fake;
    quillet_test::use_settings(fake.device());
    Words image = small_image();
    QuilletMachine machine(quillet::MODE_PROGRAM, image.data(), "zekw.ini");
    ASSERT_GE(machine.start(), 0);
    for (int i = 0; i < 6; ++i) ASSERT_GE(machine.tick(), 0);
    machine.cancel();
    EXPECT_EQ(machine.tick(), -1);
    machine.finish();
    EXPECT_EQ(machine.result(), quillet::RESULT_CANCELLED);
    const Events events = fake.events();
    EXPECT_FALSE(contains(events, "end"));
    // The link still closes with its one 0 byte, which the programmer, in the
    // middle of a block sequence, reads as the sequence's end.
    EXPECT_EQ(events.back(), "blocks end");
}

// A failure of the programmer or the link and the result code it gives; each
// case is a test of its own, and they run side by side (several wait for an
// answer that never comes).
struct FailureCase {
    const char* name;
    FakeFaults faults;
    std::int32_t mode;
    std::int32_t result;
};

std::vector<FailureCase> failure_cases() {
    auto faults = [](auto change) {
        FakeFaults f;
        change(f);
        return f;
    };
    using Hello = FakeFaults::Hello;
    return {
        {"NoHelloReply", faults([](FakeFaults& f) { f.hello = Hello::Silent; }), quillet::MODE_PROGRAM, 7},
        {"AFiveByteHelloReply", faults([](FakeFaults& f) { f.hello = Hello::Short; }), quillet::MODE_PROGRAM, 8},
        {"AWrongEighthByte", faults([](FakeFaults& f) { f.hello = Hello::WrongEighth; }), quillet::MODE_PROGRAM, 7},
        // Reading gives 6 for any hello that fails.
        {"ReadingNoHelloReply", faults([](FakeFaults& f) { f.hello = Hello::Silent; }), quillet::MODE_READ, 6},
        {"ReadingAFiveByteReply", faults([](FakeFaults& f) { f.hello = Hello::Short; }), quillet::MODE_READ, 6},
        {"ReadingAWrongEighthByte", faults([](FakeFaults& f) { f.hello = Hello::WrongEighth; }), quillet::MODE_READ, 6},
        {"StatusByte0xFF", faults([](FakeFaults& f) { f.erase_status = 1; }), quillet::MODE_PROGRAM, 2},
        {"Status2", faults([](FakeFaults& f) { f.erase_status = 2; }), quillet::MODE_PROGRAM, 3},
        {"UnknownStatus", faults([](FakeFaults& f) { f.erase_status = 9; }), quillet::MODE_PROGRAM, 8},
        {"NoEcho", faults([](FakeFaults& f) { f.echo_after_hello = false; }), quillet::MODE_PROGRAM, 8},
        {"LateStatus", faults([](FakeFaults& f) { f.program_status_delay_ms = 400; }), quillet::MODE_PROGRAM, 8},
        {"FusexFailing4Times", faults([](FakeFaults& f) { f.fusex_failures = 4; }), quillet::MODE_PROGRAM, 0},
        {"FusexFailing5Times", faults([](FakeFaults& f) { f.fusex_failures = 5; }), quillet::MODE_PROGRAM, 4},
        {"ReadBlockShort", faults([](FakeFaults& f) { f.read_block_short = 1; }), quillet::MODE_READ, 8},
    };
}

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class QuilletLinkFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(QuilletLinkFailure, GivesItsResultCode) {
    const FailureCase& c = GetParam();
    FakeQuillet fake(c.faults);
    quillet_test::use_settings(fake.device());
    Words image = small_image();
    EXPECT_EQ(run(c.mode, image), c.result);
    const Events events = fake.events();
    EXPECT_EQ(contains(events, "end"), c.result == 0);
    if (c.result == 0) {
        EXPECT_EQ(std::count(events.begin(), events.end(), "hello"), 5);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, QuilletLinkFailure, ::testing::ValuesIn(failure_cases()),
                         [](const ::testing::TestParamInfo<FailureCase>& c) { return std::string(c.param.name); });

TEST(QuilletLink, NoDeviceBehindThePortGivesResult6) {
    quillet_test::use_settings("/nonexistent/tty-of-no-programmer");
    Words image = small_image();
    EXPECT_EQ(run(quillet::MODE_PROGRAM, image), quillet::RESULT_PORT);
    EXPECT_EQ(run(quillet::MODE_READ, image), quillet::RESULT_PORT);
    EXPECT_EQ(quillet::quillet_erase_chip("zekw.ini"), quillet::RESULT_PORT);
}

// A port that cannot be opened is named with its device and the reason; an
// open that succeeds forgets it.
TEST(QuilletLink, APortThatCannotBeOpenedNamesItsDevice) {
    const std::string folder = platform::make_temporary_folder("quillet-ports-");
    ASSERT_FALSE(folder.empty());
    ASSERT_TRUE(platform::write_whole_file(folder + "/plain file", "no terminal"));
    const struct {
        std::string device;
        std::string said;
    } cases[] = {
        {"/nonexistent/tty-of-no-programmer", "COM1 (/nonexistent/tty-of-no-programmer): No such file or directory"},
        {folder + "/plain file", "COM1 (" + folder + "/plain file): not a serial device"},
    };
    for (const auto& c : cases) {
        quillet_test::use_settings(c.device);
        Words image = small_image();
        EXPECT_EQ(run(quillet::MODE_PROGRAM, image), quillet::RESULT_PORT);
        EXPECT_EQ(quillet::last_port_error(), c.said);
        EXPECT_EQ(quillet::quillet_erase_chip("zekw.ini"), quillet::RESULT_PORT);
        EXPECT_EQ(quillet::last_port_error(), c.said);
    }
    // Held by another program.
    FakeQuillet fake;
    quillet_test::use_settings(fake.device());
    {
        quillet::CRS232 holder;
        ASSERT_EQ(holder.open(1), quillet::RESULT_OK);
        EXPECT_TRUE(quillet::last_port_error().empty());
        quillet::CRS232 second;
        EXPECT_EQ(second.open(1), quillet::RESULT_FAILURE);
        EXPECT_EQ(quillet::last_port_error(), "COM1 (" + fake.device() + "): in use by another program");
    }
    Words image = small_image();
    EXPECT_EQ(run(quillet::MODE_PROGRAM, image), quillet::RESULT_OK);
    EXPECT_EQ(quillet::last_port_error(), "");
    platform::remove_folder_tree(folder);
}

TEST(QuilletLink, EraseAloneSendsNoEndAndNoClosingByte) {
    FakeQuillet fake;
    quillet_test::use_settings(fake.device(), 44);
    EXPECT_EQ(quillet::quillet_erase_chip("zekw.ini"), 0);
    EXPECT_EQ(fake.events(), (Events{"hello", "erase 44"}));
}

TEST(QuilletLink, StatusCodesAndTimeBytes) {
    const std::pair<int, int> statuses[] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 8}, {255, 8}};
    for (auto [byte, code] : statuses) EXPECT_EQ(quillet::quillet_status_code(static_cast<std::uint8_t>(byte)), code);
    EXPECT_EQ(quillet::quillet_negate(0xFF), 1);
    EXPECT_EQ(quillet::quillet_negate(0), 0);
    const struct { int setting, extra, byte; } times[] = {{60, 0, 60}, {60, 200, 255}, {50, 200, 250}, {300, 0, 255}};
    for (auto t : times) EXPECT_EQ(quillet::quillet_time_byte(t.setting, t.extra), t.byte);
}

}  // namespace

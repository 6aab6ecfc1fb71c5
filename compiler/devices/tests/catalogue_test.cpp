/*
 * Holds the compiler's chip table, and the lookups built on it, against a second copy of the facts
 * written out below as literal rows. Two tests walk that copy and index the table by row position,
 * while others walk the table itself, so a chip that has no row here is still examined. The tests
 * that ask for include file names use a fixture that gives them a private settings folder, because
 * the answer for an SX chip depends on zekw.ini. The remaining tests pin down what the lookups
 * give for unknown ids, inexact names and null.
 */
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/include_names.h"
#include "compiler/devices/program_memory.h"
#include "compiler/devices/rammap.h"
#include "compiler/devices/tests/chip_names.h"
#include "compiler/support/str.h"
#include "platform/file.h"

namespace {

// Points XDG_CONFIG_HOME at a fresh folder for the test, so that zekw.ini is
// the test's own (or missing), and puts everything back afterwards.
class ConfigFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The value is copied into a string before setenv runs below, since the pointer from
        // getenv may no longer be valid once the variable is changed.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) m_old = old;
        std::string templ = (std::filesystem::temp_directory_path() / "zekcatXXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the writable buffer, and the
        // final folder name can be read from templ only after the call.
        ASSERT_NE(mkdtemp(templ.data()), nullptr);
        // Set only once the folder exists, so TearDown never removes a path that was merely
        // planned.
        m_folder = templ;
        ASSERT_EQ(setenv("XDG_CONFIG_HOME", m_folder.c_str(), 1), 0);
    }

    void TearDown() override {
        // An empty optional means the variable was not set at all, which differs from being set to
        // an empty string: the first case is undone with unsetenv, the second by setting the empty
        // string again.
        if (m_old)
            setenv("XDG_CONFIG_HOME", m_old->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        // With an error_code the removal reports failure without throwing, so a folder that cannot
        // be deleted does not fail the test.
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    // Writes the settings where the lookups expect them, in the Halvorco folder below
    // XDG_CONFIG_HOME, replacing the whole file. A failed ASSERT here returns from this helper
    // only; the calling test is marked as failed but goes on.
    void write_zekw_ini(const std::string& text) {
        const std::string folder = m_folder + "/Halvorco";
        ASSERT_TRUE(platform::make_folders(folder));
        ASSERT_TRUE(platform::write_whole_file(folder + "/zekw.ini", text));
    }

    std::string m_folder;
    // Empty when the variable was not set before the test.
    std::optional<std::string> m_old;
};

// The expected facts of one chip. The position is independent of the id: SX48BD is in row 5 but
// has id 87, and PIC16F84 is in row 60 with id 23.
struct CatalogueRow {
    // The matching index in g_device_table is one less, so row 60 is index 59.
    int position;  // 1-based
    const char* name;
    std::uint32_t family;
    std::uint32_t id;
    // Compared as a number, 0 or 1, with the table's own field.
    std::uint32_t banked;
    // Code pages, whose size depends on the core: 512 words for the SX chips and the 12-bit PICs,
    // 2048 for the other PICs.
    std::uint32_t pages;
    // Compared by address, so chips that share a layout must refer to the very same object and not
    // to an equal copy.
    const CRamLayout* layout;
    const char* include_file;  // with no [Zek] Directory
};

// Positions must run from 1 without a gap, because the number of rows here is also taken as the
// index of the first table entry that has no row yet. With 92 rows, index 92 (position 93) is
// where new chips begin.
const std::vector<CatalogueRow> kCatalogue = {
    {1, "SX18AC", FAMILY_SX, 3, 1, 4, &ram_layout::SX28, "pSX18AC.inc"},
    {2, "SX28AC", FAMILY_SX, 4, 1, 4, &ram_layout::SX28, "pSX28AC.inc"},
    {3, "SX18(old)", FAMILY_SX, 1, 1, 4, &ram_layout::SX28, "pSX18(old).inc"},
    {4, "SX28(old)", FAMILY_SX, 2, 1, 4, &ram_layout::SX28, "pSX28(old).inc"},
    {5, "SX48BD", FAMILY_SX, 87, 1, 8, &ram_layout::SX52, ""},
    {6, "SX52BD", FAMILY_SX, 88, 1, 8, &ram_layout::SX52, ""},
    {7, "PIC12C508", FAMILY_PIC, 5, 0, 1, &ram_layout::PIC12C508, "p12C508.inc"},
    {8, "PIC12C508A", FAMILY_PIC, 6, 0, 1, &ram_layout::PIC12C508, "p12C508A.inc"},
    {9, "PIC12C509", FAMILY_PIC, 7, 1, 2, &ram_layout::PIC12C509, "p12C509.inc"},
    {10, "PIC12C509A", FAMILY_PIC, 8, 1, 2, &ram_layout::PIC12C509, "p12C509A.inc"},
    {11, "PIC12CR509A", FAMILY_PIC, 9, 1, 2, &ram_layout::PIC12C509, "p12CR509A.inc"},
    {12, "PIC12CE518", FAMILY_PIC, 10, 0, 1, &ram_layout::PIC12C508, "p12CE518.inc"},
    {13, "PIC12CE519", FAMILY_PIC, 11, 1, 2, &ram_layout::PIC12C509, "p12CE519.inc"},
    {14, "PIC12C671", FAMILY_PIC, 89, 1, 1, &ram_layout::PIC16C622A, "p12C671.inc"},
    {15, "PIC12C672", FAMILY_PIC, 90, 1, 2, &ram_layout::PIC16C622A, "p12C672.inc"},
    {16, "PIC12CE673", FAMILY_PIC, 91, 1, 1, &ram_layout::PIC16C622A, "p12CE673.inc"},
    {17, "PIC12CE674", FAMILY_PIC, 92, 1, 2, &ram_layout::PIC16C622A, "p12CE674.inc"},
    {18, "PIC16C52", FAMILY_PIC, 12, 0, 1, &ram_layout::PIC16C54, "p16c5x.inc"},
    {19, "PIC16C54", FAMILY_PIC, 13, 0, 1, &ram_layout::PIC16C54, "p16c5x.inc"},
    {20, "PIC16CR54", FAMILY_PIC, 14, 0, 1, &ram_layout::PIC16C54, "p16c5x.inc"},
    {21, "PIC16C55", FAMILY_PIC, 15, 0, 1, &ram_layout::PIC16C54, "p16c5x.inc"},
    {22, "PIC16C56", FAMILY_PIC, 16, 0, 2, &ram_layout::PIC16C54, "p16c5x.inc"},
    {23, "PIC16CR56", FAMILY_PIC, 17, 0, 2, &ram_layout::PIC16C54, "p16c5x.inc"},
    {24, "PIC16C57", FAMILY_PIC, 18, 1, 4, &ram_layout::PIC16C57, "p16c5x.inc"},
    {25, "PIC16CR57", FAMILY_PIC, 19, 1, 4, &ram_layout::PIC16C57, "p16c5x.inc"},
    {26, "PIC16C58", FAMILY_PIC, 20, 1, 4, &ram_layout::PIC16C58, "p16c5x.inc"},
    {27, "PIC16CR58", FAMILY_PIC, 21, 1, 4, &ram_layout::PIC16C58, "p16c5x.inc"},
    {28, "PIC16C61", FAMILY_PIC, 72, 0, 1, &ram_layout::PIC16C84, "p16C61.inc"},
    {29, "PIC16C62", FAMILY_PIC, 73, 1, 1, &ram_layout::PIC16C72, "p16C62.inc"},
    {30, "PIC16C62A", FAMILY_PIC, 74, 1, 1, &ram_layout::PIC16C72, "p16C62A.inc"},
    {31, "PIC16C62B", FAMILY_PIC, 40, 1, 1, &ram_layout::PIC16C72, "p16C62B.inc"},
    {32, "PIC16CR62", FAMILY_PIC, 75, 1, 1, &ram_layout::PIC16C72, "p16CR62.inc"},
    {33, "PIC16C63", FAMILY_PIC, 76, 1, 2, &ram_layout::PIC16C73, "p16C63.inc"},
    {34, "PIC16C63A", FAMILY_PIC, 46, 1, 2, &ram_layout::PIC16C73, "p16C63A.inc"},
    {35, "PIC16CR63", FAMILY_PIC, 77, 1, 2, &ram_layout::PIC16C73, "p16CR63.inc"},
    {36, "PIC16C64", FAMILY_PIC, 78, 1, 1, &ram_layout::PIC16C72, "p16C64.inc"},
    {37, "PIC16C64A", FAMILY_PIC, 79, 1, 1, &ram_layout::PIC16C72, "p16C64A.inc"},
    {38, "PIC16CR64", FAMILY_PIC, 80, 1, 1, &ram_layout::PIC16C72, "p16CR64.inc"},
    {39, "PIC16C65", FAMILY_PIC, 81, 1, 2, &ram_layout::PIC16C73, "p16C65.inc"},
    {40, "PIC16C65A", FAMILY_PIC, 82, 1, 2, &ram_layout::PIC16C73, "p16C65A.inc"},
    {41, "PIC16C65B", FAMILY_PIC, 47, 1, 2, &ram_layout::PIC16C73, "p16C65B.inc"},
    {42, "PIC16CR65", FAMILY_PIC, 83, 1, 2, &ram_layout::PIC16C73, "p16CR65.inc"},
    {43, "PIC16C66", FAMILY_PIC, 84, 1, 4, &ram_layout::PIC16C77, "p16C66.inc"},
    {44, "PIC16C67", FAMILY_PIC, 85, 1, 4, &ram_layout::PIC16C77, "p16C67.inc"},
    {45, "PIC16C71", FAMILY_PIC, 42, 0, 1, &ram_layout::PIC16C84, "p16C71.inc"},
    {46, "PIC16C72", FAMILY_PIC, 24, 1, 1, &ram_layout::PIC16C72, "p16C72.inc"},
    {47, "PIC16C72A", FAMILY_PIC, 41, 1, 1, &ram_layout::PIC16C72, "p16C72A.inc"},
    {48, "PIC16CR72", FAMILY_PIC, 39, 1, 1, &ram_layout::PIC16C72, "p16CR72.inc"},
    {49, "PIC16C73", FAMILY_PIC, 25, 1, 2, &ram_layout::PIC16C73, "p16C73.inc"},
    {50, "PIC16C73A", FAMILY_PIC, 26, 1, 2, &ram_layout::PIC16C73, "p16C73A.inc"},
    {51, "PIC16C73B", FAMILY_PIC, 48, 1, 2, &ram_layout::PIC16C73, "p16C73B.inc"},
    {52, "PIC16C74", FAMILY_PIC, 27, 1, 2, &ram_layout::PIC16C73, "p16C74.inc"},
    {53, "PIC16C74A", FAMILY_PIC, 28, 1, 2, &ram_layout::PIC16C73, "p16C74A.inc"},
    {54, "PIC16C74B", FAMILY_PIC, 49, 1, 2, &ram_layout::PIC16C73, "p16C74B.inc"},
    {55, "PIC16C76", FAMILY_PIC, 29, 1, 4, &ram_layout::PIC16C77, "p16C76.inc"},
    {56, "PIC16C77", FAMILY_PIC, 30, 1, 4, &ram_layout::PIC16C77, "p16C77.inc"},
    {57, "PIC16F83", FAMILY_PIC, 35, 0, 1, &ram_layout::PIC16C84, "p16F83.inc"},
    {58, "PIC16CR83", FAMILY_PIC, 36, 0, 1, &ram_layout::PIC16C84, "p16CR83.inc"},
    {59, "PIC16C84", FAMILY_PIC, 22, 0, 1, &ram_layout::PIC16C84, "p16C84.inc"},
    {60, "PIC16F84", FAMILY_PIC, 23, 0, 1, &ram_layout::PIC16F84, "p16F84.inc"},
    {61, "PIC16F84A", FAMILY_PIC, 38, 0, 1, &ram_layout::PIC16F84, "p16F84A.inc"},
    {62, "PIC16CR84", FAMILY_PIC, 37, 0, 1, &ram_layout::PIC16F84, "p16CR84.inc"},
    {63, "PIC16C505", FAMILY_PIC, 86, 1, 4, &ram_layout::PIC16C57, "p16c5x.inc"},
    {64, "PIC16C620", FAMILY_PIC, 61, 0, 1, &ram_layout::PIC16C621, "p16C620.inc"},
    {65, "PIC16C620A", FAMILY_PIC, 62, 0, 1, &ram_layout::PIC16CE624, "p16C620A.inc"},
    {66, "PIC16CR620A", FAMILY_PIC, 63, 0, 1, &ram_layout::PIC16CE624, "p16CR620A.inc"},
    {67, "PIC16C621", FAMILY_PIC, 64, 0, 1, &ram_layout::PIC16C621, "p16C621.inc"},
    {68, "PIC16C621A", FAMILY_PIC, 65, 0, 1, &ram_layout::PIC16CE624, "p16C621A.inc"},
    {69, "PIC16C622", FAMILY_PIC, 66, 1, 1, &ram_layout::PIC16C72, "p16C622.inc"},
    {70, "PIC16C622A", FAMILY_PIC, 67, 1, 1, &ram_layout::PIC16C622A, "p16C622A.inc"},
    {71, "PIC16CE623", FAMILY_PIC, 56, 0, 1, &ram_layout::PIC16CE624, "p16CE623.inc"},
    {72, "PIC16CE624", FAMILY_PIC, 57, 0, 1, &ram_layout::PIC16CE624, "p16CE624.inc"},
    {73, "PIC16CE625", FAMILY_PIC, 58, 1, 1, &ram_layout::PIC16C622A, "p16CE625.inc"},
    {74, "PIC16F627", FAMILY_PIC, 59, 1, 1, &ram_layout::PIC16F628, "p16F627.inc"},
    {75, "PIC16F628", FAMILY_PIC, 60, 1, 1, &ram_layout::PIC16F628, "p16F628.inc"},
    {76, "PIC16C641", FAMILY_PIC, 68, 1, 1, &ram_layout::PIC16C622A, "p16C641.inc"},
    {77, "PIC16C642", FAMILY_PIC, 70, 1, 2, &ram_layout::PIC16C642, "p16C642.inc"},
    {78, "PIC16C661", FAMILY_PIC, 69, 1, 1, &ram_layout::PIC16C622A, "p16C661.inc"},
    {79, "PIC16C662", FAMILY_PIC, 71, 1, 2, &ram_layout::PIC16C642, "p16C662.inc"},
    {80, "PIC16C710", FAMILY_PIC, 43, 0, 1, &ram_layout::PIC16C84, "p16C710.inc"},
    {81, "PIC16C711", FAMILY_PIC, 44, 0, 1, &ram_layout::PIC16F84, "p16C711.inc"},
    {82, "PIC16C712", FAMILY_PIC, 54, 1, 1, &ram_layout::PIC16C72, "p16C712.inc"},
    {83, "PIC16C715", FAMILY_PIC, 45, 1, 2, &ram_layout::PIC16C72, "p16C715.inc"},
    {84, "PIC16C716", FAMILY_PIC, 55, 1, 1, &ram_layout::PIC16C72, "p16C716.inc"},
    {85, "PIC16C773", FAMILY_PIC, 52, 1, 2, &ram_layout::PIC16C774, "p16C773.inc"},
    {86, "PIC16C774", FAMILY_PIC, 53, 1, 2, &ram_layout::PIC16C774, "p16C774.inc"},
    {87, "PIC16F873", FAMILY_PIC, 31, 1, 2, &ram_layout::PIC16F874, "p16F873.inc"},
    {88, "PIC16F874", FAMILY_PIC, 32, 1, 2, &ram_layout::PIC16F874, "p16F874.inc"},
    {89, "PIC16F876", FAMILY_PIC, 33, 1, 4, &ram_layout::PIC16C77, "p16F876.inc"},
    {90, "PIC16F877", FAMILY_PIC, 34, 1, 4, &ram_layout::PIC16C77, "p16F877.inc"},
    {91, "PIC16C923", FAMILY_PIC, 50, 1, 2, &ram_layout::PIC16C924, "p16C923.inc"},
    {92, "PIC16C924", FAMILY_PIC, 51, 1, 2, &ram_layout::PIC16C924, "p16C924.inc"},
};

using CatalogueTest = ConfigFolder;

// The IDE keeps the chosen chip as its row number (zekw.ini's [Target]
// CurTargetType): a chip put in before a row, or a row moved, would silently change
// every saved choice of the rows after it. So the rows keep their places, in
// the order of this list, and a new chip takes the next row at the end (and
// a row here, with its facts).
TEST_F(CatalogueTest, EveryRowKeepsItsPlaceAndNewChipsComeLast) {
    for (const CatalogueRow& row : kCatalogue) {
        // Must stop the test, since the next line would otherwise read past the end of the table
        // when it has become shorter than this list.
        ASSERT_LE(row.position, DEVICE_COUNT) << "row " << row.position << " (" << row.name << ") is gone";
        const char* now = g_device_table[row.position - 1].name;
        EXPECT_STREQ(now, row.name) << "row " << row.position << " was " << row.name << " and now holds " << now
                                    << ": a chip was put in before it or moved";
    }
    std::vector<std::string> added;
    // Collects names instead of comparing two counts, so that the failure message prints which
    // chips lack a row.
    for (int row = static_cast<int>(kCatalogue.size()); row < DEVICE_COUNT; ++row)
        added.push_back(g_device_table[row].name);
    EXPECT_EQ(added, std::vector<std::string>{}) << "chips added at the end, without their rows here";
}

TEST_F(CatalogueTest, EveryRowInTableOrder) {
    for (const CatalogueRow& row : kCatalogue) {
        SCOPED_TRACE(row.name);
        // A missing row is already reported by the test above; here it is skipped only to keep the
        // index within the table.
        if (row.position > DEVICE_COUNT) continue;
        const CDeviceInfo& device = g_device_table[row.position - 1];
        EXPECT_STREQ(device.name, row.name);
        EXPECT_EQ(device.family, row.family);
        EXPECT_EQ(device.id, row.id);
        EXPECT_EQ(device.banked, row.banked);
        EXPECT_EQ(device.pages, row.pages);
        // Both sides are addresses, so this fails if a chip is given another layout object, even
        // one with the same contents.
        EXPECT_EQ(&ram_layout_of(row.id), row.layout);
        // For the SX chips the expected name carries no folder, which holds because the fixture's
        // settings folder is still empty at this point.
        EXPECT_EQ(device_include_file(row.id), row.include_file);
        // The round trip from id to name also catches a duplicated id: the lookup can give one
        // chip only, so one of the two rows would see the wrong name.
        EXPECT_EQ(name_of(find_device(row.id)), row.name) << "id " << row.id;
        // Compares addresses, so the lookup by name must return the table's own entry.
        EXPECT_EQ(find_device_by_name(row.name), &device);
    }
}

// Every chip of the catalogue has each of its facts listed for it, none fallen
// to a default: a RAM layout, its program memory (within what its code pages
// reach), its register set and reset word as its core asks, its fastest
// clock, and, for a PIC, the names of its include file. A chip added to the
// catalogue without one of them fails here.
TEST(Catalogue, EveryChipHasEveryFact) {
    // Walks the table and not kCatalogue, so a chip appended without a row above is still checked
    // here.
    for (const CDeviceInfo& device : g_device_table) {
        SCOPED_TRACE(device.name);
        // listed_ram_layout answers null for an unlisted id, whereas ram_layout_of falls back to
        // the PIC16C84 layout. Asking the latter would hide a chip that nobody gave a layout.
        EXPECT_NE(listed_ram_layout(device.id), nullptr);
        // The core agrees with the family; an SX has its own facts, a PIC its banks.
        EXPECT_EQ(device.core == CChipCore::SX, device.family == FAMILY_SX);
        // The pointer to the SX facts must be set for an SX chip and null for a PIC, so a stray
        // one fails as surely as a missing one.
        EXPECT_EQ(device.sx != nullptr, device.family == FAMILY_SX);
        EXPECT_NE(device.ports, nullptr);
        if (device.family == FAMILY_PIC) {
            EXPECT_GE(device.banks, 1);
        }
        // Every chip has its set of predefined registers (a 14-bit PIC's own,
        // or that of its 12-bit group or of the SX chips), with at least the
        // core's own.
        ASSERT_NE(device.registers, nullptr);
        // Reads through the pointer asserted just above. That ASSERT leaves the whole test and not
        // just this pass of the loop, so later chips go unchecked once it fails.
        EXPECT_GE(device.registers->registers.size(), 8u);
        // A PIC16C5X chip that starts at its last word starts at the last word
        // of its own program memory; every other chip starts at 0.
        if (device.core == CChipCore::PIC16C5X && device.reset != 0) {
            // With 512 words of program memory, for example, a reset word other than 0 has to be
            // 511.
            EXPECT_EQ(device.reset, device.words - 1);
        }
        if (device.core != CChipCore::PIC16C5X) {
            EXPECT_EQ(device.reset, 0u);
        }
        const bool twelve_bit = has_twelve_bit_core(&device);
        // The page size in words follows the core and not just the family: 0x200 is 512 for SX
        // chips and 12-bit PICs, 0x800 is 2048 for the rest. PIC16C505, a PIC with 4 pages, may
        // therefore reach 4 * 512 = 2048 words, while PIC16F877, also with 4 pages, may reach 4 *
        // 2048 = 8192.
        const std::uint32_t page_words = device.family == FAMILY_PIC && !twelve_bit ? 0x800 : 0x200;
        const std::uint32_t words = program_memory_words(&device);
        EXPECT_GT(words, 0u);
        // An upper bound and not an equality, because a chip may have less memory than its pages
        // can address.
        EXPECT_LE(words, device.pages * page_words);
        // An SX chip must have no list of include names, so the expected value is 0 for it and not
        // merely left unchecked.
        EXPECT_EQ(chip_include_names_listed(&device), device.family == FAMILY_PIC ? 1 : 0);
        // The fastest clock of its data sheet: no chip of these families
        // is slower than 4 MHz or faster than 100 MHz.
        EXPECT_GE(device.max_clock, 4000000u);
        EXPECT_LE(device.max_clock, 100000000u);
    }
    // Ids outside the catalogue are listed nowhere and get the PIC16C84 layout.
    for (std::uint32_t id : {0u, id_of_no_chip(), 1000u}) {
        // The three ids are the one below the first, the one just past the largest, and one far
        // away.
        EXPECT_EQ(listed_ram_layout(id), nullptr) << id;
        EXPECT_EQ(&ram_layout_of(id), &ram_layout::PIC16C84) << id;
    }
}

TEST(Catalogue, CurrentChipStartsAtSX52BD) {
    CStateScope<CDeviceState> fresh;
    // Has to stop the test on null, as the lines below read through the pointer.
    ASSERT_NE(device_state().current_device, nullptr);
    EXPECT_STREQ(device_state().current_device->name, "SX52BD");
    // SX52BD is the sixth row but has id 88, so the starting chip is neither the first row nor the
    // lowest id.
    EXPECT_EQ(device_state().current_device->id, 88u);
    EXPECT_EQ(device_state().current_device->family, FAMILY_SX);
}

// The lookups by id and by name both signal a miss with null, which name_of turns into "no chip"
// for the comparison.
TEST(Catalogue, LookupsThatFindNothing) {
    for (std::uint32_t id : {0u, id_of_no_chip(), 1000u, 0xFFFFFFFFu})
        EXPECT_EQ(name_of(find_device(id)), "no chip") << id;
    // Names compare exactly.
    for (const char* name : {"pic16f84", "PIC16F84 ", "PIC16F8", "", "SX18(OLD)"})
        EXPECT_EQ(find_device_by_name(name), nullptr) << '"' << name << '"';
    // A null name is accepted and counts as not found.
    EXPECT_EQ(find_device_by_name(nullptr), nullptr);
}

// The expected groups are spelled out by chip name and tested on the whole table, so a chip
// wrongly taken into a group fails just like one left out. The SX chips are in neither set and
// must give 0 for both questions.
TEST(Catalogue, TwelveBitFamilies) {
    const std::set<std::string> pic16c5x = {
        "PIC16C52", "PIC16C54",  "PIC16CR54", "PIC16C55",  "PIC16C56",  "PIC16CR56",
        "PIC16C57", "PIC16CR57", "PIC16C58",  "PIC16CR58", "PIC16C505",
    };
    const std::set<std::string> pic12c5xx = {
        "PIC12C508", "PIC12C508A", "PIC12C509", "PIC12C509A", "PIC12CR509A", "PIC12CE518", "PIC12CE519",
    };
    for (const CDeviceInfo& device : g_device_table) {
        SCOPED_TRACE(device.name);
        // The functions return an int, so the set's count is turned into 1 or 0 for the
        // comparison.
        EXPECT_EQ(is_pic16c5x_device(&device), pic16c5x.count(device.name) ? 1 : 0);
        EXPECT_EQ(is_pic12c5xx_device(&device), pic12c5xx.count(device.name) ? 1 : 0);
    }
    // PIC12C671 to PIC12CE674 belong to neither group.
    for (std::uint32_t id : {89u, 90u, 91u, 92u}) {
        // The same chips are reached here by id, as callers that hold only an id would do.
        EXPECT_EQ(is_pic16c5x_device(find_device(id)), 0);
        EXPECT_EQ(is_pic12c5xx_device(find_device(id)), 0);
    }
    EXPECT_EQ(is_pic16c5x_device(nullptr), 0);
    EXPECT_EQ(is_pic12c5xx_device(nullptr), 0);
}

// SX chips get an assembler chosen by id, with separate programs for ids 1 and 2, for 3 and 4, and
// for 87 and 88. PIC chips share one command line in which only the /p option varies: it is the
// chip's name without "PIC", so PIC16F877 gives /p16F877. Unknown ids give an empty command.
TEST(Catalogue, DefaultAssemblerCommand) {
    struct Case {
        std::uint32_t id;
        const char* command;
    };
    const std::vector<Case> cases = {
        {1, "Fenwick28.exe"},
        {2, "Fenwick28.exe"},
        {3, "Fenwick28l.exe"},
        {4, "Fenwick28l.exe"},
        {87, "Fenwick52.exe"},
        {88, "Fenwick52.exe"},
        {34, "mpasmwin.exe /aINHX8M /p16F877 /rHEX /w2 /q"},
        {23, "mpasmwin.exe /aINHX8M /p16F84 /rHEX /w2 /q"},
        {86, "mpasmwin.exe /aINHX8M /p16C505 /rHEX /w2 /q"},
        {5, "mpasmwin.exe /aINHX8M /p12C508 /rHEX /w2 /q"},
        {0, ""},
        {id_of_no_chip(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(default_assembler_command(c.id), c.command) << c.id;
}

TEST_F(CatalogueTest, IncludeFileOfSxChipsFollowsZekDirectory) {
    struct Case {
        const char* ini;  // null: no zekw.ini at all
        std::uint32_t id;
        const char* include_file;
    };
    const std::vector<Case> cases = {
        {nullptr, 4, "pSX28AC.inc"},
        {"[Zek]\nOther=1\n", 4, "pSX28AC.inc"},
        {"[Zek]\nDirectory=\n", 3, "pSX18AC.inc"},
        {"[Zek]\nDirectory=C:\\Zek\n", 4, "C:\\Zek\\Include\\pSX28AC.inc"},
        {"[Zek]\nDirectory=C:\\Zek\\\n", 4, "C:\\Zek\\Include\\pSX28AC.inc"},
        {"[zek]\ndirectory = /opt/zek/\n", 1, "/opt/zek/Include\\pSX18(old).inc"},
        {"[Zek]\nDirectory=/opt/zek\n", 2, "/opt/zek\\Include\\pSX28(old).inc"},
        // SX48BD and SX52BD have no include file, whatever the folder.
        {"[Zek]\nDirectory=C:\\Zek\n", 87, ""},
        {"[Zek]\nDirectory=C:\\Zek\n", 88, ""},
        // PIC chips never use the folder.
        {"[Zek]\nDirectory=C:\\Zek\n", 23, "p16F84.inc"},
        {"[Zek]\nDirectory=C:\\Zek\n", 86, "p16c5x.inc"},
        {"[Zek]\nDirectory=C:\\Zek\n", 0, ""},
        {"[Zek]\nDirectory=C:\\Zek\n", id_of_no_chip(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini ? c.ini : "(no zekw.ini)");
        // Each case starts without a settings file, or the null case would still see the one
        // written before it. As the file changes between calls, the cases would also fail if a
        // folder read earlier were reused.
        std::filesystem::remove_all(m_folder + "/Halvorco");
        if (c.ini) write_zekw_ini(c.ini);
        EXPECT_EQ(device_include_file(c.id), c.include_file) << c.id;
    }
}

// The folder is cut to its first 512 characters, and the rest of the path is still appended whole:
// 600 characters become 512, and the 20 of the "Include" part and file name bring the result to
// 532.
TEST_F(CatalogueTest, ZekDirectoryIsReadUpTo512Characters) {
    const std::string folder(600, 'd');
    write_zekw_ini("[Zek]\nDirectory=" + folder + "\n");
    EXPECT_EQ(device_include_file(4), folder.substr(0, 512) + "\\Include\\pSX28AC.inc");
}

}  // namespace

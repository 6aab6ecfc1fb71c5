/*
 * Checks the RAM maps that create_ram_map builds for the chips: first their layout, then the
 * searching, marking, reserving, releasing and re-levelling of cells. An address is bank * stride
 * + cell, and a cell holds 255 when free, 0 when unusable or fixed, and otherwise the level that
 * owns it. A request at some level may take cells whose value is above that level, so lower levels
 * win. The usual path is find_free_run, then mark_cells on the address it gave, then release_level
 * and relevel_released once a level is done. The tests build fresh maps, so marks do not carry
 * over from one to the next.
 */
#include <climits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/rammap.h"
#include "compiler/devices/tests/chip_names.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

namespace {

// The caller owns the map. ADD_FAILURE records the unknown chip but does not stop the test, so
// callers must check for null before they use the result.
std::unique_ptr<CRamMap> map_of(const char* chip) {
    const CDeviceInfo* device = find_device_by_name(chip);
    if (device == nullptr) {
        ADD_FAILURE() << "no chip " << chip;
        return nullptr;
    }
    return std::unique_ptr<CRamMap>(create_ram_map(device->id));
}

// Every cell of every bank, bank by bank.
std::vector<int> all_cells(const CRamMap& map, int banks) {
    // Cell c of bank b lands at index b * bank_size + c. The layout test builds its expected
    // vector in the same order, and other tests compare two such snapshots to show that nothing
    // changed.
    std::vector<int> cells;
    for (int b = 0; b < banks; ++b) {
        for (int c = 0; c < map.bank_size(); ++c) cells.push_back(map.cell_value(b, c));
    }
    return cells;
}

// A run of unusable cells at or above the first register, both ends included and counted within
// the bank. {1, 64, 127} with a stride of 128 covers the addresses 0xC0 to 0xFF.
struct Hole {
    int bank;
    int first_cell;
    int last_cell;
};

// The expected shape of one map and the chips that must get it. The key labels failures, but
// "SX52" is also compared by the layout test to decide which map class is expected, so that key
// cannot be renamed alone.
struct Layout {
    const char* key;
    // Cells below this one are expected to hold 0 in each bank, so they need no Hole entry.
    int first_register;
    int bank_size;
    int banks;
    // The distance between the addresses of two banks, which may exceed bank_size: with 48 cells
    // and a stride of 128, cell 12 of bank 1 is 0x8C and the addresses 0x30 to 0x7F belong to no
    // cell.
    int stride;
    int shared_start;
    // A size of 0 means that the banks share nothing; shared_start is then 0 as well.
    int shared_size;
    std::vector<Hole> holes;
    std::vector<const char*> chips;
    std::vector<std::uint32_t> other_ids;  // ids outside the catalogue
};

// A chip added to the catalogue needs an entry in one of these rows, or the layout test fails with
// its name.
const std::vector<Layout> kLayouts = {
    {"SX28", 8, 32, 8, 32, 8, 8, {}, {"SX18AC", "SX28AC", "SX18(old)", "SX28(old)"}, {}},
    // The even banks above 0 have no bank line of their own.
    {"SX52",
     0,
     16,
     16,
     16,
     0,
     0,
     {{2, 0, 15}, {4, 0, 15}, {6, 0, 15}, {8, 0, 15}, {10, 0, 15}, {12, 0, 15}, {14, 0, 15}},
     {"SX48BD", "SX52BD"},
     {}},
    {"12C508", 7, 32, 1, 32, 0, 0, {}, {"PIC12C508", "PIC12C508A", "PIC12CE518"}, {}},
    {"12C509", 7, 32, 2, 32, 7, 9, {}, {"PIC12C509", "PIC12C509A", "PIC12CR509A", "PIC12CE519"}, {}},
    {"16C54", 8, 32, 1, 32, 0, 0, {}, {"PIC16C52", "PIC16C54", "PIC16CR54", "PIC16C55", "PIC16C56", "PIC16CR56"}, {}},
    {"16C57", 8, 32, 4, 32, 8, 8, {}, {"PIC16C57", "PIC16CR57", "PIC16C505"}, {}},
    {"16C58", 7, 32, 4, 32, 7, 9, {}, {"PIC16C58", "PIC16CR58"}, {}},
    {"16C84",
     12,
     48,
     2,
     128,
     12,
     36,
     {},
     {"PIC16C84", "PIC16F83", "PIC16CR83", "PIC16C71", "PIC16C710", "PIC16C61"},
     {0, id_of_no_chip(), 1000, 0xFFFFFFFFu}},
    {"16F84", 12, 80, 2, 128, 12, 68, {}, {"PIC16F84", "PIC16F84A", "PIC16CR84", "PIC16C711"}, {}},
    {"16C72",
     32,
     128,
     2,
     128,
     0,
     0,
     {{1, 64, 127}},
     {"PIC16C72", "PIC16C72A", "PIC16CR72", "PIC16C62B", "PIC16C715", "PIC16C712", "PIC16C716", "PIC16C622", "PIC16C62",
      "PIC16C62A", "PIC16CR62", "PIC16C64", "PIC16C64A", "PIC16CR64"},
     {}},
    {"16C73",
     32,
     128,
     2,
     128,
     0,
     0,
     {},
     {"PIC16C73", "PIC16C73A", "PIC16C73B", "PIC16C74", "PIC16C74A", "PIC16C74B", "PIC16C63", "PIC16C63A", "PIC16CR63",
      "PIC16C65", "PIC16C65A", "PIC16C65B", "PIC16CR65"},
     {}},
    {"16C77",
     16,
     128,
     4,
     128,
     112,
     16,
     {{0, 16, 31}, {1, 16, 31}},
     {"PIC16C76", "PIC16C77", "PIC16F876", "PIC16F877", "PIC16C66", "PIC16C67"},
     {}},
    {"16F874", 32, 128, 4, 128, 0, 0, {{2, 32, 127}, {3, 32, 127}}, {"PIC16F873", "PIC16F874"}, {}},
    // Banks 2 and 3 hold registers (the LCD's) and no RAM but the shared cells.
    {"16C924", 32, 128, 4, 128, 112, 16, {{2, 32, 111}, {3, 32, 111}}, {"PIC16C923", "PIC16C924"}, {}},
    {"16C642", 32, 128, 2, 128, 112, 16, {}, {"PIC16C642", "PIC16C662"}, {}},
    {"16C774", 32, 128, 4, 128, 112, 16, {{3, 32, 111}}, {"PIC16C773", "PIC16C774"}, {}},
    // All RAM in bank 0, its last 16 cells mapped into bank 1, which holds
    // registers only.
    {"16CE624",
     32,
     128,
     2,
     128,
     112,
     16,
     {{1, 32, 111}},
     {"PIC16CE623", "PIC16CE624", "PIC16C620A", "PIC16CR620A", "PIC16C621A"},
     {}},
    // All RAM in bank 0 (0x20-0x6F), nothing shared; bank 1 holds registers only.
    {"16C621", 32, 128, 2, 128, 0, 0, {{0, 112, 127}, {1, 32, 127}}, {"PIC16C620", "PIC16C621"}, {}},
    {"16C622A",
     32,
     128,
     2,
     128,
     112,
     16,
     {{1, 64, 111}},
     {"PIC16CE625", "PIC16C622A", "PIC16C641", "PIC16C661", "PIC12C671", "PIC12C672", "PIC12CE673", "PIC12CE674"},
     {}},
    {"16F628", 32, 128, 4, 128, 112, 16, {{2, 80, 111}, {3, 32, 111}}, {"PIC16F627", "PIC16F628"}, {}},
};

TEST(RamMapLayouts, EveryChipGetsItsLayout) {
    std::set<std::string> listed;
    for (const Layout& layout : kLayouts) {
        // The ids outside the catalogue go through the same checks as the real ones. Only the
        // 16C84 row has some, which makes its layout the one such ids fall back to.
        std::vector<std::uint32_t> ids = layout.other_ids;
        for (const char* chip : layout.chips) {
            const CDeviceInfo* device = find_device_by_name(chip);
            ASSERT_NE(device, nullptr) << chip;
            ids.push_back(device->id);
            listed.insert(chip);
        }
        for (std::uint32_t id : ids) {
            SCOPED_TRACE(std::string(layout.key) + " id " + std::to_string(id));
            std::unique_ptr<CRamMap> map(create_ram_map(id));
            ASSERT_NE(map, nullptr);
            EXPECT_EQ(map->first_register(), layout.first_register);
            EXPECT_EQ(first_register(map.get()), layout.first_register);
            EXPECT_EQ(map->bank_size(), layout.bank_size);
            EXPECT_EQ(map->bank_count(), layout.banks);
            EXPECT_EQ(map->stride(), layout.stride);
            EXPECT_EQ(map->shared_start(), layout.shared_start);
            EXPECT_EQ(map->shared_size(), layout.shared_size);
            // The SX52 row must yield the derived map class and the other rows must not, since its
            // search starts differently.
            EXPECT_EQ(dynamic_cast<CSX52RamMap*>(map.get()) != nullptr, std::string(layout.key) == "SX52");

            std::vector<int> expected;
            for (int b = 0; b < layout.banks; ++b) {
                for (int c = 0; c < layout.bank_size; ++c) {
                    // For the PIC16C77, whose first register is 16, the hole {0, 16, 31} extends
                    // the unusable part of bank 0 to cells 0 to 31, while bank 2 has no hole and
                    // is free from cell 16.
                    bool hole = c < layout.first_register;
                    for (const Hole& h : layout.holes)
                        hole = hole || (h.bank == b && c >= h.first_cell && c <= h.last_cell);
                    expected.push_back(hole ? 0 : 255);
                }
            }
            EXPECT_EQ(all_cells(*map, layout.banks), expected);
            // One bank or one cell too far gives -1, which keeps "outside the map" apart from the
            // 0 of an unusable cell.
            EXPECT_EQ(map->cell_value(layout.banks, 0), -1);
            EXPECT_EQ(map->cell_value(0, layout.bank_size), -1);
            for (int b = 0; b < layout.banks; ++b) {
                for (int c = 0; c < layout.bank_size; ++c) EXPECT_EQ(map->cell_released(b, c), 0);
            }
        }
    }
    // The opposite direction: the loop above proves that the listed chips exist, this one that no
    // chip of the catalogue is left out. Comparing names instead of a count makes a failure print
    // the missing chips.
    std::vector<std::string> unlisted;
    for (const CDeviceInfo& device : g_device_table)
        if (listed.count(device.name) == 0) unlisted.push_back(device.name);
    EXPECT_EQ(unlisted, std::vector<std::string>{}) << "chips of the catalogue that no layout here lists";
}

// Asks for one cell at a time at level 1 and marks it, until nothing fits.
std::vector<int> fill_one_by_one(CRamMap& map) {
    std::vector<int> order;
    // The bound only matters when the map misbehaves: the largest layout has 4 * 128 = 512 cells,
    // so a working search reports that it is full long before 4096 rounds.
    for (int guard = 0; guard < 4096; ++guard) {
        const int address = map.find_free_run(1, 1);
        // 0 means that nothing fits, so address 0 can never be handed out as a run. Even the SX52
        // map, whose first register is 0, starts its search at cell 10.
        if (address == 0) break;
        order.push_back(address);
        // Marking at level 1 is what moves the search on, because a level 1 cell is not above
        // level 1. If marking failed, the same address would come back each round.
        if (map.mark_cells(address, 1, 1) != 1) {
            ADD_FAILURE() << "cannot mark " << address;
            break;
        }
    }
    return order;
}

// Both ends are included: range(7, 15) has nine addresses.
std::vector<int> range(int first, int last) {
    std::vector<int> r;
    for (int a = first; a <= last; ++a) r.push_back(a);
    return r;
}

// Keeps the parts in the order given, which matters because the placement order is compared
// element by element.
std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const std::vector<int>& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(RamMapSearch, OrderOfPlacementUntilFull) {
    struct Case {
        const char* chip;
        std::vector<int> order;
    };
    // Bank 1 of the PIC12C509 contributes only 0x30 to 0x3F. Its cells 7 to 15, at 0x27 to 0x2F,
    // are the other bank's view of the shared cells and must not be handed out a second time.
    const std::vector<Case> cases = {
        // The shared cells first, then each bank's own cells.
        {"PIC12C509", join({range(7, 15), range(0x10, 0x1F), range(0x30, 0x3F)})},
        {"PIC16C58", join({range(7, 15), range(0x10, 0x1F), range(0x30, 0x3F), range(0x50, 0x5F), range(0x70, 0x7F)})},
        // Banks 0 and 1 from cell 32, banks 2 and 3 from cell 16; 112-127 shared.
        {"PIC16C77",
         join({range(112, 127), range(0x20, 0x6F), range(0xA0, 0xEF), range(0x110, 0x16F), range(0x190, 0x1EF)})},
        // All usable cells are shared.
        {"PIC16F84", range(12, 79)},
        {"PIC12C508", range(7, 31)},
        {"PIC16C72", join({range(0x20, 0x7F), range(0xA0, 0xBF)})},
        // Bank 1 of these holds registers only.
        {"PIC16C620A", join({range(112, 127), range(0x20, 0x6F)})},
        {"PIC16C621", range(0x20, 0x6F)},
        {"PIC16F628", join({range(112, 127), range(0x20, 0x6F), range(0xA0, 0xEF), range(0x120, 0x14F)})},
        // Bank 0 from cell 10, then the banks the bank lines reach (the upper
        // half of each 32-cell window) whole.
        {"SX52BD", join({range(10, 15), range(0x10, 0x1F), range(0x30, 0x3F), range(0x50, 0x5F), range(0x70, 0x7F),
                         range(0x90, 0x9F), range(0xB0, 0xBF), range(0xD0, 0xDF), range(0xF0, 0xFF)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        std::unique_ptr<CRamMap> map = map_of(c.chip);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(fill_one_by_one(*map), c.order);
    }
}

// The usable cells 12 to 79 of this chip are all shared between its two banks, so a mark made
// through either bank's address must show in both.
TEST(RamMapSearch, PIC16F84VariablesChangeBothBanks) {
    std::unique_ptr<CRamMap> map = map_of("PIC16F84");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->find_free_run(1, 1), 12);
    EXPECT_EQ(map->mark_cells(12, 1, 1), 1);
    EXPECT_EQ(map->cell_value(0, 12), 1);
    EXPECT_EQ(map->cell_value(1, 12), 1);

    EXPECT_EQ(map->find_free_run(2, 3), 13);
    // Marked through bank 1's address, the cells change in bank 0 as well.
    EXPECT_EQ(map->mark_cells(0x80 + 13, 2, 3), 1);
    for (int bank : {0, 1}) {
        EXPECT_EQ(map->cell_value(bank, 13), 3);
        EXPECT_EQ(map->cell_value(bank, 14), 3);
    }
    // Level 2 may still use cells of level 3, level 3 may not.
    EXPECT_EQ(map->find_free_run(2, 2), 13);
    // Cells 13 and 14 now hold 3, which is not above 3, so a two-cell run at level 3 moves on to
    // 15.
    EXPECT_EQ(map->find_free_run(2, 3), 15);
}

TEST(RamMapSearch, SX52SearchStartsInBank0AtCell10) {
    std::unique_ptr<CRamMap> map = map_of("SX52BD");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->lowest_level(0, 10), 255);  // free, but never searched
    EXPECT_EQ(map->find_free_run(1, 1), 10);
    // Bank 0 offers cells 10 to 15, so six cells fit exactly. A seventh would cross into the next
    // bank, and the run moves to address 16, which is cell 0 of bank 1.
    EXPECT_EQ(map->find_free_run(6, 1), 10);
    EXPECT_EQ(map->find_free_run(7, 1), 16);  // does not fit into bank 0
    EXPECT_EQ(map->find_free_run(16, 1), 16);
    // A run must stay within one bank of 16 cells, so 17 fit nowhere even though the addresses of
    // banks 0 and 1 adjoin.
    EXPECT_EQ(map->find_free_run(17, 1), 0);

    // No shared region: marking changes only the run's own bank.
    EXPECT_EQ(map->mark_cells(10, 2, 1), 1);
    // 0x30 + 10 is 58, and 58 = 3 * 16 + 10: cell 10 of bank 3.
    EXPECT_EQ(map->mark_cells(0x30 + 10, 1, 2), 1);
    EXPECT_EQ(map->cell_value(0, 10), 1);
    EXPECT_EQ(map->cell_value(1, 10), 255);
    EXPECT_EQ(map->cell_value(3, 10), 2);
    // The 16-cell banks no bank line reaches are not available.
    EXPECT_EQ(map->cell_value(2, 0), 0);
    EXPECT_EQ(map->mark_cells(0x20 + 10, 1, 2), 0);
    // Cells 10 and 11 belong to level 1 since the mark above, so the next level 1 request gets 12.
    EXPECT_EQ(map->find_free_run(1, 1), 12);
    EXPECT_EQ(map->reserve_cells(0x30 + 3, 1), 1);
    EXPECT_EQ(map->cell_value(3, 3), 0);
    EXPECT_EQ(map->cell_value(0, 3), 255);

    // Releasing walks every bank alike.
    map->mark_cells(0xF0 + 15, 1, 2);
    // Releasing sets the cells of level 2 to 255 and flags them as released; cell 10 of bank 0, at
    // level 1, is left alone. The flag is what lets relevel_released find these cells again among
    // the cells that were free all along.
    map->release_level(2);
    EXPECT_EQ(map->cell_value(3, 10), 255);
    EXPECT_EQ(map->cell_value(15, 15), 255);
    EXPECT_EQ(map->cell_released(15, 15), 1);
    map->relevel_released(2);
    EXPECT_EQ(map->cell_value(3, 10), 2);
    EXPECT_EQ(map->cell_value(15, 15), 2);
    EXPECT_EQ(map->cell_value(0, 10), 1);
}

TEST(RamMapSearch, RunMayStartBelowTheSharedRegionAndReachIntoIt) {
    std::unique_ptr<CRamMap> map = map_of("PIC16C77");
    ASSERT_NE(map, nullptr);
    // Occupies 32 to 100, which leaves 101 to 111 of bank 0, eleven cells, next to the sixteen
    // shared ones from 112 on.
    ASSERT_EQ(map->mark_cells(32, 101 - 32, 1), 1);
    // 17 cells never fit into the 16 shared ones; the run found in bank 0
    // begins at 101 and takes 112 to 117 of the shared region.
    ASSERT_EQ(map->find_free_run(17, 1), 101);
    // Eleven cells go to bank 0 alone and six, 112 to 117, to the shared region. Cell 111
    // therefore stays free in bank 1, while 117 is taken in all four banks.
    ASSERT_EQ(map->mark_cells(101, 17, 1), 1);
    EXPECT_EQ(map->cell_value(0, 111), 1);
    EXPECT_EQ(map->cell_value(1, 111), 255);
    for (int bank = 0; bank < 4; ++bank) {
        EXPECT_EQ(map->cell_value(bank, 117), 1) << bank;
        EXPECT_EQ(map->cell_value(bank, 118), 255) << bank;
    }
    EXPECT_EQ(map->find_free_run(1, 1), 118);
}

TEST(RamMapSearch, BankSearchNeverStartsInsideTheSharedRegion) {
    // Ten cells do not fit into the nine shared ones of the PIC12C509; the
    // bank search passes over the shared start cells 7 to 15.
    std::unique_ptr<CRamMap> map = map_of("PIC12C509");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->find_free_run(9, 1), 7);
    EXPECT_EQ(map->find_free_run(10, 1), 16);
    EXPECT_EQ(map->find_free_run(16, 1), 16);
    // Cells 7 to 31 of bank 0 are 25 free cells in a row, yet 17 do not fit: a start inside the
    // shared region is passed over, and from 16 on a bank has only 16 cells.
    EXPECT_EQ(map->find_free_run(17, 1), 0);
}

// One call of set_first_register with the given value and the state expected after it.
struct FirstRegisterCase {
    const char* chip;
    int value;
    int first_register;
    int shared_start;
    int shared_size;
    int first_run;  // find_free_run (1, 1) afterwards
};

// The value is clamped to 0 to 65535. If it falls inside the shared region, the region's start
// moves up to it and its end stays: on the PIC16F84 the region 12 to 79 cut at 32 keeps 48 cells.
// A value outside leaves the region as it was, and a lower one does not widen it.
TEST(RamMapFirstRegister, MovesTheSearchAndCutsTheSharedRegion) {
    const std::vector<FirstRegisterCase> cases = {
        {"PIC16F84", 32, 32, 32, 48, 32},
        {"PIC16F84", 12, 12, 12, 68, 12},
        {"PIC16F84", 79, 79, 79, 1, 79},
        {"PIC16F84", 5, 5, 12, 68, 12},  // cells below 12 stay unusable
        {"PIC16F84", -5, 0, 12, 68, 12},
        {"PIC16F84", 80, 80, 12, 68, 0},
        {"PIC16F84", 70000, 65535, 12, 68, 0},
        {"PIC16C77", 120, 120, 120, 8, 120},
        {"PIC16C77", 64, 64, 112, 16, 112},
        // Past the end of the shared region: the region stays as it is, but no
        // cell below the first register is handed out.
        {"PIC12C509", 20, 20, 7, 9, 20},
        {"SX52BD", 12, 12, 0, 0, 12},
        {"SX52BD", 3, 3, 0, 0, 10},
    };
    for (const FirstRegisterCase& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + std::to_string(c.value));
        std::unique_ptr<CRamMap> map = map_of(c.chip);
        ASSERT_NE(map, nullptr);
        // The first register steers the search only. Cells below it keep their values, so the
        // snapshot taken here must still match afterwards.
        const std::vector<int> before = all_cells(*map, map->bank_count());
        map->set_first_register(c.value);
        EXPECT_EQ(map->first_register(), c.first_register);
        EXPECT_EQ(first_register(map.get()), c.first_register);
        EXPECT_EQ(map->shared_start(), c.shared_start);
        EXPECT_EQ(map->shared_size(), c.shared_size);
        EXPECT_EQ(all_cells(*map, map->bank_count()), before);  // cells untouched
        EXPECT_EQ(map->find_free_run(1, 1), c.first_run);
    }
    EXPECT_EQ(first_register(nullptr), 0);
}

TEST(RamMapFirstRegister, CutSharedRegionDecidesInShared) {
    std::unique_ptr<CRamMap> map = map_of("PIC16F84");
    ASSERT_NE(map, nullptr);
    map->set_first_register(32);
    EXPECT_EQ(map->in_shared(31), 0);
    EXPECT_EQ(map->in_shared(32), 1);
    EXPECT_EQ(map->in_shared(79), 1);
    // A two-cell run is searched within the region's new bounds only.
    EXPECT_EQ(map->find_free_run(2, 1), 32);
    map->mark_cells(78, 1, 1);
    // With 78 taken, 32 to 77 are 46 free cells, and 79 is cut off behind it. So 47 cells fail and
    // 46 fit.
    EXPECT_EQ(map->find_free_run(47, 1), 0);
    EXPECT_EQ(map->find_free_run(46, 1), 32);
}

// The back end's placement of the functions of one call level after another:
// each function's run is marked and released, the level re-levelled at its end.
TEST(RamMapLevels, FunctionsOfOneLevelShareCellsDeeperOnesDoNot) {
    for (const char* chip : {"PIC16F84", "PIC16C73", "PIC16C77", "PIC12C509", "SX52BD"}) {
        SCOPED_TRACE(chip);
        std::unique_ptr<CRamMap> map = map_of(chip);
        // The chips differ in where the cells lie (shared or in one bank), so the checks compare
        // the addresses with each other and not with fixed numbers.
        ASSERT_NE(map, nullptr);
        // A reserved variable for the whole run.
        const int reserved = map->find_free_run(1, 1);
        ASSERT_NE(reserved, 0);
        ASSERT_EQ(map->mark_cells(reserved, 1, 1), 1);

        // Call level 1: two functions, at level 2.
        const int f1 = map->find_free_run(2, 2);
        ASSERT_EQ(map->mark_cells(f1, 2, 2), 1);
        // Functions of the same level may use the same cells, so the first one's run is released
        // before the second is placed. That is why f1 and f2 must be equal.
        map->release_level(2);
        const int f2 = map->find_free_run(1, 2);
        ASSERT_EQ(map->mark_cells(f2, 1, 2), 1);
        map->release_level(2);
        // Gives the released cells back to level 2 before deeper levels are placed. Without it, f1
        // would still count as free and the level 3 search would hand it out again. The second
        // function marked only one cell, but f1 + 1 is still flagged as released and returns to
        // level 2 too.
        map->relevel_released(2);
        EXPECT_EQ(f1, f2);
        EXPECT_NE(f1, reserved);
        EXPECT_EQ(map->lowest_level(f1, 2), 2);

        // Call level 2: one function, at level 3.
        const int g = map->find_free_run(1, 3);
        ASSERT_NE(g, 0);
        EXPECT_NE(g, f1);
        EXPECT_NE(g, f1 + 1);
        EXPECT_NE(g, reserved);
    }
}

TEST(RamMapLevels, ReleaseAndRelevel) {
    std::unique_ptr<CRamMap> map = map_of("PIC16C73");
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->mark_cells(40, 2, 3), 1);
    ASSERT_EQ(map->mark_cells(42, 1, 4), 1);
    ASSERT_EQ(map->mark_cells(43, 1, 2), 1);
    ASSERT_EQ(map->mark_cells(0x80 + 50, 1, 3), 1);

    // Only cells at exactly level 3 are released, in both banks; the neighbours at levels 4 and 2
    // keep their owners and get no released flag.
    map->release_level(3);
    for (int cell : {40, 41}) {
        EXPECT_EQ(map->cell_value(0, cell), 255);
        EXPECT_EQ(map->cell_released(0, cell), 1);
    }
    EXPECT_EQ(map->cell_value(1, 50), 255);
    EXPECT_EQ(map->cell_released(1, 50), 1);
    EXPECT_EQ(map->cell_value(0, 42), 4);
    EXPECT_EQ(map->cell_value(0, 43), 2);
    EXPECT_EQ(map->cell_released(0, 42), 0);

    // Re-levelling also clears the released flag, so a later call does not pick these cells up
    // again unless they have been released anew.
    map->relevel_released(3);
    for (int cell : {40, 41}) {
        EXPECT_EQ(map->cell_value(0, cell), 3);
        EXPECT_EQ(map->cell_released(0, cell), 0);
    }
    EXPECT_EQ(map->cell_value(1, 50), 3);
    EXPECT_EQ(map->cell_released(1, 50), 0);

    // Released cells take whatever level they are given back at.
    map->release_level(3);
    map->relevel_released(5);
    EXPECT_EQ(map->cell_value(0, 40), 5);
    EXPECT_EQ(map->cell_value(1, 50), 5);
}

TEST(RamMapLevels, ReleaseFreesOnlyBank0CopyOfASharedCell) {
    std::unique_ptr<CRamMap> map = map_of("PIC16C77");
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->mark_cells(112, 1, 3), 1);
    for (int bank = 0; bank < 4; ++bank) ASSERT_EQ(map->cell_value(bank, 112), 3);

    // Marking wrote the level into the copies of all four banks, but releasing touches the bank 0
    // copy alone. A shared cell must therefore be looked up through its bank 0 address between a
    // release and the next mark.
    map->release_level(3);
    EXPECT_EQ(map->cell_value(0, 112), 255);
    EXPECT_EQ(map->cell_released(0, 112), 1);
    for (int bank = 1; bank < 4; ++bank) {
        EXPECT_EQ(map->cell_value(bank, 112), 3) << bank;
        EXPECT_EQ(map->cell_released(bank, 112), 0) << bank;
    }
    // The next function of the level finds the cell through bank 0, while
    // another bank's copy still counts as owned.
    EXPECT_EQ(map->find_free_run(1, 3), 112);
    EXPECT_EQ(map->lowest_level(0x180 + 112, 1), 3);
    // 0x180 + 112 is cell 112 of bank 3, whose copy still holds 3, so level 3 is refused. The same
    // mark through address 112 succeeds, because only the addressed bank's copy is tested, and it
    // writes all copies again.
    EXPECT_EQ(map->mark_cells(0x180 + 112, 1, 3), 0);
    EXPECT_EQ(map->mark_cells(112, 1, 3), 1);
    for (int bank = 0; bank < 4; ++bank) EXPECT_EQ(map->cell_value(bank, 112), 3) << bank;

    // Banks 1 to 3 kept their 3 throughout, so re-levelling at the same level makes the four
    // copies agree again.
    map->release_level(3);
    map->relevel_released(3);
    for (int bank = 0; bank < 4; ++bank) {
        EXPECT_EQ(map->cell_value(bank, 112), 3) << bank;
        EXPECT_EQ(map->cell_released(bank, 112), 0) << bank;
    }
}

TEST(RamMapLevels, LevelsThatOwnNothingChangeNothing) {
    std::unique_ptr<CRamMap> map = map_of("PIC16C77");
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->mark_cells(40, 1, 0), 1);  // a variable at a fixed address
    const std::vector<int> before = all_cells(*map, 4);
    // 0 and 255 are the values of unusable and free cells, not owners: releasing level 0 would
    // free the fixed variable at 40. The other numbers have 0 or 255 as their low byte (256 gives
    // 0, 65535 gives 255) and must not be taken for those values either.
    for (int level : {0, 255, -1, 256, 65535, INT_MIN, INT_MAX}) {
        map->release_level(level);
        EXPECT_EQ(all_cells(*map, 4), before) << level;
        map->relevel_released(level);
        EXPECT_EQ(all_cells(*map, 4), before) << level;
    }
    for (int cell = 0; cell < 128; ++cell) EXPECT_EQ(map->cell_released(0, cell), 0);
}

TEST(RamMapMarking, MarkAndReserveCellByCell) {
    std::unique_ptr<CRamMap> map = map_of("PIC16F84");
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->mark_cells(14, 1, 1), 1);
    // The run stops at 14 (level 1 is not above 2); 13 stays marked.
    EXPECT_EQ(map->mark_cells(13, 3, 2), 0);
    EXPECT_EQ(map->cell_value(0, 13), 2);
    EXPECT_EQ(map->cell_value(1, 13), 2);
    EXPECT_EQ(map->cell_value(0, 14), 1);
    EXPECT_EQ(map->cell_value(0, 15), 255);
    // Level 0 marks a fixed-address variable; nothing can be marked over it.
    EXPECT_EQ(map->mark_cells(20, 1, 0), 1);
    EXPECT_EQ(map->mark_cells(20, 1, 0), 0);
    EXPECT_EQ(map->lowest_level(20, 1), 0);
    // Cells below the first register are unusable.
    EXPECT_EQ(map->mark_cells(11, 2, 1), 0);
    EXPECT_EQ(map->cell_value(0, 12), 255);

    // Reserving needs free cells and leaves them unusable in both banks.
    EXPECT_EQ(map->reserve_cells(0x80 + 30, 2), 1);
    for (int bank : {0, 1}) {
        EXPECT_EQ(map->cell_value(bank, 30), 0);
        EXPECT_EQ(map->cell_value(bank, 31), 0);
    }
    // Cell 13 holds level 2. Marking at level 1 could still take it, but reserving accepts only
    // cells that hold 255.
    EXPECT_EQ(map->reserve_cells(13, 1), 0);  // owned, not free
    EXPECT_EQ(map->reserve_cells(29, 2), 0);  // 29 reserved, then 30 refused
    EXPECT_EQ(map->cell_value(1, 29), 0);
}

// The result is the smallest value in the run: cells 38 to 40 hold 255, 255 and 7 and give 7, and
// adding cell 41 gives 3.
TEST(RamMapMarking, LowestLevelOfARun) {
    std::unique_ptr<CRamMap> map = map_of("PIC16C72");
    ASSERT_NE(map, nullptr);
    map->mark_cells(40, 1, 7);
    map->mark_cells(41, 1, 3);
    EXPECT_EQ(map->lowest_level(36, 4), 255);
    EXPECT_EQ(map->lowest_level(38, 3), 7);
    EXPECT_EQ(map->lowest_level(38, 4), 3);
    // An empty run has no owner and counts as free.
    EXPECT_EQ(map->lowest_level(40, 0), 255);
    EXPECT_EQ(map->lowest_level(30, 4), 0);  // below the first register
    EXPECT_EQ(map->lowest_level(0xBF, 1), 255);
    // 0xBF is cell 63 of bank 1, the last one before the hole that begins at cell 64, so a second
    // cell brings the result down to 0.
    EXPECT_EQ(map->lowest_level(0xBF, 2), 0);  // the hole of bank 1
    EXPECT_EQ(map->lowest_level(0xFF, 1), 0);
}

TEST(RamMapMarking, RunsOutsideTheMapFail) {
    struct Case {
        int address;
        int size;
    };
    // PIC16F84: cells 0 to 79 of banks 0 and 1, stride 128.
    const std::vector<Case> cases = {
        {80, 1},   {79, 2},  {127, 1}, {0x80 + 79, 2}, {256, 1},     {0x7FFF, 1},  {-1, 1},
        {-128, 1}, {12, -1}, {12, 81}, {12, INT_MAX},  {INT_MAX, 1}, {INT_MIN, 1}, {INT_MIN, INT_MIN},
    };
    std::unique_ptr<CRamMap> map = map_of("PIC16F84");
    ASSERT_NE(map, nullptr);
    const std::vector<int> before = all_cells(*map, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.address) + ", " + std::to_string(c.size));
        // A run outside the map gives 1, the same number as a run owned by level 1, so the result
        // alone does not tell the two apart.
        EXPECT_EQ(map->lowest_level(c.address, c.size), 1);
        EXPECT_EQ(map->mark_cells(c.address, c.size, 1), 0);
        EXPECT_EQ(map->reserve_cells(c.address, c.size), 0);
    }
    // Levels that cannot own a cell.
    EXPECT_EQ(map->mark_cells(12, 1, -1), 0);
    EXPECT_EQ(map->mark_cells(12, 1, INT_MIN), 0);
    // 255 is the value of a free cell, so a mark with it would leave the cell looking free. Level
    // 0 is accepted, as the mark of a fixed address.
    EXPECT_EQ(map->mark_cells(12, 1, 255), 0);
    // Runs that leave the map are refused before a cell is written: {79, 2} starts on the free
    // cell 79, and that cell must still be free here.
    EXPECT_EQ(all_cells(*map, 2), before);

    // Requests that fit nowhere.
    for (int size : {0, -1, 69, 81, INT_MAX, INT_MIN}) EXPECT_EQ(map->find_free_run(size, 1), 0) << size;
    EXPECT_EQ(map->find_free_run(1, -1), 0);
    EXPECT_EQ(map->find_free_run(1, 255), 0);
    EXPECT_EQ(map->find_free_run(68, 1), 12);

    std::unique_ptr<CRamMap> sx = map_of("SX52BD");
    ASSERT_NE(sx, nullptr);
    // {15, 2} fails although address 16 exists: it is cell 0 of the next bank, and a run may not
    // cross that border.
    for (const Case& c : std::vector<Case>{{256, 1}, {15, 2}, {-1, 1}, {0, 17}, {0, INT_MAX}}) {
        EXPECT_EQ(sx->lowest_level(c.address, c.size), 1) << c.address;
        EXPECT_EQ(sx->mark_cells(c.address, c.size, 1), 0) << c.address;
        EXPECT_EQ(sx->reserve_cells(c.address, c.size), 0) << c.address;
    }
    for (int size : {0, -1, 17, INT_MAX}) EXPECT_EQ(sx->find_free_run(size, 1), 0) << size;
}

TEST(RamMapQueries, InSharedAndBankOf) {
    struct Case {
        const char* chip;
        int address;
        int in_shared;
        int bank;
    };
    // An address counts as shared only through bank 0: 0x0C is, but 0x8C, the same cell seen from
    // bank 1, is not. The bank is the address divided by the stride, so 0x6F with a stride of 32
    // is in bank 3; -1 gives bank 0.
    const std::vector<Case> cases = {
        {"PIC16F84", 0x0C, 1, 0},  {"PIC16F84", 0x4F, 1, 0},   {"PIC16F84", 0x50, 0, 0}, {"PIC16F84", 0x0B, 0, 0},
        {"PIC16F84", 0x8C, 0, 1},  {"PIC16F84", -1, 0, 0},     {"PIC16C77", 0x70, 1, 0}, {"PIC16C77", 0xF0, 0, 1},
        {"PIC16C77", 0x1F0, 0, 3}, {"PIC16F628", 0x150, 0, 2}, {"SX28AC", 0x08, 1, 0},   {"SX28AC", 0x28, 0, 1},
        {"SX28AC", 0xFF, 0, 7},    {"SX52BD", 0x0A, 0, 0},     {"SX52BD", 0xFF, 0, 15},  {"PIC16C58", 0x0F, 1, 0},
        {"PIC16C58", 0x10, 0, 0},  {"PIC16C58", 0x6F, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.chip) + " " + std::to_string(c.address));
        std::unique_ptr<CRamMap> map = map_of(c.chip);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->in_shared(c.address), c.in_shared);
        EXPECT_EQ(map->bank_of(c.address), c.bank);
    }
    // One bank and no shared region: nothing is shared.
    for (const char* chip : {"PIC12C508", "PIC16C54"}) {
        std::unique_ptr<CRamMap> map = map_of(chip);
        ASSERT_NE(map, nullptr);
        // Both layouts have a shared start of 0 and a size of 0, so address 0 in particular must
        // not pass as the region's first cell.
        for (int address = -1; address <= 0x100; ++address)
            ASSERT_EQ(map->in_shared(address), 0) << chip << " " << address;
    }
}

// A map whose chip constructor never ran has no banks and no stride.
class BareMap : public ::testing::Test, public COutputSink {
protected:
    // Sends the report lines to this fixture, so that a test can see whether a map operation
    // reported something.
    void SetUp() override {
        report_state().command_line_mode = 0;
        report_state().output_window = this;
    }
    void append_report_line(const std::string& line) override { m_lines.push_back(line); }

    // Being a member, it is constructed before SetUp changes the report state and destroyed after
    // the test body has run.
    CStateScope<CReportState> m_reporting;
    std::vector<std::string> m_lines;
};

TEST_F(BareMap, LowestLevelReportsGeneralError) {
    CRamMap map;
    // With no banks there is no cell to read, so the run counts as outside the map and gives 1.
    // Here that also raises an error, which the other operations on a bare map do not.
    EXPECT_EQ(map.lowest_level(12, 1), 1);
    EXPECT_EQ(report_state().had_errors, 1);
    EXPECT_EQ(m_lines, std::vector<std::string>{"assembler error: General error"});
}

TEST_F(BareMap, EveryOperationFailsQuietly) {
    CRamMap map;
    EXPECT_EQ(map.find_free_run(1, 1), 0);
    EXPECT_EQ(map.mark_cells(0, 1, 1), 0);
    EXPECT_EQ(map.reserve_cells(0, 1), 0);
    map.release_level(2);
    map.relevel_released(2);
    map.set_first_register(5);
    // The first register is stored even though there are no banks to search.
    EXPECT_EQ(map.first_register(), 5);
    EXPECT_EQ(map.in_shared(0), 0);
    // With a stride of 0 no bank number can be worked out, and the answer is 0.
    EXPECT_EQ(map.bank_of(300), 0);
    EXPECT_EQ(map.bank_count(), 0);
    EXPECT_EQ(map.cell_value(0, 0), -1);
    // Checked after all the calls: callers of these operations learn of the failure from the
    // results alone, not from a report.
    EXPECT_EQ(report_state().had_errors, 0);
    EXPECT_TRUE(m_lines.empty());
}

}  // namespace

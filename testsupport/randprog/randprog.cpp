/*
 * Turns the compiler's device table into facts about each chip, and a seed into a program with the
 * values its globals must end with. The chip facts come from consuming fresh RAM maps cell by
 * cell, so they follow what the compiler's allocator would hand out. The chip, shape and feature
 * tables are read-only once built; generate() takes one entry of the first two and a feature set,
 * has a tree built, runs it through the interpreter and prints it as source only when both steps
 * accept it.
 */
#include "randprog.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/ports.h"
#include "compiler/devices/program_memory.h"
#include "compiler/devices/rammap.h"
#include "randprog_tree.h"

namespace zek_randprog {

namespace {

// The RAM bytes the compiler hands out on the chip: a run of one byte after
// another until its RAM map has none left.
unsigned ram_handed_out(const CDeviceInfo& device) {
    // Marking cells uses the map up, so each count works on a map of its own. A device without a
    // map counts as 0 bytes.
    const std::unique_ptr<CRamMap> map(create_ram_map(device.id));
    unsigned bytes = 0;
    while (map) {
        const std::uint16_t address = map->find_free_run(1, 1);
        // Address 0 means that no cell is left. A cell that cannot be marked must end the loop
        // too, or the same address could come back for ever.
        if (address == 0 || map->mark_cells(address, 1, 1) != 1) break;
        ++bytes;
    }
    return bytes;
}

// On a banked PIC, the last cell of each bank the compiler hands out that no
// other bank reaches (a bank is bits 7 and 8 of the address on a 14-bit
// chip, bits 5 and 6 of FSR on a 12-bit one).
void find_bank_cells(const CDeviceInfo& device, Chip& chip) {
    // -1 stays for a bank that has no cell of its own, and for every bank of an unbanked chip.
    for (int& cell : chip.bank_cell) cell = -1;
    if (!chip.banked) return;
    // Needs core, banked and banks already set in chip; banked also implies that the device has a
    // map, which is why it is not tested here.
    const std::unique_ptr<CRamMap> map(create_ram_map(device.id));
    const unsigned shift = chip.core == Core::Pic14 ? 7 : 5;
    const unsigned mask = (1u << shift) - 1;
    const unsigned shared_from = map->shared_start() & mask;
    const unsigned shared_to = shared_from + map->shared_size();
    while (true) {
        const std::uint16_t address = map->find_free_run(1, 1);
        if (address == 0 || map->mark_cells(address, 1, 1) != 1) break;
        // On a 14-bit chip 0xA0 splits into offset 0x20 and bank 1; on a 12-bit one 0x30 splits
        // into offset 0x10 and bank 1. Shared cells are told by offset, so their images in other
        // banks are passed over as well.
        const unsigned offset = address & mask;
        if (map->shared_size() != 0 && offset >= shared_from && offset < shared_to) continue;
        const unsigned bank = (address >> shift) & 3u;
        // Taking the maximum gives the highest cell whatever order the map hands them out in.
        if (bank < chip.banks) chip.bank_cell[bank] = std::max(chip.bank_cell[bank], static_cast<int>(address));
    }
}

Chip chip_of(const CDeviceInfo& device) {
    Chip chip{};
    chip.name = device.name;
    chip.core = device.core == CChipCore::SX ? Core::Sx : has_twelve_bit_core(&device) ? Core::Pic12 : Core::Pic14;
    chip.ram = ram_handed_out(device);
    chip.stack = static_cast<unsigned>(hardware_stack_levels(&device));
    chip.words = program_memory_words(&device);
    // This map is only queried, never marked, so its figures describe the untouched layout.
    const std::unique_ptr<CRamMap> map(create_ram_map(device.id));
    // The 12-bit chips have no interrupts; a 14-bit chip whose banks share no
    // RAM refuses an interrupt function, for want of a cell that takes W's
    // save from any bank.
    // (The SX chips save W, STATUS and FSR themselves.)
    chip.interrupts = chip.core == Core::Sx ||
                      (chip.core == Core::Pic14 && map && (map->shared_size() != 0 || map->bank_count() < 2));
    chip.port_b = chip.core == Core::Sx || device.core == CChipCore::PIC12C5XX || chip_has_port(&device, 'B') != 0;
    chip.layout = device.ram->name;
    // A 14-bit jump reaches 2,048 words; a 12-bit or SX jump 512.
    chip.page_words = std::min(chip.words, chip.core == Core::Pic14 ? 2048u : 512u);
    chip.banked = chip.core != Core::Sx && map && map->bank_count() >= 2;
    // The end of the shared range is inclusive: a start of 0x70 with 16 cells gives 0x7F.
    chip.shared_cell = chip.banked && map->shared_size() != 0 ? map->shared_start() + map->shared_size() - 1 : -1;
    chip.banks = chip.banked ? static_cast<unsigned>(map->bank_count()) : 1;
    // Comes last because it reads the core, banked and banks fields set above.
    find_bank_cells(device, chip);
    return chip;
}

}  // namespace

namespace {

// chips() and chip_names() both filter the device table through this, which keeps the two lists
// equal in length and order.
bool assembler_has(const CDeviceInfo& device) {
    return std::string_view(device.name) != "PIC16C641" && std::string_view(device.name) != "PIC16C661";
}

}  // namespace

const std::vector<Chip>& chips() {
    // Built on the first call and never changed afterwards, so pointers into it, such as those
    // find_chip() returns, stay valid.
    static const std::vector<Chip> table = [] {
        std::vector<Chip> out;
        for (const CDeviceInfo& device : g_device_table)
            if (assembler_has(device)) out.push_back(chip_of(device));
        return out;
    }();
    return table;
}

const std::vector<std::string_view>& chip_names() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const CDeviceInfo& device : g_device_table)
            if (assembler_has(device)) out.emplace_back(device.name);
        return out;
    }();
    return names;
}

const Chip* find_chip(std::string_view name) {
    for (const Chip& c : chips())
        if (name == c.name) return &c;
    return nullptr;
}

std::vector<std::vector<const Chip*>> chips_by_layout() {
    std::vector<std::vector<const Chip*>> out;
    for (const Chip& c : chips()) {
        // Layout names are compared as text, not by pointer. front() is always there, since a
        // group starts with its first chip.
        auto same = std::find_if(out.begin(), out.end(), [&](const std::vector<const Chip*>& group) {
            return std::string_view(group.front()->layout) == c.layout;
        });
        if (same == out.end())
            out.push_back({&c});
        else
            same->push_back(&c);
    }
    return out;
}

const std::vector<Shape>& shapes() {
    // The initialisers are positional: a row that omits the last value gets steps = false, so a
    // new field of Shape belongs at the end with a default.
    static const std::vector<Shape> table = {
        // name      functions statements depth fill irq       repeat
        {"small", 2, 6, 3, 40, Irq::None, 1},       {"deep", 2, 6, 5, 60, Irq::None, 1},
        {"calls", 5, 5, 3, 50, Irq::None, 1},       {"control", 3, 9, 3, 50, Irq::None, 1},
        {"fill", 2, 6, 4, 80, Irq::None, 1},        {"irq", 2, 6, 4, 50, Irq::Timer, 1},
        {"port_irq", 2, 6, 4, 50, Irq::Port, 1},    {"pages", 4, 14, 4, 50, Irq::None, 6},
        {"steps", 3, 8, 3, 50, Irq::None, 1, true},
    };
    return table;
}

const Shape* find_shape(std::string_view name) {
    for (const Shape& s : shapes())
        if (name == s.name) return &s;
    return nullptr;
}

namespace {

// Ties a list name to its flag through a member pointer, so parsing and printing share one table.
// The table's order is the order in which feature_names() prints.
struct FeatureName {
    const char* name;
    bool Features::*flag;
};
const FeatureName kFeatureNames[] = {
    {"consts", &Features::consts},     {"blocks", &Features::blocks},       {"placed", &Features::placed},
    {"asm", &Features::inline_asm},    {"asmcall", &Features::asm_calls},   {"asmbank", &Features::asm_banks},
    {"asmpage", &Features::asm_pages}, {"asmtable", &Features::asm_tables},
};

}  // namespace

bool parse_features(std::string_view list, Features* out) {
    // Works on a copy, so an unknown name leaves *out as it was. Flags already set in *out are
    // kept: a list only adds.
    Features features = *out;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        // Empty entries are skipped, so "asm,,blocks" and a trailing comma are accepted; a space
        // is not trimmed and makes the name unknown.
        if (name.empty()) continue;
        const auto* known = std::find_if(std::begin(kFeatureNames), std::end(kFeatureNames),
                                         [&](const FeatureName& f) { return name == f.name; });
        if (known == std::end(kFeatureNames)) return false;
        features.*(known->flag) = true;
    }
    // Applied after the whole list, so the order of names does not matter: "asmtable" alone also
    // sets inline_asm and placed, and feature_names() then gives "placed,asm,asmtable".
    if (features.asm_calls || features.asm_banks || features.asm_pages || features.asm_tables)
        features.inline_asm = true;
    if (features.asm_tables) features.placed = true;
    *out = features;
    return true;
}

std::string feature_names(const Features& features) {
    std::string out;
    for (const FeatureName& f : kFeatureNames)
        if (features.*(f.flag)) out += (out.empty() ? "" : ",") + std::string(f.name);
    return out;
}

Program generate(const Chip& chip, const Shape& shape, std::uint64_t seed, const Features& features) {
    for (std::uint64_t attempt = 0;; ++attempt) {
        // Retries change only the upper 32 bits: seed 7 goes on to 4294967303. Seeds below 2^32
        // therefore never run into each other's retries. The loop has no limit and ends only with
        // an accepted program.
        const std::uint64_t s = seed + (attempt << 32);
        const Tree tree = generate_tree(chip, shape, s, features);
        if (tree.folds_numbers) continue;
        std::vector<std::vector<unsigned>> values;
        try {
            // Throws Refused for a program whose result cannot be used; the next attempt then
            // starts from a new tree.
            values = interpret(tree);
        } catch (const Refused&) {
            continue;
        }
        Program p;
        // The seed of the accepted attempt, not the caller's: passing it back in with the same
        // chip, shape and features gives this program at once.
        p.seed = s;
        p.source = print_source(tree);
        p.irq = tree.irq;
        p.interrupts = tree.interrupts;
        p.port_levels = tree.levels;
        for (int v : tree.declared) {
            const Variable& var = tree.vars[static_cast<std::size_t>(v)];
            // Variables flagged as counters are not checked, except the one that handler_count
            // names.
            if (var.counter && v != tree.handler_count) continue;
            Expected x;
            x.symbol = "_" + var.name;
            x.wide = var.wide;
            x.length = var.length;
            // The interpreter's results are indexed like tree.vars, so the same number picks the
            // variable and its values.
            x.values = values[static_cast<std::size_t>(v)];
            p.expected.push_back(x);
        }
        return p;
    }
}

}  // namespace zek_randprog

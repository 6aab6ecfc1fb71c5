#include "compiler/devices/rammap.h"

#include <algorithm>
#include <new>

#include "compiler/support/diagnostics.h"

namespace {

constexpr std::uint16_t CELL_FREE = 255;
constexpr std::uint16_t CELL_UNUSABLE = 0;

// Owner levels; 0 (unusable) and 255 (free) are no owners.
bool is_owner_level(int level) { return level >= 1 && level <= 254; }

// The SX48/SX52 layout keeps its special-function registers in cells 0 to 9
// of bank 0, so the search begins there at cell 10.
constexpr int SX52_FIRST_BANK0_CELL = 10;
constexpr int SX52_BANK0_END = 16;

}  // namespace


// ---------------------------------------------------------------------------
// CRamMap

void CRamMap::build_banks() {
    m_levels.assign(m_bank_count, std::vector<std::uint16_t>(m_bank_size, CELL_FREE));
    m_released.assign(m_bank_count, std::vector<std::uint32_t>(m_bank_size, 0));
    const int below = std::min<int>(m_first_register, m_bank_size);
    for (auto& bank : m_levels) std::fill(bank.begin(), bank.begin() + below, CELL_UNUSABLE);
}

void CRamMap::set_layout(std::uint16_t first_register, std::uint16_t bank_size, std::uint16_t banks,
                         std::uint16_t stride, std::uint16_t shared_start, std::uint16_t shared_size) {
    m_first_register = first_register;
    m_bank_size = bank_size;
    m_bank_count = banks;
    m_stride = stride;
    m_shared_start = shared_start;
    m_shared_size = shared_size;
    build_banks();
}

void CRamMap::clear_hole(int bank, int first_address, int last_address) {
    if (bank < 0 || bank >= m_bank_count || m_bank_size == 0) return;
    for (int address = first_address; address <= last_address; ++address)
        m_levels[bank][address % m_bank_size] = CELL_UNUSABLE;
}

void CRamMap::set_first_register(int value) {
    value = std::clamp(value, 0, 0xFFFF);
    m_first_register = static_cast<std::uint16_t>(value);
    const int end = m_shared_start + m_shared_size;
    if (value > m_shared_start && value < end) {
        m_shared_size = static_cast<std::uint16_t>(end - value);
        m_shared_start = static_cast<std::uint16_t>(value);
    }
}

int CRamMap::cell_value(int bank, int cell) const {
    if (bank < 0 || bank >= m_bank_count || cell < 0 || cell >= m_bank_size) return -1;
    return m_levels[bank][cell];
}

int CRamMap::cell_released(int bank, int cell) const {
    if (bank < 0 || bank >= m_bank_count || cell < 0 || cell >= m_bank_size) return 0;
    return m_released[bank][cell] != 0 ? 1 : 0;
}

bool CRamMap::locate_run(int address, int size, int& bank, int& cell) const {
    if (m_stride == 0 || address < 0 || size < 0) return false;
    bank = address / m_stride;
    cell = address % m_stride;
    if (bank >= m_bank_count || cell >= m_bank_size || size > m_bank_size - cell) return false;
    return true;
}

bool CRamMap::is_shared_cell(int cell) const { return cell >= m_shared_start && cell < m_shared_start + m_shared_size; }

bool CRamMap::run_above(int bank, int cell, int size, int level) const {
    const std::vector<std::uint16_t>& cells = m_levels[bank];
    for (int i = 0; i < size; ++i) {
        if (cells[cell + i] <= level) return false;
    }
    return true;
}

std::uint16_t CRamMap::find_free_run(int size, int level) {
    if (size <= 0 || size > m_bank_size || level < 0 || m_bank_count == 0) return 0;

    // The shared region first; a first register moved past its start keeps
    // the search above it as well.
    const int shared_end = std::min<int>(m_shared_start + m_shared_size, m_bank_size);
    for (int s = std::max<int>(m_shared_start, m_first_register); s + size <= shared_end; ++s) {
        if (run_above(0, s, size, level)) return static_cast<std::uint16_t>(s);
    }

    // Then bank by bank. Only the start cell is kept out of the shared region,
    // so a run may begin below it and reach into it.
    for (int bank = 0; bank < m_bank_count; ++bank) {
        for (int c = m_first_register; c + size <= m_bank_size; ++c) {
            if (is_shared_cell(c)) continue;
            if (run_above(bank, c, size, level)) return static_cast<std::uint16_t>(bank * m_stride + c);
        }
    }
    return 0;
}

int CRamMap::set_run(int address, int size, int level, bool require_free, bool shared_copies) {
    int bank = 0;
    int cell = 0;
    if (level < 0 || !locate_run(address, size, bank, cell)) return 0;
    const std::uint16_t value = require_free ? CELL_UNUSABLE : static_cast<std::uint16_t>(level);
    for (int c = cell; c < cell + size; ++c) {
        const std::uint16_t old = m_levels[bank][c];
        if (require_free ? old != CELL_FREE : old <= level) return 0;
        if (shared_copies && is_shared_cell(c)) {
            for (auto& cells : m_levels) cells[c] = value;
        } else {
            m_levels[bank][c] = value;
        }
    }
    return 1;
}

int CRamMap::mark_cells(int address, int size, int level) { return set_run(address, size, level, false, true); }

int CRamMap::reserve_cells(int address, int size) { return set_run(address, size, 0, true, true); }

int CRamMap::free_cells(int address, int size) {
    int bank = 0;
    int cell = 0;
    if (!locate_run(address, size, bank, cell)) return 0;
    for (int c = cell; c < cell + size; ++c) {
        if (is_shared_cell(c)) {
            for (auto& cells : m_levels) cells[c] = CELL_FREE;
        } else {
            m_levels[bank][c] = CELL_FREE;
        }
    }
    return 1;
}

std::int16_t CRamMap::lowest_level(int address, int size) {
    if (m_stride == 0) {
        report_assembler_error("General error");
        return 1;
    }
    int bank = 0;
    int cell = 0;
    if (!locate_run(address, size, bank, cell)) return 1;
    std::uint16_t lowest = CELL_FREE;
    for (int c = cell; c < cell + size; ++c) lowest = std::min(lowest, m_levels[bank][c]);
    return static_cast<std::int16_t>(lowest);
}

void CRamMap::walk_cells(int level, bool release, bool skip_shared_copies) {
    if (!is_owner_level(level)) return;
    for (int bank = 0; bank < m_bank_count; ++bank) {
        std::vector<std::uint16_t>& cells = m_levels[bank];
        std::vector<std::uint32_t>& flags = m_released[bank];
        for (int c = m_first_register; c < m_bank_size; ++c) {
            if (skip_shared_copies && bank != 0 && is_shared_cell(c)) continue;
            if (release) {
                if (cells[c] == level) {
                    cells[c] = CELL_FREE;
                    flags[c] = 1;
                }
            } else if (flags[c] != 0) {
                cells[c] = static_cast<std::uint16_t>(level);
                flags[c] = 0;
            }
        }
    }
}

void CRamMap::release_level(int level) { walk_cells(level, true, true); }

void CRamMap::relevel_released(int level) { walk_cells(level, false, true); }

int CRamMap::in_shared(int address) {
    return address >= m_shared_start && address < m_shared_start + m_shared_size ? 1 : 0;
}

std::int16_t CRamMap::bank_of(int address) {
    if (m_stride == 0) return 0;
    return static_cast<std::int16_t>(address / m_stride);
}

std::int16_t CRamMap::bank_count() { return static_cast<std::int16_t>(m_bank_count); }

std::uint16_t first_register(const CRamMap* map) { return map != nullptr ? map->first_register() : 0; }

// ---------------------------------------------------------------------------
// CSX52RamMap

CSX52RamMap::CSX52RamMap() {
    set_layout(0, 16, 16, 16, 0, 0);
    // The SX code generator writes a variable at address A as register
    // A mod 32 after the bank line of bank A div 32 (eight bank lines, 010h to
    // 0F0h), and A mod 32 below 16 as a global register. Of the 16-cell banks
    // of this layout it therefore reaches bank 0 (the global cells 10-15) and
    // the upper half of every 32-cell window; a variable in a lower half
    // (0x20-0x2F, 0x40-0x4F, ...) would be written as one of the special
    // registers (INDF, RTCC, PC, ...). Those banks are never handed out.
    for (int bank = 2; bank < m_bank_count; bank += 2) clear_hole(bank, 0, m_bank_size - 1);
}

std::uint16_t CSX52RamMap::find_free_run(int size, int level) {
    if (size <= 0 || size > m_bank_size || level < 0 || m_bank_count == 0) return 0;

    // Bank 0 from cell 10 (or the first register when that lies higher).
    const int bank0_end = std::min<int>(SX52_BANK0_END, m_bank_size);
    for (int c = std::max<int>(SX52_FIRST_BANK0_CELL, m_first_register); c + size <= bank0_end; ++c) {
        if (run_above(0, c, size, level)) return static_cast<std::uint16_t>(c);
    }
    for (int bank = 1; bank < m_bank_count; ++bank) {
        for (int c = m_first_register; c + size <= m_bank_size; ++c) {
            if (run_above(bank, c, size, level)) return static_cast<std::uint16_t>(bank * m_stride + c);
        }
    }
    return 0;
}

std::uint16_t CSX52RamMap::find_free_indirect_run(int size, int level) {
    if (size <= 0 || size > m_bank_size || level < 0) return 0;
    for (int bank = 2; bank < m_bank_count; ++bank) {
        for (int c = m_first_register; c + size <= m_bank_size; ++c) {
            if (run_above(bank, c, size, level)) return static_cast<std::uint16_t>(bank * m_stride + c);
        }
    }
    return 0;
}

int CSX52RamMap::mark_cells(int address, int size, int level) { return set_run(address, size, level, false, false); }

std::int16_t CSX52RamMap::lowest_level(int address, int size) { return CRamMap::lowest_level(address, size); }

int CSX52RamMap::reserve_cells(int address, int size) { return set_run(address, size, 0, true, false); }

void CSX52RamMap::release_level(int level) { walk_cells(level, true, false); }

void CSX52RamMap::relevel_released(int level) { walk_cells(level, false, false); }

// ---------------------------------------------------------------------------
// The other layouts: first register, cells per bank, banks, stride, shared
// region, then the holes.

CSX28RamMap::CSX28RamMap() { set_layout(8, 32, 8, 32, 8, 8); }
C12C508RamMap::C12C508RamMap() { set_layout(7, 32, 1, 32, 0, 0); }
C12C509RamMap::C12C509RamMap() { set_layout(7, 32, 2, 32, 7, 9); }
C16C54RamMap::C16C54RamMap() { set_layout(8, 32, 1, 32, 0, 0); }
C16C57RamMap::C16C57RamMap() { set_layout(8, 32, 4, 32, 8, 8); }
C16C58RamMap::C16C58RamMap() { set_layout(7, 32, 4, 32, 7, 9); }
C16C84RamMap::C16C84RamMap() { set_layout(12, 48, 2, 128, 12, 36); }
C16F84RamMap::C16F84RamMap() { set_layout(12, 80, 2, 128, 12, 68); }

C16C72RamMap::C16C72RamMap() {
    set_layout(32, 128, 2, 128, 0, 0);
    clear_hole(1, 0xC0, 0xFF);
}

C16C73RamMap::C16C73RamMap() { set_layout(32, 128, 2, 128, 0, 0); }

C16C77RamMap::C16C77RamMap() {
    set_layout(16, 128, 4, 128, 112, 16);
    clear_hole(0, 16, 31);
    clear_hole(1, 16, 31);
}

// Banks 2 and 3 of these chips are the cells of banks 0 and 1 again: a
// variable placed there would overwrite one placed below.
C16F874RamMap::C16F874RamMap() {
    set_layout(32, 128, 4, 128, 0, 0);
    clear_hole(2, 32, 127);
    clear_hole(3, 32, 127);
}
C16C642RamMap::C16C642RamMap() { set_layout(32, 128, 2, 128, 112, 16); }

// Banks 2 and 3 hold the LCD registers and no RAM but the shared cells.
C16C924RamMap::C16C924RamMap() {
    set_layout(32, 128, 4, 128, 112, 16);
    clear_hole(2, 0x120, 0x16F);
    clear_hole(3, 0x1A0, 0x1EF);
}

C16C774RamMap::C16C774RamMap() {
    set_layout(32, 128, 4, 128, 112, 16);
    clear_hole(3, 0x1A0, 0x1EF);
}

// The RAM of these chips lies in bank 0, 0x70-0x7F of it mapped into bank 1;
// bank 1 holds their registers (OPTION_REG, TRISA, TRISB, PCON...).
C16CE624RamMap::C16CE624RamMap() {
    set_layout(32, 128, 2, 128, 112, 16);
    clear_hole(1, 0xA0, 0xEF);
}

// Bank 0 holds all the RAM (0x20-0x6F), bank 1 registers only: nothing is
// shared.
C16C621RamMap::C16C621RamMap() {
    set_layout(32, 128, 2, 128, 0, 0);
    clear_hole(0, 0x70, 0x7F);
    clear_hole(1, 0xA0, 0xFF);
}

C16C622ARamMap::C16C622ARamMap() {
    set_layout(32, 128, 2, 128, 112, 16);
    clear_hole(1, 0xC0, 0xEF);
}

C16F628RamMap::C16F628RamMap() {
    set_layout(32, 128, 4, 128, 112, 16);
    clear_hole(2, 0x150, 0x16F);
    clear_hole(3, 0x1A0, 0x1EF);
}

namespace {

template <class Map>
CRamMap* make_map() {
    return new (std::nothrow) Map;
}

}  // namespace

const CRamLayout ram_layout::SX28 = {"SX28", make_map<CSX28RamMap>};
const CRamLayout ram_layout::SX52 = {"SX52", make_map<CSX52RamMap>};
const CRamLayout ram_layout::PIC12C508 = {"PIC12C508", make_map<C12C508RamMap>};
const CRamLayout ram_layout::PIC12C509 = {"PIC12C509", make_map<C12C509RamMap>};
const CRamLayout ram_layout::PIC16C54 = {"PIC16C54", make_map<C16C54RamMap>};
const CRamLayout ram_layout::PIC16C57 = {"PIC16C57", make_map<C16C57RamMap>};
const CRamLayout ram_layout::PIC16C58 = {"PIC16C58", make_map<C16C58RamMap>};
const CRamLayout ram_layout::PIC16C84 = {"PIC16C84", make_map<C16C84RamMap>};
const CRamLayout ram_layout::PIC16F84 = {"PIC16F84", make_map<C16F84RamMap>};
const CRamLayout ram_layout::PIC16C72 = {"PIC16C72", make_map<C16C72RamMap>};
const CRamLayout ram_layout::PIC16C73 = {"PIC16C73", make_map<C16C73RamMap>};
const CRamLayout ram_layout::PIC16C77 = {"PIC16C77", make_map<C16C77RamMap>};
const CRamLayout ram_layout::PIC16F874 = {"PIC16F874", make_map<C16F874RamMap>};
const CRamLayout ram_layout::PIC16C924 = {"PIC16C924", make_map<C16C924RamMap>};
const CRamLayout ram_layout::PIC16C642 = {"PIC16C642", make_map<C16C642RamMap>};
const CRamLayout ram_layout::PIC16C774 = {"PIC16C774", make_map<C16C774RamMap>};
const CRamLayout ram_layout::PIC16CE624 = {"PIC16CE624", make_map<C16CE624RamMap>};
const CRamLayout ram_layout::PIC16C621 = {"PIC16C621", make_map<C16C621RamMap>};
const CRamLayout ram_layout::PIC16C622A = {"PIC16C622A", make_map<C16C622ARamMap>};
const CRamLayout ram_layout::PIC16F628 = {"PIC16F628", make_map<C16F628RamMap>};

const CRamLayout* listed_ram_layout(std::uint32_t id) {
    const CDeviceInfo* device = find_device(id);
    return device != nullptr ? device->ram : nullptr;
}

const CRamLayout& ram_layout_of(std::uint32_t id) {
    const CRamLayout* layout = listed_ram_layout(id);
    return layout != nullptr ? *layout : ram_layout::PIC16C84;
}

CRamMap* create_ram_map(std::uint32_t id) { return ram_layout_of(id).make(); }

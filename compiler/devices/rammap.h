// The RAM bank map: the general-purpose RAM of one chip as banks of equal
// size, cell by cell, and the allocator that places variables in it.
//
// A cell holds 255 when free, 0 when unusable (special-function registers,
// cells below the first register, holes, variables at fixed addresses), and
// 1 to 254 when owned: the owner's call level. A request at level v may use a
// cell whose value is greater than v. The shared region is the range of cell
// indexes that the chip maps into every bank; its cells hold the same value in
// every bank, except that release_level frees only bank 0's copy.
//
// Cell c of bank b is the RAM address b * stride + c. A PIC's map has a bank
// for every bank its select bits reach (register_bank_count): one that holds
// registers and no RAM of its own is all unusable but its shared cells.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/devices/catalogue.h"

class CRamMap {
public:
    // A map without banks: every operation fails on it.
    CRamMap() = default;
    virtual ~CRamMap() = default;

    CRamMap(const CRamMap&) = delete;
    CRamMap& operator=(const CRamMap&) = delete;

    // The lowest address of a run of size cells that all hold values above
    // level: the shared region first (an address in bank 0), then bank by bank
    // from the first register. 0 when nothing fits.
    virtual std::uint16_t find_free_run(int size, int level);
    // As find_free_run, for a run that code reaches through FSR and INDF (an
    // array, the register a pointer names). Every run can be on most chips.
    virtual std::uint16_t find_free_indirect_run(int size, int level) { return find_free_run(size, level); }
    // Gives the run the level (a shared cell in every bank). 1 when every cell
    // was marked; 0 when the run is outside the map or meets a cell whose value
    // is not above level (the cells marked before it stay marked).
    virtual int mark_cells(int address, int size, int level);
    // The smallest cell value of the run (255: all free, 0: some cell is
    // unusable); 1 for a run outside the map.
    virtual std::int16_t lowest_level(int address, int size);
    // As mark_cells, but every cell must be free and becomes unusable.
    virtual int reserve_cells(int address, int size);
    // Gives a run back: every cell becomes free (a shared cell in every
    // bank). 1, or 0 for a run outside the map.
    int free_cells(int address, int size);
    // Frees every cell holding level (the other banks' copies of a shared cell
    // excepted) and flags it as released. Levels outside 1 to 254 are not
    // owner levels and change nothing.
    virtual void release_level(int level);
    // Gives every released cell the level and clears its flag. Levels outside
    // 1 to 254 change nothing.
    virtual void relevel_released(int level);
    // 1 when the address itself (not reduced to its bank) lies in the shared region.
    virtual int in_shared(int address);
    // address / stride; 0 on a map without stride.
    virtual std::int16_t bank_of(int address);
    virtual std::int16_t bank_count();

    // Allocates the cells of every bank: below the first register 0, the rest 255,
    // and clears the released flags.
    void build_banks();
    // Moves the first register (clamped to 0 to 65535). A value inside the
    // shared region cuts the region to begin there. The cells are not changed.
    void set_first_register(int value);

    std::uint16_t first_register() const { return m_first_register; }
    std::uint16_t shared_start() const { return m_shared_start; }
    std::uint16_t shared_size() const { return m_shared_size; }
    std::uint16_t bank_size() const { return m_bank_size; }
    std::uint16_t stride() const { return m_stride; }

    // The value of one cell, or -1 outside the map.
    int cell_value(int bank, int cell) const;
    // The released flag of one cell; 0 outside the map.
    int cell_released(int bank, int cell) const;

protected:
    // Sets the layout and builds the banks.
    void set_layout(std::uint16_t first_register, std::uint16_t bank_size, std::uint16_t banks, std::uint16_t stride,
                    std::uint16_t shared_start, std::uint16_t shared_size);
    // Sets cell (address mod bank size) of bank to 0 for every address from
    // first to last.
    void clear_hole(int bank, int first_address, int last_address);

    // Does the run fit into the map? Sets bank and cell when it does.
    bool locate_run(int address, int size, int& bank, int& cell) const;
    bool is_shared_cell(int cell) const;
    bool run_above(int bank, int cell, int size, int level) const;
    // The common work of mark_cells and reserve_cells.
    int set_run(int address, int size, int level, bool require_free, bool shared_copies);
    // The common walk of release_level and relevel_released.
    void walk_cells(int level, bool release, bool skip_shared_copies);

    std::uint16_t m_first_register = 0;
    std::uint16_t m_bank_size = 0;
    std::uint16_t m_bank_count = 0;
    std::vector<std::vector<std::uint16_t>> m_levels;
    std::vector<std::vector<std::uint32_t>> m_released;
    std::uint16_t m_shared_start = 0;
    std::uint16_t m_shared_size = 0;
    std::uint16_t m_stride = 0;
};

// One class per layout; the chips that share a layout share its class.
class CSX28RamMap : public CRamMap {
public:
    CSX28RamMap();
};

// SX48BD and SX52BD: no shared region, every cell in its own bank, and the
// search begins in bank 0 at cell 10.
class CSX52RamMap : public CRamMap {
public:
    CSX52RamMap();
    std::uint16_t find_free_run(int size, int level) override;
    // From the banks of the second 32-cell window on: a bank line reaches the
    // window's upper half as bank (address div 32), so the first window's
    // would be bank 0, and FSR values below 16 reach the global registers.
    std::uint16_t find_free_indirect_run(int size, int level) override;
    int mark_cells(int address, int size, int level) override;
    std::int16_t lowest_level(int address, int size) override;
    int reserve_cells(int address, int size) override;
    void release_level(int level) override;
    void relevel_released(int level) override;
};

class C12C508RamMap : public CRamMap {
public:
    C12C508RamMap();
};

class C12C509RamMap : public CRamMap {
public:
    C12C509RamMap();
};

class C16C54RamMap : public CRamMap {
public:
    C16C54RamMap();
};

class C16C57RamMap : public CRamMap {
public:
    C16C57RamMap();
};

class C16C58RamMap : public CRamMap {
public:
    C16C58RamMap();
};

class C16C84RamMap : public CRamMap {
public:
    C16C84RamMap();
};

class C16F84RamMap : public CRamMap {
public:
    C16F84RamMap();
};

class C16C72RamMap : public CRamMap {
public:
    C16C72RamMap();
};

class C16C73RamMap : public CRamMap {
public:
    C16C73RamMap();
};

class C16C77RamMap : public CRamMap {
public:
    C16C77RamMap();
};

class C16F874RamMap : public CRamMap {
public:
    C16F874RamMap();
};

class C16C924RamMap : public CRamMap {
public:
    C16C924RamMap();
};

class C16C642RamMap : public CRamMap {
public:
    C16C642RamMap();
};

class C16C774RamMap : public CRamMap {
public:
    C16C774RamMap();
};

class C16CE624RamMap : public CRamMap {
public:
    C16CE624RamMap();
};

class C16C621RamMap : public CRamMap {
public:
    C16C621RamMap();
};

class C16C622ARamMap : public CRamMap {
public:
    C16C622ARamMap();
};

class C16F628RamMap : public CRamMap {
public:
    C16F628RamMap();
};

// A RAM layout, named in the catalogue rows of its chips: the name of the
// chip it is named after and the maker of its map.
struct CRamLayout {
    const char* name;
    // A new map of the layout, owned by the caller; null when it cannot be
    // allocated.
    CRamMap* (*make)();
};

// The layouts of the catalogue's chips.
namespace ram_layout {
extern const CRamLayout SX28;
extern const CRamLayout SX52;
extern const CRamLayout PIC12C508;
extern const CRamLayout PIC12C509;
extern const CRamLayout PIC16C54;
extern const CRamLayout PIC16C57;
extern const CRamLayout PIC16C58;
extern const CRamLayout PIC16C84;
extern const CRamLayout PIC16F84;
extern const CRamLayout PIC16C72;
extern const CRamLayout PIC16C73;
extern const CRamLayout PIC16C77;
extern const CRamLayout PIC16F874;
extern const CRamLayout PIC16C924;
extern const CRamLayout PIC16C642;
extern const CRamLayout PIC16C774;
extern const CRamLayout PIC16CE624;
extern const CRamLayout PIC16C621;
extern const CRamLayout PIC16C622A;
extern const CRamLayout PIC16F628;
}  // namespace ram_layout

// The layout of the catalogue's chip with that id (its row's); null for an
// id that the catalogue does not have.
const CRamLayout* listed_ram_layout(std::uint32_t id);
// The layout of the chip with that catalogue id; PIC16C84 for an id outside
// 1 to 92.
const CRamLayout& ram_layout_of(std::uint32_t id);

// A new map of the chip with that catalogue id (the PIC16C84 layout for any
// other id), owned by the caller; null when it cannot be allocated.
CRamMap* create_ram_map(std::uint32_t id);

// The map's first usable register; 0 for null.
std::uint16_t first_register(const CRamMap* map);

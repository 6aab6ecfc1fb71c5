/*
 * Reads a program from Intel HEX text and executes it on a software model of an SX chip, so that a
 * test can inspect registers, RAM, port writes and clock counts. Loading turns the text into
 * words, stores them masked to 12 bits and resets the model. After that, run repeats step, which
 * fetches and decodes one word, executes it and charges its clocks. Register operands go through
 * file_cell, which maps a 5-bit register number and the bank bits of FSR to an index into m_ram,
 * or to a negative code for a special register. Program addresses wrap by masking, so the memory
 * size must be a power of two. run_scn joins these steps to the assembler.
 */
#include "sx_model.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace zek_test {

// ---------------------------------------------------------------------------
// Intel HEX

namespace {

// Takes both letter cases and returns -1 for anything else, which the caller tests before it
// combines two digits.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Collects bytes by byte address first and pairs them into words only at the end, because records
// may come in any order and may split a word. If two records set the same byte, the later one
// wins. On failure words is left empty and filled is not touched.
bool read_hex_words(std::string_view hex_text, std::vector<std::uint16_t>& words, std::string* error,
                    std::vector<bool>* filled) {
    words.clear();
    std::vector<int> bytes_at;  // byte address -> byte, -1 where none
    unsigned long base = 0;
    unsigned line_number = 0;
    bool ended = false;
    // Returns false so that a caller can report and leave in one statement; error may be null.
    auto bad = [&](const std::string& why) {
        if (error) *error = "HEX line " + std::to_string(line_number) + ": " + why;
        return false;
    };
    std::size_t start = 0;
    while (start < hex_text.size() && !ended) {
        std::size_t end = hex_text.find('\n', start);
        if (end == std::string_view::npos) end = hex_text.size();
        std::string_view line = hex_text.substr(start, end - start);
        start = end + 1;
        ++line_number;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty()) continue;
        // The shortest record is a colon and five bytes in hex, 11 characters. A colon followed by
        // digit pairs has an odd length, so an even length means half a byte.
        if (line[0] != ':' || line.size() < 11 || line.size() % 2 == 0) return bad("not a record");
        std::vector<unsigned> b;
        for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
            const int hi = hex_digit(line[i]), lo = hex_digit(line[i + 1]);
            if (hi < 0 || lo < 0) return bad("not a hexadecimal digit");
            b.push_back(static_cast<unsigned>(hi * 16 + lo));
        }
        // Besides its data a record holds the count, two address bytes, the type and the checksum,
        // hence the 5. For ":00000001FF" the count is 0 and there are five bytes.
        if (b.size() != b[0] + 5u) return bad("length does not match the record");
        unsigned sum = 0;
        for (unsigned v : b) sum += v;
        // The checksum byte is part of the sum, so a correct record adds up to 0 modulo 256: in
        // ":00000001FF", 0x01 + 0xFF = 0x100.
        if ((sum & 0xFF) != 0) return bad("checksum does not match");
        const unsigned address = b[1] << 8 | b[2];
        switch (b[3]) {
        case 0:
            for (unsigned i = 0; i < b[0]; ++i) {
                // Addresses count bytes here, two to a word: word 0x7FF has its low byte at 0xFFE
                // and its high byte at 0xFFF. The limit of 0x20000 bytes is therefore 64K words,
                // and it also bounds how far bytes_at can grow.
                const unsigned long at = base + address + i;
                if (at >= 0x20000) return bad("address past the 64K words a 12-bit chip could have");
                if (bytes_at.size() <= at) bytes_at.resize(at + 1, -1);
                bytes_at[at] = static_cast<int>(b[4 + i]);
            }
            break;
        case 1: ended = true; break;
        case 2: base = static_cast<unsigned long>(b[4] << 8 | b[5]) << 4; break;
        case 4: base = static_cast<unsigned long>(b[4] << 8 | b[5]) << 16; break;
        default: break;  // start addresses mean nothing here
        }
    }
    if (!ended) {
        ++line_number;
        return bad("no end-of-file record");
    }
    // Rounds up, so an odd number of bytes still gets its last word: 5 bytes make 3 words. The
    // result reaches only as far as the highest byte set, not to the size of a chip's memory.
    words.assign((bytes_at.size() + 1) / 2, 0xFFF);
    if (filled) filled->assign(words.size(), false);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const int lo = bytes_at[2 * i];
        const int hi = 2 * i + 1 < bytes_at.size() ? bytes_at[2 * i + 1] : -1;
        if (lo < 0 && hi < 0) continue;
        // A word with only one of its bytes set takes 0 for the other. Low byte 0x34 and high byte
        // 0x0A give 0xA34. All 16 bits are kept here; load_words cuts them to 12.
        words[i] = static_cast<std::uint16_t>((hi < 0 ? 0 : hi) << 8 | (lo < 0 ? 0 : lo));
        if (filled) (*filled)[i] = true;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The instruction set

enum class SxModel::Op : std::uint8_t {
    Nop,
    Option,
    Sleep,
    ClrWdt,
    PortControl,
    Ret,
    RetP,
    RetI,
    RetIW,
    Page,
    Bank,
    MovFW,
    ClrW,
    IRead,
    MovWM,
    MovMW,
    Mode,
    ClrF,
    // Register file operations; bit 0x20 of the word sends the result to the
    // register (set) or to W (clear).
    Sub,
    Dec,
    Or,
    And,
    Xor,
    Add,
    Mov,
    Not,
    Inc,
    DecSz,
    Rr,
    Rl,
    Swap,
    IncSz,
    // For the four bit operations, bits 7-5 of the word are the bit number, so 0x20 is no
    // destination flag here: 0x5E3 is setb on bit 7 of register 3.
    ClrB,
    SetB,
    Snb,
    Sb,
    // execute takes the range from Sub to Sb as the operations that read their register
    // beforehand. An operation added to the enum must stand inside that range if it needs the old
    // register value and outside it if it does not.
    RetW,
    Call,
    Jmp,
    MovLit,
    OrLit,
    AndLit,
    XorLit,
};

struct SxModel::OpRow {
    std::uint16_t mask;
    std::uint16_t value;
    Op op;
    const char* native;  // the native form, for reading the table
};

// Finds the row whose value equals the word under the row's mask. No two rows match the same word,
// so their order does not matter. For example 0x2E5 & 0xFC0 is 0x2C0, a DecSz; its bit 0x20 is
// set, so the result goes back to register 5. The words 0x001, 0x00A, 0x00B and 0x044-0x04F match
// no row and give null. The filler 0xFFF does decode, as xor w,#0xFF.
const SxModel::OpRow* SxModel::decode(unsigned word) {
    static constexpr OpRow kRows[] = {
        {0xFFF, 0x000, Op::Nop, "nop"},
        {0xFFF, 0x002, Op::Option, "mov !option,w"},
        {0xFFF, 0x003, Op::Sleep, "sleep"},
        {0xFFF, 0x004, Op::ClrWdt, "clr !wdt"},
        {0xFFF, 0x005, Op::PortControl, "mov !ra,w"},
        {0xFFE, 0x006, Op::PortControl, "mov !rb,w / mov !rc,w"},
        {0xFFE, 0x008, Op::PortControl, "mov !rd,w / mov !re,w (SX48/52 ports)"},
        {0xFFF, 0x00C, Op::Ret, "ret"},
        {0xFFF, 0x00D, Op::RetP, "retp"},
        {0xFFF, 0x00E, Op::RetI, "reti"},
        {0xFFF, 0x00F, Op::RetIW, "retiw"},
        {0xFF8, 0x010, Op::Page, "page"},
        {0xFF8, 0x018, Op::Bank, "bank"},
        {0xFE0, 0x020, Op::MovFW, "mov fr,w"},
        {0xFFF, 0x040, Op::ClrW, "clr w"},
        {0xFFF, 0x041, Op::IRead, "iread"},
        {0xFFF, 0x042, Op::MovWM, "mov w,m"},
        {0xFFF, 0x043, Op::MovMW, "mov m,w"},
        {0xFF0, 0x050, Op::Mode, "mov m,#lit"},
        {0xFE0, 0x060, Op::ClrF, "clr fr"},
        {0xFC0, 0x080, Op::Sub, "mov w,fr-w / sub fr,w"},
        {0xFC0, 0x0C0, Op::Dec, "mov w,--fr / dec fr"},
        {0xFC0, 0x100, Op::Or, "or w,fr / or fr,w"},
        {0xFC0, 0x140, Op::And, "and w,fr / and fr,w"},
        {0xFC0, 0x180, Op::Xor, "xor w,fr / xor fr,w"},
        {0xFC0, 0x1C0, Op::Add, "add w,fr / add fr,w"},
        {0xFC0, 0x200, Op::Mov, "mov w,fr / test fr"},
        {0xFC0, 0x240, Op::Not, "mov w,/fr / not fr"},
        {0xFC0, 0x280, Op::Inc, "mov w,++fr / inc fr"},
        {0xFC0, 0x2C0, Op::DecSz, "movsz w,--fr / decsz fr"},
        {0xFC0, 0x300, Op::Rr, "mov w,>>fr / rr fr"},
        {0xFC0, 0x340, Op::Rl, "mov w,<<fr / rl fr"},
        {0xFC0, 0x380, Op::Swap, "mov w,<>fr / swap fr"},
        {0xFC0, 0x3C0, Op::IncSz, "movsz w,++fr / incsz fr"},
        {0xF00, 0x400, Op::ClrB, "clrb fr.bit"},
        {0xF00, 0x500, Op::SetB, "setb fr.bit"},
        {0xF00, 0x600, Op::Snb, "snb fr.bit"},
        {0xF00, 0x700, Op::Sb, "sb fr.bit"},
        {0xF00, 0x800, Op::RetW, "retw lit"},
        {0xF00, 0x900, Op::Call, "call addr8"},
        {0xE00, 0xA00, Op::Jmp, "jmp addr9"},
        {0xF00, 0xC00, Op::MovLit, "mov w,#lit"},
        {0xF00, 0xD00, Op::OrLit, "or w,#lit"},
        {0xF00, 0xE00, Op::AndLit, "and w,#lit"},
        {0xF00, 0xF00, Op::XorLit, "xor w,#lit"},
    };
    for (const OpRow& row : kRows)
        if ((word & row.mask) == row.value) return &row;
    return nullptr;
}

// ---------------------------------------------------------------------------
// The model

namespace {

// These are bit numbers, as set_flag expects, whereas kTO and kPD below are masks. execute reads
// the carry as m_status & 1, which relies on kC being 0.
constexpr unsigned kC = 0, kDC = 1, kZ = 2;
constexpr std::uint8_t kTO = 0x10, kPD = 0x08;
constexpr unsigned kStackLevels = 8;
// m_ram: the SX18/28 keep a register at its 8-bit address (globals at 0x05-
// 0x0F, bank k at k*32+0x10); the SX48/52 keep the globals at 0x00-0x0F and
// bank k's registers at 0x100 + k*16.
constexpr unsigned kSx52Banks = 0x100;

// Ignores letter case. Any name other than these two gets the SX18/28 register layout and default
// memory size.
bool is_sx52(std::string_view chip) {
    std::string c(chip);
    for (char& ch : c) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return c == "SX48BD" || c == "SX52BD";
}

// A global register below 5 is one of INDF, RTCC, PC, STATUS, FSR: encoded as
// -(n+1) where a RAM cell index is expected.
int global_cell(unsigned g) { return g < 5 ? -static_cast<int>(g) - 1 : static_cast<int>(g); }

}  // namespace

SxModel::SxModel(std::string_view chip, unsigned memory_words) : m_sx52(is_sx52(chip)) {
    // A size that is not a power of two is replaced by the default as well, because the PC wraps
    // by masking with size - 1.
    if (memory_words == 0 || (memory_words & (memory_words - 1)) != 0) memory_words = m_sx52 ? 4096 : 2048;
    m_program.assign(memory_words, 0xFFF);
    m_ram.assign(m_sx52 ? kSx52Banks + 0x100 : 0x100, 0);
    // Has to follow the sizing of m_program, since reset puts PC on its last word.
    reset();
}

bool SxModel::load_hex_file(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    return load_hex(text.str(), error);
}

bool SxModel::load_hex(std::string_view hex_text, std::string* error) {
    std::vector<std::uint16_t> words;
    return read_hex_words(hex_text, words, error) && load_words(words, error);
}

bool SxModel::load_program_words_of_hex(std::string_view hex_text, std::string* error) {
    std::vector<std::uint16_t> words;
    if (!read_hex_words(hex_text, words, error)) return false;
    // Cutting the list to the memory size drops the words behind it, so load_words finds nothing
    // to refuse. A shorter program is padded with 0xFFF.
    words.resize(m_program.size(), 0xFFF);
    return load_words(words, error);
}

bool SxModel::load_words(const std::vector<std::uint16_t>& words, std::string* error) {
    // Checked before anything is stored, so a refused program leaves the model as it was. Words of
    // 0xFFF past the end are accepted, since that is also how read_hex_words fills gaps.
    for (std::size_t i = m_program.size(); i < words.size(); ++i) {
        if (words[i] != 0xFFF) {
            if (error)
                *error = "word at " + std::to_string(i) + " lies past the " + std::to_string(m_program.size()) +
                         " words of program memory";
            return false;
        }
    }
    for (std::size_t i = 0; i < m_program.size(); ++i)
        m_program[i] = i < words.size() ? static_cast<std::uint16_t>(words[i] & 0xFFF) : 0xFFF;
    reset();
    return true;
}

// W, RTCC, RAM, the port control values and the carry and turbo settings are not touched, so they
// carry over from one program to the next.
void SxModel::reset() {
    m_in_interrupt = false;
    // step wraps PC, so execution goes on at 0 after the last word unless that word jumps. A last
    // word the program leaves unset is 0xFFF and runs as xor w,#0xFF.
    m_pc = memory_words() - 1;
    m_status = kTO | kPD;
    m_fsr = 0;
    m_m = 0;
    m_option = 0xFF;
    m_stack.clear();
    m_steps = 0;
    m_clocks = 0;
    m_port_writes.clear();
}

void SxModel::poison_ram(std::uint8_t value) {
    for (std::uint8_t& cell : m_ram) cell = value;
}

// Uses the shadow registers and not the return stack, so it takes none of the eight levels. There
// is one set of shadows: a second call before reti replaces the saved values. FSR keeps its value,
// so the handler starts in the bank of the interrupted code.
void SxModel::interrupt() {
    m_shadow_w = m_w;
    m_shadow_status = m_status;
    m_shadow_fsr = m_fsr;
    m_shadow_pc = m_pc;
    m_status &= 0x1F;
    m_pc = 0;
    m_in_interrupt = true;
}

// The port index is the low three bits of the instruction word, so on the SX48/52 the words 0x008
// (rd) and 0x009 (re) are kept at index 0 and 1.
std::uint8_t SxModel::port_control(unsigned mode, unsigned port) const { return m_port_control[mode & 15][port & 7]; }

// Returns an index into m_ram, or -(n+1) for special register n below 5, which lives in a member
// of its own. Callers recover n as -cell - 1.
int SxModel::file_cell(unsigned f) const {
    f &= 31;
    if (f == 0) {  // INDF: FSR is the whole address
        if (m_sx52) return m_fsr < 0x10 ? global_cell(m_fsr) : static_cast<int>(kSx52Banks + m_fsr);
        // With bit 4 of FSR set, the whole of FSR is the cell. With it clear, the low four bits
        // name a global register whatever the bank bits say: FSR 0x48 reaches global 8.
        return (m_fsr & 0x10) ? m_fsr : global_cell(m_fsr & 0x0F);
    }
    if (f < 0x10) return global_cell(f);
    // Direct access to 0x10-0x1F takes the bank from the upper four bits of FSR: with FSR 0x50,
    // register 0x13 is cell 0x100 + 0x50 + 3 = 0x153. In the SX18/28 line below, FSR 0x60 gives
    // 0x60 | 0x13 = 0x73.
    if (m_sx52) return static_cast<int>(kSx52Banks + (m_fsr & 0xF0) + (f & 0x0F));
    return (m_fsr & 0xE0) | static_cast<int>(f);
}

// Like file_cell, but for a full address and without regard to FSR. The code -6 stands for no
// register: it decodes to 5, one past the special registers, and ram turns it into 0.
int SxModel::address_cell(unsigned address) const {
    if (m_sx52) {
        if (address < 0x10) return global_cell(address);
        return address < 0x100 ? static_cast<int>(kSx52Banks + address) : -6;
    }
    if (address > 0xFF) return -6;
    return (address & 0x10) ? static_cast<int>(address) : global_cell(address & 0x0F);
}

std::uint8_t SxModel::read_file(unsigned f) const {
    const int cell = file_cell(f);
    if (cell >= 0) {
        const std::uint8_t v = m_ram[static_cast<unsigned>(cell)];
        // The callback decides what a port reads, and the stored value is only passed to it. ram()
        // returns the stored cell without asking the callback.
        if (m_port_input && is_port_register(static_cast<unsigned>(cell)))
            return m_port_input(static_cast<unsigned>(cell), v, m_start_clock);
        return v;
    }
    switch (-cell - 1) {
    case 1: return m_rtcc;
    // step has already advanced PC, so an instruction that reads this register sees the low byte
    // of the address after its own.
    case 2: return static_cast<std::uint8_t>(m_pc & 0xFF);
    case 3: return m_status;
    case 4: return m_fsr;
    default: return 0;  // INDF through INDF
    }
}

// Keeps every port write together with the clock at which its instruction began. poison_ram and
// set_ram change cells directly and so add nothing to that list.
void SxModel::write_file(unsigned f, std::uint8_t v) {
    const int cell = file_cell(f);
    if (cell >= 0) {
        m_ram[static_cast<unsigned>(cell)] = v;
        if (is_port_register(static_cast<unsigned>(cell)))
            m_port_writes.push_back({static_cast<unsigned>(cell), v, m_start_clock});
        return;
    }
    switch (-cell - 1) {
    case 1: m_rtcc = v; break;
    // A write to PC: bit 8 cleared, bits 11-9 from the page bits.
    case 2:
        // With STATUS 0x40 the page is 2, so writing 0x34 gives 2 << 9 | 0x34 = 0x434.
        m_pc = ((static_cast<unsigned>(m_status >> 5) << 9) | v) & (memory_words() - 1);
        // Tells clocks_of to charge this instruction as a jump, whatever the operation was.
        m_pc_written = true;
        break;
    // TO and PD keep their old value whatever is written: with both set, writing 0 leaves 0x18.
    case 3: m_status = static_cast<std::uint8_t>((v & ~(kTO | kPD)) | (m_status & (kTO | kPD))); break;
    case 4: m_fsr = v; break;
    default: break;
    }
}

std::uint8_t SxModel::ram(unsigned address) const {
    const int cell = address_cell(address);
    if (cell >= 0) return m_ram[static_cast<unsigned>(cell)];
    const unsigned g = static_cast<unsigned>(-cell - 1);
    return g >= 1 && g <= 4 ? read_file(g) : 0;
}

void SxModel::set_ram(unsigned address, std::uint8_t value) {
    const int cell = address_cell(address);
    // The special registers have no cell and are left alone here, although ram can read four of
    // them.
    if (cell >= 0) m_ram[static_cast<unsigned>(cell)] = value;
}

// On the SX48/52 the 32-step banks of the compiler's addresses are packed into banks of 16.
// Address 0x31 is bank 1, register 1, so cell 0x100 + 16 + 1 = 0x111, whereas ram(0x31) reads cell
// 0x131.
std::uint8_t SxModel::variable(unsigned address) const {
    if (!m_sx52 || address % 32 < 16 || address > 0xFF) return ram(address);
    return m_ram[kSx52Banks + address / 32 * 16 + address % 16];
}

void SxModel::set_flag(unsigned bit, bool on) {
    if (on)
        m_status = static_cast<std::uint8_t>(m_status | (1u << bit));
    else
        m_status = static_cast<std::uint8_t>(m_status & ~(1u << bit));
}

// jmp takes 9 bits and call 8 (bit 8 cleared); the bits above come from the
// page bits in STATUS.
void SxModel::jump_to(unsigned low_bits, unsigned width) {
    // With STATUS 0x40, a jmp to 0x1A5 lands at 0x400 | 0x1A5 = 0x5A5; a call with 0xA5 lands at
    // 0x4A5.
    m_pc = ((static_cast<unsigned>(m_status >> 5) << 9) | (low_bits & ((1u << width) - 1))) & (memory_words() - 1);
}

bool SxModel::push(unsigned address, Stop* stop) {
    // Checked before the push, so a refused call leaves the stack with its eight addresses.
    if (m_stack.size() == kStackLevels) {
        if (stop) *stop = Stop::StackOverflow;
        return false;
    }
    m_stack.push_back(address);
    return true;
}

bool SxModel::pop(unsigned& address, Stop* stop) {
    if (m_stack.empty()) {
        if (stop) *stop = Stop::StackUnderflow;
        return false;
    }
    address = m_stack.back();
    m_stack.pop_back();
    return true;
}

bool SxModel::step(Stop* stop) {
    const unsigned word = m_program[m_pc];
    const unsigned at = m_pc;
    // Advanced before execute runs, which is why call can push m_pc as its return address and a
    // skip needs to add only 1.
    m_pc = (m_pc + 1) & (memory_words() - 1);
    ++m_steps;
    const OpRow* row = decode(word);
    if (!row) {
        // Puts PC back on the word so that run can show it. The attempt counts as a step but takes
        // no clocks.
        m_pc = at;
        if (stop) *stop = Stop::NoInstruction;
        return false;
    }
    m_start_clock = m_clocks;
    m_pc_written = false;
    // Kept for comparison after execute: a skip instruction that really skipped leaves PC one past
    // it.
    const unsigned next = m_pc;
    const bool went_on = execute(*row, word, stop);
    m_clocks += clocks_of(row->op, m_pc != next);
    return went_on;
}

// Turbo mode: an instruction that loads the program counter refills the
// pipeline (three clocks); a skipped instruction passes through it as one
// clock more; iread fetches from program memory (four). Compatible mode:
// four clocks a cycle, two cycles for a jump or a skip that skips.
unsigned SxModel::clocks_of(Op op, bool pc_moved) const {
    const unsigned jump = m_turbo ? 3 : 2;
    unsigned cycles = 1;
    switch (op) {
    case Op::Jmp:
    case Op::Call:
    case Op::Ret:
    case Op::RetP:
    case Op::RetW:
    case Op::RetI:
    case Op::RetIW: cycles = jump; break;
    case Op::IRead: cycles = 4; break;
    case Op::DecSz:
    case Op::IncSz:
    case Op::Snb:
    case Op::Sb: cycles = pc_moved ? 2 : 1; break;
    default: cycles = m_pc_written ? jump : 1; break;
    }
    // A skip that skips thus costs 2 clocks in turbo mode and 8 in compatible mode; a jmp costs 3
    // and 8.
    return m_turbo ? cycles : 4 * cycles;
}

// Returns false only for sleep and for a stack fault, each of which sets stop when it is given. PC
// has then already moved past the instruction.
bool SxModel::execute(const OpRow& row_ref, unsigned word, Stop* stop) {
    const OpRow* row = &row_ref;
    const unsigned f = word & 31;
    const bool to_file = (word & 0x20) != 0;
    const std::uint8_t k = static_cast<std::uint8_t>(word & 0xFF);
    const unsigned bit = (word >> 5) & 7;
    // Only the instructions that read their register read it (a port's pins
    // are read when the program reads them).
    const bool reads_file = row->op >= Op::Sub && row->op <= Op::Sb;
    const std::uint8_t fv = reads_file ? read_file(f) : 0;
    // Taken before any flag changes, because the rotates and the CARRYX forms need the old carry
    // after set_flag has replaced it.
    const bool carry = (m_status & 1u) != 0;
    auto result = [&](unsigned v) {
        if (to_file)
            write_file(f, static_cast<std::uint8_t>(v));
        else
            m_w = static_cast<std::uint8_t>(v);
    };
    // v may be wider than a byte, so Z looks at the low eight bits only: 0xFF + 1 = 0x100 stores 0
    // and sets Z, and 0 - 1 stores 0xFF and clears it. Z is set after the write, so it also holds
    // when the destination is STATUS itself.
    auto result_z = [&](unsigned v) {
        result(v);
        set_flag(kZ, (v & 0xFF) == 0);
    };
    unsigned back = 0;
    switch (row->op) {
    case Op::Nop: break;
    case Op::Option: m_option = m_w; break;
    case Op::Sleep:
        m_status = static_cast<std::uint8_t>((m_status | kTO) & ~kPD);
        if (stop) *stop = Stop::Sleep;
        return false;
    case Op::ClrWdt: m_status |= kTO | kPD; break;
    case Op::PortControl: m_port_control[m_m & 15][word & 7] = m_w; break;
    case Op::Ret:
        if (!pop(back, stop)) return false;
        m_pc = back;
        break;
    case Op::RetP:
        if (!pop(back, stop)) return false;
        m_pc = back;
        // Bits 11-9 of the return address become the page bits: returning to 0x5A6 sets page 2.
        // Plain ret leaves the callee's page bits in STATUS, and the next jmp or call uses them.
        m_status = static_cast<std::uint8_t>((m_status & 0x1F) | ((back >> 9) & 7) << 5);
        break;
    // Must come before the shared part below, which overwrites W. RTCC has no shadow, so the sum,
    // modulo 256, survives the return.
    case Op::RetIW: m_rtcc = static_cast<std::uint8_t>(m_rtcc + m_w); [[fallthrough]];
    case Op::RetI:
        m_w = m_shadow_w;
        m_status = m_shadow_status;
        m_fsr = m_shadow_fsr;
        m_pc = m_shadow_pc;
        m_in_interrupt = false;
        break;
    case Op::Page: m_status = static_cast<std::uint8_t>((m_status & 0x1F) | (word & 7) << 5); break;
    case Op::Bank:
        // SX18/28: FSR bits 7-5; SX48/52: FSR bits 6-4 (bit 7 kept).
        if (m_sx52)
            m_fsr = static_cast<std::uint8_t>((m_fsr & 0x8F) | (word & 7) << 4);
        else
            m_fsr = static_cast<std::uint8_t>((m_fsr & 0x1F) | (word & 7) << 5);
        break;
    case Op::MovFW: write_file(f, m_w); break;
    case Op::ClrW:
        m_w = 0;
        set_flag(kZ, true);
        break;
    case Op::IRead: {
        // M gives address bits 11-8 and W the low eight: M 2 and W 0x10 read word 0x210. If that
        // holds 0xA5C, W becomes 0x5C and M becomes 0xA.
        const unsigned w12 = m_program[(static_cast<unsigned>(m_m & 15) << 8 | m_w) & (memory_words() - 1)];
        m_w = static_cast<std::uint8_t>(w12 & 0xFF);
        m_m = static_cast<std::uint8_t>((w12 >> 8) & 15);
        break;
    }
    case Op::MovWM: m_w = m_m; break;
    case Op::MovMW: m_m = static_cast<std::uint8_t>(m_w & 15); break;
    case Op::Mode: m_m = static_cast<std::uint8_t>(word & 15); break;
    case Op::ClrF:
        write_file(f, 0);
        set_flag(kZ, true);
        break;
    case Op::Sub: {
        // f - W, as f + ~W + 1; with CARRYX the 1 is the carry (no borrow).
        const unsigned in = m_carryx ? (carry ? 1u : 0u) : 1u;
        // Without CARRYX, 5 - 3 is 5 + 0xFC + 1 = 0x102: result 2 with C set, meaning no borrow. 3
        // - 5 is 3 + 0xFA + 1 = 0xFE, with C clear.
        const unsigned notw = ~static_cast<unsigned>(m_w) & 0xFF;
        set_flag(kC, fv + notw + in > 0xFF);
        set_flag(kDC, (fv & 15u) + (notw & 15u) + in > 15);
        result_z(fv + notw + in);
        break;
    }
    case Op::Add: {
        const unsigned in = m_carryx && carry ? 1u : 0u;
        // 0x8F + 0x71 = 0x100 sets C, DC (15 + 1 > 15) and Z.
        set_flag(kC, fv + m_w + in > 0xFF);
        set_flag(kDC, (fv & 15u) + (m_w & 15u) + in > 15);
        result_z(fv + m_w + in);
        break;
    }
    case Op::Dec: result_z(fv - 1u); break;
    case Op::Inc: result_z(fv + 1u); break;
    case Op::Or: result_z(fv | m_w); break;
    case Op::And: result_z(fv & m_w); break;
    case Op::Xor: result_z(fv ^ m_w); break;
    case Op::Mov: result_z(fv); break;
    case Op::Not: result_z(~fv & 0xFFu); break;
    case Op::DecSz:
    case Op::IncSz: {
        // Cut to a byte before the test for zero, so that 0xFF + 1 counts as 0 and skips. These
        // two operations leave Z as it was.
        const unsigned v = (row->op == Op::DecSz ? fv - 1u : fv + 1u) & 0xFF;
        result(v);
        if (v == 0) m_pc = (m_pc + 1) & (memory_words() - 1);
        break;
    }
    case Op::Rr:
        // Rotates nine bits, the register and C: 0x01 with C set becomes 0x80, and C stays set
        // from the bit shifted out.
        set_flag(kC, (fv & 1) != 0);
        result(static_cast<unsigned>(fv >> 1) | (carry ? 0x80u : 0u));
        break;
    case Op::Rl:
        set_flag(kC, (fv & 0x80) != 0);
        result(static_cast<unsigned>(fv << 1) | (carry ? 1u : 0u));
        break;
    case Op::Swap: result(static_cast<unsigned>((fv << 4) | (fv >> 4))); break;
    // Rewrites the whole register. On a port with an input callback, the levels read for the other
    // pins are stored along with the changed bit, and the write is recorded.
    case Op::ClrB: write_file(f, static_cast<std::uint8_t>(fv & ~(1u << bit))); break;
    case Op::SetB: write_file(f, static_cast<std::uint8_t>(fv | (1u << bit))); break;
    case Op::Snb:
    case Op::Sb:
        // Sb skips when the bit is 1 and Snb when it is 0.
        if (((fv >> bit) & 1u) == (row->op == Op::Sb ? 1u : 0u)) m_pc = (m_pc + 1) & (memory_words() - 1);
        break;
    case Op::RetW:
        // Popped first, so W keeps its value when the stack is empty.
        if (!pop(back, stop)) return false;
        m_w = k;
        m_pc = back;
        break;
    case Op::Call:
        if (!push(m_pc, stop)) return false;
        jump_to(k, 8);
        break;
    case Op::Jmp: jump_to(word, 9); break;
    case Op::MovLit: m_w = k; break;
    case Op::OrLit:
        m_w |= k;
        set_flag(kZ, m_w == 0);
        break;
    case Op::AndLit:
        m_w &= k;
        set_flag(kZ, m_w == 0);
        break;
    case Op::XorLit:
        m_w ^= k;
        set_flag(kZ, m_w == 0);
        break;
    }
    return true;
}

// Counts steps for this call alone, while m_steps runs on since reset. Nothing is reset here, so a
// further call continues from the present state.
SxModel::RunResult SxModel::run(std::uint64_t max_steps, long stop_address) {
    RunResult r;
    auto where = [&] {
        std::ostringstream s;
        s << " at 0x" << std::hex << m_pc << " after " << std::dec << r.steps << " instructions";
        return s.str();
    };
    while (true) {
        // Tested before the budget, so reaching the address with the last permitted instruction
        // still counts as reached. The sign test comes first because -1 means no address.
        if (stop_address >= 0 && m_pc == static_cast<unsigned long>(stop_address)) {
            r.stop = Stop::Address;
            r.reached = true;
            return r;
        }
        if (r.steps >= max_steps) {
            r.stop = Stop::Steps;
            r.error = "the step budget of " + std::to_string(max_steps) + " ran out" + where();
            return r;
        }
        Stop why = Stop::Sleep;
        const bool went_on = step(&why);
        // The instruction that stops the run is counted too.
        ++r.steps;
        if (!went_on) {
            r.stop = why;
            switch (why) {
            case Stop::StackOverflow: r.error = "a call with all eight stack levels in use" + where(); break;
            case Stop::StackUnderflow: r.error = "a return with an empty stack" + where(); break;
            case Stop::NoInstruction: {
                std::ostringstream s;
                // Works because step left PC on the offending word. For the other stops, where()
                // names the address after the instruction.
                s << "no SX instruction has the word 0x" << std::hex << m_program[m_pc];
                r.error = s.str() + where();
                break;
            }
            default: r.error = "sleep" + where(); break;
            }
            return r;
        }
    }
}

// ---------------------------------------------------------------------------
// From native text to a run

long SxRun::symbol(const std::string& name) const {
    auto it = assembly.assembly.symbols.find(name);
    return it == assembly.assembly.symbols.end() ? -1 : static_cast<long>(it->second);
}

// Each stage returns at its first failure with the reason in error. The label is looked up before
// the model is built, so a missing label leaves model null, while a loading failure leaves a model
// that has not run.
SxRun run_scn(std::string_view chip, std::string_view scn_text, const std::string& stop_label, std::uint64_t max_steps,
              std::uint8_t poison) {
    SxRun r;
    r.assembly = assemble_scn(chip, scn_text);
    if (!r.assembly.ok()) {
        r.error = r.assembly.error();
        return r;
    }
    const long stop = r.symbol(stop_label);
    if (stop < 0) {
        r.error = "no label '" + stop_label + "' to stop at";
        return r;
    }
    // Memory size and carry mode come from the assembled text rather than the chip name alone.
    // Loading does not change the carry mode, so it can be set first.
    r.model = std::make_unique<SxModel>(chip, r.assembly.spelling.memory_words);
    r.model->set_carryx(r.assembly.spelling.carryx);
    if (!r.model->load_hex_file(r.assembly.assembly.hex_path, &r.error)) return r;
    // Loading and reset leave RAM alone, so this fill is what the program finds at its first
    // instruction. It covers the port registers as well.
    r.model->poison_ram(poison);
    r.run = r.model->run(max_steps, stop);
    if (!r.run.reached) r.error = r.run.error;
    return r;
}

}  // namespace zek_test

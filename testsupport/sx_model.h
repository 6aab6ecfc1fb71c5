// A word-level model of an SX chip, to run the words gpasm makes of the
// compiler's SX output (gpsim has no SX).
//
// It runs 12-bit words one instruction at a time: W, STATUS (C, DC, Z, the
// page bits PA2-PA0 in bits 7-5), FSR with its bank bits, the mode register
// M, the eight-level return stack, the banked RAM of the chip, skips, `bank`,
// `page`, `retp`, `iread`, `ret`/`retw`/`reti`/`retiw` and `jmp`/`call` with
// the SX's page rules. Timers and the watchdog are plain registers; ports are
// registers too, but a test may watch what the program writes to them and
// give the levels their pins read (set_port_input, port_writes).
//
// It counts the clocks an instruction takes, as the SX data sheets give
// them. In turbo mode (every SX48/52 runs so, and the SX18/28 with the TURBO
// fuse that the compiler's DEVICE lines set) one, three for an instruction
// that loads the program counter (jmp, call, the returns, a write to PC), two
// for a skip that skips, four for iread. Without it (the SX18/28's
// compatible mode) four clocks an instruction cycle, two cycles for the
// instructions that load the program counter and for a skip that skips
// (iread is taken as four cycles there too).
//
//   zek_test::SxModel m("SX28AC", spelling.memory_words);
//   std::string error;
//   ASSERT_TRUE(m.load_hex_file(assembly.hex_path, &error)) << error;
//   m.poison_ram(0xA5);
//   auto r = m.run(100000, assembly.symbols.at("end_of_test"));
//   ASSERT_TRUE(r.reached) << r.error;
//   EXPECT_EQ(m.ram(0x31), 42);
//
// RAM addresses are the ones FSR names for an indirect access: on the SX18/28,
// 0x08-0x0F are the global registers and bank k's registers 0x10-0x1F are at
// k*32+0x10 .. k*32+0x1F (an address whose low five bits are below 0x10 is a
// global register); on the SX48/52, 0x00-0x0F are the global registers and
// bank k's 16 registers are at k*16 .. k*16+15 for k from 1 to 15 (bank 0 is
// reached by direct access alone). variable() reads a variable by its address
// in the compiler's output.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sx_spelling.h"

namespace zek_test {

// The program words of an Intel HEX file (two bytes a word, low byte first),
// by word address; words the file does not set are 0xFFF. Returns false with
// the line at fault in error for a malformed file. When filled is given, it
// tells for each word whether the file sets it (0xFFF is also a word a
// program may hold).
bool read_hex_words(std::string_view hex_text, std::vector<std::uint16_t>& words, std::string* error,
                    std::vector<bool>* filled = nullptr);

class SxModel {
public:
    // chip: an SX chip as the compiler names it ("SX28AC", "SX52BD", ...);
    // memory_words: program memory size (a power of two; 0 takes the chip's,
    // 2048 for the SX18/28 and 4096 for the SX48/52). Reset runs the last word.
    explicit SxModel(std::string_view chip = "SX28AC", unsigned memory_words = 0);

    // Loading a program resets the model. A program longer than the memory
    // is refused.
    bool load_hex_file(const std::string& path, std::string* error);
    bool load_hex(std::string_view hex_text, std::string* error);
    bool load_words(const std::vector<std::uint16_t>& words, std::string* error);
    // The program words of a HEX file that also holds words behind the
    // program memory (the ID and configuration words an assembler writes
    // there), which are left out.
    bool load_program_words_of_hex(std::string_view hex_text, std::string* error);

    // Power-on reset: PC at the last word, page bits 0, FSR 0, stack empty,
    // STATUS with TO and PD set. RAM keeps its content.
    void reset();
    // Fills every RAM register (global and banked) with value, so that a read
    // of a register the program never wrote shows.
    void poison_ram(std::uint8_t value);

    // An interrupt: W, STATUS, FSR and PC go to the shadow registers that
    // `reti` restores, PC goes to 0 (page bits cleared).
    void interrupt();
    // Between an interrupt() and the `reti` or `retiw` that ends it.
    bool in_interrupt() const { return m_in_interrupt; }

    enum class Stop {
        Steps,           // the step budget ran out
        Address,         // the stop address was reached (its instruction not run)
        Sleep,           // `sleep` ran
        NoInstruction,   // the word at PC is no SX instruction (PC stays on it)
        StackOverflow,   // a ninth call without a return
        StackUnderflow,  // a return with no address on the stack
    };
    struct RunResult {
        Stop stop = Stop::Steps;
        bool reached = false;     // stop == Address
        std::uint64_t steps = 0;  // instructions run in this call
        std::string error;        // why the run ended when it did not reach the address
    };
    // Runs up to max_steps instructions, or until PC is stop_address (checked
    // before each instruction, also the first; -1 for none).
    RunResult run(std::uint64_t max_steps, long stop_address = -1);
    // Runs one instruction; returns false when it stopped the run (sleep,
    // stack fault) and says why in stop.
    bool step(Stop* stop = nullptr);

    // State.
    std::uint8_t w() const { return m_w; }
    std::uint8_t status() const { return m_status; }
    std::uint8_t fsr() const { return m_fsr; }
    std::uint8_t m() const { return m_m; }
    std::uint8_t option() const { return m_option; }
    unsigned pc() const { return m_pc; }
    unsigned stack_depth() const { return static_cast<unsigned>(m_stack.size()); }
    std::uint64_t steps() const { return m_steps; }
    // Clocks since reset, counted when an instruction ends.
    std::uint64_t clocks() const { return m_clocks; }
    unsigned memory_words() const { return static_cast<unsigned>(m_program.size()); }
    // The value a `mov !r<port>,w` wrote (port 5 for ra .. 7 for rc) in mode m.
    std::uint8_t port_control(unsigned mode, unsigned port) const;

    void set_w(std::uint8_t v) { m_w = v; }
    // The CARRYX fuse: `add` and `sub` (and their W forms) take the carry in.
    void set_carryx(bool on) { m_carryx = on; }
    // Turbo mode (the default) or the compatible mode of four clocks a cycle.
    void set_turbo(bool on) { m_turbo = on; }
    bool turbo() const { return m_turbo; }
    void set_pc(unsigned address) { m_pc = address & (memory_words() - 1); }

    // The port registers: RA-RC (5-7), and RD, RE (8, 9) on the SX48/52.
    bool is_port_register(unsigned f) const { return f >= 5 && f <= (m_sx52 ? 9u : 7u); }
    // A write to a port register: the register, the value and the clock at
    // which the writing instruction began.
    struct PortWrite {
        unsigned port = 0;
        std::uint8_t value = 0;
        std::uint64_t clock = 0;
    };
    // Every write to a port register since the program was loaded.
    const std::vector<PortWrite>& port_writes() const { return m_port_writes; }
    // The levels a port register reads, asked with the register, what the
    // program last wrote to it and the clock at which the reading
    // instruction began; without one a port reads what was written.
    using PortInput = std::function<std::uint8_t(unsigned port, std::uint8_t written, std::uint64_t clock)>;
    void set_port_input(PortInput input) { m_port_input = std::move(input); }

    // RAM by the compiler's address (see the top of this file); addresses
    // that are no register read 0 and take no write.
    std::uint8_t ram(unsigned address) const;
    void set_ram(unsigned address, std::uint8_t value);
    // The register where a compiled program keeps a variable that the
    // compiler placed at address (its equ value plus 32 times the bank of its
    // declaration comment): ram(address) on the SX18/28. On the SX48/52 a
    // global register is at its address; the bank line of bank
    // k = address / 32 (the assembler's "bank 0x0h" numbering) sets FSR bits
    // 6-4 to k, so register f is register f % 16 of the 16-register bank k,
    // k * 16 + f % 16 (bank 0 included).
    std::uint8_t variable(unsigned address) const;
    // A register file as an instruction sees it now (0-31, through FSR's bank
    // bits; 0 reads indirectly).
    std::uint8_t file(unsigned f) const { return read_file(f); }

private:
    enum class Op : std::uint8_t;
    struct OpRow;
    static const OpRow* decode(unsigned word);
    bool execute(const OpRow& row, unsigned word, Stop* stop);
    unsigned clocks_of(Op op, bool pc_moved) const;

    int file_cell(unsigned f) const;  // index into m_ram of a register file, -1 for none
    int address_cell(unsigned address) const;
    std::uint8_t read_file(unsigned f) const;
    void write_file(unsigned f, std::uint8_t v);
    void set_flag(unsigned bit, bool on);
    void jump_to(unsigned low_bits, unsigned width);
    bool push(unsigned address, Stop* stop);
    bool pop(unsigned& address, Stop* stop);

    bool m_sx52 = false;
    bool m_carryx = false;
    bool m_turbo = true;
    std::vector<std::uint16_t> m_program;
    std::vector<std::uint8_t> m_ram;  // registers 0x05-0x0F (globals) and the banks; see file_cell
    std::vector<unsigned> m_stack;
    std::uint8_t m_port_control[16][8] = {};
    unsigned m_pc = 0;
    std::uint8_t m_w = 0, m_status = 0, m_fsr = 0, m_m = 0, m_option = 0xFF, m_rtcc = 0;
    // What an interrupt saves and `reti` restores.
    std::uint8_t m_shadow_w = 0, m_shadow_status = 0, m_shadow_fsr = 0;
    unsigned m_shadow_pc = 0;
    bool m_in_interrupt = false;
    std::uint64_t m_steps = 0;
    std::uint64_t m_clocks = 0;
    bool m_pc_written = false;
    std::uint64_t m_start_clock = 0;  // the clock at which the running instruction began
    std::vector<PortWrite> m_port_writes;
    PortInput m_port_input;
};

// Native SX text from rewrite to run: rewritten for gpasm, assembled,
// loaded into a model of the chip with the memory size and carry mode the
// DEVICE line gives, RAM poisoned, and run from reset until the stop label.
//
//   zek_test::SxRun r = zek_test::run_scn("SX28AC", scn_text);
//   ASSERT_TRUE(r.ok()) << r.error;
//   EXPECT_EQ(r.model->ram(0x31), 42);
struct SxRun {
    SxAssembly assembly;
    std::unique_ptr<SxModel> model;  // null when the text did not get that far
    SxModel::RunResult run;
    std::string error;  // the first failure: rewrite, gpasm, loading, or why the label was not reached
    bool ok() const { return error.empty(); }
    // A label's or EQU's value in gpasm's symbol table (-1 when it has none).
    long symbol(const std::string& name) const;
};
SxRun run_scn(std::string_view chip, std::string_view scn_text, const std::string& stop_label = "end_of_test",
              std::uint64_t max_steps = 1000000, std::uint8_t poison = 0xA5);

}  // namespace zek_test

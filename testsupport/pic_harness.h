// End-to-end runs of generated code: assemble with gpasm, simulate with gpsim,
// read RAM back.
//
// A test hands over assembly text (or, through compile_and_run, a C program
// that zekw compiles), names the variables to read and where the program ends
// (a label, "end_of_test" by default). The harness assembles it with
// `gpasm -p <chip>`, runs it headless in gpsim until the stop point or a cycle
// limit, with a wall-clock limit on every program it starts, and reads the
// variables from one RAM dump by their symbol values.
//
//   auto r = zek_test::run_program("PIC16F84", text, {"a", "b", zek_test::word("sum")});
//   ASSERT_TRUE(r.ok()) << r.error;
//   EXPECT_EQ(r["sum"], 0x1234u);
//
// Chips are named as the compiler knows them ("PIC16F84"); "16F84", "16f84"
// and "p16f84" are accepted as well.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zek_test {

// Symbol name -> value, case-sensitive like gpasm's symbols.
using Symbols = std::map<std::string, std::uint32_t>;

// The longest that any one program started by the harness may run.
inline constexpr std::chrono::milliseconds kDefaultTimeLimit{20000};
// The default cycle limit of run_program and compile_and_run.
inline constexpr std::uint64_t kDefaultMaxCycles = 1000000;
// The default stop label.
inline constexpr const char* kDefaultStopLabel = "end_of_test";

// Chip names: "PIC16F84" (the compiler's -P name), "16f84" (gpasm -p),
// "p16f84" (gpsim's processor type).
std::string chip_compiler_name(std::string_view chip);
std::string chip_gpasm_name(std::string_view chip);
std::string chip_gpsim_name(std::string_view chip);
// The tools know some 12-bit chips only by a later revision: PIC16CR56 is
// "16cr56a", PIC16CR57 "16cr57b", PIC16C58 "16c58b", PIC16CR58 "16cr58b";
// chip_compiler_name maps those back.

// The chips with the 12-bit core (PIC16C5X, PIC12C5XX). They start at their
// last program word and run on to 0; the harness fills their RAM with the
// cells of twelve_bit_ram_poison before a run, since gpsim clears it and the
// chips do not, and checks that what zekw writes for them uses none of
// addlw, sublw, return, retfie and PCLATH.
bool is_twelve_bit_chip(std::string_view chip);
// The general-purpose RAM cells of such a chip with the non-zero values they
// get before a run: address, value.
std::vector<std::pair<unsigned, unsigned>> twelve_bit_ram_poison(std::string_view chip);
// The addresses of the chip's general-purpose RAM (the cells the compiler may
// place variables in, in every bank that holds them); empty for a chip the
// catalogue does not know.
std::vector<unsigned> general_purpose_ram(std::string_view chip);
// The first line of assembly text that uses an instruction or register the
// 12-bit core lacks, with its number; empty when there is none.
std::string twelve_bit_instruction_fault(std::string_view asm_text);

// The chip gpsim runs code for the chip on, as gpasm names it ("16f628"): the
// chip itself where gpsim models it; for a catalogue chip gpsim lacks, a chip
// it models with the same core, the same registers and general-purpose RAM
// at the same addresses (more RAM elsewhere does not matter, since the
// compiler places nothing there), the RAM that every bank maps mapped alike
// and at least as much program memory, the same reset word included
// (PIC16C620A -> "16f628", PIC16C923 -> "16f877", PIC12C671 -> "12f683",
// PIC12C508A -> "12c508"). Empty where there is none: the 12-bit chips of
// four banks, the PIC16C52 and the PIC16C56 (whose page bit gpsim ignores:
// the SX model runs those), the chips gpasm
// lacks, and every SX chip.
std::string gpsim_chip_for(std::string_view chip);

// Why a run cannot stop at the label: the program has no such symbol.
std::string missing_stop_label(const std::string& label);

// Whether the program can be found on PATH.
bool tool_available(const std::string& program);
// Whether both gpasm and gpsim are there.
bool have_gputils();

// A test that needs gpasm and gpsim (or another tool) fails at once, naming
// what is missing, when it is not on PATH: tools/install-deps installs them,
// and a test that cannot check anything must not pass as skipped.
#define ZEK_REQUIRE_GPUTILS()             \
    ASSERT_TRUE(zek_test::have_gputils()) \
        << "gpasm or gpsim is not on PATH: tools/install-deps installs gputils and gpsim"
#define ZEK_REQUIRE_TOOL(program) \
    ASSERT_TRUE(zek_test::tool_available(program)) << program << " is not on PATH: tools/install-deps installs it"

// A fresh folder under the test temporary folder, removed with its content
// when the last owner lets go of it. Set ZEK_KEEP_RUN_FILES=1 to keep it for
// a look after the run.
class RunFolder {
public:
    RunFolder();
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// ---------------------------------------------------------------------------
// Running programs

// How a program the harness ran ended, and what it printed.
struct ToolRun {
    bool started = false;
    std::string start_error;  // why it could not be started
    int exit_code = -1;       // -1 when it ended by a signal or was ended
    bool timed_out = false;
    bool output_cut = false;  // ended because it printed more than 16 MB
    std::string output;       // standard output and error together
};

// Runs argv (no shell; argv[0] looked up on PATH) in folder (empty: the
// current one) with the environment's variables set over the test's own.
// The program, and all it starts, is ended at the time limit.
ToolRun run_tool(const std::vector<std::string>& argv, const std::string& folder = {},
                 std::chrono::milliseconds time_limit = kDefaultTimeLimit,
                 const std::vector<std::pair<std::string, std::string>>& environment = {});

// ---------------------------------------------------------------------------
// Assembling

struct Assembly {
    bool ok = false;       // gpasm ended with 0 and wrote the .hex and .cod files
    std::string messages;  // all that gpasm printed (errors, warnings, messages)
    std::string error;     // why ok is false: gpasm's error lines, or what went wrong
    std::string asm_path;
    std::string hex_path;
    std::string cod_path;
    std::string lst_path;
    std::string processor;              // as the .cod file names it, e.g. "16f84"
    Symbols symbols;                    // the .cod file's symbol table (labels, equ, cblock names)
    std::shared_ptr<RunFolder> folder;  // owns the files when the harness made the folder
};

// Writes asm_text (kept byte for byte, "\r\n" line ends too) into a new
// folder and assembles it there.
Assembly assemble_text(std::string_view chip, std::string_view asm_text,
                       std::chrono::milliseconds time_limit = kDefaultTimeLimit);
// Assembles a file; the .hex, .cod and .lst files go beside it (older ones of
// the same name are removed first).
Assembly assemble_file(std::string_view chip, const std::string& asm_path,
                       std::chrono::milliseconds time_limit = kDefaultTimeLimit);

// Assembles what a zekw run that ended with exit code 0 wrote, and records a
// failure of the running test when gpasm refuses it: a compile that succeeds
// must give assembly that assembles. Every helper that runs zekw for a test
// passes its output through here once.
Assembly assemble_zekw_output(std::string_view chip, const std::string& asm_path,
                              std::chrono::milliseconds time_limit = kDefaultTimeLimit);

// ---------------------------------------------------------------------------
// Symbols

struct CodFile {
    std::string processor;  // e.g. "16f877"
    Symbols symbols;
};
// Reads the processor and the long symbol table of a .cod file. Returns false
// with a reason in error for a missing, truncated or malformed file.
bool read_cod_file(const std::string& path, CodFile& out, std::string& error);

// The "name equ value" lines of assembly text (the compiler declares every
// variable that way). Values: 0x1F, H'1F', D'31', B'11111', .31, and bare
// numbers in gpasm's default radix, hex. Lines in another form are ignored.
Symbols read_equ_symbols(std::string_view asm_text);

// ---------------------------------------------------------------------------
// Simulating

// A variable to read: 1 byte, or 2 (low byte at the address, high byte at
// address + 1).
struct Var {
    Var(const char* n, int b = 1) : name(n), bytes(b) {}
    Var(std::string n, int b = 1) : name(std::move(n)), bytes(b) {}
    std::string name;
    int bytes = 1;
};
inline Var word(std::string name) { return Var(std::move(name), 2); }

// Where the run stops: a label of the program or a code address.
struct Stop {
    Stop(const char* l) : label(l) {}
    Stop(std::string l) : label(std::move(l)) {}
    Stop(int a) : address(a) {}
    std::string label;  // empty when the address is given
    int address = -1;
};

// A signal driven onto an input pin during a run: the level from reset, then
// each change at its instruction cycle (counted as gpsim counts them from
// reset), in rising order.
struct PinStimulus {
    std::string pin;  // gpsim's pin name, e.g. "porta1"
    int initial = 0;
    std::vector<std::pair<std::uint64_t, int>> changes;  // cycle, level (0 or 1)
};

// One write of a logged register, as gpsim's log records it.
struct RegisterWrite {
    std::uint64_t cycle = 0;  // the instruction cycle of the writing instruction
    std::uint32_t pc = 0;     // its address
    std::string name;         // the register as gpsim names it, e.g. "porta"
    std::uint32_t address = 0;
    unsigned value = 0;   // the value written
    unsigned before = 0;  // the value the register held before
};

struct SimOptions {
    std::chrono::milliseconds time_limit = kDefaultTimeLimit;
    // Registers whose every write the run records into SimResult::writes,
    // named as gpsim names them (lower case, e.g. "porta").
    std::vector<std::string> log_writes;
    // Signals driven onto input pins.
    std::vector<PinStimulus> stimuli;
    // Pins (gpsim's names, e.g. "porta4") each with a load of 1 kOhm to
    // ground, as an LED and its resistor load a pin: a pin the chip does not
    // drive high then reads 0.
    std::vector<std::string> loads;
    // false: the harness clears the watchdog enable bit of the configuration
    // word in gpsim, whatever the program's configuration says; true: the
    // program's configuration word holds (the watchdog is on unless it turns
    // it off).
    bool keep_watchdog = false;
    // A value every cell of the chip's general-purpose RAM holds when the
    // program starts, as a chip's RAM holds anything at power-up (gpsim
    // clears it at reset): a program that reads a variable it never set does
    // not pass by luck. None: gpsim's cleared RAM.
    std::optional<unsigned> ram_pattern;
    // Names added to (and taking precedence over) the .cod file's symbols;
    // the only names there are for a .hex image (see read_equ_symbols).
    Symbols symbols;
    // Labels at which the run pauses to note the instruction cycles run so
    // far (before the instruction at the label runs), then goes on: the
    // cycles between two marks are what the code between them took. The run
    // pauses cycle_mark_stops times at most (every label once when 0), then
    // runs to the stop point. A mark must not be the stop point. Once the
    // cycle limit has been hit during the pauses, the wall-clock limit alone
    // ends a program that reaches no mark.
    std::vector<std::string> cycle_marks;
    std::size_t cycle_mark_stops = 0;
};

// One pause at a cycle mark.
struct CycleMark {
    std::string label;
    std::uint32_t address = 0;
    std::uint64_t cycles = 0;  // instruction cycles run before the label's instruction
};

struct SimResult {
    bool ok = false;           // gpsim ran, the RAM was read and every name was found
    bool reached = false;      // the stop point was reached within the cycle limit
    bool timed_out = false;    // gpsim was ended at the wall-clock limit
    std::uint64_t cycles = 0;  // instruction cycles run
    std::uint32_t pc = 0;      // where the program stopped
    std::uint32_t stop_address = 0;
    std::map<std::string, unsigned> values;  // name -> value read
    std::vector<CycleMark> marks;            // the pauses at cycle marks, in the order they came
    std::vector<int> ram;                    // 0x200 cells: the value, or -1 where gpsim shows no register
    std::vector<RegisterWrite> writes;       // the writes of SimOptions::log_writes, in order
    std::string error;                       // why ok or reached is false
    std::string output;                      // all that gpsim printed
    std::chrono::milliseconds wall_time{0};

    bool passed() const { return ok && reached; }
    // The value read for name (the test fails when it was not read).
    unsigned operator[](const std::string& name) const;
    // The cycles of the first pause at the label (the test fails when the
    // run did not pause there).
    std::uint64_t cycles_at(const std::string& label) const;
};

// Runs a .cod file (symbols included) or a .hex file in gpsim from reset
// until the stop point (before the instruction there runs) or until
// max_cycles instruction cycles have run (one more when a two-cycle
// instruction is under way; max_cycles is at least 2), then reads vars.
SimResult simulate(std::string_view chip, const std::string& cod_or_hex, const Stop& stop, std::uint64_t max_cycles,
                   const std::vector<Var>& vars, const SimOptions& options = {});

// ---------------------------------------------------------------------------
// Both, and the compiler in front

struct RunOptions {
    Stop stop = kDefaultStopLabel;
    std::uint64_t max_cycles = kDefaultMaxCycles;
    std::chrono::milliseconds time_limit = kDefaultTimeLimit;  // for each program started
    bool keep_watchdog = false;
    // As in SimOptions.
    std::optional<unsigned> ram_pattern;
    std::vector<std::string> log_writes;
    std::vector<PinStimulus> stimuli;
    std::vector<std::string> loads;
    std::vector<std::string> cycle_marks;
    std::size_t cycle_mark_stops = 0;
    std::string zekw;  // compile_and_run: the compiler to run; empty for the one built here
    // The chip gpsim runs the program on, when it does not model the one the
    // program is compiled and assembled for (empty: that one). It must have
    // that chip's core, registers and RAM at the same addresses, its shared
    // RAM mapped alike, and at least its program memory (the PIC16F628 for
    // a PIC16C620A): gpsim then runs the .hex with the .cod file's symbols.
    std::string simulated_chip;
};

struct RunResult {
    std::string compiler_messages;  // compile_and_run: zekw's error file and output
    Assembly assembly;
    SimResult sim;
    std::string error;  // the first failure: zekw's, gpasm's or gpsim's, or "not reached"

    bool ok() const { return error.empty(); }
    unsigned operator[](const std::string& name) const { return sim[name]; }
};

// assemble_text, then simulate the .cod file.
RunResult run_program(std::string_view chip, std::string_view asm_text, const std::vector<Var>& vars,
                      const RunOptions& options = {});

// Writes c_source to test.c in a new folder, runs
//   zekw -P<chip> <zekw_switches...> -otest.asm test.c
// there (with XDG_CONFIG_HOME pointing into that folder, so no user settings
// apply), reads test.err when it fails, then assembles and runs test.asm.
RunResult compile_and_run(std::string_view chip, std::string_view c_source,
                          const std::vector<std::string>& zekw_switches, const std::vector<Var>& vars,
                          const RunOptions& options = {});

}  // namespace zek_test

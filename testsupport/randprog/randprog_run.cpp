/*
 * Takes a random program through compile, assembly and simulation and turns the result into a
 * verdict. run picks the path by the chip's core: gpsim, or the word-level model for the SX chips
 * and for 12-bit PICs without a gpsim chip. The gpsim path leaves compiling to compile_and_run,
 * while the two model paths call compile and load the words themselves. A failed compile goes to
 * refusal, and a run that reaches its end goes to compare. An Outcome starts as Wrong, so an early
 * return sets only the detail. The compiler's path is shared state, so use_zekw has to come before
 * the runs it is meant for.
 */
#include "randprog_run.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>

#include "compiler/codegen/target/gen_lines.h"
#include "pic_harness.h"
#include "testsupport/sx_compiled_run.h"
#include "sx_model.h"
#include "sx_spelling.h"
#include "test_support.h"

namespace zek_randprog {

namespace {

namespace fs = std::filesystem;

// gpsim takes this as a limit of cycles; the model paths pass it to SxModel::run as a limit of
// steps.
constexpr std::uint64_t kMaxCycles = 4000000;
// Bounds the compile and the gpsim run. A run on the model has no clock and is bounded by its
// steps alone.
constexpr std::chrono::milliseconds kTimeLimit{20000};

// The messages with which zekw refuses a program the chip cannot hold.
const char* const kLimitMessages[] = {
    "no RAM is left free",
    "bytes of RAM are left free",
    "no bank has so many free bytes",
    "Not enough RAM",
    "hardware stack",
    "Too many nested calls",
    "words of program memory",
    "Too much const data",
    "where a computed jump of this chip can reach it",
    "has no port",
    "no RAM is shared by all its banks",
    // A function placed by `@` where the code laid out before it lies.
    "already occupied or not valid: words ",
    // A 16-bit shape the language refuses (a `-` or a comparison with a
    // computed operand, a bitwise operator of two): the generator draws one
    // where a constant subtree folds past 255, as `(2 - 209)` does, and
    // makes the arithmetic around it 16-bit.
    gen_lines::TOO_COMPLICATED,
};

// Compares what was read with what the program must end with; read(address)
// gives the byte at a variable's address plus k.
template <typename Read>
Outcome compare(const Program& p, const std::map<std::string, unsigned>& address, Read read) {
    Outcome o;
    std::ostringstream wrong;
    int faults = 0;
    for (const Expected& x : p.expected) {
        // A symbol without an address counts as one fault, however many values it should have, and
        // the other variables are still checked.
        const auto at = address.find(x.symbol);
        if (at == address.end()) {
            wrong << x.symbol << " has no address; ";
            ++faults;
            continue;
        }
        for (std::size_t k = 0; k < x.values.size(); ++k) {
            unsigned v = read(at->second + static_cast<unsigned>(k));
            // The low byte comes first: bytes 0x31 and 0x67 give 0x6731, which is 26417. The high
            // byte is read at the address plus 1, without k, so a wide entry must hold a single
            // value.
            if (x.wide) v |= read(at->second + 1) << 8;
            if (v != x.values[k]) {
                // Faults are all counted, but a wrong value is spelled out only while the count is
                // at most six, which keeps the detail of a badly broken array short.
                if (++faults <= 6) {
                    wrong << x.symbol;
                    if (x.length) wrong << "[" << k << "]";
                    wrong << " = " << v << " (must be " << x.values[k] << "); ";
                }
            }
        }
    }
    if (faults == 0) {
        o.verdict = Verdict::Right;
    } else {
        o.verdict = Verdict::Wrong;
        o.detail = std::to_string(faults) + " wrong: " + wrong.str();
    }
    return o;
}

// zekw in a fresh folder: its exit, its messages, and the folder.
struct Compile {
    // Shared, so that the folder object lives as long as a Compile refers to it: the callers read
    // the output from its path after compile has returned.
    std::shared_ptr<zek_test::RunFolder> folder = std::make_shared<zek_test::RunFolder>();
    bool ok = false;
    std::string messages;
    std::string failure;  // why it is not ok
};

// The compiler the programs are compiled with.
std::string& zekw_path() {
    // Set at the first call and handed out by reference, which is how use_zekw replaces it.
    static std::string path = ZEK_BIN_DIR "/zekw";
    return path;
}

Compile compile(const Program& p, const Chip& chip, const std::vector<std::string>& switches,
                const std::string& output) {
    Compile c;
    const std::string dir = c.folder->path();
    zek_test::write_file(dir + "/test.c", p.source);
    std::error_code ec;
    fs::create_directories(dir + "/config", ec);
    std::vector<std::string> argv = {zekw_path(), std::string("-P") + chip.name};
    argv.insert(argv.end(), switches.begin(), switches.end());
    argv.insert(argv.end(), {"-o" + output, "test.c"});
    // The configuration folder is a new one inside the run's own folder, so that settings of the
    // user do not change what is compiled.
    const zek_test::ToolRun r = zek_test::run_tool(argv, dir, kTimeLimit, {{"XDG_CONFIG_HOME", dir + "/config"}});
    if (fs::exists(dir + "/test.err", ec)) c.messages = zek_test::read_file(dir + "/test.err");
    c.messages.erase(std::remove(c.messages.begin(), c.messages.end(), '\r'), c.messages.end());
    // Output of the tool is joined to the error file's text, since refused_by_name must find a
    // limit message in either.
    if (!r.output.empty()) c.messages += (c.messages.empty() ? "" : "\n") + r.output;
    // The order matters: the exit code means something only for a process that started and ended
    // by itself. Exit code 0 without the output file is a failure too.
    if (!r.started)
        c.failure = "zekw: " + r.start_error;
    else if (r.timed_out)
        c.failure = "zekw ran past the time limit";
    else if (r.exit_code != 0 || !fs::exists(dir + "/" + output, ec))
        c.failure = "zekw failed (exit code " + std::to_string(r.exit_code) + ")";
    c.ok = c.failure.empty();
    return c;
}

// Only the messages are searched for a limit, not the failure text. A failed compile that names no
// limit is Wrong.
Outcome refusal(const std::string& failure, const std::string& messages) {
    Outcome o;
    o.verdict = refused_by_name(messages) ? Verdict::Refused : Verdict::Wrong;
    o.detail = failure + ": " + messages;
    return o;
}

Outcome run_gpsim(const Program& p, const Chip& chip, const std::vector<std::string>& switches) {
    std::vector<zek_test::Var> vars;
    // An array is listed with one byte as well; compare reads its further elements from the RAM
    // image by address.
    for (const Expected& x : p.expected) vars.emplace_back(x.symbol, x.wide ? 2 : 1);
    zek_test::RunOptions options;
    options.max_cycles = kMaxCycles;
    options.time_limit = kTimeLimit;
    options.zekw = zekw_path();
    // A chip gpsim lacks runs on one that has its registers and RAM.
    const std::string simulated = zek_test::gpsim_chip_for(chip.name);
    // The verdict stays Wrong here. For a 12-bit chip run has already asked the same question and
    // gone to the model instead.
    if (simulated.empty()) {
        Outcome o;
        o.detail = std::string("gpsim runs no chip like the ") + chip.name;
        return o;
    }
    if (simulated != zek_test::chip_gpasm_name(chip.name)) options.simulated_chip = simulated;
    if (p.irq == Irq::Port) {
        // Pins RB1-RB7 take the level of interrupt i before RB0 rises for it
        // (and RB0 falls halfway to the next).
        for (unsigned pin = 0; pin < 8; ++pin) {
            zek_test::PinStimulus stimulus;
            stimulus.pin = "portb" + std::to_string(pin);
            for (unsigned i = 0; i < p.port_levels.size(); ++i) {
                const std::uint64_t edge = port_edge_cycle(i);
                if (pin == 0) {
                    // RB0 has to fall again before the next interrupt, or there would be no second
                    // rising edge.
                    stimulus.changes.emplace_back(edge, 1);
                    stimulus.changes.emplace_back(edge + kPortEdgeSpacing / 2, 0);
                } else {
                    // The level is in place 500 cycles before the edge, so the handler reads it
                    // settled. The edge is unsigned and must not lie below 500. A level of 0x06
                    // raises pins 1 and 2 and lowers the others; its bit 0 is not used, as RB0
                    // carries the edge.
                    stimulus.changes.emplace_back(edge - 500, (p.port_levels[i] >> pin) & 1);
                }
            }
            options.stimuli.push_back(stimulus);
        }
    }
    const zek_test::RunResult r = zek_test::compile_and_run(chip.name, p.source, switches, vars, options);
    // A test for the prefix: only a failed compile can count as a refusal. Errors of later stages
    // fall through to Wrong.
    if (r.error.rfind("zekw failed", 0) == 0) return refusal(r.error, r.compiler_messages);
    if (!r.ok()) {
        Outcome o;
        o.detail = r.error + " (cycles " + std::to_string(r.sim.cycles) + ")";
        return o;
    }
    std::map<std::string, unsigned> address;
    for (const auto& [name, value] : r.assembly.symbols) address[name] = value;
    return compare(p, address, [&](unsigned at) -> unsigned {
        // 0x100 stands for a byte outside the image or without a known value. It is above what a
        // byte can hold, so a one-byte variable never matches it.
        return at < r.sim.ram.size() && r.sim.ram[at] >= 0 ? static_cast<unsigned>(r.sim.ram[at]) : 0x100u;
    });
}

// A 12-bit PIC that gpsim lacks (the PIC16C57, ...) on the SX model, the
// same core. The model's memory is a power of two: a chip with less (the
// PIC16C52's 384 words) has its reset word copied to the model's last word.
Outcome run_twelve_bit_on_model(const Program& p, const Chip& chip, const std::vector<std::string>& switches) {
    const Compile c = compile(p, chip, switches, "test.asm");
    if (!c.ok) return refusal(c.failure, c.messages);
    const zek_test::Assembly assembly = zek_test::assemble_zekw_output(chip.name, c.folder->path() + "/test.asm");
    Outcome o;
    if (!assembly.ok) {
        o.detail = "gpasm refuses the output: " + assembly.error;
        return o;
    }
    // Doubles from 512 until the chip fits: 384 words give 512, and 2048 words give 2048.
    unsigned memory = 512;
    while (memory < chip.words) memory *= 2;
    zek_test::SxModel model("SX28AC", memory);
    std::vector<std::uint16_t> words;
    std::string error;
    if (!zek_test::read_hex_words(zek_test::read_file(assembly.hex_path), words, &error)) {
        o.detail = error;
        return o;
    }
    // Pads a short program with 0xFFF and cuts off what the HEX holds behind the model's memory,
    // such as a configuration word.
    words.resize(memory, 0xFFF);
    if (chip.words < memory) {
        // With 384 words in a memory of 512, word 383 is copied to 511 and words 384 to 510 are
        // blanked. The fill stops one short of the end to keep the copy.
        words[memory - 1] = words[chip.words - 1];
        std::fill(words.begin() + chip.words, words.end() - 1, 0xFFF);
    }
    if (!model.load_words(words, &error)) {
        o.detail = error;
        return o;
    }
    // With RAM full of a nonzero pattern, a program that wrongly counts on cleared variables ends
    // with wrong values instead of passing by luck.
    model.poison_ram(0xA5);
    const auto end = assembly.symbols.find("end_of_test");
    if (end == assembly.symbols.end()) {
        o.detail = zek_test::missing_stop_label("end_of_test");
        return o;
    }
    const auto r = model.run(kMaxCycles, static_cast<long>(end->second));
    if (!r.reached) {
        o.detail = "end_of_test not reached: " + r.error;
        return o;
    }
    std::map<std::string, unsigned> address(assembly.symbols.begin(), assembly.symbols.end());
    return compare(p, address, [&](unsigned at) -> unsigned { return model.ram(at); });
}

// The compile must leave two results: test.scn, from which gpasm gives the labels and the model's
// settings, and test.hex, whose words are the ones that run.
Outcome run_sx(const Program& p, const Chip& chip, const std::vector<std::string>& switches) {
    const Compile c = compile(p, chip, switches, "test.scn");
    if (!c.ok) return refusal(c.failure, c.messages);
    const std::string dir = c.folder->path();
    const zek_test::SxAssembly gpasm = zek_test::assemble_sx_zekw_output(chip.name, dir + "/test.scn");
    Outcome o;
    if (!gpasm.ok()) {
        o.detail = "gpasm refuses the spelled output: " + gpasm.error();
        return o;
    }
    zek_test::SxModel model(chip.name, gpasm.spelling.memory_words);
    model.set_carryx(gpasm.spelling.carryx);
    model.set_turbo(gpasm.spelling.turbo);
    std::string error;
    if (!model.load_program_words_of_hex(zek_test::read_file(dir + "/test.hex"), &error)) {
        o.detail = "the internal assembler's HEX: " + error;
        return o;
    }
    model.poison_ram(0xA5);
    const zek_test::Symbols& labels = gpasm.assembly.symbols;
    const auto end = labels.find("end_of_test");
    if (end == labels.end()) {
        o.detail = zek_test::missing_stop_label("end_of_test");
        return o;
    }
    const long stop = static_cast<long>(end->second);
    if (p.irq == Irq::None) {
        const auto r = model.run(kMaxCycles, stop);
        if (!r.reached) {
            o.detail = "end_of_test not reached: " + r.error;
            return o;
        }
    } else {
        const auto on = labels.find("irq_on");
        if (on == labels.end()) {
            o.detail = "no label irq_on";
            return o;
        }
        // Runs without interrupts up to irq_on, so that none arrives before the program has got
        // ready for them.
        auto r = model.run(kMaxCycles, static_cast<long>(on->second));
        if (!r.reached) {
            o.detail = "irq_on not reached: " + r.error;
            return o;
        }
        // Interrupts every so many instructions, never inside the handler;
        // port B reads the level of the interrupt under way.
        std::uint8_t level = 0;
        // The callback holds level by reference and so sees each new value set in the loop below.
        // The model must not run again once this block has ended.
        model.set_port_input(
            [&level](unsigned port, std::uint8_t written, std::uint64_t) { return port == 6 ? level : written; });
        unsigned fired = 0;
        std::uint64_t steps = 0;
        bool reached = false;
        while (steps < kMaxCycles) {
            // Between 37 and 217 steps, varied but repeatable for a seed: with seed 5 the first
            // three chunks are 42, 113 and 184 steps.
            const std::uint64_t chunk = 37 + (fired * 71 + p.seed) % 181;
            r = model.run(chunk, stop);
            steps += r.steps;
            if (r.reached) {
                reached = true;
                break;
            }
            // Running out of steps is the normal end of a chunk; another stop is an error that
            // r.error describes.
            if (r.stop != zek_test::SxModel::Stop::Steps) break;
            // Inside the handler nothing is counted, and the next chunk has the same length. The
            // level is set before the interrupt so that the handler reads its own; when the list
            // is used up, interrupts go on with level 0.
            if (!model.in_interrupt()) {
                level = fired < p.port_levels.size() ? p.port_levels[fired] : 0;
                model.interrupt();
                ++fired;
            }
        }
        if (!reached) {
            o.detail = "end_of_test not reached after " + std::to_string(fired) + " interrupts: " + r.error;
            return o;
        }
    }
    // The addresses come from the compiler's declarations with the bank included, the form that
    // model.variable takes.
    const std::map<std::string, unsigned> address = zek_test::ram_addresses(zek_test::read_file(dir + "/test.scn"));
    return compare(p, address, [&](unsigned at) -> unsigned { return model.variable(at); });
}

}  // namespace

void use_zekw(const std::string& path) { zekw_path() = path; }

// One fragment anywhere in the text is enough, with case respected; empty messages name no limit.
bool refused_by_name(const std::string& messages) {
    for (const char* m : kLimitMessages)
        if (messages.find(m) != std::string::npos) return true;
    return false;
}

// Splits at white space only, so quotes do not hold a switch together. Empty text gives no
// switches.
std::vector<std::string> split_switches(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    std::string word;
    while (in >> word) out.push_back(word);
    return out;
}

Outcome run(const Program& program, const Chip& chip, const std::vector<std::string>& switches) {
    switch (chip.core) {
    case Core::Sx: return run_sx(program, chip, switches);
    case Core::Pic12:
        if (zek_test::gpsim_chip_for(chip.name).empty()) return run_twelve_bit_on_model(program, chip, switches);
        return run_gpsim(program, chip, switches);
    case Core::Pic14: break;
    }
    return run_gpsim(program, chip, switches);
}

}  // namespace zek_randprog

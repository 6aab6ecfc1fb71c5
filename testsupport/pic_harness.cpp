/*
 * Assembles PIC programs with gpasm, runs them in gpsim and reads RAM, cycle counts and register
 * writes back from gpsim's text output, with the zekw compiler in front if wanted. Source text
 * goes through a RunFolder into assemble_file, whose .cod symbols give simulate the addresses of
 * the stop point and the variables. simulate writes one command script with echo markers between
 * its parts and later cuts the output at the same markers. Errors travel as texts in the result
 * structs, and a stage is skipped when the one before it failed. An Assembly shares ownership of
 * its folder, so the files last as long as the result.
 */
#include "pic_harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <set>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/rammap.h"
#include "platform/process.h"

namespace zek_test {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// Files

std::string slurp(const std::string& path, bool* found = nullptr) {
    // An unreadable file gives an empty string, just as an empty file does; a caller that must
    // tell them apart passes found.
    std::ifstream in(path, std::ios::binary);
    if (found) *found = static_cast<bool>(in);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool spill(const std::string& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // The flush comes before the state is tested, so that a write that fails only when the buffer
    // is emptied, as on a full disk, is reported too.
    return static_cast<bool>(out.flush());
}

std::string lower(std::string_view s) {
    std::string r(s);
    // The cast to unsigned char is needed because tolower is undefined for a negative char value.
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::string upper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// digits is a minimum width, filled up with zeros: 0x20 gives "0x020" and, with digits 2, 5 gives
// "0x05". A larger value is written in full.
std::string hex(std::uint64_t v, int digits = 3) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%0*llx", digits, static_cast<unsigned long long>(v));
    return buf;
}

// ---------------------------------------------------------------------------
// Processes: platform's runner, an argument vector, no shell; output (stdout
// and stderr merged) captured through a file; the program and all it starts
// ended at the time limit, or once it has printed more than kMaxOutput.

constexpr std::size_t kMaxOutput = 16u << 20;

using ProcessResult = ToolRun;

// A file name of its own for each run's output, also when tests run threads.
std::string fresh_output_path() {
    // The process id keeps test programs that run side by side apart, the atomic counter the
    // threads and runs within one program.
    static std::atomic<unsigned> runs{0};
    return (fs::temp_directory_path() /
            ("zek-harness-" + std::to_string(::getpid()) + "-" + std::to_string(runs++) + ".out"))
        .string();
}

// Blocks until the program has ended. A failed start leaves started unset and a text in
// start_error; the time limit and the output limit have flags of their own, and exit_code is set
// only when the program ended by itself.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& cwd, std::chrono::milliseconds limit,
                          const std::vector<std::pair<std::string, std::string>>& env_set = {}) {
    ProcessResult r;
    platform::ProcessOptions options;
    options.folder = cwd;
    options.timeout_ms = static_cast<int>(limit.count());
    options.environment = env_set;
    options.output_file = fresh_output_path();

    // The callback refers to these three, so they are declared before run and are destroyed after
    // it.
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    platform::ProcessRun run(argv, options, std::string(), [&](const platform::ProcessResult&) {
        {
            // The flag changes under the mutex, so the waiting thread cannot miss it between
            // testing it and going to sleep.
            std::lock_guard lock(mutex);
            done = true;
        }
        ended.notify_all();
    });
    if (!run.started()) {
        const std::string program = argv.empty() ? std::string() : argv[0];
        // A program that is nowhere to be found is told as the system tells it.
        const bool missing = platform::find_program(program, std::string()).empty();
        // run.result() is asked for the reason only when the program was found but could not be
        // started.
        r.start_error = "cannot start " + program + ": " + (missing ? std::strerror(ENOENT) : run.result()->problem);
        return r;
    }
    r.started = true;
    {
        // The output is looked at now and then, so that a program that prints
        // without end is stopped long before the time limit.
        std::unique_lock lock(mutex);
        // The wait returns false after each 100 ms in which the program has not ended, and the
        // body then checks the size of the output file.
        while (!ended.wait_for(lock, std::chrono::milliseconds(100), [&] { return done; })) {
            std::error_code ec;
            // On an error file_size returns the largest possible value, which would look like too
            // much output; hence the test of ec, which must come after the call.
            if (fs::file_size(options.output_file, ec) > kMaxOutput && !ec) {
                r.output_cut = true;
                // Leaving the block also frees the mutex, which the callback needs for setting
                // done; run.wait() is called without it.
                run.cancel();
                break;
            }
        }
    }
    const platform::ProcessResult end = run.wait();
    r.timed_out = end.outcome == platform::ProcessResult::Outcome::TimedOut;
    if (end.outcome == platform::ProcessResult::Outcome::Exited) r.exit_code = end.exit_code;
    r.output = slurp(options.output_file);
    // Checked again because the program can pass the limit between two looks, or print a great
    // deal and end within the first 100 ms. The text is cut to exactly kMaxOutput bytes.
    if (r.output.size() > kMaxOutput) {
        r.output_cut = true;
        r.output.resize(kMaxOutput);
    }
    // A file that cannot be deleted does not change the result of the run.
    std::error_code ignored;
    fs::remove(options.output_file, ignored);
    return r;
}

}  // namespace

// Gives callers outside this namespace the same runner, with its limits on time and output.
ToolRun run_tool(const std::vector<std::string>& argv, const std::string& folder, std::chrono::milliseconds time_limit,
                 const std::vector<std::pair<std::string, std::string>>& environment) {
    return run_process(argv, folder, time_limit, environment);
}

namespace {

// ---------------------------------------------------------------------------
// Numbers and text

std::optional<std::uint32_t> parse_number(std::string_view s, int radix) {
    // Gives no value for an empty text, a character that is no digit of the radix, or a number
    // beyond 32 bits. Up to 32 characters are taken, enough for a full 32-bit binary number.
    if (s.empty() || s.size() > 32) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        if (d >= radix) return std::nullopt;
        // The sum is kept in 64 bits and tested after each digit, so it cannot wrap before the
        // test sees it. "2f" in radix 16 goes 2, then 2 * 16 + 15 = 47.
        v = v * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
        if (v > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

// gpasm's number forms, default radix hex.
std::optional<std::uint32_t> parse_asm_number(std::string_view s) {
    // "0x1F" and "H'1F'" give 31, ".10" gives 10, and a bare "10" gives 16. The size checks make
    // sure that at least one digit follows the prefix.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return parse_number(s.substr(2), 16);
    if (s.size() > 1 && s[0] == '.') return parse_number(s.substr(1), 10);
    if (s.size() > 3 && s[1] == '\'' && s.back() == '\'') {
        // Takes off the letter, the opening quote and the closing one: of the five characters of
        // H'0C' the two from index 2 remain.
        std::string_view digits = s.substr(2, s.size() - 3);
        switch (std::toupper(static_cast<unsigned char>(s[0]))) {
        case 'H': return parse_number(digits, 16);
        case 'D': return parse_number(digits, 10);
        case 'B': return parse_number(digits, 2);
        case 'O': return parse_number(digits, 8);
        default: return std::nullopt;
        }
    }
    return parse_number(s, 16);
}

// The lines are views into text, which must outlive them. A text that ends with a newline gives
// one more empty line at the end, and an empty text gives a single empty line, so the result is
// never empty.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // A line end of CR and LF is accepted as well as LF alone.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Splits at white space and returns views into line, with no empty words, so that callers can go
// by the count and the position of the words.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> w;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) w.push_back(line.substr(start, i - start));
    }
    return w;
}

// The part of gpsim's output between two echo markers (a marker can follow
// the prompt on its line).
std::string_view section(std::string_view output, std::string_view begin, std::string_view end) {
    // The text starts on the line after the begin marker. Without that marker the result is empty;
    // without the end marker it runs to the end of the output, as when gpsim stopped early.
    std::size_t b = output.find(begin);
    if (b == std::string_view::npos) return {};
    b = output.find('\n', b);
    if (b == std::string_view::npos) return {};
    std::size_t e = output.find(end, b);
    return output.substr(b + 1, e == std::string_view::npos ? std::string_view::npos : e - b - 1);
}

// gpsim's log of register writes: for each write the instruction ("0x<cycle>
// <processor> 0x<pc> 0x<opcode> <mnemonic> ...") and then
// "<time>:   Wrote: 0x<value> to <name>(0x<address>) was 0x<before>". The
// log repeats its last entry when it is closed; an entry equal to the one
// before it is dropped (no instruction writes twice in one cycle).
std::vector<RegisterWrite> read_register_writes(std::string_view log) {
    // Works as a small state machine: an instruction line sets pending with its cycle and pc, and
    // the next line with a write completes the entry and stores it. A write with no instruction
    // before it is passed over.
    std::vector<RegisterWrite> out;
    std::optional<RegisterWrite> pending;
    for (std::string_view line : split_lines(log)) {
        std::vector<std::string_view> w = words(line);
        if (w.size() >= 3 && w[0].substr(0, 2) == "0x" && w[2].substr(0, 2) == "0x") {
            auto cycle = parse_number(w[0].substr(2), 16);
            auto pc = parse_number(w[2].substr(2), 16);
            // Cleared before the new numbers are looked at, so that a line that does not parse
            // cannot leave a write to the instruction before it.
            pending.reset();
            if (cycle && pc) {
                pending = RegisterWrite{};
                pending->cycle = *cycle;
                pending->pc = *pc;
            }
            continue;
        }
        const std::size_t wrote = line.find("Wrote: 0x");
        if (!pending || wrote == std::string_view::npos) continue;
        std::vector<std::string_view> v = words(line.substr(wrote));
        // "Wrote:", "0x0002", "to", "porta(0x0005)", "was", "0x0006"
        if (v.size() < 6 || v[2] != "to" || v[4] != "was") continue;
        // For "porta(0x0005)" the parenthesis is at index 5: the name is the five characters
        // before it, and skipping "(0x" leaves "0005)", which is cut at the closing parenthesis.
        const std::size_t paren = v[3].find("(0x");
        auto value = parse_number(v[1].substr(2), 16);
        auto before = parse_number(v[5].substr(2), 16);
        if (paren == std::string_view::npos || !value || !before) continue;
        std::string_view address_text = v[3].substr(paren + 3);
        address_text = address_text.substr(0, address_text.find(')'));
        auto address = parse_number(address_text, 16);
        if (!address) continue;
        pending->name = std::string(v[3].substr(0, paren));
        pending->address = *address;
        pending->value = *value;
        pending->before = *before;
        // The entry is compared only with the last one stored. The value before the write takes no
        // part in the comparison.
        const bool repeated = !out.empty() && out.back().cycle == pending->cycle && out.back().pc == pending->pc &&
                              out.back().address == pending->address && out.back().value == pending->value;
        if (!repeated) out.push_back(*pending);
        pending.reset();
    }
    return out;
}

// Empty lines are left out and not counted. The dots are added only when at least one more line
// with text follows, so a text of exactly count lines ends without them.
std::string first_lines(std::string_view text, std::size_t count) {
    std::string r;
    std::size_t n = 0;
    for (std::string_view line : split_lines(text)) {
        if (line.empty()) continue;
        if (n++ == count) {
            r += "...\n";
            break;
        }
        r.append(line);
        r += '\n';
    }
    return r;
}

// Keeps the lines that speak of an error and leaves out warnings and messages. When there are
// none, the first five lines stand in, so that a failure has some text unless gpasm printed
// nothing.
std::string gpasm_errors(std::string_view messages) {
    std::string r;
    for (std::string_view line : split_lines(messages)) {
        if (line.find("Error") != std::string_view::npos || line.find("error") != std::string_view::npos) {
            r.append(line);
            r += '\n';
        }
    }
    return r.empty() ? first_lines(messages, 5) : r;
}

// The markers are found by plain text search, so none may be contained in another. simulate also
// relies on their common start, "==zek-harness-", to find where the text of a pause ends.
const std::string kMarkLoaded = "==zek-harness-loaded==";
const std::string kMarkRam = "==zek-harness-ram==";
const std::string kMarkCycles = "==zek-harness-cycles==";
const std::string kMarkEnd = "==zek-harness-end==";
const std::string kMarkWired = "==zek-harness-wired==";
const std::string kMarkPause = "==zek-harness-pause==";

}  // namespace

// ---------------------------------------------------------------------------
// Chips and tools

namespace {

// Chips that gpasm and gpsim know only by a later revision's name: the
// compiler's name (without "PIC", lower case) and the tools' name.
const std::pair<const char*, const char*> kRevisionNames[] = {
    {"16cr56", "16cr56a"}, {"16cr57", "16cr57b"}, {"16c58", "16c58b"}, {"16cr58", "16cr58b"}};

std::string without_prefix(std::string_view chip) {
    std::string c = lower(chip);
    // "pic" is tried before "p"; the other way round "PIC16C54" would become "ic16c54". Both
    // "PIC16C54" and "p16c54" give "16c54".
    if (c.rfind("pic", 0) == 0)
        c.erase(0, 3);
    else if (c.rfind("p", 0) == 0)
        c.erase(0, 1);
    return c;
}

}  // namespace

// "PIC16C58" gives "16c58b", and a name outside the table comes back without its prefix, in lower
// case. Applying it to its own result changes nothing, so callers may pass either form.
std::string chip_gpasm_name(std::string_view chip) {
    std::string c = without_prefix(chip);
    for (const auto& [compiler, tools] : kRevisionNames)
        if (c == compiler) return tools;
    return c;
}

// The way back: "16cr57b" gives "PIC16CR57", and the compiler's own name is kept as it is.
std::string chip_compiler_name(std::string_view chip) {
    std::string c = without_prefix(chip);
    for (const auto& [compiler, tools] : kRevisionNames)
        if (c == tools) return "PIC" + upper(compiler);
    return "PIC" + upper(c);
}

// The list holds gpasm's names, so "16c58b" stands in it and not "16c58"; the name is converted
// before the search.
bool is_twelve_bit_chip(std::string_view chip) {
    static const char* const kChips[] = {"16c52",   "16c54",   "16cr54",  "16c55",    "16c56",   "16cr56a",
                                         "16c57",   "16cr57b", "16c58b",  "16cr58b",  "16c505",  "12c508",
                                         "12c508a", "12c509",  "12c509a", "12cr509a", "12ce518", "12ce519"};
    const std::string name = chip_gpasm_name(chip);
    for (const char* c : kChips)
        if (name == c) return true;
    return false;
}

// Returns pairs of address and value for the RAM of a 12-bit chip, which simulate writes before
// the run. The addresses start above the special registers: at 0x08 where there is a port C,
// otherwise at 0x07.
std::vector<std::pair<unsigned, unsigned>> twelve_bit_ram_poison(std::string_view chip) {
    const std::string name = chip_gpasm_name(chip);
    // Port C stands at 7 on the 28-pin chips and the PIC16C505.
    const bool port_c = name == "16c55" || name == "16c57" || name == "16cr57b" || name == "16c505";
    std::vector<unsigned> banks = {0};
    if (name == "16c57" || name == "16cr57b" || name == "16c58b" || name == "16cr58b")
        banks = {0, 1, 2, 3};
    else if (name == "16c505" || name == "12c509" || name == "12c509a" || name == "12cr509a" || name == "12ce519")
        banks = {0, 1};
    std::vector<std::pair<unsigned, unsigned>> cells;
    for (unsigned bank : banks) {
        // Bank 0 holds the shared cells below 0x10 too; the other banks only
        // their own upper half.
        const unsigned first = bank == 0 ? (port_c ? 0x08u : 0x07u) : bank * 0x20u + 0x10u;
        // Bank 0 goes up to 0x1F. Bank 1 starts at 0x20 + 0x10 = 0x30 and ends at 0x3F, so no cell
        // is listed twice.
        for (unsigned address = first; address < bank * 0x20u + 0x20u; ++address) {
            // The value depends on the address, so that a read from the wrong cell shows as well.
            // For address 0x07, 7 * 0x3B is 0x19D, and with 0xA5 that gives 0x38. A zero is
            // replaced by 0xFF, because it would look like the cleared RAM.
            const unsigned value = (0xA5u ^ (address * 0x3Bu)) & 0xFFu;
            cells.push_back({address, value ? value : 0xFFu});
        }
    }
    return cells;
}

// An unknown chip or one without a RAM map gives an empty list, and a RAM pattern then writes
// nothing. The addresses are those of gpsim's reg(): the bank times the map's stride, plus the
// cell.
std::vector<unsigned> general_purpose_ram(std::string_view chip) {
    std::vector<unsigned> cells;
    const CDeviceInfo* device = find_device_by_name(chip_compiler_name(chip).c_str());
    if (device == nullptr) return cells;
    const std::unique_ptr<CRamMap> map(create_ram_map(device->id));
    if (!map) return cells;
    for (int bank = 0; bank < map->bank_count(); ++bank)
        for (int cell = 0; cell < map->bank_size(); ++cell)
            if (map->cell_value(bank, cell) == 255) cells.push_back(static_cast<unsigned>(bank * map->stride() + cell));
    return cells;
}

// Returns a description of the first word the 12-bit core lacks, or an empty string when there is
// none. Words are compared exactly, with upper and lower case told apart.
std::string twelve_bit_instruction_fault(std::string_view asm_text) {
    static const char* const kWords[] = {"addlw", "sublw", "return", "retfie", "PCLATH"};
    std::size_t number = 0;
    for (std::string_view line : split_lines(asm_text)) {
        ++number;
        // Without a semicolon find returns npos and the whole line is kept. Comments must go
        // first, since a word such as "return" may stand in one.
        std::string_view code = line.substr(0, line.find(';'));
        for (std::string_view word : words(code)) {
            while (!word.empty() && word.back() == ',') word.remove_suffix(1);
            for (const char* bad : kWords)
                if (word == bad)
                    return "line " + std::to_string(number) + " uses " + bad +
                           ", which the 12-bit core lacks: " + std::string(line);
        }
    }
    return {};
}

std::string chip_gpsim_name(std::string_view chip) { return "p" + chip_gpasm_name(chip); }

std::string gpsim_chip_for(std::string_view chip) {
    // The catalogue's chips that gpsim 0.31 models. (It lists the PIC16CR83
    // and PIC16CR84 too, but cannot make either; its PIC16C56 takes no page
    // bit into a goto or call, so the SX model runs that chip.)
    static const std::set<std::string> kModelled = {
        "12c508", "12c509", "12ce518", "12ce519", "16c54",  "16c55",  "16c61",  "16c62",  "16c62a", "16cr62",
        "16c63",  "16c64",  "16c65",   "16c65a",  "16c71",  "16c712", "16c716", "16c72",  "16c73",  "16c74",
        "16c84",  "16f83",  "16f84",   "16f627",  "16f628", "16f873", "16f874", "16f876", "16f877",
    };
    // The others, by RAM layout, and the chip that has what each needs.
    static const std::map<std::string, std::string> kStandIns = {
        // 36 bytes at 0x0C-0x2F, mapped into bank 1.
        {"16c710", "16c71"},
        {"16cr83", "16f83"},
        // 68 bytes at 0x0C-0x4F, mapped into bank 1.
        {"16f84a", "16f84"},
        {"16cr84", "16f84"},
        {"16c711", "16f84"},
        // 0x20-0x7F and 0xA0-0xBF, nothing shared.
        {"16cr72", "16c72"},
        {"16c72a", "16c72"},
        {"16c715", "16c72"},
        {"16c622", "16c72"},
        {"16c62b", "16c62"},
        {"16c64a", "16c64"},
        {"16cr64", "16c64"},
        // 0x20-0x7F and 0xA0-0xFF, nothing shared.
        {"16c73a", "16c73"},
        {"16c73b", "16c73"},
        {"16c74a", "16c74"},
        {"16c74b", "16c74"},
        {"16c63a", "16c63"},
        {"16cr63", "16c63"},
        {"16c65b", "16c65"},
        {"16cr65", "16c65"},
        // 0x70-0x7F in every bank, the rest of the RAM within the PIC16F877's.
        {"16c76", "16f876"},
        {"16c66", "16f876"},
        {"16c77", "16f877"},
        {"16c67", "16f877"},
        {"16c923", "16f877"},
        {"16c924", "16f877"},
        {"16c642", "16f877"},
        {"16c662", "16f877"},
        {"16c773", "16f877"},
        {"16c774", "16f877"},
        // Bank 0's RAM (0x70-0x7F mapped into the other banks) and at most
        // 0xA0-0xEF of bank 1's, in 2,048 words.
        {"16c620", "16f628"},
        {"16c620a", "16f628"},
        {"16cr620a", "16f628"},
        {"16c621", "16f628"},
        {"16c621a", "16f628"},
        {"16ce623", "16f628"},
        {"16ce624", "16f628"},
        {"16c622a", "16f628"},
        {"16ce625", "16f628"},
        // The 8-pin chips: GPIO, 0x20-0x7F and 0xA0-0xBF, 0x70-0x7F shared.
        {"12c671", "12f683"},
        {"12c672", "12f683"},
        {"12ce673", "12f683"},
        {"12ce674", "12f683"},
        // Other revisions of a modelled 12-bit chip.
        {"12c508a", "12c508"},
        {"12c509a", "12c509"},
        {"12cr509a", "12c509"},
        {"16cr54", "16c54"},
    };
    const std::string name = chip_gpasm_name(chip);
    if (kModelled.count(name)) return name;
    const auto it = kStandIns.find(name);
    return it == kStandIns.end() ? std::string() : it->second;
}

std::string missing_stop_label(const std::string& label) {
    return "the stop label '" + label + "' is not a symbol of the program";
}

bool tool_available(const std::string& program) { return !platform::find_program(program, std::string()).empty(); }

bool have_gputils() {
    // Looked up once in the life of the program. Both tools are needed, as one assembles what the
    // other runs.
    static const bool have = tool_available("gpasm") && tool_available("gpsim");
    return have;
}

RunFolder::RunFolder() {
    std::string base = ::testing::TempDir() + "zek-run-XXXXXX";
    // mkdtemp writes the name it has chosen over the six X characters, so it needs a writable copy
    // that ends with a zero byte.
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) {
        std::perror("mkdtemp");
        // A constructor has no result to return, and no run can go on without its folder, so the
        // test program ends here.
        std::abort();
    }
    // The tools run in working folders of their own, where a relative path would lead somewhere
    // else.
    m_path = fs::absolute(buf.data()).string();
}

// Setting ZEK_KEEP_RUN_FILES to something other than an empty text or "0" keeps the folder and
// prints its path. That is the way to look at the script and the listing of a failed run.
RunFolder::~RunFolder() {
    const char* keep = std::getenv("ZEK_KEEP_RUN_FILES");
    if (keep && *keep && std::string_view(keep) != "0") {
        std::fprintf(stderr, "kept %s\n", m_path.c_str());
        return;
    }
    std::error_code ec;
    // The form with an error code does not throw for a file that cannot be removed, which matters
    // in a destructor.
    fs::remove_all(m_path, ec);
}

// ---------------------------------------------------------------------------
// Symbols

bool read_cod_file(const std::string& path, CodFile& out, std::string& error) {
    constexpr std::size_t kBlock = 512;
    constexpr std::size_t kProcessor = 0x1C5;    // length byte, then up to 8 characters
    constexpr std::size_t kLongSymbols = 0x1CE;  // first and last block, 16-bit little-endian
    bool found = false;
    std::string data = slurp(path, &found);
    if (!found) {
        error = "cannot read " + path;
        return false;
    }
    // The header fields read below all lie in the first block, so this check covers them.
    if (data.size() < kBlock) {
        error = path + " is too short for a .cod file";
        return false;
    }
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(data[at]); };
    // Low byte first: the bytes 0x34 0x12 give 0x1234.
    auto u16 = [&](std::size_t at) { return static_cast<unsigned>(byte(at) | byte(at + 1) << 8); };

    // The length byte comes from the file, so it is held to the eight characters that the field
    // has.
    std::size_t len = std::min<std::size_t>(byte(kProcessor), 8);
    out.processor = lower(std::string_view(data).substr(kProcessor + 1, len));
    out.symbols.clear();

    unsigned first = u16(kLongSymbols), last = u16(kLongSymbols + 2);
    if (first == 0) return true;  // no symbols
    // The last block is part of the table: a table that ends in block 3 needs (3 + 1) * 512 = 2048
    // bytes.
    if (last < first || (static_cast<std::size_t>(last) + 1) * kBlock > data.size()) {
        error = path + ": the symbol table lies outside the file";
        return false;
    }
    for (unsigned b = first; b <= last; ++b) {
        std::size_t at = b * kBlock, end = at + kBlock;
        // Each block is read by itself, and a length byte of zero ends its entries before the
        // block is full.
        while (at < end && byte(at) != 0) {
            std::size_t name_len = byte(at);
            // An entry is a length byte, the name, two bytes of type and four of value, so a name
            // of three characters takes 1 + 3 + 6 = 10 bytes. It has to fit within its block.
            if (at + 1 + name_len + 6 > end) {
                error = path + ": a symbol crosses its block";
                return false;
            }
            std::string name = data.substr(at + 1, name_len);
            std::size_t v = at + 1 + name_len + 2;  // after the 16-bit type
            // The value is stored high byte first, unlike the block numbers in the header.
            std::uint32_t value = static_cast<std::uint32_t>(byte(v)) << 24 |
                                  static_cast<std::uint32_t>(byte(v + 1)) << 16 |
                                  static_cast<std::uint32_t>(byte(v + 2)) << 8 | byte(v + 3);
            out.symbols[name] = value;
            at = v + 4;
        }
    }
    return true;
}

// Collects lines such as "count equ 0x20", in either case of equ. A value that is not a plain
// number, such as an expression, is passed over, and of two definitions of a name the later one
// stays.
Symbols read_equ_symbols(std::string_view asm_text) {
    Symbols symbols;
    for (std::string_view line : split_lines(asm_text)) {
        line = line.substr(0, line.find(';'));
        std::vector<std::string_view> w = words(line);
        if (w.size() < 3 || lower(w[1]) != "equ") continue;
        // line[0] exists, since at least three words were found on the line.
        if (std::isspace(static_cast<unsigned char>(line[0]))) continue;  // a name starts in column 1
        if (auto v = parse_asm_number(w[2])) symbols[std::string(w[0])] = *v;
    }
    return symbols;
}

// ---------------------------------------------------------------------------
// Assembling

Assembly assemble_file(std::string_view chip, const std::string& asm_path, std::chrono::milliseconds time_limit) {
    // ok is set only at the very end, when gpasm has ended with 0, both files are there and the
    // symbols could be read. Each earlier return leaves it false with a reason in error.
    Assembly a;
    fs::path source = fs::absolute(asm_path);
    a.asm_path = source.string();
    fs::path base = source;
    base.replace_extension();
    a.hex_path = base.string() + ".hex";
    a.cod_path = base.string() + ".cod";
    a.lst_path = base.string() + ".lst";
    std::error_code ec;
    // Files of an earlier run are removed first; otherwise a gpasm that wrote nothing could pass
    // with the old ones.
    for (const std::string& old : {a.hex_path, a.cod_path, a.lst_path, base.string() + ".err"}) fs::remove(old, ec);

    if (!fs::exists(source, ec)) {
        a.error = "no assembly file " + a.asm_path;
        return a;
    }
    // gpasm works in the source's own folder and gets the bare file name, while the output path is
    // absolute.
    ProcessResult p = run_process({"gpasm", "-p", chip_gpasm_name(chip), "-o", a.hex_path, source.filename().string()},
                                  source.parent_path().string(), time_limit);
    a.messages = p.output;
    if (!p.started) {
        a.error = p.start_error;
        return a;
    }
    if (p.timed_out) {
        a.error = "gpasm did not end within " + std::to_string(time_limit.count()) + " ms";
        return a;
    }
    if (p.exit_code != 0) {
        a.error = gpasm_errors(p.output);
        return a;
    }
    if (!fs::exists(a.hex_path, ec) || !fs::exists(a.cod_path, ec)) {
        a.error = "gpasm wrote no .hex or .cod file\n" + first_lines(p.output, 5);
        return a;
    }
    CodFile cod;
    if (!read_cod_file(a.cod_path, cod, a.error)) return a;
    a.processor = cod.processor;
    a.symbols = std::move(cod.symbols);
    a.ok = true;
    return a;
}

Assembly assemble_zekw_output(std::string_view chip, const std::string& asm_path,
                              std::chrono::milliseconds time_limit) {
    // For text that zekw wrote, a refusal by gpasm is a fault of the compiler, so the test is
    // marked as failed here and not only told through the result.
    Assembly a = assemble_file(chip, asm_path, time_limit);
    if (!a.ok)
        ADD_FAILURE() << "zekw ended with exit code 0, but gpasm refuses its output " << asm_path << ":\n"
                      << a.error << "\n"
                      << first_lines(slurp(asm_path), 60);
    // gpasm takes `return` on these chips as retlw 0 without a word, so the
    // text is checked as well.
    if (is_twelve_bit_chip(chip)) {
        const std::string fault = twelve_bit_instruction_fault(slurp(asm_path));
        if (!fault.empty()) {
            ADD_FAILURE() << "zekw wrote for the " << chip << " " << fault;
            // Clearing ok keeps assemble_and_run from simulating a program whose instructions
            // would not do what the text says.
            a.ok = false;
            a.error = fault;
        }
    }
    return a;
}

Assembly assemble_text(std::string_view chip, std::string_view asm_text, std::chrono::milliseconds time_limit) {
    auto folder = std::make_shared<RunFolder>();
    std::string path = folder->path() + "/test.asm";
    Assembly a;
    if (!spill(path, asm_text)) {
        a.error = "cannot write " + path;
    } else {
        a = assemble_file(chip, path, time_limit);
    }
    // The result takes over the folder in the failure case as well, so that the paths in it stay
    // valid as long as it does.
    a.folder = std::move(folder);
    return a;
}

// ---------------------------------------------------------------------------
// Simulating

unsigned SimResult::operator[](const std::string& name) const {
    // A name that was not read fails the test and gives 0, so the test goes on and can report its
    // other checks too.
    auto it = values.find(name);
    if (it == values.end()) {
        ADD_FAILURE() << "no value was read for '" << name << "'" << (error.empty() ? "" : ": ") << error;
        return 0;
    }
    return it->second;
}

// Gives the first pause at the label. When the run passes it several times, the later pauses are
// found only in marks.
std::uint64_t SimResult::cycles_at(const std::string& label) const {
    for (const CycleMark& m : marks)
        if (m.label == label) return m.cycles;
    ADD_FAILURE() << "the run did not pause at the cycle mark '" << label << "'" << (error.empty() ? "" : ": ")
                  << error;
    return 0;
}

// Goes in four stages: it resolves names to addresses, writes the gpsim script, runs it, and reads
// the output back by its markers. Anything wrong with the names returns before gpsim is started.
SimResult simulate(std::string_view chip, const std::string& cod_or_hex, const Stop& stop, std::uint64_t max_cycles,
                   const std::vector<Var>& vars, const SimOptions& options) {
    SimResult r;
    const fs::path image = fs::absolute(cod_or_hex);
    // A .cod file brings its symbols and its processor. For any other image the names must all
    // come from options.symbols.
    const bool is_cod = lower(image.extension().string()) == ".cod";
    std::string processor = chip_gpasm_name(chip);

    // The names: the .cod file's symbols, then the caller's.
    Symbols symbols;
    if (is_cod) {
        CodFile cod;
        if (!read_cod_file(image.string(), cod, r.error)) return r;
        if (cod.processor != processor) {
            // gpsim takes the processor from the .cod file; a name that does not
            // match it in the commands below would go wrong.
            r.error = image.string() + " is for " + cod.processor + ", not " + processor;
            return r;
        }
        symbols = std::move(cod.symbols);
    } else {
        std::error_code ec;
        if (!fs::exists(image, ec)) {
            r.error = "no program file " + image.string();
            return r;
        }
    }
    // A symbol of the caller replaces one of the same name from the file.
    for (const auto& [name, value] : options.symbols) symbols[name] = value;

    // A label wins over an address when both are given, and a negative address means that there is
    // none.
    if (!stop.label.empty()) {
        auto it = symbols.find(stop.label);
        if (it == symbols.end()) {
            r.error = missing_stop_label(stop.label);
            return r;
        }
        r.stop_address = it->second;
    } else if (stop.address >= 0) {
        r.stop_address = static_cast<std::uint32_t>(stop.address);
    } else {
        r.error = "no stop point";
        return r;
    }
    // The cycle break is set at max_cycles - 1, and a limit of 1 would make it the "break c 0"
    // that gpsim ignores.
    if (max_cycles < 2) {
        r.error = "the cycle limit must be at least 2";
        return r;
    }
    struct Wanted {
        std::string name;
        std::uint32_t address;
        int bytes;
    };
    std::vector<Wanted> wanted;
    // Goes through all the variables and collects the errors, so that one run names each of the
    // wrong ones. A two-byte variable at 0x1FF is refused, as it would end at 0x201, past the
    // limit of 0x200.
    for (const Var& v : vars) {
        auto it = symbols.find(v.name);
        if (it == symbols.end()) {
            r.error += "'" + v.name + "' is not a symbol of the program\n";
        } else if (v.bytes != 1 && v.bytes != 2) {
            r.error += "'" + v.name + "': only 1 or 2 bytes can be read\n";
        } else if (it->second + static_cast<std::uint32_t>(v.bytes) > 0x200) {
            r.error += "'" + v.name + "' at " + hex(it->second) + " is not in RAM (0x000-0x1ff)\n";
        } else {
            wanted.push_back({v.name, it->second, v.bytes});
        }
    }
    // Keyed by address, so of two labels at the same place only the later one in the list is
    // reported.
    std::map<std::uint32_t, std::string> mark_labels;
    for (const std::string& label : options.cycle_marks) {
        auto it = symbols.find(label);
        if (it == symbols.end()) {
            r.error += "the cycle mark '" + label + "' is not a symbol of the program\n";
        } else if (it->second == r.stop_address) {
            // The final run has to halt at the stop point, and a pause there would be spent before
            // it.
            r.error += "the cycle mark '" + label + "' is the stop point\n";
        } else {
            mark_labels[it->second] = label;
        }
    }
    if (!r.error.empty()) return r;

    // The commands. A line that gpsim cannot parse may spoil the next one, so
    // every command of ours that could fail is followed by an echo.
    const std::string gpsim_processor = "p" + processor;
    // The script and the log of writes live here and are deleted when this function returns, so
    // the log is read before that.
    RunFolder folder;
    std::string cmds;
    if (!options.keep_watchdog) {
        // WDTE is bit 2 of the configuration word on the 12-bit and 14-bit
        // PICs; bit 3 of the PIC12F6xx's, which gpsim names otherwise and
        // reads only at a reset.
        const bool f6 = processor.rfind("12f6", 0) == 0;
        const std::string config = gpsim_processor + (f6 ? ".CONFIG12F6" : ".CONFIG");
        // The masks clear one bit and keep the others: 0x3fff & 0x3ffb leaves bit 2 at zero, and
        // 0x3ff7 does the same for bit 3. The reset belongs before the RAM is filled, as it clears
        // the RAM.
        cmds += config + " = " + config + (f6 ? " & 0x3ff7\nreset\n" : " & 0x3ffb\n");
    }
    cmds += "echo " + kMarkLoaded + "\n";
    // gpsim clears RAM at reset, a 12-bit chip does not: a program that reads
    // a cell it never wrote must not pass by luck.
    if (is_twelve_bit_chip(chip))
        for (const auto& [address, value] : twelve_bit_ram_poison(chip))
            cmds += "reg(" + hex(address, 2) + ") = " + hex(value, 2) + "\n";
    // Written after the values above, so on a 12-bit chip the pattern replaces them where both
    // name a cell. Only the low byte of the pattern counts.
    if (options.ram_pattern)
        for (const unsigned address : general_purpose_ram(chip))
            cmds += "reg(" + hex(address, 2) + ") = " + hex(*options.ram_pattern & 0xFFu, 2) + "\n";
    const std::string trace_path = folder.path() + "/writes.log";
    if (!options.log_writes.empty()) {
        cmds += "log on " + trace_path + "\n";
        for (const std::string& reg : options.log_writes) cmds += "log w " + reg + "\necho\n";
    }
    // Each stimulus gets a node and a name with its index, and a list of cycle and level pairs. A
    // single change to low at cycle 100 is written as "{ 100, 0 }".
    for (std::size_t i = 0; i < options.stimuli.size(); ++i) {
        const PinStimulus& stimulus = options.stimuli[i];
        const std::string n = std::to_string(i);
        cmds += "node zek_node" + n + "\n";
        cmds += "stimulus asynchronous_stimulus\n";
        cmds += "initial_state " + std::to_string(stimulus.initial ? 1 : 0) + "\n";
        cmds += "start_cycle 0\n{ ";
        // With no changes the braces still get one pair, the initial level at cycle 0.
        if (stimulus.changes.empty()) cmds += "0, " + std::to_string(stimulus.initial ? 1 : 0);
        for (std::size_t c = 0; c < stimulus.changes.size(); ++c)
            cmds += (c ? ",\n  " : "") + std::to_string(stimulus.changes[c].first) + ", " +
                    std::to_string(stimulus.changes[c].second ? 1 : 0);
        cmds += " }\nname zek_stimulus" + n + "\nend\necho\n";
        cmds += "attach zek_node" + n + " zek_stimulus" + n + " " + stimulus.pin + "\necho\n";
    }
    if (!options.loads.empty()) cmds += "module library libgpsim_modules\necho\n";
    // Each load is a pulldown of 1000 ohms on a node of its own, attached to the pin given in the
    // options.
    for (std::size_t i = 0; i < options.loads.size(); ++i) {
        const std::string load = "zek_load" + std::to_string(i);
        cmds += "module load pulldown " + load + "\necho\n";
        cmds += load + ".resistance = 1000\necho\n";
        cmds += "node " + load + "_node\n";
        cmds += "attach " + load + "_node " + options.loads[i] + " " + load + ".pin\necho\n";
    }
    cmds += "echo " + kMarkWired + "\n";
    // Breaks when the instruction at the stop address is about to run, which is why r.pc can later
    // be compared with that address.
    cmds += "break e " + hex(r.stop_address) + "\n";
    // gpsim halts after the instruction that runs in cycle N (counting from 0),
    // so "break c N-1" ends the run after max_cycles cycles, or one more when
    // a two-cycle instruction was under way. It ignores "break c 0".
    cmds += "break c " + std::to_string(max_cycles - 1) + "\n";
    // At each pause: the cycles so far and where the run stands.
    for (const auto& [address, label] : mark_labels) cmds += "break e " + hex(address) + "\n";
    // The script has a fixed number of runs, so it must match the number of halts before the stop.
    // Two marks passed once each need 2 pauses; a mark in a loop of five passes needs
    // cycle_mark_stops, since with too few runs the last one would end at a mark.
    const std::size_t pauses = mark_labels.empty()        ? 0
                               : options.cycle_mark_stops ? options.cycle_mark_stops
                                                          : options.cycle_marks.size();
    for (std::size_t i = 0; i < pauses; ++i) cmds += "run\necho " + kMarkPause + "\ncycles\npc\n";
    cmds += "run\n";
    // The log is closed before the dump, so that it is complete when it is read after the run.
    if (!options.log_writes.empty()) cmds += "log off\n";
    cmds += "echo " + kMarkRam + "\n";
    cmds += "dump r\n";
    cmds += "echo " + kMarkCycles + "\n";
    cmds += "cycles\n";
    cmds += "echo " + kMarkEnd + "\n";
    cmds += "quit\n";
    const std::string cmd_path = folder.path() + "/run.stc";
    if (!spill(cmd_path, cmds)) {
        r.error = "cannot write " + cmd_path;
        return r;
    }
    std::vector<std::string> argv = {"gpsim", "-i", "-S", "disable"};
    // The .cod file tells gpsim the processor; a .hex file holds no such name, so it is given with
    // -p.
    if (is_cod) {
        argv.insert(argv.end(), {"-s", image.string(), "-c", cmd_path});
    } else {
        argv.insert(argv.end(), {"-p", gpsim_processor, "-c", cmd_path, image.string()});
    }

    const Clock::time_point start = Clock::now();
    ProcessResult p = run_process(argv, folder.path(), options.time_limit);
    r.wall_time = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    r.output = std::move(p.output);
    r.timed_out = p.timed_out;
    if (!p.started) {
        r.error = p.start_error;
        return r;
    }
    if (p.timed_out) {
        r.error = "gpsim was ended after " + std::to_string(options.time_limit.count()) + " ms";
        return r;
    }
    if (p.output_cut) {
        r.error = "gpsim printed more than " + std::to_string(kMaxOutput) + " bytes and was ended";
        return r;
    }

    // The RAM dump: "0020:  12 00 -- ..." lines, 16 cells each, then "pc = 0x..".
    std::string_view ram = section(r.output, kMarkRam, kMarkCycles);
    // A cell starts as -1 and keeps that value unless the dump shows two hex digits for it. The
    // "--" of a missing cell does not parse, so it stays -1.
    r.ram.assign(0x200, -1);
    bool any_row = false, have_pc = false;
    for (std::string_view line : split_lines(ram)) {
        std::vector<std::string_view> w = words(line);
        if (w.size() >= 17 && w[0].size() == 5 && w[0][4] == ':') {
            auto row = parse_number(w[0].substr(0, 4), 16);
            // A row must start at a multiple of 16; a line that merely looks like a row is passed
            // over.
            if (!row || *row % 16 != 0) continue;
            for (std::size_t i = 0; i < 16; ++i) {
                auto cell = parse_number(w[1 + i], 16);
                std::uint32_t at = *row + static_cast<std::uint32_t>(i);
                if (at < r.ram.size() && cell && w[1 + i].size() == 2) r.ram[at] = static_cast<int>(*cell);
            }
            any_row = true;
        } else if (w.size() == 3 && w[0] == "pc" && w[1] == "=" && w[2].substr(0, 2) == "0x") {
            if (auto pc = parse_number(w[2].substr(2), 16)) {
                r.pc = *pc;
                have_pc = true;
            }
        }
    }
    for (std::string_view line : split_lines(section(r.output, kMarkCycles, kMarkEnd))) {
        std::vector<std::string_view> w = words(line);
        // The count comes first on its line, as in "57 = 0x39", and is read as decimal.
        if (w.size() == 3 && w[1] == "=") {
            if (auto c = parse_number(w[0], 10)) r.cycles = *c;
        }
    }
    // The pauses: "N = 0x..." from cycles and "pc = 0x..." from pc.
    const std::uint32_t no_pc = 0xFFFFFFFFu;
    // Visits each pause marker ahead of the RAM marker and reads the text after it up to the next
    // marker.
    for (std::size_t at = r.output.find(kMarkPause); at != std::string::npos && at < r.output.find(kMarkRam);
         at = r.output.find(kMarkPause, at + 1)) {
        std::optional<std::uint64_t> cycles;
        std::uint32_t pc = no_pc;
        std::string_view rest = std::string_view(r.output).substr(at + kMarkPause.size());
        for (std::string_view line : split_lines(rest.substr(0, rest.find("==zek-harness-")))) {
            std::vector<std::string_view> w = words(line);
            if (w.size() != 3 || w[1] != "=") continue;
            if (w[0] == "pc" && w[2].substr(0, 2) == "0x") {
                if (auto v = parse_number(w[2].substr(2), 16)) pc = *v;
            } else if (auto c = parse_number(w[0], 10)) {
                // The first count in the text is the one from the cycles command; later lines of
                // the same shape are not taken.
                if (!cycles) cycles = *c;
            }
        }
        // A halt anywhere else, such as at the cycle limit, leaves no mark, and cycles_at then
        // reports the label as not reached.
        auto mark = mark_labels.find(pc);
        if (cycles && mark != mark_labels.end()) r.marks.push_back({mark->second, pc, *cycles});
    }
    // Without a row of RAM and a pc there is nothing to judge, so the start of gpsim's own output
    // becomes the error.
    if (!any_row || !have_pc) {
        r.error = "gpsim did not run the program:\n" + first_lines(r.output, 20);
        return r;
    }
    // Before the first marker: loading and the change of the configuration
    // word. A processor without that attribute would keep its watchdog.
    const std::size_t loaded = r.output.find(kMarkLoaded);
    // Only the text before the marker is searched, so that errors of later commands are not blamed
    // on the watchdog.
    const std::size_t parse_error = std::string_view(r.output).substr(0, loaded).find("***ERROR");
    if (!options.keep_watchdog && loaded != std::string::npos && parse_error != std::string::npos) {
        r.error =
            "gpsim could not turn the watchdog off:\n" + first_lines(std::string_view(r.output).substr(parse_error), 2);
        return r;
    }
    // The logged registers and the stimuli: gpsim refuses a name it does not
    // know with an error line, and then the run would check nothing.
    if (!options.log_writes.empty() || !options.stimuli.empty() || !options.loads.empty()) {
        // A syntax error names the command on the line after it.
        std::vector<std::string_view> wiring = split_lines(section(r.output, kMarkLoaded, kMarkWired));
        // The errors are added up without returning, so the RAM and the cycles can still be looked
        // at in the result.
        for (std::size_t i = 0; i < wiring.size(); ++i) {
            const bool syntax = wiring[i].find("***ERROR") != std::string_view::npos;
            if (!syntax && wiring[i].find("cannot be set") == std::string_view::npos) continue;
            r.error += "gpsim refused a logged register, a stimulus or a load: " + std::string(wiring[i]);
            if (syntax && i + 1 < wiring.size()) r.error += " " + std::string(wiring[i + 1]);
            r.error += "\n";
        }
    }
    if (!options.log_writes.empty()) {
        bool found = false;
        r.writes = read_register_writes(slurp(trace_path, &found));
        if (!found) r.error += "gpsim wrote no log of register writes\n";
    }
    // Two-byte values have their low byte at the lower address: 0x34 at 0x20 and 0x12 at 0x21 give
    // 0x1234. A cell that the dump did not show becomes an error and gets no value.
    for (const Wanted& w : wanted) {
        int lo = r.ram[w.address];
        int hi = w.bytes == 2 ? r.ram[w.address + 1] : 0;
        if (lo < 0 || hi < 0) {
            r.error += "'" + w.name + "' at " + hex(w.address) + " is not a RAM cell of the " + processor + "\n";
            continue;
        }
        r.values[w.name] = static_cast<unsigned>(lo) | static_cast<unsigned>(hi) << 8;
    }
    // Taken before the text about the stop is added, so ok tells whether the run could be read and
    // reached whether it came to the stop point.
    r.ok = r.error.empty();
    r.reached = r.pc == r.stop_address;
    if (!r.reached) {
        std::string where =
            stop.label.empty() ? hex(r.stop_address) : "'" + stop.label + "' (" + hex(r.stop_address) + ")";
        // Reaching max_cycles tells a program that ran on from one that gpsim halted earlier, for
        // example at a reset.
        r.error += "the stop " + where + " was not reached: " +
                   (r.cycles >= max_cycles ? "cycle limit of " + std::to_string(max_cycles) + " hit"
                                           : "gpsim stopped after " + std::to_string(r.cycles) + " cycles") +
                   " at pc " + hex(r.pc) + "\n";
        // gpsim halts at a reset (its BreakOnReset is on).
        if (r.output.find("Reset on Watch Dog Timer expire") != std::string::npos)
            r.error += "the watchdog reset the chip\n";
    }
    return r;
}

// ---------------------------------------------------------------------------
// Both, and the compiler in front

namespace {

// The common second half of run_program and compile_and_run: it expects r.assembly to be filled in
// and passes the options on to simulate.
void assemble_and_run(RunResult& r, std::string_view chip, const std::vector<Var>& vars, const RunOptions& options) {
    if (!r.assembly.ok) {
        r.error = "gpasm failed:\n" + r.assembly.error;
        return;
    }
    SimOptions sim;
    sim.time_limit = options.time_limit;
    sim.keep_watchdog = options.keep_watchdog;
    sim.ram_pattern = options.ram_pattern;
    sim.log_writes = options.log_writes;
    sim.stimuli = options.stimuli;
    sim.loads = options.loads;
    sim.cycle_marks = options.cycle_marks;
    sim.cycle_mark_stops = options.cycle_mark_stops;
    if (!options.simulated_chip.empty()) {
        sim.symbols = r.assembly.symbols;
        r.sim = simulate(options.simulated_chip, r.assembly.hex_path, options.stop, options.max_cycles, vars, sim);
    } else {
        r.sim = simulate(chip, r.assembly.cod_path, options.stop, options.max_cycles, vars, sim);
    }
    if (!r.sim.passed()) r.error = "gpsim: " + r.sim.error;
}

}  // namespace

RunResult run_program(std::string_view chip, std::string_view asm_text, const std::vector<Var>& vars,
                      const RunOptions& options) {
    RunResult r;
    // A failed assembly is not checked here, because assemble_and_run turns it into the error of
    // the result.
    r.assembly = assemble_text(chip, asm_text, options.time_limit);
    assemble_and_run(r, chip, vars, options);
    return r;
}

RunResult compile_and_run(std::string_view chip, std::string_view c_source,
                          const std::vector<std::string>& zekw_switches, const std::vector<Var>& vars,
                          const RunOptions& options) {
    RunResult r;
    auto folder = std::make_shared<RunFolder>();
    // Set before the first return, so that the files stay as long as the result also when the
    // compiler fails.
    r.assembly.folder = folder;
    const std::string dir = folder->path();
    if (!spill(dir + "/test.c", c_source)) {
        r.error = "cannot write " + dir + "/test.c";
        return r;
    }
    std::error_code ec;
    // An empty configuration folder inside the run folder, given to zekw as XDG_CONFIG_HOME, keeps
    // the settings of the user's account out of the test.
    fs::create_directories(dir + "/config", ec);

    // The chip goes to zekw under the compiler's own name: "16c58b" becomes "-PPIC16C58". An empty
    // options.zekw means the program in the build's folder.
    std::vector<std::string> argv = {options.zekw.empty() ? std::string(ZEK_BIN_DIR "/zekw") : options.zekw,
                                     "-P" + chip_compiler_name(chip)};
    argv.insert(argv.end(), zekw_switches.begin(), zekw_switches.end());
    argv.insert(argv.end(), {"-otest.asm", "test.c"});
    ProcessResult p = run_process(argv, dir, options.time_limit, {{"XDG_CONFIG_HOME", dir + "/config"}});

    bool have_err = false;
    std::string err = slurp(dir + "/test.err", &have_err);
    // The carriage returns are taken out so that tests can compare the messages with plain
    // newlines.
    err.erase(std::remove(err.begin(), err.end(), '\r'), err.end());
    r.compiler_messages = err;
    if (!p.output.empty()) r.compiler_messages += (err.empty() ? "" : "\n") + p.output;

    if (!p.started) {
        r.error = "zekw: " + p.start_error;
        return r;
    }
    if (p.timed_out) {
        r.error = "zekw was ended after " + std::to_string(options.time_limit.count()) + " ms";
        return r;
    }
    // An exit code of 0 without test.asm counts as a failure too. The error carries the messages
    // file and the printed output, as far as there are any.
    if (p.exit_code != 0 || !fs::exists(dir + "/test.asm", ec)) {
        r.error = "zekw failed (exit code " + std::to_string(p.exit_code) + ")" +
                  (have_err ? ", test.err:\n" + err : ", no error file") +
                  (p.output.empty() ? "" : "\noutput:\n" + p.output);
        return r;
    }
    r.assembly = assemble_zekw_output(chip, dir + "/test.asm", options.time_limit);
    // The assignment above replaced the whole Assembly, and assemble_file sets no folder, so it is
    // put back. The local pointer kept the files alive in between.
    r.assembly.folder = folder;
    assemble_and_run(r, chip, vars, options);
    return r;
}

}  // namespace zek_test

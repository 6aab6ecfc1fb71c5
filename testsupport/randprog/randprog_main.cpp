// The long run of the random programs:
//
//   randprog --family SX28AC --count 10000 --seed 1 [--shapes small,deep]
//            [--options "-O0;-O2;-O2 -md"] [--out folder] [--show N] [--refusals 1] [--print 1]
//            [--zekw path] [--every N] [--with consts,blocks,placed,asm,asmcall]
//
// makes count programs for each family (a chip name, a comma-separated list
// of them, or "all" for every chip of the catalogue), from seed, seed + 1,
// ..., cycling through the shapes, runs each at every option set and prints,
// per chip and option set, how many were right, refused by name and wrong,
// and the totals. With --family any, count programs in all, each on one
// chip drawn from the whole catalogue: the RAM layouts in turn (every
// family's), and among the chips of the layout one picked by the program's
// seed. A wrong program is written into the output
// folder as <chip>_<shape>_<seed><switches>.c with the switches and the fault at its
// top. The exit code is 1 when any program was wrong. --refusals 1 prints
// each refusal's message, --print 1 prints the programs and runs none; the
// tallies are printed every N programs per family (100). --with switches on
// features every program then holds besides its shape (randprog.h):
// constant subtrees, nested blocks with initialised locals, a function placed
// by `@`, inline assembly, and calls from it.
//
//   randprog --source prog.c [--source more.c] [--family <chip|all>] [--options ...] [--zekw path]
//
// runs programs written by hand instead, with the values their `// expect`
// lines give (see userprog.h), on every chip of the family (all when none is
// named) and at every option set, and prints for each whether it ended right,
// was refused by name (with zekw's message) or is wrong (with the fault).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "randprog.h"
#include "randprog_run.h"
#include "userprog.h"

namespace {

std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, by))
        if (!part.empty()) out.push_back(part);
    return out;
}

int usage() {
    std::cerr
        << "usage: randprog --family <chip|all|any> --count N --seed S [--shapes a,b] [--options \"-O0;-O2;-O2 -md\"]"
           " [--out folder] [--show N] [--refusals 1] [--print 1] [--zekw path] [--every N]"
           " [--with consts,blocks,placed,asm,asmcall]\n"
           "       randprog --source prog.c [--source more.c] [--family <chip|all>] [--options ...] [--zekw path]"
           " (runs programs written by hand, judged by their \"// expect NAME = VALUE\" lines)\nchips:";
    for (const zek_randprog::Chip& c : zek_randprog::chips()) std::cerr << " " << c.name;
    std::cerr << "\nshapes:";
    for (const zek_randprog::Shape& s : zek_randprog::shapes()) std::cerr << " " << s.name;
    std::cerr << "\n";
    return 2;
}

// The first line of zekw's messages that names the chip's limit.
std::string limit_line(const std::string& messages) {
    std::istringstream lines(messages);
    std::string line;
    while (std::getline(lines, line))
        if (zek_randprog::refused_by_name(line)) return line;
    return messages;
}

// Runs the hand-written programs on the chips at each option set; 1 when any
// ends wrong or cannot be read.
int run_sources(const std::vector<std::string>& files, const std::vector<const zek_randprog::Chip*>& chips,
                const std::vector<std::string>& option_sets) {
    bool any_wrong = false;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        zek_randprog::Program p;
        std::string error;
        if (!in || !zek_randprog::program_from_source(text.str(), &p, &error)) {
            std::cout << file << ": " << (in ? error : "cannot be read") << std::endl;
            any_wrong = true;
            continue;
        }
        for (const zek_randprog::Chip* chip : chips) {
            for (const std::string& options : option_sets) {
                const zek_randprog::Outcome o = zek_randprog::run(p, *chip, zek_randprog::split_switches(options));
                std::cout << file << " " << chip->name << " " << options << ": ";
                if (o.verdict == zek_randprog::Verdict::Right)
                    std::cout << "right";
                else if (o.verdict == zek_randprog::Verdict::Refused)
                    std::cout << "refused by name: " << limit_line(o.detail);
                else
                    std::cout << "WRONG: " << o.detail;
                std::cout << std::endl;
                any_wrong = any_wrong || o.verdict == zek_randprog::Verdict::Wrong;
            }
        }
    }
    return any_wrong ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string family, shapes_text, options_text = "-O0;-O2;-O2 -md", out = "randprog_wrong";
    long long count = -1;
    unsigned long long seed = 1;
    int show = 3;
    bool refusals = false;
    bool print = false;
    std::vector<std::string> sources;
    long long every = 100;  // programs per family between two tallies
    zek_randprog::Features features;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string v = argv[++i];
        if (a == "--family")
            family = v;
        else if (a == "--count")
            count = std::atoll(v.c_str());
        else if (a == "--seed")
            seed = std::strtoull(v.c_str(), nullptr, 10);
        else if (a == "--shapes")
            shapes_text = v;
        else if (a == "--options")
            options_text = v;
        else if (a == "--out")
            out = v;
        else if (a == "--show")
            show = std::atoi(v.c_str());
        else if (a == "--refusals")
            refusals = v == "1";
        else if (a == "--print")
            print = v == "1";
        else if (a == "--zekw")
            zek_randprog::use_zekw(v);
        else if (a == "--source")
            sources.push_back(v);
        else if (a == "--every")
            every = std::max(1LL, std::atoll(v.c_str()));
        else if (a == "--with") {
            if (!zek_randprog::parse_features(v, &features)) return usage();
        } else
            return usage();
    }
    if (!sources.empty() && family.empty()) family = "all";
    if (family.empty() || (count < 0 && sources.empty())) return usage();
    std::vector<const zek_randprog::Chip*> chips;
    const bool draw = family == "any";
    for (const std::string& f : split(draw ? "all" : family, ','))
        if (f == "all")
            for (const zek_randprog::Chip& c : zek_randprog::chips()) chips.push_back(&c);
        else if (const zek_randprog::Chip* c = zek_randprog::find_chip(f))
            chips.push_back(c);
        else
            return usage();
    std::vector<const zek_randprog::Shape*> shapes;
    if (shapes_text.empty())
        for (const zek_randprog::Shape& s : zek_randprog::shapes()) shapes.push_back(&s);
    for (const std::string& s : split(shapes_text, ','))
        if (const zek_randprog::Shape* shape = zek_randprog::find_shape(s))
            shapes.push_back(shape);
        else
            return usage();
    const std::vector<std::string> option_sets = split(options_text, ';');
    if (!sources.empty()) return run_sources(sources, chips, option_sets);
    const std::string with = zek_randprog::feature_names(features);
    std::cout << "randprog: seed " << seed << ", " << count << (with.empty() ? "" : " (with " + with + ")")
              << (draw ? " programs, each on a chip drawn from the catalogue" : " programs per family") << std::endl;
    const std::vector<std::vector<const zek_randprog::Chip*>> layouts = zek_randprog::chips_by_layout();
    // The chips program n runs on.
    auto chips_of = [&](long long n) {
        if (!draw) return chips;
        const std::vector<const zek_randprog::Chip*>& layout = layouts[static_cast<std::size_t>(n) % layouts.size()];
        std::mt19937_64 pick(seed + static_cast<unsigned long long>(n));
        return std::vector<const zek_randprog::Chip*>{layout[pick() % layout.size()]};
    };

    struct Tally {
        long right = 0, refused = 0, wrong = 0;
    };
    std::map<std::string, Tally> tally;
    std::map<std::string, int> shown;
    bool any_wrong = false;
    for (long long n = 0; n < count; ++n) {
        for (const zek_randprog::Chip* chip : chips_of(n)) {
            const zek_randprog::Shape& shape = *shapes[static_cast<std::size_t>(n) % shapes.size()];
            const zek_randprog::Program p =
                zek_randprog::generate(*chip, shape, seed + static_cast<unsigned long long>(n), features);
            if (print) {
                std::cout << p.source;
                continue;
            }
            for (const std::string& options : option_sets) {
                const zek_randprog::Outcome o = zek_randprog::run(p, *chip, zek_randprog::split_switches(options));
                Tally& t = tally[std::string(chip->name) + " " + options];
                const std::string key = std::string(chip->name) + " " + options + " " + shape.name;
                if (o.verdict == zek_randprog::Verdict::Right) {
                    ++t.right;
                } else if (o.verdict == zek_randprog::Verdict::Refused) {
                    ++t.refused;
                    if (refusals)
                        std::cout << "refused " << key << " seed " << p.seed << ": " << limit_line(o.detail) << "\n";
                } else {
                    ++t.wrong;
                    any_wrong = true;
                    std::filesystem::create_directories(out);
                    std::string switches;
                    for (const std::string& w : zek_randprog::split_switches(options)) switches += w;
                    const std::string file =
                        out + "/" + chip->name + "_" + shape.name + "_" + std::to_string(p.seed) + switches + ".c";
                    // Every line of the detail (the compiler's messages) as a
                    // comment, so that the file compiles as it stands.
                    std::string detail;
                    std::istringstream detail_lines(o.detail);
                    for (std::string line; std::getline(detail_lines, line);) detail += "// " + line + "\n";
                    std::ofstream(file) << "// zekw -P" << chip->name << " " << options << "\n"
                                        << (with.empty() ? "" : "// randprog --with " + with + "\n") << detail
                                        << p.source;
                    if (shown[key]++ < show)
                        std::cout << "WRONG " << key << " seed " << p.seed << ": " << o.detail << " (" << file << ")"
                                  << std::endl;
                }
            }
        }
        if ((n + 1) % every == 0 || n + 1 == count) {
            std::cout << "after " << (n + 1) << (draw ? " programs:\n" : " programs per family:\n");
            Tally total;
            for (const auto& [k, t] : tally) {
                std::cout << "  " << k << ": right " << t.right << ", refused by name " << t.refused << ", wrong "
                          << t.wrong << "\n";
                total.right += t.right;
                total.refused += t.refused;
                total.wrong += t.wrong;
            }
            std::cout << "  all runs: right " << total.right << ", refused by name " << total.refused << ", wrong "
                      << total.wrong << "\n"
                      << std::flush;
        }
    }
    return any_wrong ? 1 : 0;
}

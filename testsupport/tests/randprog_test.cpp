// The short run of the random programs: a few hundred programs over every
// family and option set, each compiled by zekw and run (gpsim, the SX model)
// to the values the host computes for it. The seeds are printed; the long
// runs use the randprog program beside these tests.
#include <gtest/gtest.h>

#include <cctype>
#include <iostream>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "pic_harness.h"
#include "randprog.h"
#include "randprog_run.h"
#include "userprog.h"

namespace {

using zek_randprog::Verdict;

// One line of the short run: the chip, its shapes (comma-separated, taken in
// turn), its option sets (semicolon-separated), how many programs, the first
// seed, and the features the programs hold besides (randprog.h).
struct ShortRunLine {
    const char* chip;
    const char* shapes;
    const char* options;
    unsigned programs;
    std::uint64_t seed;
    const char* features = "";
};

const ShortRunLine kShortRun[] = {
    {"PIC16F84", "small,deep,calls,control,irq,port_irq", "-O0;-O2;-O2 -md", 10, 1000},
    // Fourteen programs in two cases that run side by side: the second takes
    // the shapes on where the first left them.
    {"PIC16F877", "small,deep,calls,control,fill,irq,port_irq,pages", "-O0;-O2;-O2 -md", 7, 2000},
    {"PIC16F877", "pages,small,deep,calls,control,fill,irq,port_irq", "-O0;-O2;-O2 -md", 7, 2007},
    // A long port handler: every edge is served, each with its own levels.
    {"PIC16F877", "port_irq", "-O0;-O2 -md", 1, 3000094},
    // A guarded jump on the first word of a new page, into that page, with
    // PCLATH still holding the page the code ran on from.
    {"PIC16F877", "pages", "-O2", 1, 1000547},
    {"PIC16F877", "deep", "-O0", 1, 1000877},
    {"PIC12C509", "small,deep,calls,control", "-O0;-O2;-O2 -md", 10, 3000},
    // A difference of two numbers below zero, which folds into a 16-bit
    // number, is not written where an 8-bit value is wanted.
    {"PIC12C509", "irq", "-O0;-O2;-O2 -md", 1, 30005261},
    // A program of both pages of the PIC16C56, whose page bit gpsim ignores.
    {"PIC16CR56", "pages", "-O0;-O2;-O2 -md", 1, 1000125},
    {"PIC16C57", "small,deep,calls,control", "-O0;-O2;-O2 -md", 10, 4000},
    // The program's last jump, into the page the code has just run on into.
    {"PIC16C57", "deep", "-O2", 1, 20007213},
    // A carry into a work cell beyond the global registers, written without
    // its destination, selects the cell's bank.
    {"PIC16C57", "fill", "-O0;-O2", 1, 100596},
    {"PIC16C57", "port_irq", "-O2", 1, 100502},
    {"SX28AC", "small,deep,calls,control,fill,pages", "-O0;-O2;-O2 -md", 12, 5000},
    {"SX52BD", "small,deep,calls,control,fill,pages", "-O0;-O2;-O2 -md", 12, 6000},
    // A jump at the first word of a new page, and a loop whose far exit
    // behind a skip meets the jump back at a page boundary.
    {"SX28AC", "deep", "-O2 -md", 1, 5005},
    {"SX28AC", "deep", "-O0", 1, 100553},
    // Interrupts on the SX model: a timer, and port B read by the handler.
    {"SX28AC", "port_irq,irq", "-O0;-O2;-O2 -md", 8, 7100},
    {"SX52BD", "port_irq,irq", "-O0;-O2;-O2 -md", 8, 7100},
    // Increments and decrements of chars and ints taken as operands, before
    // and after their value is taken: in sums, products, indexes, conditions,
    // loop tests, call arguments and returns; the value the expression took
    // stays where the step leaves it.
    {"PIC16F84", "steps", "-O0;-O2;-O2 -md", 4, 1},
    {"PIC16F877", "steps", "-O0;-O2;-O2 -md", 4, 1},
    {"PIC12C509", "steps", "-O0;-O2;-O2 -md", 4, 15},
    {"PIC16C57", "steps", "-O0;-O2;-O2 -md", 4, 1},
    {"SX28AC", "steps", "-O0;-O2;-O2 -md", 4, 5},
    {"SX52BD", "steps", "-O0;-O2;-O2 -md", 4, 45},
    // Inline assembly (labels of every shape and case, those holding "call"
    // among them, jumps to them, relative jumps), and the last function
    // placed by `@` where the rest of the code seldom reaches, a table of
    // returned numbers in it where it starts a page.
    {"PIC16F84", "small,control", "-O0;-O2;-O2 -md", 2, 8000, "asm,placed,asmtable"},
    {"PIC16F877", "small,control", "-O0;-O2;-O2 -md", 2, 8000, "asm,placed,asmtable"},
    {"PIC12C509", "small,control", "-O0;-O2;-O2 -md", 2, 8010, "asm,placed,asmtable"},
    {"PIC16C57", "small,control", "-O0;-O2;-O2 -md", 2, 8000, "asm,placed,asmtable"},
    {"SX28AC", "small,control", "-O0;-O2;-O2 -md", 2, 8000, "asm,placed,asmtable"},
    {"SX52BD", "small,control", "-O0;-O2;-O2 -md", 2, 8000, "asm,placed,asmtable"},
    {"PIC16F877", "steps", "-O0;-O2 -md", 1, 8101, "asm"},
    {"PIC12C509", "steps", "-O0;-O2 -md", 1, 8101, "asm"},
    {"PIC16C57", "steps", "-O0;-O2 -md", 1, 8101, "asm"},
    {"SX28AC", "steps", "-O0;-O2 -md", 1, 8101, "asm"},
    {"SX52BD", "steps", "-O0;-O2 -md", 1, 8101, "asm"},
    // Constant subtrees, folded in 16 bits at any depth.
    {"PIC16F877", "small,deep", "-O0;-O2;-O2 -md", 2, 8200, "consts"},
    {"PIC12C509", "small,deep", "-O0;-O2;-O2 -md", 2, 8200, "consts"},
    {"PIC16C57", "small,deep", "-O0;-O2;-O2 -md", 2, 8200, "consts"},
    {"SX28AC", "deep", "-O0;-O2;-O2 -md", 1, 8203, "consts"},
    {"SX52BD", "deep", "-O0;-O2;-O2 -md", 1, 8203, "consts"},
    // Nested blocks whose locals are set each time they are entered.
    {"PIC16F877", "control", "-O0;-O2;-O2 -md", 1, 8308, "blocks"},
    {"PIC12C509", "control", "-O0;-O2;-O2 -md", 1, 8306, "blocks"},
    {"PIC16C57", "control,calls", "-O0;-O2;-O2 -md", 2, 8300, "blocks"},
    {"SX28AC", "control,calls", "-O0;-O2;-O2 -md", 2, 8300, "blocks"},
    {"SX52BD", "control,calls", "-O0;-O2;-O2 -md", 2, 8300, "blocks"},
    // Inline calls behind labels of every shape.
    {"PIC16F877", "calls", "-O2;-O2 -md", 1, 8406, "asmcall"},
    {"PIC12C509", "calls", "-O2;-O2 -md", 1, 8406, "asmcall"},
    {"PIC16C57", "small", "-O2;-O2 -md", 1, 8409, "asmcall"},
    {"SX28AC", "small", "-O2;-O2 -md", 1, 8409, "asmcall"},
    {"SX52BD", "small", "-O2;-O2 -md", 1, 8409, "asmcall"},
    // Inline bank lines, and on SX page lines, that the C code after them reads.
    {"PIC16F877", "small", "-O2;-O2 -md", 1, 8500, "asmbank"},
    {"PIC16C57", "control", "-O2;-O2 -md", 1, 8503, "asmbank"},
    {"SX28AC", "small", "-O2;-O2 -md", 1, 8510, "asmbank"},
    {"SX52BD", "small", "-O2;-O2 -md", 1, 8512, "asmbank"},
    {"SX28AC", "small,control", "-O2;-O2 -md", 2, 8600, "asmpage"},
    {"SX52BD", "small,control", "-O2;-O2 -md", 2, 8600, "asmpage"},
    // A relative jump over an increment of a bank 0 global where bank 1 is
    // selected: the bank line in front of the increment is skipped with it.
    {"PIC16C64", "deep", "-O2", 1, 2, "asmbank"},
    {"PIC16C74B", "deep", "-O2", 1, 8, "asmbank"},
    // A constant subtree as an operand, which the compiler folds in 16 bits
    // with the numbers beside it: a divisor that folds to 0 ("Divide by
    // Zero"), a product whose model took node widths.
    {"PIC16F84", "steps", "-O0", 1, 102152, "consts,blocks,placed,asm,asmcall,asmbank,asmpage,asmtable"},
    {"PIC16C642", "irq", "-O0", 1, 98176, "consts,blocks,placed,asm,asmcall,asmbank,asmpage,asmtable"},
};

void PrintTo(const ShortRunLine& line, std::ostream* out) {
    *out << line.chip << " " << line.shapes << " (" << line.options << "), " << line.programs << " programs from seed "
         << line.seed;
    if (*line.features) *out << " with " << line.features;
}

std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> out;
    std::string part;
    for (char c : text + by) {
        if (c != by) {
            part += c;
        } else if (!part.empty()) {
            out.push_back(part);
            part.clear();
        }
    }
    return out;
}

class ShortRun : public ::testing::TestWithParam<ShortRunLine> {};

TEST_P(ShortRun, EveryProgramEndsRightOrIsRefusedByName) {
    ZEK_REQUIRE_GPUTILS();
    const ShortRunLine& run = GetParam();
    const zek_randprog::Chip* chip = zek_randprog::find_chip(run.chip);
    ASSERT_NE(chip, nullptr);
    const std::vector<std::string> shapes = split(run.shapes, ',');
    const std::vector<std::string> options = split(run.options, ';');
    zek_randprog::Features features;
    ASSERT_TRUE(zek_randprog::parse_features(run.features, &features)) << run.features;
    std::cout << "random programs for the " << run.chip << ": seeds " << run.seed << " to "
              << run.seed + run.programs - 1 << (*run.features ? std::string(" with ") + run.features : "")
              << std::endl;
    int right = 0;
    for (unsigned n = 0; n < run.programs; ++n) {
        const zek_randprog::Shape* shape = zek_randprog::find_shape(shapes[n % shapes.size()]);
        ASSERT_NE(shape, nullptr) << shapes[n % shapes.size()];
        const zek_randprog::Program p = zek_randprog::generate(*chip, *shape, run.seed + n, features);
        for (const std::string& o : options) {
            const zek_randprog::Outcome outcome = zek_randprog::run(p, *chip, zek_randprog::split_switches(o));
            EXPECT_NE(outcome.verdict, Verdict::Wrong) << run.chip << " " << o << ", shape " << shape->name << ", seed "
                                                       << p.seed << ": " << outcome.detail << "\n"
                                                       << p.source;
            if (outcome.verdict == Verdict::Right) ++right;
        }
    }
    // Most programs fit their chip: a run that refuses them all checks nothing.
    EXPECT_GT(right, static_cast<int>(run.programs * options.size() / 2));
}

// Every chip of the catalogue, one program each: the shapes and option sets
// in turn, from seed 65000 on (the chip's place in the list added). A chip
// gpsim lacks runs on one with its registers and RAM, or on the SX model.
class CatalogueRun : public ::testing::TestWithParam<std::size_t> {};

TEST_P(CatalogueRun, EveryChipEndsRightOrIsRefusedByName) {
    ZEK_REQUIRE_GPUTILS();
    const std::size_t i = GetParam();
    const zek_randprog::Chip& chip = zek_randprog::chips()[i];
    const zek_randprog::Shape& shape = zek_randprog::shapes()[i % zek_randprog::shapes().size()];
    const char* const option_sets[] = {"-O0", "-O2", "-O2 -md"};
    const std::string options = option_sets[i % 3];
    const zek_randprog::Program p = zek_randprog::generate(chip, shape, 65000 + i);
    std::cout << "random program for the " << chip.name << ": shape " << shape.name << ", seed " << p.seed << ", "
              << options << std::endl;
    const zek_randprog::Outcome outcome = zek_randprog::run(p, chip, zek_randprog::split_switches(options));
    EXPECT_NE(outcome.verdict, Verdict::Wrong) << chip.name << " " << options << ", shape " << shape.name << ", seed "
                                               << p.seed << ": " << outcome.detail << "\n"
                                               << p.source;
}

std::vector<std::size_t> chip_indexes() {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < zek_randprog::chip_names().size(); ++i) out.push_back(i);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CatalogueRun, ::testing::ValuesIn(chip_indexes()),
                         [](const ::testing::TestParamInfo<std::size_t>& i) {
                             std::string name(zek_randprog::chip_names()[i.param]);
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// The chips' facts come from the compiler's catalogue: the whole of it, but
// the two the assembler lacks.
TEST(RandomPrograms, TheChipsAreTheCataloguesWithItsFacts) {
    EXPECT_EQ(zek_randprog::chips().size(), 90u);
    struct Case {
        const char* chip;
        zek_randprog::Core core;
        unsigned ram, stack, words;
        bool interrupts, port_b;
    };
    const Case cases[] = {
        {"PIC16F84", zek_randprog::Core::Pic14, 68, 8, 1024, true, true},
        {"PIC16F877", zek_randprog::Core::Pic14, 368, 8, 8192, true, true},
        {"PIC12C509", zek_randprog::Core::Pic12, 41, 2, 1024, false, true},
        {"PIC16C57", zek_randprog::Core::Pic12, 72, 2, 2048, false, true},
        {"SX28AC", zek_randprog::Core::Sx, 136, 8, 2048, true, true},
        {"SX52BD", zek_randprog::Core::Sx, 134, 8, 4096, true, true},
        // All RAM in bank 0: 0x70-0x7F shared on the one, nothing on the other.
        {"PIC16C620A", zek_randprog::Core::Pic14, 96, 8, 512, true, true},
        {"PIC16C621", zek_randprog::Core::Pic14, 80, 8, 1024, false, true},
        {"PIC16F874", zek_randprog::Core::Pic14, 192, 8, 4096, false, true},
        {"PIC12C671", zek_randprog::Core::Pic14, 128, 8, 1024, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chip);
        const zek_randprog::Chip* chip = zek_randprog::find_chip(c.chip);
        ASSERT_NE(chip, nullptr);
        EXPECT_EQ(chip->core, c.core);
        EXPECT_EQ(chip->ram, c.ram);
        EXPECT_EQ(chip->stack, c.stack);
        EXPECT_EQ(chip->words, c.words);
        EXPECT_EQ(chip->interrupts, c.interrupts);
        EXPECT_EQ(chip->port_b, c.port_b);
    }
    EXPECT_EQ(zek_randprog::find_chip("PIC16C641"), nullptr);
    std::size_t grouped = 0;
    for (const auto& layout : zek_randprog::chips_by_layout()) grouped += layout.size();
    EXPECT_EQ(grouped, zek_randprog::chips().size());
    // The chips' cases are named from the short list: it names them in order.
    std::vector<std::string_view> names;
    for (const zek_randprog::Chip& chip : zek_randprog::chips()) names.emplace_back(chip.name);
    EXPECT_EQ(names, zek_randprog::chip_names());
}

// A program with more globals than the chip has RAM is refused with a
// message that names what does not fit, on every chip and option set: it is
// never compiled into one that runs. The catalogue's chips are taken fifteen
// to a case, so that the cases share the machine's cores.
constexpr std::size_t CHIPS_PER_CASE = 15;

std::vector<std::size_t> chip_groups() {
    std::vector<std::size_t> firsts;
    for (std::size_t first = 0; first < zek_randprog::chip_names().size(); first += CHIPS_PER_CASE)
        firsts.push_back(first);
    return firsts;
}

class RandomPrograms : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RandomPrograms, AProgramTheChipCannotHoldIsRefusedByName) {
    ZEK_REQUIRE_GPUTILS();
    const zek_randprog::Shape overfull = {"overfull", 1, 3, 2, 180, zek_randprog::Irq::None, 1};
    const std::size_t first = GetParam();
    const std::size_t end = std::min(first + CHIPS_PER_CASE, zek_randprog::chips().size());
    for (std::size_t i = first; i < end; ++i) {
        const zek_randprog::Chip& chip = zek_randprog::chips()[i];
        const zek_randprog::Program p = zek_randprog::generate(chip, overfull, 7);
        for (const char* o : {"-O0", "-O2 -md"}) {
            const zek_randprog::Outcome outcome = zek_randprog::run(p, chip, zek_randprog::split_switches(o));
            EXPECT_EQ(outcome.verdict, Verdict::Refused) << chip.name << " " << o << ": " << outcome.detail;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Chips, RandomPrograms, ::testing::ValuesIn(chip_groups()),
                         [](const ::testing::TestParamInfo<std::size_t>& first) {
                             const std::size_t last =
                                 std::min(first.param + CHIPS_PER_CASE, zek_randprog::chip_names().size()) - 1;
                             return std::string(zek_randprog::chip_names()[first.param]) + "_To_" +
                                    std::string(zek_randprog::chip_names()[last]);
                         });

// A value that differs from the host's, or a refusal that names no limit, is
// wrong on every family.
TEST(RandomPrograms, AWrongValueOrAnotherRefusalIsWrong) {
    ZEK_REQUIRE_GPUTILS();
    for (const char* name : {"PIC16F877", "PIC12C509", "PIC16C57", "SX28AC"}) {
        const zek_randprog::Chip& chip = *zek_randprog::find_chip(name);
        zek_randprog::Program p = zek_randprog::generate(chip, *zek_randprog::find_shape("small"), 11);
        ASSERT_EQ(zek_randprog::run(p, chip, {"-O2"}).verdict, Verdict::Right) << name << "\n" << p.source;
        zek_randprog::Program off = p;
        off.expected.back().values.back() ^= 1;
        const zek_randprog::Outcome o = zek_randprog::run(off, chip, {"-O2"});
        EXPECT_EQ(o.verdict, Verdict::Wrong) << name;
        EXPECT_NE(o.detail.find(off.expected.back().symbol), std::string::npos) << o.detail;
        zek_randprog::Program broken = p;
        broken.source += "int x = ;\n";
        EXPECT_EQ(zek_randprog::run(broken, chip, {"-O2"}).verdict, Verdict::Wrong) << name;
    }
}

// On a 12-bit chip the last word holds the reset vector: code that reaches it
// is refused by name, never handed to the assembler to be overwritten.
TEST(RandomPrograms, TwelveBitCodeUpToTheResetVectorIsRefusedByName) {
    ZEK_REQUIRE_GPUTILS();
    const zek_randprog::Chip* chip = zek_randprog::find_chip("PIC16C57");
    ASSERT_NE(chip, nullptr);
    const zek_randprog::Program p = zek_randprog::generate(*chip, *zek_randprog::find_shape("pages"), 20007843);
    const zek_randprog::Outcome o = zek_randprog::run(p, *chip, {"-O2"});
    EXPECT_EQ(o.verdict, Verdict::Refused) << o.detail;
    EXPECT_NE(o.detail.find("The program needs 2049 words of program memory; the PIC16C57 has 2048"), std::string::npos)
        << o.detail;
}

// A program without the label end_of_test cannot be run to its end: it is
// refused as wrong, with the same words on every family, whether gpsim or
// the SX model would run it.
TEST(RandomPrograms, AProgramWithoutItsEndLabelIsWrongOnEveryFamily) {
    ZEK_REQUIRE_GPUTILS();
    zek_randprog::Program p;
    std::string error;
    ASSERT_TRUE(zek_randprog::program_from_source(
        "char r;\n// expect r = 5\nvoid main(void)\n{\n    r = 5;\n    while (1) ;\n}\n", &p, &error))
        << error;
    for (const char* name : {"PIC16F84", "PIC12C509", "PIC16C52", "SX28AC"}) {
        SCOPED_TRACE(name);
        const zek_randprog::Chip* chip = zek_randprog::find_chip(name);
        ASSERT_NE(chip, nullptr);
        const zek_randprog::Outcome o = zek_randprog::run(p, *chip, {"-O2"});
        EXPECT_EQ(o.verdict, Verdict::Wrong);
        EXPECT_NE(o.detail.find("the stop label 'end_of_test' is not a symbol of the program"), std::string::npos)
            << o.detail;
    }
}

// The features are switched on by their names, each on its own, and a
// program holds what its switch names on every family; without them a seed
// gives the program it always gave.
TEST(RandomPrograms, EachFeatureIsSwitchedOnByItsNameOnEveryFamily) {
    zek_randprog::Features none;
    zek_randprog::Features f;
    EXPECT_TRUE(zek_randprog::parse_features("", &f));
    EXPECT_EQ(zek_randprog::feature_names(f), "");
    EXPECT_FALSE(zek_randprog::parse_features("consts,nothing", &f));
    EXPECT_EQ(zek_randprog::feature_names(f), "") << "a refused list changes nothing";
    // A switch of the inline code switches the inline code on.
    ASSERT_TRUE(zek_randprog::parse_features("asmpage", &f));
    EXPECT_EQ(zek_randprog::feature_names(f), "asm,asmpage");
    struct Case {
        const char* feature;
        std::regex shows;  // in the source of one program of the seeds, at least
        bool sx_only;
        bool pic_only = false;
    };
    const Case cases[] = {
        // A fold of numbers with a fold of numbers beside a number.
        {"consts",
         std::regex(
             R"(\(\(~?\d+( [-+*/%&|^<>]+ \d+)?\) [-+*/%&|^<>]+ \d+\)|\(\d+ [-+*/%&|^<>]+ \(~?\d+( [-+*/%&|^<>]+ \d+)?\)\))"),
         false},
        {"blocks", std::regex(R"(\n +(char|int) b\d+ = )"), false},
        {"placed", std::regex(R"(\) @ 0x[0-9A-F]+\n)"), false},
        {"asm", std::regex(R"(\nasm: (xcall|callx|Recall|CALLED|here|do_call|jmpto|Gotox|pagex|bank_|L|retlw_)\d+)"),
         false},
        {"asmcall", std::regex(R"(asm:? .*(call|CALL|Call) _fasm\n)"), false},
        {"asmbank", std::regex(R"(asm (bank|BANK|Bank) _g\d+\n)"), true},
        // On a PIC the global inline code works on lies in a bank drawn at
        // random, which the code selects itself before it names the global.
        {"asmbank", std::regex(R"(asm (bsf|BSF|Bsf|bcf|BCF|Bcf) (STATUS, RP0|FSR, 5)\n( +asm .*\n)* +asm .*_asmv)"),
         false, true},
        {"asmpage",
         std::regex(
             R"(asm (page|PAGE|Page) (xcall|callx|Recall|CALLED|here|do_call|jmpto|Gotox|pagex|bank_|L|retlw_)\d+\n)"),
         true},
        // Where the placed function starts a page: not in the middle of the
        // second of two pages of the PIC12C509.
        {"asmtable", std::regex(R"(\nasm: \w+    ((addwf|ADDWF|Addwf) PCL, F|(add|ADD|Add) pc, w)\n)"), false},
    };
    for (const char* name : {"PIC16F877", "PIC12C509", "PIC16C57", "SX28AC", "SX52BD"}) {
        const zek_randprog::Chip& chip = *zek_randprog::find_chip(name);
        for (const Case& c : cases) {
            if (c.sx_only && chip.core != zek_randprog::Core::Sx) continue;
            if (c.pic_only && chip.core == zek_randprog::Core::Sx) continue;
            if (std::string(c.feature) == "asmtable" && std::string(name) == "PIC12C509") continue;
            SCOPED_TRACE(std::string(name) + " " + c.feature);
            zek_randprog::Features features;
            ASSERT_TRUE(zek_randprog::parse_features(c.feature, &features));
            bool shown = false;
            for (std::uint64_t seed = 1; seed <= 12 && !shown; ++seed) {
                const zek_randprog::Shape& shape = zek_randprog::shapes()[seed % 4];
                const zek_randprog::Program p = zek_randprog::generate(chip, shape, seed, features);
                shown = std::regex_search(p.source, c.shows);
                EXPECT_NE(p.source, zek_randprog::generate(chip, shape, seed, none).source);
            }
            EXPECT_TRUE(shown);
        }
    }
}

// Only a message that names a limit of the chip, or a shape the language
// documents as refused, counts as such a refusal.
TEST(RandomPrograms, OnlyALimitOfTheChipOrTheLanguageIsARefusalByName) {
    EXPECT_TRUE(zek_randprog::refused_by_name("The variable 'g3' needs 1 byte, and no RAM is left free"));
    EXPECT_TRUE(
        zek_randprog::refused_by_name("The program needs 2562 words of program memory; the SX28(old) has 2048"));
    EXPECT_TRUE(
        zek_randprog::refused_by_name("The constant table at words 0x4 to 0x103 does not lie in the first 256 "
                                      "words of a code page, where a computed jump of this chip can reach it"));
    EXPECT_TRUE(
        zek_randprog::refused_by_name("line 8: The chip PIC12C509 has no port B: set_tris_b cannot be compiled"));
    EXPECT_TRUE(zek_randprog::refused_by_name("line   34: One of the 16-bit expressions is too complicated"));
    EXPECT_FALSE(zek_randprog::refused_by_name("line 52: Unexpected variable 'f4p0'"));
    EXPECT_FALSE(zek_randprog::refused_by_name("line 7: General error"));
}

INSTANTIATE_TEST_SUITE_P(Families, ShortRun, ::testing::ValuesIn(kShortRun),
                         [](const ::testing::TestParamInfo<ShortRunLine>& line) {
                             std::string name = std::string(line.param.chip) + "_" + std::to_string(line.param.seed);
                             if (*line.param.features) name += "_with_";
                             for (const char* f = line.param.features; *f; ++f)
                                 name += std::isalnum(static_cast<unsigned char>(*f)) ? *f : '_';
                             return name;
                         });

}  // namespace

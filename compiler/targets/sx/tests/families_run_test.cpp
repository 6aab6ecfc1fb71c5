// Programs that must compute the same values on every family, compiled by
// zekw and run: the SX chips on the word-level SX model, the PICs in gpsim
// (the PIC16C57, which gpsim lacks, on the SX model, which shares its core).
// Each expected value is computed here by the dialect's rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compiler/sxasm/sx_memory.h"
#include "pic_harness.h"
#include "platform/file.h"
#include "sx_compiled_run.h"
#include "sx_model.h"

namespace {

using zek_test::Expected;
using Results = std::vector<Expected>;
using zek_test::main_with;

// Compiles small programs with zekw, runs them and compares their globals with values worked out
// on the host. FamiliesRun holds the runners: expect_on picks one by the chip's name, and each
// takes a source text and a list of expected symbols. Single tests build their own sources, while
// FamilyRun takes two tables of programs through every pair of kFamilyChips and kLevels. A few
// tests look only at the exit code and the message file. Programs signal completion through the
// label end_of_test, after which their globals must no longer change.
const char* const kSxChips[] = {"SX18AC", "SX28AC", "SX48BD", "SX52BD"};
const char* const kLevels[] = {"-O0", "-O1", "-O2"};
// A chip of every family: 14-bit and 12-bit PICs, the PIC16C57 and the SX chips.
const char* const kFamilyChips[] = {"PIC16F877", "PIC12C509", "PIC16C57", "SX28AC", "SX52BD"};

// A program and the values it must leave.
struct Program {
    // Shown as the trace of a failure, so it has to tell the programs of one table apart.
    std::string what;
    std::string source;
    // The names are assembler symbols: the global r is listed as _r. The flag says whether the
    // value takes two bytes, and a wide result is compared with its high byte included, so a wrong
    // carry or a missing extension shows.
    Results results;
};

class FamiliesRun : public zek_test::SxCompiledRun {
protected:
    // Asks the harness for one or two bytes per expected name and compares them after the run. A
    // failing ASSERT leaves only this function, so the caller goes on with the remaining programs,
    // levels and chips.
    static void expect_pic(const std::string& chip, const std::string& level, const std::string& source,
                           const Results& results) {
        SCOPED_TRACE(chip + " " + level);
        std::vector<zek_test::Var> vars;
        for (const Expected& r : results) vars.emplace_back(r.name, r.wide ? 2 : 1);
        zek_test::RunOptions options;
        // Bounds a program that never arrives at its end, so that it fails instead of hanging the
        // test.
        options.max_cycles = 3000000;
        const zek_test::RunResult run = zek_test::compile_and_run(chip, source, {level}, vars, options);
        ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages << "\n" << source;
        for (const Expected& r : results) EXPECT_EQ(run[r.name], r.value) << r.name;
    }

    // Runs each program at the level on the chip: 14-bit and 12-bit PICs in
    // gpsim, the PIC16C57 and the SX chips on the SX model.
    void expect_on(const std::string& chip, const std::string& level, const std::vector<Program>& programs) {
        for (const Program& p : programs) {
            SCOPED_TRACE(p.what);
            // This chip has to be caught before the last branch, which would hand it to gpsim. The
            // test after it is a prefix test: rfind with position 0 can match only at the start of
            // the name.
            if (chip == "PIC16C57")
                expect_16c57(level, p.source, p.results);
            else if (chip.rfind("SX", 0) == 0)
                expect_sx(chip, level, p.source, p.results);
            else
                expect_pic(chip, level, p.source, p.results);
        }
    }

    // Runs each program at every level on a chip of every family.
    void expect_on_every_family(const std::vector<Program>& programs) {
        for (const char* chip : kFamilyChips)
            for (const char* level : kLevels) expect_on(chip, level, programs);
    }

    // The 12-bit PIC16C57, whose words the SX model runs.
    void expect_16c57(const std::string& level, const std::string& source, const Results& results) {
        SCOPED_TRACE(std::string("PIC16C57 ") + level);
        zek_test::write_file("prog.c", source);
        ASSERT_EQ(run("-PPIC16C57 " + level + " -oprog.asm prog.c"), 0) << zek_test::read_file("prog.err");
        const zek_test::Assembly assembly = zek_test::assemble_zekw_output("PIC16C57", "prog.asm");
        ASSERT_TRUE(assembly.ok) << assembly.error;
        // The model is built as an SX28AC with 2048 words, and the assembled PIC words are then
        // loaded into it; a word that cannot be loaded ends the check with the loader's error.
        zek_test::SxModel model("SX28AC", 2048);
        std::string error;
        ASSERT_TRUE(zek_test::load_twelve_bit_words(model, assembly, &error)) << error;
        // RAM starts out nonzero, so a program that forgets to clear a variable does not pass
        // because the cell happened to hold 0. It must happen before the run, or it would destroy
        // the results.
        model.poison_ram(0xA5);
        // Ends at the label or after 200000 steps. Only the first counts as success, which the
        // next line checks.
        const auto r = model.run(200000, static_cast<long>(assembly.symbols.at("end_of_test")));
        ASSERT_TRUE(r.reached) << r.error;
        for (const Expected& x : results) {
            const unsigned at = assembly.symbols.at(x.name);
            // 16-bit variables are stored low byte first: 0x1234 at symbol address n has 0x34 in n
            // and 0x12 in n + 1.
            unsigned v = model.ram(at);
            if (x.wide) v |= static_cast<unsigned>(model.ram(at + 1)) << 8;
            EXPECT_EQ(v, x.value) << x.name;
        }
    }
};

// A statement that needs more working cells than the SX's global registers
// (8 on the SX18/28, 6 on the SX48/52) has the rest in a bank: each use of
// such a cell selects its bank, so the variables of the bank that was
// selected keep their values.
TEST_F(FamiliesRun, SxTemporariesBeyondTheGlobalRegistersSelectTheirBank) {
    ZEK_REQUIRE_GPUTILS();
    // The seven ints v1 to v7 are never used; they occupy 14 registers ahead of the operands. The
    // sum is 1500 + 1500 + 2100 = 5100, and b and d are checked too, because a cell written in the
    // wrong bank would land on variables like them.
    const std::string products = "int v1, v2, v3, v4, v5, v6, v7;\nint b, d, e, r;\n" +
                                 main_with(" b = 300; d = 5; e = 7;\n r = b * d + b * d + b * e;\n");
    // 0x8000 is 32768 since int is unsigned here: 3 * 10922 = 32766 leaves 2. A signed division
    // would give quite different values.
    const std::string division = "int a, q, r;\n" + main_with(" a = 0x8000;\n q = a / 3;\n r = a % 3;\n");
    for (const char* chip : kSxChips)
        for (const char* level : kLevels) {
            expect_sx(chip, level, products, {{"_r", true, 5100}, {"_b", true, 300}, {"_d", true, 5}});
            expect_sx(chip, level, division, {{"_q", true, 10922}, {"_r", true, 2}, {"_a", true, 0x8000}});
        }
}

// Sixteen globals fill bank 0 behind the work cells, and the statement needs
// more work cells than the global registers hold: the carry steps and the
// multiply loop on the cells in bank 0 run with bank 0 selected, so the
// operands in bank 1 and the globals of bank 0 keep their values. A called
// function whose work cells follow its caller's (it is called inside the
// expression) selects their bank itself: the call arrives with the bank of the
// caller's last store selected; so does one whose 8-bit products have their
// operands in bank 1.
TEST_F(FamiliesRun, WorkCellsInABankAreUsedWithTheirBankSelected) {
    ZEK_REQUIRE_GPUTILS();
    std::string globals = "char ";
    std::string clear;
    Results zeros;
    // Names p0 to pf. Each is cleared by the program and expected to be 0 afterwards, so a stray
    // store into one of them is noticed.
    for (int n = 0; n < 16; ++n) {
        const std::string name = std::string("p") + "0123456789abcdef"[n];
        globals += name + (n < 15 ? ", " : ";\n");
        clear += " " + name + " = 0;";
        zeros.push_back({"_" + name, false, 0});
    }
    globals += "char r, a, b, c, d, e, t1, t2;\n";
    const unsigned a = 201, b = 34, c = 165, d = 99, e = 212;
    // Products and sums of chars keep their low byte here, so the host has to cut at the same
    // places as the program does.
    const auto byte = [](unsigned v) { return v & 0xFFu; };
    const std::string inputs = "\n a = 201; b = 34; c = 165; d = 99; e = 212;\n";
    const std::string sum =
        globals + main_with(clear + inputs + " r = a + (b * (c + ((c + (d >> 5)) * ((c ^ e) + (a >> 1)))));\n");
    Results sum_results = zeros;
    sum_results.push_back({"_r", false, byte(a + b * byte(c + byte(c + (d >> 5)) * byte((c ^ e) + (a >> 1))))});
    // Checks the host formula itself against a value worked by hand: d >> 5 = 3 and c + 3 = 168;
    // (c ^ e) + (a >> 1) = 113 + 100 = 213; 168 * 213 keeps 200; c + 200 keeps 109; 34 * 109 + 201
    // = 3907 keeps 67. Without it a slip in the formula would look like a compiler fault.
    ASSERT_EQ(sum_results.back().value, 67u);
    // The operands must come out of the statement unchanged.
    for (const auto& [name, value] :
         {std::pair{"_a", a}, std::pair{"_b", b}, std::pair{"_c", c}, std::pair{"_d", d}, std::pair{"_e", e}})
        sum_results.push_back({name, false, value});

    // f reads p0 and writes t1 and t2 while the caller's partial results are still pending. The
    // store to p1 after the statement shows that a global is still reached properly once the
    // expression is done.
    const std::string call = globals + "char f(char v)\n{\n t1 = p0 % 16;\n t2 = v + t1;\n return t2;\n}\n" +
                             main_with(clear + "\n p0 = 0x37;" + inputs +
                                       " r = a + (b * (c + ((c + (d >> 5)) * ((c ^ e) + f(a)))));\n p1 = 3;\n");
    // t1 is 55 % 16 = 7 and t2 is 201 + 7 = 208, which brings r to 3.
    const unsigned t1 = 0x37 % 16, t2 = byte(a + t1);
    Results call_results = zeros;
    call_results[0].value = 0x37;
    call_results[1].value = 3;
    call_results.push_back({"_t1", false, t1});
    call_results.push_back({"_t2", false, t2});
    call_results.push_back({"_r", false, byte(a + b * byte(c + byte(c + (d >> 5)) * byte((c ^ e) + t2)))});
    // 8-bit products inside a called function whose operands are in bank 1.
    const std::string product =
        globals + "char g(char u, char v)\n{\n t1 = u * v;\n t2 = (u + 3) * (v ^ 5) + t1 * u;\n return t2 + p2;\n}\n" +
        main_with(clear + inputs + " r = a + b * g(b, c);\n p3 = 9;\n");
    // With u = 34 and v = 165, t1 keeps 234 of 5610. Then 37 * 160 keeps 32 and 234 * 34 keeps 20,
    // so t2 is 52. The function also adds p2, which is 0 and therefore left out of the formula for
    // r; r ends as 177.
    const unsigned g1 = byte(b * c), g2 = byte(byte((b + 3) * (c ^ 5)) + byte(g1 * b));
    Results product_results = zeros;
    product_results[3].value = 9;
    product_results.push_back({"_t1", false, g1});
    product_results.push_back({"_t2", false, g2});
    product_results.push_back({"_r", false, byte(a + b * g2)});
    for (const auto& [source, results] :
         {std::pair{sum, sum_results}, std::pair{call, call_results}, std::pair{product, product_results}})
        for (const char* level : kLevels) {
            // The PIC16F877 runs the same sources as a control: if it fails as well, the expected
            // values or the shared front end are to be suspected before the SX code.
            expect_pic("PIC16F877", level, source, results);
            for (const char* chip : kSxChips) expect_sx(chip, level, source, results);
        }
}

// With the helper routines (-md), an interrupt that multiplies comes again and
// again while main is inside its divisions: the handler keeps main's work
// cells, so every quotient comes out right, also when it leaves through a
// return that a skip guards. The SX model takes an interrupt
// every few dozen instructions; the PIC16F877 runs the same program with a
// fast TMR0 interrupt in gpsim.
TEST_F(FamiliesRun, AnInterruptThatMultipliesLeavesMainsDivisionsRight) {
    ZEK_REQUIRE_GPUTILS();
    // hits counts the interrupts that arrive during a division; idle counts those that get past
    // both early returns. The product is cut to a byte in p before it is added to the 16-bit ip.
    // The three marks are filled in per chip, as the PIC needs timer code that the SX model does
    // without.
    const std::string program = R"(char ia, ib, n, busy, p;
int w, d, q, sq, ip, icount, hits, idle;

void interrupt(void)
{
@ACK@
    icount = icount + 1;
    p = ia * ib;
    ip = ip + p;
    ia = ia + 3;
    ib = ib + 5;
    if (busy) hits = hits + 1;
    if (ia & 2) {
        ip = ip + 0;
        return;
    }
    if (busy) return;
    idle = idle + 1;
}

void main(void)
{
    ia = 7; ib = 11; w = 50000; d = 7;
    sq = 0; ip = 0; icount = 0; hits = 0; idle = 0; busy = 0;
@START@
    for (n = 0; n < 40; n++) {
        busy = 1;
        q = w / d;
        busy = 0;
        sq = sq + q;
    }
@STOP@
asm: {
end_of_test
}
    while (1) ;
}
)";
    // Works on a copy, so the template stays whole for the second chip. Each mark must occur in
    // it: a failed find would make replace throw. Only the first occurrence is replaced.
    const auto with = [&](const std::string& ack, const std::string& start, const std::string& stop) {
        std::string s = program;
        for (const auto& [mark, text] :
             {std::pair{"@ACK@", ack}, std::pair{"@START@", start}, std::pair{"@STOP@", stop}})
            s.replace(s.find(mark), std::string(mark).size(), text);
        return s;
    };
    // What the handler's sum must be after the given number of interrupts.
    const auto handler_sum = [](unsigned interrupts) {
        unsigned ia = 7, ib = 11, sum = 0;
        for (unsigned k = 0; k < interrupts; ++k) {
            sum = (sum + ((ia * ib) & 0xFFu)) & 0xFFFFu;
            ia = (ia + 3) & 0xFFu;
            ib = (ib + 5) & 0xFFu;
        }
        return sum;
    };
    // Each quotient is 7142; forty of them make 285680, of which 16 bits keep 23536.
    const unsigned quotients = (40u * (50000u / 7u)) & 0xFFFFu;
    // The model's interrupts start once main has set the globals.
    const std::string sx = with("", "asm: {\ninterrupts_on\n}", "");
    // Main starts the timer only after the globals are set, because the handler changes them, and
    // switches interrupts off before end_of_test, so that the sums stay still while they are read.
    const std::string pic = with("    INTCON = INTCON & 0xFB;",
                                 "    asm {\n        bsf STATUS, RP0\n        movlw 0xC1\n        movwf OPTION_REG\n"
                                 "        bcf STATUS, RP0\n    }\n    TMR0 = 0;\n    INTCON = 0xA0;",
                                 "    INTCON = 0;");
    for (const char* level : kLevels) {
        SCOPED_TRACE(level);
        {
            SCOPED_TRACE("PIC16F877");
            zek_test::RunOptions options;
            options.max_cycles = 3000000;
            const zek_test::RunResult run = zek_test::compile_and_run(
                "PIC16F877", pic, {level, "-md"}, {{"_sq", 2}, {"_ip", 2}, {"_icount", 2}, {"_hits", 2}}, options);
            ASSERT_TRUE(run.ok()) << run.error << "\n" << run.compiler_messages;
            EXPECT_EQ(run["_sq"], quotients);
            // Without this the test could pass with no interrupt ever falling inside a division.
            EXPECT_GT(run["_hits"], 0u);
            // How many interrupts occur depends on the timing of the generated code, so the
            // expected sum is derived from the count the program kept itself.
            EXPECT_EQ(run["_ip"], handler_sum(run["_icount"]));
        }
        for (const char* chip : kSxChips) {
            SCOPED_TRACE(chip);
            ASSERT_TRUE(compile_and_load(std::string(level) + " -md", sx, chip));
            // Main has to pass its assignments first: an interrupt before them would be counted
            // and then wiped out by the clearing.
            ASSERT_TRUE(run_to("interrupts_on"));
            const unsigned stop = static_cast<unsigned>(m_labels.at("end_of_test"));
            for (unsigned k = 0; m_model->pc() != stop; ++k) {
                // Main runs a few dozen instructions, then the handler runs
                // to its return.
                const auto main_part = m_model->run(20 + (k * 7) % 41, stop);
                // Running out of steps is the normal end of a stretch; any other stop before the
                // label is an error of the program.
                ASSERT_TRUE(main_part.reached || main_part.stop == zek_test::SxModel::Stop::Steps) << main_part.error;
                if (main_part.reached) break;
                ASSERT_LT(k, 100000u);
                // Taken before the interrupt is raised: the handler counts as finished when the
                // model is back at this address, and 5000 steps are the limit for that.
                const long back = static_cast<long>(m_model->pc());
                m_model->interrupt();
                ASSERT_TRUE(m_model->run(5000, back).reached) << "the handler did not return";
            }
            EXPECT_EQ(value("_sq", true), quotients);
            EXPECT_GT(value("_hits", true), 0u);
            // Shows that the last path of the handler, behind both early returns, was taken as
            // well.
            EXPECT_GT(value("_idle", true), 0u);
            EXPECT_EQ(value("_ip", true), handler_sum(value("_icount", true)));
        }
    }
}

// A long interrupt routine at address 0 pushes what follows it on: the
// entry table that every call goes through must still lie in the first half
// of a page, where a call reaches, and start in page 0, where the reset jump
// (taken with the page bits cleared) reaches.
TEST_F(FamiliesRun, SxLongInterruptRoutinesLeaveCallsAndResetInReach) {
    ZEK_REQUIRE_GPUTILS();
    // The handler is there for its length. Main's results are 1000 / 7 = 142 and half(1000) = 500;
    // the call to half goes through the entry table that the handler pushes on.
    std::string shifts =
        "int h0, h1, h2, h3, r;\nchar done;\nint half(int x) { return x >> 1; }\n"
        "void interrupt(void)\n{\n";
    for (int i = 0; i < 6; ++i) shifts += "    h0 = (h1 << 9) + (h2 >> 7);\n";
    shifts += "    h3 = h1 / h2;\n}\n" + main_with(" h1 = 1000; h2 = 7;\n h3 = h1 / h2;\n r = half(h1);\n done = 1;\n");
    std::string divisions = "int h0, h1, h2, h3;\nchar done;\nvoid interrupt(void)\n{\n";
    // Three operators by four steps give twelve divisions or remainders, each with different
    // operands and targets, so that the handler grows long. The '#' in a step marks the place of
    // the operator.
    for (const char* op : {"/", "/", "%"})
        for (const char* step : {"h0 = h1 # h2;\n", "h1 = h2 # h3;\n", "h2 = h3 # h0;\n", "h3 = h0 # h1;\n"}) {
            std::string line = step;
            line.replace(line.find('#'), 1, op);
            divisions += "    " + line;
        }
    divisions += "}\n" + main_with(" h1 = 1000; h2 = 7;\n done = 7;\n");
    for (const char* chip : {"SX28AC", "SX52BD"}) {
        for (const char* level : {"-O0", "-O1", "-O2", "-O2 -md"})
            expect_sx(chip, level, shifts, {{"_h3", true, 142}, {"_r", true, 500}, {"_done", false, 1}});
        // h1 and h2 are expected as main set them, although the handler assigns both: these values
        // hold only as long as the handler is not entered.
        for (const char* level : kLevels)
            expect_sx(chip, level, divisions, {{"_h1", true, 1000}, {"_h2", true, 7}, {"_done", false, 7}});
    }
}

// Expressions with many temporaries give on the SX chips what they give on
// the PIC16F877.
TEST_F(FamiliesRun, ExpressionsWithManyTemporariesAgreeAcrossFamilies) {
    ZEK_REQUIRE_GPUTILS();
    // These must match the assignments in body below, since the host computes the expected values
    // from them.
    const std::uint16_t a = 300, b = 1234, c = 77, d = 5;
    const std::uint8_t x = 200, y = 13, z = 9;
    struct Expression {
        const char* text;
        std::uint16_t value;
    };
    // Cuts a host result to the dialect's 16 bits. Sums that are factors are cut before the
    // product as well: (a + b) * (c + d) + x * c is 1534 * 82 + 15400 = 141188, which keeps 10116.
    const auto u = [](unsigned v) { return static_cast<std::uint16_t>(v & 0xFFFFu); };
    const std::vector<Expression> table = {
        {"a * b + c * d + a * d", u(a * b + c * d + a * d)},
        {"(a + b) * (c + d) + x * c", u(u(a + b) * u(c + d) + x * c)},
        {"a / y + b % z + c * x", u(a / y + b % z + c * x)},
        {"(a ^ b) + (c | d) + (a & d) + x", u((a ^ b) + (c | d) + (a & d) + x)},
        {"a * 3 + b * 5 + c * 7 + d * 9", u(a * 3 + b * 5 + c * 7 + d * 9)},
        {"a / 7 + b / 3 + c % 10 + d % 6 + b % 7", u(a / 7 + b / 3 + c % 10 + d % 6 + b % 7)},
        {"(a + x) * (b + y) + (c + z) * d", u(u(a + x) * u(b + y) + u(c + z) * d)},
        {"b / (d + 2) + a * (c - 70) + x / z", u(b / (d + 2) + a * (c - 70) + x / z)},
    };
    // f1 to f7 are never used; they take 14 registers, so the operands and results lie further up
    // in RAM.
    std::string globals = "int f1, f2, f3, f4, f5, f6, f7;\nint a, b, c, d;\nchar x, y, z;\n";
    std::string body = " a = 300; b = 1234; c = 77; d = 5; x = 200; y = 13; z = 9;\n";
    Results results;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::string name = "r" + std::to_string(i);
        globals += "int " + name + ";\n";
        body += " " + name + " = " + table[i].text + ";\n";
        results.push_back({"_" + name, true, table[i].value});
    }
    const std::string source = globals + main_with(body);
    for (const char* level : kLevels) {
        expect_pic("PIC16F877", level, source, results);
        expect_sx("SX28AC", level, source, results);
        expect_sx("SX52BD", level, source, results);
    }
}

// RAM arrays with initialisers, global and local, are stored element by
// element; the elements the list leaves out are 0.
TEST_F(FamiliesRun, SxInitialisedRamArraysAreStored) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char a[3] = {1, 2, 3};\nchar b[2] = {5};\nchar r0, r1, r2, r3, r4, l0, l1, l2, l3;\n"
        "void fill(void)\n{\n char k[4] = {9, 8, 7};\n l0 = k[0]; l1 = k[1]; l2 = k[2]; l3 = k[3];\n}\n" +
        main_with(" r0 = a[0]; r1 = a[1]; r2 = a[2]; r3 = b[0]; r4 = b[1];\n fill();\n");
    // r4 and l3 read b[1] and k[3], the elements for which the lists give no value.
    const Results results = {{"_r0", false, 1}, {"_r1", false, 2}, {"_r2", false, 3},
                             {"_r3", false, 5}, {"_r4", false, 0}, {"_l0", false, 9},
                             {"_l1", false, 8}, {"_l2", false, 7}, {"_l3", false, 0}};
    for (const char* chip : kSxChips)
        for (const char* level : kLevels) expect_sx(chip, level, source, results);
}

// A `const char*` parameter reads the string that the call passed, whichever
// of several it is, on the 12-bit chips as on the 14-bit ones.
TEST_F(FamiliesRun, ConstCharParametersReadTheStringPassed) {
    ZEK_REQUIRE_GPUTILS();
    // Both functions leave their character in r, so main copies it before the next call. "Hi" goes
    // to both of them, and calls with different strings alternate: a parameter bound once to a
    // fixed string would fail at r2 or r4.
    const std::string source =
        "char r, r1, r2, r3, r4, r5;\n"
        "void first(const char *s)\n{\n r = s[0];\n}\n"
        "void second(const char *s)\n{\n r = s[1];\n}\n" +
        main_with(
            " first(\"Hi\"); r1 = r;\n first(\"World\"); r2 = r;\n second(\"Zebra\"); r3 = r;\n"
            " first(\"queen\"); r4 = r;\n second(\"Hi\"); r5 = r;\n");
    const Results results = {
        {"_r1", false, 'H'}, {"_r2", false, 'W'}, {"_r3", false, 'e'}, {"_r4", false, 'q'}, {"_r5", false, 'i'}};
    for (const char* level : kLevels) {
        for (const char* chip : {"PIC12C509", "PIC16C54", "PIC16F84"}) expect_pic(chip, level, source, results);
        expect_16c57(level, source, results);
    }
}

// A read through a pointer (in a condition) selects the pointer's half of RAM
// (IRP) as the write through it does, whatever IRP held before.
TEST_F(FamiliesRun, Pic16F877ReadsThroughPointersSetTheIndirectBank) {
    ZEK_REQUIRE_GPUTILS();
    // 0xA0 and 0x1A0 differ in bit 8, the one IRP supplies. Before each read IRP holds the wrong
    // half: left by the write through p3 for r1, cleared for r2, set for r3. A read of *p1 from
    // the wrong half finds 99 instead of 37, so the loop would not be entered and r3 would stay 0.
    const std::string source =
        "char g1 @ 0xA0;\nchar g3 @ 0x1A0;\nchar *p1 @ 0xA0;\nchar *p3 @ 0x1A0;\nchar r1, r2, r3;\n" +
        main_with(
            " *p1 = 37;\n *p3 = 99;\n r1 = 0;\n if (*p1 == 37) r1 = 1;\n"
            " clear_bit(STATUS, IRP);\n r2 = 0;\n if (*p3 == 99) r2 = 1;\n"
            " set_bit(STATUS, IRP);\n r3 = 0;\n while (*p1 == 37) { r3 = r3 + 1; *p1 = 0; }\n");
    for (const char* level : kLevels)
        expect_pic("PIC16F877", level, source, {{"_r1", false, 1}, {"_r2", false, 1}, {"_r3", false, 1}});
}

// An 8-bit minuend with a 16-bit subtrahend gives a 16-bit difference, the
// same on every family.
TEST_F(FamiliesRun, CharMinusIntKeepsTheHighByte) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char c, k;\nint a, n, r1, r2, r3, r4;\n" +
        main_with(
            " c = 255; a = 256; k = 3; n = 0x1234;\n r1 = c - a;\n r2 = k - n;\n r3 = c - 0x0100;\n"
            " r4 = k - a + n;\n");
    // 255 - 256 borrows through the high byte and gives 0xFFFF; an 8-bit subtraction extended with
    // zero would give 0x00FF. r2 is 0xEDCF, and r4 passes below zero on its way to 0x1137.
    const Results results = {{"_r1", true, 0xFFFF},
                             {"_r2", true, (3u - 0x1234u) & 0xFFFFu},
                             {"_r3", true, 0xFFFF},
                             {"_r4", true, (3u - 256u + 0x1234u) & 0xFFFFu}};
    for (const char* level : kLevels) {
        for (const char* chip : kSxChips) expect_sx(chip, level, source, results);
        expect_pic("PIC16F84", level, source, results);
    }
}

// A 16-bit decrement inside a condition or a sum runs after W took the
// expression's value, so it must leave W alone, whether the low byte borrows
// from the high one or not.
TEST_F(FamiliesRun, AnIntDecrementedInsideAnExpressionKeepsTheExpressionsValue) {
    ZEK_REQUIRE_GPUTILS();
    // n goes from 0x0100 to 0x00FF, where the low byte borrows, then to 0x00FE, where it does not.
    // s takes the value before the second decrement: 255 + 8 = 263 keeps 7. t is 9 + 0x0205 = 526,
    // which keeps 14. The loop body runs 300 times, and the test that ends it still decrements k,
    // from 0 to 0xFFFF.
    const std::string source =
        "int n, q, k, u;\nchar r, s, t, c;\n" +
        main_with(
            " n = 0x0100; q = 0x0205; k = 300; c = 9; r = 0; u = 0;\n if (n-- != 0) { r = 1; }\n s = n-- + 8;\n"
            " t = c + q--;\n while (k-- != 0) { u++; }\n");
    const Results results = {{"_n", true, 0x00FE}, {"_q", true, 0x0204}, {"_k", true, 0xFFFF}, {"_r", false, 1},
                             {"_s", false, 7},     {"_t", false, 14},    {"_u", true, 300}};
    for (const char* level : kLevels) {
        for (const char* chip : kSxChips) expect_sx(chip, level, source, results);
        expect_pic("PIC16F877", level, source, results);
    }
}

// Only a global scalar named m is the SX's mode register: an array of that
// name is RAM.
TEST_F(FamiliesRun, SxGlobalArrayNamedMIsRam) {
    ZEK_REQUIRE_GPUTILS();
    // One element is stored by a constant index and one by a variable index, and both are read
    // back: 5 + 7 = 12.
    const std::string source =
        "char m[10];\nchar i, x;\n" + main_with(" i = 2;\n m[3] = 5;\n m[i] = 7;\n x = m[3] + m[i];\n");
    for (const char* chip : {"SX28AC", "SX52BD"})
        for (const char* level : kLevels) expect_sx(chip, level, source, {{"_x", false, 12}});
}

// A full RAM on the SX48/52 says that no RAM is left, as on the SX18/28.
TEST_F(FamiliesRun, SxFullRamSaysNoRamIsLeft) {
    for (const char* chip : {"SX28AC", "SX52BD"}) {
        SCOPED_TRACE(chip);
        std::string source;
        // 300 one-byte globals are more than either chip can hold, so the allocation fails at a
        // single char, which is why the message speaks of 1 byte.
        for (int i = 0; i < 300; ++i) source += "char v" + std::to_string(i) + ";\n";
        source += "void main(void)\n{\n v0 = 1;\n}\n";
        zek_test::write_file("full.c", source);
        EXPECT_NE(run(std::string("-P") + chip + " -ofull.scn full.c"), 0);
        const std::string err = zek_test::read_file("full.err");
        EXPECT_NE(err.find("needs 1 byte, and no RAM is left free"), std::string::npos) << err;
    }
}

// The SX18AC and SX28AC have 2048 words of program memory: the reset jump is
// their last word, FUSEX makes the programmer transfer 2048 words, the listing
// counts the words left of 2048, and the program runs from that reset word on
// a model of 2048 words. The SX52BD, with 4096 words, is the control.
TEST_F(FamiliesRun, SxProgramMemoryEndsAtTheChipsLastWord) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source = "char a;\nint b;\n" + main_with(" a = 9;\n b = a * 300;\n");
    const std::vector<std::pair<const char*, unsigned>> chips = {{"SX18AC", 2048}, {"SX28AC", 2048}, {"SX52BD", 4096}};
    for (const auto& [chip, size] : chips) {
        for (const char* level : kLevels) {
            SCOPED_TRACE(std::string(chip) + " " + level);
            // Runs first because it leaves behind what the checks below read: the model, its
            // labels, and the hex and list files of this chip and level.
            expect_sx(chip, level, source, {{"_a", false, 9}, {"_b", true, 2700}});
            EXPECT_EQ(m_model->memory_words(), size);

            std::vector<std::uint16_t> words;
            std::vector<bool> set;
            std::string error;
            ASSERT_TRUE(zek_test::read_hex_words(zek_test::read_file("prog.hex"), words, &error, &set)) << error;
            // The FUSEX word is read at 0x1011 further down, so the vector must reach past it.
            ASSERT_GT(words.size(), 0x1011u);
            // The reset jump to start at the last word, nothing above it.
            ASSERT_TRUE(set[size - 1]);
            // The jump carries nine address bits, so the target is right only if start lies in the
            // first 512 words.
            EXPECT_EQ(words[size - 1], 0xA00u | (m_labels.at("start") & 0x1FF));
            unsigned used = 0;
            for (unsigned at = 0; at < 0x1000; ++at) {
                if (at >= size) {
                    EXPECT_FALSE(set[at] && words[at] != 0xFFF) << "word " << at << " past the memory";
                }
                // 0xFFF counts as an empty word. The reset word is left out, so used ends as one
                // more than the highest address that the program itself fills.
                if (at < size - 1 && set[at] && words[at] != 0xFFF) used = at + 1;
            }
            // FUSEX gives the programmer plug-in the chip's size by the table
            // it reads (that of the SX18/SX28 parts).
            EXPECT_EQ(sx_memory_words_for(words[0x1011], true), size);

            // The reset word is subtracted from the free words too: with 100 words used of 2048
            // the report would be 1947 words and, by integer division, 95%.
            const std::string free_report = std::to_string((size - used - 1) * 100 / size) + "% (" +
                                            std::to_string(size - used - 1) + " words) left free";
            EXPECT_NE(zek_test::read_file("prog.lst").find(free_report), std::string::npos) << free_report;
        }
    }
}

// A program larger than the chip's memory is refused by name: the same
// program fits the 4096 words of an SX52BD.
TEST_F(FamiliesRun, SxProgramOverTheChipsMemoryIsRefusedByName) {
    std::string source = "char a, b, c;\nvoid main(void)\n{\n";
    // Each statement depends on the result of an earlier one, so the optimiser cannot simply drop
    // the repetitions. The count has to give more than 2048 words at -O2 and still fit into 4096.
    for (int i = 0; i < 300; ++i) source += " a = a + b;\n c = c ^ a;\n";
    source += "}\n";
    zek_test::write_file("big.c", source);
    for (const char* chip : {"SX18AC", "SX28AC"}) {
        SCOPED_TRACE(chip);
        EXPECT_EQ(run(std::string("-P") + chip + " -O2 -obig.scn big.c"), 1);
        const std::string err = zek_test::read_file("big.err");
        EXPECT_NE(err.find("words of program memory; the " + std::string(chip) + " has 2048"), std::string::npos)
            << err;
        // A refused program must not leave a hex file that could be programmed by mistake.
        EXPECT_FALSE(platform::file_exists("big.hex"));
    }
    EXPECT_EQ(run("-PSX52BD -O2 -obig.scn big.c"), 0) << zek_test::read_file("big.err");
}

// Prototypes that list the parameters of their definition, with or without
// names of their own, are taken, and the calls pass every argument.
TEST_F(FamiliesRun, PrototypesMatchingTheirDefinitionPassEveryArgument) {
    ZEK_REQUIRE_GPUTILS();
    // foo is declared twice, without and with names, and its definition uses yet other names. 500
    // + 6 = 506 needs both bytes of the first argument, so one passed at the wrong width shows.
    const std::string source =
        "int g;\nchar h;\nvoid foo(int, char);\nvoid foo(int first, char second);\nchar bar(void);\n"
        "void foo(int a, char b)\n{\n g = a + b;\n}\nchar bar(void)\n{\n return 3;\n}\n" +
        main_with(" foo(500, 6);\n h = bar();\n");
    const Results results = {{"_g", true, 506}, {"_h", false, 3}};
    for (const char* level : kLevels) {
        expect_pic("PIC16F877", level, source, results);
        for (const char* chip : kSxChips) expect_sx(chip, level, source, results);
    }
}

// The 8-pin 12-bit chips call register 6 GPIO: a program may name it so or
// PORTB, and both reach the port. GP0 and GP1 are made outputs and read back.
TEST_F(FamiliesRun, Pic12C5xxPortIsGpioUnderEitherName) {
    ZEK_REQUIRE_GPUTILS();
    // Each value is written under one name and read under the other, so the test passes only if
    // both names reach the same register. The mask 3 leaves out the pins that are not compared.
    const std::string source = "char a, b, x;\n" + main_with(
                                                       " asm movlw 0\n asm tris GPIO\n x = 1;\n PORTB = x;\n"
                                                       " a = GPIO & 3;\n GPIO = 2;\n b = PORTB & 3;\n");
    for (const char* level : kLevels) expect_pic("PIC12C509", level, source, {{"_a", false, 1}, {"_b", false, 2}});
}

// On the SX chips a variable named like a port or the mode register, in any
// case of its letters, is that register: the declaration is warned about.
TEST_F(FamiliesRun, SxVariablesNamedLikeARegisterAreWarnedAbout) {
    // rd is the counterexample: it must compile without a warning on all four chips. The mixed
    // case of Ra checks that letters are compared without regard to case.
    const std::string source = "char rc;\nchar Ra;\nchar m;\nchar rd;\nvoid main(void)\n{\n rd = 1;\n}\n";
    zek_test::write_file("names.c", source);
    const std::vector<std::string> warnings = {
        "'rc' names the register RC of the SX chips: it is not a RAM variable",
        "'Ra' names the register RA of the SX chips: it is not a RAM variable",
        "'m' names the register M of the SX chips: it is not a RAM variable",
    };
    for (const char* chip : kSxChips) {
        SCOPED_TRACE(chip);
        // The names draw a warning, not an error, so the compile has to succeed.
        EXPECT_EQ(run(std::string("-P") + chip + " -onames.scn names.c"), 0);
        const std::string err = zek_test::read_file("names.err");
        for (const std::string& w : warnings) EXPECT_NE(err.find(w), std::string::npos) << err;
        EXPECT_EQ(err.find("'rd'"), std::string::npos) << err;
    }
    // On a PIC these are variables like any other.
    EXPECT_EQ(run("-PPIC16F877 -onames.asm names.c"), 0);
    EXPECT_EQ(zek_test::read_file("names.err").find("names the register"), std::string::npos);
}

// A number over 8 bits in a char table, array or constant keeps its low byte
// and warns, as its assignment to a char does, on every family: the values
// run right, the assembler takes the code, and each number gets its warning.
TEST_F(FamiliesRun, CharTableValuesOverEightBitsKeepTheirLowByteWithAWarning) {
    ZEK_REQUIRE_GPUTILS();
    const std::string source =
        "char a[2] = {256, 300};\nconst char t[2] = {7, 511};\nconst char k = 258;\n"
        "char r0, r1, r2, r3, r4;\n" +
        main_with(
            " char i;\n i = 1;\n r0 = a[0];\n r1 = a[i];\n r2 = t[i];\n r3 = k;\n"
            " r4 = 256;\n");
    expect_on_every_family(
        {{"values over 8 bits",
          source,
          {{"_r0", false, 0}, {"_r1", false, 44}, {"_r2", false, 255}, {"_r3", false, 2}, {"_r4", false, 0}}}});
    // Compiled once more by itself, since the runs above compare values only and the messages have
    // to be counted.
    zek_test::write_file("tables.c", source);
    for (const char* chip : {"PIC16F877", "PIC12C509", "PIC16C57", "SX28AC", "SX52BD"}) {
        SCOPED_TRACE(chip);
        EXPECT_EQ(run(std::string("-P") + chip + " -otables.out tables.c"), 0);
        const std::string err = zek_test::read_file("tables.err");
        // Counts every occurrence by searching on from just behind the last hit. An exact count
        // also catches a warning given twice for one number.
        std::size_t count = 0;
        for (std::size_t at = err.find("Truncation from 16-bit to 8-bit"); at != std::string::npos;
             at = err.find("Truncation from 16-bit to 8-bit", at + 1))
            ++count;
        EXPECT_EQ(count, 5u) << err;
        for (const char* line :
             {"Warning in line 1: Truncation", "Warning in line 2: Truncation", "Warning in line 3: Truncation"})
            EXPECT_NE(err.find(line), std::string::npos) << err;
    }
}

// Programs in the style of a user's, each run on a chip of every family and
// checked against values computed here (FamilyRun below): mixed 8- and 16-bit
// expressions with many temporaries, arrays in several banks, strings passed
// to functions, calls, switch and loops.
std::vector<Program> programs_in_a_users_style() {
    const auto u = [](unsigned v) { return v & 0xFFFFu; };
    std::vector<Program> programs;
    // c1 + c2 is 300 and must not be cut to a byte before i1 is added. In r2 the product 100000
    // keeps 34464, and only then comes the division: 11488 + 200 = 11688. r4 is 6 + 2 + 33 = 41.
    programs.push_back({"mixed widths",
                        "char c1, c2;\nint i1, i2, r1, r2, r3, r4;\n" +
                            main_with(" c1 = 200; c2 = 100; i1 = 1000; i2 = 3;\n r1 = c1 + c2 + i1;\n"
                                      " r2 = i1 * c2 / i2 + c1;\n r3 = (i1 + c1) * (c2 + i2);\n"
                                      " r4 = i1 % 7 + c1 % 9 + c2 / 3;\n"),
                        {{"_r1", true, 1300},
                         {"_r2", true, u(u(1000u * 100u) / 3u + 200u)},
                         {"_r3", true, u(1200u * 103u)},
                         {"_r4", true, 1000u % 7u + 200u % 9u + 100u / 3u}}});
    // src holds 1, 4, 7, 10, 13, 16 and is read backwards, so dst becomes 16, 14, 12, 10, 8, 6,
    // whose sum is 66. The unused pads move the two arrays apart, so that source and target of a
    // copy need not share a bank.
    programs.push_back({"arrays in two banks",
                        "char pad1[4];\nchar src[6];\nchar pad2[4];\nchar dst[6];\nchar i, j;\nint sum;\n" +
                            main_with(" for (i = 0; i < 6; i++) src[i] = i * 3 + 1;\n"
                                      " for (i = 0; i < 6; i++) { j = 5 - i; dst[i] = src[j] + i; }\n"
                                      " sum = 0;\n for (i = 0; i < 6; i++) sum = sum + dst[i] * 100;\n"),
                        {{"_sum", true, 6600}}});
    // measure adds to total over all calls: 5 + 2 + 7 = 14. The empty position at the end of each
    // string must read as 0, or the loops would run on.
    programs.push_back({"strings passed to functions",
                        "char n, t, r1, r2, r3, r4, r5;\nint total;\n"
                        "void measure(const char *s)\n{\n n = 0;\n while (s[n] != 0) n++;\n total = total + n;\n}\n"
                        "void sumchars(const char *s)\n{\n char k;\n k = 0;\n t = 0;\n"
                        " while (s[k] != 0) { t = t + s[k]; k++; }\n}\n" +
                            main_with(" total = 0;\n measure(\"Hello\"); r1 = n;\n measure(\"Hi\"); r2 = n;\n"
                                      " measure(\"Worlds!\"); r3 = n;\n sumchars(\"AB\"); r4 = t;\n"
                                      " sumchars(\"Hi\"); r5 = t;\n"),
                        {{"_r1", false, 5},
                         {"_r2", false, 2},
                         {"_r3", false, 7},
                         {"_total", true, 14},
                         {"_r4", false, 'A' + 'B'},
                         {"_r5", false, ('H' + 'i') & 0xFF}}});
    // f collects one bit per comparison: a > b sets 1, b < c is false, and a + b = 0x1327 sets 4,
    // hence 5. r3 is 932 + 3 * 4660 = 14912; r2 is (0x123 ^ 0xF30) | 5 = 0xE17.
    programs.push_back(
        {"shifts and comparisons",
         "int a, b, r1, r2, r3;\nchar c, f;\n" +
             main_with(" a = 0x1234; b = 0x00F3; c = 5;\n r1 = a << 3;\n r1 = r1 + (b >> 2);\n r1 = r1 + (c << 1);\n"
                       " r2 = a >> 4;\n r2 = r2 ^ (b << 4);\n r2 = r2 | c;\n f = 0;\n if (a > b) f = f + 1;\n"
                       " if (b < c) f = f + 2;\n if (a + b == 0x1327) f = f + 4;\n"
                       " r3 = a / c + b % c * a;\n"),
         {{"_r1", true, u((0x1234u << 3) + (0xF3u >> 2) + (5u << 1))},
          {"_r2", true, ((0x1234u >> 4) ^ u(0xF3u << 4)) | 5u},
          {"_f", false, 5},
          {"_r3", true, u(0x1234u / 5u + (0xF3u % 5u) * 0x1234u)}}});
    // The result of one call is an argument of the next: scale gives 1207, then 3628, and with
    // scale(2, 2) = 11 r2 is 3639. pick is called with its arguments in both orders, so both of
    // its returns run, and 240 + 240 has to be added at 16 bits.
    programs.push_back({"calls with 8- and 16-bit parameters",
                        "int r1, r2, r3, t;\nchar c1, c2;\n"
                        "int scale(int v, char k)\n{\n return v * k + 7;\n}\n"
                        "char pick(char a, char b)\n{\n if (a > b) return a - b;\n return b - a;\n}\n" +
                            main_with(" r1 = scale(300, 4);\n t = scale(r1, 3);\n r2 = t + scale(2, 2);\n"
                                      " c1 = pick(10, 250);\n c2 = pick(250, 10);\n r3 = c1 + c2 + r2;\n"),
                        {{"_r1", true, 1207},
                         {"_r2", true, 1207u * 3u + 7u + 11u},
                         {"_c1", false, 240},
                         {"_c2", false, 240},
                         {"_r3", true, 480u + 1207u * 3u + 7u + 11u}}});
    // The selector takes 1, 3, 5, 7, 9, 11. acc goes through 100, 101, 1101, 1104, 2208 and 2213.
    // The doubling at 9 makes the result depend on the order of the passes.
    programs.push_back({"switch on a computed value",
                        "char k;\nint acc;\n" +
                            main_with(" acc = 0;\n for (k = 0; k < 6; k++) {\n  switch (k * 2 + 1) {\n"
                                      "  case 1: acc = acc + 100; break;\n  case 5: acc = acc + 1000; break;\n"
                                      "  case 9: acc = acc * 2; break;\n  default: acc = acc + k; break;\n  }\n }\n"),
                        {{"_acc", true, 2213}}});
    // r1, r2 and r3 have a 16-bit operand and are computed at 16 bits. r4 has chars only: 10 - 250
    // keeps 16 and is then extended with zero, although its target is an int.
    programs.push_back({"differences of mixed widths",
                        "char c1, c2;\nint i1, i2, r1, r2, r3, r4;\n" +
                            main_with(" c1 = 10; c2 = 250; i1 = 300; i2 = 5;\n r1 = i1 - c2;\n r2 = c1 - i1;\n"
                                      " r3 = c2 - i2 + c1;\n r4 = c1 - c2;\n"),
                        {{"_r1", true, 50},
                         {"_r2", true, u(10u - 300u)},
                         {"_r3", true, 255},
                         // An 8-bit difference stays 8-bit.
                         {"_r4", true, (10u - 250u) & 0xFFu}}});
    // The 16-bit a is cut to a byte when stored, which loses nothing as the last element is 34.
    // The ten elements add up to 88, and after the loop a is 55 and b is 89.
    programs.push_back(
        {"16-bit loop values kept in an array",
         "char fib[10];\nint a, b, t, n, r1, r2;\nchar i;\n" +
             main_with(" a = 0; b = 1;\n for (i = 0; i < 10; i++) { fib[i] = a; t = a + b; a = b; b = t; }\n"
                       " n = 0; i = 0;\n while (i < 10) { n = n + fib[i]; i++; }\n"
                       " r1 = n * 3;\n r2 = a * b;\n"),
         {{"_r1", true, 88u * 3u}, {"_r2", true, 55u * 89u}, {"_b", true, 89}}});
    // A char operand is extended with zero: 0x1234 ^ 0x5A leaves the high byte at 0x12, so r1 is
    // 0xF000 | 0x126E = 0xF26E. r2 is 0x0F0F + 0x10. The || is decided by its second operand, as
    // the first is false.
    programs.push_back({"bitwise and logical operators",
                        "int a, b, r1, r2;\nchar c, f;\n" +
                            main_with(" a = 0xF0F0; b = 0x1234; c = 0x5A;\n r1 = a & 0xFF0F;\n r1 = r1 | (b ^ c);\n"
                                      " r2 = ~a;\n r2 = r2 + (b & c);\n f = 0;\n if (a && c) f = 1;\n"
                                      " if (!(b == 0x1234) || c == 0x5A) f = f + 2;\n"),
                        {{"_r1", true, (0xF0F0u & 0xFF0Fu) | (0x1234u ^ 0x5Au)},
                         {"_r2", true, u(u(~0xF0F0u) + (0x1234u & 0x5Au))},
                         {"_f", false, 3}}});
    // Subtracting 32 turns the small letters into capitals. The table elements add up to 31, each
    // multiplied by 10 before the sum.
    programs.push_back({"a string copied into RAM and a constant table",
                        "const char tab[] = {3, 1, 4, 1, 5, 9, 2, 6};\nchar buf[8];\nchar i, r1, r2;\nint s;\n"
                        "void copyin(const char *p)\n{\n char k;\n k = 0;\n"
                        " while (p[k] != 0) { buf[k] = p[k] - 32; k++; }\n buf[k] = 0;\n}\n" +
                            main_with(" copyin(\"zek\");\n r1 = buf[0];\n r2 = buf[2];\n s = 0;\n"
                                      " for (i = 0; i < 8; i++) s = s + tab[i] * 10;\n"),
                        {{"_r1", false, 'Z'}, {"_r2", false, 'K'}, {"_s", true, 310}}});
    return programs;
}

// Programs written as a user writes new code, each run on a chip of every
// family at every level (FamilyRun below): calls inside expressions, loops
// left by break and continue, 16-bit comparisons at their boundaries,
// compound assignments, switch with fall-through, short-circuit operators
// with calls, index arithmetic, edge values of the arithmetic, width mixing,
// locals of several functions sharing RAM, initialised globals.
std::vector<Program> programs_as_a_user_writes_them() {
    const auto u = [](unsigned v) { return v & 0xFFFFu; };
    const auto b8 = [](unsigned v) { return v & 0xFFu; };
    // The bits the comparison functions below set.
    const auto cmp = [](unsigned a, unsigned b) {
        return (a < b ? 1u : 0u) | (a <= b ? 2u : 0u) | (a > b ? 4u : 0u) | (a >= b ? 8u : 0u) | (a == b ? 16u : 0u) |
               (a != b ? 32u : 0u);
    };
    // 256 sets the bits 2, 8 and 32, hence 42; 0 gives 1 + 8 + 64 + 128 = 201. The constants sit
    // where the high byte or the top bit changes.
    const auto kcmp = [](unsigned w) {
        return (w < 256 ? 1u : 0u) | (w > 255 ? 2u : 0u) | (w >= 0x8000 ? 4u : 0u) | (w <= 0x7FFF ? 8u : 0u) |
               (w == 0xFFFF ? 16u : 0u) | (w > 0 ? 32u : 0u) | (w < 1 ? 64u : 0u) | (w != 256 ? 128u : 0u);
    };
    // The limits 254, 255, 0 and 1 lie at the ends of the char range, where a comparison rewritten
    // with the constant plus or minus one would wrap round. 0 gives 44 and 255 gives 211.
    const auto ccmp = [](unsigned c) {
        return (c > 254 ? 1u : 0u) | (c >= 255 ? 2u : 0u) | (c < 1 ? 4u : 0u) | (c <= 0 ? 8u : 0u) |
               (c != 0 ? 16u : 0u) | (c < 128 ? 32u : 0u) | (c > 127 ? 64u : 0u) | (c == 255 ? 128u : 0u);
    };
    std::vector<Program> programs;
    // Results of calls have to outlive later calls in the same expression: r1 is 7005 + 17 * 2 =
    // 7039, and r2 passes add3's 6 and 60 on to mix, which gives 361. r3 is 63351 + 65535, which
    // keeps 63350.
    programs.push_back(
        {"calls with several parameters inside expressions",
         "int r1, r2, r3;\nchar c1;\n"
         "int mix(int a, char b, int c)\n{\n return a * b + c;\n}\n"
         "char add3(char a, char b, char c)\n{\n return a + b + c;\n}\n"
         "char low(int v)\n{\n return v & 0xFF;\n}\n" +
             main_with(" r1 = mix(1000, 7, 5) + mix(3, 4, 5) * 2;\n r2 = mix(add3(1, 2, 3), add3(10, 20, 30), 1);\n"
                       " c1 = add3(low(0x1234), low(0x5678), 3);\n r3 = mix(r1, 9, 0xFFFF);\n"),
         {{"_r1", true, 7005u + 17u * 2u},
          {"_r2", true, 6u * 60u + 1u},
          {"_c1", false, 0x34u + 0x78u + 3u},
          {"_r3", true, u((7005u + 34u) * 9u + 0xFFFFu)}}});
    // s1 adds the even numbers up to 10. s2 is nine times the squares of 1 to 16, and n stops at
    // 51. w7 leaves at 105, the first multiple of 7 not below 100. In the nested loops break
    // leaves the inner one only. The last loop counts down through 0 and ends when i wraps to 255,
    // after adding 55.
    programs.push_back(
        {"loops left by break and continue",
         "char i, j, n, w7, k, d;\nint s1, s2, s3;\n" +
             main_with(" s1 = 0;\n for (i = 0; i < 20; i++) { if (i == 12) break; if ((i & 1) == 1) continue;"
                       " s1 = s1 + i; }\n"
                       " n = 0; s2 = 0;\n while (1) { n++; if (n > 50) break; if (n % 3 != 0) continue;"
                       " s2 = s2 + n * n; }\n"
                       " w7 = 0;\n while (1) { w7 = w7 + 7; if (!(w7 < 100)) break; }\n"
                       " s3 = 0;\n for (i = 0; i < 5; i++) { j = 0; while (1) { if (j == i) break;"
                       " s3 = s3 + j * 10; j++; } }\n"
                       " k = 0;\n for (;;) { k++; if (k == 200) break; }\n"
                       " d = 0;\n for (i = 10; i != 255; i--) d = d + i;\n"),
         {{"_s1", true, 30},
          {"_n", false, 51},
          {"_s2", true, 9u * 1496u},
          {"_w7", false, 105},
          {"_s3", true, 100},
          {"_k", false, 200},
          {"_d", false, 55}}});
    // The pairs are chosen so that one byte alone misleads: in 255 and 256 the low bytes are
    // ordered the other way round from the numbers, and 0x7FFF and 0x8000 would change places in a
    // signed comparison.
    programs.push_back(
        {"16-bit comparisons at their boundaries",
         "char c1, c2, c3, c4, c5, c6, c7;\n"
         "char cmp(int a, int b)\n{\n char r;\n r = 0;\n if (a < b) r = r | 1;\n if (a <= b) r = r | 2;\n"
         " if (a > b) r = r | 4;\n if (a >= b) r = r | 8;\n if (a == b) r = r | 16;\n if (a != b) r = r | 32;\n"
         " return r;\n}\n" +
             main_with(" c1 = cmp(0, 0xFFFF);\n c2 = cmp(0xFFFF, 0);\n c3 = cmp(255, 256);\n c4 = cmp(256, 255);\n"
                       " c5 = cmp(0x7FFF, 0x8000);\n c6 = cmp(0x8000, 0x7FFF);\n c7 = cmp(0xFFFF, 0xFFFF);\n"),
         {{"_c1", false, cmp(0, 0xFFFF)},
          {"_c2", false, cmp(0xFFFF, 0)},
          {"_c3", false, cmp(255, 256)},
          {"_c4", false, cmp(256, 255)},
          {"_c5", false, cmp(0x7FFF, 0x8000)},
          {"_c6", false, cmp(0x8000, 0x7FFF)},
          {"_c7", false, cmp(0xFFFF, 0xFFFF)}}});
    // mcmp(1, 0x101) has equal low bytes but is still "less" and "not equal", so 1 | 16; a
    // comparison cut to 8 bits would report equality. mcmp(255, 256) tests the step over the byte
    // boundary.
    programs.push_back(
        {"comparisons with constants and of mixed widths at their boundaries",
         "char k1, k2, k3, k4, k5, k6, e1, e2, e3, e4, m1, m2, m3, m4;\n"
         "char kcmp(int w)\n{\n char r;\n r = 0;\n if (w < 256) r = r | 1;\n if (w > 255) r = r | 2;\n"
         " if (w >= 0x8000) r = r | 4;\n if (w <= 0x7FFF) r = r | 8;\n if (w == 0xFFFF) r = r | 16;\n"
         " if (w > 0) r = r | 32;\n if (w < 1) r = r | 64;\n if (w != 256) r = r | 128;\n return r;\n}\n"
         "char ccmp(char c)\n{\n char r;\n r = 0;\n if (c > 254) r = r | 1;\n if (c >= 255) r = r | 2;\n"
         " if (c < 1) r = r | 4;\n if (c <= 0) r = r | 8;\n if (c != 0) r = r | 16;\n if (c < 128) r = r | 32;\n"
         " if (c > 127) r = r | 64;\n if (c == 255) r = r | 128;\n return r;\n}\n"
         "char mcmp(char c, int w)\n{\n char r;\n r = 0;\n if (c < w) r = r | 1;\n if (c > w) r = r | 2;\n"
         " if (c == w) r = r | 4;\n if (w <= c) r = r | 8;\n if (w != c) r = r | 16;\n return r;\n}\n" +
             main_with(" k1 = kcmp(0);\n k2 = kcmp(255);\n k3 = kcmp(256);\n k4 = kcmp(0x7FFF);\n"
                       " k5 = kcmp(0x8000);\n k6 = kcmp(0xFFFF);\n"
                       " e1 = ccmp(0);\n e2 = ccmp(127);\n e3 = ccmp(128);\n e4 = ccmp(255);\n"
                       " m1 = mcmp(255, 256);\n m2 = mcmp(255, 255);\n m3 = mcmp(0, 0);\n m4 = mcmp(1, 0x101);\n"),
         {{"_k1", false, kcmp(0)},
          {"_k2", false, kcmp(255)},
          {"_k3", false, kcmp(256)},
          {"_k4", false, kcmp(0x7FFF)},
          {"_k5", false, kcmp(0x8000)},
          {"_k6", false, kcmp(0xFFFF)},
          {"_e1", false, ccmp(0)},
          {"_e2", false, ccmp(127)},
          {"_e3", false, ccmp(128)},
          {"_e4", false, ccmp(255)},
          {"_m1", false, 1u | 16u},
          {"_m2", false, 4u | 8u},
          {"_m3", false, 4u | 8u},
          {"_m4", false, 1u | 16u}}});
    {
        // The host repeats the program step by step, so the two must be changed together. c goes
        // through 0x24, 0x65, 0x9A, 0xD0 to 0x68. The cut after each left shift matters because
        // the right shift that follows would otherwise bring lost bits back.
        unsigned c = 0xA5;
        c &= 0x3C;
        c |= 0x41;
        c ^= 0xFF;
        c = b8(c << 3);
        c >>= 1;
        unsigned w = 0x1234;
        w = u(w << 4);
        w |= 0x000F;
        w ^= 0xFFFF;
        w >>= 8;
        w &= 0x00F0;
        unsigned v = 0xFFFF;
        // Only bit 0 survives the shift by 15, as 0x8000; a shift that filled in the sign would
        // then give 0xC000 instead of 0x4000.
        v = u(v << 15);
        v >>= 1;
        const unsigned k1 = 0x5A;
        unsigned d = 0x0F;
        d ^= k1;
        v |= d;
        unsigned x = 0x8421;
        x &= u(~w);
        unsigned lc = 0x81;
        lc = b8(lc << 1);
        lc |= 0x10;
        lc ^= 0xFF;
        lc >>= 2;
        unsigned lw = 0x8001;
        lw = u(lw << 4);
        // locals() is called last in main, so it sees the final c, 0x68. lw goes through 0x0010,
        // 0x0078, 0x0F88 and ends as 0x01F1.
        lw |= c;
        lw ^= 0x0FF0;
        lw >>= 3;
        lw &= 0x3FFF;
        unsigned y = 0x00FF;
        y = u(y << 8);
        programs.push_back(
            {"compound assignments on globals and locals",
             "char c, d, lr;\nchar k[3] = {1, 0x5A, 3};\nint w, v, x, y, nw, lwr;\n"
             "void locals(void)\n{\n char lc;\n int lw;\n lc = 0x81;\n lc <<= 1;\n lc |= 0x10;\n lc ^= 0xFF;\n"
             " lc >>= 2;\n lr = lc;\n lw = 0x8001;\n lw <<= 4;\n lw |= c;\n lw ^= 0x0FF0;\n lw >>= 3;\n"
             " lw &= 0x3FFF;\n lwr = lw;\n}\n" +
                 main_with(" c = 0xA5;\n c &= 0x3C;\n c |= 0x41;\n c ^= 0xFF;\n c <<= 3;\n c >>= 1;\n"
                           " w = 0x1234;\n w <<= 4;\n w |= 0x000F;\n w ^= 0xFFFF;\n w >>= 8;\n w &= 0x00F0;\n"
                           " v = 0xFFFF;\n v <<= 15;\n v >>= 1;\n d = 0x0F;\n d ^= k[1];\n v |= d;\n"
                           " x = 0x8421;\n nw = ~w;\n x &= nw;\n y = 0x00FF;\n y <<= 8;\n locals();\n"),
             {{"_c", false, c},
              {"_w", true, w},
              {"_v", true, v},
              {"_d", false, d},
              {"_x", true, x},
              {"_y", true, y},
              {"_lr", false, lc},
              {"_lwr", true, lw}}});
    }
    // Multiplying acc by 3 before each addition makes the order of the eight results count. In t
    // each return value of wide takes an octal digit of its own, so the sum 054321 shows which
    // call went wrong. The cases 0 and 256, and 255 and 0xFFFF, share low bytes and have to be
    // told apart by the high one.
    programs.push_back(
        {"switch with fall-through and default",
         "const char keys[] = {0, 1, 2, 3, 4, 5, 200, 255};\nchar i, k;\nint acc, t, t2;\n"
         "char classify(char n)\n{\n char r;\n r = 0;\n switch (n) {\n case 0: r = r + 1;\n"
         " case 1: r = r + 2; break;\n case 2:\n case 3: r = r + 10;\n case 4: r = r + 20; break;\n"
         " case 200: r = 99; break;\n default: r = r + 50;\n }\n return r;\n}\n"
         "int wide(int v)\n{\n switch (v) {\n case 0: return 1;\n case 256: return 2;\n case 0x1234: return 3;\n"
         " case 0xFFFF: return 4;\n case 255: return 5;\n }\n return 6;\n}\n" +
             main_with(" acc = 0;\n for (i = 0; i < 8; i++) { k = keys[i]; acc = acc * 3 + classify(k); }\n"
                       " t = wide(0) + wide(256) * 8 + wide(0x1234) * 64 + wide(0xFFFF) * 512 + wide(255) * 4096;\n"
                       " t2 = wide(7) + wide(1) * 10;\n"),
         {{"_acc", true,
           [&] {
               // What classify returns for each key: 0 falls into case 1 and gives 1 + 2; 2 and 3
               // fall through to case 4 and give 10 + 20; 5 and 255 reach the default. The running
               // value ends as 19076, below the 16-bit limit.
               const unsigned r[] = {3, 2, 30, 30, 20, 50, 99, 50};
               unsigned a = 0;
               for (unsigned x : r) a = u(a * 3 + x);
               return a;
           }()},
          {"_t", true, 1u + 2u * 8u + 3u * 64u + 4u * 512u + 5u * 4096u},
          {"_t2", true, 66}}});
    // bump counts its calls. The six conditions make 1, 1, 2, 2, 2 and 2 calls, hence 10; x and y
    // add two each and z one, hence 15. y is 1 although its second operand is 5: a logical
    // operator yields 0 or 1, not the operand.
    programs.push_back(
        {"logical operators skip the calls they need not make",
         "char calls, r, c1, x, y, z;\n"
         "char bump(char v)\n{\n calls++;\n return v;\n}\n" +
             main_with(" calls = 0; r = 0;\n if (bump(0) && bump(1)) r = r | 1;\n if (bump(1) || bump(1)) r = r | 2;\n"
                       " if (bump(1) && bump(0)) r = r | 4;\n if (bump(0) || bump(2)) r = r | 8;\n"
                       " if ((bump(1) && bump(1)) || bump(1)) r = r | 16;\n"
                       " if ((bump(0) || bump(0)) && bump(1)) r = r | 32;\n c1 = calls;\n"
                       " x = bump(3) && bump(0);\n y = bump(0) || bump(5);\n z = bump(0) && bump(5);\n"),
         {{"_r", false, 2u | 8u | 16u},
          {"_c1", false, 10},
          {"_calls", false, 15},
          {"_x", false, 0},
          {"_y", false, 1},
          {"_z", false, 0}}});
    // a becomes 1, 3, 7, 13, 21, 31, 43, 57. t1 reads a[a[0] + 1] = a[2] = 7 and t2 reads sq[4 *
    // 3] = 144. The increment makes a[5] 32, and j - 4 = 6 addresses the element set to 99.
    programs.push_back(
        {"index arithmetic on RAM and constant arrays",
         "const char sq[] = {0, 1, 4, 9, 16, 25, 36, 49, 64, 81, 100, 121, 144, 169, 196, 225};\n"
         "const char *msg = \"zekw\";\nchar a[8];\nchar i, j, t1, t2, t3, t4, t5, t6, t7;\nint s;\n" +
             main_with(" for (i = 0; i < 8; i++) a[i] = sq[i + 1] - i;\n s = 0;\n"
                       " for (i = 0; i < 4; i++) { j = 7 - i; s = s + a[j] * a[i]; }\n"
                       " t1 = a[a[0] + 1];\n t2 = sq[sq[2] * 3];\n i = 5;\n t3 = a[i - 2] + a[i + 2];\n"
                       " t4 = sq[15 - i];\n ++a[i];\n t5 = a[5];\n j = i * 2;\n a[j - 4] = 99;\n t6 = a[6];\n"
                       " j = 2;\n t7 = msg[j + 1];\n"),
         {{"_s", true, 57u * 1u + 43u * 3u + 31u * 7u + 21u * 13u},
          {"_t1", false, 7},
          {"_t2", false, 144},
          {"_t3", false, 13u + 57u},
          {"_t4", false, 100},
          {"_t5", false, 32},
          {"_t6", false, 99},
          {"_t7", false, 'w'}}});
    // Fixes what division by zero yields: a quotient with all bits set and the dividend as
    // remainder. In p2 the product 1785 must keep its high byte until the division; cut to 249 it
    // would give 35 instead of 255.
    programs.push_back({"8-bit multiply, divide and modulo at edge values",
                        "char a, b, z, q1, q2, q3, q4, q5, m1, m2;\nint p1, p2;\n" +
                            main_with(" a = 255; b = 255; z = 0;\n p1 = a * b;\n q1 = a / b;\n q2 = a / z;\n"
                                      " m1 = a % z;\n q3 = a % 16;\n q4 = z / a;\n b = 7;\n p2 = a * b / b;\n"
                                      " q5 = a / 2 / 2;\n m2 = a % b;\n"),
                        {{"_p1", true, 65025},
                         {"_q1", false, 1},
                         {"_q2", false, 255},
                         {"_m1", false, 255},
                         {"_q3", false, 15},
                         {"_q4", false, 0},
                         {"_p2", true, 255},
                         {"_q5", false, 63},
                         {"_m2", false, 255u % 7u}}});
    // The 16-bit counterpart, with the same rule for a zero divisor. 0xFFFF * 0xFFFF keeps 1. In
    // p8, 256 * 256 keeps 0, and 0xFFFF + 0x8000 then keeps 0x7FFF.
    programs.push_back({"16-bit multiply, divide and modulo at edge values",
                        "char c;\nint w, x, y, p1, p2, p3, p4, p5, p6, p7, p8;\n" +
                            main_with(" w = 0xFFFF; x = 0xFFFF; y = 0; c = 255;\n p1 = w * x;\n p2 = w / x;\n"
                                      " p3 = w / y;\n p4 = w % y;\n p5 = w % 10;\n p6 = w / c;\n"
                                      " x = 0x8000;\n p7 = x / 2 + x % 3;\n y = 256;\n p8 = y * y + w * 1 + x / 1;\n"),
                        {{"_p1", true, 1},
                         {"_p2", true, 1},
                         {"_p3", true, 0xFFFF},
                         {"_p4", true, 0xFFFF},
                         {"_p5", true, 5},
                         {"_p6", true, 257},
                         {"_p7", true, 0x4000u + 0x8000u % 3u},
                         {"_p8", true, u(0u + 0xFFFFu + 0x8000u)}}});
    // The sum of two chars is widened for an int target, so x is 400 while e keeps 144. The
    // difference and the left shift of chars stay at 8 bits even for an int target: y is 254, not
    // 0xFFFE, and z is 128, not 3200.
    programs.push_back({"char and int mixed and truncated",
                        "char c, d, e, f, g, h;\nint w, v, x, y, z;\n" +
                            main_with(" w = 0x1234;\n c = w;\n d = w >> 8;\n v = c;\n c = 200;\n e = c + c;\n"
                                      " x = c + c;\n g = 3; f = 5;\n y = g - f;\n z = c << 4;\n h = ~c;\n"
                                      " w = w & 0xFF00;\n w = w | d;\n"),
                        {{"_c", false, 200},
                         {"_d", false, 0x12},
                         {"_v", true, 0x34},
                         {"_e", false, b8(400)},
                         {"_x", true, 400},
                         {"_y", true, b8(3u - 5u)},
                         {"_z", true, b8(200u << 4)},
                         {"_h", false, b8(~200u)},
                         {"_w", true, 0x1212}}});
    // f3 is called from main, f1 and f2, so its locals must not lie on those of a caller that is
    // still active: f1 needs t1 again after f3 returns, f2 needs t2. f3(x) is 3x + 7, so f1(5) is
    // 37 + 10 + 22 = 69, and r is 97.
    programs.push_back({"locals of several functions sharing RAM",
                        "int r;\nchar rs;\n"
                        "int f3(int x)\n{\n int t3;\n char u3;\n t3 = x * 3;\n u3 = 7;\n return t3 + u3;\n}\n"
                        "int f1(int x)\n{\n int t1;\n t1 = x * 2;\n return f3(t1) + t1 + f3(x);\n}\n"
                        "int f2(int x)\n{\n int t2;\n int s2;\n t2 = x + 1;\n s2 = f3(t2);\n return s2 + t2;\n}\n"
                        "char sum4(char b)\n{\n char buf[4];\n char k, s;\n for (k = 0; k < 4; k++) buf[k] = b + k;\n"
                        " s = 0;\n for (k = 0; k < 4; k++) s = s + buf[k];\n return s;\n}\n" +
                            main_with(" r = f1(5) + f3(2) + f2(1);\n rs = sum4(10) + sum4(1);\n"),
                        {{"_r", true, 69u + 13u + 15u}, {"_rs", false, 46u + 10u}}});
    // big takes 16 registers and is read again after the call, so both a misplaced buf and an
    // overwritten big[15] change the sum 14 + 1.
    programs.push_back({"a local array in the second bank",
                        "char big[16];\nchar rs;\n"
                        "char sum4(char b)\n{\n char buf[5];\n char k, s;\n for (k = 0; k < 4; k++) buf[k] = b + k;\n"
                        " s = 0;\n for (k = 0; k < 4; k++) s = s + buf[k];\n return s;\n}\n" +
                            main_with(" big[15] = 1;\n rs = sum4(2) + big[15];\n"),
                        {{"_rs", false, 2u + 3u + 4u + 5u + 1u}}});
    // The parameters alternate between one and two bytes, so an offset that is wrong for one of
    // them spoils those behind it. In c1 the inner result 256 becomes 0 on its way into a char
    // parameter, which leaves 4 + 5 = 9.
    programs.push_back({"five parameters and narrowed results",
                        "char c1, c2;\nint r1, r2;\n"
                        "int f5(char a, int b, char c, int d, char e)\n{\n return a * b + c * d + e;\n}\n"
                        "char add3(char a, char b, char c)\n{\n return a + b + c;\n}\n" +
                            main_with(" r1 = f5(2, 1000, 3, 300, 7);\n c1 = add3(f5(1, 250, 1, 5, 1), 4, 5);\n"
                                      " r2 = f5(add3(1, 1, 1), 9, 1, 1, 1) + 1;\n c2 = f5(0, 0, 1, 0x1FF, 0);\n"),
                        {{"_r1", true, 2000u + 900u + 7u},
                         {"_c1", false, (256u + 4u + 5u) & 0xFFu},
                         {"_r2", true, 3u * 9u + 1u + 1u + 1u},
                         {"_c2", false, 0xFF}}});
    // In counted, 200 * 3 = 600 has to be kept whole before it is added to 1000. In w5 the product
    // 40000 fits, its double does not: 80000 + 0x34 keeps 14516.
    programs.push_back(
        {"values widened and narrowed at calls and returns",
         "char cw;\nint w1, w2, w3, w4, w5;\n"
         "int twice(int v)\n{\n return v + v;\n}\n"
         "int widen(char k)\n{\n char t;\n t = k;\n return t;\n}\n"
         "int counted(char k)\n{\n int acc = 1000;\n char step = 3;\n acc = acc + k * step;\n return acc;\n}\n"
         "char narrow(int v)\n{\n return v;\n}\n" +
             main_with(" cw = 200;\n w1 = twice(cw);\n w2 = widen(cw) + 1;\n w3 = counted(2);\n"
                       " w4 = counted(cw);\n w5 = narrow(0x1234) + twice(cw * cw);\n"),
         {{"_w1", true, 400},
          {"_w2", true, 201},
          {"_w3", true, 1006},
          {"_w4", true, 1600},
          {"_w5", true, u(0x34u + 2u * 40000u)}}});
    // 456 is 0x1C8, and its low byte is 200, the value of c: a comparison cut to 8 bits would set
    // bit 8 and miss 16. w = 0x0100 is true only through its high byte, which tests && and || on
    // ints.
    programs.push_back(
        {"widths meeting in bitwise operators and equality",
         "char a[3] = {0x12, 0x34, 0x56};\nchar c, i, f, g;\nint w, v, x, y, r1, r2, r3;\n"
         "char get(char k)\n{\n return a[k];\n}\n" +
             main_with(" i = 1; w = 0x1200;\n r1 = w | a[i];\n v = 0xFFFF;\n r2 = v & get(2);\n"
                       " r3 = v ^ a[0];\n f = 0;\n w = 0x0034;\n if (w == a[i]) f = f | 1;\n"
                       " x = 0x30; y = 4;\n if ((x + y) == w) f = f | 2;\n c = 200;\n"
                       " if (c < 300) f = f | 4;\n if (c == 456) f = f | 8;\n if (c != 456) f = f | 16;\n"
                       " w = 0x0100;\n if (w && c) f = f | 32;\n v = 0;\n if (v || w) f = f | 64;\n"
                       " g = (c != 0) + (c == 0) + (w != 0);\n"),
         {{"_r1", true, 0x1234},
          {"_r2", true, 0x0056},
          {"_r3", true, 0xFFED},
          {"_f", false, 1u | 2u | 4u | 16u | 32u | 64u},
          {"_g", false, 2}}});
    // 101b is 5 and 017 is octal 15, so r1 is 5 + 15 + 240 + 113 = 373, which keeps 117. 70000 is
    // cut to 4464 when g4 is initialised. inner(5) enters the innermost block and gives 12;
    // inner(1) skips it and gives 1.
    programs.push_back({"initialised globals, constants written in several bases, locals in nested blocks",
                        "char b1 = 101b;\nchar o1 = 017;\nchar h1 = 0xF0;\nchar q1 = 'q';\nint big = 0xBEEF;\n"
                        "int g1 = 0x1234;\nchar g2 = 200;\nchar ga[5] = {1, 2, 3};\nint g3 = 65535;\n"
                        "int g4 = 70000;\nconst char k5 = 5;\nint i1, i2, i3;\nchar r1, r2;\nint r3;\n"
                        "char inner(char v)\n{\n char t;\n t = v;\n {\n  char u;\n  u = t + 1;\n  if (u > 3) {\n"
                        "   char z;\n   z = u * 2;\n   t = z;\n  }\n }\n return t;\n}\n" +
                            main_with(" r1 = b1 + o1 + h1 + q1;\n r2 = inner(5) + inner(1);\n r3 = big >> 4;\n"
                                      " i1 = g1 + g3;\n i2 = g2 + ga[0] + ga[2] + ga[4] + q1;\n i3 = g4 + k5;\n"),
                        {{"_r1", false, (5u + 15u + 0xF0u + 'q') & 0xFFu},
                         {"_r2", false, 12u + 1u},
                         {"_r3", true, 0x0BEEu},
                         {"_i1", true, 0x1233},
                         {"_i2", true, 200u + 1u + 3u + 0u + 'q'},
                         {"_i3", true, 70000u - 65536u + 5u}}});
    // Here calls stand in the argument list of another call: the first result, 13, has to survive
    // the call that computes the third argument, 19. r1 is 13 * 3 + 19 = 58, and f3(f3(1)) is
    // f3(10) = 37.
    programs.push_back({"calls with locals as arguments of a call",
                        "int r1, r2, r3;\n"
                        "int f3(int x)\n{\n int t3;\n char u3;\n t3 = x * 3;\n u3 = 7;\n return t3 + u3;\n}\n"
                        "int mix(int a, char b, int c)\n{\n int m1;\n m1 = a * b;\n return m1 + c;\n}\n" +
                            main_with(" r1 = mix(f3(2), 3, f3(4));\n r2 = f3(f3(1));\n r3 = f3(1) * f3(2) + 1;\n"),
                        {{"_r1", true, 13u * 3u + 19u}, {"_r2", true, 10u * 3u + 7u}, {"_r3", true, 10u * 13u + 1u}}});
    // w passes through 0x0100, where its low byte alone is zero: the while loop must go on there,
    // and it makes 4 passes. x = w++ takes 0xFFFF while w wraps to 0. The char i can never reach
    // 300, so the break at 255 ends that loop after 6 passes.
    programs.push_back({"16-bit counters, increments and tests",
                        "int w, x, n, r1, r2, r3;\nchar cnt, c2, c3, f, i;\n" +
                            main_with(" cnt = 0;\n for (w = 250; w < 260; w++) cnt++;\n"
                                      " w = 0x0200; c2 = 0;\n while (w) { w = w - 0x80; c2++; }\n"
                                      " w = 0x00FF; w++; r1 = w;\n w = 0; w--; r2 = w;\n x = w++;\n r3 = x + w;\n"
                                      " n = 300; c3 = 0;\n for (i = 250; i < n; i++) { c3++; if (i == 255) break; }\n"
                                      " f = 0;\n w = 0x100;\n if (w) f = f | 1;\n if (!(w)) f = f | 2;\n"
                                      " w = 0;\n if (w) f = f | 4;\n if (!(w)) f = f | 8;\n"),
                        {{"_cnt", false, 10},
                         {"_c2", false, 4},
                         {"_r1", true, 0x100},
                         {"_r2", true, 0xFFFF},
                         {"_r3", true, 0xFFFF},
                         {"_c3", false, 6},
                         {"_f", false, 1u | 8u}}});
    // A comparison used as a number is 0 or 1: 1 + 0 * 2 + 1 * 4 = 5. The shifts by 15 and 7 leave
    // a single bit, and 0x8001 >> 15 must give 1, not a value filled up with the sign.
    programs.push_back({"comparisons and shifts as values",
                        "char a, b, c1, c2, c3;\nint w, s1, s2, s3;\n" +
                            main_with(" a = 5; b = 9;\n c1 = (a < b) + (a == b) * 2 + (b > a) * 4;\n"
                                      " c2 = (a & 0x0F) | (b << 4);\n w = 0x8001;\n s1 = w >> 15;\n"
                                      " s2 = w << 15;\n c3 = a << 7;\n s3 = 0 - w;\n"),
                        {{"_c1", false, 5},
                         {"_c2", false, 0x95},
                         {"_s1", true, 1},
                         {"_s2", true, 0x8000},
                         {"_c3", false, 0x80},
                         {"_s3", true, u(0u - 0x8001u)}}});
    // The loop below: case 1 continues past the sum after i = 4.
    unsigned loop_acc = 0;
    for (unsigned i = 1; i <= 10; ++i) {
        // Mirrors the continue inside the switch, which belongs to the loop and so skips the acc +
        // 1 too. It happens at i = 5 and 9; the total is 2046.
        if ((i & 3) == 1 && i > 4) continue;
        loop_acc += (i & 3) == 0 ? 1000 : (i & 3) == 1 ? 10 : i;
        loop_acc += 1;
    }
    // find leaves its loop by returning from inside: 16 is at index 3, and 17 is absent, so the
    // function runs to the end and returns 255.
    programs.push_back({"loops that return and switch that continues",
                        "char a[6] = {4, 8, 15, 16, 23, 42};\nchar r1, r2, i;\nint acc;\n"
                        "char find(char v)\n{\n char k;\n for (k = 0; k < 6; k++) { if (a[k] == v) return k; }\n"
                        " return 255;\n}\n" +
                            main_with(" r1 = find(16);\n r2 = find(17);\n acc = 0;\n i = 0;\n"
                                      " while (i < 10) {\n  i++;\n  switch (i & 3) {\n  case 0: acc = acc + 1000;"
                                      " break;\n  case 1: if (i > 4) { continue; } acc = acc + 10; break;\n"
                                      "  default: acc = acc + i;\n  }\n  acc = acc + 1;\n }\n"),
                        {{"_r1", false, 3}, {"_r2", false, 255}, {"_acc", true, loop_acc}}});
    return programs;
}

// Both sets of programs on a chip of every family at every level: each chip
// and level is a case of its own, so that the runs share the machine's cores.
struct ChipLevel {
    const char* chip;
    const char* level;
};
// Five chips by three levels make 15 cases. Pointers to the literals are stored, which live as
// long as the program, so the parameters stay valid after the vector is gone.
std::vector<ChipLevel> every_family() {
    std::vector<ChipLevel> runs;
    for (const char* chip : kFamilyChips)
        for (const char* level : kLevels) runs.push_back({chip, level});
    return runs;
}

// googletest finds this function by the type of its argument and uses it to show the parameter of
// a failing case; otherwise it would print the raw bytes of the two pointers.
void PrintTo(const ChipLevel& run, std::ostream* out) { *out << run.chip << " " << run.level; }

// Joins the runners of FamiliesRun with a parameter, so that the plain tests above stay without
// one.
class FamilyRun : public FamiliesRun, public ::testing::WithParamInterface<ChipLevel> {};

TEST_P(FamilyRun, ProgramsAgreeOnEveryFamily) {
    ZEK_REQUIRE_GPUTILS();
    // All programs of the table run within one case; the trace set in expect_on tells which of
    // them failed.
    expect_on(GetParam().chip, GetParam().level, programs_in_a_users_style());
}

TEST_P(FamilyRun, UserProgramsAgreeOnEveryFamily) {
    ZEK_REQUIRE_GPUTILS();
    expect_on(GetParam().chip, GetParam().level, programs_as_a_user_writes_them());
}

INSTANTIATE_TEST_SUITE_P(Chips, FamilyRun, ::testing::ValuesIn(every_family()),
                         [](const ::testing::TestParamInfo<ChipLevel>& run) {
                             // A test name may hold only letters, digits and underscores, so + 1
                             // steps over the '-' of the level: "-O0" on the SX28AC gives
                             // SX28AC_O0.
                             return std::string(run.param.chip) + "_" + (run.param.level + 1);
                         });

}  // namespace

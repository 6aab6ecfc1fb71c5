// The multiply and divide generators' lines, as they stand: the worked
// listings of a * b, a / b and a % b of two chars, inline and calling a helper
// routine, with the routines' bodies, and the operand moves and orders that
// the forms promise.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "muldiv_test_support.h"

namespace {

using muldiv_test::Lines;
using muldiv_test::record_lines;

// The three placeholders work on a count of live temporaries. NEW names the temporary at the count
// and raises it by one; CUR names the topmost live one and leaves the count alone; REL names the
// topmost live one and lowers the count. With a count of 2, NEW is T(2) and leaves 3, CUR is T(1)
// and leaves 2, REL is T(1) and leaves 1.
const std::string NEW = "_code_tmp_T++++";
const std::string CUR = "_code_tmp_T====";
const std::string REL = "_code_tmp_T----";
// Such a line moves the count without touching a temporary. A positive delta steps over numbers so
// that the next NEW lands higher; a negative one gives temporaries back, or steps down so that NEW
// names a lower one again.
std::string control(int delta) { return tmp_control_line(delta); }

// The resolver may leave a blank after a temporary's four digits (so that the
// line keeps its length); the listings have none.
std::string without_blank_after_number(std::string line) {
    // The search starts again one character after each hit, so a line with more than one temporary
    // is handled too. The blank is looked for exactly four characters after the prefix, where the
    // digits end, and the length test covers a line that ends with the number.
    const std::string prefix = "_code_tmp_";
    for (std::size_t at = line.find(prefix); at != std::string::npos; at = line.find(prefix, at + 1)) {
        const std::size_t blank = at + prefix.size() + 4;
        if (blank < line.size() && line[blank] == ' ') line.erase(blank, 1);
    }
    return line;
}

// The lines with their placeholders resolved as the back end resolves them
// for a function whose first temporary is 0, control lines dropped; "_code_tmp_0002"
// stands for T(2). Every placeholder must name a temporary and the count must
// end where it began.
Lines resolved(const Lines& lines) {
    // The numbering is new in each call, so the lines passed in must be one whole expression that
    // starts at a count of 0. A fragment that begins with REL, for instance, would have no
    // temporary to name.
    CTempNumbering numbering(0);
    numbering.start_function();
    Lines out;
    // The loop takes a copy of each line because resolve() writes the real numbers into the string
    // it is given.
    for (std::string line : lines) {
        const CTempNumbering::Result r = numbering.resolve(line);
        // A bad line is reported with its text but does not end the loop, so the later lines are
        // still resolved and compared.
        EXPECT_NE(r, CTempNumbering::TMP_LINE_BAD) << line;
        if (r == CTempNumbering::TMP_LINE_CONTROL) continue;
        out.push_back(without_blank_after_number(line));
    }
    // A count other than 0 here means that the generator took a temporary it did not give back, or
    // gave back one too many, which would shift the numbers of whatever follows in the same
    // function.
    EXPECT_EQ(numbering.live(), 0);
    return out;
}

class MulDivListing : public muldiv_test::MulDivFixture {};

// The product is built by shifting right: the high byte T(0) and the multiplier T(1) move as one
// 16-bit value, the multiplier's bits drop out into the carry, and b is added to the high byte for
// each 1. No instruction in the loop writes W, so b can stay there and needs no temporary.
TEST_F(MulDivListing, ProductOfTwoCharsInline) {
    CExprOp* r = multiply(var("_a", 8), var("_b", 8));
    const std::string L1 = "label_0000";
    // Nine passes are needed for eight bits, because the shift comes before the add and the last
    // sum still has to move down once. For a = 1 and b = 3, the first pass drops the 1 and adds 3
    // to the high byte, and the other eight shifts bring it down to 3. The carry is cleared before
    // the loop since the first shift takes it in at bit 15, and it would end up as bit 7 of the
    // low byte.
    const Lines expected = {
        "\tclrf " + NEW,            // 1
        "\tmovlw D'9'",             // 2
        control(+1),                // 3
        "\tmovwf " + NEW,           // 4
        control(-2),                // 5
        "\tmovf _a, W",             // 6
        "\tmovwf " + NEW,           // 7
        "\tmovf _b, W",             // 8
        "\tbcf STATUS, C",          // 9
        L1,                         // 10
        control(-2),                // 11
        "\trrf " + NEW + ", F",     // 12
        "\trrf " + NEW + ", F",     // 13
        control(-2),                // 14
        "\tbtfsc STATUS, C",        // 15
        "\taddwf " + NEW + ", F",   // 16
        control(+1),                // 17
        "\tdecfsz " + NEW + ", F",  // 18
        "\tgoto " + L1,             // 19
        control(-2),                // 20
        "\tmovf " + NEW + ", W",    // 21
        control(-2),                // 22
    };
    EXPECT_EQ(record_lines(*r), expected);
    // A 16-bit result is handed over with its low byte in W and its high byte in the temporary at
    // the current count, here T(0). That temporary is already given back, so the user of the
    // result reads it with NEW before taking another.
    EXPECT_EQ(r->opcode, OP_CODE);
    EXPECT_EQ(r->width, 16);
    EXPECT_TRUE(reports().empty());
    // The temporaries: T(0) the high byte, T(2) the counter, T(1) the
    // multiplier and then the low byte.
    const Lines temps = resolved(expected);
    EXPECT_EQ(temps[0], "\tclrf _code_tmp_0000");
    EXPECT_EQ(temps[2], "\tmovwf _code_tmp_0002");
    EXPECT_EQ(temps[4], "\tmovwf _code_tmp_0001");
    EXPECT_EQ(temps[8], "\trrf _code_tmp_0000, F");
    EXPECT_EQ(temps[9], "\trrf _code_tmp_0001, F");
    EXPECT_EQ(temps[11], "\taddwf _code_tmp_0000, F");
    EXPECT_EQ(temps[12], "\tdecfsz _code_tmp_0002, F");
    EXPECT_EQ(temps[14], "\tmovf _code_tmp_0001, W");
    // Inline code needs no work cell and no routine.
    for (int n = 0; n < WORK_CELL_COUNT; ++n) EXPECT_FALSE(has_cell(n)) << n;
    EXPECT_EQ(compiler().find_function("_mul8"), nullptr);
}

// In the call form the roles are swapped: the routine loads the left operand from cell 0 into W as
// the value to add, clears cell 0 to serve as the high byte, and shifts the right operand out of
// cell 1.
TEST_F(MulDivListing, ProductOfTwoCharsCallingMul8) {
    CExprOp* a = var("_a", 8);
    CExprOp* b = var("_b", 8);
    CExprOp* r = multiply(a, b, false);
    // The routine returns with the high byte in W, so the caller has to save it in a temporary
    // before it loads the low byte from cell 1 into the same register.
    EXPECT_EQ(record_lines(*r), (Lines{
                                    "\tmovf _a, W",          // 1
                                    "\tmovwf __md__tmp0",    // 2
                                    "\tmovf _b, W",          // 3
                                    "\tmovwf __md__tmp1",    // 4
                                    "\tcall __mul8",         // 5
                                    "\tmovwf " + NEW,        // 6
                                    control(-1),             // 7
                                    "\tmovf __md__tmp1, W",  // 8
                                }));
    EXPECT_EQ(r->opcode, OP_CODE);
    EXPECT_EQ(r->width, 16);
    // Both operand records are used up by the generator; OP_NONE shows that their contents have
    // gone into the result.
    EXPECT_EQ(a->opcode, OP_NONE);
    EXPECT_EQ(b->opcode, OP_NONE);
    const std::string L1 = "label_0000";
    // The load of cell 0 into W must come before the clear, or the left operand would be lost. The
    // routine's label comes from the same counter as those of inline code, hence label_0000.
    EXPECT_EQ(routine_lines("_mul8"), (Lines{
                                          "__mul8",
                                          "\tmovlw D'9'",
                                          "\tmovwf __md__tmp2",
                                          "\tmovf __md__tmp0, W",
                                          "\tclrf __md__tmp0",
                                          "\tbcf STATUS, C",
                                          L1,
                                          "\trrf __md__tmp0, F",
                                          "\trrf __md__tmp1, F",
                                          "\tbtfsc STATUS, C",
                                          "\taddwf __md__tmp0, F",
                                          "\tdecfsz __md__tmp2, F",
                                          "\tgoto " + L1,
                                          "\tmovf __md__tmp0, W",
                                          "\treturn",
                                      }));
    EXPECT_TRUE(reports().empty());
}

// The divide listing: what the generator emits, and the same lines after the
// back end has resolved the placeholders.
struct DivideRow {
    std::string emitted;
    std::string resolved;  // empty: the line goes (a control line)
};

// One pass per dividend bit, highest first. The bit goes through the carry into the partial
// remainder T(1), b is subtracted, and the carry left over, 1 when nothing was borrowed, is
// shifted into T(2) as the next quotient bit while the used dividend bit leaves at the top. So
// T(2) turns from dividend into quotient. For 7 / 2 the last three passes give the bits 0, 1, 1
// and the remainders 1, 1, 1: quotient 3, remainder 1.
std::vector<DivideRow> char_division_rows(const std::string& L1, const std::string& L2) {
    // The three zeros are fixed text, so k has to be a single digit.
    auto T = [](int k) { return "_code_tmp_000" + std::to_string(k); };
    // After a borrow the divisor is added back, and that addition overflows and sets the carry: 1
    // - 2 gives 255, and 255 + 2 gives 1 with a carry. Without the bcf that follows, a 1 would go
    // into the quotient. A divisor of 0 never borrows, so eight 1 bits make the quotient 255 and
    // the dividend ends up whole in the remainder.
    return {
        {"\tmovlw D'8'", "\tmovlw D'8'"},                         // 1
        {"\tmovwf " + NEW, "\tmovwf " + T(0)},                    // 2
        {"\tclrf " + NEW, "\tclrf " + T(1)},                      // 3
        {"\tmovf _a, W", "\tmovf _a, W"},                         // 4
        {"\tmovwf " + NEW, "\tmovwf " + T(2)},                    // 5
        {L1, L1},                                                 // 6
        {"\tbcf STATUS, C", "\tbcf STATUS, C"},                   // 7
        {"\tbtfsc " + REL + ", 7", "\tbtfsc " + T(2) + ", 7"},    // 8
        {"\tbsf STATUS, C", "\tbsf STATUS, C"},                   // 9
        {"\trlf " + REL + ", F", "\trlf " + T(1) + ", F"},        // 10
        {"\tmovf _b, W", "\tmovf _b, W"},                         // 11
        {"\tsubwf " + NEW + ", F", "\tsubwf " + T(1) + ", F"},    // 12
        {"\tbtfsc STATUS, C", "\tbtfsc STATUS, C"},               // 13
        {"\tgoto " + L2, "\tgoto " + L2},                         // 14
        {"\taddwf " + CUR + ", F", "\taddwf " + T(1) + ", F"},    // 15
        {"\tbcf STATUS, C", "\tbcf STATUS, C"},                   // 16
        {L2, L2},                                                 // 17
        {"\trlf " + NEW + ", F", "\trlf " + T(2) + ", F"},        // 18
        {control(-2), ""},                                        // 19
        {"\tdecfsz " + REL + ", F", "\tdecfsz " + T(0) + ", F"},  // 20
        {"\tgoto " + L1, "\tgoto " + L1},                         // 21
    };
}

// Quotient and remainder share the 21 lines of the loop and differ just in which temporary is
// loaded into W at the end.
TEST_F(MulDivListing, QuotientAndRemainderOfTwoCharsInline) {
    struct Case {
        bool remainder;
        std::vector<DivideRow> last;  // lines 22 to 24
    };
    // The loop's last REL brings the count down to 0. Stepping up by 2 makes NEW name T(2), the
    // quotient, and leaves a count of 3 to give back; stepping up by 1 makes it T(1), the
    // remainder, and leaves 2.
    const std::vector<Case> cases = {
        {false, {{control(+2), ""}, {"\tmovf " + NEW + ", W", "\tmovf _code_tmp_0002, W"}, {control(-3), ""}}},
        {true, {{control(+1), ""}, {"\tmovf " + NEW + ", W", "\tmovf _code_tmp_0001, W"}, {control(-2), ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remainder ? "a % b" : "a / b");
        // The rows expect label_0000 and label_0001 in both cases, so each case relies on use_chip
        // to start the labels again.
        use_chip("PIC16F84");
        CExprOp* r = divide(var("_a", 8), var("_b", 8), c.remainder);
        std::vector<DivideRow> rows = char_division_rows("label_0000", "label_0001");
        rows.insert(rows.end(), c.last.begin(), c.last.end());
        Lines emitted, expected_resolved;
        for (const DivideRow& row : rows) {
            emitted.push_back(row.emitted);
            // Control lines have an empty resolved text and are left out, just as resolved() drops
            // them.
            if (!row.resolved.empty()) expected_resolved.push_back(row.resolved);
        }
        ASSERT_EQ(emitted.size(), 24u);
        EXPECT_EQ(record_lines(*r), emitted);
        EXPECT_EQ(resolved(record_lines(*r)), expected_resolved);
        EXPECT_EQ(r->opcode, OP_CODE);
        EXPECT_EQ(r->width, 8);
        EXPECT_TRUE(reports().empty());
    }
}

TEST_F(MulDivListing, QuotientOfTwoCharsCallingDiv8) {
    // On a 14-bit chip the routine loads the quotient into W before its
    // return; on a chip with the 12-bit core its return leaves a constant in
    // W, so the caller loads the quotient from its cell instead.
    struct Case {
        const char* chip;
        bool twelve_bit_core;
    };
    for (const Case& c :
         {Case{"PIC16F84", false}, Case{"PIC16F877", false}, Case{"PIC16C54", true}, Case{"PIC12C508", true}}) {
        SCOPED_TRACE(c.chip);
        use_chip(c.chip);
        // The form is filled in by hand and handed straight to the generator. The check below it
        // makes sure that muldiv_form() would choose the same core from the chip's options.
        CMulDivForm form;
        form.inline_code = false;
        form.twelve_bit_core = c.twelve_bit_core;
        EXPECT_EQ(muldiv_form(m_options).twelve_bit_core, c.twelve_bit_core);
        CExprOp* r = op_record(OP_DIV);
        generate_divide(target(), target(), target(), target(), var("_a", 8), var("_b", 8), r, form, 4, false);

        // The dividend goes into cell 2, which the loop turns into the quotient, and the divisor
        // into cell 3, which the routine only reads.
        Lines expression = {"\tmovf _a, W", "\tmovwf __md__tmp2", "\tmovf _b, W", "\tmovwf __md__tmp3",
                            "\tcall __div8"};
        if (c.twelve_bit_core) expression.push_back("\tmovf __md__tmp2, W");
        EXPECT_EQ(record_lines(*r), expression);
        EXPECT_EQ(r->width, 8);

        const std::string L1 = "label_0000", L2 = "label_0001";
        // The same loop as the inline one, with fixed cells in place of temporaries: cell 0
        // counts, cell 1 holds the remainder, cell 2 the dividend and then the quotient, cell 3
        // the divisor.
        Lines body = {
            "__div8",                  // 1
            "\tmovlw D'8'",            // 2
            "\tmovwf __md__tmp0",      // 3
            "\tclrf __md__tmp1",       // 4
            L1,                        // 5
            "\tbcf STATUS, C",         // 6
            "\tbtfsc __md__tmp2, 7",   // 7
            "\tbsf STATUS, C",         // 8
            "\trlf __md__tmp1, F",     // 9
            "\tmovf __md__tmp3, W",    // 10
            "\tsubwf __md__tmp1, F",   // 11
            "\tbtfsc STATUS, C",       // 12
            "\tgoto " + L2,            // 13
            "\taddwf __md__tmp1, F",   // 14
            "\tbcf STATUS, C",         // 15
            L2,                        // 16
            "\trlf __md__tmp2, F",     // 17
            "\tdecfsz __md__tmp0, F",  // 18
            "\tgoto " + L1,            // 19
            "\tmovf __md__tmp2, W",    // 20
            "\treturn",                // 21
        };
        if (c.twelve_bit_core) body.erase(body.begin() + 19);
        EXPECT_EQ(routine_lines("_div8"), body);
        EXPECT_TRUE(reports().empty());
    }
}

// The routines' bodies that the other forms make on first use, on a 14-bit
// chip and on one with the 12-bit core.
TEST_F(MulDivListing, RoutineBodies) {
    const std::string L1 = "label_0000", L2 = "label_0001";
    struct Case {
        const char* routine;
        bool divide;
        bool remainder;
        Lines body;  // without its last two lines (load of the result, return)
        // The cell whose value the routine leaves in W on a 14-bit chip: the high byte of a 16-bit
        // result, or the whole of an 8-bit one.
        const char* result_cell;
    };
    // In _mul16 the left operand (cells 2 and 3) is shifted right and tested, while the right one
    // (4 and 5) is doubled on each pass and added to the product in cells 1 (low) and 0. For 3 *
    // 200 the first pass adds 200; the second adds 400, whose low byte 144 takes 200 to 88 with a
    // carry, so cell 0 goes from 1 to 2: 2 * 256 + 88 = 600. The carry shifted in at the left
    // operand's top needs no clearing, as sixteen passes never bring it out.
    const std::vector<Case> cases = {
        {"_mul16",
         false,
         false,
         {"__mul16",
          "\tclrf __md__tmp1",
          "\tclrf __md__tmp0",
          "\tmovlw D'16'",
          "\tmovwf __md__tmp6",
          L1,
          "\trrf __md__tmp3, F",
          "\trrf __md__tmp2, F",
          "\tbtfss STATUS, C",
          "\tgoto " + L2,
          "\tmovf __md__tmp5, W",
          "\taddwf __md__tmp0, F",
          "\tmovf __md__tmp4, W",
          "\taddwf __md__tmp1, F",
          "\tbtfsc STATUS, C",
          "\tincf __md__tmp0, F",
          L2,
          "\tbcf STATUS, C",
          "\trlf __md__tmp4, F",
          "\trlf __md__tmp5, F",
          "\tdecfsz __md__tmp6, F",
          "\tgoto " + L1},
         "__md__tmp0"},
        {"_div16",
         true,
         false,
         {"__div16",
          "\tclrf __md__tmp5",
          "\tclrf __md__tmp6",
          "\tmovlw D'16'",
          "\tmovwf __md__tmp4",
          L1,
          "\trlf __md__tmp0, W",
          "\trlf __md__tmp6, F",
          "\trlf __md__tmp5, F",
          "\tmovf __md__tmp3, W",
          "\tsubwf __md__tmp6, F",
          "\tmovf __md__tmp2, W",
          "\tbtfss STATUS, C",
          "\tincfsz __md__tmp2, W",
          "\tsubwf __md__tmp5, F",
          "\tbtfsc STATUS, C",
          "\tgoto " + L2,
          "\tmovf __md__tmp3, W",
          "\taddwf __md__tmp6, F",
          "\tmovf __md__tmp2, W",
          "\tbtfsc STATUS, C",
          "\tincfsz __md__tmp2, W",
          "\taddwf __md__tmp5, F",
          "\tbcf STATUS, C",
          L2,
          "\trlf __md__tmp1, F",
          "\trlf __md__tmp0, F",
          "\tdecfsz __md__tmp4, F",
          "\tgoto " + L1},
         "__md__tmp0"},
        {"_divr8", true, true, {}, "__md__tmp1"},
        {"_divr16", true, true, {}, "__md__tmp5"},
    };
    // In _div16, rlf with W as its target only copies the dividend's top bit into the carry; the
    // dividend itself moves at the end of the pass. A borrow from the low bytes is passed on by
    // subtracting the divisor's high byte plus 1. If that byte is 255, the sum wraps to 0 and
    // incfsz skips the subtraction: taking away 256 leaves the byte as it is, and the carry still
    // says borrow.
    for (bool twelve : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.routine) + (twelve ? " on the 12-bit core" : ""));
            // A new start for each case: the body has to be made by this use, and its labels have
            // to be label_0000 and label_0001.
            use_chip(twelve ? "PIC16C57" : "PIC16F877");
            CMulDivForm form;
            form.inline_code = false;
            form.twelve_bit_core = twelve;
            // The dividend's width alone selects the 8-bit or the 16-bit routine, so the divisor
            // can stay 8 bits wide in both division forms.
            const bool wide = std::string(c.routine).find("16") != std::string::npos;
            CExprOp* r = op_record(c.divide ? OP_DIV : OP_MUL);
            if (c.divide)
                generate_divide(target(), target(), target(), target(), var("_a", wide ? 16 : 8), var("_b", 8), r, form,
                                4, c.remainder);
            else
                generate_multiply(target(), target(), target(), target(), var("_a", 16), var("_b", 16), r, form, 4);
            Lines body = routine_lines(c.routine);
            // The last lines are taken off one by one below, which needs at least two of them to
            // be there.
            ASSERT_GE(body.size(), 2u);
            EXPECT_EQ(body.back(), "\treturn");
            body.pop_back();
            // The load of the result is the line before the return on a 14-bit chip only. Once
            // both are off, the rest is the same on either core, so one expected body serves for
            // both.
            if (!twelve) {
                EXPECT_EQ(body.back(), std::string("\tmovf ") + c.result_cell + ", W");
                body.pop_back();
            }
            if (!c.body.empty()) {
                EXPECT_EQ(body, c.body);
            } else {
                // A remainder routine runs the quotient's loop: only its name
                // and the cell it loads differ.
                use_chip(twelve ? "PIC16C57" : "PIC16F877");
                CExprOp* q = op_record(OP_DIV);
                generate_divide(target(), target(), target(), target(), var("_a", wide ? 16 : 8), var("_b", 8), q, form,
                                4, false);
                Lines quotient = routine_lines(wide ? "_div16" : "_div8");
                quotient.pop_back();
                if (!twelve) quotient.pop_back();
                // A routine's label is its name with one more underscore in front, so _divr8
                // begins with __divr8.
                quotient[0] = std::string("_") + c.routine;
                EXPECT_EQ(body, quotient);
            }
        }
    }
}

// What the caller does after the call: the result from its cells.
TEST_F(MulDivListing, CallAndResultLines) {
    struct Case {
        const char* what;
        bool divide;
        bool remainder;
        std::uint16_t width;
        Lines after;    // from the call line on, 14-bit chip
        Lines after12;  // the same on the 12-bit core
    };
    // For 16-bit results the high byte goes through W into a temporary, and the low byte is left
    // in W. On the 12-bit core W is worthless after the call, so one more line reads the high byte
    // from its cell. An 8-bit remainder is already in W on a 14-bit chip and needs no line after
    // the call.
    const std::vector<Case> cases = {
        {"a * b, 8 bits",
         false,
         false,
         8,
         {"\tcall __mul8", "\tmovwf " + NEW, control(-1), "\tmovf __md__tmp1, W"},
         {"\tcall __mul8", "\tmovf __md__tmp0, W", "\tmovwf " + NEW, control(-1), "\tmovf __md__tmp1, W"}},
        {"a * b, 16 bits",
         false,
         false,
         16,
         {"\tcall __mul16", "\tmovwf " + NEW, control(-1), "\tmovf __md__tmp1, W"},
         {"\tcall __mul16", "\tmovf __md__tmp0, W", "\tmovwf " + NEW, control(-1), "\tmovf __md__tmp1, W"}},
        {"a % b, 8 bits", true, true, 8, {"\tcall __divr8"}, {"\tcall __divr8", "\tmovf __md__tmp1, W"}},
        {"a / b, 16 bits",
         true,
         false,
         16,
         {"\tcall __div16", "\tmovwf " + NEW, control(-1), "\tmovf __md__tmp1, W"},
         {"\tcall __div16", "\tmovf __md__tmp0, W", "\tmovwf " + NEW, control(-1), "\tmovf __md__tmp1, W"}},
        {"a % b, 16 bits",
         true,
         true,
         16,
         {"\tcall __divr16", "\tmovwf " + NEW, control(-1), "\tmovf __md__tmp6, W"},
         {"\tcall __divr16", "\tmovf __md__tmp5, W", "\tmovwf " + NEW, control(-1), "\tmovf __md__tmp6, W"}},
    };
    for (bool twelve : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (twelve ? " on the 12-bit core" : ""));
            use_chip(twelve ? "PIC12C509" : "PIC16F84");
            CMulDivForm form;
            form.inline_code = false;
            form.twelve_bit_core = twelve;
            // The record starts as OP_MUL for the divisions as well: the operation is settled by
            // the generator that is called and by its remainder argument.
            CExprOp* r = op_record(OP_MUL);
            if (c.divide)
                generate_divide(target(), target(), target(), target(), var("_a", c.width), var("_b", c.width), r, form,
                                4, c.remainder);
            else
                generate_multiply(target(), target(), target(), target(), var("_a", c.width), var("_b", c.width), r,
                                  form, 4);
            const Lines lines = record_lines(*r);
            std::size_t call = 0;
            while (call < lines.size() && lines[call].rfind("\tcall", 0) != 0) ++call;
            // Without a call line there would be nothing to compare from, so the case ends here.
            ASSERT_LT(call, lines.size());
            EXPECT_EQ(Lines(lines.begin() + static_cast<long>(call), lines.end()), twelve ? c.after12 : c.after);
        }
    }
}

// How each kind of operand reaches its cells in the call forms: the lines
// before the call line.
TEST_F(MulDivListing, OperandsIntoWorkCells) {
    const Lines x8 = {"\tmovf _x, W"};
    // A computed 16-bit operand arrives with its high byte in a temporary that is already given
    // back and its low byte in W. The receiver stores W first, then fetches the high byte with NEW
    // and lowers the count again.
    const Lines x16 = {"\tmovf _x+D'1', W", "\tmovwf " + NEW, control(-1), "\tmovf _x, W"};
    struct Case {
        const char* what;
        char op;  // '*', '/' or '%'
        // Functions rather than records, so that the operands are made after use_chip has set up
        // the chip for their case, and only for that case.
        std::function<CExprOp*()> left, right;
        Lines before_call;
    };
    // A 16-bit left operand that has to wait is first stored in its cells and then copied from
    // there into two temporaries. REL hands them back in the opposite order: the multiply saves
    // cell 2 and then 3, and restores 3 and then 2. A char operand in a 16-bit form has its high
    // cell cleared, and a constant is split into bytes: 300 is 1 * 256 + 44.
    const std::vector<Case> cases = {
        // 8 by 8 multiply: left into cell 0, right into cell 1.
        {"5 * b",
         '*',
         [&] { return konst(5); },
         [&] { return var("_b", 8); },
         {"\tmovlw D'5'", "\tmovwf __md__tmp0", "\tmovf _b, W", "\tmovwf __md__tmp1"}},
        {"0 * b",
         '*',
         [&] { return konst(0); },
         [&] { return var("_b", 8); },
         {"\tclrf __md__tmp0", "\tmovf _b, W", "\tmovwf __md__tmp1"}},
        {"a * 0",
         '*',
         [&] { return var("_a", 8); },
         [&] { return konst(0); },
         {"\tmovf _a, W", "\tmovwf __md__tmp0", "\tclrf __md__tmp1"}},
        {"a * 7",
         '*',
         [&] { return var("_a", 8); },
         [&] { return konst(7); },
         {"\tmovf _a, W", "\tmovwf __md__tmp0", "\tmovlw D'7'", "\tmovwf __md__tmp1"}},
        {"(x) * b",
         '*',
         [&] { return code(x8, 8); },
         [&] { return var("_b", 8); },
         {"\tmovf _x, W", "\tmovwf __md__tmp0", "\tmovf _b, W", "\tmovwf __md__tmp1"}},
        // A computed right operand may call a routine: the left one waits.
        {"a * (x)",
         '*',
         [&] { return var("_a", 8); },
         [&] { return code(x8, 8); },
         {"\tmovf _a, W", "\tmovwf " + NEW, "\tmovf _x, W", "\tmovwf __md__tmp1", "\tmovf " + REL + ", W",
          "\tmovwf __md__tmp0"}},
        {"0 * (x)",
         '*',
         [&] { return konst(0); },
         [&] { return code(x8, 8); },
         {"\tclrf " + NEW, "\tmovf _x, W", "\tmovwf __md__tmp1", "\tmovf " + REL + ", W", "\tmovwf __md__tmp0"}},
        // 16 by 16 multiply: left into cells 2 and 3, right into 4 and 5.
        {"256 * b",
         '*',
         [&] { return konst(256); },
         [&] { return var("_b", 16); },
         {"\tclrf __md__tmp2", "\tmovlw D'1'", "\tmovwf __md__tmp3", "\tmovf _b, W", "\tmovwf __md__tmp4",
          "\tmovf _b+D'1', W", "\tmovwf __md__tmp5"}},
        {"char a * int b",
         '*',
         [&] { return var("_a", 8); },
         [&] { return var("_b", 16); },
         {"\tmovf _a, W", "\tmovwf __md__tmp2", "\tclrf __md__tmp3", "\tmovf _b, W", "\tmovwf __md__tmp4",
          "\tmovf _b+D'1', W", "\tmovwf __md__tmp5"}},
        {"int b * char a",
         '*',
         [&] { return var("_b", 16); },
         [&] { return var("_a", 8); },
         {"\tmovf _b, W", "\tmovwf __md__tmp2", "\tmovf _b+D'1', W", "\tmovwf __md__tmp3", "\tmovf _a, W",
          "\tmovwf __md__tmp4", "\tclrf __md__tmp5"}},
        {"(x) * 300",
         '*',
         [&] { return code(x16, 16); },
         [&] { return konst(300); },
         {x16[0], x16[1], x16[2], x16[3], "\tmovwf __md__tmp2", "\tmovf " + NEW + ", W", "\tmovwf __md__tmp3",
          control(-1), "\tmovlw D'44'", "\tmovwf __md__tmp4", "\tmovlw D'1'", "\tmovwf __md__tmp5"}},
        {"a * (x) at 16 bits",
         '*',
         [&] { return var("_a", 16); },
         [&] { return code(x16, 16); },
         {"\tmovf _a, W",
          "\tmovwf __md__tmp2",
          "\tmovf _a+D'1', W",
          "\tmovwf __md__tmp3",
          "\tmovf __md__tmp2, W",
          "\tmovwf " + NEW,
          "\tmovf __md__tmp3, W",
          "\tmovwf " + NEW,
          x16[0],
          x16[1],
          x16[2],
          x16[3],
          "\tmovwf __md__tmp4",
          "\tmovf " + NEW + ", W",
          "\tmovwf __md__tmp5",
          control(-1),
          "\tmovf " + REL + ", W",
          "\tmovwf __md__tmp3",
          "\tmovf " + REL + ", W",
          "\tmovwf __md__tmp2"}},
        {"a * (char x) at 16 bits",
         '*',
         [&] { return var("_a", 16); },
         [&] { return code(x8, 8); },
         {"\tmovf _a, W", "\tmovwf __md__tmp2", "\tmovf _a+D'1', W", "\tmovwf __md__tmp3", "\tmovf __md__tmp2, W",
          "\tmovwf " + NEW, "\tmovf __md__tmp3, W", "\tmovwf " + NEW, x8[0], "\tmovwf __md__tmp4", "\tclrf __md__tmp5",
          "\tmovf " + REL + ", W", "\tmovwf __md__tmp3", "\tmovf " + REL + ", W", "\tmovwf __md__tmp2"}},
        // 8-bit division: dividend into cell 2, divisor into cell 3; a
        // constant 0 is loaded, not cleared.
        {"a / 0",
         '/',
         [&] { return var("_a", 8); },
         [&] { return konst(0); },
         {"\tmovf _a, W", "\tmovwf __md__tmp2", "\tmovlw D'0'", "\tmovwf __md__tmp3"}},
        {"0 % b",
         '%',
         [&] { return konst(0); },
         [&] { return var("_b", 8); },
         {"\tmovlw D'0'", "\tmovwf __md__tmp2", "\tmovf _b, W", "\tmovwf __md__tmp3"}},
        {"a / (x)",
         '/',
         [&] { return var("_a", 8); },
         [&] { return code(x8, 8); },
         {"\tmovf _a, W", "\tmovwf " + NEW, "\tmovf _x, W", "\tmovwf __md__tmp3", "\tmovf " + REL + ", W",
          "\tmovwf __md__tmp2"}},
        // 16-bit division: dividend into cells 1 (low) and 0, divisor into 3 and 2.
        {"256 / b",
         '/',
         [&] { return konst(256); },
         [&] { return var("_b", 16); },
         {"\tclrf __md__tmp1", "\tmovlw D'1'", "\tmovwf __md__tmp0", "\tmovf _b, W", "\tmovwf __md__tmp3",
          "\tmovf _b+D'1', W", "\tmovwf __md__tmp2"}},
        {"int a % char b",
         '%',
         [&] { return var("_a", 16); },
         [&] { return var("_b", 8); },
         {"\tmovf _a, W", "\tmovwf __md__tmp1", "\tmovf _a+D'1', W", "\tmovwf __md__tmp0", "\tmovf _b, W",
          "\tmovwf __md__tmp3", "\tclrf __md__tmp2"}},
        {"a / (x) at 16 bits",
         '/',
         [&] { return var("_a", 16); },
         [&] { return code(x16, 16); },
         {"\tmovf _a, W",
          "\tmovwf __md__tmp1",
          "\tmovf _a+D'1', W",
          "\tmovwf __md__tmp0",
          "\tmovf __md__tmp0, W",
          "\tmovwf " + NEW,
          "\tmovf __md__tmp1, W",
          "\tmovwf " + NEW,
          x16[0],
          x16[1],
          x16[2],
          x16[3],
          "\tmovwf __md__tmp3",
          "\tmovf " + NEW + ", W",
          "\tmovwf __md__tmp2",
          control(-1),
          "\tmovf " + REL + ", W",
          "\tmovwf __md__tmp1",
          "\tmovf " + REL + ", W",
          "\tmovwf __md__tmp0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_chip("PIC16F84");
        CExprOp* r =
            c.op == '*' ? multiply(c.left(), c.right(), false) : divide(c.left(), c.right(), c.op == '%', false);
        const Lines lines = record_lines(*r);
        std::size_t call = 0;
        while (call < lines.size() && lines[call].rfind("\tcall", 0) != 0) ++call;
        // Only the part before the call is compared; CallAndResultLines has the part after it.
        EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<long>(call)), c.before_call);
        // In these call forms the control lines are all steps of -1, so exactly those must vanish
        // when the lines are resolved. Calling resolved() also checks that the count returns to 0.
        EXPECT_EQ(resolved(lines).size(),
                  lines.size() - static_cast<std::size_t>(std::count(lines.begin(), lines.end(), control(-1))));
        EXPECT_TRUE(reports().empty());
    }
}

// Computed operands in the inline forms: their own temporaries lie above the
// ones the loop keeps, and a computed divisor is worked out once, before the
// loop.
TEST_F(MulDivListing, ComputedOperandsInline) {
    // A computed operand that takes a temporary of its own and gives it back.
    const Lines uses_temp = {"\tmovf _x, W", "\tmovwf " + NEW, "\tmovf " + REL + ", W"};
    struct Case {
        const char* what;
        char op;
        bool computed_left;
        std::string own_temporary;  // what the operand's temporary resolves to
    };
    // A multiply has T(0) and the counter T(2) in use before it works out either operand, so the
    // operand's own temporary is T(3) even while T(1) is still empty. A division has only the
    // counter and the remainder set when it works out the dividend, which leaves T(2); by the time
    // of the divisor T(2) holds the dividend, which leaves T(3).
    const std::vector<Case> cases = {
        {"(x) * b", '*', true, "_code_tmp_0003"},
        {"a * (x)", '*', false, "_code_tmp_0003"},
        {"(x) / b", '/', true, "_code_tmp_0002"},
        {"a % (x)", '%', false, "_code_tmp_0003"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_chip("PIC16F84");
        CExprOp* computed = code(uses_temp, 8);
        CExprOp* other = var(c.computed_left ? "_b" : "_a", 8);
        CExprOp* left = c.computed_left ? computed : other;
        CExprOp* right = c.computed_left ? other : computed;
        CExprOp* r = c.op == '*' ? multiply(left, right) : divide(left, right, c.op == '%');
        const Lines lines = resolved(record_lines(*r));
        auto at = std::find(lines.begin(), lines.end(), "\tmovf _x, W");
        ASSERT_NE(at, lines.end());
        EXPECT_EQ(*(at + 1), "\tmovwf " + c.own_temporary);
        EXPECT_EQ(*(at + 2), "\tmovf " + c.own_temporary + ", W");
        // One occurrence in the text means that the operand is not worked out a second time
        // elsewhere in the expression.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "\tmovf _x, W"), 1);
    }

    // The divisor's value waits in T(3), and every pass reads it there.
    use_chip("PIC16F84");
    CExprOp* r = divide(var("_a", 8), code({"\tmovf _x, W"}, 8), false);
    const Lines emitted = record_lines(*r);
    // The divisor's temporary is given back before the label, so the loop begins with the same
    // count of 3 as a division by a variable, and its other lines need no change.
    const Lines expected_head = {"\tmovlw D'8'", "\tmovwf " + NEW, "\tclrf " + NEW, "\tmovf _a, W", "\tmovwf " + NEW,
                                 "\tmovf _x, W", "\tmovwf " + NEW, control(-1),     "label_0000"};
    EXPECT_EQ(Lines(emitted.begin(), emitted.begin() + 9), expected_head);
    // At this point of a pass the count is 1. Stepping up by 2 makes NEW name T(3), where the
    // divisor waits; the count is then 4, and stepping down by 3 lets the subtraction's NEW name
    // the remainder T(1).
    const Lines expected_divisor = {control(+2), "\tmovf " + NEW + ", W", control(-3), "\tsubwf " + NEW + ", F"};
    EXPECT_EQ(Lines(emitted.begin() + 13, emitted.begin() + 17), expected_divisor);
    const Lines res = resolved(emitted);
    EXPECT_EQ(res[6], "\tmovwf _code_tmp_0003");
    EXPECT_EQ(res[12], "\tmovf _code_tmp_0003, W");

    // Constants: a left one of 0 is one clear; a right one of 0 still a load.
    use_chip("PIC16F84");
    const Lines zero_left = record_lines(*multiply(konst(0), var("_b", 8)));
    // Five lines set up the high byte and the counter first, so the left operand begins at index
    // 5. A 0 takes one line there instead of a load and a store.
    EXPECT_EQ(Lines(zero_left.begin() + 5, zero_left.begin() + 7), (Lines{"\tclrf " + NEW, "\tmovf _b, W"}));
    const Lines zero_right = record_lines(*multiply(var("_a", 8), konst(0)));
    // The right operand has to be in W when the loop starts, because the loop adds W; a clear of
    // some cell would not put it there.
    EXPECT_EQ(Lines(zero_right.begin() + 5, zero_right.begin() + 8),
              (Lines{"\tmovf _a, W", "\tmovwf " + NEW, "\tmovlw D'0'"}));
    const Lines zero_divisor = record_lines(*divide(var("_a", 8), konst(0), false));
    // Index 10 lies inside the loop, where a variable divisor would be loaded on each pass.
    EXPECT_EQ(zero_divisor[10], "\tmovlw D'0'");
}

// Pending increments and decrements of variable operands: the prefix ones
// before the operation, the postfix ones after it, left operand first.
TEST_F(MulDivListing, PendingIncrementsAroundTheOperation) {
    struct Case {
        const char* what;
        char op;
        bool inline_code;
        // The pending change of each operand, one of the UO_ values; UO_NONE means that the
        // variable is only read.
        std::int32_t left_uo, right_uo;
        std::uint16_t width;
        Lines first, last;  // the lines expected at the start and at the end
    };
    // The 16-bit changes as the target writes them.
    CPICTarget pic;
    // The expected lines are asked from the target instead of being written out, so this test
    // checks where the 16-bit changes stand and not how they are made.
    const Lines dec_a16 = pic.emit_decrement("_a", 16)->lines();
    const Lines inc_b16 = pic.emit_increment("_b", 16)->lines();
    // The tail begins with the load of the remainder's low byte: the postfix changes come after
    // the result is complete, even after its last load into W.
    Lines tail16 = {"\tmovf __md__tmp6, W"};
    tail16.insert(tail16.end(), dec_a16.begin(), dec_a16.end());
    tail16.insert(tail16.end(), inc_b16.begin(), inc_b16.end());
    // The expected starts show that both prefix changes come before any operand is read: --a / ++b
    // changes _a, then _b, and only then loads the counter. In a++ * b the increment even follows
    // the closing control line.
    const std::vector<Case> cases = {
        {"a++ * b", '*', true, UO_POST_INC, UO_NONE, 8, {"\tclrf " + NEW}, {control(-2), "\tincf _a, F"}},
        {"++a * b",
         '*',
         true,
         UO_PRE_INC,
         UO_NONE,
         8,
         {"\tincf _a, F", "\tclrf " + NEW},
         {"\tmovf " + NEW + ", W", control(-2)}},
        {"++a * b--",
         '*',
         false,
         UO_PRE_INC,
         UO_POST_DEC,
         8,
         {"\tincf _a, F", "\tmovf _a, W"},
         {"\tmovf __md__tmp1, W", "\tdecf _b, F"}},
        {"--a / ++b",
         '/',
         true,
         UO_PRE_DEC,
         UO_PRE_INC,
         8,
         {"\tdecf _a, F", "\tincf _b, F", "\tmovlw D'8'"},
         {"\tmovf " + NEW + ", W", control(-3)}},
        {"a-- % b++ at 16 bits", '%', false, UO_POST_DEC, UO_POST_INC, 16, {"\tmovf _a, W"}, tail16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        use_chip("PIC16F84");
        CExprOp* a = var("_a", c.width, c.left_uo);
        CExprOp* b = var("_b", c.width, c.right_uo);
        CExprOp* r = c.op == '*' ? multiply(a, b, c.inline_code) : divide(a, b, c.op == '%', c.inline_code);
        const Lines lines = record_lines(*r);
        // Both slices below are cut by length, so a shorter listing would send the iterators out
        // of range.
        ASSERT_GE(lines.size(), c.first.size() + c.last.size());
        EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<long>(c.first.size())), c.first);
        EXPECT_EQ(Lines(lines.end() - static_cast<long>(c.last.size()), lines.end()), c.last);
    }
}

// Result widths, labels taken and the consumption of the operands.
TEST_F(MulDivListing, WidthsAndLabels) {
    struct Case {
        const char* what;
        char op;
        std::uint16_t left, right;  // operand widths
        std::uint16_t width;        // of the result
        int labels;
    };
    // A product is 16 bits wide whatever its operands are, while a quotient or remainder has the
    // width of the dividend: char / int gives 8 bits, int / char gives 16. One label is enough for
    // the 8 by 8 multiply, which has only a loop; the other forms also need one to jump forward
    // to.
    const std::vector<Case> cases = {
        {"char * char", '*', 8, 8, 16, 1}, {"char * int", '*', 8, 16, 16, 2}, {"int * int", '*', 16, 16, 16, 2},
        {"char / char", '/', 8, 8, 8, 2},  {"char / int", '/', 8, 16, 8, 2},  {"int / char", '/', 16, 8, 16, 2},
        {"char % char", '%', 8, 8, 8, 2},  {"char % int", '%', 8, 16, 8, 2},  {"int % int", '%', 16, 16, 16, 2},
    };
    for (bool inline_code : {true, false}) {
        // The chip is set once for each form and not for each case, so that routines made in one
        // round are still there in the next.
        use_chip("PIC16F84");
        for (const Case& c : cases) {
            // Twice: the second use of a routine only calls it, and still
            // takes its labels.
            for (int round = 0; round < 2; ++round) {
                SCOPED_TRACE(std::string(c.what) + (inline_code ? " inline" : " call") + " #" + std::to_string(round));
                // Labels are counted as a difference because the counter runs on through the
                // cases.
                const std::uint16_t before = compiler().label_counter();
                CExprOp* a = var("_a", c.left);
                CExprOp* b = var("_b", c.right);
                CExprOp* r = c.op == '*' ? multiply(a, b, inline_code) : divide(a, b, c.op == '%', inline_code);
                EXPECT_EQ(r->opcode, OP_CODE);
                EXPECT_EQ(r->width, c.width);
                EXPECT_EQ(a->opcode, OP_NONE);
                EXPECT_EQ(b->opcode, OP_NONE);
                EXPECT_EQ(compiler().label_counter() - before, c.labels);
                EXPECT_TRUE(reports().empty());
                // The lines keep the count of live temporaries where it was.
                resolved(record_lines(*r));
            }
        }
    }
}

}  // namespace

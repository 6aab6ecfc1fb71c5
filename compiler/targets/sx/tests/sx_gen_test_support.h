// Helpers of the SX expression-generator tests: one generation from operand
// records of each kind, its lines, result width and reports.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/codegen/target/target.h"
#include "compiler/codegen/tests/target_test_support.h"
#include "compiler/targets/pic14/tests/pic14_gen_test_support.h"
#include "compiler/targets/sx/sx_target.h"

namespace sx_test {

using gen_test::Lines;
using gen_test::Record;

// The control lines, with and without their own line end.
inline std::string ctl(int delta) { return gen_test::ctl(delta); }
inline std::string cr(int delta) { return gen_test::ctl_crlf(delta); }

// Operand makers: a deferred record, so that each case gets fresh ones.
using Maker = std::function<Record()>;
inline Maker var(const char* name, std::uint16_t width, std::int32_t uo = UO_NONE) {
    return [=] { return gen_test::var(name, width, uo); };
}
inline Maker num(std::uint32_t value) {
    return [=] { return gen_test::constant(value); };
}
inline Maker code(const char* line, std::uint16_t width) {
    return [=] { return gen_test::code({line}, width); };
}

// The call of one two-operand generator: (target, a, b, result, evaluation width).
using Gen = std::function<void(CSXTarget&, CExprOp*, CExprOp*, CExprOp*, std::uint16_t)>;

struct GenCase {
    const char* what;
    Maker a;
    Maker b;  // null for a unary operator
    std::uint16_t width;
    Lines expected;
    std::uint16_t result_width;
};

struct Outcome {
    Lines lines;
    std::uint16_t width = 0;
    bool consumed = false;
};

// One generation with labels numbered from 7.
inline Outcome generate(const Gen& gen, const GenCase& c, std::int32_t opcode = OP_ADD) {
    gen_test::LabelsFrom labels(7);
    CSXTarget target;
    Record a = c.a();
    Record b = c.b ? c.b() : nullptr;
    Record r = gen_test::operator_record(opcode);
    gen(target, a.get(), b.get(), r.get(), c.width);
    Outcome out;
    out.lines = gen_test::record_lines(*r);
    out.width = r->width;
    out.consumed = a->opcode == OP_NONE && (!b || b->opcode == OP_NONE) && r->opcode == OP_CODE;
    return out;
}

// Every case line for line, with its result width and both operands consumed;
// nothing reported.
class GenTest : public target_test::ReportCollector {
protected:
    void check(const Gen& gen, const std::vector<GenCase>& cases) {
        for (const GenCase& c : cases) {
            SCOPED_TRACE(c.what);
            const Outcome o = generate(gen, c);
            EXPECT_EQ(o.lines, c.expected);
            EXPECT_EQ(o.width, c.result_width);
            EXPECT_TRUE(o.consumed);
        }
        EXPECT_EQ(reports(), Lines{});
    }
};

}  // namespace sx_test

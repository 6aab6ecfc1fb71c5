#include "compiler/frontend/builtins/delay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/lines/target_calls.h"
#include "compiler/codegen/target/target.h"
#include "compiler/frontend/builtins/builtin_call.h"
#include "compiler/frontend/builtins/routine_lines.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/cursor.h"
#include "compiler/frontend/parser/function_body.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

namespace {

const char CANT_GENERATE[] = "Can't generate function '%s' with current hw parameters";

// The integer part of x + 0.5: x rounded to the nearest integer, in 64 bits
// so that no clock of 32 bits overflows it.
std::int64_t rounded(double x) { return static_cast<std::int64_t>(std::floor(x + 0.5)); }

// The cycles of a call besides the routine's own: the load and store of the
// argument (with the store's bank selection on an SX), the call and the
// return, and what the chip adds to a call.
std::int64_t call_cycles_around() { return 2 + timed_bank_cycles() + 2 * jump_cycles() + routine_call_extra_cycles(); }

// What the last pass of a loop (its skip that skips, two cycles, and the nop
// after the jump back) lasts less than the others (the decrement and the
// jump): nothing on a PIC, one cycle on an SX in turbo mode.
std::int64_t last_pass_saving() { return jump_cycles() - 2; }

// The body of a short-form routine: one pass of the loop covers 2^s units.
int short_form(CDelayFunction* f, CRoutineLines& out) {
    const double C = f->cycles_per_unit();
    const double c = f->inner_loop_cost();
    int s = -1;
    for (int i = 0; i <= 3; ++i) {
        if (c <= (1 << i) * C) {
            s = i;
            break;
        }
    }
    if (s < 0) return 0;
    const double pass = (1 << s) * C;
    // The smallest argument whose count of passes is at least 1 once the
    // overhead is taken off: a count of 0 would run 256 passes. Without a
    // shift that is 1 (not 0) plus the passes taken off.
    std::int64_t minimum = 1 << s;

    const std::string p = routine_parameter_name(f->decorated_name());
    if (!routine_parameter(f->decorated_name(), 8)) return 0;
    out.text(f->decorated_name());
    // The lines before the loop, the two that subtract the overhead counted in.
    std::int64_t before_loop = 2;
    // The instructions that the routine runs once, before its loop.
    std::int64_t run_once = 0;
    if (out.timed_bank_line(p)) {
        ++before_loop;
        ++run_once;
    }
    if (s > 0) {
        for (int i = 0; i < s; ++i) out.instruction(CRoutineInstruction::SHIFT_COUNT_RIGHT, p);
        out.instruction(CRoutineInstruction::LOAD_NUMBER, std::to_string(255 >> s));
        out.instruction(CRoutineInstruction::AND_W_INTO, p);
        before_loop += s + 2;
        run_once += s + 2;
    }
    // The routine's own cycles outside the loop, in passes of the loop.
    const std::int64_t overhead = before_loop + f->call_overhead();
    std::int64_t passes = (overhead >> s) > 0 ? rounded(static_cast<double>(overhead) / pass) : 0;
    // The page instructions around a call on a paged chip: whole passes more
    // are taken off, and nops fill what those passes last beyond them, so
    // that a call lasts as long as on a chip of one page.
    std::int64_t page_nops = 0;
    if (const int page_cycles = timed_call_page_cycles()) {
        const std::int64_t more = static_cast<std::int64_t>(std::ceil(page_cycles / pass));
        passes += more;
        page_nops = rounded(static_cast<double>(more) * pass - page_cycles);
    }
    if (passes > 0) {
        minimum += passes << s;
        // Checked before the count is written as a constant.
        if (minimum > 255) return 0;
        out.load_const(static_cast<std::uint16_t>(passes));
        out.instruction(CRoutineInstruction::SUBTRACT_W_FROM, p);
        run_once += 2;
    }
    // Calls below the minimum are warned about where they stand.
    f->set_minimum_argument(static_cast<std::uint16_t>(minimum));

    for (std::int64_t i = 0; i < page_nops; ++i) out.nop();
    run_once += page_nops;
    const auto pass_nops = static_cast<std::int64_t>(std::max(0.0, std::ceil(pass - c)));
    // Without a shift every unit of the argument is one pass of the loop, and
    // the last pass's skip and the nop after the loop last as long as a jump.
    if (s == 0)
        f->set_call_cycles(call_cycles_around() + run_once - passes * (c + pass_nops) - last_pass_saving(),
                           static_cast<std::int64_t>(c) + pass_nops);
    const std::string q = out.new_label();
    out.text(q);
    for (std::int64_t i = 0; i < pass_nops; ++i) out.nop();
    out.dec_skip_zero_no_bank(p);
    out.go_to(q);
    out.nop();
    out.return_line();
    return 1;
}

// The body of a routine whose unit is four calls of the routine of the next
// smaller unit with 250: per unit of the argument, from its label on.
void quarter_unit_calls(CRoutineLines& out, const char* decorated_name, const char* callee) {
    out.text(decorated_name);
    const std::string q = out.new_label();
    out.text(q);
    for (int i = 0; i < 4; ++i) {
        out.load_const(250);
        out.store_w(routine_parameter_name(callee));
        out.call(callee);
    }
    out.dec_skip_zero(routine_parameter_name(decorated_name));
    out.go_to(q);
    out.return_line();
}

// delay_ms made of four calls of delay_us(250) per millisecond, for a clock
// at which no loop fills one millisecond.
int delay_ms_through_delay_us(CDelayFunction* f, CRoutineLines& out) {
    CCompiler* compiler = &current_compiler();
    if (!routine_parameter(f->decorated_name(), 8)) return 0;
    if (!compiler->find_function("delay_us")) {
        std::uint32_t freq = 0;
        if (!get_clock_freq(&freq)) return 0;
        const std::uint32_t clocks = freq / 1000000;
        if (clocks == 0) return 0;
        CDelayFunction* us = new_delay_function("delay_us", clocks);
        if (!compiler->add_function(us)) {
            delete us;
            return 0;
        }
        if (!generate_delay_body(us)) return 0;
    }
    quarter_unit_calls(out, f->decorated_name(), "_delay_us");
    // Its timing rests on delay_us; this routine may take page selections.
    f->set_timing_critical(0);
    return 1;
}

// The body of a loop-form routine: per unit of the argument, k passes of an
// inner loop of n nops.
int loop_form(CDelayFunction* f, CRoutineLines& out) {
    const double C = f->cycles_per_unit();
    const double b = f->loop_overhead();
    const double c = f->inner_loop_cost();
    int n = 0;
    int k = 0;
    if (!choose_delay_loop(C - b, c, &n, &k)) {
        if (std::strcmp(f->plain_name(), "delay_ms") == 0) return delay_ms_through_delay_us(f, out);
        return 0;
    }
    const std::string p = routine_parameter_name(f->decorated_name());
    const std::string inner = p + "+1";
    if (!routine_parameter(f->decorated_name(), 16)) return 0;
    out.text(f->decorated_name());
    const bool bank_line = out.timed_bank_line(p);
    const std::string q1 = out.new_label();
    const std::string q2 = out.new_label();
    const std::int64_t unit = rounded(C);
    const std::int64_t pass = f->inner_loop_cost() + n;
    int padding = 0;
    for (int i = 0; i < 10; ++i)
        if (f->loop_overhead() + i - 1 + k * pass < unit) ++padding;
    // A call lasts its own cycles and the units': every unit as long, its
    // load of the inner count, the padding, the inner passes, and the nop,
    // decrement and jump after them (the last unit's skip and nop as long as
    // that jump).
    std::int64_t call_base = call_cycles_around() + (bank_line ? 1 : 0) - last_pass_saving();
    // The page instructions around a call on a paged chip come off the first
    // unit: it is entered with fewer inner passes and nops of its own, and
    // jumps into the inner loop (2 cycles), so that a call lasts as long as
    // on a chip of one page.
    if (const int page_cycles = timed_call_page_cycles()) {
        std::int64_t fewer = 0;
        std::int64_t first_padding = padding - 2 - page_cycles;
        for (; first_padding < 0; first_padding += pass) ++fewer;
        if (fewer < k) {
            call_base -= page_cycles;
            out.load_const(static_cast<std::uint16_t>(k - fewer));
            out.store_w_no_bank(inner);
            for (std::int64_t i = 0; i < first_padding; ++i) out.nop();
            out.go_to(q2);
        }
    }
    // A unit besides its inner passes and padding: the load and store of the
    // inner count, the nop after the inner loop, the decrement and the jump
    // back, less what the inner loop's last pass saves: 5 on every chip.
    f->set_call_cycles(call_base, k * pass + padding + 5);
    out.text(q1);
    out.load_const(static_cast<std::uint16_t>(k));
    out.store_w_no_bank(inner);
    for (int i = 0; i < padding; ++i) out.nop();
    out.text(q2);
    for (int i = 0; i < n; ++i) out.nop();
    out.dec_skip_zero_no_bank(inner);
    out.go_to(q2);
    out.nop();
    out.dec_skip_zero_no_bank(p);
    out.go_to(q1);
    out.nop();
    out.return_line();
    return 1;
}


}  // namespace

CDelayFunction::CDelayFunction(const char* name, double cycles_per_unit, std::uint16_t call_overhead,
                               std::uint16_t loop_overhead, std::uint16_t inner_loop_cost)
    : CFunction(name, 1, TYPE_VOID, nullptr), m_cycles_per_unit(cycles_per_unit), m_call_overhead(call_overhead),
      m_loop_overhead(loop_overhead), m_inner_loop_cost(inner_loop_cost) {
    set_param(0, CParamRecord(TYPE_CHAR));
    set_timing_critical(1);
    set_cycle_counted();
}

CDelayFunction::~CDelayFunction() = default;

CPICDelayFunction::CPICDelayFunction(const char* name, std::uint32_t clocks_per_unit)
    : CDelayFunction(name, clocks_per_unit / 4.0, 6, 5, 3) {}

CPICDelayFunction::~CPICDelayFunction() = default;

CSXDelayFunction::CSXDelayFunction(const char* name, std::uint32_t clocks_per_unit, bool turbo)
    : CDelayFunction(name, turbo ? clocks_per_unit / 1.0 : clocks_per_unit / 4.0, turbo ? 11 : 8, turbo ? 6 : 5,
                     turbo ? 4 : 3) {}

CSXDelayFunction::~CSXDelayFunction() = default;

int parse_decimal(const char* text, std::uint32_t* value) {
    std::uint64_t v = 0;
    *value = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p < '0' || *p > '9') return 0;
        v = v * 10 + static_cast<std::uint64_t>(*p - '0');
        if (v > UINT32_MAX) return 0;
        *value = static_cast<std::uint32_t>(v);
    }
    return 1;
}

int get_clock_freq(std::uint32_t* freq) {
    return clock_freq_of_pragma(find_pragma(define_state().define_table, TK_PRAGMA_CLOCK_FREQ), freq);
}

int clock_freq_of_pragma(const char* text, std::uint32_t* freq) {
    if (!text) {
        CTargetBuiltins& builtins = *current_target();
        *freq = builtins.default_clock_frequency();
        return *freq != 0 ? 1 : 0;
    }
    return parse_decimal(text, freq) && *freq != 0 ? 1 : 0;
}

bool sx_turbo_mode() {
    const char* text = find_pragma(define_state().define_table, TK_PRAGMA_TURBO_MODE);
    return !(text && text[0] == '0');
}

CDelayFunction* new_delay_function(const char* name, std::uint32_t clocks_per_unit) {
    CTargetBuiltins& builtins = *current_target();
    if (builtins.has_turbo_cycles()) return new CSXDelayFunction(name, clocks_per_unit, sx_turbo_mode());
    return new CPICDelayFunction(name, clocks_per_unit);
}

int choose_delay_loop(double T, double c, int* n, int* k) {
    std::int64_t best = rounded(T) + 1;
    int found = 0;
    for (std::int64_t nops = static_cast<std::int64_t>(T / 256); nops <= 32; ++nops) {
        const std::int64_t count = static_cast<std::int64_t>(T / (static_cast<double>(nops) + c));
        if (count >= 256 || count < 1) continue;
        const double spent = static_cast<double>(count) * (static_cast<double>(nops) + c);
        const std::int64_t error = spent < T ? rounded(T - spent) : rounded(spent - T);
        if (error < best) {
            best = error;
            *n = static_cast<int>(nops);
            *k = static_cast<int>(count);
            found = 1;
        }
        if (error == 0) break;
    }
    return found;
}

int generate_delay_body(CDelayFunction* function) {
    CCompiler* compiler = &current_compiler();
    if (!function) return 0;
    auto* body = new CFunctionBody(new CNamedList(function->decorated_name()), compiler, function);
    function->set_body(body);
    CRoutineLines out(*body);
    if (function->cycles_per_unit() - function->inner_loop_cost() < 7.0) return short_form(function, out);
    return loop_form(function, out);
}


int create_delay_routine(const char* name, int line) {
    CCompiler* compiler = &current_compiler();
    if (compiler->find_function(name)) return 1;
    std::uint32_t freq = 0;
    if (!get_clock_freq(&freq)) {
        report_error(line, "Invalid clock value");
        return 0;
    }
    const std::uint32_t clocks = std::strcmp(name, "delay_ms") == 0 ? freq / 1000 : freq / 1000000;
    if (clocks == 0) {
        report_error(line, message_ring().format_str(CANT_GENERATE, name));
        return 0;
    }
    CDelayFunction* f = new_delay_function(name, clocks);
    if (!compiler->add_function(f)) {
        delete f;
        report_error(line, message_ring().format_str(CANT_GENERATE, name));
        return 0;
    }
    // A routine whose body failed stays in the list: the compile has failed.
    if (!generate_delay_body(f)) {
        report_error(line, message_ring().format_str(CANT_GENERATE, name));
        return 0;
    }
    return 1;
}

int create_delay_s_routine(int line) {
    CCompiler* compiler = &current_compiler();
    if (compiler->find_function("delay_s")) return 1;
    auto* f = new CFunction("delay_s", 1, TYPE_VOID, nullptr);
    f->set_param(0, CParamRecord(TYPE_CHAR));
    f->set_cycle_counted();
    if (!routine_parameter(f->decorated_name(), 8) || !compiler->add_function(f)) {
        delete f;
        report_error(line, message_ring().format_str(CANT_GENERATE, "delay_s"));
        return 0;
    }
    auto* body = new CFunctionBody(new CNamedList(f->decorated_name()), compiler, f);
    f->set_body(body);
    CRoutineLines out(*body);
    quarter_unit_calls(out, f->decorated_name(), "_delay_ms");
    return 1;
}

int append_delay_call(CBlock* block, const char* name, int line) {
    if (!block) return 0;
    if (std::strcmp(name, "delay_s") == 0) {
        if (!create_delay_s_routine(line)) return 0;
        append_routine_call(block, "_delay_s");
        return create_delay_routine("delay_ms", line);
    }
    if (!create_delay_routine(name, line)) return 0;
    append_routine_call(block, (std::string("_") + name).c_str());
    return 1;
}

namespace {

// The argument of a call when it is a number alone between the parentheses.
bool constant_argument(const CBuiltinCall& call, std::uint16_t* value) {
    CListNode* open = *call.cursor();
    if (token_kind(open) != TK_LPAREN) return false;
    CListNode* number = skip_source_lines(open->next());
    if (token_kind(number) != TK_NUMBER || token_kind(skip_source_lines(number->next())) != TK_RPAREN) return false;
    *value = token_of(number)->m_value;
    return true;
}

// The smallest argument of the routine, made now when absent; 0 after a
// report at line. delay_s takes 1 second at least: 0 would wait 256.
std::uint16_t delay_minimum_argument(const char* name, int line) {
    if (std::strcmp(name, "delay_s") == 0) return 1;
    if (!create_delay_routine(name, line)) return 0;
    const auto* f = dynamic_cast<const CDelayFunction*>(current_compiler().find_function(name));
    return f ? f->minimum_argument() : 1;
}

}  // namespace

int compile_delay_call(CBuiltinCall& call) {
    std::uint16_t value = 0;
    if (constant_argument(call, &value)) {
        const std::uint16_t minimum = delay_minimum_argument(call.name(), call.line());
        if (minimum == 0) return 0;
        // The argument is a char: a number below the minimum, 0 or one that
        // keeps fewer than 8 bits would wrap into a delay of about 256 times
        // the routine's step; the shortest delay the routine makes comes instead.
        if ((value & 0xFF) < minimum) {
            const char* text =
                message_ring().format_str("Parameter value of %s must be between %d and 255", call.name());
            report_warning(call.line(), message_ring().format_int(text, minimum));
            if (!call.open() || !call.close()) return 0;
            CRoutineLines(*call.block()).load_const(minimum);
            return append_delay_call(call.block(), call.name(), call.line());
        }
    }
    if (!call.expression_argument()) return 0;
    return append_delay_call(call.block(), call.name(), call.line());
}

#include "compiler/frontend/builtins/rs232.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/lines/target_calls.h"
#include "compiler/codegen/target/target.h"
#include "compiler/frontend/builtins/builtin_call.h"
#include "compiler/frontend/builtins/builtins.h"
#include "compiler/frontend/builtins/delay.h"
#include "compiler/frontend/builtins/routine_lines.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/parser/function_body.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/diagnostics.h"

namespace {

const char PUTCHAR_NAME[] = "_zek_putchar";
const char GETCHAR_NAME[] = "_zek_getchar";
const char DELAY_NAME[] = "_zek_rs232_delay";
const char HALF_DELAY_NAME[] = "_zek_rs232_delay2";
const char DELAY_COUNTER_NAME[] = "rs232_delay_counter";
const char DELAY_US_NAME[] = "delay_us";

// The instruction cycles that the bit loop spends after its decrement and
// before a data bit's level (jump, rotate, carry test: 6) less those of the
// decrement's skip out of the loop to the stop bit (2).
const int STOP_BIT_PADDING = 4;

const char NO_RS232_CODE[] = "Can't generate rs232 code with current parameters";

// x + 0.5 truncated toward zero: the rounding of every bit-time figure.
std::int64_t round_half_up(double x) { return static_cast<std::int64_t>(x + 0.5); }

CTarget* target() { return compiler_state().current_compiler->target(); }

// The PIC chips take four clocks for every instruction; the SX chips one in
// turbo mode, four otherwise.
bool is_pic_family() { return target()->has_turbo_cycles() == 0; }
bool is_turbo_mode() { return !is_pic_family() && sx_turbo_mode(); }

// The warning for a setting whose value cannot be used; the default holds.
void warn_invalid_pragma(const char* key) {
    std::string text = "Invalid #pragma ";
    text += key;
    text += " value, default one set";
    report_warning(-1, message_ring().put_text(text.c_str()));
}

// A number setting: the pragma's value read as a decimal number, or the
// default with a warning naming the pragma when the value is not one.
std::uint32_t read_number_pragma(std::uint32_t code, const char* key, std::uint32_t fallback) {
    const char* value = find_pragma(define_state().define_table, code);
    if (!value) return fallback;
    std::uint32_t number = 0;
    if (parse_decimal(value, &number)) return number;
    warn_invalid_pragma(key);
    return fallback;
}

// A port pin: a bit number of an 8-bit register. A larger number would name
// no pin of the port, so it is refused like a value that is no number.
std::uint16_t read_pin_pragma(std::uint32_t code, const char* key, std::uint16_t fallback) {
    const std::uint32_t pin = read_number_pragma(code, key, fallback);
    if (pin <= 7) return static_cast<std::uint16_t>(pin);
    warn_invalid_pragma(key);
    return fallback;
}

// Without the pragma: port A as the target names it.
const char* read_port_pragma(std::uint32_t code) {
    if (const char* value = find_pragma(define_state().define_table, code)) return value;
    return target()->port_register_name('a');
}

// A routine that hands a value back through a cell on the chips whose return
// instruction carries none (12-bit PICs) stores W there before returning.
void add_result_and_return(CRoutineLines& out) {
    out.keep_result();
    out.return_line();
}

// The variable shared by both counted loop routines: a global of the
// program, made by the first of them.
const char* delay_counter() {
    CCompiler* compiler = compiler_state().current_compiler;
    CVariable* counter = compiler->find_symbol(DELAY_COUNTER_NAME, 0);
    // A unit's globals move to the program's variables at the end of the unit.
    if (!counter) counter = compiler->program_variables().find_variable(DELAY_COUNTER_NAME, 0);
    if (!counter) {
        counter = new CVariable(8, DELAY_COUNTER_NAME, nullptr);
        if (!compiler->add_variable(counter)) {
            delete counter;
            return nullptr;
        }
    }
    return counter->table_name();
}

// The PIC bit loops, counted in instruction cycles (a jump, a call, a
// return and a skip that skips take two). From the pin's change of level in
// one bit to that of the next, the transmit loop runs, besides the wait: the
// pin's instruction (1), the jump back (2), the decrement (1) and the jump to
// the next data bit (2), the rotate (1), the carry test with its jump or nop
// (3) and the bank selection in front of the pin's instruction. The receive
// loop, from one sample to the next: the test with its set of bit 7 or its
// skip (2), the decrement and the jump back (3), the rotate and the clear of
// bit 7 (2) and the bank selection; it waits as many cycles more as it runs
// fewer, so that both share one bit delay.
const int PIC_TRANSMIT_LOOP_CYCLES = 10;
const int PIC_RECEIVE_LOOP_CYCLES = 7;
// The cycles the transmit loop runs from a data bit's decrement to its level
// (jump, rotate, test: 6) less the extra cycle of the skip out of the loop.
const int PIC_STOP_BIT_PADDING = 5;

// What a bit of the serial line lasts on a PIC, and the waits that fill it.
struct CPicSerialTiming {
    std::int64_t bit = 0;          // instruction cycles of one bit
    std::int64_t full = 0;         // the wait in each bit, its call included
    std::int64_t half = 0;         // the receive routine's wait after a start edge
};

// The timing for the baud rate at the chip's clock; 0 after an error has
// been reported. Every bit lasts the whole number of cycles nearest to the
// exact bit time. The baud rate is refused, with the clock named, when that
// number is 2 % or more off, or fewer cycles than the loops run around the
// wait.
int pic_serial_timing(std::uint32_t baud, CPicSerialTiming* t) {
    std::uint32_t frequency = 0;
    if (!get_clock_freq(&frequency)) {
        report_error(0, "Invalid clock value");
        return 0;
    }
    if (frequency / 1000000 / 4 == 0) {
        report_error(0, NO_RS232_CODE);
        return 0;
    }
    const double exact = frequency / (4.0 * baud);
    const int bank_select = port_bank_select_cycles();
    t->bit = round_half_up(exact);
    t->full = t->bit - PIC_TRANSMIT_LOOP_CYCLES - bank_select;
    // From the test that sees the start edge (on average half a pass of the
    // wait for it after the edge) through the second test of the start bit
    // and the first bit's wait to its sample: one and a half bits.
    t->half = round_half_up(t->bit / 2.0 - 1.5 * bank_select);
    if (std::fabs(static_cast<double>(t->bit) - exact) >= 0.02 * exact || t->full < 0 || t->half < 0) {
        std::string text = "Can't reach RS232 baudrate " + std::to_string(baud) + " with a clock of " +
                           std::to_string(frequency) + " Hz";
        report_error(0, message_ring().put_text(text.c_str()));
        return 0;
    }
    return 1;
}

// The counted loop that lasts a given number of cycles, its call included:
// nops padding it to the cycle, the pass count and the nops of each pass.
struct CPicWaitLoop {
    std::int64_t padding = 0;
    std::int64_t count = 0;  // 0: no loop, nops alone
    int nops = 0;
};

// Whether a counted loop routine can last that many cycles with its call,
// and its loop. Besides its padding and its passes of n + 3 cycles, a call
// takes the call and the return (4), the load and store of the count (2)
// less the last pass's skip (1), and what the chip adds to a call.
bool pic_wait_loop(std::int64_t cycles, CPicWaitLoop* loop) {
    const std::int64_t budget = cycles - 5 - routine_call_extra_cycles();
    if (budget < 3) {
        // Too short for one pass: the call, nops and the return.
        loop->padding = cycles - 4 - routine_call_extra_cycles();
        return loop->padding >= 0;
    }
    for (int n = 0; n <= 25; ++n) {
        const std::int64_t count = budget / (n + 3);
        if (count < 256) {
            loop->count = count;
            loop->nops = n;
            loop->padding = budget - count * (n + 3);
            return true;
        }
    }
    return false;
}

// The body of a counted loop routine: padding nops, then, for a count
// above 0, its load into the shared counter and the passes of nops and a
// decrement-and-skip; the return. 1, or 0 when the counter is refused.
int write_delay_body(CFunction* function, std::int64_t padding, std::int64_t count, int nops) {
    const char* counter = count > 0 ? delay_counter() : "";
    if (!counter) return 0;
    CCompiler* compiler = compiler_state().current_compiler;
    auto* body = new CFunctionBody(new CNamedList(function->plain_name()), compiler, function);
    function->set_body(body);
    CRoutineLines out(*body);
    out.text(function->decorated_name());
    for (std::int64_t i = 0; i < padding; ++i) out.nop();
    if (count > 0) {
        out.load_const(static_cast<std::uint16_t>(count));
        out.store_w(counter);
        const std::string pass = out.new_label();
        out.text(pass);
        for (int i = 0; i < nops; ++i) out.nop();
        out.dec_skip_zero_no_bank(counter);
        out.go_to(pass);
    }
    out.return_line();
    return 1;
}

// The body of a counted loop routine. On a PIC it lasts the cycles that the
// bit loops leave it, made up with padding nops; nops alone when no pass
// fits.
int build_delay_body(CFunction* function, int half) {
    if (is_pic_family()) {
        CPicSerialTiming timing;
        CPicWaitLoop loop;
        if (!pic_serial_timing(read_rs232_baud(), &timing) || !pic_wait_loop(half ? timing.half : timing.full, &loop))
            return 0;
        return write_delay_body(function, loop.padding, loop.count, loop.nops);
    }
    int ok = 0;
    std::int16_t nops = -1;
    const double passes = compute_rs232_delay_loop(&ok, &nops, half);
    if (!ok) return 0;
    const std::int64_t count = round_half_up(passes);
    // A counter of 0 would run 256 passes: a budget too small for one pass
    // is spent in nops.
    if (count == 0) return write_delay_body(function, round_half_up(passes * (nops + (is_turbo_mode() ? 4 : 3))), 0, 0);
    return write_delay_body(function, 0, count, nops);
}

}  // namespace

// ---------------------------------------------------------------- settings

std::uint16_t read_true_rs232() {
    return static_cast<std::uint16_t>(read_number_pragma(TK_PRAGMA_TRUE_RS232, "TRUE_RS232", 1));
}

std::uint16_t read_rs232_tx_pin() { return read_pin_pragma(TK_PRAGMA_RS232_TXPIN, "RS232_TXPIN", 2); }

std::uint16_t read_rs232_rx_pin() { return read_pin_pragma(TK_PRAGMA_RS232_RXPIN, "RS232_RXPIN", 1); }

std::uint32_t read_rs232_baud() { return read_number_pragma(TK_PRAGMA_RS232_BAUD, "RS232_BAUD", 9600); }

const char* read_rs232_tx_port() { return read_port_pragma(TK_PRAGMA_RS232_TXPORT); }

const char* read_rs232_rx_port() { return read_port_pragma(TK_PRAGMA_RS232_RXPORT); }

// ---------------------------------------------------------------- bit times

namespace {

// The bit time in whole microseconds, or -1 after reporting a baud rate that
// is too slow or too fast; with whole_microseconds set, also one whose
// whole-microsecond bit time is off by one percent or more (the bit delays
// are made of microseconds).
std::int32_t checked_bit_time_us(std::uint32_t baud, bool whole_microseconds) {
    if (baud == 0 || round_half_up(1000.0 / baud) != 0) {
        report_error(0, "Too slow RS232 baudrate");
        return -1;
    }
    const double exact = 1000000.0 / baud;
    const std::int64_t t = round_half_up(exact);
    if (t == 0) {
        report_error(0, "Too fast RS232 baudrate");
        return -1;
    }
    if (whole_microseconds && t < 100 && static_cast<double>(t) <= 100.0 * std::fabs(static_cast<double>(t) - exact)) {
        report_error(0, "Can't generate RS232 code with these hw parameters");
        return -1;
    }
    return static_cast<std::int32_t>(t);
}

}  // namespace

std::int32_t rs232_bit_time_us(std::uint32_t baud) { return checked_bit_time_us(baud, true); }

double compute_rs232_delay_loop(int* ok, std::int16_t* nops, int half) {
    *ok = 1;
    *nops = -1;
    const std::uint32_t baud = read_rs232_baud();
    std::uint32_t frequency = 0;
    *ok = get_clock_freq(&frequency);
    if (baud == 0) {
        *ok = 0;
        return 0.0;
    }
    const std::int64_t clocks = round_half_up(frequency * 1.0 / baud);
    // The instructions of a bit that the loop may take: the rest go to the
    // call, the load of the counter and the bit loop around the call.
    const bool pic = is_pic_family();
    const bool turbo = !pic && is_turbo_mode();
    std::int64_t budget = pic ? clocks / 4 - 14 : turbo ? clocks - 25 : clocks / 4 - 20;
    if (half) budget /= 2;
    // A paged chip adds to each wait the page instructions around the call of
    // the loop routine and to each bit the second bank bit of the pin's bank
    // selection: the loop leaves them their cycles.
    budget -= timed_call_page_cycles() + second_bank_bit_cycles();
    if (budget < 0) *ok = 0;
    const int pass_cost = turbo ? 4 : 3;
    double passes = 0.0;
    for (int n = 0; n <= 25; ++n) {
        passes = static_cast<double>(budget) / (n + pass_cost);
        if (round_half_up(passes) < 256) {
            *nops = static_cast<std::int16_t>(n);
            return passes;
        }
    }
    *ok = 0;
    return passes;
}

// ---------------------------------------------------------------- routine objects

CBuiltinFunction::CBuiltinFunction(const char* name, std::int16_t param_count, std::uint32_t result_type)
    : CFunction(name, param_count, result_type, nullptr) {}

CFunctionBody* CBuiltinFunction::start_body() {
    auto* made = new CFunctionBody(new CNamedList(plain_name()), compiler_state().current_compiler, this);
    set_body(made);
    made->add_code_line(decorated_name());
    return made;
}

std::string CBuiltinFunction::add_local(const char* name) {
    // Straight into the routine's own table: a program variable or function
    // of the same name does not concern the routine's locals, whose assembly
    // names carry the routine's name.
    CNamedList* table = body()->table();
    if (CVariable* made = table->find_variable(name, 0)) return made->table_name();
    auto* variable = new CVariable(8, name, nullptr);
    if (!table->add_variable_to_table(variable)) {
        delete variable;
        return "";
    }
    return variable->table_name();
}

void CBuiltinFunction::emit_pin_level(const std::string& port, std::uint16_t pin, int one, std::uint16_t true_level) {
    const bool high = true_level ? one != 0 : one == 0;
    CAsmLineList& list = *body()->ensure_lines();
    if (high)
        emit_set_bit(port.c_str(), pin, list);
    else
        emit_clear_bit(port.c_str(), pin, list);
}

namespace {

// A call of the counted loop routine of a whole or, with half set, a half
// bit, made on its first use: 1, or 0 after an error (reported).
int call_bit_delay_routine(CRoutineLines& out, int half) {
    CCompiler* compiler = compiler_state().current_compiler;
    const char* name = half ? HALF_DELAY_NAME : DELAY_NAME;
    if (!compiler->find_function(name)) {
        int ok = 0;
        CFunction* routine = half ? static_cast<CFunction*>(new CRs232HalfDelayFunction(&ok))
                                  : static_cast<CFunction*>(new CRs232DelayFunction(&ok));
        if (!ok || !compiler->add_function(routine)) {
            delete routine;
            report_error(0, NO_RS232_CODE);
            return 0;
        }
    }
    out.call(compiler->find_function(name)->decorated_name());
    return 1;
}

// delay_us, made for clocks_per_us when the program has none yet; null
// after an error (reported).
CFunction* ensure_delay_us(std::uint32_t clocks_per_us) {
    CCompiler* compiler = compiler_state().current_compiler;
    if (CFunction* made = compiler->find_function(DELAY_US_NAME)) return made;
    CDelayFunction* delay = new_delay_function(DELAY_US_NAME, clocks_per_us);
    if (!compiler->add_function(delay)) {
        delete delay;
        report_error(0, NO_RS232_CODE);
        return nullptr;
    }
    if (!generate_delay_body(delay)) {
        report_error(0, NO_RS232_CODE);
        return nullptr;
    }
    return delay;
}

}  // namespace

int CBuiltinFunction::emit_rs232_bit_delay(std::int16_t us, int half) {
    CRoutineLines out(*body());
    std::uint32_t frequency = 0;
    if (!get_clock_freq(&frequency)) {
        report_error(0, "Invalid clock value");
        return 0;
    }
    const std::uint32_t per_us = frequency / 1000000;
    if (per_us == 0) {
        report_error(0, NO_RS232_CODE);
        return 0;
    }
    const bool pic = is_pic_family();
    const bool turbo = is_turbo_mode();
    const std::uint32_t instructions = turbo ? per_us : per_us / 4;
    if (instructions == 0) {
        report_error(0, NO_RS232_CODE);
        return 0;
    }

    // A counted loop routine; its length comes from the baud rate.
    if (instructions < 4) return call_bit_delay_routine(out, half);

    // Chained calls of delay_us, less the instructions of the calls.
    const double cycle_us = 1.0 / per_us;
    const double overhead = pic ? 8 * cycle_us / 4 : turbo ? 18 * cycle_us : 12 * cycle_us / 4;
    std::int32_t t = us - static_cast<std::int32_t>(round_half_up(overhead));
    const std::string delay_us_label = std::string("_") + DELAY_US_NAME;
    do {
        const std::int32_t piece = t / 256 != 0 ? 255 : t;
        out.load_const(static_cast<std::uint16_t>(piece));
        out.store_w(routine_parameter_name(delay_us_label.c_str()));
        out.call(delay_us_label);
        t -= piece;
    } while (t > 0);
    return ensure_delay_us(per_us) ? 1 : 0;
}

int CBuiltinFunction::emit_pic_bit_wait(std::int64_t cycles, std::int64_t routine_cycles, int half) {
    CCompiler* compiler = compiler_state().current_compiler;
    CRoutineLines out(*body());
    std::uint32_t frequency = 0;
    get_clock_freq(&frequency);
    std::int64_t rest = cycles;
    if (const std::uint32_t per_us = frequency / 1000000 / 4; per_us >= 4) {
        // Chained calls of delay_us, as long as each call lasts a known
        // number of cycles; nops make up the last step. A wait shorter than
        // any call of delay_us can be (its call, its return and two
        // microseconds) is all nops, so that no delay_us is made for it.
        if (!compiler->find_function(DELAY_US_NAME) && rest < 10 + routine_call_extra_cycles() + 2 * (per_us + 1)) {
            for (std::int64_t i = 0; i < rest; ++i) out.nop();
            return 1;
        }
        CFunction* made = ensure_delay_us(frequency / 1000000);
        if (!made) return 0;
        // A delay_us of the program's own is not counted.
        const auto* delay = dynamic_cast<const CDelayFunction*>(made);
        if (delay && delay->has_linear_call_cycles()) {
            const std::string label = std::string("_") + DELAY_US_NAME;
            const std::int64_t shortest = delay->call_cycles(delay->minimum_argument());
            while (rest >= shortest) {
                std::int64_t piece = 255;
                if (rest < delay->call_cycles(255) + shortest)
                    piece = std::min<std::int64_t>(255, (rest - delay->call_cycles(0)) / delay->call_step_cycles());
                out.load_const(static_cast<std::uint16_t>(piece));
                out.store_w(routine_parameter_name(label.c_str()));
                out.call(label);
                rest -= delay->call_cycles(piece);
            }
            for (std::int64_t i = 0; i < rest; ++i) out.nop();
            return 1;
        }
    }
    // The counted loop routine of a whole or a half bit, which lasts what the
    // baud rate gives it; nops make up the rest. A wait shorter than a call
    // of it is all nops; one longer than its longest loop is refused.
    CPicWaitLoop loop;
    if (routine_cycles <= rest && pic_wait_loop(routine_cycles, &loop)) {
        if (!call_bit_delay_routine(out, half)) return 0;
        rest -= routine_cycles;
    } else if (routine_cycles >= 4 + routine_call_extra_cycles()) {
        report_error(0, NO_RS232_CODE);
        return 0;
    }
    for (std::int64_t i = 0; i < rest; ++i) out.nop();
    return 1;
}

// ---------------------------------------------------------------- transmit

CPutcharFunction::CPutcharFunction() : CBuiltinFunction(PUTCHAR_NAME, 1, TYPE_VOID) {
    set_param(0, CParamRecord(TYPE_CHAR));
    set_cycle_counted();
}

int CPutcharFunction::generate_body() {
    CFunctionBody* b = start_body();
    CRoutineLines out(*b);
    const std::string counter = add_local("counter");
    const std::string data = add_local("data");
    out.store_w(data);
    out.load_const(9);
    out.store_w(counter);

    const std::uint16_t true_level = read_true_rs232();
    const std::uint16_t pin = read_rs232_tx_pin();
    const std::uint32_t baud = read_rs232_baud();
    // A PIC counts each bit to the instruction cycle, not in microseconds;
    // both ways from the carry test to the pin take as long.
    const bool pic = is_pic_family();
    const std::int32_t bit_time = checked_bit_time_us(baud, !pic);
    if (bit_time < 0) return 0;
    CPicSerialTiming timing;
    if (pic && !pic_serial_timing(baud, &timing)) return 0;
    auto bit_wait = [&] {
        return pic ? emit_pic_bit_wait(timing.full, timing.full, 0)
                   : emit_rs232_bit_delay(static_cast<std::int16_t>(bit_time), 0);
    };
    const std::string port = read_rs232_tx_port();

    // The start bit.
    emit_pin_level(port, pin, 0, true_level);
    const std::string next_bit = out.new_label();
    const std::string send_bit = out.new_label();
    const std::string send_zero = out.new_label();
    out.nop();
    out.nop();
    out.text(next_bit);
    if (!bit_wait()) return 0;
    out.dec_skip_zero(counter);
    out.go_to(send_bit);

    // The stop bit, after the start bit and eight data bits. The skip that
    // leaves the bit loop takes the place of the jump, the rotate and the
    // carry test that come before every data bit's level: as many nops keep
    // the last data bit as long as the others.
    for (int i = 0; i < (pic ? PIC_STOP_BIT_PADDING : STOP_BIT_PADDING); ++i) out.nop();
    emit_pin_level(port, pin, 1, true_level);
    bit_wait();
    add_result_and_return(out);

    // The next data bit, shifted out of the byte into the carry.
    out.text(send_bit);
    append_lines(*b->ensure_lines(), target()->emit_rotate_right(data.c_str()), "\r\n", 1);
    CStr skip;
    target()->line_skip_if_carry_clear(skip);
    out.text(skip.c_str());
    out.go_to(send_zero);
    if (pic) out.nop();
    emit_pin_level(port, pin, 1, true_level);
    out.go_to(next_bit);
    out.text(send_zero);
    emit_pin_level(port, pin, 0, true_level);
    out.go_to(next_bit);
    return 1;
}

// ---------------------------------------------------------------- receive

CGetcharFunction::CGetcharFunction() : CBuiltinFunction(GETCHAR_NAME, 0, TYPE_CHAR) { set_cycle_counted(); }

int CGetcharFunction::generate_body() {
    CFunctionBody* b = start_body();
    CRoutineLines out(*b);
    CAsmLineList& list = *b->ensure_lines();
    const std::string counter = add_local("counter");
    const std::string received = add_local("ret");
    out.load_const(8);
    out.store_w(counter);
    emit_clear_var(received.c_str(), list, 0);

    const std::uint16_t true_level = read_true_rs232();
    const std::uint16_t pin = read_rs232_rx_pin();
    const std::uint32_t baud = read_rs232_baud();
    // A PIC samples one bit after the other exactly a bit apart in
    // instruction cycles, as the transmit routine sends them; its loop being
    // shorter, it waits longer.
    const bool pic = is_pic_family();
    const std::int32_t bit_time = checked_bit_time_us(baud, !pic);
    if (bit_time < 0) return 0;
    if (bit_time == 1) {
        report_error(0, "Too fast RS232 baudrate for 'getchar' function");
        return 0;
    }
    CPicSerialTiming timing;
    if (pic && !pic_serial_timing(baud, &timing)) return 0;
    auto bit_wait = [&] {
        return pic ? emit_pic_bit_wait(timing.full + PIC_TRANSMIT_LOOP_CYCLES - PIC_RECEIVE_LOOP_CYCLES, timing.full, 0)
                   : emit_rs232_bit_delay(static_cast<std::int16_t>(bit_time), 0);
    };
    const std::string port = read_rs232_rx_port();

    // Waits while the line is idle, for the edge of a start bit.
    const std::string wait_start = out.new_label();
    auto goto_while_idle = [&] {
        CLineArrayPtr test = true_level ? target()->emit_goto_if_bit_set(port.c_str(), pin, wait_start.c_str())
                                        : target()->emit_goto_if_bit_clear(port.c_str(), pin, wait_start.c_str());
        append_lines(list, std::move(test), "\r\n", 1);
    };
    out.text(wait_start);
    goto_while_idle();
    if (!(pic ? emit_pic_bit_wait(timing.half, timing.half, 1)
              : emit_rs232_bit_delay(static_cast<std::int16_t>(bit_time / 2), 1)))
        return 0;
    // A start pulse shorter than half a bit is ignored.
    goto_while_idle();

    // Eight bits, each sampled one bit time after the last, shifted in from
    // the top so that the first one ends in bit 0; bit 7 takes the line's
    // level, turned around for the inverted polarity.
    const std::string next_bit = out.new_label();
    out.text(next_bit);
    bit_wait();
    append_lines(list, target()->emit_rotate_right(received.c_str()), "\r\n", 1);
    if (true_level)
        emit_clear_bit(received.c_str(), 7, list);
    else
        emit_set_bit(received.c_str(), 7, list);
    std::string sample;
    target()->line_skip_if_bit_clear(port.c_str(), pin, sample);
    out.text(sample);
    if (true_level)
        emit_set_bit(received.c_str(), 7, list);
    else
        emit_clear_bit(received.c_str(), 7, list);
    out.dec_skip_zero(counter);
    out.go_to(next_bit);

    // Into the stop bit.
    bit_wait();
    out.load_w(received);
    add_result_and_return(out);
    return 1;
}

// ---------------------------------------------------------------- bit delay routines

// Like the delays, the loop routines are timing-critical: no page
// instruction may come into them, and their calls count the page
// instructions around them.
CRs232DelayFunction::CRs232DelayFunction(int* ok) : CFunction(DELAY_NAME, 0, TYPE_VOID, nullptr) {
    set_timing_critical(1);
    set_cycle_counted();
    *ok = build_delay_body(this, 0);
}

CRs232HalfDelayFunction::CRs232HalfDelayFunction(int* ok) : CFunction(HALF_DELAY_NAME, 0, TYPE_VOID, nullptr) {
    set_timing_critical(1);
    set_cycle_counted();
    *ok = build_delay_body(this, 1);
}

// ---------------------------------------------------------------- the built-in calls

namespace {

// The routine of the compile, made, added and generated on its first use.
template <class Routine>
int ensure_routine(const char* name) {
    CCompiler* compiler = compiler_state().current_compiler;
    if (compiler->find_function(name)) return 1;
    auto* routine = new Routine;
    if (!compiler->add_function(routine)) {
        delete routine;
        report_error(0, NO_RS232_CODE);
        return 0;
    }
    return routine->generate_body();
}

void add_routine_call(CBlock* block, const char* name) {
    CRoutineLines(*block).call(name);
}

}  // namespace

int compile_putchar_call(CBuiltinCall& call) {
    // The byte goes to the routine in W.
    if (!call.expression_argument()) return 0;
    add_routine_call(call.block(), ("_" + std::string(PUTCHAR_NAME)).c_str());
    return ensure_routine<CPutcharFunction>(PUTCHAR_NAME);
}

int compile_getchar_call(CBuiltinCall& call) {
    if (!ensure_routine<CGetcharFunction>(GETCHAR_NAME)) return 0;
    if (!compile_builtin_no_args(call.block(), call.cursor(), "", 0)) return 0;
    add_routine_call(call.block(), ("_" + std::string(GETCHAR_NAME)).c_str());
    // 12-bit PICs hand the byte back through a cell.
    call.append(target()->emit_load_call_result());
    return 1;
}

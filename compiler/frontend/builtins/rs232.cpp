#include "compiler/frontend/builtins/rs232.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/lines/target_calls.h"
#include "compiler/codegen/target/target.h"
#include "compiler/devices/catalogue.h"
#include "compiler/devices/ports.h"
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

const char NO_RS232_CODE[] = "Can't generate rs232 code with current parameters";

// x + 0.5 truncated toward zero: the rounding of every bit-time figure.
std::int64_t round_half_up(double x) { return static_cast<std::int64_t>(x + 0.5); }

// The PIC chips take four clocks for every instruction; the SX chips one in
// turbo mode, four otherwise.
bool is_pic_family() { return !is_sx_target(); }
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

// Without the pragma: port A as the target names it, or the one port of an
// 8-pin PIC, GPIO.
const char* read_port_pragma(std::uint32_t code) {
    if (const char* value = find_pragma(define_state().define_table, code)) return value;
    if (const char* gpio = chip_gpio_port_name(&current_chip())) return gpio;
    CTargetBuiltins& builtins = *current_target();
    return builtins.port_register_name('a');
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
    CCompiler* compiler = &current_compiler();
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

// The bit loops, counted in instruction cycles: J for a jump, a call or a
// return (2, or 3 on an SX in turbo mode), 2 for a skip that skips, 1 for
// any other instruction, and on an SX one for the bank selection in front of
// each access of the routine's variables (timed_bank_cycles, B). From the
// pin's change of level in one bit to that of the next, the transmit loop
// runs, besides the wait: the pin's instruction (1), the jump back (J), the
// decrement (1 + B) and the jump to the next data bit (J), the rotate
// (1 + B), the carry test with its jump, or its skip and J - 1 nops (J + 1),
// and on a PIC the bank selection in front of the pin's instruction. The
// receive loop, from one sample to the next: the test with its set of bit 7
// or its skip (2), the decrement and the jump back (1 + B + J), the rotate
// and the clear of bit 7 (2 + B) and the PIC's bank selection; it waits as
// many cycles more as it runs fewer, so that both share one bit delay.
struct CBitLoops {
    int jump = 2;
    int bank = 0;
    int transmit() const { return 3 * jump + 4 + 2 * bank; }
    int receive() const { return jump + 5 + 2 * bank; }
    // The cycles the transmit loop runs from a data bit's decrement to its
    // level less those of the decrement's skip out of the loop.
    int stop_bit_padding() const { return 2 * jump + 1 + bank; }
    // In front of the first bit's wait, as long as the jump back in front of
    // the others; and on the way to a 1 after the carry test's skip, as long
    // as the jump to a 0.
    int start_bit_nops() const { return jump; }
    int one_bit_nops() const { return jump - 1; }
};

CBitLoops bit_loops() {
    CBitLoops loops;
    loops.jump = jump_cycles();
    loops.bank = timed_bank_cycles();
    return loops;
}

// What a bit of the serial line lasts, and the waits that fill it.
struct CSerialTiming {
    std::int64_t bit = 0;   // instruction cycles of one bit
    std::int64_t full = 0;  // the wait in each bit, its call included
    std::int64_t half = 0;  // the receive routine's wait after a start edge
};

// Clocks of one instruction cycle: four on a PIC, and on an SX out of turbo
// mode; one on an SX in turbo mode.
int clocks_per_cycle() { return is_pic_family() || !is_turbo_mode() ? 4 : 1; }

// The timing for the baud rate at the chip's clock; 0 after an error has
// been reported. Every bit lasts the whole number of cycles nearest to the
// exact bit time. The baud rate is refused, with the clock named, when that
// number is 2 % or more off, or fewer cycles than the loops run around the
// wait.
int serial_timing(std::uint32_t baud, CSerialTiming* t) {
    std::uint32_t frequency = 0;
    if (!get_clock_freq(&frequency)) {
        report_error(0, "Invalid clock value");
        return 0;
    }
    if (frequency / 1000000 / clocks_per_cycle() == 0) {
        report_error(0, NO_RS232_CODE);
        return 0;
    }
    const CBitLoops loops = bit_loops();
    const double exact = frequency / (static_cast<double>(clocks_per_cycle()) * baud);
    const int bank_select = port_bank_select_cycles();
    t->bit = round_half_up(exact);
    t->full = t->bit - loops.transmit() - bank_select;
    if (is_pic_family()) {
        // From the test that sees the start edge (on average half a pass of
        // the wait for it after the edge) through the second test of the
        // start bit and the first bit's wait to its sample: one and a half
        // bits.
        t->half = round_half_up(t->bit / 2.0 - 1.5 * bank_select);
    } else {
        // The same on an SX: the edge comes on average (1 + J) / 2 cycles
        // before the test that sees it; that test's skip (2), the second
        // test's (2), the first bit's wait and the rotate and clear before
        // its sample (2 + B) make one and a half bits.
        t->half = round_half_up(t->bit / 2.0 + (loops.jump - 3) / 2.0 + loops.bank);
    }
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
struct CWaitLoop {
    std::int64_t padding = 0;
    std::int64_t count = 0;  // 0: no loop, nops alone
    int nops = 0;
};

// Whether a counted loop routine can last that many cycles with its call,
// and its loop. Besides its padding and its passes of n + 1 + J cycles, a
// call takes the call and the return (2 J), the load and store of the count
// (2, and the store's bank selection on an SX) less what the last pass's
// skip saves (J - 1), and what the chip adds to a call.
bool wait_loop(std::int64_t cycles, CWaitLoop* loop) {
    const int jump = jump_cycles();
    const std::int64_t calling = 2 * jump + routine_call_extra_cycles();
    const std::int64_t budget = cycles - calling - 2 - timed_bank_cycles() + (jump - 1);
    if (budget < 1 + jump) {
        // Too short for one pass: the call, nops and the return.
        loop->padding = cycles - calling;
        return loop->padding >= 0;
    }
    for (int n = 0; n <= 25; ++n) {
        const std::int64_t count = budget / (n + 1 + jump);
        if (count < 256) {
            loop->count = count;
            loop->nops = n;
            loop->padding = budget - count * (n + 1 + jump);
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
    CCompiler* compiler = &current_compiler();
    auto* body = new CFunctionBody(new CNamedList(function->plain_name()), compiler, function);
    function->set_body(body);
    CRoutineLines out(*body);
    out.text(function->decorated_name());
    for (std::int64_t i = 0; i < padding; ++i) out.nop();
    if (count > 0) {
        out.load_const(static_cast<std::uint16_t>(count));
        out.store_w_timed(counter);
        const std::string pass = out.new_label();
        out.text(pass);
        for (int i = 0; i < nops; ++i) out.nop();
        out.dec_skip_zero_no_bank(counter);
        out.go_to(pass);
    }
    out.return_line();
    return 1;
}

// The body of a counted loop routine: it lasts the cycles that the bit
// loops leave it, made up with padding nops; nops alone when no pass fits.
int build_delay_body(CFunction* function, int half) {
    CSerialTiming timing;
    CWaitLoop loop;
    if (!serial_timing(read_rs232_baud(), &timing) || !wait_loop(half ? timing.half : timing.full, &loop)) return 0;
    return write_delay_body(function, loop.padding, loop.count, loop.nops);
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

// ---------------------------------------------------------------- routine objects

CBuiltinFunction::CBuiltinFunction(const char* name, std::int16_t param_count, std::uint32_t result_type)
    : CFunction(name, param_count, result_type, nullptr) {}

CFunctionBody* CBuiltinFunction::start_body() {
    auto* made = new CFunctionBody(new CNamedList(plain_name()), &current_compiler(), this);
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
    CCompiler* compiler = &current_compiler();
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
    CCompiler* compiler = &current_compiler();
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

int CBuiltinFunction::emit_bit_wait(std::int64_t cycles, std::int64_t routine_cycles, int half) {
    CCompiler* compiler = &current_compiler();
    CRoutineLines out(*body());
    std::uint32_t frequency = 0;
    get_clock_freq(&frequency);
    std::int64_t rest = cycles;
    if (const std::uint32_t per_us = frequency / 1000000 / clocks_per_cycle(); per_us >= 4) {
        // Chained calls of delay_us, as long as each call lasts a known
        // number of cycles; nops make up the last step. A wait shorter than
        // any call of delay_us can be (its call, its return and two
        // microseconds) is all nops, so that no delay_us is made for it.
        const std::int64_t shortest_call =
            (is_pic_family() ? 10 : 2 + timed_bank_cycles() + 2 * jump_cycles()) + 2 * (per_us + 1);
        if (!compiler->find_function(DELAY_US_NAME) && rest < shortest_call + routine_call_extra_cycles()) {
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
                out.store_w_timed(routine_parameter_name(label.c_str()));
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
    CWaitLoop loop;
    if (routine_cycles <= rest && wait_loop(routine_cycles, &loop)) {
        if (!call_bit_delay_routine(out, half)) return 0;
        rest -= routine_cycles;
    } else if (routine_cycles >= 2 * jump_cycles() + routine_call_extra_cycles()) {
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
    // Each bit is counted to the instruction cycle, not in microseconds; both
    // ways from the carry test to the pin take as long.
    if (checked_bit_time_us(baud, false) < 0) return 0;
    CSerialTiming timing;
    if (!serial_timing(baud, &timing)) return 0;
    const CBitLoops loops = bit_loops();
    auto bit_wait = [&] { return emit_bit_wait(timing.full, timing.full, 0); };
    const std::string port = read_rs232_tx_port();

    // The start bit.
    emit_pin_level(port, pin, 0, true_level);
    const std::string next_bit = out.new_label();
    const std::string send_bit = out.new_label();
    const std::string send_zero = out.new_label();
    for (int i = 0; i < loops.start_bit_nops(); ++i) out.nop();
    out.text(next_bit);
    if (!bit_wait()) return 0;
    out.dec_skip_zero_timed(counter);
    out.go_to(send_bit);

    // The stop bit, after the start bit and eight data bits. The skip that
    // leaves the bit loop takes the place of the jump, the rotate and the
    // carry test that come before every data bit's level: as many nops keep
    // the last data bit as long as the others.
    for (int i = 0; i < loops.stop_bit_padding(); ++i) out.nop();
    emit_pin_level(port, pin, 1, true_level);
    if (is_pic_family()) {
        bit_wait();
    } else {
        // On an SX the stop bit lasts a whole bit up to the caller's next
        // instruction (the pin's instruction, the return and the page line
        // after the call), so that a start bit sent next cannot cut it short.
        emit_bit_wait(timing.bit - loops.jump - 2, timing.full, 0);
    }
    add_result_and_return(out);

    // The next data bit, shifted out of the byte into the carry.
    out.text(send_bit);
    out.timed_bank_slot();
    CTargetEmitters& emitters = *current_target();
    CTargetControlFlow& control_flow = *current_target();
    append_lines(*b->ensure_lines(), emitters.emit_rotate_right(data.c_str()), "\r\n", 1);
    CStr skip;
    control_flow.line_skip_if_carry_clear(skip);
    out.text(skip.c_str());
    out.go_to(send_zero);
    for (int i = 0; i < loops.one_bit_nops(); ++i) out.nop();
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
    CTargetEmitters& emitters = *current_target();
    CTargetControlFlow& control_flow = *current_target();
    const std::string counter = add_local("counter");
    const std::string received = add_local("ret");
    out.load_const(8);
    out.store_w(counter);
    emit_clear_var(received.c_str(), list, 0);

    const std::uint16_t true_level = read_true_rs232();
    const std::uint16_t pin = read_rs232_rx_pin();
    const std::uint32_t baud = read_rs232_baud();
    // The samples follow one another exactly a bit apart in instruction
    // cycles, as the transmit routine sends the bits; the receive loop being
    // shorter, it waits longer.
    const std::int32_t bit_time = checked_bit_time_us(baud, false);
    if (bit_time < 0) return 0;
    if (bit_time == 1) {
        report_error(0, "Too fast RS232 baudrate for 'getchar' function");
        return 0;
    }
    CSerialTiming timing;
    if (!serial_timing(baud, &timing)) return 0;
    const CBitLoops loops = bit_loops();
    auto bit_wait = [&] { return emit_bit_wait(timing.full + loops.transmit() - loops.receive(), timing.full, 0); };
    const std::string port = read_rs232_rx_port();
    // Bit 7 of the byte is set and cleared in the bank that the rotate
    // selected: on an SX no bank line comes between the sample and the set
    // that it skips, nor into the counted cycles.
    const int keep_bank = is_pic_family() ? 1 : 0;
    auto bit_seven = [&](bool one) {
        append_lines(list,
                     one ? emitters.emit_set_bit(received.c_str(), 7) : emitters.emit_clear_bit(received.c_str(), 7),
                     "\r\n", keep_bank);
    };

    // Waits while the line is idle, for the edge of a start bit.
    const std::string wait_start = out.new_label();
    auto goto_while_idle = [&] {
        CLineArrayPtr test = true_level ? control_flow.emit_goto_if_bit_set(port.c_str(), pin, wait_start.c_str())
                                        : control_flow.emit_goto_if_bit_clear(port.c_str(), pin, wait_start.c_str());
        append_lines(list, std::move(test), "\r\n", 1);
    };
    out.text(wait_start);
    goto_while_idle();
    if (!emit_bit_wait(timing.half, timing.half, 1)) return 0;
    // A start pulse shorter than half a bit is ignored.
    goto_while_idle();

    // Eight bits, each sampled one bit time after the last, shifted in from
    // the top so that the first one ends in bit 0; bit 7 takes the line's
    // level, turned around for the inverted polarity.
    const std::string next_bit = out.new_label();
    out.text(next_bit);
    bit_wait();
    out.timed_bank_slot();
    append_lines(list, emitters.emit_rotate_right(received.c_str()), "\r\n", 1);
    bit_seven(!true_level);
    std::string sample;
    control_flow.line_skip_if_bit_clear(port.c_str(), pin, sample);
    out.text(sample);
    bit_seven(true_level != 0);
    out.dec_skip_zero_timed(counter);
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
    CCompiler* compiler = &current_compiler();
    if (compiler->find_function(name)) return 1;
    auto* routine = new Routine;
    if (!compiler->add_function(routine)) {
        delete routine;
        report_error(0, NO_RS232_CODE);
        return 0;
    }
    return routine->generate_body();
}

void add_routine_call(CBlock* block, const char* name) { CRoutineLines(*block).call(name); }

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
    call.append(call.control_flow().emit_load_call_result());
    return 1;
}

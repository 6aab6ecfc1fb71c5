// The delay routines delay_us, delay_ms and delay_s: routines that the
// compiler writes itself, on a program's first call, with every instruction
// counted so that a call waits the number of microseconds, milliseconds or
// seconds in its `char` argument.
//
// delay_us and delay_ms are made from the chip's clock (`#pragma CLOCK_FREQ`)
// in one of two forms, chosen by the instruction cycles per time unit C:
//  - the short form (C below 7 cycles above the inner-loop cost): one pass of
//    a small loop covers 2^s units; the argument is shifted right by s and the
//    routine's own overhead is subtracted from it, so that arguments below a
//    minimum wrap (the compile warns which minimum);
//  - the loop form: an inner loop of n nops counted k times fills one unit,
//    run once per unit of the argument. Each unit then lasts C + 1 cycles
//    while the padding of at most ten nops can make up the loop's remainder;
//    a call adds its 6-cycle overhead (load, store, call and return) once.
// A delay_ms whose unit no loop of at most 32 nops and 255 passes can fill is
// made of four calls of delay_us(250) per millisecond.
//
// delay_s is a plain routine: four calls of delay_ms(250) per second.
//
// Every routine is a function of the compiler object with one `char`
// parameter passed in the global variable "param00" + decorated name.
#pragma once

#include <cstdint>

#include "compiler/frontend/symbols/function.h"

class CBlock;

// A generated delay routine: the cycles one unit of its argument lasts and
// the constants that describe its code: the call's overhead a, the loop's
// overhead b and the cost c of one inner pass without nops. Timing-critical:
// the post pass must not insert page instructions into it.
class CDelayFunction : public CFunction {
public:
    CDelayFunction(const char* name, double cycles_per_unit, std::uint16_t call_overhead, std::uint16_t loop_overhead,
                   std::uint16_t inner_loop_cost);
    ~CDelayFunction() override;

    double cycles_per_unit() const { return m_cycles_per_unit; }
    std::uint16_t call_overhead() const { return m_call_overhead; }
    std::uint16_t loop_overhead() const { return m_loop_overhead; }
    std::uint16_t inner_loop_cost() const { return m_inner_loop_cost; }

    // The smallest argument that does not wrap into a long delay: 1, or more
    // for a short form that takes its overhead off the argument.
    std::uint16_t minimum_argument() const { return m_minimum_argument; }
    void set_minimum_argument(std::uint16_t minimum) { m_minimum_argument = minimum; }
    // Whether a call with argument p (the load and store of p, the call, the
    // routine and its return) lasts base + step * p instruction cycles for
    // every p from the minimum on, as the loop form and the short form
    // without a shift do; and those cycles.
    bool has_linear_call_cycles() const { return m_call_step > 0; }
    std::int64_t call_cycles(std::int64_t p) const { return m_call_base + m_call_step * p; }
    std::int64_t call_step_cycles() const { return m_call_step; }
    void set_call_cycles(std::int64_t base, std::int64_t step) {
        m_call_base = base;
        m_call_step = step;
    }

private:
    double m_cycles_per_unit;
    std::uint16_t m_call_overhead;
    std::uint16_t m_loop_overhead;
    std::uint16_t m_inner_loop_cost;
    std::uint16_t m_minimum_argument = 1;
    std::int64_t m_call_base = 0;
    std::int64_t m_call_step = 0;
};

// PIC: four clocks per instruction cycle; a = 6, b = 5, c = 3.
class CPICDelayFunction : public CDelayFunction {
public:
    CPICDelayFunction(const char* name, std::uint32_t clocks_per_unit);
    ~CPICDelayFunction() override;
};

// SX: in turbo mode one clock per cycle, a = 11, b = 6, c = 4; otherwise four
// clocks per cycle, a = 8, b = 5, c = 3.
class CSXDelayFunction : public CDelayFunction {
public:
    CSXDelayFunction(const char* name, std::uint32_t clocks_per_unit, bool turbo);
    ~CSXDelayFunction() override;
};

// Reads decimal digits up to the end of the text (value times ten plus the
// digit): 1 at the end of the text (an empty text gives 1 and 0); 0 at the
// first character that is not a digit, with the value of the digits before
// it, and 0 when the number does not fit 32 bits.
int parse_decimal(const char* text, std::uint32_t* value);

// The clock frequency in Hz: the CLOCK_FREQ pragma's value, or without the
// pragma the target's default (4000000 on PIC, 50000000 on SX). 1, or
// 0 when the value is not a decimal number, is 0 or does not fit 32 bits
// (the caller reports "Invalid clock value").
int get_clock_freq(std::uint32_t* freq);
// The same for a CLOCK_FREQ value kept from a unit's pragmas (null: none).
int clock_freq_of_pragma(const char* pragma_value, std::uint32_t* freq);

// SX turbo mode: on unless the TURBO_MODE pragma's value begins with '0'.
bool sx_turbo_mode();

// A new delay routine of the current target's timing (not yet added to the
// compiler), for the clocks per unit of its argument: CSXDelayFunction with
// the turbo flag on a target with turbo cycles, else CPICDelayFunction.
CDelayFunction* new_delay_function(const char* name, std::uint32_t clocks_per_unit);

// The inner loop of the loop form for a budget of T cycles and an inner-pass
// cost of c: n nops (from T / 256 up to 32) and a count k below 256 whose
// passes come nearest to T, the first n with the smallest error winning. A
// count of 0 would run 256 passes and is never chosen. 1 when a pair was found.
int choose_delay_loop(double T, double c, int* n, int* k);

// Makes the routine's body (a CFunctionBody of the current compiler, its
// table named after the decorated name) and fills it. 1, or 0 when no body
// can be made for these clock parameters (the caller reports "Can't generate
// function '%s' with current hw parameters"). A short form whose argument
// has a minimum above 1 warns "Parameter value of %s must be between %d and
// 255".
int generate_delay_body(CDelayFunction* function);


// The routine delay_ms or delay_us on a program's first call of it: the
// clock, the routine object of the target's timing, added to the compiler,
// and its body. 1 when the routine exists (already, or now); 0 after
// reporting at line "Invalid clock value" or "Can't generate function '%s'
// with current hw parameters".
int create_delay_routine(const char* name, int line);

// The routine delay_s on a program's first call of it: its parameter, its
// body (four calls of delay_ms(250) per second) and the function, added to
// the compiler. 1 when it exists (already, or now), 0 when the compiler
// refused it (reported at line). delay_ms is not made here.
int create_delay_s_routine(int line);

// The call of delay_s, delay_ms or delay_us once the dispatcher has put the
// argument into W: the routine made on first use (for delay_s, delay_ms
// too), W stored into its parameter and the routine called, in the block's
// lines. 1, or 0 after a report at line.
int append_delay_call(CBlock* block, const char* name, int line);

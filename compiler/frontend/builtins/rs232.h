// The software serial port of the built-ins `putchar` and `getchar`: the
// routines _zek_putchar and _zek_getchar, written on the first call of the
// built-in, that send and receive one byte (a start bit, eight data bits with
// the least significant bit first, one stop bit, no parity) on any port pin
// by counting instructions, and the routines that wait one bit time.
//
// Pins, port registers, line polarity and baud rate come from the pragmas
// RS232_TXPORT, RS232_RXPORT, RS232_TXPIN, RS232_RXPIN, TRUE_RS232 and
// RS232_BAUD of the define table in force when a routine is generated; the
// clock from CLOCK_FREQ as for the delay routines. At slow clocks a bit time
// is a call of a counted loop routine made here (_zek_rs232_delay, and
// _zek_rs232_delay2 for half a bit); from four instructions per microsecond
// on it is a chain of calls of delay_us.
//
// Errors are reported with line 0 (a routine does not know the line of the
// call that made it), the warnings for invalid pragma values with line -1.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/frontend/symbols/function.h"

class CFunctionBody;

// The settings, each read from the active define table; an invalid value is
// warned about ("Invalid #pragma KEY value, default one set") and replaced by
// the default. Ports are used as written; without the pragma, port A as the
// target names it (PORTA on the PIC chips).
std::uint16_t read_true_rs232();
std::uint16_t read_rs232_tx_pin();
std::uint16_t read_rs232_rx_pin();
std::uint32_t read_rs232_baud();
const char* read_rs232_tx_port();
const char* read_rs232_rx_port();

// The bit time in whole microseconds, or -1 after reporting a baud rate that
// is too slow (2000 or less), too fast (above 2000000), or one whose whole-
// microsecond bit time is off by one percent or more. (The routines count
// their bits in instruction cycles and check that bit instead.)
std::int32_t rs232_bit_time_us(std::uint32_t baud);

// A routine whose body is made on request.
class CBuiltinFunction : public CFunction {
public:
    CBuiltinFunction(const char* name, std::int16_t param_count, std::uint32_t result_type);

    // Makes and fills the body: 1, or 0 after an error (reported).
    virtual int generate_body() = 0;

    // Appends the lines that wait exactly `cycles` instruction cycles: calls
    // of delay_us, or a call of the counted loop routine of a whole or, with
    // half set, a half bit, which lasts routine_cycles with its call; and
    // nops. 1, or 0 after an error.
    int emit_bit_wait(std::int64_t cycles, std::int64_t routine_cycles, int half);

protected:
    // Gives the function a fresh body named after it, under the compiler
    // object, with the entry label as its first line.
    CFunctionBody* start_body();
    // A local 8-bit variable of the body: its assembly name.
    std::string add_local(const char* name);
    // Drives the pin to the line's level for a 0 or a 1 under the polarity.
    void emit_pin_level(const std::string& port, std::uint16_t pin, int one, std::uint16_t true_level);
};

// _zek_putchar: the byte to send arrives in W.
class CPutcharFunction : public CBuiltinFunction {
public:
    CPutcharFunction();
    int generate_body() override;
};

// _zek_getchar: the byte received is left in W.
class CGetcharFunction : public CBuiltinFunction {
public:
    CGetcharFunction();
    int generate_body() override;
};

// _zek_rs232_delay: waits one bit time minus the instructions around its
// call in the bit loops. *ok is 0 when no loop could be computed; no body is
// made then and the caller deletes the object.
class CRs232DelayFunction : public CFunction {
public:
    explicit CRs232DelayFunction(int* ok);
};

// _zek_rs232_delay2: the same for half a bit time.
class CRs232HalfDelayFunction : public CFunction {
public:
    explicit CRs232HalfDelayFunction(int* ok);
};

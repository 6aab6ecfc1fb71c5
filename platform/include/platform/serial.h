// Serial ports. A program names a port by its number ("COM1" is 1); each user
// maps the numbers to devices, so that a USB adapter or a test's pseudo
// terminal can stand behind a port.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The device behind port n: the key "COM<n>" of section "Ports" in the user's
// serial.ini (platform/paths.h), else /dev/ttyS<n-1>.
std::string serial_device_path(int port_number);

// One open serial device, raw 8-bit, no flow control.
class SerialPort {
public:
    SerialPort() = default;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort();

    // Opens the device for this process alone. False when it cannot be opened
    // or another process holds it.
    bool open(const std::string& device);
    // Why the last open failed, in words (empty after a success).
    const std::string& open_error() const { return m_open_error; }
    bool is_open() const { return m_fd >= 0; }
    void close();

    // 8 data bits, no parity, one stop bit, raw, DTR and RTS on, no
    // handshake, at the given baud rate; then both directions are purged.
    // False when the line settings cannot be read or written.
    bool configure(int baud);
    // Drops what waits to be read and, with output, what waits to be sent.
    // Written bytes have been handed on by the time write returns, so a
    // purge before closing loses none of them.
    bool purge(bool output = true);

    // Reads at most max bytes: waits up to total_ms for all of them and, once
    // one has arrived, stops when gap_ms pass without another. The number of
    // bytes read, or -1 when the device fails.
    long read(std::uint8_t* buffer, std::size_t max, int total_ms, int gap_ms);
    // Writes the bytes; the number written, or -1 when the device fails.
    long write(const std::uint8_t* buffer, std::size_t count);

private:
    int m_fd = -1;
    std::string m_open_error;
};

// A pseudo terminal on which a test plays a device: the program opens
// slave_path as its serial port, the test reads and writes master.
struct PseudoTerminal {
    int master = -1;
    int slave = -1;  // kept open so that the device side never sees a hang-up
    std::string slave_path;

    bool open();
    void close();
    ~PseudoTerminal() { close(); }
};

}  // namespace platform

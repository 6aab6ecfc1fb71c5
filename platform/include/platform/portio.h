// I/O port access for the device programmer: read a byte, write a byte, the
// layer's error state, and the millisecond clock the programmer times its bits
// with. Three back ends: a Linux parallel-port device (ppdev), direct port
// access at the legacy addresses where the process already may use it, and a
// simulated chip (see simulated_pic.h) for tests and for runs without hardware.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class PortIo {
public:
    virtual ~PortIo() = default;
    // The byte on an I/O port (the data register at the base address, the
    // status register at base + 1).
    virtual std::uint8_t read(std::uint16_t address) = 0;
    // Puts a byte on an I/O port; it stays there until the next write.
    virtual void write(std::uint16_t address, std::uint8_t value) = 0;
    // 0 when all is well; otherwise non-zero, with the text of the problem.
    virtual int error_state(std::string& text) const = 0;
    // Puts what has been written where it lasts (the simulated chip into its
    // file), so that a run is reported done only once it is; false, with the
    // reason, when that failed. A real port has nothing to put away.
    virtual bool settle(std::string& problem) {
        problem.clear();
        return true;
    }
    // A free-running millisecond clock (wraps at 2^32). A simulated device
    // answers with its own virtual time, so that timed runs against it cost no
    // wall time.
    virtual std::uint32_t clock_ms() = 0;
};

// Milliseconds of the process's steady clock, for the real back ends.
std::uint32_t steady_clock_ms();

// The ppdev back end for the parport whose base-addr under proc_root
// (normally /proc/sys/dev/parport) matches base; its device is dev_root/parportN.
// When no port matches or the device cannot be opened or claimed, the result
// is a port in the error state whose text names the address, the device and
// the reason; it touches nothing and reads 0.
std::unique_ptr<PortIo> open_ppdev_port(std::uint16_t base, const std::string& proc_root = "/proc/sys/dev/parport",
                                        const std::string& dev_root = "/dev");

// Direct port access, only at 0x378, 0x278 and 0x3BC and only when the
// process is already allowed to use the ports; otherwise null.
std::unique_ptr<PortIo> open_direct_port(std::uint16_t base);

// A port that is in the error state with the given text.
std::unique_ptr<PortIo> failed_port(const std::string& text);

// The port the programmer works with: with VELMO_SIMULATED_CHIP set in the
// environment the simulated chip kept in the file it names (loaded now, saved
// by settle() and when the port is destroyed); else direct access when
// allowed; else ppdev.
std::unique_ptr<PortIo> open_programmer_port(std::uint16_t base);

}  // namespace platform

/*
 * Chooses a way to reach a parallel port and returns it behind the PortIo interface. With
 * VELMO_SIMULATED_CHIP set, open_programmer_port uses the simulated chip and never falls back to
 * hardware; otherwise it tries direct access, then the ppdev driver. A null from open_direct_port
 * means "try the next way", while other failures come back as a FailedPort whose error_state gives
 * the reason. The returned object owns what it uses: destroying it releases a claimed device or
 * writes back a changed chip.
 */
#include "platform/portio.h"

#include "platform/file.h"
#include "platform/simulated_pic.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define ZEK_HAVE_DIRECT_IO 1
#endif
#include <vector>

namespace platform {

// The cast keeps the low 32 bits, so the count wraps to 0 after about 49.7 days. Unsigned
// subtraction of two readings still gives the right interval across one wrap.
std::uint32_t steady_clock_ms() {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

namespace {

std::string hex_address(std::uint16_t base) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", base);
    return buf;
}

// Lets a failed opening return an object like any other: reads give 0, writes do nothing, and the
// reason waits in error_state.
class FailedPort : public PortIo {
public:
    explicit FailedPort(std::string text) : m_text(std::move(text)) {}
    std::uint8_t read(std::uint16_t) override { return 0; }
    void write(std::uint16_t, std::uint8_t) override {}
    int error_state(std::string& text) const override {
        text = m_text;
        return -1;
    }
    std::uint32_t clock_ms() override { return steady_clock_ms(); }

private:
    std::string m_text;
};

// Takes over a descriptor that is already open and claimed with PPCLAIM. The destructor gives up
// the claim before it closes the descriptor, since the release needs it open.
class PpdevPort : public PortIo {
public:
    PpdevPort(int fd, std::uint16_t base) : m_fd(fd), m_base(base) {}
    ~PpdevPort() override {
        ::ioctl(m_fd, PPRELEASE);
        ::close(m_fd);
    }
    std::uint8_t read(std::uint16_t address) override {
        unsigned char value = 0;
        // The port's registers follow its base: for 0x378, data is at 0x378, status at 0x379 and
        // control at 0x37A. Any other address reads as 0.
        if (address == m_base) {
            ::ioctl(m_fd, PPRDATA, &value);
        } else if (address == m_base + 1) {
            ::ioctl(m_fd, PPRSTATUS, &value);
        } else if (address == m_base + 2) {
            ::ioctl(m_fd, PPRCONTROL, &value);
        }
        return value;
    }
    void write(std::uint16_t address, std::uint8_t value) override {
        unsigned char byte = value;
        // Status, at base + 1, is input only, so a write there is dropped like one to an unknown
        // address.
        if (address == m_base) {
            ::ioctl(m_fd, PPWDATA, &byte);
        } else if (address == m_base + 2) {
            ::ioctl(m_fd, PPWCONTROL, &byte);
        }
    }
    int error_state(std::string& text) const override {
        text.clear();
        return 0;
    }
    std::uint32_t clock_ms() override { return steady_clock_ms(); }

private:
    int m_fd;
    std::uint16_t m_base;
};

#ifdef ZEK_HAVE_DIRECT_IO
// Relies on the ioperm call in open_direct_port. Linux grants that right per thread, and a thread
// started later inherits it, so a thread that was already running cannot use this port.
class DirectPort : public PortIo {
public:
    std::uint8_t read(std::uint16_t address) override { return ::inb(address); }
    // outb takes the value first and the port second, the reverse of write.
    void write(std::uint16_t address, std::uint8_t value) override { ::outb(value, address); }
    int error_state(std::string& text) const override {
        text.clear();
        return 0;
    }
    std::uint32_t clock_ms() override { return steady_clock_ms(); }
};
#endif

// The simulated chip of VELMO_SIMULATED_CHIP, written back to its file when
// the program lets go of the port.
class SavedSimulatedPic : public SimulatedPic {
public:
    SavedSimulatedPic(std::uint16_t base, std::string path) : SimulatedPic(base), m_path(std::move(path)) {}
    // A destructor cannot report a failed write, so a caller that must know the outcome calls
    // settle first. After a successful settle with no further change, nothing is written here.
    ~SavedSimulatedPic() override {
        if (save() != m_saved) write_whole_file(m_path, save());
    }
    bool settle(std::string& problem) override {
        problem.clear();
        const std::string state = save();
        if (state == m_saved) return true;
        if (!write_whole_file(m_path, state)) {
            const std::string reason = last_file_problem();
            problem = "simulated chip " + m_path + ": the chip file cannot be written" +
                      (reason.empty() ? std::string() : ": " + reason);
            return false;
        }
        // Updated only once the write has succeeded, so after a failure the state still counts as
        // changed and the next settle tries again.
        m_saved = state;
        return true;
    }
    // Sets the text that later states are compared with. For a chip file that does not exist yet
    // this is not called, so m_saved stays empty and any non-empty state counts as changed.
    void loaded(const std::string& text) { m_saved = text; }

private:
    std::string m_path;
    std::string m_saved;
};

}  // namespace

std::unique_ptr<PortIo> failed_port(const std::string& text) { return std::make_unique<FailedPort>(text); }

std::unique_ptr<PortIo> open_ppdev_port(std::uint16_t base, const std::string& proc_root, const std::string& dev_root) {
    const std::string where = "port " + hex_address(base) + ": ";
    std::vector<std::string> ports;
    if (folder_exists(proc_root)) {
        // files_in_folder lists ordinary files only; the parports are folders.
        for (int n = 0; n < 16; ++n) {
            const std::string name = "parport" + std::to_string(n);
            if (folder_exists(proc_root + "/" + name)) ports.push_back(name);
        }
    }
    for (const auto& name : ports) {
        std::string text;
        if (!read_whole_file(proc_root + "/" + name + "/base-addr", text)) continue;
        // The file gives the address in decimal, and strtoul stops at the first character after
        // the number: "888 1912" yields 888, which is 0x378.
        const unsigned long found = std::strtoul(text.c_str(), nullptr, 10);
        if (found != base) continue;
        const std::string device = dev_root + "/" + name;
        // The first port with a matching base decides the result: if it cannot be opened or
        // claimed, no later one is tried.
        const int fd = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return failed_port(where + "cannot open " + device + ": " + std::strerror(errno));
        if (::ioctl(fd, PPCLAIM) != 0) {
            // The text is taken before close, which may change errno.
            const std::string reason = std::strerror(errno);
            ::close(fd);
            return failed_port(where + "cannot claim " + device + ": " + reason);
        }
        return std::make_unique<PpdevPort>(fd, base);
    }
    return failed_port(where + "no parallel port at this address under " + proc_root + " (device " + dev_root +
                       "/parportN)");
}

std::unique_ptr<PortIo> open_direct_port(std::uint16_t base) {
#ifdef ZEK_HAVE_DIRECT_IO
    // Other bases answer null without asking for access, which sends open_programmer_port on to
    // ppdev.
    if (base != 0x378 && base != 0x278 && base != 0x3BC) return nullptr;
    // Only a process that already holds the right may use it; nothing asks for more.
    if (::ioperm(base, 3, 1) != 0) return nullptr;
    return std::make_unique<DirectPort>();
#else
    (void)base;
    return nullptr;
#endif
}

std::unique_ptr<PortIo> open_programmer_port(std::uint16_t base) {
    const char* chip = std::getenv("VELMO_SIMULATED_CHIP");
    if (chip && *chip) {
        // The chip is written back when the port is let go: a file that
        // cannot be written there (its folder missing or closed to us, or
        // no ordinary file in its place) is refused before anything is sent.
        const std::string probe = create_save_temporary(chip);
        // The temporary shows that the folder can be written to; the second test refuses an
        // existing path that is not an ordinary file.
        if (probe.empty() || (file_exists(chip) && !regular_file_exists(chip))) {
            if (!probe.empty()) discard_save_temporary(probe);
            return failed_port("simulated chip " + std::string(chip) + ": unwritable chip file");
        }
        discard_save_temporary(probe);
        auto pic = std::make_unique<SavedSimulatedPic>(base, chip);
        std::string text;
        if (file_exists(chip) && (!read_whole_file(chip, text) || !pic->load(text)))
            return failed_port("simulated chip " + std::string(chip) + ": unreadable chip file");
        // A chip file that is there and unchanged is not written again.
        if (file_exists(chip)) pic->loaded(pic->save());
        return pic;
    }
    if (auto direct = open_direct_port(base)) return direct;
    return open_ppdev_port(base);
}

}  // namespace platform

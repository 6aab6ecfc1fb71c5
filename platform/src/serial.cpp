/*
 * Drives a serial device through termios and poll, and makes pseudo terminal pairs. A port is
 * opened by path, then configured, then read and written; m_fd is -1 while it is closed, and the
 * input and output methods test that first. The descriptor never blocks, so waiting is done in
 * poll, except for the drain that ends a write.
 */
#include "platform/serial.h"

#include "platform/profile.h"

#include <cerrno>
#include <cstring>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

// Port numbers start at 1 but ttyS devices at 0, so COM3 falls back to /dev/ttyS2 unless
// serial.ini names another device.
std::string serial_device_path(int port_number) {
    const std::string fallback = "/dev/ttyS" + std::to_string(port_number - 1);
    return get_profile_string("Ports", "COM" + std::to_string(port_number), fallback, "serial.ini");
}

SerialPort::~SerialPort() { close(); }

bool SerialPort::open(const std::string& device) {
    close();
    m_open_error.clear();
    // A device another program holds (its exclusive mode or its lock) is
    // said to be in use; anything else in the system's words.
    auto reason = [](int error) -> std::string {
        return error == EBUSY || error == EWOULDBLOCK ? "in use by another program" : std::strerror(error);
    };
    // O_NONBLOCK keeps the open from waiting for a carrier and makes later transfers return
    // EAGAIN; O_NOCTTY keeps the device from becoming the controlling terminal.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_open_error = reason(errno);
        return false;
    }
    // The terminal's exclusive mode does not stop a privileged process; the
    // lock stops every program of ours.
    if (!::isatty(fd)) {
        m_open_error = "not a serial device";
    } else if (::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_open_error = reason(errno);
    } else {
        m_fd = fd;
        return true;
    }
    ::close(fd);
    return false;
}

// Exclusive mode belongs to the terminal, not to the descriptor, so it is lifted before the
// descriptor goes. A second call finds -1 and does nothing.
void SerialPort::close() {
    if (m_fd < 0) return;
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
}

namespace {

speed_t speed_of(int baud) {
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 115200: return B115200;
    // Rates not listed end here too: a request for 14400 sets 57600 without an error.
    default: return B57600;
    }
}

}  // namespace

bool SerialPort::configure(int baud) {
    if (m_fd < 0) return false;
    termios tio{};
    if (::tcgetattr(m_fd, &tio) != 0) return false;
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD | CS8;
    tio.c_cflag &= ~(PARENB | CSTOPB | CRTSCTS);
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    ::cfsetispeed(&tio, speed_of(baud));
    ::cfsetospeed(&tio, speed_of(baud));
    if (::tcsetattr(m_fd, TCSANOW, &tio) != 0) return false;
    // A pseudo terminal has no modem lines; a real port raises both.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(m_fd, TIOCMBIS, &lines);
    return purge();
}

bool SerialPort::purge(bool output) { return m_fd >= 0 && ::tcflush(m_fd, output ? TCIOFLUSH : TCIFLUSH) == 0; }

// Waits up to total_ms for the first byte, then at most gap_ms for each further one within that
// total. With 500 and 20, a wait begun at 100 ms lasts 20 ms, one begun at 490 ms lasts 10. A
// timeout is no error: the count so far is returned, even 0.
long SerialPort::read(std::uint8_t* buffer, std::size_t max, int total_ms, int gap_ms) {
    if (m_fd < 0) return -1;
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    std::size_t got = 0;
    while (got < max) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start).count();
        int wait = total_ms - static_cast<int>(elapsed);
        if (got > 0 && gap_ms < wait) wait = gap_ms;
        if (wait < 0) wait = 0;
        pollfd p{m_fd, POLLIN, 0};
        int ready = ::poll(&p, 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (ready == 0) break;
        ssize_t n = ::read(m_fd, buffer + got, max - got);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

// The result can be below count, when the device takes nothing for a second or fails partway; -1
// means a closed port or a failure before the first byte.
long SerialPort::write(const std::uint8_t* buffer, std::size_t count) {
    if (m_fd < 0) return -1;
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(m_fd, buffer + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                pollfd p{m_fd, POLLOUT, 0};
                if (::poll(&p, 1, 1000) <= 0) break;
                continue;
            }
            return done > 0 ? static_cast<long>(done) : -1;
        }
        done += static_cast<std::size_t>(n);
    }
    ::tcdrain(m_fd);
    return static_cast<long>(done);
}

bool PseudoTerminal::open() {
    close();
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return false;
    // Raw mode stops the terminal from echoing bytes or translating line ends, so binary data
    // crosses the pair unchanged.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    slave_path = name;
    return true;
}

void PseudoTerminal::close() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
    master = slave = -1;
}

}  // namespace platform

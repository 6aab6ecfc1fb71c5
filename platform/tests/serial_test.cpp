/*
 * Checks how port numbers lead to devices, and how a port reads, writes and holds its device. The
 * port is tried on a pseudo terminal: the test keeps the master end and plays the device, reading
 * there what the port writes and writing there what the port is to read. The later reads depend on
 * the earlier ones, since bytes that one leaves behind go to the next.
 */
#include "platform/serial.h"

#include "platform/profile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Without an entry, port n is /dev/ttyS(n-1), so 4 gives ttyS3. An entry in the Ports section of
// serial.ini replaces that for its own number only, which is why port 1 is asked again.
TEST(SerialPorts, PortNumbersMapToDevicesPerUser) {
    const fs::path folder = fs::temp_directory_path() / ("serial_test_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    EXPECT_EQ(platform::serial_device_path(1), "/dev/ttyS0");
    EXPECT_EQ(platform::serial_device_path(4), "/dev/ttyS3");
    ASSERT_TRUE(platform::write_profile_string("Ports", "COM2", "/dev/ttyUSB0", "serial.ini"));
    EXPECT_EQ(platform::serial_device_path(2), "/dev/ttyUSB0");
    EXPECT_EQ(platform::serial_device_path(1), "/dev/ttyS0");
    fs::remove_all(folder);
}

TEST(SerialPorts, ReadsWithinTheirTimeLimitsAndHoldTheDeviceAlone) {
    platform::PseudoTerminal pty;
    ASSERT_TRUE(pty.open());
    platform::SerialPort port;
    ASSERT_TRUE(port.open(pty.slave_path));
    ASSERT_TRUE(port.configure(57600));
    platform::SerialPort second;
    EXPECT_FALSE(second.open(pty.slave_path));
    EXPECT_FALSE(second.open("/nonexistent/tty"));

    const std::uint8_t out[] = {1, 2, 0xFF};
    EXPECT_EQ(port.write(out, 3), 3);
    std::uint8_t seen[8] = {};
    ASSERT_EQ(::read(pty.master, seen, sizeof seen), 3);
    EXPECT_EQ(seen[2], 0xFF);

    // Nothing arrives: the read ends after its total time with no bytes.
    std::uint8_t in[8] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(in, 8, 50, 5), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

    // An answer shorter than asked ends at the gap after its last byte.
    const std::uint8_t answer[] = {9, 8, 7};
    ASSERT_EQ(::write(pty.master, answer, 3), 3);
    EXPECT_EQ(port.read(in, 8, 5000, 20), 3);
    EXPECT_EQ(in[0], 9);
    // More than asked stays for the next read.
    ASSERT_EQ(::write(pty.master, answer, 3), 3);
    EXPECT_EQ(port.read(in, 2, 1000, 20), 2);
    // Only the 7 is left, so the gap limit ends this read one byte short.
    EXPECT_EQ(port.read(in, 2, 1000, 20), 1);
    EXPECT_EQ(in[0], 7);

    port.close();
    EXPECT_EQ(port.read(in, 1, 10, 1), -1);
    // Closed, the device may be opened again.
    EXPECT_TRUE(second.open(pty.slave_path));
}

}  // namespace

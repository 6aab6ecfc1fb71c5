#include "tessarin/ui/chip_drawing.h"

#include "tessarin/document/device.h"
#include "tessarin/ui/tests/ui_test_support.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ChipDrawing : public ::testing::Test {
protected:
    void SetUp() override { ui_test::ensure_application(); }

    QImage draw(const KVDevice& device) {
        const QRect size = GetChipSize(device);
        QImage image(size.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        DrawChip(painter, device);
        return image;
    }
    static QColor stub_colour(const QImage& image, const KVDevice& device, int pin) {
        return image.pixelColor(pin_stub_origin(device, pin) + QPoint(5, 5));
    }
};

TEST_F(ChipDrawing, EighteenPinsNinePerSideAndColoursFromTheSimulation) {
    auto device = CreateDevice(ZEK_BIN_DIR, "16F84");
    ASSERT_NE(device, nullptr);
    const int w = GetWidestPinName(*device);
    ASSERT_GT(w, 0);
    EXPECT_EQ(GetChipSize(*device), QRect(0, 0, 2 * w + 150, 250));
    EXPECT_EQ(GetBottomBand(*device), QRect(0, 150, 2 * w + 150, 100));
    // Pin 10 stands in the row of pin 9 on the right, pin 18 in the row of pin 1.
    EXPECT_EQ(pin_stub_origin(*device, 9), QPoint(w + 110, pin_stub_origin(*device, 8).y()));
    EXPECT_EQ(pin_stub_origin(*device, 17), QPoint(w + 110, pin_stub_origin(*device, 0).y()));

    QImage before = draw(*device);
    EXPECT_EQ(stub_colour(before, *device, 5), QColor(Qt::white));  // RB0 before any simulation

    device->SimulationStarted();
    KVPort ports(2);
    ports.SetPort(1, 0x01);  // RB0 high, RB1-RB7 low
    ports.SetBit(0, 2);      // RA2 high
    device->CopyPortsFrom(ports);
    device->SimulationStopped();  // the last states stay visible
    const QImage after = draw(*device);
    EXPECT_EQ(stub_colour(after, *device, 5), QColor(255, 0, 0));  // pin 6, RB0
    EXPECT_EQ(stub_colour(after, *device, 6), QColor(0, 0, 255));  // pin 7, RB1
    EXPECT_EQ(stub_colour(after, *device, 0), QColor(255, 0, 0));  // pin 1, RA2
    EXPECT_EQ(stub_colour(after, *device, 4), QColor(Qt::white));  // pin 5, VSS: on no port
    // The pin-1 dot is black; the body white.
    EXPECT_EQ(after.pixelColor(w + 35, 45), QColor(Qt::black));
    EXPECT_EQ(after.pixelColor(w + 70, 120), QColor(Qt::white));
}

// Port A of a 16F628 written 0x00 at a crystal's clock: the crystal's RA6
// and RA7 show as no port pins, the reset input RA5 high as it reads; on the
// internal oscillator's clock RA6 and RA7 are port pins again.
TEST_F(ChipDrawing, PinsTheConfigurationTakesShowAsTheChipHasThem) {
    auto device = CreateDevice(ZEK_BIN_DIR, "16F628");
    ASSERT_NE(device, nullptr);
    for (const long clock : {20000000L, 4000000L}) {
        SCOPED_TRACE(clock);
        device->set_simulated_clock(clock);
        device->SimulationStarted();
        device->CopyPortsFrom(KVPort(2));
        const QImage image = draw(*device);
        const QColor crystal = clock == 4000000 ? QColor(0, 0, 255) : QColor(Qt::white);
        EXPECT_EQ(stub_colour(image, *device, 14), crystal);            // pin 15, RA6/OSC2
        EXPECT_EQ(stub_colour(image, *device, 15), crystal);            // pin 16, RA7/OSC1
        EXPECT_EQ(stub_colour(image, *device, 3), QColor(255, 0, 0));   // pin 4, RA5/MCLR
        EXPECT_EQ(stub_colour(image, *device, 16), QColor(0, 0, 255));  // pin 17, RA0
        device->SimulationStopped();
    }
}

// RA4 is an open-drain output on every chip: given a 1 it lets the pin
// float, which shows no level; given a 0 it is low, and a component driving
// it high shows high.
TEST_F(ChipDrawing, TheOpenDrainRa4ShowsNoLevelForAOneItDoesNotDrive) {
    for (const char* chip : {"16F84", "16F628", "16F877"}) {
        SCOPED_TRACE(chip);
        auto device = CreateDevice(ZEK_BIN_DIR, chip);
        ASSERT_NE(device, nullptr);
        int ra0 = -1;
        int ra4 = -1;
        for (int pin = 0; pin < device->get_pin_count(); ++pin) {
            if (device->get_pin_port(pin) == 0x0000) ra0 = pin;
            if (device->get_pin_port(pin) == 0x0004) ra4 = pin;
        }
        ASSERT_GE(ra0, 0);
        ASSERT_GE(ra4, 0);
        device->set_simulated_clock(4000000);
        device->SimulationStarted();
        KVPort ports(device->GetPortCount());
        ports.SetPort(0, 0x1F);
        device->CopyPortsFrom(ports);
        QImage image = draw(*device);
        EXPECT_EQ(stub_colour(image, *device, ra4), QColor(Qt::white)) << "floating";
        EXPECT_EQ(stub_colour(image, *device, ra0), QColor(255, 0, 0)) << "RA0 driven high";
        ports.SetDriven(0, 4);
        device->CopyPortsFrom(ports);
        image = draw(*device);
        EXPECT_EQ(stub_colour(image, *device, ra4), QColor(255, 0, 0)) << "driven high by a component";
        device->CopyPortsFrom(KVPort(device->GetPortCount()));
        image = draw(*device);
        EXPECT_EQ(stub_colour(image, *device, ra4), QColor(0, 0, 255)) << "low";
        device->SimulationStopped();
    }
}

TEST_F(ChipDrawing, AnAnalogueInputInUseIsGreen) {
    auto device = CreateDevice(ZEK_BIN_DIR, "16F877");
    ASSERT_NE(device, nullptr);
    device->SimulationStarted();
    KVAnalogueChannels channels(device->GetADCCount());
    channels.SetInUse(1, 1);  // AN1 on pin 3
    device->CopyADCFrom(channels);
    const QImage image = draw(*device);
    EXPECT_EQ(stub_colour(image, *device, 2), QColor(0, 255, 0));
    EXPECT_EQ(stub_colour(image, *device, 1), QColor(0, 0, 255));  // AN0 not in use: its port bit, low
    EXPECT_EQ(GetChipSize(*device).height(), 470);
}

}  // namespace

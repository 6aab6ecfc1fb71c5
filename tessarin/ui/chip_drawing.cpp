/*
 * Turns a device's pin count, pin names and port state into a picture. Horizontal positions are
 * measured from w, the widest pin name in chip_font(), and the rows of pins from row_top(), so the
 * size functions, pin_stub_origin() and DrawChip() share one layout and must change together.
 * DrawChip() sets up the painter, draws the body, then the stubs in the colours pin_colour()
 * picks, and last the texts, the dot and the notch.
 */
#include "tessarin/ui/chip_drawing.h"

#include "tessarin/document/device.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

const QColor HIGH(255, 0, 0);
const QColor LOW(0, 0, 255);
const QColor ANALOGUE(0, 255, 0);

int row_top(int row) { return 50 + 20 * row; }

// The row of a pin: the left side counts down from pin 1, the right side up
// from the row of the last left pin, as a dual-in-line package is numbered.
int pin_row(const KVDevice& device, int pin) {
    // Pins count from 0 here. With 40 pins half is 20: pin 19 is in row 19, pin 20 in row 40 - 1 -
    // 20 = 19 opposite it, and pin 39 in row 0.
    const int half = device.get_pin_count() / 2;
    return pin < half ? pin : device.get_pin_count() - 1 - pin;
}

bool left_side(const KVDevice& device, int pin) { return pin < device.get_pin_count() / 2; }

// Saves and restores the painter's font, pen and brush around the drawing.
class DrawingTools {
public:
    explicit DrawingTools(QPainter& painter) : m_painter(painter) {
        m_painter.save();
        m_painter.setFont(chip_font());
        m_painter.setPen(QPen(Qt::black, 2));
    }
    ~DrawingTools() { m_painter.restore(); }

private:
    QPainter& m_painter;
};

// The order of the tests is their precedence: an analogue channel in use wins over the port level.
// ADC pins are numbered from 1, hence pin + 1.
QColor pin_colour(const KVDevice& device, int pin) {
    if (!device.pin_states_shown()) return Qt::white;
    if (const KVAnalogueChannels* channels = device.get_adc_channels())
        for (int channel = 0; channel < device.GetADCCount(); ++channel)
            if (device.get_adc_pin(channel) == pin + 1 && channels->IsInUse(channel)) return ANALOGUE;
    const std::uint16_t port_bit = device.get_pin_port(pin);
    if (port_bit == KVDevice::NO_PORT) return Qt::white;
    // The port is in the high byte and the bit number in the low one: 0x0203 is port 2, bit 3.
    const int port = port_bit >> 8;
    const int bit = port_bit & 0xFF;
    // A pin of the crystal is no port pin; the reset input reads high unless
    // a component drives it; an open-drain output given a 1 floats unless a
    // component drives it: it shows no level.
    if ((device.GetOscillatorMask(port, device.get_simulated_clock()) & (1 << bit)) != 0) return Qt::white;
    if ((device.GetInputOnlyMask(port) & (1 << bit)) != 0 && !device.get_ports().IsDriven(port, bit)) return HIGH;
    if ((device.GetOpenDrainMask(port) & (1 << bit)) != 0 && device.get_ports().GetBit(port, bit) &&
        !device.get_ports().IsDriven(port, bit))
        return Qt::white;
    return device.get_ports().GetBit(port, bit) ? HIGH : LOW;
}

void draw_stubs(QPainter& painter, const KVDevice& device) {
    for (int pin = 0; pin < device.get_pin_count(); ++pin) {
        painter.setBrush(pin_colour(device, pin));
        painter.drawRect(QRect(pin_stub_origin(device, pin), QSize(10, 10)));
    }
}

}  // namespace

QFont chip_font() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(10);
    return font;
}

int GetWidestPinName(const KVDevice& device) {
    const QFontMetrics metrics(chip_font());
    int widest = 0;
    for (int pin = 0; pin < device.get_pin_count(); ++pin)
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromStdString(device.get_pin_name(pin))));
    return widest;
}

// With w = 40 and 40 pins this is 230 x 470: the right-hand names end at (w + 130) + (w + 20) =
// 230, and the body's lower edge at 10 x 45 = 450 leaves 20 pixels below it.
QRect GetChipSize(const KVDevice& device) {
    return QRect(0, 0, 2 * GetWidestPinName(device) + 150, 10 * device.get_pin_count() + 70);
}

QRect GetBottomBand(const KVDevice& device) {
    const QRect size = GetChipSize(device);
    return QRect(0, size.height() - 100, size.width(), 100);
}

// Stubs are 10 pixels wide: the left ones run from w + 20 to the body's edge at w + 30, the right
// ones start at its other edge, w + 110.
QPoint pin_stub_origin(const KVDevice& device, int pin) {
    const int w = GetWidestPinName(device);
    return QPoint(left_side(device, pin) ? w + 20 : w + 110, row_top(pin_row(device, pin)));
}

void DrawChip(QPainter& painter, const KVDevice& device) {
    DrawingTools tools(painter);
    const int w = GetWidestPinName(device);
    const int pins = device.get_pin_count();
    painter.setBrush(Qt::white);
    painter.drawRect(QRect(QPoint(w + 30, 40), QPoint(w + 110, 10 * (pins + 5))));
    draw_stubs(painter, device);

    const QFontMetrics metrics(painter.font());
    const int text_height = metrics.height();
    for (int pin = 0; pin < pins; ++pin) {
        const int top = row_top(pin_row(device, pin));
        const QString name = QString::fromStdString(device.get_pin_name(pin));
        const QString number = QString::number(pin + 1);
        if (left_side(device, pin)) {
            painter.drawText(QRect(0, top, w + 10, text_height), Qt::AlignRight | Qt::AlignTop, name);
            painter.drawText(QRect(w + 35, top, 40, text_height), Qt::AlignLeft | Qt::AlignTop, number);
        } else {
            painter.drawText(QRect(w + 130, top, w + 20, text_height), Qt::AlignLeft | Qt::AlignTop, name);
            painter.drawText(QRect(w + 65, top, 40, text_height), Qt::AlignRight | Qt::AlignTop, number);
        }
    }
    // The pin-1 dot and the notch: the lower half of a circle.
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRect(QPoint(w + 33, 43), QPoint(w + 37, 47)));
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock: 180
    // degrees onward from 180 gives the lower half, centred on the body's top edge at y = 40.
    painter.drawArc(QRect(QPoint(w + 60, 30), QPoint(w + 80, 50)), 180 * 16, 180 * 16);
    const QString title = QString::fromStdString(device.GetName());
    painter.drawText(QRect(w + 70 - 100, 20, 200, text_height), Qt::AlignHCenter | Qt::AlignTop, title);
}

// The chip window's picture of the target chip: a dual-in-line package with
// its pin names and numbers, and during and after a simulation each port pin
// coloured by its level (red high, blue low) or green for an analogue input
// in use. Device pixels, y growing downward.
#pragma once

#include <QFont>
#include <QRect>

class KVDevice;
class QPainter;

// The font of the drawing: 10 pixels high on any screen.
QFont chip_font();
// The greatest width of the pin names in the drawing's font; 0 without pins.
int GetWidestPinName(const KVDevice& device);
// (0, 0, 2w + 150, 10 x pins + 70), w the widest pin name.
QRect GetChipSize(const KVDevice& device);
// The lowest 100 pixels of the drawing.
QRect GetBottomBand(const KVDevice& device);
// The whole chip.
void DrawChip(QPainter& painter, const KVDevice& device);
// The top left corner of pin i's stub (pins from 0).
QPoint pin_stub_origin(const KVDevice& device, int pin);

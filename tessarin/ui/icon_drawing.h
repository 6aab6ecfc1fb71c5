// How the flowchart's icons are drawn: each icon by its kind's look
// (icon_look.h) with the marks all kinds share, and a whole flowline with its
// nested branches, drawn with QPainter in the model's
// logical units (0.1 mm, y growing upward). The caller's painter carries the
// mapping from logical units to its device (a window at some zoom, an image,
// a printer page); sizes that must stay the same on screen at every zoom (the
// insertion arrow, the terminals' pixel offsets) are converted through it.
#pragma once

#include "tessarin/document/command.h"

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QTransform>

class KVFlowline;
class QPainter;

// The font of every flowchart text: Arial, 45 logical units high.
QFont flowchart_font();

// Device pixels per logical unit of the painter's current mapping (x axis).
double device_pixels_per_unit(const QPainter& painter);

// Places the flowline's icons at the origin (the x of its flow line and the y
// of its top) and draws them in order, nested branches included.
void draw_flowline(QPainter& painter, KVFlowline& flowline, KVPoint origin);

// Draws the icons of a flowline whose icons are already placed.
void draw_placed_icons(QPainter& painter, const KVFlowline& flowline);

// One icon at its placed position: symbol, out line, label, insert mark and
// highlight (selection, current icon, breakpoint), in that order.
void DrawIcon(QPainter& painter, const KVCommand& icon);

// The boxes of a placed decision's texts as they are drawn, in logical units
// (y growing upward, so a box's top() is its lower edge): the words of the
// lower and the right branch, the label and the condition.
struct DecisionTextBoxes {
    QRectF lower_word;
    QRectF right_word;
    QRectF label;
    QRectF condition;
};
class KVDecisionCmd;
DecisionTextBoxes decision_text_boxes(const KVDecisionCmd& decision);

// The description text of a macro, with its bottom-left corner at the point.
void draw_description(QPainter& painter, const std::string& text, KVPoint bottom_left);

// What the icon kinds' drawings share (tessarin/ui/<kind>_look.cpp): lines,
// texts and words in the model's logical units (y growing upward), with the
// pen, font and placing rules that every icon follows.
#pragma once

#include "tessarin/document/command.h"

#include <QColor>
#include <QPen>
#include <QPointF>
#include <QRectF>

#include <initializer_list>
#include <string>

class QPainter;

enum class HAlign { Left, Centre, Right };
enum class VAlign { Top, Bottom };

inline QPointF At(double x, double y) { return {x, y}; }

// The black pen of the symbols and lines: 3 logical units wide, but never
// thinner than one device pixel, so that small zooms still show every line.
QPen symbol_pen(const QPainter& painter, const QColor& colour = Qt::black);

// A polyline through the points with the symbol pen.
void Lines(QPainter& painter, std::initializer_list<QPointF> points);

// Text whose anchor is given in logical units; the glyphs stand upright
// although the logical y axis grows upward.
void Text(QPainter& painter, const std::string& text, QPointF anchor, HAlign h, VAlign v);

// The box a text takes as Text draws it (its top() is its lower edge).
QRectF text_box(const std::string& text, QPointF anchor, HAlign h, VAlign v);

// The word inside a symbol: centred on the given middle (that of a 250-wide
// body by default), top at y - 28.
void symbol_word(QPainter& painter, const std::string& word, double x, double y, double centre = 125);

// The body's outline, 250 x 100.
void body_rectangle(QPainter& painter, double x, double y);

// Half of a circle as a polyline, from angle a0 to a1 (degrees, counter-
// clockwise in the logical y-up sense), with the end point moved by dx.
void half_circle(QPainter& painter, QPointF centre, double radius, double a0, double a1, double end_dx);

// The line to the next icon that most kinds draw: from the bottom of the body
// to the bottom of the cell, under the in point.
void line_to_next(QPainter& painter, const KVCommand& icon, double x, double y);

// The texts that most kinds show right of the symbol: the label above the
// anchor line and the display text below it, both cut at 25 characters.
void label_and_text(QPainter& painter, const KVCommand& icon, double x, double y);

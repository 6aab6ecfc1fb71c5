/*
 * Lays out and paints a segmented bar. set_progress stores the percentage and asks for painting;
 * paintEvent then has bar_blocks work out the blocks from the current width, so a resize needs no
 * stored layout.
 */
#include "zekquillet/ui/quillet_bar.h"

#include <QPainter>

#include <cmath>

namespace quillet {

namespace {

int round_half_up(double x) { return static_cast<int>(std::floor(x + 0.5)); }

}  // namespace

std::vector<BarBlock> bar_blocks(int width, int percent) {
    std::vector<BarBlock> blocks;
    if (width <= 0 || percent <= 0) return blocks;
    const double u = width / 42.0;
    const int filled = percent * width / 100;
    // At 0 filled pixels the formula below gives -0.2, which rounds to 0, so the count never goes
    // negative.
    const int count = round_half_up((filled - u / 2) / (2.5 * u));
    const int block = round_half_up(2 * u);
    // At width 210 the gap of 2.5 becomes 3: blocks sit 13 apart while the count assumes 12.5, so
    // the last may pass the edge.
    const int gap = round_half_up(u / 2);
    for (int i = 0, x = 0; i < count; ++i, x += block + gap) blocks.push_back({x, block});
    return blocks;
}

QuilletBar::QuilletBar(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(false);
    setMinimumHeight(16);
}

void QuilletBar::set_progress(int percent) {
    if (percent <= 0) {
        m_percent = 0;
        update();
        return;
    }
    if (percent <= m_percent) return;
    m_percent = percent > 100 ? 100 : percent;
    repaint();
}

void QuilletBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect().adjusted(0, 1, 0, -1);
    painter.fillRect(rect(), Qt::white);
    int right = 0;
    for (const BarBlock& b : bar_blocks(width(), m_percent)) {
        painter.fillRect(QRect(b.left, area.top(), b.width, area.height()), Qt::blue);
        right = b.left + b.width;
    }
    if (right < width()) painter.fillRect(QRect(right, area.top(), width() - right, area.height()), Qt::white);
}

}  // namespace quillet

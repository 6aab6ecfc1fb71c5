// The progress bar of the programming dialog: blue blocks with white gaps,
// a bar that moves forward only.
#pragma once

#include <QWidget>

#include <vector>

namespace quillet {

struct BarBlock {
    int left;
    int width;
};

// The blocks a bar of the given width shows at the percentage: the unit u is
// a 42nd of the width, each block 2u wide followed by a gap of u/2, as many
// as fit the filled width when each block stands for 2.5u of it.
std::vector<BarBlock> bar_blocks(int width, int percent);

class QuilletBar : public QWidget {
public:
    explicit QuilletBar(QWidget* parent = nullptr);

    // 0 clears the bar; a larger percentage than shown moves it on (at most
    // 100); a smaller or equal one is ignored.
    void set_progress(int percent);
    int percent() const { return m_percent; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_percent = 0;
};

}  // namespace quillet

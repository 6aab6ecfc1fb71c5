// The style of a main window's toolbar: the application's own, with its
// frame drawn in narrow strips. The style draws the frame's long edge lines
// a pixel at a time, and the painter hands every long run of such pixels to
// a pool of threads and waits for them; across a maximised window that is
// dozens of hand-overs in the first picture, which on a busy machine cost
// far more than the drawing. Strips narrower than such a run give the same
// pixels, drawn on the spot.
#pragma once

#include <QProxyStyle>

namespace widgets {

class ToolbarStyle : public QProxyStyle {
public:
    // The widest strip drawn at once: below the runs the painter shares out.
    static constexpr int STRIP = 64;

    using QProxyStyle::QProxyStyle;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

}  // namespace widgets

// The system clipboard's side of the icon clipboard: the model's block of
// icons travels as the clipboard format "Tessarin Icons", so that another
// window (or another running Tessarin) can paste it.
#pragma once

#include "tessarin/document/flowline.h"

#include <QString>

// The format's name on the clipboard, the same in every Tessarin that runs.
QString IconClipboardFormat();

class QtIconClipboard : public IconClipboard {
public:
    void set_icons(std::vector<std::uint8_t> block) override;
    std::optional<std::vector<std::uint8_t>> get_icons() const override;
    // Whether the clipboard holds the format. Asking the window system costs
    // round trips to it (two on X11), and the Paste commands ask at every
    // update of the menus and the toolbar (twice at each Go and each end of a
    // simulation): so the answer is kept until the clipboard changes, or the
    // program becomes the active one again (a copy in another program
    // happens while it is).
    static bool has_icons();
};

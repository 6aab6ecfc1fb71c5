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
    // Whether the clipboard holds the format.
    static bool has_icons();
};

// The main toolbar's own pictures for the edit and print commands, drawn
// here so that each shows what its command does whatever the desktop style.
#pragma once

#include <QIcon>

namespace tessarin {

// The picture of the command's toolbar button; null for commands that take
// the style's standard picture.
QIcon toolbar_picture(int command);

}  // namespace tessarin

// The launchers show their messages in real message boxes.
#pragma once

namespace launcher {

void install_message_boxes();

}  // namespace launcher

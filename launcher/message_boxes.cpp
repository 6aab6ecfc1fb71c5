/*
 * Routes the platform layer's messages to the widget library's message box.
 */
#include "launcher/message_boxes.h"

#include "platform/ui.h"
#include "widgets/message_box.h"

namespace launcher {

void install_message_boxes() { platform::set_message_box_handler(widgets::show_message_box); }

}  // namespace launcher

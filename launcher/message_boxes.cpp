#include "launcher/message_boxes.h"

#include "platform/ui.h"

#include <QMessageBox>

namespace launcher {

void install_message_boxes() {
    platform::set_message_box_handler([](const std::string& text, const std::string& caption,
                                         platform::MessageIcon icon, platform::MessageButtons buttons) {
        const QMessageBox::Icon shown = icon == platform::MessageIcon::Stop      ? QMessageBox::Critical
                                        : icon == platform::MessageIcon::Warning ? QMessageBox::Warning
                                        : icon == platform::MessageIcon::None    ? QMessageBox::NoIcon
                                                                                 : QMessageBox::Information;
        QMessageBox box(
            shown, QString::fromStdString(caption.empty() ? "Error" : caption), QString::fromStdString(text),
            buttons == platform::MessageButtons::OkCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
        return box.exec() == QMessageBox::Cancel ? int(platform::ANSWER_CANCEL) : int(platform::ANSWER_OK);
    });
}

}  // namespace launcher

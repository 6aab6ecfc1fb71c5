/*
 * Builds a modal QMessageBox from the platform's caption, text, icon and button values, and turns
 * the button that ended it back into a platform answer. The box is filled first, then widened,
 * then run, because the widening reads the title and the grid as they stand at that moment.
 */
#include "widgets/message_box.h"

#include "widgets/window_fit.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace widgets {

void fit_message_box_to_title(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // Without a grid there is no row to hold a spacer, so the width is left to the general
    // fitting.
    if (!grid) {
        fit_to_title(box);
        return;
    }
    const QMargins margins = grid->contentsMargins();
    // The grid adds its margins outside its cells, so they come off here: a frame of 300 with
    // margins of 11 leaves 278.
    const int width = title_frame_width(box) - margins.left() - margins.right();
    // A spacer of no height in the first free row, across every column, holds the whole grid to at
    // least this width. The grid takes ownership of it.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

int show_message_box(const std::string& text, const std::string& caption, platform::MessageIcon icon,
                     platform::MessageButtons buttons) {
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(caption.empty() ? platform::DEFAULT_MESSAGE_CAPTION : caption));
    box.setText(QString::fromStdString(text));
    switch (icon) {
    case platform::MessageIcon::Information: box.setIcon(QMessageBox::Information); break;
    case platform::MessageIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case platform::MessageIcon::Question: box.setIcon(QMessageBox::Question); break;
    case platform::MessageIcon::Stop: box.setIcon(QMessageBox::Critical); break;
    case platform::MessageIcon::None: break;
    }
    using B = QMessageBox::StandardButton;
    switch (buttons) {
    case platform::MessageButtons::OkCancel: box.setStandardButtons(B::Ok | B::Cancel); break;
    case platform::MessageButtons::YesNo: box.setStandardButtons(B::Yes | B::No); break;
    case platform::MessageButtons::YesNoCancel: box.setStandardButtons(B::Yes | B::No | B::Cancel); break;
    case platform::MessageButtons::RetryCancel: box.setStandardButtons(B::Retry | B::Cancel); break;
    case platform::MessageButtons::AbortRetryIgnore: box.setStandardButtons(B::Abort | B::Retry | B::Ignore); break;
    case platform::MessageButtons::Ok: box.setStandardButtons(B::Ok); break;
    }
    fit_message_box_to_title(box);
    switch (box.exec()) {
    case B::Cancel: return platform::ANSWER_CANCEL;
    case B::Yes: return platform::ANSWER_YES;
    case B::No: return platform::ANSWER_NO;
    case B::Retry: return platform::ANSWER_RETRY;
    case B::Abort: return platform::ANSWER_ABORT;
    case B::Ignore: return platform::ANSWER_IGNORE;
    // Ok lands here, as does any result not listed above.
    default: return platform::ANSWER_OK;
    }
}

}  // namespace widgets

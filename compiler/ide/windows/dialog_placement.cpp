#include "compiler/ide/windows/dialog_placement.h"

#include <QDialog>
#include <QEvent>
#include <QScreen>

#include "compiler/ide/settings/settings_file.h"

namespace {

// Moves its dialog once the toolkit has placed and sized it for showing.
class CCentreOnShow : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* dialog = static_cast<QDialog*>(watched);
            if (const QScreen* screen = dialog->screen()) {
                const QRect desktop = screen->geometry();
                const QSize size = dialog->frameGeometry().size();
                dialog->move(desktop.x() + (desktop.width() - size.width()) / 2,
                             desktop.y() + (desktop.height() - size.height()) / 2);
            }
        }
        return false;
    }
};

}  // namespace

void center_dialog(QDialog& dialog) {
    if (read_setting_int("Appearance", "CenterDlg", 1) == 0) return;
    dialog.installEventFilter(new CCentreOnShow(&dialog));
}

/*
 * Two event filters act when a window is shown. One sits on the application and widens dialogs to
 * fit their titles; the other is installed on a single dialog and moves it to the middle of its
 * screen. Both answer false, so the show event still reaches the window, and each is deleted with
 * its parent object.
 */
#include "compiler/ide/windows/dialog_placement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QScreen>
#include <QPointer>
#include <QTimer>

#include "compiler/ide/settings/settings_file.h"
#include "widgets/window_fit.h"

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
                // The screen's own origin is added because a second screen need not start at 0: on
                // one at x = 1920, 1920 wide, a 400 wide dialog goes to 1920 + 760 = 2680.
                const QRect desktop = screen->geometry();
                const QSize size = dialog->frameGeometry().size();
                dialog->move(desktop.x() + (desktop.width() - size.width()) / 2,
                             desktop.y() + (desktop.height() - size.height()) / 2);
            }
        }
        return false;
    }
};

// Widens each dialog as it is shown, before it is placed.
class CTitleFit : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
        auto* window = static_cast<QWidget*>(watched);
        if (!window->isWindow()) return false;
        if (auto* box = qobject_cast<QMessageBox*>(window)) {
            // A message box sizes itself when it is shown: widened after that.
            QPointer<QMessageBox> shown(box);
            // The zero timer fires when control is back in the event loop; the box may be gone by
            // then, which the guarded pointer tells.
            QTimer::singleShot(0, box, [shown] {
                if (shown) widgets::fit_to_title(*shown);
            });
        } else if (qobject_cast<QDialog*>(window)) {
            widgets::fit_to_title(*window);
        }
        return false;
    }
};

}  // namespace

void fit_dialogs_to_titles(QObject* owner) { qApp->installEventFilter(new CTitleFit(owner)); }

void center_dialog(QDialog& dialog) {
    if (read_setting_int("Appearance", "CenterDlg", 1) == 0) return;
    dialog.installEventFilter(new CCentreOnShow(&dialog));
}

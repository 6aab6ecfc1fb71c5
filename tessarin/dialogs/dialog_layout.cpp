/*
 * Supplies the shared building steps of the dialogs and their keyboard order. A dialog is filled
 * first, with the helpers for the name row, the help button and OK and Cancel, and finish_dialog
 * comes last, because it lays out the widgets and measures where they stand. It leaves behind a
 * TabWalker, an event filter owned by the dialog, which takes over Tab and Shift+Tab and moves the
 * focus by the order that tab_stops works out.
 */
#include "tessarin/dialogs/dialog_layout.h"

#include "tessarin/dialogs/dialog_hooks.h"
#include "tessarin/dialogs/dialog_texts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

QLineEdit* make_display_name_edit(QWidget* parent, const std::string& label, bool limited) {
    auto* edit = new QLineEdit(parent);
    // With the limit set, a label of 70 characters is cut to its first 64.
    if (limited) {
        edit->setMaxLength(DISPLAY_NAME_LIMIT);
    }
    edit->setText(to_qt(label));
    return edit;
}

IconDialogGrid begin_icon_dialog_grid(QDialog* dialog, const QString& title, const std::string& label,
                                      int name_columns) {
    dialog->setWindowTitle(title);
    // Made with the dialog as its parent, this becomes the dialog's own layout, so a caller
    // extends the returned one instead of setting another. Row 0 of the grid is taken; further
    // fields go from row 1 down.
    auto* layout = new QVBoxLayout(dialog);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    grid->addWidget(new QLabel(QStringLiteral("Display name:"), dialog), 0, 0);
    QLineEdit* name_edit = make_display_name_edit(dialog, label);
    grid->addWidget(name_edit, 0, 1, 1, name_columns);
    return {layout, grid, name_edit};
}

namespace {

// The "?" button of the dialog: it shows the dialog's topic.
QPushButton* make_help_button(QDialog* dialog, int resource) {
    dialog->setObjectName(QString::number(resource));
    auto* help = new QPushButton(QStringLiteral("?"), dialog);
    help->setObjectName(QStringLiteral("1136"));
    QObject::connect(help, &QPushButton::clicked, dialog, [resource] { show_dialog_help(resource); });
    return help;
}

}  // namespace

QPushButton* add_help_button(QDialog* dialog, QDialogButtonBox* buttons, int resource) {
    QPushButton* help = make_help_button(dialog, resource);
    // The button box takes ownership of the button and places it where the platform style puts
    // help.
    buttons->addButton(help, QDialogButtonBox::HelpRole);
    return help;
}

QPushButton* add_side_help_button(QDialog* dialog, QGridLayout* grid, int row, int resource) {
    QPushButton* help = make_help_button(dialog, resource);
    grid->addWidget(help, row, 1);
    return help;
}

QDialogButtonBox* add_ok_cancel(QDialog* dialog, QLayout* layout, int resource) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    if (resource != 0) add_help_button(dialog, buttons, resource);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// QRect's bottom is the last row inside it: a widget at top 0 with height 20 has bottom 19, so one
// at top 20 lies wholly below it, while one at top 15 overlaps and the left edges decide. The
// relation is not transitive, so it must not be handed to std::sort.
bool reads_before(const QRect& a, const QRect& b) {
    if (a.bottom() < b.top()) return true;
    if (b.bottom() < a.top()) return false;
    return a.left() < b.left();
}

namespace {

// The dialog's Tab stops in reading order, from where its widgets stand now:
// the widgets that take the focus by Tab, outermost only (an editable combo
// box's own edit goes with the box).
std::vector<QWidget*> tab_stops(QDialog& dialog) {
    std::vector<QWidget*> stops;
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        // isVisibleTo asks whether the widget would show once the dialog does, so the order can be
        // taken before the dialog is on screen; only widgets hidden on purpose drop out.
        if ((widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus || !widget->isVisibleTo(&dialog)) continue;
        bool inner = false;
        for (QWidget* up = widget->parentWidget(); up != nullptr && up != &dialog; up = up->parentWidget())
            inner = inner || (up->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
        if (!inner) stops.push_back(widget);
    }
    // Widgets may sit inside containers, so their places are compared in the dialog's coordinates.
    const auto place = [&dialog](const QWidget* widget) {
        return QRect(widget->mapTo(&dialog, QPoint(0, 0)), widget->size());
    };
    const auto top_left = [&](const QWidget* a, const QWidget* b) {
        return std::pair(place(a).top(), place(a).left()) < std::pair(place(b).top(), place(b).left());
    };
    // Each time the first of those left that none of the others reads
    // before (the top-left one among them, should the rule find none).
    std::vector<QWidget*> order;
    // The rule can run in a circle. Take a at left 0, rows 15 to 30, b at left 100, rows 5 to 25,
    // and c at left 200, rows 0 to 9: a reads before b, b before c, and c, wholly above, before a.
    // No one is first, so the fallback takes c as the topmost; then a comes before b.
    while (!stops.empty()) {
        auto next = stops.end();
        for (auto it = stops.begin(); it != stops.end(); ++it) {
            const bool first = std::none_of(stops.begin(), stops.end(), [&](const QWidget* other) {
                return other != *it && reads_before(place(other), place(*it));
            });
            if (first && (next == stops.end() || top_left(*it, *next))) next = it;
        }
        if (next == stops.end()) next = std::min_element(stops.begin(), stops.end(), top_left);
        order.push_back(*next);
        stops.erase(next);
    }
    return order;
}

// Tab and Shift+Tab in the dialog go to the next and the previous stop in
// reading order that is shown and enabled. The order is taken each time the
// dialog shows, when its widgets (a button box's buttons among them) stand
// where the user sees them.
class TabWalker : public QObject {
public:
    // The dialog is the parent, so the filter is deleted with it and nobody has to keep a pointer.
    explicit TabWalker(QDialog& dialog) : QObject(&dialog), m_dialog(dialog) {
        dialog.installEventFilter(this);
        take_order();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_dialog) {
            // The order is only refreshed here; false lets the dialog handle its own event as
            // usual.
            if (event->type() == QEvent::Show) take_order();
            return false;
        }
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0)
            return false;
        // Shift+Tab normally arrives as Key_Backtab; Key_Tab with Shift held is taken as backward
        // too.
        const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
        return move_from(static_cast<QWidget*>(watched), forward);
    }

private:
    // Runs again at each Show. Qt does not install the same filter twice on an object, so a key
    // press is still handled once. The children of a stop are watched as well, since the focus may
    // be on a part inside it.
    void take_order() {
        m_order = tab_stops(m_dialog);
        for (QWidget* stop : m_order) {
            stop->installEventFilter(this);
            for (QWidget* inner : stop->findChildren<QWidget*>()) inner->installEventFilter(this);
        }
    }
    bool move_from(QWidget* widget, bool forward) {
        auto at = m_order.end();
        // Climbs from the widget that got the key to the stop containing it. If there is none, the
        // answer is false and Qt's own Tab handling goes on.
        for (QWidget* w = widget; w != nullptr && at == m_order.end() && w != &m_dialog; w = w->parentWidget())
            at = std::find(m_order.begin(), m_order.end(), w);
        if (at == m_order.end()) return false;
        const auto count = static_cast<std::ptrdiff_t>(m_order.size());
        std::ptrdiff_t index = at - m_order.begin();
        for (std::ptrdiff_t step = 1; step < count; ++step) {
            // Adding count - 1 is a step back without a negative remainder: with 5 stops, back
            // from 0 is (0 + 4) % 5 = 4. Steps 1 to count - 1 try each other stop once.
            index = (index + (forward ? 1 : count - 1)) % count;
            QWidget* next = m_order[static_cast<std::size_t>(index)];
            if (!next->isVisible() || !next->isEnabled()) continue;
            next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        // No other stop can take the focus, so it stays, and the key is used up so that it does
        // not reach the widget.
        return true;
    }

    QDialog& m_dialog;
    std::vector<QWidget*> m_order;
};

}  // namespace

void finish_dialog(QDialog& dialog, QWidget* first_field) {
    // In a dialog Tab goes on to the next field, from a text of many lines
    // too; Return starts a new line there.
    for (QPlainTextEdit* edit : dialog.findChildren<QPlainTextEdit*>()) edit->setTabChangesFocus(true);
    // Gives the widgets their places now; the TabWalker made next reads them in its constructor.
    if (dialog.layout() != nullptr) dialog.layout()->activate();
    new TabWalker(dialog);
    if (first_field != nullptr) first_field->setFocus(Qt::OtherFocusReason);
    // The window manager draws the title in a bold face beside its icon and
    // buttons.
    QFont bold = dialog.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The width allowed beside the title is eight line heights, but at least 128 pixels. A 200
    // pixel title in a font 20 pixels high asks for 200 + 160 = 360; at 15 pixels high, 8 * 15 =
    // 120 is raised to 128. A larger minimum set earlier is kept.
    dialog.setMinimumWidth(std::max(dialog.minimumWidth(), metrics.horizontalAdvance(dialog.windowTitle()) +
                                                               std::max(8 * metrics.height(), 128)));
}

void make_upper_case(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        // setText moves the cursor to the end, so its place is saved and put back. It does not
        // emit textEdited, so this handler is not called again by its own change.
        const int at = edit->cursorPosition();
        edit->setText(text.toUpper());
        edit->setCursorPosition(at);
    });
}

void make_upper_case(QPlainTextEdit* edit) {
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] {
        const QString text = edit->toPlainText();
        const QString upper = text.toUpper();
        // setPlainText below emits textChanged again; the second call finds the text already in
        // capitals and stops here.
        if (text == upper) {
            return;
        }
        QTextCursor cursor = edit->textCursor();
        const int anchor = cursor.anchor();
        const int position = cursor.position();
        edit->setPlainText(upper);
        cursor = edit->textCursor();
        // The anchor is set first and the position with KeepAnchor, which restores a selection and
        // its direction. Both are held within the new text, as setPosition needs a place that
        // exists.
        cursor.setPosition(std::min(anchor, static_cast<int>(upper.size())));
        cursor.setPosition(std::min(position, static_cast<int>(upper.size())), QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    });
}

#include "widgets/window_fit.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QLayout>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>

#include <algorithm>

namespace widgets {

namespace {

// The width of everything but the text on a title bar of the given width.
int decoration_width(const QWidget& window) {
    QStyle* style = window.style();
    QStyleOptionTitleBar bar;
    bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                        Qt::WindowCloseButtonHint;
    bar.subControls = QStyle::SC_All;
    bar.state = QStyle::State_Active | QStyle::State_Enabled;
    const int height = style->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &window);
    bar.rect = QRect(0, 0, 1000, height);
    const QRect label = style->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, &window);
    const int borders = 2 * style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
    return bar.rect.width() - label.width() + borders + 2 * height;
}

// A dialog of ours, laid out by its layout, keeps the size its layout gives
// it, as a dialog from the program's resources does: a window manager then
// draws no resize handle under it (the empty band some draw under every
// window that can be resized). Ours are plain dialogs; the toolkit's own
// (file, font, colour, print, preview, message box) are of classes of their
// own and keep their ways.
bool keeps_its_size(const QWidget& window) {
    return window.metaObject() == &QDialog::staticMetaObject && window.layout() != nullptr;
}

void fit(QWidget& window) {
    const int need = title_frame_width(window);
    if (keeps_its_size(window)) {
        QLayout& layout = *window.layout();
        QSize size = layout.totalSizeHint().expandedTo(layout.totalMinimumSize());
        // A size the dialog set for itself, or an earlier fit gave it, stays.
        if (window.testAttribute(Qt::WA_Resized)) size = size.expandedTo(window.size());
        size.setWidth(std::max(size.width(), need));
        window.setFixedSize(size);
        return;
    }
    const bool fixed_width = window.minimumWidth() == window.maximumWidth();
    if (fixed_width) {
        if (window.width() < need) window.setFixedWidth(need);
        return;
    }
    QSize minimum = window.minimumSize();
    if (window.layout()) minimum = minimum.expandedTo(window.layout()->totalMinimumSize());
    minimum.setWidth(std::max(minimum.width(), need));
    window.setMinimumSize(minimum);
    if (window.width() < need) window.resize(need, window.height());
}

class TitleFit : public QObject {
public:
    static constexpr const char* NAME = "widgets::TitleFit";

    explicit TitleFit(QWidget& window) : QObject(&window) {
        setObjectName(NAME);
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::Show:
        case QEvent::WindowTitleChange:
        case QEvent::FontChange:
        case QEvent::StyleChange: fit(*static_cast<QWidget*>(watched)); break;
        default: break;
        }
        return false;
    }
};

}  // namespace

int title_frame_width(const QWidget& window) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(window.windowTitle()) + decoration_width(window);
}

void fit_to_title(QWidget& window) {
    if (!window.findChild<QObject*>(TitleFit::NAME, Qt::FindDirectChildrenOnly)) new TitleFit(window);
    fit(window);
}

void centre_on_screen(QWidget& window) {
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    // A window's position is its frame's. Before the window is first shown
    // its frame is not known: a title bar as the style draws one stands for it.
    QRect frame = window.frameGeometry();
    if (frame == window.geometry() && window.isWindow())
        frame.setHeight(frame.height() + window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window));
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

}  // namespace widgets

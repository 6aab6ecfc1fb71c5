/*
 * Measures a window against a title bar that the style lays out in memory, and searches its child
 * widgets for cut ones. The title check and the picture build the same style option from the
 * window's present title and width, so they agree as long as the window is not resized in between.
 * The search for cut widgets reads the geometry the layout has set, so the window should have been
 * shown first, which framed_picture does. Nothing is kept between calls.
 */
#include "widgets/window_checks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>

namespace widgets {

namespace {

QFont title_font() {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    return font;
}

int frame_border(const QWidget& window) {
    return window.style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, &window);
}

QStyleOptionTitleBar title_bar(const QWidget& window) {
    QStyleOptionTitleBar bar;
    bar.initFrom(&window);
    bar.text = window.windowTitle();
    bar.icon = window.windowIcon();
    // The style leaves room for the menu and buttons named here, which narrows the label; with
    // fewer flags a title could pass that a full title bar would cut.
    bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                        Qt::WindowCloseButtonHint;
    bar.titleBarState = Qt::WindowActive;
    bar.subControls = QStyle::SC_All;
    bar.state = QStyle::State_Active | QStyle::State_Enabled;
    bar.fontMetrics = QFontMetrics(title_font());
    const int height = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, &window);
    // The bar spans the frame, not just the window: 300 pixels with borders of 4 make 308.
    bar.rect = QRect(0, 0, window.width() + 2 * frame_border(window), height);
    return bar;
}

std::string describe(const QWidget& w) {
    std::string name = w.metaObject()->className();
    if (!w.objectName().isEmpty()) name += " " + w.objectName().toStdString();
    if (const auto* label = qobject_cast<const QLabel*>(&w)) name += " \"" + label->text().toStdString() + "\"";
    if (const auto* button = qobject_cast<const QAbstractButton*>(&w))
        name += " \"" + button->text().toStdString() + "\"";
    if (const auto* group = qobject_cast<const QGroupBox*>(&w)) name += " \"" + group->title().toStdString() + "\"";
    return name;
}

// The one line of text a button or a label without word wrap shows, without
// its mnemonic marks.
QString shown_text(const QWidget& w) {
    // Stays empty for wrapped labels, pictures and buttons with icons, where one line's width says
    // nothing certain; the caller then skips the text check.
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(&w); label && !label->wordWrap() && label->pixmap().isNull())
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(&w); button && button->icon().isNull())
        text = button->text();
    // Several lines, or what may be markup, cannot be measured as one plain line.
    if (text.contains('\n') || text.contains('<')) return QString();
    // "&Open" is measured as "Open"; an ampersand at the very end stays.
    return text.remove(QRegularExpression("&(?=.)"));
}

}  // namespace

bool title_fits_frame(const QWidget& window) {
    const QStyleOptionTitleBar bar = title_bar(window);
    const QRect label = window.style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, &window);
    return QFontMetrics(title_font()).horizontalAdvance(window.windowTitle()) <= label.width();
}

QImage framed_picture(QWidget& window) {
    window.show();
    QApplication::processEvents();
    const QPixmap inside = window.grab();
    // Built only after the events have run, since showing the window may have changed its width.
    const QStyleOptionTitleBar bar = title_bar(window);
    const int border = frame_border(window);
    // The sides and the bottom get a border, the top gets the title bar: 300 by 80 with borders of
    // 4 and a bar of 24 gives 308 by 108.
    QImage picture(bar.rect.width(), bar.rect.height() + inside.height() + border, QImage::Format_RGB32);
    picture.fill(window.palette().color(QPalette::Dark));
    QPainter painter(&picture);
    painter.setFont(title_font());
    window.style()->drawComplexControl(QStyle::CC_TitleBar, &bar, &painter, &window);
    painter.drawPixmap(border, bar.rect.height(), inside);
    return picture;
}

std::vector<std::string> clipped_widgets(const QWidget& window) {
    std::vector<std::string> clipped;
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        // isVisibleTo also works while the window itself is hidden. Child windows are skipped
        // because their position is not relative to the parent.
        if (!w->isVisibleTo(&window) || w->isWindow()) continue;
        // The editor inside a combo box is its box's to size.
        if (w->parentWidget() && w->parentWidget()->inherits("QComboBox")) continue;
        // A size set on purpose stands for the widget's own smallest size, as
        // layouts take it; its text must still fit.
        const QSize hint = w->minimumSizeHint();
        const QSize set = w->minimumSize();
        // Chosen for width and height separately: a set size of 0 by 30 with a hint of 50 by 20
        // gives 50 by 30. A result of zero or less means no limit and is passed over below.
        const QSize minimum(set.width() > 0 ? set.width() : hint.width(),
                            set.height() > 0 ? set.height() : hint.height());
        bool too_small = (minimum.width() > 0 && w->width() < minimum.width()) ||
                         (minimum.height() > 0 && w->height() < minimum.height()) ||
                         (w->hasHeightForWidth() && w->height() < w->heightForWidth(w->width()));
        if (const QString text = shown_text(*w); !text.isEmpty())
            too_small = too_small || w->fontMetrics().horizontalAdvance(text) > w->contentsRect().width();
        const QWidget* parent = w->parentWidget();
        // Both rectangles are in the parent's coordinates, so they compare directly.
        const bool outside = parent && !parent->rect().contains(w->geometry());
        if (too_small || outside)
            clipped.push_back(describe(*w) + " " + std::to_string(w->width()) + "x" + std::to_string(w->height()));
    }
    return clipped;
}

}  // namespace widgets

#include "tessarin/ui/cursors.h"

#include "tessarin/ui/icon_look.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

namespace {

void draw_word_box(QPainter& painter, const QRect& box, const QString& word) {
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    QFont font = painter.font();
    font.setPixelSize(word_box_letter_size(font, box, word));
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, word);
}

}  // namespace

int word_box_letter_size(QFont font, const QRect& box, const QString& word) {
    const int room = box.width() - 3;
    const auto fits = [&](int size) {
        font.setPixelSize(size);
        return QFontMetrics(font).horizontalAdvance(word) <= room;
    };
    const int largest = box.height() * 2 / 3;
    font.setPixelSize(largest);
    const int width = QFontMetrics(font).horizontalAdvance(word);
    if (width <= room || largest <= 6) return largest;
    // Letters narrow about as their size shrinks: the sizes well above the
    // one at which the word's width would just fit need no trying.
    int size = std::max(6, std::min(largest - 1, largest * room / width + 2));
    while (size > 6 && !fits(size)) --size;
    return size;
}

QPixmap cursor_picture(int resource) {
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    if (resource == INSERTION_ARROW_CURSOR) {
        // An arrow pointing right at the line where the icons would go.
        painter.drawPolygon(QPolygon({QPoint(0, 12), QPoint(18, 12), QPoint(18, 6), QPoint(30, 16), QPoint(18, 26),
                                      QPoint(18, 20), QPoint(0, 20)}));
        return picture;
    }
    // A pointer with a box below it: the icons being moved or the new icon.
    painter.drawPolygon(QPolygon(
        {QPoint(0, 0), QPoint(0, 16), QPoint(4, 12), QPoint(8, 19), QPoint(10, 18), QPoint(7, 11), QPoint(12, 11)}));
    const QString word = resource == MOVE_CURSOR ? QString() : insert_word(resource + INSERT_CURSOR_BASE);
    draw_word_box(painter, QRect(12, 16, 20, 14), word);
    return picture;
}

QCursor tessarin_cursor(int resource) {
    return QCursor(cursor_picture(resource), resource == INSERTION_ARROW_CURSOR ? 30 : 0,
                   resource == INSERTION_ARROW_CURSOR ? 16 : 0);
}

QPixmap command_picture(int command_id) {
    QPixmap picture(COMMAND_PICTURE_SIZE);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    draw_word_box(painter, picture.rect(), insert_word(command_id));
    return picture;
}

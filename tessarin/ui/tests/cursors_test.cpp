// The words of the insert commands in their boxes (toolbox buttons and drag
// cursors): each at the largest size that fits, as trying every size from
// the largest down finds it.
#include "tessarin/ui/cursors.h"

#include "tessarin/ui/icon_look.h"
#include "tessarin/ui/tests/ui_test_support.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

// Every size from two thirds of the box's height down, the first that fits.
int tried_one_by_one(QFont font, const QRect& box, const QString& word) {
    int size = box.height() * 2 / 3;
    for (; size > 6; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(word) <= box.width() - 3) break;
    }
    return size;
}

TEST(WordBox, TheLettersAreTheLargestThatFit) {
    ui_test::ensure_application();
    const QRect boxes[] = {QRect(QPoint(0, 0), COMMAND_PICTURE_SIZE),
                           QRect(12, 16, 20, 14),
                           QRect(0, 0, 60, 30),
                           QRect(0, 0, 12, 30),
                           QRect(0, 0, 40, 8),
                           QRect(0, 0, 5, 5)};
    QStringList words{"", "W", "MMMMMMMM", "iiii"};
    for (const ToolboxButton& button : ui_test::insert_buttons()) words << insert_word(button.command_id);
    ASSERT_GT(words.size(), 10);
    for (const QFont& font : {QFont(), QFont("DejaVu Sans Mono"), QFont("DejaVu Serif")}) {
        for (const QRect& box : boxes) {
            for (const QString& word : words) {
                SCOPED_TRACE(testing::Message() << font.family().toStdString() << ", " << box.width() << "x"
                                                << box.height() << ", \"" << word.toStdString() << "\"");
                EXPECT_EQ(word_box_letter_size(font, box, word), tried_one_by_one(font, box, word));
            }
        }
    }
}

}  // namespace

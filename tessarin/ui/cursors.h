// The cursors of the flowchart window, by their resource numbers: the
// insertion arrow (174) that follows the pointer while icons are dragged, the
// move cursor (182), and one cursor per insert command of the command toolbox
// (147 to 157, the command id minus 32655), which shows the word its icon
// kind's look gives the command (icon_look.h).
#pragma once

#include <QCursor>
#include <QFont>
#include <QPixmap>

inline constexpr int INSERTION_ARROW_CURSOR = 174;
inline constexpr int MOVE_CURSOR = 182;
inline constexpr int INSERT_CURSOR_BASE = 32655;

// A 32 x 32 picture of the cursor.
QPixmap cursor_picture(int resource);
QCursor tessarin_cursor(int resource);
// The pixel size of the letters of a word in a box: the largest up to two
// thirds of the box's height with which the whole word fits inside the box's
// border; 6 when none above 6 fits.
int word_box_letter_size(QFont font, const QRect& box, const QString& word);
// The small picture of an insert command's toolbox button: its word in a box.
inline constexpr QSize COMMAND_PICTURE_SIZE{26, 16};
QPixmap command_picture(int command_id);

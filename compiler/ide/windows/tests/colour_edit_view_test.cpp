// The colour edit control's widget, offscreen: keys and mouse reach the
// model, the model's drawing reaches the screen, a replaced window procedure
// sees the messages first.
#include "compiler/ide/windows/colour_edit_view.h"

#include "compiler/ide/editor/syntax_colouring.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cstdlib>
#include <filesystem>

namespace {

// Qt widgets need one QApplication per process, so the first test to run creates it and later
// tests reuse it. It is never deleted, so it outlasts every view.
void ensure_application() {
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so these are
    // static rather than locals that die on return.
    static int argc = 1;
    static char name[] = "zek_ide_windows_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        // The platform plugin is chosen while QApplication is constructed, so the variable must be
        // set before that. The final 1 overrides a value already in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        new QApplication(argc, argv);
    }
}

// The colours differ from one another, so an exact pixel match tells which kind of text was
// painted.
constexpr COLORREF kKeyword = rgb(0, 0, 255);
constexpr COLORREF kComment = rgb(0, 150, 0);
constexpr COLORREF kBuiltin = rgb(200, 0, 200);
constexpr COLORREF kText = rgb(0, 0, 0);
constexpr CColourFormats kFormats{true, kText, kKeyword, kComment, kBuiltin};

// The window around the control: what it posted to its parent.
struct CRecordedNotices : CEditParent {
    // Message numbers in order of arrival, with both parameters dropped. Clear it before an action
    // to check what that action alone sent.
    std::vector<std::uint32_t> messages;
    void on_edit_notice(std::uint32_t message, WPARAM, LPARAM) override { messages.push_back(message); }
};

class ColourEditViewTest : public ::testing::Test {
protected:
    void SetUp() override { ensure_application(); }

    CRecordedNotices notices;

    // Runs the event loop several times, because handling one posted event can post another, such
    // as a repaint or a notice.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }
    // Reads the model, not the screen. Line ends are not part of the strings, and an emptied
    // control still gives one empty line.
    static std::vector<std::string> lines(ColourEditView& view) {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < view.view()->line_count(); ++i) {
            out.push_back(view.view()->line_at(i)->text());
        }
        return out;
    }
    // Pixels of exactly one colour inside the cells [col, col + n) of a row.
    static int pixels_of(const QImage& image, ColourEditView& view, std::int32_t row, std::int32_t col, std::int32_t n,
                         QColor colour) {
        // Turns cells into pixels from the image's top left corner, so it holds only while the
        // view is unscrolled. With a line height of 16, row 5 covers y 80 to 95.
        const std::int32_t w = view.view()->char_width();
        const std::int32_t h = view.view()->line_height();
        int count = 0;
        for (int y = row * h; y < (row + 1) * h; ++y) {
            for (int x = col * w; x < (col + n) * w; ++x) {
                // Smoothed glyph edges are blends and do not match, so callers test for zero, more
                // than zero or a comparison, not for an exact count.
                if (image.pixelColor(x, y) == colour) {
                    ++count;
                }
            }
        }
        return count;
    }
};

TEST_F(ColourEditViewTest, KeysTypedChangeTheModel) {
    ColourEditView view(WS_VSCROLL, notices);
    view.resize(400, 200);
    view.show();
    view.setFocus();
    settle();
    QTest::keyClicks(view.viewport(), "int x;");
    EXPECT_EQ(lines(view), (std::vector<std::string>{"int x;"}));
    QTest::keyClick(view.viewport(), Qt::Key_Left);
    // Left moved the caret from 6 to 5, so Return splits "int x;" before the semicolon and "y"
    // lands in front of it.
    QTest::keyClick(view.viewport(), Qt::Key_Return);
    QTest::keyClicks(view.viewport(), "y");
    EXPECT_EQ(lines(view), (std::vector<std::string>{"int x", "y;"}));
    QTest::keyClick(view.viewport(), Qt::Key_Backspace);
    // The first Backspace removes "y"; this one, at column 0, joins the two lines again.
    QTest::keyClick(view.viewport(), Qt::Key_Backspace);
    EXPECT_EQ(lines(view), (std::vector<std::string>{"int x;"}));
    QTest::keyClick(view.viewport(), Qt::Key_Home);
    QTest::keyClick(view.viewport(), Qt::Key_Delete);
    EXPECT_EQ(lines(view), (std::vector<std::string>{"nt x;"}));
    QTest::keyClick(view.viewport(), Qt::Key_Tab);
    EXPECT_EQ(lines(view), (std::vector<std::string>{" nt x;"})) << "Tab types a blank, it does not move the focus";
    QTest::keyClick(view.viewport(), Qt::Key_A, Qt::ControlModifier);
    settle();
    EXPECT_EQ(get_selection(view).cpMax, 6) << "Ctrl+A selects all";
    QTest::keyClick(view.viewport(), Qt::Key_Delete);
    EXPECT_EQ(lines(view), (std::vector<std::string>{""}));
    EXPECT_EQ(view.verticalScrollBar()->maximum(), 1) << "the bar's range follows the lines";
}

TEST_F(ColourEditViewTest, ClipboardKeysGoThroughPostedMessages) {
    // A clipboard of the test's own keeps the result independent of the desktop's. It is declared
    // before the view that holds its address, so it is destroyed after it.
    CLocalClipboard clipboard;
    ColourEditView view(0, notices);
    view.set_clipboard(&clipboard);
    view.resize(400, 200);
    view.show();
    set_text(view, "alpha beta");
    set_selection(view, 0, 5);
    QTest::keyClick(view.viewport(), Qt::Key_X, Qt::ControlModifier);
    // The cut takes effect through a posted message, so the event loop must run before the
    // clipboard and text are read.
    settle();
    EXPECT_EQ(clipboard.m_text.value_or(""), "alpha");
    EXPECT_EQ(get_text(view), " beta");
    QTest::keyClick(view.viewport(), Qt::Key_End);
    QTest::keyClick(view.viewport(), Qt::Key_V, Qt::ControlModifier);
    settle();
    EXPECT_EQ(get_text(view), " betaalpha");
}

TEST_F(ColourEditViewTest, MouseSelectsAndTheBarScrolls) {
    ColourEditView view(WS_VSCROLL | ES_READONLY, notices);
    view.resize(300, 120);
    view.show();
    std::string text;
    for (int i = 0; i < 50; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    set_text(view, text);
    settle();
    const std::int32_t w = view.view()->char_width();
    const std::int32_t h = view.view()->line_height();
    QTest::mousePress(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(w, h / 2));
    QTest::mouseMove(view.viewport(), QPoint(3 * w, h + h / 2));
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(3 * w, h + h / 2));
    const CHARRANGE range = get_selection(view);
    EXPECT_EQ(range.cpMin, 1);
    EXPECT_EQ(range.cpMax, 8 + 3);

    // Drops the notices from filling and selecting, so that the single scroll step must account
    // for exactly one WM_USER.
    notices.messages.clear();
    view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    settle();
    EXPECT_EQ(view.view()->top_line(), 1);
    EXPECT_EQ(view.verticalScrollBar()->value(), 1);
    EXPECT_EQ(notices.messages, std::vector<std::uint32_t>{WM_USER});
    view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    settle();
    const std::int32_t paged = 1 + view.view()->visible_line_count();
    EXPECT_EQ(view.view()->top_line(), paged);
    // An angle delta of -120 is one wheel notch towards the user. The check below asks only for
    // some movement, not for a set number of lines.
    QWheelEvent wheel(QPointF(10, 10), view.viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &wheel);
    settle();
    EXPECT_GT(view.view()->top_line(), paged) << "the wheel scrolls down";
    EXPECT_EQ(view.verticalScrollBar()->value(), view.view()->top_line());
}

TEST_F(ColourEditViewTest, AReplacedWindowProcedureSeesMessagesFirst) {
    ColourEditView view(0, notices);
    view.resize(300, 100);
    std::vector<std::uint32_t> seen;
    // Declared first because the lambda captures it by reference; it receives the earlier
    // procedure only when set_window_proc returns.
    ColourEditView::WindowProc previous;
    previous = view.set_window_proc([&](std::uint32_t message, WPARAM wparam, LPARAM lparam) -> LRESULT {
        seen.push_back(message);
        if (message == WM_CHAR && wparam == 'z') {
            // Returning without calling previous keeps "z" from the control, so typing "azb"
            // leaves "ab", though the message was still recorded.
            return 0;  // swallowed
        }
        return previous(message, wparam, lparam);
    });
    QTest::keyClicks(view.viewport(), "azb");
    EXPECT_EQ(get_text(view), "ab");
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_KEYDOWN), seen.end());
    // Called only for the message it sends. It must come right before the check, which looks at
    // the last entry.
    get_selection(view);
    EXPECT_EQ(seen.back(), EM_EXGETSEL) << "a message sent to the control goes through it";
}

TEST_F(ColourEditViewTest, FontMeasuresTheLines) {
    ColourEditView view(0, notices);
    view.resize(300, 200);
    QFont big("DejaVu Sans Mono");
    big.setPixelSize(30);
    view.set_edit_font(big, true);
    // The expected sizes come from the same QFont, so they hold even if Qt substitutes another
    // family for the one named.
    EXPECT_EQ(view.view()->line_height(), QFontMetrics(big).height());
    EXPECT_EQ(view.view()->char_width(), QFontMetrics(big).horizontalAdvance(QLatin1Char('0')));
    // Integer division drops a partly visible last line: a 200 pixel viewport with 35 pixel lines
    // counts 5.
    EXPECT_EQ(view.send_message(EM_VISIBLELINECOUNT, 0, 0), view.viewport()->height() / view.view()->line_height());
}

// A coloured C file with a selection, drawn offscreen and saved for a person
// to look at; its keyword, comment and selection cells carry their colours.
TEST_F(ColourEditViewTest, ColouredCFileWithASelection) {
    ColourEditView view(WS_VSCROLL, notices);
    view.resize(520, 220);
    view.show();
    set_text(view,
             "#include <pic16f84.h>\r\n"
             "/* blink the LED on RB0 */\r\n"
             "void main()\r\n"
             "{\r\n"
             "    set_tris_b(0x00);\r\n"
             "    while (1) {\r\n"
             "        output_port_b(1);  // on\r\n"
             "        delay_ms(250);\r\n"
             "    }\r\n"
             "}\r\n");
    CHARFORMATA text_format{};
    text_format.cbSize = sizeof text_format;
    text_format.crTextColor = kText;
    view.send_message(EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&text_format));
    // Must follow the SCF_ALL format, which applies to the whole text and would otherwise replace
    // the syntax colours.
    colorize_range(view, kFormats, 0, -1);
    const std::int64_t line5 = view.send_message(EM_LINEINDEX, 5, 0);
    set_selection(view, static_cast<std::int32_t>(line5 + 4), static_cast<std::int32_t>(line5 + 9));
    settle();
    const QImage image = view.grab().toImage();
    const std::filesystem::path folder = std::filesystem::path(ZEK_BIN_DIR).parent_path() / "screenshots";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(image.save(QString::fromStdString((folder / "colour_edit_c_file.png").string())));

    // The pixel checks use the view's own drawing rather than the grabbed picture, which also
    // takes in the rest of the widget, such as its scroll bar.
    const QImage drawn = view.backing_image();
    EXPECT_GT(pixels_of(drawn, view, 0, 0, 8, to_qcolor(kKeyword)), 0) << "#include in the keyword colour";
    EXPECT_EQ(pixels_of(drawn, view, 0, 9, 12, to_qcolor(kKeyword)), 0) << "the file name is plain";
    EXPECT_GT(pixels_of(drawn, view, 1, 0, 26, to_qcolor(kComment)), 0);
    EXPECT_EQ(pixels_of(drawn, view, 1, 0, 26, to_qcolor(kKeyword)), 0);
    EXPECT_GT(pixels_of(drawn, view, 2, 0, 4, to_qcolor(kKeyword)), 0) << "void";
    EXPECT_GT(pixels_of(drawn, view, 4, 4, 10, to_qcolor(kBuiltin)), 0) << "set_tris_b";
    // Eight blanks, "output_port_b(1);" with 17 characters and two more blanks put the comment at
    // column 27.
    EXPECT_GT(pixels_of(drawn, view, 6, 27, 5, to_qcolor(kComment)), 0) << "// on";
    // The selected "while" is white on black, not in the keyword colour.
    EXPECT_EQ(pixels_of(drawn, view, 5, 4, 5, to_qcolor(kKeyword)), 0);
    // Selected cells are mostly background, so black must outnumber the white of the letters;
    // unselected text would give the opposite.
    EXPECT_GT(pixels_of(drawn, view, 5, 4, 5, Qt::black), pixels_of(drawn, view, 5, 4, 5, Qt::white));
    // Blanks draw no ink, so a black pixel here could only come from a selection that starts too
    // early.
    EXPECT_EQ(pixels_of(drawn, view, 5, 0, 4, Qt::black), 0) << "the indentation before it is not selected";
}

}  // namespace

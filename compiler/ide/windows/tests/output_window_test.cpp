// The Output window: reports in their formats and in order from another
// thread, lines appended without rewriting the text, and the navigation from
// a report line to its source line.
#include <QScrollBar>
#include <QTest>
#include <thread>

#include "compiler/ide/editor/colour_edit.h"
#include "compiler/ide/editor/text_encoding.h"
#include "compiler/ide/windows/colour_edit_view.h"
#include "frame_fixture.h"

namespace {

class Output : public zek_test::FrameFixture {
protected:
    static ColourEditView& control_of(CChildWindow* child) {
        return *static_cast<ColourEditView*>(child->edit().widget());
    }
    static std::vector<std::string> lines_of(CChildWindow* child) {
        std::vector<std::string> out;
        for (int i = 0; i < child->edit().line_count(); ++i) out.push_back(child->edit().line(i));
        return out;
    }
    CChildWindow* open(const std::string& path) { return frame->open_file(path); }
    // The selected line of a window, or -1 when nothing is selected.
    static int selected_line(CChildWindow* child) {
        CHARRANGE sel = get_selection(control_of(child));
        if (sel.cpMin == sel.cpMax) return -1;
        return static_cast<int>(control_of(child).send_message(EM_LINEFROMCHAR, static_cast<WPARAM>(sel.cpMin), 0));
    }
    static std::string numbered_lines(int count) {
        std::string text;
        for (int i = 1; i <= count; ++i) text += "int v" + std::to_string(i) + ";\n";
        return text;
    }
};

TEST(ReportLines, CarryTheirLineNumberInTheirLineField) {
    const std::pair<const char*, int> cases[] = {
        {"line   42: Unexpected end of file", 42},
        {"line 1234: x", 1234},
        {"line 12345: wider than its field", 12345},
        {"line 19000: past line 9999", 19000},
        {"line 1234567: x", 1234567},
        {"line ???: Divide by Zero", 0},
        {"Warning in line 5: 3 bits lost", 5},  // digits of the text do not count
        {"Warning in line 10: x", 10},
        {"Warning in a library: x", 0},
        {"Warning: x", 0},
        {"line (library): x", 0},
        {"assembler error: Not enough RAM", 0},
        {"line 5", 0},  // too short to be a report
        {"", 0},
    };
    for (const auto& [line, number] : cases) EXPECT_EQ(report_line_number(line), number) << line;
    EXPECT_TRUE(is_line_report("line ???: x"));
    EXPECT_TRUE(is_line_report("Warning in line 3: x"));
    EXPECT_FALSE(is_line_report("/src/main.c"));
}

TEST_F(Output, ReportsAppearInTheirFormats) {
    COutputWindow* out = frame->show_output_window(nullptr);
    report_state().output_window = frame->output_sink();
    report_error(-1, "No errors");
    EXPECT_EQ(out->edit().text(), "No errors");
    report_error(41, "Unexpected end of file");
    report_error(-2, "Divide by Zero");
    report_warning(9, "x");
    report_assembler_error("Not enough RAM");
    report_state().in_library = 1;
    report_warning(3, "y");
    report_error(3, "z");
    report_state().in_library = 0;
    EXPECT_EQ(lines_of(out),
              (std::vector<std::string>{"No errors", "line   42: Unexpected end of file", "line ???: Divide by Zero",
                                        "Warning in line 10: x", "assembler error: Not enough RAM",
                                        "Warning in a library: y", "line (library): z"}));
    EXPECT_EQ(report_state().had_errors, 1);
}

TEST_F(Output, ReportsFromAnotherThreadArriveInOrder) {
    COutputWindow* out = frame->show_output_window(nullptr);
    COutputSink* sink = frame->output_sink();
    constexpr int REPORTS = 400;
    std::thread worker([sink] {
        // A build thread's reporting state, as a compile in the environment has it.
        CReportState reporting;
        reporting.output_window = sink;
        CReportState* before = CCurrentState<CReportState>::install(&reporting);
        for (int i = 0; i < REPORTS; ++i) {
            if (i % 2)
                report_error(i, ("error " + std::to_string(i)).c_str());
            else
                report_warning(i, ("warning " + std::to_string(i)).c_str());
        }
        CCurrentState<CReportState>::install(before);
    });
    worker.join();
    settle();
    std::vector<std::string> expected;
    char buf[64];
    for (int i = 0; i < REPORTS; ++i) {
        if (i % 2)
            std::snprintf(buf, sizeof buf, "line %4d: error %d", i + 1, i);
        else
            std::snprintf(buf, sizeof buf, "Warning in line %d: warning %d", i + 1, i);
        expected.push_back(buf);
    }
    EXPECT_EQ(lines_of(out), expected);
    // The reports that arrived together were appended together: the end is shown.
    const CTextView& view = *control_of(out).view();
    EXPECT_GE(view.top_line() + view.visible_line_count(), REPORTS);
}

TEST_F(Output, ManyReportsAppendedInOneUpdateShowTheEnd) {
    COutputWindow* out = frame->show_output_window(nullptr);
    out->append_report("first");
    CTextView& view = *control_of(out).view();
    const CColorLine* first = view.line_at(0);
    std::vector<std::string> lines;
    for (int i = 0; i < 500; ++i) lines.push_back("Warning in line " + std::to_string(i + 1) + ": w");
    out->append_reports(lines);
    settle();
    EXPECT_EQ(view.line_at(0), first);
    ASSERT_EQ(out->edit().line_count(), 501);
    EXPECT_EQ(out->edit().line(500), "Warning in line 500: w");
    EXPECT_GE(view.top_line() + view.visible_line_count(), 501);
    EXPECT_GT(view.top_line(), 400);
    // The scroll bar reaches every line, as for lines appended one at a time.
    EXPECT_EQ(control_of(out).verticalScrollBar()->maximum(), 501);
    // A few more lines, one at a time, still follow the end.
    out->append_reports({"a", "b"});
    out->append_report("c");
    EXPECT_GE(view.top_line() + view.visible_line_count(), 504);
}

// A line reaches the Output window alone (a report of the windows' thread),
// in a batch, or in a batch of another thread's reports: each way it is shown
// as its text, a file name with accents included.
TEST_F(Output, EveryLineIsShownAsItsTextAloneOrInABatch) {
    const std::vector<std::string> lines = {
        "/tmp/h\xC3\xA9llo_\xC3\xBC\xC3\xB1\xC3\xAE.c",
        "line    3: 'caf\xC3\xA9' expected",
        "plain ASCII",
        "8-bit bytes that are no UTF-8: \xE9t\xE9",
    };
    COutputWindow* out = frame->show_output_window(nullptr);
    COutputSink* sink = frame->output_sink();
    for (const std::string& line : lines) out->append_report(line);
    out->append_reports(lines);
    std::thread worker([&] {
        for (const std::string& line : lines) sink->append_report_line(line);
    });
    worker.join();
    settle();
    frame->flush_reports();
    ASSERT_EQ(out->edit().line_count(), 3 * static_cast<int>(lines.size()));
    for (int i = 0; i < out->edit().line_count(); ++i) {
        const std::string& line = lines[static_cast<std::size_t>(i) % lines.size()];
        EXPECT_EQ(out->edit().line(i), utf8_to_single_bytes(line)) << i;
    }
    // One byte per character: the accents are single characters.
    EXPECT_EQ(out->edit().line(0), "/tmp/h\xE9llo_\xFC\xF1\xEE.c");
    EXPECT_EQ(out->edit().line(4), out->edit().line(0));
    EXPECT_EQ(out->edit().line(8), out->edit().line(0));
}

// Lines appended in many batches (as the reports of a long compile arrive)
// are not drawn batch by batch: the window draws once, at its next paint,
// and then shows the last lines.
TEST_F(Output, BatchesOfLinesAreDrawnOnceAtTheNextPaint) {
    COutputWindow* out = frame->show_output_window(nullptr);
    frame->activate(out);
    out->append_report("first");
    settle();
    ColourEditView& control = control_of(out);
    const QImage before = control.backing_image();
    int paints = 0;
    struct CPaintCounter : QObject {
        int& count;
        explicit CPaintCounter(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++count;
            return false;
        }
    } counter(paints);
    control.viewport()->installEventFilter(&counter);
    for (int batch = 0; batch < 50; ++batch) {
        std::vector<std::string> lines;
        for (int i = 0; i < 20; ++i) lines.push_back("Warning in line " + std::to_string(batch * 20 + i + 1) + ": w");
        out->append_reports(lines);
    }
    EXPECT_EQ(control.backing_image(), before) << "nothing drawn yet";
    settle();
    control.viewport()->removeEventFilter(&counter);
    EXPECT_EQ(paints, 1);
    EXPECT_NE(control.backing_image(), before);
    const CTextView& view = *control.view();
    EXPECT_GE(view.top_line() + view.visible_line_count(), 1001);
}

TEST_F(Output, AppendingLeavesTheLinesBeforeAsTheyWere) {
    COutputWindow* out = frame->show_output_window(nullptr);
    out->append_report("first");
    out->append_report("second");
    CTextView& view = *control_of(out).view();
    const CColorLine* first = view.line_at(0);
    for (int i = 0; i < 50; ++i) out->append_report("line " + std::to_string(i));
    EXPECT_EQ(view.line_at(0), first);
    EXPECT_EQ(out->edit().line_count(), 52);
    // The end is shown.
    EXPECT_GE(view.top_line() + view.visible_line_count(), 52);
    EXPECT_GT(view.top_line(), 0);
}

TEST_F(Output, ClosedWindowShowsNothingAndIsMadeAgainOnUse) {
    frame->show_output_window(nullptr);
    report_state().output_window = frame->output_sink();
    frame->show_output_window(nullptr)->parentWidget()->close();
    settle();
    report_error(1, "into nowhere");
    EXPECT_EQ(report_state().had_errors, 1);
    COutputWindow* again = frame->show_output_window(nullptr);
    report_error(2, "seen");
    EXPECT_EQ(lines_of(again), std::vector<std::string>{"line    3: seen"});
}

TEST_F(Output, DoubleClickNavigationFollowsTheLineField) {
    CChildWindow* owner = open(make_file("a.c", numbered_lines(40)));
    const std::string b_path = make_file("b.c", numbered_lines(40));
    COutputWindow* out = frame->show_output_window(owner);
    const std::vector<std::string> report = {
        "Compiling...",                  // 0: a notice, no file
        "line    5: error in a",         // 1
        "Warning in line 12: 3 things",  // 2
        "line ???: Divide by Zero",      // 3
        b_path,                          // 4: the project build names the file
        "line   20: error in b",         // 5
        "Warning in line 7: warning b",  // 6
        "line   99: beyond the end",     // 7
    };
    for (const std::string& line : report) out->append_report(line);
    struct Case {
        int clicked;
        std::string target;  // empty: nothing happens
        int selected;
    };
    const Case cases[] = {
        {1, dir() + "/a.c", 4},
        {2, dir() + "/a.c", 11},
        {3, "", -1},
        {5, b_path, 19},
        {6, b_path, 6},
        {0, "", -1},
        {4, "", -1},
    };
    for (const Case& c : cases) {
        const bool moved = out->goto_error_line(c.clicked);
        EXPECT_EQ(moved, !c.target.empty()) << c.clicked;
        if (c.target.empty()) continue;
        CChildWindow* target = child_titled(c.target);
        ASSERT_NE(target, nullptr) << c.clicked;  // b.c was opened by the first click on its reports
        EXPECT_EQ(frame->active_child(), target) << c.clicked;
        EXPECT_EQ(selected_line(target), c.selected) << c.clicked;
    }
    EXPECT_EQ(frame->children().size(), 3u);
    EXPECT_EQ(recent_file(1), b_path);
}

TEST_F(Output, ADoubleClickOnTheScreenNavigates) {
    CChildWindow* owner = open(make_file("click.c", numbered_lines(20)));
    COutputWindow* out = frame->show_output_window(owner);
    out->append_report("Compiling...");
    out->append_report("line    7: undefined symbol");
    out->append_report("line   12: missing ';'");
    out->parentWidget()->resize(600, 200);
    settle();
    save_screenshot(*frame, "ide_output_with_errors");
    const int height = control_of(out).view()->line_height();
    QTest::mouseDClick(control_of(out).viewport(), Qt::LeftButton, {}, QPoint(20, height * 2 + height / 2));
    settle();
    EXPECT_EQ(frame->active_child(), owner);
    EXPECT_EQ(selected_line(owner), 11);
}

}  // namespace

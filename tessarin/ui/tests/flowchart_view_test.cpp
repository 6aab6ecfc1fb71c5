// The flowchart view over the model: what it draws where the model places
// icons at every zoom and scroll position, selection by mouse, moving icons,
// the Edit keys, the context menu, the toolbox's drag, zoom and printing.
#include "tessarin/ui/kelvar_view.h"

#include "tessarin/document/tests/icon_fixture.h"
#include "tessarin/ui/command_toolbar.h"
#include "tessarin/ui/icon_clipboard.h"
#include "tessarin/ui/tests/ui_test_support.h"

#include "platform/file.h"
#include "platform/process.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <tuple>
#include <vector>

namespace {

using namespace icon_fixture;
using ui_test::ViewWindow;

// Walks depth first: an icon comes before the icons of its branches, and the branches follow in
// index order. The recursion reaches any depth of decisions and loops. The pointers are bare ones
// into the flowline, so the list is good only while the flowline keeps those icons.
std::vector<KVCommand*> every_icon(const KVFlowline& flowline) {
    std::vector<KVCommand*> all;
    for (const auto& icon : flowline.icons()) {
        all.push_back(icon.get());
        if (const auto* owner = dynamic_cast<const KVBranchingCmd*>(icon.get())) {
            for (int i = 0; i < owner->BranchCount(); ++i) {
                const std::vector<KVCommand*> nested = every_icon(owner->Branch(i));
                all.insert(all.end(), nested.begin(), nested.end());
            }
        }
    }
    return all;
}

// Both edges count, since QRect's bottom() and right() are the last row and column inside. The
// rectangle must lie within the image: Qt returns an invalid colour for a pixel outside, which
// differs from white and would pass as ink. Callers therefore check first that the viewport
// contains it. An empty rectangle has no ink.
bool has_ink(const QImage& image, const QRect& rect) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (image.pixelColor(x, y) != QColor(Qt::white)) {
                return true;
            }
        }
    }
    return false;
}

// The labels of the flowline's icons between its terminals, space separated.
std::string labels(const KVFlowline& flowline) {
    std::string text;
    for (const auto& icon : flowline.icons()) {
        // The terminals are told by position, as the first and last icon, not by class. An empty
        // flowline never gets here, so front() and back() always have an icon to return. Icons
        // nested in branches are not listed, only their owner.
        if (icon.get() != flowline.icons().front().get() && icon.get() != flowline.icons().back().get()) {
            text += (text.empty() ? "" : " ") + icon->GetLabel();
        }
    }
    return text;
}

// Sorted by label, because the selection's own order may depend on the order of the clicks: the
// expected text "A C" holds whichever of the two was picked first.
std::string selected_labels(const KVFlowline& flowline) {
    std::vector<std::string> names;
    for (const KVCommand* icon : flowline.selection()) {
        names.push_back(icon->GetLabel());
    }
    std::sort(names.begin(), names.end());
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : " ") + name;
    }
    return text;
}

// The icon under test answers its properties request as told.
class AnsweringCalculation : public KVCalculationCmd {
public:
    // Opens no dialog and leaves the icon as it is. The count shows how often the view asked, and
    // the answer stands for whether the user changed something, which decides if the document
    // becomes modified.
    bool EditProperties(CKelvarDoc&) override {
        ++requests;
        return answer;
    }
    bool answer = false;
    int requests = 0;
};

// Main with A (calculation), B (delay) and C (output) between its terminals.
struct SmallChart {
    // Ownership of the icons goes to the flowline on insertion, and a, b and c are only bare
    // pointers to them. After a test cuts or deletes an icon its pointer dangles and must not be
    // used. Declare the chart before the window that shows it: the view keeps a bare pointer to
    // the flowline, and locals are destroyed in reverse order.
    SmallChart() {
        main.InitMacro("Main");
        auto calc = std::make_unique<AnsweringCalculation>();
        // Taken before the move below, which leaves calc empty. InsertAtEnd hands back a plain
        // command pointer, and the tests need the derived type for answer and requests.
        a = calc.get();
        main.InsertAtEnd(std::move(calc))->SetLabel("A");
        b = main.InsertAtEnd(delay("5"));
        b->SetLabel("B");
        c = main.InsertAtEnd(output(1, WHOLE, "x"));
        c->SetLabel("C");
    }
    KVFlowline main;
    AnsweringCalculation* a;
    KVCommand* b;
    KVCommand* c;
};

// The clipboard outlives a test, so icons copied by an earlier one would still enable Paste. Tests
// call this before they build a window, hence the application is made here first: Qt has no
// clipboard without one.
void clear_clipboard() {
    ui_test::ensure_application();
    QApplication::clipboard()->clear();
}

// ---- drawing against the model ------------------------------------------------

TEST(FlowchartView, EveryIconAtEachZoomAndScrollIsDrawnInItsRectangleAndSelectedByAClickThere) {
    KVFlowline main;
    build_every_icon(main);
    ViewWindow w(main);
    const std::vector<KVCommand*> icons = every_icon(main);
    KVCommand* deepest = nullptr;  // the macro call inside the innermost decision
    for (KVCommand* icon : icons) {
        if (const auto* call = dynamic_cast<KVMacroCallCmd*>(icon);
            call != nullptr && call->get_macro_name() == "Blink") {
            // No break here, so the last match in depth first order is the one kept.
            deepest = icon;
        }
    }
    ASSERT_NE(deepest, nullptr);
    struct Zoom {
        int id;
        const char* name;
    };
    for (const Zoom zoom : {Zoom{ID_ZOOM_100, "100"}, Zoom{ID_ZOOM_50, "50"}, Zoom{ID_ZOOM_25, "25"}}) {
        for (const bool scrolled : {false, true}) {
            const std::string name = std::string("view_zoom_") + zoom.name + (scrolled ? "_scrolled" : "");
            SCOPED_TRACE(name);
            // The icon clicked last in the previous round is still selected, and the picture below
            // should show the icons in their normal look.
            main.ClearSelection();
            w.view->on_command(zoom.id);
            if (scrolled) {
                const KVRect r = deepest->GetIconRect();
                w.view->CentreOnLogical(r.left, r.top);
            } else {
                w.view->CentreOnLogical(0, 0);
            }
            // Lets the scrolling and painting just asked for take place before the picture is
            // taken.
            QApplication::processEvents();
            const QImage image = w.grab();
            ui_test::keep_picture(image, name);
            const QRect client = w.viewport()->rect();
            // Scrolled, the deepest icon must be among those checked; at the
            // top left, the first one below BEGIN.
            const KVCommand* must_see = scrolled ? deepest : std::next(main.icons().begin())->get();
            bool seen = false;
            for (KVCommand* icon : icons) {
                const KVRect r = icon->GetIconRect();
                // Logical y grows upward, so an icon's bottom is the smaller number, while in the
                // window it is the larger one. normalized() puts the corners in order whichever
                // way round the mapping delivers them, as contains() and has_ink need a proper
                // rectangle.
                const QRect on_screen = QRect(w.device({r.left, r.top}), w.device({r.right, r.bottom})).normalized();
                // An icon cut by the window's edge is passed over: part of its rectangle would lie
                // outside the picture, and its centre might not be clickable.
                if (!client.contains(on_screen)) {
                    continue;
                }
                // Without this flag the test would pass with nothing checked if no icon were
                // wholly in the window.
                seen = seen || icon == must_see;
                // The picture dates from before the first click of this round, so the selection
                // made by the clicks below cannot supply the ink.
                EXPECT_TRUE(has_ink(image, on_screen)) << icon->get_class_name() << " " << icon->GetLabel();
                // Icons that cannot be selected are checked for ink only.
                if (icon->IsSelectable()) {
                    w.click(w.centre(*icon));
                    // Must be an ASSERT: front() in the next check is undefined on an empty
                    // selection.
                    ASSERT_EQ(main.selection().size(), 1U) << icon->GetLabel();
                    EXPECT_EQ(main.selection().front(), icon) << icon->get_class_name() << " " << icon->GetLabel();
                }
            }
            EXPECT_TRUE(seen);
            // Only at the top left is this point sure to be in the window. At 100% it lies at
            // pixel (40, 100), at 25% at (10, 25); scrolled to the deepest icon it may be outside
            // or over another icon.
            if (!scrolled) {
                // Left of the flow, level with the first icon: no icon there.
                w.click(w.device({100, -250}));
                EXPECT_TRUE(main.selection().empty());
            }
        }
    }
}

// ---- mouse ----------------------------------------------------------------------

TEST(FlowchartView, MovingStartsOnlyAfterMoreThanFivePixels) {
    // The limit holds for the two axes separately, not for the distance: (5, 5) is about 7 pixels
    // away and still no move, while (-6, -2) starts one because its x part alone exceeds five.
    // Steps to the left and upward count by their size.
    struct Case {
        int dx;
        int dy;
        bool moving;
    };
    const Case cases[] = {{5, 0, false}, {0, -5, false}, {5, 5, false}, {6, 0, true}, {0, 6, true}, {-6, -2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        // A new chart and window for every case, so that a press or a selection left by one case
        // cannot influence the next.
        SmallChart chart;
        ViewWindow w(chart.main);
        const QPoint from = w.centre(*chart.b);
        QTest::mousePress(w.viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(w.viewport(), from + QPoint(c.dx, c.dy));
        EXPECT_EQ(w.view->is_moving(), c.moving);
        // 182 is the resource number of the cursor shown while icons are moved; 0 means that the
        // view shows no cursor of its own.
        EXPECT_EQ(w.view->cursor_id(), c.moving ? 182 : 0);
        // From the next move on, the insertion arrow follows the pointer.
        QTest::mouseMove(w.viewport(), from + QPoint(c.dx, c.dy));
        EXPECT_EQ(w.view->insertion_arrow().isVisible(), c.moving);
        QTest::mouseRelease(w.viewport(), Qt::LeftButton, Qt::NoModifier, from + QPoint(c.dx, c.dy));
        EXPECT_FALSE(w.view->is_moving());
        EXPECT_FALSE(w.view->insertion_arrow().isVisible());
        // Released over the icon itself: nothing moved.
        EXPECT_EQ(labels(chart.main), "A B C");
        EXPECT_FALSE(w.document->IsModified());
    }
}

// The press on A both selects it and begins the move, with no click before it. The icon under the
// pointer at release becomes the one to insert behind, so A lands after C. The moved icon is still
// selected afterwards, and a move counts as a change of the document.
TEST(FlowchartView, DraggingSelectedIconsMovesThemBehindTheIconUnderThePointer) {
    SmallChart chart;
    ViewWindow w(chart.main);
    w.drag(w.centre(*chart.a), w.centre(*chart.c));
    EXPECT_EQ(labels(chart.main), "B C A");
    EXPECT_TRUE(w.document->IsModified());
    EXPECT_EQ(selected_labels(chart.main), "A");
}

TEST(FlowchartView, ClicksCtrlClicksAndRubberBandsSelect) {
    struct Step {
        const char* what;
        std::function<void(ViewWindow&, SmallChart&)> act;
        const char* selected;
    };
    // The steps run on one chart in this order, and each starts from the selection the step before
    // it left. "Ctrl-click C" gives "A C" only because A was clicked first, so a step cannot be
    // moved or taken out without working out the following ones again.
    const Step steps[] = {
        {"click A", [](ViewWindow& w, SmallChart& s) { w.click(w.centre(*s.a)); }, "A"},
        {"Ctrl-click C", [](ViewWindow& w, SmallChart& s) { w.click(w.centre(*s.c), Qt::ControlModifier); }, "A C"},
        {"Ctrl-click A again", [](ViewWindow& w, SmallChart& s) { w.click(w.centre(*s.a), Qt::ControlModifier); }, "C"},
        {"click B", [](ViewWindow& w, SmallChart& s) { w.click(w.centre(*s.b)); }, "B"},
        {"Ctrl-click the gap keeps the selection",
         [](ViewWindow& w, SmallChart&) {
             // The point is left of the flow, level with the first icon, where no icon lies. With
             // Ctrl held a miss leaves the selection alone; the same click without Ctrl, in the
             // next step, clears it.
             w.click(w.device({100, -250}), Qt::ControlModifier);
         },
         "B"},
        {"click the gap",
         [](ViewWindow& w, SmallChart&) {
             w.click(w.device({100, -250}));
         },
         ""},
        {"rubber band from the gap over B and C",
         [](ViewWindow& w, SmallChart& s) {
             const KVRect b = s.b->GetIconRect();
             const KVRect c = s.c->GetIconRect();
             // Starts 20 units above B, in the gap so that no icon is pressed and moved instead,
             // and ends 50 units below the top of C.
             w.drag(w.device({100, b.top + 20}), w.device({400, c.top - 50}));
         },
         "B C"},
        {"rubber band of five pixels selects nothing",
         [](ViewWindow& w, SmallChart& s) {
             const QPoint from = w.device({100, s.b->GetIconRect().top + 20});
             // Up to five pixels count as a click and not as a band. As the press is on empty
             // space, B and C from the step before lose their selection.
             w.drag(from, from + QPoint(5, 5));
         },
         ""},
        {"rubber band upward over A",
         [](ViewWindow& w, SmallChart& s) {
             const KVRect a = s.a->GetIconRect();
             // Drawn from below A to above it, so the band's end has the smaller y in the window;
             // the two corners must be put in order before icons are compared with it.
             w.drag(w.device({150, a.bottom - 20}), w.device({400, a.top - 20}));
         },
         "A"},
    };
    SmallChart chart;
    ViewWindow w(chart.main);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act(w, chart);
        EXPECT_EQ(selected_labels(chart.main), step.selected);
    }
    // None of the bands or clicks above may have been taken for a move.
    EXPECT_EQ(labels(chart.main), "A B C");
}

// The view marks the document only when the icon answers that it changed: false leaves it
// unmodified, true marks it.
TEST(FlowchartView, DoubleClickAsksTheIconForItsPropertiesAndTheAnswerMarksTheDocument) {
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer);
        SmallChart chart;
        chart.a->answer = answer;
        ViewWindow w(chart.main);
        w.click(w.centre(*chart.a));
        QTest::mouseDClick(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.centre(*chart.a));
        // One request for the whole gesture, although the double click came after a separate
        // single click on the same icon.
        EXPECT_EQ(chart.a->requests, 1);
        EXPECT_EQ(w.document->IsModified(), answer);
        // A double click on another icon asks only that one.
        w.click(w.centre(*chart.b));
        QTest::mouseDClick(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.centre(*chart.b));
        EXPECT_EQ(chart.a->requests, 1);
        // B is an ordinary delay without the override that A has, so its request arrives at the
        // window's own counter. A's requests bypass that counter, which is why it stands at one.
        EXPECT_EQ(w.properties.requests, 1);
    }
}

// ---- keys -----------------------------------------------------------------------

TEST(FlowchartView, EditKeysCutCopyPasteDeleteAndToggleBreakpoints) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool copy_first;    // B copied, then A clicked (the insertion point)
        const char* after;  // the labels afterwards
        bool on_clipboard;
        bool modified;
        bool breakpoint;  // on B
    };
    // Expected results by key. Cut and copy fill the clipboard, Del does not touch it, and F9 sets
    // the breakpoint without marking the document as modified. In the rows with copy_first, B is
    // on the clipboard and A was clicked last, so a paste goes behind A and gives "A B B C".
    const Case cases[] = {
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier, false, "A B C", true, false, false},
        {"Ctrl+Ins", Qt::Key_Insert, Qt::ControlModifier, false, "A B C", true, false, false},
        {"Ctrl+X", Qt::Key_X, Qt::ControlModifier, false, "A C", true, true, false},
        {"Shift+Del", Qt::Key_Delete, Qt::ShiftModifier, false, "A C", true, true, false},
        {"Del", Qt::Key_Delete, Qt::NoModifier, false, "A C", false, true, false},
        {"F9", Qt::Key_F9, Qt::NoModifier, false, "A B C", false, false, true},
        {"Ctrl+V", Qt::Key_V, Qt::ControlModifier, true, "A B B C", true, true, false},
        {"Shift+Ins", Qt::Key_Insert, Qt::ShiftModifier, true, "A B B C", true, true, false},
        {"plain V does nothing", Qt::Key_V, Qt::NoModifier, true, "A B C", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed for every row: the icons a Ctrl+C row leaves behind would make on_clipboard true
        // for the Del and F9 rows.
        clear_clipboard();
        SmallChart chart;
        ViewWindow w(chart.main);
        w.click(w.centre(*chart.b));
        if (c.copy_first) {
            EXPECT_TRUE(w.view->on_command(ID_EDIT_COPY));
            // Moves the insertion point from B to A. Without this click the copy would go behind
            // B, and the labels "A B B C" would look the same, but A would no longer be the icon
            // pasted after.
            w.click(w.centre(*chart.a));
        }
        QTest::keyClick(w.view, c.key, c.modifiers);
        EXPECT_EQ(labels(chart.main), c.after);
        EXPECT_EQ(QtIconClipboard::has_icons(), c.on_clipboard);
        EXPECT_EQ(w.document->IsModified(), c.modified);
        // After a cut or delete chart.b points to an icon that is gone, so it is read only when
        // the expected labels still contain a B.
        if (std::string(c.after).find('B') != std::string::npos) {  // B still there
            EXPECT_EQ(chart.b->HasBreakpoint(), c.breakpoint);
        }
    }
}

// The answer is kept between changes of the clipboard (asking the window
// system costs it round trips): every change, ours or another's, is seen.
TEST(FlowchartView, PasteFollowsEveryChangeOfTheClipboard) {
    // The clipboard is used directly here, with no window to create the application first.
    ui_test::ensure_application();
    QClipboard* clipboard = QApplication::clipboard();
    // Builds data the way another program would put it there, bypassing QtIconClipboard. The
    // length is given explicitly because the bytes are zeros, at which a plain C string would end.
    // setMimeData takes ownership of the object, so nobody deletes it here.
    const auto with_format = [](const QString& format) {
        auto* data = new QMimeData;
        data->setData(format, QByteArray("\x00\x00\x00\x00", 4));
        return data;
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        bool icons;
    };
    // The order matters: in every step but the first the expected answer is the opposite of the
    // one before, so an answer kept too long is noticed. "another format only" carries the same
    // four bytes as the icon steps, which shows that the format's name decides and not the
    // content.
    const Step steps[] = {
        {"cleared", [&] { clipboard->clear(); }, false},
        {"icons put by another program", [&] { clipboard->setMimeData(with_format(IconClipboardFormat())); }, true},
        {"text copied", [&] { clipboard->setText(QStringLiteral("x = 1")); }, false},
        {"icons copied here",
         [] {
             QtIconClipboard().set_icons({0, 0, 0, 0});
         },
         true},
        {"another format only", [&] { clipboard->setMimeData(with_format(QStringLiteral("text/html"))); }, false},
        {"icons again", [&] { clipboard->setMimeData(with_format(IconClipboardFormat())); }, true},
        {"cleared again", [&] { clipboard->clear(); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(QtIconClipboard::has_icons(), step.icons);
        EXPECT_EQ(QtIconClipboard::has_icons(), step.icons);  // asked again, unchanged
    }
}

TEST(FlowchartView, CopyPutsTheModelsBlockOnTheSystemClipboardUnderItsFormatName) {
    clear_clipboard();
    SmallChart chart;
    ViewWindow w(chart.main);
    w.click(w.centre(*chart.b));
    w.click(w.centre(*chart.c), Qt::ControlModifier);
    // The context menu's copy command has its own id, separate from ID_EDIT_COPY; it has to fill
    // the clipboard in the same way.
    ASSERT_TRUE(w.view->on_command(ID_POPUP_COPY));
    // The clipboard owns this object. It is good only until the clipboard's next change, so it is
    // compared before anything else is copied.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat("Tessarin Icons"));
    // Copies the selection a second time straight from the model. This relies on the copy command
    // having left B and C selected, and on the same selection giving the same bytes.
    const std::vector<std::uint8_t> block = chart.main.copy_selection();
    EXPECT_EQ(data->data("Tessarin Icons"),
              QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
    // Another view pastes them: the same icons in the same order.
    SmallChart other;
    ViewWindow v(other.main);
    // Makes C the insertion point of the second chart, so the pasted pair lands between C and the
    // END terminal, in its original order.
    v.click(v.centre(*other.c));
    QTest::keyClick(v.view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(labels(other.main), "A B C B C");
}

// F9 acts on the whole selection and leaves B, which is not selected, alone. The selection
// survives the first key press, so the second one reaches the same two icons and takes their
// breakpoints off again.
TEST(FlowchartView, F9TwiceClearsTheBreakpointsOfEverySelectedIcon) {
    SmallChart chart;
    ViewWindow w(chart.main);
    w.click(w.centre(*chart.a));
    w.click(w.centre(*chart.c), Qt::ControlModifier);
    QTest::keyClick(w.view, Qt::Key_F9);
    EXPECT_TRUE(chart.a->HasBreakpoint());
    EXPECT_FALSE(chart.b->HasBreakpoint());
    EXPECT_TRUE(chart.c->HasBreakpoint());
    QTest::keyClick(w.view, Qt::Key_F9);
    EXPECT_FALSE(chart.a->HasBreakpoint());
    EXPECT_FALSE(chart.c->HasBreakpoint());
}

TEST(FlowchartView, CommandsWithoutASelectionOrAClipboardAreDisabled) {
    clear_clipboard();
    SmallChart chart;
    ViewWindow w(chart.main);
    // Paste is off because the clipboard was cleared, the others because nothing is selected. The
    // arrow in the check below needs a value to be there, which holds for ids the view handles.
    for (const int id :
         {ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, ID_EDIT_DELETE, ID_ICON_PROPERTIES, ID_TOGGLE_BREAKPOINT}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(w.view->update_command(id)->enabled);
    }
    // An id the view does not know gives no state at all, which differs from a disabled command,
    // and on_command reports it as not handled so that someone else may take it.
    EXPECT_FALSE(w.view->update_command(12345).has_value());
    EXPECT_FALSE(w.view->on_command(12345));
    // Two selected: everything but Properties.
    w.click(w.centre(*chart.a));
    w.click(w.centre(*chart.b), Qt::ControlModifier);
    EXPECT_TRUE(w.view->update_command(ID_EDIT_CUT)->enabled);
    EXPECT_TRUE(w.view->update_command(ID_TOGGLE_BREAKPOINT)->enabled);
    // Properties needs exactly one icon: disabled with none selected, as above, disabled with two
    // here, and enabled again below with B alone.
    EXPECT_FALSE(w.view->update_command(ID_ICON_PROPERTIES)->enabled);
    w.click(w.device({100, -250}));
    w.click(w.centre(*chart.b));
    EXPECT_TRUE(w.view->update_command(ID_ICON_PROPERTIES)->enabled);
}

TEST(FlowchartView, DamagedIconsOnTheClipboardGiveAMessageAndChangeNothing) {
    ui_test::ensure_application();
    SmallChart chart;
    ViewWindow w(chart.main);
    auto* data = new QMimeData;
    // Nine bytes are given by count, because the second is a zero that would end a C string. The
    // format's name is the right one, so Paste is offered and the damage comes to light only when
    // the block is read.
    data->setData(IconClipboardFormat(), QByteArray("\x05\x00garbage", 9));
    QApplication::clipboard()->setMimeData(data);
    w.click(w.centre(*chart.a));
    QTest::keyClick(w.view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(labels(chart.main), "A B C");
    // An ASSERT, since the next line reads the first message. One message is expected for one
    // paste, and neither the labels nor the modified flag may change after the failed attempt.
    ASSERT_EQ(w.requests.messages.size(), 1U);
    EXPECT_NE(w.requests.messages[0].find("cannot be pasted"), std::string::npos);
    EXPECT_FALSE(w.document->IsModified());
}

// A simulation whose state the test sets by hand. The view holds a pointer to it and asks when a
// command arrives, so changing paused or current takes effect without another call to
// set_simulation. It starts out running and not paused.
class FakeSimulation : public ViewSimulation {
public:
    bool is_running() const override { return running; }
    bool is_paused() const override { return paused; }
    KVCommand* current_icon() const override { return current; }
    bool running = true;
    bool paused = false;
    KVCommand* current = nullptr;
};

TEST(FlowchartView, WhileASimulationRunsEditingIsRefusedAndF9MarksThePausedCurrentOrPickedIcon) {
    SmallChart chart;
    ViewWindow w(chart.main);
    w.click(w.centre(*chart.b));
    FakeSimulation simulation;
    simulation.current = chart.c;
    w.view->set_simulation(&simulation);
    // A simulation starts with nothing selected.
    chart.main.ClearSelection();

    // Running without a pause, the view ignores keys and clicks alike. B was clicked before the
    // simulation was set, so neither that earlier click nor the current icon C may turn into a
    // target for Delete or F9.
    QTest::keyClick(w.view, Qt::Key_Delete);
    QTest::keyClick(w.view, Qt::Key_F9);  // running, not paused: nothing
    w.click(w.centre(*chart.a));          // nor does a click pick an icon
    EXPECT_EQ(labels(chart.main), "A B C");
    EXPECT_EQ(selected_labels(chart.main), "");
    EXPECT_FALSE(chart.b->HasBreakpoint());
    EXPECT_FALSE(chart.c->HasBreakpoint());

    // Paused is still running as far as editing goes; only picking an icon and setting breakpoints
    // become possible.
    simulation.paused = true;
    QTest::keyClick(w.view, Qt::Key_F9);
    EXPECT_FALSE(chart.b->HasBreakpoint());
    EXPECT_TRUE(chart.c->HasBreakpoint()) << "nothing picked: the icon the simulation stands on";

    // Paused, a click picks an icon, and F9 marks it; a drag moves nothing.
    w.click(w.centre(*chart.a));
    EXPECT_EQ(selected_labels(chart.main), "A");
    // A picked icon takes precedence over the one the simulation stands on: F9 now marks A. C
    // keeps the breakpoint it got above, which shows that it was not toggled a second time.
    QTest::keyClick(w.view, Qt::Key_F9);
    EXPECT_TRUE(chart.a->HasBreakpoint());
    EXPECT_TRUE(chart.c->HasBreakpoint());
    // The same drag that gives "B C A" when no simulation is set.
    w.drag(w.centre(*chart.a), w.centre(*chart.c));
    EXPECT_EQ(labels(chart.main), "A B C");

    // A double click only explains; there is no context menu.
    QTest::mouseDClick(w.viewport(), Qt::LeftButton, Qt::NoModifier, w.centre(*chart.a));
    EXPECT_EQ(chart.a->requests, 0);
    // The whole list is compared, so this is also the only message of the test: the Delete, the F9
    // and the drag refused earlier did so silently.
    EXPECT_EQ(w.requests.messages, std::vector<std::string>{"Simulation must be stopped before icons can be edited."});
    w.view->open_context_menu(w.viewport()->mapToGlobal(w.centre(*chart.a)));
    EXPECT_EQ(w.view->last_context_menu(), nullptr);
}

// ---- context menu ---------------------------------------------------------------

TEST(FlowchartView, ContextMenuByRightClickOffersWhatThePointAllows) {
    struct Case {
        const char* where;
        std::function<KVPoint(SmallChart&)> point;
        bool menu;
        bool icon_commands;
        const char* selected_after;
    };
    // The middle of an icon in logical units; w.device turns it into a pixel later, once the case
    // has a window.
    const auto centre_of = [](const KVCommand& icon) {
        const KVRect r = icon.GetIconRect();
        return KVPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    };
    const Case cases[] = {
        {"empty space",
         [](SmallChart&) {
             return KVPoint{100, -250};
         },
         false, false, ""},
        {"END terminal", [&](SmallChart& s) { return centre_of(*s.main.icons().back()); }, false, false, ""},
        {"BEGIN terminal", [&](SmallChart& s) { return centre_of(*s.main.icons().front()); }, true, false, ""},
        {"icon B", [&](SmallChart& s) { return centre_of(*s.b); }, true, true, "B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        clear_clipboard();
        SmallChart chart;
        ViewWindow w(chart.main);
        // Gives the right click a selection to replace: C must be gone afterwards in all four
        // cases, with B selected only in the last.
        w.click(w.centre(*chart.c));  // the click changes or clears this selection
        const QPoint at = w.device(c.point(chart));
        // The event is built and sent by hand, with the position both in the viewport and on the
        // screen, since the view places its menu by the screen point. sendEvent returns after the
        // event was handled, so the results can be checked at once.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, w.viewport()->mapToGlobal(at));
        QApplication::sendEvent(w.viewport(), &event);
        EXPECT_EQ(selected_labels(chart.main), c.selected_after);
        QMenu* menu = w.view->last_context_menu();
        ASSERT_EQ(menu != nullptr, c.menu);
        if (menu == nullptr) {
            continue;
        }
        std::map<int, QAction*> items;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator()) {
                // The command's id travels in the action's data, so items are found by id and not
                // by their text or place. A missing command makes at() throw below, which fails
                // the test.
                items[action->data().toInt()] = action;
            }
        }
        EXPECT_EQ(items.at(ID_POPUP_CUT)->text(), "&Cut");
        for (const int id : {ID_POPUP_CUT, ID_POPUP_COPY, ID_POPUP_DELETE, ID_POPUP_BREAKPOINT}) {
            EXPECT_EQ(items.at(id)->isEnabled(), c.icon_commands) << id;
        }
        EXPECT_EQ(items.at(ID_POPUP_PROPERTIES)->isEnabled(), c.icon_commands);
        EXPECT_EQ(menu->defaultAction(), items.at(ID_POPUP_PROPERTIES));
        EXPECT_FALSE(items.at(ID_POPUP_PASTE)->isEnabled());  // nothing on the clipboard
        if (c.icon_commands) {
            // Properties goes first, while B still exists; Delete then removes it. trigger() does
            // nothing on a disabled action, so the labels also confirm that Delete was enabled.
            items.at(ID_POPUP_PROPERTIES)->trigger();
            items.at(ID_POPUP_DELETE)->trigger();
            EXPECT_EQ(labels(chart.main), "A C");
        }
        // The menu opens without waiting and would otherwise still be open when the next case
        // builds its window.
        menu->close();
    }
}

TEST(FlowchartView, ContextMenuFromTheKeyboardOpensAtTheSelectedIconsCorner) {
    SmallChart chart;
    ViewWindow w(chart.main);
    // With nothing selected there is no icon to open the menu at, so the key has no effect.
    QTest::keyClick(w.view, Qt::Key_Menu);
    EXPECT_EQ(w.view->last_context_menu(), nullptr);

    w.click(w.centre(*chart.a));
    QTest::keyClick(w.view, Qt::Key_Menu);
    QMenu* menu = w.view->last_context_menu();
    ASSERT_NE(menu, nullptr);
    const KVRect r = chart.a->GetIconRect();
    // The corner is the icon's lower right one, turned from logical units into viewport pixels and
    // from there into a screen position.
    EXPECT_EQ(menu->pos(), w.viewport()->mapToGlobal(w.device({r.right, r.bottom})));
    QAction* properties = menu->defaultAction();
    ASSERT_NE(properties, nullptr);
    EXPECT_TRUE(properties->isEnabled());
    properties->trigger();
    EXPECT_EQ(chart.a->requests, 1);
    menu->close();
}

// ---- the toolbox's drag -----------------------------------------------------------

TEST(FlowchartView, DraggingFromTheToolboxInsertsWhereReleasedAndNothingOverTheToolbox) {
    struct Case {
        const char* name;
        int button;   // the toolbox button dragged
        int command;  // its command; the drag's cursor is the command less 32655
        bool over_view;
        const char* after;
    };
    const Case cases[] = {
        {"a decision released over the view", 3, ID_INSERT_DECISION, true, "A B Decision C"},
        {"a loop released over the view", 6, ID_INSERT_LOOP, true, "A B Loop C"},
        {"a calculation released over the view", 8, ID_INSERT_CALCULATION, true, "A B Calculation C"},
        {"an output released over the view", 1, ID_INSERT_OUTPUT, true, "A B Output C"},
        {"a decision released over the toolbox", 3, ID_INSERT_DECISION, false, "A B C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallChart chart;
        ViewWindow w(chart.main);
        CCommandToolbar* toolbox = w.toolbox;
        const QPoint button = CCommandToolbar::button_rect(c.button).center();
        ASSERT_EQ(toolbox->command_at(button), c.command);
        // The toolbox has the mouse from press to release, so even a point over the view must be
        // given in the toolbox's coordinates. It goes through the screen: the centre of B in the
        // viewport, then global, then relative to the toolbox.
        const QPoint target = toolbox->mapFromGlobal(w.viewport()->mapToGlobal(w.centre(*chart.b)));
        QTest::mousePress(toolbox, Qt::LeftButton, Qt::NoModifier, button);
        EXPECT_EQ(toolbox->cursor_id(), c.command - 32655);
        QTest::mouseMove(toolbox, target);
        // Lets the view handle what the toolbox relayed before the arrow's visibility and place
        // are checked.
        QApplication::processEvents();
        EXPECT_TRUE(w.view->insertion_arrow().isVisible());
        // The arrow stands in for the flowline's own mark meanwhile.
        ASSERT_EQ(chart.main.get_insert_point(), chart.b);
        EXPECT_FALSE(chart.b->has_insert_mark());
        const KVPoint mark = chart.b->GetInsertMarkPoint();
        const KVRect b = chart.b->GetIconRect();
        // The mark's point is an offset from the icon's top left corner, so the two are added in
        // logical units first and turned into pixels afterwards.
        EXPECT_EQ(w.view->insertion_arrow().pos(), w.device({b.left + mark.x, b.top + mark.y}));
        // 30 pixels below the button's centre is still over the toolbox, so that case drags out to
        // the view, comes back and is released where nothing may be inserted.
        const QPoint release = c.over_view ? target : button + QPoint(0, 30);
        // The pointer is moved to the place of release first, as a real mouse would be, so that
        // the drag's feedback is up to date when the button goes up.
        QTest::mouseMove(toolbox, release);
        QTest::mouseRelease(toolbox, Qt::LeftButton, Qt::NoModifier, release);
        EXPECT_EQ(toolbox->cursor_id(), 0);
        QApplication::processEvents();
        EXPECT_EQ(labels(chart.main), c.after);
        EXPECT_FALSE(w.view->insertion_arrow().isVisible());
        ASSERT_NE(chart.main.get_insert_point(), nullptr);
        // Whether the drop inserted something or not, the flowline draws its own mark again once
        // the arrow is gone; otherwise the user could not see where the next paste goes.
        EXPECT_TRUE(chart.main.get_insert_point()->has_insert_mark());
        EXPECT_EQ(w.document->IsModified(), c.over_view);
    }
}

TEST(FlowchartView, ToolboxStartsNoDragWithoutAViewOrBetweenButtons) {
    ui_test::ensure_application();
    // The toolbox asks this function for its view. The cast gives the lambda the pointer type it
    // has to return, which a bare nullptr would not.
    CCommandToolbar lonely([] { return static_cast<CKelvarView*>(nullptr); }, ui_test::insert_buttons());
    // No window lays this toolbox out, so it gets its natural size by hand and the button's
    // rectangle lies inside it.
    lonely.resize(lonely.sizeHint());
    EXPECT_FALSE(lonely.is_command_enabled(ID_INSERT_DECISION));
    QTest::mousePress(&lonely, Qt::LeftButton, Qt::NoModifier, CCommandToolbar::button_rect(3).center());
    EXPECT_EQ(lonely.dragged_command(), 0);

    SmallChart chart;
    ViewWindow w(chart.main);
    // (1, 1) is inside the toolbox but on none of its buttons.
    QTest::mousePress(w.toolbox, Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_EQ(w.toolbox->dragged_command(), 0);
    // Turns off the loop alone: button 6, the loop, must not start a drag, while button 0 still
    // does.
    w.toolbox->set_command_enabled([](int id) { return id != ID_INSERT_LOOP; });
    QTest::mousePress(w.toolbox, Qt::LeftButton, Qt::NoModifier, CCommandToolbar::button_rect(6).center());
    EXPECT_EQ(w.toolbox->dragged_command(), 0);
    QTest::mousePress(w.toolbox, Qt::LeftButton, Qt::NoModifier, CCommandToolbar::button_rect(0).center());
    EXPECT_EQ(w.toolbox->dragged_command(), ID_INSERT_INPUT);
    EXPECT_EQ(w.toolbox->cursor_id(), 147);
    // Ends the drag over the toolbox, so that nothing is inserted and no drag is left open when
    // the window goes away.
    QTest::mouseRelease(w.toolbox, Qt::LeftButton, Qt::NoModifier, CCommandToolbar::button_rect(0).center());
}

// ---- zoom ------------------------------------------------------------------------

TEST(FlowchartView, ZoomKeysSetTheFactorAndKeepTheLogicalCentre) {
    struct Step {
        Qt::Key key;
        double factor;
        int checked;
    };
    const Step steps[] = {{Qt::Key_F3, 0.2, ID_ZOOM_50},
                          {Qt::Key_F2, 0.1, ID_ZOOM_25},
                          {Qt::Key_F4, 0.4, ID_ZOOM_100},
                          {Qt::Key_F4, 0.4, ID_ZOOM_100},
                          {Qt::Key_F2, 0.1, ID_ZOOM_25}};
    SmallChart chart;
    ViewWindow w(chart.main, QSize(500, 400));
    EXPECT_DOUBLE_EQ(w.view->get_zoom_factor(), 0.4);
    // Large enough to scroll at every level. At 25% the chart is 900 by 1350 pixels, still more
    // than the 500 by 400 window, so the centre at pixel (400, 600) can be kept; in a smaller
    // chart the scroll limits would shift it.
    w.view->SetExtent(9000, 13500);
    w.view->CentreOnLogical(4000, -6000);
    const KVPoint centre = w.view->GetLogicalCentre();
    // Scroll positions are whole pixels, and a pixel at 100% is 1 / 0.4 = 2.5 units, so the centre
    // is met only to within about 3 units.
    ASSERT_NEAR(centre.x, 4000, 3);
    ASSERT_NEAR(centre.y, -6000, 3);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.factor);
        const QPoint scroll = w.view->get_scroll_position();
        const double before = w.view->get_zoom_factor();
        QTest::keyClick(w.view, step.key);
        EXPECT_DOUBLE_EQ(w.view->get_zoom_factor(), step.factor);
        EXPECT_EQ(w.view->get_device_total_size(),
                  QSize(static_cast<int>(9000 * step.factor), static_cast<int>(13500 * step.factor)));
        const KVPoint now = w.view->GetLogicalCentre();
        // The tolerance grows as the zoom shrinks, as a pixel covers more units: 2 / 0.4 + 3 = 8
        // units at 100%, 2 / 0.1 + 3 = 23 at 25%. The comparison is with the first centre and not
        // the previous one, so rounding must not add up over the steps.
        EXPECT_NEAR(now.x, 4000, 2 / step.factor + 3);
        EXPECT_NEAR(now.y, -6000, 2 / step.factor + 3);
        for (const int id : {ID_ZOOM_100, ID_ZOOM_50, ID_ZOOM_25}) {
            EXPECT_TRUE(w.view->update_command(id)->enabled);
            // The three levels behave like radio buttons: enabled at any time, with just the
            // current one checked.
            EXPECT_EQ(w.view->update_command(id)->checked, id == step.checked);
        }
        // True for the second F4 only. Choosing the current level again must not centre anew,
        // which could shift the view by a rounding pixel.
        if (before == step.factor) {
            EXPECT_EQ(w.view->get_scroll_position(), scroll);  // the current level again: nothing
        }
    }
}

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    // Returning false passes the event on, so that the watched widget still paints itself; true
    // would swallow it.
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

TEST(FlowchartView, AZoomThatShowsOrHidesAScrollBarLaysTheViewOutAtOnce) {
    // 3000 units wide: 1200 pixels at 100 %, wider than the window; 300
    // pixels at 25 %, narrower. The view is laid out and centred before the
    // next event, so that the frame painted next is the final one and
    // nothing is left to paint after it.
    struct Step {
        Qt::Key key;
        bool horizontal_bar;
    };
    const Step steps[] = {{Qt::Key_F2, false}, {Qt::Key_F4, true}, {Qt::Key_F2, false}, {Qt::Key_F4, true}};
    SmallChart chart;
    ViewWindow w(chart.main, QSize(500, 400));
    w.view->SetExtent(3000, 13500);
    w.view->CentreOnLogical(1500, -6000);
    QApplication::processEvents();
    PaintCounter counter;
    // Finds children at any depth, so the viewport and the scroll bars are all watched. The view
    // itself is not in the list. A widget made after this point would go uncounted.
    for (QWidget* widget : w.view->findChildren<QWidget*>()) {
        widget->installEventFilter(&counter);
    }
    for (const Step& step : steps) {
        SCOPED_TRACE(w.view->get_zoom_factor());
        QTest::keyClick(w.view, step.key);
        // Paints the window at once instead of waiting for the event loop. The count is set to
        // zero right after it, so whatever is counted later is a second paint that a finished
        // layout would not need.
        w.window->repaint();
        counter.paints = 0;
        // Asks whether the bar would show within the view, whatever the state of the windows
        // around it.
        const bool bar = w.view->horizontalScrollBar()->isVisibleTo(w.view);
        const QSize size = w.viewport()->size();
        const KVRect visible = w.view->GetVisibleRect();
        EXPECT_EQ(bar, step.horizontal_bar);
        // A bar's range is the part that does not fit: at 100% 1200 pixels less the viewport's
        // width, at 25% a negative difference and therefore 0.
        EXPECT_EQ(w.view->horizontalScrollBar()->maximum(),
                  std::max(0, w.view->get_device_total_size().width() - size.width()));
        EXPECT_EQ(w.view->verticalScrollBar()->maximum(),
                  std::max(0, w.view->get_device_total_size().height() - size.height()));
        // A layout put off until the next event would happen here and show up as another viewport
        // size, visible part or paint.
        QApplication::processEvents();
        EXPECT_EQ(w.view->horizontalScrollBar()->isVisibleTo(w.view), bar);
        EXPECT_EQ(w.viewport()->size(), size);
        const KVRect after = w.view->GetVisibleRect();
        EXPECT_EQ(std::tie(after.left, after.top, after.right, after.bottom),
                  std::tie(visible.left, visible.top, visible.right, visible.bottom));
        // Only the height is compared. At 25% the chart is narrower than the window, so there is
        // nothing to scroll sideways and the horizontal centre cannot be kept.
        EXPECT_NEAR(w.view->GetLogicalCentre().y, -6000, 2 / w.view->get_zoom_factor() + 3);
        EXPECT_EQ(counter.paints, 0);
    }
}

TEST(FlowchartView, ZoomSizesDefaultPageAndLineAndAnEmptyTotal) {
    SmallChart chart;
    ViewWindow w(chart.main);
    w.view->SetZoomSizes({0, 0});
    // A total of zero becomes one unit each way, so the extent is never empty.
    EXPECT_EQ(w.view->get_total_size(), (KVSize{1, 1}));
    w.view->SetZoomSizes({9000, 13500});
    // All at factor 0.4: 9000 by 13500 units make 3600 by 5400 pixels. With no page or line given,
    // a page is a tenth of the total, 360 by 540, and a line a tenth of a page, 36 by 54.
    EXPECT_EQ(w.view->get_device_total_size(), QSize(3600, 5400));
    EXPECT_EQ(w.view->get_device_page_size(), QSize(360, 540));
    EXPECT_EQ(w.view->get_device_line_size(), QSize(36, 54));
    // Sizes given explicitly are only scaled: a page of 1000 by 2000 units becomes 400 by 800
    // pixels, a line of 100 by 50 becomes 40 by 20.
    w.view->SetZoomSizes({9000, 13500}, {1000, 2000}, {100, 50});
    EXPECT_EQ(w.view->get_device_page_size(), QSize(400, 800));
    EXPECT_EQ(w.view->get_device_line_size(), QSize(40, 20));
}

TEST(FlowchartView, VisibleRectAndTitles) {
    SmallChart chart;
    ViewWindow w(chart.main);
    const KVRect visible = w.view->GetVisibleRect();
    EXPECT_EQ(visible.left, 0);
    EXPECT_EQ(visible.top, 0);
    // The last visible pixel is width - 1, counted from 0, and the result may be off by about one
    // pixel, which is 2.5 units here. The bottom is negative because logical y falls on the way
    // down.
    EXPECT_NEAR(visible.right, (w.viewport()->width() - 1) / 0.4, 3);
    EXPECT_NEAR(visible.bottom, -(w.viewport()->height() - 1) / 0.4, 3);
    // The chart is called "Main" but is not the document's own main macro, so it gets the title of
    // an ordinary one. What decides is which flowline it is, not its name.
    EXPECT_EQ(w.view->GetViewTitle("blink.tsf"), "Macro - Main");
    // Without a flowline set, the first update takes the document's main macro. OnNewDocument has
    // to come before it, so that the macro exists by then.
    w.view->SetFlowline(nullptr);
    ASSERT_TRUE(w.document->OnNewDocument());
    w.view->OnInitialUpdate();
    EXPECT_EQ(w.view->GetFlowline(), w.document->GetMainMacro());
    EXPECT_EQ(w.view->GetViewTitle("blink.tsf"), "blink.tsf - Main");
}

// ---- printing ----------------------------------------------------------------------

// What a tool printed (standard output and error together), through a file
// beside the one it reads.
std::string run(const std::vector<std::string>& argv, const std::string& beside) {
    // The outcome of the run is not checked here. If the tool gives no output the text is empty,
    // and the callers fail on what they look for in it. A second run beside the same file uses the
    // same output file, so the text is read back before returning.
    platform::ProcessOptions options;
    options.output_file = beside + ".out";
    options.timeout_ms = 60000;
    platform::run_process(argv, options, std::string());
    std::string out;
    platform::read_whole_file(options.output_file, out);
    return out;
}

int pdf_pages(const std::string& path) {
    const std::string info = run({"pdfinfo", path}, path);
    // Six is the length of "Pages:"; stoi skips the blanks after it and stops at the end of the
    // number. If the line is missing, the result is -1, which no expected count equals.
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// Each test gets a folder of its own that is removed afterwards with everything in it, the PDF
// files as well as the tools' output and pictures.
class FlowchartPrinting : public ::testing::Test {
protected:
    void SetUp() override { m_dir = platform::make_temporary_folder("tessarin-print-"); }
    void TearDown() override { platform::remove_folder_tree(m_dir); }
    std::string m_dir;
};

TEST_F(FlowchartPrinting, PagesAcrossAndDownFromTheFlowlinesSize) {
    struct Case {
        KVSize size;
        int pages;
        int printed;
    };
    // The small chart's icons all stand on the top row of pages: the rows
    // below it would print blank and are left out.
    const Case cases[] = {
        {{1800, 2700}, 1, 1}, {{1900, 2700}, 1, 1}, {{2000, 2700}, 2, 2}, {{1800, 2701}, 2, 1}, {{2000, 5400}, 4, 2}};
    // A page of 190 by 270 mm holds 1900 by 2700 units, ten to the millimetre. An exact fit takes
    // one page and one unit more takes another: 2701 high gives two rows. 2000 by 5400 gives 2
    // across and 2 down, 4 in the layout, of which the upper row of 2 is printed.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.cx << " x " << c.size.cy);
        EXPECT_EQ(lay_out_pages(c.size, {1900, 2700}).page_count(), c.pages);
        SmallChart chart;
        chart.main.set_size(c.size);
        ViewWindow w(chart.main);
        // Selects an icon so that there is something to clear: a selected icon is drawn inverted,
        // and printing drops the selection beforehand.
        w.click(w.centre(*chart.b));
        const std::string path = m_dir + "/chart.pdf";
        ASSERT_TRUE(w.view->print_to_pdf(QString::fromStdString(path)));
        EXPECT_EQ(pdf_pages(path), c.printed);
        EXPECT_TRUE(chart.main.selection().empty());  // the pages show no inverted icons
    }
}

TEST(FlowchartPrintLayout, RowsBelowTheIconsAreLeftOut) {
    struct Case {
        PrintLayout layout;
        std::int32_t drawn;
        int down;
    };
    // Rows are rounded up with pages 2700 high: 2700 needs one, 2701 two, and 72850 needs 27 of
    // 28, as 26 rows end at 70200. One row is left even when nothing is drawn, and a depth beyond
    // the layout, as in 99999, adds no rows to the three there are.
    const Case cases[] = {
        {{2, 5}, 2700, 1}, {{2, 5}, 2701, 2}, {{1, 5}, 0, 1}, {{1, 3}, 99999, 3}, {{1, 28}, 72850, 27}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawn);
        const PrintLayout trimmed = without_blank_rows(c.layout, c.drawn, 2700);
        EXPECT_EQ(trimmed.pages_down, c.down);
        EXPECT_EQ(trimmed.pages_across, c.layout.pages_across);
    }
}

// A long flowchart, its height fitted in steps as the view fits it: every
// page shows icons (the last one the END), and the insertion mark the user
// left in the window is on no page, yet still in the window afterwards.
TEST_F(FlowchartPrinting, ALongFlowchartPrintsNoBlankPageAndNoInsertionMark) {
    // About 512 icons on pages 250 mm high: as many as make the fitted
    // height (in steps of 1350 units) reach a row of pages further down than
    // the icons do.
    auto make = [](KVFlowline& main, int icons) {
        main.InitMacro("Main");
        for (int i = 0; i < icons; ++i) main.InsertAtEnd(calculation({"x = " + std::to_string(i % 100)}));
        // The size is fitted once the icons are in, and they are then placed from the view's
        // origin, so that the positions read below are those the view works with.
        main.FitScrollSize(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
        main.place(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
    };
    // Rounds up to whole pages of 2500 units, which is 250 mm: 2500 gives 1 and 2501 gives 2.
    auto rows_of = [](std::int64_t height) { return (height + 2499) / 2500; };
    const QSizeF page_mm(190, 250);
    int icons = 500;
    // Looks for the first count of icons at which the fitted height needs more rows of pages than
    // the icons reach. The ASSERT ends the search with a failure if no count below 560 does.
    for (;; ++icons) {
        ASSERT_LT(icons, 560);
        KVFlowline probe;
        make(probe, icons);
        const KVCommand& last = *probe.icons().back();
        // How far down the last icon reaches, as a positive number: its y is negative, its cell's
        // height is taken off to get to the lower edge, and the sign is turned round.
        const std::int64_t reached = -(last.get_position().y - last.GetCellRect().height());
        // The 100 units are a margin: a count at which the icons end just before a page's edge is
        // not accepted, since slightly more depth there would fill the extra row after all.
        if (rows_of(probe.get_size().cy) > rows_of(reached + 100)) break;
    }
    KVFlowline marked_chart;
    make(marked_chart, icons);
    KVFlowline plain_chart;
    make(plain_chart, icons);
    ViewWindow marked(marked_chart);
    // The fourth icon from the top stands on the first page, the one whose picture is compared at
    // the end.
    KVCommand* at = std::next(marked_chart.icons().begin(), 3)->get();
    marked_chart.SetInsertPoint(at);
    ASSERT_TRUE(at->has_insert_mark());
    const std::string marked_pdf = m_dir + "/marked.pdf";
    ASSERT_TRUE(marked.view->print_to_pdf(QString::fromStdString(marked_pdf), page_mm));
    // Printing may hide the mark for its own drawing but has to put it back for the window.
    EXPECT_TRUE(at->has_insert_mark());
    ViewWindow plain(plain_chart);
    const std::string plain_pdf = m_dir + "/plain.pdf";
    ASSERT_TRUE(plain.view->print_to_pdf(QString::fromStdString(plain_pdf), page_mm));

    const int pages = pdf_pages(marked_pdf);
    ASSERT_GT(pages, 1);
    EXPECT_EQ(pdf_pages(plain_pdf), pages);
    // More rows than the icons fill: the flowline's fitted height alone
    // would give a last page with nothing on it.
    EXPECT_GT(lay_out_pages(marked_chart.get_size(), {1900, 2500}).page_count(), pages);
    // pdftotext ends each page with a form feed.
    const std::string text = run({"pdftotext", "-layout", marked_pdf, "-"}, marked_pdf);
    std::size_t from = 0;
    for (int page = 1; page <= pages; ++page) {
        const std::size_t end = text.find('\f', from);
        // An ASSERT, because the text of the page is cut at this position; it fails when there are
        // fewer form feeds than pages.
        ASSERT_NE(end, std::string::npos) << "page " << page;
        const std::string on_page = text.substr(from, end - from);
        EXPECT_NE(on_page.find_first_not_of(" \n"), std::string::npos) << "page " << page << " is blank";
        if (page == pages) {
            EXPECT_NE(on_page.find("END"), std::string::npos) << on_page;
        }
        // Steps over the form feed to the start of the next page.
        from = end + 1;
    }
    // The first page, where the mark stood, looks as it does with no mark.
    run({"pdftoppm", "-f", "1", "-l", "1", "-r", "40", "-gray", marked_pdf, m_dir + "/marked"}, marked_pdf);
    run({"pdftoppm", "-f", "1", "-l", "1", "-r", "40", "-gray", plain_pdf, m_dir + "/plain"}, plain_pdf);
    std::string marked_page, plain_page;
    // pdftoppm pads the page number to the digits of the document's page count, so page 1 is "-01"
    // from ten pages on and "-1" below that. A hundred pages or more would need a third form.
    ASSERT_TRUE(
        platform::read_whole_file(m_dir + "/marked-" + std::string(pages >= 10 ? "01" : "1") + ".pgm", marked_page));
    ASSERT_TRUE(
        platform::read_whole_file(m_dir + "/plain-" + std::string(pages >= 10 ? "01" : "1") + ".pgm", plain_page));
    // Compared outside EXPECT_EQ, which would print the bytes of both pictures on a failure.
    EXPECT_TRUE(marked_page == plain_page) << "the insertion mark was printed";
}

TEST_F(FlowchartPrinting, TheSecondColumnIsPageTwo) {
    // A decision in another's right branch pushes a label past the first
    // page's width of 1900 units.
    KVFlowline main;
    main.InitMacro("Main");
    auto outer = decision("x");
    auto inner = decision("y");
    // Icons in the lower branches widen them, moving the right ones outward.
    outer->lower_branch().InsertAtEnd(calculation({"x = 2"}));
    inner->lower_branch().InsertAtEnd(calculation({"x = 3"}));
    // The pointer stays good when inner is moved into the outer decision below: only the ownership
    // changes hands, the icon stays where it is in memory. The inner branches have to be filled
    // before that move, which leaves inner null.
    KVCommand* far = inner->right_branch().InsertAtEnd(calculation({"x = 1"}));
    far->SetLabel("FarRight");
    outer->right_branch().InsertAtEnd(std::move(inner));
    main.InsertAtEnd(std::move(outer));
    // 2000 units is just over one page's 1900, and 2700 is exactly one page high, so the layout is
    // two pages side by side.
    main.set_size({2000, 2700});
    ViewWindow w(main);
    const std::string path = m_dir + "/columns.pdf";
    ASSERT_TRUE(w.view->print_to_pdf(QString::fromStdString(path)));
    ASSERT_EQ(pdf_pages(path), 2);
    // Checks the chart itself: the label must begin beyond the first page's right edge, or the
    // text searches below would prove nothing about the second column.
    EXPECT_GT(far->GetIconRect().left + far->GetLabelOffset().x, 1900);
    const std::string page1 = run({"pdftotext", "-f", "1", "-l", "1", path, "-"}, path);
    const std::string page2 = run({"pdftotext", "-f", "2", "-l", "2", path, "-"}, path);
    EXPECT_NE(page1.find("BEGIN"), std::string::npos);
    // The label must be on the second page and absent from the first, and BEGIN the other way
    // round, so neither page repeats the other's part of the chart.
    EXPECT_EQ(page1.find("FarRight"), std::string::npos);
    EXPECT_NE(page2.find("FarRight"), std::string::npos);
    EXPECT_EQ(page2.find("BEGIN"), std::string::npos);
}

TEST_F(FlowchartPrinting, ALinkPlantedBesideTheFileIsNeverWrittenThrough) {
    SmallChart chart;
    ViewWindow w(chart.main);
    const std::string path = m_dir + "/chart.pdf";
    ASSERT_TRUE(platform::write_whole_file(m_dir + "/victim", "precious"));
    // The link stands under the name of the PDF with ".part" added and leads to the file "victim".
    // Printing must still succeed, and the text behind the link must come out unchanged.
    ASSERT_EQ(::symlink((m_dir + "/victim").c_str(), (path + ".part").c_str()), 0);
    ASSERT_TRUE(w.view->print_to_pdf(QString::fromStdString(path)));
    EXPECT_EQ(pdf_pages(path), 1);
    std::string victim;
    ASSERT_TRUE(platform::read_whole_file(m_dir + "/victim", victim));
    EXPECT_EQ(victim, "precious");
}

TEST_F(FlowchartPrinting, AFileThatCannotBeWrittenGivesAMessageAndNoFile) {
    SmallChart chart;
    ViewWindow w(chart.main);
    // The folder "missing" does not exist, so no file can be created in it, neither under the
    // final name nor with ".part" added.
    const std::string path = m_dir + "/missing/chart.pdf";
    EXPECT_FALSE(w.view->print_to_pdf(QString::fromStdString(path)));
    ASSERT_EQ(w.requests.messages.size(), 1U);
    // The message has to name the path, so that the user can tell which file could not be written.
    EXPECT_NE(w.requests.messages[0].find(path), std::string::npos);
    EXPECT_FALSE(platform::file_exists(path));
    EXPECT_FALSE(platform::file_exists(path + ".part"));
}

}  // namespace

// What a user meets in the program's windows: F1 opens the topic of the
// dialog or of the highlighted menu command; the toolbar's pictures and the
// frame's caption; Window > Cascade; the current icon kept clear of the
// floating windows at a breakpoint and the Variables window's rows; the pin
// connections dialog keeping its boxes still; a decision's texts clear of its
// lines and of each other; component windows wide enough for their captions.
#include "app_test_support.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/frame_simulation.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/dialogs/component_dialogs.h"
#include "tessarin/document/decision_cmd.h"
#include "tessarin/simui/component_window.h"
#include "tessarin/simui/sim_windows.h"
#include "tessarin/ui/icon_drawing.h"
#include "tessarin/ui/kelvar_view.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <set>

namespace {

using app_test::RunUntil;
using tessarin::CChildFrame;
using tessarin::CMainFrame;

class UserWindows : public app_test::FlowchartFixture {
protected:
    CKelvarView& view() { return *dynamic_cast<CKelvarView*>(frame().active_child()->get_view()->widget()); }
    KVFlowline& main() { return *doc().GetMainMacro(); }
    // The icon lies whole in the view and under none of the floating windows.
    void expect_shown_clear(const KVCommand& icon) {
        const KVRect body = icon.GetIconRect();
        const QRect at = QRect(view().viewport()->mapToGlobal(view().LogicalToDevice({body.left, body.top})),
                               view().viewport()->mapToGlobal(view().LogicalToDevice({body.right, body.bottom})))
                             .normalized();
        EXPECT_TRUE(QRect(view().viewport()->mapToGlobal(QPoint(0, 0)), view().viewport()->size()).contains(at));
        for (const QRect& window : frame().floating_windows()) EXPECT_FALSE(window.intersects(at)) << window.top();
    }
};

// ---- F1 ---------------------------------------------------------------------

// F1 pressed in a dialog the menus open shows that dialog's topic, as its
// "?" button does; the dialog stays open.
TEST_F(UserWindows, F1InADialogOpensTheDialogsTopic) {
    AddComponent("Switches");
    app->select_component(doc().get_components().front().get());
    const std::pair<int, int> cases[] = {
        {tessarin::ID_TARGET_PIC, 131211},       {tessarin::ID_EDIT_VARIABLES, 131226},
        {tessarin::ID_KEY_MAPPINGS, 131256},     {tessarin::ID_COMPONENT_CONNECTIONS, 131245},
        {tessarin::ID_CLOCK_SPEED, 131227},      {tessarin::ID_COMPILER_OPTIONS, 131228},
        {tessarin::ID_MACRO_NEW, 131231},        {tessarin::ID_APP_ABOUT, 131172},
        {tessarin::ID_MACRO_DESCRIPTION, 131258}};
    for (const auto& [command, topic] : cases) {
        bool open_after = false;
        dialog_answers.push_back([&](QDialog& dialog) {
            dialog.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            help_shown.clear();
            QWidget* focus = dialog.focusWidget() != nullptr ? dialog.focusWidget() : &dialog;
            QTest::keyClick(focus, Qt::Key_F1);
            open_after = dialog.isVisible();
            dialog.reject();
        });
        EXPECT_TRUE(frame().Execute(command)) << command;
        EXPECT_EQ(help_shown, std::vector<int>{topic}) << command;
        EXPECT_TRUE(open_after) << command;
    }
}

// F1 on a highlighted entry of the menu bar's menus, of the attached
// components' pop-up and of the icons' context menu shows that command's
// topic and closes the menu; a topic for each exists on the help page.
TEST_F(UserWindows, F1OnAHighlightedMenuCommandOpensItsTopic) {
    AddComponent("LEDs");
    frame().update_command_ui();
    std::vector<QMenu*> menus;
    for (QAction* top : frame().menuBar()->actions()) {
        if (top->menu() != nullptr) menus.push_back(top->menu());
    }
    std::unique_ptr<QMenu> icons = frame().context_menu("Icons");
    menus.push_back(icons.get());
    std::set<int> topics;
    const std::function<void(QMenu&)> walk = [&](QMenu& menu) {
        for (QAction* entry : menu.actions()) {
            if (entry->isSeparator() || !entry->isVisible()) continue;
            if (entry->menu() != nullptr) {
                walk(*entry->menu());
                continue;
            }
            const int command = entry->data().toInt();
            if (command <= 0) continue;
            menu.popup(frame().mapToGlobal(QPoint(40, 40)));
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
            menu.setActiveAction(entry);
            help_shown.clear();
            QTest::keyClick(&menu, Qt::Key_F1);
            EXPECT_EQ(help_shown, std::vector<int>{tessarin::command_help_context(command)})
                << entry->text().toStdString();
            EXPECT_FALSE(menu.isVisible()) << entry->text().toStdString();
            topics.insert(tessarin::command_help_context(command));
            menu.close();
        }
    };
    for (QMenu* menu : menus) walk(*menu);
    // Every command of the menus: File, Edit, View (with Zoom and the
    // attached component), Macro, Run, Window, Help and the icons' menu.
    EXPECT_GE(topics.size(), 55u);
    EXPECT_TRUE(topics.count(tessarin::HELP_COMMAND_BASE + tessarin::ID_ATTACHED_COMPONENT_FIRST));
    EXPECT_TRUE(topics.count(tessarin::HELP_COMMAND_BASE + tessarin::ID_ZOOM_50));
    EXPECT_TRUE(topics.count(tessarin::HELP_COMMAND_BASE + tessarin::ID_POPUP_BREAKPOINT));
    // F1 in the frame itself still opens the contents.
    help_shown.clear();
    QTest::keyClick(&frame(), Qt::Key_F1);
    EXPECT_EQ(help_shown, std::vector<int>{0});
}

// ---- toolbar and caption ----------------------------------------------------

QImage picture_of(const QAction& action) { return action.icon().pixmap(16, 16).toImage(); }

// Print, Cut, Copy and Paste each have a picture of their own, none of them
// the style's disk, bin or folder pictures that said something else.
TEST_F(UserWindows, ToolbarPicturesDifferFromEachOtherAndFromTheWrongOnes) {
    const int commands[] = {tessarin::ID_FILE_NEW,   tessarin::ID_FILE_OPEN, tessarin::ID_FILE_SAVE,
                            tessarin::ID_EDIT_CUT,   tessarin::ID_EDIT_COPY, tessarin::ID_EDIT_PASTE,
                            tessarin::ID_FILE_PRINT, tessarin::ID_APP_ABOUT};
    std::vector<QImage> pictures;
    for (int command : commands) {
        QAction* action = frame().toolbar_action(command);
        ASSERT_NE(action, nullptr) << command;
        ASSERT_FALSE(action->icon().isNull()) << command;
        pictures.push_back(picture_of(*action));
    }
    for (std::size_t a = 0; a < pictures.size(); ++a)
        for (std::size_t b = a + 1; b < pictures.size(); ++b)
            EXPECT_NE(pictures[a], pictures[b]) << commands[a] << " looks like " << commands[b];
    QStyle& style = *frame().style();
    for (QStyle::StandardPixmap wrong :
         {QStyle::SP_DriveFDIcon, QStyle::SP_TrashIcon, QStyle::SP_FileDialogNewFolder, QStyle::SP_DialogSaveButton}) {
        const QImage other = style.standardIcon(wrong).pixmap(16, 16).toImage();
        for (int command : {int(tessarin::ID_EDIT_CUT), int(tessarin::ID_EDIT_COPY), int(tessarin::ID_EDIT_PASTE),
                            int(tessarin::ID_FILE_PRINT)}) {
            EXPECT_NE(picture_of(*frame().toolbar_action(command)), other) << command;
        }
    }
    save_picture(*frame().toolbar(), "toolbar");
}

// The caption names the document once: with the flowchart window maximised
// it shows that window's caption in brackets, otherwise the document's title.
TEST_F(UserWindows, FrameCaptionNamesTheDocumentOnce) {
    doc().SetModifiedFlag(false);
    CChildFrame& child = *frame().active_child();
    ASSERT_TRUE(child.isMaximized());
    settle();
    EXPECT_EQ(frame().windowTitle(), "Tessarin - [Tessarin1 - Main]");
    child.showNormal();
    settle();
    EXPECT_EQ(frame().windowTitle(), "Tessarin - Tessarin1");
    child.showMaximized();
    settle();
    EXPECT_EQ(frame().windowTitle(), "Tessarin - [Tessarin1 - Main]");
    // A second window brought forward unmaximised.
    app->OpenMacroView(*doc().AddMacro("Helper", ""));
    doc().SetModifiedFlag(false);
    frame().active_child()->showNormal();
    settle();
    EXPECT_EQ(frame().windowTitle(), "Tessarin - Tessarin1");
}

// Changes not yet saved are marked in the caption: a new flowchart has them,
// saving clears the mark, an edit brings it back, and the mark follows the
// maximised window's caption too.
TEST_F(UserWindows, FrameCaptionMarksUnsavedChanges) {
    ASSERT_TRUE(frame().active_child()->isMaximized());
    frame().update_command_ui();
    EXPECT_EQ(frame().windowTitle(), "Tessarin - [Tessarin1 - Main] *") << "a new flowchart is not saved yet";
    chosen_files.push_back(dir() + "/lights.tsf");
    ASSERT_TRUE(frame().Execute(tessarin::ID_FILE_SAVE));
    settle();
    EXPECT_EQ(frame().windowTitle(), "Tessarin - [lights.tsf - Main]");
    main().SelectOnly(main().InsertAtEnd(main().CreateIcon(ID_INSERT_DELAY)));
    ASSERT_TRUE(frame().Execute(ID_EDIT_DELETE));
    EXPECT_EQ(frame().windowTitle(), "Tessarin - [lights.tsf - Main] *");
    frame().active_child()->showNormal();
    settle();
    EXPECT_EQ(frame().windowTitle(), "Tessarin - lights.tsf *");
    save_picture(frame(), "frame_caption_unsaved");
}

// Window > Cascade steps the windows by a caption's height, each keeping at
// least two thirds of the area, the active window on top and active.
TEST_F(UserWindows, CascadeKeepsTheWindowsLarge) {
    for (const char* name : {"ONE", "TWO", "THREE"}) app->OpenMacroView(*doc().AddMacro(name, ""));
    CChildFrame* active = frame().active_child();
    ASSERT_TRUE(frame().Execute(tessarin::ID_WINDOW_CASCADE));
    settle();
    const QSize area = frame().mdi_area()->viewport()->size();
    std::set<int> lefts;
    for (CChildFrame* child : frame().child_frames()) {
        EXPECT_FALSE(child->isMaximized());
        EXPECT_GE(child->width(), area.width() * 2 / 3) << child->windowTitle().toStdString();
        EXPECT_GE(child->height(), area.height() * 2 / 3) << child->windowTitle().toStdString();
        EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(child->geometry())) << child->windowTitle().toStdString();
        lefts.insert(child->x());
    }
    EXPECT_EQ(lefts.size(), 4u) << "each window steps from the one before";
    EXPECT_EQ(frame().active_child(), active);
    EXPECT_EQ(frame().mdi_area()->subWindowList(QMdiArea::StackingOrder).back(), active);
    save_picture(frame(), "frame_cascaded");
}

// ---- simulation -------------------------------------------------------------

// A flowchart that reaches the bottom of its window: as the simulation
// starts, the Variables and Call Stack windows open beside the flowchart, not
// over it, so that the icon being run stays in sight without scrolling, and
// clear of each other and of the PIC.
TEST_F(UserWindows, VariablesAndCallStackOpenBesideTheFlowchart) {
    for (int i = 0; i < 20; ++i) main().InsertAtEnd(main().CreateIcon(ID_INSERT_CALCULATION));
    doc().get_variables().AddVariable("COUNT");
    view().on_update();
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STEP_INTO));
    settle();
    QWidget& variables = frame().get_variables_window();
    QWidget& call_stack = frame().get_call_stack_window();
    ASSERT_TRUE(variables.isVisible());
    ASSERT_TRUE(call_stack.isVisible());
    const int scrolled = view().verticalScrollBar()->value();
    main().place(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
    const QRect in_sight(view().viewport()->mapToGlobal(QPoint(0, 0)), view().viewport()->size());
    int icons_in_sight = 0;
    for (const auto& icon : main().icons()) {
        const KVRect body = icon->GetIconRect();
        const QRect at = QRect(view().viewport()->mapToGlobal(view().LogicalToDevice({body.left, body.top})),
                               view().viewport()->mapToGlobal(view().LogicalToDevice({body.right, body.bottom})))
                             .normalized();
        if (!in_sight.intersects(at)) continue;
        ++icons_in_sight;
        for (QWidget* window : {&variables, &call_stack}) {
            EXPECT_FALSE(app_test::framed(frame(), *window).intersects(at))
                << window->windowTitle().toStdString() << " over an icon at " << at.top();
        }
    }
    EXPECT_GT(icons_in_sight, 8);
    std::vector<QWidget*> windows = {&variables, &call_stack, frame().get_pic_window()};
    for (QWidget* a : windows) {
        EXPECT_TRUE(frame().client_area().contains(app_test::framed(frame(), *a))) << a->windowTitle().toStdString();
        for (QWidget* b : windows) {
            if (a != b) {
                EXPECT_FALSE(app_test::framed(frame(), *a).intersects(app_test::framed(frame(), *b)));
            }
        }
    }
    // Steps down the part of the flowchart in sight need no scrolling.
    for (int step = 0; step < 8; ++step) {
        ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STEP_INTO));
        settle();
        ASSERT_NE(app->get_frame_simulation()->current_icon(), nullptr);
        expect_shown_clear(*app->get_frame_simulation()->current_icon());
    }
    EXPECT_EQ(view().verticalScrollBar()->value(), scrolled);
    save_picture(frame(), "frame_simulation_windows_beside_the_flowchart");
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
}

// In a frame too narrow for the Variables window beside the flowchart, paused
// at a breakpoint on an icon that lies under the Variables or Call Stack
// window, the view scrolls until the icon is clear of every floating window;
// the Variables window shows ten rows when it opens.
TEST_F(UserWindows, BreakpointIconIsScrolledClearOfTheFloatingWindows) {
    frame().showNormal();
    frame().setGeometry(QRect(QPoint(0, 0), QSize(640, 600)));
    settle();
    for (int i = 0; i < 30; ++i) main().InsertAtEnd(main().CreateIcon(ID_INSERT_CALCULATION));
    for (int i = 0; i < 12; ++i) doc().get_variables().AddVariable("V" + std::to_string(i));
    // Start and stop once, so that the simulation windows take their places.
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STEP_INTO));
    settle();
    const QRect variables = frame().get_variables_window().frameGeometry();
    ASSERT_TRUE(frame().get_variables_window().isVisible());
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
    settle();
    // The icon under the Variables window: the one drawn there now.
    view().GetFlowline()->place(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
    KVCommand* target = nullptr;
    for (const auto& icon : main().icons()) {
        const KVRect body = icon->GetIconRect();
        const QRect at(view().viewport()->mapToGlobal(view().LogicalToDevice({body.left, body.top})),
                       view().viewport()->mapToGlobal(view().LogicalToDevice({body.right, body.bottom})));
        if (icon->IsSelectable() && at.normalized().intersects(variables) &&
            view().viewport()->rect().contains(view().viewport()->mapFromGlobal(at.normalized().topLeft()))) {
            target = icon.get();
            break;
        }
    }
    ASSERT_NE(target, nullptr) << "an icon lies under the Variables window";
    target->SetBreakpoint(true);
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_RUN));
    ASSERT_TRUE(RunUntil([this] { return app->get_frame_simulation()->is_paused(); }));
    settle();
    ASSERT_EQ(app->get_frame_simulation()->current_icon(), target);
    expect_shown_clear(*target);
    save_picture(frame(), "frame_at_breakpoint");

    // Ten of the twelve variables show without scrolling.
    QTreeWidget& list = *frame().get_variables_window().List();
    ASSERT_EQ(list.topLevelItemCount(), 12);
    EXPECT_LE(list.visualItemRect(list.topLevelItem(::VariablesWindow::VISIBLE_ROWS - 1)).bottom(),
              list.viewport()->height());
}

// Stepped to the END of a long flowchart, whose end lies under the Variables
// window however far the drawing scrolls: the view scrolls past the end of
// the drawing until the END icon is clear of every floating window.
TEST_F(UserWindows, EndIconOfAStepRunIsScrolledClearOfTheVariablesWindow) {
    for (int i = 0; i < 30; ++i) main().InsertAtEnd(main().CreateIcon(ID_INSERT_CALCULATION));
    const KVCommand* end = main().icons().back().get();
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STEP_INTO));
    settle();
    ASSERT_TRUE(frame().get_variables_window().isVisible());
    for (int step = 0; step < 40 && app->get_frame_simulation()->current_icon() != end; ++step) {
        ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STEP_INTO));
        settle();
    }
    ASSERT_EQ(app->get_frame_simulation()->current_icon(), end);
    expect_shown_clear(*end);
    save_picture(frame(), "frame_at_end_of_step_run");
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STOP));
    settle();
}

// ---- pin connections --------------------------------------------------------

// Changing the selected pin or its port changes the status from one line to
// three and back; the list and the Port and Bit boxes stay where they are.
TEST_F(UserWindows, PinConnectionsBoxesStayWhileTheStatusWraps) {
    AddComponent("LCDDisplay");
    app->select_component(doc().get_components().front().get());
    bool checked = false;
    dialog_answers.push_back([&](QDialog& dialog) {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        auto& pins_dialog = dynamic_cast<CPinConnectionsDialog&>(dialog);
        auto& pins = *pins_dialog.pin_list;
        auto& ports = *pins_dialog.port_box;
        auto& status = *pins_dialog.status_label;
        const QRect list_place = pins.geometry();
        const QRect port_place = ports.geometry();
        std::set<int> line_counts;
        for (int row = 0; row < pins.topLevelItemCount(); ++row) {
            pins_dialog.select_pin(row);
            for (int port : {0, 1}) {
                pins_dialog.choose_port(port);
                settle();
                const int width = status.contentsRect().width();
                const QRect needed =
                    status.fontMetrics().boundingRect(QRect(0, 0, width, 1000), Qt::TextWordWrap, status.text());
                line_counts.insert(needed.height() / status.fontMetrics().lineSpacing());
                EXPECT_LE(needed.height(), status.contentsRect().height()) << status.text().toStdString();
                EXPECT_EQ(pins.geometry(), list_place);
                EXPECT_EQ(ports.geometry(), port_place);
            }
        }
        EXPECT_GE(line_counts.size(), 2u) << "the status wrapped differently";
        AppFixture::save_picture(dialog, "pin_connections_status");
        checked = true;
        dialog.accept();
    });
    ASSERT_TRUE(frame().Execute(tessarin::ID_COMPONENT_CONNECTIONS));
    EXPECT_TRUE(checked);
}

// ---- decision ---------------------------------------------------------------

struct Segment {
    QPointF a;
    QPointF b;
};

// A box meets a line of the pen's width.
bool meets(const QRectF& box, const Segment& line) {
    const double half = 2;
    const QRectF band = QRectF(line.a, line.b).normalized().adjusted(-half, -half, half, half);
    return box.intersects(band);
}

// Each decision's four texts keep clear of each other, of the diamond's
// selection box, of its lines to the branches and of the texts of the icon
// above it; for conditions short and long, swapped or not, with and without
// icons in the lower branch.
TEST_F(UserWindows, DecisionTextsKeepClearOfLinesAndOfEachOther) {
    struct Case {
        const char* condition;
        bool swapped;
        bool lower_icons;
    };
    const Case cases[] = {{"0", false, false},
                          {"COUNT < 10", false, false},
                          {"(A + B) * 3 > LIMIT_OF_THINGS", true, false},
                          {"X = 1", true, true},
                          {"A_VERY_LONG_NAME_FOR_A_FLAG != 0", false, true}};
    main().InsertAtEnd(main().CreateIcon(ID_INSERT_CALCULATION));
    std::vector<KVDecisionCmd*> decisions;
    for (const Case& c : cases) {
        auto* decision = dynamic_cast<KVDecisionCmd*>(main().InsertAtEnd(main().CreateIcon(ID_INSERT_DECISION)));
        ASSERT_NE(decision, nullptr);
        decision->set_condition(c.condition);
        decision->set_swapped(c.swapped);
        if (c.lower_icons) {
            KVFlowline& lower = decision->Branch(KVDecisionCmd::LOWER);
            lower.InsertAtEnd(lower.CreateIcon(ID_INSERT_CALCULATION));
        }
        decisions.push_back(decision);
        main().InsertAtEnd(main().CreateIcon(ID_INSERT_CALCULATION));
    }
    main().SelectOnly(decisions[1]);
    view().GetFlowline()->place(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
    const QFontMetricsF metrics(flowchart_font());
    const double text_height = metrics.ascent() + metrics.descent();
    for (std::size_t i = 0; i < decisions.size(); ++i) {
        const KVDecisionCmd& d = *decisions[i];
        const std::string name = cases[i].condition;
        const double x = d.get_position().x;
        const double y = d.get_position().y;
        const DecisionTextBoxes texts = decision_text_boxes(d);
        const std::vector<std::pair<const char*, QRectF>> boxes = {{"lower word", texts.lower_word},
                                                                   {"right word", texts.right_word},
                                                                   {"label", texts.label},
                                                                   {"condition", texts.condition}};
        const double lower_h = d.Branch(KVDecisionCmd::LOWER).GetExtent().height();
        const double right_h = d.Branch(KVDecisionCmd::RIGHT).GetExtent().height();
        const double xr = x + d.Branch(KVDecisionCmd::LOWER).GetExtent().width() + 200;
        const std::vector<Segment> lines = {
            {{x + 200, y - 50}, {xr, y - 50}},                   // to the right branch
            {{xr, y - 50}, {xr, y - 100 - right_h}},             // down the right branch
            {{x + 100, y - 100}, {x + 100, y - 100 - lower_h}},  // down the lower branch
            {{x + 100, y + 50}, {x + 100, y}},                   // in from the icon above
        };
        const double m = KVCommand::HIGHLIGHT_MARGIN;
        const QRectF selection(QPointF(x - m, y - 100 - m), QPointF(x + 200 + m, y + m));
        // The icon above's texts start 50 units above its lower edge.
        const double above_texts = y + 50 + 50 - text_height;
        for (std::size_t a = 0; a < boxes.size(); ++a) {
            EXPECT_FALSE(boxes[a].second.intersects(selection)) << name << ": " << boxes[a].first;
            EXPECT_LT(boxes[a].second.bottom(), above_texts) << name << ": " << boxes[a].first;
            for (const Segment& line : lines)
                EXPECT_FALSE(meets(boxes[a].second, line)) << name << ": " << boxes[a].first;
            for (std::size_t b = a + 1; b < boxes.size(); ++b) {
                EXPECT_FALSE(boxes[a].second.intersects(boxes[b].second))
                    << name << ": " << boxes[a].first << " and " << boxes[b].first;
            }
        }
        // The label keeps the offset where the right word leaves it room:
        // right of the word, on the word's row.
        EXPECT_GT(texts.label.left(), texts.right_word.right()) << name;
        EXPECT_EQ(texts.label.top(), texts.right_word.top()) << name;
    }
    settle();
    save_picture(frame(), "decisions");
}

// ---- component windows ------------------------------------------------------

// Each component window is wide enough for its caption, also after a LED
// bank is made smaller; windows added one after another do not overlap.
TEST_F(UserWindows, ComponentWindowsKeepTheirCaptionsWhole) {
    for (const char* tip : {"Dorvel1", "Dorvel4", "Switches", "LEDs", "LCDDisplay", "Dorvel1", "LEDs"}) {
        AddComponent(tip);
    }
    settle();
    QFont bold = QApplication::font();
    bold.setBold(true);
    std::vector<QWidget*> windows;
    for (const auto& component : doc().get_components()) {
        ::CComponentWnd* window = frame().FindComponentWindow(*component);
        ASSERT_NE(window, nullptr);
        windows.push_back(window);
        // The caption, a close button and a margin fit.
        const int caption = QFontMetrics(bold).horizontalAdvance(window->windowTitle());
        EXPECT_GE(window->width(), caption + 2 * QFontMetrics(bold).height()) << window->windowTitle().toStdString();
    }
    for (QWidget* a : windows) {
        for (QWidget* b : windows) {
            if (a == b) continue;
            EXPECT_FALSE(app_test::framed(frame(), *a).intersects(app_test::framed(frame(), *b)))
                << a->windowTitle().toStdString() << " over " << b->windowTitle().toStdString();
        }
    }
    // The LED bank made to one LED keeps its caption.
    ::CComponentWnd& leds = *frame().FindComponentWindow(*doc().get_components()[3]);
    ASSERT_EQ(leds.windowTitle(), "LEDs0");
    ASSERT_EQ(doc().get_components()[3]->get_component()->Control()->put_property("LEDCount", 1), tessarin::S_OK);
    leds.Layout();
    EXPECT_GE(leds.width(), QFontMetrics(bold).horizontalAdvance("LEDs0") + 2 * QFontMetrics(bold).height());
}

}  // namespace

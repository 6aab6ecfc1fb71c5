// What the user sees: every dialog as the program shows it, and the main
// frame simulating with its PIC, Variables, Call Stack and an LEDs window,
// written as PNG pictures into the build folder (tessarin_app_pictures) for a
// person to look at; the windows lie on the screen, clear of each other and
// of the menu bar.
#include "app_test_support.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/frame_simulation.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/document/icon_kind.h"
#include "tessarin/host/component_host.h"
#include "tessarin/simui/component_window.h"
#include "tessarin/simui/sim_windows.h"
#include "tessarin/ui/kelvar_view.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDockWidget>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include <filesystem>
#include <map>

namespace {

using app_test::ChooseListText;
using tessarin::CKelvarApp;
using tessarin::CMainFrame;

class ScreenPictures : public app_test::FlowchartFixture {
protected:
    // Answers the next dialog by showing it, taking its picture under the
    // name and closing it; its "?" must open the help topic (0: Qt's own
    // dialogs, which have none).
    void Picture(const std::string& name, int topic) {
        dialog_answers.push_back([this, name, topic](QDialog& dialog) {
            dialog.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << name;
            save_picture(dialog, "dialog_" + name);
            pictured.push_back(name);
            // Nothing of the dialog is cut: it is at least as large as its
            // layout asks.
            EXPECT_GE(dialog.width(), dialog.minimumSizeHint().width()) << name;
            EXPECT_GE(dialog.height(), dialog.minimumSizeHint().height()) << name;
            auto* help = dialog.findChild<QPushButton*>("1136");
            EXPECT_EQ(help != nullptr, topic != 0) << name;
            if (help != nullptr) {
                help_shown.clear();
                help->click();
                EXPECT_EQ(help_shown, std::vector<int>{topic}) << name;
                // The installed page holds the topic the button opens.
                EXPECT_NE(help_page.find("id=\"" + std::to_string(topic) + "\""), std::string::npos)
                    << name << ": the help page has no topic " << topic;
            }
            dialog.reject();
        });
    }

    std::vector<std::string> pictured;
    const std::string help_page = app_test::installed_help_page();
};

TEST_F(ScreenPictures, EveryDialogAsTheProgramShowsItWithItsHelpTopic) {
    struct Shot {
        const char* name;
        int command;
        int topic;
    };
    AddComponent("Switches");
    app->select_component(doc().get_components().front().get());
    const Shot commands[] = {
        {"target", tessarin::ID_TARGET_PIC, 131211},
        {"variables", tessarin::ID_EDIT_VARIABLES, 131226},
        {"key_mappings", tessarin::ID_KEY_MAPPINGS, 131256},
        {"pin_connections", tessarin::ID_COMPONENT_CONNECTIONS, 131245},
        {"clock_speed", tessarin::ID_CLOCK_SPEED, 131227},
        {"compiler_options", tessarin::ID_COMPILER_OPTIONS, 131228},
        {"new_macro", tessarin::ID_MACRO_NEW, 131231},
        {"edit_delete_macro", tessarin::ID_MACRO_EDIT, 131232},
        {"macro_description", tessarin::ID_MACRO_DESCRIPTION, 131258},
        {"export_macro", tessarin::ID_MACRO_EXPORT, 131237},
        {"print", tessarin::ID_FILE_PRINT, 0},
        {"print_preview", tessarin::ID_FILE_PRINT_PREVIEW, 0},
        {"about", tessarin::ID_APP_ABOUT, 131172},
    };
    for (const Shot& shot : commands) {
        Picture(shot.name, shot.topic);
        EXPECT_TRUE(frame().Execute(shot.command)) << shot.name;
    }
    Picture("startup", 131202);
    app->RunStartupDialog();
    // The new variable dialog from the Variable Manager's button.
    run_new_variable_dialog([this] { Picture("new_variable", 131233); });

    // The icons' properties: the first insert command of every kind of the
    // list makes the icon whose dialog is shown (the terminal, which only the
    // flowlines make, has none).
    KVFlowline& main = *doc().GetMainMacro();
    const std::map<int, std::pair<const char*, int>> icons = {
        {ID_INSERT_INPUT, {"input", 131234}},
        {ID_INSERT_OUTPUT, {"output", 131235}},
        {ID_INSERT_DELAY, {"delay", 131207}},
        {ID_INSERT_DECISION, {"decision", 131205}},
        {ID_INSERT_CONNECTION_DEFINITION, {"connection_point", 131236}},
        {ID_INSERT_LOOP, {"loop", 131257}},
        {ID_INSERT_MACRO_CALL, {"macro_call", 131203}},
        {ID_INSERT_CALCULATION, {"calculation", 131206}},
        {ID_INSERT_INTERRUPT, {"interrupt", 131209}},
        {ID_INSERT_C_CODE, {"c_code", 131204}},
    };
    for (const IconKind& kind : icon_kinds()) {
        if (kind.inserts.empty()) continue;
        const int id = kind.inserts.front().command;
        const auto known = icons.find(id);
        ASSERT_NE(known, icons.end()) << kind.key << ": its dialog's picture and help topic are not listed here";
        const auto& [name, topic] = known->second;
        main.SelectOnly(main.InsertAtEnd(main.CreateIcon(id)));
        frame().update_command_ui();
        Picture(name, topic);
        EXPECT_TRUE(frame().Execute(tessarin::ID_ICON_PROPERTIES)) << name;
    }
    app_test::AppFixture::settle();
    save_picture(frame(), "flowchart_every_icon");
    const std::vector<std::string> expected = {"target",
                                               "variables",
                                               "key_mappings",
                                               "pin_connections",
                                               "clock_speed",
                                               "compiler_options",
                                               "new_macro",
                                               "edit_delete_macro",
                                               "macro_description",
                                               "export_macro",
                                               "print",
                                               "print_preview",
                                               "about",
                                               "startup",
                                               "new_variable",
                                               "input",
                                               "output",
                                               "delay",
                                               "decision",
                                               "connection_point",
                                               "loop",
                                               "macro_call",
                                               "calculation",
                                               "interrupt",
                                               "c_code"};
    EXPECT_EQ(pictured, expected);
}

// The frame simulating, paused on its first icon, with the windows a user
// works with: the PIC, the five components, Variables, Call Stack and
// Analogue. None lies over the menu bar, off the screen or over another
// window's caption, and every caption has room to show whole.
TEST_F(ScreenPictures, SimulatingFrameKeepsItsWindowsOnTheScreenAndClearOfEachOther) {
    // A chip with analogue inputs, so that the Analogue window shows too.
    doc().SetModifiedFlag(false);
    app.reset();
    app = make_app();
    start_new_flowchart(*app, "16F877");
    KVFlowline& main = *doc().GetMainMacro();
    for (int i = 0; i < 3; ++i) main.InsertAtEnd(main.CreateIcon(ID_INSERT_CALCULATION));
    for (const char* name : {"COUNT", "TOTAL", "X"}) doc().get_variables().AddVariable(name);
    const char* const components[] = {"LEDs", "Switches", "Dorvel1", "Dorvel4", "LCDDisplay"};
    for (const char* tip : components) AddComponent(tip);
    ASSERT_TRUE(frame().Execute(tessarin::ID_SIM_STEP_INTO));
    ASSERT_TRUE(app->IsSimulating());
    app_test::AppFixture::settle();
    // The Analogue window opens from the View menu.
    if (!frame().get_analogue_window().isVisible()) {
        ASSERT_TRUE(frame().Execute(tessarin::ID_VIEW_ANALOGUE_INPUTS));
    }
    app_test::AppFixture::settle();

    struct Named {
        std::string name;
        QWidget* window;
    };
    std::vector<Named> windows = {
        {"PIC", frame().get_pic_window()},
        {"Variables", &frame().get_variables_window()},
        {"Call Stack", &frame().get_call_stack_window()},
        {"Analogue", &frame().get_analogue_window()},
    };
    for (const auto& component : doc().get_components()) {
        windows.push_back({component->get_display_name(), frame().FindComponentWindow(*component)});
    }
    ASSERT_EQ(windows.size(), 9u);
    // The toolboxes' captions run down their sides with room for every letter.
    for (const QDockWidget* dock : {frame().command_toolbox(), frame().ComponentsToolbox()}) {
        EXPECT_TRUE(dock->features() & QDockWidget::DockWidgetVerticalTitleBar) << dock->windowTitle().toStdString();
        EXPECT_LT(dock->fontMetrics().horizontalAdvance(dock->windowTitle()) + 40, dock->height())
            << dock->windowTitle().toStdString();
    }
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect menu_bar(frame().menuBar()->mapToGlobal(QPoint(0, 0)), frame().menuBar()->size());
    const int caption_height = frame().decoration().top();
    ASSERT_GT(caption_height, 0);
    QFont bold = QApplication::font();
    bold.setBold(true);
    for (const Named& a : windows) {
        ASSERT_NE(a.window, nullptr) << a.name;
        EXPECT_TRUE(a.window->isVisible()) << a.name;
        const QRect place = app_test::framed(frame(), *a.window);
        EXPECT_TRUE(screen.contains(place)) << a.name << " lies off the screen";
        EXPECT_FALSE(place.intersects(menu_bar)) << a.name << " covers the menu bar";
        // The caption, its close button and a margin fit in the width.
        const int caption = QFontMetrics(bold).horizontalAdvance(a.window->windowTitle());
        EXPECT_GE(a.window->width(), caption + 2 * QFontMetrics(bold).height()) << a.name << "'s caption is cut";
        for (const Named& b : windows) {
            if (a.window == b.window) continue;
            const QRect other = app_test::framed(frame(), *b.window);
            const QRect other_caption(other.topLeft(), QSize(other.width(), caption_height));
            EXPECT_FALSE(place.intersects(other_caption)) << a.name << " covers the caption of " << b.name;
            EXPECT_FALSE(place.intersects(other)) << a.name << " covers " << b.name;
        }
    }
    // The screen as the user sees it: the frame, then each window over it
    // with its caption's room drawn as a bar (the offscreen screen draws no
    // window frames).
    QPixmap whole(screen.size());
    whole.fill(Qt::darkCyan);
    QPainter painter(&whole);
    painter.drawPixmap(frame().frameGeometry().topLeft(), frame().grab());
    for (const Named& window : windows) {
        const QRect place = app_test::framed(frame(), *window.window);
        const QRect caption(place.topLeft(), QSize(place.width(), caption_height));
        painter.fillRect(caption, QColor(40, 60, 140));
        painter.setPen(Qt::white);
        painter.setFont(bold);
        painter.drawText(caption.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, window.window->windowTitle());
        painter.drawPixmap(place.topLeft() + QPoint(0, caption_height), window.window->grab());
        painter.setPen(Qt::darkBlue);
        painter.drawRect(place.adjusted(0, 0, -1, -1));
    }
    painter.end();
    const std::string folder = std::string(ZEK_BIN_DIR) + "/../tessarin_app_pictures";
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(whole.save(QString::fromStdString(folder + "/frame_simulating.png")));
    save_picture(frame(), "frame_simulating_main_window");
}

}  // namespace

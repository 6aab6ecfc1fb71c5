// The windows of the flowchart's macros as the program opens, scrolls and
// closes them: the offending icon after a refused target change, a deleted
// macro's window, the Macro menu's new, exported and imported macros, the
// mouse wheel on a long flowchart and the reach of a flowchart whose stored
// size was never fitted; the help page the "?" buttons open.
#include "app_test_support.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/command_table.h"
#include "tessarin/app/printing/printing.h"
#include "tessarin/app/saved_placement.h"
#include "tessarin/dialogs/macro_call_dialog.h"
#include "tessarin/dialogs/macro_dialogs.h"
#include "tessarin/dialogs/variable_dialogs.h"
#include "tessarin/document/tests/icon_fixture.h"
#include "tessarin/simui/sim_windows.h"
#include "tessarin/ui/kelvar_view.h"

#include "platform/registry.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using app_test::ChooseListText;
using namespace icon_fixture;

bool Contains(const KVRect& outer, const KVRect& inner) {
    const auto low = [](std::int32_t a, std::int32_t b) { return std::min(a, b); };
    const auto high = [](std::int32_t a, std::int32_t b) { return std::max(a, b); };
    return low(outer.left, outer.right) <= low(inner.left, inner.right) &&
           high(outer.left, outer.right) >= high(inner.left, inner.right) &&
           low(outer.top, outer.bottom) <= low(inner.top, inner.bottom) &&
           high(outer.top, outer.bottom) >= high(inner.top, inner.bottom);
}

class MacroWindows : public app_test::FlowchartFixture {
protected:
    // The view of the active flowchart window.
    CKelvarView& ActiveView() { return *dynamic_cast<CKelvarView*>(frame().active_child()->widget()); }
    tessarin::CChildFrame* window_of(const std::string& macro) {
        for (tessarin::CChildFrame* child : frame().child_frames()) {
            if (child->get_view()->GetFlowline()->GetName() == macro) return child;
        }
        return nullptr;
    }
};

TEST_F(MacroWindows, YesToViewingTheOffendingIconOpensItsMacroScrolledToItSelected) {
    dialog_answers = {ChooseListText(1057, "16F877")};
    ASSERT_TRUE(frame().Execute(tessarin::ID_TARGET_PIC));
    ASSERT_EQ(doc().GetDevice()->GetName(), "16F877");
    KVFlowline* deep = doc().AddMacro("DEEP", "");
    for (int i = 0; i < 40; ++i) deep->InsertAtEnd(calculation({}));
    KVCommand* port_c = deep->InsertAtEnd(input(2, WHOLE, "X"));  // the 16F84 has no port C
    deep->FitScrollSize(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
    ASSERT_EQ(window_of("DEEP"), nullptr);

    dialog_answers = {ChooseListText(1057, "16F84")};
    answers = {platform::ANSWER_YES};
    ASSERT_TRUE(frame().Execute(tessarin::ID_TARGET_PIC));
    EXPECT_EQ(doc().GetDevice()->GetName(), "16F877") << "the target stays";
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.back().text.find("view the first offending command"), std::string::npos);
    ASSERT_NE(window_of("DEEP"), nullptr) << "the macro's window opened";
    EXPECT_EQ(frame().active_child(), window_of("DEEP"));
    EXPECT_EQ(deep->selection(), IconList{port_c});
    EXPECT_TRUE(Contains(ActiveView().GetVisibleRect(), port_c->GetIconRect())) << "scrolled to the icon";
    save_picture(frame(), "offending_icon_shown");

    // No: the windows stay as they are.
    deep->ClearSelection();
    frame().mdi_area()->setActiveSubWindow(window_of("Main"));
    dialog_answers = {ChooseListText(1057, "16F84")};
    answers = {platform::ANSWER_NO};
    ASSERT_TRUE(frame().Execute(tessarin::ID_TARGET_PIC));
    EXPECT_EQ(frame().active_child(), window_of("Main"));
    EXPECT_TRUE(deep->selection().empty());
}

// A macro's window opens as the one before it is: maximised after a
// maximised one, else large enough for its flowchart and its whole caption.
TEST_F(MacroWindows, AMacrosWindowOpensLargeEnoughForItsCaption) {
    frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
    doc().AddMacro("FIRST_IMPORTED", "")->InsertAtEnd(calculation({}));
    doc().AddMacro("SECOND_IMPORTED", "")->InsertAtEnd(calculation({}));
    ASSERT_TRUE(window_of("Main")->isMaximized());
    doc().ShowMacroByName("FIRST_IMPORTED", true);
    ASSERT_NE(window_of("FIRST_IMPORTED"), nullptr);
    EXPECT_TRUE(window_of("FIRST_IMPORTED")->isMaximized());
    window_of("FIRST_IMPORTED")->showNormal();
    settle();
    doc().ShowMacroByName("SECOND_IMPORTED", true);
    tessarin::CChildFrame* second = window_of("SECOND_IMPORTED");
    ASSERT_NE(second, nullptr);
    settle();
    const QSize area = second->mdiArea()->viewport()->size();
    EXPECT_GE(second->width(), area.width() * 2 / 3) << second->width();
    EXPECT_GE(second->height(), area.height() * 2 / 3) << second->height();
    const QString caption = second->windowTitle();
    EXPECT_GT(second->width(), second->fontMetrics().horizontalAdvance(caption) + 100) << caption.toStdString();
    save_picture(frame(), "macro_window_opened_restored");
}

TEST_F(MacroWindows, DeletingAMacroClosesItsWindowFirst) {
    KVFlowline* sub = doc().AddMacro("SUB", "");
    sub->InsertAtEnd(calculation({}));
    doc().ShowMacroByName("SUB", true);
    ASSERT_NE(window_of("SUB"), nullptr);
    // Edit/Delete: choose SUB, Delete, Yes to the question, then Done.
    answers = {platform::ANSWER_YES};
    dialog_answers = {[](QDialog& dialog) {
        auto* list = dialog.findChild<QListWidget*>();
        list->setCurrentItem(list->findItems("SUB", Qt::MatchExactly).front());
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->text() == "&Delete") button->click();
        }
        dialog.reject();
    }};
    ASSERT_TRUE(frame().Execute(tessarin::ID_MACRO_EDIT));
    EXPECT_EQ(doc().FindMacro("SUB"), nullptr);
    settle();
    EXPECT_EQ(window_of("SUB"), nullptr);
    // The frame goes on drawing the flowchart that remains.
    frame().grab();
}

TEST_F(MacroWindows, MacroMenuMakesExportsAndImportsMacrosShowingTheirWindows) {
    // New: the dialog's name becomes a macro with its window in front.
    dialog_answers = {[](QDialog& dialog) {
        dialog.findChild<QLineEdit*>()->setText("BLINK");
        dialog.accept();
    }};
    ASSERT_TRUE(frame().Execute(tessarin::ID_MACRO_NEW));
    KVFlowline* blink = doc().FindMacro("BLINK");
    ASSERT_NE(blink, nullptr);
    EXPECT_EQ(frame().active_child(), window_of("BLINK"));
    blink->InsertAtEnd(delay("250"));
    blink->InsertAtEnd(c_code("nop();"));

    // Description edits the active window's macro.
    dialog_answers = {[](QDialog& dialog) {
        dialog.findChild<QPlainTextEdit*>()->setPlainText("Flashes the LED");
        dialog.accept();
    }};
    ASSERT_TRUE(frame().Execute(tessarin::ID_MACRO_DESCRIPTION));
    EXPECT_EQ(blink->get_description(), "Flashes the LED");

    // Export, preset to the active window's macro, into a file named by the
    // file choice (the extension added).
    const std::string file = dir() + "/blink";
    chosen_files = {file};
    dialog_answers = {[](QDialog& dialog) {
        auto* list = dialog.findChild<QListWidget*>();
        EXPECT_EQ(list->currentItem()->text(), "BLINK");
        dialog.accept();
    }};
    ASSERT_TRUE(frame().Execute(tessarin::ID_MACRO_EXPORT));
    ASSERT_TRUE(std::filesystem::exists(file + ".tsm"));

    // Import into the flowchart that has it: the reason, then the new-macro
    // dialog (typed letters become capitals, "?" opens its topic, a name in
    // use is refused there), and the copy's window opens.
    chosen_files = {file + ".tsm"};
    shown.clear();
    dialog_answers = {[this](QDialog& dialog) {
        auto* named = dynamic_cast<CNewMacroDialog*>(&dialog);
        ASSERT_NE(named, nullptr) << "the new-macro dialog";
        EXPECT_EQ(named->name_edit->text(), "BLINK");
        named->show();
        save_picture(*named, "import_asks_for_a_new_name");
        named->name_edit->clear();
        QTest::keyClicks(named->name_edit, "blink");
        EXPECT_EQ(named->name_edit->text(), "BLINK");
        named->accept();
        EXPECT_FALSE(named->result() == QDialog::Accepted) << "the name in use is refused";
        help_shown.clear();
        for (QPushButton* button : named->findChildren<QPushButton*>())
            if (button->text() == "?" || button->text() == "&Help") button->click();
        EXPECT_EQ(help_shown.size(), 1u) << "the dialog's help button";
        named->name_edit->setText("BLINK2");
        named->accept();
    }};
    ASSERT_TRUE(frame().Execute(tessarin::ID_MACRO_IMPORT));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().text, "The macro name BLINK already exists. Please choose a unique name.");
    KVFlowline* copy = doc().FindMacro("BLINK2");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->icons().size(), blink->icons().size());
    EXPECT_EQ(copy->get_description(), "Flashes the LED");
    EXPECT_EQ(frame().active_child(), window_of("BLINK2"));
    // Edit/Delete's Edit brings a window forward again.
    dialog_answers = {[](QDialog& dialog) {
        auto* list = dialog.findChild<QListWidget*>();
        list->setCurrentItem(list->findItems("BLINK", Qt::MatchExactly).front());
        dialog.accept();
    }};
    ASSERT_TRUE(frame().Execute(tessarin::ID_MACRO_EDIT));
    EXPECT_EQ(frame().active_child(), window_of("BLINK"));
}

// "Browse for variable..." of a calculation's properties opens the Variable
// Manager with nothing selected: Use Variable and Delete stay disabled, also
// once the list has the focus, until a variable is selected.
TEST_F(MacroWindows, BrowseForVariableOffersUseAndDeleteOnlyForASelectedVariable) {
    for (const char* name : {"COUNT", "TOTAL"}) doc().get_variables().AddVariable(name);
    KVFlowline& main = *doc().GetMainMacro();
    main.SelectOnly(main.InsertAtEnd(main.CreateIcon(ID_INSERT_CALCULATION)));
    frame().update_command_ui();
    dialog_answers = {[](QDialog& dialog) {
                          for (QPushButton* button : dialog.findChildren<QPushButton*>())
                              if (button->text() == "&Browse for variable...") button->click();
                          dialog.reject();
                      },
                      [](QDialog& dialog) {
                          auto& manager = dynamic_cast<CVariableManagerDialog&>(dialog);
                          manager.show();
                          ASSERT_TRUE(QTest::qWaitForWindowExposed(&manager));
                          manager.list->setFocus();
                          settle();
                          save_picture(manager, "variable_manager_browsed");
                          EXPECT_TRUE(manager.use_button->isVisible());
                          EXPECT_FALSE(manager.use_button->isEnabled());
                          EXPECT_FALSE(manager.delete_button->isEnabled());
                          manager.list->findItems("TOTAL", Qt::MatchExactly).front()->setSelected(true);
                          EXPECT_TRUE(manager.use_button->isEnabled());
                          EXPECT_TRUE(manager.delete_button->isEnabled());
                          manager.list->clearSelection();
                          EXPECT_FALSE(manager.use_button->isEnabled());
                          manager.reject();
                      }};
    ASSERT_TRUE(frame().Execute(tessarin::ID_ICON_PROPERTIES));
    EXPECT_TRUE(dialog_answers.empty()) << "the Variable Manager opened";
}

// "OK & Edit Macro" of a macro call's properties brings the called macro's
// window forward, opening it.
TEST_F(MacroWindows, OkAndEditMacroOpensTheCalledMacrosWindow) {
    doc().AddMacro("FLASH", "");
    KVFlowline& main = *doc().GetMainMacro();
    main.SelectOnly(main.InsertAtEnd(main.CreateIcon(ID_INSERT_MACRO_CALL)));
    frame().update_command_ui();
    dialog_answers = {[](QDialog& dialog) {
        auto& call = static_cast<CMacroCallDialog&>(dialog);
        call.flowchart_list->setCurrentItem(call.flowchart_list->findItems("FLASH", Qt::MatchExactly).front());
        call.edit_macro_button->click();
    }};
    ASSERT_TRUE(frame().Execute(tessarin::ID_ICON_PROPERTIES));
    ASSERT_NE(window_of("FLASH"), nullptr);
    EXPECT_EQ(frame().active_child(), window_of("FLASH"));
}

// A new macro call's properties offer OK only once a macro is chosen: Enter
// with none chosen leaves the dialog up, and the icon keeps calling nothing.
TEST_F(MacroWindows, MacroCallOkWaitsForAChosenMacro) {
    doc().AddMacro("FLASH", "");
    KVFlowline& main = *doc().GetMainMacro();
    auto* icon = static_cast<KVMacroCallCmd*>(main.InsertAtEnd(main.CreateIcon(ID_INSERT_MACRO_CALL)));
    main.SelectOnly(icon);
    frame().update_command_ui();
    bool stayed_open = false;
    dialog_answers = {[&stayed_open](QDialog& dialog) {
        auto& call = static_cast<CMacroCallDialog&>(dialog);
        EXPECT_TRUE(call.flowchart_radio->isChecked());
        EXPECT_EQ(call.flowchart_radio->text(), "Call existing macro:");
        EXPECT_FALSE(call.ok_button->isEnabled()) << "no macro chosen";
        EXPECT_FALSE(call.edit_macro_button->isEnabled());
        call.accept();
        stayed_open = call.result() != QDialog::Accepted;
        call.flowchart_list->setCurrentItem(call.flowchart_list->findItems("FLASH", Qt::MatchExactly).front());
        EXPECT_TRUE(call.ok_button->isEnabled());
        EXPECT_TRUE(call.edit_macro_button->isEnabled());
        call.flowchart_list->clearSelection();
        EXPECT_FALSE(call.ok_button->isEnabled()) << "the choice taken back";
        call.reject();
    }};
    frame().Execute(tessarin::ID_ICON_PROPERTIES);
    EXPECT_TRUE(dialog_answers.empty());
    EXPECT_TRUE(stayed_open);
    EXPECT_EQ(icon->get_called_name(), "");
    dialog_answers = {[](QDialog& dialog) {
        auto& call = static_cast<CMacroCallDialog&>(dialog);
        call.flowchart_list->setCurrentItem(call.flowchart_list->findItems("FLASH", Qt::MatchExactly).front());
        call.ok_button->click();
    }};
    ASSERT_TRUE(frame().Execute(tessarin::ID_ICON_PROPERTIES));
    EXPECT_EQ(icon->get_called_name(), "FLASH");
}

// Ctrl+A selects every icon of the window's macro (those in branches come
// with their decision), and Copy then takes them all.
TEST_F(MacroWindows, CtrlASelectsEveryIconOfTheMacro) {
    KVFlowline& main = *doc().GetMainMacro();
    main.InsertAtEnd(calculation({"x = 1"}));
    auto branch = decision("x > 1");
    branch->right_branch().InsertAtEnd(calculation({"x = 2"}));
    main.InsertAtEnd(std::move(branch));
    main.InsertAtEnd(delay("5"));
    frame().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame()));
    frame().activateWindow();
    QTest::keyClick(frame().active_child()->widget(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(main.selection().size(), 3u);
    for (const auto& icon : main.icons()) EXPECT_EQ(icon->IsSelected(), icon->IsSelectable()) << icon->get_class_name();
    frame().update_command_ui();
    EXPECT_TRUE(frame().query_command(tessarin::ID_EDIT_COPY).enabled);
}

// Print runs Qt's print dialog and prints the active window's flowchart to
// the printer chosen there.
TEST_F(MacroWindows, PrintPrintsTheActiveFlowchartWhereThePrintDialogSays) {
    KVFlowline& main = *doc().GetMainMacro();
    for (int i = 0; i < 30; ++i) main.InsertAtEnd(calculation({}));
    main.FitScrollSize(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);  // as an edit in the view does
    const std::string pdf = dir() + "/printed.pdf";
    dialog_answers = {[pdf](QDialog& dialog) {
        // The machine has no printer: the dialog, once shown, offers
        // printing to a file named in its own field.
        dialog.show();
        auto* file = dialog.findChild<QLineEdit*>("filename");
        ASSERT_NE(file, nullptr);
        file->setText(QString::fromStdString(pdf));
        dialog.accept();
    }};
    dialogs_run.clear();
    ASSERT_TRUE(frame().Execute(tessarin::ID_FILE_PRINT));
    EXPECT_EQ(dialogs_run, std::vector<std::string>{"57607"});
    ASSERT_TRUE(std::filesystem::exists(pdf));
    std::ifstream file(pdf, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    // Thirty calculations need a second page.
    EXPECT_NE(bytes.find("/Count 2"), std::string::npos);
}

// Print Preview opens where a page can be read: most of the screen high, a
// page wide, the page shown at the width of the window (the toolkit's own
// size showed the pages of a long flowchart at a few per cent).
TEST_F(MacroWindows, PrintPreviewOpensAtASizeAndZoomWhereAPageReads) {
    KVFlowline& main = *doc().GetMainMacro();
    for (int i = 0; i < 300; ++i) main.InsertAtEnd(calculation({}));
    main.FitScrollSize(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
    bool answered = false;
    dialog_answers = {[&answered](QDialog& dialog) {
        answered = true;
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QApplication::processEvents();
        const QRect screen = dialog.screen()->availableGeometry();
        EXPECT_GE(dialog.height(), screen.height() * 8 / 10);
        EXPECT_LE(dialog.frameGeometry().height(), screen.height());
        auto* view = dialog.findChild<QGraphicsView*>();
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->scene(), nullptr);
        int widest_page = 0;
        for (QGraphicsItem* item : view->scene()->items())
            widest_page = std::max(widest_page, view->mapFromScene(item->sceneBoundingRect()).boundingRect().width());
        EXPECT_GE(widest_page, view->viewport()->width() * 8 / 10) << "a page is shown at the window's width";
        EXPECT_GE(widest_page, 500) << "a page is shown large enough to read";
        dialog.reject();
    }};
    ASSERT_TRUE(frame().Execute(tessarin::ID_FILE_PRINT_PREVIEW));
    EXPECT_TRUE(answered);
}

// Notes the paints of the widgets of one window, leaving out its menu bar.
class PaintsOfAWindow : public QObject {
public:
    explicit PaintsOfAWindow(const QWidget& window) : m_window(window) {}
    int paints = 0;

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(receiver);
        if (event->type() == QEvent::Paint && widget != nullptr && widget->window() == &m_window &&
            qobject_cast<QMenuBar*>(widget) == nullptr)
            ++paints;
        return false;
    }

private:
    const QWidget& m_window;
};

// Print Preview chosen from the File menu: the frame under the menu is drawn
// again before the pages are laid out, so that the menu does not stay on the
// screen while the preview is made.
TEST_F(MacroWindows, PrintPreviewFromTheMenuDrawsTheFrameUnderTheMenuFirst) {
    KVFlowline& main = *doc().GetMainMacro();
    for (int i = 0; i < 30; ++i) main.InsertAtEnd(calculation({}));
    main.FitScrollSize(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
    QMenu* file = nullptr;
    for (QAction* action : frame().menuBar()->actions())
        if (action->menu() != nullptr && action->text() == QStringLiteral("&File")) file = action->menu();
    ASSERT_NE(file, nullptr);
    frame().menuBar()->setActiveAction(file->menuAction());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    QApplication::processEvents();

    PaintsOfAWindow watch(frame());
    QApplication::instance()->installEventFilter(&watch);
    int paints_before_preview = -1;
    dialog_answers = {[&](QDialog& dialog) {
        paints_before_preview = watch.paints;
        dialog.reject();
    }};
    QTest::keyClick(file, Qt::Key_V);
    QApplication::instance()->removeEventFilter(&watch);
    EXPECT_FALSE(file->isVisible());
    ASSERT_GE(paints_before_preview, 0) << "the preview did not open";
    EXPECT_GT(paints_before_preview, 0) << "the frame under the menu was not drawn before the preview";
}

// The print dialogs are a library beside the program: without it, Page Setup,
// Print and Print Preview say so and the program goes on without a printer.
TEST_F(MacroWindows, WithoutThePrintingLibraryPrintingSaysSo) {
    const std::string empty = dir() + "/no_printing";
    ASSERT_TRUE(std::filesystem::create_directory(empty));
    app->set_program_folder(empty + "/");
    dialogs_run.clear();
    for (const int command :
         {tessarin::ID_FILE_PRINT_SETUP, tessarin::ID_FILE_PRINT, tessarin::ID_FILE_PRINT_PREVIEW}) {
        shown.clear();
        EXPECT_TRUE(frame().Execute(command)) << command;
        ASSERT_EQ(shown.size(), 1u) << command;
        EXPECT_EQ(shown[0].text.rfind("Printing is not available: ", 0), 0u) << shown[0].text;
        EXPECT_NE(shown[0].text.find(tessarin::PRINTING_LIBRARY), std::string::npos) << shown[0].text;
        EXPECT_EQ(shown[0].icon, platform::MessageIcon::Stop);
    }
    EXPECT_TRUE(dialogs_run.empty());
    EXPECT_EQ(app->get_printer(), nullptr);
}

TEST_F(MacroWindows, AWheelNotchScrollsAFewLinesAndAnUnfittedFlowchartReachesItsLastIcon) {
    KVFlowline& main = *doc().GetMainMacro();
    KVCommand* last = nullptr;
    for (int i = 0; i < 1000; ++i) last = main.InsertAtEnd(calculation({}));
    // The stored size stays as a new macro's, as a program that never
    // fitted it would write it.
    const std::string path = dir() + "/long.tsf";
    chosen_files = {path};
    ASSERT_TRUE(frame().Execute(tessarin::ID_FILE_SAVE_AS));
    ASSERT_TRUE(app->open_document_file(path));
    KVFlowline& read = *doc().GetMainMacro();
    last = read.LastIconBeforeEnd();
    read.place(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
    CKelvarView& view = ActiveView();
    QScrollBar& bar = *view.verticalScrollBar();
    bar.setValue(bar.maximum());
    EXPECT_TRUE(Contains(view.GetVisibleRect(), last->GetIconRect())) << "the bottom shows the last icon";

    bar.setValue(bar.maximum() / 2);
    const int before = bar.value();
    const QPoint inside = view.viewport()->rect().center();
    QWheelEvent notch(inside, view.viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &notch);
    const int moved = bar.value() - before;
    EXPECT_GT(moved, 0);
    EXPECT_LE(moved, QApplication::wheelScrollLines() * view.fontMetrics().height());
    EXPECT_LT(moved, view.viewport()->height() / 2) << "a notch is no page";
}

// A place stored over the menu bar or off the screen (as an earlier start
// could leave it) is moved back where the user can reach the window.
TEST_F(MacroWindows, StoredPlacesOverTheMenuOrOffTheScreenAreFittedBack) {
    const std::string path = dir() + "/placed.tsf";
    chosen_files = {path};
    ASSERT_TRUE(frame().Execute(tessarin::ID_FILE_SAVE));
    app.reset();
    using platform::RegistryRoot;
    ASSERT_TRUE(platform::registry_set_string(RegistryRoot::CurrentUser, tessarin::PLACEMENT_SETTINGS_KEY,
                                              "VariablesWindow", "0,0,-1,-1,-1,-1,10,-76,338,34"));
    ASSERT_TRUE(platform::registry_set_string(RegistryRoot::CurrentUser, tessarin::PLACEMENT_SETTINGS_KEY,
                                              "CallStackWindow", "0,0,-1,-1,-1,-1,5000,4000,5328,4110"));
    ASSERT_TRUE(platform::registry_set_string(RegistryRoot::CurrentUser, tessarin::PLACEMENT_SETTINGS_KEY, "PicWindow",
                                              "0,1,-1,-1,-1,-1,300,-200,596,54"));
    // A flowchart that is opened keeps the stored places (a new one lines
    // the windows up afresh).
    app = make_app();
    ASSERT_TRUE(app->init_instance({path}));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int below_menu = frame().menuBar()->mapToGlobal(QPoint(0, frame().menuBar()->height())).y();
    for (QWidget* window : std::initializer_list<QWidget*>{
             &frame().get_variables_window(), &frame().get_call_stack_window(), frame().get_pic_window()}) {
        const QRect place = app_test::framed(frame(), *window);
        EXPECT_TRUE(screen.contains(place)) << window->windowTitle().toStdString();
        EXPECT_GE(place.top(), below_menu) << window->windowTitle().toStdString();
    }
    EXPECT_EQ(frame().get_variables_window().frameGeometry().left(), 10) << "only moved as far as needed";
}

// The help page beside the program holds a topic for every dialog's "?"
// and for every command of the menus.
TEST(HelpPage, HasATopicForEveryDialogAndMenuCommand) {
    const std::string page = app_test::installed_help_page();
    ASSERT_FALSE(page.empty()) << "installed beside the program";
    const int dialogs[] = {100, 130, 131, 132, 133, 134, 135, 137, 139, 154, 155, 156,
                           159, 160, 161, 162, 163, 164, 165, 173, 184, 185, 186, 217};
    for (int dialog : dialogs) {
        EXPECT_NE(page.find("id=\"" + std::to_string(131072 + dialog) + "\""), std::string::npos) << dialog;
    }
    // Every command of the table but those that only keys reach (a menu
    // entry, a toolbar or toolbox button offers F1 on it) has its topic.
    const auto topic = [&](int command) {
        return page.find("id=\"" + std::to_string(tessarin::command_help_context(command)) + "\"") != std::string::npos;
    };
    for (const tessarin::CommandRow& row : tessarin::command_rows()) {
        if (row.id == tessarin::RECENT_FILES_PLACE) continue;
        const bool keys_only = row.menu == nullptr && row.button.slot == 0 && !row.keys.empty();
        EXPECT_TRUE(keys_only || row.help_topic) << "command " << row.id << " has no help topic";
        EXPECT_TRUE(!row.help_topic || topic(row.id))
            << "command " << row.id << ": the page has no topic " << tessarin::command_help_context(row.id);
    }
    // The entries numbered in a range: the recent files and the attached
    // components.
    for (int command = tessarin::ID_RECENT_FILE_FIRST; command < tessarin::ID_RECENT_FILE_FIRST + 4; ++command)
        EXPECT_TRUE(topic(command)) << command;
    EXPECT_TRUE(topic(tessarin::ID_ATTACHED_COMPONENT_FIRST));
}

}  // namespace

namespace {

// The Window menu's entries after it was opened as a user opens it.
std::vector<QAction*> window_list_entries(tessarin::CMainFrame& frame) {
    for (QAction* top : frame.menuBar()->actions()) {
        if (top->text() != "&Window") continue;
        QMenu* menu = top->menu();
        Q_EMIT menu->aboutToShow();
        std::vector<QAction*> entries;
        for (QAction* action : menu->actions())
            if (action->property("windowListEntry").toBool() && !action->isSeparator()) entries.push_back(action);
        return entries;
    }
    return {};
}

TEST_F(MacroWindows, TheWindowMenuListsTheOpenWindowsAndBringsTheChosenOneForward) {
    doc().AddMacro("SUB", "")->InsertAtEnd(calculation({}));
    doc().ShowMacroByName("SUB", true);
    settle();
    ASSERT_NE(window_of("SUB"), nullptr);
    ASSERT_NE(window_of("Main"), nullptr);
    window_of("SUB")->showMaximized();
    settle();

    std::vector<QAction*> entries = window_list_entries(frame());
    ASSERT_EQ(entries.size(), 2u);
    QAction* main_entry = nullptr;
    for (QAction* entry : entries) {
        EXPECT_TRUE(entry->text().startsWith("&1 ") || entry->text().startsWith("&2 ")) << entry->text().toStdString();
        if (entry->text().contains("Main")) main_entry = entry;
        EXPECT_EQ(entry->isChecked(), entry->text().contains("SUB")) << entry->text().toStdString();
    }
    ASSERT_NE(main_entry, nullptr);
    main_entry->trigger();
    settle();
    EXPECT_EQ(frame().active_child(), window_of("Main"));

    // Opened again, the list is made anew: no entry twice, the new front one checked.
    entries = window_list_entries(frame());
    ASSERT_EQ(entries.size(), 2u);
    for (QAction* entry : entries) EXPECT_EQ(entry->isChecked(), entry->text().contains("Main"));
}

}  // namespace

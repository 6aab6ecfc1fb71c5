// The components toolbox of the main frame: one button per registered
// component, a click adding a component of its class to the flowchart with
// its window, the View menu's attached components, and Compiler Options. The
// components' windows with the real component libraries: laid out around
// their controls, the switches answering the pointer and the digit keys, an
// LED lit by a macro call, the ">" menu grayed while simulating, and the
// property pages redrawing the window.
#include "app_test_support.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/frame_simulation.h"
#include "tessarin/document/tests/fake_component.h"
#include "tessarin/document/tests/icon_fixture.h"
#include "tessarin/dialogs/macro_call_dialog.h"
#include "tessarin/dialogs/settings_dialogs.h"
#include "tessarin/document/device.h"
#include "tessarin/host/component_host.h"
#include "tessarin/host/library_factory.h"
#include "tessarin/simui/component_window.h"
#include "tessarin/simui/sim_windows.h"

#include "tessarin/document/tool_settings.h"
#include "tessarin/dialogs/dialog_hooks.h"

#include "platform/file.h"
#include "platform/paths.h"

#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace {

using app_test::ChooseListText;
using app_test::RunUntil;
using tessarin::CMainFrame;

// The classes root as the build's registration wrote it.
const std::string BUILD_CLASSES_ROOT = std::string(ZEK_BIN_DIR) + "/../etc/registry-classes.txt";
constexpr const char* DIAL = "{66666666-2222-3333-4444-555555555555}";

// The build's five components from their libraries and an analogue fake,
// "Dial", registered beside them with a toolbox picture.
class ComponentsToolbox : public app_test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        std::filesystem::copy_file(BUILD_CLASSES_ROOT, dir() + "/classes.reg");
    }
    void register_dial() {
        const std::string picture = dir() + "/dial.bmp";
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        ASSERT_TRUE(image.save(QString::fromStdString(picture), "BMP"));
        const std::string key = std::string("CLSID\\") + DIAL;
        using platform::RegistryRoot;
        ASSERT_TRUE(platform::registry_set_string(RegistryRoot::ClassesRoot, key + "\\ProgID", "", "Test.Dial.1"));
        ASSERT_TRUE(platform::registry_set_string(
            RegistryRoot::ClassesRoot,
            key + "\\Implemented Categories\\" + std::string(tessarin::kComponentCategoryIdText), "", ""));
        ASSERT_TRUE(platform::registry_set_string(RegistryRoot::ClassesRoot, key + "\\ToolboxBitmap32", "", picture));
    }
    // A started program with a new flowchart on the chip; the frames of its
    // windows are taken to be of the margins given.
    std::unique_ptr<tessarin::CKelvarApp> start_with_new_flowchart(const std::string& chip,
                                                                   ComponentFactory* factory = nullptr,
                                                                   std::optional<QMargins> frames = std::nullopt) {
        auto app = make_app();
        if (factory != nullptr) app->set_component_factory(factory);
        EXPECT_TRUE(app->init_instance({}));
        if (frames) app->get_main_frame()->assume_decoration(*frames);
        dialog_answers = {ChooseListText(1057, chip)};
        EXPECT_TRUE(app->on_file_new());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app->get_main_frame()));
        return app;
    }
    // Attaches a Switches component from the toolbox with its switch 0 on
    // port B bit 0 and the key 1 mapped to it (element 1).
    static void attach_switch_on_rb0_for_key_1(CMainFrame& frame, CKelvarDoc& document) {
        Click(frame, "Switches");
        ASSERT_EQ(document.get_components().size(), 1u);
        KVComponent& switches = *document.get_components()[0];
        ASSERT_EQ(switches.get_component()->put_Port(0, 1), tessarin::S_OK);
        ASSERT_EQ(switches.get_component()->put_Bit(0, 0), tessarin::S_OK);
        document.get_key_map().SetKeyInstance(1, switches.get_display_name());
        document.get_key_map().SetKeyElement(1, 1);
    }
    static QToolBar& Buttons(CMainFrame& frame) { return *static_cast<QToolBar*>(frame.ComponentsToolbox()->widget()); }
    // Clicks the toolbox button whose tip is the name.
    static void Click(CMainFrame& frame, const std::string& name) {
        for (QAction* action : Buttons(frame).actions()) {
            if (action->toolTip().toStdString() != name) continue;
            QWidget* button = Buttons(frame).widgetForAction(action);
            ASSERT_NE(button, nullptr) << name;
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
        FAIL() << "no toolbox button " << name;
    }
    // Adds a component with the toolbox button whose tip is the name; its
    // window, null when none was added.
    static CComponentWnd* add_with_window(CMainFrame& frame, CKelvarDoc& document, const std::string& name) {
        const std::size_t before = document.get_components().size();
        Click(frame, name);
        if (document.get_components().size() != before + 1) return nullptr;
        return frame.FindComponentWindow(*document.get_components().back());
    }
    static std::vector<std::string> component_names(const CKelvarDoc& document) {
        std::vector<std::string> names;
        for (const auto& component : document.get_components()) names.push_back(component->get_display_name());
        return names;
    }
    static std::vector<std::string> attached_entries(CMainFrame& frame) {
        std::vector<std::string> entries;
        if (QMenu* menu = frame.AttachedComponentsMenu()) {
            for (QAction* action : menu->actions()) {
                entries.push_back(action->text().toStdString() + " " + std::to_string(action->data().toInt()));
            }
        }
        return entries;
    }
};

// The five registered components as the program finds them, made by the
// application's own factory from their libraries.
TEST_F(ComponentsToolbox, ShowsTheRegisteredComponentsAndAClickAddsOneWithItsWindowAndTheNextNumber) {
    const std::string path = dir() + "/leds.tsf";
    {
        auto app = start_with_new_flowchart("16F84");
        CMainFrame& frame = *app->get_main_frame();
        std::set<std::string> tips;
        for (QAction* action : Buttons(frame).actions()) {
            tips.insert(action->toolTip().toStdString());
            EXPECT_FALSE(action->icon().isNull()) << action->toolTip().toStdString() << " shows its picture";
            EXPECT_TRUE(action->isEnabled()) << action->toolTip().toStdString();
        }
        EXPECT_EQ(tips, (std::set<std::string>{"Dorvel1", "Dorvel4", "LCDDisplay", "LEDs", "Switches"}));
        EXPECT_TRUE(frame.IsComponentsToolboxVisible());
        EXPECT_EQ(frame.ComponentsToolbox()->windowTitle(), "Components");
        EXPECT_EQ(frame.ComponentsToolbox()->allowedAreas(), Qt::LeftDockWidgetArea);
        EXPECT_FALSE(frame.query_command(tessarin::ID_VIEW_ATTACHED_COMPONENTS).enabled) << "nothing attached yet";

        CKelvarDoc& document = *app->GetDocument();
        document.SetModifiedFlag(false);
        Click(frame, "LEDs");
        ASSERT_EQ(component_names(document), (std::vector<std::string>{"LEDs0"}));
        EXPECT_TRUE(document.IsModified());
        const KVComponent& first = *document.get_components()[0];
        ASSERT_NE(frame.FindComponentWindow(first), nullptr);
        EXPECT_TRUE(frame.IsComponentWindowVisible(first));
        EXPECT_EQ(frame.FindComponentWindow(first)->windowTitle(), "LEDs0");
        Click(frame, "LEDs");
        ASSERT_EQ(component_names(document), (std::vector<std::string>{"LEDs0", "LEDs1"}));
        const KVComponent& second = *document.get_components()[1];
        EXPECT_TRUE(frame.IsComponentWindowVisible(second));
        // The first took port B; port A has five pins for the second's eight,
        // and the user is told which LEDs stay unconnected.
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_NE(shown[0].text.find("LEDs1"), std::string::npos) << shown[0].text;
        EXPECT_NE(shown[0].text.find("LED 5, LED 6 and LED 7"), std::string::npos) << shown[0].text;
        shown.clear();
        save_picture(frame, "components_toolbox");

        // The View menu lists them; an entry shows and hides its window.
        EXPECT_TRUE(frame.query_command(tessarin::ID_VIEW_ATTACHED_COMPONENTS).enabled);
        EXPECT_EQ(attached_entries(frame), (std::vector<std::string>{"LEDs0 32875", "LEDs1 32876"}));
        ASSERT_TRUE(frame.Execute(tessarin::ID_ATTACHED_COMPONENT_FIRST + 1));
        EXPECT_FALSE(frame.IsComponentWindowVisible(second));
        EXPECT_FALSE(frame.query_command(tessarin::ID_ATTACHED_COMPONENT_FIRST + 1).checked);
        EXPECT_TRUE(frame.query_command(tessarin::ID_ATTACHED_COMPONENT_FIRST).checked);
        ASSERT_TRUE(frame.Execute(tessarin::ID_ATTACHED_COMPONENT_FIRST + 1));
        EXPECT_TRUE(frame.IsComponentWindowVisible(second));

        chosen_files = {path};
        ASSERT_TRUE(app->do_save(true));
    }
    // Opened again, the menu lists what the file holds, and the next one
    // added takes the next number.
    auto app = make_app();
    ASSERT_TRUE(app->init_instance({path}));
    CMainFrame& frame = *app->get_main_frame();
    EXPECT_EQ(attached_entries(frame), (std::vector<std::string>{"LEDs0 32875", "LEDs1 32876"}));
    Click(frame, "LEDs");
    EXPECT_EQ(component_names(*app->GetDocument()), (std::vector<std::string>{"LEDs0", "LEDs1", "LEDs2"}));
    EXPECT_EQ(attached_entries(frame), (std::vector<std::string>{"LEDs0 32875", "LEDs1 32876", "LEDs2 32877"}));
    // Closing the flowchart takes the pop-up down.
    app->GetDocument()->SetModifiedFlag(false);
    ASSERT_TRUE(app->close_document());
    EXPECT_EQ(frame.AttachedComponentsMenu(), nullptr);
}

// Each component added takes a free place: its window covers neither the PIC
// nor another component's window, and stays on the screen.
TEST_F(ComponentsToolbox, EachComponentWindowOpensClearOfThePicAndOfTheOthers) {
    auto app = start_with_new_flowchart("16F84");
    CMainFrame& frame = *app->get_main_frame();
    // The frame's size at a first start on a small screen: the windows do
    // not all fit down the right edge.
    frame.showNormal();
    frame.setGeometry(QRect(QPoint(0, 0), QSize(760, 600)));
    settle();
    CKelvarDoc& document = *app->GetDocument();
    for (const char* name : {"Dorvel4", "Dorvel1", "LCDDisplay", "Switches", "LEDs"}) {
        Click(frame, name);
        settle();
    }
    ASSERT_EQ(document.get_components().size(), 5u);
    std::vector<std::pair<std::string, QRect>> windows = {{"PIC", app_test::framed(frame, *frame.get_pic_window())}};
    for (const auto& component : document.get_components()) {
        const QWidget* window = frame.FindComponentWindow(*component);
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        windows.emplace_back(component->get_display_name(), app_test::framed(frame, *window));
    }
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (std::size_t i = 0; i < windows.size(); ++i) {
        EXPECT_TRUE(screen.contains(windows[i].second)) << windows[i].first;
        for (std::size_t j = i + 1; j < windows.size(); ++j) {
            EXPECT_FALSE(windows[i].second.intersects(windows[j].second))
                << windows[j].first << " over " << windows[i].first;
        }
    }
    save_picture(frame, "components_clear_of_each_other");
    document.SetModifiedFlag(false);
}

// The screen as a user sees it: the frame, then the PIC and component windows
// over it at their places, each in its frame's place.
QImage screen_picture(CMainFrame& frame, const std::vector<QWidget*>& windows) {
    QImage screen(QGuiApplication::primaryScreen()->geometry().size(), QImage::Format_RGB32);
    screen.fill(Qt::darkCyan);
    QPainter painter(&screen);
    painter.drawPixmap(frame.geometry().topLeft(), frame.grab());
    for (QWidget* window : windows) {
        if (window == nullptr || !window->isVisible()) continue;
        painter.fillRect(app_test::framed(frame, *window), Qt::darkBlue);  // its caption bar
        painter.drawPixmap(window->geometry().topLeft(), window->grab());
    }
    return screen;
}

// PIC16F84 and PIC16F877 flowcharts get LEDs, an LCD, switches and a
// seven-segment display one after another: every window's frame, as the
// window manager draws it (a caption alone, thin borders, thick ones), lies in
// the client area clear of the PIC and of the others (captions and labels
// whole), also after View > PIC off and on. The pictures are kept for a
// person to look at. Each chip and frame is a case of its own, so that the
// cases share the machine's cores.
struct ChipAndFrame {
    const char* chip;
    QMargins margins;
};

std::vector<ChipAndFrame> chips_and_frames() {
    std::vector<ChipAndFrame> cases;
    for (const char* chip : {"16F84", "16F877"})
        for (const QMargins& margins : {QMargins(0, 20, 0, 0), QMargins(1, 20, 1, 1), QMargins(4, 24, 4, 4)})
            cases.push_back({chip, margins});
    return cases;
}

std::string case_name_of(const ChipAndFrame& c) {
    return std::string(c.chip) + "_" + std::to_string(c.margins.left()) + "_" + std::to_string(c.margins.top());
}

void PrintTo(const ChipAndFrame& c, std::ostream* out) { *out << case_name_of(c); }

class ComponentsToolboxFrames : public ComponentsToolbox, public ::testing::WithParamInterface<ChipAndFrame> {};

TEST_P(ComponentsToolboxFrames, ComponentWindowsAddedOneByOneNeverCoverEachOther) {
    const std::string case_name = case_name_of(GetParam());
    auto app = start_with_new_flowchart(GetParam().chip, nullptr, GetParam().margins);
    CMainFrame& frame = *app->get_main_frame();
    settle();
    CKelvarDoc& document = *app->GetDocument();
    const auto check = [&](const std::string& when) {
        std::vector<std::pair<std::string, QWidget*>> windows;
        if (frame.IsPicWindowVisible()) windows.emplace_back("PIC", frame.get_pic_window());
        for (const auto& component : document.get_components())
            windows.emplace_back(component->get_display_name(), frame.FindComponentWindow(*component));
        std::vector<QWidget*> visible;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            ASSERT_NE(windows[i].second, nullptr) << windows[i].first;
            EXPECT_TRUE(windows[i].second->isVisible()) << windows[i].first << " " << when;
            visible.push_back(windows[i].second);
            const QRect a = app_test::framed(frame, *windows[i].second);
            EXPECT_TRUE(frame.client_area().contains(a)) << windows[i].first << " " << when;
            for (std::size_t j = i + 1; j < windows.size(); ++j) {
                EXPECT_FALSE(a.intersects(app_test::framed(frame, *windows[j].second)))
                    << windows[j].first << " over " << windows[i].first << " " << when;
            }
        }
        const QImage picture = screen_picture(frame, visible);
        const std::string folder = std::string(ZEK_BIN_DIR) + "/../tessarin_app_pictures";
        std::filesystem::create_directories(folder);
        picture.save(QString::fromStdString(folder + "/windows_" + case_name + "_" + when + ".png"));
    };
    for (const char* name : {"LEDs", "LCDDisplay", "Switches", "Dorvel4"}) {
        Click(frame, name);
        settle();
        check(std::string("after_") + name);
    }
    ASSERT_EQ(document.get_components().size(), 4u);
    ASSERT_TRUE(frame.Execute(tessarin::ID_VIEW_PIC));
    settle();
    EXPECT_FALSE(frame.IsPicWindowVisible());
    ASSERT_TRUE(frame.Execute(tessarin::ID_VIEW_PIC));
    settle();
    EXPECT_TRUE(frame.IsPicWindowVisible());
    check("pic_off_and_on");
    document.SetModifiedFlag(false);
}

INSTANTIATE_TEST_SUITE_P(ChipsAndFrames, ComponentsToolboxFrames, ::testing::ValuesIn(chips_and_frames()),
                         [](const ::testing::TestParamInfo<ChipAndFrame>& c) { return case_name_of(c.param); });

// A file whose switches' window an older build left over the labels of the
// PIC's lower pins: opened, the window moves to a free place clear of the PIC
// and of the LEDs' window, which stays where it was; opening is no change.
TEST_F(ComponentsToolbox, AWindowStoredOverAnotherMovesClearWhenTheFileOpens) {
    const std::string path = dir() + "/older.tsf";
    QRect leds_stored;
    {
        auto app = start_with_new_flowchart("16F877");
        CMainFrame& frame = *app->get_main_frame();
        Click(frame, "Switches");
        Click(frame, "LEDs");
        settle();
        CKelvarDoc& document = *app->GetDocument();
        ASSERT_EQ(document.get_components().size(), 2u);
        QWidget* switches = frame.FindComponentWindow(*document.get_components()[0]);
        const QRect pic = frame.get_pic_window()->geometry();
        switches->setGeometry(
            QRect(QPoint(pic.left() - switches->width() / 2, pic.top() + pic.height() * 2 / 3), switches->size()));
        leds_stored = frame.FindComponentWindow(*document.get_components()[1])->geometry();
        chosen_files = {path};
        ASSERT_TRUE(app->do_save(true));
        ASSERT_TRUE(app->close_document());
    }
    auto app = make_app();
    ASSERT_TRUE(app->init_instance({path}));
    CMainFrame& frame = *app->get_main_frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    settle();
    CKelvarDoc& document = *app->GetDocument();
    ASSERT_EQ(document.get_components().size(), 2u);
    const QWidget* switches = frame.FindComponentWindow(*document.get_components()[0]);
    const QWidget* leds = frame.FindComponentWindow(*document.get_components()[1]);
    ASSERT_NE(switches, nullptr);
    ASSERT_NE(leds, nullptr);
    const QRect pic = app_test::framed(frame, *frame.get_pic_window());
    EXPECT_FALSE(app_test::framed(frame, *switches).intersects(pic));
    EXPECT_FALSE(app_test::framed(frame, *switches).intersects(app_test::framed(frame, *leds)));
    EXPECT_TRUE(frame.client_area().contains(app_test::framed(frame, *switches)));
    EXPECT_EQ(leds->geometry(), leds_stored);
    EXPECT_FALSE(document.IsModified());
    save_picture(frame, "older_file_windows_moved_clear");
}

// A chip with a larger drawing would cover a component window below the
// PIC: the window moves clear of it.
TEST_F(ComponentsToolbox, AComponentWindowTheNewChipWouldCoverMovesClearOfIt) {
    auto app = start_with_new_flowchart("16F84");
    CMainFrame& frame = *app->get_main_frame();
    Click(frame, "LEDs");
    settle();
    ASSERT_EQ(app->GetDocument()->get_components().size(), 1u);
    const QWidget* leds = frame.FindComponentWindow(*app->GetDocument()->get_components()[0]);
    ASSERT_NE(leds, nullptr);
    ASSERT_FALSE(app_test::framed(frame, *leds).intersects(app_test::framed(frame, *frame.get_pic_window())));
    const int pic_height = frame.get_pic_window()->height();

    dialog_answers = {ChooseListText(1057, "16F877")};
    ASSERT_TRUE(frame.Execute(tessarin::ID_TARGET_PIC));
    settle();
    ASSERT_EQ(app->GetDocument()->GetDevice()->GetName(), "16F877");
    ASSERT_NE(frame.get_pic_window(), nullptr);
    EXPECT_GT(frame.get_pic_window()->height(), pic_height);
    EXPECT_TRUE(leds->isVisible());
    EXPECT_FALSE(app_test::framed(frame, *leds).intersects(app_test::framed(frame, *frame.get_pic_window())));
    app->GetDocument()->SetModifiedFlag(false);
}

// A flowchart made in French stores the LED bank's French macro names;
// opened here (in English) through File > Open, its call shows, offers in its
// dialog and compiles with the English name, and saving keeps the stored one.
TEST_F(ComponentsToolbox, AFlowchartMadeInTheOtherLanguageShowsItsCallsInThisOne) {
    const std::string path = dir() + "/french.tsf";
    {
        auto app = start_with_new_flowchart("16F84");
        Click(*app->get_main_frame(), "LEDs");
        CKelvarDoc& document = *app->GetDocument();
        ASSERT_EQ(document.get_components().size(), 1u);
        document.GetMainMacro()->InsertAtEnd(icon_fixture::component_call("LEDs0", "Allumer_LED", {"3"}));
        ASSERT_TRUE(document.OnSaveDocument(path));
    }

    auto app = start_with_new_flowchart("16F84");
    CMainFrame& frame = *app->get_main_frame();
    app->GetDocument()->SetModifiedFlag(false);
    chosen_files = {path};
    ASSERT_TRUE(frame.Execute(tessarin::ID_FILE_OPEN));
    settle();
    CKelvarDoc& document = *app->GetDocument();
    KVFlowline& main = *document.GetMainMacro();
    KVCommand* call = std::next(main.icons().begin())->get();
    EXPECT_EQ(call->GetDisplayText(), "LEDOn(3)");
    main.SelectOnly(call);
    frame.update_command_ui();
    dialog_answers = {[](QDialog& dialog) {
        auto& properties = dynamic_cast<CMacroCallDialog&>(dialog);
        const QList<QListWidgetItem*> selected = properties.macro_list->selectedItems();
        ASSERT_EQ(selected.size(), 1);
        EXPECT_EQ(selected.front()->text(), "LEDOn");
        properties.accept();
    }};
    ASSERT_TRUE(frame.Execute(tessarin::ID_ICON_PROPERTIES));
    EXPECT_TRUE(dialog_answers.empty());
    const std::optional<std::string> c = document.generate_c_text();
    ASSERT_TRUE(c);
    EXPECT_NE(c->find("\tTSD_LEDs0_LEDOn(3);"), std::string::npos) << *c;
    save_picture(frame, "call_from_the_other_language");
    ASSERT_TRUE(frame.Execute(tessarin::ID_FILE_SAVE));
    std::string saved;
    ASSERT_EQ(platform::read_regular_file(path, saved, 1 << 20), platform::ReadResult::Ok);
    EXPECT_NE(saved.find("Allumer_LED"), std::string::npos) << "OK on the unchanged call keeps the stored name";
    EXPECT_EQ(saved.find("LEDOn"), std::string::npos);
    document.SetModifiedFlag(false);
}

// The macro call's properties keep their size and the places of their
// controls whichever device and macro are chosen in them, however long the
// chosen macro's parameter names are, and every name shows.
TEST_F(ComponentsToolbox, MacroCallPropertiesKeepTheirLayoutAsMacrosAreChosen) {
    auto app = start_with_new_flowchart("16F877");
    CMainFrame& frame = *app->get_main_frame();
    CKelvarDoc& document = *app->GetDocument();
    for (const char* name : {"LEDs", "Dorvel4", "LCDDisplay", "Switches", "Dorvel1"}) Click(frame, name);
    ASSERT_EQ(document.get_components().size(), 5u);
    KVFlowline& main = *document.GetMainMacro();
    main.SelectOnly(main.InsertAtEnd(icon_fixture::component_call("LEDs0", "LEDOn", {"3"})));
    frame.update_command_ui();
    dialog_answers = {[](QDialog& dialog) {
        auto& call = dynamic_cast<CMacroCallDialog&>(dialog);
        call.show();
        settle();
        // The dialog's size and where its lists and the parameter names stand.
        const auto layout = [&call] {
            std::string text = std::to_string(call.width()) + "x" + std::to_string(call.height());
            for (const QWidget* w : std::initializer_list<const QWidget*>{call.flowchart_list, call.device_list,
                                                                          call.macro_list, call.parameter_names_label})
                text += " " + std::to_string(w->x()) + "," + std::to_string(w->y()) + " " + std::to_string(w->width()) +
                        "x" + std::to_string(w->height());
            return text;
        };
        const std::string first = layout();
        for (int device = 0; device < call.device_list->count(); ++device) {
            call.device_list->setCurrentRow(device);
            for (int macro = 0; macro < call.macro_list->count(); ++macro) {
                call.macro_list->setCurrentRow(macro);
                settle();
                const std::string chosen = call.device_list->currentItem()->text().toStdString() + " " +
                                           call.macro_list->currentItem()->text().toStdString();
                EXPECT_EQ(layout(), first) << chosen;
                const QLabel& names = *call.parameter_names_label;
                EXPECT_LE(names.sizeHint().width(), names.width()) << chosen << " shows every name";
            }
        }
        save_picture(call, "macro_call_longest_parameters");
        call.reject();
    }};
    ASSERT_TRUE(frame.Execute(tessarin::ID_ICON_PROPERTIES));
    EXPECT_TRUE(dialog_answers.empty());
    document.SetModifiedFlag(false);
}

// A target change that does not happen leaves the flowchart as it was: not
// modified, the PIC window the same window, the component windows where they
// stood; Exit then has nothing to ask.
TEST_F(ComponentsToolbox, ARefusedTargetChangeLeavesEverythingAsItWas) {
    struct Case {
        const char* name;
        std::function<void(QDialog&)> target;
        std::deque<int> answers;
    };
    const Case cases[] = {
        {"an icon the chip lacks, No to viewing it", ChooseListText(1057, "16F84"), {platform::ANSWER_NO}},
        {"an icon the chip lacks, Yes to viewing it", ChooseListText(1057, "16F84"), {platform::ANSWER_YES}},
        {"the same chip", ChooseListText(1057, "16F877"), {}},
        {"cancelled", [](QDialog& dialog) { dialog.reject(); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto app = start_with_new_flowchart("16F877");
        CMainFrame& frame = *app->get_main_frame();
        Click(frame, "LEDs");
        Click(frame, "Switches");
        settle();
        CKelvarDoc& document = *app->GetDocument();
        ASSERT_EQ(document.get_components().size(), 2u);
        document.GetMainMacro()->InsertAtEnd(icon_fixture::input(2, icon_fixture::WHOLE, "X"));  // port C
        document.SetModifiedFlag(false);
        const QPointer<QWidget> pic = frame.get_pic_window();
        const QRect pic_at = pic->frameGeometry();
        std::vector<QRect> windows_at;
        for (const auto& entry : document.get_components())
            windows_at.push_back(frame.FindComponentWindow(*entry)->frameGeometry());

        dialog_answers = {c.target};
        answers = c.answers;
        shown.clear();
        ASSERT_TRUE(frame.Execute(tessarin::ID_TARGET_PIC));
        settle();
        EXPECT_EQ(document.GetDevice()->GetName(), "16F877");
        EXPECT_FALSE(document.IsModified());
        EXPECT_EQ(frame.get_pic_window(), pic.data()) << "the PIC window was made again";
        ASSERT_FALSE(pic.isNull());
        EXPECT_EQ(pic->frameGeometry(), pic_at);
        for (std::size_t i = 0; i < windows_at.size(); ++i)
            EXPECT_EQ(frame.FindComponentWindow(*document.get_components()[i])->frameGeometry(), windows_at[i]) << i;
        EXPECT_TRUE(answers.empty()) << "the question was asked";

        shown.clear();
        EXPECT_TRUE(frame.Execute(tessarin::ID_APP_EXIT));
        settle();
        EXPECT_EQ(app->GetDocument(), nullptr);
        EXPECT_TRUE(shown.empty()) << shown.front().text;
        app->exit_instance();
    }
}

// Real components from their libraries, the fake from the fakes.
class MixedFactory : public ComponentFactory {
public:
    MixedFactory() : libraries(ZEK_BIN_DIR) {
        fakes.classes[DIAL] = [](fake::Component& component) { component.analogue = true; };
    }
    std::unique_ptr<tessarin::ITessarinComponent> Create(const tessarin::ClassId& clsid) override {
        if (auto component = fakes.Create(clsid)) return component;
        return libraries.Create(clsid);
    }
    std::string problem() const override { return libraries.problem(); }

    tessarin_host::LibraryComponentFactory libraries;
    fake::Factory fakes;
};

TEST_F(ComponentsToolbox, AnAnalogueComponentNeedsAChipWithAnAdcChannel) {
    register_dial();
    struct Case {
        const char* chip;
        const char* button;
        std::vector<std::string> components;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"16F84", "Dial", {}, {tessarin_host::host_string(tessarin_host::IDS_NEEDS_ADC)}},
        {"16F877", "Dial", {"Dial0"}, {}},
        {"16F84", "Switches", {"Switches0"}, {}},
    };
    for (const Case& c : cases) {
        MixedFactory factory;
        auto app = start_with_new_flowchart(c.chip, &factory);
        EXPECT_TRUE(factory.libraries.loaded_libraries().empty()) << "the toolbox's pictures load no library";
        shown.clear();
        Click(*app->get_main_frame(), c.button);
        std::vector<std::string> messages;
        for (const app_test::ShownMessage& message : shown) messages.push_back(message.text);
        EXPECT_EQ(messages, c.messages) << c.chip << " " << c.button;
        EXPECT_EQ(component_names(*app->GetDocument()), c.components) << c.chip << " " << c.button;
        for (const auto& component : app->GetDocument()->get_components()) {
            EXPECT_TRUE(app->get_main_frame()->IsComponentWindowVisible(*component)) << c.chip << " " << c.button;
        }
        app->GetDocument()->SetModifiedFlag(false);
        ASSERT_TRUE(app->close_document());
    }
}

// The ">" button of a component's window opens the Components menu: grayed
// while simulating; Properties runs the component's page and redraws the
// window; Delete takes the component, its window and its entry away, the
// other entries renumbered.
TEST_F(ComponentsToolbox, ComponentWindowMenuEditsAndDeletesItsComponentAndIsGrayedWhileSimulating) {
    auto app = start_with_new_flowchart("16F84");
    CMainFrame& frame = *app->get_main_frame();
    CKelvarDoc& document = *app->GetDocument();
    Click(frame, "LEDs");
    Click(frame, "Switches");
    ASSERT_EQ(component_names(document), (std::vector<std::string>{"LEDs0", "Switches0"}));
    KVComponent* leds = document.get_components()[0].get();
    CComponentWnd* window = frame.FindComponentWindow(*leds);
    ASSERT_NE(window, nullptr);
    // The menu's entries, enabled or not, as the button opens it.
    const auto open_menu = [](CComponentWnd& target) {
        QTest::mouseClick(target.menu_button(), Qt::LeftButton);
        std::map<int, QAction*> entries;
        if (target.last_menu() != nullptr)
            for (QAction* action : target.last_menu()->actions()) entries[action->data().toInt()] = action;
        return entries;
    };
    const int commands[] = {tessarin::ID_COMPONENT_DELETE, tessarin::ID_COMPONENT_CONNECTIONS,
                            tessarin::ID_COMPONENT_PROPERTIES};

    // The button selects the window's component and opens the menu's three
    // entries in order, Connections the default.
    app->get_component_host()->set_selected_component(nullptr);
    QTest::mouseClick(window->menu_button(), Qt::LeftButton);
    ASSERT_NE(window->last_menu(), nullptr);
    EXPECT_EQ(app->get_component_host()->get_selected_component(), leds);
    std::vector<int> in_order;
    for (QAction* action : window->last_menu()->actions()) in_order.push_back(action->data().toInt());
    EXPECT_EQ(in_order, std::vector<int>(std::begin(commands), std::end(commands)));
    ASSERT_NE(window->last_menu()->defaultAction(), nullptr);
    EXPECT_EQ(window->last_menu()->defaultAction()->data().toInt(), tessarin::ID_COMPONENT_CONNECTIONS);
    // Enter on the menu just opened runs the default entry: the component
    // stays and its connections are shown.
    dialogs_run.clear();
    QTest::keyClick(window->last_menu(), Qt::Key_Return);
    settle();
    EXPECT_EQ(component_names(document), (std::vector<std::string>{"LEDs0", "Switches0"}));
    EXPECT_EQ(dialogs_run.size(), 1u) << "Component Connections";
    ASSERT_EQ(frame.FindComponentWindow(*leds), window);
    QTest::mouseClick(window->menu_button(), Qt::LeftButton);
    window->last_menu()->close();

    ASSERT_TRUE(frame.Execute(tessarin::ID_SIM_STEP_INTO));
    ASSERT_NE(app->get_frame_simulation(), nullptr);
    ASSERT_TRUE(app->get_frame_simulation()->Control().IsSimulating());
    std::map<int, QAction*> entries = open_menu(*window);
    for (int command : commands) {
        ASSERT_EQ(entries.count(command), 1u) << command;
        EXPECT_FALSE(entries[command]->isEnabled()) << command << " while simulating";
        EXPECT_FALSE(frame.query_command(command).enabled) << command << " while simulating";
    }
    window->last_menu()->close();
    ASSERT_TRUE(frame.Execute(tessarin::ID_SIM_STOP));
    shown.clear();  // the unconnected pins' warning

    entries = open_menu(*window);
    for (int command : commands) EXPECT_TRUE(entries[command]->isEnabled()) << command;
    const int narrow = window->width();
    document.SetModifiedFlag(false);
    dialog_answers = {[](QDialog& dialog) {
        auto* page = dynamic_cast<ComponentPropertyFrame*>(&dialog);
        ASSERT_NE(page, nullptr);
        page->combo(0)->setCurrentIndex(2);
        page->apply_button()->click();
    }};
    entries[tessarin::ID_COMPONENT_PROPERTIES]->trigger();
    EXPECT_TRUE(dialog_answers.empty()) << "the property frame ran";
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(window->control_rect().width(), 25 * 3) << "three LEDs";
    EXPECT_NE(window->width(), narrow);
    window->last_menu()->close();

    entries = open_menu(*window);
    const QPointer<QWidget> deleted = window;
    entries[tessarin::ID_COMPONENT_DELETE]->trigger();
    settle();
    EXPECT_EQ(component_names(document), (std::vector<std::string>{"Switches0"}));
    EXPECT_TRUE(deleted.isNull()) << "the deleted component's window is gone";
    EXPECT_NE(frame.FindComponentWindow(*document.get_components()[0]), nullptr);
    EXPECT_EQ(attached_entries(frame), (std::vector<std::string>{"Switches0 32875"}));
    EXPECT_TRUE(shown.empty()) << shown.front().text;
    document.SetModifiedFlag(false);
}

// While the frame simulates, a digit key mapped to a switch holds it down for
// the Input icon that runs meanwhile; released, the next Input reads it open;
// held down with the pointer in its window, the third reads it down again.
TEST_F(ComponentsToolbox, MappedDigitKeyAndThePointerHoldASwitchDownWhileTheFrameSimulates) {
    auto app = start_with_new_flowchart("16F84");
    CMainFrame& frame = *app->get_main_frame();
    CKelvarDoc& document = *app->GetDocument();
    ASSERT_NO_FATAL_FAILURE(attach_switch_on_rb0_for_key_1(frame, document));
    for (const char* name : {"x", "y", "v"}) {
        document.get_variables().AddVariable(name);
        document.GetMainMacro()->InsertAtEnd(icon_fixture::input(1, icon_fixture::WHOLE, name));
    }
    QWidget* view = frame.active_child()->widget();
    CComponentWnd* window = frame.FindComponentWindow(*document.get_components()[0]);
    ASSERT_NE(window, nullptr);

    ASSERT_TRUE(frame.Execute(tessarin::ID_SIM_STEP_INTO));  // on BEGIN
    ASSERT_TRUE(frame.Execute(tessarin::ID_SIM_STEP_INTO));  // on the first Input
    QTest::keyPress(view, Qt::Key_1);
    ASSERT_TRUE(frame.Execute(tessarin::ID_SIM_STEP_INTO));
    QTest::keyRelease(view, Qt::Key_1);
    ASSERT_TRUE(frame.Execute(tessarin::ID_SIM_STEP_INTO));
    const QPoint on_switch = window->control_rect().topLeft() + QPoint(40, 10);
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, on_switch);
    ASSERT_TRUE(frame.Execute(tessarin::ID_SIM_STEP_INTO));
    save_picture(*window, "switches_window");
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, on_switch);
    EXPECT_EQ(document.get_variables().GetVariableValue("x") & 1, 1) << "held down by the key";
    EXPECT_EQ(document.get_variables().GetVariableValue("y") & 1, 0) << "released";
    EXPECT_EQ(document.get_variables().GetVariableValue("v") & 1, 1) << "held down with the pointer";
    ASSERT_TRUE(frame.Execute(tessarin::ID_SIM_STOP));
    document.SetModifiedFlag(false);
}

// Running at the fastest speed the flowchart is not redrawn at each step, but
// the PIC window follows the pins a few times a second: a switch held down
// right after F5 shows on its pin without a pause, and so does its release.
TEST_F(ComponentsToolbox, PicWindowFollowsAHeldSwitchWhileRunningAtTheFastestSpeed) {
    auto app = start_with_new_flowchart("16F84");
    CMainFrame& frame = *app->get_main_frame();
    CKelvarDoc& document = *app->GetDocument();
    ASSERT_NO_FATAL_FAILURE(attach_switch_on_rb0_for_key_1(frame, document));
    document.get_variables().AddVariable("x");
    auto* forever = static_cast<KVLoopCmd*>(document.GetMainMacro()->InsertAtEnd(icon_fixture::loop("1")));
    forever->Body().InsertAtEnd(icon_fixture::calculation({"x = x + 1"}));
    document.set_speed_index(0);
    ASSERT_TRUE(frame.IsPicWindowVisible());
    PicWindow& pic = *frame.get_pic_window();

    // What the PIC window draws: RB0 as the device holds it at each paint.
    struct PaintWatch : QObject {
        const KVDevice* device = nullptr;
        std::vector<int> rb0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && device->IsSimulating())
                rb0.push_back(device->get_ports().GetPort(1) & 1);
            return false;
        }
    } watch;
    watch.device = document.GetDevice();
    pic.installEventFilter(&watch);
    const auto painted_since = [&](std::size_t from, int level) {
        return std::find(watch.rb0.begin() + static_cast<std::ptrdiff_t>(from), watch.rb0.end(), level) !=
               watch.rb0.end();
    };

    QWidget* view = frame.active_child()->widget();
    QTest::keyClick(view, Qt::Key_F5);
    auto& control = app->get_frame_simulation()->Control();
    ASSERT_TRUE(control.IsSimulating());
    ASSERT_TRUE(RunUntil([&] { return document.get_variables().GetVariableValue("x") >= 5; }));
    std::size_t from = watch.rb0.size();
    QTest::keyPress(view, Qt::Key_1);
    EXPECT_TRUE(RunUntil([&] { return painted_since(from, 1); })) << "the held switch shows on RB0";
    EXPECT_TRUE(control.IsSimulating());
    EXPECT_FALSE(control.IsSimulationHalted());
    save_picture(frame, "pic_window_running_with_switch_held");
    save_picture(pic, "pic_window_switch_held");

    from = watch.rb0.size();
    QTest::keyRelease(view, Qt::Key_1);
    EXPECT_TRUE(RunUntil([&] { return painted_since(from, 0); })) << "the release shows too";
    EXPECT_FALSE(control.IsSimulationHalted());
    pic.removeEventFilter(&watch);
    ASSERT_TRUE(frame.Execute(tessarin::ID_SIM_STOP));
    document.SetModifiedFlag(false);
}

// Where LED i's centre lies in its window.
QPoint led_centre(const CComponentWnd& window, int led) {
    return window.control_rect().topLeft() + QPoint(10 + 25 * led, 15);
}

QColor pixel(QWidget& widget, QPoint at) { return widget.grab().toImage().pixelColor(at); }

// A component's window holds its control at (10, 10) with the menu button to
// its right, and is named after the component; moved or closed it marks the
// flowchart changed, and its attached-components entry shows it again where
// it was put.
TEST_F(ComponentsToolbox, AComponentWindowIsLaidOutAroundItsControlAndComesBackWhereItWasPut) {
    auto app = start_with_new_flowchart("16F84");
    CMainFrame& frame = *app->get_main_frame();
    CKelvarDoc& document = *app->GetDocument();
    CComponentWnd* window = add_with_window(frame, document, "LEDs");
    ASSERT_NE(window, nullptr);
    const KVComponent& leds = window->get_component();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), leds.get_display_name());
    EXPECT_EQ(window->windowTitle().left(4), QStringLiteral("LEDs"));
    const QRect control = window->control_rect();
    EXPECT_EQ(control.topLeft(), QPoint(10, 10));
    EXPECT_EQ(window->size(),
              QSize(std::max(control.width() + window->menu_button()->width() + 30, window->caption_width()),
                    control.height() + 20));
    EXPECT_EQ(window->menu_button()->geometry().topLeft(),
              QPoint(window->width() - window->menu_button()->width() - 10, 10));
    save_picture(*window, "leds_window");

    document.SetModifiedFlag(false);
    window->move(window->pos() + QPoint(-30, 20));
    EXPECT_TRUE(document.IsModified());
    document.SetModifiedFlag(false);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(document.get_components().size(), 1u);

    const QPoint moved = window->pos();
    document.SetModifiedFlag(false);
    ASSERT_TRUE(frame.Execute(tessarin::ID_ATTACHED_COMPONENT_FIRST));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), moved);
    EXPECT_TRUE(document.IsModified());
    EXPECT_TRUE(frame.query_command(tessarin::ID_ATTACHED_COMPONENT_FIRST).checked);
    document.SetModifiedFlag(false);
}

// A call of the LEDs' LEDOn macro lights that LED in the window as the step
// runs, and only that one.
TEST_F(ComponentsToolbox, LedOnLightsItsLedInTheWindow) {
    auto app = start_with_new_flowchart("16F84");
    CMainFrame& frame = *app->get_main_frame();
    CKelvarDoc& document = *app->GetDocument();
    CComponentWnd* window = add_with_window(frame, document, "LEDs");
    ASSERT_NE(window, nullptr);
    KVComponent& leds = window->get_component();
    // Eight LEDs on port B, LED i on bit i.
    ASSERT_EQ(leds.get_component()->Control()->put_property("LEDCount", 8), tessarin::S_OK);
    for (std::int32_t i = 0; i < 8; ++i) {
        ASSERT_EQ(leds.get_component()->put_Port(i, 1), tessarin::S_OK);
        ASSERT_EQ(leds.get_component()->put_Bit(i, i), tessarin::S_OK);
    }
    window->Layout();
    document.get_variables().AddVariable("x");
    const KVCommand* call =
        document.GetMainMacro()->InsertAtEnd(icon_fixture::component_call(leds.get_display_name(), "LEDOn", {"3"}));
    const KVCommand* after = document.GetMainMacro()->InsertAtEnd(icon_fixture::calculation({"x = 1"}));
    const auto current = [&app] { return app->get_frame_simulation()->current_icon(); };
    for (int i = 0; i < 5 && current() != call; ++i) ASSERT_TRUE(frame.Execute(tessarin::ID_SIM_STEP_INTO));
    ASSERT_EQ(current(), call);
    const QColor dim(0, 128, 0);
    const QColor lit(0, 255, 0);
    EXPECT_EQ(pixel(*window, led_centre(*window, 3)), dim);
    ASSERT_TRUE(frame.Execute(tessarin::ID_SIM_STEP_INTO));
    ASSERT_EQ(current(), after);
    EXPECT_EQ(pixel(*window, led_centre(*window, 3)), lit);
    EXPECT_EQ(pixel(*window, led_centre(*window, 2)), dim);
    save_picture(*window, "leds_window_led3_on");
    ASSERT_TRUE(frame.Execute(tessarin::ID_SIM_STOP));
    document.SetModifiedFlag(false);
}

// A seven-segment display keeps the picture the simulation left on it when
// the simulation stops: stopped by the user (Simulation > Stop) after a step
// or while running, or at the flowchart's end. Both displays, on the pins the
// toolbox gave them.
TEST_F(ComponentsToolbox, SevenSegmentDisplayKeepsItsLastSimulatedDigitsAfterStop) {
    enum class End { StepThenStop, RunThenStop, RunToTheEnd };
    for (const char* name : {"Dorvel4", "Dorvel1"}) {
        for (const End end : {End::StepThenStop, End::RunThenStop, End::RunToTheEnd}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(static_cast<int>(end)));
            auto app = start_with_new_flowchart("16F84");
            CMainFrame& frame = *app->get_main_frame();
            CKelvarDoc& document = *app->GetDocument();
            CComponentWnd* window = add_with_window(frame, document, name);
            ASSERT_NE(window, nullptr);
            const std::string display = window->get_component().get_display_name();
            const std::vector<std::string> one = std::string(name) == "Dorvel4"
                                                     ? std::vector<std::string>{"0", "1", "0"}
                                                     : std::vector<std::string>{"1", "0"};
            document.get_variables().AddVariable("x");
            KVFlowline& main = *document.GetMainMacro();
            const KVCommand* after = nullptr;
            if (end == End::RunThenStop) {
                auto* forever = static_cast<KVLoopCmd*>(main.InsertAtEnd(icon_fixture::loop("1")));
                forever->Body().InsertAtEnd(icon_fixture::component_call(display, "ShowDigit", one));
                forever->Body().InsertAtEnd(icon_fixture::calculation({"x = x + 1"}));
            } else {
                main.InsertAtEnd(icon_fixture::component_call(display, "ShowDigit", one));
                after = main.InsertAtEnd(icon_fixture::calculation({"x = 1"}));
            }
            const auto digits = [&] { return window->grab(window->control_rect()).toImage(); };
            const QImage unlit = digits();
            auto& control = app->get_frame_simulation()->Control();
            const auto current = [&app] { return app->get_frame_simulation()->current_icon(); };
            if (end == End::RunThenStop) {
                ASSERT_TRUE(frame.Execute(tessarin::ID_SIM_RUN));
                ASSERT_TRUE(RunUntil([&] { return document.get_variables().GetVariableValue("x") >= 3; }));
            } else {
                for (int i = 0; i < 5 && current() != after; ++i)
                    ASSERT_TRUE(frame.Execute(tessarin::ID_SIM_STEP_INTO));
                ASSERT_EQ(current(), after);
            }
            settle();
            const QImage last = digits();
            EXPECT_NE(last, unlit) << "the call shows a 1";
            if (end == End::RunToTheEnd) {
                for (int i = 0; i < 5 && control.IsSimulating(); ++i)
                    ASSERT_TRUE(frame.Execute(tessarin::ID_SIM_STEP_INTO));
                ASSERT_FALSE(control.IsSimulating());
            } else {
                ASSERT_TRUE(frame.Execute(tessarin::ID_SIM_STOP));
            }
            settle();
            save_picture(*window, std::string("seven_segment_after_the_simulation_") + name);
            EXPECT_EQ(digits(), last) << "the last simulated picture stays after the simulation";
            document.SetModifiedFlag(false);
        }
    }
}

// The LEDs' property page sets their number and colour, and the window
// redraws at its new width in the new colour; a component whose class has no
// page says so and changes nothing.
TEST_F(ComponentsToolbox, LedPropertyPageCountAndColourRedrawTheWindow) {
    auto app = start_with_new_flowchart("16F84");
    CMainFrame& frame = *app->get_main_frame();
    CKelvarDoc& document = *app->GetDocument();
    CComponentWnd* window = add_with_window(frame, document, "LEDs");
    ASSERT_NE(window, nullptr);
    KVComponent& leds = window->get_component();
    const int narrow_width = window->width();
    const struct {
        int count_index;
        int colour_index;
        QColor dim;
    } cases[] = {{2, 3, QColor(0, 0, 128)}, {5, 0, QColor(128, 0, 0)}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.count_index);
        document.SetModifiedFlag(false);
        dialog_answers = {[&k](QDialog& dialog) {
            auto* page = dynamic_cast<ComponentPropertyFrame*>(&dialog);
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(page->windowTitle(), QStringLiteral("Edit Component"));
            page->combo(0)->setCurrentIndex(k.count_index);
            page->combo(1)->setCurrentIndex(k.colour_index);
            EXPECT_TRUE(page->apply_button()->isEnabled());
            page->show();
            save_picture(*page, "led_property_page");
            page->apply_button()->click();
        }};
        app->get_component_host()->set_selected_component(&leds);
        ASSERT_TRUE(frame.Execute(tessarin::ID_COMPONENT_PROPERTIES));
        EXPECT_TRUE(dialog_answers.empty()) << "the property frame ran";
        EXPECT_TRUE(document.IsModified());
        const int count = k.count_index + 1;
        EXPECT_EQ(window->control_rect().width(), 25 * count);
        EXPECT_EQ(window->width(), std::max(25 * count + window->menu_button()->width() + 30, window->caption_width()));
        EXPECT_EQ(pixel(*window, led_centre(*window, count - 1)), k.dim);
    }
    EXPECT_NE(window->width(), narrow_width);

    auto fake = std::make_unique<fake::Component>(fake::id(DIAL));
    fake->pins = {fake::Pin{}};
    KVComponent* entry = fake::attach(document, std::move(fake), "Fake", 1);
    ASSERT_TRUE(frame.add_new_component_window(*entry, document));
    document.SetModifiedFlag(false);
    shown.clear();
    app->get_component_host()->set_selected_component(entry);
    ASSERT_TRUE(frame.Execute(tessarin::ID_COMPONENT_PROPERTIES));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "There are no properties for this component.");
    EXPECT_FALSE(document.IsModified());
}

// The seven-segment displays' and the LCD's pages have no choices: they show
// their caption and text, and even cancelled they mark the flowchart changed.
TEST_F(ComponentsToolbox, PagesWithoutChoicesShowTheirTextAndStillMarkTheDocument) {
    const struct {
        const char* component;
        const char* caption;
        const char* text_start;
    } cases[] = {
        {"Dorvel4", "Seven Segment Display", "There are no properties for this component"},
        {"Dorvel1", "Seven Segment Display", "There are no properties for this component"},
        {"LCDDisplay", "LCD Display Properties", "There are no properties to adjust for this component."},
    };
    auto app = start_with_new_flowchart("16F877");
    CMainFrame& frame = *app->get_main_frame();
    CKelvarDoc& document = *app->GetDocument();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.component);
        CComponentWnd* window = add_with_window(frame, document, k.component);
        ASSERT_NE(window, nullptr);
        KVComponent& component = window->get_component();
        std::vector<std::string> texts;
        int combos = -1;
        dialog_answers = {[&](QDialog& dialog) {
            for (const QLabel* label : dialog.findChildren<QLabel*>()) texts.push_back(label->text().toStdString());
            combos = static_cast<int>(dialog.findChildren<QComboBox*>().size());
            dialog.show();
            save_picture(dialog, std::string("property_page_") + k.component);
            dialog.reject();
        }};
        document.SetModifiedFlag(false);
        app->get_component_host()->set_selected_component(&component);
        ASSERT_TRUE(frame.Execute(tessarin::ID_COMPONENT_PROPERTIES));
        EXPECT_EQ(combos, 0);
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0], k.caption);
        EXPECT_EQ(texts[1].rfind(k.text_start, 0), 0u) << texts[1];
        EXPECT_TRUE(document.IsModified());
    }
    shown.clear();  // the unconnected pins' warnings
    document.SetModifiedFlag(false);
}

// Every component's Edit Component frame, opened from its window's ">"
// menu, has a Help button, the one the LCD's page tells the user to select:
// it shows the frame's topic, which the installed help page has and which
// names each component's page.
TEST_F(ComponentsToolbox, EveryComponentsPropertyFrameHasAHelpButtonThatShowsItsTopic) {
    const std::string page = app_test::installed_help_page();
    const std::string anchor =
        "<dt id=\"" + std::to_string(HELP_DIALOG_TOPIC_BASE + tessarin::IDD_COMPONENT_PROPERTIES) + "\">";
    const std::size_t entry = page.find(anchor);
    ASSERT_NE(entry, std::string::npos) << "the topic on the installed help page";
    const std::string topic = page.substr(entry, page.find("</dd>", entry) - entry);
    auto app = start_with_new_flowchart("16F877");
    CMainFrame& frame = *app->get_main_frame();
    CKelvarDoc& document = *app->GetDocument();
    for (const char* component : {"LCDDisplay", "LEDs", "Switches", "Dorvel1"}) {
        SCOPED_TRACE(component);
        CComponentWnd* window = add_with_window(frame, document, component);
        ASSERT_NE(window, nullptr);
        std::string caption;
        std::string text;
        dialog_answers = {[&](QDialog& dialog) {
            const QList<QLabel*> labels = dialog.findChildren<QLabel*>();
            ASSERT_FALSE(labels.isEmpty());
            caption = labels.front()->text().toStdString();
            if (labels.size() > 1) text = labels[1]->text().toStdString();
            auto* help = dialog.findChild<QAbstractButton*>(QString::number(tessarin::IDC_HELP_BUTTON));
            ASSERT_NE(help, nullptr);
            EXPECT_EQ(help->text().toStdString(), "Help");
            EXPECT_TRUE(help->isVisible() || !dialog.isVisible());
            dialog.show();
            save_picture(dialog, std::string("property_frame_help_") + component);
            help_shown.clear();
            help->click();
            EXPECT_EQ(help_shown, std::vector<int>{HELP_DIALOG_TOPIC_BASE + tessarin::IDD_COMPONENT_PROPERTIES});
            dialog.reject();
        }};
        QTest::mouseClick(window->menu_button(), Qt::LeftButton);
        ASSERT_NE(window->last_menu(), nullptr);
        QAction* properties = nullptr;
        for (QAction* action : window->last_menu()->actions())
            if (action->data().toInt() == tessarin::ID_COMPONENT_PROPERTIES) properties = action;
        ASSERT_NE(properties, nullptr);
        properties->trigger();
        window->last_menu()->close();
        EXPECT_TRUE(dialog_answers.empty()) << "the property frame ran";
        EXPECT_NE(topic.find(caption), std::string::npos) << "the topic names the page " << caption;
        // A page that sends the user to Help names the button the frame has.
        if (text.find("Help") != std::string::npos) {
            EXPECT_NE(text.find("'Help'"), std::string::npos) << text;
        }
    }
    shown.clear();  // the unconnected pins' warnings
    document.SetModifiedFlag(false);
}

// Deleting the middle one of three components from its window's menu
// renumbers the entries after it, and a renumbered entry toggles the window
// of the component it names.
TEST_F(ComponentsToolbox, AttachedEntriesRenumberedAfterADelete) {
    auto app = start_with_new_flowchart("16F877");
    CMainFrame& frame = *app->get_main_frame();
    CKelvarDoc& document = *app->GetDocument();
    for (const char* name : {"LEDs", "Switches", "LEDs"}) Click(frame, name);
    ASSERT_EQ(component_names(document), (std::vector<std::string>{"LEDs0", "Switches0", "LEDs1"}));
    CComponentWnd* first = frame.FindComponentWindow(*document.get_components()[0]);
    CComponentWnd* middle = frame.FindComponentWindow(*document.get_components()[1]);
    CComponentWnd* last = frame.FindComponentWindow(*document.get_components()[2]);
    ASSERT_TRUE(first && middle && last);
    EXPECT_EQ(attached_entries(frame), (std::vector<std::string>{"LEDs0 32875", "Switches0 32876", "LEDs1 32877"}));
    QTest::mouseClick(middle->menu_button(), Qt::LeftButton);
    ASSERT_NE(middle->last_menu(), nullptr);
    middle->last_menu()->actions().at(0)->trigger();  // Delete
    settle();
    ASSERT_EQ(component_names(document), (std::vector<std::string>{"LEDs0", "LEDs1"}));
    EXPECT_EQ(frame.FindComponentWindow(*document.get_components()[1]), last);
    EXPECT_EQ(attached_entries(frame), (std::vector<std::string>{"LEDs0 32875", "LEDs1 32876"}));

    ASSERT_TRUE(last->isVisible());
    ASSERT_TRUE(frame.Execute(tessarin::ID_ATTACHED_COMPONENT_FIRST + 1));
    EXPECT_FALSE(last->isVisible());
    EXPECT_TRUE(first->isVisible());
    shown.clear();  // the unconnected pins' warnings
    document.SetModifiedFlag(false);
}

TEST_F(ComponentsToolbox, CompilerOptionsOpensTheToolLocationsAndOkStoresThem) {
    struct Case {
        const char* what;
        bool with_flowchart;
        bool ok;
    };
    const Case cases[] = {
        {"OK without a flowchart", false, true},
        {"OK with a flowchart", true, true},
        {"Cancel", true, false},
    };
    for (const Case& c : cases) {
        auto app = make_app();
        ASSERT_TRUE(app->init_instance({}));
        if (c.with_flowchart) {
            dialog_answers = {ChooseListText(1057, "16F84")};
            ASSERT_TRUE(app->on_file_new());
        }
        const tessarin::CompilerSettings before =
            tessarin::read_compiler_settings(tessarin::read_tool_defaults(platform::program_folder()));
        const std::string compiler = dir() + "/" + (c.ok ? "cc-ok" : "cc-cancel");
        bool asked = false;
        dialog_answers = {[&](QDialog& dialog) {
            auto* location = dynamic_cast<CToolLocationDialog*>(&dialog);
            ASSERT_NE(location, nullptr) << c.what;
            asked = true;
            location->compiler_edit->setText(QString::fromStdString(compiler));
            location->assembler_edit->setText("as");
            location->programmer_edit->setText("prog");
            if (c.ok)
                location->accept();
            else
                location->reject();
        }};
        EXPECT_TRUE(app->get_main_frame()->query_command(tessarin::ID_COMPILER_OPTIONS).enabled) << c.what;
        EXPECT_TRUE(app->get_main_frame()->Execute(tessarin::ID_COMPILER_OPTIONS)) << c.what;
        EXPECT_TRUE(asked) << c.what;
        const tessarin::CompilerSettings after =
            tessarin::read_compiler_settings(tessarin::read_tool_defaults(platform::program_folder()));
        EXPECT_EQ(after.compiler, c.ok ? compiler : before.compiler) << c.what;
        if (app->GetDocument() != nullptr) app->GetDocument()->SetModifiedFlag(false);
    }
}

}  // namespace

// Whole sessions of the program: start-up, new flowchart, saving, exit and
// restart; the save question when another file is opened or a window closes;
// the clipboard at exit; component windows.
#include "app_test_support.h"

#include "tessarin/app/app_strings.h"
#include "tessarin/app/command_ids.h"
#include "tessarin/app/saved_placement.h"
#include "tessarin/document/strings.h"
#include "tessarin/document/tests/fake_component.h"
#include "tessarin/ui/command_toolbar.h"
#include "tessarin/ui/kelvar_view.h"

#include "platform/storage.h"

#include <QClipboard>
#include <QDockWidget>
#include <QFileDialog>
#include <QMdiArea>
#include <QMimeData>
#include <QTest>

#include <filesystem>

namespace {

using app_test::ChooseListText;
using app_test::ChooseRadio;

// Returns the bytes of the stream MAIN of a saved flowchart, so that tests can compare what two
// saves wrote. A file without that stream gives an empty string. The result is a copy, since the
// pointer leads into the local storage object, which ends with the call.
std::string main_stream(const std::string& path) {
    const platform::Storage root = platform::load_compound_file(path);
    const std::string* main = root.stream("MAIN");
    return main != nullptr ? *main : std::string();
}

// Writes a new 16F84 flowchart with an extra macro of the given name.
void write_flowchart(const std::string& path, const std::string& macro) {
    RecordingRequests requests;
    CKelvarDoc document(std::string(ZEK_BIN_DIR) + "/");
    // A failed ASSERT returns from this helper only, and the calling test goes on. This is also
    // why the helper must return void.
    ASSERT_TRUE(document.OnNewDocument());
    document.AddMacro(macro, "");
    ASSERT_TRUE(document.OnSaveDocument(path));
}

class Session : public app_test::AppFixture {};

// Runs the program twice over one file. The first session creates, edits and saves a flowchart and
// exits; the second opens it by name and saves it unchanged, which must give the same MAIN stream
// again.
TEST_F(Session, NewFlowchartSavedExitedAndReopenedFromTheCommandLine) {
    const std::string path = dir() + "/session.tsf";
    std::string first_main;
    {
        // The first program lives in its own block, so it is destroyed before the second one below
        // is made.
        auto app = make_app();
        // The answers are used up in the order in which the dialogs appear: the radio button goes
        // to dialog 130 and the chip to dialog 139. A new dialog between the two would receive the
        // wrong answer.
        dialog_answers = {ChooseRadio(1000), ChooseListText(1057, "16F84")};
        ASSERT_TRUE(app->init_instance({}));
        settle();
        EXPECT_EQ(dialogs_run, (std::vector<std::string>{"130", "139"}));
        ASSERT_NE(app->GetDocument(), nullptr);
        tessarin::CMainFrame& frame = *app->get_main_frame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        EXPECT_EQ(frame.shown_menu(), tessarin::IDR_TESSARIN_DOCUMENT);
        tessarin::CChildFrame* child = frame.active_child();
        ASSERT_NE(child, nullptr);
        EXPECT_TRUE(child->isMaximized());
        EXPECT_EQ(child->windowTitle().toStdString(), "Tessarin1 - Main");

        // With no stored places: the PIC at the top right, the three
        // simulation windows left to right along the bottom.
        ASSERT_NE(frame.get_pic_window(), nullptr);
        // The places are compared as framed rectangles relative to the main frame, not as fixed
        // numbers, so the checks hold for any frame size. The PIC must end within 40 pixels of the
        // frame's right edge and begin in its top quarter.
        const QRect frame_area = frame.frameGeometry();
        const QRect pic = app_test::framed(frame, *frame.get_pic_window());
        EXPECT_TRUE(frame.get_pic_window()->isVisible());
        EXPECT_LE(pic.right(), frame_area.right());
        EXPECT_GT(pic.right(), frame_area.right() - 40);
        EXPECT_LT(pic.top(), frame_area.top() + frame_area.height() / 4);
        const QRect variables = app_test::framed(frame, frame.get_variables_window());
        const QRect call_stack = app_test::framed(frame, frame.get_call_stack_window());
        const QRect analogue = app_test::framed(frame, frame.get_analogue_window());
        EXPECT_EQ(variables.bottom(), call_stack.bottom());
        EXPECT_EQ(call_stack.bottom(), analogue.bottom());
        // The bottom edge must lie in the lowest third of the frame: for a frame 600 high, more
        // than 400 below its top.
        EXPECT_GT(variables.bottom(), frame_area.top() + frame_area.height() * 2 / 3);
        EXPECT_LT(variables.bottom(), frame_area.bottom());
        EXPECT_LT(variables.right(), call_stack.left());
        EXPECT_LT(call_stack.left(), analogue.left());
        EXPECT_LE(analogue.right(), pic.right()) << "kept inside the free area";
        EXPECT_GE(variables.left(), frame.command_toolbox()->mapToGlobal(QPoint(0, 0)).x());
        EXPECT_FALSE(frame.get_variables_window().isVisible()) << "shown by the simulation only";

        // A Decision dragged from the command toolbox onto the Begin icon goes
        // in after it.
        auto* view = dynamic_cast<CKelvarView*>(child->widget());
        ASSERT_NE(view, nullptr);
        auto* toolbox = dynamic_cast<CCommandToolbar*>(frame.command_toolbox()->widget());
        ASSERT_NE(toolbox, nullptr);
        KVFlowline& main = *app->GetDocument()->GetMainMacro();
        const std::size_t icons_before = main.icons().size();
        const KVRect begin = main.icons().front()->GetIconRect();
        // The icon's centre goes from flowchart coordinates to the viewport's and then to the
        // screen's, because the drag starts in another widget and the screen is what both have in
        // common.
        const QPoint begin_centre = view->viewport()->mapToGlobal(
            view->LogicalToDevice({(begin.left + begin.right) / 2, (begin.top + begin.bottom) / 2}));
        const QPoint button = CCommandToolbar::button_rect(3).center();
        QTest::mousePress(toolbox, Qt::LeftButton, Qt::NoModifier, button);
        // The moves and the release are sent to the toolbox although the pointer is over the
        // flowchart, since Qt gives the mouse to the widget where the button went down until it is
        // released. The target is therefore mapped back into toolbox coordinates, which may lie
        // outside the toolbox.
        QTest::mouseMove(toolbox, toolbox->mapFromGlobal(begin_centre));
        settle();
        QTest::mouseMove(toolbox, toolbox->mapFromGlobal(begin_centre));
        QTest::mouseRelease(toolbox, Qt::LeftButton, Qt::NoModifier, toolbox->mapFromGlobal(begin_centre));
        settle();
        EXPECT_EQ(main.icons().size(), icons_before + 1);
        EXPECT_TRUE(app->GetDocument()->IsModified());
        save_picture(frame, "session_main_frame");
        save_picture(*frame.get_pic_window(), "session_pic_window");

        chosen_files = {path};
        // Qt runs a window's shortcut only while that window is active, so the frame is activated
        // before Ctrl+S is sent.
        frame.activateWindow();
        QTest::keyClick(child->widget(), Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_FALSE(app->GetDocument()->IsModified());
        EXPECT_EQ(child->windowTitle().toStdString(), "session.tsf - Main");
        // Kept outside the block for the comparison after the restart.
        first_main = main_stream(path);

        EXPECT_TRUE(frame.Execute(tessarin::ID_APP_EXIT));
        settle();
        EXPECT_EQ(app->GetDocument(), nullptr);
        EXPECT_TRUE(shown.empty()) << "nothing to ask: the flowchart was saved";
        // The places are looked up before exit_instance runs, so the exit command itself must have
        // written them. A missing value fails the check without being parsed.
        for (const char* key : {"MainWindow", "PicWindow", "VariablesWindow", "CallStackWindow", "AnalogueWindow"}) {
            const std::optional<std::string> placement = platform::registry_get_string(
                platform::RegistryRoot::CurrentUser, tessarin::PLACEMENT_SETTINGS_KEY, key);
            EXPECT_TRUE(placement && tessarin::ParsePlacement(*placement)) << key << " saved at exit";
        }
        app->exit_instance();
    }
    // The list still holds the dialogs of the first session; without clearing it the check for no
    // start-up dialog would fail.
    dialogs_run.clear();
    auto app = make_app();
    ASSERT_TRUE(app->init_instance({path}));
    settle();
    EXPECT_TRUE(dialogs_run.empty()) << "no start-up dialog when a file is named";
    ASSERT_NE(app->GetDocument(), nullptr);
    EXPECT_EQ(app->GetDocument()->get_path_name(), path);
    EXPECT_EQ(app->Recent().Entry(0), path);
    tessarin::CMainFrame& frame = *app->get_main_frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.activateWindow();
    QTest::keyClick(frame.active_child()->widget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(chosen_files.empty());
    // Opening and saving without an edit must reproduce the stream byte for byte, so anything lost
    // or reordered in reading or writing shows here.
    EXPECT_EQ(main_stream(path), first_main);
    save_picture(frame, "session_reopened");
}

// The program's own file dialogs (no chooser installed): Save on a new
// flowchart asks once, with a save dialog, and Open asks with an open dialog.
TEST_F(Session, SaveOfANewFlowchartAsksWithASaveDialogAndOpenWithAnOpenDialog) {
    const std::string path = dir() + "/first.tsf";
    std::vector<QFileDialog::AcceptMode> modes;
    // Typed without the extension, while the path above has it: the save must add it.
    std::string typed = dir() + "/first";
    // One answer serves both the save and the open dialog. It holds the list of modes and the
    // typed name by reference, so changing the name later changes what the next dialog is given.
    const auto choose = [&](QDialog& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        ASSERT_NE(files, nullptr);
        modes.push_back(files->acceptMode());
        files->selectFile(QString::fromStdString(typed));
        // QFileDialog makes accept protected while QDialog has it public; the call is virtual, so
        // the file dialog's version still runs.
        dialog.accept();  // the file dialog's own accept, through the base
    };
    auto app = make_app();
    start_new_flowchart(*app, "16F84");
    // Taking the chooser away makes the program show its own file dialogs. It is done after the
    // new flowchart is made, and the record of dialogs is cleared after that.
    app->set_file_chooser({});
    tessarin::CMainFrame& frame = *app->get_main_frame();
    dialogs_run.clear();
    // Two answers are ready though one is expected. If Save asked twice, the second would be
    // answered too and the list of modes would hold two entries, failing the check below.
    dialog_answers = {choose, choose};
    EXPECT_TRUE(frame.Execute(tessarin::ID_FILE_SAVE));
    settle();
    EXPECT_EQ(modes, std::vector<QFileDialog::AcceptMode>{QFileDialog::AcceptSave});
    EXPECT_TRUE(std::filesystem::exists(path)) << "the extension is added";
    EXPECT_EQ(app->GetDocument()->get_path_name(), path);

    modes.clear();
    typed = path;
    // Replaces the answer that Save left unused, so that only one remains for Open.
    dialog_answers = {choose};
    frame.Execute(tessarin::ID_FILE_CLOSE);
    EXPECT_TRUE(frame.Execute(tessarin::ID_FILE_OPEN));
    settle();
    EXPECT_EQ(modes, std::vector<QFileDialog::AcceptMode>{QFileDialog::AcceptOpen});
    ASSERT_NE(app->GetDocument(), nullptr);
    EXPECT_EQ(app->GetDocument()->get_path_name(), path);
}

// A file named at the start that cannot be read gives one message and makes init_instance return
// false. The program does not fall back to the start-up dialog.
TEST_F(Session, NamedFileThatCannotBeReadEndsTheStartWithItsMessage) {
    const std::string path = dir() + "/broken.tsf";
    zek_test::write_file(path, "not a flowchart");
    auto app = make_app();
    EXPECT_FALSE(app->init_instance({path}));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(app->GetDocument(), nullptr);
    EXPECT_TRUE(dialogs_run.empty());
}

// One answer to the save question and its two results: whether the second file gets opened, and
// whether the edit is found in the first file on disk afterwards.
struct QuestionCase {
    const char* what;
    int answer;
    bool second_open;
    bool first_has_edit;
};

TEST_F(Session, OpeningAnotherFileAsksToSaveTheChangedOneAndCancelKeepsIt) {
    const std::string first = dir() + "/first.tsf";
    const std::string second = dir() + "/second.tsf";
    const QuestionCase cases[] = {
        {"cancel", platform::ANSWER_CANCEL, false, false},
        {"no", platform::ANSWER_NO, true, false},
        {"yes", platform::ANSWER_YES, true, true},
    };
    for (const QuestionCase& c : cases) {
        // Both files are written anew for each case, because answering Yes saves the edit into the
        // first one and a later case would otherwise find it there.
        write_flowchart(first, "One");
        write_flowchart(second, "Two");
        auto app = make_app();
        ASSERT_TRUE(app->init_instance({first}));
        app->GetDocument()->AddMacro("Edited", "");
        shown.clear();
        answers = {c.answer};
        EXPECT_EQ(app->open_document_file(second), c.second_open) << c.what;
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].text, "Save changes to first.tsf?") << c.what;
        EXPECT_EQ(shown[0].caption, "Tessarin");
        EXPECT_EQ(shown[0].buttons, platform::MessageButtons::YesNoCancel);
        ASSERT_NE(app->GetDocument(), nullptr);
        // After Cancel the first document must still be the open one. The single child window
        // checked next shows that the switch left no window of the old document behind.
        EXPECT_EQ(app->GetDocument()->get_path_name(), c.second_open ? second : first) << c.what;
        EXPECT_EQ(app->get_main_frame()->child_frames().size(), 1u) << c.what;
        RecordingRequests requests;
        // The first file is read again into a separate document, so the check is about what is on
        // disk and not about what the program holds in memory.
        CKelvarDoc reread(std::string(ZEK_BIN_DIR) + "/");
        ASSERT_TRUE(reread.OnOpenDocument(first));
        EXPECT_EQ(reread.MacroExists("Edited"), c.first_has_edit) << c.what;
    }
}

TEST_F(Session, ClosingAMacroWindowLeavesTheDocumentClosingMainAsksFirst) {
    const std::string path = dir() + "/windows.tsf";
    write_flowchart(path, "Helper");
    auto app = make_app();
    ASSERT_TRUE(app->init_instance({path}));
    tessarin::CMainFrame& frame = *app->get_main_frame();
    tessarin::CChildFrame* main = frame.active_child();
    tessarin::CChildFrame* helper = app->OpenMacroView(*app->GetDocument()->FindMacro("Helper"));
    EXPECT_EQ(helper->windowTitle().toStdString(), "Macro - Helper");
    // A macro's window is only a view of the document, so closing it leaves the document open. The
    // main flowchart's window closes the document with it and therefore asks when there are
    // changes.
    EXPECT_TRUE(helper->close());
    settle();
    EXPECT_NE(app->GetDocument(), nullptr);
    EXPECT_EQ(frame.child_frames().size(), 1u);

    app->GetDocument()->SetModifiedFlag();
    answers = {platform::ANSWER_CANCEL};
    // Cancel must make close() return false and keep both window and document; the same window is
    // closed again below with No.
    EXPECT_FALSE(main->close());
    EXPECT_NE(app->GetDocument(), nullptr);
    EXPECT_EQ(frame.child_frames().size(), 1u);
    answers = {platform::ANSWER_NO};
    EXPECT_TRUE(main->close());
    settle();
    EXPECT_EQ(app->GetDocument(), nullptr);
    EXPECT_TRUE(frame.child_frames().empty());
    EXPECT_EQ(frame.shown_menu(), tessarin::IDR_MAINFRAME);
    // Both messages come from the two attempts to close the main window, so closing the macro's
    // window asked nothing.
    EXPECT_EQ(shown.size(), 2u);
}

TEST_F(Session, TwoRecentFilesAndTheThirdStartUpEntryOpensTheOlderOne) {
    const std::string older = dir() + "/older.tsf";
    const std::string newer = dir() + "/newer.tsf";
    write_flowchart(older, "Old");
    write_flowchart(newer, "New");
    {
        // The list is written to the settings before the program exists, so init_instance finds it
        // as if left by an earlier session. The file added last comes first: newer, then older.
        tessarin::RecentFileList recent;
        recent.Add(older);
        recent.Add(newer);
        ASSERT_TRUE(recent.Write());
    }
    auto app = make_app();
    // The rows count from 0 and the recent files start at row 1, so row 2 is the second recent
    // file, the older one.
    dialog_answers = {app_test::choose_radio_and_row(1001, 1002, 2)};
    ASSERT_TRUE(app->init_instance({}));
    settle();
    ASSERT_NE(app->GetDocument(), nullptr);
    EXPECT_EQ(app->GetDocument()->get_path_name(), older);
    // Opening the older file moves it to the front and pushes the newer one down, the reverse of
    // the order stored above.
    EXPECT_EQ(app->Recent().Entry(0), older) << "the opened file comes first";
    EXPECT_EQ(app->Recent().Entry(1), newer);
}

struct ClipboardCase {
    const char* what;
    QString format;
    bool kept;
};

TEST_F(Session, AtExitOnlyOurIconsLeaveTheClipboard) {
    const ClipboardCase cases[] = {
        {"our icons", tessarin::icon_clipboard_mime_type(), false},
        {"another program's text", "text/plain", true},
    };
    for (const ClipboardCase& c : cases) {
        auto* data = new QMimeData;
        // The content is the same in both cases, so only the format can decide whether the
        // clipboard is cleared.
        data->setData(c.format, "payload");
        // The clipboard takes ownership of the data, so the test must not delete it.
        QGuiApplication::clipboard()->setMimeData(data);
        auto app = make_app();
        ASSERT_TRUE(app->init_instance({}));
        app->exit_instance();
        const QMimeData* left = QGuiApplication::clipboard()->mimeData();
        EXPECT_EQ(left != nullptr && left->hasFormat(c.format), c.kept) << c.what;
    }
    QGuiApplication::clipboard()->clear();
}

class ComponentWindows : public app_test::AppFixture {
protected:
    // Registers what the fake factory makes for each class id: an LED with one pin and a dial that
    // counts as analogue. The base set-up runs first. The factory belongs to the fixture and so
    // outlives the programs that the tests create with a pointer to it.
    void SetUp() override {
        AppFixture::SetUp();
        factory.classes[LED] = [](fake::Component& component) { component.pins.resize(1); };
        factory.classes[DIAL] = [](fake::Component& component) { component.analogue = true; };
    }
    KVComponent* Attach(CKelvarDoc& document, const char* clsid, const char* name) {
        return fake::attach(document, factory.Create(fake::id(clsid)), name, 1);
    }
    // Rewrites a saved flowchart as the format before component window
    // places: version 9 and no placement records.
    void write_as_format_nine(const std::string& from, const std::string& to) {
        RecordingRequests requests;
        CKelvarDoc document(std::string(ZEK_BIN_DIR) + "/", &factory);
        ASSERT_TRUE(document.OnOpenDocument(from));
        // Finds where the version stands by writing what comes before it, the component list, and
        // taking the length. The offset depends on the components, so it cannot be a constant.
        Archive head = Archive::for_writing();
        head.write_object_list(document.get_components());
        const std::size_t version_at = head.take_bytes().size();
        // Writes the same fields in the order of the saved stream, up to where the placement
        // records begin; the length is their offset. If the save format gains a field before the
        // placements, it must be added here, or the cut below falls in the wrong place.
        Archive settings = Archive::for_writing();
        settings.write_object_list(document.get_components());
        settings.write_i32(CURRENT_FORMAT_VERSION);
        settings.write_string(document.GetDevice()->GetName());
        settings.write_i32(document.get_clock());
        settings.write_i32(document.get_speed_index());
        settings.write_string(document.get_configuration());
        const std::size_t placements_at = settings.take_bytes().size();
        platform::Storage root = platform::load_compound_file(from);
        ASSERT_NE(root.stream("MAIN"), nullptr);
        std::string main = *root.stream("MAIN");
        ASSERT_GT(main.size(), placements_at);
        // Confirms that the measured offset really holds the version before that byte is
        // overwritten.
        ASSERT_EQ(main[version_at], char(CURRENT_FORMAT_VERSION));
        main[version_at] = 9;
        // Each component has 40 bytes of placement, ten values of four bytes, so a flowchart with
        // one LED loses 40 bytes here.
        main.erase(placements_at, 10 * 4 * document.get_components().size());
        root.create_stream("MAIN") = main;
        platform::save_compound_file(to, root);
    }
    static constexpr const char* LED = "{11111111-2222-3333-4444-555555555555}";
    static constexpr const char* DIAL = "{66666666-2222-3333-4444-555555555555}";
    fake::Factory factory;
};

TEST_F(ComponentWindows, FirstShowAtTheTopRightMovingAndClosingMarkTheDocument) {
    auto app = make_app();
    app->set_component_factory(&factory);
    ASSERT_TRUE(app->init_instance({}));
    dialog_answers = {ChooseListText(1057, "16F84")};
    ASSERT_TRUE(app->on_file_new());
    CKelvarDoc& document = *app->GetDocument();
    tessarin::CMainFrame& frame = *app->get_main_frame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    KVComponent* led = Attach(document, LED, "LED");
    ASSERT_TRUE(frame.add_new_component_window(*led, document));
    // Attaching the component may have marked the document, so the flag is cleared to let the
    // check below speak only of the first showing.
    document.SetModifiedFlag(false);
    frame.ShowComponentWindow(*led, true);
    CComponentWnd* window = frame.FindComponentWindow(*led);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "LED1");
    EXPECT_TRUE(frame.IsComponentWindowVisible(*led));
    // At the right edge of the client area, below the chip's drawing that
    // takes the top right corner.
    EXPECT_EQ(app_test::framed(frame, *window).right(), frame.client_area().right());
    // QRect's bottom() is the last row inside the rectangle, so the next free one is bottom() + 1:
    // a PIC window from 100 with height 200 ends at 299 and the component starts at 300.
    EXPECT_EQ(app_test::framed(frame, *window).top(), app_test::framed(frame, *frame.get_pic_window()).bottom() + 1);
    EXPECT_FALSE(document.IsModified()) << "the first placing is no change";
    save_picture(*window, "component_window");

    // A move as large as a user's drag counts as a change of the flowchart, unlike the shift by
    // one pixel in the next test.
    window->move(window->pos() + QPoint(-30, 40));
    EXPECT_TRUE(document.IsModified());
    document.SetModifiedFlag(false);
    window->close();
    EXPECT_TRUE(document.IsModified());
    EXPECT_FALSE(frame.IsComponentWindowVisible(*led));

    KVComponent* dial = Attach(document, DIAL, "Dial");
    shown.clear();
    // An analogue component is refused on a chip without an ADC: one message appears and no window
    // is made for it.
    EXPECT_FALSE(frame.add_new_component_window(*dial, document)) << "16F84 has no ADC channel";
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, tessarin::app_string(tessarin::IDS_ADC_COMPONENT_NEEDS_ADC));
    EXPECT_EQ(frame.FindComponentWindow(*dial), nullptr);
}

TEST_F(ComponentWindows, StoredPlaceComesBackFromFormatTenOnlyAndAMissingComponentIsReported) {
    const std::string path = dir() + "/components.tsf";
    QPoint stored;
    {
        auto app = make_app();
        app->set_component_factory(&factory);
        ASSERT_TRUE(app->init_instance({}));
        dialog_answers = {ChooseListText(1057, "16F84")};
        ASSERT_TRUE(app->on_file_new());
        tessarin::CMainFrame& frame = *app->get_main_frame();
        KVComponent* led = Attach(*app->GetDocument(), LED, "LED");
        ASSERT_TRUE(frame.add_new_component_window(*led, *app->GetDocument()));
        frame.ShowComponentWindow(*led, true);
        frame.FindComponentWindow(*led)->move(150, 260);
        // The place is read back rather than taken as 150, 260, so the later comparison uses what
        // the window really reported.
        stored = frame.FindComponentWindow(*led)->pos();
        chosen_files = {path};
        ASSERT_TRUE(app->do_save(true));
    }
    const std::string older = dir() + "/components9.tsf";
    write_as_format_nine(path, older);
    // Each case names a file and whether the factory is installed, then whether a window must
    // appear and whether it must stand at its stored place rather than the default one.
    struct Case {
        const char* what;
        std::string file;
        bool with_factory;
        bool window;
        bool stored_place;
    };
    const Case cases[] = {
        {"registered", path, true, true, true},
        {"format 9 keeps no places", older, true, true, false},
        {"not registered", path, false, false, false},
    };
    for (const Case& c : cases) {
        shown.clear();
        auto app = make_app();
        // The factory must be there before init_instance, which opens the file and creates its
        // components.
        if (c.with_factory) app->set_component_factory(&factory);
        ASSERT_TRUE(app->init_instance({c.file})) << c.what;
        tessarin::CMainFrame& frame = *app->get_main_frame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
        // The component stays in the document even when its class is not registered; only its
        // window is missing.
        const KVComponent& led = *app->GetDocument()->get_components().front();
        CComponentWnd* window = frame.FindComponentWindow(led);
        EXPECT_EQ(window != nullptr, c.window) << c.what;
        if (window != nullptr) {
            if (c.stored_place) {
                EXPECT_EQ(window->pos(), stored) << c.what;
            } else {
                EXPECT_EQ(app_test::framed(frame, *window).right(), frame.client_area().right()) << c.what;
                EXPECT_EQ(app_test::framed(frame, *window).top(),
                          app_test::framed(frame, *frame.get_pic_window()).bottom() + 1)
                    << c.what;
            }
            // Placing the window while opening must not mark the document, even for format 9,
            // where the default place is used.
            EXPECT_FALSE(app->GetDocument()->IsModified()) << c.what;
            EXPECT_TRUE(shown.empty()) << c.what;
            // The window manager framing the window shifts it a little: no
            // change of the flowchart.
            window->move(window->pos() + QPoint(1, 1));
            EXPECT_FALSE(app->GetDocument()->IsModified()) << c.what << ": framed by the window manager";
            // Component Connections closed without a change is no change;
            // a pin taken elsewhere in it is.
            KVComponent& entry = *app->GetDocument()->get_components().front();
            app->get_component_host()->set_selected_component(&entry);
            // The unchanged round must come first: rewiring leaves the document modified, which
            // would fail the check for no change.
            for (const bool rewire : {false, true}) {
                dialog_answers = {[&](QDialog& dialog) {
                    if (rewire) {
                        std::int32_t bit = 0;
                        entry.get_component()->get_Bit(0, &bit);
                        // The next bit, wrapping from 7 to 0, always differs from the present one.
                        // The dialog is rejected in both rounds, so the changed pin and not the
                        // dialog's result is what marks the document.
                        entry.get_component()->put_Bit(0, (bit + 1) % 8);
                    }
                    dialog.reject();
                }};
                ASSERT_TRUE(frame.Execute(tessarin::ID_COMPONENT_CONNECTIONS)) << c.what;
                EXPECT_TRUE(dialog_answers.empty()) << c.what << ": the dialog ran";
                EXPECT_EQ(app->GetDocument()->IsModified(), rewire) << c.what << (rewire ? ": rewired" : ": unchanged");
            }
        } else {
            ASSERT_EQ(shown.size(), 1u) << c.what;
            EXPECT_EQ(shown[0].text, tessarin_string(IDS_COMPONENT_NOT_REGISTERED));
        }
    }
}

}  // namespace

namespace {

// The program started as "tessarin name.tsf" from the file's folder: the
// recent list holds the full path once, and choosing the entry later from
// another folder (which has a file of the same name) opens the first file.
TEST_F(Session, RecentFileFromARelativeStartIsAFullPathChosenFromAnotherFolder) {
    const std::string first = dir() + "/one";
    const std::string other = dir() + "/other";
    std::filesystem::create_directories(first);
    std::filesystem::create_directories(other);
    write_flowchart(first + "/timer_int.tsf", "First");
    write_flowchart(other + "/timer_int.tsf", "Other");
    const std::filesystem::path started_in = std::filesystem::current_path();
    // Restores the working folder when the test ends, also when a failed ASSERT leaves it early.
    // The working folder belongs to the whole process, so later tests would otherwise start in
    // this test's folder.
    struct Back {
        std::filesystem::path folder;
        ~Back() { std::filesystem::current_path(folder); }
    } back{started_in};
    {
        std::filesystem::current_path(first);
        auto app = make_app();
        ASSERT_TRUE(app->init_instance({"timer_int.tsf"}));
        settle();
        ASSERT_NE(app->GetDocument(), nullptr);
        EXPECT_EQ(app->GetDocument()->get_path_name(), first + "/timer_int.tsf");
        ASSERT_TRUE(app->get_main_frame()->Execute(tessarin::ID_FILE_SAVE));
        // The message is evaluated only when the check fails, and then the list is not empty, so
        // front() is valid.
        EXPECT_TRUE(shown.empty()) << shown.front().text;
        EXPECT_EQ(app->Recent().Entry(0), first + "/timer_int.tsf");
        // Both the opening and the save could enter the file; a second spelling of its path would
        // show up here.
        EXPECT_EQ(app->Recent().Entry(1), "") << "one entry for the file";
        app->exit_instance();
    }
    // This folder has its own timer_int.tsf, so a relative entry would open the wrong file without
    // any error. The macro names First and Other tell the two apart.
    std::filesystem::current_path(other);
    auto app = make_app();
    dialog_answers = {app_test::choose_radio_and_row(1001, 1002, 1)};
    ASSERT_TRUE(app->init_instance({}));
    settle();
    ASSERT_NE(app->GetDocument(), nullptr);
    EXPECT_EQ(app->GetDocument()->get_path_name(), first + "/timer_int.tsf");
    EXPECT_NE(app->GetDocument()->FindMacro("First"), nullptr) << "the file of the first folder";
    EXPECT_TRUE(shown.empty());
}

// A relative entry left by an earlier version and a second entry for one file
// are not offered.
TEST_F(Session, RecentListDropsRelativeAndRepeatedEntries) {
    const std::string path = dir() + "/kept.tsf";
    // In order: a relative name, a full path, the same file spelled with "./", and another full
    // path. The first and third must be dropped.
    const std::string stored[] = {"timer_int.tsf", path, dir() + "/./kept.tsf", "/x/other.tsf"};
    for (int i = 0; i < tessarin::RecentFileList::SIZE; ++i)
        ASSERT_TRUE(platform::registry_set_string(platform::RegistryRoot::CurrentUser, tessarin::RECENT_FILES_KEY,
                                                  "File" + std::to_string(i + 1), stored[i]));
    tessarin::RecentFileList recent;
    recent.Read();
    // Dropped entries leave empty places; the ones that remain keep their positions.
    EXPECT_EQ(recent.Entries(), (std::array<std::string, 4>{"", path, "", "/x/other.tsf"}));
    // The path is reduced to /x/other.tsf, which is already in the last place. It moves to the
    // front and the three before it each go down one, empty places included.
    recent.Add("/x/../x/other.tsf");
    EXPECT_EQ(recent.Entries(), (std::array<std::string, 4>{"/x/other.tsf", "", path, ""}));
}

// Two Tessarins on one file: the other saved after this one opened it. Saving
// asks first; No leaves the other's file as it is, Yes saves, and a save with
// no change on disk between asks nothing.
TEST_F(Session, SaveOverAFileChangedSinceItWasOpenedAsksFirst) {
    const std::string path = dir() + "/shared.tsf";
    write_flowchart(path, "Mine");
    auto app = make_app();
    ASSERT_TRUE(app->init_instance({path}));
    settle();
    ASSERT_NE(app->GetDocument(), nullptr);
    app->GetDocument()->AddMacro("Added", "");
    app->GetDocument()->SetModifiedFlag(true);
    // Plays the other program: the file is replaced on disk while this one holds it open with an
    // unsaved macro.
    write_flowchart(path, "Theirs");
    const std::string theirs = main_stream(path);

    answers = {platform::ANSWER_NO};
    // Whatever Execute returns for the command, the refused save must not end as a success with
    // the document marked unmodified.
    EXPECT_FALSE(app->get_main_frame()->Execute(tessarin::ID_FILE_SAVE) && !app->GetDocument()->IsModified());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("has been changed by another program"), std::string::npos) << shown[0].text;
    EXPECT_NE(shown[0].text.find(path), std::string::npos) << shown[0].text;
    EXPECT_EQ(shown[0].buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(main_stream(path), theirs) << "the other's save is kept";
    EXPECT_TRUE(app->GetDocument()->IsModified());

    answers = {platform::ANSWER_YES};
    app->get_main_frame()->Execute(tessarin::ID_FILE_SAVE);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(main_stream(path), theirs);
    EXPECT_FALSE(app->GetDocument()->IsModified());

    // After its own save the program must take the new file as the known state; otherwise it would
    // see its own writing as another program's change and ask again.
    app->GetDocument()->SetModifiedFlag(true);
    app->get_main_frame()->Execute(tessarin::ID_FILE_SAVE);
    EXPECT_EQ(shown.size(), 2u) << "nothing changed on disk since the last save";
    EXPECT_FALSE(app->GetDocument()->IsModified());
}

}  // namespace

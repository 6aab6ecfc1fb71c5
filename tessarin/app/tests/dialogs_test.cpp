// The start-up dialog (its entries, the command each one runs) and the
// target dialog (its selection and its OK).
#include "app_test_support.h"

#include "tessarin/app/command_ids.h"
#include "tessarin/app/startup_dialog.h"
#include "tessarin/app/target_dialog.h"
#include "tessarin/document/document.h"

#include "platform/storage.h"

#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <algorithm>
#include <filesystem>

namespace {

using tessarin::CStartupDialog;
using tessarin::RecentFileList;

// Drives the start-up and target dialogs without a user: a test builds a dialog from a recent-file
// or device list, sets its radio buttons and rows, calls accept() and reads back the command or
// device. Where the whole program has to run, the answers are queued in dialog_answers and
// chosen_files before init_instance() opens the dialogs, and settle() comes before the results are
// read. The fixture's registry and folder carry the state these tests share with the program. The
// target dialog takes its devices as an argument and so needs no fixture, while find_devices() and
// command_help_context() are checked as plain functions.
RecentFileList Recent(std::initializer_list<const char*> paths) {
    RecentFileList list;
    for (auto it = std::rbegin(paths); it != std::rend(paths); ++it) list.Add(*it);
    return list;
}

struct EntryCase {
    const char* what;
    // Needs RecentFileList::SIZE strings, because the test indexes it once per registry value.
    std::vector<std::string> recent;  // File1..File4, "" for an empty entry
    // The row as the list shows it. Row 0 is "More Files..." and an empty entry takes no row, so
    // the row is not the number of the File value.
    int row;
    int command;
    // Counts "More Files..." too: two files make 3 entries.
    std::size_t entries;
};

class StartupDialog : public app_test::AppFixture {};

// The command follows the File value, not the row. With File1 and File3 filled and File2 empty,
// /f/c.tsf stands on row 2 and gives ID_RECENT_FILE_FIRST + 2; with File1 and File2 filled, row 2
// gives ID_RECENT_FILE_FIRST + 1.
TEST_F(StartupDialog, EachEntryRunsTheCommandOfTheRecentFileItShows) {
    const EntryCase cases[] = {
        {"no recent files", {"", "", "", ""}, 0, tessarin::ID_FILE_OPEN, 1},
        {"two files, third entry", {"/f/new.tsf", "/f/old.tsf", "", ""}, 2, tessarin::ID_RECENT_FILE_FIRST + 1, 3},
        {"two files, second entry", {"/f/new.tsf", "/f/old.tsf", "", ""}, 1, tessarin::ID_RECENT_FILE_FIRST, 3},
        {"an empty entry shifts no command",
         {"/f/a.tsf", "", "/f/c.tsf", ""},
         2,
         tessarin::ID_RECENT_FILE_FIRST + 2,
         3},
        {"the last of four", {"/a.tsf", "/b.tsf", "/c.tsf", "/d.tsf"}, 4, tessarin::ID_RECENT_FILE_FIRST + 3, 5},
    };
    for (const EntryCase& c : cases) {
        // Empty entries are written as well, since the registry keeps its values from one case to
        // the next: without this, /f/old.tsf would still be in File2 when the case with the gap
        // runs.
        for (int i = 0; i < RecentFileList::SIZE; ++i) {
            ASSERT_TRUE(platform::registry_set_string(platform::RegistryRoot::CurrentUser, tessarin::RECENT_FILES_KEY,
                                                      "File" + std::to_string(i + 1), c.recent[std::size_t(i)]));
        }
        RecentFileList recent;
        recent.Read();
        CStartupDialog dialog(recent);
        EXPECT_TRUE(dialog.create_radio()->isChecked()) << c.what;
        EXPECT_EQ(dialog.file_list()->item(0)->text(), "More Files...") << c.what;
        EXPECT_EQ(dialog.file_list()->currentRow(), 0) << c.what;
        // Stops the test before a row is chosen that the list does not have.
        ASSERT_EQ(std::size_t(dialog.file_list()->count()), c.entries) << c.what;
        dialog.open_radio()->setChecked(true);
        dialog.file_list()->setCurrentRow(c.row);
        dialog.accept();
        EXPECT_TRUE(dialog.is_open_chosen()) << c.what;
        EXPECT_EQ(dialog.get_command(), c.command) << c.what;
    }
}

TEST_F(StartupDialog, ListTakingTheFocusChoosesOpeningAndHelpShowsItsTopic) {
    CStartupDialog dialog(Recent({"/x/one.tsf"}));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.file_list()->setFocus(Qt::OtherFocusReason);
    // Lets the focus change reach the list and the dialog before the radio buttons are read.
    QApplication::processEvents();
    EXPECT_TRUE(dialog.open_radio()->isChecked());
    EXPECT_FALSE(dialog.create_radio()->isChecked());
    dialog.findChild<QPushButton*>("1136")->click();
    // Comparing the whole vector also shows that the click asked for one topic and no other.
    EXPECT_EQ(help_shown, std::vector<int>{131202});
}

TEST_F(StartupDialog, LongRecentPathIsShownShortenedYetOpenedWhole) {
    const std::string folder = dir() + "/" + std::string(120, 'd') + "/deeper/and/deeper";
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/flowchart.tsf";
    {
        // A real flowchart has to lie at the long path, because the program opens it below. The
        // block destroys the document, and then the requests object declared before it, before the
        // program is made.
        RecordingRequests requests;
        CKelvarDoc document(std::string(ZEK_BIN_DIR) + "/");
        ASSERT_TRUE(document.OnNewDocument());
        ASSERT_TRUE(document.OnSaveDocument(path));
    }
    ASSERT_TRUE(
        platform::registry_set_string(platform::RegistryRoot::CurrentUser, tessarin::RECENT_FILES_KEY, "File1", path));
    auto app = make_app();
    std::string shown_text;
    // The text is copied out while the dialog is open, into a string that outlives it. Row 1 is
    // the first recent file, after "More Files...".
    dialog_answers.push_back([&shown_text](QDialog& dialog) {
        auto* list = dialog.findChild<QListWidget*>("1002");
        shown_text = list->item(1)->text().toStdString();
        list->setCurrentRow(1);
        dialog.findChild<QRadioButton*>("1001")->setChecked(true);
        dialog.accept();
    });
    ASSERT_TRUE(app->init_instance({}));
    settle();
    EXPECT_NE(shown_text.find("..."), std::string::npos) << shown_text;
    EXPECT_LT(shown_text.size(), path.size());
    EXPECT_NE(shown_text.find("flowchart.tsf"), std::string::npos) << "the file name stays whole";
    ASSERT_NE(app->GetDocument(), nullptr);
    EXPECT_EQ(app->GetDocument()->get_path_name(), path);
}

struct StartCase {
    const char* what;
    std::function<void(QDialog&)> answer;
    bool document;
    // 0 or 1, as a single chooser answer is queued for each case.
    std::size_t chooser_calls;
};

TEST_F(StartupDialog, OkWithCreateMakesANewFlowchartWithOpenTheFileDialogCancelNothing) {
    const StartCase cases[] = {
        {"create", app_test::ChooseRadio(CStartupDialog::IDC_CREATE_NEW), true, 0},
        {"more files",
         app_test::choose_radio_and_row(CStartupDialog::IDC_OPEN_EXISTING, CStartupDialog::IDC_FILE_LIST, 0), false, 1},
        {"cancel", [](QDialog& dialog) { dialog.reject(); }, false, 0},
    };
    for (const StartCase& c : cases) {
        auto app = make_app();
        // The second answer is for the device list that follows "create". Assigning the whole
        // queue anew drops whatever the previous case left in it.
        dialog_answers = {c.answer, app_test::ChooseListText(1057, "16F84")};
        dialogs_run.clear();
        // An answer without a path stands for a cancelled file dialog, so "more files" ends
        // without a document.
        chosen_files = {std::nullopt};
        ASSERT_TRUE(app->init_instance({}));
        settle();
        EXPECT_EQ(app->GetDocument() != nullptr, c.document) << c.what;
        // The queue starts with one answer: still there gives 1 - 1 = 0 calls, taken gives 1 - 0 =
        // 1.
        EXPECT_EQ(1 - chosen_files.size(), c.chooser_calls) << c.what;
        EXPECT_EQ(dialogs_run.front(), "130") << c.what;
    }
}

struct TargetCase {
    const char* what;
    std::string current;
    std::string selected;
};

TEST(TargetDialog, SelectsTheCurrentDeviceWithoutRegardToCaseElseTheFirst) {
    // Not in sorted order: 16F877 comes first here, yet 16F628 must be on row 0 and be the choice
    // when no name matches.
    const std::vector<std::string> devices = {"16F877", "16F628", "16F84"};
    const TargetCase cases[] = {
        {"empty name", "", "16F628"},
        {"other case", "16f84", "16F84"},
        {"unknown", "12C508", "16F628"},
    };
    for (const TargetCase& c : cases) {
        tessarin::CTargetDialog dialog(devices, c.current);
        EXPECT_EQ(dialog.DeviceList()->item(0)->text(), "16F628") << "sorted";
        EXPECT_TRUE(dialog.ok_button()->isEnabled()) << c.what;
        dialog.accept();
        EXPECT_EQ(dialog.GetDevice(), c.selected) << c.what;
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

TEST(TargetDialog, OkWaitsForASelectedDevice) {
    tessarin::CTargetDialog dialog({"16F84", "16F628"}, "16F84");
    dialog.DeviceList()->clearSelection();
    EXPECT_FALSE(dialog.ok_button()->isEnabled());
    // A QDialog's result is Rejected from the start, so finding it unchanged shows that accept()
    // did nothing.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << "nothing chosen: the dialog stays";
    dialog.DeviceList()->setCurrentRow(1);
    EXPECT_TRUE(dialog.ok_button()->isEnabled());
    tessarin::CTargetDialog empty({}, "");
    EXPECT_FALSE(empty.ok_button()->isEnabled()) << "no devices at all";
}

}  // namespace

namespace {

class DeviceList : public app_test::AppFixture {};

// The extension matches in either case and must come last: 16F628.TSD counts, notes.tsd.bak does
// not. The files are empty, so the name alone makes a device.
TEST_F(DeviceList, EveryTsdFileOfTheFolderByItsUpperCasedTitle) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> devices;
    };
    const Case cases[] = {
        {"no device files", {"readme.txt", "zekw"}, {}},
        {"titles upper-cased", {"16f84.tsd", "16F628.TSD", "notes.tsd.bak"}, {"16F628", "16F84"}},
    };
    for (const Case& c : cases) {
        const std::string folder = dir() + "/" + c.what;
        std::filesystem::create_directories(folder);
        for (const std::string& name : c.files) zek_test::write_file(folder + "/" + name, "");
        std::vector<std::string> found = tessarin::find_devices(folder);
        // Sorted here so that the comparison does not depend on the order in which the folder is
        // read.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.devices) << c.what;
    }
    // A folder that does not exist gives an empty list, not an exception.
    EXPECT_TRUE(tessarin::find_devices(dir() + "/missing").empty());
}

// Two ranges of commands share one topic each. The entry after the last recent file shows where
// its range ends: it gets 65536 plus its own id again, as ID_SIM_RUN does with 65536 + 32783 =
// 98319.
TEST(HelpContexts, AttachedComponentEntriesShareTheFirstOnesTopic) {
    const std::pair<int, int> cases[] = {
        {tessarin::ID_ATTACHED_COMPONENT_FIRST, 98411},
        {tessarin::ID_ATTACHED_COMPONENT_FIRST + 7, 98411},
        {tessarin::ID_VIEW_ATTACHED_COMPONENTS - 1, 98411},
        {tessarin::ID_VIEW_ATTACHED_COMPONENTS, 98462},
        {tessarin::ID_SIM_RUN, 65536 + 32783},
        // The recent files' entries too: their one topic is in the help page.
        {tessarin::ID_RECENT_FILE_FIRST, 123152},
        {tessarin::ID_RECENT_FILE_FIRST + 1, 123152},
        {tessarin::ID_RECENT_FILE_LAST, 123152},
        {tessarin::ID_RECENT_FILE_LAST + 1, 65536 + tessarin::ID_RECENT_FILE_LAST + 1},
    };
    for (const auto& [command, context] : cases) EXPECT_EQ(tessarin::command_help_context(command), context) << command;
}

}  // namespace

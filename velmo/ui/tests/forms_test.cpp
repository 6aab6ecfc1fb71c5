// velmo's windows, offscreen, over the simulated chip.
#include "velmo/ui/forms.h"
#include "velmo/ui/jpeg_picture.h"

#include "platform/file.h"
#include "platform/registry.h"
#include "platform/simulated_pic.h"
#include "platform/ui.h"
#include "widgets/tests/fake_opener.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Makes the single QApplication of the test process. The platform variable must be set before the
// constructor reads it, and offscreen means no display is needed. argc and argv are static because
// QApplication keeps referring to them, and the object is left undeleted so that it outlasts the
// windows of every test.
void ensure_application() {
    static int argc = 1;
    static char name[] = "velmo_ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        new QApplication(argc, argv);
    }
}

// Gives each test a temporary folder, settings and a simulated chip at port 0x378 of its own, and
// collects message texts instead of showing boxes. exeFolder is that temporary folder, so the
// device list file, the help page and the splash picture are absent unless a test puts them there.
class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_application();
        dir = platform::make_temporary_folder("velmo_forms");
        ASSERT_FALSE(dir.empty());
        setenv("ZEK_REGISTRY_USER", (dir + "/user.txt").c_str(), 1);
        setenv("ZEK_REGISTRY_MACHINE", (dir + "/machine.txt").c_str(), 1);
        settings.exeFolder = dir + "/";
        // Each box is answered at once with No, so that no test hangs in a modal loop. A test that
        // needs another answer installs a handler of its own.
        platform::set_message_box_handler(
            [this](const std::string& text, const std::string&, platform::MessageIcon, platform::MessageButtons) {
                messages.push_back(text);
                return int(platform::ANSWER_NO);
            });
    }
    void TearDown() override {
        // The handler holds a pointer to this fixture, so it must go before the fixture does.
        platform::set_message_box_handler({});
        unsetenv("ZEK_REGISTRY_USER");
        unsetenv("ZEK_REGISTRY_MACHINE");
        platform::remove_folder_tree(dir);
    }
    // Looks for a part of a text in the messages gathered since the last clear, so tests need not
    // spell out whole messages.
    bool said(const std::string& text) const {
        for (const auto& m : messages)
            if (m.find(text) != std::string::npos) return true;
        return false;
    }
    std::string dir;
    std::vector<std::string> messages;
    velmo::Settings settings;
    platform::SimulatedPic chip{0x378};
};

TEST_F(FormsTest, DebugMenuOnlyInDebugMode) {
    for (bool debug : {false, true}) {
        settings.debugMode = debug;
        // The constructor reads debugMode, so each case needs a new window. Send is off in both,
        // as no file has been set.
        velmo::ui::MainWindow window(settings, chip);
        EXPECT_EQ(window.debug_menu()->menuAction()->isVisible(), debug);
        EXPECT_FALSE(window.send_action()->isEnabled());
    }
}

// Help > Help opens the help page beside the program through the desktop's
// opener; when nothing can show it, a message names the page and the cause.
TEST_F(FormsTest, HelpOpensThePageOrSaysWhyNot) {
    velmo::ui::MainWindow window(settings, chip);
    QAction* help = nullptr;
    // The menu is found by its text, ampersand included. value(0) gives null for an empty menu,
    // which the assertion below then reports.
    for (QAction* top : window.menuBar()->actions())
        if (top->menu() && top->text() == "&Help") help = top->menu()->actions().value(0);
    ASSERT_NE(help, nullptr);
    const std::string page = dir + "/VELMO Help.htm";
    ASSERT_TRUE(platform::write_whole_file(page, "<html></html>"));
    const std::string cannot = "Can't show the help file \"" + page + "\": ";
    const struct {
        const char* name;
        int opener_exit;  // -1: no opener installed
        bool page_there;
        std::string message;  // empty: the page is opened
    } cases[] = {
        {"opened", 0, true, ""},
        {"no viewer", 3, true, cannot + widgets_test::NO_VIEWER_CAUSE},
        {"no opener", -1, true, cannot + widgets_test::NO_OPENER_CAUSE},
        {"no page", 0, false, "Can't find help file \"" + page + "\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // The page is not written again, so a case without it has to come last.
        if (!c.page_there) {
            ASSERT_TRUE(platform::remove_file(page));
        }
        // A folder for each case keeps what one opener recorded apart from the next.
        const std::string folder = dir + "/" + c.name;
        ASSERT_TRUE(platform::make_folders(folder));
        widgets_test::FakeOpener opener(folder, c.opener_exit, c.opener_exit < 0);
        help->trigger();
        if (c.message.empty()) {
            // The opener's record may appear only after trigger() has returned, so the test waits
            // for it instead of looking once.
            ASSERT_TRUE(widgets_test::wait_for([&] { return !opener.given().empty(); }));
            EXPECT_EQ(opener.given(), page + "\n");
            EXPECT_TRUE(messages.empty());
            continue;
        }
        ASSERT_TRUE(widgets_test::wait_for([&] { return !messages.empty(); }));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.message);
    }
}

TEST_F(FormsTest, PortTextsOnOk) {
    velmo::ui::MainWindow window(settings, chip);
    auto& options = window.options();
    options.load_settings();
    // Called by hand because the dialog is never shown here. The temporary folder has no device
    // file, hence the message expected next.
    options.prepare();
    EXPECT_TRUE(said("Cannot find the file: velmo_pic_config.ini"));
    // 0 marks a text that is refused: an upper-case X and the letter G both fail. Lower-case
    // digits are fine, and 0x3bc is 956.
    const std::pair<const char*, unsigned> cases[] = {{"0x278", 632}, {"0X378", 0}, {"0x37G", 0}, {"0x3bc", 956}};
    for (const auto& [text, port] : cases) {
        // 1 is none of the expected ports, so a refusal shows as a portVal still at 1.
        settings.portVal = 1;
        messages.clear();
        options.port_box()->setText(text);
        EXPECT_EQ(options.accept_settings(), port != 0) << text;
        EXPECT_EQ(settings.portVal, port ? port : 1u) << text;
        EXPECT_EQ(said("The port address is in the wrong format"), port == 0) << text;
    }
    // Each accepted case was saved, so the last one is what remains. The port is kept as the text
    // typed, not as a number, and the first and last names pin the order in which values are
    // written.
    platform::RegistryKey key;
    ASSERT_TRUE(key.open(platform::RegistryRoot::CurrentUser, "Software\\Halvorco\\VELMO\\Configuration"));
    EXPECT_EQ(key.values().front().first, "watchdog");
    EXPECT_EQ(key.values().back().first, "acceptStopProgramming");
    EXPECT_EQ(key.value("portString")->text, "0x3bc");
}

// The delay value is taken within its field only: a number beyond is refused
// whole and the dialog stays open with the settings as they were; a text that
// is no number is 1.
TEST_F(FormsTest, DelayValuesOnOk) {
    velmo::ui::MainWindow window(settings, chip);
    auto& options = window.options();
    options.load_settings();
    options.prepare();
    // -1 marks a refusal. 1000000 and 1000001 stand on either side of the limit; 4294967297 is
    // 2^32 + 1 and would turn into an acceptable 1 if it were cut to 32 bits.
    const std::pair<const char*, int> cases[] = {{"0", 0},           {"1000000", 1000000}, {"0x10", 16},
                                                 {"fast", 1},        {"1000001", -1},      {"-1", -1},
                                                 {"2147483647", -1}, {"4294967297", -1}};
    for (const auto& [text, taken] : cases) {
        SCOPED_TRACE(text);
        // 77 is the result of none of the texts, so it shows whether a refusal left the setting
        // alone.
        settings.spinVal = 77;
        messages.clear();
        options.delay_box()->setText(text);
        EXPECT_EQ(options.accept_settings(), taken >= 0);
        EXPECT_EQ(settings.spinVal, taken >= 0 ? taken : 77);
        EXPECT_EQ(said(std::string("The delay value is a number from 0 to 1000000 (0xF4240): '") + text +
                       "' is out of range"),
                  taken < 0);
    }
}

// The port list keeps an address typed as the user types it, also one that
// begins an address of the list (0x3B, the start of 0x3BC).
TEST_F(FormsTest, APortTypedThatBeginsAListedOneIsKept) {
    velmo::ui::MainWindow window(settings, chip);
    auto& options = window.options();
    options.load_settings();
    options.prepare();
    QLineEdit* port = options.port_box();
    port->clear();
    port->setFocus();
    // Sent key by key, since setText would skip the typing during which a combo box may complete
    // the text to a listed entry. The events carry their character as text and 0 as key code.
    for (const char c : std::string("0x3B")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(port, &press);
    }
    EXPECT_EQ(port->text().toStdString(), "0x3B");
    EXPECT_TRUE(options.accept_settings());
    // 0x3B is 59: the short address is taken as it stands and not swapped for 0x3BC.
    EXPECT_EQ(settings.portVal, 0x3Bu);
}

TEST_F(FormsTest, DeviceChoiceDrivesTheWord) {
    velmo::ui::MainWindow window(settings, chip);
    auto& options = window.options();
    options.load_settings();
    options.prepare();
    // Changing the selection raises currentIndexChanged, which applies the device to the model and
    // redraws the word.
    options.device_box()->setCurrentText("[16F84]");
    EXPECT_EQ(options.word_box()->text(), "16371");
    EXPECT_FALSE(options.code_protect_box()->isChecked());
    options.code_protect_box()->click();
    // 16371 is 0x3FF3. The click clears bits 4 to 13 and leaves the two lowest set, which makes 3.
    EXPECT_EQ(options.word_box()->text(), "3");

    options.device_box()->setCurrentText("[16C84]");
    EXPECT_EQ(options.model().bit_tags[3], velmo::TAG_PWRTE_HIGH);
    const bool was = options.powerup_box()->isChecked();
    options.powerup_box()->click();
    // With this tag bit 3 follows the box: ticked before the click, it is now unticked and the bit
    // is 0; unticked before, the bit is now 1.
    EXPECT_EQ((options.word_box()->text().toUInt() >> 3) & 1, was ? 0u : 1u);
}

TEST_F(FormsTest, DebugFormLinesAndReadingAnErasedChip) {
    // Limits the reading below to three words.
    settings.maxPICmemory = 3;
    velmo::ui::MainWindow window(settings, chip);
    auto& debug = window.debug_form();
    // Each button changes its own line and leaves the others: 16 and 1 together give 0x11, and -16
    // takes the first away again, leaving 0x01.
    debug.line_button(16)->click();
    debug.line_button(1)->click();
    EXPECT_EQ(chip.data_lines(), 0x11);
    debug.line_button(-16)->click();
    EXPECT_EQ(chip.data_lines(), 0x01);
    debug.read_pic();
    // An erased word is 0x3FFF, and the form prints its low byte first, so it reads FF3F.
    EXPECT_EQ(debug.memo()->toPlainText(), "FF3F  FF3F  FF3F  ");
    debug.send_value("5");
    EXPECT_EQ(chip.data_lines(), 0x05);
    // 256 and -1 lie just outside the range and abc is no number. The check after the loop shows
    // that a refused value leaves the lines at 5.
    for (const char* bad : {"256", "-1", "abc"}) {
        messages.clear();
        debug.send_value(bad);
        EXPECT_TRUE(said("Byte must be between 0 and 255")) << bad;
    }
    EXPECT_EQ(chip.data_lines(), 0x05);

    // Shown first, so that Escape has a window to close. Closing must also take the chip out of
    // program mode, or it would stay there with no form open.
    debug.show();
    debug.program_mode()->trigger();
    EXPECT_TRUE(chip.in_program_mode());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&debug, &escape);
    EXPECT_FALSE(debug.isVisible());
    EXPECT_FALSE(chip.in_program_mode());
}

// `velmo file` with a display: the operator's steps are windows that wait, in
// order, the chip erased only after the first is answered; the run's other
// messages go to its caller and wait for no one.
TEST_F(FormsTest, TheUnattendedRunWaitsForTheOperatorAlone) {
    const std::string path = dir + "/prog.hex";
    // Three words at address 0, low byte first: the bytes 05 28 are the word 0x2805 checked at the
    // end.
    ASSERT_TRUE(platform::write_whole_file(path, ":06000000052883018A308F\r\n:00000001FF\r\n"));
    std::vector<int> erases_when_asked;
    // Notes with each message how often the chip has been erased so far, which ties the order of
    // the boxes to the work done between them. It answers OK so that the run goes on.
    platform::set_message_box_handler(
        [&](const std::string& text, const std::string&, platform::MessageIcon, platform::MessageButtons) {
            messages.push_back(text);
            erases_when_asked.push_back(chip.record().erases);
            return int(platform::ANSWER_OK);
        });
    settings.Version1 = true;
    settings.checkForCable = false;
    velmo::ui::MainWindow window(settings, chip);
    window.programmer().calibrateDelay();
    velmo::ui::UnattendedView view(window);
    velmo::Programmer runner(settings, chip, view);
    runner.Send(path);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[0].find("Make sure the PICmicro is in program mode"), std::string::npos);
    EXPECT_NE(messages[1].find("PIC has been erased"), std::string::npos);
    EXPECT_NE(messages[2].find("Program transfer complete"), std::string::npos);
    // No erase before the first box, one before the second, and none after that.
    EXPECT_EQ(erases_when_asked, (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(chip.program()[0], 0x2805);
}

TEST_F(FormsTest, EscapeInTheProgressDialogCancelsTheRun) {
    velmo::ui::MainWindow window(settings, chip);
    window.programmer().calibrateDelay();
    const std::string path = dir + "/p.hex";
    ASSERT_TRUE(platform::write_whole_file(path, ":06000000052883018A308F\r\n:00000001FF\r\n"));
    window.set_file(QString::fromStdString(path));
    // Posted, not sent: the key waits in the queue until the run first lets events through, and so
    // arrives while Send is at work. Escape reaches ProgressDialog::reject, which sets
    // cancelRequested.
    QApplication::postEvent(&window.progress(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    window.Send();
    EXPECT_TRUE(said("Programming cancelled"));
    EXPECT_EQ(settings.runResult, -1);
    // The first word is in the chip and the second still erased, so the run stopped between two
    // words and did not undo what it had written.
    EXPECT_EQ(chip.program()[0], 0x2805);
    EXPECT_EQ(chip.program()[1], 0x3FFF);
    EXPECT_FALSE(window.progress().isVisible());
}

// The window lists each word as the chip holds it: a word the program leaves
// unused between its records is the chip's erased value (3FFF on a 14-bit
// chip, FFF on a 12-bit one), not the FFFF of the file's filler.
TEST_F(FormsTest, TheListingShowsUnusedWordsAsTheChipsErasedValue) {
    const std::string path = dir + "/gap.hex";
    // The first record fills word 0. The second starts at byte address 6, which is word 3, so
    // words 1 and 2 belong to no record.
    ASSERT_TRUE(platform::write_whole_file(path, ":0200000083017A\r\n:020006000800F0\r\n:00000001FF\r\n"));
    const std::pair<const char*, const char*> cases[] = {{"[16F84]", "0183  3FFF  3FFF  0008  "},
                                                         {"[default]", "0183  3FFF  3FFF  0008  "},
                                                         {"[12C508]", "0183  0FFF  0FFF  0008  "}};
    for (const auto& [device, listed] : cases) {
        SCOPED_TRACE(device);
        settings.PICtype = device;
        // A configuration word every one of the chips holds (a 12-bit
        // chip's has 12 bits).
        settings.configWord = 0x0FFF;
        // A new window for each device, so that no listing is left over from the case before.
        velmo::ui::MainWindow window(settings, chip);
        window.programmer().calibrateDelay();
        window.set_file(QString::fromStdString(path));
        window.Send();
        // A listed word takes four digits and two spaces, so 24 characters are the first four
        // words; what follows is not compared.
        EXPECT_EQ(window.listing()->toPlainText().toStdString().substr(0, 24), listed);
        // The listing differs by device, but in the chip the gap stays erased in each case.
        EXPECT_EQ(chip.program()[1], platform::SimulatedPic::ERASED);
    }
}

TEST_F(FormsTest, DamagedSplashPictureLeavesThePlainForm) {
    std::string good;
    ASSERT_TRUE(platform::read_whole_file(ZEK_SOURCE_DIR "/velmo/velmo_splash.jpg", good));
    // A third of the file keeps the header and loses much of the picture data.
    const std::string cut = good.substr(0, good.size() / 3);
    struct Case {
        const char* name;
        std::string data;
        bool picture;
    };
    // The header case gives its length of 10 because its bytes include a zero, at which a string
    // built from the pointer alone would end.
    const Case cases[] = {{"good", good, true},
                          {"not a jpeg", "plain text", false},
                          {"header only", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), false},
                          {"empty", "", false}};
    for (const auto& c : cases) {
        velmo::ui::SplashForm splash(c.data, {});
        EXPECT_EQ(splash.has_picture(), c.picture) << c.name;
    }
    // A picture cut short still decodes (libjpeg fills the rest) and never ends the process.
    EXPECT_FALSE(velmo::ui::decode_jpeg(cut).isNull());
}

// What the unattended run writes to standard error reaches Tessarin's message
// as velmo's reason: the toolkit's notes stay out of it, its errors do not.
TEST_F(FormsTest, TheUnattendedRunsErrorOutputHoldsNoToolkitNotes) {
    const std::string path = dir + "/stderr.txt";
    // Flushed before the switch, so that text still waiting does not end up in the file.
    // Descriptor 2 itself is replaced, which also catches output that does not pass through this
    // test's own calls.
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, 2);
    ::close(file);
    velmo::ui::keep_only_toolkit_errors();
    // One message of each kind: the warning and the note must vanish, and the critical one must
    // come through as its bare text and a line end.
    qWarning("QStandardPaths: XDG_RUNTIME_DIR not set, defaulting to '/tmp/runtime-root'");
    qInfo("a note");
    qCritical("a toolkit error");
    // The handler is process-wide; null brings back Qt's own, so later tests are not affected.
    qInstallMessageHandler(nullptr);
    // What is still buffered has to reach the file before descriptor 2 is put back.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string written;
    ASSERT_TRUE(platform::read_whole_file(path, written));
    EXPECT_EQ(written, "a toolkit error\n");
}

}  // namespace

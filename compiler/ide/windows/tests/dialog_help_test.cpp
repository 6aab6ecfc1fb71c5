// F1 in every dialog of the environment, each reached through its menu as the
// user reaches it, in the real frame with a C window, an assembly window and
// a project open: the installed help page opens at the dialog's own section,
// or at the entry of the focused control, which stands in that section. A
// command that brings up a dialog this walk does not expect fails it, and so
// does a dialog where F1 opens nothing.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/ide/settings/settings_file.h"
#include "compiler/ide/windows/build_controller.h"
#include "frame_fixture.h"
#include "widgets/tests/fake_opener.h"

namespace {

using Sections = std::vector<std::string>;

// The section of the help page each command's dialogs are explained in, in
// the order they come up (Compile options of an SX chip opens Advanced).
const std::map<int, Sections>& expected_dialogs() {
    static const std::map<int, Sections> expected = {
        {CMD_OPEN, {"file-chooser"}},
        {CMD_SAVE_AS, {"file-chooser"}},
        {CMD_FIND, {"find-dialog"}},
        {CMD_REPLACE, {"replace-dialog"}},
        {CMD_NEW_PROJECT, {"file-chooser"}},
        {CMD_OPEN_PROJECT, {"file-chooser"}},
        {CMD_EDIT_PROJECT, {"project-dialog"}},
        {CMD_TARGET, {"target-dialog"}},
        {CMD_OPTIONS, {"options-dialog"}},
        {CMD_BUILD_OPTIONS, {"build-options-dialog"}},
        {CMD_COMPILE_OPTIONS, {"compile-options-dialog"}},
        {CMD_OPTIMIZATIONS, {"optimizations-dialog"}},
        {CMD_COLORS, {"colors-dialog"}},
        {CMD_FONT, {"font-dialog"}},
        {CMD_WIZARD, {"wizard-dialog"}},
        {CMD_DEFAULT_LIBRARIES, {"default-libraries-dialog"}},
        {CMD_ABOUT, {"about-dialog"}},
    };
    return expected;
}

class DialogHelp : public zek_test::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        state.current_chip = find_device_by_name("PIC16F84");
        // The real dialogs, the page the build installs, an opener that notes the address.
        frame->choose_file = nullptr;
        write_setting("Zek", "Directory", ZEK_BIN_DIR);
        m_page = zek_test::read_file(ZEK_BIN_DIR "/zek.htm");
        std::filesystem::create_directories(dir() + "/opener");
        m_opener = std::make_unique<widgets_test::FakeOpener>(dir() + "/opener", 0);
        m_record = dir() + "/opener/opener-record.txt";
        // Nothing the walk starts may reach a real program.
        write_setting("Tools", "Simulator", "no-such-simulator-here");
        write_setting("Tools", "Programmer", "no-such-programmer-here");
        write_setting("PIC16F84", "Assembler", "no-such-assembler-here");
        m_watch.setInterval(10);
        QObject::connect(&m_watch, &QTimer::timeout, [this] { answer_dialog(); });
        m_watch.start();
    }
    void TearDown() override {
        m_watch.stop();
        FrameFixture::TearDown();
        m_opener.reset();
    }

    // A dialog that came up: F1 where the focus is, the address the opener
    // got, then Cancel (after Advanced, where the dialog has it enabled);
    // outside the watch's own call, so that a dialog it opens is answered too.
    void answer_dialog() {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || std::find(m_answered.begin(), m_answered.end(), dialog) != m_answered.end()) return;
        m_answered.push_back(dialog);
        QTimer::singleShot(0, dialog, [this, dialog] {
            std::filesystem::remove(m_record);
            QWidget* focus = dialog->focusWidget() ? dialog->focusWidget() : dialog;
            QTest::keyClick(focus, Qt::Key_F1);
            const bool opened = widgets_test::wait_for([&] { return std::filesystem::exists(m_record); });
            m_seen.push_back(
                {dialog->windowTitle().toStdString(), opened ? anchor_of(m_opener->given()) : "(nothing)"});
            if (auto* advanced = dialog->findChild<QPushButton*>("advanced"); advanced && advanced->isEnabled())
                advanced->click();
            dialog->reject();
        });
    }
    // The anchor of the address the opener got: our page at the anchor, or
    // the copy of our page that begins at the anchor and is named for it.
    std::string anchor_of(std::string address) const {
        while (!address.empty() && address.back() == '\n') address.pop_back();
        const std::string page = "file://" ZEK_BIN_DIR "/zek.htm";
        if (address.rfind(page + "#", 0) == 0) return address.substr(page.size() + 1);
        const std::string name = address.substr(address.find_last_of('/') + 1);
        if (name.rfind("zek at ", 0) == 0 && name.ends_with(".htm") &&
            zek_test::read_file(address).find("<base href=\"" + page + "\">") != std::string::npos)
            return name.substr(7, name.size() - 11);
        return "(another page: " + address + ")";
    }
    // Whether the anchor is the section or an entry inside it (before the
    // next heading) on the installed page; the OK and Cancel entries of
    // every dialog of settings are explained once, in their own section.
    bool within(const std::string& anchor, const std::string& section) const {
        const std::size_t at = m_page.find("id=\"" + anchor + "\"");
        if (at == std::string::npos) return false;
        if (anchor == section) return true;
        for (const std::string& owner : {section, std::string("dialog-buttons")}) {
            const std::size_t start = m_page.find("id=\"" + owner + "\"");
            const std::size_t end = m_page.find("<h", start);
            if (start != std::string::npos && start < at && at < end) return true;
        }
        return false;
    }

    // Runs the command as its menu item does and checks the dialogs it brought up.
    void walk_command(int id) {
        const std::string name = frame->action(id)->text().remove('&').toStdString();
        SCOPED_TRACE(name);
        m_seen.clear();
        frame->action(id)->trigger();
        EXPECT_TRUE(zek_test::turn_events_until(
            [&] { return !frame->busy() && !frame->builds().running() && !QApplication::activeModalWidget(); },
            std::chrono::seconds(60)));
        settle();
        const auto expected = expected_dialogs().find(id);
        const Sections sections = expected == expected_dialogs().end() ? Sections{} : expected->second;
        ASSERT_EQ(m_seen.size(), sections.size()) << "dialogs that came up: " << seen_text();
        for (std::size_t i = 0; i < sections.size(); ++i)
            EXPECT_TRUE(within(m_seen[i].second, sections[i]))
                << "F1 in '" << m_seen[i].first << "' opened " << m_seen[i].second << ", not the section "
                << sections[i] << " of the help page";
    }
    std::string seen_text() const {
        std::string text;
        for (const auto& [title, anchor] : m_seen) text += "'" + title + "' (F1: " + anchor + ") ";
        return text;
    }

    std::string m_page;
    std::string m_record;
    std::unique_ptr<widgets_test::FakeOpener> m_opener;
    QTimer m_watch;
    std::vector<QPointer<QDialog>> m_answered;
    std::vector<std::pair<std::string, std::string>> m_seen;  // title, anchor F1 opened
};

TEST_F(DialogHelp, F1InEveryDialogOfTheMenusOpensItsTopic) {
    ASSERT_FALSE(m_page.empty());
    const auto [c_window, asm_window] = open_walk_windows_and_project();
    ASSERT_NE(c_window, nullptr);
    ASSERT_NE(asm_window, nullptr);
    QPointer<CChildWindow> front(c_window);
    for (QAction* top : frame->menuBar()->actions()) {
        if (!top->menu()) continue;
        for (QAction* item : top->menu()->actions()) {
            if (item->isSeparator() || !item->data().isValid()) continue;
            const int id = item->data().toInt();
            // Exit ends the walk; Help opens the page itself.
            if (id == CMD_EXIT || id == CMD_HELP) continue;
            ASSERT_TRUE(front);
            frame->activate(front);
            frame->update_command_states();
            if (!item->isEnabled()) {
                EXPECT_FALSE(expected_dialogs().count(id)) << item->text().toStdString() << " is disabled";
                continue;
            }
            walk_command(id);
        }
    }
    // The Advanced options come from the Compile options of an SX chip.
    frame->set_target(find_device_by_name("SX28AC"));
    m_seen.clear();
    frame->action(CMD_COMPILE_OPTIONS)->trigger();
    settle();
    ASSERT_EQ(m_seen.size(), 2u) << seen_text();
    EXPECT_TRUE(within(m_seen[0].second, "compile-options-dialog")) << seen_text();
    EXPECT_TRUE(within(m_seen[1].second, "advanced-options-dialog")) << seen_text();
}

}  // namespace

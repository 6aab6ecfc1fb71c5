// The code wizard through its real pages on an offscreen frame: the order of
// the pages, the summary of the defaults, the Timers page's refusals, and
// that Cancel writes nothing while Finish writes the file and opens it.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <vector>

#include "compiler/ide/windows/wizard_dialogs.h"
#include "platform/file.h"
#include "frame_fixture.h"

namespace {

using Step = std::function<void(CWizardPageDialog&)>;

class Wizard : public zek_test::FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        wizard_settings() = CWizardSettings{};
        output = dir() + "/wizard.c";
    }

    // Runs the wizard from the frame's command; each step acts on the page
    // that is open when it runs (a step that leaves the page open hands the
    // same page to the next step).
    void run(std::deque<Step> script) {
        QTimer driver;
        driver.setInterval(0);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            auto* page = dynamic_cast<CWizardPageDialog*>(QApplication::activeModalWidget());
            if (!page || script.empty()) return;
            Step step = std::move(script.front());
            script.pop_front();
            step(*page);
        });
        driver.start();
        frame->command(CMD_WIZARD);
        driver.stop();
        EXPECT_TRUE(script.empty()) << script.size() << " steps were not reached";
        settle();
    }

    // A step that notes the page's title and closes it with the button.
    Step click(const char* button) {
        return [this, button](CWizardPageDialog& page) {
            titles.push_back(page.windowTitle().toStdString());
            auto* b = page.findChild<QPushButton*>(button);
            ASSERT_NE(b, nullptr) << button << " on " << titles.back();
            b->click();
        };
    }
    static Step set_text(const char* field, const char* text) {
        return [field, text](CWizardPageDialog& page) {
            auto* edit = page.findChild<QLineEdit*>(field);
            ASSERT_NE(edit, nullptr) << field << " on " << page.windowTitle().toStdString();
            edit->setText(text);
        };
    }
    Step name_the_file() { return set_text("file_name", output.c_str()); }

    std::string output;
    std::vector<std::string> titles;
};

const std::vector<std::string> DEFAULT_ORDER = {
    "Start Code Generator", "Interrupts", "Interrupt handlers", "Prescaler", "Timers", "Port configuration", "Finish"};

TEST_F(Wizard, TheDefaultsLeadThroughEveryInterruptPageToTheSummary) {
    std::string summary;
    std::deque<Step> script{name_the_file()};
    for (std::size_t i = 0; i + 1 < DEFAULT_ORDER.size(); ++i) {
        script.push_back([i](CWizardPageDialog& page) { save_screenshot(page, "wizard_page_" + std::to_string(i)); });
        script.push_back(click("next"));
    }
    script.push_back([&](CWizardPageDialog& page) {
        summary = page.findChild<QPlainTextEdit*>("summary")->toPlainText().toStdString();
        save_screenshot(page, "wizard_page_finish");
    });
    script.push_back(click("cancel"));
    run(script);
    EXPECT_EQ(titles, DEFAULT_ORDER);
    EXPECT_EQ(summary,
              "Output file type:  C (Zek dialect)\n"
              "OPTION register: 11000111\n"
              "INTCON register: 10100xxx\n"
              "Port A:           xxx00000\n"
              "Port B:           00000000\n"
              "Interrupt handlers:\n"
              "                 tmrHandler\n"
              "Timers:           \n"
              "                 none\n");
}

// Choices on a page decide at once which pages follow it and which lie behind it.
TEST_F(Wizard, ChoicesChangeTheOrderBothWays) {
    std::deque<Step> script{
        [](CWizardPageDialog& page) {
            page.findChild<QCheckBox*>("use_interrupt")->setChecked(false);
            page.findChild<QCheckBox*>("use_task")->setChecked(true);
        },
        click("next"), [](CWizardPageDialog& page) { save_screenshot(page, "wizard_page_tasks"); }, click("next"),
        click("next"), click("back"), click("back"), click("back"),
        // Back on the Start page with interrupts again: Next goes to Tasks, then Interrupts.
        [](CWizardPageDialog& page) { page.findChild<QCheckBox*>("use_interrupt")->setChecked(true); }, click("next"),
        click("next"),
        // No interrupt source: neither handlers nor the prescaler nor timers follow.
        [](CWizardPageDialog& page) { page.findChild<QCheckBox*>("t0ie")->setChecked(false); }, click("next"),
        click("back"), click("cancel")};
    run(script);
    EXPECT_EQ(titles, (std::vector<std::string>{"Start Code Generator", "Tasks", "Port configuration", "Finish",
                                                "Port configuration", "Tasks", "Start Code Generator", "Tasks",
                                                "Interrupts", "Port configuration", "Interrupts"}));
}

// The prescaler's rate follows it to the watchdog, which drops the Timers
// page; a pin's box flips its bit and its label.
TEST_F(Wizard, PrescalerAndPortPagesStoreWhatTheyShow) {
    std::string label;
    std::deque<Step> script{click("next"),
                            click("next"),
                            click("next"),
                            [](CWizardPageDialog& page) {
                                page.findChild<QRadioButton*>("tmr0_rate_1")->click();  // TMR0 1:4
                                page.findChild<QRadioButton*>("psa_1")->click();
                                EXPECT_TRUE(page.findChild<QRadioButton*>("wdt_rate_1")->isChecked());  // watchdog 1:2
                                EXPECT_FALSE(page.findChild<QRadioButton*>("tmr0_rate_1")->isEnabled());
                            },
                            click("next"),
                            [&](CWizardPageDialog& page) {
                                auto* pin = page.findChild<QCheckBox*>("pin_B0");
                                pin->click();
                                label = pin->text().toStdString();
                            },
                            click("cancel")};
    run(script);
    EXPECT_EQ(titles, (std::vector<std::string>{"Start Code Generator", "Interrupts", "Interrupt handlers", "Prescaler",
                                                "Port configuration"}));
    EXPECT_EQ(label, "B0 pin (input)");
    EXPECT_TRUE(wizard_settings().prescaler.psa);
    EXPECT_EQ(wizard_settings().prescaler.ps, 1);
    EXPECT_EQ(wizard_settings().ports.port_b, 1);
}

// A bad clock or period keeps the Timers page open with its message, Cancel
// included; only Next checks the timer's range.
TEST_F(Wizard, TheTimersPageRefusesBadFields) {
    struct Case {
        const char* field;
        const char* text;
        const char* button;
        std::string message;  // empty: the page closes
    };
    const Case cases[] = {
        {"clock", "0", "next", "Incorrect clock rate"},
        {"clock", "0", "cancel", "Incorrect clock rate"},
        {"clock", "4294967296", "next", "Incorrect clock rate"},
        {"clock", "4k", "back", "Incorrect clock rate"},
        {"period_2", "4294967296", "next", "Incorrect period"},
        {"period_1", "1x", "cancel", "Incorrect period"},
        {"period_3", "", "next",
         "With the current clock and prescaler rates a timer timeout\ncan be between 65msec and 4261sec"},
        {"period_3", "", "back", ""},
        {"clock", "4000.5", "next", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.text + "' " + c.button);
        wizard_settings() = CWizardSettings{};
        asked.clear();
        titles.clear();
        std::string still_open;
        std::deque<Step> script{click("next"),
                                click("next"),
                                click("next"),
                                click("next"),
                                set_text(c.field, c.text),
                                [&](CWizardPageDialog& page) {
                                    page.findChild<QPushButton*>(c.button)->click();
                                    still_open = page.isVisible() ? page.windowTitle().toStdString() : "";
                                }};
        // Mend the field so that the page can go.
        if (!c.message.empty()) script.push_back(set_text(c.field, "1"));
        script.push_back(click("cancel"));
        run(script);
        if (c.message.empty()) {
            EXPECT_TRUE(asked.empty());
            EXPECT_EQ(still_open, "");
        } else {
            ASSERT_FALSE(asked.empty());
            EXPECT_EQ(asked.front().text, c.message);
            EXPECT_EQ(still_open, "Timers");
        }
    }
    EXPECT_EQ(wizard_settings().timers.clock, 4000U);
}

// The Timers page shows each "Handler:" label whole, and each handler field
// holds a usual handler name.
TEST_F(Wizard, TheTimersPageShowsItsLabelsAndRoomyFields) {
    bool reached = false;
    std::deque<Step> script{
        click("next"),
        click("next"),
        click("next"),
        click("next"),
        [&](CWizardPageDialog& page) {
            reached = page.windowTitle() == "Timers";
            for (QLabel* label : page.findChildren<QLabel*>()) {
                EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
            }
            for (const char* name : {"handler_1", "handler_2", "handler_3"}) {
                auto* field = page.findChild<QLineEdit*>(name);
                ASSERT_NE(field, nullptr) << name;
                EXPECT_GE(field->contentsRect().width(), field->fontMetrics().horizontalAdvance("timerHandler1"))
                    << name;
            }
            save_screenshot(page, "wizard_page_timers");
        },
        click("cancel")};
    run(script);
    EXPECT_TRUE(reached);
}

// Cancel on any page writes nothing and opens nothing; Finish writes the file
// and the frame opens it in a C window.
TEST_F(Wizard, OnlyFinishWritesTheFile) {
    struct Case {
        int pages_before;  // Next clicks before the closing button
        const char* button;
        bool written;
    };
    const Case cases[] = {{0, "cancel", false}, {3, "cancel", false}, {6, "cancel", false}, {6, "finish", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pages_before) + " " + c.button);
        std::filesystem::remove(output);
        const std::size_t windows = frame->children().size();
        std::deque<Step> script{name_the_file()};
        for (int i = 0; i < c.pages_before; ++i) script.push_back(click("next"));
        script.push_back(click(c.button));
        run(script);
        EXPECT_EQ(std::filesystem::exists(output), c.written);
        EXPECT_EQ(frame->children().size(), windows + (c.written ? 1 : 0));
    }
    CChildWindow* opened = frame->active_child();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->kind(), KIND_C);
}

// Finish on the name of a file that exists asks before replacing it: No
// keeps the file (and the Finish page open), Yes replaces it.
TEST_F(Wizard, FinishAsksBeforeReplacingAnExistingFile) {
    const std::string edited = "// my edits to an earlier skeleton\n";
    ASSERT_TRUE(platform::write_whole_file(output, edited));
    std::deque<Step> script{name_the_file()};
    for (int i = 0; i < 6; ++i) script.push_back(click("next"));
    answer(platform::ANSWER_NO);
    script.push_back(click("finish"));
    script.push_back(click("cancel"));  // the Finish page is still open
    run(script);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "The file '" + output + "' already exists.\nDo you want to replace it?");
    EXPECT_EQ(asked[0].buttons, platform::MessageButtons::YesNo);
    EXPECT_EQ(zek_test::read_file(output), edited);
    EXPECT_EQ(titles.back(), "Finish");

    asked.clear();
    titles.clear();
    script = {name_the_file()};
    for (int i = 0; i < 6; ++i) script.push_back(click("next"));
    answer(platform::ANSWER_YES);
    script.push_back(click("finish"));
    run(script);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_NE(zek_test::read_file(output).find("void main( void )"), std::string::npos);
}

// A file named without a folder is written in the current folder and its
// window is titled by the whole path, as every other window is.
TEST_F(Wizard, AFileNamedWithoutAFolderOpensUnderItsWholePath) {
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir());
    std::deque<Step> script{set_text("file_name", "relative.c")};
    for (int i = 0; i < 6; ++i) script.push_back(click("next"));
    script.push_back(click("finish"));
    run(script);
    std::filesystem::current_path(before);
    CChildWindow* opened = frame->active_child();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->title(), dir() + "/relative.c");
}

}  // namespace

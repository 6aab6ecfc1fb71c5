// The plug-in as the IDE uses it: loaded from the program folder through the
// platform layer, its exports found by name and called with a word image,
// while a simulated programmer answers on a pseudo terminal.
#include "platform/file.h"
#include "platform/plugin.h"
#include "platform/process.h"
#include "zekquillet/link/quillet_machine.h"
#include "zekquillet/tests/fake_quillet.h"
#include "zekquillet/tests/quillet_test_support.h"
#include "widgets/window_checks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QTimer>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using quillet_test::FakeQuillet;
using Words = std::vector<std::uint16_t>;

using IntOfText = std::int32_t (*)(const char*);
using IntOfNothing = std::int32_t (*)();
using IntOfImage = std::int32_t (*)(std::uint16_t*);
using TextOfNothing = const char* (*)();

// A new fixture is built for each test, so each one opens the plug-in itself and starts with its
// own library object.
class QuilletPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        // The application has to exist first: without one, a programming or reading job gives a
        // failure instead of opening its dialog. A fatal failure in SetUp keeps the test body from
        // running.
        quillet_test::ensure_application();
        ASSERT_TRUE(library.open("libzekquillet.so", ZEK_BIN_DIR)) << library.problem();
    }

    // F must match the export's real signature, because the cast cannot check it. A name that is
    // not found is reported but still returned as null, so the call that follows would crash the
    // test program.
    template <typename F>
    F get(const char* name) {
        void* address = library.symbol(name);
        EXPECT_NE(address, nullptr) << name;
        return reinterpret_cast<F>(address);
    }

    // A full-size image with every word at 0xFFFF except two fuse words and the first 512 program
    // words. Those hold 0x800 | i, so word 5 is 0x805 and word 511 is 0x9FF: no two are alike, and
    // a shifted or swapped word shows up in a comparison.
    Words image() {
        Words words(quillet::IMAGE_PROGRAM + 4096, 0xFFFF);
        words[quillet::IMAGE_FUSEX] = 0x0F0;
        words[quillet::IMAGE_FUSE] = 0x0A5;
        for (int i = 0; i < 512; ++i) words[quillet::IMAGE_PROGRAM + i] = static_cast<std::uint16_t>(0x800 | i);
        return words;
    }

    platform::PluginLibrary library;
};

TEST_F(QuilletPlugin, ListsItsExportsAndNothingElseOfItsOwn) {
    const std::string folder = platform::make_temporary_folder("quillet-exports-");
    ASSERT_FALSE(folder.empty());
    platform::ProcessOptions options;
    options.output_file = folder + "/nm.txt";
    options.timeout_ms = 60000;
    const platform::ProcessResult listed =
        platform::run_process({"nm", "-D", "--defined-only", ZEK_BIN_DIR "/libzekquillet.so"}, options, std::string());
    std::string listing;
    platform::read_whole_file(options.output_file, listing);
    // The listing is already in memory, so the folder can go before the assertions; a failed nm
    // run then leaves nothing behind.
    platform::remove_folder_tree(folder);
    ASSERT_EQ(listed.outcome, platform::ProcessResult::Outcome::Exited) << platform::describe_process_end(listed);
    std::set<std::string> names;
    std::istringstream lines(listing);
    for (std::string text; std::getline(lines, text);) {
        // A line reads "<address> T <name>", where T marks a global symbol in the code section.
        // Other kinds, such as weak symbols or data, are passed over; the three characters of " T
        // " are skipped to reach the name.
        if (text.find(" T ") == std::string::npos) continue;
        names.insert(text.substr(text.find(" T ") + 3));
    }
    // Comparing whole sets fails on an export too many as well as on one too few.
    EXPECT_EQ(names, (std::set<std::string>{"SXprg_Init", "SXprg_Setup", "SXprg_Erase", "SXprg_Reset", "SXprg_Program",
                                            "SXprg_Read", "SXprg_Name", "SXprg_Version", "SXprg_Description",
                                            "SXprg_Help", "SXprg_About", "SXprg_PortError"}));
}

// With no programmer at the port's device, Program gives 6 and the plug-in
// says which device it could not open; a run that opens its port says nothing.
TEST_F(QuilletPlugin, SaysWhichDeviceItCouldNotOpen) {
    quillet_test::use_settings("/nonexistent/tty-of-no-programmer");
    ASSERT_EQ(get<IntOfText>("SXprg_Init")("zekw.ini"), 1);
    Words words = image();
    EXPECT_EQ(get<IntOfImage>("SXprg_Program")(words.data()), 6);
    EXPECT_STREQ(get<TextOfNothing>("SXprg_PortError")(),
                 "COM1 (/nonexistent/tty-of-no-programmer): No such file or directory");

    FakeQuillet fake;
    // Init is not called again, so the second Program has to pick up the new COM1 mapping by
    // itself, and the text of the failed run has to be gone afterwards.
    quillet_test::use_settings(fake.device());
    words = image();
    EXPECT_EQ(get<IntOfImage>("SXprg_Program")(words.data()), 0);
    EXPECT_STREQ(get<TextOfNothing>("SXprg_PortError")(), "");
}

TEST_F(QuilletPlugin, NamesItselfAndRefusesWhatItCannotDo) {
    EXPECT_STREQ(get<TextOfNothing>("SXprg_Name")(), "Zek SX-Quillet programmer");
    EXPECT_STREQ(get<TextOfNothing>("SXprg_Version")(), "1.02");
    EXPECT_STREQ(get<TextOfNothing>("SXprg_Description")(), "SX-Quillet programming library");
    // No run is going on here, so 8 is the plain refusal; during a run the same call gives 5.
    EXPECT_EQ(get<IntOfNothing>("SXprg_Reset")(), 8);
    // A library under a path is never loaded, even when the file exists.
    platform::PluginLibrary elsewhere;
    EXPECT_FALSE(elsewhere.open(ZEK_BIN_DIR "/libzekquillet.so"));
}

TEST_F(QuilletPlugin, ProgramsAndReadsBackThroughTheExportsWithACopiedSettingsName) {
    FakeQuillet fake;
    quillet_test::use_settings(fake.device());
    {
        // The caller's text goes away after the call.
        std::string name = "zekw.ini";
        EXPECT_EQ(get<IntOfText>("SXprg_Init")(name.c_str()), 1);
        // Overwrites the characters in place at the same length. A library that had kept only the
        // pointer would now find "xxxxxxxx" or freed memory instead of the settings name.
        name.assign(name.size(), 'x');
    }
    Words words = image();
    ASSERT_EQ(get<IntOfImage>("SXprg_Program")(words.data()), 0);
    // Program writes into the caller's image: the word went in as 0x0F0 and comes out with its
    // upper four bits set as well. The comparison below therefore uses the image as Program left
    // it.
    EXPECT_EQ(words[quillet::IMAGE_FUSEX], 0xFF0);
    fake.events();  // the closing byte's echo has come and gone
    // The export takes a bare pointer and no length, so the buffer is made as large as a full
    // image.
    Words back(words.size(), 0);
    ASSERT_EQ(get<IntOfImage>("SXprg_Read")(back.data()), 0);
    // Word 0 is left out of the comparison, which ends after the 512 program words that image()
    // filled.
    EXPECT_TRUE(std::equal(words.begin() + 1, words.begin() + quillet::IMAGE_PROGRAM + 512, back.begin() + 1));
}

TEST_F(QuilletPlugin, ASecondExportDuringARunIsBusyAndCancelGivesOne) {
    FakeQuillet fake;
    quillet_test::use_settings(fake.device());
    get<IntOfText>("SXprg_Init")("zekw.ini");
    auto read = get<IntOfImage>("SXprg_Read");
    auto erase = get<IntOfNothing>("SXprg_Erase");
    auto reset = get<IntOfNothing>("SXprg_Reset");
    Words words = image();
    Words other(words.size(), 0);
    std::vector<std::int32_t> during;
    QTimer poke;
    poke.setSingleShot(true);
    // Program does not return until its dialog closes, so this runs inside the dialog's own event
    // loop, 50 ms into the run. The braces evaluate the three calls from left to right, and all of
    // them must come back with 5 before the dialog is rejected.
    QObject::connect(&poke, &QTimer::timeout, [&] {
        during = {read(other.data()), erase(), reset()};
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    poke.start(50);
    // Rejecting the dialog takes the same path as its Cancel button, which makes the outer call
    // give 1.
    EXPECT_EQ(get<IntOfImage>("SXprg_Program")(words.data()), 1);
    EXPECT_EQ(during, (std::vector<std::int32_t>{5, 5, 5}));
    const auto events = fake.events();
    // A cancelled run must not have reached the point where the programmer records "end".
    EXPECT_EQ(std::count(events.begin(), events.end(), "end"), 0);
    // Once the run is over the library takes calls again.
    fake.events();
    EXPECT_EQ(erase(), 0);
}

// Each dialog as the IDE opens it, in its frame at the default font: the
// whole title shows and nothing inside is cut. The pictures go to
// <build>/zekquillet_pictures.
TEST_F(QuilletPlugin, EachDialogShowsItsWholeTitle) {
    FakeQuillet fake;
    quillet_test::use_settings(fake.device());
    get<IntOfText>("SXprg_Init")("zekw.ini");
    const QString folder = QString(ZEK_BIN_DIR) + "/../zekquillet_pictures";
    QDir().mkpath(folder);
    std::vector<std::string> titles;
    // Must be called before the export: the export blocks in its dialog, and the queued zero timer
    // fires once that dialog's event loop runs. The name is captured by value because the
    // parameter is gone by then, while the other captures live in the test body.
    auto look_and_close = [&](const char* name) {
        QTimer::singleShot(0, [&, name] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << name;
            titles.push_back(dialog->windowTitle().toStdString());
            EXPECT_TRUE(widgets::framed_picture(*dialog).save(folder + "/" + name + ".png"));
            EXPECT_TRUE(widgets::title_fits_frame(*dialog)) << name << ": " << dialog->width();
            EXPECT_EQ(widgets::clipped_widgets(*dialog), std::vector<std::string>{}) << name;
            // Ends the dialog's loop so that the blocked export returns; without it the test would
            // hang.
            dialog->reject();
        });
    };
    look_and_close("about");
    get<IntOfNothing>("SXprg_About")();
    look_and_close("options");
    get<IntOfNothing>("SXprg_Setup")();
    look_and_close("progress");
    Words words = image();
    // Closing the progress dialog counts as a cancel, hence 1 and not 0.
    EXPECT_EQ(get<IntOfImage>("SXprg_Program")(words.data()), 1);
    EXPECT_EQ(titles, (std::vector<std::string>{"About Zek SX-quillet programmer", "Zek SX-Quillet options",
                                                "Zek SX-Quillet programmer"}));
}

}  // namespace

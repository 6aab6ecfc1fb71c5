// The launchers' decisions on the offscreen platform, with their own registry
// file, mount table, opener and installer start standing in for the desktop's.
#include "launcher/document_launcher.h"
#include "launcher/product_launcher.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "widgets/tests/fake_opener.h"
#include "widgets/window_checks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <set>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Args = std::vector<std::string>;

// Makes the process's one QApplication on first use and leaves it in place for later tests, since
// Qt allows only one at a time. The platform variable has to be set before the constructor runs,
// because that is when Qt picks its platform plugin.
void ensure_application() {
    if (QCoreApplication::instance()) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps a reference to argc and the argv pointer for as long as it lives, so
    // these are static rather than locals that would go when the function returns.
    static int argc = 1;
    static char name[] = "launcher_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// A private folder with its own registry and message boxes that are recorded.
class Launchers : public ::testing::Test {
protected:
    // The application comes first because widgets need it. The folder must exist before the two
    // variables are pointed into it, and both must be set before a test touches the registry or
    // writes a page. If the folder cannot be made, the fatal failure keeps gtest from running the
    // test body.
    void SetUp() override {
        ensure_application();
        root = platform::make_temporary_folder("launcher_test");
        ASSERT_FALSE(root.empty());
        ::setenv("ZEK_REGISTRY_MACHINE", (root + "/hklm.ini").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
        // Answers OK at once, so no box waits for a click. Only the text is kept; title, icon and
        // buttons are not checked by these tests.
        platform::set_message_box_handler(
            [this](const std::string& text, const std::string&, platform::MessageIcon, platform::MessageButtons) {
                messages.push_back(text);
                return int(platform::ANSWER_OK);
            });
    }
    void TearDown() override {
        // The handler holds this fixture's address, so it is taken out before the fixture is
        // destroyed.
        platform::set_message_box_handler({});
        platform::remove_folder_tree(root);
    }

    // Writes one value under the maker's key in the test's own registry file, creating the state
    // an installed product leaves. The ASSERT returns only from this helper; a caller goes on
    // after a failure.
    void product_key(const std::string& word, const std::string& value, const std::string& text) {
        ASSERT_TRUE(platform::registry_set_string(platform::RegistryRoot::LocalMachine, "SOFTWARE\\halvorco\\" + word,
                                                  value, text));
    }

    // Holds the registry file, the pages written for the browser and whatever files a test makes;
    // TearDown removes it with its contents.
    std::string root;
    // Message box texts in the order shown. Tests that loop over cases clear it themselves between
    // cases.
    std::vector<std::string> messages;
};

// Gives LauncherForm services that record instead of acting. Forms take settings and services by
// value, so a test changes these members before it makes the form; the mount table is the
// exception.
class ProductLauncher : public Launchers {
protected:
    void SetUp() override {
        Launchers::SetUp();
        // Filled in the order of the members of LauncherSettings. The sixth, picture, stays empty,
        // so these forms have no picture file. The installer path has a back-slash on purpose: the
        // install test expects it to be found as setup/install.bin.
        settings = {"Tessera", "Tess", "Tessera Studio", "setup\\install.bin", "<title>T</title>\n"};
        services.check_pause_ms = 0;
        // Reports success from inside the call, so a form has already ended when ok_clicked()
        // returns and tests need no waiting.
        services.open_page = [this](const std::string& page, QObject&, std::function<void(const std::string&)>,
                                    std::function<void()> shown) {
            opened.push_back(page);
            shown();
        };
        // Reports every start as successful without running anything, and leaves the problem text
        // untouched.
        services.start_detached = [this](const Args& argv, std::string&) {
            started.push_back(argv);
            return true;
        };
        // Reads the member when called, so a test can change the mount table after the form has
        // been made and even after its check.
        services.mounts = [this] { return mounts; };
        // The page writer is the real one. XDG_RUNTIME_DIR points to root, where tests look for
        // the page and read its text and mode.
        services.write_page = launcher::desktop_services().write_page;
    }

    launcher::LauncherSettings settings;
    launcher::LauncherServices services;
    std::vector<platform::Mount> mounts;
    std::vector<std::string> opened;
    std::vector<Args> started;
};

// Launch... through the desktop's opener: the window goes at once and the
// program ends once the page is shown; when nothing can show it, the window
// comes back and says which page and why, for another try.
TEST_F(ProductLauncher, LaunchEndsOnceThePageIsShownElseSaysWhyNot) {
    const std::string target = root + "/start page.htm";
    ASSERT_TRUE(platform::write_whole_file(target, "x"));
    product_key("Tess", "launchExe", target);
    // The real opener replaces the recording one. Its result arrives later through the event loop,
    // which is why this test has to wait for an outcome.
    services.open_page = launcher::desktop_services().open_page;
    const std::string cannot = "Cannot open \"" + target + "\": ";
    const struct {
        const char* name;
        int opener_exit;      // -1: no opener installed
        std::string message;  // empty: the page is shown
    } cases[] = {
        {"shown", 0, ""},
        {"no viewer", 3, cannot + widgets_test::NO_VIEWER_CAUSE},
        {"no opener", -1, cannot + widgets_test::NO_OPENER_CAUSE},
    };
    // Each case gets its own folder, opener and form, so that nothing left by one outcome can be
    // taken for the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The wait below stops at any message, so one left from the case before would end it
        // before this form had an answer.
        messages.clear();
        const std::string folder = root + "/" + c.name;
        ASSERT_TRUE(platform::make_folders(folder));
        // The last argument is true only for the case marked -1, where no opener is to be found;
        // otherwise the opener ends with the given exit code.
        widgets_test::FakeOpener opener(folder, c.opener_exit, c.opener_exit < 0);
        launcher::LauncherForm form(settings, services);
        form.show();
        form.check();
        form.ok_clicked();
        // Either outcome ends the wait: the form has ended, or a message tells why it has not. The
        // checks after it then decide which was due.
        ASSERT_TRUE(widgets_test::wait_for([&] { return form.ended() || !messages.empty(); }));
        if (c.message.empty()) {
            EXPECT_TRUE(form.ended());
            // Searching backwards from position 0 can only match at the start, so this asks
            // whether the opener was given a page whose path begins with root/hlrun.
            EXPECT_EQ(opener.given().rfind(root + "/hlrun", 0), 0u) << opener.given();
            EXPECT_TRUE(messages.empty());
            continue;
        }
        EXPECT_FALSE(form.ended());
        EXPECT_TRUE(form.isVisible());
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], c.message);
    }
}

TEST_F(ProductLauncher, ReadsTheSectionOfItsOwnName) {
    // Two products side by side, each with its own text, so that reading the wrong folder or
    // section gives a wrong name rather than an empty one.
    for (const char* name : {"Tessera", "Other"}) {
        const std::string file = root + "/" + name + "/" + name + ".dat";
        ASSERT_TRUE(platform::make_folders(root + "/" + name));
        ASSERT_TRUE(platform::write_profile_string(name, "productName", std::string(name) + " product", file));
    }
    // The extension is dropped before the folder, file and section names are formed: Tessera.exe
    // reads Tessera/Tessera.dat, section Tessera.
    EXPECT_EQ(launcher::read_launcher_settings(root, "Tessera.exe").product_name, "Tessera product");
    EXPECT_EQ(launcher::read_launcher_settings(root, "Other").product_name, "Other product");
    // Missing settings are no error for the reader; the text is simply empty.
    EXPECT_EQ(launcher::read_launcher_settings(root, "Missing").product_name, "");

    // The shipped launcher has no extension: the program file itself takes
    // the name of its settings folder, which is then in the installation's etc.
    ASSERT_TRUE(platform::make_folders(root + "/bin"));
    // With a plain file at bin/launcher there can be no bin/launcher/launcher.dat, so the name
    // must come from the etc folder beside bin.
    ASSERT_TRUE(platform::write_whole_file(root + "/bin/launcher", "the program"));
    ASSERT_TRUE(platform::make_folders(root + "/etc/launcher"));
    ASSERT_TRUE(platform::write_profile_string("launcher", "productName", "Shipped product",
                                               root + "/etc/launcher/launcher.dat"));
    EXPECT_EQ(launcher::read_launcher_settings(root + "/bin", "launcher").product_name, "Shipped product");
}

TEST_F(ProductLauncher, LaunchesAnInstalledProductThroughAPrivatePage) {
    // The name holds both kinds of quote, blanks, angle brackets and a closing script tag. The
    // slash in that tag is a real path separator, so the part before it is a folder, made on the
    // next line, and the file itself is called script>.htm.
    const std::string target = root + "/start \"it's\" <b></script>.htm";
    ASSERT_TRUE(platform::make_folders(root + "/start \"it's\" <b><"));
    ASSERT_TRUE(platform::write_whole_file(target, "x"));
    product_key("Tess", "launchExe", target);
    launcher::LauncherForm form(settings, services);
    form.check();
    EXPECT_TRUE(form.installed());
    EXPECT_EQ(form.memo(), "Checking Registry...\nClick 'Launch...' to launch Tessera Studio.");
    EXPECT_EQ(form.ok_button()->text(), "Launch...");
    form.ok_clicked();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(form.ended());
    const std::string page = opened[0];
    EXPECT_EQ(page.rfind(root + "/hlrun", 0), 0u);
    EXPECT_EQ(page.substr(page.size() - 4), ".htm");
    struct stat st {};
    ASSERT_EQ(::stat(page.c_str(), &st), 0);
    // Only the owner may read or write the page. The mask drops the file type bits that st_mode
    // also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string text;
    ASSERT_TRUE(platform::read_whole_file(page, text));
    const std::string body =
        "<body onLoad='document.location.href=\"file:///" + launcher::escape_target(target) + "\"'>\n";
    // The whole text is compared, so a change to the page's markup or line ends has to be made
    // here too.
    EXPECT_EQ(text, "<html>\n<head>\n<title>T</title>\n</head>\n" + body + "</body>\n</html>\n");
    // Inside the string nothing can end the URL, the string or the attribute.
    const std::string inside = launcher::escape_target(target);
    for (const char* bad : {"\"", "'", "<", ">", " "}) EXPECT_EQ(inside.find(bad), std::string::npos) << bad;
    // The brackets are encoded, but the slash stays, since it still separates folders in the URL.
    EXPECT_NE(inside.find("%3C/script%3E"), std::string::npos);
    // Back-slashes become slashes and the blank becomes %20, while the drive's colon is kept.
    EXPECT_EQ(launcher::escape_target("C:\\dir\\a b.htm"), "C:/dir/a%20b.htm");
    // The root of an absolute path is the URL's third slash: three in all.
    EXPECT_NE(text.find("\"file:///" + root.substr(1) + "/start%20"), std::string::npos) << text;
    EXPECT_EQ(text.find("file:////"), std::string::npos) << text;
    EXPECT_EQ(launcher::escape_target("/opt/x/start.htm"), "opt/x/start.htm");
}

// The colours of a picture, to tell a picture from a blank area.
std::set<QRgb> colours(const QImage& image) {
    std::set<QRgb> seen;
    // Looks at every third pixel in both directions, which is enough to tell one colour from many:
    // an area of 105 by 121 gives 35 x 41 = 1435 samples.
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3) seen.insert(image.pixel(x, y));
    return seen;
}

TEST_F(ProductLauncher, TheWindowAsAUserSeesIt) {
    // The file start.htm is never made. The check looks only at the registry; whether the target
    // exists matters when the button is clicked.
    product_key("Tess", "launchExe", root + "/start.htm");
    launcher::LauncherForm form(settings, services);
    form.check();
    // The title names the product once: no application name is added to it.
    EXPECT_EQ(form.windowTitle(), "Tessera Studio Launcher");
    // Qt may add the display name to a window title that does not already end with it. The
    // application name can therefore be the bare product name, while the display name must match
    // the title's end.
    EXPECT_EQ(QApplication::applicationName(), "Tessera Studio");
    EXPECT_TRUE(form.windowTitle().endsWith(QApplication::applicationDisplayName()))
        << QApplication::applicationDisplayName().toStdString();

    // The picture is also saved under launcher_pictures, where a person can look at the window
    // after the run.
    const QImage picture = widgets::framed_picture(form);
    const QString folder = QString(ZEK_BIN_DIR) + "/../launcher_pictures";
    QDir().mkpath(folder);
    EXPECT_TRUE(picture.save(folder + "/launcher.png"));
    EXPECT_TRUE(widgets::title_fits_frame(form));
    EXPECT_EQ(widgets::clipped_widgets(form), std::vector<std::string>{});

    // Centred on the screen.
    const QPoint middle = form.screen()->availableGeometry().center();
    // Placed before its frame was known, with a title bar of the style's
    // height standing for it: off by at most half of either.
    const int slack =
        std::max(form.frameGeometry().height() - form.height(), form.style()->pixelMetric(QStyle::PM_TitleBarHeight)) /
            2 +
        2;
    // If the frame is 24 pixels taller than the form and the style's title bar is 20, the slack is
    // 24 / 2 + 2 = 14 pixels.
    EXPECT_LE(std::abs(form.frameGeometry().center().x() - middle.x()), slack);
    EXPECT_LE(std::abs(form.frameGeometry().center().y() - middle.y()), slack);

    // The picture fills its area at the left edge, and it is a picture.
    const QRect area = form.picture()->geometry();
    // Plain numbers rather than the form's constants, so a change of PICTURE_WIDTH or
    // PICTURE_HEIGHT shows up here.
    EXPECT_EQ(area, QRect(0, 0, 105, 121));
    const QImage shown = form.grab(area).toImage();
    // A blank area would give a single colour. These settings name no picture file, so this is the
    // picture the form draws itself.
    EXPECT_GT(colours(shown).size(), 10u);
    EXPECT_FALSE(form.windowIcon().isNull());
    // A single border with the window menu only.
    EXPECT_FALSE(form.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowSystemMenuHint));
}

// The shipped copy finds the settings installed with it and names the
// package in its title and status lines.
TEST_F(ProductLauncher, TheShippedCopyNamesThePackage) {
    // Reads the settings really installed beside the built programs, so a change to the shipped
    // file has to be matched by the texts expected here.
    const launcher::LauncherSettings shipped = launcher::read_launcher_settings(ZEK_BIN_DIR, "launcher");
    EXPECT_EQ(shipped.product_name, "Zek");
    EXPECT_EQ(shipped.prod_name, "Zek");
    EXPECT_EQ(shipped.install_exe, "zek/setup");
    EXPECT_EQ(shipped.html_header, "<title>Zek</title>");

    launcher::LauncherForm form(shipped, services);
    form.check();
    EXPECT_EQ(form.windowTitle(), "Zek Launcher");
    EXPECT_EQ(form.memo(), "Checking Registry...\nZek is not installed.\nPress 'Install...' to install it now.");
    const QString folder = QString(ZEK_BIN_DIR) + "/../launcher_pictures";
    QDir().mkpath(folder);
    EXPECT_TRUE(widgets::framed_picture(form).save(folder + "/shipped_launcher.png"));

    // The key is written only now, after the first form has shown the package as not installed in
    // an empty registry. A second form is made to run the check afresh.
    product_key("Zek", "launchExe", root + "/start.htm");
    launcher::LauncherForm installed(shipped, services);
    installed.check();
    EXPECT_TRUE(installed.memo().endsWith("Click 'Launch...' to launch Zek.")) << installed.memo().toStdString();
}

TEST_F(ProductLauncher, ShowsThePictureBesideItsSettings) {
    ASSERT_TRUE(platform::make_folders(root + "/Tessera"));
    // Smaller than the picture area and of another shape, so the form has to stretch it in both
    // directions.
    QImage red(50, 60, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(root + "/Tessera/Tessera.png")));
    const launcher::LauncherSettings read = launcher::read_launcher_settings(root, "Tessera");
    EXPECT_EQ(read.picture, root + "/Tessera/Tessera.png");
    launcher::LauncherForm form(read, services);
    form.show();
    QApplication::processEvents();
    const QImage shown = form.grab(form.picture()->geometry()).toImage();
    // Red alone means the area is covered to its edges. Scaled with its shape kept, 50 by 60 would
    // become about 101 by 121 and leave a margin in the 105 wide area.
    EXPECT_EQ(colours(shown), std::set<QRgb>{QColor(Qt::red).rgb()});
}

TEST_F(ProductLauncher, NotInstalledOrMissingTargets) {
    struct Case {
        const char* what;
        bool key;
        std::string target;
        std::vector<platform::Mount> mounts;
        std::string message;
        const char* caption;
        bool installed;
    };
    // The target's mount decides the answer. A file missing from a network mount or a disc may
    // come back, so the button stays on Launch...; one missing elsewhere turns it to Install....
    // The root mount covers the first two paths as well, so the closer mount has to win.
    const Case cases[] = {
        {"remote",
         true,
         "/net/share/start.htm",
         {{"/", "ext4"}, {"/net/share", "nfs4"}},
         "Could not find the remote file:\n/net/share/start.htm",
         "Launch...",
         true},
        {"disc",
         true,
         "/media/cd0/start.htm",
         {{"/", "ext4"}, {"/media/cd0", "iso9660"}},
         "Please make sure the correct CD is in the drive /media/cd0",
         "Launch...",
         true},
        {"elsewhere",
         true,
         "/opt/none/start.htm",
         {{"/", "ext4"}},
         "Could not find the file:\n/opt/none/start.htm",
         "Install...",
         false},
        {"no launchExe value", true, "", {{"/", "ext4"}}, "Could not find the file:\n", "Install...", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from an empty registry; otherwise the last case would still find the
        // launchExe value of the one before.
        platform::remove_file(root + "/hklm.ini");
        if (c.target.empty()) {
            // Writes a bare section by hand, because product_key() cannot make a key without a
            // value.
            ASSERT_TRUE(platform::write_whole_file(root + "/hklm.ini", "[SOFTWARE\\halvorco\\Tess]\n"));
        } else {
            product_key("Tess", "launchExe", c.target);
        }
        mounts = c.mounts;
        messages.clear();
        launcher::LauncherForm form(settings, services);
        form.check();
        // Holds in all cases: a key that can be opened counts as installed, even with an empty
        // target. Only the click finds that the file is missing.
        ASSERT_TRUE(form.installed());
        form.ok_clicked();
        EXPECT_EQ(messages, std::vector<std::string>{c.message});
        EXPECT_EQ(form.ok_button()->text(), c.caption);
        EXPECT_EQ(form.installed(), c.installed);
        EXPECT_FALSE(form.ended());
    }
    // The list is not cleared in the loop, so this covers all the cases: a missing target never
    // leads to a page.
    EXPECT_TRUE(opened.empty());
}

// The check's pause ("Checking Registry..." for a moment) lasts its time,
// with the window's events handled, asleep: a spinning wait would cost the
// processor as much as the pause lasts.
TEST_F(ProductLauncher, TheChecksPauseSleeps) {
    // Set before the form is made, because the form keeps its own copy of the services.
    services.check_pause_ms = 400;
    launcher::LauncherForm form(settings, services);
    bool handled = false;
    // Can fire only if events are handled inside check(), as nothing else here runs the event loop
    // before the flag is looked at.
    QTimer::singleShot(100, [&handled] { handled = true; });
    QElapsedTimer wall;
    wall.start();
    // std::clock() counts processor time, not elapsed time, so a sleeping pause adds almost
    // nothing: 20000 ticks at 1000000 per second are 20 ms. A spinning one would come near the
    // full 400.
    const std::clock_t cpu = std::clock();
    form.check();
    const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC;
    EXPECT_GE(wall.elapsed(), 400);
    EXPECT_TRUE(handled) << "events are handled during the pause";
    EXPECT_LT(cpu_ms, 150) << "the pause spun";
    EXPECT_EQ(form.ok_button()->text(), "Install...");
}

TEST_F(ProductLauncher, InstallsFromTheFirstDiscThatHoldsTheInstaller) {
    // Both folders hold the installer, so the choice between them rests on the mount table alone.
    for (const char* disc : {"/cd1", "/cd2"}) {
        ASSERT_TRUE(platform::make_folders(root + disc + "/setup"));
        ASSERT_TRUE(platform::write_whole_file(root + disc + "/setup/install.bin", "x"));
    }
    launcher::LauncherForm form(settings, services);
    form.check();
    EXPECT_FALSE(form.installed());
    EXPECT_EQ(form.memo(),
              "Checking Registry...\nTessera Studio is not installed.\nPress 'Install...' to install it now.");
    EXPECT_EQ(form.ok_button()->text(), "Install...");

    // The udf disc lacks the installer and is passed over; cd1 holds it but is mounted as ext4, so
    // it is no disc. That leaves cd2, and the search stops there before reaching cd1's second
    // entry, an optical one.
    mounts = {{"/", "ext4"},
              {root + "/cd0", "udf"},
              {root + "/cd1", "ext4"},
              {root + "/cd2", "iso9660"},
              {root + "/cd1", "iso9660"}};
    form.ok_clicked();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], Args{root + "/cd2/setup/install.bin"});
    EXPECT_TRUE(form.ended());

    started.clear();
    mounts = {{root + "/cd1", "ext4"}};
    // The first form ended with its install, so the failing search needs a fresh one. Its only
    // mount holds the installer but is not optical.
    launcher::LauncherForm again(settings, services);
    again.check();
    again.ok_clicked();
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(messages.back(), "Cannot find installation routine. Please make sure the correct CD is in the drive.");
    EXPECT_FALSE(again.ended());
}

class DocumentLauncher : public Launchers {
protected:
    // Runs the program's main function in this process. The starter given to it always succeeds,
    // so a result of -1 comes from a refusal before the start.
    int run(const std::string& program, const Args& args) {
        return launcher::document_launcher_main(program, args, [this](const Args& argv, std::string&) {
            started.push_back(argv);
            return true;
        });
    }
    std::vector<Args> started;
};

TEST_F(DocumentLauncher, KeyWordsParametersAndHeaderNames) {
    // Folder and extension go first, then everything up to the underscore. In /usr/a_b/_Quenby.exe
    // the underscore of the folder therefore plays no part, and a name without one is used whole.
    const std::pair<const char*, const char*> words[] = {
        {"_Quenby", "Quenby"}, {"/opt/bin/x_Other.b", "Other"}, {"/usr/a_b/_Quenby.exe", "Quenby"}, {"Plain", "Plain"}};
    for (auto [path, word] : words) EXPECT_EQ(launcher::document_key_word(path), word);

    // The words are joined with one blank and only the outer blanks are cut, so the blank between
    // "/a b/" and "c.doc" stays.
    EXPECT_EQ(launcher::document_parameter({"  /a b/", "c.doc  "}), "/a b/ c.doc");
    EXPECT_EQ(launcher::document_parameter({" ", ""}), "");

    struct Header {
        std::string bytes;
        bool found;
        std::string name;
    };
    // The name runs from byte 4 to two bytes before the end mark, so "intro..>" gives intro and
    // "a>", with too little to cut, gives an empty name that still counts as found. In the last
    // two rows the mark is at byte 504, just out of reach, and at byte 503, the last one looked
    // at.
    const Header headers[] = {
        {"HDR:intro..>rest", true, "intro"},
        {"HDR:a>", true, ""},
        {"HDR:>", true, ""},
        {"HDR:", false, ""},
        {"HDR:no end mark", false, ""},
        // Only bytes 4 to 503 are looked at.
        {"HDR:" + std::string(500, 'x') + ">", false, ""},
        {"HDR:" + std::string(497, 'x') + "ab>", true, std::string(497, 'x')},
    };
    for (const Header& h : headers) {
        // A value no header yields, which shows that the name is emptied even when no end mark is
        // found.
        std::string name = "unset";
        EXPECT_EQ(launcher::document_name_from_header(h.bytes, name), h.found) << h.bytes.substr(0, 20);
        EXPECT_EQ(name, h.name) << h.bytes.substr(0, 20);
    }
}

TEST_F(DocumentLauncher, StartsTheProductWithTheNamedFile) {
    // FilesPath, the header's name and Extension are put together as they stand, so the folder's
    // closing slash and the extension's dot must be in the values.
    product_key("Quenby", "FilesPath", "/opt/quenby/my docs/");
    product_key("Quenby", "ExePath", "/opt/quenby/bin/quenby");
    product_key("Quenby", "Extension", ".qd");
    const std::string doc = root + "/a lesson.qdl";
    struct Case {
        const char* what;
        std::string bytes;
        int exit;
        std::vector<Args> started;
        std::vector<std::string> messages;
    };
    const std::string wrong = "File is of the wrong format:\n\n" + doc;
    // Two kinds of bad header behave differently. Without an end mark the message appears, but the
    // product is still started with an empty name and the result is 0. A name with a folder
    // separator, or a word after -c that begins with a dash, gives the same message, starts
    // nothing and returns -1.
    const Case cases[] = {
        {"plain name", "HDR:intro..>", 0, {{"/opt/quenby/bin/quenby", "/opt/quenby/my docs/intro.qd"}}, {}},
        {"-c form",
         "HDR:-c lesson3 intro..>",
         0,
         {{"/opt/quenby/bin/quenby", "-c", "lesson3", "/opt/quenby/my docs/intro.qd"}},
         {}},
        {"short file", "HDR", 0, {{"/opt/quenby/bin/quenby", "/opt/quenby/my docs/.qd"}}, {wrong}},
        {"no end mark", "HDR:intro", 0, {{"/opt/quenby/bin/quenby", "/opt/quenby/my docs/.qd"}}, {wrong}},
        {"a parent folder", "HDR:../x..>", -1, {}, {wrong}},
        {"a sub-folder", "HDR:a/b..>", -1, {}, {wrong}},
        {"a back-slash", "HDR:a\\b..>", -1, {}, {wrong}},
        // The header must not choose the product's options.
        {"an option after -c", "HDR:-c --evil intro..>", -1, {}, {wrong}},
        {"-c with a dash word", "HDR:-c -x intro..>", -1, {}, {wrong}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(platform::write_whole_file(doc, c.bytes));
        started.clear();
        messages.clear();
        // The path arrives split at its blank and padded; it is joined again.
        EXPECT_EQ(run("/usr/bin/_Quenby", {" " + root + "/a", "lesson.qdl "}), c.exit);
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(messages, c.messages);
    }
}

TEST_F(DocumentLauncher, ADocumentNameNeverReadsAsAnOption) {
    // Without a folder in front, the name itself would come first.
    product_key("Quenby", "FilesPath", "");
    product_key("Quenby", "ExePath", "/opt/quenby/bin/quenby");
    const std::string doc = root + "/d.qdl";
    // With an empty FilesPath, a name such as -x would reach the product as an argument beginning
    // with a dash. The second header shows that the name after a valid -c word is checked as well.
    for (const char* header : {"HDR:--evil..>", "HDR:-c word -x..>", "HDR:-evil..>"}) {
        SCOPED_TRACE(header);
        ASSERT_TRUE(platform::write_whole_file(doc, header));
        started.clear();
        messages.clear();
        EXPECT_EQ(run("/usr/bin/_Quenby", {doc}), -1);
        EXPECT_TRUE(started.empty());
        EXPECT_EQ(messages, std::vector<std::string>{"File is of the wrong format:\n\n" + doc});
    }
    ASSERT_TRUE(platform::write_whole_file(doc, "HDR:-c lesson3 intro..>"));
    started.clear();
    EXPECT_EQ(run("/usr/bin/_Quenby", {doc}), 0) << "the -c form's own option stays";
    // No Extension value is set in this test, so the name is passed bare.
    EXPECT_EQ(started, (std::vector<Args>{{"/opt/quenby/bin/quenby", "-c", "lesson3", "intro"}}));
}

TEST_F(DocumentLauncher, NoKeyNoParameterAndNoProgram) {
    const std::string doc = root + "/d.qdl";
    ASSERT_TRUE(platform::write_whole_file(doc, "HDR:intro..>"));
    // Without a document: the usage, whether or not the key is there.
    EXPECT_EQ(run("/usr/bin/_Quenby", {}), -1);
    // The key does not exist yet, but the usage is the only message: the missing document is
    // reported before the key matters.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "This application must be launched with a parameter\n\nUsage: _Quenby DOCUMENT\nOpens the "
                            "document with the program that the values ExePath, FilesPath and Extension of the key "
                            "HKEY_LOCAL_MACHINE\\SOFTWARE\\halvorco\\Quenby name."}));
    EXPECT_TRUE(started.empty());
    // With one, a missing key is said and the document goes on with empty
    // folders.
    messages.clear();
    EXPECT_EQ(run("/usr/bin/_Quenby", {doc}), 0);
    EXPECT_EQ(messages, std::vector<std::string>{"Failed to open key"});
    // The program's path is empty because ExePath could not be read. The recording starter accepts
    // even that, so the result is 0.
    EXPECT_EQ(started, (std::vector<Args>{{"", "intro"}}));

    // A program that cannot be started.
    messages.clear();
    product_key("Quenby", "ExePath", root + "/no-such-program");
    // The real start is used here, as the recording one cannot fail. Whatever cause it gives, the
    // user sees the fixed text below.
    const int code = launcher::document_launcher_main("_Quenby", {doc}, [](const Args& argv, std::string& problem) {
        return platform::start_detached(argv, problem);
    });
    EXPECT_EQ(code, -1);
    EXPECT_EQ(messages, std::vector<std::string>{"Cannot find the EXE file"});
}

TEST_F(DocumentLauncher, TheRealStartPassesTheDocumentAsOneArgument) {
    const std::string record = root + "/record";
    const std::string program = root + "/product";
    ASSERT_TRUE(platform::write_whole_file(program, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record +
                                                        ".part'; mv '" + record + ".part' '" + record + "'\n"));
    ::chmod(program.c_str(), 0755);
    product_key("Quenby", "ExePath", program);
    // Blanks, a semicolon and a command in the folder's name, and $(x) in the document's: a shell
    // anywhere in the start would split or run them.
    product_key("Quenby", "FilesPath", root + "/my docs; touch RAN/");
    const std::string doc = root + "/d.qdl";
    ASSERT_TRUE(platform::write_whole_file(doc, "HDR:intro $(x)..>"));
    const int code = launcher::document_launcher_main("_Quenby", {doc}, [](const Args& argv, std::string& problem) {
        return platform::start_detached(argv, problem);
    });
    EXPECT_EQ(code, 0);
    // The record is written whole under another name and then renamed.
    std::string text;
    // The start returns without waiting for the program, so the record is polled every 10 ms, 3000
    // times at most, about 30 seconds.
    for (int i = 0; i < 3000 && !platform::read_whole_file(record, text); ++i) ::usleep(10000);
    EXPECT_EQ(text, "1\n" + root + "/my docs; touch RAN/intro $(x)\n");
    // A shell running the folder's name would have made this file in the current folder, which the
    // started program would share.
    EXPECT_FALSE(platform::file_exists("RAN"));
}

// Both programs show windows or boxes that wait for a click: without any
// display they say so and end with 1, never abort in the toolkit.
TEST(LauncherPrograms, WithoutADisplaySayItAndEndWithOne) {
    const std::string folder = platform::make_temporary_folder("launcher_display");
    ASSERT_FALSE(folder.empty());
    struct Case {
        std::vector<std::string> command;
        const char* message;
    };
    // The second command names a document because without one the program prints its usage
    // instead. The document need not exist, as the display is checked before it is opened.
    const Case cases[] = {
        {{ZEK_BIN_DIR "/launcher"}, "launcher: the launcher's window needs a display"},
        {{ZEK_BIN_DIR "/_Quenby", folder + "/doc.qdl"}, "_Quenby: the document launcher needs a display"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command[0]);
        platform::ProcessOptions options;
        options.output_file = folder + "/output.txt";
        // A program that does open a window would wait for a click for ever; the limit turns that
        // into a failed test.
        options.timeout_ms = 30000;
        // The child would otherwise inherit the desktop's display, or the offscreen platform that
        // ensure_application() sets in this process, and find a way to open windows.
        options.environment = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}};
        const platform::ProcessResult result = platform::run_process(c.command, options, std::string());
        std::string output;
        platform::read_whole_file(options.output_file, output);
        // Tells a normal end from an abort or a timeout; the exit code means something only after
        // that.
        ASSERT_EQ(result.outcome, platform::ProcessResult::Outcome::Exited) << output;
        EXPECT_EQ(result.exit_code, 1) << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
    }
    platform::remove_folder_tree(folder);
}

}  // namespace

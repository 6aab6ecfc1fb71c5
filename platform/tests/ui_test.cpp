/*
 * Exercises message boxes in two forms: the console one, where a message becomes one line on
 * stderr, and the one where an installed handler answers instead. The first test feeds the line
 * formatter directly; the others call message_box with stderr captured, so that both the answer
 * and the exact output are compared. The handler is state shared by the whole process, so a test
 * that needs one installs it and the fixture clears it afterwards. The last two tests change the
 * handler while it is in use, first from inside its own call and then from another thread.
 */
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::MessageButtons;
using platform::MessageIcon;

// Every test leaves the process with the console form again.
class MessageBoxTest : public ::testing::Test {
protected:
    // An empty function stands for no handler. The handlers below may capture locals of a test
    // body by reference, so one left installed would refer to dead objects in the next test.
    void TearDown() override { platform::set_message_box_handler({}); }
};

TEST(ConsoleMessageLine, IsOneLine) {
    // A run of line breaks becomes one blank, breaks at either end are dropped, and tabs and
    // ordinary blanks stay. The caption follows the same rule before it is tested for being empty,
    // so "\r\n" as a caption gives "Error". The escaped bytes are the UTF-8 forms of U+2028,
    // U+2029 and U+0085, which count as breaks too.
    const struct {
        const char* text;
        const char* caption;
        const char* line;
    } cases[] = {
        {"File not found", "Compile error", "Compile error: File not found"},
        {"Too many input files.", "", "Error: Too many input files."},
        {"", "Caption", "Caption: "},
        {"one\r\ntwo", "C", "C: one two"},
        {"one\ntwo\rthree", "C", "C: one two three"},
        {"paragraph\r\n\r\nnext\n\n\nlast", "C", "C: paragraph next last"},
        {"\r\nbreaks around are dropped\n\r", "C", "C: breaks around are dropped"},
        {"vertical\vtab\fand feed", "C", "C: vertical tab and feed"},
        {"unicode\xE2\x80\xA8line\xE2\x80\xA9paragraph\xC2\x85next", "C", "C: unicode line paragraph next"},
        {"tabs\tstay", "C", "C: tabs\tstay"},
        {"  blanks stay  ", "C", "C:   blanks stay  "},
        {"text", "Two\nline caption", "Two line caption: text"},
        {"text", "\r\n", "Error: text"},
        {"-? or -h\r-o file\r-p chip\r", "Zek command line options",
         "Zek command line options: -? or -h -o file -p chip"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::console_message_line(c.text, c.caption), c.line) << "text \"" << c.text << "\"";
    }
}

TEST_F(MessageBoxTest, ConsoleFormWritesOneLineAndAnswersWithTheFirstButton) {
    const struct {
        MessageButtons buttons;
        int answer;
    } cases[] = {
        {MessageButtons::Ok, platform::ANSWER_OK},
        {MessageButtons::OkCancel, platform::ANSWER_OK},
        {MessageButtons::YesNo, platform::ANSWER_YES},
        {MessageButtons::YesNoCancel, platform::ANSWER_YES},
        {MessageButtons::RetryCancel, platform::ANSWER_RETRY},
        {MessageButtons::AbortRetryIgnore, platform::ANSWER_ABORT},
    };
    for (const auto& c : cases) {
        // Capturing afresh for each row makes the comparison prove that one call wrote exactly one
        // line.
        testing::internal::CaptureStderr();
        const int answer = platform::message_box("Can't create timer\r\nnow", "SX error", MessageIcon::Stop, c.buttons);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "SX error: Can't create timer now\n");
        EXPECT_EQ(answer, c.answer) << static_cast<int>(c.buttons);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::message_box("Simulation complete."), platform::ANSWER_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Simulation complete.\n");
}

TEST_F(MessageBoxTest, InstalledHandlerGetsTheMessageUntilRemoved) {
    struct Seen {
        std::string text, caption;
        MessageIcon icon = MessageIcon::None;
        MessageButtons buttons = MessageButtons::Ok;
        int calls = 0;
    } seen;
    platform::set_message_box_handler(
        [&seen](const std::string& text, const std::string& caption, MessageIcon icon, MessageButtons buttons) {
            // The right side is built before the assignment, so seen.calls + 1 still reads the old
            // count although the whole struct is replaced.
            seen = {text, caption, icon, buttons, seen.calls + 1};
            return platform::ANSWER_NO;
        });
    testing::internal::CaptureStderr();
    const int answer =
        platform::message_box("line one\nline two", "", MessageIcon::Question, MessageButtons::YesNoCancel);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "a handler replaces the console line";
    EXPECT_EQ(answer, platform::ANSWER_NO);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.text, "line one\nline two") << "the handler gets the text as given";
    EXPECT_EQ(seen.caption, "") << "and decides itself what an empty caption shows";
    EXPECT_EQ(seen.icon, MessageIcon::Question);
    EXPECT_EQ(seen.buttons, MessageButtons::YesNoCancel);

    platform::set_message_box_handler({});
    testing::internal::CaptureStderr();
    EXPECT_EQ(platform::message_box("back", "C", MessageIcon::None, MessageButtons::YesNo), platform::ANSWER_YES);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "C: back\n");
    // The count is still 1, which shows that the removed handler was not called for the second
    // message.
    EXPECT_EQ(seen.calls, 1);
}

TEST_F(MessageBoxTest, HandlerMayShowMessagesAndReplaceItself) {
    // A handler that removes itself and shows a second message through the
    // console form: neither may deadlock on the handler's lock.
    platform::set_message_box_handler([](const std::string& text, const std::string&, MessageIcon, MessageButtons) {
        platform::set_message_box_handler({});
        return platform::message_box("inner " + text, "C", MessageIcon::None, MessageButtons::RetryCancel);
    });
    testing::internal::CaptureStderr();
    // The inner console call answers RetryCancel with its first button, and the handler passes
    // that answer out as the result of the outer call.
    EXPECT_EQ(platform::message_box("outer"), platform::ANSWER_RETRY);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "C: inner outer\n");
}

TEST_F(MessageBoxTest, ThreadsShowMessagesWhileTheHandlerChanges) {
    constexpr int kThreads = 4, kMessages = 300;
    std::atomic<int> handled{0}, console{0};
    std::atomic<bool> done{false};
    testing::internal::CaptureStderr();
    std::thread switcher([&] {
        for (bool on = true; !done; on = !on) {
            if (on)
                platform::set_message_box_handler(
                    [&](const std::string&, const std::string&, MessageIcon, MessageButtons) {
                        ++handled;
                        return platform::ANSWER_IGNORE;
                    });
            else
                platform::set_message_box_handler({});
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < kMessages; ++i) {
                int answer = platform::message_box("worker message", "W");
                // The answer tells who took the message: the console gives ANSWER_OK, the handler
                // ANSWER_IGNORE.
                if (answer == platform::ANSWER_OK)
                    ++console;
                else
                    EXPECT_EQ(answer, platform::ANSWER_IGNORE);
            }
        });
    }
    for (auto& w : workers) w.join();
    // Set only after the workers are joined, so that switching goes on as long as messages are
    // shown. The switcher must be joined before its captured locals go out of scope.
    done = true;
    switcher.join();
    const std::string out = testing::internal::GetCapturedStderr();
    // Each of the 4 * 300 = 1200 messages must be answered once, by either form; a lost or doubled
    // one changes the sum.
    EXPECT_EQ(handled + console, kThreads * kMessages);
    std::string expected;
    // The lines are identical, so the order of the threads does not matter, but a torn or
    // interleaved line would break the match.
    for (int i = 0; i < console; ++i) expected += "W: worker message\n";
    EXPECT_EQ(out, expected) << "every console answer wrote one whole line";
}

}  // namespace

// Save in the development environment, walked through every case of an
// output (platform/tests/output_walk.h): a file its owner made read-only is
// refused and kept, a private file stays private, a link planted at the name
// is not followed, a file opened by a link of the user's is saved to the file
// the link names, and a file size limit leaves the old file or a whole new one.
#include "frame_fixture.h"

#include "compiler/ide/windows/frame_commands.h"
#include "platform/tests/output_walk.h"

#include <QAbstractScrollArea>
#include <QTest>

#include <filesystem>
#include <string>

namespace {

class SaveOutputs : public zek_test::FrameFixture {};

TEST_F(SaveOutputs, SaveWritesTheFileWholeThroughTheUsersLinkAndNeverElse) {
    const std::string folder = dir() + "/walk";
    std::filesystem::create_directories(folder);
    zek_test::OutputRoad road;
    road.name = "Save";
    road.seed = [](const std::string& f) { zek_test::output_walk::write(f + "/main.c", "int x;\n"); };
    road.run = [&](const std::string& f) {
        asked.clear();
        state.file_buffer = f + "/main.c";
        frame->command(CMD_OPEN_FILE_BUFFER);
        settle();
        CChildWindow* child = frame->active_child();
        zek_test::RoadEnd end;
        if (!child) {
            end.said = asked.empty() ? "the file was not opened" : asked.back().text;
            return end;
        }
        QTest::keyClicks(static_cast<QAbstractScrollArea*>(child->edit().widget())->viewport(), "char y;");
        frame->command(CMD_SAVE);
        settle();
        end.succeeded = asked.empty();
        for (const zek_test::AskedQuestion& q : asked) end.said += q.text + "\n";
        child->set_modified(false);
        child->parentWidget()->close();
        settle();
        return end;
    };
    road.users_file = [](const std::string&) { return true; };
    zek_test::walk_outputs(road, folder);
}

}  // namespace

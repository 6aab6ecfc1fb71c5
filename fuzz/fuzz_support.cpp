#include "fuzz/fuzz_target.h"

#include "platform/file.h"
#include "platform/ui.h"

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace zek_fuzz {

namespace {

struct Folder {
    Folder() {
        // Reads and writes of every input go to memory where it can.
        if (platform::folder_exists("/dev/shm") && ::access("/dev/shm", W_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 0);
        path = platform::make_temporary_folder("zek-fuzz-");
        platform::set_message_box_handler(
            [](const std::string&, const std::string&, platform::MessageIcon, platform::MessageButtons buttons) {
                return buttons == platform::MessageButtons::YesNo || buttons == platform::MessageButtons::YesNoCancel
                           ? int(platform::ANSWER_NO)
                           : int(platform::ANSWER_OK);
            });
    }
    ~Folder() {
        if (!path.empty()) platform::remove_folder_tree(path);
    }
    std::string path;
};

}  // namespace

const std::string& work_folder() {
    static Folder folder;
    return folder.path;
}

std::string write_input(const std::string& name, const std::uint8_t* data, std::size_t size) {
    // Written in place: an input is no user's file, and a save's flush to the
    // disk for each of a million inputs would be the run's whole cost.
    const std::string path = work_folder() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

std::string read_file(const std::string& path) {
    std::string text;
    platform::read_whole_file(path, text);
    return text;
}

}  // namespace zek_fuzz

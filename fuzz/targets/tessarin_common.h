// What the flowchart targets share: a folder with the chips' .tsd files and
// the example flowchart's MAIN stream.
#pragma once

#include "fuzz/fuzz_target.h"

#include "platform/file.h"
#include "platform/storage.h"

namespace zek_fuzz {

// A folder with the one chip the examples use, so that each load does not
// list the whole program folder.
inline const std::string& chip_folder() {
    static const std::string folder = [] {
        const std::string chips = work_folder() + "/chips";
        platform::make_folders(chips);
        std::string chip;
        platform::read_whole_file(ZEK_SOURCE_DIR "/tessarin/devices/16F84.tsd", chip);
        platform::write_whole_file(chips + "/16F84.tsd", chip);
        return chips;
    }();
    return folder;
}

inline std::string example_main_stream() {
    try {
        const platform::Storage root = platform::load_compound_file(ZEK_SOURCE_DIR "/examples/flash.tsf");
        if (const std::string* main = root.stream("MAIN")) return *main;
    } catch (const platform::StorageError&) {
    }
    return {};
}

}  // namespace zek_fuzz

// velmo's program file reader: a file that begins as a HEX file is read as
// one, placed in the image or refused with its line and reason.
#include "fuzz/fuzz_target.h"

#include "platform/simulated_pic.h"
#include "velmo/engine/programmer.h"

#include <algorithm>
#include <cstdlib>

void zek_fuzz_seeds(std::vector<std::string>& seeds) {
    seeds.push_back(":06000000052883018A308F\r\n:020020000800D6\r\n:02400E00F13F80\r\n:00000001FF\r\n");
    seeds.push_back(":10000000FF3FFF3FFF3FFF3FFF3FFF3FFF3FFF3F00\n:00000001FF\n");
}

void zek_fuzz_dictionary(std::vector<std::string>& words) {
    for (const char* w : {":00000001FF", ":02400E00", "\r\n", ":10000000", "FF3F", ":020000040000FA"})
        words.push_back(w);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static velmo::Settings settings;
    static platform::SimulatedPic chip{0x378};
    static velmo::QuietView view;
    static velmo::Programmer programmer(settings, chip, view);
    static std::vector<std::uint8_t> image(velmo::MAX_DATA);
    const std::size_t length = std::min<std::size_t>(size, velmo::MAX_DATA - 1);
    std::fill(image.begin(), image.end(), 0);
    std::copy(data, data + length, image.begin());
    settings.configWord = 0x3FF3;
    const int placed = programmer.convertHex(image, static_cast<int>(length));
    // A program never reaches past the image, and a refused file places nothing.
    if (placed > velmo::MAX_DATA || placed < -1) std::abort();
    return 0;
}

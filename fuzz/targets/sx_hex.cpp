// The SX HEX reader of the SX model that runs the compiler's SX programs.
#include "fuzz/fuzz_target.h"

#include "sx_model.h"

#include <string_view>

void zek_fuzz_seeds(std::vector<std::string>& seeds) {
    // The byte sum of each record, checksum included, is 0 modulo 256. In the second record
    // 04+01+02+03+04 is 0E, and F2 completes it to 100.
    seeds.push_back(":020000040000FA\r\n:0400000001020304F2\r\n:021FFE00FF0FD3\r\n:00000001FF\r\n");
    seeds.push_back(":10000000FF0FFF0FFF0FFF0FFF0FFF0FFF0FFF0F78\n:00000001FF\n");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint16_t> words;
    std::vector<bool> filled;
    std::string error;
    // The bytes are parsed directly and then again through the model's loader. Neither result is
    // checked.
    zek_test::read_hex_words(std::string_view(reinterpret_cast<const char*>(data), size), words, &error, &filled);
    zek_test::SxModel model("SX28AC");
    model.load_hex(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    return 0;
}

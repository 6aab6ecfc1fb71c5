// remdo's reading and rewriting of an SX assembly file.
#include "fuzz/fuzz_target.h"

#include "remdo/remdo.h"

#include <cstdlib>

void zek_fuzz_seeds(std::vector<std::string>& seeds) {
    seeds.push_back(
        "    device pins52\r\n_main__code\r\nstart\r\n    page loop\r\n    call sub\r\n    reti\r\n    sb 3.2\r\n"
        "    jmp loop\r\n    jmp $+2\r\n    jmp $-2\r\n    retw 5\r\n    bank 030h\r\n    bank 0x50\r\n    ret\r\n"
        "; comment\r\nloop\tjmp test\r\n\x7f\r\n");
}

void zek_fuzz_dictionary(std::vector<std::string>& words) {
    for (const char* w : {"jmp", "call", "retw", "ret", "reti", "page", "bank", "device", "pins52", "_main__code", "sb",
                          "snb", "$+", "$-", "\r\n", "\n", "@", "const_param__code"})
        words.push_back(w);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The length is passed explicitly, so zero bytes in the input reach split_lines instead of
    // ending the text.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = remdo::split_lines(text);
    // Only the characters of the lines are summed, not their line ends. The constant 200 leaves
    // room for lines added to a tiny input: an empty one may still give 64 * 200 = 12800
    // characters, and 100 bytes of input may give 19200.
    std::size_t total = 0;
    for (const std::string& line : remdo::rewrite(lines)) total += line.size();
    // The rewrite only ever adds a bounded number of lines per input line.
    if (total > 64 * (text.size() + 200)) std::abort();
    return 0;
}

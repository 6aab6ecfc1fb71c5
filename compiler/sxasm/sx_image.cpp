#include "compiler/sxasm/sx_image.h"

#include <string>

#include "compiler/support/binstream.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"
#include "compiler/sxasm/assembler.h"
#include "compiler/sxasm/hex_file.h"
#include "compiler/sxasm/source_reader.h"
#include "platform/file.h"

bool assemble_sx_image(const CList& lines, const char* listing_path, const char* hex_path, SXprgImage& image) {
    image.fill(0xFFFF);
    for (int i = 3; i <= 18; ++i) image[i] = 0x0FFF;
    std::unique_ptr<CSxCodeWords> words = assemble_sx(lines, image[2], image[1], &image[3], listing_path);
    if (hex_path) platform::remove_file(hex_path);
    if (!words) return false;

    platform::File file;
    std::unique_ptr<CBinStream> output;
    if (hex_path && file.open(hex_path, platform::File::Mode::Create)) output = std::make_unique<CBinStream>(&file);
    CHexRecord record;
    int i = 0;
    for (CListNode* node = words->head(); node && i < SXPRG_IMAGE_WORDS - SXPRG_PROGRAM_OFFSET;
         node = node->next(), ++i) {
        const std::uint16_t word = static_cast<std::uint16_t>(sx_code_word(node) & 0x0FFF);
        image[SXPRG_PROGRAM_OFFSET + i] = word;
        hex_put_word(record, word, output.get());
    }
    hex_write_tail(record, output.get(), image.data());
    return true;
}

int assemble_sx_output(const char* asm_path) {
    CStr base(asm_path);
    strip_extension(base);
    const std::string listing = std::string(base.c_str()) + ".lst";
    const std::string hex = std::string(base.c_str()) + ".hex";
    std::unique_ptr<CAsmSourceLines> lines = read_asm_source(asm_path);
    if (!lines) {
        platform::remove_file(hex);
        report_error(-1, "Internal file->asm error");
        report_state().had_errors = 1;
        return 0;
    }
    SXprgImage image;
    if (!assemble_sx_image(*lines, listing.c_str(), hex.c_str(), image)) {
        report_error(-1, "Assembler error");
        report_state().had_errors = 1;
        return 0;
    }
    return 1;
}

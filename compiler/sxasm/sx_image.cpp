#include "compiler/sxasm/sx_image.h"

#include <string>
#include <vector>

#include "compiler/support/binstream.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"
#include "compiler/sxasm/assembler.h"
#include "compiler/sxasm/hex_file.h"
#include "compiler/sxasm/source_reader.h"
#include "platform/file.h"

namespace {

// The longest HEX text: 256 data records of 77 characters, the ID record
// (77), the configuration record (21) and the end record (13).
constexpr std::size_t HEX_TEXT_BYTES = 256 * 77 + 77 + 21 + 13;

}  // namespace

bool assemble_sx_image(const CList& lines, const char* listing_path, const char* hex_path, SXprgImage& image,
                       const SxSourceLineOf& source_line_of) {
    image.fill(0xFFFF);
    for (int i = 3; i <= 18; ++i) image[i] = 0x0FFF;
    std::unique_ptr<CSxCodeWords> words =
        assemble_sx(lines, image[2], image[1], &image[3], listing_path, source_line_of);
    if (!words) {
        // A HEX file of an earlier run would pass for this one's (unless its
        // owner made it read-only: then it stays as it is).
        if (hex_path) platform::remove_file(hex_path);
        return false;
    }

    // The records are built in memory and the file written whole, so that no
    // half-written HEX file is ever left under its name.
    std::vector<char> text(HEX_TEXT_BYTES);
    CBinStream output(text.data(), text.size());
    CHexRecord record;
    int i = 0;
    for (CListNode* node = words->head(); node && i < SXPRG_IMAGE_WORDS - SXPRG_PROGRAM_OFFSET;
         node = node->next(), ++i) {
        const std::uint16_t word = static_cast<std::uint16_t>(sx_code_word(node) & 0x0FFF);
        image[SXPRG_PROGRAM_OFFSET + i] = word;
        hex_put_word(record, word, &output);
    }
    hex_write_tail(record, &output, image.data());
    // Written through a temporary beside it, which keeps the permissions of
    // the file it replaces; a HEX file that cannot be written fails the run.
    if (hex_path && !platform::write_output_file(hex_path, std::string(text.data(), output.position()))) {
        std::string message = message_ring().format_str("Can not write the HEX file '%s'", hex_path);
        if (const std::string reason = platform::last_file_problem(); !reason.empty()) message += ": " + reason;
        report_assembler_error(message.c_str());
        platform::remove_file(hex_path);
        return false;
    }
    return true;
}

std::array<std::string, 2> sx_output_files(const char* asm_path) {
    CStr base(asm_path);
    strip_extension(base);
    return {std::string(base.c_str()) + ".lst", std::string(base.c_str()) + ".hex"};
}

namespace {

// Assembles the lines into the listing and HEX file of the names.
int assemble_sx_lines(const std::unique_ptr<CAsmSourceLines>& lines, const std::string& listing, const std::string& hex,
                      const SxSourceLineOf& source_line_of = {}) {
    if (!lines) {
        platform::remove_file(hex);
        report_error(-1, "Internal file->asm error");
        report_state().had_errors = 1;
        return 0;
    }
    SXprgImage image;
    if (!assemble_sx_image(*lines, listing.c_str(), hex.c_str(), image, source_line_of)) {
        report_error(-1, "Assembler error");
        report_state().had_errors = 1;
        return 0;
    }
    return 1;
}

}  // namespace

int assemble_sx_output(const char* asm_path) {
    const auto [listing, hex] = sx_output_files(asm_path);
    return assemble_sx_lines(read_asm_source(asm_path), listing, hex);
}

int assemble_sx_text(const std::string& text, const char* named_after, const SxSourceLineOf& source_line_of) {
    const auto [listing, hex] = sx_output_files(named_after);
    return assemble_sx_lines(split_asm_source(text.data(), text.size()), listing, hex, source_line_of);
}

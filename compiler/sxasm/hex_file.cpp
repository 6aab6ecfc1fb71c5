/*
 * Builds each record as hex text while summing its bytes, so the checksum is ready when the record
 * closes. A partly filled record stays in the CHexRecord between hex_put_word calls;
 * hex_write_tail comes after the last word, because it closes that record and ends the file.
 */
#include "compiler/sxasm/hex_file.h"

#include <cstdio>

#include "compiler/support/binstream.h"

namespace {

void append_byte(CStr& text, std::uint16_t& sum, unsigned byte) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02X", byte & 0xFF);
    text.append(digits);
    sum = static_cast<std::uint16_t>(sum + (byte & 0xFF));
}

void append_word(CStr& text, std::uint16_t& sum, std::uint16_t word) {
    append_byte(text, sum, word & 0xFF);
    append_byte(text, sum, word >> 8);
}

// The checksum makes the record's bytes add up to 0 modulo 256.
void finish_record(CStr& text, std::uint16_t sum, CBinStream* output) {
    char digits[8];
    // The outer mask matters when the low byte of the sum is 0: 0x100 becomes 00 instead of three
    // digits.
    std::snprintf(digits, sizeof digits, "%02X\r\n", (0x100 - (sum & 0xFF)) & 0xFF);
    text.append(digits);
    if (output) output->write_bytes(text.c_str(), static_cast<std::size_t>(text.length()));
}

}  // namespace

void hex_put_word(CHexRecord& record, std::uint16_t word, CBinStream* output) {
    if (record.text.length() == 0) {
        char head[16];
        std::snprintf(head, sizeof head, ":20%04X00", static_cast<unsigned>(record.address));
        record.text.assign(head);
        record.sum = static_cast<std::uint16_t>((record.address >> 8) + (record.address & 0xFF) + 0x20);
        // Moved on as soon as the head is written, so a record begun at 0x0200 leaves 0x0220 here.
        record.address = static_cast<std::uint16_t>(record.address + 32);
    }
    append_word(record.text, record.sum, word);
    if (++record.count == 16) {
        finish_record(record.text, record.sum, output);
        record.text.assign("");
        record.count = 0;
    }
}

void hex_write_tail(CHexRecord& record, CBinStream* output, const std::uint16_t* image) {
    if (record.count > 0) {
        // The byte count was written for a full record: put the true one.
        char count[8];
        std::snprintf(count, sizeof count, "%02X", record.count * 2u);
        CStr text(":");
        text.append(count);
        text.append(record.text.c_str() + 3);
        // The sum began with 0x20 for the count; three words, for example, swap that for 6.
        finish_record(text, static_cast<std::uint16_t>(record.sum - 0x20 + record.count * 2), output);
        record.text.assign("");
        record.count = 0;
    }
    CStr id(":20200000");
    // The head's own bytes: 0x20 + 0x20 + 0 + 0.
    std::uint16_t sum = 0x40;
    for (int i = 3; i <= 18; ++i) append_word(id, sum, image[i]);
    finish_record(id, sum, output);

    CStr config(":04202000");
    sum = 0x44;
    // FUSE goes first because its address is the lower one.
    append_word(config, sum, image[2]);
    append_word(config, sum, image[1]);
    finish_record(config, sum, output);

    if (output) output->write_bytes(":00000001FF\r\n", 13);
}

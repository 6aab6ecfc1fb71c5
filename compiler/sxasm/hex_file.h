// The Intel HEX file that SX programmers load: data records of 16 program
// words (32 bytes) each, then the ID record (word address 0x1000), the
// configuration record (FUSE at 0x1010, FUSEX at 0x1011) and the end record.
// Words go low byte first; records end in CR LF; hex digits are upper case.
#pragma once

#include <cstdint>

#include "compiler/support/str.h"

class CBinStream;

// The data record being built between calls.
struct CHexRecord {
    CStr text;                  // empty between records
    std::uint16_t sum = 0;      // byte sum of the record so far
    std::uint16_t address = 0;  // byte address of the next record
    std::uint16_t count = 0;    // words in the record being built
};

// Adds the next program word; a record of 16 words is written to the output
// (built but not written when there is none).
void hex_put_word(CHexRecord& record, std::uint16_t word, CBinStream* output);

// Writes what is left of the data (a last record of fewer words, with its
// own byte count), then the ID, configuration and end records from the word
// image (word 1 FUSEX, word 2 FUSE, words 3 to 18 the ID words).
void hex_write_tail(CHexRecord& record, CBinStream* output, const std::uint16_t* image);

// The internal SX assembler: turns an SX assembly text in native mnemonics
// into the program words, the configuration words FUSE and FUSEX, the ID
// words and a listing, with no outside assembler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "compiler/support/list.h"

inline constexpr int SX_ID_WORD_COUNT = 16;
// Bit 15 of an entry of the code word list: the word holds an instruction.
inline constexpr std::uint16_t SX_CODE_FLAG = 0x8000;
// An entry that no instruction fills.
inline constexpr std::uint16_t SX_NO_CODE = 0xFFFF;

// The current chip is one of the old SX18/SX28 parts.
bool is_old_sx_device();

// True for the SX18AC and SX28AC, whose program memory is 2048 words.
bool is_two_k_sx_device();

// Program memory words for the two low bits of FUSEX on the current chip: on
// the SX18AC and SX28AC no more than their 2048 words.
std::uint16_t sx_memory_words(std::uint16_t fusex);

// One entry per program word address from 0 to the memory size - 1, each a
// 2-byte payload: an instruction's 12 bits with SX_CODE_FLAG, SX_NO_CODE where
// there is none, and the reset jump (without the flag) as the last entry.
using CSxCodeWords = CCountedList;
std::uint16_t sx_code_word(const CListNode* node);

// The source line (as the reports number it) of an assembly line written by
// hand in the program, -1 for another.
using SxSourceLineOf = std::function<int(const char* line)>;

// Assembles the lines (as read_asm_source gives them). FUSE and FUSEX are set
// to the chip's defaults and changed by DEVICE lines; ID lines overwrite the
// 16 ID words from the first on (the caller presets them). The listing goes
// to listing_path unless it is null or cannot be created. Null after any
// error (each one reported through the assembler-error reporter); warnings
// alone do not fail. A refused line that source_line_of places in the
// program is named by its file and line, any other by its word address.
std::unique_ptr<CSxCodeWords> assemble_sx(const CList& lines, std::uint16_t& fuse, std::uint16_t& fusex,
                                          std::uint16_t* id_words, const char* listing_path,
                                          const SxSourceLineOf& source_line_of = {});

// From an SX assembly file to what programs the chip: the listing, the HEX
// file and the programmer's word image, the same way for the development
// environment and for zekw's command line.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "compiler/support/list.h"
#include "compiler/sxasm/assembler.h"

// The programmer's word image: word 0 the chip's first configuration word
// (filled when a chip is read; 0xFFFF here), 1 FUSEX, 2 FUSE, 3 to 18 the ID
// words, from 19 on program word i at 19 + i (0xFFFF past the program).
inline constexpr int SXPRG_IMAGE_WORDS = 4115;
inline constexpr int SXPRG_PROGRAM_OFFSET = 19;
using SXprgImage = std::array<std::uint16_t, SXPRG_IMAGE_WORDS>;

// Assembles the lines, writes the listing (when listing_path is not null)
// and, after a run without errors, the HEX file, and fills the image. Each
// file replaces an earlier one whole, keeping its permissions. False after an
// error, also a listing or HEX file that could not be written (reported as
// an assembler error): a HEX file of an earlier run is then removed, unless
// its owner made it read-only. A refused line of the program's own asm text
// is named by its source line (assemble_sx).
bool assemble_sx_image(const CList& lines, const char* listing_path, const char* hex_path, SXprgImage& image,
                       const SxSourceLineOf& source_line_of = {});

// zekw's step after the assembly file of an SX chip is written: reads it
// back, writes the .lst and .hex beside it. 1 when it assembled, else 0 with
// "Internal file->asm error" or "Assembler error" in the error file (and the
// compile marked failed).
int assemble_sx_output(const char* asm_path);
// The same step for an assembly text in memory (one written into a device or
// a pipe cannot be read back): the .lst and .hex are named after named_after.
// A refused line that source_line_of places in the program is named by its
// C file and line.
int assemble_sx_text(const std::string& text, const char* named_after, const SxSourceLineOf& source_line_of = {});

// The files assemble_sx_output writes beside the assembly file: the listing
// (.lst) and the HEX file (.hex).
std::array<std::string, 2> sx_output_files(const char* asm_path);

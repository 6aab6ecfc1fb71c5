// Native SX assembly put into a spelling that gpasm assembles to the same words.
//
// gpasm cannot read the native SX dialect (destination first, "#" literals,
// "mov w,/x", "mov !rb,w", "bank 0B0h"), but `gpasm -p sx28` (and sx18, sx48,
// sx52) knows a 12-bit spelling of every native form. The rewrite goes line by
// line and reads every line the way the internal SX assembler reads it (its 58
// instruction forms in their order, its operand rules, its EQU, ORG, DEVICE and
// reset lines), so that gpasm's words can judge the words that assembler
// makes, and gpasm's symbol checks judge the labels and EQU names of a
// generated file. A line of a kind the rewrite does not know is an error that
// names the line; nothing is passed through unread.
//
//   std::string error;
//   std::string text = zek_test::sx_to_gpasm(scn_text, &error);        // SX28AC
//   zek_test::Assembly a = zek_test::assemble_text("sx28", text);
//
// or, all in one, zek_test::assemble_scn("SX28AC", scn_text) (below).
#pragma once

#include <string>
#include <string_view>

#include "pic_harness.h"

namespace zek_test {

// The SX chips as the compiler names them: "SX18(old)", "SX28(old)", "SX18AC",
// "SX28AC", "SX48BD", "SX52BD" (any case).
bool is_sx_chip(std::string_view chip);
// gpasm's processor for an SX chip: "sx18", "sx28", "sx48" or "sx52".
std::string sx_gpasm_processor(std::string_view chip);

struct SxSpelling {
    std::string text;           // the gpasm source; empty after an error
    std::string error;          // "line N: ..." naming the first line that could not be read
    unsigned memory_words = 0;  // program memory size the DEVICE line gives; the reset jump is the last word
    bool carryx = false;        // the DEVICE line names CARRYX: add and sub take the carry in
    bool turbo = false;         // one clock an instruction cycle: the DEVICE line names TURBO, or the
                                // chip is an SX48/52, which always runs so
    bool ok() const { return error.empty(); }
};

// Rewrites a native SX assembly text (a .scn file as the compiler writes it)
// for gpasm. The chip decides what the DEVICE keywords give for the memory
// size (the old parts count pages differently).
SxSpelling spell_sx_for_gpasm(std::string_view scn_text, std::string_view chip = "SX28AC");

// The same, returning only the text; on an error the text is empty and the
// reason is written through error (when given).
std::string sx_to_gpasm(std::string_view scn_text, std::string* error, std::string_view chip = "SX28AC");

// Rewrites and assembles with `gpasm -p <processor of chip>`. A rewrite error
// comes back in Assembly::error with ok false, gpasm not run.
struct SxAssembly {
    SxSpelling spelling;
    Assembly assembly;  // .hex, .cod and .lst of the rewritten text
    bool ok() const { return spelling.ok() && assembly.ok; }
    std::string error() const { return spelling.ok() ? assembly.error : spelling.error; }
};
SxAssembly assemble_scn(std::string_view chip, std::string_view scn_text);

// What a zekw run for an SX chip that ended with exit code 0 wrote, rewritten
// and assembled by gpasm; records a failure of the running test when the
// file is missing, the rewrite cannot read a line or gpasm refuses the text:
// a compile that succeeds must give native lines whose labels and EQU names
// all resolve. Every test that runs zekw for an SX chip passes its output
// through here once.
SxAssembly assemble_sx_zekw_output(std::string_view chip, const std::string& scn_path);

}  // namespace zek_test

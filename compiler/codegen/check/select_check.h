// The walk that proves, on a finished assembly file, that every jump and call
// finds its target's code page selected and every instruction on a banked
// register finds that register's RAM bank selected. The page fixer and the
// bank lines decide where the select bits are set; this walk does not trust
// them: it follows the code as the chip runs it, from the reset word, the
// interrupt entry and the entry of every called routine, through every jump,
// skip, call and computed jump, and keeps for each select bit whether it is
// known to be 0 or 1 there. Nothing is assumed where the code does not set
// it: a routine's entry knows only the page its call selected, the interrupt
// entry nothing, and after a call every bit that the routine (or one it
// calls) may change is unknown. A label reached by several paths knows only
// what they all agree on.
//
// The first instruction found wrong is reported as an assembler error that
// names its line, so the compile fails instead of writing code that jumps to
// the wrong page or works on another variable. Each chip family reads its
// own instructions into the walk's terms (CSelectInstruction).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CListNode;

// The select bits: page bits 0 to 2 and bank bits 0 and 1.
enum : int { SELECT_PAGE0 = 0, SELECT_BANK0 = 3, SELECT_BITS = 5 };

// What one instruction does, in the walk's terms.
struct CSelectInstruction {
    enum class Flow {
        next,   // runs on to the next instruction
        jump,   // to `target`
        call,   // of `target`, then on to the next instruction
        leave,  // returns, or ends the walk
    };
    const CListNode* node = nullptr;
    int line = 0;  // of the file, from 1
    std::int32_t address = 0;
    Flow flow = Flow::next;
    std::string target;     // a label, or "$" with a signed distance in words
    bool skip = false;      // may skip the next instruction
    bool computed = false;  // writes the program counter: lands on the table entries after it
    // Select bits the instruction sets (mask and values) and makes unknown.
    std::uint8_t set_mask = 0;
    std::uint8_t set_value = 0;
    std::uint8_t forget_mask = 0;
    // Select bits loaded from W: bit i of the mask takes bit w_bit[i] of W.
    std::uint8_t from_w_mask = 0;
    std::uint8_t w_bit[SELECT_BITS] = {};
    // W afterwards: kept, unknown, loaded with `literal`, or `literal` added.
    enum class W { keep, unknown, load, add } w = W::unknown;
    std::string literal;
    // The bits of W that a load leaves known (the others become unknown).
    std::uint8_t w_load_mask = 0xFF;
    // The RAM bank the instruction's register lies in, when it is banked;
    // `operand` names it.
    std::optional<int> bank;
    std::string operand;
};

// The chip's select bits and where the code starts.
struct CSelectSetup {
    int page_bits = 0;  // 0 to 3: how many page bits the chip's pages need
    int bank_bits = 0;  // 0 to 2
    std::int32_t page_words = 512;
    // The bits a reset clears (mask of select bits).
    std::uint8_t cleared_at_reset = 0;
    // The bits the interrupt entry finds cleared.
    std::uint8_t cleared_at_interrupt = 0;
    // The index of the reset's first instruction and of the interrupt entry
    // (-1: none).
    int reset = -1;
    int interrupt = -1;
    // A call's target must lie in the first 256 words of its page (the
    // 12-bit cores); checked elsewhere, the walk only needs the page.
};

// The program as the family read it: the instructions in address order and
// the instruction each label stands at.
struct CSelectProgram {
    std::vector<CSelectInstruction> code;
    std::vector<std::pair<std::string, int>> labels;
    // Labels that no instruction follows before an org line moves the code
    // elsewhere, with their word address: a jump there needs their page, but
    // runs no code the walk knows.
    std::vector<std::pair<std::string, std::int32_t>> loose_labels;
};

// Runs the walk; reports the first fault (and gives false).
bool check_select_bits(const CSelectProgram& program, const CSelectSetup& setup);

// The proof that the finished SX assembly selects the right bank for every
// banked register it works on. It follows the code as the chip runs it, from
// every place the chip may arrive at with any bank selected (the code behind
// an "org" line, so the interrupt entry, and every label that is called,
// named by the reset line or used as a value) along every path: fall-through,
// jumps (also "$+n"), both ways of a skip, the rows of a computed jump. The
// bank a line runs with is the one every path to it agrees on; a call, a
// write to FSR and a move through INDF leave it unknown. A register is banked
// when the variables section declares it with ";bank K".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CAsmLineList;

// One instruction that works on a banked register without its bank selected.
struct CSXBankFault {
    int line = 0;       // the line in the file, counted from 1
    std::string text;   // the instruction as the file holds it, without blanks around it
    std::string cell;   // the banked register it names
    int cell_bank = 0;  // that register's bank
    int selected = -1;  // the bank selected there, -1 when not known
};

// Every such instruction of the file, in file order (one per line).
std::vector<CSXBankFault> sx_bank_faults(const CAsmLineList& file);

// The error text for a fault: "Internal error: line N 'text': cell in bank
// K while bank S is selected" (or "while no known bank is selected").
std::string sx_bank_fault_message(const CSXBankFault& fault);

// The comment the variables section gives a banked register's line
// ("  ;bank 2"), and the bank a line that holds it declares; nothing for a
// line without it.
std::string sx_bank_comment(unsigned bank);
std::optional<int> sx_declared_bank(std::string_view line);

// The assembly-line parser and the bank-select pass of the PIC chips with more
// than one RAM bank. An instruction that names a file register reaches it only
// when the right bank is selected; the code generator writes instructions
// without any bank selection. The pass parses every instruction line against
// the instruction patterns, looks up the variable that a file-register
// instruction names, and inserts a bank line ("\tbank %d") with the number of
// the bank that holds it. The final pass later turns bank lines into the
// instructions that set the bank bits.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "compiler/support/str.h"

class CAsmAnalyser;
class CAsmLineList;
class CListNode;
class CRamMap;

// One parsed instruction line.
class CParsedAsmLine {
public:
    CParsedAsmLine();

    // Opcode 0, both operands empty.
    void clear_parsed_line();

    std::uint32_t m_opcode;  // the matching pattern's number; 0 when none matched
    CStr m_operand1;         // what the pattern's first "*" matched
    CStr m_operand2;         // what its second "*" matched
};

// Fills the record from an instruction text that begins at its mnemonic. The
// patterns are tried in table order and the first that matches wins:
//  - the text's first word must be the pattern's mnemonic (an upper-case
//    letter of the text matches the lower-case letter of the pattern);
//  - blanks between the parts are skipped on both sides; a "*" takes the text
//    up to the pattern's next character, a ';' or a control character, and
//    drops the blanks inside it;
//  - "decfsz" and "incfsz" accept a destination written 1 (as f) or 0 (as w);
//  - the text must end (or reach a blank, a control character or ';') where
//    the pattern ends.
// A file instruction written without its destination ("incf x"), which the
// assembler takes as ", F", is read as that form.
// When no pattern matches the record stays cleared.
void parse_asm_line(CParsedAsmLine& record, const char* text);

// What the "*"s of a line's pattern matched, as parse_asm_line reads them:
// kept by a caller that reads line after line, so that reading a line
// allocates nothing once the texts have grown.
struct CAsmOperands {
    std::string first;
    std::string second;

    void clear() {
        first.clear();
        second.clear();
    }
};

// As parse_asm_line: the opcode (0 when no pattern matches, and then both
// operands are empty) and the operands.
std::uint32_t parse_asm_operands(CAsmOperands& operands, const char* text);

// 1 for the opcodes of the instructions whose row of the PIC instruction
// table names a file register, in every form.
int is_file_register_opcode(std::uint32_t opcode);

// The pass: every instruction line from the analyser's first code line on that
// names a file register gets its bank line (insert_bank_line). Result 1.
int insert_bank_lines(CAsmLineList& list, CAsmAnalyser& analyser);

// One line's work. The operand, cut before its first '+' and then before its
// first '-', without a leading '_', is looked up in every scope of the
// program (current_compile().find_variable; a temporary that no scope knows by the equ
// line that declares it in the file). Nothing is needed for no variable, for
// an address in the shared region of the RAM map, for 0, 2, 3 and 4, and
// (outside the PIC16C5X chips) for 10 and 11. Otherwise "\tbank n" goes after
// the nearest instruction before the line that is not a skip, past the
// labels, comments and empty lines behind it; so the bank line of an
// instruction that a skip guards stands in front of the skip.
//
// Where that cannot select the bank the guarded instruction needs - a skip in
// front of it selects another bank for itself, or more than two skips guard
// it - the skip is made to jump: "skip; goto L1; goto L2; L1: bank n;
// instruction; L2:", with two new labels of the compile (target_new_label),
// so that the bank line stands between the jump target and the instruction.
// (Not done when the guarded instruction is a skip itself, nor without a
// program connected.)
//
// 1 when done or nothing was needed; 0 when no place was found.
int insert_bank_line(CAsmLineList& list, CListNode* line, const char* operand, CAsmAnalyser& analyser);

// The bank that a file-register operand of the list needs, as the bank pass
// decides it: the operand, cut before its first '+' and then before its first
// '-', is a port register of the chip, a variable of any scope (without its
// leading '_') or a temporary that the list declares by an equ line. None for
// no such name, for an address in the shared region of the RAM map, for 0, 2,
// 3 and 4, and (outside the PIC16C5X chips) for 10 and 11.
class COperandBanks {
public:
    COperandBanks(const CAsmLineList& list, const CAsmAnalyser& analyser);
    ~COperandBanks();
    COperandBanks(const COperandBanks&) = delete;
    COperandBanks& operator=(const COperandBanks&) = delete;

    std::optional<int> bank_needed(std::string_view operand) const;

private:
    std::optional<int> bank_of_name(const std::string& name) const;
    std::optional<std::uint16_t> variable_address(const std::string& operand) const;
    void read_temporaries(const CAsmLineList& list, const CAsmAnalyser& analyser);

    CRamMap* m_map = nullptr;
    std::unique_ptr<CRamMap> m_own_map;
    // The temporaries declared in the file, by name.
    std::unordered_map<std::string, std::uint16_t> m_temporaries;
    // What bank_needed found for each operand name; looked up by views of
    // the operands, so that a known name costs no string.
    struct CNameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    mutable std::unordered_map<std::string, std::optional<int>, CNameHash, std::equal_to<>> m_bank_of_name;
};

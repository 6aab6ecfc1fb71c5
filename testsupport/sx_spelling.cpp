/*
 * Rewrites native SX assembly as gpasm source and runs gpasm on the result for the tests. A
 * Speller cuts the text into lines, finds the reset line and gathers the labels below it, then
 * spells the lines in order. The lines above the reset line must come first, since they supply the
 * EQU names and the page bits that the code below depends on. An instruction is matched to a table
 * form, which picks both a gpasm template and the rule for reading its operands. The first error
 * stops the work, and gpasm runs only on a text spelled without one.
 */
#include "sx_spelling.h"

#include "compiler/devices/sx_instructions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace zek_test {

namespace {

// How the operands of a native form are read (the internal assembler's rules).
enum class Operand {
    None,
    Register,       // a register file: number, register name or EQU name, "+n"; 0 to 31
    Literal8,       // a decimal literal, low 8 bits
    Literal4,       // a decimal literal, low 4 bits
    LiteralOrName,  // "_name" is an EQU name (cut to 0-31), anything else a decimal literal
    Bit,            // register "." bit
    Port,           // the letter after "!r"
    Bank,           // "010h" .. "0F0h"
    Page,           // a word address, decimal
    Jump,           // "$", "$+n", "$-n", label, label+n, label-n
    Call,           // label, label+n
};

// The gpasm spelling of each form of the instruction table (compiler/devices/
// sx_instructions.h), by the form's mnemonic and operands ("%1", "%2" for the
// operands as rewritten). A form of the table that has none here is
// refused by name: the test model does not know it yet.
struct Spelling {
    // The key that instruction() builds from the mnemonic, a blank and the operand pattern, or the
    // mnemonic alone for a form without operands. It is compared as a whole, so the blanks and
    // punctuation here must agree with the instruction table to the letter.
    const char* form;
    const char* gpasm;
    // For the SX48/52 where gpasm's spelling differs: gpasm writes two words
    // for their `mode` (W loaded, then moved to M).
    const char* gpasm_sx52 = nullptr;
};

// Where gpasm needs a destination, it is written out: ",1" puts the result back in the register
// and ",0" leaves it in W. Thus "dec *" and "mov w,--*" both become decf and differ only in that
// digit.
constexpr Spelling kSpellings[] = {
    {"and w,#*", "andlw %1"},
    {"and *,w", "andwf %1,1"},
    {"and w,*", "andwf %1,0"},
    {"or w,#*", "iorlw %1"},
    {"or w,*", "iorwf %1,0"},
    {"or *,w", "iorwf %1,1"},
    {"xor w,#*", "xorlw %1"},
    {"xor w,*", "xorwf %1,0"},
    {"xor *,w", "xorwf %1,1"},
    {"add *,w", "addwf %1,1"},
    {"add w,*", "addwf %1,0"},
    {"not w", "xorlw 255"},
    {"not *", "comf %1,1"},
    {"clr w", "clrw"},
    {"clr !wdt", "clrwdt"},
    {"clrb *.*", "bcf %1,%2"},
    {"decsz *", "decfsz %1,1"},
    {"dec *", "decf %1,1"},
    {"test *", "movf %1,1"},
    {"incsz *", "incfsz %1,1"},
    {"inc *", "incf %1,1"},
    {"jmp *", "goto %1"},
    {"rl *", "rlf %1,1"},
    {"rr *", "rrf %1,1"},
    {"call *", "call %1"},
    {"sub *,w", "subwf %1,1"},
    {"swap *", "swapf %1,1"},
    {"nop", "nop"},
    {"clr *", "clrf %1"},
    {"setb *.*", "bsf %1,%2"},
    {"sleep", "sleep"},
    {"sb *.*", "btfss %1,%2"},
    {"snb *.*", "btfsc %1,%2"},
    {"bank *", "bank %1"},
    {"mov w,#*", "movlw %1"},
    {"mov w,/*", "comf %1,0"},
    {"mov w,--*", "decf %1,0"},
    {"mov w,++*", "incf %1,0"},
    {"mov w,<<*", "rlf %1,0"},
    {"mov w,>>*", "rrf %1,0"},
    {"mov w,<>*", "swapf %1,0"},
    {"mov w,m", "movmw"},
    {"movsz w,--*", "decfsz %1,0"},
    {"movsz w,++*", "incfsz %1,0"},
    {"mov m,#*", "mode %1", "dw 80+%1"},
    {"mov m,w", "movwm"},
    {"mov !r*,w", "tris %1"},
    {"mov w,*-w", "subwf %1,0"},
    {"mov !option,w", "option"},
    {"mov *,w", "movwf %1"},
    {"mov w,*", "movf %1,0"},
    {"page *", "page %1"},
    {"ret", "return"},
    {"retp", "retp"},
    {"reti", "reti"},
    {"retiw", "retiw"},
    {"retw *", "retlw %1"},
    {"iread", "iread"},
};

// A number in any spelling the assembler reads; 0 for anything else.
unsigned number_of(const std::string& operand) {
    // An unreadable operand gives 0 without an error, so the Literal8, Literal4 and Bit rules
    // built on this never refuse a line.
    const SxOperand read = sx_read_operand(operand);
    return read.form == SxOperandForm::number ? static_cast<unsigned>(read.number) : 0;
}

// How the operands of a form are read, by the field of its first operand.
Operand operand_rule(const SxForm& form) {
    // This test has to come before the look at fields[0], since a form without operands has no
    // field to go by.
    if (form.operand_count == 0) return Operand::None;
    // The two-operand forms in kSpellings are all written "*.*", a register and a bit, so the
    // count alone settles the rule.
    if (form.operand_count == 2) return Operand::Bit;
    const SxOperandField& field = form.fields[0];
    switch (field.kind) {
    case SxOperandKind::File: return Operand::Register;
    case SxOperandKind::Literal: return field.bits == 4 ? Operand::Literal4 : Operand::Literal8;
    case SxOperandKind::LiteralOrFile: return Operand::LiteralOrName;
    case SxOperandKind::Bit: return Operand::Bit;
    case SxOperandKind::Port: return Operand::Port;
    case SxOperandKind::Bank: return Operand::Bank;
    case SxOperandKind::Page: return Operand::Page;
    case SxOperandKind::Jump: return Operand::Jump;
    case SxOperandKind::Call: return Operand::Call;
    }
    return Operand::None;
}

// The position in the array is the register number: "indf" is 0 and "rc" is 7. register_operand()
// relies on this order.
constexpr const char* kRegisterNames[] = {"indf", "rtcc", "pc", "status", "fsr", "ra", "rb", "rc"};

// DEVICE keywords in the order the internal assembler tries them (a keyword
// that is the prefix of another comes after it). Only the program-memory
// bits matter here: the number of pages the reset jump sits behind.
struct DeviceKeyword {
    // Written in lower case, because device_line() lowers the source text before it compares.
    const char* name;
    int set_pages;    // FUSEX bits 1-0 set
    int clear_pages;  // FUSEX bits 1-0 cleared
};
// Entries with 0, 0 leave the page bits as they are. They are still needed, because a keyword
// missing from this table makes device_line() refuse the line.
constexpr DeviceKeyword kDeviceKeywords[] = {
    {"osc4mhz", 0, 0},        {"osc2mhz", 0, 0},  {"osc1mhz", 0, 0},  {"osc500khz", 0, 0}, {"osc250khz", 0, 0},
    {"osc125khz", 0, 0},      {"osc62khz", 0, 0}, {"osc31khz", 0, 0}, {"osc128khz", 0, 0}, {"osc32khz", 0, 0},
    {"pages1", 0, 3},         {"pages2", 1, 2},   {"pages4", 2, 1},   {"pages8", 3, 0},    {"banks1", 0, 0},
    {"banks2", 0, 0},         {"banks4", 0, 0},   {"banks8", 0, 0},   {"oschs", 0, 0},     {"osclp", 0, 0},
    {"oscrc", 0, 0},          {"oscxtmin", 0, 0}, {"oscxt1", 0, 0},   {"oscxt2", 0, 0},    {"oscxt3", 0, 0},
    {"oscxt4", 0, 0},         {"oscxt5", 0, 0},   {"oscxtmax", 0, 0}, {"oscxt", 0, 0},     {"turbo", 0, 0},
    {"stackx_optionx", 0, 0}, {"stackx", 0, 0},   {"carryx", 0, 0},   {"insync", 0, 0},    {"watchdog", 0, 0},
    {"protect", 0, 0},        {"optionx", 0, 0},  {"bor40", 0, 0},    {"bor42", 0, 0},     {"bor26", 0, 0},
    {"bor22", 0, 0},          {"pins18", 0, 0},   {"pins28", 0, 0},   {"pins40", 0, 0},    {"pins64", 0, 0},
    {"sx28l", 3, 0},          {"sx28ac", 3, 0},   {"sx18l", 3, 0},    {"sx18ac", 3, 0},
};

bool blank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

// Decimal digits read as the internal assembler reads them: blanks skipped,
// stops at the first other character; "0x10" reads as 0.
unsigned parse_decimal(std::string_view s) {
    // Sixteen bits wide, so a larger number wraps: 65535 stays as it is and 65536 reads as 0.
    // Since blanks are passed over wherever they stand, "1 2" reads as 12.
    std::uint16_t v = 0;
    for (char c : s) {
        if (c == ' ' || c == '\t') continue;
        if (c < '0' || c > '9') break;
        v = static_cast<std::uint16_t>(v * 10 + (c - '0'));
    }
    return v;
}

// Accepts letters, digits and underscores with no digit in front. EQU names and labels pass
// through to gpasm unchanged, so they are checked here and refused with the source line rather
// than later by gpasm.
bool is_identifier(std::string_view s) {
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// The first word of a line and what follows it (blanks skipped).
std::string_view first_word(std::string_view s, std::string_view* rest = nullptr) {
    // Both results are views into s, so the string behind s must outlive them. A line of blanks
    // gives an empty word, and an empty rest too.
    std::size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    std::size_t start = i;
    while (i < s.size() && !blank(s[i])) ++i;
    std::string_view word = s.substr(start, i - start);
    if (rest) {
        while (i < s.size() && blank(s[i])) ++i;
        *rest = s.substr(i);
    }
    return word;
}

// Whether s begins with the word w (any case) followed by a blank or the end.
bool starts_with_word(std::string_view s, std::string_view w) {
    // Only s is lowered, so w must be given in lower case. The check behind the word keeps "organ"
    // from passing as "org".
    if (s.size() < w.size() || lower(s.substr(0, w.size())) != w) return false;
    return s.size() == w.size() || blank(s[w.size()]);
}

// The lines of a text as the internal assembler's reader makes them: CR LF,
// LF and CR end a line, and a line that begins with a blank gets one tab in
// place of its leading blanks and tabs.
std::vector<std::string> read_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) >= 32 || text[i] == '\t')) ++i;
        std::string line(text.substr(start, i - start));
        // Later steps tell a label line from an instruction line by its first character alone, so
        // leading spaces have to become a tab: "   nop" turns into "\tnop". A line of nothing but
        // blanks that starts with a space becomes a single tab.
        if (!line.empty() && line[0] == ' ') {
            std::size_t k = line.find_first_not_of(" \t");
            line = "\t" + (k == std::string::npos ? std::string() : line.substr(k));
        }
        lines.push_back(std::move(line));
        // CR LF is taken as one line end, which keeps the line numbers in error messages in step
        // with the source. A text that ends with a line end gets no extra empty line.
        if (i < text.size()) {
            const char end = text[i++];
            if (end == '\r' && i < text.size() && text[i] == '\n') ++i;
        }
    }
    return lines;
}


// Holds the state of one conversion. The names, labels, page bits, address and first error all
// build up during run() and are not reset, so each text needs a fresh object, as
// spell_sx_for_gpasm() makes.
class Speller {
public:
    explicit Speller(std::string_view chip) : m_chip(lower(chip)), m_sx52(m_chip == "sx48bd" || m_chip == "sx52bd") {}

    SxSpelling run(std::string_view scn_text);

private:
    // Records the first error and always returns false, so that callers can write "return
    // fail(...)".
    bool fail(std::size_t index, const std::string& why);
    bool header_line(std::size_t index, const std::string& line, std::string& out);
    bool device_line(std::size_t index, std::string_view keywords);
    bool code_line(std::size_t index, const std::string& line, std::string& out);
    bool data_line(std::size_t index, std::string_view label, std::string_view operands, std::string& out);
    bool literal_operand(const std::string& op, std::string& out);
    bool instruction(std::size_t index, std::string_view text, std::string& out);
    bool register_operand(std::size_t index, const std::string& op, std::string& out);
    bool jump_operand(std::size_t index, const std::string& op, bool call, std::string& out);
    bool spell_operand(std::size_t index, Operand rule, const std::string& op1, const std::string& op2, std::string& a,
                       std::string& b);
    unsigned memory_words() const;
    bool old_part() const { return m_chip == "sx18(old)" || m_chip == "sx28(old)"; }

    // Must stay declared ahead of m_sx52: members are initialized in the order of declaration, and
    // m_sx52 is worked out from this lowered name.
    std::string m_chip;
    // True for the SX48BD as well as the SX52BD. It picks the gpasm_sx52 spellings and makes the
    // result report turbo whatever the DEVICE line says.
    bool m_sx52;
    std::vector<std::string> m_lines;
    std::map<std::string, unsigned> m_equ;  // EQU names above the reset line, case counts
    std::set<std::string> m_labels;         // labels of the code region
    // Starts at 0, so a text whose DEVICE lines name neither a page count nor a chip gets 512
    // words. It is final only once the part above the reset line has been read.
    unsigned m_fusex_pages = 0;             // FUSEX bits 1-0
    bool m_carryx = false;
    bool m_turbo = false;
    // Set by "org" and moved on by instructions and data. It is compared with memory_words() so
    // that nothing lands on the last word, which belongs to the reset jump.
    unsigned m_address = 0;  // the code region's address counter
    // Empty as long as all is well. run() looks here, not at the return values of the line
    // methods, to decide whether to go on.
    std::string m_error;
};

bool Speller::fail(std::size_t index, const std::string& why) {
    // A later error must not replace the first one. The tabs are shown as blanks to keep the
    // message on one plain line, and index counts from 0 while the message counts from 1.
    if (m_error.empty()) {
        std::string shown = m_lines[index];
        for (char& c : shown)
            if (c == '\t') c = ' ';
        m_error = "line " + std::to_string(index + 1) + ": " + why + ": '" + shown + "'";
    }
    return false;
}

unsigned Speller::memory_words() const {
    static constexpr unsigned kOld[] = {512, 1024, 2048, 4096};
    static constexpr unsigned kOther[] = {512, 512, 4096, 4096};
    // The same page bits mean different sizes: with "pages2" they are 1, which is 1024 words on an
    // old part and 512 on the others.
    const unsigned words = (old_part() ? kOld : kOther)[m_fusex_pages & 3];
    // The SX18AC and SX28AC have 2048 words, whatever FUSEX asks for.
    const bool two_k_part = m_chip == "sx18ac" || m_chip == "sx28ac";
    // "pages8" gives bits 3 and so 4096 from the table, which is cut to 2048 here. The reset jump
    // then goes to word 2047 and not to 4095.
    return two_k_part && words > 2048 ? 2048 : words;
}

bool Speller::device_line(std::size_t index, std::string_view keywords) {
    std::size_t i = 0;
    while (i < keywords.size()) {
        while (i < keywords.size() && (blank(keywords[i]) || keywords[i] == ',')) ++i;
        if (i >= keywords.size() || keywords[i] == ';') break;
        const DeviceKeyword* found = nullptr;
        for (const DeviceKeyword& k : kDeviceKeywords) {
            const std::size_t n = std::strlen(k.name);
            // Compares only as many characters as the keyword has, so the first entry that fits
            // wins. Were "oscxt" ahead of "oscxtmin", it would match first and leave "min" behind
            // to be refused as unknown.
            if (lower(keywords.substr(i, n)) == k.name) {
                found = &k;
                break;
            }
        }
        if (!found) {
            std::size_t end = i;
            while (end < keywords.size() && !blank(keywords[end]) && keywords[end] != ',') ++end;
            return fail(index, "unknown DEVICE keyword '" + std::string(keywords.substr(i, end - i)) + "'");
        }
        // Bits are set first and then cleared, so a later keyword overrides an earlier one. After
        // "sx28ac" the bits are 3; a following "pages4" gives (3 | 2) & ~1 = 2.
        m_fusex_pages =
            (m_fusex_pages | static_cast<unsigned>(found->set_pages)) & ~static_cast<unsigned>(found->clear_pages);
        if (std::strcmp(found->name, "carryx") == 0) m_carryx = true;
        if (std::strcmp(found->name, "turbo") == 0) m_turbo = true;
        i += std::strlen(found->name);
    }
    return true;
}

// Above the reset line: comments, DEVICE and ID lines, EQU lines, the
// variables' "org $n" line. gpasm gets the EQUs; the rest becomes comments.
bool Speller::header_line(std::size_t index, const std::string& line, std::string& out) {
    if (line.empty()) return true;
    if (line[0] == ';') {
        out = line;
        return true;
    }
    if (line[0] == '\t') {
        // A line that already began with a tab was not touched by read_lines(), so more blanks may
        // follow the tab and have to be skipped here.
        std::string_view body = std::string_view(line).substr(1);
        const std::size_t k = body.find_first_not_of(" \t");
        if (k == std::string_view::npos) {
            out.clear();
            return true;
        }
        body.remove_prefix(k);
        if (body[0] == ';') {
            out = line;
            return true;
        }
        if (starts_with_word(body, "device")) {
            if (!device_line(index, body.substr(6))) return false;
            out = ";\t" + std::string(body) + "\t; configuration: not for gpasm";
            return true;
        }
        if (starts_with_word(body, "id")) {
            out = ";\t" + std::string(body) + "\t; ID words: not for gpasm";
            return true;
        }
        return fail(index, "not a line the part above the reset line may hold");
    }
    // No tab in front, so the line starts with a name: either "name equ value" or the "org $n" of
    // the variables. Whatever is neither of these is refused rather than dropped.
    std::string_view rest;
    const std::string_view name = first_word(line, &rest);
    std::string_view value;
    const std::string_view second = first_word(rest, &value);
    if (second == "equ") {
        if (value.empty() || value[0] == ';') return fail(index, "EQU without a value");
        if (!is_identifier(name)) return fail(index, "EQU name gpasm cannot take");
        const unsigned v = parse_decimal(first_word(value));
        // The first EQU of a name is the one operands find.
        if (!m_equ.emplace(std::string(name), v).second) {
            out = ";" + line + "\t; a repeated name: the first EQU holds";
            return true;
        }
        // The value goes out as the number that was read, not as the source text, so gpasm cannot
        // read it in another way: "v equ 010h" stops at the "h" and becomes "v equ 10".
        out = std::string(name) + "\tequ\t" + std::to_string(v);
        return true;
    }
    if (lower(name) == "org" && !second.empty() && second[0] == '$' && (value.empty() || value[0] == ';')) {
        out = ";" + line + "\t; first variable register";
        return true;
    }
    return fail(index, "not a line the part above the reset line may hold");
}

// Turns a register operand into a number or an EQU name for gpasm. A leading digit is tried first,
// then the built-in names in any case, then the EQU names, so an EQU called "ra" is never looked
// up.
bool Speller::register_operand(std::size_t index, const std::string& op, std::string& out) {
    const std::size_t plus = op.find('+');
    const std::string name = op.substr(0, plus);
    if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) {
        // A register number; a "+n" behind it is not read.
        out = std::to_string(parse_decimal(name) & 31);
        return true;
    }
    const unsigned offset = plus == std::string::npos ? 0 : parse_decimal(op.substr(plus + 1));
    for (unsigned r = 0; r < 8; ++r) {
        if (lower(name) == kRegisterNames[r]) {
            // The offset wraps within the 32 registers: "rb+2" is 6 + 2 = 8, and "rc+30" is 37 &
            // 31 = 5.
            out = std::to_string((r + offset) & 31);
            return true;
        }
    }
    auto it = m_equ.find(name);
    if (it == m_equ.end()) return fail(index, "unknown symbol '" + name + "' (no EQU above the reset line)");
    // gpasm keeps the low five bits of a register operand itself.
    out = plus == std::string::npos ? name : name + "+" + std::to_string(offset);
    return true;
}

// Spells the target of a jump or call. A call takes neither "$" nor "label-n": there the minus
// stays part of the name, no such label is found, and the line is refused.
bool Speller::jump_operand(std::size_t index, const std::string& op, bool call, std::string& out) {
    if (!call && !op.empty() && op[0] == '$') {
        std::size_t i = 1;
        while (i < op.size() && blank(op[i])) ++i;
        if (i >= op.size()) {
            out = "$";
            return true;
        }
        // The distance is written anew from its decimal digits, so "$ - 3" becomes "$-3".
        const char sign = op[i] == '-' ? '-' : '+';
        out = "$" + std::string(1, sign) + std::to_string(parse_decimal(op.substr(i + 1)));
        return true;
    }
    // A plus is looked for before a minus. Without either, cut stays npos, and the substr below
    // then takes the whole operand as the label.
    std::size_t cut = op.find('+');
    char sign = '+';
    if (cut == std::string::npos && !call) {
        cut = op.find('-');
        sign = '-';
    }
    const std::string label = op.substr(0, cut);
    if (label.empty()) return fail(index, std::string(call ? "call" : "jump") + " without a target");
    // m_labels already holds the labels of the whole code region, so a jump to a label further
    // down passes this check.
    if (!m_labels.count(label)) return fail(index, "no label '" + label + "' in the code");
    out = cut == std::string::npos ? label : label + sign + std::to_string(parse_decimal(op.substr(cut + 1)));
    return true;
}

// A literal that names a label of the code, with "/n", "*n", "+n" and "-n"
// steps worked from the left (a table's data address: "arr001_",
// "arr001_/256", "arr001_/256+1"): its low byte, as gpasm works it out.
bool Speller::literal_operand(const std::string& op, std::string& out) {
    // A false result is not an error here. It sets no message and tells spell_operand() to read
    // the operand as a plain number.
    std::size_t end = 0;
    while (end < op.size() && (std::isalnum(static_cast<unsigned char>(op[end])) || op[end] == '_')) ++end;
    if (end == 0 || std::isdigit(static_cast<unsigned char>(op[0])) || !m_labels.count(op.substr(0, end))) return false;
    std::string expression = op.substr(0, end);
    while (end < op.size()) {
        const char step = op[end++];
        if (std::strchr("/*+-", step) == nullptr) return false;
        const std::size_t digits = end;
        while (end < op.size() && std::isdigit(static_cast<unsigned char>(op[end]))) ++end;
        if (end == digits) return false;
        // The brackets after each step force the work to go from the left whatever gpasm's
        // operator precedence: "arr001_/256+1" grows to "(arr001_/256)" and then to
        // "((arr001_/256)+1)".
        expression = "(" + expression + step + op.substr(digits, end - digits) + ")";
    }
    out = "(" + expression + ")&255";
    return true;
}

// Fills a, and b for a bit operand, with the text that replaces "%1" and "%2". A false result
// comes with a message already set by fail() for the rules that can refuse; the plain literal,
// port and bank rules accept whatever they get.
bool Speller::spell_operand(std::size_t index, Operand rule, const std::string& op1, const std::string& op2,
                            std::string& a, std::string& b) {
    switch (rule) {
    case Operand::None: return true;
    case Operand::Register: return register_operand(index, op1, a);
    case Operand::Literal8:
        if (literal_operand(op1, a)) return true;
        a = std::to_string(number_of(op1) & 0xFF);
        return true;
    case Operand::Literal4: a = std::to_string(number_of(op1) & 0xF); return true;
    case Operand::LiteralOrName:
        if (!op1.empty() && op1[0] == '_') {
            // A register number cut to 0-31, not the literal the name holds.
            if (!register_operand(index, op1, a)) return false;
            // gpasm cuts register operands to five bits but not literals, so the cut is written
            // into the expression. A name that stands for 40 must give 40 & 31 = 8 here.
            if (!std::isdigit(static_cast<unsigned char>(a[0]))) a = "(" + a + ")&31";
            return true;
        }
        if (literal_operand(op1, a)) return true;
        a = std::to_string(number_of(op1) & 0xFF);
        return true;
    // The bit number is cut to 0-7, so 9 turns into bit 1.
    case Operand::Bit: b = std::to_string(number_of(op2) & 7); return register_operand(index, op1, a);
    case Operand::Port: {
        const unsigned char c = op1.empty() ? 0 : static_cast<unsigned char>(op1[0]);
        // Both cases of a letter give the same number: "a" is 97 - 92 = 5 and "A" is 65 - 60 = 5.
        // "b" and "c" follow with 6 and 7, and "d" wraps to 0.
        const int port = (c >= 'a' && c <= 'z') ? (c - 92) & 7 : (c - 60) & 7;
        a = std::to_string(port);
        return true;
    }
    case Operand::Bank: {
        const SxOperand bank = sx_read_operand(op1);
        const long value = bank.form == SxOperandForm::number ? bank.number : 0;
        char buffer[8];
        // Keeps the top three bits and sets bit 4, so 0x35 becomes 0x30. The value stays at or
        // below 0xF0, which fits the buffer with room to spare.
        std::snprintf(buffer, sizeof buffer, "0x%02X", static_cast<unsigned>((value & 0xE0) | 0x10));
        a = buffer;
        return true;
    }
    case Operand::Page: {
        const SxOperand page = sx_read_operand(op1);
        const auto address = static_cast<unsigned>(page.form == SxOperandForm::number ? page.number : 0);
        // Pages have 512 words, so 4095 is the last address accepted. A negative number becomes a
        // huge unsigned one and is refused here as well.
        if (address / 512 > 7) return fail(index, "page operand past the eighth page");
        a = std::to_string(address);
        return true;
    }
    case Operand::Jump: return jump_operand(index, op1, false, a);
    case Operand::Call: return jump_operand(index, op1, true, a);
    }
    return false;
}

// Matches one line against the instruction table, finds the gpasm template by the form's key and
// fills in the operands. A form that the table knows and kSpellings does not is reported by its
// key, which shows what entry to add.
bool Speller::instruction(std::size_t index, std::string_view text, std::string& out) {
    SxParsedLine parsed;
    const std::string line(text);
    if (!match_sx_line(line.c_str(), parsed)) return fail(index, "no SX instruction has this form");
    const std::string operands = parsed.form->operands;
    const std::string key = std::string(parsed.instruction->mnemonic) + (operands.empty() ? "" : " " + operands);
    const Spelling* spelling = nullptr;
    for (const Spelling& s : kSpellings)
        if (key == s.form) spelling = &s;
    if (!spelling) return fail(index, "the form '" + key + "' of the instruction table has no gpasm spelling here");
    std::string a, b;
    if (!spell_operand(index, operand_rule(*parsed.form), parsed.first, parsed.second, a, b)) return false;
    std::string spelled;
    // The SX48/52 spelling is used only where an entry has one. For "mov m,#*" with operand 10
    // that gives "dw 80+10", a single word, where the other chips get "mode 10".
    const char* gpasm = m_sx52 && spelling->gpasm_sx52 ? spelling->gpasm_sx52 : spelling->gpasm;
    for (const char* g = gpasm; *g; ++g) {
        // Only "%1" and "%2" are replaced; every other character is copied. With a = "9" and b =
        // "3", "bcf %1,%2" becomes "bcf 9,3".
        if (g[0] == '%' && (g[1] == '1' || g[1] == '2')) {
            spelled += g[1] == '1' ? a : b;
            ++g;
        } else {
            spelled += *g;
        }
    }
    out = "\t" + spelled + "\t; " + std::string(text);
    return true;
}

// A constant table's data: "label dw" and numbers or quoted strings (a
// backslash in a string takes the next character), each one word; gpasm
// gets the words as numbers.
bool Speller::data_line(std::size_t index, std::string_view label, std::string_view operands, std::string& out) {
    // Collected in full before anything is written, so the size check below sees the whole line.
    // For "12,'ab'" the words are 12, 97 and 98.
    std::vector<unsigned> words;
    std::size_t i = 0;
    for (;;) {
        while (i < operands.size() && blank(operands[i])) ++i;
        if (i < operands.size() && std::isdigit(static_cast<unsigned char>(operands[i]))) {
            unsigned value = 0;
            for (; i < operands.size() && std::isdigit(static_cast<unsigned char>(operands[i])); ++i)
                value = value * 10 + static_cast<unsigned>(operands[i] - '0');
            if (value > 0xFFF) return fail(index, "data number past 12 bits");
            words.push_back(value);
        } else if (i < operands.size() && operands[i] == '\'') {
            for (++i; i < operands.size() && operands[i] != '\''; ++i) {
                // Steps over the backslash so that the character behind it is taken as it is. This
                // is how a quote gets into a string without ending it.
                if (operands[i] == '\\') ++i;
                if (i >= operands.size()) break;
                words.push_back(static_cast<unsigned char>(operands[i]));
            }
            if (i >= operands.size()) return fail(index, "data string without its closing quote");
            ++i;
        } else {
            return fail(index, "data that is neither a number nor a quoted string");
        }
        while (i < operands.size() && blank(operands[i])) ++i;
        // After a comma another item must follow, so a comma at the end of the line is refused on
        // the next round.
        if (i < operands.size() && operands[i] == ',') {
            ++i;
            continue;
        }
        if (i < operands.size() && operands[i] != ';') return fail(index, "data not separated by commas");
        break;
    }
    // The comparison is ">=" because the last word must stay free. With 512 words and m_address at
    // 510, one data word fits in word 510, while two would also take word 511.
    if (m_address + words.size() >= memory_words())
        return fail(index, "data does not fit before the reset jump's word");
    // Moved on only after the size check, by the same count of words that the "dw" line makes
    // gpasm emit.
    m_address += static_cast<unsigned>(words.size());
    out = std::string(label);
    for (std::size_t k = 0; k < words.size(); ++k) out += (k == 0 ? "\tdw\t" : ",") + std::to_string(words[k]);
    return true;
}

// Spells one line below the reset line and keeps m_address in step with what gpasm will place.
// Comments, "watch" lines and bare labels take up no word; "dw" lines count their own words, and
// an instruction counts as one.
bool Speller::code_line(std::size_t index, const std::string& line, std::string& out) {
    if (line.empty()) return true;
    if (line[0] == ';' || line.rfind("watch ", 0) == 0) {
        out = ";" + line;
        return true;
    }
    if (line[0] != '\t') {
        std::string_view rest;
        const std::string_view name = first_word(line, &rest);
        if (starts_with_word(rest, "dw")) return data_line(index, name, rest.substr(2), out);
        if (!rest.empty() && rest[0] != ';') return fail(index, "a label line holds more than the label");
        out = std::string(name);
        return true;
    }
    std::string_view body = std::string_view(line).substr(1);
    if (!body.empty() && body[0] == ';') {
        out = line;
        return true;
    }
    if (starts_with_word(body, "org")) {
        std::string_view number = body.substr(3);
        while (!number.empty() && blank(number[0])) number.remove_prefix(1);
        unsigned address = 0;
        // Unlike parse_decimal(), this reads a "0x" address: "org 0x1F0" goes to gpasm as "org
        // 496". Both ways keep 16 bits.
        if (number.size() > 1 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
            for (std::size_t i = 2; i < number.size() && std::isxdigit(static_cast<unsigned char>(number[i])); ++i) {
                const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(number[i])));
                address = (address * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10)) & 0xFFFF;
            }
        } else {
            address = parse_decimal(number);
        }
        out = "\torg\t" + std::to_string(address);
        // An "org" only moves the counter. An address past the memory is noticed at the next
        // instruction or data line, not here.
        m_address = address;
        return true;
    }
    // The last word of the memory holds the reset jump.
    if (m_address + 1 >= memory_words())
        return fail(index, "code does not fit: address " + std::to_string(m_address) + " of " +
                               std::to_string(memory_words()) + " words is the reset jump's or past it");
    // Counts one word for every instruction, so each spelling in kSpellings must make gpasm emit
    // exactly one. One that made two would let the code run into the reset jump's word unnoticed.
    ++m_address;
    return instruction(index, body, out);
}

// Checks the chip, finds the reset line, gathers the labels and then spells line by line. The
// labels are checked in a pass of their own, so an error found there is reported ahead of an error
// in a line above the reset line.
SxSpelling Speller::run(std::string_view scn_text) {
    SxSpelling result;
    if (!is_sx_chip(m_chip)) {
        result.error = "'" + m_chip + "' is not an SX chip";
        return result;
    }
    m_lines = read_lines(scn_text);
    // One past the last line stands for "not found", which is what the check after the loop looks
    // for.
    std::size_t reset = m_lines.size();
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        // Only a lower-case "reset" directly behind the tab counts, and only as a whole word:
        // "\tresets" is passed over. The first such line is taken.
        if (m_lines[i].rfind("\treset", 0) == 0 && (m_lines[i].size() == 6 || blank(m_lines[i][6]))) {
            reset = i;
            break;
        }
    }
    if (reset == m_lines.size()) {
        result.error = "no reset line (a tab and \"reset\"): there is no code region";
        return result;
    }
    // The labels first: jumps may go forward.
    for (std::size_t i = reset + 1; i < m_lines.size(); ++i) {
        const std::string& line = m_lines[i];
        // These lines define no label and are skipped in the same way as in code_line(). The two
        // tests must agree, or code_line() would accept a label that never got into m_labels.
        if (line.empty() || line[0] == '\t' || line[0] == ';' || line.rfind("watch ", 0) == 0) continue;
        const std::string_view name = first_word(line);
        std::string_view rest;
        first_word(line, &rest);
        // Such a line would otherwise be taken for a label with something behind it. Refusing it
        // here gives a message that names the real cause.
        if (first_word(rest) == "equ" || lower(first_word(rest)) == "equ") {
            fail(i, "EQU below the reset line names no register");
            break;
        }
        if (!is_identifier(name)) {
            fail(i, "label gpasm cannot take");
            break;
        }
        if (!m_labels.insert(std::string(name)).second) {
            fail(i, "label defined a second time");
            break;
        }
    }

    // "radix dec" makes gpasm read bare numbers as decimal, which is how they are all written out
    // below. These two lines, and the extra "org" at the reset line, put gpasm's line numbers two
    // ahead of the source up to the reset line and three ahead after it.
    std::string text =
        "\tradix dec\n; native SX assembly rewritten for gpasm; each instruction keeps its native text as a comment\n";
    // The loop ends after the line that set m_error, and does not start at all if the label pass
    // failed. The line methods' return values can therefore be ignored.
    for (std::size_t i = 0; i < m_lines.size() && m_error.empty(); ++i) {
        std::string out;
        if (i < reset)
            header_line(i, m_lines[i], out);
        else if (i == reset)
            out = ";" + m_lines[i] + "\t; the reset jump to start is the last word\n\torg\t0";
        else
            code_line(i, m_lines[i], out);
        // Each source line leaves at least one line of output, even if it is empty, which keeps
        // the two texts easy to compare.
        text += out + "\n";
    }
    if (!m_error.empty()) {
        result.error = m_error;
        return result;
    }
    // The reset jump added below goes to "start", so without this check gpasm would be the one to
    // stumble over the missing label.
    if (!m_labels.count("start")) {
        result.error = "no label 'start' for the reset jump";
        return result;
    }
    result.memory_words = memory_words();
    result.carryx = m_carryx;
    result.turbo = m_turbo || m_sx52;
    // With 512 words this writes "org 511" and puts the jump in the last word, which the checks in
    // code_line() and data_line() have kept free.
    text += "\torg\t" + std::to_string(result.memory_words - 1) + "\n\tgoto\tstart\t; reset jump\n\tend\n";
    result.text = std::move(text);
    return result;
}

}  // namespace

// Any case is accepted, and the names are those of the processor table below, so a chip added
// there is accepted by run() as well.
bool is_sx_chip(std::string_view chip) { return !sx_gpasm_processor(chip).empty(); }

std::string sx_gpasm_processor(std::string_view chip) {
    // The old and the AC parts share a gpasm processor name. What sets them apart, the memory
    // size, is settled in memory_words() and reaches gpasm through the "org" of the reset jump.
    static const std::map<std::string, std::string> kProcessors = {
        {"sx18(old)", "sx18"}, {"sx28(old)", "sx28"}, {"sx18ac", "sx18"},
        {"sx28ac", "sx28"},    {"sx48bd", "sx48"},    {"sx52bd", "sx52"},
    };
    auto it = kProcessors.find(lower(chip));
    return it == kProcessors.end() ? std::string() : it->second;
}

SxSpelling spell_sx_for_gpasm(std::string_view scn_text, std::string_view chip) { return Speller(chip).run(scn_text); }

// The error string is overwritten on success too, with an empty one, so a caller can test it after
// each call. The pointer may be null.
std::string sx_to_gpasm(std::string_view scn_text, std::string* error, std::string_view chip) {
    SxSpelling s = spell_sx_for_gpasm(scn_text, chip);
    if (error) *error = s.error;
    return s.text;
}

SxAssembly assemble_scn(std::string_view chip, std::string_view scn_text) {
    SxAssembly r;
    r.spelling = spell_sx_for_gpasm(scn_text, chip);
    // gpasm is not run on a text that failed to spell; the assembly part then stays as it was
    // constructed, and the reason is in the spelling's error.
    if (r.spelling.ok()) r.assembly = assemble_text(sx_gpasm_processor(chip), r.spelling.text);
    return r;
}

SxAssembly assemble_sx_zekw_output(std::string_view chip, const std::string& scn_path) {
    // Binary mode hands the line ends over unchanged, so that read_lines() alone decides what ends
    // a line.
    std::ifstream in(scn_path, std::ios::binary);
    if (!in) {
        // ADD_FAILURE marks the test as failed but does not leave the function, so a result with
        // its error set still has to be returned.
        ADD_FAILURE() << "zekw ended with exit code 0 for the " << chip << ", but wrote no " << scn_path;
        SxAssembly missing;
        missing.spelling.error = "no file " + scn_path;
        return missing;
    }
    std::ostringstream text;
    text << in.rdbuf();
    SxAssembly r = assemble_scn(chip, text.str());
    if (!r.ok()) {
        // The file's first lines show where it went wrong more often than not.
        std::string head;
        std::istringstream lines(text.str());
        std::string line;
        // At most 60 lines go into the message, which keeps the report of a long file readable.
        for (int n = 0; n < 60 && std::getline(lines, line); ++n) head += line + "\n";
        ADD_FAILURE() << "zekw ended with exit code 0 for the " << chip << ", but gpasm -p " << sx_gpasm_processor(chip)
                      << " refuses the spelled copy of " << scn_path << ":\n"
                      << r.error() << "\n"
                      << head;
    }
    return r;
}

}  // namespace zek_test

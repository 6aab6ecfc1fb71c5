#include "compiler/codegen/pagefix/bank_pass.h"

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/ports.h"
#include "compiler/devices/rammap.h"
#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/pagefix/asm_analyser.h"
#include "compiler/codegen/pagefix/asm_patterns.h"
#include "compiler/codegen/pagefix/asm_text.h"
#include "compiler/codegen/pagefix/label_table.h"
#include "compiler/codegen/pagefix/pic_line_view.h"
#include "compiler/codegen/target/compile_services.h"
#include "compiler/codegen/target/target.h"

using namespace asm_text;

namespace {

// ---------------------------------------------------------------- parser

// A lower-case letter of the text equals the pattern's character; an
// upper-case one equals the pattern's character minus 32; anything else must
// be equal.
bool char_matches(char t, char p) {
    if (t >= 'A' && t <= 'Z') return t == p - 32;
    return t == p;
}

bool takes_numeric_destination(std::uint32_t opcode) {
    return opcode == 18 || opcode == 20 || opcode == 41 || opcode == 42;
}

using COperandTexts = CAsmOperands;

// The characters an operand may hold: code 32 and above but ';'.
constexpr std::array<bool, 256> OPERAND_CHARS = [] {
    std::array<bool, 256> chars{};
    for (unsigned c = 32; c < 256; ++c) chars[c] = c != ';';
    return chars;
}();

// Where each "*" of a pattern matched in the text, in the pattern's order:
// the operands are copied out only from the pattern that matches.
struct CStarMatches {
    // No pattern has more "*"s.
    static constexpr std::size_t MAX_STARS = 4;
    struct CRange {
        const char* begin;
        const char* end;
    };
    CRange ranges[MAX_STARS];
    std::size_t count = 0;
};

// The text's first `matched` characters are known to be the pattern's
// mnemonic (each as char_matches compares it): the match goes on after it.
bool try_pattern(CStarMatches& stars, const char* text, const CAsmPattern& pattern, std::size_t matched) {
    stars.count = 0;
    const char* t = text + matched;
    const char* p = pattern.text + matched;
    while (code(*t) >= 32 && *t != ';' && code(*p) >= 32) {
        t = skip_blanks(t);
        p = skip_blanks(p);
        if (*p == '*') {
            // Up to the character after the "*" in the pattern, a comment or
            // a control character.
            const char stop = p[1];
            const char* begin = t;
            while (OPERAND_CHARS[code(*t)] && *t != stop) ++t;
            if (stars.count < CStarMatches::MAX_STARS) stars.ranges[stars.count++] = {begin, t};
            ++p;
            continue;
        }
        const bool destination = p[1] == '\0' && p > pattern.text && p[-1] == ',';
        const bool numeric = destination && takes_numeric_destination(pattern.opcode) &&
                             ((*p == 'f' && *t == '1') || (*p == 'w' && *t == '0'));
        if (!numeric && !char_matches(*t, *p)) return false;
        ++t;
        ++p;
    }
    return (code(*t) <= 32 || *t == ';') && (*p == '\0' || is_blank(*p));
}

// What the "*"s of the matching pattern took, each without its blanks (code
// 32; the operand takes no other), to the first operand while it is empty,
// else to the second.
void copy_operands(COperandTexts& operands, const CStarMatches& stars) {
    for (std::size_t i = 0; i < stars.count; ++i) {
        std::string& out = operands.first.empty() ? operands.first : operands.second;
        const char* t = stars.ranges[i].begin;
        const char* const end = stars.ranges[i].end;
        while (t != end) {
            const char* run = t;
            while (t != end && *t != ' ') ++t;
            out.append(run, static_cast<std::size_t>(t - run));
            if (t != end) ++t;
        }
    }
}

// The opcode of the first pattern that the text (from its mnemonic on)
// matches, with what its "*"s matched; 0 and no operands when none does.
std::uint32_t parse_operands(COperandTexts& operands, const char* text);

// As parse_operands, and a file instruction written without its destination
// ("incf x"), which the assembler takes as ", F", as that form.
std::uint32_t parse_file_operands(COperandTexts& operands, const char* text) {
    const std::uint32_t opcode = parse_operands(operands, text);
    if (opcode != 0 || !text) return opcode;
    for (const char* t = text; *t && *t != ';' && *t != '\r' && *t != '\n'; ++t)
        if (*t == ',') return 0;
    std::string instruction;
    for (const char* t = text; code(*t) >= 32 && *t != ';'; ++t) instruction.push_back(*t);
    while (!instruction.empty() && instruction.back() == ' ') instruction.pop_back();
    if (instruction.find_first_of(" \t") == std::string::npos) return 0;
    instruction += ", f";
    return parse_operands(operands, instruction.c_str());
}

// ---------------------------------------------------------------- the pass

// The instructions in front of a line as far as they guard it, kept while the
// pass walks forward: the skips directly before it (farthest first) and the
// nearest instruction before them that is no skip.
class CGuardTracker {
public:
    CGuardTracker(const CAsmAnalyser& analyser, const CAsmLineList& list) : m_analyser(analyser), m_list(list) {
        reset();
    }

    // Forget what was seen (after lines were inserted in front of the cursor).
    void reset() {
        m_first = m_analyser.first_code_line(m_list);
        m_cursor = m_first;
        m_base = nullptr;
        m_skips.clear();
    }

    // Moves on to the node (which lies at or after the cursor).
    void advance_to(const CListNode* node) {
        for (; m_cursor && m_cursor != node; m_cursor = next_node(m_cursor)) {
            if (m_cursor != m_first && !m_analyser.is_instruction_node(m_cursor)) continue;
            if (m_analyser.is_skip_instruction(m_cursor)) {
                m_skips.push_back(m_cursor);
            } else {
                m_base = m_cursor;
                m_skips.clear();
            }
        }
    }

    CListNode* base() const { return m_base; }
    const std::vector<CListNode*>& skips() const { return m_skips; }

private:
    const CAsmAnalyser& m_analyser;
    const CAsmLineList& m_list;
    CListNode* m_first = nullptr;
    CListNode* m_cursor = nullptr;
    CListNode* m_base = nullptr;
    std::vector<CListNode*> m_skips;
};

class CBankPass {
public:
    CBankPass(CAsmLineList& list, CAsmAnalyser& analyser)
        : m_list(list), m_analyser(analyser), m_tracker(analyser, list), m_banks(list, analyser) {}

    int run();
    int insert(CListNode* line, std::string_view operand);

private:
    std::optional<int> bank_needed(std::string_view operand) const { return m_banks.bank_needed(operand); }
    std::optional<int> bank_needed_by_line(const CListNode* node) const;
    std::string bank_line(int bank) const;
    CListNode* previous_node(const CListNode* node) const { return m_analyser.previous_node(m_list, node); }
    void make_skip_jump(CListNode* skip, CListNode* line, int bank);

    CAsmLineList& m_list;
    CAsmAnalyser& m_analyser;
    CGuardTracker m_tracker;
    COperandBanks m_banks;
    // The operands of the line being parsed, and of a skip in front of it.
    COperandTexts m_operands;
    mutable COperandTexts m_skip_operands;
};

bool is_temporary_name(const std::string& name) {
    return name.rfind("_code_tmp_", 0) == 0 || name.rfind("_intr_tmp_", 0) == 0;
}

}  // namespace

COperandBanks::COperandBanks(const CAsmLineList& list, const CAsmAnalyser& analyser) {
    m_map = device_state().ram_map;
    if (!m_map) {
        m_own_map.reset(create_ram_map(current_chip().id));
        m_map = m_own_map.get();
    }
    read_temporaries(list, analyser);
}

COperandBanks::~COperandBanks() = default;

void COperandBanks::read_temporaries(const CAsmLineList& list, const CAsmAnalyser& analyser) {
    const CListNode* code = analyser.first_code_line(list);
    for (CListNode* node = next_node(&list); node && node != code; node = next_node(node)) {
        const char* text = text_of(node);
        std::string name = label_name_of(text);
        if (!is_temporary_name(name)) continue;
        const char* rest = skip_blanks(text + name.size());
        if (!begins_with_nocase(rest, "equ") || !is_blank(rest[3])) continue;
        m_temporaries.emplace(name, static_cast<std::uint16_t>(read_address(skip_blanks(rest + 3))));
    }
}

std::optional<std::uint16_t> COperandBanks::variable_address(const std::string& operand) const {
    const char* name = operand.c_str();
    // A port register that the built-in functions name (TRISC...) is no
    // symbol of the program; a name without the leading '_' of the program's
    // own symbols is the chip's register.
    const int port_register = chip_port_register_address(&current_chip(), name);
    if (port_register >= 0) return static_cast<std::uint16_t>(port_register);
    if (*name == '_') ++name;
    const CProgramVariable v = current_compile().find_variable(name, true);
    if (v.found) {
        if (!v.placed) return std::nullopt;
        return v.address;
    }
    auto it = m_temporaries.find(operand);
    if (it != m_temporaries.end()) return it->second;
    return std::nullopt;
}

std::optional<int> COperandBanks::bank_needed(std::string_view operand) const {
    std::string_view name = operand.substr(0, operand.find('+'));
    name = name.substr(0, name.find('-'));
    // The symbols and the RAM map do not change during the pass: each name is
    // looked up once.
    auto known = m_bank_of_name.find(name);
    if (known != m_bank_of_name.end()) return known->second;
    std::string key(name);
    const std::optional<int> bank = bank_of_name(key);
    m_bank_of_name.emplace(std::move(key), bank);
    return bank;
}

std::optional<int> COperandBanks::bank_of_name(const std::string& name) const {
    const std::optional<std::uint16_t> found = variable_address(name);
    if (!found || !m_map) return std::nullopt;
    const std::uint16_t a = *found;
    if (a >= m_map->shared_start() && a < m_map->shared_start() + m_map->shared_size()) return std::nullopt;
    if (register_bank_of(&current_chip(), a) < 0) return std::nullopt;
    return m_map->bank_of(a);
}

namespace {

std::optional<int> CBankPass::bank_needed_by_line(const CListNode* node) const {
    const char* text = text_of(node);
    if (!is_blank(text[0])) return std::nullopt;
    if (!is_file_register_opcode(parse_file_operands(m_skip_operands, skip_blanks(text)))) return std::nullopt;
    return bank_needed(m_skip_operands.first);
}

std::string CBankPass::bank_line(int bank) const {
    // Put together by hand: formatting cost the pass more than the rest of
    // an insertion.
    return "\tbank " + std::to_string(bank) + "\r\n";
}

void CBankPass::make_skip_jump(CListNode* skip, CListNode* line, int bank) {
    const std::string run = target_new_label();
    const std::string over = target_new_label();
    CListNode* at = m_list.insert_line_after("\tgoto " + run + "\r\n", skip);
    at = m_list.insert_line_after("\tgoto " + over + "\r\n", at);
    m_list.insert_line_after(run + "\r\n", at);
    m_list.insert_line_after(bank_line(bank), previous_node(line));
    m_list.insert_line_after(over + "\r\n", line);
    // Instructions were inserted in front of the walk's position.
    m_tracker.reset();
}

int CBankPass::insert(CListNode* line, std::string_view operand) {
    const std::optional<int> bank = bank_needed(operand);
    if (!bank) return 1;

    m_tracker.advance_to(line);
    const std::vector<CListNode*>& skips = m_tracker.skips();
    if (!skips.empty() && !m_analyser.is_skip_instruction(line)) {
        // A bank line in front of the skips works only when none of them
        // selects another bank for itself afterwards, and there is room in
        // front of them.
        bool conflict = skips.size() > 2;
        for (const CListNode* skip : skips) {
            const std::optional<int> own = bank_needed_by_line(skip);
            if (own && *own != *bank) conflict = true;
        }
        if (conflict) {
            make_skip_jump(skips.back(), line, *bank);
            return 1;
        }
    }

    if (skips.size() > 2) return 0;
    CListNode* point = m_tracker.base();
    if (!point) return 1;
    // Past the labels, comments and empty lines behind the instruction.
    for (CListNode* next = next_node(point); next; next = next_node(next)) {
        const char* text = text_of(next);
        const char* rest = skip_blanks(text);
        const bool label = is_above_blank(text[0]);
        if (!label && *rest != '\0' && *rest != ';') break;
        point = next;
    }
    m_list.insert_line_after(bank_line(*bank), point);
    return 1;
}

int CBankPass::run() {
    for (CListNode* line = m_analyser.first_code_line(m_list); line; line = m_analyser.next_significant_line(line)) {
        const char* text = text_of(line);
        if (text[0] == '\0' || !is_blank(text[0])) continue;
        // The opcode of a line's pattern is of its first word's row: a row
        // that names no register needs no parse.
        const PicInstruction* row = pic_line_view(line).row();
        if (!row || !row->names_register) continue;
        if (is_file_register_opcode(parse_file_operands(m_operands, skip_blanks(text)))) insert(line, m_operands.first);
    }
    return 1;
}

}  // namespace

CParsedAsmLine::CParsedAsmLine() : m_opcode(0) {}

void CParsedAsmLine::clear_parsed_line() {
    m_opcode = 0;
    m_operand1.assign("");
    m_operand2.assign("");
}

namespace {

// The patterns of each mnemonic, in table order, by the row of the
// instruction table that the mnemonic names; "page" has the last slot.
struct CPatternsByMnemonic {
    static constexpr std::size_t PAGE_SLOT = static_cast<std::size_t>(PicOp::retfie) + 1;
    std::vector<const CAsmPattern*> patterns[PAGE_SLOT + 1];
    std::size_t lengths[PAGE_SLOT + 1] = {};

    CPatternsByMnemonic() {
        for (const CAsmPattern& pattern : g_asm_patterns) {
            const std::string_view text(pattern.text);
            const std::string_view mnemonic = text.substr(0, text.find(' '));
            // The one pattern of no row is the page line's.
            const PicInstruction* row = pic_instruction(mnemonic);
            const std::size_t slot = row ? static_cast<std::size_t>(row->op) : PAGE_SLOT;
            patterns[slot].push_back(&pattern);
            lengths[slot] = mnemonic.size();
        }
    }
};

// Built when the program starts (no pass runs before).
const CPatternsByMnemonic g_patterns_by_mnemonic;
const std::vector<const CAsmPattern*> g_no_patterns;

// "page" in any case, then the end of the word.
bool is_page_mnemonic(const char* text) {
    return (text[0] | 0x20) == 'p' && (text[1] | 0x20) == 'a' && (text[2] | 0x20) == 'g' && (text[3] | 0x20) == 'e' &&
           !(is_above_blank(text[4]) && text[4] != ';');
}

// The patterns whose mnemonic the text's first word is, in table order: the
// only ones that can match it (the word in lower case is the mnemonic, as
// char_matches compares them); its length goes to word_length. The word is
// the instruction table's mnemonic in any case (PicInstructionForms tests
// that the patterns' mnemonics are the table's and "page").
const std::vector<const CAsmPattern*>& patterns_of_first_word(const char* text, std::size_t& word_length) {
    std::size_t slot = CPatternsByMnemonic::PAGE_SLOT;
    if (const PicInstruction* row = pic_word_instruction(text))
        slot = static_cast<std::size_t>(row->op);
    else if (!is_page_mnemonic(text))
        return g_no_patterns;
    word_length = g_patterns_by_mnemonic.lengths[slot];
    return g_patterns_by_mnemonic.patterns[slot];
}

std::uint32_t parse_operands(COperandTexts& operands, const char* text) {
    operands.clear();
    if (!text) return 0;
    std::size_t length = 0;
    CStarMatches stars;
    for (const CAsmPattern* pattern : patterns_of_first_word(text, length)) {
        if (!try_pattern(stars, text, *pattern, length)) continue;
        copy_operands(operands, stars);
        return pattern->opcode;
    }
    return 0;
}

}  // namespace

std::uint32_t parse_asm_operands(CAsmOperands& operands, const char* text) {
    return parse_file_operands(operands, text);
}

void parse_asm_line(CParsedAsmLine& record, const char* text) {
    COperandTexts operands;
    record.clear_parsed_line();
    record.m_opcode = parse_file_operands(operands, text);
    if (!record.m_opcode) return;
    record.m_operand1.assign(operands.first.c_str());
    record.m_operand2.assign(operands.second.c_str());
}

int is_file_register_opcode(std::uint32_t opcode) {
    const PicInstruction* row = pattern_instruction(opcode);
    return row && row->names_register ? 1 : 0;
}

int insert_bank_lines(CAsmLineList& list, CAsmAnalyser& analyser) {
    CBankPass pass(list, analyser);
    return pass.run();
}

int insert_bank_line(CAsmLineList& list, CListNode* line, const char* operand, CAsmAnalyser& analyser) {
    if (!line) return 1;
    CBankPass pass(list, analyser);
    return pass.insert(line, operand ? operand : "");
}

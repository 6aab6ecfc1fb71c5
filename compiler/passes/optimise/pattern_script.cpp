/*
 * Parses scripts of pattern and action lines and rewrites the assembly line list where a run of
 * lines matches. apply_pattern_scripts picks and sorts the family's files,
 * apply_pattern_script_text walks one file's text, and a fresh CPatternScript parses and runs each
 * script in it. Matching binds m_wildcards and the quoted action texts read them back, so they are
 * cleared before a window is tried and must last until its actions are done. The actions work from
 * m_window, while m_changed and m_window_start_deleted tell the scan in apply_pattern_script how
 * to go on.
 */
#include "compiler/passes/optimise/pattern_script.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "compiler/codegen/lines/asm_line_list.h"
#include "compiler/codegen/target/target.h"
#include "compiler/devices/sx_instructions.h"
#include "compiler/codegen/pagefix/pic_page_fixer.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/profile.h"

namespace {

const char CRLF[] = "\r\n";
const char SETTINGS_FILE[] = "zekw.ini";
// The longest [Zek] Directory that is read.
constexpr std::size_t DIRECTORY_BUFFER = 513;
// A script file larger than this is not read.
constexpr std::int64_t MAX_SCRIPT_FILE = 16 * 1024 * 1024;
// The skip test's analyser needs a program size; any will do.
constexpr std::uint16_t ANALYSER_PROGRAM_WORDS = 1024;

// Scripts are 8-bit text read as signed characters: the codes 128 to 255 are
// below 0 and behave like control characters (passed as blanks, ending a line).
int code(char c) { return static_cast<signed char>(c); }
bool is_script_blank(char c) { return (code(c) >= 1 && code(c) <= 32) || code(c) < 0; }
// Code 32 or below, the end of the text and the codes 128 to 255 included.
bool is_low(char c) { return code(c) <= 32; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The characters a wildcard can take. A '.' or '#' is not among them, so against "3.2" a wildcard
// binds "3" and the pattern must go on with ".2" or a '.' and another wildcard.
bool is_word_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_'; }
bool begins_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

const char* skip_script_blanks(const char* p) {
    while (is_script_blank(*p)) ++p;
    return p;
}

// Decimal digits as a signed 16-bit value would hold them: 0 when there are
// none, -1 when they go beyond 32767.
int read_script_number(const char* p, const char** end) {
    // Accumulation stops once the value passes 32767, so it never exceeds 327679 and cannot
    // overflow, while the loop still consumes the remaining digits. "40000" gives 4000, then
    // 40000, and comes back as -1.
    std::int32_t value = 0;
    for (; is_digit(*p); ++p)
        if (value <= 32767) value = value * 10 + (*p - '0');
    *end = p;
    return value > 32767 ? -1 : value;
}

// The next line of the script into out; the position after it and the
// blanks that follow. *line_at: where the line's text begins. Comment lines
// ("//" to the end of the physical line) are passed over.
const char* read_script_line(const char* p, std::string& out, const char** line_at = nullptr) {
    // Only codes 1 to 31 are passed here, not the space: in "1. movwf %v0%" the space after the
    // dot must survive, because match_pattern_line takes it as the mark of an instruction line.
    out.clear();
    while (code(*p) >= 1 && code(*p) <= 31) ++p;
    while (begins_with(p, "//")) {
        while (*p != '\0' && *p != '\r' && *p != '\n') ++p;
        p = skip_script_blanks(p);
    }
    if (line_at) *line_at = p;
    while (code(*p) >= 32) out.push_back(*p++);
    // Line ends count as blanks, so the result stands on the next text or on the terminator. The
    // parser relies on this when it looks at *p to see whether a digit, an action word or the end
    // follows.
    return skip_script_blanks(p);
}

// A wildcard "%v<digits>%" at p: its index (which may be out of range) and
// the position after it; false when p holds none.
bool read_wildcard(const char* p, int& index, const char*& after) {
    if (p[0] != '%' || p[1] != 'v' || !is_digit(p[2])) return false;
    // p is a local copy, so a caller may pass the same variable as p and as after; it moves only
    // on success. An index that is too large arrives as -1 and is left for is_valid_wildcard to
    // refuse.
    index = read_script_number(p + 2, &p);
    if (*p != '%') return false;
    after = p + 1;
    return true;
}

bool is_valid_wildcard(int index) { return index >= 0 && index < PATTERN_WILDCARD_COUNT; }

// Every '%' of the pattern text begins a wildcard %v0% .. %v15%.
bool pattern_wildcards_valid(const char* p) {
    while ((p = std::strchr(p, '%')) != nullptr) {
        int index = 0;
        const char* after = nullptr;
        if (!read_wildcard(p, index, after) || !is_valid_wildcard(index)) return false;
        p = after;
    }
    return true;
}

// The order matters: perform_actions compares an action's word by address with entries 0 to 2 and
// takes whatever is left as add.
const char* const ACTION_WORDS[] = {"delete", "insert", "change", "add"};

// The action word the text begins with (a prefix compare), or null.
const char* action_word(const char* text) {
    for (const char* word : ACTION_WORDS)
        if (begins_with(text, word)) return word;
    return nullptr;
}

const char* line_text(const CListNode* node) {
    const char* text = CAsmLineList::line_text(node);
    return text ? text : "";
}

// The first character past codes 1-32 is ';'.
bool is_comment_line(const CListNode* node) {
    const char* p = line_text(node);
    while (code(*p) >= 1 && code(*p) <= 32) ++p;
    return *p == ';';
}

CListNode* skip_comment_lines(CListNode* node) {
    while (node && is_comment_line(node)) node = next_node(node);
    return node;
}

int line_number_at(const std::string& text, const char* at) {
    if (!at) return 1;
    const std::size_t offset = static_cast<std::size_t>(at - text.c_str());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

}  // namespace

// One decoded action line. The text stays empty for delete, and the index stays 0 for add.
struct CPatternScript::CAction {
    const char* word = nullptr;  // one of ACTION_WORDS
    int index = 0;
    std::string text;
};

CPatternScript::CPatternScript(std::uint32_t family) : m_family(family) {
    // is_skip_line chooses its test by whether this pointer is set, so it stays null for the SX.
    if (family == FAMILY_PIC) m_analyser = std::make_unique<CPICPageFixer>(ANALYSER_PROGRAM_WORDS);
}

// Defined here rather than in the header because the unique_ptr needs the complete analyser type
// to delete it, and the header only declares that type.
CPatternScript::~CPatternScript() = default;

void CPatternScript::clear_wildcards() {
    for (std::string& w : m_wildcards) w.clear();
}

// Returns null so that the parser can leave with "return fail(...)". The non-empty message is what
// tells a broken script from the plain end of the text. The position is kept as a bare pointer,
// valid only as long as the script text lives.
const char* CPatternScript::fail(const char* at, const std::string& why) {
    m_error = why;
    m_error_at = at;
    return nullptr;
}

// Serves twice: while parsing, to check the text, and while acting, to write the values bound by
// the current window. A wildcard that was not bound adds nothing. The text ends at an unescaped
// quote or at the end of the line.
bool CPatternScript::read_quoted_text(const char* p, std::string& out) const {
    out.clear();
    while (*p != '\0' && *p != '"') {
        if (*p == '\\') {
            switch (p[1]) {
            // Refused before the step of two characters below, which would otherwise jump over the
            // terminator.
            case '\0': return false;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            default: out.push_back(p[1]); break;
            }
            p += 2;
        } else if (*p == '%') {
            int index = 0;
            const char* after = nullptr;
            if (!read_wildcard(p, index, after) || !is_valid_wildcard(index)) return false;
            out += m_wildcards[index];
            p = after;
        } else {
            out.push_back(*p++);
        }
    }
    return true;
}

// Decodes a word, then a number except for add, then a quoted text except for delete. For example,
// insert 1 "\tnop" gives index 1 and a tab followed by nop.
bool CPatternScript::read_action(const char* line, CAction& out) const {
    out.word = action_word(line);
    if (!out.word) return false;
    const char* p = line + std::strlen(out.word);
    const bool add = std::strcmp(out.word, "add") == 0;
    if (add) {
        // The word was found by a prefix compare, so this refuses longer words such as "added".
        // For the other three words the check after the number does the same.
        if (!is_low(*p)) return false;
    } else {
        p = skip_script_blanks(p);
        // A missing number reads as 0, so "delete" alone means "delete 0". One beyond 32767 reads
        // as -1, which the range checks of the actions turn into no change.
        out.index = read_script_number(p, &p);
        if (!is_low(*p)) return false;
        // delete takes no text.
        if (std::strcmp(out.word, "delete") == 0) return true;
    }
    p = skip_script_blanks(p);
    if (*p != '"') return false;
    return read_quoted_text(p + 1, out.text);
}

// Reads the Name: and Debug: lines, the pattern lines and the action lines, in that order. Pattern
// and action lines are appended without clearing earlier ones, so an object should parse only one
// script.
const char* CPatternScript::parse_pattern_script(const char* p) {
    m_error.clear();
    m_error_at = nullptr;
    std::string line;
    const char* at = nullptr;
    p = read_script_line(p, line, &at);
    // Blanks and comments after the last script end the file.
    if (line.empty() && *p == '\0') return nullptr;

    while (begins_with(line.c_str(), "Name:") || begins_with(line.c_str(), "Debug:")) {
        if (line[0] == 'N') {
            const char* q = skip_script_blanks(line.c_str() + 5);
            if (*q != '"') return fail(at, "a quoted name expected after 'Name:'");
            if (!read_quoted_text(q + 1, m_name))
                return fail(at, "the name holds a '%' that is not a wildcard %v0% to %v15%, or ends in a single '\\'");
        } else {
            // Anything that does not begin with "on" switches the report off, and the last Debug:
            // line wins.
            m_debug = begins_with(skip_script_blanks(line.c_str() + 6), "on") ? 1 : 0;
        }
        p = read_script_line(p, line, &at);
    }
    if (!begins_with(line.c_str(), "Pattern:")) return fail(at, "'Pattern:' expected");
    const char* pattern_at = at;

    while (is_digit(*p)) {
        const char* number_at = p;
        // The number is checked for size only; its value is not kept. The lines match in the order
        // they stand in, whatever their numbers say.
        if (read_script_number(p, &p) < 0) return fail(number_at, "pattern line number too large");
        if (*p != '.') return fail(number_at, "'.' expected after the pattern line number");
        p = read_script_line(p + 1, line);
        // Checked now so that a bad wildcard is reported with its line, instead of making
        // match_pattern_line fail silently at every window.
        if (!pattern_wildcards_valid(line.c_str()))
            return fail(number_at, "a '%' that is not a wildcard %v0% to %v15%");
        m_pattern_lines.push_back(line);
    }
    if (m_pattern_lines.empty()) return fail(pattern_at, "no numbered pattern line after 'Pattern:'");

    p = read_script_line(p, line, &at);
    if (!begins_with(line.c_str(), "Action:")) return fail(at, "'Action:' expected");
    const char* action_at = at;

    // The first line after "Action:" must be an action, hence the test at the end: further lines
    // belong to this script only while they begin with an action word. Anything else is left for
    // the next parse.
    do {
        if (*p == '\0') break;
        p = read_script_line(p, line, &at);
        CAction action;
        if (!action_word(line.c_str())) return fail(at, "an action (delete, insert, change or add) expected");
        if (!read_action(line.c_str(), action))
            return fail(at, "malformed action (a number, then a quoted text with wildcards %v0% to %v15%)");
        // The raw line is stored and the decoded action dropped, because its wildcards have to be
        // written anew with the values of each matched window.
        m_action_lines.push_back(line);
    } while (action_word(p));
    if (m_action_lines.empty()) return fail(action_at, "no action after 'Action:'");

    if (m_debug && !m_name.empty()) report_error(-1, message_ring().format_str("Script '%s'", m_name.c_str()));
    return p;
}

// Compares character by character, passing blanks on both sides. Pattern " movwf %v0%" against
// "\tmovwf 0x20" binds wildcard 0 to "0x20"; a following " movf %v0%, W" then accepts "\tmovf
// 0x20, W" but not "\tmovf 0x21, W". Bindings made before a mismatch stay, so the caller clears
// them between windows.
int CPatternScript::match_pattern_line(const char* line, const char* pattern) {
    if (!line || !pattern || *line == '\0' || *pattern == '\0') return 0;
    // Instruction lines and label lines are told apart by their first column.
    if (is_low(*line) != is_low(*pattern)) return 0;
    line = skip_script_blanks(line);
    pattern = skip_script_blanks(pattern);
    while (*line != '\0' && *pattern != '\0') {
        if (*line == *pattern) {
            ++line;
            ++pattern;
        } else if (*pattern == '%') {
            int index = 0;
            if (!read_wildcard(pattern, index, pattern) || !is_valid_wildcard(index)) return 0;
            line = skip_script_blanks(line);
            const char* word = line;
            while (is_word_char(*line)) ++line;
            std::string& bound = m_wildcards[index];
            // An empty string means unbound. If no word character stands here, the wildcard takes
            // nothing and remains free for a later use.
            if (bound.empty())
                bound.assign(word, line);
            else if (bound.compare(0, std::string::npos, word, static_cast<std::size_t>(line - word)) != 0)
                return 0;
        } else {
            return 0;
        }
        line = skip_script_blanks(line);
        pattern = skip_script_blanks(pattern);
    }
    // Both sides must be used up. The line's CR and LF were passed as blanks, but a comment behind
    // the instruction is left over and prevents the match.
    return *line == '\0' && *pattern == '\0';
}

// Comment lines between the window's lines are stepped over, so the matched lines need not be
// neighbours in the list.
bool CPatternScript::window_matches(CListNode* start) {
    CListNode* node = start;
    for (const std::string& pattern : m_pattern_lines) {
        node = skip_comment_lines(node);
        if (!node || !match_pattern_line(line_text(node), pattern.c_str())) return false;
        node = next_node(node);
    }
    return !m_pattern_lines.empty();
}

bool CPatternScript::is_skip_line(const CListNode* node) const {
    if (!node) return false;
    if (m_analyser) return m_analyser->is_skip_instruction(node) != 0;
    return sx_line_skips(line_text(node));
}

bool CPatternScript::was_added_at(const CListNode* node) const {
    return std::find(m_added_starts.begin(), m_added_starts.end(), node) != m_added_starts.end();
}

// Counts from m_window through the list as it is now, skipping comment lines just as
// window_matches does. After insert 0 has added an instruction, index 1 therefore names that new
// line.
CListNode* CPatternScript::window_line(int index) const {
    CListNode* node = m_window;
    for (int i = 0; i < index && node; ++i) node = skip_comment_lines(next_node(node));
    return node;
}

void CPatternScript::action_delete(CAsmLineList& list, int index) {
    // An index equal to the pattern count is allowed and names the line after the window. An index
    // out of range is ignored and does not stop the action list.
    if (index < 0 || index > static_cast<int>(m_pattern_lines.size())) return;
    CListNode* node = window_line(index);
    if (!node) return;
    if (node == m_window) {
        m_window = skip_comment_lines(next_node(node));
        m_window_start_deleted = true;
    }
    // A deleted line is forgotten everywhere: a later line may get its address.
    std::erase(m_added_starts, node);
    list.remove_node(node);
    m_changed = true;
}

void CPatternScript::action_insert(CAsmLineList& list, int index, const std::string& text) {
    // Unlike delete and change, insert stops at the last window line: with two pattern lines it
    // accepts 0 and 1, while the others also accept 2.
    if (index < 0 || index >= static_cast<int>(m_pattern_lines.size())) return;
    if (CListNode* node = window_line(index)) {
        list.insert_line_after(text + CRLF, node);
        m_changed = true;
    }
}

void CPatternScript::action_change(CAsmLineList& list, int index, const std::string& text) {
    if (index < 0 || index > static_cast<int>(m_pattern_lines.size())) return;
    if (CListNode* node = window_line(index)) {
        list.set_line(node, text + CRLF);
        m_changed = true;
    }
}

// Adding leaves the window itself intact, so it would match again on the next scan. Remembering
// the start line lets the second attempt return 0, which ends the action list and lets the scan
// move past. With no window line left, nothing is added and the action counts as done.
int CPatternScript::action_add(CAsmLineList& list, const std::string& text) {
    if (!m_window) return 1;
    if (was_added_at(m_window)) return 0;
    m_added_starts.push_back(m_window);
    if (CListNode* last = window_line(static_cast<int>(m_pattern_lines.size()) - 1)) {
        list.insert_line_after(text + CRLF, last);
        m_changed = true;
    }
    return 1;
}

// Runs the actions in script order, each on the list as the previous one left it. A refusal does
// not undo earlier actions; m_changed records that they took place.
int CPatternScript::perform_actions(CAsmLineList& list, CListNode* start) {
    m_window = start;
    m_window_start_deleted = false;
    m_changed = false;
    for (const std::string& line : m_action_lines) {
        CAction action;
        if (!read_action(line.c_str(), action)) return 0;
        if (action.word == ACTION_WORDS[0])
            action_delete(list, action.index);
        else if (action.word == ACTION_WORDS[1])
            action_insert(list, action.index, action.text);
        else if (action.word == ACTION_WORDS[2])
            action_change(list, action.index, action.text);
        else if (!action_add(list, action.text))
            return 0;
    }
    return 1;
}

// Tries each non-comment line as a window start and returns to the top after every completed
// rewrite, since a rewrite may complete a sequence further up.
int CPatternScript::apply_pattern_script(CAsmLineList& list) {
    m_added_starts.clear();
    m_rewrites = 0;
    // Rewrites and failed action lists that changed lines: a script that
    // keeps changing the list stops at the limit either way.
    int edits = 0;
    // The last non-comment line passed, or null at the top of the list. It serves the skip test,
    // because a skip governs just the one line behind it, and it is the point to resume from when
    // the window's first line was deleted.
    CListNode* previous = nullptr;
    CListNode* start = next_node(&list);
    while (start) {
        start = skip_comment_lines(start);
        clear_wildcards();
        if (!start) break;
        // The line after a skip is not where a sequence may begin.
        if (!is_skip_line(previous) && window_matches(start)) {
            const int done = perform_actions(list, start);
            if (done || m_changed) ++edits;
            if (done) ++m_rewrites;
            // Leaves before the debug report below, so a script stopped by the limit does not
            // print its match count.
            if (edits >= PATTERN_REWRITE_LIMIT) return 0;
            if (done) {
                previous = nullptr;
                start = next_node(&list);
                continue;
            }
            // The window's first line is gone: the scan goes on with the
            // line that now stands in its place, never with the deleted one.
            if (m_window_start_deleted) {
                start = previous ? next_node(previous) : next_node(&list);
                continue;
            }
        }
        previous = start;
        start = next_node(start);
    }
    if (m_debug && !m_name.empty() && m_rewrites > 0)
        report_error(-1, message_ring().format_int(" (%d matche(s) found)", m_rewrites));
    return 1;
}

// Only a leading '/' makes the directory absolute. "tools\zek" becomes "tools/zek" and is read
// under the program folder, ending in "/tools/zek/Scripts".
std::string pattern_script_folder() {
    std::string folder = platform::get_profile_string("Zek", "Directory", "", SETTINGS_FILE, DIRECTORY_BUFFER);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (folder.empty())
        folder = platform::program_folder();
    else if (folder[0] != '/')
        folder = platform::program_folder() + "/" + folder;
    if (folder.back() != '/') folder.push_back('/');
    return folder + "Scripts";
}

bool is_pattern_script_name(const std::string& name, std::uint32_t family) {
    const std::string prefix = family == FAMILY_PIC ? "pic" : "sx";
    const std::string suffix = ".pat";
    // Keeps the prefix and suffix from overlapping and the subtraction below from wrapping. The
    // shortest PIC name is "pic.pat" with 7 characters, the shortest SX name "sx.pat" with 6.
    if (name.size() < prefix.size() + suffix.size()) return false;
    auto same = [](const std::string& a, std::size_t at, const std::string& lower) {
        for (std::size_t i = 0; i < lower.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(a[at + i])) != lower[i]) return false;
        return true;
    };
    return same(name, 0, prefix) && same(name, name.size() - suffix.size(), suffix);
}

// Each script runs as soon as it is parsed, so those ahead of a broken one have already changed
// the list when the warning appears.
void apply_pattern_script_text(CAsmLineList& list, const std::string& text, std::uint32_t family,
                               const std::string& file_name) {
    const char* p = text.c_str();
    while (*p != '\0') {
        CPatternScript script(family);
        const char* next = script.parse_pattern_script(p);
        if (!next) {
            if (!script.parse_error().empty()) {
                const std::string message = "Pattern script '" + file_name + "' line " +
                                            std::to_string(line_number_at(text, script.parse_error_at())) + ": " +
                                            script.parse_error() + "; the script and the rest of the file are not used";
                report_warning(-1, message.c_str());
            }
            return;
        }
        // The result is ignored: reaching the rewrite limit ends this script only, and the next
        // one works on the list it leaves behind.
        script.apply_pattern_script(list);
        p = next;
    }
}

void apply_pattern_scripts(CAsmLineList& list, std::uint32_t family) {
    const std::string folder = pattern_script_folder();
    std::vector<std::string> names = platform::files_in_folder(folder);
    std::erase_if(names, [family](const std::string& n) { return !is_pattern_script_name(n, family); });
    // In name order without regard to case, as the names are matched.
    std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    });
    for (const std::string& name : names) {
        std::string text;
        const platform::ReadResult read = platform::read_regular_file(folder + "/" + name, text, MAX_SCRIPT_FILE);
        if (read == platform::ReadResult::TooLarge) {
            const std::string message = "Pattern script '" + name + "' is larger than 16 MB and is not used";
            report_warning(-1, message.c_str());
        }
        // A file that could not be read for another reason is passed over without a message, and
        // the remaining files are still applied.
        if (read != platform::ReadResult::Ok) continue;
        apply_pattern_script_text(list, text, family, name);
    }
}

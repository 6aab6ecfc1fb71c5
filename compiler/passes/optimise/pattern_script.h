// The pattern-script optimiser: rewriting rules that the user writes in text
// files, applied to the finished lines of the assembly file just before the
// target's final pass.
//
// The files are Scripts/PIC*.pat (PIC chips) and Scripts/SX*.pat (SX chips),
// names compared without regard to case, in the folder named by the key
// Directory of the section [Zek] of zekw.ini, or beside the program when the
// key is empty; never in the current folder. A file holds scripts one after
// another:
//
//     Name: "w"                  any number of Name: and Debug: lines
//     Debug: on                  "on": report the name and the match count
//     Pattern:
//     1. movwf %v0%              numbered pattern lines, one per assembly line
//     2. movf %v0%, W
//     Action:
//     delete 1                   delete N | insert N "text" | change N "text"
//                                | add "text"
//
// A pattern line that begins with a blank matches instruction lines (which
// begin with a tab), one without a blank matches label lines. Blanks inside a
// line never matter; other characters are compared case-sensitively.
// %v0% .. %v15% stand for an operand (a name or a number): the first use in a
// window binds it, later uses must equal it, and quoted action texts write
// its value. In a quoted text \" \n \r \t stand for a quote, line feed,
// carriage return and tab. Lines that begin with "//" are comments; assembly
// lines whose first character past the blanks is ';' are passed over.
//
// Action indexes count the matched window (N = number of pattern lines names
// the line after it), in its state when the action runs: delete 0 twice
// deletes the first two lines; insert N puts its line after window line N;
// add puts its line after the window, once per place.
//
// After every rewrite the scan starts again at the first line; a script stops
// after its 8194th rewrite. A script that breaks the format is reported (as a
// warning naming the file and line) and neither it nor the rest of its file
// is used.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CAsmAnalyser;
class CAsmLineList;
class CListNode;

inline constexpr int PATTERN_WILDCARD_COUNT = 16;
// The rewrite at which a script stops.
inline constexpr int PATTERN_REWRITE_LIMIT = 8194;

class CPatternScript {
public:
    // family: the chip's family (1 PIC, otherwise SX), which decides what a
    // skip instruction is.
    explicit CPatternScript(std::uint32_t family);
    ~CPatternScript();
    CPatternScript(const CPatternScript&) = delete;
    CPatternScript& operator=(const CPatternScript&) = delete;

    // Reads the next script of the text at p: the position after it, or null
    // when there is none. Null with an empty parse_error() when only blanks
    // and comments were left; otherwise parse_error() says what is wrong and
    // parse_error_at() points into the line at fault. With "Debug: on" and a
    // name, reports "Script '<name>'".
    const char* parse_pattern_script(const char* p);
    const std::string& parse_error() const { return m_error; }
    const char* parse_error_at() const { return m_error_at; }

    // Runs the script over the list. 1, or 0 when it stopped at the rewrite
    // limit. With "Debug: on", a name and at least one rewrite, reports
    // " (<n> matche(s) found)".
    int apply_pattern_script(CAsmLineList& list);

    // 1 when the line matches the pattern line; binds wildcards on the way.
    int match_pattern_line(const char* line, const char* pattern);

    const std::string& name() const { return m_name; }
    int debug() const { return m_debug; }
    // Rewrites of the last apply_pattern_script.
    int rewrites() const { return m_rewrites; }
    const std::string& wildcard(int index) const { return m_wildcards[index]; }
    void clear_wildcards();

private:
    struct CAction;

    // The actions on the window that starts at `start`: 1 when each was
    // carried out, 0 at the first refused one.
    int perform_actions(CAsmLineList& list, CListNode* start);
    // One action line read (wildcards written with their current values):
    // false when it is malformed.
    bool read_action(const char* line, CAction& out) const;
    // The quoted text after an opening quote; false for a wildcard reference
    // that is not %v0% .. %v15% or a text that ends in a single '\'.
    bool read_quoted_text(const char* p, std::string& out) const;
    void action_delete(CAsmLineList& list, int index);
    void action_insert(CAsmLineList& list, int index, const std::string& text);
    void action_change(CAsmLineList& list, int index, const std::string& text);
    int action_add(CAsmLineList& list, const std::string& text);

    // Line N of the current window, or null when the list ends first.
    CListNode* window_line(int index) const;
    bool window_matches(CListNode* start);
    bool is_skip_line(const CListNode* node) const;
    bool was_added_at(const CListNode* node) const;
    // Records why the parse failed and where; null.
    const char* fail(const char* at, const std::string& why);

    std::vector<std::string> m_pattern_lines;
    std::vector<std::string> m_action_lines;
    int m_debug = 0;
    std::string m_name;
    std::uint32_t m_family;
    std::unique_ptr<CAsmAnalyser> m_analyser;  // the PIC skip test; null for SX
    std::vector<const CListNode*> m_added_starts;
    std::string m_wildcards[PATTERN_WILDCARD_COUNT];

    // The window of the actions under way.
    CListNode* m_window = nullptr;
    bool m_window_start_deleted = false;
    bool m_changed = false;
    int m_rewrites = 0;

    std::string m_error;
    const char* m_error_at = nullptr;
};

// The folder of the script files: Scripts in [Zek] Directory of zekw.ini
// ('\' read as '/'; a relative one taken from the program folder), or in the
// program folder when the key is empty.
std::string pattern_script_folder();
// The file name is one of the family's scripts: "PIC" (PIC family) or "SX"
// followed by anything and ".pat", without regard to case.
bool is_pattern_script_name(const std::string& name, std::uint32_t family);
// Every script of one file's text, in order, over the list; a broken script is
// reported with the file's name and ends the file.
void apply_pattern_script_text(CAsmLineList& list, const std::string& text, std::uint32_t family,
                               const std::string& file_name);
// The driver's step: every script file of the family, in name order.
void apply_pattern_scripts(CAsmLineList& list, std::uint32_t family);

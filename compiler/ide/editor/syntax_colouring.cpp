#include "compiler/ide/editor/syntax_colouring.h"

#include "compiler/ide/editor/colour_edit.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::array<std::string_view, 30> kKeywords = {
    "void",   "char",     "short", "int",    "long",   "return", "if",      "else",   "while",    "for",
    "break",  "continue", "const", "extern", "goto",   "asm:",   "asm",     "#ifdef", "#ifndef",  "#define",
    "#undef", "#include", "#else", "#endif", "switch", "case",   "default", "static", "unsigned", "#pragma"};

constexpr std::array<std::string_view, 52> kBuiltins = {"set_tris_a",
                                                        "set_tris_b",
                                                        "set_tris_c",
                                                        "enable_interrupt",
                                                        "disable_interrupt",
                                                        "output_port_a",
                                                        "output_port_b",
                                                        "output_port_c",
                                                        "output_low_port_a",
                                                        "output_low_port_b",
                                                        "output_low_port_c",
                                                        "output_high_port_a",
                                                        "output_high_port_b",
                                                        "output_high_port_c",
                                                        "input_port_a",
                                                        "input_port_b",
                                                        "input_port_c",
                                                        "input_pin_port_a",
                                                        "input_pin_port_b",
                                                        "input_pin_port_c",
                                                        "set_bit",
                                                        "clear_bit",
                                                        "sleep",
                                                        "set_mode",
                                                        "set_option",
                                                        "nop",
                                                        "clear_wdt",
                                                        "TMR0",
                                                        "PCL",
                                                        "STATUS",
                                                        "FSR",
                                                        "PORTA",
                                                        "PORTB",
                                                        "EEDATA",
                                                        "EEADR",
                                                        "PCLATH",
                                                        "INTCON",
                                                        "OPTION_REG",
                                                        "TRISA",
                                                        "TRISB",
                                                        "EECON1",
                                                        "EECON2",
                                                        "RTCC",
                                                        "PC",
                                                        "INDF",
                                                        "putchar",
                                                        "getchar",
                                                        "delay_s",
                                                        "delay_ms",
                                                        "delay_us",
                                                        "char_to_bcd",
                                                        "bcd_to_char"};

constexpr std::int64_t kNone = -1;

bool is_word_start(std::string_view text, std::int64_t i) {
    if (i == 0) {
        return true;
    }
    switch (text[static_cast<std::size_t>(i - 1)]) {
    case ' ':
    case '(':
    case '\r':
    case '\t':
    case '}':
    case '\n':
    case ';':
    case '{':
    case '!':
    case '~': return true;
    default: break;
    }
    return i >= 2 && text.substr(static_cast<std::size_t>(i - 2), 2) == "*/";
}

// A table's entries grouped by their first character, each group in table
// order, so that a position is compared only with the entries that can match.
class CWordTable {
public:
    explicit CWordTable(std::span<const std::string_view> table) {
        for (std::string_view entry : table) {
            m_by_first[static_cast<unsigned char>(entry.front())].push_back(entry);
        }
    }
    const std::vector<std::string_view>& starting_with(char c) const {
        return m_by_first[static_cast<unsigned char>(c)];
    }

private:
    std::array<std::vector<std::string_view>, 256> m_by_first;
};

// The end of the table entry that makes a word at i, or kNone.
std::int64_t word_at(std::string_view text, std::int64_t i, const CWordTable& table) {
    const std::string_view rest = text.substr(static_cast<std::size_t>(i));
    for (std::string_view entry : table.starting_with(rest.front())) {
        if (rest.starts_with(entry)) {
            if (rest.size() > entry.size()) {
                const auto next = static_cast<unsigned char>(rest[entry.size()]);
                if (next == '_' || std::isalnum(next) != 0) {
                    return kNone;
                }
            }
            return i + static_cast<std::int64_t>(entry.size());
        }
    }
    return kNone;
}

// Sends colouring requests for [s, e), one per piece between CRs.
class CPainter {
public:
    // `text` starts at the control's offset `base`; positions are the text's.
    CPainter(CMessageTarget& edit, std::string_view text, std::int64_t base)
        : m_edit(edit), m_text(text), m_base(base) {}

    void paint(std::int64_t s, std::int64_t e, COLORREF colour) {
        while (s < e) {
            // Only the stretch itself is searched: a long line has no CR to find.
            const std::string_view stretch =
                m_text.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s));
            const std::size_t cr = stretch.find('\r');
            const std::int64_t piece_end = cr == std::string_view::npos ? e : s + static_cast<std::int64_t>(cr);
            if (piece_end > s) {
                send(s, piece_end, colour);
            }
            s = piece_end + 1;
        }
    }

private:
    void send(std::int64_t s, std::int64_t e, COLORREF colour) {
        CColorRangeRequest request{};
        request.cbSize = kColorRangeRequestSize;
        request.format.cbSize = sizeof(CHARFORMATA);
        request.format.crTextColor = colour;
        request.range = {static_cast<std::int32_t>(m_base + s), static_cast<std::int32_t>(m_base + e)};
        m_edit.send_message(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&request));
    }

    CMessageTarget& m_edit;
    std::string_view m_text;
    std::int64_t m_base;
};

// Searches of the incremental rules over the whole text.
class CTextSearch {
public:
    explicit CTextSearch(std::string_view text) : m_text(text) {}

    std::int64_t size() const { return static_cast<std::int64_t>(m_text.size()); }
    // The last occurrence starting at or before p; kNone when p < 0 or none.
    std::int64_t last(std::string_view what, std::int64_t p) const {
        if (p < 0) {
            return kNone;
        }
        const std::size_t at = m_text.rfind(what, static_cast<std::size_t>(p));
        return at == std::string_view::npos ? kNone : static_cast<std::int64_t>(at);
    }
    // The first occurrence starting at or after p.
    std::int64_t first(std::string_view what, std::int64_t p) const {
        if (p > size()) {
            return kNone;
        }
        const std::size_t at = m_text.find(what, static_cast<std::size_t>(std::max<std::int64_t>(p, 0)));
        return at == std::string_view::npos ? kNone : static_cast<std::int64_t>(at);
    }
    // The end of the first closer at or after p, or the text's end.
    std::int64_t closer_end(std::int64_t p) const {
        const std::int64_t at = first("*/", p);
        return at == kNone ? size() : at + 2;
    }
    char at(std::int64_t i) const { return i >= 0 && i < size() ? m_text[static_cast<std::size_t>(i)] : '\0'; }
    bool pair_at(std::int64_t i, char a, char b) const { return at(i) == a && at(i + 1) == b; }
    // The start of the line after the last CR at or before p (past its LF).
    std::int64_t line_start(std::int64_t p) const {
        const std::int64_t cr = last("\r", p);
        if (cr == kNone) {
            return 0;
        }
        return at(cr + 1) == '\n' ? cr + 2 : cr + 1;
    }
    // Walks the comment blocks from the text's start: fn(start, end) returns
    // false to stop.
    template <class F>
    void blocks(F fn) const {
        std::int64_t from = 0;
        while (true) {
            const std::int64_t s = first("/*", from);
            if (s == kNone) {
                return;
            }
            const std::int64_t e = closer_end(s + 2);
            if (!fn(s, e)) {
                return;
            }
            from = e;
        }
    }

private:
    std::string_view m_text;
};

std::string read_range(CMessageTarget& edit, std::int64_t from, std::int64_t to) {
    if (to <= from) {
        return {};
    }
    std::string text(static_cast<std::size_t>(to - from) + 1, '\0');
    TEXTRANGEA request{{static_cast<std::int32_t>(from), static_cast<std::int32_t>(to)}, text.data()};
    const LRESULT got = edit.send_message(EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&request));
    text.resize(static_cast<std::size_t>(std::clamp<LRESULT>(got, 0, to - from)));
    return text;
}

// The start of the line that holds p (0 when p <= 0).
std::int64_t line_start_at_or_before(CMessageTarget& edit, std::int64_t p) {
    if (p <= 0) {
        return 0;
    }
    LRESULT line = edit.send_message(EM_LINEFROMCHAR, static_cast<WPARAM>(p), 0);
    LRESULT start = line < 0 ? -1 : edit.send_message(EM_LINEINDEX, static_cast<WPARAM>(line), 0);
    while (line > 0 && start > p) {
        --line;
        start = edit.send_message(EM_LINEINDEX, static_cast<WPARAM>(line), 0);
    }
    return start < 0 || start > p ? 0 : start;
}

bool has_delimiter(std::string_view text) {
    return text.find("/*") != std::string_view::npos || text.find("*/") != std::string_view::npos;
}

// The length a text takes in the control: each line break counts two.
std::int64_t inserted_length(std::string_view text) {
    std::int64_t length = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            length += 2;
        } else if (text[i] == '\r' || text[i] == '\n') {
            length += 2;
        } else {
            ++length;
        }
    }
    return length;
}

void colour_found(CMessageTarget& edit, const CColourFormats& formats, int found, const CHARRANGE& range) {
    if (found == 1) {
        colorize_range(edit, formats, range.cpMin, range.cpMax);
    }
}

// Where the comment rules stand at a line's start: outside every comment, or
// inside a block comment whose opener stands at (opener_line, opener_column).
// A line comment ends with its line, so nothing else carries from a line to
// the next.
struct CLineState {
    bool in_block = false;
    std::int32_t opener_line = 0;
    std::int32_t opener_column = 0;
};

// The state after the text of line `index`, from the state at its start; by
// the rules colouring follows: "//" comments to the line's end, "/*" to the
// first "*/" after it.
CLineState after_line(std::string_view line, std::int32_t index, CLineState state) {
    std::size_t i = 0;
    if (state.in_block) {
        const std::size_t closer = line.find("*/");
        if (closer == std::string_view::npos) {
            return state;
        }
        i = closer + 2;
        state.in_block = false;
    }
    while (true) {
        const std::size_t slash = line.find('/', i);
        if (slash == std::string_view::npos || slash + 1 >= line.size() || line[slash + 1] == '/') {
            return state;
        }
        i = slash + 1;
        if (line[slash + 1] == '*') {
            const std::size_t closer = line.find("*/", slash + 2);
            if (closer == std::string_view::npos) {
                return {true, index, static_cast<std::int32_t>(slash)};
            }
            i = closer + 2;
        }
    }
}

// A line's note holds its start state with the opener counted in lines up
// from it, so that it stays true while lines come and go elsewhere.
CLineNote note_of(const CLineState& state, std::int32_t index) {
    return state.in_block ? CLineNote{index - state.opener_line, state.opener_column} : CLineNote{0, 0};
}

CLineState state_of(const CLineNote& note, std::int32_t index) {
    return note.m_value > 0 ? CLineState{true, index - note.m_value, note.m_column} : CLineState{};
}

bool in_block(const CLineNote& note) { return note.m_value > 0; }

// The control's lines, when it keeps them for notes.
colour_edit::CLineIndex* lines_of(CMessageTarget& edit) {
    return reinterpret_cast<colour_edit::CLineIndex*>(edit.send_message(EM_GETLINES, 0, 0));
}

// Notes every line's start state afresh.
void note_every_line(colour_edit::CLineIndex& lines) {
    CLineState state;
    for (std::int32_t k = 0; k < lines.count(); ++k) {
        CColorLine& line = *lines.node_at(k);
        line.m_note = note_of(state, k);
        state = after_line(line.text(), k, state);
    }
    lines.notes_current();
}

// Brings the notes up to date after the edits the lines recorded: from the
// first edited line on, and past the edited lines only while a line's start
// state differs from its note. Answers the lines whose colours may have
// changed, [first, last] (first > last: none): the edited lines and those
// that now start inside a block comment or no longer do.
std::pair<std::int32_t, std::int32_t> update_notes(colour_edit::CLineIndex& lines) {
    const std::int32_t n = lines.count();
    std::int32_t from = lines.edited_from();
    const std::int32_t to = lines.edited_to();
    CLineState state;
    if (from > 0 && from < n) {
        const CColorLine& before = *lines.node_at(from - 1);
        if (before.m_note.m_value < 0) {
            from = 0;  // nothing noted yet
        } else {
            state = after_line(before.text(), from - 1, state_of(before.m_note, from - 1));
        }
    }
    std::int32_t last = to;
    for (std::int32_t k = from; k < n; ++k) {
        CColorLine& line = *lines.node_at(k);
        const CLineNote note = note_of(state, k);
        if (k > to && line.m_note == note) {
            break;
        }
        if (line.m_note.m_value < 0 || in_block(line.m_note) != in_block(note)) {
            last = std::max(last, k);
        }
        line.m_note = note;
        state = after_line(line.text(), k, state);
    }
    lines.notes_current();
    return {from, std::min(last, n - 1)};
}

// The stretch to colour again after the edits the control's lines recorded
// since the last recolouring: from where colouring may start (a line's start
// outside a comment, or the opener of the comment the line starts in) to the
// end of the last line whose colours may have changed. Empty when the
// control keeps no lines.
std::optional<int> recolour_from_notes(CMessageTarget& edit, CHARRANGE& range) {
    colour_edit::CLineIndex* lines = lines_of(edit);
    if (lines == nullptr) {
        return std::nullopt;
    }
    const auto [first, last] = update_notes(*lines);
    if (first > last) {
        return 0;
    }
    const CLineNote& note = lines->node_at(first)->m_note;
    const std::int64_t s =
        in_block(note) ? lines->line_start(first - note.m_value) + note.m_column : lines->line_start(first);
    const std::int64_t e = lines->line_start(last) + lines->node_at(last)->length();
    range.cpMin = static_cast<std::int32_t>(s);
    range.cpMax = static_cast<std::int32_t>(e);
    return 1;
}

}  // namespace

std::span<const std::string_view> keyword_table() { return kKeywords; }
std::span<const std::string_view> builtin_table() { return kBuiltins; }

void colorize_range(CMessageTarget& edit, const CColourFormats& formats, std::int64_t first, std::int64_t last) {
    // Switched off, colouring paints nothing: it reads no text and moves no
    // selection either (a key would otherwise read its line, and the first
    // key after opening a file the whole text, to paint none of it). Switched
    // on, it colours the whole text first, which notes every line afresh.
    if (!formats.enabled) {
        return;
    }
    const std::int64_t length = edit.send_message(WM_GETTEXTLENGTH, 0, 0);
    if (last == -1) {
        last = length;
    }
    // Colouring the whole text notes every line's state for the recolouring
    // of the edits to come.
    if (first <= 0 && last >= length) {
        if (colour_edit::CLineIndex* lines = lines_of(edit)) {
            note_every_line(*lines);
        }
    }
    // Only [first, last) is coloured, and a word's start looks back two
    // characters at most: the text before the line that holds them is not
    // read (a line's start is never inside a line break).
    const std::int64_t base = std::min(line_start_at_or_before(edit, first - 2), std::max<std::int64_t>(last, 0));
    const std::string buffer = read_range(edit, base, last);
    const std::string_view text = buffer;
    first -= base;
    last = std::min<std::int64_t>(last - base, static_cast<std::int64_t>(text.size()));
    CHARRANGE saved{0, 0};
    edit.send_message(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&saved));
    edit.send_message(EM_HIDESELECTION, 1, 0);

    CPainter painter(edit, text, base);
    const CTextSearch search(text);
    std::int64_t m = first;
    std::int64_t i = first;
    auto paint_plain_before = [&](std::int64_t at) {
        if (m < at) {
            painter.paint(m, at, formats.text);
        }
    };
    while (formats.enabled && i < last - 1) {
        if (search.pair_at(i, '/', '/')) {
            paint_plain_before(i);
            const std::int64_t cr = search.first("\r", i);
            const std::int64_t end = cr == kNone ? last : cr;
            painter.paint(i, end, formats.comment);
            i = m = cr == kNone ? last : cr + 1;
            continue;
        }
        if (search.pair_at(i, '/', '*')) {
            paint_plain_before(i);
            const std::int64_t end = search.closer_end(i + 2);
            painter.paint(i, end, formats.comment);
            i = m = end;
            continue;
        }
        if (is_word_start(text, i)) {
            static const CWordTable keywords(kKeywords);
            static const CWordTable builtins(kBuiltins);
            const std::pair<const CWordTable&, COLORREF> tables[] = {{keywords, formats.keyword},
                                                                     {builtins, formats.builtin}};
            bool hit = false;
            for (const auto& [table, colour] : tables) {
                const std::int64_t end = word_at(text, i, table);
                if (end != kNone) {
                    paint_plain_before(i);
                    painter.paint(i, end, colour);
                    i = m = end;
                    hit = true;
                    break;
                }
            }
            if (hit) {
                continue;
            }
        }
        ++i;
    }
    if (formats.enabled && m < last) {
        painter.paint(m, last, formats.text);
    }
    edit.send_message(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&saved));
    edit.send_message(EM_HIDESELECTION, 0, 0);
}

namespace {

// The stretch an edit of one character can have changed, by the rules of
// the comment delimiters around the caret.
int delimiter_rules_range(std::string_view text, CHARRANGE& range, CEditOperation operation, char ch) {
    const CTextSearch t(text);
    const std::int64_t c = range.cpMin;
    const std::int64_t len = t.size();

    // The edited line, from after the last comment closer before it.
    std::int64_t s = t.line_start(std::max<std::int64_t>(c - 1, 0));
    if (ch == '\r') {
        const std::int64_t cr = t.last("\r", std::max<std::int64_t>(c - 1, 0));
        if (cr != kNone) {
            s = t.line_start(cr - 1);
        }
    }
    const std::int64_t closer =
        t.last("*/", std::max<std::int64_t>(operation == CEditOperation::insertion ? c - 3 : c - 2, 0));
    if (closer != kNone && closer + 2 > s) {
        s = closer + 2;
    }
    std::int64_t e = t.first("\r", c);
    if (e == kNone || e == 0) {
        e = len;
    }
    const std::int64_t opener = t.first("/*", c + 1);
    if (opener != kNone && opener < e) {
        e = opener;
    }
    auto result = [&](std::int64_t from, std::int64_t to) {
        range.cpMin = static_cast<std::int32_t>(from);
        range.cpMax = static_cast<std::int32_t>(to);
        return 1;
    };
    // Back over the openers that no closer ends: S goes to the outermost.
    auto walk_back_closer = [&](std::int64_t p, std::int64_t q, std::int64_t step) {
        s = p;
        p = t.last("/*", p - step);
        while (p != kNone && !(q != kNone && q > p)) {
            s = p;
            p = t.last("/*", p - step);
        }
        if (p != kNone && q != kNone && q > p) {
            s = std::max(s, q + 2);
        }
    };
    auto walk_back_opener = [&](std::int64_t step) {
        std::int64_t p = t.last("/*", s - 3);
        const std::int64_t q = t.last("*/", c - 3);
        while (p != kNone && !(q != kNone && q + 2 > p)) {
            s = p;
            p = t.last("/*", p - step);
        }
    };

    if (operation == CEditOperation::insertion) {
        if (t.pair_at(c - 2, '*', '/') || t.pair_at(c - 1, '*', '/')) {
            const std::int64_t p = t.last("/*", c - 3);
            const std::int64_t q = t.last("*/", c - 3);
            if (p != kNone && q != kNone && q > p) {
                s = q + 2;
            } else if (p != kNone) {
                walk_back_closer(p, q, 3);
                e = t.closer_end(c + 1);
            }
            return result(s, e);
        }
        if (t.pair_at(c - 2, '/', '*') || t.pair_at(c - 1, '/', '*')) {
            e = t.closer_end(c);
            walk_back_opener(2);
            return result(s, e);
        }
        if (t.at(c - 2) == '/' && t.at(c) == '*') {
            return result(s, std::max(e, t.closer_end(c)));
        }
        if (t.at(c - 2) == '*' && t.at(c) == '/') {
            const std::int64_t p = t.last("/*", c - 3);
            return result(p == kNone ? 0 : p, std::max(e, t.closer_end(c)));
        }
        t.blocks([&](std::int64_t bs, std::int64_t be) {
            if (bs < c && c < be) {
                s = bs;
                e = be;
                return false;
            }
            if (bs == c && be > c) {
                e = std::max(e, be);
            }
            return bs <= c;
        });
        return result(s, e);
    }
    if (operation == CEditOperation::deletion) {
        if ((ch == '*' && t.at(c) == '/') || (ch == '/' && t.at(c - 1) == '*')) {
            const std::int64_t p = t.last("/*", c - 3);
            if (p != kNone) {
                const std::int64_t q = t.last("*/", c - 3);
                if (q != kNone && q > p) {
                    s = std::max(s, q + 2);
                } else {
                    walk_back_closer(p, q, 2);
                }
                e = t.closer_end(c);
            }
            return result(s, e);
        }
        if ((ch == '/' && t.at(c) == '*') || (ch == '*' && t.at(c - 1) == '/')) {
            e = t.closer_end(c);
            walk_back_opener(2);
            return result(s, e);
        }
        if (t.at(c - 1) == '/' && t.at(c) == '*') {
            return result(s, std::max(e, t.closer_end(c)));
        }
        if (t.at(c - 1) == '*' && t.at(c) == '/') {
            const std::int64_t p = t.last("/*", c - 2);
            return result(p == kNone ? 0 : p, std::max(e, t.closer_end(c)));
        }
        bool nothing = false;
        t.blocks([&](std::int64_t bs, std::int64_t be) {
            if (bs < c && c < be) {
                nothing = true;
                return false;
            }
            if (bs < c && c == be) {
                s = c;
            }
            if (bs == c && be > c) {
                e = std::max(e, be);
            }
            return bs <= c;
        });
        if (nothing) {
            return 0;
        }
        return result(s, e);
    }
    return result(s, e);
}

// The same for a pasted or deleted text.
int delimiter_rules_text_range(std::string_view text, CHARRANGE& range, CEditOperation operation,
                               std::string_view edit_text, std::int64_t edit_start) {
    if (edit_text.empty()) {
        return 0;
    }
    const CTextSearch t(text);
    const std::int64_t c = range.cpMin;
    const std::int64_t len = t.size();
    auto whole = [&] {
        range.cpMin = 0;
        range.cpMax = static_cast<std::int32_t>(len);
        return 1;
    };
    auto joins = [](char a, char b) { return (a == '/' && b == '*') || (a == '*' && b == '/'); };
    if (c > 0 && c < len) {
        const char x = t.at(c - 1);
        const char y = t.at(c);
        if (joins(x, y)) {
            return whole();
        }
        std::string around(1, x);
        around += edit_text;
        around += y;
        if (has_delimiter(around)) {
            return whole();
        }
        if (operation == CEditOperation::insertion && joins(t.at(edit_start - 1), y)) {
            return whole();
        }
    }
    bool open_across = false;
    t.blocks([&](std::int64_t bs, std::int64_t be) {
        if (bs >= c) {
            return false;
        }
        if (be >= c) {
            open_across = true;
            return false;
        }
        return true;
    });
    if (open_across) {
        return whole();
    }
    const std::int64_t s = t.line_start(edit_start);
    std::int64_t e = t.first("\r", c);
    const std::int64_t opener = t.first("/*", c);
    if (opener != kNone && (e == kNone || opener < e)) {
        e = opener;
    }
    if (e == kNone || e == 0) {
        e = len;
    }
    range.cpMin = static_cast<std::int32_t>(s);
    range.cpMax = static_cast<std::int32_t>(e);
    return 1;
}

// One edit as the text shows it: new[at, at + inserted) took the place of
// `removed` in the text before.
struct CTextChange {
    std::int64_t at = 0;
    std::string removed;
    std::int64_t inserted = 0;
};

struct CInterval {
    std::int64_t start;
    std::int64_t end;
};

// A text made of three pieces (the text before an edit, rebuilt from the
// text after it without copying it).
class CSplicedText {
public:
    CSplicedText(std::string_view a, std::string_view b, std::string_view c) : m_parts{a, b, c} {}

    std::int64_t size() const {
        return static_cast<std::int64_t>(m_parts[0].size() + m_parts[1].size() + m_parts[2].size());
    }
    char at(std::int64_t i) const {
        for (std::string_view part : m_parts) {
            if (i >= 0 && i < static_cast<std::int64_t>(part.size())) {
                return part[static_cast<std::size_t>(i)];
            }
            i -= static_cast<std::int64_t>(part.size());
        }
        return '\0';
    }
    // The first `c` at or after `from`, or kNone.
    std::int64_t find(char c, std::int64_t from) const {
        std::int64_t base = 0;
        for (std::string_view part : m_parts) {
            const auto n = static_cast<std::int64_t>(part.size());
            if (from < base + n) {
                const std::size_t at = part.find(c, static_cast<std::size_t>(std::max<std::int64_t>(from - base, 0)));
                if (at != std::string_view::npos) {
                    return base + static_cast<std::int64_t>(at);
                }
            }
            base += n;
        }
        return kNone;
    }

private:
    std::string_view m_parts[3];
};

// The comments of a text as colouring from its start finds them.
template <class Text>
std::vector<CInterval> comment_intervals_of(const Text& text) {
    std::vector<CInterval> out;
    const std::int64_t n = text.size();
    std::int64_t i = 0;
    while (true) {
        const std::int64_t slash = text.find('/', i);
        if (slash == kNone || slash + 1 >= n) {
            return out;
        }
        i = slash;
        if (text.at(i + 1) == '/') {
            const std::int64_t cr = text.find('\r', i);
            out.push_back({i, cr == kNone ? n : cr});
            i = cr == kNone ? n : cr + 1;
        } else if (text.at(i + 1) == '*') {
            std::int64_t end = n;
            for (std::int64_t star = text.find('*', i + 2); star != kNone; star = text.find('*', star + 1)) {
                if (text.at(star + 1) == '/') {
                    end = star + 2;
                    break;
                }
            }
            out.push_back({i, end});
            i = end;
        } else {
            ++i;
        }
    }
}

std::vector<CInterval> comment_intervals(std::string_view text) {
    return comment_intervals_of(CSplicedText(text, {}, {}));
}

// Where the comments of the text after an edit differ from those before it
// (in the new text's positions): [lo, hi), empty when they agree.
std::pair<std::int64_t, std::int64_t> comment_changes(std::string_view text, const std::vector<CInterval>& now,
                                                      const CTextChange& change) {
    const CSplicedText before(text.substr(0, static_cast<std::size_t>(change.at)), change.removed,
                              text.substr(static_cast<std::size_t>(change.at + change.inserted)));
    const std::vector<CInterval> then = comment_intervals_of(before);
    const auto removed = static_cast<std::int64_t>(change.removed.size());
    auto to_new = [&](std::int64_t p) {
        return p < change.at ? p : p >= change.at + removed ? p - removed + change.inserted : change.at;
    };
    // Both lists are sorted and the mapping keeps their order: a merge of
    // their boundaries, each flipping its text's coverage.
    auto boundary = [](const std::vector<CInterval>& list, std::size_t k) {
        return k % 2 == 0 ? list[k / 2].start : list[k / 2].end;
    };
    std::size_t a = 0;
    std::size_t b = 0;
    const std::size_t a_end = now.size() * 2;
    const std::size_t b_end = then.size() * 2;
    std::int64_t lo = kNone;
    std::int64_t hi = kNone;
    while (a < a_end || b < b_end) {
        const std::int64_t pa = a < a_end ? boundary(now, a) : INT64_MAX;
        const std::int64_t pb = b < b_end ? to_new(boundary(then, b)) : INT64_MAX;
        const std::int64_t at = std::min(pa, pb);
        const bool differed = (a % 2) != (b % 2);
        while (a < a_end && boundary(now, a) == at) {
            ++a;
        }
        while (b < b_end && to_new(boundary(then, b)) == at) {
            ++b;
        }
        const bool differs = (a % 2) != (b % 2);
        if (differs && !differed && lo == kNone) {
            lo = at;
        }
        if (differed && !differs) {
            hi = at;
        }
    }
    return {lo, hi};
}

// Whether an edit can make a comment start or end elsewhere. Comments are
// found by '/', '*' and CR and by which of '/' and '*' stand side by side: an
// edit that brings none of them in or out, and neither parts nor joins two of
// '/' and '*', leaves every comment where it was.
bool may_move_comments(std::string_view text, const CTextChange& change) {
    const auto special = [](char c) { return c == '/' || c == '*' || c == '\r'; };
    const auto slash_or_star = [](char c) { return c == '/' || c == '*'; };
    if (std::ranges::any_of(change.removed, special)) {
        return true;
    }
    const CTextSearch t(text);
    for (std::int64_t i = change.at; i < change.at + change.inserted; ++i) {
        if (special(t.at(i))) {
            return true;
        }
    }
    // The neighbours of the edit stood side by side before it or stand so now.
    return slash_or_star(t.at(change.at - 1)) && slash_or_star(t.at(change.at + change.inserted));
}

// A stretch to colour made safe to colour alone: it starts at the start of
// the line that holds s (a line break belongs to the line before it), moved
// back to the start of a comment that holds it, and ends at a line's end.
int settle_range(std::string_view text, const std::vector<CInterval>& now, std::int64_t s, std::int64_t e,
                 CHARRANGE& range) {
    const CTextSearch t(text);
    if (s > 0) {
        const std::int64_t from = t.at(s) == '\n' && t.at(s - 1) == '\r' ? s - 2 : s - 1;
        s = from < 0 ? 0 : t.line_start(from);
    }
    for (const CInterval& c : now) {
        if (c.start >= s) {
            break;
        }
        if (s < c.end) {
            s = c.start;
        }
    }
    const std::int64_t cr = t.first("\r", e);
    e = cr == kNone ? t.size() : cr;
    range.cpMin = static_cast<std::int32_t>(s);
    range.cpMax = static_cast<std::int32_t>(e);
    return 1;
}

// Widens the stretch the delimiter rules found so that it holds every
// character whose colour the edit changed: comments that now start or end
// elsewhere, and the edited lines whole. It starts where colouring may start
// (a line's start outside a comment, or a comment's start) and ends at a line's
// end.
int widen_to_changes(std::string_view text, const CTextChange& change, int found, CHARRANGE& range) {
    const CTextSearch t(text);
    const std::vector<CInterval> now = comment_intervals(text);
    const auto [lo, hi] = may_move_comments(text, change) ? comment_changes(text, now, change)
                                                          : std::pair<std::int64_t, std::int64_t>{kNone, kNone};
    if (found == 0 && lo == kNone && change.inserted == 0) {
        // A deletion inside a comment that stays where it was changes no
        // colour; one next to it can (the line's first run stays where a
        // coloured run started), so that line is coloured again.
        for (const CInterval& c : now) {
            if (c.start < change.at && change.at < c.end) {
                return 0;
            }
        }
    }
    std::int64_t s = change.at;
    std::int64_t e = change.at + change.inserted;
    if (found == 1) {
        s = std::min<std::int64_t>(s, range.cpMin);
        e = std::max<std::int64_t>(e, range.cpMax);
    }
    if (lo != kNone) {
        s = std::min(s, lo);
        e = std::max(e, hi);
    }
    return settle_range(text, now, s, e, range);
}

// Line breaks as the control holds them: CR LF.
std::string with_control_breaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

CHARRANGE whole_text(std::string_view text) { return {0, static_cast<std::int32_t>(text.size())}; }

}  // namespace

int recolour_range_in(std::string_view text, CHARRANGE& range, CEditOperation operation, char ch) {
    const std::int64_t c = range.cpMin;
    const int found = delimiter_rules_range(text, range, operation, ch);
    if (operation == CEditOperation::other) {
        return found;
    }
    const CTextSearch t(text);
    CTextChange change;
    change.at = c;
    if (operation == CEditOperation::insertion && ch == '\r') {
        // Enter put a line break and perhaps the indentation before the caret.
        const std::int64_t line = t.line_start(std::max<std::int64_t>(c - 1, 0));
        change.at = line - 2;
        if (c == 0 || change.at < 0 || t.at(change.at) != '\r') {
            range = whole_text(text);
            return 1;
        }
        const bool split_line_empty = change.at == t.line_start(std::max<std::int64_t>(change.at - 1, 0)) &&
                                      (change.at == 0 || t.at(change.at - 1) == '\n');
        change.inserted = split_line_empty ? 2 : c - change.at;
    } else if (operation == CEditOperation::insertion) {
        change.at = c - 1;
        change.inserted = 1;
    } else if (ch == '\r') {
        // Delete joined the next line to this one, whose end may lie left of
        // the caret: the join point is not known. Without a comment
        // delimiter on the joined line the comments stay as they were and the
        // line alone changes colour; with one, all that follows may change.
        std::int64_t s = std::min(c > 0 ? t.line_start(c - 1) : 0, c);
        const std::int64_t cr = t.first("\r", c);
        std::int64_t e = cr == kNone ? t.size() : cr;
        const std::string_view line = text.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s));
        if (line.find("/*") != std::string_view::npos || line.find("*/") != std::string_view::npos ||
            line.find("//") != std::string_view::npos) {
            e = t.size();
        }
        if (found == 1) {
            s = std::min<std::int64_t>(s, range.cpMin);
            e = std::max<std::int64_t>(e, range.cpMax);
        }
        return settle_range(text, comment_intervals(text), s, e, range);
    } else {
        change.removed = ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    }
    if (change.at < 0 || change.at + change.inserted > t.size()) {
        range = whole_text(text);
        return 1;
    }
    return widen_to_changes(text, change, found, range);
}

int recolour_text_range_in(std::string_view text, CHARRANGE& range, CEditOperation operation,
                           std::string_view edit_text, std::int64_t edit_start) {
    const std::int64_t c = range.cpMin;
    const int found = delimiter_rules_text_range(text, range, operation, edit_text, edit_start);
    if (edit_text.empty() || operation == CEditOperation::other) {
        return found;
    }
    CTextChange change;
    const std::string held = with_control_breaks(edit_text);
    if (operation == CEditOperation::insertion) {
        change.at = c - static_cast<std::int64_t>(held.size());
        change.inserted = static_cast<std::int64_t>(held.size());
        if (change.at < 0 || text.substr(static_cast<std::size_t>(change.at), held.size()) != held) {
            range = whole_text(text);  // the control changed the text on its way in
            return 1;
        }
    } else {
        change.at = c;
        change.removed = std::string(edit_text);  // read from the control: its own breaks
        // A selection that starts between a line break's CR and LF takes the
        // whole break; one that ends there leaves it.
        if (change.removed.starts_with('\n') && change.at > 0) {
            change.removed.insert(change.removed.begin(), '\r');
            --change.at;
        }
        if (change.removed.ends_with('\r')) {
            change.removed.pop_back();
        }
        if (change.at > static_cast<std::int64_t>(text.size())) {
            range = whole_text(text);
            return 1;
        }
    }
    return widen_to_changes(text, change, found, range);
}

namespace {

// The control's whole text, read into a buffer kept from one edit to the
// next: a key then costs the copy alone, not a fresh allocation of the
// text's size and the page faults of touching it.
std::string_view text_for_recolouring(CMessageTarget& edit) {
    thread_local std::string buffer;
    const LRESULT length = edit.send_message(WM_GETTEXTLENGTH, 0, 0);
    const auto wanted = static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1;
    if (buffer.size() < wanted) {
        buffer.resize(wanted);
    }
    const LRESULT copied = edit.send_message(WM_GETTEXT, wanted, reinterpret_cast<LPARAM>(buffer.data()));
    return {buffer.data(), copied > 0 ? static_cast<std::size_t>(copied - 1) : 0};
}

}  // namespace

int recolour_range(CMessageTarget& edit, CHARRANGE& range, CEditOperation operation, char character) {
    if (const std::optional<int> found = recolour_from_notes(edit, range)) {
        return *found;
    }
    return recolour_range_in(text_for_recolouring(edit), range, operation, character);
}

int recolour_text_range(CMessageTarget& edit, CHARRANGE& range, CEditOperation operation, std::string_view text) {
    if (const std::optional<int> found = recolour_from_notes(edit, range)) {
        return *found;
    }
    const std::string_view whole = text_for_recolouring(edit);
    const std::int64_t start =
        operation == CEditOperation::insertion ? range.cpMin - inserted_length(text) : range.cpMin;
    return recolour_text_range_in(whole, range, operation, text, std::max<std::int64_t>(start, 0));
}

namespace {

// The selection put back at exactly the offsets it names. A position may lie
// right of its line's end (the offsets then name the line's end, or the LF
// of its break), while the deletion joins the lines all the same; set at the
// line's end, the text read before and the caret after name the change
// exactly.
CHARRANGE canonical_selection(CMessageTarget& edit, CHARRANGE selection) {
    if (selection.cpMax <= selection.cpMin) {
        return selection;
    }
    const LRESULT line = edit.send_message(EM_LINEFROMCHAR, static_cast<WPARAM>(selection.cpMin), 0);
    if (line >= 0 && selection.cpMin == edit.send_message(EM_LINEINDEX, static_cast<WPARAM>(line), 0) +
                                            edit.send_message(EM_LINELENGTH, static_cast<WPARAM>(selection.cpMin), 0) +
                                            1) {
        --selection.cpMin;  // on the LF: from the CR
    }
    edit.send_message(EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&selection));
    return selection;
}

}  // namespace

void delete_selection_recolour(CMessageTarget& edit, const CColourFormats& formats, CHARRANGE selection) {
    selection = canonical_selection(edit, selection);
    const std::string removed = formats.enabled ? read_range(edit, selection.cpMin, selection.cpMax) : std::string();
    edit.send_message(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(""));
    if (!formats.enabled) {
        return;
    }
    CHARRANGE range = get_selection(edit);
    colour_found(edit, formats, recolour_text_range(edit, range, CEditOperation::deletion, removed), range);
}

LRESULT paste_recolour(CMessageTarget& edit, const CColourFormats& formats, CClipboard& clipboard,
                       const CPassOn& pass_on, std::uint32_t message, WPARAM wparam, LPARAM lparam) {
    std::optional<std::string> pasted;
    if (clipboard.open()) {
        pasted = clipboard.get_text();
        clipboard.close();
    }
    if (!pasted) {
        return 0;
    }
    const CHARRANGE before = canonical_selection(edit, get_selection(edit));
    if (!formats.enabled) {
        return pass_on(message, wparam, lparam);
    }
    const std::string replaced = read_range(edit, before.cpMin, before.cpMax);
    const LRESULT result = pass_on(message, wparam, lparam);
    CHARRANGE noted{};
    if (const std::optional<int> found = recolour_from_notes(edit, noted)) {
        colour_found(edit, formats, *found, noted);
        return result;
    }
    if (has_delimiter(replaced)) {
        colorize_range(edit, formats, 0, edit.send_message(WM_GETTEXTLENGTH, 0, 0));
        return result;
    }
    CHARRANGE range = get_selection(edit);
    if (replaced.empty()) {
        colour_found(edit, formats, recolour_text_range(edit, range, CEditOperation::insertion, *pasted), range);
        return result;
    }
    // The selection gave way to the pasted text: both make the change.
    const std::string text = get_text(edit);
    const std::string held = with_control_breaks(*pasted);
    int found = recolour_text_range_in(text, range, CEditOperation::insertion, *pasted,
                                       std::max<std::int64_t>(range.cpMin - static_cast<std::int64_t>(held.size()), 0));
    CTextChange change;
    change.at = before.cpMin;
    change.removed = replaced;
    if (change.removed.ends_with('\r')) {
        change.removed.pop_back();
    }
    change.inserted = static_cast<std::int64_t>(held.size());
    if (text.compare(
            static_cast<std::size_t>(std::min<std::int64_t>(change.at, static_cast<std::int64_t>(text.size()))),
            held.size(), held) != 0) {
        range = whole_text(text);
        found = 1;
    } else {
        found = widen_to_changes(text, change, found, range);
    }
    colour_found(edit, formats, found, range);
    return result;
}

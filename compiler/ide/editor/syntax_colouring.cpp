#include "compiler/ide/editor/syntax_colouring.h"

#include "compiler/ide/editor/colour_edit.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

namespace {

constexpr std::array<std::string_view, 30> kKeywords = {
    "void",   "char",   "short",   "int",      "long",    "return",  "if",      "else",    "while",   "for",
    "break",  "continue", "const", "extern",   "goto",    "asm:",    "asm",     "#ifdef",  "#ifndef", "#define",
    "#undef", "#include", "#else", "#endif",   "switch",  "case",    "default", "static",  "unsigned", "#pragma"};

constexpr std::array<std::string_view, 52> kBuiltins = {
    "set_tris_a",        "set_tris_b",        "set_tris_c",         "enable_interrupt",   "disable_interrupt",
    "output_port_a",     "output_port_b",     "output_port_c",      "output_low_port_a",  "output_low_port_b",
    "output_low_port_c", "output_high_port_a", "output_high_port_b", "output_high_port_c", "input_port_a",
    "input_port_b",      "input_port_c",      "input_pin_port_a",   "input_pin_port_b",   "input_pin_port_c",
    "set_bit",           "clear_bit",         "sleep",              "set_mode",           "set_option",
    "nop",               "clear_wdt",         "TMR0",               "PCL",                "STATUS",
    "FSR",               "PORTA",             "PORTB",              "EEDATA",             "EEADR",
    "PCLATH",            "INTCON",            "OPTION_REG",         "TRISA",              "TRISB",
    "EECON1",            "EECON2",            "RTCC",               "PC",                 "INDF",
    "putchar",           "getchar",           "delay_s",            "delay_ms",           "delay_us",
    "char_to_bcd",       "bcd_to_char"};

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
    case '~':
        return true;
    default:
        break;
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
    CPainter(CMessageTarget& edit, std::string_view text) : m_edit(edit), m_text(text) {}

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
        request.range = {static_cast<std::int32_t>(s), static_cast<std::int32_t>(e)};
        m_edit.send_message(EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&request));
    }

    CMessageTarget& m_edit;
    std::string_view m_text;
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
    char at(std::int64_t i) const {
        return i >= 0 && i < size() ? m_text[static_cast<std::size_t>(i)] : '\0';
    }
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

}  // namespace

std::span<const std::string_view> keyword_table() { return kKeywords; }
std::span<const std::string_view> builtin_table() { return kBuiltins; }

void colorize_range(CMessageTarget& edit, const CColourFormats& formats, std::int64_t first, std::int64_t last) {
    if (last == -1) {
        last = edit.send_message(WM_GETTEXTLENGTH, 0, 0);
    }
    const std::string buffer = read_range(edit, 0, last);
    const std::string_view text = buffer;
    last = std::min<std::int64_t>(last, static_cast<std::int64_t>(text.size()));
    CHARRANGE saved{0, 0};
    edit.send_message(EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&saved));
    edit.send_message(EM_HIDESELECTION, 1, 0);

    CPainter painter(edit, text);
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

int recolour_range_in(std::string_view text, CHARRANGE& range, CEditOperation operation, char ch) {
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

int recolour_text_range_in(std::string_view text, CHARRANGE& range, CEditOperation operation,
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

int recolour_range(CMessageTarget& edit, CHARRANGE& range, CEditOperation operation, char character) {
    const std::string text = get_text(edit);
    return recolour_range_in(text, range, operation, character);
}

int recolour_text_range(CMessageTarget& edit, CHARRANGE& range, CEditOperation operation, std::string_view text) {
    const std::string whole = get_text(edit);
    const std::int64_t start =
        operation == CEditOperation::insertion ? range.cpMin - inserted_length(text) : range.cpMin;
    return recolour_text_range_in(whole, range, operation, text, std::max<std::int64_t>(start, 0));
}

void delete_selection_recolour(CMessageTarget& edit, const CColourFormats& formats, CHARRANGE selection) {
    const std::string removed = read_range(edit, selection.cpMin, selection.cpMax);
    edit.send_message(EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(""));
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
    const CHARRANGE before = get_selection(edit);
    const bool replaced_delimiter =
        before.cpMax > before.cpMin && has_delimiter(read_range(edit, before.cpMin, before.cpMax));
    const LRESULT result = pass_on(message, wparam, lparam);
    if (replaced_delimiter) {
        colorize_range(edit, formats, 0, edit.send_message(WM_GETTEXTLENGTH, 0, 0));
    } else {
        CHARRANGE range = get_selection(edit);
        colour_found(edit, formats, recolour_text_range(edit, range, CEditOperation::insertion, *pasted), range);
    }
    return result;
}

#include "compiler/ide/editor/text_encoding.h"

#include <optional>

namespace {

// The code point of the UTF-8 sequence at text[i] and its length; nothing
// when the bytes there are not a well-formed sequence (overlong forms,
// surrogates and values beyond U+10FFFF are not).
std::optional<std::pair<char32_t, std::size_t>> utf8_at(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return std::make_pair(char32_t(lead), std::size_t(1));
    std::size_t length;
    char32_t value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return std::nullopt;
    }
    if (i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
        (value >= 0xD800 && value <= 0xDFFF))
        return std::nullopt;
    return std::make_pair(value, length);
}

enum class LineKind { Ascii, SingleBytes, Wide, NotUtf8 };

bool is_ascii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

LineKind line_kind(std::string_view line) {
    LineKind kind = LineKind::Ascii;
    for (std::size_t i = 0; i < line.size();) {
        if (static_cast<unsigned char>(line[i]) < 0x80) {
            ++i;
            continue;
        }
        const auto c = utf8_at(line, i);
        if (!c) return LineKind::NotUtf8;
        if (c->first > 0xFF) kind = LineKind::Wide;
        if (c->first >= 0x80 && kind == LineKind::Ascii) kind = LineKind::SingleBytes;
        i += c->second;
    }
    return kind;
}

std::string decoded(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size();) {
        const auto c = utf8_at(line, i);
        out += static_cast<char>(c->first);
        i += c->second;
    }
    return out;
}

// Calls each(line, end) for every line of the text: the line without its
// end, and the end ("\r\n", "\n" or "" for the last).
template <class Each>
void for_each_line(std::string_view text, Each each) {
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) {
            each(text.substr(from), std::string_view());
            return;
        }
        std::size_t content_end = end;
        if (content_end > from && text[content_end - 1] == '\r') --content_end;
        each(text.substr(from, content_end - from), text.substr(content_end, end + 1 - content_end));
        from = end + 1;
    }
}

}  // namespace

std::string utf8_to_single_bytes(std::string_view line) {
    return line_kind(line) == LineKind::SingleBytes ? decoded(line) : std::string(line);
}

std::string single_bytes_to_utf8(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (const char ch : line) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::string CTextEncoding::decode(std::string_view bytes) {
    m_kept_lines.clear();
    // Plain ASCII (most sources) is UTF-8 and held as it is.
    if (is_ascii(bytes)) {
        m_utf8 = true;
        return std::string(bytes);
    }
    // A file with no UTF-8 sequence but bytes that are not UTF-8 is an 8-bit file.
    bool any_sequence = false, any_foreign = false;
    for_each_line(bytes, [&](std::string_view line, std::string_view) {
        const LineKind kind = line_kind(line);
        if (kind == LineKind::SingleBytes || kind == LineKind::Wide) any_sequence = true;
        if (kind == LineKind::NotUtf8) any_foreign = true;
    });
    m_utf8 = any_sequence || !any_foreign;
    if (!m_utf8) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size());
    for_each_line(bytes, [&](std::string_view line, std::string_view end) {
        switch (line_kind(line)) {
        case LineKind::Ascii: text += line; break;
        case LineKind::SingleBytes: text += decoded(line); break;
        case LineKind::Wide:
        case LineKind::NotUtf8:
            m_kept_lines.emplace(line);
            text += line;
            break;
        }
        text += end;
    });
    return text;
}

std::string CTextEncoding::encode(std::string_view text) const {
    // A text of ASCII alone (no line kept as its bytes can be in it) is its own bytes.
    if (!m_utf8 || is_ascii(text)) return std::string(text);
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 8);
    for_each_line(text, [&](std::string_view line, std::string_view end) {
        // A line kept as its bytes goes back as it came; so does one of
        // characters beyond U+00FF that only ASCII was typed into.
        if (m_kept_lines.count(std::string(line)) || line_kind(line) == LineKind::Wide)
            bytes += line;
        else
            bytes += single_bytes_to_utf8(line);
        bytes += end;
    });
    return bytes;
}

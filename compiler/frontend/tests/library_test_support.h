// Library files built and read byte by byte in the tests, independently of
// the compiler's own writer and reader: the layout is written out here from
// the file format (magic "Zek", records of kind, length, checksum and data,
// all least significant byte first; token images most significant byte
// first; the end marker the kind 1 alone).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zek_test::lib {

// A token as a library stores it: its kind, the number of a number token, and
// the texts its kind carries (none, one, two, or the lines of an asm token).
struct Tok {
    std::uint32_t kind = 0;
    std::uint16_t value = 0;
    std::vector<std::string> texts;
    bool operator==(const Tok&) const = default;
};

enum class Fields { None, Value, OneText, TwoTexts, Lines };

// What follows the kind in a token's image.
inline Fields fields_of(std::uint32_t kind) {
    switch (kind) {
    case 2: return Fields::Value;
    case 1:
    case 47:
    case 48:
    case 49:
    case 50:
    case 53:
    case 54:
    case 57: return Fields::OneText;
    case 45: return Fields::Lines;
    case 51: return Fields::TwoTexts;
    default: return kind >= 87 && kind <= 95 ? Fields::TwoTexts : Fields::None;
    }
}

inline std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string le32(std::uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
inline std::string be16(std::uint16_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

// The image of a token list: the count, then each token.
inline std::string token_image(const std::vector<Tok>& tokens) {
    std::string out = be32(static_cast<std::uint32_t>(tokens.size()));
    for (const Tok& t : tokens) {
        out += be32(t.kind);
        const Fields f = fields_of(t.kind);
        if (f == Fields::Value) out += be16(t.value);
        if (f == Fields::Lines) out += be16(static_cast<std::uint16_t>(t.texts.size()));
        if (f != Fields::None && f != Fields::Value)
            for (const std::string& text : t.texts) out += text + std::string(1, '\0');
    }
    return out;
}

// The data bytes added with 8-bit wrap-around, the magnitude of that sum
// taken as a signed byte.
inline std::uint8_t checksum(const std::string& data) {
    std::uint8_t sum = 0;
    for (char c : data) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    const int value = sum < 128 ? sum : sum - 256;
    return static_cast<std::uint8_t>(value < 0 ? -value : value);
}

inline std::string record(std::uint32_t kind, const std::string& data) {
    return le32(kind) + le32(static_cast<std::uint32_t>(data.size())) +
           std::string(1, static_cast<char>(checksum(data))) + data;
}
inline std::string version_record(std::uint32_t version) { return record(2, le32(version)); }
inline std::string code_record(const std::vector<Tok>& tokens) { return record(6, token_image(tokens)); }
inline const std::string END_MARKER = le32(1);

// A whole library: magic, version record 2, the records, the end marker.
inline std::string library(const std::vector<std::string>& records) {
    std::string out = "Zek" + version_record(2);
    for (const std::string& r : records) out += r;
    return out + END_MARKER;
}

// Tokens of a few kinds.
inline Tok ident(const std::string& name) { return {1, 0, {name}}; }
inline Tok punct(std::uint32_t kind) { return {kind, 0, {}}; }
inline Tok number(std::uint16_t value) { return {2, value, {}}; }

// The tokens of "void <name>(void) { }".
inline std::vector<Tok> empty_function(const std::string& name) {
    return {punct(13), ident(name), punct(6), punct(13), punct(7), punct(8), punct(9)};
}

// ---------------------------------------------------------------------------
// Reading

struct ReadRecord {
    std::uint32_t kind = 0;
    std::string data;
    std::vector<Tok> tokens;  // kind 6: the token list of the data
};

struct ReadLibrary {
    std::string error;                // empty when the whole file was read up to its end marker
    std::vector<ReadRecord> records;  // the version record included
};

class ByteReader {
public:
    explicit ByteReader(const std::string& bytes) : m_bytes(bytes) {}
    bool left(std::size_t n) const { return m_bytes.size() - m_pos >= n; }
    bool at_end() const { return m_pos == m_bytes.size(); }
    std::uint32_t le32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return v;
    }
    std::uint32_t be32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
        return v;
    }
    std::uint16_t be16() {
        const std::uint16_t high = byte();
        return static_cast<std::uint16_t>((high << 8) | byte());
    }
    std::uint8_t byte() { return static_cast<std::uint8_t>(m_bytes[m_pos++]); }
    std::string take(std::size_t n) {
        std::string s = m_bytes.substr(m_pos, n);
        m_pos += n;
        return s;
    }
    // A NUL-terminated text; false when no NUL is left.
    bool text(std::string* out) {
        const std::size_t nul = m_bytes.find('\0', m_pos);
        if (nul == std::string::npos) return false;
        *out = m_bytes.substr(m_pos, nul - m_pos);
        m_pos = nul + 1;
        return true;
    }

private:
    const std::string& m_bytes;
    std::size_t m_pos = 0;
};

// The tokens of a code record's data; false when the data is not exactly one
// token list.
inline bool read_tokens(const std::string& data, std::vector<Tok>* tokens) {
    ByteReader in(data);
    if (!in.left(4)) return false;
    const std::uint32_t count = in.be32();
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!in.left(4)) return false;
        Tok t;
        t.kind = in.be32();
        const Fields f = fields_of(t.kind);
        std::size_t texts = f == Fields::OneText ? 1 : f == Fields::TwoTexts ? 2 : 0;
        if (f == Fields::Value || f == Fields::Lines) {
            if (!in.left(2)) return false;
            const std::uint16_t v = in.be16();
            if (f == Fields::Value)
                t.value = v;
            else
                texts = v;
        }
        for (std::size_t k = 0; k < texts; ++k) {
            std::string s;
            if (!in.text(&s)) return false;
            t.texts.push_back(s);
        }
        tokens->push_back(t);
    }
    return in.at_end();
}

inline ReadLibrary read_library(const std::string& bytes) {
    ReadLibrary lib;
    ByteReader in(bytes);
    if (!in.left(3) || in.take(3) != "Zek") {
        lib.error = "no magic";
        return lib;
    }
    for (;;) {
        if (!in.left(4)) {
            lib.error = "no end marker";
            return lib;
        }
        ReadRecord r;
        r.kind = in.le32();
        if (r.kind == 1) break;
        if (!in.left(5)) {
            lib.error = "record head cut";
            return lib;
        }
        const std::uint32_t length = in.le32() & 0xFFFFu;
        const std::uint8_t sum = in.byte();
        if (!in.left(length)) {
            lib.error = "record data cut";
            return lib;
        }
        r.data = in.take(length);
        if (checksum(r.data) != sum) {
            lib.error = "checksum";
            return lib;
        }
        if (r.kind == 6 && !read_tokens(r.data, &r.tokens)) {
            lib.error = "token list";
            return lib;
        }
        lib.records.push_back(r);
    }
    if (!in.at_end()) lib.error = "bytes after the end marker";
    return lib;
}

}  // namespace zek_test::lib

// The encoding of a text file shown in an edit control. Text files here are
// UTF-8, while the edit control holds one byte per character: a line of UTF-8
// whose characters all lie below U+0100 is held as those characters' single
// bytes, and written back as UTF-8. A line that cannot be held that way (bytes
// that are not UTF-8, or characters beyond U+00FF) is held as its bytes and
// written back exactly as it was read as long as it is not edited. A file
// whose bytes are not UTF-8 anywhere (an 8-bit file of another system) is
// held and written as its bytes, and so is what is typed into it: one file
// never gets two encodings.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

class CTextEncoding {
public:
    // The text of the file's bytes as the edit control holds it.
    std::string decode(std::string_view bytes);
    // The file's bytes for the edit control's text.
    std::string encode(std::string_view text) const;
    // Whether the file is UTF-8 (a new file is).
    bool utf8() const { return m_utf8; }

private:
    bool m_utf8 = true;
    // Lines of a UTF-8 file held as their bytes.
    std::unordered_set<std::string> m_kept_lines;
};

// A line of UTF-8 as an edit control holds it: its characters' single bytes
// when they all lie below U+0100, else the line unchanged. For the lines of
// reports, which name files.
std::string utf8_to_single_bytes(std::string_view line);
// The other way: each byte of 128 and above as its character in UTF-8.
std::string single_bytes_to_utf8(std::string_view line);

// A table of instructions looked up by mnemonic in any case: the rows are
// grouped by the first letter and the length of their mnemonic when the
// table is compiled, so a look-up compares the word, its letters packed into
// one number, with the one or two rows of its group instead of scanning the
// whole table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>


template <class Row, std::size_t N, std::size_t MaxLength = 6, std::size_t Slots = 4>
class CMnemonicIndex {
public:
    // Every mnemonic is lower case, of 1 to MaxLength letters a to z; a
    // group that would hold more than Slots rows stops the compile.
    constexpr explicit CMnemonicIndex(const std::array<Row, N>& rows) : m_rows(rows) {
        static_assert(N < 255, "a row index fits a byte");
        for (std::size_t i = 0; i < N; ++i) {
            const char* word = rows[i].mnemonic;
            std::size_t length = 0;
            while (word[length]) {
                if (word[length] < 'a' || word[length] > 'z') throw "a mnemonic of letters a to z";
                ++length;
            }
            if (length == 0 || length > MaxLength) throw "a mnemonic of 1 to MaxLength letters";
            m_keys[i] = key_of(std::string_view(word, length));
            std::array<std::uint8_t, Slots>& group = m_groups[group_of(word[0], length)];
            std::size_t slot = 0;
            while (slot < Slots && group[slot]) ++slot;
            if (slot == Slots) throw "too many mnemonics of one first letter and length";
            group[slot] = static_cast<std::uint8_t>(i + 1);
        }
    }

    // The row of the word, in any case; nullptr for no row.
    const Row* find(std::string_view word) const {
        if (word.empty() || word.size() > MaxLength) return nullptr;
        return find_key(key_of(word), word.size(), word[0]);
    }

    // The row of the word at the text, in any case, as find gives it: the
    // word ends at a character of code 32 or below or at ';', as the line
    // readers take a word. With `length`, the word's whole length goes there
    // (a word longer than any mnemonic is read to its end). One walk over the
    // word's characters gives both its end and its key.
    const Row* find_word(const char* word, std::size_t* length = nullptr) const {
        std::uint64_t key = 0;
        std::size_t n = 0;
        for (; n < MaxLength; ++n) {
            const std::uint8_t c = KEY_CHARS[static_cast<unsigned char>(word[n])];
            if (!c) break;
            key = key << 8 | c;
        }
        if (n == MaxLength && KEY_CHARS[static_cast<unsigned char>(word[n])]) {
            if (!length) return nullptr;
            while (KEY_CHARS[static_cast<unsigned char>(word[n])]) ++n;
            *length = n;
            return nullptr;
        }
        if (length) *length = n;
        return n ? find_key(key, n, word[0]) : nullptr;
    }

private:
    static_assert(MaxLength <= sizeof(std::uint64_t), "a mnemonic's letters fit the key");

    // Each character as a key holds it: ORed with 0x20, so that A to Z become
    // a to z and no other character becomes a letter (the keys of other
    // words matter only in that they match none); 0 for a character that
    // ends a word (code 32 or below, ';').
    static constexpr std::array<std::uint8_t, 256> KEY_CHARS = [] {
        std::array<std::uint8_t, 256> chars{};
        for (unsigned c = 0; c < 256; ++c) chars[c] = c <= ' ' || c == ';' ? 0 : static_cast<std::uint8_t>(c | 0x20);
        return chars;
    }();

    // The word's characters as KEY_CHARS holds them, a byte each, the first
    // in the highest: a word's key is a mnemonic's exactly when it is that
    // mnemonic in any case.
    static constexpr std::uint64_t key_of(std::string_view word) {
        std::uint64_t key = 0;
        for (const char c : word) key = key << 8 | static_cast<unsigned char>(c | 0x20);
        return key;
    }

    // The row of the key of a word of 1 to MaxLength characters that begins
    // with `first`.
    const Row* find_key(std::uint64_t key, std::size_t length, char first) const {
        first = static_cast<char>(first | 0x20);
        if (first < 'a' || first > 'z') return nullptr;
        for (const std::uint8_t slot : m_groups[group_of(first, length)]) {
            if (!slot) break;
            if (m_keys[slot - 1] == key) return &m_rows[slot - 1];
        }
        return nullptr;
    }

    static constexpr std::size_t group_of(char first, std::size_t length) {
        return static_cast<std::size_t>(first - 'a') * MaxLength + (length - 1);
    }

    const std::array<Row, N>& m_rows;
    std::array<std::uint64_t, N> m_keys{};
    std::array<std::array<std::uint8_t, Slots>, 26 * MaxLength> m_groups{};
};

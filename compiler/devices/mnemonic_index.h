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
        return find_key(key_of(word), word.size());
    }

    // The row of the word at the text, in any case, as find gives it: the
    // word ends at a character of code 32 or below or at ';', as the line
    // readers take a word. With `length`, the word's whole length goes there
    // (a word longer than any mnemonic is read to its end). One walk over the
    // word's characters gives both its end and its key.
    const Row* find_word(const char* word, std::size_t* length = nullptr) const {
        std::uint64_t key = 0;
        std::size_t n = 0;
        for (; n < MaxLength && is_word_char(word[n]); ++n)
            key |= std::uint64_t{static_cast<unsigned char>(word[n] | 0x20)} << (8 * n);
        if (n == MaxLength && is_word_char(word[n])) {
            if (!length) return nullptr;
            while (is_word_char(word[n])) ++n;
            *length = n;
            return nullptr;
        }
        if (length) *length = n;
        return n ? find_key(key, n) : nullptr;
    }

private:
    static_assert(MaxLength <= sizeof(std::uint64_t), "a mnemonic's letters fit the key");

    // The character belongs to the word: above code 32 and no ';'.
    static constexpr bool is_word_char(char c) { return static_cast<unsigned char>(c) > ' ' && c != ';'; }

    // The row of the key of a word of 1 to MaxLength characters.
    const Row* find_key(std::uint64_t key, std::size_t length) const {
        const char first = static_cast<char>(key & 0xFF);
        if (first < 'a' || first > 'z') return nullptr;
        for (const std::uint8_t slot : m_groups[group_of(first, length)]) {
            if (!slot) break;
            if (m_keys[slot - 1] == key) return &m_rows[slot - 1];
        }
        return nullptr;
    }

    // The word's characters ORed with 0x20, a byte each from the lowest: A
    // to Z become a to z, and no other character becomes a letter, so a
    // word's key is a mnemonic's exactly when it is that mnemonic in any
    // case (the keys of other words matter only in that they match none).
    static constexpr std::uint64_t key_of(std::string_view word) {
        std::uint64_t key = 0;
        for (std::size_t i = 0; i < word.size(); ++i)
            key |= std::uint64_t{static_cast<unsigned char>(word[i] | 0x20)} << (8 * i);
        return key;
    }

    static constexpr std::size_t group_of(char first, std::size_t length) {
        return static_cast<std::size_t>(first - 'a') * MaxLength + (length - 1);
    }

    const std::array<Row, N>& m_rows;
    std::array<std::uint64_t, N> m_keys{};
    std::array<std::array<std::uint8_t, Slots>, 26 * MaxLength> m_groups{};
};

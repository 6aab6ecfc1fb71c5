// The instruction tables' look-up by mnemonic against a plain scan of the
// rows: every mnemonic in any case, and the words around it (a prefix, a
// letter more, each letter changed to its neighbours and to the characters
// beside the letters) find the row the scan finds, or none.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/devices/pic_instructions.h"
#include "compiler/devices/sx_instructions.h"
#include "compiler/support/str.h"

namespace {

std::vector<std::string> words_around(std::string_view mnemonic) {
    const std::string lower(mnemonic);
    std::string upper = lower, mixed = lower;
    for (char& c : upper) c = static_cast<char>(c - 'a' + 'A');
    for (std::size_t i = 0; i < mixed.size(); i += 2) mixed[i] = static_cast<char>(mixed[i] - 'a' + 'A');
    std::vector<std::string> words = {
        lower, upper, mixed, lower.substr(0, lower.size() - 1), lower + "x", upper + "X", lower + "1", " " + lower, ""};
    for (std::size_t i = 0; i < lower.size(); ++i) {
        for (const char c : {'@', '[', '`', '{', '0', static_cast<char>(lower[i] + 1), static_cast<char>(lower[i] - 1),
                             static_cast<char>(upper[i] + 1), '\0', '\x80'}) {
            std::string changed = lower;
            changed[i] = c;
            words.push_back(changed);
        }
    }
    return words;
}

template <class Row>
const Row* by_scan(std::span<const Row> rows, std::string_view word) {
    for (const Row& row : rows)
        if (equal_nocase(row.mnemonic, word)) return &row;
    return nullptr;
}

template <class Row, class Find>
void expect_found_as_scanned(std::span<const Row> rows, Find find) {
    for (const Row& row : rows) {
        EXPECT_EQ(find(row.mnemonic), &row) << row.mnemonic;
        for (const std::string& word : words_around(row.mnemonic))
            EXPECT_EQ(find(word), by_scan(rows, word)) << "'" << word << "' around " << row.mnemonic;
    }
}

}  // namespace

TEST(MnemonicLookUp, FindsWhatAScanOfThePicTableFinds) {
    expect_found_as_scanned(pic_instructions(), [](std::string_view w) { return pic_instruction(w); });
}

TEST(MnemonicLookUp, FindsWhatAScanOfTheSxTableFinds) {
    expect_found_as_scanned(sx_instructions(), [](std::string_view w) { return sx_instruction(w); });
}

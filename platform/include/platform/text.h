// Comparisons of names that the system takes without regard to case.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// True when both texts are equal with the ASCII letters compared without
// regard to case (whatever the locale; no other character folds).
inline bool equal_ignoring_case(std::string_view a, std::string_view b) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

}  // namespace platform

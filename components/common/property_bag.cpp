/*
 * Holds named integers in the order written and converts them to and from lines of text. Writing
 * appends and reading searches from the back, which is how a repeated name takes its last value.
 * Parsing is all or nothing: one bad line discards the bag built so far.
 */
#include "components/common/property_bag.h"

#include <charconv>

#include "platform/text.h"

namespace tessarin {

void PropertyBag::write(std::string name, std::int32_t value) { m_entries.emplace_back(std::move(name), value); }

std::int32_t PropertyBag::read(std::string_view name, std::int32_t fallback) const {
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        if (platform::equal_ignoring_case(it->first, name)) return it->second;
    return fallback;
}

std::vector<std::uint8_t> PropertyBag::bytes() const {
    std::string text;
    for (const auto& [name, value] : m_entries) text += name + "=" + std::to_string(value) + "\n";
    return {text.begin(), text.end()};
}

std::optional<PropertyBag> PropertyBag::parse(const std::vector<std::uint8_t>& bytes) {
    PropertyBag bag;
    const std::string text(bytes.begin(), bytes.end());
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        // When the last line has no line feed, end is text.size(), so start passes the end and the
        // loop stops.
        start = end + 1;
        if (line.empty()) continue;
        const std::size_t equals = line.find('=');
        // The first '=' splits the line, so "A=B=1" has the value text "B=1" and fails below; an
        // empty name is refused here.
        if (equals == std::string_view::npos || equals == 0) return std::nullopt;
        std::int32_t value = 0;
        const char* first = line.data() + equals + 1;
        const char* last = line.data() + line.size();
        const auto [ptr, error] = std::from_chars(first, last, value);
        // from_chars stops at the first character it cannot use, so ptr must reach last: "12x" and
        // "12" followed by a carriage return are refused, as are values beyond 32 bits.
        if (error != std::errc() || ptr != last || first == last) return std::nullopt;
        bag.write(std::string(line.substr(0, equals)), value);
    }
    return bag;
}

}  // namespace tessarin

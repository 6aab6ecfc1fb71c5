// The stored properties of the LCD, switch-bank and LED-bank components.
//
// Layout of the bag in the component's part of a document: one stream named
// "Contents" holding ASCII text, one property per line, "Name=Value" and a
// line feed, Value a signed decimal 32-bit number, in the order the control
// saved them; for example an LED bank of two:
//   LEDCount=2
//   LEDColour=1
//   Port0=1
//   Bit0=0
//   Port1=-1
//   Bit1=-1
// `gsf dump` of the document shows the lines as they are. Names compare
// without regard to case; a name given twice takes the last value. A line
// without '=' or with a value that is no number makes the whole bag
// unreadable.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessarin {

inline constexpr const char* kContentsStream = "Contents";

class PropertyBag {
public:
    void write(std::string name, std::int32_t value);
    // The value of a name, or fallback when the bag has none.
    std::int32_t read(std::string_view name, std::int32_t fallback) const;
    const std::vector<std::pair<std::string, std::int32_t>>& entries() const { return m_entries; }

    std::vector<std::uint8_t> bytes() const;
    // Nothing when the bytes are no bag of this layout.
    static std::optional<PropertyBag> parse(const std::vector<std::uint8_t>& bytes);

private:
    std::vector<std::pair<std::string, std::int32_t>> m_entries;
};

}  // namespace tessarin

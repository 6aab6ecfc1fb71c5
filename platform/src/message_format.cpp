/*
 * Expands numbered inserts in one left-to-right pass: format_message finds %1 to %99, each with an
 * optional format letter between exclamation marks, and insert appends the argument. Inserted text
 * goes straight to the output and is not scanned again, so a percent sign inside an argument stays
 * literal. An insert that cannot be expanded is copied through as written.
 */
#include "platform/message_format.h"

#include <cstdio>
#include <vector>

namespace platform {

namespace {

std::string as_text(const MessageArgument& argument) {
    if (const std::string* text = std::get_if<std::string>(&argument)) return *text;
    return std::to_string(std::get<long long>(argument));
}

// One argument in a printf-style format letter; false when the letter is not one we know.
bool insert(std::string& out, const MessageArgument& argument, char format) {
    const long long* number = std::get_if<long long>(&argument);
    char buffer[32];
    switch (format) {
    case 's': out += as_text(argument); return true;
    case 'd':
    case 'i':
        if (!number) return false;
        out += std::to_string(*number);
        return true;
    case 'u':
        if (!number) return false;
        // Only the low 32 bits count, so -1 comes out as 4294967295.
        out += std::to_string(static_cast<unsigned long>(static_cast<unsigned long long>(*number) & 0xFFFFFFFFu));
        return true;
    case 'x':
    case 'X':
        if (!number) return false;
        std::snprintf(buffer, sizeof buffer, format == 'x' ? "%lx" : "%lX",
                      static_cast<unsigned long>(static_cast<unsigned long long>(*number) & 0xFFFFFFFFu));
        out += buffer;
        return true;
    case 'c':
        if (!number) return false;
        out += static_cast<char>(*number);
        return true;
    default: return false;
    }
}

}  // namespace

std::string format_message(std::string_view pattern, std::initializer_list<MessageArgument> arguments) {
    const std::vector<MessageArgument> args(arguments);
    std::string out;
    out.reserve(pattern.size() + 16);
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c != '%' || i + 1 >= pattern.size()) {
            out += c;
            ++i;
            continue;
        }
        if (pattern[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        std::size_t j = i + 1;
        std::size_t index = 0;
        // At most two digits are taken: "%123" is insert 12 followed by a literal 3.
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && j - i <= 2)
            index = index * 10 + static_cast<std::size_t>(pattern[j++] - '0');
        if (j == i + 1 || index == 0) {
            out += c;
            ++i;
            continue;
        }
        char format = 's';
        std::size_t end = j;
        // Just one letter fits between the marks: for "%1!x!" at i = 0, j is 2 and end is 5.
        // "%1!08x!" does not match, so argument 1 goes in as text and "!08x!" follows literally.
        if (j + 2 < pattern.size() && pattern[j] == '!' && pattern[j + 2] == '!') {
            format = pattern[j + 1];
            end = j + 3;
        }
        // insert appends nothing when it answers false, so the raw insert can still be copied
        // whole.
        if (index > args.size() || !insert(out, args[index - 1], format)) {
            out.append(pattern.substr(i, end - i));
        }
        i = end;
    }
    return out;
}

}  // namespace platform

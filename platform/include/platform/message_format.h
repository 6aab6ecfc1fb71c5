// Inserts into message texts, as the string tables write them: "%1!s!" is the
// first argument as text, "%2!d!" the second as a signed number; "%1" alone is
// the first argument as it was given, "%%" a per-cent sign.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace platform {

using MessageArgument = std::variant<long long, std::string>;

// The text with every insert replaced. An insert whose number has no argument,
// or whose format is not one of s, d, i, u, x, X, c, is kept as written, so a
// wrong table entry shows itself instead of reading past the arguments.
std::string format_message(std::string_view pattern, std::initializer_list<MessageArgument> arguments);

}  // namespace platform

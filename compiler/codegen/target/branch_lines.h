// The lines of a compare-and-branch sequence as a target builds them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "compiler/codegen/target/line_array.h"

// Collects lines, each given its line end ("\r\n"). Self is the target's own
// kind of it, which names the target's jump instruction (JUMP, "\tgoto " or
// "\tjmp ") and may add lines of its own; every call hands Self back, so that
// a sequence reads as one chain.
template <class Self>
class CBranchLinesOf {
public:
    Self& add(std::string_view line) { return add_parts(line, {}); }
    Self& add(const std::string& line) { return add(std::string_view(line)); }
    Self& add(const char* line) { return add(std::string_view(line)); }
    Self& jump(std::string_view label) { return add_parts(Self::JUMP, label); }
    CLineArrayPtr take() { return std::move(m_lines); }

private:
    // The line of the two parts and its line end, made in one string.
    Self& add_parts(std::string_view first, std::string_view second) {
        std::string line;
        line.reserve(first.size() + second.size() + 2);
        line.append(first).append(second).append("\r\n");
        m_lines->add(std::move(line));
        return static_cast<Self&>(*this);
    }

    CLineArrayPtr m_lines = std::make_unique<CLineArray>();
};

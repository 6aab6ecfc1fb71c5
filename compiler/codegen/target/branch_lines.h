// The lines of a compare-and-branch sequence as a target builds them.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "compiler/codegen/target/line_array.h"

// Collects lines, each given its line end ("\r\n"). Self is the target's own
// kind of it, which names the target's jump instruction (JUMP, "\tgoto " or
// "\tjmp ") and may add lines of its own; every call hands Self back, so that
// a sequence reads as one chain.
template <class Self>
class CBranchLinesOf {
public:
    Self& add(const std::string& line) {
        m_lines->add(line + "\r\n");
        return static_cast<Self&>(*this);
    }
    Self& jump(const std::string& label) { return add(Self::JUMP + label); }
    CLineArrayPtr take() { return std::move(m_lines); }

private:
    CLineArrayPtr m_lines = std::make_unique<CLineArray>();
};

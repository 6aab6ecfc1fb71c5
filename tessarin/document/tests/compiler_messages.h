// Reading the C compiler's error file in the tests that hold its refusals
// against the flowchart's own check.
#pragma once

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace icon_fixture {

// The line numbers of the compiler's error reports ("line   12: ..."); its
// warnings are left out.
inline std::set<int> error_lines(const std::string& err) {
    std::set<int> lines;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("line", 0) == 0) lines.insert(std::atoi(line.c_str() + 4));
    return lines;
}

}  // namespace icon_fixture

// The lines that one code-generator target operation hands back.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// The result of a line-array operation of the target: its lines in order, each
// a text of its own without a line end (or, for the operations that say so,
// already ending in "\r\n").
//
// Ownership: an operation returns its array as a CLineArrayPtr, so the caller
// owns the array and every line in it from the moment the call returns, and
// nothing can be freed twice or forgotten. A null pointer is the "null array"
// of an operation that has no lines to give (the loop tests use it to say that
// they have no special form). The number of lines is count(); there is no
// separate count out-parameter to keep in step with the array.
class CLineArray {
public:
    CLineArray() = default;
    CLineArray(std::initializer_list<std::string> lines) : m_lines(lines) {}

    void add(std::string line) { m_lines.push_back(std::move(line)); }

    int count() const { return static_cast<int>(m_lines.size()); }
    const std::string& line(int i) const { return m_lines[static_cast<std::size_t>(i)]; }
    std::string& line(int i) { return m_lines[static_cast<std::size_t>(i)]; }

    const std::vector<std::string>& lines() const { return m_lines; }
    std::vector<std::string>& lines() { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

using CLineArrayPtr = std::unique_ptr<CLineArray>;

// A new array holding the lines, in order.
inline CLineArrayPtr make_line_array(std::initializer_list<std::string> lines) {
    return std::make_unique<CLineArray>(lines);
}

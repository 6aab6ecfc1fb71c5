// remdo: adapts the compiler's SX assembly for the SX48 and SX52 chips (flat
// addressing with "@" jumps and calls, retp returns, their bank layout) and
// hands the result to the Fenwick tool.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace remdo {

// The input split into lines, each with its line feed (the last one without,
// when the file does not end in one).
std::vector<std::string> split_lines(const std::string& text);

// The rewritten lines, header first, each ending in a line feed unless it is
// an input line kept as it was.
std::vector<std::string> rewrite(const std::vector<std::string>& input);

// TEMP.ASM in the input's folder (split at '/' or '\\'), or in the current
// folder when the path names none.
std::string output_path(const std::string& input_path);

// Runs the tool with the file as its one argument; its exit code, or a
// negative value with problem set when it could not be run or did not end.
using ToolRunner = std::function<int(const std::string& tool, const std::string& file, std::string& problem)>;
int run_tool(const std::string& tool, const std::string& file, std::string& problem);

// The program: arguments as main has them (without the program name).
// 0 when TEMP.ASM was written and the tool ended with 0; else 1, with a
// message on err that says why (for a failed tool: its name and how it
// ended). -h, --help or -? prints the banner and the usage on out and ends
// with 0; a switch remdo does not know, or a command line without the tool
// and the file, is refused on err with the usage (1).
int remdo_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const ToolRunner& runner = run_tool);

}  // namespace remdo

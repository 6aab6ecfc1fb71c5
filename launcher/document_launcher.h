// _Quenby: opens one document of a product by starting the product's program
// with the file that the document's header names. The product is chosen by
// the program's own file name, so one program serves any product.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace launcher {

// The program's path less everything up to its last '_' and everything from
// the first '.' after that ("x_Other.b" gives "Other").
std::string document_key_word(const std::string& program_path);

// The arguments joined with blanks and trimmed: one path, even when its
// blanks split it into several arguments.
std::string document_parameter(const std::vector<std::string>& args);

// The name in a document's header: the bytes from offset 4 (at most 500 of
// them) up to the first '>', less their last two characters. False when there
// is no '>'.
bool document_name_from_header(const std::string& file_bytes, std::string& name);

// The product's folders and program, from the registry.
struct ProductPaths {
    std::string files_path;  // put in front of the document name
    std::string exe_path;    // the program to start
    std::string extension;   // put behind the document name
};

// The product's program and arguments for a document name ("-c <word> <name>"
// gives the arguments "-c", word and the path).
std::vector<std::string> document_command(const ProductPaths& paths, const std::string& name);

// The usage text: the program's name, its one argument and the registry key
// its name selects.
std::string document_launcher_usage(const std::string& program_path);

// The program. Starts the product through start (argument vector, not
// waited for); 0 when it was started, -1 when nothing was.
using Starter = std::function<bool(const std::vector<std::string>& argv, std::string& problem)>;
int document_launcher_main(const std::string& program_path, const std::vector<std::string>& args, const Starter& start);

}  // namespace launcher

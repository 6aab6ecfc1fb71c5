// What a fuzz target of the readers gives the runner (fuzz/runner.cpp), in the
// form libFuzzer knows, and the little each target needs around its reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads one input; the return value is not used.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Optional: seeds the target makes itself, added to those on the command line.
void zek_fuzz_seeds(std::vector<std::string>& seeds);
// Optional: words the mutator inserts.
void zek_fuzz_dictionary(std::vector<std::string>& words);

namespace zek_fuzz {

// A folder of this run for the files a reader needs (in /dev/shm when there
// is one), removed when the program ends. Message boxes stay silent from the
// first call on: a reader's complaint is its normal answer to a bad input.
const std::string& work_folder();
// Writes the input into the work folder under name; its path.
std::string write_input(const std::string& name, const std::uint8_t* data, std::size_t size);
// The whole file, or empty.
std::string read_file(const std::string& path);

}  // namespace zek_fuzz

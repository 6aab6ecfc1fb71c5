// Library files (.lib): C sources kept preprocessed but not compiled, one
// token list per source. The layout is the magic "Zek", a version record
// (kind 2, the number 2), one code record (kind 6) per source holding the
// image of its token list, and the end marker (the kind 1 alone).
//
// A program that names a library compiles every code record again, one unit
// after the other, into its own compiler object.
#pragma once

#include <cstddef>
#include <cstdint>

class CCompiler;
class CTokenList;
struct CCompileOptions;
struct CUnitCounters;

inline constexpr unsigned LIBRARY_FORMAT_VERSION = 2;
// The most code records (and records of unknown kinds) a library is read with:
// reading fails right after the one past this many.
inline constexpr unsigned MAX_LIBRARY_RECORDS = 513;

// Creates (or empties) the library and writes its magic and version record.
// False when the file cannot be created or written.
bool write_library_header(const char* path);
// Appends the end marker to an existing library. False when it cannot be
// opened or written.
bool append_library_end_marker(const char* path);

// The size of the list's image in a code record; a list whose image is larger
// than a record can hold (CRecord::MAX_LENGTH) cannot go into a library.
std::size_t library_image_size(const CTokenList& list);

// Appends the list to the end of an existing library as one code record.
// 1, or 0 when the library cannot be opened ("Can not open file '%s'"), the
// image is too large for a record or cannot be made, or the write fails
// (each reported as a plain line).
int append_library_record(const char* path, const CTokenList& list);

// The outcome of reading a library.
enum LibraryImportResult : int {
    LIBRARY_IMPORTED = 1,       // read and compiled up to the end marker
    LIBRARY_DAMAGED = 2,        // no library, a damaged record or token list, too many records
    LIBRARY_TOO_NEW = 3,        // the version is above LIBRARY_FORMAT_VERSION
    LIBRARY_UNOPENABLE = 4,     // the file cannot be opened
    LIBRARY_APPEND_FAILED = 5,  // a code record could not be added to the output library
};

// Who reads the library, which decides what is reported. The development
// environment turns the result into messages of its own; the command line
// reports every failure into the error file, and reads a library of a newer
// version on after saying so.
enum class LibraryReader { Environment, CommandLine };

// Reads the library at input_path and compiles each code record as one unit
// of the compiler object, with the options and the counters. With an output
// library given, each code record is first appended to it as it stands. A
// progress line with the path comes first; errors in the library's code are
// reported in the library's form (no line) and fail the compile.
int import_library(const char* output_library, const char* input_path, CCompiler& compiler, CCompileOptions* options,
                   CUnitCounters* counters, LibraryReader reader = LibraryReader::Environment);

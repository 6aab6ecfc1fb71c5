// Library files (.lib): the magic "Zek", a version record, one code record per
// source, and the end marker.
#pragma once

inline constexpr unsigned LIBRARY_FORMAT_VERSION = 2;

// Creates (or empties) the library and writes its magic and version record.
// False when the file cannot be created or written.
bool write_library_header(const char* path);
// Appends the end marker to an existing library. False when it cannot be
// opened or written.
bool append_library_end_marker(const char* path);

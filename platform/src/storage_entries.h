// The entries of the compound file library (libzek_platform_storage.so),
// which the platform layer loads on the first compound file read or written.
#pragma once

#include "platform/storage.h"

#include <string>

namespace platform {

inline constexpr const char* STORAGE_LIBRARY = "libzek_platform_storage.so";

// Reads the file into `root` (empty on the way in); throws StorageError.
using LoadCompoundFile = void (*)(const std::string& path, Storage& root);
inline constexpr const char* LOAD_COMPOUND_FILE_ENTRY = "zek_load_compound_file";
// Writes the tree as the file; throws StorageError.
using SaveCompoundFile = void (*)(const std::string& path, const Storage& root);
inline constexpr const char* SAVE_COMPOUND_FILE_ENTRY = "zek_save_compound_file";

}  // namespace platform

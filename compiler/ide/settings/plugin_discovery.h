// Finding the programmer plug-in: the first shared library in the program
// folder that exports the plug-in's five entry points is recorded in the
// settings, once per settings file. Libraries are only read (their dynamic
// symbol tables), never loaded, so finding one runs none of its code.
#pragma once

#include <string>
#include <vector>

// The names of the functions and objects a shared library exports (defined,
// global or weak, default visibility), read from its ELF dynamic symbol table.
// False with problem set for a file that is not an ELF shared object or is
// cut short or inconsistent; no input reads outside the file.
bool read_exported_symbols(const std::string& path, std::vector<std::string>& names, std::string& problem);

// The entry points a library must export to be taken as the programmer plug-in.
extern const char* const PROGRAMMER_PLUGIN_ENTRIES[5];
bool exports_programmer_entries(const std::vector<std::string>& names);

// Runs the discovery when [SXTools] Internal is absent: writes Internal = 0,
// then for the first "*.so" of program_folder (in name order) that exports the
// entries writes Internal = 1 and InternalDLL = its path. Returns that path,
// or empty when nothing was recorded (also when discovery had run before).
std::string discover_programmer_plugin(const std::string& program_folder);

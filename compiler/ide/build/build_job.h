// A build of the development environment without its windows. The windows
// gather everything a build needs on their own thread (the settings, the
// texts of open source windows), and the build then runs on a worker thread
// in a compile context of its own: nothing of it reaches another compile, and
// its reports go to the sink it is given, in the order they are made.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compiler/codegen/options/options.h"

struct CDeviceInfo;
class COutputSink;

// What a build reads from zekw.ini, for the chip it builds for.
struct CBuildSettings {
    CCompileOptions options{};
    int insert_c_sources = 0;
    // [DefLibs] Library 1-5 that are not empty, in order.
    std::vector<std::string> default_libraries;
    bool compile = true;         // [Build options] Compile: Build does anything at all
    bool assemble_after = true;  // [Build options] Assemble: Build goes on to assemble
};
CBuildSettings read_build_settings(const CDeviceInfo& chip);
// The chip section's Include. Left unset, an SX chip's include file from the
// installation when it is there, else none, as the command line's -P gives
// an SX chip none: a missing file would stop every build of the chip.
std::string chip_include_setting(const CDeviceInfo& chip);

enum class BuildKind {
    File,            // one C text into an assembly file
    ProgramProject,  // the project's C files and libraries into an assembly file
    LibraryProject,  // the project's C files and libraries into a library
};

struct CBuildSource {
    std::string path;
    // The text of the window that shows the file, as edited; without one the
    // file is read from disk.
    std::optional<std::string> text;
};

struct CBuildJob {
    BuildKind kind = BuildKind::File;
    const CDeviceInfo* chip = nullptr;
    std::vector<CBuildSource> sources;
    std::string output;  // the assembly file, or the library of a library project
    CBuildSettings settings;
    // Called on the build's thread after each C source was preprocessed and
    // before it is compiled (tests hold a build there, or make it fail).
    std::function<void(const std::string& path)> after_preprocess;
};

struct CBuildOutcome {
    bool succeeded = false;  // "No errors" was reported
    std::string output;
};

// The assembly file of a C file: its path without the extension and ".ASM"
// for the PIC family, ".SCN" for the SX family.
std::string c_file_output_name(const std::string& path, const CDeviceInfo& chip);

// Starts the library file of a library project: "" when it was written, else
// the report that refuses the build.
std::string begin_library_output(const std::string& output);

// Runs the build on the calling thread. Whatever happens inside it (a fault
// of the compiler, a throwing hook), it returns: the fault is reported as
// "Internal compiler error".
CBuildOutcome run_build(const CBuildJob& job, COutputSink* sink);

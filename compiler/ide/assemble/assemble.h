// Assembling and programming an assembly file, as the assembly window's
// Assemble, Build and Program commands do it, without the window: the
// external assembler started from its setting with the file as one word (and
// stopped at a time limit), or for SX chips the internal assembler, which
// writes the listing and the HEX file and hands the program's word image to
// a programmer plug-in from the program folder.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/process.h"

#include "compiler/sxasm/sx_image.h"

struct CDeviceInfo;

// What the steps show; the Listing and Output windows implement it.
class CAssembleReporter {
public:
    virtual ~CAssembleReporter() = default;
    // The listing file exists: show it in the Listing window.
    virtual void show_listing(const std::string& listing_path) = 0;
    // The error file exists: load it into the Output window ("No errors"
    // when it is empty).
    virtual void show_error_file(const std::string& error_path) = 0;
    // One line of our own in the Output window.
    virtual void report_line(const std::string& text) = 0;
    // An assembling starts (the assembler's own reports may follow at once),
    // and a command's road (Assemble, Build, Program) ends: ok when every
    // step it took succeeded (the HEX file written, the chip programmed when
    // it was asked for). What the user is shown of a build, its file first
    // and its end line last.
    virtual void assembling_starts() {}
    virtual void road_ended(bool /*ok*/) {}
    // Build asked for programming after assembling: run Program on the same
    // file (the window posts its command 143), whose end then ends the road.
    virtual void request_program() = 0;
    // The image the plug-in is about to get (for the views that show it).
    virtual void image_ready(const SXprgImage&) {}
};

// The tools a fresh installation works with: the Options dialog's Default
// button puts them in, and a setting that was never written reads as them.
// The package's programmer, velmo, programs PIC chips; SX chips are
// programmed through the plug-in, and the package has no SX simulator.
inline constexpr const char* DEFAULT_PROGRAMMER = "velmo";
// gpsim with its windows on the program's symbol file, which the assembler writes beside it.
inline constexpr const char* DEFAULT_SIMULATOR = "gpsim -s %name%.COD";
inline constexpr const char* DEFAULT_PLUGIN = "libzekquillet.so";
// The default of a [Tools] (PIC) or [SXTools] (SX) key, "Programmer" or "Simulator".
std::string default_tool(const CDeviceInfo& chip, const std::string& key);
// The setting of the chip's family: [Tools] or [SXTools], with default_tool
// when it was never written (an empty value stays empty: no tool).
std::string read_tool_setting(const CDeviceInfo& chip, const std::string& key,
                              const std::string& settings_file = "zekw.ini");

// Whether a command's program is the package's PIC programmer (velmo), by its name.
bool starts_pic_programmer(const std::string& program);

// The family of chips an assembly file is for, and its chip where the file
// names one. Its chip line decides: an SX DEVICE line; for a PIC a LIST with
// P=, a PROCESSOR line or the include of a chip's register file (p16f877.inc).
// Without one its extension does: .SCN and .SRC are SX assembly. Family 0:
// the file does not say.
struct CAsmFileChip {
    std::uint32_t family = 0;
    const CDeviceInfo* chip = nullptr;
};
CAsmFileChip asm_file_chip(const std::string& path, const std::string& text);

// The chip that Assemble, Build and Program of an assembly file go by: the
// target when the file is for the target's family or does not say, else the
// chip the file names, whose family's assembler and programmer then take it.
// Null when the file is for the other family and names no chip of it;
// refusal then says so, naming the file's family and the target.
const CDeviceInfo* chip_for_asm_file(const std::string& path, const std::string& text, const CDeviceInfo& target,
                                     std::string& refusal);

// The settings the steps read for the current chip.
struct CAssembleSetup {
    const CDeviceInfo* chip = nullptr;  // the chip the file is for: its program memory and reset word
    bool sx_family = false;
    bool internal = false;             // [SXTools] Internal: SX chips assembled inside
    std::string assembler;             // the command line, or for internal assembling the plug-in ("_": none)
    std::string programmer;            // [Tools] or [SXTools] Programmer
    bool program_after_build = false;  // [Build options] Program
};

// Reads them from the settings file for the chip (its section is its name).
CAssembleSetup read_assemble_setup(const CDeviceInfo& chip, const std::string& settings_file = "zekw.ini");

struct CAssembleOptions {
    int timeout_ms = 60000;      // the external assembler is stopped after this long
    std::string program_folder;  // where plug-ins and tools are looked for; empty: the program's own
};

// The file names of an assembly file: its path without the extension and
// ".LST", ".ERR", ".HEX".
struct CAssembleFiles {
    explicit CAssembleFiles(const std::string& asm_path);
    std::string source, listing, errors, hex;
};

// The lines of a tool's report that the Output window shows: the non-empty
// ones, without their line ends (LF or CR LF).
std::vector<std::string> report_lines(const std::string& text);

// The exports a programmer plug-in must have.
inline constexpr const char* PLUGIN_EXPORTS[] = {"SXprg_Init", "SXprg_Setup", "SXprg_Read", "SXprg_Erase",
                                                 "SXprg_Program"};

// The file a plug-in setting names in the program folder: a name ending in
// ".dll" reads ".so", also with "lib" in front when only that exists.
// Empty when the setting names a folder other than the program folder.
std::string plugin_file_name(const std::string& setting, const std::string& program_folder);

// The Options dialog's check of a chosen library: "" when it loads from the
// program folder and has every export, else "Wrong library".
std::string plugin_library_problem(const std::string& setting, const std::string& program_folder);

// The assembly window's state that the commands share.
class CAsmCommands {
public:
    CAsmCommands(std::string asm_path, CAssembleSetup setup, CAssembleReporter& reporter,
                 CAssembleOptions options = {});

    // Assemble, and Build, which then programs when the settings
    // ask for it. The window has saved its text into the file before.
    void assemble(bool build);
    // Program: starts the programmer on the HEX file without waiting for it;
    // what it writes (standard output and error) goes into output_file, and
    // on_end is called on the run's own thread when it has ended. Null when
    // no programmer is set or it could not start (after saying why). The
    // package's programmer is told the chip the file is for ("-dev"), and is
    // never started for an SX chip.
    std::unique_ptr<platform::ProcessRun> start_program(const std::string& output_file,
                                                        platform::ProcessRun::Completion on_end);
    // Shows what the programmer wrote and how it ended in the Output window.
    void program_ended(const platform::ProcessResult& result, const std::string& output_file);
    // Whether Program goes to the programmer plug-in (an SX chip assembled
    // inside) rather than to a programmer program.
    bool programs_with_plugin() const { return m_setup.sx_family && m_setup.internal; }
    // Program through the plug-in: the file is assembled again (its listing
    // and HEX file written) and its image handed to the plug-in; after a
    // failed assembling nothing is programmed. What happened goes to the
    // Output window.
    void program_with_plugin();

    // Assemble and Build for a caller that must not wait for an outside
    // assembler (a window): whether this assembling runs one, its start
    // (null when it did not start, after saying why; on_end is called on the
    // run's own thread), and what assemble does after it once it has ended.
    bool assembles_outside() const;
    std::unique_ptr<platform::ProcessRun> start_outside(platform::ProcessRun::Completion on_end);
    void outside_ended(const platform::ProcessResult& result, bool build);

    bool program_after() const { return m_program_after; }
    const CAssembleFiles& files() const { return m_files; }

private:
    platform::ProcessOptions outside_options() const;
    void finish_assembling(bool build);
    void assemble_inside(bool build);
    // The internal assembler's image of the file; false when it failed
    // (its reports made). The HEX file is written when it succeeded.
    bool assemble_image(SXprgImage& image);
    // Hands the image to the plug-in. A programming failure's text is also
    // written as the whole error file; a plug-in that cannot be used has
    // been named in a box.
    struct CPluginOutcome {
        bool programmed = false;
        bool cancelled = false;
        std::string problem;            // why nothing (or not all) was programmed
        bool wrote_error_file = false;  // problem is the error file's whole text
    };
    CPluginOutcome run_plugin(SXprgImage& image);
    // The line that tells how a plug-in's programming ended, when no error
    // file says it: empty when it does.
    std::string plugin_outcome_line(const CPluginOutcome& outcome) const;
    // A step of Program refused before anything was programmed: its box,
    // the same text in the Output window, and the road's end.
    void refuse_programming(const std::string& text);
    void after_assemble();
    std::string folder() const;

    CAssembleFiles m_files;
    CAssembleSetup m_setup;
    CAssembleReporter& m_reporter;
    CAssembleOptions m_options;
    bool m_program_after = false;
    bool m_started = false;    // the external assembler of the last run started
    bool m_assembled = false;  // the last assembling succeeded and wrote the HEX file
    // What the plug-in did in the last Build with Program of an SX chip
    // assembled inside; empty when it was not called.
    std::optional<CPluginOutcome> m_plugin_outcome;
    // The listing as it was before the last assembling: one it left as it
    // was is an earlier run's, and is not shown as this one's.
    platform::FileIdentity m_listing_before;
};

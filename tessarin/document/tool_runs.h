// "Compile to ASM" and "Compile to PIC" after the C file has been generated:
// the compiler, the assembler and (for the chip) the programmer, started one
// after the other from the user's settings, each judged by its exit code and
// the file it had to write. A run never blocks its caller: each tool runs as a
// child process, and the next step is taken on the caller's thread when the
// host delivers the call that the tool's end posted.
#pragma once

#include "platform/file.h"
#include "tessarin/document/tool_settings.h"

#include <functional>
#include <memory>
#include <utility>
#include <optional>
#include <string>
#include <vector>

namespace platform {
class ProcessRun;
struct ProcessResult;
}  // namespace platform

namespace tessarin {

// Every "%p" replaced by the device name.
std::string ExpandDeviceName(const std::string& text, const std::string& device);

// Files are found without regard to the case of their names.
// True when the expected output exists. Otherwise false, with text set to the
// first lines of the error file (at most 10, each followed by "\n"), or to
// IDS_NO_ERROR_INFORMATION when the error file cannot be read.
bool ReadErrFile(const std::string& error_file, const std::string& expected_output, std::string& text);

// True when the first file is missing, the second is missing, or the second
// was written later than the first (in whole seconds).
bool CompareFileTimes(const std::string& first, const std::string& second);

// The files of a run, named after the C file.
struct ToolRunFiles {
    std::string c_source;
    std::string assembly;  // base + ".asm"
    std::string errors;    // base + ".err": the compiler and the assembler both report there
    std::string hex;       // base + ".hex"
    // Every file the run writes, found without regard to case: the four
    // above and what the assembler writes beside them (its listing, its
    // object or symbol file, the HEX file's halves). A flowchart under one of
    // these names would be lost to its own run.
    std::vector<std::string> written;
};
ToolRunFiles tool_run_files(const std::string& c_file);

// The configuration word (word 0x2007 of a 14-bit PIC, bytes 0x400E and
// 0x400F of the image) in the HEX file that the last compile of the C file
// wrote; none when there is no such file, it is no Intel HEX file whole, or
// it holds no configuration word.
std::optional<unsigned> compiled_configuration_word(const std::string& c_file);

// What one run needs; the caller reads the settings afresh for every run.
struct ToolRunRequest {
    enum class Goal { Asm, Pic };
    Goal goal = Goal::Asm;
    std::string c_file;         // the generated C file
    std::string device;         // the target's name, for "%p"
    std::string configuration;  // the document's text for the assembler
    CompilerSettings settings;
    std::string config_programmer;  // the programmer that takes no configuration words
    std::string program_folder;     // where a tool named without a folder is looked for first
    int timeout_ms = 30000;         // how long a tool may run before it is ended
};

// The tools' command lines as argument vectors: the setting split into words
// (shell rules) with "%p" expanded in each, then every file and configuration
// word as one argument. No words when the setting is empty or cannot be read.
struct ToolCommand {
    std::vector<std::string> words;
    std::string text;  // the command line as the messages show it
};
ToolCommand compiler_command(const ToolRunRequest& request, const ToolRunFiles& files);
ToolCommand assembler_command(const ToolRunRequest& request, const ToolRunFiles& files);
ToolCommand programmer_command(const ToolRunRequest& request, const ToolRunFiles& files);

// Whether the Programmer setting names the configurable programmer (in any
// case): it is then told the device ("-dev" and the device's name before the
// HEX file), and the configuration text stays with it.
bool names_config_programmer(const ToolRunRequest& request);

// Whether the configuration text goes to the assembler: not when it is empty,
// nor when the Programmer setting names the configurable programmer (in any
// case).
bool passes_configuration(const ToolRunRequest& request);

// How a run reaches the user-interface thread. Messages go through the
// document's requests (Requests(), with a stop sign).
class IToolRunHost {
public:
    virtual ~IToolRunHost() = default;
    // Calls step later on the user-interface thread. It is called from the
    // thread that watched a tool, and must not wait for the user interface.
    virtual void post_to_ui(std::function<void()> step) = 0;
};

class ToolRun : public std::enable_shared_from_this<ToolRun> {
public:
    enum class End {
        Done,       // every step succeeded (for the chip: the programmer ended with 0)
        Stopped,    // ended early without a message (no compiler set, a HEX file older than its source)
        Failed,     // ended with a message
        Cancelled,  // the caller cancelled; the running tool was ended
    };
    using Finished = std::function<void(End)>;

    // Starts a run: checks the request, removes the files of earlier runs
    // and starts the compiler. finished is called once, on the caller's
    // thread, possibly before start returns. The host outlives the run.
    static std::shared_ptr<ToolRun> start(ToolRunRequest request, IToolRunHost& host, Finished finished);
    ~ToolRun();

    bool running() const { return !m_ended; }
    // Ends the running tool; the run ends Cancelled without a message.
    void cancel();

private:
    enum class Step { Compiler, Assembler, Programmer };
    struct Token {};

public:
    ToolRun(Token, ToolRunRequest request, IToolRunHost& host, Finished finished);

private:
    void begin();
    void launch(Step step);
    // Notes which files the run's outputs are before a tool starts.
    void note_earlier_outputs();
    // The file under the path's name (in any case) that the tool wrote: one
    // that was not there before it started; empty when there is none.
    std::string written_by_the_tool(const std::string& path) const;
    void tool_ended(Step step, const platform::ProcessResult& result);
    void end(End how, const std::string& message = {});

    ToolRunRequest m_request;
    ToolRunFiles m_files;
    IToolRunHost& m_host;
    Finished m_finished;
    ToolCommand m_command;  // of the running step
    // The outputs' files before the running step, by their names.
    std::vector<std::pair<std::string, platform::FileIdentity>> m_earlier_outputs;
    std::unique_ptr<platform::ProcessRun> m_process;
    bool m_ended = false;
    // Where the running tool's messages are caught: its reason for a failure.
    std::string m_output_folder;
};

// The document's two commands after it has written the C file: each reads the
// "Compiler" settings afresh (over the program-wide tool defaults) and starts
// a run whose tools are looked for in the program folder first.
std::shared_ptr<ToolRun> CompileToAsm(const std::string& c_file, const std::string& device,
                                      const std::string& configuration, const ToolDefaults& defaults,
                                      IToolRunHost& host, ToolRun::Finished finished);
std::shared_ptr<ToolRun> CompileToPic(const std::string& c_file, const std::string& device,
                                      const std::string& configuration, const ToolDefaults& defaults,
                                      IToolRunHost& host, ToolRun::Finished finished);

}  // namespace tessarin

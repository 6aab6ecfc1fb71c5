// The frame's builds: Build and Compile of a C window or of the open project
// run through the compiler on a worker thread while the frame stays
// responsive; Assemble and Program of an assembly window run the assembler
// (without waiting for it) and the programmer. While a build runs the frame
// is busy; closing the frame or a window the build uses waits for the end of
// the build, and closing during an assembler run stops the assembler.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "compiler/ide/build/build_job.h"
#include "compiler/ide/windows/ui_call_queue.h"

class CFrameWindow;
class CChildWindow;
class CProject;
class CAsmCommands;
class CBuildReporter;
class CAssembleReporter;
struct CDeviceInfo;
namespace platform {
class ProcessRun;
struct ProcessResult;
}  // namespace platform

class CBuildController : public QObject {
public:
    explicit CBuildController(CFrameWindow& frame);
    ~CBuildController() override;

    // Build, Compile, Assemble and Program (CMD_BUILD to CMD_PROGRAM) as the
    // window would take them; true when the command was taken.
    bool command(int id, CChildWindow* window);

    // New Project, Open Project and Edit Project.
    void new_project();
    void open_project();
    void edit_project();
    // Opens the project file as the project, without asking (the command line named it).
    void open_project_at(const std::string& path);
    // The Project dialog on the project: true for OK. Unset: the Qt dialog.
    std::function<bool(CProject&)> project_dialog;

    // The open project, or null.
    CProject* project() const { return m_project.get(); }
    void set_project(std::unique_ptr<CProject> project);
    std::unique_ptr<CProject> take_project();

    // A build's compile runs on its worker thread, or its assembler runs.
    bool running() const { return m_thread.joinable() || m_assembler_run != nullptr; }
    // A programmer started by Program runs (it ends at the latest with the frame).
    bool programming() const { return m_program_run != nullptr; }
    // Whether the build uses the window (its source, its assembly window, the Output window).
    bool uses(const QWidget* window) const;
    // The close waits for the build's end. Closing during an assembler run stops it.
    void defer_close(QWidget* window);

    // Tests: called on the worker thread after each C source was preprocessed.
    std::function<void(const std::string& path)> after_preprocess;
    // How long the assembler may run.
    int assembler_timeout_ms = 60000;
    // Where tools and plug-ins are looked for; empty: the program's own folder.
    std::string program_folder;

private:
    void build_c_window(CChildWindow* window, bool assemble_after);
    void build_project(bool assemble_after);
    void start(CBuildJob job, CChildWindow* owner, bool assemble_after);
    void finished(const CBuildOutcome& outcome);
    CChildWindow* show_asm_window(const std::string& path);
    // The chip that Assemble and Program of the window's file go by: the
    // target, or the chip of the other family the file is written for (said
    // in the Output window); null after the refusal was said there.
    const CDeviceInfo* chip_of_asm_window(CChildWindow* asm_window, CAssembleReporter& reporter);
    // after_compile: the compile's reports stay above the assembler's.
    void assemble(CChildWindow* asm_window, bool build, bool after_compile = false);
    void assembler_ended(const platform::ProcessResult& result);
    // Program of an assembly window: the programmer runs without blocking the
    // frame, and what it reports goes to the Output window when it ends.
    void program(CChildWindow* asm_window);
    void program_ended(const platform::ProcessResult& result);
    void end_program_run();
    void end_build();
    CChildWindow* only_child_of_kind(int kind) const;
    std::string choose_project_file(const QString& title, const QString& accept);
    // Says so when the path is the open project's file.
    bool already_open(const std::string& path) const;
    // The environment's chip (not the command-line compiler's) decides a new project's output name.
    bool chip_is_sx() const;
    bool run_project_dialog(CProject& project);
    // The open project's chip becomes the target; say: a change of the target
    // is told (a project opened by the user). A project without a chip takes the target.
    void take_project_chip(bool say);
    // Before a project build: the chip it is built for. A target changed since
    // the project was opened is asked about (the project's chip, or the new
    // one, which the project then keeps); false when the user cancels.
    bool settle_project_chip();
    // After a cancelled dialog the project that was open before comes back from its file.
    void restore_project(const std::string& previous_path);

    CFrameWindow& m_frame;
    std::unique_ptr<CProject> m_project;
    std::thread m_thread;
    QPointer<CChildWindow> m_owner;       // the C window of a file build
    QPointer<CChildWindow> m_asm_window;  // the assembly window the build shows its output in
    bool m_assemble_after = false;
    std::unique_ptr<CBuildReporter> m_reporter;
    std::unique_ptr<CAsmCommands> m_asm;
    std::unique_ptr<platform::ProcessRun> m_assembler_run;
    bool m_assemble_build = false;
    std::unique_ptr<CBuildReporter> m_program_reporter;
    std::unique_ptr<CAsmCommands> m_program;
    std::unique_ptr<platform::ProcessRun> m_program_run;
    std::string m_program_folder;  // a temporary folder for the programmer's report
    std::vector<QPointer<QWidget>> m_deferred_closes;
    bool m_close_frame = false;
    QString m_frame_title;  // the frame's title without a project
    // The ends of the worker thread and of the assembler come back through it.
    CUiCallQueue m_calls;
};

#include "compiler/ide/windows/build_controller.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <filesystem>

#include "compiler/devices/catalogue.h"
#include "compiler/ide/assemble/assemble.h"
#include "compiler/ide/project/project.h"
#include "compiler/ide/settings/settings_file.h"
#include "compiler/ide/windows/child_windows.h"
#include "compiler/ide/windows/frame_window.h"
#include "compiler/ide/windows/output_window.h"
#include "compiler/ide/windows/project_dialog.h"
#include "compiler/support/diagnostics.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/text.h"
#include "platform/ui.h"

namespace {

// The one caption of the environment's own messages.
const char MESSAGE_CAPTION[] = "Zek";

std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Whether the file lies in the folder or in a folder below it.
bool inside_folder(const std::string& file, const std::string& folder) {
    std::error_code error;
    const std::filesystem::path f = std::filesystem::weakly_canonical(folder_of(file), error);
    const std::filesystem::path d = std::filesystem::weakly_canonical(folder, error);
    if (error) return platform::same_file(folder_of(file), folder);
    return std::mismatch(d.begin(), d.end(), f.begin(), f.end()).first == d.end();
}

// The Listing window: the assembler's listing, read-only in the small font,
// titled by the listing's path. It comes back where it was last closed.
class CListingWindow : public CChildWindow {
public:
    explicit CListingWindow(CFrameWindow& frame) : CChildWindow(frame, KIND_TEXT, frame.state().small_font(), true) {}
    bool query_close() override {
        CFrameWindow::save_child_placement(*this, "Listing");
        return true;
    }
};

}  // namespace

// What the assembling steps show, in the frame's windows.
class CBuildReporter : public CAssembleReporter {
public:
    // after_compile: the assembling follows a compile whose reports the
    // Output window shows; the assembler's report goes below them.
    // named: the reports go below those in the Output window without a line
    // naming the file (they name it themselves).
    CBuildReporter(CFrameWindow& frame, CChildWindow* asm_window, bool after_compile = false, bool named = false)
        : m_frame(frame), m_asm_window(asm_window), m_keep_output(after_compile || named), m_named(named) {}

    void show_listing(const std::string& listing_path) override {
        std::string text;
        if (!platform::read_whole_file(listing_path, text)) return;
        CChildWindow* listing = nullptr;
        for (CChildWindow* child : m_frame.children())
            if (dynamic_cast<CListingWindow*>(child)) listing = child;
        if (!listing) {
            listing = new CListingWindow(m_frame);
            m_frame.add_child(listing, listing_path);
            m_frame.place_in(listing, CFrameWindow::BuildArea::Made);
            CFrameWindow::restore_child_placement(listing, "Listing");
        }
        listing->set_title(listing_path);
        listing->edit().set_text(text);
        m_frame.activate(listing);
    }
    void show_error_file(const std::string& error_path) override {
        std::string text;
        platform::read_whole_file(error_path, text);
        COutputWindow* output = output_window();
        std::vector<std::string> lines = report_lines(text);
        // An assembler that names the file first: it is named once.
        if (!lines.empty() && m_asm_window && lines.front() == m_asm_window->title()) lines.erase(lines.begin());
        output->append_reports(lines);
    }
    void report_line(const std::string& text) override {
        output_window();
        if (COutputSink* sink = m_frame.output_sink()) sink->append_report_line(text);
    }
    void assembling_starts() override { output_window(); }
    void road_ended(bool ok) override {
        // The internal assembler's reports came through the sink: they stand above the end line.
        m_frame.flush_reports();
        report_line(ok ? "No errors" : "Build failed");
    }
    void request_program() override {
        // Program goes to the window just assembled, whichever window has the focus then.
        if (m_asm_window)
            QMetaObject::invokeMethod(
                m_asm_window, [window = m_asm_window] { window->on_command(CMD_PROGRAM); }, Qt::QueuedConnection);
    }

private:
    // The Output window for the assembling's reports: emptied for the first
    // of them unless it keeps a compile's reports, then added to.
    COutputWindow* output_window() {
        // A new report empties the window once; below a compile's reports it is kept.
        COutputWindow* output =
            m_keep_output ? m_frame.output_window_kept(m_asm_window) : m_frame.show_output_window(m_asm_window);
        // The assembler's reports begin with the file it assembled.
        if (!m_named && m_asm_window) output->append_report(m_asm_window->title());
        m_keep_output = m_named = true;
        return output;
    }

    CFrameWindow& m_frame;
    QPointer<CChildWindow> m_asm_window;
    bool m_keep_output;
    bool m_named;
};

CBuildController::CBuildController(CFrameWindow& frame) : QObject(&frame), m_frame(frame) {}

CBuildController::~CBuildController() {
    // A frame that goes while a build runs (a test's end) waits for its thread
    // and stops its assembler.
    m_assembler_run.reset();
    // A programmer still running ends with the environment.
    end_program_run();
    if (m_thread.joinable()) m_thread.join();
}

void CBuildController::set_project(std::unique_ptr<CProject> project) {
    if (!m_project) m_frame_title = m_frame.windowTitle();
    m_project = std::move(project);
    m_frame.setWindowTitle(m_project ? QString::fromStdString(project_frame_title(m_project->project_path()))
                                     : m_frame_title);
    m_frame.update_command_states();
}

std::unique_ptr<CProject> CBuildController::take_project() {
    std::unique_ptr<CProject> project = std::move(m_project);
    if (project) m_frame.setWindowTitle(m_frame_title);
    m_frame.update_command_states();
    return project;
}

std::string CBuildController::choose_project_file(const QString& title, const QString& accept) {
    // The file buffer is the open command's; the project commands give it back.
    const std::string kept = m_frame.state().file_buffer;
    const std::string path = m_frame.file_dialog(true, {"Prj Files(*.zek)", "All Files(*)"}, {}, title, accept);
    m_frame.state().file_buffer = kept;
    return path;
}

bool CBuildController::chip_is_sx() const {
    return m_frame.state().current_chip && m_frame.state().current_chip->family == FAMILY_SX;
}

bool CBuildController::run_project_dialog(CProject& project) {
    bool accepted;
    if (project_dialog) {
        accepted = project_dialog(project);
    } else {
        CProjectDialog dialog(
            project, chip_is_sx(), [this](const QStringList& filters) { return m_frame.file_dialog(true, filters); },
            [this](const std::string& path) { m_frame.open_file(path); }, &m_frame);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    // A project made or changed is on disk at once, not only when the
    // environment closes or another project opens.
    if (accepted && project.may_save()) project.save_project();
    return accepted;
}

void CBuildController::restore_project(const std::string& previous_path) {
    take_project().reset();
    if (previous_path.empty()) return;
    auto previous = std::make_unique<CProject>(previous_path, chip_is_sx());
    previous->load_project();
    set_project(std::move(previous));
    take_project_chip(false);
}

void CBuildController::take_project_chip(bool say) {
    if (!m_project) return;
    const CDeviceInfo* current = m_frame.state().current_chip;
    const std::string& name = m_project->chip_name();
    // A project made before projects kept their chip takes the target's.
    if (name.empty()) {
        if (current) m_project->set_chip_name(current->name);
        return;
    }
    const CDeviceInfo* chip = find_device_by_name(name.c_str());
    const std::string project = file_name_of(m_project->project_path());
    if (!chip) {
        if (say && current)
            platform::message_box("The project '" + project + "' is for the chip '" + name +
                                      "', which this compiler does not know: it is built for the " + current->name +
                                      ", the current target (Project > Target...).",
                                  MESSAGE_CAPTION, platform::MessageIcon::Warning);
        return;
    }
    if (chip == current) return;
    m_frame.set_target(chip);
    if (say && current)
        platform::message_box("The project '" + project + "' is built for the " + chip->name +
                                  ": the target is now the " + chip->name + " (it was the " + current->name + ").",
                              MESSAGE_CAPTION, platform::MessageIcon::Information);
}

bool CBuildController::settle_project_chip() {
    const CDeviceInfo* current = m_frame.state().current_chip;
    if (!m_project || !current || m_project->chip_name() == current->name) return true;
    const CDeviceInfo* kept = find_device_by_name(m_project->chip_name().c_str());
    if (kept) {
        // The target was changed while the project was open: the user says
        // which chip this build is for.
        const int answer = platform::message_box(
            "The project '" + file_name_of(m_project->project_path()) + "' is built for the " + kept->name +
                ", and the target is now the " + current->name + ". Build it for the " + current->name +
                "?\n\nYes: for the " + current->name + ", which the project keeps from now on.\nNo: for the " +
                kept->name + ", which becomes the target again.",
            MESSAGE_CAPTION, platform::MessageIcon::Question, platform::MessageButtons::YesNoCancel);
        if (answer == platform::ANSWER_CANCEL) return false;
        if (answer == platform::ANSWER_NO) {
            m_frame.set_target(kept);
            return true;
        }
    }
    // The project keeps the chip it was last built for.
    m_project->set_chip_name(current->name);
    if (m_project->may_save()) m_project->save_project();
    return true;
}

bool CBuildController::already_open(const std::string& path) const {
    if (!m_project || !platform::equal_ignoring_case(project_file_path(path), m_project->project_path())) return false;
    platform::message_box("The project '" + path + "' is already open", "ZEKW Message", platform::MessageIcon::Warning);
    return true;
}

void CBuildController::new_project() {
    const std::string path = choose_project_file("New Project", "Create");
    if (path.empty()) return;
    const std::string previous = m_project ? m_project->project_path() : std::string();
    if (already_open(path)) return;
    if (platform::file_exists(project_file_path(path)) &&
        platform::message_box("The project '" + path + "' already exists. Overwrite it?", "ZEKW Message",
                              platform::MessageIcon::Question,
                              platform::MessageButtons::OkCancel) != platform::ANSWER_OK)
        return;
    take_project().reset();
    set_project(std::make_unique<CProject>(path, chip_is_sx()));
    // A new project is made for the target.
    take_project_chip(false);
    if (!run_project_dialog(*m_project)) restore_project(previous);
}

void CBuildController::open_project() {
    const std::string path = choose_project_file("Open Project", "Open");
    if (path.empty()) return;
    const std::string previous = m_project ? m_project->project_path() : std::string();
    if (already_open(path)) return;
    if (!platform::file_exists(project_file_path(path)) &&
        // Named by its project file: a C file chosen here exists, its project does not.
        platform::message_box("The project '" + project_file_path(path) + "' does not exist. Create it?",
                              "ZEKW Message", platform::MessageIcon::Question,
                              platform::MessageButtons::OkCancel) != platform::ANSWER_OK)
        return;
    const bool existed = platform::file_exists(project_file_path(path));
    take_project().reset();
    set_project(open_project_file(path, chip_is_sx()));
    take_project_chip(true);
    if (run_project_dialog(*m_project)) return;
    restore_project(previous);
    // A project file made for the dialog that was then cancelled does not stay behind.
    if (!existed && platform::regular_file_exists(project_file_path(path)))
        platform::remove_file(project_file_path(path));
}

void CBuildController::open_project_at(const std::string& path) {
    take_project().reset();
    set_project(open_project_file(path, chip_is_sx()));
    take_project_chip(true);
}

void CBuildController::edit_project() {
    if (m_project) run_project_dialog(*m_project);
}

CChildWindow* CBuildController::only_child_of_kind(int kind) const {
    CChildWindow* found = nullptr;
    for (CChildWindow* child : m_frame.children()) {
        if (child->kind() != kind) continue;
        if (found) return nullptr;
        found = child;
    }
    return found;
}

bool CBuildController::command(int id, CChildWindow* window) {
    if (id != CMD_BUILD && id != CMD_COMPILE && id != CMD_ASSEMBLE && id != CMD_PROGRAM) return false;
    // Without a chip there is nothing to build for (the start chose one).
    if (!m_frame.state().current_chip) return true;
    if (window && window->kind() == KIND_ASM && (id == CMD_BUILD || id == CMD_ASSEMBLE || id == CMD_PROGRAM)) {
        if (id == CMD_PROGRAM) {
            program(window);
        } else {
            assemble(window, id == CMD_BUILD);
        }
        return true;
    }
    const bool build = id == CMD_BUILD;
    if ((build || id == CMD_COMPILE) && window && window->kind() == KIND_C) {
        const CBuildSettings settings = read_build_settings(*m_frame.state().current_chip);
        if (build && !settings.compile) return true;
        const bool assemble_after = build && settings.assemble_after;
        if (m_project && m_project->find_project_file(window->title()))
            build_project(assemble_after);
        else
            build_c_window(window, assemble_after);
        return true;
    }
    // The other windows pass the command on to the project, or to the only
    // window of the kind that takes it.
    if (build || id == CMD_COMPILE) {
        if (m_project) {
            if (!build) return true;
            const CBuildSettings settings = read_build_settings(*m_frame.state().current_chip);
            if (settings.compile) build_project(settings.assemble_after);
            return true;
        }
        if (CChildWindow* c_window = only_child_of_kind(KIND_C)) return command(id, c_window);
        return true;
    }
    // Assemble and Program from another window (the Output window after an
    // assembling) go to the assembly window that was active last.
    const QList<QMdiSubWindow*> history = m_frame.mdi_area()->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto sub = history.rbegin(); sub != history.rend(); ++sub)
        if (auto* child = dynamic_cast<CChildWindow*>((*sub)->widget()); child && child->kind() == KIND_ASM)
            return command(id, child);
    return true;
}

void CBuildController::build_c_window(CChildWindow* window, bool assemble_after) {
    // An untitled window has no folder yet: its outputs would land wherever
    // the program was started, beside a source that was never saved.
    if (auto* file = dynamic_cast<CFileWindow*>(window); file && file->untitled() && !file->save_as()) return;
    const CDeviceInfo& chip = *m_frame.state().current_chip;
    CBuildJob job;
    job.kind = BuildKind::File;
    job.chip = &chip;
    // The text as edited, not the file on disk.
    job.sources.push_back({window->title(), window->source_text()});
    job.output = c_file_output_name(window->title(), chip);
    job.settings = read_build_settings(chip);
    m_frame.show_output_window(window);
    start(std::move(job), window, assemble_after);
}

void CBuildController::build_project(bool assemble_after) {
    if (!settle_project_chip()) return;
    const CDeviceInfo& chip = *m_frame.state().current_chip;
    CBuildJob job;
    job.kind = m_project->type_code() == PROJECT_LIBRARY ? BuildKind::LibraryProject : BuildKind::ProgramProject;
    job.chip = &chip;
    job.output = m_project->output_name();
    job.settings = read_build_settings(chip);
    for (const std::string& path : m_project->sources()) {
        CBuildSource source{path, std::nullopt};
        for (CChildWindow* child : m_frame.children())
            if (child->kind() == KIND_C && platform::equal_ignoring_case(child->title(), path))
                source.text = child->source_text();
        job.sources.push_back(std::move(source));
    }
    // An output elsewhere than the project's folder may be someone else's file.
    if (platform::file_exists(job.output) && !inside_folder(job.output, folder_of(m_project->project_path())) &&
        platform::message_box(
            "The build replaces the file '" + job.output + "', which is outside the project's folder. Replace it?",
            "Zek", platform::MessageIcon::Question, platform::MessageButtons::YesNo) != platform::ANSWER_YES)
        return;
    m_frame.show_output_window(nullptr);
    if (job.kind == BuildKind::LibraryProject) {
        job.settings.insert_c_sources = 0;
        job.settings.default_libraries.clear();
        if (std::string problem = begin_library_output(job.output); !problem.empty()) {
            if (COutputSink* sink = m_frame.output_sink()) sink->append_report_line(problem);
            return;
        }
    }
    start(std::move(job), nullptr, assemble_after);
}

void CBuildController::start(CBuildJob job, CChildWindow* owner, bool assemble_after) {
    m_frame.command(CMD_BUSY);
    m_owner = owner;
    m_assemble_after = assemble_after && job.kind != BuildKind::LibraryProject;
    job.after_preprocess = after_preprocess;
    COutputSink* sink = m_frame.output_sink();
    m_thread = std::thread([this, job = std::move(job), sink] {
        CBuildOutcome outcome = run_build(job, sink);
        // After every report of the build: the sink's wake-up for its reports
        // was posted before this one, and posted events keep their order.
        m_calls.post([this, outcome = std::move(outcome)] { finished(outcome); });
    });
}

void CBuildController::finished(const CBuildOutcome& outcome) {
    if (m_thread.joinable()) m_thread.join();
    // Every report of the compile is shown before what follows it.
    m_frame.flush_reports();
    if (outcome.succeeded && !outcome.output.empty() &&
        !platform::equal_ignoring_case(
            outcome.output.substr(outcome.output.size() >= 4 ? outcome.output.size() - 4 : 0), ".lib")) {
        m_asm_window = show_asm_window(outcome.output);
        if (m_assemble_after && m_asm_window && m_deferred_closes.empty() && !m_close_frame) {
            assemble(m_asm_window, true, true);
            if (m_assembler_run) return;
        }
    }
    end_build();
}

CChildWindow* CBuildController::show_asm_window(const std::string& path) {
    for (CChildWindow* child : m_frame.children())
        if (child->kind() == KIND_ASM && child->title() == path) {
            auto* file = static_cast<CFileWindow*>(child);
            file->load_file(path);
            m_frame.activate(child);
            return child;
        }
    // The first assembly window of a build: the source (the file built, or
    // the one in front for a project) keeps the left, the assembly goes
    // beside it, and neither covers the other.
    CChildWindow* source = m_owner ? m_owner.data() : m_frame.last_source_window(true);
    auto* window = new CAsmSourceWindow(m_frame);
    m_frame.add_child(window, path);
    m_frame.place_in(window, CFrameWindow::BuildArea::Made);
    m_frame.place_in(source, CFrameWindow::BuildArea::Source);
    if (window->load_file(path)) return window;
    window->parentWidget()->close();
    return nullptr;
}

const CDeviceInfo* CBuildController::chip_of_asm_window(CChildWindow* asm_window, CAssembleReporter& reporter) {
    const CDeviceInfo& target = *m_frame.state().current_chip;
    std::string refusal;
    const CDeviceInfo* chip = chip_for_asm_file(asm_window->title(), asm_window->source_text(), target, refusal);
    if (!chip)
        reporter.report_line(refusal);
    else if (chip != &target)
        reporter.report_line("The file '" + file_name_of(asm_window->title()) + "' is for the " + chip->name +
                             ": the " + chip->name + "'s tools take it, not those of the target " + target.name);
    return chip;
}

void CBuildController::assemble(CChildWindow* asm_window, bool build, bool after_compile) {
    if (auto* file = dynamic_cast<CFileWindow*>(asm_window); file && asm_window->modified())
        file->save_file(asm_window->title());
    m_reporter = std::make_unique<CBuildReporter>(m_frame, asm_window, after_compile);
    // A compile's assembly file is the target's; another file goes by the
    // family it is written for.
    const CDeviceInfo* chip =
        after_compile ? m_frame.state().current_chip : chip_of_asm_window(asm_window, *m_reporter);
    if (!chip) {
        m_reporter->road_ended(false);
        return;
    }
    CAssembleOptions options{assembler_timeout_ms, program_folder};
    m_asm = std::make_unique<CAsmCommands>(asm_window->title(), read_assemble_setup(*chip), *m_reporter, options);
    if (!m_asm->assembles_outside()) {
        m_asm->assemble(build);
        return;
    }
    // The assembler runs under the busy state; the frame goes on meanwhile.
    m_assemble_build = build;
    if (!m_frame.busy()) m_frame.command(CMD_BUSY);
    m_assembler_run = m_asm->start_outside(
        [this](const platform::ProcessResult& result) { m_calls.post([this, result] { assembler_ended(result); }); });
    if (!m_assembler_run) end_build();
}

void CBuildController::assembler_ended(const platform::ProcessResult& result) {
    m_assembler_run.reset();
    if (m_asm) m_asm->outside_ended(result, m_assemble_build);
    end_build();
}

void CBuildController::program(CChildWindow* asm_window) {
    CBuildReporter chip_reporter(m_frame, asm_window, false, true);
    const CDeviceInfo* chip = chip_of_asm_window(asm_window, chip_reporter);
    // A Program refused before it started ends its road in the Output window too.
    auto refuse = [&chip_reporter](const std::string& text) {
        if (!text.empty()) {
            platform::message_box(text, "Error", platform::MessageIcon::Stop);
            chip_reporter.report_line(text);
        }
        chip_reporter.road_ended(false);
    };
    if (!chip) {
        refuse({});
        return;
    }
    const CAssembleSetup setup = read_assemble_setup(*chip);
    if (setup.sx_family && setup.internal) {
        // An SX program goes to the plug-in, as Build with Program does: the
        // file as the window shows it.
        if (auto* file = dynamic_cast<CFileWindow*>(asm_window); file && asm_window->modified())
            file->save_file(asm_window->title());
        CBuildReporter reporter(m_frame, asm_window, false, true);
        CAsmCommands(asm_window->title(), setup, reporter, {assembler_timeout_ms, program_folder})
            .program_with_plugin();
        return;
    }
    if (m_program_run) {
        refuse("The programmer is still running");
        return;
    }
    end_program_run();
    m_program_folder = platform::make_temporary_folder("zekw_program");
    if (m_program_folder.empty()) {
        refuse("Can not create a temporary folder for the programmer's report");
        return;
    }
    m_program_reporter = std::make_unique<CBuildReporter>(m_frame, asm_window, false, true);
    CAssembleOptions options{assembler_timeout_ms, program_folder};
    m_program = std::make_unique<CAsmCommands>(asm_window->title(), setup, *m_program_reporter, options);
    m_program_run =
        m_program->start_program(m_program_folder + "/report.txt", [this](const platform::ProcessResult& r) {
            m_calls.post([this, r] { program_ended(r); });
        });
    if (!m_program_run) end_program_run();
}

void CBuildController::program_ended(const platform::ProcessResult& result) {
    if (!m_program_run) return;
    m_program_run.reset();
    if (m_program) m_program->program_ended(result, m_program_folder + "/report.txt");
    end_program_run();
}

void CBuildController::end_program_run() {
    m_program_run.reset();
    m_program.reset();
    m_program_reporter.reset();
    if (!m_program_folder.empty()) platform::remove_folder_tree(m_program_folder);
    m_program_folder.clear();
}

void CBuildController::end_build() {
    m_frame.command(CMD_IDLE);
    // The closes asked for meanwhile run now, their questions included.
    std::vector<QPointer<QWidget>> closes;
    closes.swap(m_deferred_closes);
    for (const QPointer<QWidget>& window : closes)
        if (window) window->close();
    if (m_close_frame) {
        m_close_frame = false;
        m_frame.close();
    }
}

bool CBuildController::uses(const QWidget* window) const {
    if (!m_frame.busy()) return false;
    if (window == &m_frame) return true;
    auto* child = dynamic_cast<const CChildWindow*>(window);
    if (auto* sub = qobject_cast<const QMdiSubWindow*>(window))
        child = dynamic_cast<const CChildWindow*>(sub->widget());
    if (!child) return false;
    return child == m_owner || child == m_asm_window || dynamic_cast<const COutputWindow*>(child) != nullptr ||
           (m_project && child->kind() == KIND_C && m_project->find_project_file(child->title()));
}

void CBuildController::defer_close(QWidget* window) {
    if (window == &m_frame)
        m_close_frame = true;
    else
        m_deferred_closes.emplace_back(window);
    if (m_assembler_run) m_assembler_run->cancel();
}

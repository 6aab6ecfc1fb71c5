// The program in a benchmark as a user starts it: its settings and registry
// in a folder of their own, the build's components registered, its dialogs
// answered as a user answers them, a new flowchart on a chip.
#pragma once

#include "tessarin/app/command_ids.h"
#include "tessarin/app/dialog_runner.h"
#include "tessarin/app/frame_simulation.h"
#include "tessarin/app/kelvar_app.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/document/document.h"

#include "benchmark_screen.h"
#include "platform/ui.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListWidget>
#include <QRadioButton>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace program_setting {

// The application, made once: offscreen, or with on_screen on the
// benchmarks' screen (a private Xvfb under openbox where installed) unless
// the run asks for offscreen. The first benchmark that runs chooses.
inline void ensure_application(bool on_screen = false) {
    static int argc = 1;
    static char name[] = "tessarin_app_benchmarks";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() != nullptr) return;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (on_screen && (platform == nullptr || std::string(platform) != "offscreen")) {
        for (const auto& [variable, value] : benchmark_screen::CScreen::get().environment())
            ::setenv(variable.c_str(), value.c_str(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(argc, argv);
}

// The start-up dialog makes a new flowchart, the target dialog takes the
// chip; every message box is answered OK.
inline void answer_as_a_user(const std::string& chip) {
    tessarin::set_dialog_answerer([chip](QDialog& dialog) {
        if (auto* create = dialog.findChild<QRadioButton*>("1000")) create->setChecked(true);
        if (auto* chips = dialog.findChild<QListWidget*>("1057")) {
            const auto found = chips->findItems(QString::fromStdString(chip), Qt::MatchExactly);
            if (!found.isEmpty()) chips->setCurrentItem(found.front());
        }
        dialog.accept();
    });
    platform::set_message_box_handler([](const std::string&, const std::string&, platform::MessageIcon,
                                         platform::MessageButtons) { return int(platform::ANSWER_OK); });
}

// The program's settings and registry in a folder of their own, the build's
// components registered, and the user's answers, while it lives.
class ProgramSetting {
public:
    explicit ProgramSetting(const std::string& chip, bool on_screen = false)
        : m_folder(
              (std::filesystem::temp_directory_path() / ("zek-sim-speed-" + std::to_string(::getpid()))).string()) {
        ensure_application(on_screen);
        std::filesystem::create_directories(m_folder);
        ::setenv("XDG_CONFIG_HOME", (m_folder + "/config").c_str(), 1);
        ::setenv("ZEK_REGISTRY_USER", (m_folder + "/user.reg").c_str(), 1);
        ::setenv("ZEK_REGISTRY_MACHINE", (m_folder + "/machine.reg").c_str(), 1);
        ::setenv("ZEK_REGISTRY_CLASSES", ZEK_BIN_DIR "/../etc/registry-classes.txt", 1);
        answer_as_a_user(chip);
    }
    ~ProgramSetting() {
        tessarin::set_dialog_answerer({});
        platform::set_message_box_handler({});
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    ProgramSetting(const ProgramSetting&) = delete;
    ProgramSetting& operator=(const ProgramSetting&) = delete;

private:
    std::string m_folder;
};

// The program started as a user starts it, with a new flowchart; null, the
// benchmark skipped with the reason, when it made none. timer: one in place
// of the program's own.
inline std::unique_ptr<tessarin::CKelvarApp> start_program(benchmark::State& state, KVSimTimer* timer = nullptr) {
    auto app = std::make_unique<tessarin::CKelvarApp>();
    app->set_program_folder(ZEK_BIN_DIR "/");
    if (timer != nullptr) app->set_simulation_timer(timer);
    const bool started = app->init_instance({});
    // The start-up dialog's choice arrives as a posted command.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    if (started && app->GetDocument() != nullptr) return app;
    state.SkipWithError("the program made no flowchart");
    return nullptr;
}

// Stops the simulation and ends the program without asking to save.
inline void end_program(std::unique_ptr<tessarin::CKelvarApp>& app) {
    app->get_main_frame()->Execute(tessarin::ID_SIM_STOP);
    app->GetDocument()->SetModifiedFlag(false);
    app.reset();
}

// A benchmark's figures held against their stated aims: each aim becomes a
// counter of its own ("<figure>_aim"), and the label, beside the screen,
// names every figure that misses its aim, so that a miss shows in the output
// (and on the error stream) instead of only in a comment.
class Aims {
public:
    // name: the benchmark's, for the error stream.
    explicit Aims(std::string name) : m_name(std::move(name)) {}

    // The figure should be at least the aim.
    void at_least(benchmark::State& state, const std::string& figure, double value, double aim) {
        state.counters[figure + "_aim"] = aim;
        if (value < aim) miss(figure, value, "<", aim);
    }
    // The figure should be at most the aim.
    void at_most(benchmark::State& state, const std::string& figure, double value, double aim) {
        state.counters[figure + "_aim"] = aim;
        if (value > aim) miss(figure, value, ">", aim);
    }
    // The screen's description, then what missed its aim.
    void label(benchmark::State& state) const {
        std::string text = benchmark_screen::CScreen::get().description();
        if (!m_misses.empty()) {
            std::string misses;
            for (const std::string& miss : m_misses) misses += " " + miss;
            text += "; MISSES ITS AIM:" + misses;
            std::fprintf(stderr, "%s MISSES ITS AIM:%s\n", m_name.c_str(), misses.c_str());
        }
        state.SetLabel(text);
    }

private:
    void miss(const std::string& figure, double value, const char* relation, double aim) {
        std::ostringstream text;
        text << figure << " " << value << " " << relation << " " << aim;
        m_misses.push_back(text.str());
    }

    std::string m_name;
    std::vector<std::string> m_misses;
};

}  // namespace program_setting

// The two step machines that program or read a whole chip, one step per tick
// of the progress dialog's timer, so that the dialog stays responsive and its
// Cancel button works between steps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "zekquillet/link/quillet_link.h"

namespace quillet {

enum : std::int32_t { MODE_PROGRAM = 1, MODE_READ = 3 };

// Word positions of the programmer's image.
inline constexpr int IMAGE_CONFIG = 0;
inline constexpr int IMAGE_FUSEX = 1;
inline constexpr int IMAGE_FUSE = 2;
inline constexpr int IMAGE_ID = 3;
inline constexpr int IMAGE_PROGRAM = 19;

struct QuilletJob {
    std::int32_t mode = MODE_PROGRAM;
    std::uint16_t* image = nullptr;
    std::int32_t result = RESULT_OK;
    std::uint16_t step = 0;
    std::unique_ptr<CSX_Quillet> link;
    std::uint16_t counter = 0;
    std::uint16_t* next = nullptr;
};

class QuilletMachine {
public:
    // The dialog's view of the run: its status text and its progress.
    std::function<void(const char*)> on_status;
    std::function<void(int)> on_progress;

    QuilletMachine(std::int32_t mode, std::uint16_t* image, std::string settings_file);
    ~QuilletMachine();

    // Opens the port. The milliseconds to the first tick, or -1 when the run
    // has already ended (result() says why).
    int start();
    // One step. The milliseconds to the next tick, or -1 when the run ended.
    int tick();
    // The user's Cancel.
    void cancel();
    // The end of the run, whatever ended it: the end command after a success,
    // then the closing byte, and the port closed.
    void finish();

    std::int32_t result() const { return m_job.result; }
    const QuilletJob& job() const { return m_job; }

private:
    int program_step();
    int read_step();
    int fail(std::int32_t result);
    void status(const char* text);
    void progress();

    QuilletJob m_job;
    std::string m_settings;
    bool m_finished = false;
};

// Tick periods between steps.
inline constexpr int FIRST_TICK_MS = 10;
inline constexpr int PROGRAM_TICK_MS = 30;
inline constexpr int READ_TICK_MS = 10;

}  // namespace quillet

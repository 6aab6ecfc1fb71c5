// The countdown that stands in for a delay icon of whole seconds: a progress
// bar that fills in steps, Continue to skip the rest, and, while the
// simulation runs, Pause and Stop, which end the countdown and post their
// commands to the owner.
#pragma once

#include "tessarin/sim/sim_services.h"

#include <QDialog>
#include <QTimer>

#include <cstdint>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

// How the countdown of a delay advances: count steps of period ms each; no
// steps for a delay below 1 second.
struct DelaySteps {
    int count = 0;
    int period = 0;
    friend bool operator==(const DelaySteps&, const DelaySteps&) = default;
};
DelaySteps get_delay_steps(std::int32_t seconds);

class CSimDelayDialog : public QDialog {
public:
    // Receives the command ids of Pause (32784) and Stop (32785).
    using PostCommand = std::function<void(int command)>;

    explicit CSimDelayDialog(PostCommand post, QWidget* owner = nullptr);

    // Seconds of the delay; show_buttons offers Pause and Stop.
    void set_delay(std::int32_t seconds, bool show_buttons);
    // Runs the countdown modally; a delay below 1 second ends at once.
    void Run();

    const DelaySteps& Steps() const { return m_steps; }
    QProgressBar* Progress() const { return m_progress; }
    QLabel* seconds_text() const { return m_seconds_text; }
    QPushButton* stop_button() const { return m_stop; }
    QPushButton* pause_button() const { return m_pause; }
    QPushButton* continue_button() const { return m_continue; }
    const QTimer& step_timer() const { return m_timer; }

    // One step of the countdown (the timer's tick).
    void Advance();

private:
    void Finish(int command);

    PostCommand m_post;
    std::int32_t m_seconds = 0;
    bool m_show_buttons = false;
    DelaySteps m_steps;
    QTimer m_timer;
    QLabel* m_seconds_text;
    QProgressBar* m_progress;
    QPushButton* m_stop;
    QPushButton* m_pause;
    QPushButton* m_continue;
};

// The delay icon's waits in the program: milliseconds block in real time, the
// seconds run in the countdown window.
class DialogWait : public KVSimWait {
public:
    explicit DialogWait(QWidget* owner = nullptr) : m_owner(owner) {}

    void wait_milliseconds(std::uint32_t milliseconds) override;
    DelayEnd wait_seconds(std::uint32_t seconds, bool running) override;

    // Called with each countdown window before it runs (tests press its
    // buttons from here).
    std::function<void(CSimDelayDialog&)> on_open;

private:
    QWidget* m_owner;
};

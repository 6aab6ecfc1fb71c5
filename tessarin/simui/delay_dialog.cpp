/*
 * Shows a modal countdown for a delay of whole seconds and reports how it ended. wait_seconds sets
 * the delay, offers the dialog to on_open and runs it; timer ticks fill the bar until the last
 * step, or a button, calls Finish. A Pause or Stop comes back through the post callback, which
 * writes the result that wait_seconds returns.
 */
#include "tessarin/simui/delay_dialog.h"

#include "tessarin/sim/sim_control.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdint>

// The two cases meet between 12 and 13 seconds: 12 s gives 12000 / 50 = 240, below 250, so 48
// steps of 250 ms; 13 s gives 50 steps of 260 ms.
DelaySteps get_delay_steps(std::int32_t seconds) {
    if (seconds < 1) return {};
    // Short delays advance every 250 ms; longer ones in 50 equal steps.
    const std::int64_t total = std::int64_t{seconds} * 1000;
    const std::int64_t count = total / 50 < 250 ? total / 250 : 50;
    return {static_cast<int>(count), static_cast<int>(total / count)};
}

CSimDelayDialog::CSimDelayDialog(PostCommand post, QWidget* owner)
    : QDialog(owner), m_post(std::move(post)), m_seconds_text(new QLabel(QStringLiteral("25 seconds."))),
      m_progress(new QProgressBar), m_stop(new QPushButton(QStringLiteral("&Stop"))),
      m_pause(new QPushButton(QStringLiteral("&Pause"))), m_continue(new QPushButton(QStringLiteral("&Continue"))) {
    setWindowTitle(QStringLiteral("Simulation Delay"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QHBoxLayout;
    text->addWidget(new QLabel(QStringLiteral("Simulation delay: ")));
    text->addWidget(m_seconds_text, 1);
    layout->addLayout(text);
    m_progress->setTextVisible(false);
    layout->addWidget(m_progress);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_stop);
    buttons->addWidget(m_pause);
    buttons->addWidget(m_continue);
    layout->addLayout(buttons);
    m_continue->setDefault(true);

    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Advance(); });
    QObject::connect(m_continue, &QPushButton::clicked, [this] { Finish(0); });
    QObject::connect(m_pause, &QPushButton::clicked, [this] { Finish(ID_SIM_PAUSE); });
    QObject::connect(m_stop, &QPushButton::clicked, [this] { Finish(ID_SIM_STOP); });
}

void CSimDelayDialog::set_delay(std::int32_t seconds, bool show_buttons) {
    m_seconds = seconds;
    m_show_buttons = show_buttons;
    m_steps = get_delay_steps(seconds);
    m_progress->setRange(0, m_steps.count);
    m_progress->setValue(0);
    m_seconds_text->setText(QStringLiteral("%1 seconds.").arg(seconds));
    m_stop->setVisible(show_buttons);
    m_pause->setVisible(show_buttons);
}

void CSimDelayDialog::Run() {
    if (m_steps.count == 0) return;
    m_timer.start(m_steps.period);
    exec();
    // Escape or the window's close button ends exec() without passing through Finish, so the timer
    // is stopped here too.
    m_timer.stop();
}

void CSimDelayDialog::Advance() {
    m_progress->setValue(m_progress->value() + 1);
    if (m_progress->value() >= m_steps.count) Finish(0);
}

void CSimDelayDialog::Finish(int command) {
    m_timer.stop();
    // Ends exec() in Run. The dialog's result code carries nothing, as the outcome travels through
    // m_post; command 0, for a countdown that ran out or was skipped, posts nothing.
    done(QDialog::Rejected);
    if (command != 0 && m_post) m_post(command);
}

void DialogWait::wait_milliseconds(std::uint32_t milliseconds) { SleepingWait().wait_milliseconds(milliseconds); }

DelayEnd DialogWait::wait_seconds(std::uint32_t seconds, bool running) {
    DelayEnd end = DelayEnd::Finished;
    CSimDelayDialog dialog([&end](int command) { end = command == ID_SIM_STOP ? DelayEnd::Stop : DelayEnd::Pause; },
                           m_owner);
    // Capped before the cast: a value above INT32_MAX would turn negative, and get_delay_steps
    // would answer it with no steps.
    dialog.set_delay(static_cast<std::int32_t>(std::min<std::uint32_t>(seconds, INT32_MAX)), running);
    if (on_open) on_open(dialog);
    dialog.Run();
    return end;
}

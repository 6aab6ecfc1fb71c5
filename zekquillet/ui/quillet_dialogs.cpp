/*
 * Builds the plug-in's dialogs and drives a job through one of them. run_quillet_job pairs a
 * machine with a progress dialog, whose single-shot timer calls the machine's tick(); each answer
 * is the wait before the next tick, so the job advances in the dialog's event loop without a
 * thread. The options dialog reads the settings when it is made and writes them back only after
 * problem() finds nothing wrong. In both, done() ends the dialog with 1 for success and 0
 * otherwise.
 */
#include "zekquillet/ui/quillet_dialogs.h"

#include "platform/paths.h"
#include "platform/profile.h"
#include "zekquillet/link/quillet_machine.h"
#include "widgets/message_box.h"
#include "widgets/window_fit.h"
#include "zekquillet/ui/quillet_bar.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace quillet {

QuilletAboutDialog::QuilletAboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("About Zek SX-quillet programmer");
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(QString("%1 version %2").arg(PLUGIN_NAME, PLUGIN_VERSION), this);
    layout->addWidget(m_text);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    layout->addWidget(ok);
    widgets::fit_to_title(*this);
}

QString QuilletAboutDialog::text() const { return m_text->text(); }

QuilletOptionsDialog::QuilletOptionsDialog(std::string settings_file, QWidget* parent)
    : QDialog(parent), m_settings(std::move(settings_file)) {
    setWindowTitle("Zek SX-Quillet options");
    auto* layout = new QVBoxLayout(this);
    auto* port_box = new QGroupBox("Port", this);
    auto* port_layout = new QHBoxLayout(port_box);
    const int port = setting_port(m_settings);
    for (int i = 0; i < 4; ++i) {
        m_ports[i] = new QRadioButton(QString("COM&%1").arg(i + 1), port_box);
        // A port outside 1 to 4 would leave all four unchecked, and problem() then asks for a
        // choice.
        m_ports[i]->setChecked(port == i + 1);
        port_layout->addWidget(m_ports[i]);
    }
    layout->addWidget(port_box);
    auto* time_box = new QGroupBox("Time (ms)", this);
    auto* time_layout = new QHBoxLayout(time_box);
    time_layout->addWidget(new QLabel("Erasing:", time_box));
    m_erase = new QLineEdit(QString::number(setting_erase_time(m_settings)), time_box);
    m_erase->setMaxLength(31);
    time_layout->addWidget(m_erase);
    time_layout->addWidget(new QLabel("Programming:", time_box));
    m_programming = new QLineEdit(QString::number(setting_programming_time(m_settings)), time_box);
    m_programming->setMaxLength(31);
    time_layout->addWidget(m_programming);
    layout->addWidget(time_box);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    auto* about = new QPushButton("&About...", this);
    connect(ok, &QPushButton::clicked, this, &QuilletOptionsDialog::accept);
    connect(cancel, &QPushButton::clicked, this, [this] { done(0); });
    connect(about, &QPushButton::clicked, this, [this] {
        QuilletAboutDialog box(this);
        box.exec();
    });
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(about);
    layout->addLayout(buttons);
    widgets::fit_to_title(*this);
}

// Reports the first problem only, in the order port, erasing time, programming time.
QString QuilletOptionsDialog::problem() const {
    bool any = false;
    for (QRadioButton* b : m_ports) any = any || b->isChecked();
    if (!any) return "Choose the port of the programmer.";
    const std::pair<QLineEdit*, const char*> times[] = {{m_erase, "erasing"}, {m_programming, "programming"}};
    for (const auto& [field, name] : times) {
        bool ok = false;
        // Blanks around the number are allowed, and accept() trims them in the same way before
        // storing. Text that is no number clears ok, so "x" is refused, as are 0 and 256.
        const int value = field->text().trimmed().toInt(&ok);
        if (!ok || value < 1 || value > 255)
            return QString("The %1 time \"%2\" is not a number of milliseconds from 1 to 255.")
                .arg(name, field->text());
    }
    return QString();
}

void QuilletOptionsDialog::tell(int icon, const QString& text) {
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), windowTitle(), text, QMessageBox::Ok, this);
    widgets::fit_message_box_to_title(box);
    box.exec();
}

// Stays open after a refused field or a failed write, so the user can correct it and try again.
void QuilletOptionsDialog::accept() {
    const QString why = problem();
    if (!why.isEmpty()) {
        tell(QMessageBox::Warning, why);
        return;
    }
    // problem() has made sure that a button is checked, so if none of the first three is, it must
    // be the fourth.
    int port = 4;
    for (int i = 0; i < 3; ++i) {
        if (m_ports[i]->isChecked()) {
            port = i + 1;
            break;
        }
    }
    const std::pair<const char*, std::string> values[] = {
        {"Port", std::to_string(port)},
        {"EraseTime", m_erase->text().trimmed().toStdString()},
        {"ProgrammingTime", m_programming->text().trimmed().toStdString()},
    };
    // The keys are written one by one; a failure stops the loop, and keys written before it are
    // not undone.
    for (const auto& [key, value] : values) {
        if (!platform::write_profile_string(SETTINGS_SECTION, key, value, m_settings)) {
            tell(QMessageBox::Critical, QString("Could not write the settings file \"%1\".")
                                            .arg(QString::fromStdString(platform::config_file_path(m_settings))));
            return;
        }
    }
    done(1);
}

// Keeps a reference to the machine, which must therefore outlive the dialog. The two callbacks
// capture the dialog and stay set until run() clears them.
QuilletProgressDialog::QuilletProgressDialog(QuilletMachine& machine, QWidget* parent)
    : QDialog(parent), m_machine(machine) {
    setWindowTitle(PLUGIN_NAME);
    auto* layout = new QVBoxLayout(this);
    m_bar = new QuilletBar(this);
    m_bar->setMinimumWidth(210);
    layout->addWidget(m_bar);
    m_status = new QLabel("Start", this);
    layout->addWidget(m_status);
    auto* cancel = new QPushButton("Cancel", this);
    connect(cancel, &QPushButton::clicked, this, &QuilletProgressDialog::cancel_run);
    layout->addWidget(cancel);
    m_timer = new QTimer(this);
    // Single shot because the wait can differ from step to step; step() starts the timer again
    // each time.
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &QuilletProgressDialog::step);
    m_machine.on_status = [this](const char* text) { m_status->setText(text); };
    m_machine.on_progress = [this](int percent) { m_bar->set_progress(percent); };
    widgets::fit_to_title(*this);
}

QString QuilletProgressDialog::status() const { return m_status->text(); }

// A negative first wait means there is nothing to step, and the dialog is never shown. Otherwise
// exec() blocks until step() or cancel_run() calls done(). On either path the machine is finished
// and its callbacks are dropped, since it can outlive this dialog.
void QuilletProgressDialog::run() {
    const int first = m_machine.start();
    if (first >= 0) {
        m_timer->start(first);
        exec();
    }
    m_timer->stop();
    m_machine.finish();
    m_machine.on_status = nullptr;
    m_machine.on_progress = nullptr;
}

void QuilletProgressDialog::step() {
    // An answer of 5 means the next tick comes in 5 ms; a negative one means the run is over and
    // result() holds its outcome.
    const int next = m_machine.tick();
    if (next < 0) {
        done(m_machine.result() == RESULT_OK ? 1 : 0);
        return;
    }
    m_timer->start(next);
}

void QuilletProgressDialog::cancel_run() {
    // The timer stops first, so no tick can follow the cancel.
    m_timer->stop();
    m_machine.cancel();
    done(0);
}

// Escape and the window's close button arrive here, so they cancel the machine just as the button
// does.
void QuilletProgressDialog::reject() { cancel_run(); }

std::int32_t run_quillet_job(std::int32_t mode, std::uint16_t* image, const std::string& settings_file) {
    // The cast also fails for a plain QCoreApplication, which cannot show widgets.
    if (!image || !qobject_cast<QApplication*>(QCoreApplication::instance())) return RESULT_FAILURE;
    // Declared before the dialog, so it is destroyed after the dialog that refers to it.
    QuilletMachine machine(mode, image, settings_file);
    QuilletProgressDialog dialog(machine);
    dialog.run();
    return machine.result();
}

}  // namespace quillet

/*
 * Edits two groups of settings through modal dialogs: the command lines of the external tools, and
 * a document's clock, simulation speed and configuration text. The constructors copy the current
 * values into members and controls. accept() checks the controls and moves them into those members
 * once they pass, so a refused OK leaves the dialog open and its members as they were. The run_
 * functions open a dialog and, after OK, hand the members to the user's settings or to the
 * document; Cancel writes neither. The clock dialog also needs the programmer's command line,
 * which run_clock_speed() reads from the same tool settings.
 */
#include "tessarin/dialogs/settings_dialogs.h"

#include "platform/process.h"
#include "tessarin/dialogs/dialog_support.h"
#include "tessarin/document/document.h"
#include "tessarin/document/tool_runs.h"
#include "widgets/editable_list.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>

// Kept as plain decimal text because the constructor looks up the document's clock among them by
// exact text. A separator or a leading zero would stop a preset from matching.
const char* const CLOCK_PRESETS[8] = {"40000000", "20000000", "10000000", "5000000",
                                      "4000000",  "3276800",  "2000000",  "1000000"};
// The document keeps a position in the speed box, not this text. "As fast as possible" takes index
// 0, so "0.25" is 1 and "10" is 6; reordering the entries would change what a stored index means.
const char* const SIMULATION_SPEEDS[6] = {"0.25", "0.5", "1", "2", "5", "10"};

namespace {

// The lambda takes unsigned char because std::toupper is undefined for the negative values a plain
// char can hold.
std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The clock as typed: digits only, compared with the maximum as a digit string
// so that no length of digits can overflow.
bool read_clock(const std::string& text, std::int64_t maximum, std::int32_t& clock) {
    // all_of is true for an empty range, so empty text needs its own test. Signs, blanks and
    // decimal points are refused here too.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    // For zeros alone find_first_not_of gives npos, which min brings down to the length: "000"
    // leaves no digits and is read as 0 below.
    const std::size_t first = std::min(text.find_first_not_of('0'), text.size());
    const std::string digits = text.substr(first);
    // Ten digits are at most 9999999999, which fits 64 bits, so stoll cannot throw. Leading zeros
    // are already gone and do not count towards the ten.
    if (digits.size() > 10) {
        return false;
    }
    const std::int64_t value = digits.empty() ? 0 : std::stoll(digits);
    if (value > maximum) {
        return false;
    }
    // Written on success alone, so a refused text leaves the caller's value. The cast keeps the
    // value as long as the maximum itself fits 32 bits.
    clock = static_cast<std::int32_t>(value);
    return true;
}

}  // namespace

CToolLocationDialog::CToolLocationDialog(const tessarin::CompilerSettings& settings, tessarin::ToolDefaults defaults,
                                         QWidget* parent)
    : QDialog(parent), m_settings(settings), m_defaults(std::move(defaults)) {
    setWindowTitle(QStringLiteral("Select the Compiler program and location"));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Program location and switches:"), this);
    auto* grid = new QGridLayout(group);
    const char* labels[] = {"C Compiler:", "Include:", "Assembler:", "Programmer:"};
    // Addresses of the member pointers, so the loop below can fill the members in. The row number
    // k is also the number Browse() and Edit() take, so these arrays and the one in Edit() must
    // keep the same order.
    QLineEdit** edits[] = {&compiler_edit, &include_edit, &assembler_edit, &programmer_edit};
    const std::string* texts[] = {&settings.compiler, &settings.include, &settings.assembler, &settings.programmer};
    for (int k = 0; k < 4; ++k) {
        grid->addWidget(new QLabel(QString::fromLatin1(labels[k]), group), k, 0);
        *edits[k] = new QLineEdit(to_qt(*texts[k]), group);
        // Wide enough for the command line it holds (within reason), so the
        // switches at its end show without scrolling.
        const int text_width = (*edits[k])->fontMetrics().horizontalAdvance((*edits[k])->text()) + 16;
        (*edits[k])->setMinimumWidth(std::clamp(text_width, 360, 640));
        grid->addWidget(*edits[k], k, 1);
        auto* browse = new QPushButton(QStringLiteral("..."), group);
        grid->addWidget(browse, k, 2);
        // k is captured by value, since the loop variable is gone by the time a button is clicked.
        connect(browse, &QPushButton::clicked, this, [this, k] { Browse(k); });
    }
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // A button with the reset role raises neither accepted nor rejected, so it needs its own
    // connection and leaves the dialog open.
    auto* restore = buttons->addButton(QStringLiteral("Restore Defaults"), QDialogButtonBox::ResetRole);
    add_help_button(this, buttons, 156);
    layout->addWidget(buttons);
    connect(restore, &QPushButton::clicked, this, [this] { restore_defaults(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    compiler_edit->setObjectName(QStringLiteral("1080"));
    finish_dialog(*this, compiler_edit);
}

// which is not checked; it must be 0 to 3.
QLineEdit* CToolLocationDialog::Edit(int which) const {
    QLineEdit* const edits[] = {compiler_edit, include_edit, assembler_edit, programmer_edit};
    return edits[which];
}

// Replaces the whole line of the row, including switches typed after the old path. Row 1, the
// include entry, is the one that does not ask for an executable. A cancelled choice leaves the
// text alone.
void CToolLocationDialog::Browse(int which) {
    const bool executables = which != 1;
    const auto chosen = dialog_hooks().choose_file(this, executables);
    if (!chosen) {
        return;
    }
    // The settings are split into words by shell rules: a path holding blanks
    // or shell characters is quoted so that it comes back whole.
    Edit(which)->setText(to_qt(platform::quote_for_command_line(*chosen)));
}

// Changes the edits and not m_settings, so Cancel afterwards still drops the restored values.
void CToolLocationDialog::restore_defaults() {
    const tessarin::ToolDefaults& defaults = m_defaults;
    compiler_edit->setText(to_qt(defaults.compiler));
    include_edit->setText(to_qt(defaults.include));
    assembler_edit->setText(to_qt(defaults.assembler));
    programmer_edit->setText(to_qt(defaults.programmer));
}

// Include is missing from the list because it may be empty. The checks all come before the first
// assignment, so a refusal never leaves m_settings half updated.
void CToolLocationDialog::accept() {
    const std::pair<QLineEdit*, int> required[] = {{compiler_edit, IDS_NEED_COMPILER},
                                                   {assembler_edit, IDS_NEED_ASSEMBLER},
                                                   {programmer_edit, IDS_NEED_PROGRAMMER}};
    for (const auto& [edit, message] : required) {
        if (edit->text().isEmpty()) {
            show_message(dialog_text(message));
            return;
        }
    }
    m_settings.compiler = from_qt(compiler_edit->text());
    m_settings.include = from_qt(include_edit->text());
    m_settings.assembler = from_qt(assembler_edit->text());
    m_settings.programmer = from_qt(programmer_edit->text());
    QDialog::accept();
}

// False covers both Cancel and a failed write; the message tells the user of the second.
bool run_tool_location(const tessarin::ToolDefaults& defaults, QWidget* parent) {
    CToolLocationDialog dialog(tessarin::read_compiler_settings(defaults), defaults, parent);
    if (dialog_hooks().run(dialog) != QDialog::Accepted) {
        return false;
    }
    if (!tessarin::write_compiler_settings(dialog.Settings())) {
        show_message("The tool settings could not be written to the user's settings.");
        return false;
    }
    return true;
}

CClockSpeedDialog::CClockSpeedDialog(CKelvarDoc& document, const std::string& programmer,
                                     const tessarin::ToolDefaults& defaults, QWidget* parent)
    : QDialog(parent), m_document(document), m_clock(document.get_clock()), m_speed(document.get_speed_index()),
      m_programmer(programmer), m_config_command(defaults.config_command),
      m_configuration(document.get_configuration()) {
    setWindowTitle(QStringLiteral("Choose Clock and Simulation Speeds"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("PIC clock speed (Hz):"), this), 0, 0);
    clock_box = new QComboBox(this);
    widgets::make_editable_list(*clock_box);
    layout->addWidget(clock_box, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Simulation speed (Hz):"), this), 1, 0);
    speed_box = new QComboBox(this);
    layout->addWidget(speed_box, 1, 1);
    auto* group = new QGroupBox(QStringLiteral("Configuration Information"), this);
    auto* group_layout = new QVBoxLayout(group);
    configure_label = new QLabel(QStringLiteral("Configure:"), group);
    configuration_edit = new QLineEdit(group);
    configure_button = new QPushButton(QStringLiteral("Configure..."), group);
    group_layout->addWidget(configure_label);
    group_layout->addWidget(configuration_edit);
    group_layout->addWidget(configure_button);
    layout->addWidget(group, 2, 0, 1, 2);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    add_help_button(this, buttons, 155);
    layout->addWidget(buttons, 3, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(configure_button, &QPushButton::clicked, this, [this] { configure(); });

    // Without a device the maximum is 0: no preset is offered, and accept() takes no clock but 0.
    const std::int64_t maximum = document.GetDevice() ? document.GetDevice()->GetMaxClock() : 0;
    for (const char* preset : CLOCK_PRESETS) {
        if (std::stoll(preset) <= maximum) {
            clock_box->addItem(QString::fromLatin1(preset));
        }
    }
    speed_box->addItem(to_qt(dialog_text(IDS_AS_FAST_AS_POSSIBLE)));
    for (const char* speed : SIMULATION_SPEEDS) {
        speed_box->addItem(QString::fromLatin1(speed));
    }
    // A clock that is no offered preset is shown as typed text. One above the device's maximum is
    // still displayed, but OK refuses it until it is changed.
    const QString clock_text = QString::number(m_clock);
    const int preset = clock_box->findText(clock_text, Qt::MatchExactly);
    if (preset >= 0) {
        clock_box->setCurrentIndex(preset);
    } else {
        clock_box->setEditText(clock_text);
    }
    speed_box->setCurrentIndex(m_speed >= 0 && m_speed < speed_box->count() ? m_speed : -1);
    // The configurable programmer is found in the setting whatever its case;
    // the setting itself is started as written.
    m_configurable = !defaults.config_programmer.empty() &&
                     upper(m_programmer).find(upper(defaults.config_programmer)) != std::string::npos;
    // Either the button or the edit is shown, never both; accept() reads the edit back only when
    // it is the one shown.
    configure_label->setText(to_qt(dialog_text(m_configurable ? IDS_CONFIG_BUTTON : IDS_CONFIG_DATA)));
    configuration_edit->setVisible(!m_configurable);
    configure_button->setVisible(m_configurable);
    configuration_edit->setText(to_qt(m_configuration));
    clock_box->setObjectName(QStringLiteral("1024"));
    finish_dialog(*this, clock_box);
}

void CClockSpeedDialog::configure() {
    std::string problem;
    auto words = platform::split_command_line(m_programmer, &problem);
    // A setting that cannot be split gives an empty list here. The steps below still run, but then
    // serve the error message alone.
    std::vector<std::string> argv = words.value_or(std::vector<std::string>{});
    // The programmer's configuration opens at the word the flowchart's last
    // compile wrote (its oscillator for the clock among it), not its own.
    if (const std::optional<unsigned> word = tessarin::compiled_configuration_word(m_document.GetCFilePath())) {
        char text[16];
        // At least four hex digits, so 0x1A is passed as "0x001A".
        std::snprintf(text, sizeof text, "0x%04X", *word);
        argv.insert(argv.end(), {"-cfg", text});
    }
    argv.push_back(m_config_command);
    const std::string command_line = words ? platform::join_command_line(argv) : m_programmer + " " + m_config_command;
    // value_or copied the list, so words still holds just the setting's own words. argv cannot
    // show an empty setting, as the configuration argument was appended to it and would be started
    // as the program.
    if (words && words->empty()) {
        problem = "the programmer setting is empty";
    }
    if (words && !words->empty() && dialog_hooks().start_program(argv, problem)) {
        return;
    }
    show_message("Unable to start the programmer's configuration with the command line " + command_line +
                 (problem.empty() ? std::string(".") : " (" + problem + ")."));
}

// With a maximum of 20000000, "20000000" passes and "20000001" brings the message that quotes the
// maximum.
void CClockSpeedDialog::accept() {
    const std::int64_t maximum = m_document.GetDevice() ? m_document.GetDevice()->GetMaxClock() : 0;
    std::int32_t clock = 0;
    if (!read_clock(from_qt(clock_box->currentText()), maximum, clock)) {
        show_message(dialog_message(IDS_CLOCK_INVALID, {static_cast<long long>(maximum)}));
        return;
    }
    m_clock = clock;
    m_speed = speed_box->currentIndex();
    if (!m_configurable) {
        m_configuration = from_qt(configuration_edit->text());
    }
    QDialog::accept();
}

// The document is changed in one call after OK, and not while the dialog is open.
bool run_clock_speed(CKelvarDoc& document, const tessarin::ToolDefaults& defaults, QWidget* parent) {
    const tessarin::CompilerSettings settings = tessarin::read_compiler_settings(defaults);
    CClockSpeedDialog dialog(document, settings.programmer, defaults, parent);
    if (dialog_hooks().run(dialog) != QDialog::Accepted) {
        return false;
    }
    document.change_clock_settings(dialog.Clock(), dialog.speed_index(), dialog.configuration());
    return true;
}

/*
 * Shows the environment's option dialogs and takes their answers back. Most constructors fill
 * their controls from the settings file, and the accept() override that OK reaches collects the
 * controls in one SettingsChanges and saves it, so Cancel writes nothing. Two dialogs end
 * differently: CTargetDialog offers the picked catalogue row through chosen(), and CColorsDialog
 * copies its working colours to m_block. Small builders at the top make the check boxes, fields,
 * "..." rows and OK/Cancel buttons. A dialog calls add_buttons() after its own controls are laid
 * out, and set_button_topics() only after that.
 */
#include "compiler/ide/windows/options_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "compiler/devices/catalogue.h"
#include "compiler/devices/rammap.h"
#include "compiler/driver/driver.h"
#include "compiler/ide/assemble/assemble.h"
#include "compiler/ide/build/build_job.h"
#include "compiler/ide/settings/ide_settings.h"
#include "compiler/ide/settings/settings_file.h"
#include "compiler/ide/settings/tool_commands.h"
#include "compiler/ide/windows/dialog_help.h"
#include "compiler/ide/windows/dialog_placement.h"
#include "compiler/support/str.h"
#include "platform/desktop.h"
#include "platform/paths.h"
#include "platform/plugin.h"
#include "platform/ui.h"

namespace {

// This limit and DEFINES_FIELD serve twice: as the maximum length of the edit field and as the cut
// the parser makes on its input. Change them here, so that the two stay equal.
constexpr std::size_t VAR_START_FIELD = 14;
constexpr std::size_t DEFINES_FIELD = 255;
// The read size of one stored define. field() also uses it as the border between a short field and
// one that is made wide.
constexpr std::size_t DEFINE_VALUE = 127;
// The read size of a path setting; the edit fields for paths accept one character less.
constexpr std::size_t PATH_SETTING = 256;
// How many characters a path or command field shows.
constexpr int PATH_FIELD_CHARACTERS = 56;

// The parent owns the box, so the dialogs keep plain pointers to it and never delete it.
QCheckBox* check_box(QWidget* parent, const char* text, const char* name, bool checked) {
    auto* box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

// Text longer than max_length is cut by setMaxLength(). Only limits above DEFINE_VALUE get the
// wide minimum: the 14 characters of the variable start stay narrow, while paths, commands and the
// defines list are widened.
QLineEdit* field(QWidget* parent, const std::string& text, const char* name, int max_length) {
    auto* edit = new QLineEdit(QString::fromStdString(text), parent);
    edit->setObjectName(name);
    edit->setMaxLength(max_length);
    // A path or a command line is read whole: such a field is wide enough
    // for a usual one, not only for its last characters.
    if (max_length > static_cast<int>(DEFINE_VALUE))
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(PATH_FIELD_CHARACTERS, 'x')));
    return edit;
}

// A field with its "..." button on one row: the field takes the width, the
// button only what its dots need.
QPushButton* browse_row(QWidget* parent, QLineEdit* edit, const QString& name, QHBoxLayout*& row) {
    auto* browse = new QPushButton("...", parent);
    browse->setObjectName(name);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a field could
    // then press this one instead of OK.
    browse->setAutoDefault(false);
    browse->setMaximumWidth(browse->fontMetrics().horizontalAdvance("...") * 4);
    // The row has no parent yet. It is handed back through the reference, and the caller must add
    // it to a layout, which then owns it.
    row = new QHBoxLayout;
    row->addWidget(edit, 1);
    row->addWidget(browse);
    return browse;
}

// OK and Cancel below the dialog's own layout; the dialog is then complete,
// placed as the settings ask, and F1 in it opens its section of the help page.
void add_buttons(QDialog* dialog, QLayout* layout, const char* help_section) {
    center_dialog(*dialog);
    set_help_section(*dialog, help_section);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(buttons);
    // accept() is virtual, so this one connection reaches the override of whichever dialog is
    // passed in, and that override does the saving.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

// Any non-zero number counts as on, not only 1; def is the answer to fall back on when the key
// gives none.
bool is_setting_on(const char* section, const char* key, int def) { return read_setting_int(section, key, def) != 0; }

void write_flag(SettingsChanges& changes, const char* section, const char* key, const QCheckBox* box) {
    changes.set_flag(section, key, box->isChecked());
}

// The help topics of the controls, set as each control's "help_topic".
enum HelpTopic : int {
    TOPIC_OK = 100,
    TOPIC_CANCEL = 101,
    TOPIC_NATIVE_LOOKUP = 102,
    TOPIC_INCLUDE = 103,
    TOPIC_DEFINES = 104,
    TOPIC_VAR_START = 105,
    TOPIC_DEFAULT_INTERRUPT = 106,
    TOPIC_ONE_LOCAL_SPACE = 107,
    TOPIC_INSERT_SOURCES = 108,
    TOPIC_SAVE_CONTEXT = 109,
    TOPIC_BROWSE = 110,
    TOPIC_ADVANCED = 111,
    TOPIC_INLINE_MUL_DIV = 112,
    TOPIC_SMART_CALLS = 113,
    TOPIC_EXTENDED = 114,
    TOPIC_ASSEMBLER = 115,
    TOPIC_PROGRAMMER = 116,
    TOPIC_SIMULATOR = 117,
    TOPIC_ALTERNATIVE = 118,
    TOPIC_SETUP = 119,
    TOPIC_DEFAULT = 120,
    TOPIC_PLUGIN = 121,
};

void set_topic(QWidget* control, int topic) { set_help_topic(*control, topic); }

// OK and Cancel of a dialog of settings have their entries on the help page.
void set_button_topics(QDialog& dialog) {
    // The button box is looked up among the dialog's children, so a call made before add_buttons()
    // finds nothing and sets no topics.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) set_topic(ok, TOPIC_OK);
        if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel)) set_topic(cancel, TOPIC_CANCEL);
    }
}

}  // namespace

// Reads a number as C writes it, hexadecimal after "0x" or "0X" and decimal otherwise, and stops
// at the first character that is not a digit of that base. "0x2A" gives 42, "12ab" gives 12, and
// an empty text or one without leading digits gives 0. A leading zero alone does not mean octal:
// "010" is ten.
std::int16_t parse_var_start(const std::string& whole) {
    const std::string text = whole.substr(0, VAR_START_FIELD);
    long value = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // Each digit moves the value up by 16, and the mask then keeps the low 16 bits, so a long
        // input cannot overflow the long: "0x12345" ends as 0x2345. The casts to unsigned char are
        // needed because the character functions are undefined for negative char values, which
        // bytes outside ASCII can be.
        for (std::size_t i = 2; i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); ++i)
            value = (value * 16 + (std::isdigit(static_cast<unsigned char>(text[i]))
                                       ? text[i] - '0'
                                       : std::tolower(static_cast<unsigned char>(text[i])) - 'a' + 10)) &
                    0xFFFF;
    } else {
        // The same wrap at 16 bits applies here: "70000" passes through 7000 and ends as 70000 -
        // 65536 = 4464.
        for (std::size_t i = 0; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            value = (value * 10 + (text[i] - '0')) & 0xFFFF;
    }
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// Blanks, commas and tabs all separate, in any mixture, so a define cannot contain one of them.
// "A=1, B" gives "A=1" and "B"; a text of separators only gives an empty list. Duplicates are
// kept, in the order typed.
std::vector<std::string> split_defines(const std::string& whole) {
    const std::string text = whole.substr(0, DEFINES_FIELD);
    std::vector<std::string> words;
    std::string word;
    // The added blank closes the last word. Without it "A, B" would return only "A", since a word
    // is stored when a separator follows it.
    for (char c : text + ' ') {
        if (c == ' ' || c == ',' || c == '\t') {
            // Two separators in a row, as in ", ", meet an empty word at the second one, which
            // must not become a define.
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return words;
}

CBuildOptionsDialog::CBuildOptionsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Build options");
    auto* layout = new QVBoxLayout(this);
    // The last argument is the state for a setting that is not there: compiling and assembling
    // start on, programming the chip starts off.
    m_compile = check_box(this, "&Compile", "compile", is_setting_on("Build options", "Compile", 1));
    m_assemble = check_box(this, "&Assemble", "assemble", is_setting_on("Build options", "Assemble", 1));
    m_program = check_box(this, "&Program", "program", is_setting_on("Build options", "Program", 0));
    layout->addWidget(m_compile);
    layout->addWidget(m_assemble);
    layout->addWidget(m_program);
    add_buttons(this, layout, "build-options-dialog");
}

void CBuildOptionsDialog::accept() {
    // The dialog's settings are one group: one save.
    SettingsChanges changes;
    write_flag(changes, "Build options", "Compile", m_compile);
    write_flag(changes, "Build options", "Assemble", m_assemble);
    write_flag(changes, "Build options", "Program", m_program);
    changes.save();
    QDialog::accept();
}

// Writes the form that parse_var_start() reads back: 32 gives "0x20" and 7 gives "0x7", because
// the width of 2 counts the prefix. Zero gets no prefix from "#" and becomes "00", which the
// parser takes as decimal 0.
std::string format_var_start(long value) {
    char shown[32];
    std::snprintf(shown, sizeof shown, "%#02lx", value);
    return shown;
}

// Shows two kinds of settings together: those shared by all chips, under "Compile options" and
// "Defines", and those kept in a section named after the chip, its variable start and include
// file. accept() must write each to the same section it was read from.
CCompileOptionsDialog::CCompileOptionsDialog(const CDeviceInfo& chip,
                                             std::function<std::string(const QStringList&)> choose_file,
                                             QWidget* parent)
    : QDialog(parent), m_chip(chip), m_choose_file(std::move(choose_file)) {
    setWindowTitle("Compile options");
    auto* layout = new QVBoxLayout(this);
    m_one_local_space = check_box(this, "One local variable &space", "one_local_space",
                                  is_setting_on("Compile options", "OneLocalSpace", 0));
    m_default_interrupt = check_box(this, "Insert default &interrupt handler", "default_interrupt",
                                    is_setting_on("Compile options", "DefInterrupt", 1));
    m_insert_sources = check_box(this, "Insert &Sources into assembler", "insert_sources",
                                 is_setting_on("Compile options", "InsertCSources", 0));
    m_save_context = check_box(this, "C&ontext saving during interrupt", "save_context",
                               is_setting_on("Compile options", "SaveContext", 1));
    // The chip's first free register unless the settings name another start.
    std::unique_ptr<CRamMap> map(create_ram_map(chip.id));
    // A chip without a RAM map starts at 0 instead of failing. The unique_ptr frees the map when
    // the constructor ends; only the number is needed.
    const int first = map ? map->first_register() : 0;
    // Kept as a number ("%d"), shown in hexadecimal.
    m_var_start = field(this, format_var_start(read_setting_int(chip.name, "VarStart", first)), "var_start",
                        static_cast<int>(VAR_START_FIELD));
    m_include = field(this, chip_include_setting(chip), "include", static_cast<int>(PATH_SETTING - 1));
    std::string defines;
    // "Number" says how many DEF_ entries count. With Number 2, DEF_0 "A=1" and DEF_1 "DEBUG", the
    // field shows "A=1, DEBUG", which split_defines() takes apart again on OK. Zero or a negative
    // count leaves the field empty.
    const int count = read_setting_int("Defines", "Number", 0);
    for (int k = 0; k < count; ++k) {
        const std::string value = read_setting("Defines", "DEF_" + std::to_string(k), "", DEFINE_VALUE);
        // An empty entry is passed over so that the list gets no stray comma. The next OK then
        // numbers the remaining defines without the gap.
        if (value.empty()) continue;
        defines += (defines.empty() ? "" : ", ") + value;
    }
    m_defines = field(this, defines, "defines", static_cast<int>(DEFINES_FIELD));
    const std::pair<QWidget*, int> topics[] = {
        {m_one_local_space, TOPIC_ONE_LOCAL_SPACE},
        {m_default_interrupt, TOPIC_DEFAULT_INTERRUPT},
        {m_insert_sources, TOPIC_INSERT_SOURCES},
        {m_save_context, TOPIC_SAVE_CONTEXT},
        {m_var_start, TOPIC_VAR_START},
        {m_include, TOPIC_INCLUDE},
        {m_defines, TOPIC_DEFINES},
    };
    auto* advanced = new QPushButton("&Advanced", this);
    advanced->setObjectName("advanced");
    advanced->setAutoDefault(false);
    // Only the SX chips have a choice of how constant data is looked up.
    advanced->setEnabled(chip.family == FAMILY_SX);
    set_topic(advanced, TOPIC_ADVANCED);
    // The inner dialog runs modally and saves its own setting on its own OK, so a later Cancel of
    // this dialog does not take that choice back.
    connect(advanced, &QPushButton::clicked, this, [this] { CAdvancedOptionsDialog(this).exec(); });
    for (const auto& [control, topic] : topics) set_topic(control, topic);
    const TargetKind kind = target_kind_for(chip);
    // The twelve-bit chips have no interrupts.
    const bool interrupts = kind != TargetKind::PIC12C5XX && kind != TargetKind::PIC16C5X;
    // A disabled box keeps its check mark, and accept() still writes it. The two settings are
    // shared between chips, so visiting this dialog with a twelve-bit chip does not change them
    // for the others.
    m_default_interrupt->setEnabled(interrupts);
    m_save_context->setEnabled(interrupts);
    auto* form = new QFormLayout;
    form->addRow("Variable table start:", m_var_start);
    QHBoxLayout* include_row = nullptr;
    QPushButton* include_browse = browse_row(this, m_include, "include_browse", include_row);
    set_topic(include_browse, TOPIC_BROWSE);
    connect(include_browse, &QPushButton::clicked, this, [this] {
        const std::string path = m_choose_file({"Inc Files(*.inc)", "All Files(*)"});
        // An empty path means that no file was chosen; the field then keeps its text.
        if (!path.empty()) m_include->setText(QString::fromStdString(path));
    });
    form->addRow("Include file:", include_row);
    form->addRow("Defines:", m_defines);
    for (QCheckBox* box : {m_one_local_space, m_default_interrupt, m_insert_sources, m_save_context})
        layout->addWidget(box);
    layout->addLayout(form);
    layout->addWidget(advanced, 0, Qt::AlignLeft);
    add_buttons(this, layout, "compile-options-dialog");
    set_button_topics(*this);
}

void CCompileOptionsDialog::accept() {
    // The dialog's settings are one group: one save.
    SettingsChanges changes;
    write_flag(changes, "Compile options", "OneLocalSpace", m_one_local_space);
    write_flag(changes, "Compile options", "DefInterrupt", m_default_interrupt);
    write_flag(changes, "Compile options", "SaveContext", m_save_context);
    write_flag(changes, "Compile options", "InsertCSources", m_insert_sources);
    // The text goes through the parser and is stored in decimal: "0x20" is saved as "32", the
    // plain number that the constructor reads with read_setting_int().
    changes.set(m_chip.name, "VarStart", std::to_string(parse_var_start(m_var_start->text().toStdString())));
    changes.set(m_chip.name, "Include", m_include->text().toStdString());
    const std::vector<std::string> words = split_defines(m_defines->text().toStdString());
    // Entries are numbered from 0 without gaps. When the list gets shorter, from three words to
    // one, say, this loop leaves the old DEF_1 and DEF_2 alone; the "Number" written below is what
    // keeps the constructor from reading them.
    for (std::size_t k = 0; k < words.size(); ++k) changes.set("Defines", "DEF_" + std::to_string(k), words[k]);
    changes.set("Defines", "Number", std::to_string(words.size()));
    changes.save();
    QDialog::accept();
}

// Loads the plug-in, initializes it with the settings file's name and then opens its own setup.
// Each step depends on the one before, and the first that fails shows a message and returns false.
// True means only that the setup procedure was called; its result is not looked at.
bool run_plugin_setup(const std::string& setting, const std::string& program_folder) {
    using PluginInit = std::int32_t (*)(const char*);
    using PluginSetup = std::int32_t (*)();
    // Returns false after the message, so that each failing step can report and leave in one
    // return statement.
    auto refuse = [](const std::string& text) {
        platform::message_box(text, "Programmer error", platform::MessageIcon::Stop);
        return false;
    };
    auto missing = [&](const char* procedure) {
        return refuse(std::string("Can't find the '") + procedure + "' procedure\rin the library '" + setting + "'");
    };
    const std::string name = plugin_file_name(setting, program_folder);
    platform::PluginLibrary library;
    if (name.empty() || !library.open(name, program_folder))
        return refuse(format_whole("Can't load library '%s'", setting));
    // A symbol comes back as an untyped address, and the cast gives it its signature. A plug-in
    // must export exactly these parameter and result types, since nothing can check them at run
    // time.
    const auto init = reinterpret_cast<PluginInit>(library.symbol("SXprg_Init"));
    if (!init) return missing("Init");
    // Zero is the plug-in's sign of failure. The setup procedure is looked up only after a
    // successful init.
    if (init(SETTINGS_FILE) == 0) return refuse(format_whole("Can't initialize the library '%s'", setting));
    const auto setup = reinterpret_cast<PluginSetup>(library.symbol("SXprg_Setup"));
    if (!setup) return missing("Setup");
    setup();
    return true;
}

COptionsDialog::COptionsDialog(const CDeviceInfo& chip, std::string program_folder,
                               std::function<std::string(const QStringList&)> choose_file, QWidget* parent)
    : QDialog(parent), m_chip(chip), m_program_folder(std::move(program_folder)),
      m_choose_file(std::move(choose_file)) {
    setWindowTitle("Options");
    constexpr int FIELD = 254;
    // The read size is one more than the field accepts, as with the paths of the other dialogs.
    // The two tool commands below are cut to FIELD characters instead.
    m_assembler = field(this, read_setting(chip.name, "Assembler", default_assembler_command(chip.id), FIELD + 1),
                        "assembler", FIELD);
    // A tool never chosen shows the one a build would use.
    m_programmer = field(this, read_tool_setting(chip, "Programmer").substr(0, FIELD), "programmer", FIELD);
    m_simulator = field(this, read_tool_setting(chip, "Simulator").substr(0, FIELD), "simulator", FIELD);
    m_alternative = check_box(this, "&Alternative", "alternative", is_setting_on("SXTools", "Internal", 0));
    m_plugin = field(this, read_setting("SXTools", "InternalDLL", "", FIELD + 1), "plugin", FIELD);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // Makes the row and its button together. The caller has to put the row into the form and keep
    // the button, whose click is connected later.
    auto with_browse = [&](QLineEdit* edit, const char* name) {
        QHBoxLayout* row = nullptr;
        QPushButton* browse = browse_row(this, edit, name, row);
        return std::make_pair(row, browse);
    };
    const char* labels[] = {"Assembler:", "Programmer:", "Simulator:"};
    QLineEdit* tool_fields[] = {m_assembler, m_programmer, m_simulator};
    const char* browse_names[] = {"assembler_browse", "programmer_browse", "simulator_browse"};
    // The order of the three arrays matters beyond the labels: m_tool_browse is filled in it, and
    // enable_for_family() relies on 0 being the assembler's button and 1 the programmer's.
    for (int i = 0; i < 3; ++i) {
        auto [row, browse] = with_browse(tool_fields[i], browse_names[i]);
        form->addRow(labels[i], row);
        m_tool_browse.push_back(browse);
        // The click handler runs after the constructor has returned, when the local array and the
        // loop index are gone. It therefore holds its own copy of the field's pointer, and the
        // field lives as long as the dialog.
        QLineEdit* target = tool_fields[i];
        connect(browse, &QPushButton::clicked, this, [this, target] {
            // Programs here have no extension of their own.
            const std::string path = m_choose_file({"All Files(*)"});
            if (!path.empty()) target->setText(QString::fromStdString(path));
        });
    }
    form->addRow(m_alternative);
    auto [plugin_row, plugin_browse] = with_browse(m_plugin, "plugin_browse");
    m_plugin_browse = plugin_browse;
    form->addRow("Plug-in library:", plugin_row);
    layout->addLayout(form);
    auto* actions = new QHBoxLayout;
    m_setup = new QPushButton("&Setup", this);
    m_setup->setObjectName("setup");
    auto* default_button = new QPushButton("&Default", this);
    default_button->setObjectName("default");
    for (QPushButton* b : {m_setup, default_button}) {
        b->setAutoDefault(false);
        actions->addWidget(b);
    }
    layout->addLayout(actions);
    add_buttons(this, layout, "options-dialog");
    set_button_topics(*this);
    const std::pair<QWidget*, int> topics[] = {
        {m_assembler, TOPIC_ASSEMBLER},     {m_programmer, TOPIC_PROGRAMMER}, {m_simulator, TOPIC_SIMULATOR},
        {m_alternative, TOPIC_ALTERNATIVE}, {m_plugin, TOPIC_PLUGIN},         {m_setup, TOPIC_SETUP},
        {default_button, TOPIC_DEFAULT},    {m_plugin_browse, TOPIC_BROWSE},
    };
    for (const auto& [control, topic] : topics) set_topic(control, topic);
    for (QPushButton* browse : m_tool_browse) set_topic(browse, TOPIC_BROWSE);
    connect(m_alternative, &QCheckBox::toggled, this, [this] { enable_for_family(); });
    connect(m_plugin_browse, &QPushButton::clicked, this, [this] { choose_plugin(); });
    // The setup runs on the library named in the field at that moment, so a plug-in can be set up
    // before OK has saved its name.
    connect(m_setup, &QPushButton::clicked, this,
            [this] { run_plugin_setup(m_plugin->text().toStdString(), m_program_folder); });
    connect(default_button, &QPushButton::clicked, this, [this] { defaults(); });
    // The check box got its state before its signal was connected, so the first enabling must be
    // done by hand. It needs the complete m_tool_browse and m_setup, which is why it comes last.
    enable_for_family();
}

// The plug-in replaces the assembler and programmer commands, so one group is enabled exactly when
// the other is not. For a chip outside the SX family the commands stay enabled even if the
// Alternative setting is on. The simulator field and its button are in neither group and stay
// usable.
void COptionsDialog::enable_for_family() {
    const bool sx = m_chip.family == FAMILY_SX;
    const bool internal = sx && m_alternative->isChecked();
    m_alternative->setEnabled(sx);
    // The element type is spelled out because fields and buttons are different pointer types, from
    // which a plain braced list could not deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{m_plugin, m_plugin_browse, m_setup}) w->setEnabled(internal);
    for (QWidget* w : std::initializer_list<QWidget*>{m_assembler, m_programmer, m_tool_browse[0], m_tool_browse[1]})
        w->setEnabled(!internal);
}

void COptionsDialog::choose_plugin() {
    const std::string path = m_choose_file({"Libraries(*.so)", "All Files(*)"});
    if (path.empty()) return;
    // plugin_library_problem() answers with a text, empty when the library can be used. A file
    // with a problem is refused here, and the field keeps its former library.
    if (!plugin_library_problem(path, m_program_folder).empty()) {
        platform::message_box("Wrong library", "Error", platform::MessageIcon::Stop);
        return;
    }
    m_plugin->setText(QString::fromStdString(path));
}

// Only the fields change, including disabled ones; the settings follow when OK is pressed, and
// Cancel still keeps the old values. The Alternative box is left as it is.
void COptionsDialog::defaults() {
    m_assembler->setText(QString::fromStdString(default_assembler_command(m_chip.id)));
    // The package's programmer is for PIC chips and it has no SX simulator:
    // an SX chip gets neither by default (the plug-in programs it).
    m_programmer->setText(QString::fromStdString(default_tool(m_chip, "Programmer")));
    m_simulator->setText(QString::fromStdString(default_tool(m_chip, "Simulator")));
    m_plugin->setText(DEFAULT_PLUGIN);
}

void COptionsDialog::accept() {
    // The dialog's settings are one group: one save.
    SettingsChanges changes;
    // SX chips have their own section for the programmer and simulator, so a choice made for them
    // does not replace the one for the other chips. The assembler is kept for each chip, under its
    // name.
    const char* tools = m_chip.family == FAMILY_SX ? "SXTools" : "Tools";
    changes.set(m_chip.name, "Assembler", m_assembler->text().toStdString());
    // What the field shows is what is stored. A default that was only displayed for a tool never
    // chosen thus becomes an explicit setting after OK.
    changes.set(tools, "Programmer", m_programmer->text().toStdString());
    changes.set(tools, "Simulator", m_simulator->text().toStdString());
    write_flag(changes, "SXTools", "Internal", m_alternative);
    changes.set("SXTools", "InternalDLL", m_plugin->text().toStdString());
    changes.save();
    QDialog::accept();
}

CAdvancedOptionsDialog::CAdvancedOptionsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Advanced options");
    auto* layout = new QVBoxLayout(this);
    m_native_lookup =
        check_box(this, "&Native look-up code", "native_lookup", is_setting_on("Compile options", "NativeConstSX", 0));
    set_topic(m_native_lookup, TOPIC_NATIVE_LOOKUP);
    layout->addWidget(m_native_lookup);
    add_buttons(this, layout, "advanced-options-dialog");
    set_button_topics(*this);
}

void CAdvancedOptionsDialog::accept() {
    // The dialog's settings are one group: one save.
    SettingsChanges changes;
    write_flag(changes, "Compile options", "NativeConstSX", m_native_lookup);
    changes.save();
    QDialog::accept();
}

COptimizationsDialog::COptimizationsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Optimizations");
    auto* layout = new QVBoxLayout(this);
    m_inline_mul_div = check_box(this, "&inline operations *, /, %", "inline_mul_div",
                                 is_setting_on("Optimization", "InlineMulDiv", 1));
    m_smart_calls = check_box(this, "&code only for called functions", "smart_calls",
                              is_setting_on("Compile options", "SmartCalls", 1));
    set_topic(m_inline_mul_div, TOPIC_INLINE_MUL_DIV);
    set_topic(m_smart_calls, TOPIC_SMART_CALLS);
    layout->addWidget(m_inline_mul_div);
    layout->addWidget(m_smart_calls);
    const char* const texts[] = {"&No extended optimization", "Level &1 extended optimization",
                                 "Level &2 extended optimization"};
    const char* const names[] = {"no_extended", "extended_1", "extended_2"};
    // Radio buttons with the same parent exclude one another, so the three need no button group,
    // and checking one below clears the rest.
    for (int level = 0; level < 3; ++level) {
        m_extended[level] = new QRadioButton(texts[level], this);
        m_extended[level]->setObjectName(names[level]);
        set_topic(m_extended[level], TOPIC_EXTENDED);
        layout->addWidget(m_extended[level]);
    }
    // Any level past 1 is the highest.
    const int level = read_setting_int("Compile options", "Extended", 1);
    // Everything other than 0 and 1 lands on the third button, a negative number too. A stored 7
    // selects level 2, and OK then writes back "2".
    m_extended[level == 0 ? 0 : level == 1 ? 1 : 2]->setChecked(true);
    add_buttons(this, layout, "optimizations-dialog");
    set_button_topics(*this);
}

void COptimizationsDialog::accept() {
    // The dialog's settings are one group: one save.
    SettingsChanges changes;
    write_flag(changes, "Optimization", "InlineMulDiv", m_inline_mul_div);
    write_flag(changes, "Compile options", "SmartCalls", m_smart_calls);
    // The third level is the fallback of the chain: it is written when neither of the first two
    // buttons is checked.
    changes.set("Compile options", "Extended",
                m_extended[0]->isChecked()   ? "0"
                : m_extended[1]->isChecked() ? "1"
                                             : "2");
    changes.save();
    QDialog::accept();
}

CDefaultLibrariesDialog::CDefaultLibrariesDialog(
    std::string program_folder, std::function<std::string(const QStringList&, const std::string&)> choose_file,
    QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("Default libraries");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    // The settings and labels count from 1 and the array from 0, hence n - 1 here and in accept():
    // "Library1" belongs to m_fields[0].
    for (int n = 1; n <= DEFAULT_LIBRARY_COUNT; ++n) {
        // The name is built in a temporary string, which lives until the call has ended;
        // setObjectName() makes its own copy of it.
        QLineEdit* edit = field(this, read_setting("DefLibs", "Library" + std::to_string(n), "", PATH_SETTING),
                                ("library" + std::to_string(n)).c_str(), static_cast<int>(PATH_SETTING - 1));
        m_fields[n - 1] = edit;
        QHBoxLayout* row = nullptr;
        QPushButton* browse = browse_row(this, edit, QString("library%1_browse").arg(n), row);
        form->addRow(QString("%1.").arg(n), row);
        // The folder and the chooser are captured by value because they are constructor
        // parameters, gone by the time of a click.
        connect(browse, &QPushButton::clicked, this, [edit, program_folder, choose_file] {
            // The chooser starts from the library already in the field. For an empty field it
            // starts in the program folder, or in the current directory when that is unknown too.
            std::string start = edit->text().toStdString();
            if (start.empty())
                start = program_folder.empty() ? std::filesystem::current_path().string() : program_folder;
            const std::string path = choose_file({"Lib Files(*.lib)", "All Files(*)"}, start);
            if (!path.empty()) edit->setText(QString::fromStdString(path));
        });
    }
    layout->addLayout(form);
    add_buttons(this, layout, "default-libraries-dialog");
}

void CDefaultLibrariesDialog::accept() {
    // The dialog's settings are one group: one save.
    SettingsChanges changes;
    // Every field is written, an empty one as an empty text, so clearing a field also clears its
    // library in the settings.
    for (int n = 1; n <= DEFAULT_LIBRARY_COUNT; ++n)
        changes.set("DefLibs", "Library" + std::to_string(n), m_fields[n - 1]->text().toStdString());
    changes.save();
    QDialog::accept();
}

CTargetDialog::CTargetDialog(const CDeviceInfo* current, QWidget* parent) : QDialog(parent) {
    setWindowTitle("Target");
    auto* layout = new QVBoxLayout(this);
    m_chips = new QComboBox(this);
    m_chips->setObjectName("target");
    int selected = -1;
    for (int row = 0; row < DEVICE_COUNT; ++row) {
        // Each item carries its row in the device table, and chosen() reads the chip from that
        // instead of from the shown name.
        m_chips->addItem(g_device_table[row].name, row);
        // The chip is matched by id, and the first row with that id wins. A null current chip
        // matches none and leaves selected at -1.
        if (selected < 0 && current && g_device_table[row].id == current->id) selected = row;
    }
    // Adding items selects the first; only the current chip's row may be.
    m_chips->setCurrentIndex(selected);
    auto* line = new QLabel(this);
    line->setObjectName("target_text");
    layout->addWidget(m_chips);
    layout->addWidget(line);
    add_buttons(this, layout, "target-dialog");
    // The signal is connected only after the selection has been set, so a missing chip is reported
    // once, here, and not a second time by the handler.
    if (selected < 0) platform::message_box("Wrong target", "Error", platform::MessageIcon::Stop);
    connect(m_chips, &QComboBox::currentIndexChanged, this, [](int index) {
        if (index < 0) platform::message_box("Wrong target", "Error", platform::MessageIcon::Stop);
    });
}

// Returns a pointer into the global device table, which the caller must not delete, or null when
// no chip is selected.
const CDeviceInfo* CTargetDialog::chosen() const {
    // The index must be tested first: without a selection currentData() is an invalid variant
    // whose toInt() is 0, and that would name the first chip of the table.
    const int row = m_chips->currentIndex() < 0 ? -1 : m_chips->currentData().toInt();
    return row >= 0 && row < DEVICE_COUNT ? &g_device_table[row] : nullptr;
}

void CTargetDialog::accept() {
    // Without a chip there is nothing to switch to: the dialog stays open.
    if (!chosen()) {
        platform::message_box("Wrong target", "Error", platform::MessageIcon::Stop);
        return;
    }
    QDialog::accept();
}

namespace {

// One palette colour of the Colors dialog: a black outline around the colour;
// a click picks it.
class CColourSwatch : public QWidget {
public:
    // The index goes into g_palette unchecked when the swatch is painted, so it has to be a valid
    // entry; the Colors dialog passes 0 to 15.
    CColourSwatch(int index, std::function<void(int)> picked, QWidget* parent)
        : QWidget(parent), m_index(index), m_picked(std::move(picked)) {
        setObjectName(QString("swatch%1").arg(index));
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const CRgb& c = g_palette[static_cast<std::size_t>(m_index)];
        painter.setPen(Qt::black);
        // A one-pixel pen draws the right and bottom edges just outside the given rectangle, so it
        // is made one pixel smaller to keep the outline inside the 24 by 24 widget. The fill then
        // leaves one pixel free on every side.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        painter.fillRect(rect().adjusted(1, 1, -1, -1), QColor(c.red, c.green, c.blue));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) m_picked(m_index);
    }

private:
    int m_index;
    std::function<void(int)> m_picked;
};

// Indexes that come from the settings can be out of range, and those are shown as entry 0. Only
// the display is corrected; the stored index keeps its value until a swatch is clicked.
QColor palette_colour(int index) {
    const CRgb& c = g_palette[static_cast<std::size_t>(index >= 0 && index < 16 ? index : 0)];
    return QColor(c.red, c.green, c.blue);
}

constexpr int SWATCHES_PER_ROW = 8;

}  // namespace

// All edits go to the copy m_edited, and m_block receives them only in accept(), so Cancel needs
// no undo.
CColorsDialog::CColorsDialog(CColorsBlock& block, const QFont& editor_font, QWidget* parent)
    : QDialog(parent), m_block(block), m_edited(block) {
    setWindowTitle("Colors");
    auto* layout = new QVBoxLayout(this);
    m_items = new QListWidget(this);
    m_items->setObjectName("items");
    for (const char* name : {"Text", "C keywords", "Comments", "Built-in", "Background"}) m_items->addItem(name);
    // The height fits all items without scrolling: their rows, the frame above and below, and 4
    // spare pixels. The items must be there already, since the row height is taken from the first
    // of them.
    m_items->setFixedHeight(m_items->sizeHintForRow(0) * m_items->count() + 2 * m_items->frameWidth() + 4);
    layout->addWidget(m_items);

    auto* swatches = new QGridLayout;
    swatches->setSpacing(4);
    for (int k = 0; k < 16; ++k)
        swatches->addWidget(new CColourSwatch(
                                k,
                                [this](int index) {
                                    // A click changes the colour of the item selected in the list;
                                    // with nothing selected it changes none. Swatches fill rows of
                                    // eight, so index 11 stands in row 1, column 3.
                                    if (int* chosen = selected_index()) *chosen = index;
                                    show_sample();
                                },
                                this),
                            k / SWATCHES_PER_ROW, k % SWATCHES_PER_ROW);
    layout->addLayout(swatches);

    m_sample = new QLabel(" Example ", this);
    m_sample->setObjectName("sample");
    m_sample->setFrameShape(QFrame::Box);
    // A label does not paint its background by itself; without this the chosen background colour
    // would not show in the sample.
    m_sample->setAutoFillBackground(true);
    m_sample->setFont(editor_font);
    layout->addWidget(m_sample);

    // The box says the opposite of the field: it is checked when syntax_colouring is 0, and
    // accept() turns it round again.
    m_no_syntax = check_box(this, "&No syntax", "no_syntax", m_edited.syntax_colouring == 0);
    layout->addWidget(m_no_syntax);
    connect(m_items, &QListWidget::currentRowChanged, this, [this] { show_sample(); });
    // Selecting the first row already calls show_sample() through the connection above, so
    // m_sample has to exist before this line.
    m_items->setCurrentRow(0);
    show_sample();
    add_buttons(this, layout, "colors-dialog");
}

// Maps the list row to the field it edits. The cases follow the order in which the constructor
// adds the items, so a new or moved item must be changed in both places. The pointer leads into
// m_edited, and null means no row is selected.
int* CColorsDialog::selected_index() {
    switch (m_items->currentRow()) {
    case 0: return &m_edited.text;
    case 1: return &m_edited.keyword;
    case 2: return &m_edited.comment;
    case 3: return &m_edited.builtin;
    case 4: return &m_edited.background;
    default: return nullptr;
    }
}

void CColorsDialog::show_sample() {
    // An item shows its colour on the background; "Background" keeps the
    // text colour of the item shown last.
    QPalette pal = m_sample->palette();
    pal.setColor(QPalette::Window, palette_colour(m_edited.background));
    const int row = m_items->currentRow();
    // Only rows 0 to 3 get here, for which selected_index() is never null, so it can be
    // dereferenced without a test.
    if (row >= 0 && row < 4) pal.setColor(QPalette::WindowText, palette_colour(*selected_index()));
    m_sample->setPalette(pal);
}

// Unlike the dialogs above, this one writes no settings; the result is left in m_block.
void CColorsDialog::accept() {
    m_edited.syntax_colouring = m_no_syntax->isChecked() ? 0 : 1;
    m_block = m_edited;
    QDialog::accept();
}

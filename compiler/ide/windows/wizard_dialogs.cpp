/*
 * Builds the code wizard's pages as modal Qt dialogs of one fixed size and runs them one at a
 * time. For each page a frame with Back, Next or Finish, and Cancel is made; a builder then fills
 * its body from the settings and sets the frame's store callback, and the call returns the id of
 * the button that closed it. Edits live in the widgets or in a shared working copy until a button
 * is pressed; store then writes them to the settings and may refuse to let the page go. Two small
 * OK/Cancel dialogs ask for a task name or pick one from the task list.
 */
#include "compiler/ide/windows/wizard_dialogs.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <memory>

#include "compiler/ide/windows/dialog_help.h"

namespace {

// Every page has the same size, so each one takes the place of the last.
constexpr int PAGE_WIDTH = 600;
constexpr int PAGE_HEIGHT = 400;

// The settings hold std::string and Qt holds QString; both conversions go through UTF-8.
QString qs(const std::string& text) { return QString::fromStdString(text); }
std::string text_of(const QLineEdit* field) { return field->text().toStdString(); }

// The length limit also applies to the text the field starts with: setMaxLength cuts off what is
// already too long.
QLineEdit* name_field(const std::string& text, const char* name, QWidget* parent, std::size_t max = WIZARD_NAME_MAX) {
    auto* field = new QLineEdit(qs(text), parent);
    field->setObjectName(name);
    field->setMaxLength(static_cast<int>(max));
    return field;
}

// The state is set before a caller connects to the box, so making it triggers no handler; a page
// that depends on the state must work it out once itself.
QCheckBox* check_box(const char* text, const char* name, bool checked, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(checked);
    return box;
}

// A pair of radio buttons in their own group; the second is checked for true.
struct RadioPair {
    QRadioButton* off;
    QRadioButton* on;
    // Only the second button is read: the exclusive group keeps the first one at the opposite
    // state.
    bool value() const { return on->isChecked(); }
    // Disabling keeps the choice, so value() still gives it while the buttons are grey.
    void set_enabled(bool enabled) const {
        off->setEnabled(enabled);
        on->setEnabled(enabled);
    }
};
RadioPair radio_pair(const char* off_text, const char* on_text, const char* name, bool value, QWidget* parent,
                     QBoxLayout* layout) {
    // Radio buttons with the same parent would otherwise exclude each other. The Interrupts page
    // puts three pairs in one box, so each pair needs a group of its own.
    auto* group = new QButtonGroup(parent);
    RadioPair pair{new QRadioButton(off_text, parent), new QRadioButton(on_text, parent)};
    pair.off->setObjectName(QString(name) + "_0");
    pair.on->setObjectName(QString(name) + "_1");
    group->addButton(pair.off);
    group->addButton(pair.on);
    (value ? pair.on : pair.off)->setChecked(true);
    layout->addWidget(pair.off);
    layout->addWidget(pair.on);
    return pair;
}

// A name field with a "..." button that picks a name from the task list.
QLineEdit* picked_name_row(QFormLayout* form, const char* label, const std::string& text, const char* name,
                           const CTaskNames& tasks, QWidget* parent, QPushButton** button_out = nullptr) {
    auto* row = new QHBoxLayout;
    QLineEdit* field = name_field(text, name, parent);
    auto* pick = new QPushButton("...", parent);
    pick->setObjectName(QString(name) + "_pick");
    // Push buttons in a dialog are auto-default unless told otherwise. With that off, Enter goes
    // to the page's default button instead of opening the pick list.
    pick->setAutoDefault(false);
    // The name gets the row's width; the button only what its dots need.
    pick->setMaximumWidth(pick->fontMetrics().horizontalAdvance("...") * 4);
    // The task list is captured by reference and read at each click, so it must outlive the parent
    // dialog. The pages pass the list inside the settings, which the caller of show_page holds.
    QObject::connect(pick, &QPushButton::clicked, parent, [field, &tasks, parent] {
        // The field's present text goes in as the name to preselect; the field changes only if the
        // pick list ends with OK.
        std::string picked = text_of(field);
        if (pick_task(parent, tasks, picked)) field->setText(qs(picked));
    });
    row->addWidget(field, 1);
    row->addWidget(pick);
    form->addRow(label, row);
    // For a caller that has to disable the button together with its field.
    if (button_out) *button_out = pick;
    return field;
}

}  // namespace

// ---------------------------------------------------------------------------
// The page frame

CWizardPageDialog::CWizardPageDialog(WizardPage page, QWidget* owner) : QDialog(owner) {
    setWindowTitle(wizard_page_info(page).title);
    setObjectName("wizard_page");
    set_help_section(*this, "wizard-dialog");
    setFixedSize(PAGE_WIDTH, PAGE_HEIGHT);
    auto* layout = new QVBoxLayout(this);
    m_body = new QVBoxLayout;
    // The body takes all the spare height, which keeps the button row at the bottom however little
    // a builder adds.
    layout->addLayout(m_body, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // The click handler reaches store only through close_with at the time of the click, so a
    // builder can set store after the frame is made.
    auto add = [&](const char* text, const char* name, int id) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, id] { close_with(id); });
        return b;
    };
    if (page != WizardPage::Start) add("&Back", "back", WIZARD_BACK);
    if (page == WizardPage::Finish)
        add("&Finish", "finish", WIZARD_FINISH)->setDefault(true);
    else
        add("&Next", "next", WIZARD_NEXT)->setDefault(true);
    add("Cancel", "cancel", WIZARD_CANCEL);
    layout->addLayout(buttons);
}

// Every way of closing a page comes through here, Cancel included: store runs first, and if it
// returns false the page stays open with its entries. Otherwise done() ends exec(), which returns
// this button's id to show_page. A page without a store simply closes.
void CWizardPageDialog::close_with(int button) {
    if (store && !store(button)) return;
    done(button);
}

// Escape and the window's close button arrive here. Without this they would skip store, and exec()
// would return Qt's own rejected code instead of the wizard's cancel id.
void CWizardPageDialog::reject() { close_with(WIZARD_CANCEL); }

// ---------------------------------------------------------------------------
// The pages

CWizardDialogs::CWizardDialogs(QWidget* owner, WizardFileChooser choose_file)
    : m_owner(owner), m_choose_file(std::move(choose_file)) {}

// The settings must live until this returns, because the builders' callbacks keep a reference to
// them. The dialog and its callbacks end with this call, so no callback outlives the settings it
// writes to.
int CWizardDialogs::show_page(WizardPage page, CWizardSettings& settings) {
    CWizardPageDialog dialog(page, m_owner);
    switch (page) {
    case WizardPage::Start: build_start(dialog, settings); break;
    case WizardPage::Tasks: build_tasks(dialog, settings); break;
    case WizardPage::Interrupts: build_interrupts(dialog, settings); break;
    case WizardPage::Handlers: build_handlers(dialog, settings); break;
    case WizardPage::Prescaler: build_prescaler(dialog, settings); break;
    case WizardPage::Timers: build_timers(dialog, settings); break;
    case WizardPage::Ports: build_ports(dialog, settings); break;
    case WizardPage::Finish: build_finish(dialog, settings); break;
    }
    // Unset for the first page, which Qt places itself. Later pages open where the last one was
    // left, so that they look like one window that changes its content.
    if (m_position) dialog.move(*m_position);
    const int result = dialog.exec();
    // Read after exec(), so that a page the user dragged hands its new place to the next one.
    m_position = dialog.pos();
    return result;
}

void CWizardDialogs::build_start(CWizardPageDialog& dialog, CWizardSettings& settings) {
    const CStartPage page = start_page(settings);
    auto* form = new QFormLayout;
    auto* row = new QHBoxLayout;
    QLineEdit* file = name_field(page.file_name, "file_name", &dialog, WIZARD_FILE_NAME_MAX);
    auto* browse = new QPushButton("...", &dialog);
    browse->setObjectName("browse");
    browse->setAutoDefault(false);
    row->addWidget(file);
    row->addWidget(browse);
    form->addRow("File name:", row);
    dialog.body()->addLayout(form);
    QCheckBox* interrupts = check_box("Will you use interrupts", "use_interrupt", page.use_interrupt, &dialog);
    QCheckBox* tasks = check_box("Will you use multiple task system", "use_task", page.use_task, &dialog);
    QCheckBox* pull_up = check_box("Enable PORTB pull-ups", "pull_up", page.pull_up, &dialog);
    for (QCheckBox* box : {interrupts, tasks, pull_up}) dialog.body()->addWidget(box);
    dialog.body()->addStretch(1);
    // Without a chooser the button does nothing, and an empty path from the chooser keeps the name
    // already typed.
    QObject::connect(browse, &QPushButton::clicked, &dialog, [this, file] {
        if (!m_choose_file) return;
        const std::string path = m_choose_file();
        if (!path.empty()) file->setText(qs(path));
    });
    // The button's id is ignored: the entries are stored and the page closes whichever button was
    // pressed, so a cancelled page also leaves its values in the settings.
    dialog.store = [&settings, file, interrupts, tasks, pull_up](int) {
        store_start_page({text_of(file), interrupts->isChecked(), tasks->isChecked(), pull_up->isChecked()}, settings);
        return true;
    };
}

void CWizardDialogs::build_tasks(CWizardPageDialog& dialog, CWizardSettings& settings) {
    // A working copy shared by the callbacks below, which run after this function has returned.
    // Adding, removing and moving change only this copy; settings.tasks changes in store.
    auto editor = std::make_shared<CTaskListEditor>(settings.tasks);
    dialog.body()->addWidget(new QLabel("Task list:", &dialog));
    auto* row = new QHBoxLayout;
    auto* list = new QListWidget(&dialog);
    list->setObjectName("task_list");
    row->addWidget(list, 1);
    auto* buttons = new QVBoxLayout;
    row->addLayout(buttons);
    dialog.body()->addLayout(row, 1);
    // Redraws the whole list from the editor, which alone holds the order and the selection.
    // Signals are blocked because clear() and setCurrentRow() would report row changes and
    // overwrite the editor's selection halfway through.
    auto refresh = [editor, list] {
        const QSignalBlocker quiet(list);
        list->clear();
        for (const std::string& name : editor->entries()) list->addItem(qs(name));
        list->setCurrentRow(editor->selected());
    };
    refresh();
    QObject::connect(list, &QListWidget::currentRowChanged, &dialog, [editor](int row_index) {
        // Qt reports row -1 when no row is current; the editor then keeps its selection.
        if (row_index >= 0) editor->select(row_index);
    });
    // Each button first changes the editor and then redraws the list. The click handler copies
    // action and refresh, since both are locals that are gone by the time of a click.
    auto add = [&](const char* text, const char* name, std::function<void()> action) {
        auto* b = new QPushButton(text, &dialog);
        b->setObjectName(name);
        b->setAutoDefault(false);
        buttons->addWidget(b);
        QObject::connect(b, &QPushButton::clicked, &dialog, [action, refresh] {
            action();
            refresh();
        });
    };
    QWidget* owner = &dialog;
    add("Add...", "add", [editor, owner] {
        // The editor proposes a name to start from. Cancel in the name dialog leaves the editor as
        // it was, and the redraw that follows shows the same list.
        std::string name = editor->add_preset();
        if (ask_task_name(owner, name)) editor->add(name);
    });
    add("Remove", "remove", [editor] { editor->remove(); });
    add("Move up", "move_up", [editor] { editor->move_up(); });
    add("Move down", "move_down", [editor] { editor->move_down(); });
    buttons->addStretch(1);
    dialog.store = [editor, &settings](int) {
        editor->store(settings.tasks);
        return true;
    };
}

void CWizardDialogs::build_interrupts(CWizardPageDialog& dialog, CWizardSettings& settings) {
    const CInterruptSetup& s = settings.interrupts;
    auto* group = new QGroupBox("Interrupts", &dialog);
    auto* layout = new QVBoxLayout(group);
    dialog.body()->addWidget(group);
    QCheckBox* gie = check_box("Enable interrupts", "gie", s.gie, group);
    QCheckBox* eeie = check_box("Flash Write Complete interrupt", "eeie", s.eeie, group);
    QCheckBox* t0ie = check_box("Timer Overflow interrupt", "t0ie", s.t0ie, group);
    for (QCheckBox* box : {gie, eeie, t0ie}) layout->addWidget(box);
    // Sets a pair of radio buttons in a little, to show that it belongs to the check box above it.
    auto indented_row = [layout] {
        auto* row = new QHBoxLayout;
        row->addSpacing(24);
        layout->addLayout(row);
        return row;
    };
    const RadioPair t0cs =
        radio_pair("Internal clock", "Transition on RA4/T0CKI pin", "t0cs", s.t0cs, group, indented_row());
    const RadioPair t0se = radio_pair("Increment on low-to-high transition", "Increment on high-to-low transition",
                                      "t0se", s.t0se, group, indented_row());
    QCheckBox* inte = check_box("RB0/INT interrupt", "inte", s.inte, group);
    layout->addWidget(inte);
    const RadioPair intedg =
        radio_pair("Interrupt on falling edge of RB0/INT pin", "Interrupt on rising edge of RB0/INT pin", "intedg",
                   s.intedg, group, indented_row());
    QCheckBox* rbie = check_box("RB Port change interrupt", "rbie", s.rbie, group);
    layout->addWidget(rbie);
    // Never shown, so never checked: the page stores SaveContext as 0.
    QCheckBox* save_context = check_box("Save Context", "save_context", false, group);
    save_context->hide();
    // Works out which controls make sense for the boxes as they stand now. Only the three flags
    // read here are passed on, so the other members of the setup must not matter to
    // interrupts_enabled. Disabled controls keep their checks.
    auto enable = [=] {
        CInterruptSetup now;
        now.gie = gie->isChecked();
        now.t0ie = t0ie->isChecked();
        now.inte = inte->isChecked();
        const CInterruptsEnabled enabled = interrupts_enabled(now);
        for (QCheckBox* box : {eeie, t0ie, inte, rbie}) box->setEnabled(enabled.sources);
        t0cs.set_enabled(enabled.tmr0_radios);
        t0se.set_enabled(enabled.tmr0_radios);
        intedg.set_enabled(enabled.edge_radios);
    };
    // Once for the state the page opens with; after that each change of the three boxes that the
    // rule reads calls it again.
    enable();
    for (QCheckBox* box : {gie, t0ie, inte}) QObject::connect(box, &QCheckBox::toggled, &dialog, enable);
    // Disabled controls are read like the others, so a source ticked before "Enable interrupts"
    // was cleared is still passed on as ticked.
    dialog.store = [=, &settings](int) {
        CInterruptSetup page;
        page.gie = gie->isChecked();
        page.eeie = eeie->isChecked();
        page.t0ie = t0ie->isChecked();
        page.inte = inte->isChecked();
        page.rbie = rbie->isChecked();
        page.intedg = intedg.value();
        page.t0cs = t0cs.value();
        page.t0se = t0se.value();
        page.save_context = save_context->isChecked();
        store_interrupts_page(page, settings);
        return true;
    };
}

void CWizardDialogs::build_handlers(CWizardPageDialog& dialog, CWizardSettings& settings) {
    auto* group = new QGroupBox("Interrupt handlers", &dialog);
    auto* form = new QFormLayout(group);
    dialog.body()->addWidget(group);
    dialog.body()->addStretch(1);
    const CHandlerNames& h = settings.handlers;
    // The flags, the rows below and the texts handed to store_handlers_page share one index: write
    // complete, timer overflow, RB0/INT, port change. A change to the order of one must be made in
    // all of them.
    const std::array<bool, 4> enabled = handler_fields_enabled(settings.interrupts);
    struct Row {
        const char* label;
        const std::string* name;
        const char* object;
    };
    const Row rows[] = {{"Flash Write Complete interrupt handler:", &h.eeie, "eeie_handler"},
                        {"Timer Overflow interrupt handler:", &h.t0ie, "t0ie_handler"},
                        {"RB0/INT interrupt handler:", &h.inte, "inte_handler"},
                        {"RB Port change interrupt handler:", &h.rbie, "rbie_handler"}};
    std::array<QLineEdit*, 4> fields{};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        QPushButton* pick = nullptr;
        fields[i] = picked_name_row(form, rows[i].label, *rows[i].name, rows[i].object, settings.tasks, &dialog, &pick);
        fields[i]->setEnabled(enabled[i]);
        // The button follows its field; otherwise it could still fill in a name for an interrupt
        // that is switched off.
        pick->setEnabled(enabled[i]);
    }
    // The texts of disabled fields are passed as well, so store_handlers_page receives all four
    // names.
    dialog.store = [fields, &settings](int) {
        std::array<std::string, 4> texts;
        for (std::size_t i = 0; i < texts.size(); ++i) texts[i] = text_of(fields[i]);
        store_handlers_page(texts, settings);
        return true;
    };
}

void CWizardDialogs::build_prescaler(CWizardPageDialog& dialog, CWizardSettings& settings) {
    // Shared by the callbacks, and holds the destination and a rate index for each group. The
    // radios only show it; it is brought up to date by read below.
    auto page = std::make_shared<CPrescalerPage>(prescaler_page(settings.prescaler));
    auto* group = new QGroupBox("Prescaler", &dialog);
    auto* layout = new QVBoxLayout(group);
    dialog.body()->addWidget(group);
    auto* assign = new QHBoxLayout;
    layout->addLayout(assign);
    const RadioPair destination = radio_pair("Prescaler assigned to TMR0", "Prescaler assigned to the Watchdog", "psa",
                                             page->watchdog, group, assign);
    auto* rates = new QHBoxLayout;
    layout->addLayout(rates);
    // Index 0: the watchdog's rates 1:1 to 1:128; index 1: TMR0's 1:2 to 1:256.
    std::array<std::array<QRadioButton*, 8>, 2> radios{};
    const char* const titles[] = {"Watchdog rate", "TMR0 rate"};
    const char* const names[] = {"wdt_rate_", "tmr0_rate_"};
    for (int g = 0; g < 2; ++g) {
        auto* box = new QGroupBox(titles[g], group);
        auto* grid = new QGridLayout(box);
        auto* buttons = new QButtonGroup(box);
        for (int i = 0; i < 8; ++i) {
            // The same index means twice the rate for TMR0: button 1 is 1 << 1, or 1:2, for the
            // watchdog and 1 << 2, or 1:4, for TMR0.
            auto* radio = new QRadioButton(QString("1:%1").arg(1 << (i + g)), box);
            radio->setObjectName(names[g] + QString::number(i));
            buttons->addButton(radio, i);
            // Two columns of four, filled downwards: button 5 lands in row 1 of column 1.
            grid->addWidget(radio, i % 4, i / 4);
            radios[g][i] = radio;
        }
        rates->addWidget(box);
    }
    auto show = [page, radios] {
        const int index[] = {page->watchdog_index, page->tmr0_index};
        for (int g = 0; g < 2; ++g) {
            // Group 0 is the watchdog's, so exactly one group is enabled, the one the prescaler is
            // assigned to.
            const bool enabled = (g == 0) == page->watchdog;
            for (int i = 0; i < 8; ++i) {
                radios[g][i]->setEnabled(enabled);
                // An exclusive group ignores the unchecking of its checked button, so the old
                // choice goes only when the new one is checked. The loop still ends with the radio
                // of the model's index checked.
                radios[g][i]->setChecked(i == index[g]);
            }
        }
    };
    show();
    // The checked radio of the enabled group, as the page's model knows it.
    auto read = [page, radios] {
        // page->watchdog must still name the group the user was clicking in; the other group is
        // disabled and is left alone.
        const int g = page->watchdog ? 0 : 1;
        for (int i = 0; i < 8; ++i)
            if (radios[g][i]->isChecked()) (page->watchdog ? page->watchdog_index : page->tmr0_index) = i;
    };
    // One connection covers both directions, because choosing TMR0 unchecks this button. The order
    // matters: read saves the last rate clicked under the old destination, the model then
    // switches, and show displays the result. With TMR0 at 1:4, index 1, switching to the watchdog
    // gives its index 1, which is 1:2.
    QObject::connect(destination.on, &QRadioButton::toggled, &dialog, [page, read, show](bool watchdog) {
        read();
        choose_prescaler_destination(*page, watchdog);
        show();
    });
    dialog.store = [page, read, &settings](int) {
        // The rate radios have no handler of their own, so the last click is picked up here.
        read();
        store_prescaler_page(*page, settings.prescaler);
        return true;
    };
}

void CWizardDialogs::build_timers(CWizardPageDialog& dialog, CWizardSettings& settings) {
    const CTimersPageFields shown = timers_page_fields(settings);
    struct TimerRow {
        QLineEdit* period;
        RadioPair unit;
        QLineEdit* handler;
    };
    std::array<TimerRow, WIZARD_TIMERS> rows{};
    auto* grid = new QHBoxLayout;
    dialog.body()->addLayout(grid);
    for (std::size_t k = 0; k < WIZARD_TIMERS; ++k) {
        // Object names count from 1 while the arrays count from 0: rows[0] holds period_1, sec_1
        // and handler_1.
        const std::string suffix = std::to_string(k + 1);
        auto* box = new QGroupBox(qs("Timer " + suffix), &dialog);
        auto* form = new QFormLayout(box);
        // Three boxes side by side: each label above its field, which then
        // has the box's whole width.
        form->setRowWrapPolicy(QFormLayout::WrapAllRows);
        QLineEdit* period = name_field(shown.periods[k], ("period_" + suffix).c_str(), box);
        form->addRow("Period:", period);
        auto* units = new QHBoxLayout;
        const RadioPair unit = radio_pair("msec", "sec", ("sec_" + suffix).c_str(), shown.seconds[k], box, units);
        form->addRow(units);
        // The dialog is passed as parent so that the pick list opens over the page; adding the row
        // to the form moves the field and its button into the box.
        QLineEdit* handler = picked_name_row(form, "Handler:", shown.handlers[k], ("handler_" + suffix).c_str(),
                                             settings.tasks, &dialog);
        rows[k] = {period, unit, handler};
        grid->addWidget(box);
    }
    auto* clock_row = new QHBoxLayout;
    clock_row->addWidget(new QLabel("Clock rate:", &dialog));
    QLineEdit* clock = name_field(shown.clock, "clock", &dialog);
    clock_row->addWidget(clock);
    clock_row->addWidget(new QLabel("kHz", &dialog));
    clock_row->addStretch(1);
    dialog.body()->addLayout(clock_row);
    dialog.body()->addStretch(1);
    // The fields go on as raw text, and store_timers_page checks them. It gets the button because
    // the checks depend on it: an empty period is refused on Next but accepted on Back, while a
    // clock of 0 keeps the page open even on Cancel.
    dialog.store = [rows, clock, &settings](int button) {
        CTimersPageFields fields;
        fields.clock = text_of(clock);
        for (std::size_t k = 0; k < WIZARD_TIMERS; ++k) {
            fields.periods[k] = text_of(rows[k].period);
            fields.seconds[k] = rows[k].unit.value();
            fields.handlers[k] = text_of(rows[k].handler);
        }
        return store_timers_page(fields, button, settings);
    };
}

void CWizardDialogs::build_ports(CWizardPageDialog& dialog, CWizardSettings& settings) {
    // Clicks change this shared copy; the settings get it when the page closes.
    auto ports = std::make_shared<CPortSetup>(settings.ports);
    auto* row = new QHBoxLayout;
    dialog.body()->addLayout(row);
    for (char port : {'A', 'B'}) {
        auto* box = new QGroupBox(QString("Port ") + port, &dialog);
        auto* layout = new QVBoxLayout(box);
        // Port A has five pins and port B eight.
        const int pins = port == 'A' ? 5 : 8;
        for (int pin = 0; pin < pins; ++pin) {
            // Reads the copy at each call, so it follows every flip. With port_b at 1, pin 0 gives
            // true and the other pins give false.
            auto bit = [ports, port, pin] { return (((port == 'A' ? ports->port_a : ports->port_b) >> pin) & 1) != 0; };
            auto* check = new QCheckBox(qs(port_pin_label(port, pin, bit())), box);
            check->setObjectName(QString("pin_%1%2").arg(port).arg(pin));
            check->setChecked(bit());
            // clicked comes from the user only, unlike toggled, so the setChecked below does not
            // flip the pin a second time. The copy is flipped first, and then the box and its
            // label are both set from it.
            QObject::connect(check, &QCheckBox::clicked, &dialog, [ports, port, pin, check, bit] {
                flip_port_pin(*ports, port, pin);
                check->setChecked(bit());
                check->setText(qs(port_pin_label(port, pin, bit())));
            });
            layout->addWidget(check);
        }
        layout->addStretch(1);
        row->addWidget(box);
    }
    dialog.store = [ports, &settings](int) {
        settings.ports = *ports;
        return true;
    };
}

void CWizardDialogs::build_finish(CWizardPageDialog& dialog, CWizardSettings& settings) {
    // The text is made once, as the page opens, from what the earlier pages have stored. Coming
    // back to this page after a change makes it anew.
    auto* summary = new QPlainTextEdit(qs(wizard_summary(settings)), &dialog);
    summary->setObjectName("summary");
    summary->setReadOnly(true);
    // The summary lines its values up with spaces, which needs a fixed-width font.
    summary->setFont(QFont("monospace"));
    dialog.body()->addWidget(summary);
    // Only the Finish button calls wizard_finish; Back and Cancel close at once. If it returns
    // false the page stays open, as when the user declines to replace an existing file.
    dialog.store = [&settings](int button) { return button != WIZARD_FINISH || wizard_finish(settings); };
}

// ---------------------------------------------------------------------------
// The two small dialogs

namespace {

// A dialog with OK and Cancel below its body; true on OK.
bool run_ok_cancel(QDialog& dialog, QVBoxLayout* layout) {
    set_help_section(dialog, "wizard-dialog");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    // Added last, so the caller must have put its own widgets into the layout before.
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

// The name is both the proposal shown and the result; it is written only on OK.
bool ask_task_name(QWidget* owner, std::string& name) {
    QDialog dialog(owner);
    dialog.setWindowTitle("Task Name");
    dialog.setObjectName("task_name_dialog");
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    QLineEdit* field = name_field(name, "task_name", &dialog);
    // A task is a C function: its name is an identifier. The old name is
    // selected, so that typing replaces it.
    field->setValidator(new QRegularExpressionValidator(QRegularExpression("[A-Za-z_][A-Za-z0-9_]*"), field));
    field->selectAll();
    form->addRow("Task name:", field);
    layout->addLayout(form);
    if (!run_ok_cancel(dialog, layout)) return false;
    name = text_of(field);
    return true;
}

bool pick_task(QWidget* owner, const CTaskNames& tasks, std::string& text) {
    // The names are shown sorted, with the row that matches the present text already selected. The
    // wizard's own task order is not touched.
    const CTaskPick pick = task_pick_list(tasks, text);
    QDialog dialog(owner);
    dialog.setWindowTitle("Task List");
    dialog.setObjectName("task_pick_dialog");
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("Task list:", &dialog));
    auto* list = new QListWidget(&dialog);
    list->setObjectName("task_list");
    for (const std::string& name : pick.sorted) list->addItem(qs(name));
    list->setCurrentRow(pick.selected);
    layout->addWidget(list);
    if (!run_ok_cancel(dialog, layout)) return false;
    // With no current row, as in an empty list, OK leaves the text as it came in and still returns
    // true.
    if (list->currentRow() >= 0) text = list->currentItem()->text().toStdString();
    return true;
}

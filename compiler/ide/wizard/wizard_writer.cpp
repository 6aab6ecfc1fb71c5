/*
 * Turns the wizard's settings into the text of a C program and writes it to disk. wizard_file_text
 * asks the generator for each piece in the order of the finished file: timer variables, register
 * declarations, function skeletons, the interrupt function, then main. The generator's methods
 * return lines and a TextSink appends them at once, so the order of calls is the order of the
 * text. The timer records are computed once and serve the declarations, the interrupt code and the
 * start values in main, which keeps names and counts in step.
 */
#include "compiler/ide/wizard/wizard_writer.h"

#include <algorithm>
#include <cstdio>

#include "compiler/ide/wizard/timer_math.h"
#include "platform/file.h"

namespace {

std::string line(const std::string& text) { return text + "\r\n"; }
std::string tabs(std::uint16_t n) { return std::string(n, '\t'); }

std::string numbered(const char* format, std::size_t n) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<int>(n));
    return text;
}

std::string outer_counter(std::size_t t) { return numbered("tmr_%02d_cntr", t); }
std::string inner_counter(std::size_t t) { return numbered("tmr_%02d_cntrL", t); }

// Appends a handler call when there is a name.
void handler_call(CWizardLines& lines, const std::string& handler) {
    // With an empty name only the call is left out; the callers still write the test and clearing
    // of the flag. The two tabs place the call inside their if block.
    if (!handler.empty()) lines.push_back(line("\t\t" + handler + "();"));
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether the name at index occurs earlier in the names.
template <class Names>
bool occurs_before(const Names& names, std::size_t index) {
    // The range ends before index, so an entry never finds itself, and index 0 searches nothing
    // and gives false.
    const auto end = names.begin() + static_cast<std::ptrdiff_t>(index);
    return std::find(names.begin(), end, names[index]) != end;
}

// Collects the lines of each operation into the file's text.
class TextSink {
public:
    explicit TextSink(std::string& out) : m_out(out) {}
    void operator()(const CWizardLines& lines) {
        for (const std::string& l : lines) m_out += l;
    }
    void empty_lines(int n) {
        for (int i = 0; i < n; ++i) m_out += "\r\n";
    }

private:
    // The caller's string must outlive the sink. Nothing is buffered, so several sinks can append
    // to one string in turn.
    std::string& m_out;
};

}  // namespace

CWizardLines CWizardGenerator::raw_line(const std::string& text) { return {line(text)}; }

CWizardLines CWizardCGenerator::declare_char(const std::string& name, std::uint16_t indentation) {
    return {line(tabs(indentation) + "char " + name + ";")};
}

CWizardLines CWizardCGenerator::assign_value(const std::string& name, std::int16_t value, std::uint16_t indentation) {
    return {line(tabs(indentation) + name + " = " + std::to_string(value) + ";")};
}

CWizardLines CWizardCGenerator::comment_line(const std::string& text, std::uint16_t indentation) {
    return {line(tabs(indentation) + "//" + text)};
}

CWizardLines CWizardCGenerator::interrupt_head() {
    return {line("//This is the interrupt handler"), line("void interrupt( void )"), line("{")};
}

CWizardLines CWizardCGenerator::interrupt_tail() { return {line("}"), line("")}; }

CWizardLines CWizardCGenerator::main_head() {
    return {line("//This is the main function which is called"), line("//after processor power-up or reset"),
            line("void main( void )"), line("{")};
}

CWizardLines CWizardCGenerator::main_tail() { return {line("}"), line("")}; }

CWizardLines CWizardCGenerator::tris_a_line(std::int16_t value) {
    return {line("\tset_tris_a( " + std::to_string(value) + " ); //Configure the Port A")};
}

CWizardLines CWizardCGenerator::tris_b_line(std::int16_t value) {
    return {line("\tset_tris_b( " + std::to_string(value) + " ); //Configure the Port B")};
}

CWizardLines CWizardCGenerator::intcon_line(std::int16_t value) {
    return {line("\tINTCON = " + std::to_string(value) + "; //Configure the INTCON register")};
}

CWizardLines CWizardCGenerator::option_line(std::int16_t value) {
    return {line("\tOPTION_REG = " + std::to_string(value) + "; //Configure the OPTION register")};
}

// Covers the sources other than TMR0, which timer_interrupt handles. An unknown kind gives no
// lines.
CWizardLines CWizardCGenerator::interrupt_source(std::uint16_t kind, const std::string& handler) {
    CWizardLines lines;
    // The test of the source's flag, its clearing and the handler's call.
    const auto flag_block = [&](const char* test, const char* clear) {
        lines.push_back(line(std::string("\tif( ") + test + " )"));
        lines.push_back(line("\t{"));
        // The program has to clear the flag because the PIC does not; left set, it would raise the
        // interrupt again right after the return.
        lines.push_back(line(std::string("\t\t") + clear + ";"));
        handler_call(lines, handler);
        lines.push_back(line("\t}"));
    };
    switch (kind) {
    case WIZARD_SOURCE_RBIE:
    case WIZARD_SOURCE_INTE: {
        const bool port_change = kind == WIZARD_SOURCE_RBIE;
        lines.push_back(line(port_change ? "\t//RB Port Change processing" : "\t//RB0/INT Interrupt processing"));
        flag_block(port_change ? "INTCON & 1" : "INTCON & 2",
                   port_change ? "clear_bit( INTCON, 0 )" : "clear_bit( INTCON, 1 )");
        break;
    }
    case WIZARD_SOURCE_EEIE:
        lines.push_back(line("\t//EEPROM Write Operation processing"));
        // EECON1 lies in register bank 1 on these chips, so RP0 is set before the flag is tested
        // and cleared after the block. PIR2 in the next case is in bank 0 and needs no switch.
        lines.push_back(line("\tset_bit( STATUS, RP0 );"));
        flag_block("EECON1 & 16", "clear_bit( EECON1, 4 )");
        lines.push_back(line("\tclear_bit( STATUS, RP0 );"));
        break;
    case WIZARD_SOURCE_EEIE_PIR2:
        lines.push_back(line("\t//EEPROM Write Operation processing"));
        flag_block("PIR2 & 16", "clear_bit( PIR2, 4 )");
        break;
    default: break;
    }
    return lines;
}

// Writes the countdown of one level and nests the next level in its "reached zero" branch. With
// reloads {200, 5} the first counter falls on each TMR0 overflow and is set to 200 again when it
// reaches 0; only then does the second one fall, and after 5 such rounds the handler runs, once in
// 200 * 5 = 1000 overflows. With {200, 0} it runs once in 200.
void timer_counter_block(CWizardLines& lines, const CTimerCounters& timer, int level) {
    const std::uint16_t reload = timer.reloads[level];
    if (reload == 0) return;
    const std::string indent = tabs(static_cast<std::uint16_t>(level));
    const std::string& name = timer.counters[level];
    lines.push_back(line(indent + "\t\t" + name + "--;"));
    lines.push_back(line(indent + "\t\tif( " + name + " == 0 )"));
    lines.push_back(line(indent + "\t\t{"));
    lines.push_back(line(indent + "\t\t\t" + name + " = " + std::to_string(reload) + ";"));
    // Level 1 always ends in the handler's call, so the recursion never goes past the second
    // counter.
    if (level == 1 || timer.reloads[1] == 0) {
        lines.push_back(line(indent + "\t\t\t" + timer.handler + "();"));
    } else {
        timer_counter_block(lines, timer, level + 1);
    }
    lines.push_back(line(indent + "\t\t}"));
}

// The general handler runs on every overflow, before the software timers count. An empty list of
// timers leaves just that handler.
CWizardLines CWizardCGenerator::timer_interrupt(const std::string& handler, const std::vector<CTimerCounters>& timers) {
    CWizardLines lines{line("\t//TMR0 Overflow processing"), line("\tif( INTCON & 4 )"), line("\t{"),
                       line("\t\tclear_bit( INTCON, 2 );")};
    handler_call(lines, handler);
    for (const CTimerCounters& timer : timers)
        if (!timer.handler.empty()) timer_counter_block(lines, timer, 0);
    lines.push_back(line("\t}"));
    return lines;
}

CWizardLines CWizardCGenerator::function_skeleton(const std::string& name) {
    return {line("void " + name + "( void )"), line("{"), line(""), line("}"), line("")};
}

CWizardLines CWizardCGenerator::call_line(const std::string& name, std::uint16_t indentation) {
    return {line(tabs(indentation) + name + "();")};
}

CWizardLines CWizardCGenerator::bank_select(std::uint16_t bank) {
    if (bank == 0) return {line("\tclear_bit( STATUS, RP0 ); //Select the Register bank 0")};
    return {line("\tset_bit( STATUS, RP0 ); //Select the Register bank 1")};
}

CWizardLines CWizardCGenerator::loop_head() {
    return {line("\t//Start endless loop"), line("\twhile( 1 )"), line("\t{")};
}

CWizardLines CWizardCGenerator::loop_tail() { return {line("\t}")}; }

// Gives one record per timer slot, used or not, so the index matches the number in the counter
// names. Users of the records must skip those with an empty handler, whose reloads are not
// computed.
std::vector<CTimerCounters> wizard_timer_records(const CWizardSettings& s) {
    std::vector<CTimerCounters> records(WIZARD_TIMERS);
    for (std::size_t t = 0; t < WIZARD_TIMERS; ++t) {
        CTimerCounters& r = records[t];
        r.handler = s.timers.names[t];
        r.counters = {outer_counter(t), inner_counter(t)};
        if (r.handler.empty()) continue;
        // The divisor is the count of the level that falls on each overflow, the quotient that of
        // the nested level; a quotient of 0 means there is no nested level.
        const CTickSplit split = split_ticks(wizard_timer_count(s.timers.periods[t], s.timers.clock, s.prescaler.ps));
        r.reloads = {static_cast<std::uint16_t>(split.divisor), static_cast<std::uint16_t>(split.quotient)};
    }
    return records;
}

// A name can be handler, timer and task at once, and a function defined twice would not compile,
// so three passes run in turn and each leaves out the names an earlier one wrote. With tasks and
// timers on, a TMR0 handler, timer 0 and task 2 all named "tick" give one function under three
// comments: the TMR0 role, task number 02 and timer 00.
void write_function_skeletons(std::string& out, CWizardGenerator& generator, const CWizardSettings& s) {
    TextSink put(out);
    const CInterruptSetup& irq = s.interrupts;
    const std::vector<std::string> tasks = s.tasks.task_list();
    const bool timers = s.timers_enabled();
    const auto& timer_names = s.timers.names;

    struct Source {
        bool on;
        const std::string* name;
        const char* role;
    };
    const Source sources[] = {{irq.eeie, &s.handlers.eeie, "EEPROM Write Operation handler"},
                              {irq.t0ie, &s.handlers.t0ie, "TMR0 Overflow handler"},
                              {irq.inte, &s.handlers.inte, "RB0/INT Interrupt handler"},
                              {irq.rbie, &s.handlers.rbie, "RB Port Change handler"}};
    // Holds a name twice when two sources share a handler; the first pass below skips the repeat.
    std::vector<std::string> collected;
    for (const Source& source : sources)
        if (source.on && !source.name->empty()) collected.push_back(*source.name);

    auto task_comments = [&](const std::string& name) {
        if (!s.choices.use_task) return;
        for (std::size_t k = 0; k < tasks.size(); ++k)
            if (tasks[k] == name) put(generator.comment_line(numbered("This is the task number %02d", k), 0));
    };
    auto skeleton = [&](const std::string& name) {
        put(generator.function_skeleton(name));
        put.empty_lines(1);
    };

    // Handlers first, each name once, under every role it has.
    for (std::size_t i = 0; i < collected.size(); ++i) {
        const std::string& name = collected[i];
        if (occurs_before(collected, i)) continue;
        for (const Source& source : sources)
            if (source.on && *source.name == name) put(generator.comment_line(source.role, 0));
        task_comments(name);
        if (timers) {
            for (std::size_t t = 0; t < WIZARD_TIMERS; ++t)
                if (timer_names[t] == name)
                    put(generator.comment_line(numbered("This is the timer %02d handler", t), 0));
        }
        skeleton(name);
    }
    // Then the timers that are no handler.
    if (timers) {
        for (std::size_t t = 0; t < WIZARD_TIMERS; ++t) {
            const std::string& name = timer_names[t];
            if (name.empty() || contains(collected, name)) continue;
            // Timers that share a name get one function, labelled with the lowest timer number.
            if (occurs_before(timer_names, t)) continue;
            task_comments(name);
            put(generator.comment_line(numbered("This is the timer %02d handler", t), 0));
            skeleton(name);
        }
    }
    // Then the tasks that are neither.
    if (!s.choices.use_task) return;
    for (std::size_t k = 0; k < tasks.size(); ++k) {
        const std::string& name = tasks[k];
        if (contains(collected, name)) continue;
        // Timer names count only while timers are enabled. Otherwise the pass above wrote none of
        // them, and a task of that name still needs its function.
        if (timers && std::find(timer_names.begin(), timer_names.end(), name) != timer_names.end()) continue;
        if (occurs_before(tasks, k)) continue;
        put(generator.comment_line(numbered("This is the task number %02d", k), 0));
        skeleton(name);
    }
}

std::string wizard_file_text(const CWizardSettings& s) {
    std::string out;
    TextSink put(out);
    CWizardCGenerator generator;
    CWizardGenerator& g = generator;
    g.begin_file();

    put(g.comment_line("This file was generated by the Zokra Code Generator 1.1", 0));
    put.empty_lines(2);

    const bool timers = s.timers_in_use();
    const std::vector<CTimerCounters> records = wizard_timer_records(s);
    if (timers) {
        put(g.comment_line("Variables used for timers", 0));
        for (const CTimerCounters& r : records) {
            if (r.handler.empty()) continue;
            put(g.declare_char(r.counters[0], 0));
            // Declared only when the interrupt code has a nested block for it; main tests the same
            // condition before setting it.
            if (r.reloads[1] != 0) put(g.declare_char(r.counters[1], 0));
        }
    }

    // The compiler knows the EEPROM's control registers only: the chips that
    // flag its write interrupt in PIR2 get theirs declared.
    if (s.chip == WizardChip::EeInPir2 && s.choices.use_interrupt && s.interrupts.eeie) {
        // This condition must stay the same as the one for setting PIE2 in main, and must cover
        // the PIR2 test in the interrupt function, or the generated program would use undeclared
        // names.
        put(g.comment_line("Registers of the EEPROM write interrupt", 0));
        put(g.raw_line("char PIR2 @ 0x0D;"));
        put(g.raw_line("char PIE2 @ 0x8D;"));
        put.empty_lines(1);
    }
    put(g.comment_line("If necessary insert your global variables declaration here", 0));
    put.empty_lines(2);
    put(g.after_globals(0));
    put.empty_lines(2);

    // Written ahead of the interrupt function and main, so that the calls there find their
    // functions already defined.
    write_function_skeletons(out, g, s);

    const CInterruptSetup& irq = s.interrupts;
    if (s.choices.use_interrupt) {
        put(g.interrupt_head());
        put(g.comment_line("Insert your code which should run", 1));
        put(g.comment_line("before any interrupt processing here", 1));
        put.empty_lines(2);
        put(g.comment_line("Interrupt processing", 1));
        // Each enabled source gets its own if block, so one interrupt can serve several flags, in
        // the order EEPROM, TMR0, RB0/INT, port change.
        if (irq.eeie)
            put(g.interrupt_source(s.chip == WizardChip::EeInPir2 ? WIZARD_SOURCE_EEIE_PIR2 : WIZARD_SOURCE_EEIE,
                                   s.handlers.eeie));
        // With the prescaler on the watchdog, the empty list drops the software timers but keeps
        // the general handler.
        if (irq.t0ie)
            put(g.timer_interrupt(s.handlers.t0ie, s.prescaler.psa ? std::vector<CTimerCounters>() : records));
        if (irq.inte) put(g.interrupt_source(WIZARD_SOURCE_INTE, s.handlers.inte));
        if (irq.rbie) put(g.interrupt_source(WIZARD_SOURCE_RBIE, s.handlers.rbie));
        put(g.comment_line("Insert your code which should run", 1));
        put(g.comment_line("after any interrupt processing here", 1));
        put.empty_lines(2);
        put(g.interrupt_tail());
    }

    put(g.main_head());
    if (timers) {
        put(g.comment_line("Initialize timer counters", 1));
        for (const CTimerCounters& r : records) {
            if (r.handler.empty()) continue;
            // The start values equal the reloads in the interrupt code, so the first interval
            // takes as many overflows as the later ones.
            put(g.assign_value(r.counters[0], static_cast<std::int16_t>(r.reloads[0]), 1));
            if (r.reloads[1] != 0) put(g.assign_value(r.counters[1], static_cast<std::int16_t>(r.reloads[1]), 1));
        }
        put.empty_lines(1);
    }
    put(g.comment_line("Hardware Initialization", 1));
    // The TRIS registers, OPTION_REG and PIE2 lie in bank 1, so it stays selected until they are
    // written.
    put(g.bank_select(1));
    // The bits go out unchanged, since 1 means input in the settings and in TRIS: pin A3 as the
    // only input gives set_tris_a( 8 ).
    put(g.tris_a_line(static_cast<std::int16_t>(s.ports.port_a)));
    put(g.tris_b_line(static_cast<std::int16_t>(s.ports.port_b)));
    put(g.option_line(wizard_option_image(s)));
    // There INTCON's bit 6 is PEIE, and the EEPROM interrupt is enabled in PIE2.
    if (s.chip == WizardChip::EeInPir2 && s.choices.use_interrupt && irq.eeie)
        put(g.raw_line("\tset_bit( PIE2, 4 ); //Enable the EEPROM write interrupt"));
    put(g.bank_select(0));
    // Comes last because it can switch interrupts on. Placed earlier, the interrupt function could
    // count down from counters not yet loaded.
    put(g.intcon_line(wizard_intcon_image(s)));

    const std::vector<std::string> tasks = s.tasks.task_list();
    if (s.choices.use_task && !tasks.empty()) {
        put(g.loop_head());
        for (std::size_t k = 0; k < tasks.size(); ++k) {
            // A repeated name is called once per round of the loop, and the numbers remain list
            // positions: a, b, a, c gives 00, 01 and 03.
            if (occurs_before(tasks, k)) continue;
            put(g.comment_line(numbered("Call the task number %02d", k), 2));
            put(g.call_line(tasks[k], 2));
        }
        put(g.loop_tail());
        put.empty_lines(1);
        put(g.comment_line("If necessary insert you code here", 1));
        put.empty_lines(2);
    } else {
        put.empty_lines(1);
        put(g.comment_line("Don't forget to insert your code here!!!", 1));
        put(g.comment_line("(As there is no \"return\" from the main code", 1));
        put(g.comment_line("an endless loop may be a good idea)", 1));
        put.empty_lines(2);
    }
    put(g.main_tail());
    put(g.end_of_file(0));
    return out;
}

int generate_wizard_file(const CWizardSettings& settings) {
    const std::string& path = settings.choices.output_file;
    // Settled before the text is built. The result is the same 1 as for a failed write, so the
    // caller cannot tell the cases apart.
    if (path.empty() || platform::folder_exists(path)) return 1;
    return platform::write_whole_file(path, wizard_file_text(settings)) ? 0 : 1;
}

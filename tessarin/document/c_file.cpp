// The C file that the compiler takes: the whole flowchart, its chip's
// definitions and templates and its components' code, in a fixed order.
#include "tessarin/document/document.h"

#include "platform/file.h"
#include "platform/message_format.h"
#include "tessarin/document/branching_cmd.h"
#include "tessarin/document/component_prefix.h"
#include "tessarin/document/indent.h"
#include "tessarin/document/requests.h"
#include "tessarin/document/strings.h"
#include "tessarin/document/tool_runs.h"

#include <algorithm>
#include <cctype>

namespace {

std::string text_of(int id, std::initializer_list<platform::MessageArgument> arguments = {}) {
    return platform::format_message(tessarin_string(id), arguments);
}

// Ties the name of an interrupt macro to the bit that its source sets in the interrupt mask.
struct InterruptMacro {
    const char* name;
    std::uint32_t source;
};
constexpr InterruptMacro INTERRUPT_MACROS[] = {
    {TIMER_INTERRUPT_MACRO, INT_SOURCE_TIMER},
    {INT_PIN_INTERRUPT_MACRO, INT_SOURCE_INT_PIN},
    {PORT_B_INTERRUPT_MACRO, INT_SOURCE_PORT_B},
};

// Whether steps that write macro functions leave the macro out: the main
// macro (its icons form main()) and an interrupt macro whose source the
// flowchart never uses and that no icon calls.
bool left_out(const CKelvarDoc& document, const KVFlowline& macro, bool is_first, std::uint32_t mask) {
    // The main macro's icons are written inside main() by generate_c_text, so a TSM_ function for
    // it would repeat them.
    if (is_first) return true;
    // A timer macro with the timer bit clear is left out unless an icon calls it; with the bit set
    // it is written. A macro with any other name is written even if nothing calls it.
    for (const InterruptMacro& m : INTERRUPT_MACROS)
        if (macro.GetName() == m.name && !(mask & m.source)) return !document.IsMacroCalled(&macro.GetName(), nullptr);
    return false;
}

const char MISSING_VARIABLES[] =
    "%1!s!: in macro %2!s!, icon %3!s! uses the variable(s) %4!s!, which the flowchart does not have. Add them "
    "with Edit > Variables... or change the icon.";

const char COMPILE_PROBLEM[] =
    "%1!s!: in macro %2!s!, icon %3!s! holds the line\n\n%4!s!\n\nwhich the C compiler cannot take: %5!s!.";

// What could not be done, at the head of the two messages above.
const char* refused_run_text(CKelvarDoc::RefusedRun run) {
    return run == CKelvarDoc::RefusedRun::Simulation ? "Unable to start the simulation"
                                                     : "Unable to compile the flowchart";
}

void check(tessarin::HRESULT hr, const KVComponent& entry, const char* member) {
    // Turns a failed component call into an exception, so the writers below need no error results
    // of their own. generate_c_text catches it, shows the text and drops what was written so far.
    if (tessarin::Failed(hr))
        throw ComponentError("Component " + entry.get_display_name() + " failed in " + member + ".");
}

// The file is text: every "\n" is written as "\r\n".
std::string with_crlf(const std::string& text) {
    std::string out;
    // The extra sixteenth is only a guess at the number of line ends; a text with more of them
    // just makes the string grow.
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string function_head(const std::string& display_name, const ComponentMacroRecord& m) {
    // The closing parenthesis is left to the caller, which adds ");" for a declaration or ")" and
    // a body for a definition. A component LED with a macro Set taking x and y gives "void
    // TSD_LED_Set(char x, char y".
    std::string head = (m.returns_value ? "char " : "void ") + std::string("TSD_") + display_name + "_" + m.name + "(";
    for (std::size_t i = 0; i < m.parameters.size(); ++i) {
        if (i) head += ", ";
        head += "char " + m.parameters[i];
    }
    return head;
}

}  // namespace

std::string CKelvarDoc::GetCFilePath() const {
    // The extension is the file name's: a dot in a folder name does not count.
    const std::size_t dot = m_path.rfind('.');
    // In "dir.x/flow" the dot is at 3 and the slash at 5, so nothing is cut and the result is
    // "dir.x/flow.c"; "dir/flow.tsf" becomes "dir/flow.c".
    const std::size_t slash = m_path.find_last_of("/\\");
    const bool in_name = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (in_name ? m_path.substr(0, dot) : m_path) + ".c";
}

std::uint32_t CKelvarDoc::GetInterruptMask() const {
    std::uint32_t mask = 0;
    // A source used in one macro counts for the whole flowchart, because there is a single
    // interrupt function for all of them.
    for (const auto& macro : m_macros) mask |= macro->GetInterruptMask();
    return mask;
}

bool CKelvarDoc::check_unavailable_component_calls() const {
    for (const auto& entry : m_components) {
        // A missing component matters only if an icon calls it. The writers below skip unavailable
        // components, so such a call would reach the compiler without a function behind it.
        if (entry->is_available()) continue;
        const std::string name = entry->get_display_name();
        KVFlowline* flowline = nullptr;
        KVCommand* icon = nullptr;
        if (FindMacroCall(nullptr, &name, &flowline, &icon)) {
            Requests().Message("Unable to compile or simulate because component " + name +
                                   " is not available on this machine, and flowchart " +
                                   (flowline ? flowline->GetName() : std::string()) + " calls its macros in icon " +
                                   (icon ? icon->GetLabel() : std::string()) +
                                   ". Install the component or remove the calls to it.",
                               RequestIcon::Stop);
            return false;
        }
    }
    return true;
}

bool CKelvarDoc::check_compile_problems(RefusedRun run) const {
    const std::uint32_t mask = GetInterruptMask();
    for (std::size_t i = 0; i < m_macros.size(); ++i) {
        const KVFlowline& macro = *m_macros[i];
        // A macro that is not written never reaches the compiler.
        if (i > 0 && left_out(*this, macro, false, mask)) continue;
        // A variable the flowchart lacks (an icon of an imported macro, say)
        // is named with its icon, before the compiler would report it in C.
        const KVCommand* lacking_icon = nullptr;
        std::vector<std::string> lacking;
        for_each_icon(macro, [&](const KVCommand& icon) {
            // for_each_icon cannot be stopped early, so once an icon with missing variables is
            // known the remaining visits return at once. The message then names one icon with all
            // the variables it lacks, each listed once.
            if (lacking_icon != nullptr) return;
            std::vector<std::string> names;
            icon.CollectVariableNames(names);
            for (const std::string& name : names)
                if (!m_variables.HasVariable(name) && std::find(lacking.begin(), lacking.end(), name) == lacking.end())
                    lacking.push_back(name);
            if (!lacking.empty()) lacking_icon = &icon;
        });
        if (lacking_icon != nullptr) {
            std::string list;
            for (const std::string& name : lacking) list += (list.empty() ? "" : ", ") + name;
            Requests().Message(platform::format_message(MISSING_VARIABLES, {refused_run_text(run), macro.GetName(),
                                                                            lacking_icon->GetLabel(), list}),
                               RequestIcon::Stop);
            return false;
        }
        KVCompileProblem problem;
        // Reached only when every variable of this macro exists, so within a macro a missing
        // variable is reported ahead of a line that cannot be compiled.
        if (!macro.find_compile_problem(problem)) continue;
        Requests().Message(
            platform::format_message(COMPILE_PROBLEM, {refused_run_text(run), macro.GetName(), problem.icon->GetLabel(),
                                                       problem.line, problem.reason}),
            RequestIcon::Stop);
        return false;
    }
    return true;
}

// generate_c_text calls this before it asks the components for any code, so they know the clock
// and the chip when they answer. Unavailable components have no object to call and are skipped.
void CKelvarDoc::pass_settings_to_components() {
    for (const auto& entry : m_components) {
        if (!entry->is_available()) continue;
        tessarin::ITessarinComponent& c = *entry->get_component();
        check(c.put_ClockSpeed(m_clock), *entry, "ClockSpeed");
        // Without a target chip only the clock speed is passed.
        if (!m_device) continue;
        // Only an analogue component reads the chip's converter; a digital
        // one is not asked to take settings it has no use for.
        std::int32_t analogue = 0;
        check(c.get_IsAnalogue(&analogue), *entry, "IsAnalogue");
        if (analogue != 0) {
            check(c.put_PICAnalogueBits(m_device->GetADCBits()), *entry, "PICAnalogueBits");
            check(c.put_ADCCaptureCode(m_device->GetADCCaptureCode()), *entry, "ADCCaptureCode");
            check(c.put_ADCReadHighCode(m_device->GetADCHighCode()), *entry, "ADCReadHighCode");
            check(c.put_ADCReadLowCode(m_device->GetADCLowCode()), *entry, "ADCReadLowCode");
        }
        check(c.put_TargetController(m_device->GetName()), *entry, "TargetController");
    }
}

// Collects the records of all called components first and writes afterwards: every declaration,
// then every body. A body can therefore call a function that is defined further down.
void CKelvarDoc::WriteComponentMacros(std::string& out) {
    std::vector<ComponentRecord> called;
    for (const auto& entry : m_components) {
        if (!entry->is_available()) continue;
        const std::string name = entry->get_display_name();
        // One call to any of its macros is enough to bring in the whole component, including the
        // macros that no icon calls.
        if (!IsMacroCalled(nullptr, &name)) continue;
        tessarin::ITessarinComponent& c = *entry->get_component();
        tessarin::Variant names;
        check(c.get_MacroNames(&names), *entry, "MacroNames");
        ComponentRecord record{name, {}};
        for (std::size_t i = 0; i < names.as_strings().size(); ++i) {
            // The position in MacroNames is the macro's id in the three calls below, so the names
            // must be taken in the order the component gives them.
            const auto id = static_cast<std::int32_t>(i);
            ComponentMacroRecord m;
            m.name = names.as_strings()[i];
            std::int32_t function = 0;
            check(c.get_MacroIsFunction(id, &function), *entry, "MacroIsFunction");
            m.returns_value = function != 0;
            check(c.get_MacroCode(id, &m.code), *entry, "MacroCode");
            tessarin::Variant parameters;
            check(c.get_MacroParameters(id, &parameters), *entry, "MacroParameters");
            m.parameters = parameters.as_strings();
            record.macros.push_back(std::move(m));
        }
        // A separate loop, because the prefixing is given the component's whole record, which is
        // complete only after the last macro has been added.
        for (ComponentMacroRecord& m : record.macros) m.PrefixComponentIdentifiers(record);
        called.push_back(std::move(record));
    }
    for (const ComponentRecord& c : called)
        for (const ComponentMacroRecord& m : c.macros) out += function_head(c.instance_name, m) + ");\n";
    out += "\n";
    for (const ComponentRecord& c : called)
        for (const ComponentMacroRecord& m : c.macros)
            out += function_head(c.instance_name, m) + ")\n{\n" + IndentLines(m.code, 1) + "}\n\n";
}

// Takes the same mask as WriteMacroBodies, so exactly the functions defined there are declared
// here. With the declarations in front, macros can call each other whatever their order.
void CKelvarDoc::WriteMacroDeclarations(std::string& out, std::uint32_t mask) const {
    out += tessarin_string(IDS_MACRO_DECLARATIONS_HEADING);
    for (std::size_t i = 0; i < m_macros.size(); ++i)
        if (!left_out(*this, *m_macros[i], i == 0, mask)) out += "void TSM_" + m_macros[i]->GetName() + "();\n";
    out += "\n\n";
}

void CKelvarDoc::WriteVariables(std::string& out) const {
    out += tessarin_string(IDS_VARIABLES_HEADING);
    // The map keeps its names in byte order, so the file is the same for the
    // same flowchart. Each starts at 0, as the simulation starts it: the
    // chip's RAM holds anything at power-up.
    for (const auto& [name, variable] : m_variables.variables()) out += "char TSV_" + name + " = 0;\n";
    out += "\n";
}

// Needs a target chip, since m_device is dereferenced; generate_c_text has refused a flowchart
// without one before it gets here.
void CKelvarDoc::WriteMacroBodies(std::string& out, std::uint32_t mask) const {
    out += tessarin_string(IDS_MACRO_BODIES_HEADING);
    for (std::size_t i = 0; i < m_macros.size(); ++i) {
        if (left_out(*this, *m_macros[i], i == 0, mask)) continue;
        out += "void TSM_" + m_macros[i]->GetName() + "()\n{\n";
        m_macros[i]->GenerateCode(*m_device, out, 1);
        out += "}\n\n";
    }
    out += "\n";
}

void CKelvarDoc::WriteComponentInitialisation(std::string& out) {
    // Unlike WriteComponentMacros, this does not ask whether the component is called: one that is
    // placed in the flowchart but never called still has its initialisation written into main().
    for (const auto& entry : m_components) {
        if (!entry->is_available()) continue;
        tessarin::ITessarinComponent& c = *entry->get_component();
        std::int32_t has = 0;
        check(c.get_HasInitialisation(&has), *entry, "HasInitialisation");
        if (!has) continue;
        std::string code;
        check(c.get_InitialisationCode(&code), *entry, "InitialisationCode");
        out += IndentLines(code, 1);
    }
}

void CKelvarDoc::WriteInterruptFunction(std::string& out, std::uint32_t mask) {
    std::string collected;
    for (const auto& entry : m_components) {
        if (!entry->is_available()) continue;
        tessarin::ITessarinComponent& c = *entry->get_component();
        std::int32_t has = 0;
        check(c.get_HasInterrupts(&has), *entry, "HasInterrupts");
        if (!has) continue;
        std::string code;
        check(c.get_InterruptCode(&code), *entry, "InterruptCode");
        collected += IndentLines(code, 1);
    }
    // Without a used source and without component code there is nothing to handle, and no
    // interrupt function is written. Either one alone is enough to produce it, with the
    // components' code ahead of the chip's handlers.
    if (mask == 0 && collected.empty()) return;
    std::string handlers;
    m_device->WriteInterruptHandlers(handlers, mask);
    out += "void interrupt(void)\n{\n" + collected + IndentLines(handlers, 1) + "}\n";
}

std::optional<std::string> CKelvarDoc::generate_c_text() {
    if (!m_device) {
        Requests().Message("Unable to compile: the flowchart has no target microcontroller.", RequestIcon::Stop);
        return std::nullopt;
    }
    // The checks run from left to right and stop at the first failure, so the later ones are not
    // run for a flowchart that is already refused.
    if (!CheckConnectionPoints() || !check_unavailable_component_calls() || !check_compile_problems())
        return std::nullopt;
    std::string warning;
    try {
        // A problem with the pins is only a warning: the message is shown and the C text is still
        // generated.
        if (!CheckComponentPins(warning)) Requests().Message(warning, RequestIcon::Exclamation);
        const std::uint32_t mask = GetInterruptMask();
        std::string out;
        std::string piece;
        // piece is not cleared between the calls that fill it, so appending it each time relies on
        // every call replacing its content.
        m_device->WriteDefines(piece);
        out += piece;
        m_device->WriteDirectives(piece, m_clock);
        out += piece;
        pass_settings_to_components();
        // Declarations and variables have to come before the macro bodies that use them, as C
        // needs a name declared before its use.
        WriteComponentMacros(out);
        WriteMacroDeclarations(out, mask);
        WriteVariables(out);
        WriteMacroBodies(out, mask);
        out += "void main()\n{\n";
        // Inside main() the chip is set up first, then the components, then the interrupts, and
        // only after that do the icons of the main macro run.
        m_device->WriteInitialisation(piece);
        out += piece;
        WriteComponentInitialisation(out);
        m_device->WriteInterruptInitialisation(piece);
        out += piece;
        GetMainMacro()->GenerateCode(*m_device, out, 1);
        // Once the last icon is done the program stays in this loop, so main() never returns.
        out += "mainendloop: goto mainendloop;\n}\n\n";
        WriteInterruptFunction(out, mask);
        return out;
    } catch (const ComponentError& e) {
        // The partly built text is dropped with the empty result, so GenerateCFile stops before it
        // touches an existing C file.
        Requests().Message(e.what(), RequestIcon::Stop);
        return std::nullopt;
    }
}

// Whether a file the run writes (or removes as a left-over, found without
// regard to case) would be the flowchart itself: a flowchart named flash.c or
// flash.hex would be lost to its own outputs.
namespace {

bool run_would_replace(const std::string& document, const std::string& c_file) {
    const tessarin::ToolRunFiles files = tessarin::tool_run_files(c_file);
    auto lower = [](std::string text) {
        // The cast is needed because tolower is undefined for negative values, which a plain char
        // can hold for letters outside ASCII.
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    // Each output is compared as written and again in lower case, so a flowchart named FLASH.C is
    // recognised as the output flash.c even where the file system tells the two apart.
    for (const std::string& output : files.written)
        if (platform::output_is_input(output, document) || platform::same_path(lower(output), lower(document)))
            return true;
    return false;
}

}  // namespace

bool CKelvarDoc::GenerateCFile() {
    const std::string path = GetCFilePath();
    // A flowchart called flow.c gets flow.c as its C file too, so writing the text would overwrite
    // it. This is tested before anything is generated or written.
    if (run_would_replace(m_path, path)) {
        Requests().Message(
            "The flowchart " + m_path + " has the name of a file that compiling it writes (" + path +
                " and the .asm, .err, .hex, .lst and .cod files beside it), and would be lost. Save it under "
                "another name, with the extension .tsf.",
            RequestIcon::Stop);
        return false;
    }
    // A device or a pipe under the C file's name would take the text, and the
    // compiler would refuse it afterwards: refused first.
    if (platform::file_exists(path) && !platform::regular_file_exists(path)) {
        Requests().Message(text_of(IDS_CANNOT_CREATE_C_FILE, {path}) + "\n\nIt is not a regular file.",
                           RequestIcon::Stop);
        return false;
    }
    std::optional<std::string> text = generate_c_text();
    // The reason has already been shown by generate_c_text or one of its checks, so no second
    // message follows.
    if (!text) return false;
    // The compiler reads the file beside the document: it is replaced whole,
    // or left as it was when it cannot be written.
    if (!platform::write_output_file(path, with_crlf(*text))) {
        const std::string reason = platform::last_file_problem();
        Requests().Message(text_of(IDS_CANNOT_CREATE_C_FILE, {path}) + (reason.empty() ? "" : "\n\n" + reason + "."),
                           RequestIcon::Stop);
        return false;
    }
    return true;
}

#include "compiler/ide/build/build_job.h"

#include <strings.h>

#include <cstring>
#include <memory>

#include "compiler/devices/catalogue.h"
#include "compiler/driver/compile_context.h"
#include "compiler/driver/target_registry.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/library/library_file.h"
#include "compiler/frontend/preprocessor/condition_stack.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/frontend/preprocessor/preprocessor.h"
#include "compiler/frontend/symbols/named_list.h"
#include "compiler/ide/settings/settings_file.h"
#include "compiler/passes/writer/generate_asm.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"
#include "platform/file.h"

namespace {

constexpr int DEFAULT_LIBRARY_COUNT = 5;
constexpr std::size_t SETTING_BUFFER = 256;
// Room the compiler may read past a text's end.
constexpr std::size_t TEXT_SLACK = 101;

const char BUILD_FAILED[] = "Build failed";

void plain(const std::string& text) { report_error(-1, text.c_str()); }

void plain_with(const char* format, const std::string& value) {
    plain(message_ring().format_str(format, value.c_str()));
}

bool ends_with_without_case(const std::string& text, const char* tail) {
    const std::size_t n = std::strlen(tail);
    return text.size() >= n && ::strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

bool same_without_case(const std::string& a, const std::string& b) {
    return a.size() == b.size() && ::strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The active define table goes with the build.
struct CActiveDefineTable {
    CActiveDefineTable() = default;
    CActiveDefineTable(const CActiveDefineTable&) = delete;
    CActiveDefineTable& operator=(const CActiveDefineTable&) = delete;
    ~CActiveDefineTable() {
        delete define_state().define_table;
        define_state().define_table = nullptr;
    }
};

// A text with room after its end, as the preprocessor reads it.
std::unique_ptr<char[]> padded_copy(const std::string& text) {
    auto copy = std::make_unique<char[]>(text.size() + TEXT_SLACK);
    std::memcpy(copy.get(), text.data(), text.size());
    std::memset(copy.get() + text.size(), 0, TEXT_SLACK);
    return copy;
}

// One build's steps over its sources, then the link. Each step answers
// whether the build goes on; a step that ends it has said why.
class CBuildRun {
public:
    CBuildRun(const CBuildJob& job, CCompiler& compiler)
        : m_job(job), m_compiler(compiler), m_options(job.settings.options) {}

    bool run() {
        if (m_job.kind == BuildKind::File) platform::remove_file(m_job.output);
        for (const CBuildSource& source : m_job.sources) {
            const bool goes_on = ends_with_without_case(source.path, ".lib")
                                     ? import(source.path, library_project() ? m_job.output.c_str() : nullptr)
                                     : compile_c_source(source);
            if (!goes_on) return false;
        }
        return link();
    }

private:
    bool library_project() const { return m_job.kind == BuildKind::LibraryProject; }

    bool preprocess_into(CTokenList& list, const char* text, bool library_form) {
        replace_define_table(&define_state().define_table, m_compiler.define_list());
        CConditionStack stack;
        std::int32_t line = 0;
        return preprocess(&list, text, &line, 0, library_form ? 0 : 1, library_form ? 1 : 0, &stack) != 0;
    }

    void compile(CTokenList& list) {
        if (CListNode* first = next_node(&list)) m_compiler.compile_unit(first, &m_options, &m_counters);
    }

    bool fail() {
        plain(BUILD_FAILED);
        return false;
    }

    bool compile_c_source(const CBuildSource& source) {
        // The path names the file for the Output window's jumps to its lines.
        plain(source.path);
        std::unique_ptr<char[]> text =
            source.text ? padded_copy(*source.text) : read_source_file(source.path.c_str(), 0);
        if (!text) return fail();
        CTokenList list;
        const bool preprocessed = preprocess_into(list, text.get(), library_project());
        if (m_job.after_preprocess) m_job.after_preprocess(source.path);
        if (!preprocessed) {
            // A project goes on to the other files, so that all their faults are reported.
            return m_job.kind == BuildKind::File ? fail() : true;
        }
        if (!library_project()) {
            compile(list);
            return true;
        }
        CTokenList program_form;
        if (preprocess_into(program_form, text.get(), false)) compile(program_form);
        if (append_library_record(m_job.output.c_str(), list)) return true;
        plain_with("Can not open file '%s'", m_job.output);
        return fail();
    }

    bool import(const std::string& path, const char* output_library) {
        switch (import_library(output_library, path.c_str(), m_compiler, &m_options, &m_counters)) {
        case LIBRARY_DAMAGED: plain_with("This is not a library file or it is corrupted (%s)", path); return fail();
        case LIBRARY_TOO_NEW: return fail();
        case LIBRARY_UNOPENABLE: plain_with("Can not open input file '%s'", path); return fail();
        case LIBRARY_APPEND_FAILED:
            if (!output_library) return true;
            plain_with("Can not open file '%s'", m_job.output);
            return fail();
        default: return true;
        }
    }

    bool link() {
        if (m_job.kind != BuildKind::File) plain("Linking...");
        if (!library_project())
            for (const std::string& library : m_job.settings.default_libraries) {
                // A project never links its own output into itself.
                if (m_job.kind == BuildKind::ProgramProject && same_without_case(library, m_job.output)) continue;
                if (!import(library, nullptr)) return false;
            }
        if (library_project()) {
            if (report_state().had_errors) {
                platform::remove_file(m_job.output);
                return fail();
            }
            if (!append_library_end_marker(m_job.output.c_str())) {
                plain_with("Can not open file '%s'", m_job.output);
                return fail();
            }
            plain("No errors");
            return true;
        }
        platform::remove_file(m_job.output);
        if (report_state().had_errors) return fail();
        if (!generate_asm_file(m_compiler, m_job.output.c_str(), &m_options) || report_state().had_errors) {
            // A back end that failed half way leaves nothing that passes for its output.
            platform::remove_file(m_job.output);
            return fail();
        }
        plain("No errors");
        return true;
    }

    const CBuildJob& m_job;
    CCompiler& m_compiler;
    CCompileOptions m_options;
    CUnitCounters m_counters;
};

}  // namespace

CBuildSettings read_build_settings(const CDeviceInfo& chip) {
    CBuildSettings s;
    init_compile_options(&s.options);
    s.options.m_one_local_space = read_setting_int("Compile options", "OneLocalSpace", 0);
    s.options.m_default_interrupt = read_setting_int("Compile options", "DefInterrupt", 1);
    s.options.m_save_context = read_setting_int("Compile options", "SaveContext", 1);
    s.options.m_native_const_sx = read_setting_int("Compile options", "NativeConstSX", 0);
    s.options.m_smart_calls = read_setting_int("Compile options", "SmartCalls", 1);
    s.options.m_inline_mul_div = read_setting_int("Optimization", "InlineMulDiv", 1);
    s.options.m_opt_level = static_cast<std::int16_t>(read_setting_int("Compile options", "Extended", 1));
    s.insert_c_sources = read_setting_int("Compile options", "InsertCSources", 0) != 0 ? 1 : 0;
    const std::string include = read_setting(chip.name, "Include", device_include_file(chip.id), SETTING_BUFFER);
    std::strncpy(s.options.m_include_file, include.c_str(), MAX_PATH_LENGTH);
    s.options.m_include_file[MAX_PATH_LENGTH] = '\0';
    for (int n = 1; n <= DEFAULT_LIBRARY_COUNT; ++n) {
        std::string library = read_setting("DefLibs", "Library" + std::to_string(n), "", SETTING_BUFFER);
        if (!library.empty()) s.default_libraries.push_back(std::move(library));
    }
    s.compile = read_setting_int("Build options", "Compile", 1) != 0;
    s.assemble_after = read_setting_int("Build options", "Assemble", 1) != 0;
    return s;
}

std::string c_file_output_name(const std::string& path, const CDeviceInfo& chip) {
    CStr base(path.c_str());
    strip_extension(base);
    return std::string(base.c_str()) + (chip.family == FAMILY_SX ? ".SCN" : ".ASM");
}

std::string begin_library_output(const std::string& output) {
    if (!ends_with_without_case(output, ".lib")) return "The output file extension must be 'lib' for a library.";
    if (!write_library_header(output.c_str()))
        return message_ring().format_str("Can not open file '%s'", output.c_str());
    return {};
}

CBuildOutcome run_build(const CBuildJob& job, COutputSink* sink) {
    CCompileContext context;
    device_state().current_device = job.chip;
    report_state().command_line_mode = 0;
    report_state().output_window = sink;
    options_state().insert_c_sources = job.settings.insert_c_sources;
    CActiveDefineTable active_define_table;
    CBuildOutcome outcome;
    outcome.output = job.output;
    try {
        CTarget* target = job.chip ? make_target(target_kind_for(*job.chip)) : nullptr;
        if (!target) {
            plain_with("The code generator for the chip '%s' is not available in this build",
                       job.chip ? job.chip->name : "?");
            plain(BUILD_FAILED);
            return outcome;
        }
        CCompiler compiler(new CNamedList(""), target);
        compiler.define_predefined_macros();
        outcome.succeeded = CBuildRun(job, compiler).run();
    } catch (...) {
        // Whatever went wrong inside, the build ends and says so.
        report_assembler_error("Internal compiler error");
        outcome.succeeded = false;
    }
    return outcome;
}

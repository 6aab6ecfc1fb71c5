#include "compiler/frontend/library/library_file.h"

#include <cstring>
#include <string>

#include "compiler/codegen/options/options.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/lexer/token.h"
#include "compiler/frontend/preprocessor/condition_stack.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/frontend/preprocessor/preprocessor.h"
#include "compiler/support/binstream.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"
#include "platform/file.h"

namespace {

const char LIBRARY_MAGIC[3] = {'Z', 'e', 'k'};

void report_plain(const char* format, const char* path) { report_error(-1, message_ring().format_str(format, path)); }

// Appends one code record holding the image to the end of the library.
int append_code_image(const char* path, const std::uint8_t* image, std::size_t size) {
    platform::File file;
    if (!file.open(path, platform::File::Mode::ReadWrite)) {
        report_plain("Can not open file '%s'", path);
        return 0;
    }
    CDataRecord record(CRecord::KIND_DATA);
    if (!record.set_data(image, size) || file.seek(0, platform::File::Whence::End) < 0 ||
        !record.write_to_file(&file)) {
        report_plain("Can not write file '%s'", path);
        return 0;
    }
    return 1;
}

// Whether the path names an ordinary file. Anything else (a pipe, a device)
// could keep a reader waiting or reading for ever. With a limit of 0 bytes
// the file is looked at, not read: a non-empty ordinary file is merely too large.
bool is_ordinary_file(const char* path) {
    std::string nothing;
    const platform::ReadResult r = platform::read_regular_file(path, nothing, 0);
    return r == platform::ReadResult::Ok || r == platform::ReadResult::TooLarge;
}

// Compiles one code record's token list as a unit of the compiler: its
// macros and conditions first, then the tokens that remain, with reports in
// the library's form.
void compile_library_unit(CTokenList& stored, CCompiler& compiler, CCompileOptions* options, CUnitCounters* counters) {
    replace_define_table(&define_state().define_table, compiler.define_list());
    CConditionStack stack;
    std::unique_ptr<CTokenList> unit = preprocess_token_list(&stored, 1, &stack);
    if (CListNode* first = next_node(unit.get())) {
        report_state().in_library = 1;
        compiler.compile_unit(first, options, counters);
        report_state().in_library = 0;
    }
}

// One reading of a library, with the reports of its reader.
class LibraryImport {
public:
    LibraryImport(const char* output, const char* input, LibraryReader reader)
        : m_output(output), m_input(input), m_command_line(reader == LibraryReader::CommandLine) {}

    int run(CCompiler& compiler, CCompileOptions* options, CUnitCounters* counters);

private:
    int damaged() {
        if (m_command_line) report_plain("This is not a library file or it is corrupted (%s)", m_input);
        return LIBRARY_DAMAGED;
    }
    // A version record; false when the library is refused for it.
    bool accept_version(std::uint32_t version);

    const char* m_output;
    const char* m_input;
    bool m_command_line;
};

bool LibraryImport::accept_version(std::uint32_t version) {
    if (version <= LIBRARY_FORMAT_VERSION) return true;
    report_error(-1, message_ring().format_long("The input library has library format version %ld",
                                                static_cast<std::int32_t>(version)));
    report_error(-1, message_ring().format_long("The maximum recognisable version number is %ld",
                                                static_cast<std::int32_t>(LIBRARY_FORMAT_VERSION)));
    return m_command_line;
}

int LibraryImport::run(CCompiler& compiler, CCompileOptions* options, CUnitCounters* counters) {
    report_error(-1, m_input);
    platform::File file;
    if (!is_ordinary_file(m_input) || !file.open(m_input, platform::File::Mode::Read)) {
        if (m_command_line) report_plain("Can not open input file '%s'", m_input);
        return LIBRARY_UNOPENABLE;
    }
    char magic[sizeof LIBRARY_MAGIC];
    if (file.read(magic, sizeof magic) != static_cast<std::int64_t>(sizeof magic) ||
        std::memcmp(magic, LIBRARY_MAGIC, sizeof magic) != 0)
        return damaged();

    // Records other than the version record are counted.
    unsigned records = 0;
    for (;;) {
        const std::uint32_t kind = peek_record_kind(&file);
        if (kind == CRecord::KIND_END) return LIBRARY_IMPORTED;
        if (kind == CRecord::KIND_NUMBER) {
            CNumberRecord version;
            // The version is a 32-bit number: a record of another size is damaged.
            if (!version.read_from_file(&file) || version.length() != 4) return damaged();
            if (!accept_version(version.number())) return LIBRARY_TOO_NEW;
            continue;
        }
        if (kind == CRecord::KIND_DATA) {
            CDataRecord record(CRecord::KIND_DATA);
            if (!record.read_from_file(&file)) return damaged();
            std::uint16_t length = 0;
            const std::uint8_t* image = record.data(&length);
            CTokenList stored;
            // An image must be one token list, all of it.
            if (!image || length == 0 || stored.deserialise(image, length) != length) return damaged();
            if (m_output && !append_code_image(m_output, image, length)) {
                if (m_command_line) report_plain("Can not open file '%s'", m_output);
                return LIBRARY_APPEND_FAILED;
            }
            compile_library_unit(stored, compiler, options, counters);
        } else {
            CRecord record;
            if (!record.read_from_file(&file)) return damaged();
            if (m_command_line)
                report_error(-1, "The library may be corrupted");
            else
                report_warning(-1, "The library may be corrupted");
        }
        if (records >= MAX_LIBRARY_RECORDS) return damaged();
        ++records;
    }
}

}  // namespace

bool write_library_header(const char* path) {
    platform::File file;
    if (!file.open(path, platform::File::Mode::CreateOutput)) return false;
    CBinStream stream(&file);
    if (stream.write_bytes(LIBRARY_MAGIC, sizeof LIBRARY_MAGIC) != sizeof LIBRARY_MAGIC) return false;
    CNumberRecord version(LIBRARY_FORMAT_VERSION);
    return version.write_to_stream(stream) != 0;
}

bool append_library_end_marker(const char* path) {
    platform::File file;
    if (!file.open(path, platform::File::Mode::ReadWrite)) return false;
    if (file.seek(0, platform::File::Whence::End) < 0) return false;
    CBinStream stream(&file);
    return stream.put_u32(CRecord::KIND_END) == 4;
}

std::size_t library_image_size(const CTokenList& list) {
    std::size_t size = 0;
    list.serialise(&size, 0);
    return size;
}

int append_library_record(const char* path, const CTokenList& list) {
    // Checked before the file is touched: a library never gets half a unit.
    if (library_image_size(list) > CRecord::MAX_LENGTH) {
        report_plain("A unit is too large for the library '%s'", path);
        return 0;
    }
    std::size_t size = 0;
    std::unique_ptr<std::uint8_t[]> image = list.serialise(&size, 1);
    if (!image) {
        report_plain("Can not write file '%s'", path);
        return 0;
    }
    return append_code_image(path, image.get(), size);
}

int import_library(const char* output_library, const char* input_path, CCompiler& compiler, CCompileOptions* options,
                   CUnitCounters* counters, LibraryReader reader) {
    return LibraryImport(output_library, input_path, reader).run(compiler, options, counters);
}

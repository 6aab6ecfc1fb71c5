/*
 * Keeps a project's source list, output name, type and chip in memory and moves them to and from a
 * file of tagged records. The file starts with a short signature, goes on with records of kind,
 * length, checksum and data, and closes with a bare end kind. Opening a path either loads the
 * existing file or writes a new one. The m_may_save flag links loading with destruction: a failed
 * load clears it, so the destructor does not replace the file with a half-read project.
 */
#include "compiler/ide/project/project.h"

#include <optional>
#include <strings.h>

#include "compiler/support/binstream.h"
#include "platform/file.h"
#include "platform/ui.h"

namespace {

// Three characters without a closing zero, so its sizeof is exactly the number of bytes written
// and compared.
constexpr char MAGIC[3] = {'Z', 'e', 'k'};

bool ends_with_without_case(const std::string& text, const char* tail) {
    const std::size_t n = std::char_traits<char>::length(tail);
    return text.size() >= n && ::strcasecmp(text.c_str() + text.size() - n, tail) == 0;
}

// Least significant byte first on any host: 0x01020304 is written as 04 03 02 01, the order
// record_number reads.
void put_u32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One tagged record: kind, length, checksum, data.
void put_record(std::string& out, std::uint32_t kind, const std::string& data) {
    put_u32(out, kind);
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    out += static_cast<char>(CRecord::checksum(data.data(), data.size()));
    out += data;
}

// The closing zero is part of the data, so the record's length and checksum cover it.
std::string text_data(const std::string& text) { return text + '\0'; }

// The 32-bit number a record's first four data bytes hold, least
// significant first; nothing when the record is shorter.
std::optional<std::uint32_t> record_number(const CRecord& record) {
    if (record.length() < 4 || !record.data()) return std::nullopt;
    const std::uint8_t* d = record.data();
    return std::uint32_t{d[0]} | std::uint32_t{d[1]} << 8 | std::uint32_t{d[2]} << 16 | std::uint32_t{d[3]} << 24;
}

std::string number_data(std::uint32_t value) {
    std::string data;
    put_u32(data, value);
    return data;
}

void project_message(const std::string& text, const char* caption = "") {
    platform::message_box(text, caption, platform::MessageIcon::Stop);
}

}  // namespace

// A path already ending in ".Zek", in any case, is kept as it is. project_output_name relies on
// the three-letter ending this ensures.
std::string project_file_path(const std::string& path) {
    if (path.size() > 4 && ends_with_without_case(path, ".Zek")) return path;
    std::string result = path;
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    // Only an extension of up to three characters in the last path component is replaced: "a.prj"
    // becomes "a.Zek", but "a.text" becomes "a.text.Zek" and "dir.x/a" becomes "dir.x/a.Zek".
    if (dot != std::string::npos && dot + 4 >= path.size() && (slash == std::string::npos || dot > slash))
        result = path.substr(0, dot + 1) + "Zek";
    if (!ends_with_without_case(result, ".Zek")) result += ".Zek";
    return result;
}

// Cuts three characters without looking at them, so it needs a path from project_file_path:
// "demo.Zek" gives "demo.ASM" or "demo.SCN".
std::string project_output_name(const std::string& project_path, bool sx_family) {
    return project_path.substr(0, project_path.size() >= 3 ? project_path.size() - 3 : 0) + (sx_family ? "SCN" : "ASM");
}

std::string project_frame_title(const std::string& project_path) {
    const std::size_t slash = project_path.find_last_of("/\\");
    return "Zek IDE   " + (slash == std::string::npos ? project_path : project_path.substr(slash + 1));
}


// The output name is made from m_path, so m_path has to be declared before m_output_name in the
// class.
CProject::CProject(const std::string& path, bool sx_family)
    : m_path(project_file_path(path)), m_output_name(project_output_name(m_path, sx_family)) {}

CProject::~CProject() {
    if (m_may_save) save_project();
}

// Refuses a name longer than load_project accepts, since a file holding one could not be loaded
// again; the old name stays.
bool CProject::set_output_name(const std::string& name) {
    if (name.size() > PROJECT_PATH_MAX) return false;
    m_output_name = name;
    return true;
}

bool CProject::set_chip_name(const std::string& name) {
    if (name.size() > PROJECT_CHIP_NAME_MAX) return false;
    m_chip = name;
    return true;
}

// Compares spelling only, ignoring case: two different paths to the same file do not match.
bool CProject::find_project_file(const std::string& path) const {
    for (const std::string& source : m_sources)
        if (::strcasecmp(source.c_str(), path.c_str()) == 0) return true;
    return false;
}

// Adds duplicates too; a caller that does not want them asks find_project_file first.
bool CProject::add_project_file(const std::string& path) {
    if (path.size() > PROJECT_PATH_MAX) return false;
    m_sources.push_back(path);
    return true;
}

void CProject::remove_project_file(std::size_t index) {
    if (index < m_sources.size()) m_sources.erase(m_sources.begin() + static_cast<std::ptrdiff_t>(index));
}

// The version record comes first, so load_project can refuse a newer format before it takes in
// anything else.
std::string CProject::project_file_bytes() const {
    std::string out(MAGIC, sizeof MAGIC);
    put_record(out, CRecord::KIND_NUMBER, number_data(PROJECT_FORMAT_VERSION));
    for (const std::string& source : m_sources) put_record(out, CRecord::KIND_TEXT, text_data(source));
    put_record(out, CRecord::KIND_OUTPUT_NAME, text_data(m_output_name));
    put_record(out, CRecord::KIND_PROJECT_TYPE, number_data(m_type));
    if (!m_chip.empty()) put_record(out, PROJECT_CHIP_RECORD, text_data(m_chip));
    // The end marker is a kind alone, with no length, checksum or data.
    put_u32(out, CRecord::KIND_END);
    return out;
}

bool CProject::save_project() {
    if (platform::write_whole_file(m_path, project_file_bytes())) return true;
    project_message("Can not open project file " + m_path);
    return false;
}

// Sources are appended to those already held, so this expects a newly made project. After a
// failure, what was read up to then stays in it.
bool CProject::load_project() {
    // Whatever happens below, only a load that reaches the end marker makes
    // the project whole enough to be written back.
    m_may_save = false;
    platform::File file;
    if (!file.open(m_path, platform::File::Mode::Read)) {
        project_message("Can not open project file " + m_path);
        return false;
    }
    char magic[sizeof MAGIC];
    if (file.read(magic, sizeof magic) != static_cast<std::int64_t>(sizeof magic) ||
        std::char_traits<char>::compare(magic, MAGIC, sizeof MAGIC) != 0) {
        project_message("It is not a project file or it is corrupted (" + m_path + ")");
        return false;
    }
    // The kind is peeked at before reading, because the end marker is not a full record.
    for (int records = 0; peek_record_kind(&file) != CRecord::KIND_END; ++records) {
        CRecord record;
        if (!record.read_from_file(&file)) return false;
        // A kind not tested below is passed over without an error.
        const std::uint32_t kind = record.kind();
        if (kind == CRecord::KIND_NUMBER) {
            // A record too short for a number counts as version 0 and passes.
            const std::uint32_t number = record_number(record).value_or(0);
            if (number > PROJECT_FORMAT_VERSION) {
                project_message("The project has format version " + std::to_string(number) +
                                    "\r\nThe maximum recognisable version number is " +
                                    std::to_string(PROJECT_FORMAT_VERSION),
                                "Project file error");
                return false;
            }
        } else if (kind == CRecord::KIND_TEXT || kind == CRecord::KIND_OUTPUT_NAME) {
            const std::string text = record.text();
            if (text.size() > PROJECT_PATH_MAX) return false;
            if (kind == CRecord::KIND_TEXT)
                add_project_file(text);
            else
                m_output_name = text;
        } else if (kind == CRecord::KIND_PROJECT_TYPE) {
            const std::optional<std::uint32_t> type = record_number(record);
            if (!type) return false;
            m_type = *type;
        } else if (kind == PROJECT_CHIP_RECORD) {
            // A name too long for any chip is no chip: the project keeps none.
            const std::string chip = record.text();
            if (chip.size() <= PROJECT_CHIP_NAME_MAX) m_chip = chip;
        }
        // records counts from 0 and is tested after the record is handled, so the limit plus one
        // records are accepted.
        if (records > PROJECT_RECORDS_BEFORE_LIMIT) return false;
    }
    m_may_save = true;
    return true;
}

// Returns a project even when loading or saving failed; callers cannot tell from the pointer.
std::unique_ptr<CProject> open_project_file(const std::string& path, bool sx_family) {
    auto project = std::make_unique<CProject>(path, sx_family);
    if (platform::file_exists(project->project_path())) {
        project->load_project();
    } else {
        project->confirm();
        project->save_project();
    }
    return project;
}

/*
 * Backs the tests with disposable folders, whole-file reading and writing, and control of the
 * compiler's global report state. The fixture sets that state and moves into its own folder before
 * a test, then undoes both afterwards. Capturing reports goes through the same global state, so it
 * belongs between those two steps.
 */
#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "compiler/driver/compile_context.h"
#include "compiler/support/diagnostics.h"
#include "platform/ui.h"

namespace zek_test {

TempFolder::TempFolder() {
    // mkdtemp overwrites the six X's in place, so it needs a writable, NUL-terminated copy of the
    // template.
    std::string base = ::testing::TempDir() + "zekXXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) std::abort();
    m_path = buf.data();
}

TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

std::vector<std::string> error_file_entries(const std::string& path, const std::string& source) {
    const std::string text = read_file(path);
    std::vector<std::string> out;
    std::size_t pos = 0;
    // The search resumes just after a line break, so the break ending one entry also opens the
    // next: "\r\nA\r\nB" gives "A" and "B". Text before the first break is dropped, and a trailing
    // break adds an empty entry.
    while ((pos = text.find("\r\n", pos)) != std::string::npos) {
        pos += 2;
        const std::size_t end = text.find("\r\n", pos);
        out.push_back(text.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
    }
    if (!out.empty() && out.front() == source) out.erase(out.begin());
    return out;
}

ReporterFixture::ReporterFixture() : m_context(std::make_unique<CCompileContext>()) {}

// Defined here because the unique_ptr needs the complete CCompileContext to delete it; the header
// only declares that class.
ReporterFixture::~ReporterFixture() = default;

void ReporterFixture::SetUp() {
    report_state().command_line_mode = 1;
    report_state().error_file.clear();
    report_state().had_errors = 0;
    report_state().in_library = 0;
    report_state().output_window = nullptr;
    // The handler captures this, so TearDown must replace it before the fixture is destroyed.
    platform::set_message_box_handler(
        [this](const std::string& text, const std::string&, platform::MessageIcon, platform::MessageButtons) {
            m_messages.push_back(text);
            return platform::ANSWER_OK;
        });
    ::setenv("XDG_CONFIG_HOME", dir().c_str(), 1);
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) m_old_cwd = cwd;
    if (::chdir(dir().c_str()) != 0) FAIL() << "cannot enter " << dir();
}

void ReporterFixture::TearDown() {
    // Leaves the folder before m_dir's destructor removes it. ADD_FAILURE does not return, so the
    // resets below still run.
    if (!m_old_cwd.empty() && ::chdir(m_old_cwd.c_str()) != 0) ADD_FAILURE() << "cannot go back";
    platform::set_message_box_handler({});
    report_state().command_line_mode = 0;
    report_state().error_file.clear();
    report_state().had_errors = 0;
    report_state().in_library = 0;
}

std::vector<std::string> keys_given_twice(const std::map<std::string, std::vector<std::string>>& rows_of_key) {
    std::vector<std::string> faults;
    for (const auto& [key, rows] : rows_of_key)
        if (rows.size() > 1) {
            std::string fault = key + " is the key of";
            for (const std::string& name : rows) fault += " '" + name + "'";
            faults.push_back(fault);
        }
    return faults;
}

std::string kept_reports(const std::function<bool()>& check, bool* passed) {
    report_state().error_file = "errors.txt";
    report_state().batching = true;
    report_state().batched_entries.clear();
    *passed = check();
    // Copied before the clearing below empties the batch.
    const std::string errors = report_state().batched_entries;
    report_state().batching = false;
    report_state().batched_entries.clear();
    report_state().error_file.clear();
    report_state().had_errors = 0;
    return errors;
}

}  // namespace zek_test

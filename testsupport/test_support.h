// Shared pieces of the compiler's tests: a temporary folder, a reset of the
// reporters' state, message boxes collected instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CCompileContext;

namespace zek_test {

// A fresh folder under the test temporary folder, removed with its content.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& content);
// The entries of an error file (each begins with "\r\n"), without their
// line ends, less a first entry that is the name `source` (the compiled
// file's progress line).
std::vector<std::string> error_file_entries(const std::string& path, const std::string& source);

// Resets the reporters for a command-line compile into dir(), collects
// message boxes, points XDG_CONFIG_HOME into dir() and makes dir() the current
// folder for the test's duration. The test runs the compiler's parts in a
// compile context of its own, as a compile would: nothing it sets reaches the
// next test, and a part that needs a context finds one.
class ReporterFixture : public ::testing::Test {
protected:
    ReporterFixture();
    ~ReporterFixture() override;
    void SetUp() override;
    void TearDown() override;
    const std::string& dir() const { return m_dir.path(); }
    const std::vector<std::string>& messages() const { return m_messages; }

private:
    std::unique_ptr<CCompileContext> m_context;
    TempFolder m_dir;
    std::string m_old_cwd;
    std::vector<std::string> m_messages;
};

// Runs the check with the compile's reports kept instead of written (within
// a ReporterFixture): their text, empty when there were none. *passed is
// what the check gave.
std::string kept_reports(const std::function<bool()>& check, bool* passed);

// The keys of a command table given to more than one row, from each key's
// rows: "Ctrl+F is the key of 'Find' 'Find Again'". A key of two rows runs
// neither: the toolkit finds the shortcut ambiguous and does nothing.
std::vector<std::string> keys_given_twice(const std::map<std::string, std::vector<std::string>>& rows_of_key);

}  // namespace zek_test

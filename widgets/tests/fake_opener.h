// A desktop opener (xdg-open) of the test's own on PATH: it notes what it was
// given and ends with the exit code the test chose, as the real one ends when
// it opened the page (0) or found no program for it (3). Header only, for the
// tests of every program whose Help opens a page.
#pragma once

#include "widgets/tests/run_until.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace widgets_test {

// The causes a message gives when the machine has no opener, and when its
// opener has no program for web pages (a machine without an HTML viewer).
inline const std::string NO_OPENER_CAUSE =
    "no desktop opener (xdg-open) is installed to open it: the package xdg-utils provides one";
inline const std::string NO_VIEWER_CAUSE =
    "the desktop opener (xdg-open) has no program for web pages (text/html) "
    "to open it with: the package dillo provides one";

class FakeOpener {
public:
    // Made in folder (which must exist); PATH holds only the opener's folder
    // and what it held before. Without_opener: a PATH with no opener at all.
    FakeOpener(const std::string& folder, int exit_code, bool without_opener = false)
        : m_record(folder + "/opener-record.txt") {
        const char* path = std::getenv("PATH");
        m_old_path = path ? path : "";
        const std::string bin = folder + "/opener-bin";
        std::filesystem::create_directories(bin);
        if (without_opener) {
            ::setenv("PATH", bin.c_str(), 1);
            return;
        }
        const std::string script = bin + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << m_record << ".part'\nmv '" << m_record
                              << ".part' '" << m_record << "'\nexit " << exit_code << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        ::setenv("PATH", (bin + ":" + m_old_path).c_str(), 1);
    }
    ~FakeOpener() { ::setenv("PATH", m_old_path.c_str(), 1); }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    // What the opener was given, one argument a line; empty when it did not run.
    std::string given() const {
        std::ifstream in(m_record);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string m_record;
    std::string m_old_path;
};

// Runs the event loop until done() holds, at most 15 s: the outcome of an
// opening comes back to the user interface thread as an event.
inline bool wait_for(const std::function<bool()>& done) { return run_until(done, 15000); }

}  // namespace widgets_test

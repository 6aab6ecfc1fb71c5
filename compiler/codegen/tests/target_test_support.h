// Helpers of the target, line-list and 14-bit PIC tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/codegen/target/line_array.h"
#include "compiler/codegen/target/program_queries.h"
#include "compiler/codegen/target/target.h"
#include "compiler/driver/compile_context.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

namespace target_test {

// Collects what the reporters show, as the development environment's Output
// window would, for one test run in a compile context of its own; puts the
// reporters' state back afterwards.
class ReportCollector : public ::testing::Test, public COutputSink {
protected:
    CCompileContext m_context;
    void SetUp() override {
        m_old_mode = report_state().command_line_mode;
        m_old_window = report_state().output_window;
        report_state().command_line_mode = 0;
        report_state().had_errors = 0;
        report_state().in_library = 0;
        report_state().output_window = this;
    }
    void TearDown() override {
        report_state().output_window = m_old_window;
        report_state().command_line_mode = m_old_mode;
        report_state().had_errors = 0;
    }
    void append_report_line(const std::string& line) override { m_reports.push_back(line); }

    const std::vector<std::string>& reports() const { return m_reports; }
    void clear_reports() {
        m_reports.clear();
        report_state().had_errors = 0;
    }

private:
    std::vector<std::string> m_reports;
    int m_old_mode = 0;
    COutputSink* m_old_window = nullptr;
};

// The chip of one test; the previous one comes back at the end of the scope.
// Inside a compile it is the compile's chip; a test of one part outside any
// compile gets a chip state of its own.
class DeviceScope {
public:
    explicit DeviceScope(const char* name) {
        if (!CCurrentState<CDeviceState>::installed()) m_own.emplace();
        m_old = device_state().current_device;
        device_state().current_device = find_device_by_name(name);
        if (!device_state().current_device) ADD_FAILURE() << "no chip " << name;
    }
    ~DeviceScope() { device_state().current_device = m_old; }
    DeviceScope(const DeviceScope&) = delete;
    DeviceScope& operator=(const DeviceScope&) = delete;

private:
    std::optional<CStateScope<CDeviceState>> m_own;
    const CDeviceInfo* m_old = nullptr;
};

// A program with no variables and no functions that takes none either: what
// a pass run on lines of its own, without a compiled program, may ask.
class ClosedProgram : public CProgramQueries {
public:
    CProgramVariable find_variable(const char*, bool) const override { return {}; }
    std::vector<std::string> timing_critical_functions() const override { return {}; }
    void ensure_global_byte(const char*) override {}
    CAddedFunction add_void_function(const char*) override { return {nullptr, true}; }
};

// The program of one test; the previous one comes back at the end of the scope.
class ProgramScope {
public:
    explicit ProgramScope(CProgramQueries& program) : m_old(codegen_state().program) {
        connect_program(&program);
    }
    ~ProgramScope() { connect_program(m_old); }
    ProgramScope(const ProgramScope&) = delete;
    ProgramScope& operator=(const ProgramScope&) = delete;

private:
    CProgramQueries* m_old;
};

// One line written into a buffer, or a string, that held something before:
// the answer replaces it.
inline std::vector<std::string> buffer_line(const std::function<void(std::string&)>& write) {
    std::string buffer = "previous text";
    write(buffer);
    return {buffer};
}

inline std::vector<std::string> string_line(const std::function<void(CStr&)>& write) {
    CStr out("previous text");
    write(out);
    return {out.c_str()};
}

// The lines of an array; an empty vector for a null array.
inline std::vector<std::string> lines_of(const CLineArrayPtr& array) {
    if (!array) return {};
    return array->lines();
}

}  // namespace target_test

// Helpers of the target, line-list and 14-bit PIC tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "compiler/devices/catalogue.h"
#include "compiler/codegen/target/compile_services.h"
#include "compiler/codegen/target/line_array.h"
#include "compiler/codegen/target/target.h"
#include "compiler/driver/compile_context.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

namespace target_test {

// Collects what the reporters show, as the development environment's Output
// window would, for one test run in a compile context of its own, whose
// reporters start out of command-line mode with no errors.
class ReportCollector : public ::testing::Test, public COutputSink {
protected:
    CCompileContext m_context;
    void SetUp() override { report_state().output_window = this; }
    void append_report_line(const std::string& line) override { m_reports.push_back(line); }

    const std::vector<std::string>& reports() const { return m_reports; }
    void clear_reports() {
        m_reports.clear();
        report_state().had_errors = 0;
    }

private:
    std::vector<std::string> m_reports;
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

// The compile of a test in place of the compiler object: the target given (or
// none), labels numbered from a chosen start, the saved instructions counted,
// and a program with no variables and no functions that takes none either
// (what a pass run on lines of its own may ask); the variables that a test
// hands to a target operation answer for themselves.
class TestCompile : public CCompileServices {
public:
    explicit TestCompile(CTarget* target = nullptr, int first_label = 0)
        : m_target(target), m_next_label(first_label) {}

    CProgramVariable find_variable(const char*, bool) const override { return {}; }
    std::uint16_t variable_bit_width(const CVariable* variable) const override {
        return variable ? variable->bit_width() : std::uint16_t{0};
    }
    const char* variable_table_name(const CVariable* variable) const override {
        return variable ? variable->table_name() : "";
    }
    std::vector<std::string> timing_critical_functions() const override { return {}; }
    void ensure_global_byte(const char*) override {}
    CAddedFunction add_void_function(const char*) override { return {nullptr, true}; }

    CTarget* compile_target() override { return m_target; }
    std::string next_label() override {
        char text[16];
        std::snprintf(text, sizeof text, "label_%04d", m_next_label++);
        return text;
    }
    void count_saved_instructions(int instructions) override { m_saved += instructions; }

    void set_target(CTarget* target) { m_target = target; }
    int saved() const { return m_saved; }

private:
    CTarget* m_target;
    int m_next_label;
    int m_saved = 0;
};

// Connects the compile of one test; the previous one comes back at the end of
// the scope.
class CompileScope {
public:
    explicit CompileScope(CCompileServices& compile) : m_old(connect_compile(&compile)) {}
    ~CompileScope() { connect_compile(m_old); }
    CompileScope(const CompileScope&) = delete;
    CompileScope& operator=(const CompileScope&) = delete;

private:
    CCompileServices* m_old;
};

// A test's own compile, connected for the length of a scope.
class ConnectedCompile : public TestCompile {
public:
    explicit ConnectedCompile(CTarget* target = nullptr, int first_label = 0) : TestCompile(target, first_label) {}

private:
    CompileScope m_scope{*this};
};

// A ReportCollector whose test runs in a compile of its own (TestCompile),
// connected as the compiler object connects itself.
class CompileCollector : public ReportCollector {
protected:
    TestCompile& compile() { return m_compile; }

private:
    // Made once the collector's context is installed, and gone before it.
    ConnectedCompile m_compile;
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

// A command-line compile run in the test's own folder, starting from the
// chip a command line without -P gets, and checked to leave nothing of
// itself behind.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "compiler/devices/catalogue.h"
#include "compiler/driver/driver.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/support/diagnostics.h"
#include "test_support.h"

namespace zek_test {

class DriverFixture : public ReporterFixture {
protected:
    void SetUp() override {
        ReporterFixture::SetUp();
        device_state().current_device = find_device_by_name("SX52BD");
        options_state().insert_c_sources = 0;
    }
    void TearDown() override {
        device_state().current_device = find_device_by_name("SX52BD");
        options_state().insert_c_sources = 0;
        ReporterFixture::TearDown();
    }
    int run(const std::string& command) {
        int result = compile_command_line(command.c_str());
        // Nothing of the compile outlives it.
        EXPECT_EQ(compiler_state().current_compiler, nullptr);
        EXPECT_EQ(define_state().define_table, nullptr);
        EXPECT_EQ(report_state().in_library, 0);
        return result;
    }
};

}  // namespace zek_test

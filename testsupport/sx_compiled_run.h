// C programs compiled for an SX chip by the command-line compile, assembled
// by gpasm (for the labels) and by the internal assembler (for the words),
// and run on the word-level SX model with RAM poisoned; variables are read
// back by the addresses the compiler's output declares.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/driver/compile_context.h"
#include "compiler/driver/driver.h"
#include "compiler/driver/tests/driver_fixture.h"
#include "pic_harness.h"
#include "sx_model.h"
#include "sx_spelling.h"

namespace zek_test {

// The RAM address of each variable the .scn file declares: "name equ N ;bank K"
// is register N of bank K (K*32 + N on the SX18/28), "general RAM" a global
// register.
inline std::map<std::string, unsigned> ram_addresses(const std::string& scn) {
    std::map<std::string, unsigned> out;
    std::istringstream in(scn);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, equ;
        unsigned value = 0;
        if (!(words >> name >> equ >> value) || equ != "equ") continue;
        const std::size_t bank = line.find(";bank ");
        if (bank != std::string::npos) value += 32 * static_cast<unsigned>(std::stoul(line.substr(bank + 6)));
        out[name] = value;
    }
    return out;
}

// A main function that runs the body and then stops at the label
// end_of_test.
inline std::string main_with(const std::string& body) {
    return "void main(void)\n{\n" + body + " asm: end_of_test\n while (1) ;\n}\n";
}

// Loads the words of a 12-bit PIC's HEX file into the model (the SX shares
// the 12-bit core): the configuration word behind the program memory is
// left out.
inline bool load_twelve_bit_words(SxModel& model, const Assembly& assembly, std::string* error) {
    std::vector<std::uint16_t> words;
    if (!read_hex_words(read_file(assembly.hex_path), words, error)) return false;
    words.resize(model.memory_words());
    return model.load_words(words, error);
}

// A variable to check after a run: one byte, or two (low byte first) when
// wide, and the value it must hold.
struct Expected {
    std::string name;
    bool wide = false;
    unsigned value = 0;
};

class SxCompiledRun : public DriverFixture {
protected:
    // Compiles source for the chip with the switches, then runs the internal
    // assembler's HEX from reset to the label end_of_test. False (with a test
    // failure) when any step fails.
    bool compile_and_run(const std::string& switches, const std::string& source, const std::string& chip = "SX28AC") {
        return compile_and_load(switches, source, chip) && run_to("end_of_test");
    }

    // Compiles and loads the internal assembler's HEX into a model of the
    // chip, RAM poisoned, at reset.
    bool compile_and_load(const std::string& switches, const std::string& source, const std::string& chip) {
        write_file("prog.c", source);
        const std::string command = "-P" + chip + " " + switches + " -oprog.scn prog.c";
        const int result = m_native_constants ? run_with_native_constants(command) : run(command);
        m_err = read_file("prog.err");
        EXPECT_EQ(result, 0) << m_err;
        if (result != 0) return false;
        const SxAssembly gpasm = assemble_sx_zekw_output(chip, "prog.scn");
        if (!gpasm.ok()) return false;
        m_labels = gpasm.assembly.symbols;
        m_scn = read_file("prog.scn");
        m_address = ram_addresses(m_scn);
        m_model = std::make_unique<SxModel>(chip, gpasm.spelling.memory_words);
        m_model->set_carryx(gpasm.spelling.carryx);
        m_model->set_turbo(gpasm.spelling.turbo);
        // The HEX also holds the ID and configuration words behind the
        // program memory; the model takes the program words.
        std::string error;
        EXPECT_TRUE(m_model->load_program_words_of_hex(read_file("prog.hex"), &error)) << error;
        if (!error.empty()) return false;
        m_model->poison_ram(0xA5);
        return true;
    }

    // Runs the loaded program on until the label's address (gpasm's value).
    bool run_to(const std::string& label, std::uint64_t max_steps = 200000) {
        const auto stop = m_labels.find(label);
        EXPECT_NE(stop, m_labels.end()) << "no label " << label;
        if (stop == m_labels.end()) return false;
        const SxModel::RunResult r = m_model->run(max_steps, static_cast<long>(stop->second));
        EXPECT_TRUE(r.reached) << r.error << " at " << m_model->pc() << " on the way to " << label << "\n" << m_err;
        return r.reached;
    }

    // Compiles and runs the program on the SX chip and compares the results.
    void expect_sx(const std::string& chip, const std::string& switches, const std::string& source,
                   const std::vector<Expected>& results) {
        SCOPED_TRACE(chip + " " + switches);
        ASSERT_TRUE(compile_and_run(switches, source, chip)) << source;
        for (const Expected& r : results) EXPECT_EQ(value(r.name, r.wide), r.value) << r.name << "\n" << m_scn;
    }

    // A variable's value after the run: one byte, or two (low byte first).
    unsigned value(const std::string& name, bool is_int) {
        const auto it = m_address.find(name);
        EXPECT_NE(it, m_address.end()) << "no variable " << name;
        if (it == m_address.end()) return 0xFFFFFFFF;
        unsigned v = m_model->variable(it->second);
        if (is_int) v |= static_cast<unsigned>(m_model->variable(it->second + 1)) << 8;
        return v;
    }


    // The command-line compile with the settings' native look-up code on
    // (the development environment's [Compile options] NativeConstSX), which
    // no switch of the command line sets.
    static int run_with_native_constants(const std::string& command) {
        CCompileContext context;
        report_state().command_line_mode = 1;
        CCommandLine cl;
        scan_command_line(command.c_str(), &cl);
        cl.m_options.m_native_const_sx = 1;
        return compile(cl).exit_status;
    }

    bool m_native_constants = false;  // compile with native look-up code
    std::string m_scn;
    std::string m_err;  // the compile's error file
    Symbols m_labels;
    std::map<std::string, unsigned> m_address;
    std::unique_ptr<SxModel> m_model;
};

}  // namespace zek_test

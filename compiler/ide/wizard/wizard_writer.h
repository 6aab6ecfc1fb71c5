// The code wizard's file writer: the C program skeleton built from the
// wizard's settings. Every line of text comes from one operation of the
// generator interface as complete lines (each ending in CR LF), which the
// writer puts out in order.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/ide/wizard/wizard_settings.h"

// The lines of one generator operation, each with its CR LF.
using CWizardLines = std::vector<std::string>;

// Interrupt sources by the bit of their enable flag in INTCON. TMR0 (bit 5)
// has its own operation.
inline constexpr std::uint16_t WIZARD_SOURCE_RBIE = 3;
inline constexpr std::uint16_t WIZARD_SOURCE_INTE = 4;
inline constexpr std::uint16_t WIZARD_SOURCE_EEIE = 6;
// The EEPROM write interrupt of the chips that flag it in PIR2.
inline constexpr std::uint16_t WIZARD_SOURCE_EEIE_PIR2 = 16;

// One software timer as the TMR0 block counts it: its handler, its outer and
// inner counter variables and their reload values (0: that level is unused).
struct CTimerCounters {
    std::string handler;
    std::array<std::string, 2> counters;
    std::array<std::uint16_t, 2> reloads{0, 0};
};

class CWizardGenerator {
public:
    virtual ~CWizardGenerator() = default;
    virtual void begin_file() = 0;
    virtual CWizardLines declare_char(const std::string& name, std::uint16_t indentation) = 0;
    virtual CWizardLines assign_value(const std::string& name, std::int16_t value, std::uint16_t indentation) = 0;
    // The text as one line; the only operation with a body of its own here.
    virtual CWizardLines raw_line(const std::string& text);
    virtual CWizardLines comment_line(const std::string& text, std::uint16_t indentation) = 0;
    virtual CWizardLines after_globals(int unused) = 0;
    virtual CWizardLines end_of_file(int unused) = 0;
    virtual CWizardLines interrupt_head() = 0;
    virtual CWizardLines interrupt_tail() = 0;
    virtual CWizardLines main_head() = 0;
    virtual CWizardLines main_tail() = 0;
    virtual CWizardLines tris_a_line(std::int16_t value) = 0;
    virtual CWizardLines tris_b_line(std::int16_t value) = 0;
    virtual CWizardLines intcon_line(std::int16_t value) = 0;
    virtual CWizardLines option_line(std::int16_t value) = 0;
    virtual CWizardLines interrupt_source(std::uint16_t kind, const std::string& handler) = 0;
    virtual CWizardLines timer_interrupt(const std::string& handler, const std::vector<CTimerCounters>& timers) = 0;
    virtual CWizardLines function_skeleton(const std::string& name) = 0;
    virtual CWizardLines call_line(const std::string& name, std::uint16_t indentation) = 0;
    virtual CWizardLines bank_select(std::uint16_t bank) = 0;
    virtual CWizardLines loop_head() = 0;
    virtual CWizardLines loop_tail() = 0;
};

// The generator for C in the Zek dialect.
class CWizardCGenerator : public CWizardGenerator {
public:
    void begin_file() override {}
    CWizardLines declare_char(const std::string& name, std::uint16_t indentation) override;
    CWizardLines assign_value(const std::string& name, std::int16_t value, std::uint16_t indentation) override;
    CWizardLines comment_line(const std::string& text, std::uint16_t indentation) override;
    CWizardLines after_globals(int) override { return {}; }
    CWizardLines end_of_file(int) override { return {}; }
    CWizardLines interrupt_head() override;
    CWizardLines interrupt_tail() override;
    CWizardLines main_head() override;
    CWizardLines main_tail() override;
    CWizardLines tris_a_line(std::int16_t value) override;
    CWizardLines tris_b_line(std::int16_t value) override;
    CWizardLines intcon_line(std::int16_t value) override;
    CWizardLines option_line(std::int16_t value) override;
    CWizardLines interrupt_source(std::uint16_t kind, const std::string& handler) override;
    CWizardLines timer_interrupt(const std::string& handler, const std::vector<CTimerCounters>& timers) override;
    CWizardLines function_skeleton(const std::string& name) override;
    CWizardLines call_line(const std::string& name, std::uint16_t indentation) override;
    CWizardLines bank_select(std::uint16_t bank) override;
    CWizardLines loop_head() override;
    CWizardLines loop_tail() override;
};

// One counter level of a timer record (0 the outer counter, 1 the inner),
// appended to lines; it calls itself for the inner level.
void timer_counter_block(CWizardLines& lines, const CTimerCounters& timer, int level);

// The three timer records of the settings (reload values only for named
// timers, from their overflow counts).
std::vector<CTimerCounters> wizard_timer_records(const CWizardSettings& settings);

// The empty handler and task functions, each once, under the comments of
// all its roles (handler, timer, task).
void write_function_skeletons(std::string& out, CWizardGenerator& generator, const CWizardSettings& settings);

// The whole text of the file the settings describe.
std::string wizard_file_text(const CWizardSettings& settings);

// Writes the file named by the output file name: 0 after writing it, 1 when
// it cannot be created (nothing is written then). The file is written whole
// through a temporary beside it, so a failure leaves no half-written file.
int generate_wizard_file(const CWizardSettings& settings);

// The context of one compile: everything the compile keeps between its steps,
// gathered from the parts that keep it.
#pragma once

#include "compiler/codegen/options/options.h"
#include "compiler/codegen/target/target.h"
#include "compiler/devices/catalogue.h"
#include "compiler/driver/driver.h"
#include "compiler/frontend/compiler/compiler.h"
#include "compiler/frontend/lexer/lexer.h"
#include "compiler/frontend/parser/expression.h"
#include "compiler/frontend/preprocessor/define_table.h"
#include "compiler/frontend/symbols/variable.h"
#include "compiler/support/diagnostics.h"
#include "compiler/support/str.h"

// The state that outlives a compile on one thread: the reporters, the ring
// that messages are formatted in, and the chosen chip. The development
// environment makes one for its whole run (its windows report and format
// between compiles); everything else gets them only inside a compile. Asked
// for with neither installed, they stop the program like every other part.
class CSessionContext {
public:
    CSessionContext() = default;
    ~CSessionContext();
    CSessionContext(const CSessionContext&) = delete;
    CSessionContext& operator=(const CSessionContext&) = delete;

    CReportState report;
    CMessageRing message_ring;
    CDeviceState device;

private:
    // Installed after the states above are made, given back before they go.
    CInstalledState<CReportState> m_report_installed{report};
    CInstalledState<CMessageRing> m_message_ring_installed{message_ring};
    CInstalledState<CDeviceState> m_device_installed{device};
};

// While it lives, each part of the compiler on this thread works on the state
// held here; when it ends, the thread gets back what it had before. Each
// compile makes a fresh one, so nothing of an earlier compile (the error flag,
// the macros, the labels, the counters, the ring) reaches a later one, and
// compiles on other threads, each with its own context, never meet.
class CCompileContext : public CSessionContext {
public:
    CCompileContext() = default;
    ~CCompileContext();
    CCompileContext(const CCompileContext&) = delete;
    CCompileContext& operator=(const CCompileContext&) = delete;

    CCodegenState codegen;
    CDefineState defines;
    CLexerState lexer;
    CParserState parser;
    CCompilerState compiler;
    COptionsState options;
    CDriverState driver;
    CSymbolState symbols;

private:
    CInstalledState<CCodegenState> m_codegen_installed{codegen};
    CInstalledState<CDefineState> m_defines_installed{defines};
    CInstalledState<CLexerState> m_lexer_installed{lexer};
    CInstalledState<CParserState> m_parser_installed{parser};
    CInstalledState<CCompilerState> m_compiler_installed{compiler};
    CInstalledState<COptionsState> m_options_installed{options};
    CInstalledState<CDriverState> m_driver_installed{driver};
    CInstalledState<CSymbolState> m_symbols_installed{symbols};
};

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
    CSessionContext();
    ~CSessionContext();
    CSessionContext(const CSessionContext&) = delete;
    CSessionContext& operator=(const CSessionContext&) = delete;

    CReportState report;
    CMessageRing message_ring;
    CDeviceState device;

private:
    CReportState* m_old_report;
    CMessageRing* m_old_message_ring;
    CDeviceState* m_old_device;
};

// While it lives, each part of the compiler on this thread works on the state
// held here; when it ends, the thread gets back what it had before. Each
// compile makes a fresh one, so nothing of an earlier compile (the error flag,
// the macros, the labels, the counters, the ring) reaches a later one, and
// compiles on other threads, each with its own context, never meet.
class CCompileContext : public CSessionContext {
public:
    CCompileContext();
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
    CCodegenState* m_old_codegen;
    CDefineState* m_old_defines;
    CLexerState* m_old_lexer;
    CParserState* m_old_parser;
    CCompilerState* m_old_compiler;
    COptionsState* m_old_options;
    CDriverState* m_old_driver;
    CSymbolState* m_old_symbols;
};

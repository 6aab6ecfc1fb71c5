#include "compiler/driver/compile_context.h"

#include "compiler/devices/rammap.h"

CSessionContext::CSessionContext()
    : m_old_report(CCurrentState<CReportState>::install(&report)),
      m_old_message_ring(CCurrentState<CMessageRing>::install(&message_ring)),
      m_old_device(CCurrentState<CDeviceState>::install(&device)) {}

CSessionContext::~CSessionContext() {
    delete device.ram_map;
    CCurrentState<CDeviceState>::install(m_old_device);
    CCurrentState<CMessageRing>::install(m_old_message_ring);
    CCurrentState<CReportState>::install(m_old_report);
}

CCompileContext::CCompileContext()
    : m_old_codegen(CCurrentState<CCodegenState>::install(&codegen)),
      m_old_defines(CCurrentState<CDefineState>::install(&defines)),
      m_old_lexer(CCurrentState<CLexerState>::install(&lexer)),
      m_old_parser(CCurrentState<CParserState>::install(&parser)),
      m_old_compiler(CCurrentState<CCompilerState>::install(&compiler)),
      m_old_options(CCurrentState<COptionsState>::install(&options)),
      m_old_driver(CCurrentState<CDriverState>::install(&driver)),
      m_old_symbols(CCurrentState<CSymbolState>::install(&symbols)) {}

CCompileContext::~CCompileContext() {
    // What the compile left behind goes with it.
    delete defines.define_table;
    CCurrentState<CSymbolState>::install(m_old_symbols);
    CCurrentState<CDriverState>::install(m_old_driver);
    CCurrentState<COptionsState>::install(m_old_options);
    CCurrentState<CCompilerState>::install(m_old_compiler);
    CCurrentState<CParserState>::install(m_old_parser);
    CCurrentState<CLexerState>::install(m_old_lexer);
    CCurrentState<CDefineState>::install(m_old_defines);
    CCurrentState<CCodegenState>::install(m_old_codegen);
}

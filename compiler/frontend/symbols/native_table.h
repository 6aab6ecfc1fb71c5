// Hidden constant tables that the target reads from program memory itself
// (the settings' native look-up code) instead of jumping into a table of
// return instructions.
#pragma once

#include "compiler/codegen/target/line_array.h"

class CInitVariable;
struct CCompileOptions;

// The lines of hidden table n when the options ask for native look-up code
// and the target has it (the variable those lines keep the index in is made
// when the program has none); null for the computed jump into a table of
// return instructions.
CLineArrayPtr native_table_lines(int number, const CCompileOptions* options);
// Gives the table those lines as its code.
void add_native_table_lines(CInitVariable* table, const CLineArray& lines);

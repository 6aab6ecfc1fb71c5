// Variable declarations and the store of a value into a named variable.
//
// A declaration is a type word followed by a list of declarators: scalars,
// RAM pointers (`char *p`), RAM char arrays (`char a[4] = {1, 2}`),
// constants in program memory (`const char k = 5`, `const char t[] = {...}`,
// `const char *s = "text"` or `= t`), with `extern`, a fixed address
// (`@ 0x20`) and an initialiser. The initialiser of a scalar is compiled like
// an assignment and kept with the variable; the code of the block that owns
// the variable runs it.
#pragma once

#include <cstdint>

#include "compiler/support/list.h"

class CBlock;
class CVariable;
struct CCompileOptions;

// The declaration list at the cursor (on the first token after the type
// word) into the block: 1 when it was read up to and past its ';', 0 after a
// fault (reported).
int parse_declaration_list(CBlock* block, std::uint32_t type_kind, CListNode** cursor, const CCompileOptions* options,
                           int const_flag, int extern_flag);
// One declarator of the list; the cursor ends on the ',' or ';' after it.
int parse_declarator(CBlock* block, std::uint32_t type_kind, CListNode** cursor, const CCompileOptions* options,
                     int const_flag, int extern_flag);

// The initialiser of a constant scalar (`= 5`) or, with the bracket flag, of
// a constant array (the cursor after its '['): the value goes into the
// variable's table text, or into a new hidden table "arr%03d". The cursor
// ends after the initialiser's last token. 1, or 0 after a fault (reported).
// The options decide the form of a hidden table (native look-up code).
int parse_const_initialiser(CBlock* block, CListNode** cursor, CVariable* variable, int bracket,
                            const CCompileOptions* options);
// The initialiser of a constant pointer: the name of a constant array or
// pointer, or a string literal.
int parse_const_pointer_initialiser(CBlock* block, CListNode** cursor, CVariable* variable,
                                    const CCompileOptions* options);

// Compiles a store into the named variable into the block's lines: `= e` into
// a scalar, `[i] = e` into a RAM array element, and, with pointer level 1,
// `= e` through a pointer (FSR and INDF). The cursor stands on the '=' (or
// the '['); it ends on the token after the expression. width: the width the
// value is computed in. With the declaration flag the compiled initialiser is
// kept with the variable instead (the code of its block stores it). found:
// null, or what the block's find_symbol(name, 0) gives, when the caller has
// just asked. 1, or 0 after a fault (reported).
int assign_variable(CBlock* block, CListNode** cursor, std::uint16_t width, const char* name,
                    const CCompileOptions* options, int declaration, int pointer_level, CVariable* found = nullptr);

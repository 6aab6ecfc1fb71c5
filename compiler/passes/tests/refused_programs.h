// Programs that zekw refuses, with the report that names why: a program
// without main, a goto without its label, a label defined twice or named like
// another symbol of the program. The command line and the environment's
// build both run them.
#pragma once

#include <string>
#include <vector>

#include "e2e_support.h"

namespace e2e {

// Pairs a source text with the report it must produce. `program` and `report` own their text,
// because some rows build the source at run time by appending stop_loop(), and a bare pointer to
// that temporary would dangle; `what` and `chip` point at literals.
struct Refused {
    const char* what;
    const char* chip;
    // Lines count from 1 at the start of this text, and the numbers in `report` rest on that:
    // adding or removing a "\n" ahead of the offending line means changing the report too.
    std::string program;
    // The leading "\n" is part of the entry. A missing main is reported without a line number.
    std::string report;  // one entry of the error file, "\r" removed
};

inline std::vector<Refused> refused_programs() {
    return {
        {"main misspelt", "PIC16F84", "void mian(void)\n{\n}\n", "\nThe program has no function 'main'"},
        {"an empty file", "PIC16F84", "", "\nThe program has no function 'main'"},
        {"declarations only", "PIC16F84", "char x;\nint y;\nvoid f(void);\n", "\nThe program has no function 'main'"},
        {"an interrupt and no main", "PIC16F877", "char n;\nvoid interrupt(void)\n{\n n++;\n}\n",
         "\nThe program has no function 'main'"},
        {"goto to no label", "PIC16F84", "void main(void)\n{\n goto L;\n}\n",
         "\nline    3: The label 'L' of 'goto' is not defined in function 'main'"},
        {"goto a number, one page", "PIC16F84", "void main(void)\n{\n goto 6;\n}\n",
         "\nline    3: The label '6' of 'goto' is not defined in function 'main'"},
        {"goto a number, four pages", "PIC16F877", "void main(void)\n{\n goto 6;\n}\n",
         "\nline    3: The label '6' of 'goto' is not defined in function 'main'"},
        {"goto into another function", "PIC16F84",
         "void f(void)\n{\nthere:\n}\nvoid main(void)\n{\n f();\n goto there;\n}\n",
         "\nline    8: The label 'there' of 'goto' is not defined in function 'main'"},
        {"a label twice in a function", "PIC16F84",
         "char x;\nvoid main(void)\n{\nL:\n x = 1;\n while (x) {\nL:\n  x--;\n }\n}\n",
         "\nline    7: The label 'L' is already defined in line 4"},
        {"one label in two functions", "PIC16F84",
         "void f(void)\n{\nout:\n}\nvoid main(void)\n{\n f();\nout:\n goto out;\n}\n",
         "\nline    8: The label 'out' is already defined in function 'f' (assembly labels are global)"},
        {"a label named like a global variable", "PIC16F84", "char x;\nvoid main(void)\n{\nx:\n goto x;\n}\n",
         "\nline    4: The label 'x' in function 'main' has the name of a variable of the program"},
        {"a label named like a variable declared later", "PIC16F877", "void main(void)\n{\nlater:\n}\nint later;\n",
         "\nline    3: The label 'later' in function 'main' has the name of a variable of the program"},
        {"a label named like a function", "PIC16F84", "void f(void)\n{\n}\nvoid main(void)\n{\nf:\n f();\n}\n",
         "\nline    6: The label 'f' in function 'main' has the name of a function of the program"},
        {"a label named like main", "PIC16F84", "void main(void)\n{\nmain:\n" + stop_loop() + "}\n",
         "\nline    3: The label 'main' in function 'main' has the name of a function of the program"},
        {"a label named like a function's end", "PIC16F84",
         "void f(void)\n{\n}\nvoid main(void)\n{\n f();\nf__end:\n" + stop_loop() + "}\n",
         "\nline    7: The label 'f__end' in function 'main' has the name of another symbol of the program"},
    };
}

}  // namespace e2e

// The labels that the program's functions define (`name:`) and the targets of
// their `goto` statements.
//
// A C label becomes an assembly label of the same name with a leading '_',
// and assembly labels are global: a name may be defined once in the whole
// program, and must not be the name of anything else the program defines
// (a function, a variable). A `goto` must reach a label of its own function.
#pragma once

#include <map>
#include <string>
#include <vector>

class CSourceLabels {
public:
    struct Entry {
        std::string name;      // the assembly name: '_' and the label
        std::string function;  // plain name of the function it stands in
        int line = 0;
    };

    // Records the label; a name already defined anywhere is reported (at the
    // new line) and not recorded again.
    void define(const char* name, const char* function, int line);
    // Records a `goto` of the function, checked when the function ends.
    void add_goto(const char* name, const char* function, int line);
    // Reports every `goto` of the function whose label is not one of the
    // function's own, then forgets all gotos recorded so far.
    void check_gotos(const char* function);

    // Every label recorded, by assembly name.
    const std::map<std::string, Entry>& labels() const { return m_labels; }

private:
    std::map<std::string, Entry> m_labels;
    std::vector<Entry> m_gotos;
};

// The records that the C file generator builds for a called component and
// the renaming of a component's own macro names inside its macro bodies.
// A component writes calls to its other macros by their plain names; in the
// C file every macro is the function "TSD_" + instance name + "_" + name, so
// the plain names are replaced there and two components of one class do not
// collide.
#pragma once

#include <string>
#include <vector>

struct ComponentMacroRecord;

// One called component: its instance name and its macros in the order of
// its MacroNames.
struct ComponentRecord {
    std::string instance_name;
    std::vector<ComponentMacroRecord> macros;
};

struct ComponentMacroRecord {
    std::string name;
    bool returns_value = false;
    std::vector<std::string> parameters;
    std::string code;

    // Replaces, in code, every macro name of the component that stands as a
    // whole word (at the start of the text or after white space, and at the
    // end of the text or before white space or "("), by its function name,
    // the names taken in list order on the text as far as processed; an empty
    // name replaces nothing. Keeps the result as the code and returns it.
    std::string PrefixComponentIdentifiers(const ComponentRecord& component);
};

// Faults of the compiler itself, as opposed to faults of the program it
// compiles: a part asked for something that its caller had to set up first.
#pragma once

// Writes "zekw: programming error: " and the text to the standard error and
// aborts, in every build: the optimised builds leave assert out, and an
// answer made up in place of the missing one would hide the fault.
[[noreturn]] void programming_error(const char* what);

// What a caller had to set up first: the object, or a programming error that
// names what is missing.
template <class T>
T& required(T* object, const char* what_is_missing) {
    if (!object) programming_error(what_is_missing);
    return *object;
}

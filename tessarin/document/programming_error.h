// Faults of Tessarin itself, as opposed to faults of what a user gave it: a
// part asked for something that the application had to install first.
#pragma once

// Writes "tessarin: programming error: " and the text to the standard error
// and aborts, in every build: an answer made up in place of the missing one
// would hide the fault.
[[noreturn]] void tessarin_programming_error(const char* what);

// What the application had to install first: the object, or a programming
// error that names what is missing.
template <class T>
T& required(T* object, const char* what_is_missing) {
    if (!object) tessarin_programming_error(what_is_missing);
    return *object;
}

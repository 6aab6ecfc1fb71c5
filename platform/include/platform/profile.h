// Private profile (INI) files with the semantics the system's settings code
// relies on: section and key names compared without regard to case, values
// trimmed, reads cut to the caller's buffer, absent keys giving the default,
// writes that keep the rest of the file.
//
// A file given by its bare name (for example "zekw.ini") lives in the user's
// configuration folder (platform/paths.h); a name with a folder is used as it is.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// The value of key in section, or def when the file, section or key is missing.
// With buffer_size > 0 the result is cut to buffer_size - 1 characters, as a
// caller's fixed buffer would hold.
std::string get_profile_string(const std::string& section, const std::string& key, const std::string& def,
                               const std::string& file, std::size_t buffer_size = 0);

// The value read as an integer: an optional '-', then decimal digits up to the
// first other character; a value that starts otherwise gives 0. An absent key
// gives def.
int get_profile_int(const std::string& section, const std::string& key, int def, const std::string& file);

// Sets key in section (both made when missing). Every other line of the file
// stays as it was. False when the file cannot be written, and for names or a
// value the file could not hold: a line break anywhere, an empty key, '=' in the
// key or a key starting with ';' or '[', ']' in the section name.
bool write_profile_string(const std::string& section, const std::string& key, const std::string& value,
                          const std::string& file);
// A group of settings written to one file by one save: every value is set on
// the file as it stands under its update lock, and the file is rewritten once
// through a temporary, so a failure leaves it whole as it was, none of the group
// in it. Values the file holds already write nothing.
class ProfileChanges {
public:
    explicit ProfileChanges(std::string file);
    // The file holds what others must not change (command lines the program
    // runs): the save gives it the mode of File::keep_from_others.
    void keep_from_others() { m_private = true; }
    // Sets key in section, as write_profile_string does, at commit. A name or
    // value the file could not hold fails the whole group.
    void set(const std::string& section, const std::string& key, const std::string& value);
    // False when a value was refused or the file could not be written.
    bool commit();

private:
    struct Value {
        std::string section, key, value;
    };
    std::string m_file;
    std::vector<Value> m_values;
    bool m_refused = false;
    bool m_private = false;
};

// Removes one key; false only when the file cannot be written.
bool delete_profile_key(const std::string& section, const std::string& key, const std::string& file);
// Removes a whole section; false only when the file cannot be written.
bool delete_profile_section(const std::string& section, const std::string& file);

}  // namespace platform

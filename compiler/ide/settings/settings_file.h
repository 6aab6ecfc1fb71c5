// zekw.ini: every setting of the compiler, its development environment, the
// external tools and the programmer plug-in. Every access names the file by
// its bare name, so it lives in the user's own configuration folder; it is
// read anew at each access and kept readable by its owner only.
#pragma once

#include <cstddef>
#include <string>

#include "platform/profile.h"

inline constexpr const char* SETTINGS_FILE = "zekw.ini";

// Where zekw.ini lives for this user.
std::string settings_file_path();

// A text value, cut to buffer_size - 1 characters when buffer_size is given.
std::string read_setting(const std::string& section, const std::string& key, const std::string& def,
                         std::size_t buffer_size = 0);
// An integer value: optional '-', digits; other text reads as 0; absent: def.
int read_setting_int(const std::string& section, const std::string& key, int def);
// Writes one key. A write that fails is shown to the user once per run (the
// settings go on working from their defaults); false when it failed.
bool write_setting(const std::string& section, const std::string& key, const std::string& value);
bool write_setting_int(const std::string& section, const std::string& key, int value);

// A group of settings (a dialog's OK, the settings noted at exit): one save
// of zekw.ini, so a save that fails leaves the file whole as it was, none of
// the group in it. The failure is shown as write_setting's is.
class SettingsChanges {
public:
    void set(const std::string& section, const std::string& key, const std::string& value);
    void set_int(const std::string& section, const std::string& key, int value);
    void set_flag(const std::string& section, const std::string& key, bool value);
    // False when the group could not be saved.
    bool save();

private:
    platform::ProfileChanges m_changes{SETTINGS_FILE};
    std::string m_first;  // the first key of the group, "key of [section]", for the message
};

// Forgets that a failed write was shown, so the next failure is shown again.
void reset_settings_write_notice();

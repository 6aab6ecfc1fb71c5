/*
 * Gives the settings one way in and one way out: reads go straight to the platform's profile
 * functions, while writes are gathered in a SettingsChanges and reach the disk in save(). The
 * single-key writers build a group of one, so they share its folder creation, permissions and
 * failure message. One flag for the whole process holds back repeated messages until
 * reset_settings_write_notice clears it.
 */
#include "compiler/ide/settings/settings_file.h"

#include <atomic>

#include "platform/file.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/ui.h"

namespace {

// A read-only or full configuration folder would otherwise ask at every one of
// the dozens of writes of a start and an exit.
std::atomic<bool> g_write_failure_shown{false};

}  // namespace

std::string settings_file_path() { return platform::config_file_path(SETTINGS_FILE); }

std::string read_setting(const std::string& section, const std::string& key, const std::string& def,
                         std::size_t buffer_size) {
    return platform::get_profile_string(section, key, def, SETTINGS_FILE, buffer_size);
}

int read_setting_int(const std::string& section, const std::string& key, int def) {
    return platform::get_profile_int(section, key, def, SETTINGS_FILE);
}

void SettingsChanges::set(const std::string& section, const std::string& key, const std::string& value) {
    // Only the first key is kept, so the message names one key however large the group is.
    if (m_first.empty()) m_first = key + " of [" + section + "]";
    m_changes.set(section, key, value);
}

void SettingsChanges::set_int(const std::string& section, const std::string& key, int value) {
    set(section, key, std::to_string(value));
}

void SettingsChanges::set_flag(const std::string& section, const std::string& key, bool value) {
    set(section, key, value ? "1" : "0");
}

bool SettingsChanges::save() {
    const std::string path = settings_file_path();
    platform::make_folders(platform::config_folder());
    // The file holds tool command lines that zekw runs: nobody else may change them.
    m_changes.keep_from_others();
    const bool written = m_changes.commit();
    // exchange sets the flag and returns its former value in one step, so of several threads
    // failing at once only one shows the message. A save that succeeds leaves the flag alone, as
    // && stops before it.
    if (!written && !g_write_failure_shown.exchange(true)) {
        const std::string cause = platform::last_file_problem();
        platform::message_box("Can not write the settings file '" + path + "' (key " + m_first +
                                  (cause.empty() ? "" : ": " + cause) +
                                  "); settings changed in this run will not be kept.",
                              "Zek", platform::MessageIcon::Warning);
    }
    return written;
}

bool write_setting(const std::string& section, const std::string& key, const std::string& value) {
    SettingsChanges change;
    change.set(section, key, value);
    return change.save();
}

bool write_setting_int(const std::string& section, const std::string& key, int value) {
    return write_setting(section, key, std::to_string(value));
}

void reset_settings_write_notice() { g_write_failure_shown = false; }

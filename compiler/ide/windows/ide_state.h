// What the development environment keeps while it runs: the editor colours and
// fonts from the settings, the file buffers of the open and save commands, the
// folder of the last chosen file, the busy state and the current chip.
#pragma once

#include <QColor>
#include <QFont>
#include <optional>
#include <string>

#include "compiler/ide/settings/ide_settings.h"

struct CDeviceInfo;

struct CIdeState {
    CColourSettings colours;       // palette indexes of the editor colours, and the colouring switch
    CFontSettings font;            // [Font] as read at start and changed by the Font command
    std::string file_buffer;       // the file that the open command opens
    std::string save_as_buffer;    // filled by the save dialog
    std::string last_folder;       // [Zek] Path, with its trailing '/'
    std::string start_file;        // the file named on the command line
    bool commands_enabled = true;  // false while a build runs
    const CDeviceInfo* current_chip = nullptr;

    // Reads [Colors] and [Font] (what every start does).
    void load_from_settings();
    // The source windows' font, and the Listing and Output windows' smaller
    // one, made from [Font] when first needed: finding the installed family
    // of a face reads the system's whole list of fonts, which the first
    // window does not wait for. The Font command sets the main one.
    const QFont& main_font();
    const QFont& small_font();
    void set_main_font(const QFont& chosen) { m_main_font = chosen; }
    // Writes what the environment keeps from one run to the next (at exit).
    void save_to_settings() const;
    QColor colour(int palette_index) const;
    QColor text_colour() const { return colour(colours.text); }
    QColor background_colour() const { return colour(colours.background); }

private:
    std::optional<QFont> m_main_font;
    std::optional<QFont> m_small_font;
};

// A character height in points of the screen, in its pixels.
int points_to_pixels(int points);
// The character height of a font in points of the screen.
int font_points(const QFont& font);
// The family a face of the settings is shown in: the face when it is
// installed, else (the default "Courier" on most systems) the system's
// fixed-pitch family, one that the Font dialog lists.
QString installed_family(const std::string& face);
// A font of the settings' description at a height in pixels.
QFont font_from_settings(const CFontSettings& font, int pixel_height);

/*
 * Moves the environment's settings between plain structs and the settings file. Reading goes key
 * by key, each with a default for a missing value, while writing gathers the keys in a
 * SettingsChanges and stores them with one closing save(). Colours are held as palette indexes and
 * checked against the palette in both directions, so an index outside it neither reaches the
 * editor from here nor gets written. The exit writer shares its colour and font steps with the
 * single-purpose writers.
 */
#include "compiler/ide/settings/ide_settings.h"

#include <algorithm>

#include "compiler/codegen/options/options.h"
#include "compiler/ide/settings/settings_file.h"

// The order is part of the stored format: the settings file holds positions, so moving an entry
// would recolour existing setups. The defaults rely on it too, with keyword 5 being {0, 0, 255}
// and background 2 being {255, 255, 255}.
const std::array<CRgb, 16> g_palette = {{
    {0, 0, 0},
    {128, 128, 128},
    {255, 255, 255},
    {192, 192, 192},
    {0, 0, 128},
    {0, 0, 255},
    {0, 128, 0},
    {0, 255, 0},
    {0, 128, 128},
    {0, 255, 255},
    {128, 0, 0},
    {255, 0, 0},
    {128, 0, 128},
    {255, 0, 255},
    {128, 128, 0},
    {255, 255, 0},
}};

// Needs an exact match of all three parts: {0, 0, 255} gives 5, {0, 0, 254} gives -1. A -1 stored
// in a colour field is later written as that key's default.
int palette_index(const CRgb& colour) {
    auto at = std::find(g_palette.begin(), g_palette.end(), colour);
    return at == g_palette.end() ? -1 : static_cast<int>(at - g_palette.begin());
}

namespace {

// Ties a key to the struct member it fills, so reading and writing walk the same table and cannot
// disagree about a key's name.
struct CColourKey {
    const char* key;
    int CColourSettings::*field;
};
const CColourKey COLOUR_KEYS[] = {
    {"Text", &CColourSettings::text},
    {"CKeyWord", &CColourSettings::keyword},
    {"Comment", &CColourSettings::comment},
    {"BuiltIn", &CColourSettings::builtin},
    {"Background", &CColourSettings::background},
};

bool in_palette(int index) { return index >= 0 && index < static_cast<int>(g_palette.size()); }

}  // namespace

// A stored Comment of 15 is kept, while 16 or -1 falls back to 6. SynCol stays outside the loop
// because it is a switch, not a palette index.
CColourSettings read_colour_settings() {
    CColourSettings colours;
    const CColourSettings defaults;
    for (const CColourKey& k : COLOUR_KEYS) {
        int index = read_setting_int("Colors", k.key, defaults.*k.field);
        colours.*k.field = in_palette(index) ? index : defaults.*k.field;
    }
    colours.syntax_colouring = read_setting_int("Colors", "SynCol", 0);
    return colours;
}

namespace {

// Only fills changes and leaves save() to the caller, which lets the exit writer store colours,
// font and its own keys together.
void add_colour_settings(SettingsChanges& changes, const CColourSettings& colours) {
    const CColourSettings defaults;
    for (const CColourKey& k : COLOUR_KEYS) {
        int index = colours.*k.field;
        changes.set_int("Colors", k.key, in_palette(index) ? index : defaults.*k.field);
    }
    changes.set_flag("Colors", "SynCol", colours.syntax_colouring != 0);
}

void add_font_settings(SettingsChanges& changes, const CFontSettings& font) {
    changes.set_int("Font", "Size", font.size);
    changes.set_int("Font", "Bold", font.bold);
    changes.set_int("Font", "Italic", font.italic);
    changes.set_int("Font", "CharSet", font.charset);
    changes.set("Font", "Face", font.face);
}

}  // namespace

void write_colour_settings(const CColourSettings& colours) {
    SettingsChanges changes;
    add_colour_settings(changes, colours);
    changes.save();
}

CFontSettings read_font_settings() {
    CFontSettings font;
    font.size = static_cast<std::int16_t>(read_setting_int("Font", "Size", 10));
    font.bold = read_setting_int("Font", "Bold", 0);
    font.italic = read_setting_int("Font", "Italic", 0);
    font.charset = static_cast<std::int16_t>(read_setting_int("Font", "CharSet", 1));
    font.face = read_setting("Font", "Face", "Courier", 64);
    // 0 stands for a missing key here, which write_start_settings takes as its cue to fill it in.
    font.small_size = read_setting_int("Font", "SmallSize", 0);
    return font;
}

void write_font_settings(const CFontSettings& font) {
    SettingsChanges changes;
    add_font_settings(changes, font);
    changes.save();
}

// Each key falls back by itself, so a section may give a stored size with a default position.
CWindowPlacement load_window_placement(const std::string& section) {
    CWindowPlacement p;
    p.left = read_setting_int(section, "Left", USE_DEFAULT);
    p.top = read_setting_int(section, "Top", USE_DEFAULT);
    p.width = read_setting_int(section, "Width", USE_DEFAULT);
    p.height = read_setting_int(section, "Height", USE_DEFAULT);
    p.maximised = read_setting_int(section, "Style", 0) > 0;
    return p;
}

void save_window_placement(const std::string& section, const CRect& rect, bool zoomed) {
    SettingsChanges changes;
    changes.set_flag(section, "Style", zoomed);
    // A zoomed window's rectangle is not its normal one, so it is not recorded. Otherwise the
    // edges become a size: left 100 and right 740 give Width 640.
    if (!zoomed) {
        changes.set_int(section, "Left", rect.left);
        changes.set_int(section, "Top", rect.top);
        changes.set_int(section, "Width", rect.right - rect.left);
        changes.set_int(section, "Height", rect.bottom - rect.top);
    }
    changes.save();
}

void write_start_settings(CFontSettings& font) {
    SettingsChanges changes;
    changes.set("Zek", "Version", version_code());
    // Once stored, the small size no longer follows Size: a first start at 12 fixes it at 12, even
    // if Size later becomes 14.
    if (font.small_size == 0) {
        font.small_size = font.size;
        changes.set_int("Font", "SmallSize", font.size);
    }
    changes.save();
}

void write_exit_settings(const CExitSettings& settings) {
    SettingsChanges changes;
    changes.set("Zek", "Path", settings.last_folder);
    add_colour_settings(changes, settings.colours);
    add_font_settings(changes, settings.font);
    // Written for the record; every start begins with the default chip.
    changes.set_int("Target", "CurTargetType", settings.chip_row);
    // Getting the default -77 back is taken to mean that the key is absent; only then is an empty
    // entry added, so a number the user has set stays.
    if (read_setting_int("Appearance", "CenterDlg", -77) == -77) changes.set("Appearance", "CenterDlg", "");
    changes.save();
}

// The new path goes in first, so its older copy is dropped as a duplicate: with a, b, c, d stored,
// opening c gives c, a, b, d, and opening e gives e, a, b, c. The comparison is exact, including
// case. All entries are read before any is written, since the new order reuses the same keys.
std::vector<std::string> update_recent_files(const std::string* path) {
    const bool changes = !path || !path->empty();
    std::vector<std::string> entries;
    if (path && !path->empty()) entries.push_back(*path);
    for (int n = 1; n <= RECENT_FILE_COUNT && static_cast<int>(entries.size()) < RECENT_FILE_COUNT; ++n) {
        std::string stored = read_setting("Files", "File" + std::to_string(n), "", 127);
        if (!stored.empty() && std::find(entries.begin(), entries.end(), stored) == entries.end())
            entries.push_back(stored);
    }
    if (changes) {
        SettingsChanges list;
        for (std::size_t i = 0; i < entries.size(); ++i) list.set("Files", "File" + std::to_string(i + 1), entries[i]);
        list.save();
    }
    return entries;
}

std::string recent_file(int n) { return read_setting("Files", "File" + std::to_string(n), "", 256); }

// The development environment's own settings: the editor palette and colours,
// the editor font, window placements, the recent-file list, and what the
// environment writes at every start and exit.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

struct CRgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const CRgb&, const CRgb&) = default;
};

// Every colour setting is an index into this palette.
extern const std::array<CRgb, 16> g_palette;
// The first index whose colour equals colour, or -1.
int palette_index(const CRgb& colour);

// [Colors]: palette indexes and the colouring switch.
struct CColourSettings {
    int text = 0;
    int keyword = 5;
    int comment = 6;
    int builtin = 10;
    int background = 2;
    int syntax_colouring = 0;
    friend bool operator==(const CColourSettings&, const CColourSettings&) = default;
};
// An index outside 0-15 reads as the key's default.
CColourSettings read_colour_settings();
// Writes the indexes; an index outside the palette is written as its key's default.
void write_colour_settings(const CColourSettings& colours);

// [Font].
struct CFontSettings {
    std::int16_t size = 10;
    int bold = 0;
    int italic = 0;
    std::int16_t charset = 1;
    std::string face = "Courier";
    int small_size = 0;  // point size of the Listing and Output font; 0: as size
    friend bool operator==(const CFontSettings&, const CFontSettings&) = default;
};
CFontSettings read_font_settings();
// Size, Bold, Italic, CharSet and Face (SmallSize is written at start only).
void write_font_settings(const CFontSettings& font);

// A placement value that says "let the window system choose".
inline constexpr int USE_DEFAULT = INT_MIN;

struct CWindowPlacement {
    int left = USE_DEFAULT, top = USE_DEFAULT, width = USE_DEFAULT, height = USE_DEFAULT;
    bool maximised = false;
};
struct CRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};
// Left, Top, Width, Height and Style of a section ([Appearance], [Listing], [Output]).
CWindowPlacement load_window_placement(const std::string& section);
// A zoomed window writes only Style = 1; otherwise Style = 0 and the rectangle.
void save_window_placement(const std::string& section, const CRect& rect, bool zoomed);

// What every start writes: [Zek] Version and, when it is absent or 0, [Font]
// SmallSize = Size (font.small_size is set to the value used).
void write_start_settings(CFontSettings& font);

// What the environment writes at exit.
struct CExitSettings {
    std::string last_folder;
    CColourSettings colours;
    CFontSettings font;
    int chip_row = 0;  // catalogue row of the current chip
};
void write_exit_settings(const CExitSettings& settings);

// The recent-file list: at most this many paths, newest first, in [Files] File1...
inline constexpr int RECENT_FILE_COUNT = 4;
// With a path, puts it first; then collects the stored entries without
// duplicates, writes the list back and returns it. With null the stored list
// is written back as collected; an empty path writes nothing.
std::vector<std::string> update_recent_files(const std::string* path);
// The stored entry n (1 to 4), read as a recent-file command reads it.
std::string recent_file(int n);

#include "compiler/ide/windows/ide_state.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <map>

#include "compiler/devices/catalogue.h"
#include "compiler/ide/settings/settings_file.h"

QString installed_family(const std::string& face) {
    // The answer for a face is kept: the main and the small font, and every
    // window after them, ask again for the same face.
    static std::map<std::string, QString> known;
    if (const auto at = known.find(face); at != known.end()) return at->second;
    const QString family = QString::fromStdString(face);
    QString shown;
    if (!family.isEmpty() && QFontDatabase::hasFamily(family)) {
        shown = family;
    } else {
        // The family the system's fixed font resolves to ("monospace" is an
        // alias), when the toolkit counts it as fixed-pitch (the Font dialog
        // lists only those); else the first fixed-pitch family.
        shown = QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
        if (!QFontDatabase::isFixedPitch(shown))
            for (const QString& candidate : QFontDatabase::families())
                if (QFontDatabase::isFixedPitch(candidate) && !QFontDatabase::isPrivateFamily(candidate)) {
                    shown = candidate;
                    break;
                }
    }
    known.emplace(face, shown);
    return shown;
}

QFont font_from_settings(const CFontSettings& font, int pixel_height) {
    QFont f(installed_family(font.face));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(pixel_height > 0 ? pixel_height : 10);
    f.setBold(font.bold != 0);
    f.setItalic(font.italic != 0);
    return f;
}

namespace {

double screen_dpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

}  // namespace

int points_to_pixels(int points) { return static_cast<int>(points * screen_dpi() / 72.0 + 0.5); }

int font_points(const QFont& font) {
    if (font.pointSize() > 0) return font.pointSize();
    const int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    return static_cast<int>(pixels * 72.0 / screen_dpi() + 0.5);
}

void CIdeState::load_from_settings() {
    colours = read_colour_settings();
    font = read_font_settings();
    write_start_settings(font);
    last_folder = read_setting("Zek", "Path", "", 256);
    current_chip = find_device_by_name("PIC16F84");
    // The chip of the last run, when there was one: a project made for it
    // builds for it again. A row the catalogue does not have leaves the default.
    if (!current_chip) return;
    const int last_row = read_setting_int("Target", "CurTargetType", -1);
    if (last_row >= 0 && last_row < DEVICE_COUNT) current_chip = &g_device_table[last_row];
}

// Both sizes are character heights in points of the screen, so that the
// editors' text is as readable on a dense screen as on a coarse one.
const QFont& CIdeState::main_font() {
    if (!m_main_font) m_main_font = font_from_settings(font, points_to_pixels(std::abs(font.size)));
    return *m_main_font;
}

const QFont& CIdeState::small_font() {
    if (!m_small_font) m_small_font = font_from_settings(font, points_to_pixels(std::abs(font.small_size)));
    return *m_small_font;
}

void CIdeState::save_to_settings() const {
    const int chip_row = current_chip ? static_cast<int>(current_chip - g_device_table.data()) : 0;
    write_exit_settings({last_folder, colours, font, chip_row});
}

QColor CIdeState::colour(int palette_index) const {
    const CRgb& c = g_palette[static_cast<std::size_t>(palette_index) < g_palette.size() ? palette_index : 0];
    return QColor(c.red, c.green, c.blue);
}

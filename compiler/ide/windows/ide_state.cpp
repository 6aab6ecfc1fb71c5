#include "compiler/ide/windows/ide_state.h"

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>

#include "compiler/devices/catalogue.h"
#include "compiler/ide/settings/settings_file.h"

QFont font_from_settings(const CFontSettings& font, int pixel_height) {
    QFont f(QString::fromStdString(font.face));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPixelSize(pixel_height > 0 ? pixel_height : 10);
    f.setBold(font.bold != 0);
    f.setItalic(font.italic != 0);
    return f;
}

void CIdeState::load_from_settings() {
    colours = read_colour_settings();
    font = read_font_settings();
    write_start_settings(font);
    // The stored size is a height in pixels (negative: the character height
    // without the leading); the small size is in points.
    main_font = font_from_settings(font, std::abs(font.size));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    small_font = font_from_settings(font, static_cast<int>(std::abs(font.small_size) * dpi / 72.0 + 0.5));
    last_folder = read_setting("Zek", "Path", "", 256);
    current_chip = nullptr;
    for (const CDeviceInfo& row : g_device_table)
        if (row.family == FAMILY_PIC && row.id == 23) {
            current_chip = &row;
            break;
        }
}

void CIdeState::save_to_settings() const {
    const int chip_row = current_chip ? static_cast<int>(current_chip - g_device_table) : 0;
    write_exit_settings({last_folder, colours, font, chip_row});
}

QColor CIdeState::colour(int palette_index) const {
    const CRgb& c = g_palette[static_cast<std::size_t>(palette_index) < g_palette.size() ? palette_index : 0];
    return QColor(c.red, c.green, c.blue);
}

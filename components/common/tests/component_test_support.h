// Helpers of the components' tests: an application object for fonts and
// painting without a display, a host site that counts what the control asks
// of it, simulated macro calls, and pictures of the controls kept in the
// build folder for a person to look at.
#pragma once

#include "components/interface/component.h"
#include "components/interface/memory_storage.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <string>
#include <vector>

namespace component_test {

inline void ensure_application() {
    static int argc = 1;
    static char name[] = "component_tests";
    static char* argv[] = {name, nullptr};
    if (!QGuiApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QGuiApplication(argc, argv);
    }
}

class CountingSite : public tessarin::IControlSite {
public:
    void Invalidate() override { ++invalidations; }
    void extent_changed() override { ++extent_changes; }
    std::uint32_t background_colour() const override { return colour; }
    int invalidations = 0;
    int extent_changes = 0;
    std::uint32_t colour = 0xFFFFFF;
};

// The control drawn onto an image of its own extent.
inline QImage picture(tessarin::ITessarinControl& control) {
    ensure_application();
    std::int32_t width = 0;
    std::int32_t height = 0;
    control.GetExtent(&width, &height);
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    control.Draw(painter);
    painter.end();
    return image;
}

// Saves the picture as <build>/component_pictures/<name>.png.
inline void keep_picture(const QImage& image, const std::string& name) {
    const QString folder = QStringLiteral(ZEK_BIN_DIR "/../component_pictures");
    QDir().mkpath(folder);
    image.save(folder + "/" + QString::fromStdString(name) + ".png");
}

// Whether any pixel inside rect has the colour.
inline bool has_colour(const QImage& image, const QRect& rect, const QColor& colour) {
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.valid(x, y) && image.pixelColor(x, y) == colour) return true;
    return false;
}

// Whether any pixel inside rect is dark (text or lines in black).
inline bool has_dark(const QImage& image, const QRect& rect) {
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (image.valid(x, y) && qGray(image.pixel(x, y)) < 100) return true;
    return false;
}

struct MacroRun {
    tessarin::HRESULT result = tessarin::E_FAIL;
    std::uint8_t returned = 0xAA;
    tessarin::Variant affected;
    std::int32_t cycles = -1;
};

inline MacroRun run_macro(tessarin::ITessarinComponent& component, std::int32_t id, std::vector<std::uint8_t> params) {
    MacroRun run;
    run.result = component.SimMacroCall(id, tessarin::Variant::bytes(std::move(params)), &run.returned, &run.affected,
                                        &run.cycles);
    return run;
}

// Connects every pin to the port and bit it wants.
inline void connect_as_desired(tessarin::ITessarinComponent& component) {
    std::int32_t pins = 0;
    component.get_PinCount(&pins);
    for (std::int32_t i = 0; i < pins; ++i) {
        std::int32_t port = 0;
        std::int32_t bit = 0;
        component.get_DesiredPort(i, &port);
        component.get_DesiredBit(i, &bit);
        component.put_Port(i, port);
        component.put_Bit(i, bit);
    }
}

inline std::string macro_code(tessarin::ITessarinComponent& component, std::int32_t id) {
    std::string code;
    component.get_MacroCode(id, &code);
    return code;
}

inline std::vector<std::int32_t> pin_levels(tessarin::ITessarinComponent& component) {
    tessarin::Variant levels;
    component.SimReadPins(&levels);
    return levels.as_longs();
}

// Loads the control from a bag of the given text (see property_bag.h).
inline tessarin::HRESULT load_bag(tessarin::ITessarinControl& control, const std::string& text) {
    tessarin::MemoryStorage storage;
    storage.streams["Contents"].assign(text.begin(), text.end());
    return control.Load(&storage);
}

// The text of the bag the control saves.
inline std::string saved_bag(tessarin::ITessarinControl& control) {
    tessarin::MemoryStorage storage;
    if (control.Save(&storage) != tessarin::S_OK) return "(not saved)";
    const std::vector<std::uint8_t>& bytes = storage.streams["Contents"];
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace component_test

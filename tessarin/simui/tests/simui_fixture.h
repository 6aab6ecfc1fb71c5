// What the simulation-on-screen tests share: the application on the offscreen
// platform and pictures kept in the build folder.
#pragma once

#include "tessarin/simui/delay_dialog.h"
#include "tessarin/simui/sim_timer.h"
#include "tessarin/simui/sim_windows.h"
#include "widgets/tests/run_until.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cstdlib>
#include <string>

namespace simui_test {

using widgets_test::run_until;

inline void ensure_application() {
    static int argc = 1;
    static char name[] = "tessarin_simui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
    }
}

// Saves the picture as <build>/tessarin_simulation_pictures/<name>.png.
inline void keep_picture(QWidget& widget, const std::string& name) {
    const QString folder = QStringLiteral(ZEK_BIN_DIR "/../tessarin_simulation_pictures");
    QDir().mkpath(folder);
    widget.grab().save(folder + "/" + QString::fromStdString(name) + ".png");
}

}  // namespace simui_test

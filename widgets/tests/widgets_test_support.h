// What the widgets' tests share: the one application object, offscreen.
#pragma once

#include <QApplication>

#include <cstdlib>

namespace widgets_test {

inline void ensure_application() {
    if (QCoreApplication::instance()) return;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "widgets_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // lives as long as the program
}

}  // namespace widgets_test

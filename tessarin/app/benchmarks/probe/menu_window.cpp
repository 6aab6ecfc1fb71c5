// The start-up benchmark's second measure: a Qt window with what every
// window of text needs (a menu bar and a status bar, so the fonts are set up
// before it shows), shown and left to run. A bare window shows no text and
// so never loads the fonts; this one says what that alone costs.
//
// At 640x480 by default. The first paint of a large window costs more than
// that of a small one in Qt itself, so it can also open at the size a
// measured program opens at on a fresh home: "--maximised" (Tessarin) or
// "--five-sixths" (zekw: from a sixth of the screen's width and height,
// five sixths wide and high).
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <cstring>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu("&File");
    window.statusBar()->showMessage("Ready");
    const char* size = argc > 1 ? argv[1] : "";
    if (std::strcmp(size, "--maximised") == 0) {
        window.showMaximized();
    } else {
        if (std::strcmp(size, "--five-sixths") == 0) {
            const QScreen* screen = QGuiApplication::primaryScreen();
            const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
            const int w = area.width(), h = area.height();
            window.setGeometry(w / 6, h / 6, w / 6 + 4 * w / 6, h / 6 + 4 * h / 6);
        } else {
            window.resize(640, 480);
        }
        window.show();
    }
    return QApplication::exec();
}

// The start-up benchmark's second measure: a Qt window with what every
// window of text needs (a menu bar and a status bar, so the fonts are set up
// before it shows), shown and left to run. A bare window shows no text and
// so never loads the fonts; this one says what that alone costs.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu("&File");
    window.statusBar()->showMessage("Ready");
    window.resize(640, 480);
    window.show();
    return QApplication::exec();
}

// What the view tests share: the application object on the offscreen
// platform, a window with the command toolbox beside a flowchart view, and
// pictures kept in the build folder.
#pragma once

#include "tessarin/document/document.h"
#include "tessarin/document/flowline.h"
#include "tessarin/document/requests.h"
#include "tessarin/ui/command_toolbar.h"
#include "tessarin/ui/kelvar_view.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ui_test {

// Widgets need the application object; the offscreen platform needs no display.
// The command toolbox's buttons as the program has them: one per insert
// command, in the order of their numbers.
inline std::vector<ToolboxButton> insert_buttons() {
    std::vector<ToolboxButton> buttons;
    for (int id = ID_INSERT_INPUT; id <= ID_INSERT_C_CODE; ++id) buttons.push_back({id, ""});
    return buttons;
}

inline void ensure_application() {
    static int argc = 1;
    static char name[] = "tessarin_ui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(argc, argv);
    }
}

// Saves the picture as <build>/tessarin_view_pictures/<name>.png.
inline void keep_picture(const QImage& image, const std::string& name) {
    const QString folder = QStringLiteral(ZEK_BIN_DIR "/../tessarin_view_pictures");
    QDir().mkpath(folder);
    image.save(folder + "/" + QString::fromStdString(name) + ".png");
}

// A window with the toolbox on the left and a view of the flowline.
// The icons' property dialogs as the application installs them: here each
// request is counted and answered no.
class CountingPropertyEditor : public IconPropertyEditor {
public:
    bool EditProperties(KVCommand&, CKelvarDoc&) override {
        ++requests;
        return false;
    }
    int requests = 0;
};

class ViewWindow {
public:
    explicit ViewWindow(KVFlowline& flowline, QSize size = QSize(700, 520)) {
        ensure_application();
        install_property_editor(&properties);
        document = std::make_unique<CKelvarDoc>(ZEK_BIN_DIR);
        window = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new CKelvarView(*document);
        toolbox = new CCommandToolbar([this] { return view; }, insert_buttons());
        layout->addWidget(toolbox);
        layout->addWidget(view, 1);
        view->SetFlowline(&flowline);
        window->resize(size);
        window->move(0, 0);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        view->OnInitialUpdate();
        view->setFocus();
        QApplication::processEvents();
    }

    ~ViewWindow() { install_property_editor(nullptr); }
    ViewWindow(const ViewWindow&) = delete;
    ViewWindow& operator=(const ViewWindow&) = delete;

    QWidget* viewport() const { return view->viewport(); }
    // What the view shows now.
    QImage grab() const { return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QPoint device(KVPoint logical) const { return view->LogicalToDevice(logical); }
    // The centre of the icon's body on the view.
    QPoint centre(const KVCommand& icon) const {
        const KVRect r = icon.GetIconRect();
        return device({(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    void click(QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(viewport(), Qt::LeftButton, modifiers, at);
    }
    // Press, move halfway and to the end, release there.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(viewport(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(viewport(), from + (to - from) / 2);
        QTest::mouseMove(viewport(), to);
        QTest::mouseRelease(viewport(), Qt::LeftButton, Qt::NoModifier, to);
    }

    CountingPropertyEditor properties;
    RecordingRequests requests;
    std::unique_ptr<CKelvarDoc> document;
    std::unique_ptr<QWidget> window;
    CKelvarView* view = nullptr;
    CCommandToolbar* toolbox = nullptr;
};

}  // namespace ui_test

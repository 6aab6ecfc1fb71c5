// What the simulation-on-screen tests share: the application on the offscreen
// platform, pictures kept in the build folder, a document with the simulator
// fixture's icons shown in a frame, and one whose components are the real
// libraries of the program folder.
#pragma once

#include "tessarin/host/component_host.h"
#include "tessarin/host/library_factory.h"
#include "tessarin/host/tests/library_fixture.h"
#include "tessarin/sim/tests/sim_fixture.h"
#include "tessarin/simui/sim_frame.h"
#include "tessarin/simui/tests/run_until.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace simui_test {

using namespace sim_test;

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

// The colour of a widget's pixel as it draws now.
inline QColor pixel(QWidget& widget, QPoint at) { return widget.grab().toImage().pixelColor(at); }

// A document of the simulator's fixture in a frame of a given size.
struct FramedDocument {
    explicit FramedDocument(SimServices services = {}, QSize size = QSize(640, 480)) {
        ensure_application();
        frame = std::make_unique<CSimulationFrame>(*d.doc, nullptr, services);
        frame->resize(size);
        frame->show();
    }
    ~FramedDocument() { frame.reset(); }

    SimDocument d;
    std::unique_ptr<CSimulationFrame> frame;
};

inline const char* const SWITCHES_CLASS = host_test::real("Switches").class_id;
inline const char* const LEDS_CLASS = host_test::real("LEDs").class_id;

// A 16F84 document whose components come from the program folder, hosted
// and shown in a frame.
struct ComponentsDocument {
    ComponentsDocument() : factory(ZEK_BIN_DIR), document(ZEK_BIN_DIR, &factory), host(document, factory, toolbox) {
        ensure_application();
        requests.target_answers.push_back(std::string("16F84"));
        EXPECT_TRUE(document.OnNewDocument());
        host.on_document_loaded();
        document.set_clock(4000000);
        for (const std::string& name : variable_names()) document.get_variables().AddVariable(name);
        frame = std::make_unique<CSimulationFrame>(document, &host);
        frame->resize(640, 480);
        frame->show();
    }
    ~ComponentsDocument() { frame.reset(); }

    // Attaches a component of the class and shows its window.
    CComponentWnd* Attach(const char* clsid) {
        KVComponent* component = host.add_component_of_class(tessarin::ClassId::parse(clsid).value());
        EXPECT_NE(component, nullptr) << clsid << ": " << factory.problem();
        if (component == nullptr) return nullptr;
        CComponentWnd* window = frame->AddComponentWindow(*component);
        window->show_first();
        return window;
    }
    std::int32_t pin_port(const CComponentWnd& window, std::int32_t pin) const {
        std::int32_t port = -1;
        window.get_component().get_component()->get_Port(pin, &port);
        return port;
    }
    std::int32_t pin_bit(const CComponentWnd& window, std::int32_t pin) const {
        std::int32_t bit = -1;
        window.get_component().get_component()->get_Bit(pin, &bit);
        return bit;
    }
    // Steps with Step Into until the program stands on the icon (at most
    // limit steps); false when it never did.
    bool step_to(const KVCommand* icon, int limit = 20) {
        for (int i = 0; i < limit; ++i) {
            frame->on_command(ID_SIM_STEP_INTO);
            const KVSimEngine* engine = frame->Control().get_engine();
            if (engine != nullptr && engine->get_current_icon() == icon) return true;
        }
        return false;
    }
    template <class T>
    T* add(std::unique_ptr<T> icon) {
        T* raw = icon.get();
        document.GetMainMacro()->InsertAtEnd(std::move(icon));
        return raw;
    }

    // The classes root that the build's registration wrote, while it lives.
    host_test::ClassesRootFile root{host_test::BUILD_CLASSES_ROOT};
    RecordingRequests requests;
    // Declared before the document: the components' code lives in the
    // libraries, which stay loaded until the last component is gone.
    tessarin_host::LibraryComponentFactory factory;
    tessarin_host::ComponentsToolboxEntries toolbox;
    CKelvarDoc document;
    tessarin_host::KVComponentHost host;
    std::unique_ptr<CSimulationFrame> frame;
};

}  // namespace simui_test

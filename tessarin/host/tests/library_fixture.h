// The five components as the program finds them: their libraries in the
// program folder (the build's bin/), their classes in the classes root that
// the build's registration wrote, made by the host's library factory into a
// document on a 16F84.
#pragma once

#include "platform/file.h"
#include "tessarin/document/requests.h"
#include "tessarin/host/component_host.h"
#include "tessarin/host/library_factory.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace host_test {

inline const std::string BUILD_CLASSES_ROOT = std::string(ZEK_BIN_DIR) + "/../etc/registry-classes.txt";

struct RealClass {
    const char* name;  // the component's type name
    const char* class_id;
    const char* library;
};
inline const RealClass REAL_CLASSES[] = {
    {"Dorvel4", "{554807D5-0190-11D5-894E-0002E3044BA9}", "Dorvel4.so"},
    {"Dorvel1", "{E8E73B1D-29FE-4D69-BF0E-F72DB2EDC0C9}", "Dorvel1.so"},
    {"LCDDisplay", "{C70330A4-616A-11D5-894E-0002E3044BA9}", "TSLCDDisplay.so"},
    {"Switches", "{E22D11BE-A511-4F22-A429-989B07C162D7}", "TSSwitches.so"},
    {"LEDs", "{06402979-589A-4DD3-8E06-6CCBAD7A72BC}", "LEDs.so"},
};
inline const RealClass& real(const char* name) {
    for (const RealClass& c : REAL_CLASSES)
        if (std::string(c.name) == name) return c;
    return REAL_CLASSES[0];
}

// Points the classes root at a file while it lives.
class ClassesRootFile {
public:
    explicit ClassesRootFile(const std::string& file) {
        if (const char* old = std::getenv("ZEK_REGISTRY_CLASSES")) m_previous = old;
        ::setenv("ZEK_REGISTRY_CLASSES", file.c_str(), 1);
    }
    ~ClassesRootFile() {
        if (m_previous.empty())
            ::unsetenv("ZEK_REGISTRY_CLASSES");
        else
            ::setenv("ZEK_REGISTRY_CLASSES", m_previous.c_str(), 1);
    }
    ClassesRootFile(const ClassesRootFile&) = delete;
    ClassesRootFile& operator=(const ClassesRootFile&) = delete;

private:
    std::string m_previous;
};

class LibraryHostFixture : public ::testing::Test {
protected:
    LibraryHostFixture()
        : root(BUILD_CLASSES_ROOT), factory(ZEK_BIN_DIR), document(ZEK_BIN_DIR, &factory),
          host(document, factory, toolbox) {
        requests.target_answers.push_back(std::string("16F84"));
        EXPECT_TRUE(document.OnNewDocument());
        host.on_document_loaded();
        document.set_clock(4000000);
    }
    // A new flowchart on the chip at 4 MHz with a component of the name
    // attached (null when it cannot be).
    KVComponent* NewFlowchartWith(const char* name, const char* chip = "16F84") {
        requests.target_answers.push_back(std::string(chip));
        EXPECT_TRUE(document.OnNewDocument());
        host.on_document_loaded();
        document.set_clock(4000000);
        return Attach(name);
    }
    KVComponent* Attach(const char* name) {
        KVComponent* c = host.add_component_of_class(tessarin::ClassId::parse(real(name).class_id).value());
        EXPECT_NE(c, nullptr) << name << ": " << factory.problem();
        return c;
    }

    ClassesRootFile root;
    RecordingRequests requests;
    // Declared before the document: the components' code lives in the
    // libraries, which must stay loaded until the last component is gone.
    tessarin_host::LibraryComponentFactory factory;
    tessarin_host::ComponentsToolboxEntries toolbox;
    CKelvarDoc document;
    tessarin_host::KVComponentHost host;
};

}  // namespace host_test

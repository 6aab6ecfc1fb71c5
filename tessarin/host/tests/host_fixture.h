// A flowchart document on a chip from the program folder, a classes root of
// its own in a temporary file, scripted requests, and the host over the
// document with the logging components of logging_component.h.
#pragma once

#include "platform/file.h"
#include "platform/registry.h"
#include "tessarin/document/requests.h"
#include "tessarin/host/component_host.h"
#include "tessarin/host/tests/logging_component.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace host_test {

// A classes root in a temporary file while it lives.
class TemporaryClassesRoot {
public:
    TemporaryClassesRoot() : m_folder(platform::make_temporary_folder("host_registry")) {
        const char* old = std::getenv("ZEK_REGISTRY_CLASSES");
        if (old) m_previous = old;
        m_file = m_folder + "/classes.txt";
        ::setenv("ZEK_REGISTRY_CLASSES", m_file.c_str(), 1);
    }
    ~TemporaryClassesRoot() {
        if (m_previous.empty())
            ::unsetenv("ZEK_REGISTRY_CLASSES");
        else
            ::setenv("ZEK_REGISTRY_CLASSES", m_previous.c_str(), 1);
        platform::remove_folder_tree(m_folder);
    }
    TemporaryClassesRoot(const TemporaryClassesRoot&) = delete;
    TemporaryClassesRoot& operator=(const TemporaryClassesRoot&) = delete;

    const std::string& Folder() const { return m_folder; }
    const std::string& File() const { return m_file; }
    // A member of the component category with a ProgID and, unless picture
    // is empty, a "ToolboxBitmap32" value.
    void add_class(const std::string& clsid, const std::string& prog_id,
                   const std::string& picture = std::string()) const {
        const std::string key = "CLSID\\" + clsid;
        using platform::RegistryRoot;
        ASSERT_TRUE(platform::registry_set_string(RegistryRoot::ClassesRoot, key + "\\ProgID", "", prog_id));
        ASSERT_TRUE(platform::registry_set_string(
            RegistryRoot::ClassesRoot,
            key + "\\Implemented Categories\\" + std::string(tessarin::kComponentCategoryIdText), "", ""));
        if (!picture.empty()) {
            ASSERT_TRUE(
                platform::registry_set_string(RegistryRoot::ClassesRoot, key + "\\ToolboxBitmap32", "", picture));
        }
    }

private:
    std::string m_folder;
    std::string m_file;
    std::string m_previous;
};

inline constexpr const char* CLASS_A = "{00000000-0000-0000-0000-00000000000A}";
inline constexpr const char* CLASS_B = "{00000000-0000-0000-0000-00000000000B}";
inline constexpr const char* CLASS_ANALOGUE = "{00000000-0000-0000-0000-0000000000AD}";
inline constexpr const char* CLASS_KEYS = "{00000000-0000-0000-0000-0000000000CE}";

inline tessarin::ClassId id(const char* text) { return tessarin::ClassId::parse(text).value(); }

class HostFixture : public ::testing::Test {
protected:
    HostFixture() : document(ZEK_BIN_DIR, &factory), host(document, factory, toolbox) {
        classes.add_class(CLASS_A, "Test.A.1");
        classes.add_class(CLASS_B, "Test.B");
        classes.add_class(CLASS_ANALOGUE, "Test.Analogue.1");
        classes.add_class(CLASS_KEYS, "Test.K.1");
    }

    // A new document on the chip.
    void new_document(const char* chip = "16F84") {
        requests.target_answers.push_back(std::string(chip));
        ASSERT_TRUE(document.OnNewDocument());
        host.on_document_loaded();
        requests.messages.clear();
    }
    // A class of the factory: tag, pins and settings.
    void define(const char* clsid, const char* tag, FakeSettings settings) {
        factory.classes[clsid] = {tag, std::move(settings)};
    }
    static FakeSettings digital(std::vector<FakePin> pins) {
        FakeSettings s;
        s.pins = std::move(pins);
        return s;
    }
    KVComponent* Add(const char* clsid) { return host.add_component_of_class(id(clsid)); }
    std::vector<std::string> take_log() {
        std::vector<std::string> log = std::move(factory.log);
        factory.log.clear();
        return log;
    }

    TemporaryClassesRoot classes;
    RecordingRequests requests;
    LoggingFactory factory;
    tessarin_host::ComponentsToolboxEntries toolbox;
    CKelvarDoc document;
    tessarin_host::KVComponentHost host;
};

}  // namespace host_test

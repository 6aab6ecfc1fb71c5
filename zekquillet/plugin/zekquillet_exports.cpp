// The plug-in's exports: the IDE loads the library from its program folder,
// finds these by name and calls them on its own thread.
#include "zekquillet/link/quillet_link.h"
#include "zekquillet/link/quillet_machine.h"
#include "zekquillet/ui/quillet_dialogs.h"

#include <QApplication>

#include <cstdint>
#include <string>

#define SXPRG_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The library's own state, from load to unload.
std::string g_settings_file = "zekw.ini";
bool g_busy = false;

bool can_show_dialogs() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// Runs one job with the busy flag set; a call while another runs is refused.
template <typename Job>
std::int32_t while_busy(Job job) {
    if (g_busy) return quillet::RESULT_BUSY;
    g_busy = true;
    const std::int32_t result = job();
    g_busy = false;
    return result;
}

}  // namespace

SXPRG_EXPORT std::int32_t SXprg_Init(const char* settings_file) {
    // A copy: the caller's text need not outlive the call.
    g_settings_file = settings_file ? settings_file : "";
    return 1;
}

SXPRG_EXPORT std::int32_t SXprg_Setup() {
    if (!can_show_dialogs()) return quillet::RESULT_FAILURE;
    quillet::QuilletOptionsDialog dialog(g_settings_file);
    return dialog.exec();
}

SXPRG_EXPORT std::int32_t SXprg_Erase() {
    return while_busy([] { return quillet::quillet_erase_chip(g_settings_file); });
}

SXPRG_EXPORT std::int32_t SXprg_Reset() { return g_busy ? quillet::RESULT_BUSY : quillet::RESULT_FAILURE; }

SXPRG_EXPORT std::int32_t SXprg_Program(std::uint16_t* image) {
    return while_busy([image] { return quillet::run_quillet_job(quillet::MODE_PROGRAM, image, g_settings_file); });
}

SXPRG_EXPORT std::int32_t SXprg_Read(std::uint16_t* image) {
    return while_busy([image] { return quillet::run_quillet_job(quillet::MODE_READ, image, g_settings_file); });
}

SXPRG_EXPORT const char* SXprg_Name() { return quillet::PLUGIN_NAME; }
SXPRG_EXPORT const char* SXprg_Version() { return quillet::PLUGIN_VERSION; }
SXPRG_EXPORT const char* SXprg_Description() { return quillet::PLUGIN_DESCRIPTION; }
SXPRG_EXPORT void SXprg_Help() {}
// Beyond the common exports: after a result 6, the port and device that could
// not be opened and why, for the caller's message. Empty otherwise.
SXPRG_EXPORT const char* SXprg_PortError() { return quillet::last_port_error().c_str(); }

SXPRG_EXPORT std::int32_t SXprg_About() {
    if (!can_show_dialogs()) return quillet::RESULT_FAILURE;
    quillet::QuilletAboutDialog dialog;
    return dialog.exec();
}

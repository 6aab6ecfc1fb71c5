/*
 * Carries a component's failure from the failing call to the user: check_component_call() throws,
 * the callers unwind, and run_component_operation() shows the text; other exception types pass
 * through.
 */
#include "tessarin/dialogs/component_calls.h"

#include "tessarin/document/document.h"
#include "tessarin/document/requests.h"

#include <cstdio>

void check_component_call(tessarin::HRESULT result, const std::string& component, const char* member) {
    if (tessarin::Failed(result)) {
        // The "0x", eight digits and the closing null take 11 characters.
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(result));
        throw ComponentError("The component " + component + " failed when asked for " + member + " (error " + code +
                             "); the operation was ended.");
    }
}

void run_component_operation(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const ComponentError& error) {
        Requests().Message(error.what(), RequestIcon::Stop);
    }
}

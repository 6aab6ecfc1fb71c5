// The printing library (printing/printing.h) as the program reaches it.
#pragma once

#include "tessarin/app/printing/printing.h"

#include <string>

namespace tessarin {

// The entries of the library in the folder, loaded the first time they are
// asked for; null, with the reason shown, when it cannot be loaded.
const PrintingEntries* printing_entries(const std::string& folder);

// Gives a printer back to the library that made it.
struct PrinterDeleter {
    const PrintingEntries* entries = nullptr;
    void operator()(QPrinter* printer) const {
        if (entries != nullptr) entries->delete_printer(printer);
    }
};

}  // namespace tessarin

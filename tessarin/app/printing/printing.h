// The print dialogs and the program's printer, in a library of their own
// beside the program that is loaded the first time one of them is used: the
// program starts without mapping and binding the toolkit's print support.
// Only Qt's types pass between the two, both of which use the same shared Qt.
#pragma once

#include <functional>

class QDialog;
class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace tessarin {

// The library's file in the program folder.
inline constexpr const char* PRINTING_LIBRARY = "libtessarin_printing.so";

struct PrintingEntries {
    // How the program runs a modal dialog (its tests answer them there).
    using RunDialog = int (*)(QDialog&);
    // Draws the pages on the printer.
    using PrintPages = std::function<void(QPagedPaintDevice&)>;

    QPrinter* (*new_printer)();
    void (*delete_printer)(QPrinter*);
    // The page setup dialog for the printer (named id, for the tests).
    void (*page_setup)(QPrinter& printer, QWidget* parent, int id, RunDialog run);
    // The print dialog, printing when it is accepted, or with preview the
    // print preview, which prints as often as it needs the pages.
    void (*print)(QPrinter& printer, QWidget* parent, int id, bool preview, RunDialog run, const PrintPages& pages);
};

// The one export of the library.
using PrintingEntriesExport = const PrintingEntries* (*)();
inline constexpr const char* PRINTING_ENTRIES_EXPORT = "tessarin_printing_entries";

}  // namespace tessarin

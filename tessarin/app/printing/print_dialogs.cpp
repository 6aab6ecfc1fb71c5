// The printing library (see printing.h): Qt's print, print preview and page
// setup dialogs around the program's one printer.
#include "tessarin/app/printing/printing.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <type_traits>

namespace {

QPrinter* new_printer() { return new QPrinter; }

void delete_printer(QPrinter* printer) { delete printer; }

void page_setup(QPrinter& printer, QWidget* parent, int id, tessarin::PrintingEntries::RunDialog run) {
    QPageSetupDialog dialog(&printer, parent);
    dialog.setObjectName(QString::number(id));
    run(dialog);
}

void print(QPrinter& printer, QWidget* parent, int id, bool preview, tessarin::PrintingEntries::RunDialog run,
           const tessarin::PrintingEntries::PrintPages& pages) {
    if (preview) {
        QPrintPreviewDialog dialog(&printer, parent);
        dialog.setObjectName(QString::number(id));
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&pages](QPrinter* shown) { pages(*shown); });
        run(dialog);
        return;
    }
    QPrintDialog dialog(&printer, parent);
    dialog.setObjectName(QString::number(id));
    if (run(dialog) == QDialog::Accepted) pages(printer);
}

const tessarin::PrintingEntries ENTRIES = {new_printer, delete_printer, page_setup, print};

}  // namespace

extern "C" __attribute__((visibility("default"))) const tessarin::PrintingEntries* tessarin_printing_entries() {
    return &ENTRIES;
}

// The export keeps the type the program calls it through.
static_assert(std::is_same_v<decltype(&tessarin_printing_entries), tessarin::PrintingEntriesExport>);

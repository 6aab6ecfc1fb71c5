// The printing library (see printing.h): Qt's print, print preview and page
// setup dialogs around the program's one printer.
#include "tessarin/app/printing/printing.h"

#include <QAction>
#include <QGuiApplication>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>

#include <algorithm>
#include <type_traits>

namespace {

QPrinter* new_printer() { return new QPrinter; }

void delete_printer(QPrinter* printer) { delete printer; }

void page_setup(QPrinter& printer, QWidget* parent, int id, tessarin::PrintingEntries::RunDialog run) {
    QPageSetupDialog dialog(&printer, parent);
    dialog.setObjectName(QString::number(id));
    run(dialog);
}

// The toolkit opens its preview at the small size of its layout, where the
// pages of a long flowchart fit in a few per cent: the preview opens nine
// tenths of the screen's height, a page's width wide (at most nine tenths of
// the screen's), in the middle of the screen, with a page shown at the width
// of the window, where it can be read.
void open_where_a_page_reads(QPrintPreviewDialog& dialog, QWidget* parent) {
    QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        // A page's width at the screen's resolution (A4, 210 mm), with room for
        // the preview's margins and scroll bar.
        const int page_width = static_cast<int>(210.0 / 25.4 * screen->logicalDotsPerInchX()) + 80;
        const QSize size(std::min(page_width, area.width() * 9 / 10), area.height() * 9 / 10);
        dialog.resize(size);
        dialog.move(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    if (auto* fit_width = dialog.findChild<QAction*>(QStringLiteral("fitWidthAction"))) {
        fit_width->trigger();
    } else if (auto* preview = dialog.findChild<QPrintPreviewWidget*>()) {
        preview->fitToWidth();
    }
}

void print(QPrinter& printer, QWidget* parent, int id, bool preview, tessarin::PrintingEntries::RunDialog run,
           const tessarin::PrintingEntries::PrintPages& pages) {
    if (preview) {
        QPrintPreviewDialog dialog(&printer, parent);
        dialog.setObjectName(QString::number(id));
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&pages](QPrinter* shown) { pages(*shown); });
        open_where_a_page_reads(dialog, parent);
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

/*
 * Carries a block of icons to and from the system clipboard as raw bytes under one format name.
 * set_icons() and get_icons() go to the clipboard at each call; has_icons() alone uses the answer
 * cached in g_known, which watch_clipboard() ties to the current clipboard object.
 */
#include "tessarin/ui/icon_clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <optional>

namespace {

// The last answer of has_icons, kept while the clipboard it came from lasts
// (a program may make its application, and so its clipboard, more than once).
struct CKnownIcons {
    QPointer<QClipboard> clipboard;
    std::optional<bool> held;
};
CKnownIcons g_known;

// Forgets the answer whenever it may have changed.
void watch_clipboard(QClipboard* clipboard) {
    // Connects once per clipboard. The QPointer turns null when its clipboard is destroyed, so a
    // new one is told apart even at the same address; the old connections end with their context
    // object.
    if (g_known.clipboard == clipboard) return;
    g_known = {clipboard, std::nullopt};
    QObject::connect(clipboard, &QClipboard::dataChanged, clipboard, [] { g_known.held.reset(); });
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, clipboard, [](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) g_known.held.reset();
    });
}

}  // namespace

QString IconClipboardFormat() { return QStringLiteral("Tessarin Icons"); }

void QtIconClipboard::set_icons(std::vector<std::uint8_t> block) {
    auto* data = new QMimeData;
    data->setData(IconClipboardFormat(),
                  QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
    // The clipboard takes ownership of data.
    QGuiApplication::clipboard()->setMimeData(data);
}

std::optional<std::vector<std::uint8_t>> QtIconClipboard::get_icons() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // nullopt means the format is absent; a block of no bytes comes back as an empty vector.
    if (data == nullptr || !data->hasFormat(IconClipboardFormat())) {
        return std::nullopt;
    }
    const QByteArray bytes = data->data(IconClipboardFormat());
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

bool QtIconClipboard::has_icons() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    watch_clipboard(clipboard);
    if (!g_known.held) {
        const QMimeData* data = clipboard->mimeData();
        g_known.held = data != nullptr && data->hasFormat(IconClipboardFormat());
    }
    return *g_known.held;
}

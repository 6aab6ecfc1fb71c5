#include "tessarin/ui/icon_clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

QString IconClipboardFormat() { return QStringLiteral("Tessarin Icons"); }

void QtIconClipboard::set_icons(std::vector<std::uint8_t> block) {
    auto* data = new QMimeData;
    data->setData(IconClipboardFormat(),
                  QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
    QGuiApplication::clipboard()->setMimeData(data);
}

std::optional<std::vector<std::uint8_t>> QtIconClipboard::get_icons() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr || !data->hasFormat(IconClipboardFormat())) {
        return std::nullopt;
    }
    const QByteArray bytes = data->data(IconClipboardFormat());
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

bool QtIconClipboard::has_icons() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasFormat(IconClipboardFormat());
}

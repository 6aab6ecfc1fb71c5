/*
 * Builds the simulator's tool windows and draws what they show. The base constructor sets the
 * title and ties a placement keeper to the window under its key; the derived constructors then
 * give it a first size. The PIC window asks the document for its device at each paint, while the
 * call stack window holds plain list text that is filled in from outside.
 */
#include "tessarin/app/simulation_windows.h"

#include "tessarin/app/app_strings.h"
#include "tessarin/document/document.h"
#include "tessarin/ui/chip_drawing.h"

#include <QListWidget>
#include <QPainter>
#include <QVBoxLayout>

namespace tessarin {

SimulationWindow::SimulationWindow(const std::string& placement_key, const std::string& caption, QWidget* frame)
    : QWidget(frame, Qt::Tool), m_placement(placement_key, this) {
    setWindowTitle(QString::fromStdString(caption));
}

PicWindow::PicWindow(CKelvarDoc& document, QWidget* frame)
    : SimulationWindow("PicWindow", AppString(IDS_PIC_WINDOW), frame), m_document(document) {
    // The window takes the size of the chip's drawing.
    const QRect chip = m_document.GetDevice() != nullptr ? GetChipSize(*m_document.GetDevice()) : QRect(0, 0, 160, 240);
    // Without a device the window starts at 160 by 240. Nothing in this class resizes it later,
    // though a new device does appear at the next paint.
    resize(chip.size());
    setAutoFillBackground(false);
}

void PicWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_document.GetDevice() != nullptr) DrawChip(painter, *m_document.GetDevice());
}

void PicWindow::RedrawPins() { update(); }

CallStackWindow::CallStackWindow(QWidget* frame)
    : SimulationWindow("CallStackWindow", AppString(IDS_CALL_STACK), frame), m_list(new QListWidget(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    resize(160, 120);
}

void CallStackWindow::Fill(const std::vector<std::string>& frames, const std::string& current) {
    m_list->clear();
    m_list->addItem(QString::fromStdString(current));
    for (const std::string& name : frames) m_list->addItem(QString::fromStdString(name));
}

void CallStackWindow::SetAvailable(bool available) {
    setWindowTitle(QString::fromStdString(AppString(available ? IDS_CALL_STACK : IDS_CALL_STACK_UNAVAILABLE)));
    QPalette colours = m_list->palette();
    // Unavailable rows stay in the list but take its background colour and so vanish. The normal
    // colour is read from the window's own palette, as the list's text colour has been overwritten
    // by then.
    colours.setColor(QPalette::Text, available ? palette().color(QPalette::WindowText) : colours.color(QPalette::Base));
    m_list->setPalette(colours);
}

}  // namespace tessarin

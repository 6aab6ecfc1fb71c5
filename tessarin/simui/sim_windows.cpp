#include "tessarin/simui/sim_windows.h"

#include "tessarin/document/document.h"
#include "tessarin/document/operands.h"
#include "tessarin/ui/chip_drawing.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTreeWidget>

#include <algorithm>

namespace {

// A caption and a close button only: the window manager leaves out the
// buttons these small windows have no use for, and the caption gets their room.
constexpr Qt::WindowFlags TOOL_WINDOW =
    Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

}  // namespace

// ---- PIC window -------------------------------------------------------------

PicWindow::PicWindow(CKelvarDoc& document, QWidget* owner) : QWidget(owner, TOOL_WINDOW), m_document(document) {
    setWindowTitle(QStringLiteral("PIC"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    fit_to_chip();
}

void PicWindow::fit_to_chip() {
    if (const KVDevice* device = m_document.GetDevice()) setFixedSize(GetChipSize(*device).size());
}

void PicWindow::RedrawPins() { update(); }

void PicWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (const KVDevice* device = m_document.GetDevice()) DrawChip(painter, *device);
}

// ---- list windows -----------------------------------------------------------

SimListWindow::SimListWindow(std::string caption, std::string unavailable_caption, const QStringList& columns,
                             QWidget* owner)
    : QWidget(owner, TOOL_WINDOW), m_caption(std::move(caption)), m_unavailable_caption(std::move(unavailable_caption)),
      m_list(new QTreeWidget(this)) {
    setWindowTitle(QString::fromStdString(m_caption));
    resize(324, 106);
    m_list->setRootIsDecorated(false);
    // One line of text a row: the view takes every row's height from the
    // first instead of measuring each row again as its text or colour changes.
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setColumnCount(static_cast<int>(columns.size()));
    m_list->setHeaderLabels(columns);
    m_list->header()->setDefaultAlignment(Qt::AlignCenter);
    m_list->setGeometry(rect());
    // The columns share the list's inside: the last one takes what the
    // others leave, so that no column reaches past the list's frame and no
    // scroll bar is shown for it.
    const int inside = width() - 2 * m_list->frameWidth();
    for (int c = 0; c + 1 < m_list->columnCount(); ++c) m_list->setColumnWidth(c, inside / m_list->columnCount());
    m_list->header()->setStretchLastSection(true);
    // The window cannot become smaller than it was made.
    setMinimumSize(size());
}

void SimListWindow::SetAvailable(bool available) {
    m_available = available;
    setWindowTitle(QString::fromStdString(available ? m_caption : m_unavailable_caption));
    // Unavailable rows keep their texts, drawn in the background's colour.
    // A colour changes no row's size: the list is drawn again once, instead
    // of being told of every cell.
    const QColor colour = palette().color(available ? QPalette::Text : QPalette::Base);
    {
        const QSignalBlocker quiet(m_list->model());
        for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
            QTreeWidgetItem* item = m_list->topLevelItem(row);
            for (int c = 0; c < m_list->columnCount(); ++c) item->setForeground(c, colour);
        }
    }
    m_list->viewport()->update();
}

void SimListWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_list->setGeometry(rect());
}

CallStackWindow::CallStackWindow(std::function<void(const std::string&)> show_macro, QWidget* owner)
    : SimListWindow("Call Stack", "Call Stack - Unavailable", {QStringLiteral("Macro Calls")}, owner),
      m_show_macro(std::move(show_macro)) {
    QObject::connect(List(), &QTreeWidget::itemDoubleClicked, [this](QTreeWidgetItem* item, int) {
        if (item != nullptr && m_show_macro) m_show_macro(item->text(0).toStdString());
    });
}

void CallStackWindow::Fill(const std::vector<std::string>& names) {
    List()->clear();
    for (const std::string& name : names) List()->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(name)}));
    SetAvailable(is_available());
}

VariablesWindow::VariablesWindow(QWidget* owner)
    : SimListWindow("Variables", "Variables - Unavailable", {QStringLiteral("Variable"), QStringLiteral("Value")},
                    owner) {
    // Tall enough for a flowchart's usual variables without scrolling: the
    // heading and VISIBLE_ROWS rows, measured with a row of the list itself.
    QTreeWidget& list = *List();
    list.addTopLevelItem(new QTreeWidgetItem({QStringLiteral("X"), QStringLiteral("0")}));
    const int row = std::max(list.sizeHintForRow(0), list.fontMetrics().height());
    delete list.takeTopLevelItem(0);
    // A row more than the measure: the drawn rows take a pixel or two more.
    const int height = list.header()->sizeHint().height() + (VISIBLE_ROWS + 1) * row + 2 * list.frameWidth();
    // The user may still make it as small as any list window.
    resize(width(), std::max(height, minimumHeight()));
}

void VariablesWindow::SetVariables(const VarManager* variables) {
    m_variables = variables;
    List()->clear();
    if (variables != nullptr) {
        // The manager's map keeps its names in byte order already.
        for (const auto& entry : variables->variables())
            List()->addTopLevelItem(new QTreeWidgetItem({QString::fromStdString(entry.first), QStringLiteral("0")}));
    }
    SetAvailable(is_available());
    RefreshValues();
}

void VariablesWindow::RefreshValues() {
    if (m_variables == nullptr) return;
    for (int row = 0; row < List()->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = List()->topLevelItem(row);
        const unsigned value = m_variables->GetVariableValue(item->text(0).toStdString());
        const QString text = QString::number(value);
        if (item->text(1) != text) item->setText(1, text);
    }
}

// ---- analogue inputs --------------------------------------------------------

AnalogueWindow::AnalogueWindow(QWidget* owner) : QWidget(owner, TOOL_WINDOW) {
    setWindowTitle(QStringLiteral("Analogue Window"));
    resize(318, 98);
}

void AnalogueWindow::Setup(int channels, bool show) {
    for (QLabel* label : m_labels) delete label;
    for (QProgressBar* bar : m_bars) delete bar;
    m_labels.clear();
    m_bars.clear();
    if (!show) return;
    const int n = std::max(channels, 0);
    const int h = BAR_RECT.height();
    resize(width(), BAR_RECT.top() + h * n * 2);
    for (int i = 0; i < n; ++i) {
        auto* label = new QLabel(QStringLiteral("ADC%1:").arg(i), this);
        label->setGeometry(LABEL_RECT.translated(0, 2 * h * i));
        label->show();
        auto* bar = new QProgressBar(this);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setGeometry(BAR_RECT.translated(0, 2 * h * i));
        bar->show();
        m_labels.push_back(label);
        m_bars.push_back(bar);
    }
}

void AnalogueWindow::UpdateValues(const KVAnalogueChannels& channels) {
    if (!isVisible()) return;
    const int n = std::min(channels.get_count(), row_count());
    for (int i = 0; i < n; ++i) {
        if (!channels.IsInUse(i)) continue;
        // The bars show 0 to 100; a value beyond them pins the bar at its end.
        const double value = std::clamp(channels.GetValue(i), 0.0, 100.0);
        m_bars[static_cast<std::size_t>(i)]->setValue(static_cast<int>(value));
    }
}

// The main frame's flowchart windows: opening a view of a macro, the active
// one, cascading them, the Window menu's list, the caption, and the toolbox's
// drag and the simulator's tick relayed to the view and the document.
#include "tessarin/app/app_strings.h"
#include "tessarin/app/main_frame.h"
#include "tessarin/ui/kelvar_view.h"

#include <QAction>
#include <QMdiArea>
#include <QMenu>
#include <QStyle>

#include <algorithm>

namespace tessarin {

// ---- flowchart windows ----

CChildFrame* CMainFrame::open_view(CKelvarDoc& document, KVFlowline& flowline) {
    CChildFrame* previous = active_child();
    const bool first = previous == nullptr;
    std::unique_ptr<FlowchartView> view =
        m_view_factory ? m_view_factory(document, flowline, nullptr) : make_kelvar_view(document, flowline, nullptr);
    CChildFrame::Host host{[this] { SaveAllPlacements(); }, [this] { return m_owner.close_document(); },
                           [this] { return m_owner.document_title(); }};
    auto* child = new CChildFrame(document, std::move(view), std::move(host));
    m_mdi->addSubWindow(child);
    // The area writes the maximised window's caption into the frame's when
    // the state changes; the frame's own follows once it is done.
    connect(
        child, &QMdiSubWindow::windowStateChanged, this, [this] { update_title(); }, Qt::QueuedConnection);
    if (first || previous->isMaximized()) {
        child->showMaximized();
    } else {
        // Room for the flowchart and its whole caption: two thirds of the
        // area, however small the view's own wish.
        const QSize area = m_mdi->viewport()->size();
        child->resize(std::max(area.width() * 2 / 3, std::min(area.width(), 480)),
                      std::max(area.height() * 2 / 3, std::min(area.height(), 360)));
        child->show();
    }
    m_mdi->setActiveSubWindow(child);
    update_command_ui();
    return child;
}

QRect CMainFrame::drawn_flowchart() const {
    const CChildFrame* child = active_child();
    auto* view = child != nullptr && child->get_view() != nullptr
                     ? dynamic_cast<CKelvarView*>(child->get_view()->widget())
                     : nullptr;
    if (view == nullptr) return {};
    const QRect drawn = view->drawn_rect(view->viewport()->rect());
    if (drawn.isEmpty()) return {};
    return {view->viewport()->mapToGlobal(drawn.topLeft()), drawn.size()};
}

void CMainFrame::cascade_views() {
    std::vector<CChildFrame*> frames = child_frames();
    if (frames.empty()) return;
    // The active window ends on top of the pile.
    CChildFrame* active = active_child();
    std::stable_partition(frames.begin(), frames.end(), [active](const CChildFrame* child) { return child != active; });
    const QSize area = m_mdi->viewport()->size();
    const int step =
        std::max(frames.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, frames.front()) +
                     frames.front()->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frames.front()),
                 8);
    const int count = int(frames.size());
    // Each window keeps at least two thirds of the area, however many there
    // are, and leaves a step free below and right of it; where the steps run
    // out of room the pile starts again at the top.
    const QSize size(std::max(area.width() - step * count, area.width() * 2 / 3),
                     std::max(area.height() - step * count, area.height() * 2 / 3));
    const int per_pile =
        std::max(1, std::min((area.width() - size.width()) / step + 1, (area.height() - size.height()) / step + 1));
    for (int i = 0; i < count; ++i) {
        CChildFrame* child = frames[std::size_t(i)];
        if (child->isMinimized() || child->isMaximized()) child->showNormal();
        const int offset = (i % per_pile) * step;
        child->setGeometry(QRect(QPoint(offset, offset), size));
        child->raise();
    }
    m_mdi->setActiveSubWindow(frames.back());
}

// The open flowchart windows at the end of the Window menu, numbered, the
// active one checked; choosing one brings it to the front.
void CMainFrame::list_windows(QMenu& menu) {
    for (QAction* action : menu.actions())
        if (action->property("windowListEntry").toBool()) {
            menu.removeAction(action);
            action->deleteLater();
        }
    const std::vector<CChildFrame*> frames = child_frames();
    if (frames.empty()) return;
    QAction* separator = menu.addSeparator();
    separator->setProperty("windowListEntry", true);
    CChildFrame* active = active_child();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        CChildFrame* child = frames[i];
        QAction* entry = menu.addAction(QString("&%1 %2").arg(i + 1).arg(child->windowTitle()));
        entry->setProperty("windowListEntry", true);
        entry->setCheckable(true);
        entry->setChecked(child == active);
        connect(entry, &QAction::triggered, this, [this, child] {
            for (CChildFrame* open : child_frames())
                if (open == child) {
                    if (child->isMinimized()) child->showNormal();
                    m_mdi->setActiveSubWindow(child);
                    return;
                }
        });
    }
}

CChildFrame* CMainFrame::active_child() const {
    auto* child = dynamic_cast<CChildFrame*>(m_mdi->activeSubWindow());
    if (child != nullptr && !child->is_dismissed()) return child;
    // The area forgets its active window while the frame is not the active
    // window; the newest shown flowchart window stands in then.
    const QList<QMdiSubWindow*> order = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        auto* candidate = dynamic_cast<CChildFrame*>(*it);
        if (candidate != nullptr && !candidate->is_dismissed()) return candidate;
    }
    return nullptr;
}

std::vector<CChildFrame*> CMainFrame::child_frames() const {
    std::vector<CChildFrame*> frames;
    for (QMdiSubWindow* window : m_mdi->subWindowList()) {
        auto* child = dynamic_cast<CChildFrame*>(window);
        if (child != nullptr && !child->is_dismissed()) frames.push_back(child);
    }
    return frames;
}

void CMainFrame::update_title() {
    if (m_destroying) return;
    std::string title = app_string(IDS_APP_TITLE);
    if (m_owner.GetDocument() != nullptr) {
        const CChildFrame* child = active_child();
        if (child != nullptr && child->isMaximized()) {
            title += " - [" + child->windowTitle().toStdString() + "]";
        } else {
            title += " - " + m_owner.document_title();
        }
        // Changes not yet saved are marked, as editors mark them.
        if (m_owner.GetDocument()->IsModified()) title += " *";
    }
    setWindowTitle(QString::fromStdString(title));
}

// ---- relayed messages ----

void CMainFrame::on_icon_drop(int command_id, QPoint screen) {
    if (CChildFrame* child = active_child()) child->get_view()->DropNewIcon(command_id, screen);
}

void CMainFrame::on_icon_drag_over(bool moving, QPoint screen) {
    if (CChildFrame* child = active_child()) child->get_view()->ShowDragFeedback(moving, screen);
}

void CMainFrame::on_icon_drag_start() {
    if (CChildFrame* child = active_child()) child->get_view()->BeginToolboxDrag();
}

void CMainFrame::OnSimTimer() {
    if (m_owner.GetDocument() == nullptr || !m_owner.IsSimulating()) return;
    m_owner.SimulationTick();
}

}  // namespace tessarin

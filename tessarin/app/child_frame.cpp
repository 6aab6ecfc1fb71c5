#include "tessarin/app/child_frame.h"

#include "tessarin/app/app_strings.h"
#include "tessarin/document/document.h"
#include "tessarin/document/strings.h"

#include <QCloseEvent>

namespace tessarin {

CChildFrame::CChildFrame(CKelvarDoc& document, std::unique_ptr<FlowchartView> view, Host host, QWidget* parent)
    : QMdiSubWindow(parent), m_document(document), m_view(std::move(view)),
      m_view_commands(std::make_unique<ViewCommands>(*m_view)), m_host(std::move(host)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(m_view->widget());
    update_caption();
}

CChildFrame::~CChildFrame() { DropView(); }

void CChildFrame::DropView() {
    // The widget belongs to this window; the view object goes after it.
    QWidget* shown = widget();
    setWidget(nullptr);
    delete shown;
    m_view_commands.reset();
    m_view.reset();
}

bool CChildFrame::shows_main_macro() const {
    return m_view != nullptr && m_view->GetFlowline() != nullptr && m_view->GetFlowline() != nullptr &&
           m_view->GetFlowline() == m_document.GetMainMacro();
}

std::string CChildFrame::view_title() const {
    if (shows_main_macro()) return m_host.document_title() + " - " + tessarin_string(IDS_MAIN_MACRO);
    const KVFlowline* flowline = m_view != nullptr ? m_view->GetFlowline() : nullptr;
    return app_string(IDS_OTHER_MACRO) + " - " + (flowline != nullptr ? flowline->GetName() : std::string());
}

void CChildFrame::update_caption() { setWindowTitle(QString::fromStdString(view_title())); }

void CChildFrame::Dismiss() {
    if (is_dismissed()) return;
    hide();
    DropView();
    deleteLater();
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    if (is_dismissed()) {
        QMdiSubWindow::closeEvent(event);
        return;
    }
    m_host.save_placements();
    // The main macro's window stands for the document: closing it closes
    // every window of the document, this one among them, unless the user
    // cancels the save question.
    if (shows_main_macro() && !m_host.close_document()) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

}  // namespace tessarin

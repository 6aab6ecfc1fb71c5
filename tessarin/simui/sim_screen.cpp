#include "tessarin/simui/sim_screen.h"

#include "tessarin/document/document.h"
#include "tessarin/document/flowline.h"
#include "tessarin/simui/sim_windows.h"
#include "tessarin/ui/kelvar_view.h"

bool is_icon_in_view(const CKelvarView& view, const KVCommand& icon) {
    // y grows upward: a rectangle's top is its larger y.
    const KVRect visible = view.GetVisibleRect();
    const KVRect body = icon.GetIconRect();
    return body.left >= visible.left && body.right <= visible.right && body.top <= visible.top &&
           body.bottom >= visible.bottom;
}

SimScreen::SimScreen(CKelvarDoc& document, SimWindows windows, std::function<CKelvarView*(const KVFlowline&)> open_view)
    : m_document(document), m_windows(windows), m_open_view(std::move(open_view)) {}

void SimScreen::icon_highlighted(KVCommand&, bool) {
    if (m_view != nullptr) m_view->viewport()->update();
}

void SimScreen::ShowMacro(const KVFlowline& macro, const KVCommand* icon) {
    CKelvarView* view = m_open_view ? m_open_view(macro) : nullptr;
    m_view = view;
    if (view == nullptr || icon == nullptr || view->GetFlowline() == nullptr) return;
    // The icons lie where the last drawing put them; place them now so that
    // the icon's rectangle is current even before the view has painted.
    view->GetFlowline()->place(KVFlowline::VIEW_ORIGIN.x, KVFlowline::VIEW_ORIGIN.y);
    if (!is_icon_in_view(*view, *icon)) {
        const KVRect body = icon->GetIconRect();
        view->CentreOnLogical((body.left + body.right) / 2, (body.top + body.bottom) / 2);
    }
}

void SimScreen::call_stack_changed(const std::vector<std::string>& names) {
    if (m_windows.call_stack != nullptr) m_windows.call_stack->Fill(names);
}

void SimScreen::variables_changed() {
    if (m_windows.variables != nullptr) m_windows.variables->RefreshValues();
}

void SimScreen::chip_changed() {
    if (m_windows.pic != nullptr) m_windows.pic->RedrawPins();
}

void SimScreen::analogue_changed(const KVAnalogueChannels& channels) {
    if (m_windows.analogue != nullptr) m_windows.analogue->UpdateValues(channels);
}

void SimScreen::show_window(Window window, bool show) {
    switch (window) {
    case CallStackWindow:
        if (m_windows.call_stack != nullptr) m_windows.call_stack->setVisible(show);
        break;
    case VariablesWindow:
        if (m_windows.variables == nullptr) break;
        if (show) m_windows.variables->SetVariables(&m_document.get_variables());
        m_windows.variables->setVisible(show);
        break;
    case AnalogueWindow:
        if (m_windows.analogue == nullptr) break;
        {
            const KVDevice* device = m_document.GetDevice();
            m_windows.analogue->Setup(device != nullptr ? device->GetADCCount() : 0, show);
        }
        m_windows.analogue->setVisible(show);
        break;
    }
}

void SimScreen::set_windows_available(bool available) {
    if (m_windows.call_stack != nullptr) m_windows.call_stack->SetAvailable(available);
    if (m_windows.variables != nullptr) m_windows.variables->SetAvailable(available);
}

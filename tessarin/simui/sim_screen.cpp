#include "tessarin/simui/sim_screen.h"

#include "tessarin/document/device.h"
#include "tessarin/document/document.h"
#include "tessarin/document/flowline.h"
#include "tessarin/simui/sim_windows.h"
#include "tessarin/ui/kelvar_view.h"

#include <QScrollBar>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>

bool is_icon_in_view(const CKelvarView& view, const KVCommand& icon) {
    // y grows upward: a rectangle's top is its larger y.
    const KVRect visible = view.GetVisibleRect();
    const KVRect body = icon.GetIconRect();
    return body.left >= visible.left && body.right <= visible.right && body.top <= visible.top &&
           body.bottom >= visible.bottom;
}

void show_icon_clear_of(CKelvarView& view, const KVCommand& icon, const std::vector<QRect>& covering) {
    const KVRect body = icon.GetIconRect();
    // The body in viewport pixels (y grows downward there).
    const QRect at = QRect(view.LogicalToDevice({body.left, body.top}), view.LogicalToDevice({body.right, body.bottom}))
                         .normalized();
    QWidget& viewport = *view.viewport();
    const QRect shown = viewport.rect();
    const auto clear = [&](const QRect& place) {
        if (!shown.contains(place)) return false;
        const QRect on_screen(viewport.mapToGlobal(place.topLeft()), place.size());
        return std::none_of(covering.begin(), covering.end(),
                            [&](const QRect& window) { return window.intersects(on_screen); });
    };
    if (clear(at)) return;
    QScrollBar& across = *view.horizontalScrollBar();
    QScrollBar& down = *view.verticalScrollBar();
    // The scrolls tried: across, none or the one that centres the icon; down,
    // every place of the icon from the top of the view to its bottom, the
    // nearest to where the icon is first. A scroll the bars cannot make
    // leaves the icon elsewhere, so each is tried as the bars would take it.
    const int centre_dx = at.center().x() - shown.center().x();
    std::vector<int> downs;
    const int step = std::max(1, at.height() / 4);
    for (int top = 0; top + at.height() <= shown.height(); top += step) downs.push_back(at.top() - top);
    std::stable_sort(downs.begin(), downs.end(), [](int a, int b) { return std::abs(a) < std::abs(b); });
    // An icon near the end of the drawing may find no clear place within the
    // scroll range (the END icon under the Variables window): the view then
    // scrolls past the end of the drawing, as far as needed.
    for (const bool past_end : {false, true}) {
        for (const int dx : {0, centre_dx}) {
            const int x = std::max(across.value() + dx, across.minimum());
            const int clamped_x = past_end ? x : std::min(x, across.maximum());
            for (const int dy : downs) {
                const int y = std::max(down.value() + dy, down.minimum());
                const int clamped_y = past_end ? y : std::min(y, down.maximum());
                if (!clear(at.translated(across.value() - clamped_x, down.value() - clamped_y))) continue;
                if (past_end) {
                    view.AllowScrollPastEnd(
                        QSize(std::max(0, clamped_x - across.maximum()), std::max(0, clamped_y - down.maximum())));
                }
                across.setValue(clamped_x);
                down.setValue(clamped_y);
                return;
            }
        }
    }
    if (!is_icon_in_view(view, icon)) view.CentreOnLogical((body.left + body.right) / 2, (body.top + body.bottom) / 2);
}

SimScreen::SimScreen(CKelvarDoc& document, SimWindows windows, std::function<CKelvarView*(const KVFlowline&)> open_view)
    : m_document(document), m_windows(windows), m_open_view(std::move(open_view)) {
    m_pins_while_free.setInterval(PINS_WHILE_FREE_MS);
    QObject::connect(&m_pins_while_free, &QTimer::timeout, [this] {
        // The end of the simulation stops the showing as a halt does.
        const KVDevice* device = m_document.GetDevice();
        if (device == nullptr || !device->IsSimulating()) {
            m_pins_while_free.stop();
            return;
        }
        chip_changed();
    });
}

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
    show_icon_clear_of(*view, *icon, covering_windows());
}

std::vector<QRect> SimScreen::covering_windows() const {
    std::vector<QRect> windows;
    for (const QWidget* window : std::initializer_list<const QWidget*>{m_windows.pic, m_windows.call_stack,
                                                                       m_windows.variables, m_windows.analogue}) {
        if (window != nullptr && window->isVisible()) windows.push_back(window->frameGeometry());
    }
    return windows;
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
    // Unavailable while the simulation runs free, available when it halts.
    if (available)
        m_pins_while_free.stop();
    else
        m_pins_while_free.start();
}

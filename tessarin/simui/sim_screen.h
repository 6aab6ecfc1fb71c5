// The screens of a simulation in the program: the current icon highlighted in
// the view of its macro (opened and brought forward when needed, scrolled so
// that the icon lies inside the visible part), and the PIC, call stack,
// variables and analogue windows kept up to date, shown, hidden and made
// unavailable as the simulation control asks.
#pragma once

#include "tessarin/sim/sim_services.h"

#include <QRect>
#include <QTimer>

#include <functional>
#include <vector>

class CKelvarDoc;
class CKelvarView;
class KVCommand;
class KVFlowline;
class PicWindow;
class CallStackWindow;
class VariablesWindow;
class AnalogueWindow;

// The simulation windows the screen keeps up to date.
struct SimWindows {
    PicWindow* pic = nullptr;
    ::CallStackWindow* call_stack = nullptr;
    ::VariablesWindow* variables = nullptr;
    ::AnalogueWindow* analogue = nullptr;
};

// Whether the icon's body lies wholly inside the view's visible rectangle.
bool is_icon_in_view(const CKelvarView& view, const KVCommand& icon);

// Scrolls the view, as little as it can, so that the icon's body lies in the
// visible part and under none of the windows (screen rectangles) that float
// over it; where no place is clear of them the icon comes to the centre.
void show_icon_clear_of(CKelvarView& view, const KVCommand& icon, const std::vector<QRect>& covering);

class SimScreen : public KVSimObserver {
public:
    // How often the PIC window shows the pins while the simulation runs free.
    static constexpr int PINS_WHILE_FREE_MS = 250;

    // open_view: the view of a macro, opened when needed and brought forward.
    SimScreen(CKelvarDoc& document, SimWindows windows, std::function<CKelvarView*(const KVFlowline&)> open_view);

    // The view the current icon was last shown in.
    CKelvarView* current_view() const { return m_view; }

    void icon_highlighted(KVCommand& icon, bool current) override;
    void ShowMacro(const KVFlowline& macro, const KVCommand* icon) override;
    void call_stack_changed(const std::vector<std::string>& names) override;
    void variables_changed() override;
    void chip_changed() override;
    void analogue_changed(const KVAnalogueChannels& channels) override;
    void show_window(Window window, bool show) override;
    void set_windows_available(bool available) override;

protected:
    // The screen rectangles of the shown windows that float over the views.
    virtual std::vector<QRect> covering_windows() const;

private:
    CKelvarDoc& m_document;
    SimWindows m_windows;
    std::function<CKelvarView*(const KVFlowline&)> m_open_view;
    CKelvarView* m_view = nullptr;
    // Running free, the engine redraws nothing at its steps; the pins are
    // still shown a few times a second, so that a pin a component drives (a
    // switch held down) shows without a pause.
    QTimer m_pins_while_free;
};

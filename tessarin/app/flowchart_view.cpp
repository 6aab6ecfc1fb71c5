/*
 * Adapts a CKelvarView to the FlowchartView interface: the factory returns a pane that creates the
 * view and hands calls on to it, and ViewCommands turns the pane's optional answer into the bool
 * and out-parameter of the command route.
 */
#include "tessarin/app/flowchart_view.h"

#include "tessarin/ui/kelvar_view.h"

namespace tessarin {

bool ViewCommands::on_update_command(int id, CommandState& state) {
    const std::optional<CommandState> answer = m_view.update_command(id);
    // For an id the view does not handle, the caller's state stays as it came in and the result is
    // false.
    if (answer) state = *answer;
    return answer.has_value();
}

namespace {

// The flowchart view; its widget is owned by the window that shows it.
class KelvarViewPane : public FlowchartView {
public:
    KelvarViewPane(CKelvarDoc& document, KVFlowline& flowline, QWidget* parent)
        : m_view(new CKelvarView(document, parent)) {
        // The flowline goes in before the first update, so that update already has one to work
        // with.
        m_view->SetFlowline(&flowline);
        m_view->OnInitialUpdate();
    }
    QWidget* widget() override { return m_view; }
    KVFlowline* GetFlowline() const override { return m_view->GetFlowline(); }
    bool on_command(int id) override { return m_view->on_command(id); }
    std::optional<CommandState> update_command(int id) const override {
        const auto state = m_view->update_command(id);
        if (!state) return std::nullopt;
        return CommandState{state->enabled, state->checked};
    }
    void BeginToolboxDrag() override { m_view->BeginToolboxDrag(); }
    void ShowDragFeedback(bool continuing, QPoint screen) override { m_view->ShowDragFeedback(continuing, screen); }
    bool DropNewIcon(int command_id, QPoint screen) override { return m_view->DropNewIcon(command_id, screen); }
    void show_icon(const KVCommand& icon, bool fully_visible) override { m_view->show_icon(icon, fully_visible); }
    void redraw() override { m_view->redraw(); }

private:
    // The pane does not delete the widget; its methods may be called just as long as the widget
    // lives.
    CKelvarView* m_view;
};

}  // namespace

std::unique_ptr<FlowchartView> make_kelvar_view(CKelvarDoc& document, KVFlowline& flowline, QWidget* parent) {
    return std::make_unique<KelvarViewPane>(document, flowline, parent);
}

}  // namespace tessarin

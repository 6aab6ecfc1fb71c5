#include "tessarin/app/flowchart_view.h"

#include "tessarin/ui/kelvar_view.h"

namespace tessarin {

bool ViewCommands::OnUpdateCommand(int id, CommandState& state) {
    const std::optional<CommandState> answer = m_view.UpdateCommand(id);
    if (answer) state = *answer;
    return answer.has_value();
}

namespace {

// The flowchart view; its widget is owned by the window that shows it.
class KelvarViewPane : public FlowchartView {
public:
    KelvarViewPane(CKelvarDoc& document, KVFlowline& flowline, QWidget* parent)
        : m_view(new CKelvarView(document, parent)) {
        m_view->SetFlowline(&flowline);
        m_view->OnInitialUpdate();
    }
    QWidget* Widget() override { return m_view; }
    KVFlowline* GetFlowline() const override { return m_view->GetFlowline(); }
    bool OnCommand(int id) override { return m_view->OnCommand(id); }
    std::optional<CommandState> UpdateCommand(int id) const override {
        const auto state = m_view->UpdateCommand(id);
        if (!state) return std::nullopt;
        return CommandState{state->enabled, state->checked};
    }
    void BeginToolboxDrag() override { m_view->BeginToolboxDrag(); }
    void ShowDragFeedback(bool continuing, QPoint screen) override { m_view->ShowDragFeedback(continuing, screen); }
    bool DropNewIcon(int command_id, QPoint screen) override { return m_view->DropNewIcon(command_id, screen); }
    void ShowIcon(const KVCommand& icon, bool fully_visible) override { m_view->ShowIcon(icon, fully_visible); }
    void Redraw() override { m_view->Redraw(); }

private:
    CKelvarView* m_view;
};

}  // namespace

std::unique_ptr<FlowchartView> MakeKelvarView(CKelvarDoc& document, KVFlowline& flowline, QWidget* parent) {
    return std::make_unique<KelvarViewPane>(document, flowline, parent);
}

}  // namespace tessarin

// What the frames need of a flowchart view: its widget, the flowline it shows,
// its commands and the toolbox's relayed drag. The program makes its views
// through a factory, so the frames do not depend on how a view draws.
#pragma once

#include "tessarin/app/command_router.h"

#include <QPoint>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class CKelvarDoc;
class KVCommand;
class KVFlowline;
class QWidget;

namespace tessarin {

class FlowchartView {
public:
    virtual ~FlowchartView() = default;
    // The view's widget (owned by the view's child frame once it is shown).
    virtual QWidget* widget() = 0;
    virtual KVFlowline* GetFlowline() const = 0;
    // Commands by id; false for an id the view does not handle.
    virtual bool on_command(int id) = 0;
    // Nothing for an id the view does not handle.
    virtual std::optional<CommandState> update_command(int id) const = 0;
    // The command toolbox's drag in screen coordinates.
    virtual void BeginToolboxDrag() = 0;
    virtual void ShowDragFeedback(bool continuing, QPoint screen) = 0;
    virtual bool DropNewIcon(int command_id, QPoint screen) = 0;
    // Scrolls the icon into sight (see CKelvarView::show_icon) and redraws.
    virtual void show_icon(const KVCommand& /*icon*/, bool /*fully_visible*/) {}
    virtual void redraw() {}
};

// Makes the view of a flowline of the document, with the widget's parent.
using ViewFactory =
    std::function<std::unique_ptr<FlowchartView>(CKelvarDoc& document, KVFlowline& flowline, QWidget* parent)>;

// The program's flowchart view (the editing view of the flowline) behind this
// interface, its first update done.
std::unique_ptr<FlowchartView> make_kelvar_view(CKelvarDoc& document, KVFlowline& flowline, QWidget* parent);

// The view as a receiver on the command route.
class ViewCommands : public CommandTarget {
public:
    explicit ViewCommands(FlowchartView& view) : m_view(view) {}
    bool on_command(int id) override { return m_view.on_command(id); }
    bool on_update_command(int id, CommandState& state) override;
    bool has_command(int id) const override { return m_view.update_command(id).has_value(); }

private:
    FlowchartView& m_view;
};

}  // namespace tessarin

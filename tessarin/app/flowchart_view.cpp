#include "tessarin/app/flowchart_view.h"

#include "tessarin/document/flowline.h"

#include <QPainter>
#include <QWidget>

namespace tessarin {

bool ViewCommands::OnUpdateCommand(int id, CommandState& state) {
    const std::optional<CommandState> answer = m_view.UpdateCommand(id);
    if (answer) state = *answer;
    return answer.has_value();
}

namespace {

class PlainPage : public QWidget {
public:
    PlainPage(const KVFlowline& flowline, QWidget* parent) : QWidget(parent), m_flowline(flowline) {
        setAutoFillBackground(true);
        QPalette page = palette();
        page.setColor(QPalette::Window, Qt::white);
        setPalette(page);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignTop | Qt::AlignHCenter,
                         QString::fromStdString(m_flowline.GetName()));
    }

private:
    const KVFlowline& m_flowline;
};

class PlainView : public FlowchartView {
public:
    PlainView(KVFlowline& flowline, QWidget* parent) : m_flowline(flowline), m_page(new PlainPage(flowline, parent)) {}
    QWidget* Widget() override { return m_page; }
    KVFlowline* GetFlowline() const override { return &m_flowline; }
    bool OnCommand(int) override { return false; }
    std::optional<CommandState> UpdateCommand(int) const override { return std::nullopt; }
    void BeginToolboxDrag() override {}
    void ShowDragFeedback(bool, QPoint) override {}
    bool DropNewIcon(int, QPoint) override { return false; }

private:
    KVFlowline& m_flowline;
    QWidget* m_page;
};

}  // namespace

std::unique_ptr<FlowchartView> MakePlainView(CKelvarDoc&, KVFlowline& flowline, QWidget* parent) {
    return std::make_unique<PlainView>(flowline, parent);
}

}  // namespace tessarin

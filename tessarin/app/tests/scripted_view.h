// A flowchart view for the application's tests: it handles the commands a
// test gives it, with the states the test sets, and records what it was asked.
#pragma once

#include "tessarin/app/flowchart_view.h"
#include "tessarin/document/flowline.h"

#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace app_test {

class ScriptedView : public tessarin::FlowchartView {
public:
    ScriptedView(KVFlowline& flowline, QWidget* parent) : m_flowline(flowline), m_widget(new QWidget(parent)) {
        m_widget->setMinimumSize(200, 150);
    }
    QWidget* widget() override { return m_widget; }
    KVFlowline* GetFlowline() const override { return &m_flowline; }
    bool on_command(int id) override {
        if (!states.count(id)) return false;
        log.push_back("command " + std::to_string(id));
        return true;
    }
    std::optional<tessarin::CommandState> update_command(int id) const override {
        const auto found = states.find(id);
        if (found == states.end()) return std::nullopt;
        return found->second;
    }
    void BeginToolboxDrag() override { log.push_back("drag start"); }
    void ShowDragFeedback(bool continuing, QPoint screen) override {
        log.push_back("drag " + std::to_string(continuing) + " " + std::to_string(screen.x()) + "," +
                      std::to_string(screen.y()));
    }
    bool DropNewIcon(int command_id, QPoint screen) override {
        log.push_back("drop " + std::to_string(command_id) + " " + std::to_string(screen.x()) + "," +
                      std::to_string(screen.y()));
        return true;
    }

    // The commands this view handles, with their states.
    std::map<int, tessarin::CommandState> states;
    std::vector<std::string> log;

private:
    KVFlowline& m_flowline;
    QWidget* m_widget;
};

}  // namespace app_test

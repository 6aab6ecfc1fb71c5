// CChildFrame: the window around one flowchart view inside the main frame.
// Closing the main macro's window closes the document (after the save
// question); any other macro's window closes alone.
#pragma once

#include "tessarin/app/command_router.h"
#include "tessarin/app/flowchart_view.h"

#include <QMdiSubWindow>

#include <functional>
#include <memory>
#include <string>

class CKelvarDoc;

namespace tessarin {

class CChildFrame : public QMdiSubWindow {
public:
    struct Host {
        // Saves the placements of every remembering window.
        std::function<void()> save_placements;
        // Asks to save and closes the document; false when the user cancelled.
        std::function<bool()> close_document;
        // The document's title.
        std::function<std::string()> document_title;
    };

    CChildFrame(CKelvarDoc& document, std::unique_ptr<FlowchartView> view, Host host, QWidget* parent = nullptr);
    ~CChildFrame() override;

    // Null once dismissed.
    FlowchartView* get_view() const { return m_view.get(); }
    CKelvarDoc& GetDocument() const { return m_document; }
    // The frame's own receiver on the command route.
    CommandTable& commands() { return m_commands; }
    CommandTarget* view_target() { return m_view_commands.get(); }

    // "<document title> - Main" for the main macro, "Macro - <name>" else.
    std::string view_title() const;
    void update_caption();
    bool shows_main_macro() const;

    // The document ends: the view goes at once (it shows the document's
    // contents), the window soon after, without questions.
    void Dismiss();
    bool is_dismissed() const { return m_view == nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void DropView();

    CKelvarDoc& m_document;
    std::unique_ptr<FlowchartView> m_view;
    std::unique_ptr<ViewCommands> m_view_commands;
    Host m_host;
    CommandTable m_commands;
};

}  // namespace tessarin

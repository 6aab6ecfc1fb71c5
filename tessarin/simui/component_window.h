// The window of an attached component: the control drawn at (10, 10) with a
// ">" button at the top right that opens the Components menu, the pointer and
// keys passed on to the control, and the property frame through which the
// component's own page edits its named properties.
#pragma once

#include "components/interface/component.h"
#include "tessarin/simui/component_commands.h"
#include "tessarin/simui/frame_paced_update.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CKelvarDoc;
class KVComponent;
class QComboBox;
class QKeyEvent;
class QMenu;
class QPushButton;

// What a component window needs of the frame that owns it.
class ComponentWindowHost {
public:
    virtual ~ComponentWindowHost() = default;
    virtual CKelvarDoc& Document() = 0;
    virtual bool IsSimulating() const = 0;
    // The component becomes the one the Components menu acts on.
    virtual void select_component(KVComponent* component) = 0;
    // A Components menu command, routed to the frame.
    virtual void on_component_command(int command) = 0;
    // Places the window with its top right corner at the frame's.
    virtual void place_top_right(QWidget& window) = 0;
    // False while the window stands where the frame placed it (the window
    // system drawing its frame or settling it there); true once the user
    // took it elsewhere.
    virtual bool moved_by_user(QWidget& window) = 0;
};

class CComponentWnd : public QWidget, public tessarin::IControlSite {
public:
    CComponentWnd(KVComponent& component, ComponentWindowHost& host, QWidget* owner = nullptr);
    ~CComponentWnd() override;

    KVComponent& get_component() const { return m_component; }
    // Shows the window; the first time it takes the component's name as its
    // caption and is laid out, every later time the document is marked
    // modified (whether the window shows is part of the document).
    void show_first();
    // The first time: the caption and the layout, without showing (a window
    // of a document being read, placed before it shows); later nothing.
    void Prepare();
    bool was_laid_out() const { return m_laid_out; }
    // Sizes the window around the control and the button and places it at
    // the frame's top right.
    void Layout();

    QPushButton* menu_button() const { return m_button; }
    // Opens the Components menu below the button without waiting; it stays
    // reachable through last_menu until the next one.
    void open_components_menu();
    QMenu* last_menu() const { return m_menu.get(); }
    // Where the control lies in the window.
    QRect control_rect() const;
    // The width the window needs for its caption to show whole.
    int caption_width() const;
    // Lets go of the control before its component is destroyed (the window
    // then draws nothing); Attach takes it up again when it stays.
    void Detach();
    void Attach();

    // IControlSite.
    // The control changes with the simulation's steps: it is redrawn once
    // per displayed frame at most.
    void Invalidate() override { m_paced_update.request(); }
    void extent_changed() override { update(); }
    std::uint32_t background_colour() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    tessarin::ITessarinControl* Control() const;
    void forward_mouse(QMouseEvent* event, bool down);

    KVComponent& m_component;
    ComponentWindowHost& m_host;
    QPushButton* m_button;
    std::unique_ptr<QMenu> m_menu;
    bool m_laid_out = false;
    bool m_detached = false;
    FramePacedUpdate m_paced_update{*this};
};

// The property frame ("Edit Component") holding the page a component's
// control describes: a list of its named properties, each chosen from the
// values the page offers, or the page's text when the component has nothing
// to adjust. Its Help button (control 1136) calls help, which shows the
// frame's topic.
class ComponentPropertyFrame : public QDialog {
public:
    ComponentPropertyFrame(tessarin::ITessarinControl& control, tessarin::PropertyPage page, std::function<void()> help,
                           QWidget* owner = nullptr);
    QComboBox* combo(int choice) const { return m_combos[static_cast<std::size_t>(choice)]; }
    QPushButton* apply_button() const { return m_apply; }
    // Puts the chosen values into the control; false (with a message naming
    // the property) when the control refused one.
    bool Apply();

private:
    tessarin::ITessarinControl& m_control;
    const tessarin::PropertyPage m_page;
    std::vector<QComboBox*> m_combos;
    QPushButton* m_apply;
};

// The Components menu's Properties command: the component's page in the
// property frame, run by run_dialog; the document is marked modified, the
// component refreshed and its window (when given) laid out again. A component
// without a page gets IDS_NO_COMPONENT_PROPERTIES.
// The frame's Help button calls help.
void EditComponentProperties(CKelvarDoc& document, KVComponent& component, CComponentWnd* window,
                             const std::function<int(QDialog&)>& run_dialog, const std::function<void()>& help,
                             QWidget* owner);

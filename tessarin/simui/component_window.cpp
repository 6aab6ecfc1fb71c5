/*
 * Gives each attached component a tool window that draws the component's control and passes mouse
 * and key input to it, and a dialog that edits the control's properties. Input and paint events
 * look the control up afresh through Control(), so a detached window simply stops serving it. The
 * window registers itself as the control's site, and that link must be cut before either side goes
 * away. One flag, m_laid_out, separates placements made by the program from moves made by the
 * user, which mark the document modified. Property edits go from the dialog's combo boxes into the
 * control, after which the component is refreshed and the window laid out again.
 */
#include "tessarin/simui/component_window.h"

#include "tessarin/document/document.h"
#include "tessarin/document/requests.h"
#include "tessarin/host/component_host.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The control sits this far from the window's top left corner.
constexpr int CONTROL_MARGIN = 10;
// The buttons a window manager may draw on one side of a caption (minimise,
// maximise and close, even where the window asks for close alone).
constexpr int CAPTION_BUTTONS = 3;

// Values are distinct bits: left 1, right 2, middle 4. Other buttons give 0, and the event still
// reaches the control with that 0.
int control_button(Qt::MouseButton button) {
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

}  // namespace

CComponentWnd::CComponentWnd(KVComponent& component, ComponentWindowHost& host, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_component(component), m_host(host), m_button(new QPushButton(QStringLiteral(">"), this)) {
    m_button->setDefault(true);
    m_button->setFixedSize(20, 20);
    setFocusPolicy(Qt::StrongFocus);
    QObject::connect(m_button, &QPushButton::clicked, [this] { open_components_menu(); });
    // Done last, when the button and the other members exist, since the control may call back into
    // this window once it has a site.
    if (tessarin::ITessarinControl* control = Control()) control->set_site(this);
}

// After Detach, Control() returns null without touching m_component, so the component may already
// be destroyed by the time this runs.
CComponentWnd::~CComponentWnd() {
    if (tessarin::ITessarinControl* control = Control()) control->set_site(nullptr);
}

void CComponentWnd::Detach() {
    // The site is cleared before the flag is set: once m_detached is true, Control() returns null
    // and the control could no longer be reached.
    if (tessarin::ITessarinControl* control = Control()) control->set_site(nullptr);
    m_detached = true;
}

void CComponentWnd::Attach() {
    // The reverse order of Detach: the flag must fall first, or Control() would return null and
    // the site would not be set.
    m_detached = false;
    if (tessarin::ITessarinControl* control = Control()) control->set_site(this);
}

// The detached test comes before any use of m_component, which may be gone by then. Callers must
// expect null, also for a component without an object or control.
tessarin::ITessarinControl* CComponentWnd::Control() const {
    if (m_detached) return nullptr;
    tessarin::ITessarinComponent* object = m_component.get_component();
    return object != nullptr ? object->Control() : nullptr;
}

QRect CComponentWnd::control_rect() const {
    // These zeros stay when there is no control, giving an empty rectangle at (10, 10).
    std::int32_t w = 0;
    std::int32_t h = 0;
    if (tessarin::ITessarinControl* control = Control()) control->GetExtent(&w, &h);
    return {CONTROL_MARGIN, CONTROL_MARGIN, w, h};
}

void CComponentWnd::show_first() {
    if (m_laid_out) {
        m_host.Document().SetModifiedFlag();
        show();
        return;
    }
    // Laid out and placed before it shows: the window manager maps it at
    // its size and place at once, not first where it would put a window of
    // its own choosing.
    Prepare();
    show();
}

// m_laid_out is set only after Layout, so the first placement does not count as a move by the
// user.
void CComponentWnd::Prepare() {
    if (m_laid_out) return;
    setWindowTitle(QString::fromStdString(m_component.get_display_name()));
    Layout();
    m_laid_out = true;
}

int CComponentWnd::caption_width() const {
    // Window managers draw captions in a bold face, often centred between a
    // menu button on the left and the buttons on the right, so the room of
    // the wider side is kept on both; a button is about as wide as the
    // caption's bar is high, and that about as high as the style's.
    QFont font = QApplication::font();
    font.setBold(true);
    const int text = QFontMetrics(font).horizontalAdvance(windowTitle());
    const int bar = std::max(style()->pixelMetric(QStyle::PM_TitleBarHeight), QFontMetrics(font).height() + 8);
    // For example, a text 120 wide and a bar 24 high give 120 + 2 * 3 * 24 + 2 * 10 = 284.
    return text + 2 * CAPTION_BUTTONS * bar + 2 * CONTROL_MARGIN;
}

void CComponentWnd::Layout() {
    const QRect control = control_rect();
    const QSize button = m_button->size();
    // Wide enough for the control and its button, and for the caption whole.
    setFixedSize(std::max(control.width() + button.width() + 30, caption_width()), control.height() + 20);
    // The 30 added to the width above is 10 left of the control, 10 between it and the button, and
    // 10 right of the button. A control 200 wide gives 250: it ends at 210 and the button starts
    // at 220. If the caption needs more, the button moves right with the edge.
    m_button->move(width() - button.width() - 10, 10);
    // A placement that follows from the layout is not the user's move.
    const bool was_laid_out = m_laid_out;
    // moveEvent tests this flag. The old value is put back rather than true, because on the call
    // from Prepare the window is not yet laid out.
    m_laid_out = false;
    m_host.place_top_right(*this);
    m_laid_out = was_laid_out;
    update();
}

void CComponentWnd::open_components_menu() {
    // Selected before the menu opens, because on_component_command passes only the command number
    // and the host acts on the selected component.
    m_host.select_component(&m_component);
    // popup returns at once, so the menu has to outlive this call as a member. Assigning a new one
    // destroys the previous menu.
    m_menu = std::make_unique<QMenu>(this);
    const bool simulating = m_host.IsSimulating();
    struct Entry {
        const char* text;
        int command;
    };
    static constexpr Entry ENTRIES[] = {{"&Delete", ID_COMPONENT_DELETE},
                                        {"&Component Connections...", ID_COMPONENT_CONNECTIONS},
                                        {"&Properties...", ID_COMPONENT_PROPERTIES}};
    for (const Entry& entry : ENTRIES) {
        QAction* action = m_menu->addAction(QString::fromUtf8(entry.text));
        action->setData(entry.command);
        // The simulation's state is read once, when the menu opens.
        action->setEnabled(!simulating);
        const int command = entry.command;
        QObject::connect(action, &QAction::triggered, [this, command] { m_host.on_component_command(command); });
        if (entry.command == ID_COMPONENT_CONNECTIONS) m_menu->setDefaultAction(action);
    }
    m_menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height())));
    // Enter runs the default entry, not the first one (Delete).
    m_menu->setActiveAction(m_menu->defaultAction());
}

// The mask drops the alpha byte: 0xFFF0F0F0 becomes 0xF0F0F0, with red in the highest of the three
// bytes left.
std::uint32_t CComponentWnd::background_colour() const { return palette().color(QPalette::Window).rgb() & 0xFFFFFFu; }

void CComponentWnd::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    tessarin::ITessarinControl* control = Control();
    if (control == nullptr) return;
    // The control draws from its own (0, 0); forward_mouse subtracts the same margin, so both must
    // change together.
    painter.translate(CONTROL_MARGIN, CONTROL_MARGIN);
    control->Draw(painter);
}

void CComponentWnd::forward_mouse(QMouseEvent* event, bool down) {
    tessarin::ITessarinControl* control = Control();
    // A click at (35, 22) in the window reaches the control as (25, 12). Points outside the
    // control are passed on too, and may be negative.
    const QPoint at = event->position().toPoint() - QPoint(CONTROL_MARGIN, CONTROL_MARGIN);
    if (control == nullptr) return;
    if (down)
        control->mouse_down(control_button(event->button()), at.x(), at.y());
    else
        control->mouse_up(control_button(event->button()), at.x(), at.y());
}

void CComponentWnd::mousePressEvent(QMouseEvent* event) {
    forward_mouse(event, true);
    QWidget::mousePressEvent(event);
}

void CComponentWnd::mouseReleaseEvent(QMouseEvent* event) {
    forward_mouse(event, false);
    QWidget::mouseReleaseEvent(event);
}

void CComponentWnd::keyPressEvent(QKeyEvent* event) {
    tessarin::ITessarinControl* control = Control();
    // The control has first claim on a key. Any answer but exactly S_OK leaves the key to Qt's
    // default handling.
    if (control == nullptr || control->key_pressed(event->key(), true) != tessarin::S_OK) QWidget::keyPressEvent(event);
}

void CComponentWnd::keyReleaseEvent(QKeyEvent* event) {
    tessarin::ITessarinControl* control = Control();
    if (control == nullptr || control->key_pressed(event->key(), false) != tessarin::S_OK)
        QWidget::keyReleaseEvent(event);
}

void CComponentWnd::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // The host is asked last, only for a visible window that is not being placed by Layout.
    if (m_laid_out && isVisible() && m_host.moved_by_user(*this)) m_host.Document().SetModifiedFlag();
}

void CComponentWnd::closeEvent(QCloseEvent* event) {
    // The component stays attached; its menu entry shows the window again.
    event->ignore();
    hide();
    m_host.Document().SetModifiedFlag();
}

// ---- property frame ---------------------------------------------------------

ComponentPropertyFrame::ComponentPropertyFrame(tessarin::ITessarinControl& control, tessarin::PropertyPage page,
                                               std::function<void()> help, QWidget* owner)
    : QDialog(owner), m_control(control), m_page(std::move(page)), m_apply(nullptr) {
    setWindowTitle(QStringLiteral("Edit Component"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QString::fromStdString(m_page.caption));
    caption->setObjectName(QStringLiteral("pageCaption"));
    layout->addWidget(caption);
    if (m_page.choices.empty()) {
        auto* text = new QLabel(QString::fromStdString(m_page.text));
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    auto* form = new QFormLayout;
    for (const tessarin::PropertyChoice& choice : m_page.choices) {
        auto* combo = new QComboBox;
        for (const std::string& item : choice.items) combo->addItem(QString::fromStdString(item));
        std::int32_t value = choice.first_value;
        if (tessarin::succeeded(control.get_property(choice.property, &value)))
            combo->setCurrentIndex(value - choice.first_value);
        form->addRow(QString::fromStdString(choice.label), combo);
        // Kept in the order of m_page.choices, as Apply pairs the two by index.
        m_combos.push_back(combo);
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply |
                                         QDialogButtonBox::Help);
    m_apply = buttons->button(QDialogButtonBox::Apply);
    m_apply->setEnabled(false);
    // The button the components' pages name ("select 'Help'").
    QPushButton* help_button = buttons->button(QDialogButtonBox::Help);
    help_button->setText(QStringLiteral("Help"));
    help_button->setObjectName(QStringLiteral("1136"));
    QObject::connect(help_button, &QPushButton::clicked, [help = std::move(help)] {
        if (help) help();
    });
    layout->addWidget(buttons);
    // Connected after the combo boxes got their starting values, so filling them does not enable
    // Apply.
    for (QComboBox* combo : m_combos)
        QObject::connect(combo, &QComboBox::currentIndexChanged, [this] { m_apply->setEnabled(true); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, [this] {
        // When the control refuses a value, the dialog stays open for another choice.
        if (Apply()) accept();
    });
    // Cancel writes nothing, but values already put in with Apply stay in the control.
    QObject::connect(buttons, &QDialogButtonBox::rejected, [this] { reject(); });
    QObject::connect(m_apply, &QPushButton::clicked, [this] { Apply(); });
}

// Writes every choice, changed or not, and stops at the first refusal. Choices before it are then
// already in the control, and the Apply button keeps its state.
bool ComponentPropertyFrame::Apply() {
    for (std::size_t i = 0; i < m_combos.size(); ++i) {
        const tessarin::PropertyChoice& choice = m_page.choices[i];
        const std::int32_t value = m_combos[i]->currentIndex() + choice.first_value;
        if (tessarin::Failed(m_control.put_property(choice.property, value))) {
            Requests().Message("The component refused the value " + std::to_string(value) + " of its property " +
                                   choice.property + ".",
                               RequestIcon::Exclamation);
            return false;
        }
    }
    m_apply->setEnabled(false);
    return true;
}

void EditComponentProperties(CKelvarDoc& document, KVComponent& component, CComponentWnd* window,
                             const std::function<int(QDialog&)>& run_dialog, const std::function<void()>& help,
                             QWidget* owner) {
    tessarin::ITessarinComponent* object = component.get_component();
    tessarin::PropertyPage page;
    if (object == nullptr || object->Control() == nullptr ||
        tessarin::Failed(object->Control()->get_property_page(&page))) {
        Requests().Message(tessarin_host::host_string(tessarin_host::IDS_NO_COMPONENT_PROPERTIES),
                           RequestIcon::Exclamation);
        return;
    }
    {
        // The block ends the dialog, which holds a reference to the control, before the component
        // is refreshed.
        ComponentPropertyFrame frame(*object->Control(), std::move(page), help, owner);
        run_dialog(frame);
    }
    // Marked whatever button closed the dialog, as Apply may have changed values before a Cancel.
    document.SetModifiedFlag();
    if (tessarin::Failed(object->Refresh()))
        Requests().Message("The component " + component.get_display_name() +
                               " failed to refresh after its properties changed.",
                           RequestIcon::Exclamation);
    // Comes after the refresh so that the size is taken from the control's extent as it is then.
    // This also puts the window back at the frame's top right.
    if (window != nullptr) window->Layout();
}

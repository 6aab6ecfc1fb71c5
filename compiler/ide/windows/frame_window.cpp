#include "compiler/ide/windows/frame_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "compiler/devices/catalogue.h"
#include "compiler/support/str.h"
#include "compiler/ide/assemble/assemble.h"
#include "compiler/ide/settings/ide_settings.h"
#include "compiler/ide/settings/ide_start.h"
#include "compiler/ide/settings/plugin_discovery.h"
#include "compiler/ide/settings/settings_file.h"
#include "compiler/ide/settings/tool_commands.h"
#include "compiler/ide/windows/about_dialog.h"
#include "compiler/ide/windows/build_controller.h"
#include "compiler/ide/windows/child_windows.h"
#include "compiler/ide/windows/dialog_help.h"
#include "compiler/ide/windows/dialog_placement.h"
#include "compiler/ide/windows/find_replace.h"
#include "compiler/ide/windows/ide_application.h"
#include "compiler/ide/windows/wizard_dialogs.h"
#include "compiler/ide/windows/options_dialogs.h"
#include "compiler/ide/windows/output_window.h"
#include "platform/file.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "widgets/mdi_background.h"
#include "widgets/page_opening.h"
#include "widgets/standard_pictures.h"
#include "widgets/toolbar_style.h"

namespace {

const char* const FRAME_CAPTION = ENVIRONMENT_NAME;
// The first shows the C files with their headers, which a C window includes.
const QStringList OPEN_FILTERS = {"C and Header Files(*.c *.h)",
                                  "C Files(*.c)",
                                  "H Files(*.h)",
                                  "Asm Files(*.asm)",
                                  "Scn Files(*.scn)",
                                  "All Files(*)"};

CChildWindow* child_of(QMdiSubWindow* sub) { return sub ? dynamic_cast<CChildWindow*>(sub->widget()) : nullptr; }

void stop_message(const std::string& text, const std::string& caption) {
    platform::message_box(text, caption, platform::MessageIcon::Stop);
}

// A picture of the toolbar's size.
QPixmap blank_picture() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The letters of the pictures, drawn as strokes centred on a point: no font
// has to be loaded and laid out to draw a toolbar.
void draw_letter(QPainter& p, char letter, QPointF centre, double height, const QColor& colour) {
    const double h = height / 2;
    p.setPen(QPen(colour, height / 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (letter == 'C') {
        const double w = h * 0.8;
        p.drawArc(QRectF(centre.x() - w, centre.y() - h, 2 * w, 2 * h), 45 * 16, 270 * 16);
        return;
    }
    // 'A': two legs meeting at the top, and the bar between them.
    const double w = h * 0.75;
    const QPointF legs[] = {
        {centre.x() - w, centre.y() + h}, {centre.x(), centre.y() - h}, {centre.x() + w, centre.y() + h}};
    p.drawPolyline(legs, 3);
    p.drawLine(QPointF(centre.x() - w / 2, centre.y() + h / 3), QPointF(centre.x() + w / 2, centre.y() + h / 3));
}

// A chip with its pins: Program's picture; the program's own picture, which
// every window of the environment shows, has a C on it.
QIcon chip_picture(bool lettered) {
    QPixmap pixmap = blank_picture();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 2));
    for (int y = 8; y <= 24; y += 5) {
        p.drawLine(QPointF(4, y), QPointF(9, y));
        p.drawLine(QPointF(23, y), QPointF(28, y));
    }
    p.setBrush(QColor(60, 60, 60));
    p.drawRoundedRect(QRectF(9, 4, 14, 24), 2, 2);
    if (lettered) draw_letter(p, 'C', QPointF(16, 16), 10, Qt::white);
    return QIcon(pixmap);
}

// A page with the letter of its language: Compile's and Assemble's pictures.
QIcon page_picture(char letter, const QColor& colour) {
    QPixmap pixmap = blank_picture();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(6, 3, 20, 26));
    draw_letter(p, letter, QPointF(16, 16), 12, colour);
    return QIcon(pixmap);
}

// Run, the whole way from C to the chip: Build's picture.
QIcon run_picture() {
    QPixmap pixmap = blank_picture();
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF arrow[] = {{8, 5}, {27, 16}, {8, 27}};
    p.setPen(QPen(QColor(0, 100, 0), 1.5));
    p.setBrush(QColor(40, 160, 60));
    p.drawPolygon(arrow, 3);
    return QIcon(pixmap);
}

QIcon command_picture(CommandPicture picture, const QStyle& style) {
    switch (picture) {
    case CommandPicture::new_file: return widgets::standard_picture(QStyle::SP_FileIcon, style);
    case CommandPicture::open_file: return widgets::standard_picture(QStyle::SP_DialogOpenButton, style);
    case CommandPicture::save_file: return widgets::standard_picture(QStyle::SP_DialogSaveButton, style);
    case CommandPicture::build: return run_picture();
    case CommandPicture::compile: return page_picture('C', QColor(0, 0, 200));
    case CommandPicture::assemble: return page_picture('A', QColor(160, 0, 0));
    case CommandPicture::program: return chip_picture(false);
    case CommandPicture::none: break;
    }
    return {};
}

// The status bar's caret field, whose text changes at every key: it paints
// itself whole (the status bar and the frame behind it are not painted again)
// and draws its characters from the font's glyphs, placed by their kerned
// advances, as a label lays them out, without shaping the text again at
// every paint. A text with a character the font lacks is drawn as a label
// draws it.
class CCaretField : public QLabel {
public:
    explicit CCaretField(QWidget* parent) : QLabel(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) m_font_made = false;
        QLabel::changeEvent(event);
    }
    void paintEvent(QPaintEvent* event) override {
        if (!m_font_made) {
            m_font = QRawFont::fromFont(font());
            m_font_made = true;
        }
        const QString shown = text();
        const QList<quint32> glyphs = m_font.isValid() ? m_font.glyphIndexesForString(shown) : QList<quint32>();
        if (glyphs.size() != shown.size() || glyphs.contains(0u) || shown.isEmpty()) {
            QPainter painter(this);
            painter.fillRect(rect(), palette().brush(backgroundRole()));
            painter.end();
            QLabel::paintEvent(event);
            return;
        }
        const QList<QPointF> advances = m_font.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances);
        QList<QPointF> positions(glyphs.size());
        QPointF at;
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            positions[i] = at;
            at += advances[i];
        }
        QGlyphRun run;
        run.setRawFont(m_font);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        // Left and in the middle of the height, as the label aligns its text.
        const QRect area = contentsRect();
        const QFontMetrics metrics = fontMetrics();
        const int baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
        QPainter painter(this);
        painter.fillRect(rect(), palette().brush(backgroundRole()));
        painter.setPen(palette().color(foregroundRole()));
        painter.drawGlyphRun(QPointF(area.left(), baseline), run);
    }

private:
    QRawFont m_font;
    bool m_font_made = false;
};

}  // namespace

CFrameWindow::CFrameWindow(CIdeState& state) : m_state(state) {
    setWindowTitle(FRAME_CAPTION);
    setWindowIcon(chip_picture(true));
    setAcceptDrops(true);
    fit_dialogs_to_titles(this);
    help_in_dialogs(this, [this] { return m_program_folder; });
    m_mdi = new QMdiArea(this);
    setCentralWidget(m_mdi);
    widgets::fill_background_once(*m_mdi);
    m_sink = new COutputWindowSink(this);
    m_builds = new CBuildController(*this);
    create_menus();
    create_bars();
    // The application becoming active again (not the frame after one of its
    // own message boxes) is when files changed elsewhere are noticed.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState now) {
        if (now == Qt::ApplicationActive) check_reload_all();
    });
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        if (CChildWindow* child = child_of(sub)) child->update_caret_line();
        update_command_states();
    });
    update_command_states();
}

CFrameWindow::~CFrameWindow() {
    m_destroying = true;
    // A build still running ends before the windows and the sink it reports to go.
    delete m_builds;
    m_builds = nullptr;
    // The children go while the frame is still whole: they report their
    // closing to it. Closed ones may still wait for their deletion.
    for (QMdiSubWindow* sub : m_mdi->findChildren<QMdiSubWindow*>()) delete sub;
}

QAction* CFrameWindow::add_command(QMenu* menu, int id, const QString& text) {
    QAction* a = menu->addAction(text);
    a->setData(id);
    connect(a, &QAction::triggered, this, [this, id] { command(id); });
    m_actions[id] = a;
    return a;
}

void CFrameWindow::create_menus() {
    QMenu* menu = nullptr;
    for (const CFrameCommand& row : frame_commands()) {
        if (!row.menu) continue;
        if (!menu || menu->title() != row.menu) {
            menu = menuBar()->addMenu(row.menu);
            m_main_menus.push_back(menu->menuAction());
            if (!m_file_menu) m_file_menu = menu;
            // What a command may do depends on settings other programs change too.
            connect(menu, &QMenu::aboutToShow, this, [this] { update_command_states(); });
            if (menu->title() == "&Window")
                connect(menu, &QMenu::aboutToShow, this, [this, menu] { list_windows(menu); });
        }
        // The recent files are added as the list changes.
        if (!row.text) continue;
        QAction* a = add_command(menu, row.id, row.text);
        if (row.key == QKeySequence::UnknownKey) continue;
        a->setShortcut(row.key);
        if (row.key_scope == KeyScope::edit_control) a->setShortcutContext(Qt::WidgetShortcut);
    }
    m_busy_item = menuBar()->addAction("Busy...");
    m_busy_item->setData(CMD_BUSY_ITEM);
    m_busy_item->setVisible(false);
}

void CFrameWindow::list_windows(QMenu* menu) {
    // Below the fixed items: one item per child window, the active one checked.
    for (QAction* a : m_window_items) {
        menu->removeAction(a);
        a->deleteLater();
    }
    m_window_items.clear();
    const std::vector<CChildWindow*> windows = children();
    if (windows.empty()) return;
    m_window_items.push_back(menu->addSeparator());
    for (std::size_t i = 0; i < windows.size(); ++i) {
        CChildWindow* child = windows[i];
        QAction* a = menu->addAction(QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(child->title())));
        a->setCheckable(true);
        a->setChecked(child == active_child());
        connect(a, &QAction::triggered, this, [this, child] { activate(child); });
        m_window_items.push_back(a);
    }
}

void CFrameWindow::create_bars() {
    m_toolbar = addToolBar("Tools");
    m_toolbar->setObjectName("toolbar");
    m_toolbar->setMovable(false);
    // Drawn in strips: as quick as a narrow toolbar however wide the frame.
    auto* strips = new widgets::ToolbarStyle;
    strips->setParent(m_toolbar);
    m_toolbar->setStyle(strips);
    // The buttons are the menu's own commands: they are enabled, disabled
    // and ignored while busy as the menu items are. A separator parts the
    // buttons of one menu from those of the next.
    const char* last_menu = nullptr;
    for (const CFrameCommand& row : frame_commands()) {
        if (row.picture == CommandPicture::none) continue;
        if (last_menu && std::string_view(last_menu) != row.menu) m_toolbar->addSeparator();
        last_menu = row.menu;
        QAction* a = action(row.id);
        a->setIcon(command_picture(row.picture, *style()));
        a->setToolTip(row.tip);
        m_toolbar->addAction(a);
    }
    for (int part = 0; part < 3; ++part) {
        m_status[part] = part == 2 ? new CCaretField(this) : new QLabel(this);
        m_status[part]->setObjectName(QString("status%1").arg(part));
    }
    statusBar()->addWidget(m_status[0], 1);
    statusBar()->addPermanentWidget(m_status[1]);
    // The caret's place changes at every key: at a fixed size its new text
    // repaints the label alone, without laying out the frame again.
    m_status[2]->setFixedSize(fontMetrics().horizontalAdvance(" Ln 0000000, Col 00000 "),
                              m_status[2]->sizeHint().height());
    statusBar()->addPermanentWidget(m_status[2]);
    if (m_state.current_chip) m_status[1]->setText(m_state.current_chip->name);
}

void CFrameWindow::restore_placement() {
    const CWindowPlacement p = load_window_placement("Appearance");
    if (p.left < -2048 || p.width <= 0 || p.height <= 0) {
        // Never placed: from a sixth of the screen's width and height, five sixths wide
        // and high, so that it reaches the far corner.
        const QScreen* screen = QGuiApplication::primaryScreen();
        setGeometry(outside_from_a_sixth(screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768)));
        m_reach_far_corner = !p.maximised;
    } else {
        setGeometry(p.left, p.top, p.width, p.height);
    }
    if (p.maximised) setWindowState(Qt::WindowMaximized);
}

void CFrameWindow::start(const std::string& program_folder) {
    m_program_folder = program_folder;
    post_command(CMD_LATE_INIT);
    discover_programmer_plugin(program_folder);
    if (has_project_extension(m_state.start_file)) {
        // A project file named on the command line is opened as the project.
        m_builds->open_project_at(m_state.start_file);
    } else if (!m_state.start_file.empty()) {
        m_state.file_buffer = m_state.start_file;
        post_command(CMD_OPEN_FILE_BUFFER);
        remember_recent_file(m_state.start_file);
    }
}

void CFrameWindow::post_command(int id) {
    QMetaObject::invokeMethod(
        this, [this, id] { command(id); }, Qt::QueuedConnection);
}

QAction* CFrameWindow::action(int id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

std::vector<CChildWindow*> CFrameWindow::children() const {
    std::vector<CChildWindow*> out;
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (CChildWindow* child = child_of(sub)) out.push_back(child);
    return out;
}

CChildWindow* CFrameWindow::active_child() const { return child_of(m_mdi->activeSubWindow()); }

CChildWindow* CFrameWindow::last_source_window(bool c_only) const {
    const QList<QMdiSubWindow*> history = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto sub = history.rbegin(); sub != history.rend(); ++sub)
        if (CChildWindow* child = child_of(*sub);
            child && (c_only ? child->kind() == KIND_C : child->kind() != KIND_TEXT))
            return child;
    return nullptr;
}

CMessageTarget* CFrameWindow::active_source_edit() const {
    CChildWindow* child = active_child();
    if (!child || child->kind() == KIND_TEXT) return nullptr;
    return dynamic_cast<CMessageTarget*>(child->edit().widget());
}

void CFrameWindow::activate(CChildWindow* child) {
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (sub->widget() == child) {
            m_mdi->setActiveSubWindow(sub);
            child->setFocus();
        }
}

void CFrameWindow::add_child(CChildWindow* child, const std::string& title) {
    child->set_title(title);
    QMdiSubWindow* sub = m_mdi->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->installEventFilter(this);
    // A new window takes most of the frame, each a step below the last one.
    const QSize area = m_mdi->viewport()->size();
    const int step = 24 * static_cast<int>(m_mdi->subWindowList().size() - 1) % std::max(1, area.height() / 3);
    sub->setGeometry(step, step, std::max(320, area.width() * 3 / 4), std::max(240, area.height() * 3 / 4));
    connect(sub, &QObject::destroyed, this, [this] { update_command_states(); });
    sub->show();
    m_mdi->setActiveSubWindow(sub);
    update_command_states();
}

int CFrameWindow::count_of_kind(int kind) const {
    int n = 0;
    for (CChildWindow* child : children()) n += child->kind() == kind ? 1 : 0;
    return n;
}

bool CFrameWindow::command_enabled(int id) const {
    const CFrameCommand& row = frame_command(id);
    return !row.enabled || (this->*row.enabled)();
}

bool CFrameWindow::source_in_front() const {
    const CChildWindow* active = active_child();
    return active && (active->kind() == KIND_C || active->kind() == KIND_ASM);
}

bool CFrameWindow::window_in_front() const { return active_child() != nullptr; }

bool CFrameWindow::project_open() const { return m_builds && m_builds->project(); }

bool CFrameWindow::can_build() const {
    const CChildWindow* active = active_child();
    if (active && active->kind() == KIND_ASM) return true;
    return read_setting_int("Build options", "Compile", 1) != 0 && can_compile();
}

bool CFrameWindow::can_compile() const {
    const CChildWindow* active = active_child();
    return (active && active->kind() == KIND_C) || project_open() || count_of_kind(KIND_C) == 1;
}

bool CFrameWindow::can_assemble() const {
    const CChildWindow* active = active_child();
    return (active && active->kind() == KIND_ASM) || count_of_kind(KIND_ASM) >= 1;
}

bool CFrameWindow::can_program() const {
    if (!can_assemble() || !m_state.current_chip) return false;
    // An SX chip assembled inside goes to its plug-in, which says when it has none.
    if (m_state.current_chip->family == FAMILY_SX && read_setting_int("SXTools", "Internal", 0) != 0) return true;
    return !tool_command("Programmer").empty();
}

bool CFrameWindow::can_simulate() const { return !tool_command("Simulator").empty(); }

std::string CFrameWindow::tool_command(const char* key) const {
    return m_state.current_chip ? read_tool_setting(*m_state.current_chip, key) : std::string();
}

void CFrameWindow::update_command_states() {
    if (m_destroying) return;
    for (const auto& [id, a] : m_actions) a->setEnabled(command_enabled(id));
}

QString CFrameWindow::status_text(int part) const { return m_status[part]->text(); }

void CFrameWindow::set_status_text(int part, const QString& text) { m_status[part]->setText(text); }

std::vector<std::string> CFrameWindow::recent_file_items() const {
    std::vector<std::string> out;
    for (QAction* a : m_recent_actions) out.push_back(a->text().toStdString());
    return out;
}

bool CFrameWindow::command(int id) {
    const CFrameCommand& row = frame_command(id);
    if (row.route == CommandRoute::while_busy) {
        (this->*row.handler)();
        return true;
    }
    // While a build runs everything else is ignored.
    if (busy()) return false;
    // After the command the states follow what it changed.
    struct CUpdateStates {
        CFrameWindow* frame;
        ~CUpdateStates() {
            QMetaObject::invokeMethod(
                frame, [f = frame] { f->update_command_states(); }, Qt::QueuedConnection);
        }
    } update_states{this};
    switch (row.route) {
    case CommandRoute::builds: return m_builds->command(id, active_child());
    case CommandRoute::window: {
        CChildWindow* child = active_child();
        return child && child->on_command(id);
    }
    case CommandRoute::frame:
    case CommandRoute::while_busy: break;
    }
    (this->*row.handler)();
    return true;
}

void CFrameWindow::late_init() { update_recent_menu(update_recent_files(nullptr)); }

void CFrameWindow::find() {
    if (CMessageTarget* edit = active_source_edit()) CFindDialog(*edit, this).exec();
}

void CFrameWindow::replace() {
    if (CMessageTarget* edit = active_source_edit()) CReplaceDialog(*edit, this).exec();
}

void CFrameWindow::new_project() { m_builds->new_project(); }

void CFrameWindow::open_project() { m_builds->open_project(); }

void CFrameWindow::edit_project() { m_builds->edit_project(); }

void CFrameWindow::options() {
    if (!m_state.current_chip) return;
    COptionsDialog dialog(
        *m_state.current_chip, tool_folder(), [this](const QStringList& filters) { return file_dialog(true, filters); },
        this);
    dialog.exec();
}

void CFrameWindow::build_options() { CBuildOptionsDialog(this).exec(); }

void CFrameWindow::compile_options() {
    if (!m_state.current_chip) return;
    CCompileOptionsDialog dialog(
        *m_state.current_chip, [this](const QStringList& filters) { return file_dialog(true, filters); }, this);
    dialog.exec();
}

void CFrameWindow::optimizations() {
    COptimizationsDialog dialog(this);
    dialog.exec();
}

void CFrameWindow::default_libraries() {
    CDefaultLibrariesDialog(
        m_program_folder,
        [this](const QStringList& filters, const std::string& start) { return file_dialog(true, filters, start); },
        this)
        .exec();
}

void CFrameWindow::tile() { m_mdi->tileSubWindows(); }

void CFrameWindow::about() { CAboutDialog(this).exec(); }

std::string CFrameWindow::tool_folder() const {
    return m_builds->program_folder.empty() ? m_program_folder : m_builds->program_folder;
}

void CFrameWindow::set_busy(bool busy) {
    for (QAction* menu : m_main_menus) menu->setVisible(!busy);
    m_busy_item->setVisible(busy);
    m_toolbar->setEnabled(!busy);
    m_state.commands_enabled = !busy;
}

namespace {

// The extension a filter such as "C Files(*.c)" gives a typed name without
// one; none for "All Files(*)".
QString default_suffix(const QString& filter) {
    const int star = filter.indexOf("*.");
    if (star < 0) return {};
    QString suffix = filter.mid(star + 2);
    suffix.truncate(suffix.indexOf(QRegularExpression("[^A-Za-z0-9_]")));
    return suffix;
}

}  // namespace

std::string CFrameWindow::file_dialog(bool open, const QStringList& filters, const std::string& start,
                                      const QString& title, const QString& accept) {
    std::string path;
    if (choose_file) {
        path = choose_file(open, filters);
    } else {
        QFileDialog dialog(this,
                           !title.isEmpty() ? title
                           : open           ? "Open"
                                            : "Save As",
                           QString::fromStdString(m_state.last_folder), filters.join(";;"));
        if (!accept.isEmpty()) dialog.setLabelText(QFileDialog::Accept, accept);
        // A start that names a file (or a folder) is offered in its folder.
        if (!start.empty()) {
            const QFileInfo info(QString::fromStdString(start));
            if (info.isDir()) {
                dialog.setDirectory(info.absoluteFilePath());
            } else {
                dialog.setDirectory(info.absolutePath());
                dialog.selectFile(info.fileName());
            }
        }
        dialog.setObjectName("file_dialog");
        set_help_section(dialog, "file-chooser");
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        // The commands decide what a name that does not exist yet means
        // (a new project, an output file); the folder must exist.
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix(default_suffix(filters.value(0)));
        connect(&dialog, &QFileDialog::filterSelected, &dialog,
                [&dialog](const QString& filter) { dialog.setDefaultSuffix(default_suffix(filter)); });
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().first().toStdString();
    }
    const std::size_t slash = path.find_last_of('/');
    if (!path.empty() && slash != std::string::npos) m_state.last_folder = path.substr(0, slash + 1);
    return path;
}

void CFrameWindow::wizard() {
    CWizardDialogs pages(this, [this] { return file_dialog(true, {"All Files(*)"}); });
    CWizardSettings& settings = wizard_settings();
    // The wizard writes for the chip of the environment, when it knows it.
    const std::string chip_name = m_state.current_chip ? m_state.current_chip->name : "";
    const std::optional<WizardChip> chip = wizard_chip(chip_name);
    if (!chip) {
        stop_message(wizard_unknown_chip_text(chip_name), "Error");
        return;
    }
    settings.chip = *chip;
    if (run_code_wizard(settings, pages) != WIZARD_FINISH) return;
    // The written file opens once the wizard's last page has gone, under its
    // whole path: the title is the file's name for builds and recent files.
    m_state.file_buffer = platform::absolute_path(settings.choices.output_file);
    post_command(CMD_OPEN_FILE_BUFFER);
}

void CFrameWindow::new_file() {
    // "untitled.c", "untitled2.c", ...: a name no window has and no file of
    // the folder has, so that the new window is bound to nothing yet.
    std::string path;
    for (int n = 1;; ++n) {
        path = m_state.last_folder + "untitled" + (n == 1 ? std::string() : std::to_string(n)) + ".c";
        if (!window_of_file(path) && !platform::file_exists(path)) break;
    }
    auto* child = new CCSourceWindow(*this);
    add_child(child, path);
    child->start_untitled();
}

CChildWindow* CFrameWindow::window_of_file(const std::string& path) const {
    for (CChildWindow* child : children())
        if (child->kind() != KIND_TEXT && (child->title() == path || platform::same_file(child->title(), path)))
            return child;
    return nullptr;
}

void CFrameWindow::open_command() {
    std::string path = file_dialog(true, OPEN_FILTERS);
    m_state.file_buffer = path;
    if (path.empty()) return;
    const std::size_t slash = path.find_last_of('/');
    if (path.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) path += ".c";
    // Only a file that exists and may be written is opened.
    platform::File probe;
    if (!probe.open(path, platform::File::Mode::ReadWrite)) {
        stop_message(
            format_whole(platform::file_exists(path) ? "Can not open file '%s'" : "The file '%s' does not exist", path),
            "Error");
        return;
    }
    probe.close();
    m_state.file_buffer = path;
    post_command(CMD_OPEN_FILE_BUFFER);
    remember_recent_file(path);
}

void CFrameWindow::open_recent(int id) {
    m_state.file_buffer = recent_file(id - CMD_RECENT_FILE_1 + 1);
    post_command(CMD_OPEN_FILE_BUFFER);
    remember_recent_file(m_state.file_buffer);
}

CChildWindow* CFrameWindow::open_file(const std::string& path) {
    if (path.empty()) return nullptr;
    // An open file's window is shown again with its edits; a changed file on
    // disk is offered for reloading.
    if (CChildWindow* child = window_of_file(path)) {
        activate(child);
        if (auto* file = dynamic_cast<CFileWindow*>(child)) file->check_reload();
        return child;
    }
    CFileWindow* child = source_kind_of(path) == KIND_ASM ? static_cast<CFileWindow*>(new CAsmSourceWindow(*this))
                                                          : new CCSourceWindow(*this);
    return show_file_window(child, path);
}

CChildWindow* CFrameWindow::show_file_window(CFileWindow* child, const std::string& path) {
    add_child(child, path);
    keep_clear_of_output(child);
    if (child->load_file(path)) return child;
    // A file that cannot be shown gets no window, which a save could turn
    // into an empty file over it.
    child->parentWidget()->close();
    return nullptr;
}

void CFrameWindow::remember_recent_file(const std::string& path) {
    if (path.empty()) return;
    update_recent_menu(update_recent_files(&path));
}

void CFrameWindow::update_recent_menu(const std::vector<std::string>& entries) {
    for (QAction* a : m_recent_actions) {
        m_file_menu->removeAction(a);
        m_actions.erase(a->data().toInt());
        a->deleteLater();
    }
    m_recent_actions.clear();
    if (entries.empty()) return;
    if (!m_recent_separator) m_recent_separator = m_file_menu->addSeparator();
    for (std::size_t i = 0; i < entries.size(); ++i)
        m_recent_actions.push_back(
            add_command(m_file_menu, CMD_RECENT_FILE_1 + static_cast<int>(i), QString::fromStdString(entries[i])));
}

void CFrameWindow::open_dropped(const std::vector<std::string>& paths) {
    if (paths.empty() || paths.front().empty()) return;
    m_state.file_buffer = paths.front();
    post_command(CMD_OPEN_FILE_BUFFER);
    remember_recent_file(paths.front());
}

void CFrameWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CFrameWindow::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    open_dropped(paths);
    event->acceptProposedAction();
}

void CFrameWindow::check_reload_all() {
    for (CChildWindow* child : children())
        if (auto* file = dynamic_cast<CFileWindow*>(child)) file->check_reload();
}

COutputWindow* CFrameWindow::show_output_window(CChildWindow* owner) {
    if (m_output) {
        m_output->set_owner(owner);
        m_output->clear();
        activate(m_output);
        return m_output;
    }
    m_output = new COutputWindow(*this, owner);
    m_sink->set_window(m_output);
    add_child(m_output, "Output");
    place_in(m_output, BuildArea::Output);
    restore_child_placement(m_output, "Output");
    return m_output;
}

COutputWindow* CFrameWindow::output_window_kept(CChildWindow* owner) {
    if (!m_output) return show_output_window(owner);
    activate(m_output);
    return m_output;
}

COutputSink* CFrameWindow::output_sink() const { return m_sink; }

void CFrameWindow::flush_reports() { m_sink->flush(); }

QRect CFrameWindow::build_area(BuildArea area) const {
    const QSize size = m_mdi->viewport()->size();
    const int w = size.width(), h = size.height();
    const int top_height = h * 7 / 10, left_width = w * 11 / 20;
    switch (area) {
    case BuildArea::Source: return QRect(0, 0, left_width, top_height);
    case BuildArea::Made: return QRect(left_width, 0, w - left_width, top_height);
    case BuildArea::Output: break;
    }
    return QRect(0, top_height, w, h - top_height);
}

void CFrameWindow::keep_clear_of_output(CChildWindow* child) {
    QWidget* sub = child ? child->parentWidget() : nullptr;
    QWidget* output = m_output ? m_output->parentWidget() : nullptr;
    if (!sub || !output || sub == output || !output->isVisible() || output->isMinimized() || output->isMaximized() ||
        sub->isMaximized() || sub->isMinimized())
        return;
    const QRect out = output->geometry();
    QRect placed = sub->geometry();
    if (!placed.intersects(out)) return;
    // Room above the Output window for a window of some lines: there, as
    // wide as it was; else it stays where it is.
    constexpr int LEAST_HEIGHT = 120;
    if (out.top() < LEAST_HEIGHT) return;
    if (out.top() - placed.top() < LEAST_HEIGHT) placed.moveTop(0);
    placed.setBottom(out.top() - 1);
    sub->setGeometry(placed);
}

void CFrameWindow::place_in(CChildWindow* child, BuildArea area) {
    QWidget* sub = child ? child->parentWidget() : nullptr;
    if (!sub || sub->isMaximized() || sub->isMinimized()) return;
    sub->setGeometry(build_area(area));
}

void CFrameWindow::restore_child_placement(CChildWindow* child, const std::string& section) {
    const CWindowPlacement p = load_window_placement(section);
    if (p.left != USE_DEFAULT && p.width != USE_DEFAULT && p.width > 0 && p.height > 0)
        child->parentWidget()->setGeometry(p.left, p.top, p.width, p.height);
}

void CFrameWindow::save_child_placement(const CChildWindow& child, const std::string& section) {
    if (const QWidget* sub = child.parentWidget()) {
        const QRect r = sub->geometry();
        save_window_placement(section, {r.left(), r.top(), r.right() + 1, r.bottom() + 1}, sub->isMaximized());
    }
}

void CFrameWindow::output_window_closing(COutputWindow* window) {
    if (window != m_output) return;
    save_child_placement(*window, "Output");
    m_output = nullptr;
    m_sink->set_window(nullptr);
}

QRect outside_from_a_sixth(const QRect& area) {
    const int w = area.width(), h = area.height();
    return {area.left() + w / 6, area.top() + h / 6, w / 6 + 4 * w / 6, h / 6 + 4 * h / 6};
}

bool CFrameWindow::event(QEvent* event) {
    // The window manager tells the frame round the window when it has framed
    // it. It puts the frame where the window was asked to be, or round the
    // window where it is: the window's inside shrinks by the frame, so that
    // either way the whole ends no further than the far corner.
    const QEvent::Type type = event->type();
    if (m_reach_far_corner && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::WindowActivate) &&
        isVisible() && frameGeometry() != geometry()) {
        m_reach_far_corner = false;
        const QRect inside = geometry(), outside = frameGeometry();
        const QScreen* screen = this->screen();
        if (screen != nullptr && !isMaximized()) {
            resize(outside_from_a_sixth(screen->availableGeometry()).size() - (outside.size() - inside.size()));
        }
    }
    return QMainWindow::event(event);
}

bool CFrameWindow::eventFilter(QObject* watched, QEvent* event) {
    // A source window asks before it closes; Cancel keeps it.
    if (event->type() == QEvent::Close && m_builds && m_builds->uses(static_cast<QWidget*>(watched))) {
        // A window the build uses closes when the build has ended.
        m_builds->defer_close(static_cast<QWidget*>(watched));
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::Close)
        if (CChildWindow* child = child_of(qobject_cast<QMdiSubWindow*>(watched)); child && !child->query_close()) {
            event->ignore();
            return true;
        }
    return QMainWindow::eventFilter(watched, event);
}

void CFrameWindow::closeEvent(QCloseEvent* event) {
    if (m_builds && m_builds->uses(this)) {
        // The frame closes, questions included, when the build has ended.
        m_builds->defer_close(this);
        event->ignore();
        return;
    }
    // A source window whose changes the user keeps by Cancel stops the close.
    for (CChildWindow* child : children())
        if (!child->query_close()) {
            event->ignore();
            return;
        }
    const QRect r = geometry();
    save_window_placement("Appearance", {r.left(), r.top(), r.right() + 1, r.bottom() + 1}, isMaximized());
    for (CChildWindow* child : children()) child->set_modified(false);
    m_mdi->closeAllSubWindows();
    event->accept();
}

void CFrameWindow::cascade() {
    m_mdi->cascadeSubWindows();
    // The toolkit's cascade leaves every window at its smallest size: each
    // gets two thirds of the area, its place in the pile kept.
    const QSize area = m_mdi->viewport()->size();
    const QSize size(area.width() * 2 / 3, area.height() * 2 / 3);
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (!sub->isMinimized()) sub->resize(size.expandedTo(sub->minimumSize()));
}

void CFrameWindow::arrange_icons() {
    std::vector<QMdiSubWindow*> icons;
    for (QMdiSubWindow* sub : m_mdi->subWindowList())
        if (sub->isMinimized() && sub->isVisible()) icons.push_back(sub);
    if (icons.empty()) return;
    const QRect area = m_mdi->viewport()->rect();
    const QSize size = icons.front()->size();
    const int per_row = std::max(area.width() / std::max(size.width(), 1), 1);
    for (std::size_t i = 0; i < icons.size(); ++i) {
        const int column = static_cast<int>(i) % per_row, row = static_cast<int>(i) / per_row;
        const QRect place(QPoint(column * size.width(), area.height() - (row + 1) * size.height()), icons[i]->size());
        icons[i]->setGeometry(QStyle::visualRect(layoutDirection(), area, place));
    }
}

void CFrameWindow::simulate() {
    const std::string command = tool_command("Simulator");
    if (command.empty()) return;
    std::string name;
    bool have_name = false;
    if (command.find(NAME_PLACEHOLDER) != std::string::npos) {
        if (CChildWindow* child = active_child()) {
            // From the Output or Listing window: the source window that was
            // in front last, as Assemble and Program take it.
            CChildWindow* source = child->kind() == KIND_TEXT ? last_source_window() : child;
            if (!source) {
                stop_message(format_whole("Can't start simulator from '%s' window", child->title()), "Error");
                return;
            }
            name = title_without_extension(source->title());
            have_name = true;
        }
    }
    std::string problem;
    auto words = simulator_words(command, have_name ? &name : nullptr, problem);
    if (words && have_name) {
        // The file the simulator is to open (the program's symbol file) must
        // be there: a simulator started without it shows nothing.
        for (const std::string& word : *words)
            if (word.size() > name.size() && word.rfind(name, 0) == 0 && !platform::file_exists(word)) {
                stop_message(format_whole("The simulator can not open '%s': the file does not exist. Assemble the "
                                          "program first.",
                                          word),
                             "Error");
                return;
            }
    }
    // Simulators that have ended are let go.
    std::erase_if(m_simulators, [](const auto& run) { return run->result().has_value(); });
    if (words) {
        platform::ProcessOptions options;
        // A simulator that reads commands waits for them instead of reading
        // an end of input over and over.
        options.hold_input = true;
        auto run = std::make_unique<platform::ProcessRun>(*words, options, m_program_folder);
        if (run->started()) {
            m_simulators.push_back(std::move(run));
            return;
        }
    }
    stop_message("The simulator file '" + command + "' can not be started.", "Error");
}

void CFrameWindow::target() {
    CTargetDialog dialog(m_state.current_chip, this);
    if (dialog.exec() != QDialog::Accepted) return;
    set_target(dialog.chosen());
}

void CFrameWindow::set_target(const CDeviceInfo* chip) {
    if (!chip) return;
    m_state.current_chip = chip;
    m_status[1]->setText(chip->name);
}

void CFrameWindow::help() {
    widgets::open_help_page(help_page_path(read_setting("Zek", "Directory", "", 512), m_program_folder), *this);
}

void CFrameWindow::colors() {
    CColorsBlock block{m_state.colours.background, m_state.colours.text,    m_state.colours.keyword,
                       m_state.colours.comment,    m_state.colours.builtin, m_state.colours.syntax_colouring};
    const int colouring_before = m_state.colours.syntax_colouring;
    const bool ok = colors_dialog ? colors_dialog(block)
                                  : CColorsDialog(block, m_state.main_font(), this).exec() == QDialog::Accepted;
    if (!ok) return;
    auto index = [](int i, int def) { return i >= 0 && i < 16 ? i : def; };
    const CColourSettings defaults;
    m_state.colours = {index(block.text, defaults.text),
                       index(block.keyword, defaults.keyword),
                       index(block.comment, defaults.comment),
                       index(block.builtin, defaults.builtin),
                       index(block.background, defaults.background),
                       block.syntax_colouring ? 1 : 0};
    // Kept at once, not only at a clean exit.
    write_colour_settings(m_state.colours);
    const bool colouring_changed = m_state.colours.syntax_colouring != colouring_before;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (CChildWindow* child : children()) {
        if (child->kind() == KIND_ASM) {
            child->apply_colours();
        } else if (child->kind() == KIND_C) {
            child->edit().set_background(m_state.background_colour());
            if (colouring_changed && !m_state.colours.syntax_colouring)
                child->edit().set_text_colour(m_state.text_colour());
            else if (m_state.colours.syntax_colouring)
                child->apply_colours();
        }
    }
    QApplication::restoreOverrideCursor();
}

void CFrameWindow::font() {
    // The dialog starts from the settings, in the family the windows show.
    const CFontSettings& settings = m_state.font;
    QFont start(installed_family(settings.face));
    start.setPointSize(std::max<int>(1, std::abs(settings.size)));
    start.setBold(settings.bold != 0);
    start.setItalic(settings.italic != 0);
    // The dialog selects a style by its name; without one that the family
    // has ("Regular" where it says "Book") it would select the first, which
    // may be slanted.
    for (const QString& style : QFontDatabase::styles(start.family())) {
        // Oblique counts as slanted too.
        const QFont face = QFontDatabase::font(start.family(), style, start.pointSize());
        if ((face.style() != QFont::StyleNormal) == start.italic() && face.bold() == start.bold()) {
            start.setStyleName(style);
            break;
        }
    }
    std::optional<QFont> chosen;
    if (font_dialog) {
        chosen = font_dialog(start);
    } else {
        // The list holds only fixed-pitch families: the options come before the font.
        QFontDialog dialog(this);
        dialog.setObjectName("font_dialog");
        set_help_section(dialog, "font-dialog");
        dialog.setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::MonospacedFonts);
        dialog.setCurrentFont(start);
        if (dialog.exec() == QDialog::Accepted) chosen = dialog.selectedFont();
    }
    if (!chosen) return;
    m_state.font.size = static_cast<std::int16_t>(font_points(*chosen));
    m_state.font.bold = chosen->bold() ? 1 : 0;
    m_state.font.italic = chosen->italic() ? 1 : 0;
    m_state.font.face = chosen->family().toStdString().substr(0, 63);
    m_state.set_main_font(font_from_settings(m_state.font, points_to_pixels(m_state.font.size)));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (CChildWindow* child : children()) child->apply_font(m_state.main_font());
    QApplication::restoreOverrideCursor();
}

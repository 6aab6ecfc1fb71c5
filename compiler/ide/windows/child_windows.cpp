#include "compiler/ide/windows/child_windows.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdint>

#include "compiler/devices/catalogue.h"
#include "compiler/ide/windows/build_controller.h"
#include "compiler/ide/windows/frame_window.h"
#include "compiler/support/str.h"
#include "platform/file.h"
#include "platform/ui.h"

namespace {

// Larger files are not opened in an editor.
constexpr std::int64_t MAX_SOURCE_BYTES = 64 * 1024 * 1024;
// C windows are coloured this long after loading, once the window is up.
constexpr int COLOURING_DELAY_MS = 100;

std::string format_path(const char* format, const std::string& path) { return format_whole(format, path); }

void stop_message(const std::string& text) { platform::message_box(text, {}, platform::MessageIcon::Stop); }

// The text with the system's reason for the file operation that just failed.
std::string with_cause(const std::string& text) {
    const std::string cause = platform::last_file_problem();
    return cause.empty() ? text : text + ": " + cause;
}

QDateTime file_time(const std::string& path) {
    QFileInfo info(QString::fromStdString(path));
    return info.exists() ? info.lastModified() : QDateTime();
}

}  // namespace

QString caret_position_text(int line, int column) { return QString::asprintf("Ln %d, Col %d", line + 1, column + 1); }

WindowKind source_kind_of(const std::string& path) {
    std::string lower = path;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto ends_with = [&lower](const std::string& tail) {
        return lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    return ends_with("asm") || ends_with(".scn") || ends_with(".src") ? KIND_ASM : KIND_C;
}

CChildWindow::CChildWindow(CFrameWindow& frame, WindowKind kind, const QFont& font, bool read_only)
    : m_frame(frame), m_kind(kind), m_edit(std::make_unique<CEditControl>(this, *this, read_only)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit->widget());
    m_edit->set_font(font);
    m_edit->widget()->installEventFilter(this);
    static_cast<QAbstractScrollArea*>(m_edit->widget())->viewport()->installEventFilter(this);
    setFocusProxy(m_edit->widget());
    setAttribute(Qt::WA_DeleteOnClose);
    // Each move of the caret (a key, a click, a paste, a line selected)
    // shows in the status bar as soon as it is made, without a call queued
    // for every key event.
    m_edit->on_caret_move([this] { update_caret_line(); });
}

CChildWindow::~CChildWindow() = default;

std::string CChildWindow::title() const { return m_title; }

void CChildWindow::set_title(const std::string& title) {
    m_title = title;
    // The title bar marks unsaved changes after the name ("[*]" is where).
    setWindowTitle(QString::fromStdString(title) + "[*]");
}

void CChildWindow::set_modified(bool modified) {
    m_modified = modified;
    // Marked again as it stands, the window's frame would paint its title
    // bar anew at every key.
    if (isWindowModified() != modified) setWindowModified(modified);
}

void CChildWindow::apply_font(const QFont& font) { m_edit->set_font(font); }

bool CChildWindow::on_command(int id) {
    switch (id) {
    case CMD_BUILD:
    case CMD_COMPILE:
    case CMD_ASSEMBLE:
    case CMD_PROGRAM:
        // A second build cannot start while one runs.
        if (!m_frame.busy()) m_frame.builds().command(id, this);
        return true;
    case CMD_COPY: m_edit->copy(); return true;
    case CMD_CUT:
    case CMD_PASTE:
    case CMD_UNDO: return true;  // a read-only window takes nothing
    default: return false;
    }
}

void CChildWindow::on_edit_notice(std::uint32_t message, WPARAM, LPARAM lparam) {
    if (message == WM_RBUTTONDOWN)
        on_right_button(QPoint(low32(lparam), high32(lparam)));
    else if (message == WM_USER)
        ++m_scroll_notices;
}

void CChildWindow::on_right_button(QPoint point) {
    const std::vector<int> commands = context_commands();
    if (commands.empty()) return;
    auto* menu = new QMenu(this);
    menu->setObjectName("context_menu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int id : commands) {
        // Named as in the Compile menu.
        QAction* item = menu->addAction(m_frame.action(id)->text());
        item->setData(id);
        item->setEnabled(!m_frame.busy());
        // Queued: the menu has closed before the command runs its dialogs.
        connect(item, &QAction::triggered, this, [this, id] {
            QMetaObject::invokeMethod(
                this, [this, id] { on_command(id); }, Qt::QueuedConnection);
        });
    }
    const auto* area = static_cast<QAbstractScrollArea*>(m_edit->widget());
    menu->popup(area->viewport()->mapToGlobal(point));
}

bool CChildWindow::eventFilter(QObject* watched, QEvent* event) {
    // The status bar shows the caret's line while the window has the focus
    // (the caret's moves show as they come: see the constructor).
    if (watched == m_edit->widget() || watched == m_edit->widget()->focusProxy() ||
        watched == static_cast<QAbstractScrollArea*>(m_edit->widget())->viewport()) {
        switch (event->type()) {
        case QEvent::FocusIn: QTimer::singleShot(0, this, [this] { update_caret_line(); }); break;
        case QEvent::FocusOut:
            if (m_kind != KIND_TEXT) m_frame.set_status_text(2, QString());
            break;
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

CFileWindow::CFileWindow(CFrameWindow& frame, WindowKind kind, const QFont& font, bool read_only)
    : CChildWindow(frame, kind, font, read_only) {
    // Every edit of a source window marks it modified, whatever its kind.
    edit().on_user_edit([this] { set_modified(true); });
}

bool CFileWindow::load_file(const std::string& path) {
    std::string text;
    platform::ReadResult read = platform::read_regular_file(path, text, MAX_SOURCE_BYTES);
    if (read == platform::ReadResult::Missing) {
        // Opening a name that does not exist makes an empty file of that name.
        platform::File created;
        read =
            created.open(path, platform::File::Mode::Create) ? platform::ReadResult::Ok : platform::ReadResult::Failed;
        text.clear();
    }
    if (read != platform::ReadResult::Ok) {
        m_file_time = QDateTime();
        stop_message(read == platform::ReadResult::TooLarge
                         ? format_path("The file '%s' is too large to be edited", path)
                         : format_path("Can not open file '%s'", path));
        return false;
    }
    edit().set_text(m_encoding.decode(text));
    m_file_time = file_time(path);
    set_modified(false);
    m_untitled = false;
    after_load();
    return true;
}

void CFileWindow::start_untitled() {
    m_encoding = CTextEncoding();
    edit().set_text({});
    m_file_time = QDateTime();
    set_modified(false);
    m_untitled = true;
    after_load();
}

bool CFileWindow::save_as() {
    QStringList filters = {"C Files(*.c)", "All Files(*)"};
    // A header is saved as a header: its own type is offered first.
    const std::string name = title();
    if (name.size() > 2 && (name.ends_with(".h") || name.ends_with(".H"))) filters.prepend("H Files(*.h)");
    if (kind() == KIND_ASM) {
        filters = {"Asm Files(*.asm)", "Scn Files(*.scn)", "All Files(*)"};
        const CDeviceInfo* chip = m_frame.state().current_chip;
        if (chip && chip->family == FAMILY_SX) filters.swapItemsAt(0, 1);
    }
    const std::string path = m_frame.file_dialog(false, filters, title());
    m_frame.state().save_as_buffer = path;
    if (path.empty()) return false;
    // Two windows on one file would each overwrite what the other saved.
    if (CChildWindow* other = m_frame.window_of_file(path); other && other != this) {
        stop_message(format_path("The file '%s' is open in another window", path));
        return false;
    }
    if (!save_file(path)) return false;
    set_title(path);
    m_untitled = false;
    m_frame.remember_recent_file(path);
    return true;
}

bool CFileWindow::save_file(const std::string& path) {
    // Written through a temporary: a failed write leaves the old file whole.
    // A file the user could not write in place (one its owner made read-only)
    // is refused before anything is written.
    platform::File file;
    if (!file.open(path, platform::File::Mode::Create)) {
        m_file_time = QDateTime();
        stop_message(with_cause(format_path("Can not open file '%s'", path)));
        return false;
    }
    const std::string text = source_text();
    const bool written = file.write(text.data(), text.size()) == static_cast<std::int64_t>(text.size());
    if (!file.close() || !written) {
        m_file_time = QDateTime();
        stop_message(with_cause(format_path("Can not write into file %s", path)));
        return false;
    }
    m_file_time = file_time(path);
    set_modified(false);
    return true;
}

void CFileWindow::check_reload() {
    if (m_checking || !m_file_time.isValid()) return;
    m_checking = true;
    const std::string path = title();
    const QDateTime on_disk = file_time(path);
    // Asked once for each change made outside: after No, only a later
    // change of the file asks again.
    if (on_disk.isValid() && m_file_time < on_disk && on_disk != m_declined_time) {
        std::string question = format_path("File '%s' was changed. Reload?", path);
        if (modified()) question += "\n\nReloading loses the changes made in this window since it was last saved.";
        const int answer = platform::message_box(question, "File Editor", platform::MessageIcon::Question,
                                                 platform::MessageButtons::YesNo);
        if (answer == platform::ANSWER_YES)
            load_file(path);
        else
            m_declined_time = on_disk;
    }
    m_checking = false;
}

bool CFileWindow::on_command(int id) {
    switch (id) {
    case CMD_SAVE:
        if (m_untitled)
            save_as();
        else
            save_file(title());
        return true;
    case CMD_SAVE_AS: save_as(); return true;
    case CMD_CUT: edit().cut(); return true;
    case CMD_COPY: edit().copy(); return true;
    case CMD_PASTE: edit().paste(); return true;
    case CMD_UNDO: return true;  // the colour edit control keeps no undo for the frame
    default: return CChildWindow::on_command(id);
    }
}

bool CFileWindow::query_close() {
    if (!modified()) return true;
    const int answer =
        platform::message_box(format_path("Would you like to save the changes made in '%s' ?", title()), "Zek",
                              platform::MessageIcon::Question, platform::MessageButtons::YesNoCancel);
    if (answer == platform::ANSWER_CANCEL) return false;
    if (answer == platform::ANSWER_YES) return m_untitled ? save_as() : save_file(title());
    return true;
}

void CFileWindow::update_caret_line() {
    if (!edit().widget()->hasFocus() && m_frame.active_child() != this) return;
    QString line = caret_position_text(edit().caret_line(), edit().caret_column());
    if (m_frame.status_text(2) != line) m_frame.set_status_text(2, line);
}

CCSourceWindow::CCSourceWindow(CFrameWindow& frame) : CFileWindow(frame, KIND_C, frame.state().main_font(), false) {
    edit().set_background(frame.state().background_colour());
    edit().enable_c_editing();
}

void CCSourceWindow::after_load() {
    edit().set_text_colour(m_frame.state().text_colour());
    QTimer::singleShot(COLOURING_DELAY_MS, this, [this] { apply_colours(); });
}

void CCSourceWindow::apply_colours() {
    const CIdeState& s = m_frame.state();
    edit().set_background(s.background_colour());
    edit().colour_syntax({s.text_colour(), s.colour(s.colours.keyword), s.colour(s.colours.comment),
                          s.colour(s.colours.builtin), s.colours.syntax_colouring != 0});
}

CAsmSourceWindow::CAsmSourceWindow(CFrameWindow& frame)
    : CFileWindow(frame, KIND_ASM, frame.state().main_font(), false) {
    edit().set_background(frame.state().background_colour());
}

void CAsmSourceWindow::after_load() { apply_colours(); }

void CAsmSourceWindow::apply_colours() {
    edit().set_background(m_frame.state().background_colour());
    edit().set_text_colour(m_frame.state().text_colour());
}

/*
 * Builds the main window and runs the program with a display. MainWindow is itself the view its
 * Programmer reports to: Send hands the chosen file down, and progress, listing and echo calls
 * come back up to the widgets. For a file named on the command line a second Programmer reports to
 * UnattendedView, which logs messages and passes questions and progress on to the same window.
 * run_windows must have the application and the message box handler in place before it makes the
 * window. One Settings object is shared by the window, its dialogs and both programmers, and its
 * runResult gives the exit code.
 */
#include "velmo/ui/forms.h"

#include "platform/file.h"
#include "platform/ui.h"
#include "widgets/window_fit.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QMenuBar>
#include <QPalette>
#include <QMessageBox>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstdio>

namespace velmo::ui {

// The programmer is handed *this before a single widget exists, so view calls that touch m_memo or
// m_progress need the body below to have run first.
MainWindow::MainWindow(Settings& settings, platform::PortIo& port) : s(settings), m_programmer(settings, port, *this) {
    setWindowTitle("VELMO");
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* file_group = new QGroupBox("File name", central);
    auto* file_layout = new QVBoxLayout(file_group);
    m_file = new QLineEdit(file_group);
    m_file->setReadOnly(true);
    // Read-only, and drawn so: on the window's own colour, with no typing
    // caret, and saying how a file is named when none is.
    QPalette shown = m_file->palette();
    shown.setColor(QPalette::Base, shown.color(QPalette::Window));
    m_file->setPalette(shown);
    m_file->setFocusPolicy(Qt::ClickFocus);
    m_file->setPlaceholderText("No file: choose one with File > Open");
    file_layout->addWidget(m_file);
    layout->addWidget(file_group);
    layout->addWidget(new QLabel("HEX code sent:", central));
    m_memo = new QPlainTextEdit(central);
    m_memo->setReadOnly(true);
    QFont font("Courier New");
    font.setBold(true);
    m_memo->setFont(font);
    layout->addWidget(m_memo, 1);
    setCentralWidget(central);
    statusBar();

    QMenu* file_menu = menuBar()->addMenu("&File");
    QAction* open = file_menu->addAction("&Open...", this, [this] {
        // The third filter, both kinds of program file, is the one chosen.
        QString chosen = "Object code (*.obj *.hex)";
        // The text in chosen must equal one entry of the filter list exactly to be preselected.
        // Cancelling gives an empty path, and set_file then clears the name and turns Send off.
        const QString path = QFileDialog::getOpenFileName(
            this, QString(), QString(), "Hex Files (*.hex);;Obj Files (*.obj);;" + chosen + ";;All files (*)", &chosen);
        set_file(path);
    });
    open->setShortcut(QKeySequence("Ctrl+O"));
    open->setStatusTip("Open a file");
    m_send = file_menu->addAction("&Send", this, [this] { Send(); });
    m_send->setShortcut(QKeySequence("Ctrl+P"));
    m_send->setStatusTip("Send the code to the PICmicro");
    QAction* configure = file_menu->addAction("&Configuration", this, [this] { Options(); });
    configure->setShortcut(QKeySequence("Ctrl+C"));
    file_menu->addAction("Send &Fuse", this, [this] { send_fuse(); });
    QAction* exit = file_menu->addAction("E&xit", this, &QWidget::close);
    exit->setShortcut(QKeySequence("Alt+X"));
    exit->setStatusTip("Exit application");
    m_debug_menu = menuBar()->addMenu("Debug");
    // m_debug is set further down; the lambda reads the member when the entry is triggered, not
    // now.
    m_debug_menu->addAction("Open Debug Screen", this, [this] { m_debug->exec(); });
    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction("&Help", this, [this] { Help(); })->setShortcut(QKeySequence("F1"));
    help->addAction("&About...", this, [this] { About(); });

    QToolBar* tools = addToolBar("Tools");
    tools->addAction("Open", open, &QAction::trigger)->setToolTip("Open a PICmicro code file");
    tools->addAction("Configure", this, [this] { Options(); })->setToolTip("Configure the PICmicro");
    QAction* send_button = tools->addAction("Send", m_send, &QAction::trigger);
    send_button->setToolTip("Send the code to the PICmicro");
    // The toolbar's Send is an action of its own that follows m_send through this connection, so
    // set_file has to switch m_send alone.
    connect(m_send, &QAction::enabledChanged, send_button, &QAction::setEnabled);
    m_send->setEnabled(false);
    send_button->setEnabled(false);

    // The three dialogs are children of the window, which deletes them, and they are hidden and
    // shown again rather than rebuilt for each use.
    m_progress = new ProgressDialog(s, this);
    m_options = new OptionsDialog(
        s, [this] { Help(); }, this);
    m_debug = new DebugForm(s, m_programmer, this);
    // The menu is built in either mode and merely hidden. debugMode is read here once, so a later
    // change does not reach an open window.
    m_debug_menu->menuAction()->setVisible(s.debugMode);
    // A fixed-size window: it cannot be maximised, and its status bar has no grip.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    statusBar()->setSizeGripEnabled(false);
    // Its windows and message boxes carry the program's icon.
    QApplication::setWindowIcon(program_icon());
    setFixedSize(520, 420);
    widgets::fit_to_title(*this);
}

// opened runs before exec blocks, which is the caller's chance to get hold of the box; an empty
// function is skipped.
void MainWindow::About(const std::function<void(AboutBox&)>& opened) {
    AboutBox about(this);
    if (opened) opened(about);
    about.exec();
}

MainWindow::~MainWindow() = default;

// The line edit itself holds the path: file() and Send() read it back from there, so there is no
// second copy to keep in step.
void MainWindow::set_file(const QString& path) {
    m_file->setText(path);
    m_send->setEnabled(!path.isEmpty());
}

QString MainWindow::file() const { return m_file->text(); }

void MainWindow::Send() { m_programmer.Send(m_file->text().toStdString()); }
void MainWindow::send_fuse() { m_programmer.send_fuse(); }

// Reloading first drops whatever was edited and then cancelled at an earlier opening. The device
// list is filled later, when exec shows the dialog.
void MainWindow::Options() {
    m_options->load_settings();
    widgets::centre_on_screen(*m_options);
    m_options->exec();
}

void MainWindow::Help() { open_help(s.exeFolder); }

void MainWindow::show_message(const std::string& text) { platform::message_box(text, "VELMO"); }

bool MainWindow::ask_yes_no(const std::string& text) {
    return platform::message_box(text, "VELMO", platform::MessageIcon::Question, platform::MessageButtons::YesNo) ==
           platform::ANSWER_YES;
}

// Offers files that resemble the missing one, starting in its folder. For "Program.v2.HEX" the
// suffix becomes ".hex" and the stem is cut to "Prog", so the first filter is "Prog*.hex"; a name
// without a suffix gives "Prog*". Cancelling returns an empty string.
std::string MainWindow::select_file(const std::string& missing) {
    const QFileInfo info(QString::fromStdString(missing));
    const QString name = info.fileName();
    const QString extension = info.suffix().isEmpty() ? QString() : "." + info.suffix().toLower();
    const QString stem = info.completeBaseName().left(4);
    const QString pattern = stem + "*" + extension;
    const QString filter = "Likely Files (" + pattern +
                           ");;Hex Files (*.hex);;Obj Files (*.obj);;Object code "
                           "(*.obj *.hex);;All files (*)";
    return QFileDialog::getOpenFileName(this, "Select alternative to " + name, info.absolutePath(), filter)
        .toStdString();
}

// A maximum of 0 makes Qt show a busy bar instead of a percentage.
void MainWindow::progress_show(const std::string& caption, int maximum) {
    m_progress->setWindowTitle(QString::fromStdString(caption));
    m_progress->bar()->setRange(0, maximum);
    m_progress->show();
}

void MainWindow::progress_position(int position) { m_progress->bar()->setValue(position); }
void MainWindow::progress_hide() { m_progress->hide(); }
// A run holds the GUI thread, so without these calls a click on the progress dialog's Cancel would
// stay in the event queue.
void MainWindow::pump() { QApplication::processEvents(); }

void MainWindow::listing_changed(const std::string& listing) {
    QString text = QString::fromStdString(listing);
    text.replace("\r\n", "\n");
    m_memo->setPlainText(text);
}

// The debug form is the last dialog the constructor makes; the test keeps an echo from going
// through a null pointer.
void MainWindow::port_echo(const std::string& hex) {
    if (m_debug) m_debug->AddOutput(hex);
}

UnattendedView::UnattendedView(MainWindow& window) : m_window(window) {}

void UnattendedView::show_message(const std::string& text) { platform::console_message(text, "VELMO"); }

// Logged first, then shown in a box that holds the run until the operator answers; show_message
// above logs and goes straight on.
void UnattendedView::operator_prompt(const std::string& text) {
    platform::console_message(text, "VELMO");
    m_window.show_message(text);
}

// Asked before it is logged, so that question and answer make one entry: "Go on?" answered with
// Yes is logged as "Go on? Yes".
bool UnattendedView::ask_yes_no(const std::string& text) {
    const bool yes = m_window.ask_yes_no(text);
    platform::console_message(text + (yes ? " Yes" : " No"), "VELMO");
    return yes;
}

std::string UnattendedView::select_file(const std::string& missing) { return m_window.select_file(missing); }
void UnattendedView::progress_show(const std::string& caption, int maximum) {
    m_window.progress_show(caption, maximum);
}
void UnattendedView::progress_position(int position) { m_window.progress_position(position); }
void UnattendedView::progress_hide() { m_window.progress_hide(); }
void UnattendedView::pump() { m_window.pump(); }

// The handler is process-wide and drops debug, info and warning messages. Qt takes a plain
// function pointer, so the lambda can capture nothing.
void keep_only_toolkit_errors() {
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        }
    });
}

// argc is a reference because QApplication keeps one for its whole life and may take out arguments
// it has used.
int run_windows(int& argc, char** argv, Settings& settings, platform::PortIo& port, const CommandLine& command_line) {
    // Comes before QApplication, whose start-up can already print notes.
    if (!command_line.file.empty()) keep_only_toolkit_errors();
    QApplication app(argc, argv);
    QApplication::setApplicationName("VELMO");
    // Each return is turned into int because a lambda with no stated return type needs the same
    // type throughout. Leaving the question box by anything but Yes counts as No.
    platform::set_message_box_handler([](const std::string& text, const std::string& caption,
                                         platform::MessageIcon icon, platform::MessageButtons buttons) {
        const QString t = QString::fromStdString(text), c = QString::fromStdString(caption);
        if (buttons == platform::MessageButtons::YesNo)
            return QMessageBox::question(nullptr, c, t) == QMessageBox::Yes ? int(platform::ANSWER_YES)
                                                                            : int(platform::ANSWER_NO);
        if (icon == platform::MessageIcon::Stop)
            QMessageBox::critical(nullptr, c, t);
        else
            QMessageBox::information(nullptr, c, t);
        return int(platform::ANSWER_OK);
    });
    MainWindow window(settings, port);
    window.programmer().calibrateDelay();
    if (!command_line.file.empty()) {
        // The unattended run waits only for the operator; what it reports goes
        // to its caller.
        window.set_file(QString::fromStdString(command_line.file));
        UnattendedView view(window);
        Programmer runner(settings, port, view);
        runner.Send(command_line.file);
    }
    // When a file was named too, it has been sent by now, and the dialog opens after it.
    if (command_line.config) {
        window.Options();
        // The low eight bits fit a process exit status: a runResult of -1 comes out as 255.
        return settings.runResult & 0xFF;
    }
    if (!command_line.file.empty()) return settings.runResult & 0xFF;

    std::string picture;
    // The result is not looked at: with an empty picture the splash finds a null image and shows
    // without one.
    platform::read_whole_file(settings.exeFolder + "velmo_splash.jpg", picture);
    bool show_splash = true;
    // The splash deletes itself when it closes, so it lives on the heap and its pointer must not
    // be used once the event loop runs. show_splash is captured by reference and outlives that
    // loop.
    auto* splash = new SplashForm(picture, [&show_splash] { show_splash = false; });
    splash->setAttribute(Qt::WA_DeleteOnClose);
    window.show();
    widgets::centre_on_screen(window);
    splash->show();
    app.exec();
    (void)show_splash;
    return settings.runResult & 0xFF;
}

}  // namespace velmo::ui

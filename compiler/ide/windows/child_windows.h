// The windows inside the frame: a text window shows one edit control that
// fills it; a file window shows a file and saves it; the C and assembly source
// windows are the two editors; the Output window collects reports. Each
// answers the commands the frame routes to it.
#pragma once

#include <QDateTime>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "compiler/ide/editor/text_encoding.h"
#include "compiler/ide/windows/colour_edit_view.h"
#include "compiler/ide/windows/edit_control.h"
#include "compiler/ide/windows/ide_commands.h"

class CFrameWindow;
struct CIdeState;

class CChildWindow : public QWidget, public CEditParent {
public:
    CChildWindow(CFrameWindow& frame, WindowKind kind, const QFont& font, bool read_only);
    ~CChildWindow() override;

    WindowKind kind() const { return m_kind; }
    // The window's title: the file's path, or the window's name.
    std::string title() const;
    void set_title(const std::string& title);
    CEditControl& edit() { return *m_edit; }
    bool modified() const { return m_modified; }
    // Marks the window's title ("*" after the name) while it has unsaved changes.
    void set_modified(bool modified);

    // A command routed to the window by the frame, or chosen in its context
    // menu; true when it handled it. The build commands (Build, Compile,
    // Assemble, Program) start from this window.
    virtual bool on_command(int id);
    // The build commands of the window's context menu, in menu order; none:
    // the window has no context menu.
    virtual std::vector<int> context_commands() const { return {}; }
    // The context menu at a point of the edit control (its client
    // coordinates); its commands go to this window's on_command.
    void on_right_button(QPoint point);
    // What the edit control posts to its window: the context menu on a right
    // click. A scroll asks nothing of the window; the notices are counted.
    void on_edit_notice(std::uint32_t message, WPARAM wparam, LPARAM lparam) override;
    int scroll_notices() const { return m_scroll_notices; }
    // May the window close? Source windows ask whether to save; false keeps it open.
    virtual bool query_close() { return true; }
    // The text as its file holds it (what a build compiles).
    virtual std::string source_text() { return edit().text(); }
    // Shows the line and column of the selection's start in the status bar (editors only).
    virtual void update_caret_line() {}
    // Applies the colours and font of the environment's state.
    virtual void apply_colours() {}
    void apply_font(const QFont& font);

protected:
    CFrameWindow& m_frame;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowKind m_kind;
    std::string m_title;
    bool m_modified = false;
    int m_scroll_notices = 0;
    std::unique_ptr<CEditControl> m_edit;
};

// A window that shows a file: loaded when it is made, saved on request, and
// offered for reloading when the file changes on disk.
class CFileWindow : public CChildWindow {
public:
    CFileWindow(CFrameWindow& frame, WindowKind kind, const QFont& font, bool read_only);

    // Loads the file (made empty when it does not exist); false after a message.
    bool load_file(const std::string& path);
    // Makes the window a new one that no file is bound to yet: it is empty,
    // and saving it asks for its name.
    void start_untitled();
    bool untitled() const { return m_untitled; }
    // Asks for a name and writes the text there; the window is then bound to
    // that file. False when cancelled, refused or not written.
    bool save_as();
    // Writes the text in the file's encoding (lines not edited exactly as
    // they were read); false after a message.
    bool save_file(const std::string& path);
    std::string source_text() override { return m_encoding.encode(edit().text()); }
    // Asks to reload when the file on disk is newer than when it was loaded
    // or saved, once for each such change; the question says when reloading
    // would lose unsaved changes.
    void check_reload();

    bool on_command(int id) override;
    bool query_close() override;
    void update_caret_line() override;

protected:
    virtual void after_load() {}

private:
    QDateTime m_file_time;      // invalid: no reload question until the next load or save
    QDateTime m_declined_time;  // the file's time when the user last declined to reload it
    CTextEncoding m_encoding;
    bool m_checking = false;
    bool m_untitled = false;
};

// The C source window: coloured by the C rules 100 ms after it is loaded.
class CCSourceWindow : public CFileWindow {
public:
    explicit CCSourceWindow(CFrameWindow& frame);
    void apply_colours() override;
    std::vector<int> context_commands() const override { return {CMD_BUILD, CMD_COMPILE}; }

protected:
    void after_load() override;
};

// The assembly source window: its whole text in the text colour.
class CAsmSourceWindow : public CFileWindow {
public:
    explicit CAsmSourceWindow(CFrameWindow& frame);
    void apply_colours() override;
    std::vector<int> context_commands() const override { return {CMD_BUILD, CMD_ASSEMBLE, CMD_PROGRAM}; }

protected:
    void after_load() override;
};

// The status bar's caret field: "Ln 12, Col 5" for line 11 and column 4
// (both counted from 0).
QString caret_position_text(int line, int column);

// Which kind of source window a path opens in: assembly for a name ending in
// "asm", ".scn" or ".src" (SX assembly) in any case, C for every other name.
WindowKind source_kind_of(const std::string& path);

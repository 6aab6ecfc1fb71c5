// The calls that the child windows make on their edit control, in one place:
// the colour edit control in every window, editable in the source windows and
// read-only in the Listing and Output windows.
#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class CEditParent;

class CEditControl {
public:
    // notices: the window that receives what the control posts to its parent.
    CEditControl(QWidget* parent, CEditParent& notices, bool read_only);
    ~CEditControl();
    CEditControl(const CEditControl&) = delete;
    CEditControl& operator=(const CEditControl&) = delete;

    QWidget* widget() const;

    // The whole text, with the line ends it was given (CR LF or LF).
    void set_text(const std::string& text);
    std::string text() const;
    // Empties the text and puts the caret at its start, so that no caret is
    // left where the old text had it.
    void clear();
    // Adds one line at the end (after a line break when the text is not
    // empty) without touching the text before it, and shows the end.
    void append_line(const std::string& line);
    // Adds the lines at the end as append_line does, in one update: the
    // drawing scrolls once for all of them.
    void append_lines(const std::vector<std::string>& lines);

    int line_count() const;
    // Line n without its line end; empty outside the text.
    std::string line(int n) const;
    // The line under a point of the control's client area, or -1.
    int line_at(QPoint point) const;
    // The line and column (from 0) where the caret is drawn: the start of
    // the selection, its column past the line's end when it stands there.
    int caret_line() const;
    int caret_column() const;
    // Selects line n (counted from 0) and scrolls it into view.
    void select_line(int n);

    void set_font(const QFont& font);
    void set_background(const QColor& colour);
    // Gives the whole text one colour.
    void set_text_colour(const QColor& colour);
    // Colours the whole text by the C syntax rules; with colouring off, in
    // the text colour.
    struct CSyntaxColours {
        QColor text, keyword, comment, builtin;
        bool on = false;
    };
    void colour_syntax(const CSyntaxColours& colours);

    void cut();
    void copy();
    void paste();

    // Called after every change of the text by the user (typing, cut, paste).
    void on_user_edit(std::function<void()> callback);
    // Called when the caret's line or column (caret_line, caret_column) has
    // changed, once the key, click or call that moved it is handled.
    void on_caret_move(std::function<void()> callback);
    // Called with the line under a double click.
    void on_double_click(std::function<void(int line)> callback);
    // The editing keys of a C source: Home between the indent and the line
    // start, Tab as blanks to the next multiple of four columns, no Ctrl+Z or
    // other Ctrl characters, and recolouring after each edit.
    void enable_c_editing();

private:
    struct CImpl;
    std::unique_ptr<CImpl> m;
};

// A window for the colour edit control without a screen: its client area is a
// grid of character cells (8 x 16 pixels each) that records what was drawn
// where and in which colours, and it records invalidations, posted messages,
// scroll-bar calls, timers and the caret.
#pragma once

#include "compiler/ide/editor/colour_edit.h"
#include "compiler/ide/editor/edit_host.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// Stands in for the window around the colour edit control, so tests can drive it by messages and
// read the outcome from plain fields. The host is also its own drawing surface: text and fills
// change a grid of cells, while invalid areas, timers, scroll ranges and caret calls are stored.
// Sent messages reach the control at once, but posted ones wait for pump and painting waits for
// paint. The helper at the end joins a host to a control and turns carets, drags, keys and typing
// into the messages a window would receive.
struct FakeCell {
    char c = ' ';
    COLORREF text = 0;
    COLORREF background = 0xFFFFFF;
    bool drawn = false;
};

struct FakeMessage {
    std::uint32_t message;
    WPARAM wparam;
    LPARAM lparam;
};

// Host and surface in one object, so get_dc and begin_paint both return the host itself and
// whatever the control draws lands in the same cells.
class FakeEditHost : public CEditHost, public CEditSurface {
public:
    static constexpr std::int32_t kCharWidth = 8;
    static constexpr std::int32_t kLineHeight = 16;

    explicit FakeEditHost(std::int32_t rows = 10, std::int32_t columns = 40) { resize(rows, columns); }

    // The control the host's messages go to (set by FakeEdit).
    CColorEdit* control = nullptr;

    // Keeps one row more than asked for, so a row only partly in view, made with extra_pixels, has
    // cells too. The contents are reset, and the control is sent no message about the new size.
    // For example, 4 rows and 20 columns give a client area of 160 by 64 pixels and 5 rows of
    // cells.
    void resize(std::int32_t rows, std::int32_t columns, std::int32_t extra_pixels = 0) {
        m_client = {0, 0, columns * kCharWidth, rows * kLineHeight + extra_pixels};
        cells.assign(static_cast<std::size_t>(rows + 1), std::vector<FakeCell>(static_cast<std::size_t>(columns)));
    }

    // The cells of a row as text.
    std::string row_text(std::int32_t row) const {
        std::string text;
        for (const FakeCell& cell : cells.at(static_cast<std::size_t>(row))) {
            text.push_back(cell.c);
        }
        // For a row of blanks the search gives npos, and adding 1 wraps it to 0, so the result is
        // an empty string.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    void clear_cells() {
        for (auto& row : cells) {
            std::fill(row.begin(), row.end(), FakeCell{});
        }
    }
    // Handles the posted messages, those they post included.
    void pump() {
        // Each message is copied and taken off the queue before it is sent, because its handler
        // may post more. The loop ends once a handler leaves the queue empty.
        while (!posted.empty()) {
            const FakeMessage m = posted.front();
            posted.pop_front();
            send_to_self(m.message, m.wparam, m.lparam);
        }
    }
    // A paint of what was invalidated, as the window system would send it.
    void paint() {
        // Sends nothing when no area is invalid. The list is emptied by end_paint, so it is the
        // control's paint handler that ends the cycle.
        if (!invalid.empty()) {
            send_to_self(WM_PAINT, 0, 0);
        }
    }

    // CEditHost
    EditRect client_rect() const override { return m_client; }
    // A null rectangle stands for the whole client area. Each call adds an entry; they are joined
    // only in begin_paint.
    void invalidate(const EditRect* rect, bool) override { invalid.push_back(rect != nullptr ? *rect : m_client); }
    CEditSurface& get_dc() override {
        ++dc_uses;
        return *this;
    }
    void release_dc(CEditSurface&) override {}
    // Gives the smallest rectangle around all invalid ones. Rows 0 and 2 invalid give an update
    // from row 0 to row 2, with row 1 inside although it was not asked for. With nothing invalid
    // the update is empty.
    CEditSurface& begin_paint(EditRect& update) override {
        update = {};
        if (!invalid.empty()) {
            EditRect u = invalid.front();
            for (const EditRect& r : invalid) {
                u = {std::min(u.left, r.left), std::min(u.top, r.top), std::max(u.right, r.right),
                     std::max(u.bottom, r.bottom)};
            }
            update = u;
        }
        ++paints;
        return *this;
    }
    // Drops the whole list, including anything invalidated while the paint was going on.
    void end_paint(CEditSurface&) override { invalid.clear(); }
    void font_metrics(HFONT, std::int32_t& height, std::int32_t& char_width) override {
        height = kLineHeight;
        char_width = kCharWidth;
    }
    void set_scroll_range(int bar, std::int32_t min, std::int32_t max, bool) override {
        scroll_min[bar] = min;
        scroll_max[bar] = max;
    }
    // A bar whose range was not set reads as 0 to 0. The count check is needed because at() throws
    // for a missing key.
    void get_scroll_range(int bar, std::int32_t& min, std::int32_t& max) const override {
        min = scroll_min.count(bar) != 0 ? scroll_min.at(bar) : 0;
        max = scroll_max.count(bar) != 0 ? scroll_max.at(bar) : 0;
    }
    void set_scroll_pos(int bar, std::int32_t pos, bool) override { scroll_pos[bar] = pos; }
    void show_scroll_bar(int bar, bool show) override { bar_calls.emplace_back(bar, show); }
    // Runs the control's handler before returning. The record is made first, so messages sent from
    // inside a handler follow the one that caused them. Until a control is attached the result is
    // 0.
    LRESULT send_to_self(std::uint32_t message, WPARAM wparam, LPARAM lparam) override {
        if (recording) {
            sent.push_back({message, wparam, lparam});
        }
        return control != nullptr ? control->window_proc(message, wparam, lparam) : 0;
    }
    void post_to_self(std::uint32_t message, WPARAM wparam, LPARAM lparam) override {
        posted.push_back({message, wparam, lparam});
    }
    void post_to_parent(std::uint32_t message, WPARAM wparam, LPARAM lparam) override {
        to_parent.push_back({message, wparam, lparam});
    }
    bool key_held(std::uint32_t key) const override { return held.count(key) != 0; }
    void cursor_pos(std::int32_t& x, std::int32_t& y) const override {
        x = cursor_x;
        y = cursor_y;
    }
    void set_capture() override { captured = true; }
    void release_capture() override { captured = false; }
    // Ids listed in taken_timers are refused, which lets a test make the control try another. An
    // accepted timer does not fire by itself: the test sends WM_TIMER.
    bool set_timer(std::uint32_t id, std::uint32_t ms) override {
        if (taken_timers.count(id) != 0) {
            return false;
        }
        timers[id] = ms;
        return true;
    }
    void kill_timer(std::uint32_t id) override { timers.erase(id); }
    // A new caret starts hidden, so caret_shown turns true only after show_caret.
    bool create_caret(std::int32_t height) override {
        caret_height = height;
        caret_exists = true;
        caret_shown = false;
        return true;
    }
    void destroy_caret() override { caret_exists = caret_shown = false; }
    // The inner assignment is intended: without a caret the result is false and nothing changes,
    // otherwise the caret is marked shown and the result is true.
    bool show_caret() override { return caret_exists && (caret_shown = true); }
    bool hide_caret() override {
        if (!caret_exists) {
            return false;
        }
        caret_shown = false;
        return true;
    }
    void set_caret_pos(std::int32_t x, std::int32_t y) override {
        caret_x = x;
        caret_y = y;
    }
    CClipboard& clipboard() override { return clip; }

    // CEditSurface: cells.
    HFONT select_font(HFONT font) override {
        const HFONT old = m_font;
        m_font = font;
        return old;
    }
    // A filled cell loses its character and its drawn mark, so drawn is true only where text was
    // the last thing put there.
    void fill_rect(const EditRect& rect, COLORREF colour) override {
        for_cells(rect, [&](FakeCell& cell) { cell = {' ', 0, colour, false}; });
    }
    // Puts one character in each cell, starting from the pixel position divided by the cell size.
    // The call is recorded before clipping, so draws also lists text that falls outside the grid.
    void draw_text(std::int32_t x, std::int32_t y, std::string_view text, COLORREF fg, COLORREF bg) override {
        if (recording) {
            draws.emplace_back(x / kCharWidth, y / kLineHeight, std::string(text));
        }
        const std::int32_t row = y / kLineHeight;
        for (std::size_t k = 0; k < text.size(); ++k) {
            const std::int32_t col = x / kCharWidth + static_cast<std::int32_t>(k);
            if (row >= 0 && row < static_cast<std::int32_t>(cells.size()) && col >= 0 &&
                col < static_cast<std::int32_t>(cells[0].size())) {
                cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)] = {text[k], fg, bg, true};
            }
        }
    }
    // A positive dy moves the picture down: with 16, row 1 takes what row 0 showed. Only whole
    // rows move, and the rectangle is not used.
    void scroll(std::int32_t dy, const EditRect&) override {
        const std::int32_t rows = dy / kLineHeight;
        // Working on a copy keeps the source rows intact while they are read. Rows with no source
        // keep their old picture until something draws over them.
        std::vector<std::vector<FakeCell>> moved = cells;
        for (std::int32_t r = 0; r < static_cast<std::int32_t>(cells.size()); ++r) {
            const std::int32_t from = r - rows;
            if (from >= 0 && from < static_cast<std::int32_t>(cells.size())) {
                moved[static_cast<std::size_t>(r)] = cells[static_cast<std::size_t>(from)];
            }
        }
        cells = std::move(moved);
    }

    // Indexed by row, then column.
    std::vector<std::vector<FakeCell>> cells;
    std::vector<EditRect> invalid;
    std::vector<std::tuple<std::int32_t, std::int32_t, std::string>> draws;  // column, row, text
    std::deque<FakeMessage> posted;
    std::vector<FakeMessage> sent;
    std::vector<FakeMessage> to_parent;
    std::map<int, std::int32_t> scroll_min, scroll_max, scroll_pos;
    std::vector<std::pair<int, bool>> bar_calls;
    std::set<std::uint32_t> held;
    std::map<std::uint32_t, std::uint32_t> timers;
    std::set<std::uint32_t> taken_timers;
    std::int32_t cursor_x = 0, cursor_y = 0;
    bool captured = false;
    bool caret_exists = false, caret_shown = false;
    std::int32_t caret_height = 0, caret_x = 0, caret_y = 0;
    int paints = 0;
    // Off, the host keeps no record of messages and drawing calls (benchmarks).
    bool recording = true;
    int dc_uses = 0;
    CLocalClipboard clip;

private:
    template <class F>
    void for_cells(const EditRect& rect, F fn) {
        for (std::int32_t r = 0; r < static_cast<std::int32_t>(cells.size()); ++r) {
            for (std::int32_t c = 0; c < static_cast<std::int32_t>(cells[0].size()); ++c) {
                const std::int32_t x = c * kCharWidth;
                const std::int32_t y = r * kLineHeight;
                // A cell counts when its top left corner is inside, with the right and bottom
                // edges excluded. A rectangle from x = 4 to 20 takes columns 1 and 2, at x = 8 and
                // 16, but not column 0.
                if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom) {
                    fn(cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
                }
            }
        }
    }

    EditRect m_client;
    HFONT m_font = 0;
};

// A control on a fake window.
struct FakeEdit {
    explicit FakeEdit(std::uint32_t style = 0, std::int32_t rows = 10, std::int32_t columns = 40)
        : host(rows, columns), edit(host, style) {
        // Set only after the control is built, so messages that go through the host during its
        // construction return 0 and reach no handler.
        host.control = &edit;
    }
    LRESULT send(std::uint32_t message, WPARAM wparam = 0, LPARAM lparam = 0) {
        return host.send_to_self(message, wparam, lparam);
    }
    void set(std::string_view text) { set_text(edit, text); }
    std::string text() { return get_text(edit); }
    // The lines as the control holds them.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < edit.view()->line_count(); ++i) {
            out.push_back(edit.view()->line_at(i)->text());
        }
        return out;
    }
    CReadOnlyView& view() const { return *edit.selection_view(); }
    // Moves the caret (an empty selection) to a column and line.
    void caret(std::int32_t col, std::int32_t line) {
        const std::int64_t start = send(EM_LINEINDEX, static_cast<WPARAM>(line));
        set_selection(edit, static_cast<std::int32_t>(start + col), static_cast<std::int32_t>(start + col));
    }
    // Puts the selection from one column and line to another with the mouse
    // (columns are not limited to the lines); the lines must be in view.
    void select(std::int32_t col1, std::int32_t line1, std::int32_t col2, std::int32_t line2) {
        // Mouse points count from the top of the window, so the first visible line is subtracted.
        const std::int32_t top = view().top_line();
        const LPARAM from = make_point(col1 * FakeEditHost::kCharWidth, (line1 - top) * FakeEditHost::kLineHeight);
        const LPARAM to = make_point(col2 * FakeEditHost::kCharWidth, (line2 - top) * FakeEditHost::kLineHeight);
        send(WM_LBUTTONDOWN, MK_LBUTTON, from);
        send(WM_MOUSEMOVE, MK_LBUTTON, to);
        send(WM_LBUTTONUP, 0, to);
    }
    void place(std::int32_t col, std::int32_t line) { select(col, line, col, line); }
    void key(std::uint32_t vk, std::set<std::uint32_t> held = {}) {
        // The keys are held only while WM_KEYDOWN is handled. They are released before the pump,
        // so posted messages run with no modifier down.
        host.held = std::move(held);
        send(WM_KEYDOWN, vk);
        host.held.clear();
        host.pump();
    }
    void type(std::string_view chars) {
        for (const char c : chars) {
            // The cast keeps characters above 0x7F from turning into huge values where char is
            // signed.
            send(WM_CHAR, static_cast<unsigned char>(c));
        }
        host.pump();
    }

    // The host is declared before the control that refers to it, so it is built first and
    // destroyed last.
    FakeEditHost host;
    CColorEdit edit;
};

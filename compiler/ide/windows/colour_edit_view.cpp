/*
 * Runs a message-driven edit control, written against window messages and a device context, inside
 * a Qt scroll area. Qt events become messages that pass through send_message, where an installed
 * procedure may take them, and end in the control's window_proc. The control calls back through
 * its host interface for drawing, scroll bars, timers, caret and clipboard. Drawing goes into a
 * backing image; paintEvent first has the control repaint the dirty part, then copies the image to
 * the viewport and draws the caret on top. Modifiers, mouse buttons and mouse position are saved
 * before a message goes out, because the control asks for them while handling it.
 */
#include "compiler/ide/windows/colour_edit_view.h"

#include <QClipboard>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>
#include <QTimerEvent>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Holds the registered fonts for the life of the program. Entries are only appended, so a handle
// keeps meaning the same font.
std::vector<QFont>& font_table() {
    static std::vector<QFont> fonts;
    return fonts;
}

// The font behind handle 0 and behind handles that were not registered, so text can be measured
// and drawn before a font is set.
QFont stock_fixed_font() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    font.setPixelSize(13);
    return font;
}

// The system clipboard's text, one byte per character.
class CSystemClipboard : public CClipboard {
public:
    // Qt's clipboard needs no opening or closing, so this only checks that there is one.
    bool open() override { return QGuiApplication::clipboard() != nullptr; }
    void close() override {}
    std::optional<std::string> get_text() override {
        const QString text = QGuiApplication::clipboard()->text();
        // A null string means the clipboard holds no text, which is reported differently from a
        // text that is empty.
        if (text.isNull()) {
            return std::nullopt;
        }
        return text.toLatin1().toStdString();
    }
    bool set_text(std::string_view text) override {
        QGuiApplication::clipboard()->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
        return true;
    }
};

// Turns a Qt key code into the virtual key code the control expects, or 0 for a key not listed
// here, for which the callers send no key message. Letters and digits are offsets from the first
// of their range: Qt::Key_C is 2 past Key_A and gives 'A' + 2, 'C'.
std::uint32_t virtual_key(int key) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        return static_cast<std::uint32_t>('A' + (key - Qt::Key_A));
    }
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        return static_cast<std::uint32_t>('0' + (key - Qt::Key_0));
    }
    switch (key) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Shift: return VK_SHIFT;
    case Qt::Key_Control: return VK_CONTROL;
    case Qt::Key_Alt: return VK_MENU;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    default: return 0;
    }
}

// An EditRect's right and bottom lie just outside it, while QRect's corner points belong to it,
// hence the - 1. {0, 0, 10, 5} becomes the corners (0, 0) and (9, 4), still 10 wide and 5 high.
QRect to_qrect(const EditRect& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }

}  // namespace

// The handle is the font's place in the table counted from 1, which leaves 0 to mean no font.
// Registering an equal font again adds another entry and gives a new handle.
HFONT register_font(const QFont& font) {
    font_table().push_back(font);
    return static_cast<HFONT>(font_table().size());
}

// Returns a copy, so the caller's font is unaffected when the table grows and moves its entries.
QFont font_of(HFONT handle) {
    if (handle == 0 || handle > font_table().size()) {
        return stock_fixed_font();
    }
    return font_table()[handle - 1];
}

// A COLORREF keeps red in its lowest byte, then green, then blue: 0xFF8000 has red 0, green 0x80
// and blue 0xFF.
QColor to_qcolor(COLORREF colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

COLORREF from_qcolor(const QColor& colour) {
    return rgb(static_cast<unsigned>(colour.red()), static_cast<unsigned>(colour.green()),
               static_cast<unsigned>(colour.blue()));
}

// The glyphs of a font for the 256 characters a line holds (one byte per
// character, fixed pitch): a run of them is drawn at its columns without
// shaping the text again every time a line is drawn.
class CFixedGlyphs {
public:
    // The column width is the advance of '0'. The measures are set before the validity check,
    // because draw_text places its background by them even when the table stays empty and draw
    // refuses every text.
    explicit CFixedGlyphs(const QFont& font) : m_raw(QRawFont::fromFont(font)) {
        const QFontMetrics metrics(font);
        m_width = metrics.horizontalAdvance(QLatin1Char('0'));
        m_height = metrics.height();
        m_ascent = metrics.ascent();
        if (!m_raw.isValid()) {
            return;
        }
        for (int c = 0; c < 256; ++c) {
            const QChar ch(static_cast<char16_t>(c));
            // Only a character the font draws at one column's advance is
            // drawn from the table; the others go through the text layout
            // (which finds another font for a character this one lacks).
            if (!ch.isPrint() || metrics.horizontalAdvance(ch) != m_width) {
                continue;
            }
            const QList<quint32> glyphs = m_raw.glyphIndexesForString(QString(ch));
            // Glyph 0 is the font's sign for a missing character, so 0 can also mark an empty
            // place in the table.
            if (glyphs.size() == 1 && glyphs[0] != 0) {
                m_glyphs[static_cast<std::size_t>(c)] = glyphs[0];
            }
        }
    }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int ascent() const { return m_ascent; }
    // Draws the text from the table; false (nothing drawn) when a character
    // of it is not there.
    bool draw(QPainter& painter, QPointF baseline, std::string_view text) const {
        if (!m_raw.isValid()) {
            return false;
        }
        // The two lists are members so that their memory is used again from one run to the next.
        // They start at the text's length and are cut to the n glyphs really placed before the run
        // is made.
        m_indexes.resize(static_cast<qsizetype>(text.size()));
        m_positions.resize(static_cast<qsizetype>(text.size()));
        qsizetype n = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            // A space needs no glyph, since draw_text has already filled the background. It still
            // takes up its column, because positions come from i and not from n: with a width of
            // 8, "a b" puts its glyphs at 0 and 16.
            if (c == ' ') {
                continue;
            }
            const quint32 glyph = m_glyphs[c];
            // Leaves before anything is painted, so the caller can draw the whole text another way
            // without drawing part of it twice.
            if (glyph == 0) {
                return false;
            }
            m_indexes[n] = glyph;
            m_positions[n] = QPointF(static_cast<qreal>(i) * m_width, 0);
            ++n;
        }
        if (n == 0) {
            return true;
        }
        m_indexes.resize(n);
        m_positions.resize(n);
        QGlyphRun run;
        run.setRawFont(m_raw);
        run.setGlyphIndexes(m_indexes);
        run.setPositions(m_positions);
        painter.drawGlyphRun(baseline, run);
        return true;
    }

private:
    QRawFont m_raw;
    std::array<quint32, 256> m_glyphs{};
    int m_width = 1;
    int m_height = 1;
    int m_ascent = 0;
    mutable QList<quint32> m_indexes;
    mutable QList<QPointF> m_positions;
};

// Drawing into the view's backing image, as into a window's device context.
// Nested uses share one painter. A surface begun as discarding draws
// nothing: what it would draw is left to the next paint.
class ColourEditView::Surface : public CEditSurface {
public:
    // Keeps a reference to the view's image, so the view may change what that QImage holds but
    // must keep the object itself. ensure_image does this by swapping.
    explicit Surface(QImage& image) : m_image(image) {}

    void begin(bool discard = false) {
        // Only the outermost begin opens the painter and decides about discarding; the argument of
        // a nested begin has no effect. Each begin needs its own end.
        if (m_depth++ == 0) {
            m_discard = discard;
            if (!m_discard) {
                m_painter.begin(&m_image);
                m_painter.setFont(font_of(m_font));
            }
        }
    }
    void end() {
        // The painter is closed by the end that matches the outermost begin. It was never opened
        // for a discarding surface, which is why isActive is asked, and an end without a begin
        // does nothing.
        if (m_depth > 0 && --m_depth == 0 && m_painter.isActive()) {
            m_painter.end();
        }
    }

    // The handle is remembered even while no painter is open, and the next begin applies it. The
    // old handle is returned so the caller can select it again.
    HFONT select_font(HFONT font) override {
        const HFONT old = m_font;
        m_font = font;
        if (m_painter.isActive()) {
            m_painter.setFont(font_of(font));
        }
        return old;
    }
    // The part of the image drawn since it was last taken: what the window
    // shows again.
    QRect take_drawn() { return std::exchange(m_drawn, QRect()); }

    void fill_rect(const EditRect& rect, COLORREF colour) override {
        if (m_discard) {
            return;
        }
        m_painter.fillRect(to_qrect(rect), to_qcolor(colour));
        m_drawn |= to_qrect(rect);
    }
    void draw_text(std::int32_t x, std::int32_t y, std::string_view text, COLORREF text_colour,
                   COLORREF background) override {
        if (m_discard) {
            return;
        }
        const CFixedGlyphs& font = glyphs();
        const QRect cells(x, y, font.width() * static_cast<int>(text.size()), font.height());
        // The cells are filled before the text, which wipes what stood there and also draws the
        // spaces that the glyph table skips.
        m_painter.fillRect(cells, to_qcolor(background));
        m_drawn |= cells;
        m_painter.setPen(to_qcolor(text_colour));
        const QPoint baseline(x, y + font.ascent());
        if (!font.draw(m_painter, baseline, text)) {
            m_painter.drawText(baseline, QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
        }
    }
    void scroll(std::int32_t dy, const EditRect& area) override {
        if (m_discard) {
            return;
        }
        const QRect rect = to_qrect(area);
        // The area is copied first because source and target overlap. With dy = -16 the pixels
        // land 16 rows higher, and the lowest 16 rows of the area keep their old content until
        // they are drawn again.
        const QImage moved = m_image.copy(rect);
        m_painter.drawImage(rect.topLeft() + QPoint(0, dy), moved);
        m_drawn |= rect;
    }

private:
    // The glyph table of the selected font, made on its first use.
    const CFixedGlyphs& glyphs() {
        // Tables are kept by handle and never dropped. They can't go stale, because a handle is
        // not given to another font. The painter must be open here, since its font is the one
        // measured.
        std::unique_ptr<CFixedGlyphs>& table = m_glyphs[m_font];
        if (!table) {
            table = std::make_unique<CFixedGlyphs>(m_painter.font());
        }
        return *table;
    }

    QImage& m_image;
    QPainter m_painter;
    // The number of begins not yet matched by an end.
    int m_depth = 0;
    bool m_discard = false;
    HFONT m_font = 0;
    std::map<HFONT, std::unique_ptr<CFixedGlyphs>> m_glyphs;
    // Grows with each drawing call until take_drawn empties it.
    QRect m_drawn;
};

namespace {

// The scroll code of what the user did on a scroll bar; nothing for the
// actions the control does not take.
std::optional<std::uint32_t> scroll_code(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return SB_THUMBTRACK;
    default: return std::nullopt;
    }
}

}  // namespace

// The clipboard, image, surface and scroll bars are set up before the control is made, because the
// control receives this view as its host and may rely on them from then on.
ColourEditView::ColourEditView(std::uint32_t style, CEditParent& parent_window, QWidget* parent)
    : QAbstractScrollArea(parent), m_system_clipboard(std::make_unique<CSystemClipboard>()),
      m_parent_window(parent_window) {
    m_clipboard = m_system_clipboard.get();
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy((style & WS_VSCROLL) != 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // paintEvent covers the area it is asked for with the image, so Qt need not erase the
    // background first, which would flicker.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    // A painter can't open on an image without pixels, so the image starts at 1 by 1; ensure_image
    // gives it the viewport's size at the end.
    m_image = QImage(QSize(1, 1), QImage::Format_RGB32);
    m_image.fill(Qt::white);
    m_surface = std::make_unique<Surface>(m_image);
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, 0);
    bar->setSingleStep(1);
    // When this signal arrives, the slider position already holds the place the user asked for,
    // but the bar's value has not changed yet. Code and position are packed together into wparam.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, this, [this](int action) {
        QScrollBar* scroll = verticalScrollBar();
        const std::optional<std::uint32_t> code = scroll_code(action);
        if (!code) {
            return;
        }
        const WPARAM wparam =
            static_cast<WPARAM>(make_long64(static_cast<std::int32_t>(*code), scroll->sliderPosition()));
        send_message(WM_VSCROLL, wparam, 0);
        if (view() != nullptr) {
            // The control decides how far it really scrolls, so the slider is put on the line it
            // now shows at the top.
            scroll->setSliderPosition(view()->top_line());
        }
    });
    QScrollBar* sideways = horizontalScrollBar();
    sideways->setRange(0, 0);
    sideways->setSingleStep(1);
    QObject::connect(sideways, &QAbstractSlider::actionTriggered, this, [this](int action) {
        QScrollBar* scroll = horizontalScrollBar();
        const std::optional<std::uint32_t> code = scroll_code(action);
        if (!code) {
            return;
        }
        send_message(WM_HSCROLL,
                     static_cast<WPARAM>(make_long64(static_cast<std::int32_t>(*code), scroll->sliderPosition())), 0);
        update_horizontal_bar();
        // update_horizontal_bar has just set the value to the control's left column; this drops
        // the position the action proposed, so Qt does not apply it afterwards.
        scroll->setSliderPosition(scroll->value());
    });
    // A value set by a program (not by the user's hand on the bar) scrolls as well.
    QObject::connect(sideways, &QAbstractSlider::valueChanged, this, [this](int value) {
        // Changes made by update_horizontal_bar itself are ignored, or they would go back to the
        // control as new scroll requests. A value equal to the left column needs no scrolling.
        if (m_updating_scroll_bar || view() == nullptr || value == view()->left_column()) {
            return;
        }
        send_message(WM_HSCROLL, static_cast<WPARAM>(make_long64(static_cast<std::int32_t>(SB_THUMBPOSITION), value)),
                     0);
    });
    CEditHost& host = *this;
    m_control = std::make_unique<CColorEdit>(host, style);
    ensure_image();
}

// The control is destroyed here in the body, while the surface, timers and caret state it may call
// on still exist. Qt timers still in the map are then stopped directly, without kill_timer, which
// would erase entries during the loop.
ColourEditView::~ColourEditView() {
    // The view's last words (timers, caret) still reach this window.
    m_control->destroy();
    for (const auto& [id, qt_id] : m_timers) {
        killTimer(qt_id);
    }
}

// The single way in for messages from Qt events, posted messages and the control itself, so an
// installed procedure gets to see them all.
LRESULT ColourEditView::send_message(std::uint32_t message, WPARAM wparam, LPARAM lparam) {
    if (m_proc) {
        return m_proc(message, wparam, lparam);
    }
    return default_proc(message, wparam, lparam);
}

LRESULT ColourEditView::default_proc(std::uint32_t message, WPARAM wparam, LPARAM lparam) {
    return m_control->window_proc(message, wparam, lparam);
}

// Delivered once the event loop runs again, to the procedure installed at that moment. Qt drops
// the call if the view is destroyed first.
void ColourEditView::post_message(std::uint32_t message, WPARAM wparam, LPARAM lparam) {
    QMetaObject::invokeMethod(
        this, [this, message, wparam, lparam] { send_message(message, wparam, lparam); }, Qt::QueuedConnection);
}

// What is returned can always be called: with no earlier procedure it is a wrapper around
// default_proc, so the new one can pass messages on without a test. The wrapper holds this view
// and must not be called after it is gone. Setting an empty procedure brings default_proc back.
ColourEditView::WindowProc ColourEditView::set_window_proc(WindowProc proc) {
    WindowProc previous = m_proc;
    if (!previous) {
        previous = [this](std::uint32_t message, WPARAM wparam, LPARAM lparam) {
            return default_proc(message, wparam, lparam);
        };
    }
    m_proc = std::move(proc);
    return previous;
}

void ColourEditView::set_edit_font(const QFont& font, bool redraw) {
    send_message(WM_SETFONT, register_font(font), redraw ? 1 : 0);
}

// The clipboard given is not owned and must live as long as it is in use; null goes back to the
// system's.
void ColourEditView::set_clipboard(CClipboard* clipboard) {
    m_clipboard = clipboard != nullptr ? clipboard : m_system_clipboard.get();
}

// Brings the image to the viewport's size, at least 1 by 1. The old picture is not carried over:
// the new image is white and wholly dirty, so the next paint event has the control draw
// everything.
void ColourEditView::ensure_image() {
    const QSize size = viewport()->size().expandedTo(QSize(1, 1));
    if (m_image.size() == size) {
        return;
    }
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // Swapping keeps m_image at the same address, which the surface's reference depends on.
    m_image.swap(image);
    m_dirty = QRect(QPoint(0, 0), size);
}

void ColourEditView::paintEvent(QPaintEvent* event) {
    ensure_image();
    // The control is asked to paint only when something is dirty; otherwise the image is still
    // good and is simply copied. m_painting keeps a paint event that arrives between begin_paint
    // and end_paint from starting a second one.
    if (!m_dirty.isEmpty() && !m_painting) {
        send_message(WM_PAINT, 0, 0);
    }
    QPainter painter(viewport());
    painter.drawImage(event->rect(), m_image, event->rect());
    // The caret goes on the viewport and never into the image, so hiding it takes no more than
    // copying the image there again.
    draw_caret(painter);
    update_horizontal_bar();
}

void ColourEditView::update_horizontal_bar() {
    if (view() == nullptr) {
        return;
    }
    // The bar reaches the column that shows the longest line's end, or
    // further while the view stands there.
    const std::int32_t shown = view()->visible_column_count();
    const std::int32_t left = view()->left_column();
    // With a longest line of 120 and 80 columns shown the maximum is 41; if the view already
    // stands at column 50 it is 50. When all lines fit, the left column, 0 at the start of the
    // lines, keeps the result from going negative.
    const int maximum = std::max(view()->longest_line() - shown + 1, left);
    QScrollBar* bar = horizontalScrollBar();
    // This runs on every paint event, so nothing is touched when the bar already agrees with the
    // view.
    if (bar->maximum() == maximum && bar->value() == left && bar->pageStep() == shown) {
        return;
    }
    // The earlier flag is put back rather than false, so a nested call does not lift the guard of
    // the call around it.
    const bool updating = m_updating_scroll_bar;
    m_updating_scroll_bar = true;
    bar->setRange(0, maximum);
    bar->setPageStep(shown);
    bar->setValue(left);
    m_updating_scroll_bar = updating;
}

void ColourEditView::draw_caret(QPainter& painter) const {
    if (m_caret_exists && m_caret_visible && hasFocus()) {
        painter.fillRect(QRect(m_caret_pos.x(), m_caret_pos.y(), 1, m_caret_height), Qt::black);
    }
}

void ColourEditView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    ensure_image();
    // A page is at least one line, so that paging still moves when the view is too low to show a
    // whole line.
    if (view() != nullptr) {
        verticalScrollBar()->setPageStep(std::max(view()->visible_line_count(), 1));
    }
    viewport()->update();
}

void ColourEditView::keyPressEvent(QKeyEvent* event) {
    // Saved before sending, because key_held answers from it while the control handles the key.
    m_modifiers = event->modifiers();
    const std::uint32_t key = virtual_key(event->key());
    // The key message goes first and the characters follow: typing a small 'a' sends WM_KEYDOWN
    // with 0x41, then WM_CHAR with 0x61. A key unknown to virtual_key, such as a punctuation key,
    // sends only its character.
    if (key != 0) {
        send_message(WM_KEYDOWN, key, 0);
    }
    // The characters the key types, as the keyboard's translation gives them;
    // keys that type nothing (Delete, the arrows) send none.
    const QByteArray typed = event->text().toLatin1();
    for (const char c : typed) {
        if (static_cast<unsigned char>(c) != 0x7F) {
            send_message(WM_CHAR, static_cast<unsigned char>(c), 0);
        }
    }
    event->accept();
}

void ColourEditView::keyReleaseEvent(QKeyEvent* event) {
    m_modifiers = event->modifiers();
    const std::uint32_t key = virtual_key(event->key());
    if (key != 0) {
        send_message(WM_KEYUP, key, 0);
    }
    event->accept();
}

LPARAM ColourEditView::point_of(const QPoint& pos) const { return make_point(pos.x(), pos.y()); }

// Builds the MK_ flags that go with a mouse message from Qt's buttons and modifiers.
WPARAM ColourEditView::mouse_keys(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) const {
    WPARAM keys = 0;
    keys |= (buttons & Qt::LeftButton) ? MK_LBUTTON : 0;
    keys |= (buttons & Qt::RightButton) ? MK_RBUTTON : 0;
    keys |= (buttons & Qt::MiddleButton) ? MK_MBUTTON : 0;
    keys |= (modifiers & Qt::ShiftModifier) ? MK_SHIFT : 0;
    keys |= (modifiers & Qt::ControlModifier) ? MK_CONTROL : 0;
    return keys;
}

// Saves the mouse state for key_held and cursor_pos, then sends the press. A middle press updates
// the state but sends no message.
void ColourEditView::mousePressEvent(QMouseEvent* event) {
    m_modifiers = event->modifiers();
    m_buttons = event->buttons();
    m_last_mouse = event->position().toPoint();
    const WPARAM keys = mouse_keys(event->buttons(), event->modifiers());
    if (event->button() == Qt::LeftButton) {
        send_message(WM_LBUTTONDOWN, keys, point_of(m_last_mouse));
    } else if (event->button() == Qt::RightButton) {
        send_message(WM_RBUTTONDOWN, keys, point_of(m_last_mouse));
    }
}

void ColourEditView::mouseMoveEvent(QMouseEvent* event) {
    m_modifiers = event->modifiers();
    m_buttons = event->buttons();
    m_last_mouse = event->position().toPoint();
    send_message(WM_MOUSEMOVE, mouse_keys(event->buttons(), event->modifiers()), point_of(m_last_mouse));
}

// Qt's buttons no longer include the one just released, so the left button already counts as up
// when WM_LBUTTONUP arrives.
void ColourEditView::mouseReleaseEvent(QMouseEvent* event) {
    m_modifiers = event->modifiers();
    m_buttons = event->buttons();
    m_last_mouse = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        send_message(WM_LBUTTONUP, mouse_keys(event->buttons(), event->modifiers()), point_of(m_last_mouse));
    }
}

// Qt reports the second press of a double click here instead of in mousePressEvent, so the control
// gets WM_LBUTTONDBLCLK in place of a second WM_LBUTTONDOWN.
void ColourEditView::mouseDoubleClickEvent(QMouseEvent* event) {
    m_last_mouse = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        send_message(WM_LBUTTONDBLCLK, mouse_keys(event->buttons(), event->modifiers()), point_of(m_last_mouse));
    }
}

void ColourEditView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    send_message(WM_SETFOCUS, 0, 0);
    viewport()->update();
}

void ColourEditView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    // A key released while another widget has the focus is not reported here, so a held Shift or
    // Ctrl would otherwise seem stuck.
    m_modifiers = Qt::NoModifier;
    send_message(WM_KILLFOCUS, 0, 0);
    viewport()->update();
}

void ColourEditView::timerEvent(QTimerEvent* event) {
    for (const auto& [id, qt_id] : m_timers) {
        if (qt_id == event->timerId()) {
            send_message(WM_TIMER, id, 0);
            // The loop must end right after the message: the control may set or kill timers while
            // handling it, which changes the map being walked.
            return;
        }
    }
    QAbstractScrollArea::timerEvent(event);
}

void ColourEditView::scrollContentsBy(int, int) {
    // The control scrolls its own drawing; the bar only reports actions.
}

bool ColourEditView::focusNextPrevChild(bool) {
    return false;  // Tab is a character here
}

EditRect ColourEditView::client_rect() const {
    const QRect r = viewport()->rect();
    return {0, 0, r.width(), r.height()};
}

// Null stands for the whole client area. Nothing is drawn yet: the area joins m_dirty and
// paintEvent has the control draw it later. m_dirty is one enclosing rectangle, so rows 0 to 15
// and 160 to 175 together make rows 0 to 175 dirty.
void ColourEditView::invalidate(const EditRect* rect, bool) {
    const QRect area = rect != nullptr ? to_qrect(*rect) : viewport()->rect();
    m_dirty = m_dirty.united(area.intersected(QRect(QPoint(0, 0), m_image.size())));
    viewport()->update(area);
}

// Opens the image for drawing outside a paint event; each call must be matched by release_dc. The
// size is checked first, as the image can't be exchanged for another while a painter is open on
// it.
CEditSurface& ColourEditView::get_dc() {
    ensure_image();
    if (m_drawing_later > 0) {
        // The whole client area is drawn at the next paint instead.
        invalidate(nullptr, false);
    }
    m_surface->begin(m_drawing_later > 0);
    return *m_surface;
}

// While the change runs, drawing through get_dc is discarded and the view is marked dirty instead,
// so many small changes cost one paint. The depth is counted, which allows nesting, and the
// guard's destructor lowers it even when the change throws.
void ColourEditView::draw_at_next_paint(const std::function<void()>& change) {
    struct CDrawingLater {
        int& depth;
        explicit CDrawingLater(int& d) : depth(d) { ++depth; }
        ~CDrawingLater() { --depth; }
    } later(m_drawing_later);
    change();
}

void ColourEditView::release_dc(CEditSurface&) {
    m_surface->end();
    // Only what was drawn: a key redraws its line, not the whole view.
    viewport()->update(m_surface->take_drawn());
}

// An empty update rectangle tells the control to draw everything. Otherwise it is the dirty part,
// with 1 added because an EditRect's right and bottom lie just outside it: a last dirty column of
// 99 gives a right of 100.
CEditSurface& ColourEditView::begin_paint(EditRect& update) {
    ensure_image();
    m_painting = true;
    const QRect whole(QPoint(0, 0), m_image.size());
    if (m_dirty.isEmpty() || m_dirty == whole) {
        update = {};
    } else {
        update = {m_dirty.left(), m_dirty.top(), m_dirty.right() + 1, m_dirty.bottom() + 1};
    }
    m_surface->begin();
    return *m_surface;
}

void ColourEditView::end_paint(CEditSurface&) {
    m_surface->end();
    m_dirty = QRect();
    m_painting = false;
}

// Measures as CFixedGlyphs does, by line height and the advance of '0'. The two must agree, or the
// control's columns would not match where the text is drawn.
void ColourEditView::font_metrics(HFONT font, std::int32_t& height, std::int32_t& char_width) {
    const QFontMetrics metrics(font_of(font));
    height = metrics.height();
    char_width = metrics.horizontalAdvance(QLatin1Char('0'));
}

// Keeps the limits for get_scroll_range and passes them to the bar with its signals blocked, so a
// value cut by the new range is not reported as a change. Ranges for the horizontal bar are
// ignored, as update_horizontal_bar works them out.
void ColourEditView::set_scroll_range(int bar, std::int32_t min, std::int32_t max, bool) {
    if (bar != SB_VERT) {
        return;
    }
    m_scroll_min = min;
    m_scroll_max = max;
    const QSignalBlocker quiet(verticalScrollBar());
    verticalScrollBar()->setRange(min, max);
}

void ColourEditView::get_scroll_range(int bar, std::int32_t& min, std::int32_t& max) const {
    min = bar == SB_VERT ? m_scroll_min : 0;
    max = bar == SB_VERT ? m_scroll_max : 0;
}

// For the horizontal bar the position given is not used; the bar is read afresh from the view.
void ColourEditView::set_scroll_pos(int bar, std::int32_t pos, bool) {
    if (bar != SB_VERT) {
        update_horizontal_bar();
        return;
    }
    const QSignalBlocker quiet(verticalScrollBar());
    verticalScrollBar()->setValue(pos);
}

void ColourEditView::show_scroll_bar(int bar, bool show) {
    if (bar == SB_VERT) {
        setVerticalScrollBarPolicy(show ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    } else {
        // The horizontal bar comes while a line is longer than the view is wide.
        setHorizontalScrollBarPolicy(show ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }
}

LRESULT ColourEditView::send_to_self(std::uint32_t message, WPARAM wparam, LPARAM lparam) {
    return send_message(message, wparam, lparam);
}

void ColourEditView::post_to_self(std::uint32_t message, WPARAM wparam, LPARAM lparam) {
    post_message(message, wparam, lparam);
}

// Queued, so the parent acts only after the control has finished its current message. The call is
// tied to this view and is dropped if the view goes first; the parent must outlive the view.
void ColourEditView::post_to_parent(std::uint32_t message, WPARAM wparam, LPARAM lparam) {
    QMetaObject::invokeMethod(
        this, [this, message, wparam, lparam] { m_parent_window.on_edit_notice(message, wparam, lparam); },
        Qt::QueuedConnection);
}

// Answers from the state saved at the last key, mouse or focus event, not from the keyboard as it
// is now. Keys other than these six count as not held.
bool ColourEditView::key_held(std::uint32_t key) const {
    switch (key) {
    case VK_SHIFT: return (m_modifiers & Qt::ShiftModifier) != 0;
    case VK_CONTROL: return (m_modifiers & Qt::ControlModifier) != 0;
    case VK_MENU: return (m_modifiers & Qt::AltModifier) != 0;
    case VK_LBUTTON: return (m_buttons & Qt::LeftButton) != 0;
    case VK_RBUTTON: return (m_buttons & Qt::RightButton) != 0;
    case VK_MBUTTON: return (m_buttons & Qt::MiddleButton) != 0;
    default: return false;
    }
}

void ColourEditView::cursor_pos(std::int32_t& x, std::int32_t& y) const {
    // The mouse is held while this is asked (auto-scroll), so the last
    // position the view saw is where it stands.
    x = m_last_mouse.x();
    y = m_last_mouse.y();
}

// Nothing to do: Qt keeps sending mouse moves to the widget where a button was pressed until it is
// released, even outside its area.
void ColourEditView::set_capture() {}

void ColourEditView::release_capture() {}

// Setting an id that is already running replaces its timer; without the kill the old Qt timer
// would go on with no entry in the map. The timer repeats until it is killed.
bool ColourEditView::set_timer(std::uint32_t id, std::uint32_t milliseconds) {
    kill_timer(id);
    const int qt_id = startTimer(static_cast<int>(milliseconds));
    if (qt_id == 0) {
        return false;
    }
    m_timers[id] = qt_id;
    return true;
}

void ColourEditView::kill_timer(std::uint32_t id) {
    const auto at = m_timers.find(id);
    if (at != m_timers.end()) {
        killTimer(at->second);
        m_timers.erase(at);
    }
}

// A new caret is hidden until show_caret, and keeps the position last set.
bool ColourEditView::create_caret(std::int32_t height) {
    m_caret_exists = true;
    m_caret_visible = false;
    m_caret_height = height;
    return true;
}

void ColourEditView::destroy_caret() {
    m_caret_exists = false;
    m_caret_visible = false;
    viewport()->update();
}

// Shows are not counted: one call makes the caret visible however often it was hidden. False means
// there is no caret.
bool ColourEditView::show_caret() {
    if (!m_caret_exists) {
        return false;
    }
    m_caret_visible = true;
    viewport()->update(QRect(m_caret_pos, QSize(1, m_caret_height)));
    return true;
}

bool ColourEditView::hide_caret() {
    if (!m_caret_exists) {
        return false;
    }
    m_caret_visible = false;
    viewport()->update(QRect(m_caret_pos, QSize(1, m_caret_height)));
    return true;
}

// Both places are repainted: the old one to wipe the caret, the new one to draw it.
void ColourEditView::set_caret_pos(std::int32_t x, std::int32_t y) {
    viewport()->update(QRect(m_caret_pos, QSize(1, m_caret_height)));
    m_caret_pos = QPoint(x, y);
    viewport()->update(QRect(m_caret_pos, QSize(1, m_caret_height)));
}

CClipboard& ColourEditView::clipboard() { return *m_clipboard; }

// Syntax colouring of C text in a colour edit control: keywords, built-in
// functions and registers, comments and the rest each in a colour of their own,
// sent to the control as range-colouring requests. After one typed or deleted
// character, a paste or a deleted selection, only the stretch the edit can
// have changed is coloured again.
#pragma once

#include "compiler/ide/editor/edit_host.h"
#include "compiler/ide/editor/messages.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

// The four colours and the switch that turns colouring on.
struct CColourFormats {
    bool enabled = false;
    COLORREF text = 0;
    COLORREF keyword = 0;
    COLORREF comment = 0;
    COLORREF builtin = 0;
};

enum class CEditOperation { insertion, deletion, other };

// The word tables, in the order they are searched.
std::span<const std::string_view> keyword_table();
std::span<const std::string_view> builtin_table();

// Colours [first, last) of the control's text; last = -1 means the end.
void colorize_range(CMessageTarget& edit, const CColourFormats& formats, std::int64_t first, std::int64_t last);

// The stretch to colour again after one character was typed (insertion) or
// deleted (deletion): 1 with `range` set to it, 0 when nothing needs
// colouring. `range` comes in as the selection after the edit.
// On the colour edit control, which keeps its lines (EM_GETLINES), each line
// carries a note of whether it starts inside a block comment; the stretch
// is the lines edited since the last recolouring, and the lines after them
// as far as their notes change, from where colouring may start (the line's
// start, or the opener of the comment it starts in): a key costs its line
// however long the text. Colouring the whole text notes every line anew.
// On another control, the stretch the comment delimiters around the caret
// call for is widened to every comment that the edit made start or end
// elsewhere (the whole text is walked), and to whole lines.
int recolour_range(CMessageTarget& edit, CHARRANGE& range, CEditOperation operation, char character);
// The same for a pasted text (insertion) or a deleted selection (deletion).
int recolour_text_range(CMessageTarget& edit, CHARRANGE& range, CEditOperation operation, std::string_view text);

// The same rules over a text in hand (the caret at `caret`), for callers and
// tests that have the text already.
int recolour_range_in(std::string_view text, CHARRANGE& range, CEditOperation operation, char character);
int recolour_text_range_in(std::string_view text, CHARRANGE& range, CEditOperation operation,
                           std::string_view edit_text, std::int64_t edit_start);

// Deletes the selection (EM_REPLACESEL with nothing) and colours what the
// deletion changed.
void delete_selection_recolour(CMessageTarget& edit, const CColourFormats& formats, CHARRANGE selection);

// The control's previous window procedure, for the steps that pass a message on.
using CPassOn = std::function<LRESULT(std::uint32_t message, WPARAM wparam, LPARAM lparam)>;

// Pastes through `pass_on` and colours what the paste changed; answers the
// control's result, 0 when the clipboard holds no text.
LRESULT paste_recolour(CMessageTarget& edit, const CColourFormats& formats, CClipboard& clipboard,
                       const CPassOn& pass_on, std::uint32_t message, WPARAM wparam, LPARAM lparam);

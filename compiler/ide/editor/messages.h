// The message vocabulary of the colour edit control: message ids, the codes
// and flags they carry, and the records passed by pointer. The ids are those of
// the standard multi-line and rich edit controls, so one window code drives the
// control by number. Message parameters are 64 bits wide: where a result or a
// parameter holds two numbers (a selection, a point, a thumb position), each
// number takes a 32-bit half, so lines and columns are never cut to 16 bits.
#pragma once

#include <cstdint>

using WPARAM = std::uint64_t;
using LPARAM = std::int64_t;
using LRESULT = std::int64_t;
// A colour as 0x00BBGGRR.
using COLORREF = std::uint32_t;
// A font as the control knows it: an opaque handle that its host can measure
// and draw with; 0 is the host's stock fixed-pitch font.
using HFONT = std::uintptr_t;

// Packing two 32-bit numbers into one message parameter or result.
constexpr std::int64_t make_long64(std::int32_t low, std::int32_t high) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) |
                                     static_cast<std::uint32_t>(low));
}
constexpr std::int32_t low32(std::int64_t value) { return static_cast<std::int32_t>(value & 0xFFFFFFFF); }
constexpr std::int32_t high32(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint64_t>(value) >> 32);
}

constexpr COLORREF rgb(unsigned r, unsigned g, unsigned b) { return (b << 16) | (g << 8) | r; }

// Window messages.
inline constexpr std::uint32_t WM_CREATE = 0x0001;
inline constexpr std::uint32_t WM_DESTROY = 0x0002;
inline constexpr std::uint32_t WM_SETFOCUS = 0x0007;
inline constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr std::uint32_t WM_SETTEXT = 0x000C;
inline constexpr std::uint32_t WM_GETTEXT = 0x000D;
inline constexpr std::uint32_t WM_GETTEXTLENGTH = 0x000E;
inline constexpr std::uint32_t WM_PAINT = 0x000F;
inline constexpr std::uint32_t WM_SYSCOLORCHANGE = 0x0015;
inline constexpr std::uint32_t WM_SETFONT = 0x0030;
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint32_t WM_KEYUP = 0x0101;
inline constexpr std::uint32_t WM_CHAR = 0x0102;
inline constexpr std::uint32_t WM_COMMAND = 0x0111;
inline constexpr std::uint32_t WM_TIMER = 0x0113;
inline constexpr std::uint32_t WM_HSCROLL = 0x0114;
inline constexpr std::uint32_t WM_VSCROLL = 0x0115;
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t WM_LBUTTONDBLCLK = 0x0203;
inline constexpr std::uint32_t WM_RBUTTONDOWN = 0x0204;
inline constexpr std::uint32_t WM_CUT = 0x0300;
inline constexpr std::uint32_t WM_COPY = 0x0301;
inline constexpr std::uint32_t WM_PASTE = 0x0302;
inline constexpr std::uint32_t WM_UNDO = 0x0304;
inline constexpr std::uint32_t WM_USER = 0x0400;
inline constexpr std::uint32_t WM_APP = 0x8000;

// Edit control messages.
inline constexpr std::uint32_t EM_GETSEL = 0x00B0;
inline constexpr std::uint32_t EM_SETSEL = 0x00B1;
inline constexpr std::uint32_t EM_SCROLLCARET = 0x00B7;
inline constexpr std::uint32_t EM_GETLINECOUNT = 0x00BA;
inline constexpr std::uint32_t EM_LINEINDEX = 0x00BB;
inline constexpr std::uint32_t EM_LINELENGTH = 0x00C1;
inline constexpr std::uint32_t EM_REPLACESEL = 0x00C2;
inline constexpr std::uint32_t EM_GETLINE = 0x00C4;
inline constexpr std::uint32_t EM_LINEFROMCHAR = 0x00C9;
inline constexpr std::uint32_t EM_CHARFROMPOS = 0x00D7;
inline constexpr std::uint32_t EM_EXGETSEL = 0x0434;
inline constexpr std::uint32_t EM_EXLINEFROMCHAR = 0x0436;
inline constexpr std::uint32_t EM_EXSETSEL = 0x0437;
inline constexpr std::uint32_t EM_FINDTEXT = 0x0438;
inline constexpr std::uint32_t EM_HIDESELECTION = 0x043F;
inline constexpr std::uint32_t EM_SETBKGNDCOLOR = 0x0443;
inline constexpr std::uint32_t EM_SETCHARFORMAT = 0x0444;
inline constexpr std::uint32_t EM_GETTEXTRANGE = 0x044B;
// The control's own question: how many whole lines the client area shows.
inline constexpr std::uint32_t EM_VISIBLELINECOUNT = WM_APP + 1;
// The control's lines (a colour_edit::CLineIndex*), for a colourer that keeps
// notes with them; 0 from anything else.
inline constexpr std::uint32_t EM_GETLINES = WM_APP + 2;

// Scroll codes (low half of WM_VSCROLL's wParam; the thumb position is the high half).
inline constexpr std::uint32_t SB_LINEUP = 0;
inline constexpr std::uint32_t SB_LINEDOWN = 1;
inline constexpr std::uint32_t SB_PAGEUP = 2;
inline constexpr std::uint32_t SB_PAGEDOWN = 3;
inline constexpr std::uint32_t SB_THUMBPOSITION = 4;
inline constexpr std::uint32_t SB_THUMBTRACK = 5;
inline constexpr std::uint32_t SB_TOP = 6;
inline constexpr std::uint32_t SB_BOTTOM = 7;
// Scroll bars.
inline constexpr int SB_HORZ = 0;
inline constexpr int SB_VERT = 1;

// Virtual keys.
inline constexpr std::uint32_t VK_LBUTTON = 0x01;
inline constexpr std::uint32_t VK_RBUTTON = 0x02;
inline constexpr std::uint32_t VK_MBUTTON = 0x04;
inline constexpr std::uint32_t VK_BACK = 0x08;
inline constexpr std::uint32_t VK_TAB = 0x09;
inline constexpr std::uint32_t VK_RETURN = 0x0D;
inline constexpr std::uint32_t VK_SHIFT = 0x10;
inline constexpr std::uint32_t VK_CONTROL = 0x11;
inline constexpr std::uint32_t VK_MENU = 0x12;
inline constexpr std::uint32_t VK_ESCAPE = 0x1B;
inline constexpr std::uint32_t VK_PRIOR = 0x21;
inline constexpr std::uint32_t VK_NEXT = 0x22;
inline constexpr std::uint32_t VK_END = 0x23;
inline constexpr std::uint32_t VK_HOME = 0x24;
inline constexpr std::uint32_t VK_LEFT = 0x25;
inline constexpr std::uint32_t VK_UP = 0x26;
inline constexpr std::uint32_t VK_RIGHT = 0x27;
inline constexpr std::uint32_t VK_DOWN = 0x28;
inline constexpr std::uint32_t VK_INSERT = 0x2D;
inline constexpr std::uint32_t VK_DELETE = 0x2E;

// Mouse key flags (wParam of the mouse messages).
inline constexpr std::uint32_t MK_LBUTTON = 0x0001;
inline constexpr std::uint32_t MK_RBUTTON = 0x0002;
inline constexpr std::uint32_t MK_SHIFT = 0x0004;
inline constexpr std::uint32_t MK_CONTROL = 0x0008;
inline constexpr std::uint32_t MK_MBUTTON = 0x0010;

// Window styles read at creation.
inline constexpr std::uint32_t ES_MULTILINE = 0x0004;
inline constexpr std::uint32_t ES_AUTOVSCROLL = 0x0040;
inline constexpr std::uint32_t ES_NOHIDESEL = 0x0100;
inline constexpr std::uint32_t ES_READONLY = 0x0800;
inline constexpr std::uint32_t ES_WANTRETURN = 0x1000;
inline constexpr std::uint32_t WS_HSCROLL = 0x00100000;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000;

// EM_SETCHARFORMAT's wParam.
inline constexpr std::uint32_t SCF_SELECTION = 0x0001;
inline constexpr std::uint32_t SCF_ALL = 0x0004;
// EM_FINDTEXT's wParam: search downward.
inline constexpr std::uint32_t FR_DOWN = 0x0001;

// A range of character offsets; cpMax is exclusive.
struct CHARRANGE {
    std::int32_t cpMin;
    std::int32_t cpMax;
};

struct TEXTRANGEA {
    CHARRANGE chrg;
    char* lpstrText;
};

struct FINDTEXTA {
    CHARRANGE chrg;
    const char* lpstrText;
};

// The character format record: 60 bytes, of which the control reads only
// crTextColor.
struct CHARFORMATA {
    std::uint32_t cbSize;
    std::uint32_t dwMask;
    std::uint32_t dwEffects;
    std::int32_t yHeight;
    std::int32_t yOffset;
    COLORREF crTextColor;
    std::uint8_t bCharSet;
    std::uint8_t bPitchAndFamily;
    char szFaceName[32];
    std::uint8_t padding[2];
};
static_assert(sizeof(CHARFORMATA) == 60);

// A colouring request for a range of its own, leaving the selection alone:
// cbSize 72, a character format whose colour is applied, the range.
struct CColorRangeRequest {
    std::uint32_t cbSize;
    CHARFORMATA format;
    CHARRANGE range;
};
static_assert(sizeof(CColorRangeRequest) == 72);
inline constexpr std::uint32_t kColorRangeRequestSize = 72;

// The points of the mouse messages and EM_CHARFROMPOS: x in the low half of
// lParam, y in the high half.
constexpr LPARAM make_point(std::int32_t x, std::int32_t y) { return make_long64(x, y); }

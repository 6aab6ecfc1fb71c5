// The numbers of the flowchart view's commands, defined here once for every
// layer above.
#pragma once

// The view's commands.
enum ViewCommandId {
    ID_EDIT_CUT = 57635,
    ID_EDIT_COPY = 57634,
    ID_EDIT_PASTE = 57637,
    ID_EDIT_DELETE = 32773,
    ID_EDIT_SELECT_ALL = 57642,
    ID_ICON_PROPERTIES = 32797,
    ID_TOGGLE_BREAKPOINT = 32960,
    ID_ZOOM_100 = 32954,
    ID_ZOOM_50 = 32955,
    ID_ZOOM_25 = 32956,
    // The items of the icons' context menu, routed to the same handlers.
    ID_POPUP_CUT = 32932,
    ID_POPUP_COPY = 32933,
    ID_POPUP_DELETE = 32936,
    ID_POPUP_PROPERTIES = 32937,
    ID_POPUP_PASTE = 32938,
    ID_POPUP_BREAKPOINT = 32962,
};

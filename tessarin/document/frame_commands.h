// The numbers of the main frame's File and Help commands that a layer below
// the application names too (the simulation offers them to an idle document
// only), defined here once for every layer above.
#pragma once

enum FrameCommandId {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_CLOSE = 57602,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_PRINT_SETUP = 57606,
    ID_FILE_PRINT = 57607,
    ID_FILE_PRINT_PREVIEW = 57609,
    // The recent files' range.
    ID_RECENT_FILE_FIRST = 57616,
    ID_RECENT_FILE_LAST = 57631,
    ID_APP_ABOUT = 57664,
};

// Where the environment's dialogs appear: in the middle of the screen, unless
// the settings ask for the toolkit's own placement over their owner; and how
// wide they are at least: wide enough for their own title.
#pragma once

class QDialog;
class QObject;
class QWidget;

// The width a window needs to show its whole title in its title bar: the
// title in a bold face of the application's font, with room for the window's
// icon and its buttons.
int title_width(const QWidget& window);
// From now on every dialog and message box of the application is widened to
// its title_width when it is shown narrower. The watch lives as long as owner.
void fit_dialogs_to_titles(QObject* owner);

// When [Appearance] CenterDlg (default 1) is not 0, the dialog is moved to the
// middle of its screen each time it is shown: x = (screen width - dialog
// width) / 2, y likewise, its size unchanged. The setting is read once, here.
void center_dialog(QDialog& dialog);

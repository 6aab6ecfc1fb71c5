// Where the environment's dialogs appear: in the middle of the screen, unless
// the settings ask for the toolkit's own placement over their owner; and how
// wide they are at least: wide enough for their own title.
#pragma once

class QDialog;
class QObject;
class QWidget;

// From now on every dialog and message box of the application is kept wide
// enough for its whole title (widgets::fit_to_title) from the time it is
// shown. The watch lives as long as owner.
void fit_dialogs_to_titles(QObject* owner);

// When [Appearance] CenterDlg (default 1) is not 0, the dialog is moved to the
// middle of its screen each time it is shown: x = (screen width - dialog
// width) / 2, y likewise, its size unchanged. The setting is read once, here.
void center_dialog(QDialog& dialog);

// Where the environment's dialogs appear: in the middle of the screen, unless
// the settings ask for the toolkit's own placement over their owner.
#pragma once

class QDialog;

// When [Appearance] CenterDlg (default 1) is not 0, the dialog is moved to the
// middle of its screen each time it is shown: x = (screen width - dialog
// width) / 2, y likewise, its size unchanged. The setting is read once, here.
void center_dialog(QDialog& dialog);

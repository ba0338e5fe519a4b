// Identifiers shared by the resource script and the program. Plain macros, because the resource
// compiler reads this file too.
#pragma once

#define QVB_DIALOG_PROGRESS 2000
#define QVB_CONTROL_PROGRESS 101
#define QVB_PROGRESS_CAPTION "Daten werden geladen..."

// The launcher's original file name, which its version resource carries (as UTF-16, as every
// resource text). qvbpack recognises a launcher by it.
#define QVB_LAUNCHER_FILE_NAME "qvb_installer.exe"

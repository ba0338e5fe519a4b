// Identifiers shared by the resource script and the program. Plain macros, because the resource
// compiler reads this file too.
#pragma once

// The launcher's names for its version resource; the build step recognises a launcher by them.
#include "package/launcher_identity.h"

#define QVB_DIALOG_PROGRESS 2000
#define QVB_CONTROL_PROGRESS 101
#define QVB_PROGRESS_CAPTION "Daten werden geladen..."

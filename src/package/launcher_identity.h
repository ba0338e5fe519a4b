// Who the launcher is: the names its version resource gives it, by which the build step also
// recognises a launcher among other programs. Plain macros, because the resource compiler
// reads this file too (through app/resource.h).
#pragma once

// The launcher's original file name. Its version resource carries it (as UTF-16, as every
// resource text), and qvbpack looks for it there.
#define QVB_LAUNCHER_FILE_NAME "qvb_installer.exe"
// The version resource's internal and product names.
#define QVB_LAUNCHER_INTERNAL_NAME "qvb_installer"
#define QVB_LAUNCHER_PRODUCT_NAME "qvb launcher"

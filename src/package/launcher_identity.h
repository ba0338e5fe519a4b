// Who the launcher is: the names its version resource gives it, and the mark by which the
// build step recognises a launcher among other programs. Plain macros, because the resource compiler
// reads this file too (through app/resource.h).
#pragma once

// The launcher's original file name. It is the launcher's mark: a resource of its own
// (QVB_LAUNCHER_MARK) carries it in UTF-16, and qvbpack looks for it there. Launchers built
// before that resource existed carry it only in their version resource's OriginalFilename,
// in the same UTF-16 form, so the one search finds both.
#define QVB_LAUNCHER_FILE_NAME "qvb_installer.exe"
// The version resource's internal and product names.
#define QVB_LAUNCHER_INTERNAL_NAME "qvb_installer"
#define QVB_LAUNCHER_PRODUCT_NAME "qvb launcher"

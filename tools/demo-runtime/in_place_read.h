// What the demo runtime reads from the launcher's package without unpacking it: the stored
// items, each raw item's bytes in place, and the luggage files beside the title, all through
// the runtime kit (qvb_runtime.h), as any title's runtime would. Names are UTF-8.
#pragma once

#include <string>

struct TInPlaceRead {
    // Report lines, each ending in a newline:
    //   package open: yes | no
    //   stored: <zip | raw> <length> <path>                    (one per entry, key order)
    //   raw item: <bytes read> of <length> <jpeg | other> <path>  (one per raw entry)
    //   luggage: <present | missing> <build path> -> <place beside the title>
    //   luggage folder: <present | missing> <build path> -> <place beside the title>
    std::string report;
    // The same, short, for the runtime's window.
    std::string shown;
    bool opened = false;
    bool rawItemsRead = true;  // every raw item read in full, every .jpg one a JPEG picture
};

// Opens the package at packagePath (UTF-8, as the kit's qvb_runtime_parse_args gives it) and
// reads it; the package is closed again before this returns.
TInPlaceRead ReadTitleInPlace(const std::string& packagePath);

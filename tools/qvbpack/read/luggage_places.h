// Where a title's luggage lies, as the launcher's lookups resolve it for the title's own path:
// what `qvbpack list` shows, so that a title can be checked before it ships.
#pragma once

#include <string>

#include "package/file_container.h"
#include "read/title_inspect.h"

namespace qvbpack {

// Opens the title at systemPath as a runtime would (read-only, nothing unpacked) and sets the
// place of every luggage record of title: each record is looked up by its own build-machine
// path, so a record that the lookup cannot reach (blanks around its path, another record of
// the same path first) shows as such. The places are those of a title lying at systemPath and
// are checked for presence there; with placedAt, the Windows path the title is to have where
// it runs (say "D:\Demo.exe" on a disc), they are those of a title lying there, not checked.
// False, with nothing set, when the launcher's reader cannot open the title or placedAt has no
// drive and folder.
bool ResolveLuggagePlaces(const std::string& systemPath, InspectedTitle& title, const std::string& placedAt = "");
// The same through a container that has the title open already (OpenPackage); with placedAt
// its packageFolder becomes that path's folder.
bool ResolveLuggagePlaces(TFileContainer& container, InspectedTitle& title, const std::string& placedAt = "");

// "<place> (present)", "<place> (missing)", the place alone when it was not checked, or "(not
// reached by its path)". A checked place is named as the host names it.
std::string DescribePlace(const InspectedLuggage& luggage);

}  // namespace qvbpack

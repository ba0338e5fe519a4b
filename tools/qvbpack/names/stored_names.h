// Which characters a stored name may hold: what Windows can create, since every listed name
// becomes a file and every other one is asked for by a runtime under that name.
#pragma once

#include <cstddef>
#include <string>

namespace qvbpack {

// The first character after the drive ("C:") that no Windows file name can hold (a control
// character, or one of < > : " | ? *) as a text for messages ("a control character", "'?'"),
// or empty when there is none.
// from says where to begin: after the drive of a stored path, at 0 for a path relative to the
// working folder, whose colon would be no drive's.
std::string ForbiddenCharacterIn(const std::string& storedPath, std::size_t from = 2);

}  // namespace qvbpack

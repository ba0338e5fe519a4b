// `qvbpack verify`: everything a launcher relies on when it opens a title, checked without
// trusting any of it.
#pragma once

#include <string>
#include <vector>

namespace qvbpack {

// Checks the title at systemPath. Returns one line per problem (no file-name prefix); empty
// when the title is sound. A title that cannot be opened gives one problem saying so.
std::vector<std::string> VerifyTitle(const std::string& systemPath);

}  // namespace qvbpack

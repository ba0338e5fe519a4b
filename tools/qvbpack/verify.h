// `qvbpack verify`: everything a launcher relies on when it opens a title, checked without
// trusting any of it.
#pragma once

#include <string>
#include <vector>

namespace qvbpack {

// Checks the title at systemPath. Returns one line per problem (no file-name prefix); empty
// when the title is sound. A title that cannot be opened gives one problem saying so.
std::vector<std::string> VerifyTitle(const std::string& systemPath);

// What a title's program headers say about its readiness for distribution, one line each:
// whether the stored PE checksum is the file's, and whether the title is signed and the
// signature covers the package. Neither is a problem of the package: a title written before
// qvbpack kept checksums carries the bare launcher's, and it runs all the same.
std::vector<std::string> DescribeImage(const std::string& systemPath);

}  // namespace qvbpack

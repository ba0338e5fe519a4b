// `qvbpack verify`: everything a launcher relies on when it opens a title, checked without
// trusting any of it.
#pragma once

#include <string>
#include <vector>

#include "base/code_pages.h"

namespace qvbpack {

// Checks the title at systemPath. Returns one line per problem (no file-name prefix); empty
// when the title is sound. A title that cannot be opened gives one problem saying so.
std::vector<std::string> VerifyTitle(const std::string& systemPath);

struct VerifyReport {
    bool opened = false;      // the file could be opened
    std::string openError;    // the system's reason when it could not
    bool hasPackage = false;  // a package lies behind the program (see InspectedTitle)
    std::vector<std::string> problems;
};

// The same, telling apart a file that cannot be opened, one that is no title at all and a
// damaged title.
// Files in the working folder are told apart as Windows does, in the title's codePage.
VerifyReport VerifyTitleReport(const std::string& systemPath, unsigned codePage = kDefaultCodePage);

// What a title's program headers say about its readiness for distribution, one line each:
// whether the stored PE checksum is the file's, and whether the title is signed and the
// signature covers the package. Neither is a problem of the package: a title written before
// qvbpack kept checksums carries the bare launcher's, and it runs all the same. Nothing for a
// title whose launcher is no Windows program.
std::vector<std::string> DescribeImage(const std::string& systemPath);

}  // namespace qvbpack

// `qvbpack verify`: everything a launcher relies on when it opens a title, checked without
// trusting any of it.
#pragma once

#include <string>
#include <vector>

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
VerifyReport VerifyTitleReport(const std::string& systemPath);

}  // namespace qvbpack

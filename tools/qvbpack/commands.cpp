#include "commands.h"

#include <iostream>
#include <vector>

#include "build.h"
#include "listing.h"
#include "platform/files.h"
#include "title_inspect.h"
#include "verify.h"

namespace qvbpack {

int RunList(const std::string& hostPath, bool json) {
    platform::File file(SystemPathOfHost(hostPath), platform::OpenMode::Read);
    if (!file.IsOpen()) {
        std::cerr << "qvbpack: " << hostPath << ": cannot open the title\n";
        return 1;
    }
    InspectedTitle title;
    std::vector<std::string> problems;
    if (!InspectTitle(file.Get(), title, problems)) {
        for (const std::string& problem : problems) std::cerr << "qvbpack: " << hostPath << ": " << problem << "\n";
        return 1;
    }
    std::cout << (json ? FormatJson(title) : FormatTable(title));
    return 0;
}

int RunVerify(const std::string& hostPath, bool quiet) {
    const std::vector<std::string> problems = VerifyTitle(SystemPathOfHost(hostPath));
    for (const std::string& problem : problems) std::cerr << hostPath << ": " << problem << "\n";
    if (!problems.empty()) return 1;
    if (!quiet) std::cout << hostPath << ": sound\n";
    return 0;
}

}  // namespace qvbpack

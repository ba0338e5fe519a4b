#include "target_room.h"

#include "base/path_helpers.h"

namespace qvbpack {

std::string TargetBelowWorkFolder(const std::string& storedName, bool flat) {
    std::string name = storedName;
    if (flat) GetFileName(storedName, name);
    const std::size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    ReplaceChar(name, name, ':', '_');
    return name;
}

}  // namespace qvbpack

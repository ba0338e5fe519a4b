#include "names/stored_names.h"

#include "base/windows_names.h"

namespace qvbpack {

std::string ForbiddenCharacterIn(const std::string& storedPath, std::size_t from) {
    for (std::size_t i = from; i < storedPath.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(storedPath[i]);
        if (!IsForbiddenInWindowsName(c)) continue;
        return c < 32 ? std::string("a control character") : std::string("'") + static_cast<char>(c) + "'";
    }
    return std::string();
}

}  // namespace qvbpack

#include "stored_names.h"

namespace qvbpack {

std::string ForbiddenCharacterIn(const std::string& storedPath) {
    for (std::size_t i = 2; i < storedPath.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(storedPath[i]);
        if (c < 32) return "a control character";
        if (std::string("<>:\"|?*").find(static_cast<char>(c)) != std::string::npos)
            return std::string("'") + static_cast<char>(c) + "'";
    }
    return std::string();
}

}  // namespace qvbpack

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

std::string UnsafePartIn(const std::string& storedPath) {
    std::size_t start = 0;
    while (start <= storedPath.size()) {
        std::size_t end = storedPath.find_first_of("\\/", start);
        if (end == std::string::npos) end = storedPath.size();
        const std::string part = storedPath.substr(start, end - start);
        if (IsOnlyDotsAndBlanks(part))
            return "'" + part + "' is only dots and blanks, which Windows drops or takes for a folder above";
        if (IsWindowsDeviceName(part)) {
            // The device is the part before the first dot or colon, without its trailing blanks.
            std::string device = part.substr(0, part.find_first_of(".:"));
            while (!device.empty() && device.back() == ' ') device.pop_back();
            return "'" + part + "' is the device name " + device + ", which Windows opens as a device in every folder";
        }
        start = end + 1;
    }
    return std::string();
}

}  // namespace qvbpack

#include "runtime_contract.h"

#include <limits>

bool ParseRuntimeRequest(const std::string& parameters, TRuntimeRequest& request) {
    const std::string key = kLoadExternalKey;
    if (parameters.compare(0, key.size(), key) != 0) return false;
    const std::size_t lastMark = parameters.rfind('?');
    if (lastMark == std::string::npos || lastMark < key.size()) return false;
    const std::size_t contentMark = parameters.rfind('?', lastMark - 1);
    if (contentMark == std::string::npos || contentMark < key.size()) return false;

    const std::string number = parameters.substr(lastMark + 1);
    if (number.empty()) return false;
    std::uintptr_t window = 0;
    constexpr std::uintptr_t most = std::numeric_limits<std::uintptr_t>::max();
    for (char c : number) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uintptr_t>(c - '0');
        if (window > (most - digit) / 10) return false;
        window = window * 10 + digit;
    }

    request.packagePath = parameters.substr(key.size(), contentMark - key.size());
    request.contentFile = parameters.substr(contentMark + 1, lastMark - contentMark - 1);
    request.window = window;
    return true;
}

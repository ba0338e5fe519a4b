#include "notice.h"

#include <cstdio>

namespace demo {

void ShowNotice(const std::string& caption, const std::string& text, unsigned) {
    // A console program has nothing to wait for: the text stays on the terminal.
    std::printf("%s\n%s\n", caption.c_str(), text.c_str());
    std::fflush(stdout);
}

}  // namespace demo

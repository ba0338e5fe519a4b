#include "progress.h"

#include <algorithm>
#include <cstdio>

namespace qvbpack {

namespace {
constexpr int kBarWidth = 30;
constexpr std::size_t kNameWidth = 40;
}  // namespace

ProgressLine::ProgressLine(bool enabled, std::uint64_t totalBytes) : enabled_(enabled), total_(totalBytes) {}

ProgressLine::~ProgressLine() { Finish(); }

void ProgressLine::Begin(const std::string& name) {
    name_ = name;
    Draw();
}

void ProgressLine::Advance(std::uint64_t bytes) {
    done_ += bytes;
    Draw();
}

void ProgressLine::Draw() {
    if (!enabled_) return;
    const unsigned percent = total_ == 0 ? 100u : static_cast<unsigned>(std::min<std::uint64_t>(done_, total_) * 100 / total_);
    std::string bar(kBarWidth, '.');
    for (int i = 0; i < static_cast<int>(percent) * kBarWidth / 100; ++i) bar[i] = '#';
    // Long names keep their end, which is the part that tells items apart.
    std::string name = name_;
    if (name.size() > kNameWidth) name = "..." + name.substr(name.size() - (kNameWidth - 3));
    std::fprintf(stderr, "\r[%s] %3u%%  %-*s", bar.c_str(), percent, static_cast<int>(kNameWidth), name.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::Finish() {
    if (!shown_) return;
    std::fprintf(stderr, "\r%*s\r", kBarWidth + 8 + static_cast<int>(kNameWidth), "");
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace qvbpack

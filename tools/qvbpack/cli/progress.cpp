#include "cli/progress.h"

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

std::string RenderProgress(std::uint64_t done, std::uint64_t total, const std::string& name) {
    const unsigned percent = total == 0 ? 100u : static_cast<unsigned>(std::min(done, total) * 100 / total);
    std::string bar(kBarWidth, '.');
    for (int i = 0; i < static_cast<int>(percent) * kBarWidth / 100; ++i) bar[i] = '#';
    // Long names keep their end, which is the part that tells items apart.
    std::string shown = name;
    if (shown.size() > kNameWidth) shown = "..." + shown.substr(shown.size() - (kNameWidth - 3));
    shown.resize(kNameWidth, ' ');
    char percentText[8];
    std::snprintf(percentText, sizeof percentText, "%3u%%", percent);
    return "[" + bar + "] " + percentText + "  " + shown;
}

void ProgressLine::Draw() {
    if (!enabled_) return;
    // Blocks of a large item arrive far faster than the share changes; the terminal only
    // hears about a change.
    std::string line = RenderProgress(done_, total_, name_);
    if (shown_ && line == last_) return;
    last_ = std::move(line);
    std::fprintf(stderr, "\r%s", last_.c_str());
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

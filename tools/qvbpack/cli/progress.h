// The build's progress line on a terminal: a bar, the share done and the item being packed,
// redrawn in place. Nothing is drawn when standard error is not a terminal, so logs and pipes
// stay clean.
#pragma once

#include <cstdint>
#include <string>

namespace qvbpack {

// The line itself for done of total bytes while name is packed: a bar of 30 cells, the share
// in percent and the name, cut to its last 40 characters; always the same width, so that each
// drawing covers the one before.
std::string RenderProgress(std::uint64_t done, std::uint64_t total, const std::string& name);

class ProgressLine {
public:
    // enabled: draw at all (the caller combines --quiet with the terminal test).
    ProgressLine(bool enabled, std::uint64_t totalBytes);
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    // Clears the line if it is still shown, so an error message starts at the left margin.
    ~ProgressLine();

    void Begin(const std::string& name);  // the item now being packed
    void Advance(std::uint64_t bytes);    // bytes of input done since the last call
    void Finish();

private:
    void Draw();
    bool enabled_;
    bool shown_ = false;
    std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::string name_;
    std::string last_;  // the line as last drawn
};

}  // namespace qvbpack

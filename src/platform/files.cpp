#include "platform/files.h"

#include <algorithm>

namespace platform {

namespace {

// The most one call of ReadFile, ReadFileAt or WriteFile is asked to move: their counts are 32
// bits wide, and pieces of 1 GiB keep well clear of what the systems move in one call.
constexpr std::size_t kLargestPiece = std::size_t{1} << 30;

// The one loop behind ReadExactly, ReadExactlyAt and WriteAll: move(done, piece) moves the
// piece that follows the first done bytes and says how many it moved. Even a count of 0 asks
// once, so that a handle that is no file fails, with its reason. A call that moves less than
// its piece is followed by another for the rest: on a disk file that one moves nothing (the
// end, or a full disk whose reason the call leaves as the last error) and the whole fails.
template <typename Move>
bool MoveExactly(std::size_t count, Move move) {
    std::size_t done = 0;
    do {
        const auto piece = static_cast<std::uint32_t>(std::min(count - done, kLargestPiece));
        const std::int64_t moved = move(done, piece);
        if (moved < 0 || (moved == 0 && piece > 0)) return false;
        done += static_cast<std::size_t>(moved);
    } while (done < count);
    return true;
}

}  // namespace

bool ReadExactly(FileHandle file, void* buffer, std::size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    return MoveExactly(count, [&](std::size_t done, std::uint32_t piece) { return ReadFile(file, out + done, piece); });
}

bool ReadExactlyAt(FileHandle file, std::uint64_t offset, void* buffer, std::size_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    return MoveExactly(count, [&](std::size_t done, std::uint32_t piece) {
        return ReadFileAt(file, offset + done, out + done, piece);
    });
}

bool WriteAll(FileHandle file, const void* buffer, std::size_t count) {
    const auto* in = static_cast<const unsigned char*>(buffer);
    return MoveExactly(count, [&](std::size_t done, std::uint32_t piece) { return WriteFile(file, in + done, piece); });
}

}  // namespace platform

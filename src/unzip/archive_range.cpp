#include "unzip/archive_range.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include <minizip/ioapi.h>

namespace {

// What minizip's stream handle points at: where the archive lies, where minizip stands in it,
// and a window of bytes read ahead.
struct RangeStream {
    TArchiveRange range;
    std::uint64_t position = 0;
    // The window's bytes: read ahead into storage, or the whole range handed over at the open.
    std::unique_ptr<unsigned char[]> storage;
    unsigned char* window = nullptr;
    std::uint64_t windowStart = 0;
    std::uint32_t windowSize = 0;
    std::uint32_t windowCapacity = 0;
    bool failed = false;  // a read of the file failed; minizip asks through testerror
};

// The "file name" that OpenArchiveRange hands to minizip: the range, and its bytes when they
// are held already.
struct RangeToOpen {
    TArchiveRange range;
    std::unique_ptr<unsigned char[]> held;
    std::size_t skip = 0;
};

voidpf ZCALLBACK OpenRange(voidpf, const void* filename, int) {
    auto* open = static_cast<RangeToOpen*>(const_cast<void*>(filename));
    if (open == nullptr || open->range.file == platform::kNoFile) return nullptr;
    const TArchiveRange& range = open->range;
    auto* stream = new (std::nothrow) RangeStream;
    if (stream == nullptr) return nullptr;
    stream->range = range;
    if (open->held) {
        // The whole range is the window, and no read ever misses it.
        stream->storage = std::move(open->held);
        stream->window = stream->storage.get() + open->skip;
        stream->windowCapacity = static_cast<std::uint32_t>(range.length);
        stream->windowSize = static_cast<std::uint32_t>(range.length);
        return stream;
    }
    stream->windowCapacity =
        static_cast<std::uint32_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(kArchiveReadAheadSize, range.length)));
    stream->storage.reset(new (std::nothrow) unsigned char[stream->windowCapacity]);
    if (!stream->storage) {
        delete stream;
        return nullptr;
    }
    stream->window = stream->storage.get();
    return stream;
}

uLong ZCALLBACK ReadRange(voidpf, voidpf handle, void* buffer, uLong size) {
    auto* stream = static_cast<RangeStream*>(handle);
    if (stream->position >= stream->range.length) return 0;
    const std::uint64_t wanted = std::min<std::uint64_t>(size, stream->range.length - stream->position);
    auto* out = static_cast<unsigned char*>(buffer);
    std::uint64_t copied = 0;
    while (copied < wanted) {
        const std::uint64_t at = stream->position;
        if (at >= stream->windowStart && at < stream->windowStart + stream->windowSize) {
            const std::uint64_t inWindow = stream->windowStart + stream->windowSize - at;
            const std::uint64_t part = std::min(inWindow, wanted - copied);
            std::memcpy(out + copied, stream->window + (at - stream->windowStart), part);
            copied += part;
            stream->position += part;
            continue;
        }
        const std::uint64_t left = stream->range.length - at;
        if (wanted - copied >= kArchiveReadAheadSize) {
            // A request as large as the window goes straight to the caller's buffer.
            // The range lies inside the file, so every byte asked for is there; one that is not
            // (the file shrank) fails the read like a failed system call.
            const std::uint32_t part = kArchiveReadAheadSize;
            if (!platform::ReadExactlyAt(stream->range.file, stream->range.offset + at, out + copied, part)) {
                stream->failed = true;
                break;
            }
            copied += part;
            stream->position += part;
            continue;
        }
        const std::uint32_t fill = static_cast<std::uint32_t>(std::min<std::uint64_t>(stream->windowCapacity, left));
        if (!platform::ReadExactlyAt(stream->range.file, stream->range.offset + at, stream->window, fill)) {
            stream->failed = true;
            break;
        }
        stream->windowStart = at;
        stream->windowSize = fill;
    }
    return static_cast<uLong>(copied);
}

uLong ZCALLBACK WriteRange(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellRange(voidpf, voidpf handle) { return static_cast<RangeStream*>(handle)->position; }

long ZCALLBACK SeekRange(voidpf, voidpf handle, ZPOS64_T offset, int origin) {
    auto* stream = static_cast<RangeStream*>(handle);
    std::uint64_t base = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
        case ZLIB_FILEFUNC_SEEK_CUR: base = stream->position; break;
        case ZLIB_FILEFUNC_SEEK_END: base = stream->range.length; break;
        default: return -1;
    }
    // Nothing lies past the range's end for minizip, and wrapping around is no position.
    const std::uint64_t target = base + static_cast<std::uint64_t>(offset);
    if (target < base || target > stream->range.length) return -1;
    stream->position = target;
    return 0;
}

int ZCALLBACK CloseRange(voidpf, voidpf handle) {
    delete static_cast<RangeStream*>(handle);
    return 0;
}

int ZCALLBACK TestRangeError(voidpf, voidpf handle) { return static_cast<RangeStream*>(handle)->failed ? 1 : 0; }

}  // namespace

namespace {

unzFile OpenRangeToOpen(RangeToOpen& open) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = &OpenRange;
    functions.zread_file = &ReadRange;
    functions.zwrite_file = &WriteRange;
    functions.ztell64_file = &TellRange;
    functions.zseek64_file = &SeekRange;
    functions.zclose_file = &CloseRange;
    functions.zerror_file = &TestRangeError;
    functions.opaque = nullptr;
    // minizip copies the function table and hands the "path" to OpenRange once, at the open.
    return unzOpen2_64(&open, &functions);
}

}  // namespace

unzFile OpenArchiveRange(const TArchiveRange& range) {
    RangeToOpen open;
    open.range = range;
    return OpenRangeToOpen(open);
}

unzFile OpenArchiveRange(const TArchiveRange& range, std::unique_ptr<unsigned char[]> held, std::size_t skip) {
    RangeToOpen open;
    open.range = range;
    open.held = std::move(held);
    open.skip = skip;
    // Held bytes must cover the whole range; without them the range is read as usual.
    return OpenRangeToOpen(open);
}

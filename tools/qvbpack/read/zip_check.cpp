#include "read/zip_check.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <minizip/unzip.h>

#include "package/item_failure.h"

namespace qvbpack {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kLocalSize = 30;
constexpr std::uint32_t kCentralSize = 46;
constexpr std::uint32_t kEndSize = 22;
constexpr unsigned kDeflate = 8;
constexpr unsigned kFlagsMaximum = 0x0002;
constexpr unsigned kVersionNeeded = 20;
constexpr unsigned kVersionMadeBy = 0;

unsigned U16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(U16(p)) | (static_cast<std::uint32_t>(U16(p + 2)) << 16);
}

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// Names are bytes of the title's code page; compared as char against unsigned char, every byte
// from 0x80 up would differ from itself.
bool SameBytes(const std::string& text, const unsigned char* bytes) {
    return std::equal(text.begin(), text.end(), bytes,
                      [](char a, unsigned char b) { return static_cast<unsigned char>(a) == b; });
}

class Report {
public:
    explicit Report(std::vector<std::string>& problems) : problems_(problems), before_(problems.size()) {}
    void Add(const std::string& message) { problems_.push_back(message); }
    void Expect(bool ok, const std::string& message) {
        if (!ok) Add(message);
    }
    bool Clean() const { return problems_.size() == before_; }

private:
    std::vector<std::string>& problems_;
    std::size_t before_;
};

// Inflates the member's data as a raw deflate stream and compares size and CRC with the
// headers; the data is streamed, since a content file may be far larger than memory allows.
void CheckData(platform::FileHandle file, std::uint64_t dataStart, std::uint32_t compressedSize,
               std::uint32_t size, std::uint32_t crc, Report& report) {
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        report.Add("cannot start inflating");
        return;
    }
    struct Ender {
        z_stream& s;
        ~Ender() { inflateEnd(&s); }
    } ender{stream};

    if (platform::SeekFile(file, static_cast<std::int64_t>(dataStart), platform::SeekOrigin::Begin) < 0) {
        report.Add("cannot seek to the member data");
        return;
    }
    std::vector<unsigned char> in(64 * 1024), out(64 * 1024);
    std::uint32_t left = compressedSize;
    std::uint64_t produced = 0;
    uLong actualCrc = crc32(0, nullptr, 0);
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0) {
            if (left == 0) break;
            const std::uint32_t ask = std::min<std::uint32_t>(left, static_cast<std::uint32_t>(in.size()));
            if (platform::ReadFile(file, in.data(), ask) != ask) {
                report.Add("cannot read the member data");
                return;
            }
            left -= ask;
            stream.next_in = in.data();
            stream.avail_in = ask;
        }
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            // In the words qvbpack extract gives the unpacker's code for the same damage.
            report.Add(UnzipCodeWords(Z_DATA_ERROR));
            return;
        }
        const std::size_t made = out.size() - stream.avail_out;
        actualCrc = crc32(actualCrc, out.data(), static_cast<uInt>(made));
        produced += made;
    }
    // In the words qvbpack extract gives the unpacker's check of the written bytes for the same
    // damage: a stream that ends before the headers' size, bytes whose CRC is not theirs.
    if (status != Z_STREAM_END) {
        report.Add(ShortStreamWords(produced, size));
        return;
    }
    report.Expect(left == 0 && stream.avail_in == 0, "bytes follow the end of the deflate stream");
    if (produced < size)
        report.Add(ShortStreamWords(produced, size));
    else
        report.Expect(produced == size, "member inflates to " + std::to_string(produced) + " bytes, headers say " +
                                            std::to_string(size));
    report.Expect(actualCrc == crc, CrcMismatchWords(static_cast<std::uint32_t>(actualCrc), crc));
}

}  // namespace

bool CheckZipPayload(platform::FileHandle file, std::uint64_t payloadStart, std::uint32_t length,
                     const ZipExpectation& expected, std::vector<std::string>& problems) {
    Report report(problems);
    const std::uint32_t name = static_cast<std::uint32_t>(expected.memberName.size());
    if (length < kLocalSize + kCentralSize + kEndSize + 2 * name) {
        report.Add("payload of " + std::to_string(length) + " bytes is too short for a one-member ZIP archive");
        return false;
    }

    // The end record must be the last 22 bytes: the unpacker finds it there, with no comment.
    unsigned char end[kEndSize];
    if (!platform::ReadExactlyAt(file, payloadStart + length - kEndSize, end, kEndSize)) {
        report.Add("cannot read the end record");
        return false;
    }
    if (U32(end) != kEndSignature) {
        report.Add("no end-of-central-directory record in the last 22 bytes");
        return false;
    }
    report.Expect(U16(end + 4) == 0 && U16(end + 6) == 0, "archive spans several disks");
    report.Expect(U16(end + 8) == 1 && U16(end + 10) == 1,
                  "archive has " + std::to_string(U16(end + 10)) + " members, want 1");
    report.Expect(U16(end + 20) == 0, "archive has a comment");
    const std::uint32_t centralSize = U32(end + 12);
    const std::uint32_t centralOffset = U32(end + 16);
    // The central header's own size is checked once it is read, so that a member of another
    // name is told as such rather than as a directory of the wrong size.
    if (centralSize < kCentralSize || centralOffset > length - kEndSize ||
        length - kEndSize - centralOffset != centralSize) {
        report.Add("central directory (offset " + std::to_string(centralOffset) + ", " + std::to_string(centralSize) +
                   " bytes) does not end at the end record");
        return false;
    }

    std::vector<unsigned char> central(centralSize);
    if (!platform::ReadExactlyAt(file, payloadStart + centralOffset, central.data(), centralSize)) {
        report.Add("cannot read the central directory");
        return false;
    }
    const unsigned char* c = central.data();
    if (U32(c) != kCentralSignature) {
        report.Add("no central directory header where the end record points");
        return false;
    }
    report.Expect(U16(c + 4) == kVersionMadeBy, "central header: version made by " + std::to_string(U16(c + 4)) + ", want 0");
    report.Expect(U16(c + 6) == kVersionNeeded, "central header: version needed " + std::to_string(U16(c + 6)) + ", want 20");
    report.Expect(U16(c + 8) == kFlagsMaximum, "central header: flags " + std::to_string(U16(c + 8)) + ", want 2");
    report.Expect(U16(c + 10) == kDeflate, "central header: method " + std::to_string(U16(c + 10)) + ", want 8");
    const std::uint32_t centralTime = U32(c + 12);
    report.Expect(centralTime == expected.dosTime,
                  "central header: time " + Hex(centralTime) + " differs from the entry's " + Hex(expected.dosTime));
    const std::uint32_t crc = U32(c + 16);
    const std::uint32_t compressedSize = U32(c + 20);
    const std::uint32_t size = U32(c + 24);
    report.Expect(centralSize == kCentralSize + U16(c + 28) + U16(c + 30) + U16(c + 32),
                  "central directory (" + std::to_string(centralSize) + " bytes) is not its one header");
    report.Expect(U16(c + 28) == name && centralSize >= kCentralSize + name &&
                      SameBytes(expected.memberName, c + kCentralSize),
                  "central header: member name differs from the entry's " + expected.nameSource);
    report.Expect(U16(c + 30) == 0, "central header: has an extra field");
    report.Expect(U16(c + 32) == 0, "central header: has a comment");
    report.Expect(U32(c + 42) == 0, "central header: member does not start the archive");

    unsigned char local[kLocalSize];
    if (!platform::ReadExactlyAt(file, payloadStart, local, kLocalSize)) {
        report.Add("cannot read the local header");
        return false;
    }
    if (U32(local) != kLocalSignature) {
        report.Add("payload does not start with a local file header");
        return false;
    }
    report.Expect(U16(local + 4) == kVersionNeeded, "local header: version needed " + std::to_string(U16(local + 4)) + ", want 20");
    report.Expect(U16(local + 6) == kFlagsMaximum, "local header: flags " + std::to_string(U16(local + 6)) + ", want 2");
    report.Expect(U16(local + 8) == kDeflate, "local header: method " + std::to_string(U16(local + 8)) + ", want 8");
    report.Expect(U32(local + 10) == expected.dosTime,
                  "local header: time " + Hex(U32(local + 10)) + " differs from the entry's " + Hex(expected.dosTime));
    report.Expect(U32(local + 14) == crc && U32(local + 18) == compressedSize && U32(local + 22) == size,
                  "local header: CRC or sizes differ from the central header");
    report.Expect(U16(local + 28) == 0, "local header: has an extra field");
    const unsigned localName = U16(local + 26);
    std::vector<unsigned char> localNameBytes(localName);
    if (localName != name || !platform::ReadExactlyAt(file, payloadStart + kLocalSize, localNameBytes.data(), localName) ||
        !SameBytes(expected.memberName, localNameBytes.data()))
        report.Add("local header: member name differs from the entry's " + expected.nameSource);

    const std::uint64_t dataStart = kLocalSize + static_cast<std::uint64_t>(localName) + U16(local + 28);
    if (dataStart + compressedSize != centralOffset) {
        report.Add("member data (" + std::to_string(compressedSize) + " bytes) does not end at the central directory");
        return false;
    }
    CheckData(file, payloadStart + dataStart, compressedSize, size, crc, report);
    return report.Clean();
}

bool ReadMemberName(platform::FileHandle file, std::uint64_t payloadStart, std::uint32_t length, std::string& name) {
    return MemberNameReader(file).Read(payloadStart, length, name);
}

MemberNameReader::MemberNameReader(platform::FileHandle file) : file_(file) {}

const unsigned char* MemberNameReader::Bytes(std::uint64_t at, std::uint32_t count) {
    if (at >= windowAt_ && at - windowAt_ <= windowBytes_ && count <= windowBytes_ - (at - windowAt_))
        return window_.data() + (at - windowAt_);
    // Just behind the bytes held, or the first archive after them: the payloads are being read
    // in the order they lie, and one large read serves the next few thousand. Anywhere else
    // only the bytes asked for are read, so that names read out of order cost what they did.
    const bool onwards = windowBytes_ != 0 && at >= windowAt_ && at - windowAt_ < windowBytes_ + kWindowSize;
    const std::uint32_t want = onwards ? std::max(count, kWindowSize) : count;
    if (window_.size() < want) window_.resize(want);
    windowAt_ = at;
    windowBytes_ = 0;
    const std::int64_t got = platform::ReadFileAt(file_, at, window_.data(), want);
    if (got < 0) return nullptr;
    windowBytes_ = static_cast<std::uint32_t>(got);
    if (windowBytes_ < count && !platform::ReadExactlyAt(file_, at, window_.data(), count)) {
        windowBytes_ = 0;
        return nullptr;
    }
    windowBytes_ = std::max(windowBytes_, count);
    return window_.data();
}

bool MemberNameReader::Read(std::uint64_t payloadStart, std::uint32_t length, std::string& name) {
    if (length < kEndSize + kCentralSize) return false;
    // The end record, and in every archive the build writes the central header and its name
    // before it, lie in the payload's last bytes; what lies further back is read where it lies.
    constexpr std::uint32_t kTailSize = 512;
    const std::uint32_t tailSize = std::min(length, kTailSize);
    const std::uint32_t tailAt = length - tailSize;
    const unsigned char* tail = Bytes(payloadStart + tailAt, tailSize);
    if (tail == nullptr) return false;
    const unsigned char* end = tail + tailSize - kEndSize;
    const std::uint32_t centralOffset = U32(end + 16);
    if (U32(end) != kEndSignature || centralOffset > length - kEndSize - kCentralSize) return false;
    // Both lie in the tail when the archive is one the build wrote.
    unsigned char central[kCentralSize];
    const auto read = [&](std::uint64_t at, void* out, std::size_t count) {
        if (at >= tailAt && at + count <= length) {
            std::memcpy(out, tail + (at - tailAt), count);
            return true;
        }
        return platform::ReadExactlyAt(file_, payloadStart + at, out, count);
    };
    if (!read(centralOffset, central, kCentralSize) || U32(central) != kCentralSignature) return false;
    const unsigned nameLength = U16(central + 28);
    if (std::uint64_t(centralOffset) + kCentralSize + nameLength > length - kEndSize) return false;
    if (std::uint64_t(centralOffset) + kCentralSize >= tailAt &&
        std::uint64_t(centralOffset) + kCentralSize + nameLength <= length) {
        const unsigned char* bytes = tail + (std::uint64_t(centralOffset) + kCentralSize - tailAt);
        name.assign(reinterpret_cast<const char*>(bytes), nameLength);
        return true;
    }
    std::string bytes(nameLength, '\0');
    if (nameLength > 0 && !read(std::uint64_t(centralOffset) + kCentralSize, bytes.data(), nameLength)) return false;
    name = std::move(bytes);
    return true;
}

}  // namespace qvbpack

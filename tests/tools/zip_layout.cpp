#include "zip_layout.h"

#include <zlib.h>

namespace qvbtest {

ZipLayout ParseZip(const std::string& a) {
    ZipLayout z;
    if (a.size() < 22 + 46 + 30) return z;
    const std::size_t end = a.size() - 22;
    z.endSignature = Le32(a, end);
    z.entriesOnDisk = Le16(a, end + 8);
    z.entriesTotal = Le16(a, end + 10);
    z.centralDirectorySize = Le32(a, end + 12);
    z.centralDirectoryOffset = Le32(a, end + 16);
    z.commentLength = Le16(a, end + 20);

    const std::size_t c = z.centralDirectoryOffset;
    if (c + 46 > a.size()) return z;
    z.centralSignature = Le32(a, c);
    z.versionMadeBy = Le16(a, c + 4);
    z.centralVersionNeeded = Le16(a, c + 6);
    z.centralFlags = Le16(a, c + 8);
    z.centralMethod = Le16(a, c + 10);
    z.centralDosTime = Le32(a, c + 12);
    z.centralCrc = Le32(a, c + 16);
    z.centralCompressed = Le32(a, c + 20);
    z.centralSize = Le32(a, c + 24);
    const unsigned nameLength = Le16(a, c + 28);
    z.centralExtraLength = Le16(a, c + 30);
    z.centralCommentLength = Le16(a, c + 32);
    z.localHeaderOffset = Le32(a, c + 42);
    if (c + 46 + nameLength > a.size()) return z;
    z.centralName = a.substr(c + 46, nameLength);

    const std::size_t l = z.localHeaderOffset;
    if (l + 30 > a.size()) return z;
    z.localSignature = Le32(a, l);
    z.localVersionNeeded = Le16(a, l + 4);
    z.localFlags = Le16(a, l + 6);
    z.localMethod = Le16(a, l + 8);
    z.localDosTime = Le32(a, l + 10);
    z.localCrc = Le32(a, l + 14);
    z.localCompressed = Le32(a, l + 18);
    z.localSize = Le32(a, l + 22);
    const unsigned localNameLength = Le16(a, l + 26);
    z.localExtraLength = Le16(a, l + 28);
    const std::size_t data = l + 30 + localNameLength + z.localExtraLength;
    if (data + z.localCompressed > a.size()) return z;
    z.localName = a.substr(l + 30, localNameLength);
    z.parsed = true;

    // Raw deflate, as method 8 stores it.
    z_stream s{};
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return z;
    // One byte of room more than announced, so that an overlong stream shows and an empty
    // one still has somewhere to end.
    std::string out(z.localSize + 1, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(a.data() + data));
    s.avail_in = z.localCompressed;
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    const int status = inflate(&s, Z_FINISH);
    z.dataInflated = status == Z_STREAM_END && s.avail_in == 0 && s.total_out == z.localSize;
    inflateEnd(&s);
    out.resize(s.total_out);
    z.data = out;
    z.dataCrc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size())));
    return z;
}

}  // namespace qvbtest

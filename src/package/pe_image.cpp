#include "package/pe_image.h"

#include <memory>
#include <new>

#include "package/package_format.h"

namespace {

// Offsets of the PE format (Microsoft's "PE Format" document).
constexpr std::uint64_t kDosNewHeaderField = 0x3C;   // e_lfanew: where "PE\0\0" is
constexpr std::uint64_t kCoffHeaderSize = 20;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint64_t kChecksumField = 64;         // within the optional header, both kinds
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint32_t kSecurityDirectory = 4;      // IMAGE_DIRECTORY_ENTRY_SECURITY
constexpr std::uint32_t kDataDirectorySize = 8;

// WIN_CERTIFICATE: u32 dwLength (header included), u16 wRevision, u16 wCertificateType.
constexpr std::uint32_t kCertificateHeaderSize = 8;
constexpr std::uint16_t kCertificateRevision1 = 0x0100;
constexpr std::uint16_t kCertificateRevision2 = 0x0200;
// Signing tools write one entry; a second signature is nested inside the first entry's
// PKCS#7 data. More entries than this are no table a tool wrote.
constexpr int kMaxCertificateEntries = 16;
// Signing tools pad the file to a multiple of 8 before the table.
constexpr std::uint32_t kTableAlignment = 8;

bool ReadU32At(platform::FileHandle file, std::uint64_t offset, std::uint32_t& value) {
    unsigned char bytes[4];
    if (!platform::ReadExactlyAt(file, offset, bytes, 4)) return false;
    value = LoadU32(bytes);
    return true;
}

// Each entry's dwLength counts its own header and data; the next entry starts at the next
// multiple of 8. The entries must fill the table exactly (the last one's alignment padding
// included or not).
bool CertificateEntriesFill(platform::FileHandle file, std::uint64_t tableAt, std::uint64_t tableEnd) {
    std::uint64_t at = tableAt;
    for (int entries = 0; at < tableEnd; ++entries) {
        if (entries == kMaxCertificateEntries) return false;
        if (tableEnd - at < kCertificateHeaderSize) return false;
        unsigned char header[kCertificateHeaderSize];
        if (!platform::ReadExactlyAt(file, at, header, sizeof header)) return false;
        const std::uint32_t length = LoadU32(header);
        const std::uint16_t revision = LoadU16(header + 4);
        if (revision != kCertificateRevision1 && revision != kCertificateRevision2) return false;
        if (length < kCertificateHeaderSize || length > tableEnd - at) return false;
        const std::uint64_t aligned = (at + length + kTableAlignment - 1) / kTableAlignment * kTableAlignment;
        at = aligned < tableEnd ? aligned : tableEnd;
    }
    return true;
}

// True when the 4 bytes before end point at the package magic, inside [minimum, end - 4).
bool TrailerPointsAtMagic(platform::FileHandle file, std::uint64_t minimum, std::uint64_t end) {
    if (end < minimum + 8) return false;
    std::uint32_t directory = 0;
    if (!ReadU32At(file, end - 4, directory)) return false;
    if (directory < minimum || static_cast<std::uint64_t>(directory) + 4 > end - 4) return false;
    std::uint32_t magic = 0;
    return ReadU32At(file, directory, magic) && magic == kPackageMagic;
}

}  // namespace

bool ReadPeHeaders(platform::FileHandle file, TPeHeaders& headers) {
    const std::int64_t size = platform::FileSize(file);
    if (size < 64) return false;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(size);

    unsigned char dos[2];
    if (!platform::ReadExactlyAt(file, 0, dos, 2) || dos[0] != 'M' || dos[1] != 'Z') return false;
    std::uint32_t peAt = 0;
    if (!ReadU32At(file, kDosNewHeaderField, peAt)) return false;

    // Signature, COFF header and the optional header up to the end of its data directories
    // (at most 16 of them): 24 + 112 + 128 bytes for the 64-bit kind.
    unsigned char bytes[4 + kCoffHeaderSize + 240] = {};
    if (static_cast<std::uint64_t>(peAt) + 4 + kCoffHeaderSize + 2 > fileSize) return false;
    const std::uint64_t available = fileSize - peAt;
    const std::uint32_t want = available < sizeof bytes ? static_cast<std::uint32_t>(available) : sizeof bytes;
    if (!platform::ReadExactlyAt(file, peAt, bytes, want)) return false;
    if (bytes[0] != 'P' || bytes[1] != 'E' || bytes[2] != 0 || bytes[3] != 0) return false;

    const unsigned char* coff = bytes + 4;
    const std::uint16_t sectionCount = LoadU16(coff + 2);
    const std::uint16_t optionalSize = LoadU16(coff + 16);
    const unsigned char* optional = coff + kCoffHeaderSize;
    const std::uint64_t optionalAt = static_cast<std::uint64_t>(peAt) + 4 + kCoffHeaderSize;
    const std::uint16_t magic = LoadU16(optional);
    if (magic != kPe32Magic && magic != kPe32PlusMagic) return false;
    if (optionalSize < kChecksumField + 4 || optionalAt + optionalSize > fileSize) return false;

    headers = TPeHeaders{};
    headers.checksumAt = optionalAt + kChecksumField;
    headers.headersEnd = optionalAt + optionalSize + kSectionHeaderSize * sectionCount;

    const std::uint64_t countField = magic == kPe32Magic ? 92 : 108;
    const std::uint64_t directoriesAt = countField + 4;
    const std::uint64_t securityField = directoriesAt + kSecurityDirectory * kDataDirectorySize;
    if (optionalSize >= securityField + kDataDirectorySize && securityField + kDataDirectorySize <= want - 24 &&
        LoadU32(optional + countField) > kSecurityDirectory) {
        headers.hasSecurityEntry = true;
        headers.securityEntryAt = optionalAt + securityField;
        headers.certificateTableAt = LoadU32(optional + securityField);
        headers.certificateTableSize = LoadU32(optional + securityField + 4);
    }
    return true;
}

bool LocatePackageEnd(platform::FileHandle file, TPackageEnd& result) {
    const std::int64_t size = platform::FileSize(file);
    if (size < 0) return false;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(size);
    result = TPackageEnd{};
    result.end = fileSize;

    TPeHeaders headers;
    if (!ReadPeHeaders(file, headers) || !headers.hasSecurityEntry) return true;
    const std::uint64_t tableAt = headers.certificateTableAt;
    const std::uint64_t tableSize = headers.certificateTableSize;
    if (tableAt == 0 && tableSize == 0) return true;

    // A table that is there at all must be one: inside the file, behind the headers, aligned,
    // and made of whole certificate entries.
    if (tableAt == 0 || tableSize < kCertificateHeaderSize) return false;
    if (tableAt % kTableAlignment != 0 || tableAt < headers.headersEnd) return false;
    const std::uint64_t tableEnd = tableAt + tableSize;
    if (tableEnd > fileSize) return false;
    if (!CertificateEntriesFill(file, tableAt, tableEnd)) return false;

    result.certificateTableAt = headers.certificateTableAt;
    result.certificateTableSize = headers.certificateTableSize;
    if (tableEnd < fileSize) {
        // Signed before the package was appended: the package still ends at the end of the
        // file, and its directory must lie wholly behind the table.
        std::uint32_t directory = 0;
        if (fileSize < 4 || !ReadU32At(file, fileSize - 4, directory)) return false;
        if (directory < tableEnd) return false;
        result.signature = TitleSignature::BeforePackage;
        return true;
    }

    result.signature = TitleSignature::CoversPackage;
    result.end = tableAt;
    unsigned char before[kTableAlignment - 1] = {};
    const std::uint32_t room = tableAt - headers.headersEnd < sizeof before
                                   ? static_cast<std::uint32_t>(tableAt - headers.headersEnd)
                                   : static_cast<std::uint32_t>(sizeof before);
    if (!platform::ReadExactlyAt(file, tableAt - room, before, room)) return false;
    for (std::uint32_t padding = 0; padding <= room; ++padding) {
        if (padding > 0 && before[room - padding] != 0) break;
        if (TrailerPointsAtMagic(file, headers.headersEnd, tableAt - padding)) {
            result.end = tableAt - padding;
            result.padding = padding;
            break;
        }
    }
    return true;
}

std::int64_t PackageEndOf(platform::FileHandle file) {
    TPackageEnd result;
    if (!LocatePackageEnd(file, result)) return -1;
    return static_cast<std::int64_t>(result.end);
}

std::int64_t ComputePeChecksum(platform::FileHandle file, std::uint64_t checksumAt) {
    const std::int64_t size = platform::FileSize(file);
    if (size < 0) return -1;
    constexpr std::uint32_t kChunk = 1u << 20;
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kChunk + 1]);
    if (!buffer) return -1;

    // Summed in 64 bits and folded at the end: folding after each word, as the definition
    // does, gives the same result, since the end-around carry is plain addition modulo 0xFFFF.
    std::uint64_t sum = 0;
    std::uint64_t at = 0;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(size);
    while (at < fileSize) {
        const std::uint64_t left = fileSize - at;
        const std::uint32_t want = left < kChunk ? static_cast<std::uint32_t>(left) : kChunk;
        if (!platform::ReadExactlyAt(file, at, buffer.get(), want)) return -1;
        const std::uint32_t got = want;
        // The field itself counts as zero.
        for (std::uint64_t field = checksumAt; field < checksumAt + 4; ++field)
            if (field >= at && field < at + got) buffer[field - at] = 0;
        // The chunk is even-sized except the last, so words never straddle two chunks.
        for (std::uint32_t i = 0; i < got; i += 2) {
            const std::uint32_t low = buffer[i];
            const std::uint32_t high = i + 1 < got ? buffer[i + 1] : 0;
            sum += low | (high << 8);
        }
        at += got;
        // Keep the sum small enough that it can never overflow, whatever the file's size.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    while (sum > 0xFFFF) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::int64_t>((sum + fileSize) & 0xFFFFFFFFu);
}

bool StampPeChecksum(platform::FileHandle file) {
    TPeHeaders headers;
    if (!ReadPeHeaders(file, headers)) return false;
    const std::int64_t checksum = ComputePeChecksum(file, headers.checksumAt);
    if (checksum < 0) return false;
    unsigned char bytes[4];
    StoreU32(bytes, static_cast<std::uint32_t>(checksum));
    if (platform::SeekFile(file, static_cast<std::int64_t>(headers.checksumAt), platform::SeekOrigin::Begin) !=
        static_cast<std::int64_t>(headers.checksumAt))
        return false;
    return platform::WriteFile(file, bytes, 4) == 4;
}

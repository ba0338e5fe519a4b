#include "package/item_failure.h"

#include <zlib.h>

#include <cstdio>

#include "base/path_helpers.h"
#include "platform/errors.h"
#include "unzip/zip_unpacker.h"

const char* FaultWords(TItemFault what) {
    switch (what) {
        case TItemFault::None: return "came out whole";
        case TItemFault::NotOpen: return "no package is open, or there is no working folder";
        case TItemFault::NoEntry: return "has no entry";
        case TItemFault::UnsafeTarget:
            return "its target has a part of only dots and blanks, or a device name such as CON or NUL";
        case TItemFault::NoFileName: return "its target names a folder, not a file (it is empty or ends in a backslash)";
        case TItemFault::RootedTarget:
            return "its target starts with a backslash or with a drive not followed by one (\\x, C:x), which "
                   "Windows reads from a root rather than below the working folder";
        case TItemFault::PathTooLong: return "its target path is too long for a Windows path";
        case TItemFault::RecordOutside: return "its record does not lie within the package";
        case TItemFault::ReadPackage: return "the package cannot be read";
        case TItemFault::MakeFolders: return "cannot create the folders of its target";
        case TItemFault::CreateFile: return "cannot create its target";
        case TItemFault::WriteCutShort: return "a write cut short";
        case TItemFault::NoMemory: return "no memory for the copy buffer";
        case TItemFault::Unpack: return "the unpacker failed";
        case TItemFault::MemberDevice: return "its archive's member is named after a device such as CON or NUL";
        case TItemFault::OtherMember: return "its archive gave no file under the target's name";
        case TItemFault::LengthMismatch: return "its record's length prefix differs from its entry's length";
        case TItemFault::RecordOverlaps: return "its record overlaps the directory or another record";
        case TItemFault::NotOneMember:
            return "its record does not hold one archive member whose headers lie within the record";
        case TItemFault::SealBroken: return "its entry does not match the seal written with it: the entry is damaged";
        case TItemFault::PayloadCrc: return "its stored bytes do not match the CRC of its entry's seal";
        case TItemFault::Cancelled: return "cancelled";
    }
    return "failed";
}

std::string UnzipCodeWords(int code) {
    switch (code) {
        case UNZ_OK: return "no fault";
        // The unpacker's copy loop: the write to the member's file fell short.
        case UNZ_ERRNO: return "a write cut short";
        case Z_DATA_ERROR: return "member data is not a valid deflate stream";
        case Z_MEM_ERROR:
        case UNZ_INTERNALERROR: return "no memory for unpacking";
        case UNZ_BADZIPFILE: return "the archive cannot be read";
        case UNZ_CRCERROR: return "CRC mismatch";
        case EXTRACT_UNSUPPORTED_METHOD: return "the member is neither stored nor deflated";
        case EXTRACT_CANCELLED: return "cancelled";
        case EXTRACT_FAILED: return "the unpacker could not make the member's file";
        default: break;
    }
    return "the unpacker's code " + std::to_string(code);
}

std::string ShortStreamWords(std::uint64_t written, std::uint64_t expected) {
    return "stream ends after " + std::to_string(written) + " of " + std::to_string(expected) + " bytes";
}

std::string CrcMismatchWords(std::uint32_t crc, std::uint32_t expectedCrc) {
    char text[48];
    std::snprintf(text, sizeof text, "CRC 0x%08X want 0x%08X", static_cast<unsigned>(crc),
                  static_cast<unsigned>(expectedCrc));
    return UnzipCodeWords(UNZ_CRCERROR) + ": " + text;
}

std::string DescribeFailure(const TItemFailure& failure) {
    std::string text;
    switch (failure.what) {
        case TItemFault::Unpack:
            if (failure.damage.kind == TUnpackDamage::Kind::StreamEndsEarly)
                text = ShortStreamWords(failure.damage.written, failure.damage.expected);
            else if (failure.damage.kind == TUnpackDamage::Kind::CrcMismatch)
                text = CrcMismatchWords(failure.damage.crc, failure.damage.expectedCrc);
            else
                text = UnzipCodeWords(failure.unzipCode);
            break;
        case TItemFault::LengthMismatch:
            text = "its record's length prefix says " + std::to_string(failure.prefixLength) + " bytes, its entry " +
                   std::to_string(failure.entryLength);
            break;
        case TItemFault::RecordOverlaps:
            text = "its record at offset " + std::to_string(failure.offset) + " overlaps " +
                   (failure.otherIsDirectory ? "the directory at offset " : "the record at offset ") +
                   std::to_string(failure.other);
            break;
        case TItemFault::PayloadCrc: {
            char crcs[48];
            std::snprintf(crcs, sizeof crcs, "CRC 0x%08X want 0x%08X", static_cast<unsigned>(failure.crc),
                          static_cast<unsigned>(failure.expectedCrc));
            text = std::string(FaultWords(failure.what)) + ": " + crcs;
            break;
        }
        case TItemFault::PathTooLong:
            text = "its target path would be " + std::to_string(failure.file.size()) + " characters, more than the " +
                   std::to_string(kMaxPath - 1) + " a Windows path holds";
            break;
        case TItemFault::RecordOutside:
            text = "its record at offset " + std::to_string(failure.offset) +
                   " does not lie within the package, which ends at " + std::to_string(failure.packageEnd);
            break;
        default:
            text = FaultWords(failure.what);
            break;
    }
    if (failure.systemError != 0) text += " (" + platform::SystemErrorText(failure.systemError) + ")";
    return text;
}

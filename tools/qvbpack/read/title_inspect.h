// A bounded, independent reading of a title's package directory, for `verify` and `list`.
//
// The launcher's reader trusts the directory beyond its magic; a checker must not. This one
// reads the same layout but never uses a byte it did not get: every count, string and record
// is checked against the end of the directory first, and what does not fit is reported. Only
// the layout's numbers are shared with the launcher (package/package_format.h), none of its
// reading code.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "package/directory.h"
#include "package/pe_image.h"
#include "package/records.h"
#include "platform/files.h"
#include "platform/memory.h"

namespace qvbpack {

struct InspectedEntry {
    std::string path;
    std::string altPath;
    bool pathTerminated = true;     // a NUL within the field's kRecordTextSize bytes
    bool altPathTerminated = true;
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    std::uint32_t reserved1 = 0;
    std::uint32_t reserved2 = 0;
    std::uint32_t auxValue = 0;
    std::uint32_t placement = 0;
    std::uint8_t storage = 0;
    std::uint32_t fileTime = 0;
    TEntrySeal seal;       // the seal in the bytes after a text's NUL, checked against the entry
    // What the launcher's start makes of it (unpack_plan.h); unset until resolved.
    int unpackOrder = 0;   // position (from 1) of the first unpack name that finds it; 0: none
    std::string becomes;   // the file it becomes below the working folder
    std::string problem;   // why that name does not unpack it whole, or empty
};

struct InspectedLuggage {
    std::string path;
    std::string location;
    bool pathTerminated = true;
    bool locationTerminated = true;
    // Where the launcher's lookup puts it for this title (luggage_places.h); empty until resolved.
    std::string place;
    bool placeFound = false;
    bool placeChecked = false;  // looked for on this machine
    bool placePresent = false;
};

struct InspectedTitle {
    // A trailer points at the package magic: the file is a title, sound or damaged. Without
    // that it is some other file, which the launcher would start without a package.
    bool hasPackage = false;
    std::uint64_t fileSize = 0;
    TPackageEnd packageEnd;            // where the package ends, and the signature behind it
    std::uint32_t alignmentBytes = 0;  // zero bytes between the directory and the trailer (earlier builds)
    std::uint32_t directoryOffset = 0;
    std::uint8_t packageFlags = 0;
    std::string runtimePath;
    std::string contentPath;
    std::vector<std::string> unpackNames;
    std::vector<char> unpackFound;            // per unpack name once resolved: it finds an entry
    std::vector<InspectedEntry> entries;
    std::vector<InspectedLuggage> luggageFiles;
    std::vector<InspectedLuggage> luggageFolders;
};

// The directory block as InspectTitle read it: from its offset up to the trailer. Handed to the
// launcher's reader (TFileContainer::OpenPackage), it spares that reader a second read.
struct DirectoryBlockBytes {
    std::uint32_t offset = 0;
    platform::PageBuffer bytes;

    // The loader gives the pages back as it decodes them: the block is used up by the load.
    TStoredDirectory Stored() { return TStoredDirectory{offset, bytes.Data(), bytes.Size(), &bytes}; }
};

// Reads the directory of the open title. False with one message in problems when the layout
// itself is broken (a lying security directory, no trailer, no magic, a count or string running
// past the trailer, bytes left between the directory's end and the trailer other than up to 7
// zero bytes of alignment); what was read up to there stays in title.
// With block, a title whose layout is sound leaves the bytes read there.
// Checking an entry's seal takes a CRC of its stored bytes; a reader that reports no seals
// (list) passes withSeals false, and every entry's seal is then left at State::None.
bool InspectTitle(platform::FileHandle file, InspectedTitle& title, std::vector<std::string>& problems,
                  DirectoryBlockBytes* block = nullptr, bool withSeals = true);

// For a file without a package: when it begins like a Windows program whose headers or
// sections promise more bytes than the file has (a title whose download broke off), the words
// "the file ends at N, its program image needs M (cut short?)" ("its program headers need" when
// even the headers are cut), and, when the image is whole and a record follows it as in every
// title, "the file ends at N, inside the package that begins at M, before its directory (cut
// short?)"; empty otherwise. The headers' own fields are read, bounded by the
// file: the section table's file offsets and raw sizes say where the image ends.
std::string CutShortProblem(platform::FileHandle file);

}  // namespace qvbpack

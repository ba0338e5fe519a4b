// The package directory as the build writes it, streamed after the item records.
//
// The package library's writer assembles a whole title in memory, which suits tests but not
// a title whose content file runs to hundreds of megabytes; the build streams the records and
// encodes only the directory block here, with the library's record encoding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/records.h"

namespace qvbpack {

// A title's length is a multiple of this, the alignment signing tools pad to before they append
// their certificate table.
inline constexpr std::uint32_t kTitleAlignment = 8;

struct TitleDirectory {
    std::uint8_t packageFlags = 0;
    std::string runtimePath;
    std::string contentPath;
    std::vector<std::string> unpackNames;  // in unpack order
    std::vector<TFileContainerTreeEntry> entries;
    std::vector<TLuggageInfo> luggageFiles;
    std::vector<TLuggageInfo> luggageFolders;
};

// The directory block and the trailer that points at directoryOffset, appended to out, with
// zero bytes between the two so that a title whose directory starts at directoryOffset ends at
// a multiple of kTitleAlignment.
//
// The record lists go in ascending key order, letters compared without regard to case and
// everything else byte by byte, equal keys in the order given. The launcher's reader does not
// depend on the order; a fixed comparison of our own (rather than the system's locale-aware
// one) is what makes the Linux and the Windows build write the same bytes.
void EncodeDirectory(const TitleDirectory& directory, std::uint32_t directoryOffset, std::vector<unsigned char>& out);

// The comparison used for that order: <0, 0 or >0.
int CompareKeys(const char* a, const char* b);

}  // namespace qvbpack

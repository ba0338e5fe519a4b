// The directory block and the trailer, encoded once for every writer: BuildPackage, which
// assembles a whole title in memory, and qvbpack's build, which streams the item records to
// the output and encodes only this block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/records.h"

struct TDirectoryBlock {
    std::uint8_t packageFlags = 0;
    std::string runtimePath;
    std::string contentPath;
    std::vector<std::string> unpackNames;  // in unpack order
    std::vector<TFileContainerTreeEntry> entries;
    std::vector<TLuggageInfo> luggageFiles;
    std::vector<TLuggageInfo> luggageFolders;
};

// The order of the stored record lists: the keys (the records' paths) compared with A-Z folded
// to a-z and every byte then taken as an unsigned value, "a" < "B" < "b2" < "\xC4" < "\xE4";
// <0, 0 or >0. The launcher's reader does not depend on the stored order (it builds its trees
// itself, with the system's comparison); the order is fixed so that every build of the writers,
// on Linux or on Windows and under any code page, writes the same bytes from the same inputs.
// The system's locale-aware comparison would sort bytes from 0x80 up differently on each.
int CompareDirectoryKeys(const char* a, const char* b);

// Appends the directory block and the 4-byte trailer that points at it to out, for item
// records that end at recordsEnd; returns the block's offset. The three record lists go in
// ascending CompareDirectoryKeys order, records with equal keys in the order given. The strings
// are written with their own length, which the caller has checked to be at most 65535 bytes (a
// longer one is cut there, so the block stays readable).
//
// The block always ends exactly where the trailer begins: readers of the stored layout walk the
// block up to the trailer and take anything in between for damage. With alignTitle, zero bytes
// go first, between the last item record and the block, so that the title ends at a multiple
// of kTitleAlignment; nothing reads the item records in sequence (each is reached through its
// entry's offset), so the gap there is invisible to every reader. The caller checks that the
// returned offset and the title's length fit 32 bits.
std::uint64_t AppendDirectoryBlock(const TDirectoryBlock& directory, std::uint64_t recordsEnd, std::string& out,
                                   bool alignTitle = false);
